#!/usr/bin/env bash
# What --all-records costs a record beyond the record's own compute and
# bytes, this tree against an earlier revision, run by turns. The same
# windows and pixels are drawn as N records of 1 kbp (256 x 256 each, window
# 128, sampled columns) and as N/10 records of 10 kbp (256 x 2,560 each,
# small enough still to be computed in cache as the short ones are): the
# overhead a record is (time of the N records - time of the N/10) / (N -
# N/10), in wall and in CPU (user + system) time, with the image alone and
# with image, matrix and track, and with the matrix alone (--no-image: the
# same bytes either way, where the short records' pictures have more margin
# than the long ones'). 10,000 records are run on every thread only (at one
# thread a run takes minutes). Every run writes into a new, empty directory
# on the filesystem of TMPDIR; the system time and the bytes written are
# shown beside.
#   bench/record_overhead.sh [REVISION] [RUNS] [OUTPUTS...]   # image, all, matrix
set -euo pipefail
cd "$(dirname "$0")/.."
revision=${1:-73e80c1}
runs=${2:-3}
outputs_cases=("${@:3}")
[[ ${#outputs_cases[@]} == 0 ]] && outputs_cases=(image all matrix)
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
run() {  # program threads input columns outputs: wall, CPU and system seconds and bytes written of one run
    local out
    out=$(mktemp -d "$work/out.XXXXXX")
    local extra=(-o "$out/")
    case $5 in
        all) extra+=(--matrix "$out/" --track "$out/") ;;
        matrix) extra=(--no-image --matrix "$out/") ;;
    esac
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$1" --all-records "${extra[@]}" -t "$2" \
        --rows 256 --columns "$4" --summary sample "$3" 128 >/dev/null 2>&1
    local bytes
    bytes=$(du -sb "$out" | cut -f1)
    rm -rf "$out"
    awk -v bytes="$bytes" '{ printf "%s %.2f %s %s\n", $1, $2 + $3, $3, bytes }' "$work/time"
}
trees=("$work/earlier/build/ft_spectrogram" build/ci/ft_spectrogram)
echo "N records,threads,outputs,tree,N records wall s,CPU s,system s,MB,N/10 records wall s,CPU s,system s,MB,overhead wall ms,CPU ms"
for records in 1000 10000; do
    thread_counts=("$(nproc)")
    [[ $records == 1000 ]] && thread_counts+=(1)
    for threads in "${thread_counts[@]}"; do
        for outputs in "${outputs_cases[@]}"; do
            declare -A wall=() cpu=() sys=() mb=()
            for ((r = 0; r < runs; ++r)); do
                for t in 0 1; do
                    for set in many fewer; do
                        columns=$([[ $set == many ]] && echo 256 || echo 2560)
                        read -r w c y b < <(run "${trees[t]}" "$threads" "$work/$set$records.fa" "$columns" "$outputs")
                        wall[$t,$set]+="$w " cpu[$t,$set]+="$c " sys[$t,$set]+="$y " mb[$t,$set]=$((b / 1000000))
                    done
                done
            done
            for t in 0 1; do
                name=$([[ $t == 0 ]] && echo "$revision" || echo "this tree")
                m() { tr ' ' '\n' <<<"$1" | grep . | median; }
                mw=$(m "${wall[$t,many]}") mc=$(m "${cpu[$t,many]}") fw=$(m "${wall[$t,fewer]}") fc=$(m "${cpu[$t,fewer]}")
                per() { echo "scale=3; ($1 - $2) * 1000 / ($records - $records / 10)" | bc; }
                echo "$records,$threads,$outputs,$name,$mw,$mc,$(m "${sys[$t,many]}"),${mb[$t,many]},$fw,$fc,$(m "${sys[$t,fewer]}"),${mb[$t,fewer]},$(per "$mw" "$fw"),$(per "$mc" "$fc")"
            done
        done
    done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
