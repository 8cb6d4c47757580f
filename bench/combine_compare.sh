#!/usr/bin/env bash
# The combination's cost per plot point in this tree and in an earlier
# revision, run by turns on one core so that both see the same machine:
#   bench/combine_compare.sh [REVISION] [ROUNDS]
# REVISION defaults to 73e80c1, the tree whose lanes were 256-bit only. Both
# trees' combine_bench are built from this tree's bench/combine_bench.cpp, so
# the figures come from one benchmark program over each tree's library. The
# core is CORE (default 14); each round also gives this tree's figure for each
# lane width on its own. The batch figures are the decomposition's alone; the
# windows figures are the combination as a run does it (combine_windows: the
# sum of squares where it settles a point, the decomposition elsewhere).
# Builds take JOBS jobs (default 6).
set -euo pipefail
cd "$(dirname "$0")/.."
revision=${1:-73e80c1}
rounds=${2:-5}
core=${CORE:-14}
jobs=${JOBS:-6}
earlier=$(mktemp -d)
trap 'rm -rf "$earlier"' EXIT
git archive "$revision" | tar -x -C "$earlier"
cp bench/combine_bench.cpp "$earlier/bench/combine_bench.cpp"
cmake -S "$earlier" -B "$earlier/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPECTROGRAM_BENCHMARKS=ON >/dev/null
cmake --build "$earlier/build" -j "$jobs" --target combine_bench >/dev/null
cmake --preset ci -DSPECTROGRAM_BENCHMARKS=ON >/dev/null
cmake --build --preset ci -j "$jobs" --target combine_bench >/dev/null
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "$core"); fi
per_point() {  # ns a point of benchmark $2, from Google Benchmark's CSV (time of 4096 points)
    "${pin[@]}" "$1" --benchmark_filter="^$2\$" --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null |
        awk -F, -v name="$2" '$1 == "\"" name "\"" { printf "%.1f", $3 / 4096 }'
}
echo "round,${revision} ns/point,this tree ns/point,this tree AVX2 lanes,this tree AVX-512 lanes,${revision} windows ns/point,this tree windows ns/point"
for ((r = 1; r <= rounds; ++r)); do
    echo "$r,$(per_point "$earlier/build/combine_bench" BM_CombinedValuesBatch),$(per_point build/ci/combine_bench BM_CombinedValuesBatch),$(per_point build/ci/combine_bench BM_CombinedValuesAvx2Lanes),$(per_point build/ci/combine_bench BM_CombinedValuesAvx512Lanes),$(per_point "$earlier/build/combine_bench" BM_CombineWindows),$(per_point build/ci/combine_bench BM_CombineWindows)"
done
