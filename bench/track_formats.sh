#!/bin/sh
# bigWig against bedGraph: the writers alone (track_sink_bench, per-base
# intervals, peak memory by /usr/bin/time -v, 4.64 Mbp and 250 Mbp), a whole
# per-base track-only run (--track-bin 1) of a seeded 4.64 Mbp genome each
# way, and what Debian's libBigWig writer holds and writes for such a track.
#     bench/track_formats.sh [WORK_DIR]
set -eu
cd "$(dirname "$0")/.."
work=${1:-/tmp/track_formats}
mkdir -p "$work"
cmake --preset ci -DSPECTROGRAM_BENCHMARKS=ON >/dev/null
cmake --build --preset ci --target track_sink_bench ft_spectrogram >/dev/null
bench=build/ci/track_sink_bench
peak() { grep "Maximum resident" "$1" | awk '{print $6 " KiB peak"}'; }
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for length in 4640000 250000000; do
    for format in bedgraph bigwig; do
        [ "$format" = bedgraph ] && [ "$length" = 250000000 ] && continue
        /usr/bin/time -v "$bench" "$format" "$work/w.$format" "$length" 2>"$work/time" | tr '\n' ' '
        peak "$work/time"
        rm -f "$work/w.$format"
    done
done
python3 bench/seeded_fasta.py "$work/genome.fa" 1 4640000 chr
for round in 1 2; do
    for track in t.bedgraph t.bw; do
        /usr/bin/time -v build/ci/ft_spectrogram --no-image --track-bin 1 --track "$work/$track" \
            "$work/genome.fa" 128 >/dev/null 2>"$work/time"
        printf 'round %s %s: %s s wall, %s s user, %s bytes, ' "$round" "$track" \
            "$(grep 'Elapsed' "$work/time" | awk '{print $8}')" "$(grep 'User time' "$work/time" | awk '{print $4}')" \
            "$(stat -c %s "$work/$track")"
        peak "$work/time"
    done
done
for length in 4640000 50000000; do
    /usr/bin/time -v /usr/bin/python3 bench/libbigwig_writer_check.py "$work/lib.bw" "$length" 2>"$work/time"
    peak "$work/time"
done
/usr/bin/time -v /usr/bin/python3 -c 'import pyBigWig, random; v=[random.random() for _ in range(1 << 20)]' 2>"$work/time"
echo "python with 1 Mi values, no writer: $(peak "$work/time")"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
