#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for SECONDS seconds each,
# one after the other, over a scratch copy of its committed corpus (so the
# corpus in the tree is never changed). Prints the executions of each target
# and exits 1 when any target reports a finding (crash, sanitizer report,
# leak, timeout, out-of-memory) or does not run.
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

for target in "${targets[@]}"; do
    work="$scratch/$target"
    mkdir -p "$work/corpus" "$work/artifacts" "$work/tmp"
    cp -R "tests/fuzz/corpus/$target/." "$work/corpus/"
    echo "== $target: ${seconds} s"
    # The targets write their scratch files under TMPDIR, so nothing is left
    # outside this directory even when a target dies.
    TMPDIR="$work/tmp" "build/fuzz/tests/fuzz/$target" \
        -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1
    status=$?
    count=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
    executions[$target]=${count:-0}
    if [ $status -ne 0 ] || [ -z "$count" ]; then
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
