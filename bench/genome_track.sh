#!/bin/sh
# The period track of a human-sized genome: a seeded synthetic genome of 24
# records with the human chromosomes' lengths (3.09 Gbp, made once under DIR
# by human_like_genome.py and kept for later runs), track-only bigWig runs
# over every record, each under /usr/bin/time -v: wall and CPU seconds, peak
# resident memory, and that peak beyond the bases of the largest record the
# run reads (1 byte a base). Each bigWig is then read back against bedGraph
# runs of a few regions (genome_track_check.py).
#     bench/genome_track.sh DIR [THREADS] [RUN...]
# A RUN is ft_bin (window 128, the default bin), ft_base (--track-bin 1) or
# ar_bin (ar 128 10, the default bin); RUN@NAME runs on the record NAME alone
# (--record NAME) instead of --all-records. Default: ft_bin ft_base ar_bin.
set -eu
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { sed -n '2,13p' "$0"; exit 1; }
work=$1
threads=${2:-15}
if [ $# -ge 2 ]; then shift 2; else shift 1; fi
runs=${*:-ft_bin ft_base ar_bin}
mkdir -p "$work"
genome=$work/genome.fa
sizes=$work/genome.sizes
if [ ! -s "$sizes" ]; then
    python3 bench/human_like_genome.py "$genome"
    python3 bench/human_like_genome.py --sizes >"$sizes"
fi
build=build/ci
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, $threads threads"
for run in $runs; do
    kind=${run%@*}
    record=
    [ "$kind" != "$run" ] && record=${run#*@}
    case $kind in
        ft_bin) command="$build/ft_spectrogram $genome 128" bin= ;;
        ft_base) command="$build/ft_spectrogram $genome 128" bin="--track-bin 1" ;;
        ar_bin) command="$build/ar_spectrogram $genome 128 10" bin= ;;
        *) echo "unknown run $run" >&2; exit 1 ;;
    esac
    if [ -n "$record" ]; then
        select="--record $record"
        largest=$(awk -v name="$record" '$1 == name {print $2}' "$sizes")
    else
        select=--all-records
        largest=$(sort -k2,2n "$sizes" | tail -1 | cut -f2)
    fi
    track=$work/$run.bw
    rm -f "$track"
    # shellcheck disable=SC2086 # the words of $command, $bin and $select are meant to split
    /usr/bin/time -v $command $select $bin --threads "$threads" --no-image --track "$track" \
        >/dev/null 2>"$work/$run.time"
    awk -v run="$run" -v largest="$largest" -v size="$(stat -c %s "$track")" '
        /User time/ {user = $NF} /System time/ {kernel = $NF}
        /Elapsed/ {n = split($NF, t, ":"); wall = 0; for (i = 1; i <= n; i++) wall = wall * 60 + t[i]}
        /Maximum resident/ {peak = $NF}
        END {printf "%-14s %8.1f wall s %9.1f CPU s %9d KiB peak, %7.1f MiB beyond %d bases, %.0f MiB bigWig\n",
            run, wall, user + kernel, peak, peak / 1024 - largest / 1048576, largest, size / 1048576}' \
        "$work/$run.time"
    # shellcheck disable=SC2086
    /usr/bin/python3 bench/genome_track_check.py "$track" "$sizes" "$work" $command $bin
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
