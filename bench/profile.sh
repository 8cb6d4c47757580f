#!/usr/bin/env bash
# Where a run's CPU time goes, this tree against earlier revisions, sampled by
# perf at 20 kHz (CPU time of every thread, every hardware thread):
# - the default positional form (256 rows, 1000 columns, window 128) on a
#   seeded 4.6 Mbp genome, against REVISION;
# - a `--summary mean --step 1` run (every window position, 256 x 1000,
#   window 128) on a seeded 200 kbp record, against STEP_REVISION, which must
#   know those options;
# - with MEAN_RUNS=1, the option runs of both programs under the mean
#   summary at its default step (ft 128 and ar 128 10, 256 x 1000, linear
#   scale) on the 4.6 Mbp genome, against STEP_REVISION.
#   bench/profile.sh [REVISION] [SYMBOLS] [STEP_REVISION]
set -euo pipefail
cd "$(dirname "$0")/.."
revision=${1:-b5ada74}
symbols=${2:-10}
step_revision=${3:-73e80c1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/both_trees.sh
mkdir -p "$work/default" "$work/step"
both_trees "$revision" "$work/default" ft_spectrogram
both_trees "$step_revision" "$work/step" ft_spectrogram ar_spectrogram
python3 - "$work" <<'PY'
import random, sys
for name, length in (("g.fa", 4_600_000), ("s.fa", 200_000)):
    random.seed(length)
    bases = "".join(random.choice("ACGT") for _ in range(length))
    with open(f"{sys.argv[1]}/{name}", "w") as f:
        f.write(">genome\n")
        for i in range(0, len(bases), 80): f.write(bases[i:i + 80] + "\n")
PY
printf '1\n2\n3\n4\n5\n6\n5000000\n256\n1000\n' >"$work/parameters1.txt"
profile() {  # label data program args...: the symbols of one sampled run
    local label=$1 data=$2
    shift 2
    (cd "$work" && perf record -q -F 20000 -e cpu-clock -o "$data" "$@" >/dev/null 2>&1)
    echo "== $label"
    # Each sample stands for 50 us of one thread's CPU time.
    perf report -i "$data" --stdio --no-children -n --sort symbol 2>/dev/null |
        awk -v n="$symbols" '/^ +[0-9.]+%/ { total += $2; if (shown < n) { line[++shown] = $0; ms[shown] = $2 * 0.05 } }
            END { printf "total %.1f ms of CPU\n", total * 0.05
                  for (i = 1; i <= shown; ++i) { $0 = line[i]; $NF = ""; $2 = sprintf("%.1f ms", ms[i]); print } }'
}
this=$PWD/build/ci/ft_spectrogram
profile "default run, $revision" "$work/default.earlier.data" "$work/default/earlier/build/ft_spectrogram" g.fa 128
profile "default run, this tree" "$work/default.this.data" "$this" g.fa 128
step=(-o step.bmp --summary mean --step 1 --rows 256 --columns 1000 s.fa 128)
profile "mean --step 1, $step_revision" "$work/step.earlier.data" "$work/step/earlier/build/ft_spectrogram" "${step[@]}"
profile "mean --step 1, this tree" "$work/step.this.data" "$this" "${step[@]}"
if [ "${MEAN_RUNS:-0}" = 1 ]; then
    mean=(-o mean.bmp --summary mean --scale linear --rows 256 --columns 1000 g.fa 128)
    profile "ft mean, $step_revision" "$work/ftmean.earlier.data" "$work/step/earlier/build/ft_spectrogram" \
        --taper raised-cosine "${mean[@]}"
    profile "ft mean, this tree" "$work/ftmean.this.data" "$this" --taper raised-cosine "${mean[@]}"
    profile "ar mean, $step_revision" "$work/armean.earlier.data" "$work/step/earlier/build/ar_spectrogram" \
        "${mean[@]}" 10
    profile "ar mean, this tree" "$work/armean.this.data" "$PWD/build/ci/ar_spectrogram" "${mean[@]}" 10
fi
