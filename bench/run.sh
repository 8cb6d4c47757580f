#!/usr/bin/env bash
# Times both programs against the full evaluation on synthetic records of
# 2 kbp (as long as the plot is wide), 100 kbp, 1 Mbp, 10 Mbp and 50 Mbp and on
# the example genome, on two cores
# (the size of the machines the targets are set for) when taskset is present.
#   bench/run.sh [sizes in bases ...]
set -euo pipefail
cd "$(dirname "$0")/.."
# The optimised build the programs ship as; the benchmark programs are built
# only on request.
cmake --preset ci -DSPECTROGRAM_BENCHMARKS=ON >/dev/null
cmake --build --preset ci --target ft_spectrogram ar_spectrogram spectrogram_reference spectrogram_bench
pin=()
if command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ]; then pin=(taskset -c 0,1); fi
"${pin[@]}" build/ci/spectrogram_bench build/ci examples/lambda_phage.fna "$@"
