#!/usr/bin/env bash
# Thread efficiency, this tree against an earlier revision, run by turns:
# a 1024 x 4000 picture of a seeded 4.6 Mbp genome (window 256) and a
# full-resolution picture (--columns 0) of a seeded 100 kbp record (window
# 128), each on 1, 2, 4, 8 and every hardware thread, both programs.
#   bench/thread_scaling.sh [REVISION] [RUNS]
# Prints the rows of bench/README.md's table: for each case the median wall
# time of RUNS runs and the efficiency T1 / (N x TN) of the earlier tree with
# --summary sample (where it knows the option: the columns the positional
# form draws), of this tree with --summary sample, and of this tree with its
# default summary, the mean, which computes every window of a column. The
# load average is printed before and after.
#
# Each timed run writes a new file: the previous run's output is removed
# before it, outside the timing, since replacing a file of tens of MB costs
# the filesystem the freeing of its blocks inside the rename (about 40 ms for
# 77 MB here), the same for any tree, which is not the program's work.
set -euo pipefail
cd "$(dirname "$0")/.."
revision=${1:-73e80c1}
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-6}
. bench/both_trees.sh
both_trees "$revision" "$work" ft_spectrogram ar_spectrogram
python3 - "$work" <<'PY'
import random, sys
for name, length in (("genome", 4_600_000), ("small", 100_000)):
    random.seed(length)
    bases = "".join(random.choice("ACGT") for _ in range(length))
    with open(f"{sys.argv[1]}/{name}.fa", "w") as f:
        f.write(f">{name}\n")
        for i in range(0, length, 80): f.write(bases[i:i + 80] + "\n")
PY
all=$(nproc)
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
wall() {  # program threads input args...: median wall seconds of $runs runs
    local program=$1 threads=$2 input=$3
    shift 3
    for ((r = 0; r < runs; ++r)); do
        local start end
        rm -f "$work/out.bmp"
        start=$(date +%s.%N)
        "$program" -o "$work/out.bmp" -t "$threads" "$input" "$@" >/dev/null
        end=$(date +%s.%N)
        echo "$end - $start" | bc
    done | median
}
# The --summary option where the program knows it, else nothing.
sampled() { if "$1" --help 2>/dev/null | grep -q -- --summary; then echo --summary sample; fi; }
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| case | threads | earlier sample s | earlier sample efficiency | this sample s | this sample efficiency | this mean s | this mean efficiency | aim |"
echo "|---|---|---|---|---|---|---|---|---|"
for tool in ft ar; do
    order=(); [ "$tool" = ar ] && order=(10)
    for case in "1024 x 4000, 4.6 Mbp:$work/genome.fa:--rows 1024 --columns 4000:256" \
                "full resolution, 100 kbp:$work/small.fa:--columns 0:128"; do
        IFS=: read -r label input options window <<<"$case"
        declare -A one=()
        for threads in 1 2 4 8 "$all"; do
            name=""; [ "$threads" = 1 ] && name="$tool $label"
            aim=""; [ "$threads" = 8 ] && aim=0.80; [ "$threads" = "$all" ] && aim=0.60
            line="| $name | $threads"
            for variant in earlier this-sample this-mean; do
                program=build/ci/${tool}_spectrogram summary=(--summary sample)
                case $variant in
                    earlier) program=$work/earlier/build/${tool}_spectrogram
                             read -ra summary <<<"$(sampled "$program")" ;;
                    this-mean) summary=(--summary mean) ;;
                esac
                # shellcheck disable=SC2086
                t=$(wall "$program" "$threads" "$input" "${summary[@]}" $options "$window" "${order[@]}")
                [ "$threads" = 1 ] && one[$variant]=$t
                line+=" | $(printf %.3f "$t") | $(printf %.2f "$(echo "scale=4; ${one[$variant]} / ($threads * $t)" | bc)")"
            done
            echo "$line | $aim |"
        done
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
