#!/usr/bin/env bash
# Instructions a plot point of the combination, for each lane width, in this
# tree and in an earlier revision:
#   bench/combine_instructions.sh [REVISION] [ROUNDS]
# REVISION defaults to 73e80c1. A driver makes 4096 seeded points (those of
# combine_bench) and combines them ROUNDS times (default 2) through one lane
# width's entry; a counter single-steps it under ptrace, since valgrind does
# not decode AVX-512, and the figure is (count at ROUNDS - count at none) /
# (4096 ROUNDS). Each count takes a minute or more.
set -euo pipefail
cd "$(dirname "$0")/.."
revision=${1:-73e80c1}
rounds=${2:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/both_trees.sh
both_trees "$revision" "$work" spectrogram_analysis spectrogram_base
cat >"$work/driver.cpp" <<'CPP'
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "analysis/combination.hpp"
#include "analysis/svd_lanes.hpp"

int main(int argc, char** argv) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<float> value(0.0f, 40.0f);
    std::vector<dnaspec::FourSpectra> points(4096);
    for (auto& x : points)
        for (double& v : x) v = value(random);
    std::vector<double> values(points.size());
    const bool wide = std::strcmp(argv[1], "avx512") == 0;
    const int rounds = std::atoi(argv[2]);
    for (int r = 0; r < rounds; ++r) {
#if defined(SPECTROGRAM_AVX512_LANES)
        if (wide) {
            dnaspec::combined_values_in_avx512_lanes(points, values);
            continue;
        }
#endif
        if (wide) return 2;
        dnaspec::combined_values_in_lanes(points, values);
    }
    return values[0] < 0.0;
}
CPP
cat >"$work/step_count.c" <<'C'
#include <stdio.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char** argv) {
    (void)argc;
    const pid_t child = fork();
    if (child == 0) {
        ptrace(PTRACE_TRACEME, 0, 0, 0);
        execv(argv[1], argv + 1);
        return 127;
    }
    int status;
    waitpid(child, &status, 0);
    unsigned long long steps = 0;
    for (;;) {
        ptrace(PTRACE_SINGLESTEP, child, 0, 0);
        waitpid(child, &status, 0);
        if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        ++steps;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return 1;
    printf("%llu\n", steps);
    return 0;
}
C
cc -O2 -o "$work/step_count" "$work/step_count.c"
build_driver() {  # tree build output
    g++ -std=c++20 -O2 -ffp-contract=off -I"$1/common" "$work/driver.cpp" "$2/common/libspectrogram_analysis.a" \
        "$2/common/libspectrogram_base.a" -pthread -o "$3"
}
build_driver "$work/earlier" "$work/earlier/build" "$work/earlier_driver"
build_driver . build/ci "$work/this_driver"
per_point() {  # driver width
    local none all
    none=$("$work/step_count" "$1" "$2" 0) || { echo "-"; return; }
    all=$("$work/step_count" "$1" "$2" "$rounds") || { echo "-"; return; }
    echo "scale=1; ($all - $none) / (4096 * $rounds)" | bc
}
echo "tree,256-bit lanes,512-bit lanes (- where the tree has none)"
echo "$revision,$(per_point "$work/earlier_driver" avx2),$(per_point "$work/earlier_driver" avx512)"
echo "this tree,$(per_point "$work/this_driver" avx2),$(per_point "$work/this_driver" avx512)"
