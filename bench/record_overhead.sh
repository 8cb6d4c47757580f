#!/usr/bin/env bash
# What --all-records costs a record beyond the record's own compute and
# bytes, this tree against an earlier revision, run by turns. The same
# windows and pixels are drawn as N records of 1 kbp (256 x 256 each, window
# 128, sampled columns) and as N/10 records of 10 kbp (256 x 2,560 each,
# small enough still to be computed in cache as the short ones are): the
# overhead a record is (time of the N records - time of the N/10) / (N -
# N/10), in wall and in CPU (user + system) time, with the image alone and
# with image, matrix and track. 10,000 records are run on every thread only
# (at one thread a run takes minutes). Every run writes into a new, empty
# directory on the filesystem of TMPDIR.
#   bench/record_overhead.sh [REVISION] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
revision=${1:-73e80c1}
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/both_trees.sh
both_trees "$revision" "$work" ft_spectrogram
files=()
for count in 1000 10000; do
    files+=("$work/many$count.fa" "$count" 1000 contig "$work/fewer$count.fa" $((count / 10)) 10000 long)
done
python3 bench/seeded_fasta.py "${files[@]}"
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
run() {  # program threads input columns outputs: "wall cpu" seconds of one run
    local out
    out=$(mktemp -d "$work/out.XXXXXX")
    local extra=()
    [[ $5 == all ]] && extra=(--matrix "$out/" --track "$out/")
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$1" --all-records -o "$out/" "${extra[@]}" -t "$2" \
        --rows 256 --columns "$4" --summary sample "$3" 128 >/dev/null 2>&1
    rm -rf "$out"
    awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time"
}
trees=("$work/earlier/build/ft_spectrogram" build/ci/ft_spectrogram)
echo "N records,threads,outputs,tree,N records wall s,CPU s,N/10 records wall s,CPU s,overhead wall ms,CPU ms"
for records in 1000 10000; do
    thread_counts=("$(nproc)")
    [[ $records == 1000 ]] && thread_counts+=(1)
    for threads in "${thread_counts[@]}"; do
        for outputs in image all; do
            declare -A wall=() cpu=()
            for ((r = 0; r < runs; ++r)); do
                for t in 0 1; do
                    read -r w c < <(run "${trees[t]}" "$threads" "$work/many$records.fa" 256 "$outputs")
                    wall[$t,many]+="$w " cpu[$t,many]+="$c "
                    read -r w c < <(run "${trees[t]}" "$threads" "$work/fewer$records.fa" 2560 "$outputs")
                    wall[$t,fewer]+="$w " cpu[$t,fewer]+="$c "
                done
            done
            for t in 0 1; do
                name=$([[ $t == 0 ]] && echo "$revision" || echo "this tree")
                mw=$(tr ' ' '\n' <<<"${wall[$t,many]}" | grep . | median)
                mc=$(tr ' ' '\n' <<<"${cpu[$t,many]}" | grep . | median)
                fw=$(tr ' ' '\n' <<<"${wall[$t,fewer]}" | grep . | median)
                fc=$(tr ' ' '\n' <<<"${cpu[$t,fewer]}" | grep . | median)
                per() { echo "scale=3; ($1 - $2) * 1000 / ($records - $records / 10)" | bc; }
                echo "$records,$threads,$outputs,$name,$mw,$mc,$fw,$fc,$(per "$mw" "$fw"),$(per "$mc" "$fc")"
            done
        done
    done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
