#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for SECONDS seconds each
# over a scratch copy of its committed corpus (so the corpus in the tree is
# never changed). Prints the executions of each target and exits 1 when any
# target reports a finding (crash, sanitizer report, leak, timeout,
# out-of-memory) or does not run.
# The targets run side by side, one a core (FUZZ_JOBS, default nproc), as
# many at once as leave each the 2 GB its memory limit allows, so the stage
# takes about SECONDS times the targets over the cores, and each target
# still its SECONDS on a core of its own.
#   tests/fuzz/run_fuzzers.sh SECONDS
set -uo pipefail

if [ $# -ne 1 ] || ! [[ "$1" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 SECONDS" >&2
    exit 2
fi
seconds=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
cd "$source_dir" || exit 2

cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz || exit 1

targets=(fuzz_parameters fuzz_sequence_reader fuzz_region fuzz_indexed_fasta fuzz_ft_run fuzz_ar_run fuzz_svd fuzz_fft fuzz_ar_spectrum fuzz_options fuzz_npz)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/dnaspec-fuzzing-XXXXXX")
failed=()
declare -A executions

memory_gb=$(awk '/^MemAvailable:/ { printf "%d", $2 / 1048576 }' /proc/meminfo)
jobs=${FUZZ_JOBS:-$(nproc)}
[ "$jobs" -le $((memory_gb / 2)) ] || jobs=$((memory_gb / 2))
[ "$jobs" -ge 1 ] || jobs=1
echo "fuzzing ${#targets[@]} targets for ${seconds} s each, $jobs at a time"

# One target's run; its log, status and artifacts stay in its own directory.
fuzz_one() {
    local target=$1 work="$scratch/$1"
    mkdir -p "$work/corpus" "$work/artifacts" "$work/tmp"
    cp -R "tests/fuzz/corpus/$target/." "$work/corpus/"
    # The targets write their scratch files under TMPDIR, so nothing is left
    # outside this directory even when a target dies.
    TMPDIR="$work/tmp" "build/fuzz/tests/fuzz/$target" \
        -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1
    echo $? >"$work/status"
}

running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
    echo "== $target: ${seconds} s"
    fuzz_one "$target" &
    running=$((running + 1))
done
wait

for target in "${targets[@]}"; do
    work="$scratch/$target"
    status=$(cat "$work/status" 2>/dev/null || echo "none")
    count=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" 2>/dev/null | tail -n 1)
    executions[$target]=${count:-0}
    if [ "$status" != 0 ] || [ -z "$count" ]; then
        failed+=("$target")
        echo "!! $target failed (status $status); last lines of $work/log:"
        tail -n 40 "$work/log"
        ls "$work/artifacts"/* 2>/dev/null | sed 's/^/   input kept: /'
    fi
done

echo
echo "executions per target (${seconds} s each):"
for target in "${targets[@]}"; do
    printf '  %-22s %12s\n' "$target" "${executions[$target]}"
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "findings in: ${failed[*]} (logs and inputs kept in $scratch)"
    exit 1
fi
rm -rf "$scratch"
echo "no findings"
