#!/usr/bin/env bash
# The combination's cost per plot point in this tree and in an earlier
# revision, run by turns on one core so that both see the same machine:
#   bench/combine_compare.sh [REVISION] [ROUNDS]
# REVISION defaults to b5ada74, the tree before the lanes worked in groups of
# sixteen points.
set -euo pipefail
cd "$(dirname "$0")/.."
revision=${1:-b5ada74}
rounds=${2:-5}
earlier=$(mktemp -d)
trap 'rm -rf "$earlier"' EXIT
git archive "$revision" | tar -x -C "$earlier"
cmake -S "$earlier" -B "$earlier/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPECTROGRAM_BENCHMARKS=ON >/dev/null
cmake --build "$earlier/build" --target combine_bench >/dev/null
cmake --preset ci -DSPECTROGRAM_BENCHMARKS=ON >/dev/null
cmake --build --preset ci --target combine_bench >/dev/null
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c 1); fi
per_point() {  # ns a point of the batch case, from Google Benchmark's CSV (time of 4096 points)
    "${pin[@]}" "$1" --benchmark_filter=BM_CombinedValuesBatch --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null |
        awk -F, '/BM_CombinedValuesBatch/ { printf "%.1f", $3 / 4096 }'
}
echo "round,${revision} ns/point,this tree ns/point"
for ((r = 1; r <= rounds; ++r)); do
    echo "$r,$(per_point "$earlier/build/combine_bench"),$(per_point build/ci/combine_bench)"
done
