#!/usr/bin/env bash
# Thread efficiency, this tree against an earlier revision, run by turns:
# a 1024 x 4000 picture of a seeded 4.6 Mbp genome (window 256) and a
# full-resolution picture (--columns 0) of a seeded 100 kbp record (window
# 128), each on 1, 2, 4, 8 and every hardware thread, both programs.
#   bench/thread_scaling.sh [REVISION] [RUNS]
# Prints, for each case, the median wall time of RUNS runs and the
# efficiency T1 / (N x TN) of each tree.
set -euo pipefail
cd "$(dirname "$0")/.."
revision=${1:-b5ada74}
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
        start=$(date +%s.%N)
        "$program" -o "$work/out.bmp" -t "$threads" "$input" "$@" >/dev/null
        end=$(date +%s.%N)
        echo "$end - $start" | bc
    done | median
}
echo "case,program,threads,earlier s,earlier efficiency,this tree s,this tree efficiency"
for tool in ft ar; do
    order=(); [ "$tool" = ar ] && order=(10)
    for case in "picture:$work/genome.fa:--rows 1024 --columns 4000:256" "full:$work/small.fa:--columns 0:128"; do
        IFS=: read -r label input options window <<<"$case"
        declare -A one=()
        for threads in 1 2 4 8 "$all"; do
            line="$label,$tool,$threads"
            for tree in earlier this; do
                # This tree's option runs summarise columns by their mean unless told: the
                # earlier tree knew only the sampled columns the positional form draws.
                program=build/ci/${tool}_spectrogram summary=(--summary sample)
                [ "$tree" = earlier ] && program=$work/earlier/build/${tool}_spectrogram summary=()
                # shellcheck disable=SC2086
                t=$(wall "$program" "$threads" "$input" "${summary[@]}" $options "$window" "${order[@]}")
                [ "$threads" = 1 ] && one[$tree]=$t
                line+=",$t,$(echo "scale=2; ${one[$tree]} / ($threads * $t)" | bc)"
            done
            echo "$line"
        done
    done
done
