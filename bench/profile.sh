#!/usr/bin/env bash
# Where a default run's CPU time goes, this tree against an earlier
# revision: the positional form (256 rows, 1000 columns, window 128, every
# hardware thread) on a seeded 4.6 Mbp genome, sampled by perf at 20 kHz.
#   bench/profile.sh [REVISION] [SYMBOLS]
set -euo pipefail
cd "$(dirname "$0")/.."
revision=${1:-b5ada74}
symbols=${2:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/both_trees.sh
both_trees "$revision" "$work" ft_spectrogram
python3 - "$work/g.fa" <<'PY'
import random, sys
random.seed(4_600_000)
bases = "".join(random.choice("ACGT") for _ in range(4_600_000))
with open(sys.argv[1], "w") as f:
    f.write(">genome\n")
    for i in range(0, len(bases), 80): f.write(bases[i:i + 80] + "\n")
PY
printf '1\n2\n3\n4\n5\n6\n5000000\n256\n1000\n' >"$work/parameters1.txt"
for tree in earlier this; do
    program=$PWD/build/ci/ft_spectrogram
    [ "$tree" = earlier ] && program=$work/earlier/build/ft_spectrogram
    (cd "$work" && perf record -q -F 20000 -e cpu-clock -o "$work/$tree.data" "$program" g.fa 128 >/dev/null 2>&1)
    echo "== $tree"
    # Each sample stands for 50 us of one thread's CPU time.
    perf report -i "$work/$tree.data" --stdio --no-children -n --sort symbol 2>/dev/null |
        awk -v n="$symbols" '/^ +[0-9.]+%/ { total += $2; if (shown < n) { line[++shown] = $0; ms[shown] = $2 * 0.05 } }
            END { printf "total %.1f ms of CPU\n", total * 0.05
                  for (i = 1; i <= shown; ++i) { $0 = line[i]; $NF = ""; $2 = sprintf("%.1f ms", ms[i]); print } }'
done
