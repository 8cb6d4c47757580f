#!/usr/bin/env bash
# The viewer's sizes: an E. coli-sized genome (4.64 Mbp of seeded random
# sequence, window 240) on 15 threads, and one record of 250 Mbp, each
# written with --viewer and timed by GNU time (wall clock, peak resident
# memory), with the directory's files and bytes. Seeded files are made once
# in WORK (default /tmp/viewer_bench).
#     bench/viewer_bench.sh [BUILD_DIR] [WORK]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build/ci}" && pwd)"
work="${2:-/tmp/viewer_bench}"
mkdir -p "$work"
cd "$work"
[ -f ecoli_sized.fa ] || python3 "$here/seeded_fasta.py" ecoli_sized.fa 1 4641652 genome
[ -f record_250m.fa ] || python3 "$here/seeded_fasta.py" record_250m.fa 1 250000000 chromosome
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
run() {
    local name="$1"; shift
    rm -rf "$name"
    /usr/bin/time -f "%e s wall, %M KiB peak resident" "$build/ft_spectrogram" --viewer "$name/" "$@" 2>&1 |
        grep -v "^Sequence length"
    echo "$name: $(find "$name" -type f | wc -l) files, $(du -sh "$name" | cut -f1)"
}
run ecoli_viewer -t 15 --no-image ecoli_sized.fa 240
run ecoli_viewer_with_png -t 15 -o ecoli.png ecoli_sized.fa 240
run record_250m_viewer -t 15 --no-image record_250m.fa 240
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
