#!/usr/bin/env bash
# Reading through a .fai index against scanning, side by side in one run:
#  - a 100 kb region of the last record of a synthetic 200 Mbp genome (four
#    records of 50 Mbp), drawn at 256 x 256 (one window a column), best of
#    REPEATS runs;
#  - a whole 200 Mbp record (--record, 256 x 256), scanned, through the
#    index, and through the index by an earlier revision (default 8aed1f9,
#    whose indexed read went through htslib's faidx), best of REPEATS runs,
#    with the peak memory of the best run.
# Every image of one case must be identical.
#   bench/indexed_bench.sh [repeats] [revision]
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-3}
revision=${2:-8aed1f9}
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (Debian time)" >&2; exit 2; }
cmake --preset ci >/dev/null
cmake --build --preset ci --target ft_spectrogram ar_spectrogram >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/dnaspec-indexed-XXXXXX")
cleanup() { git worktree remove --force "$work/earlier" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
git worktree add --detach "$work/earlier" "$revision" >/dev/null 2>&1
cmake -S "$work/earlier" -B "$work/earlier/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DSPECTROGRAM_PYTHON=OFF >/dev/null
cmake --build "$work/earlier/build" --target ft_spectrogram ar_spectrogram >/dev/null

bytes_to_bases=$(printf 'ACGT%.0s' $(seq 64))
record() { echo ">$1 synthetic"; head -c "$2" /dev/urandom | tr '\000-\377' "$bytes_to_bases" | fold -w 60; echo; }
# The .fai samtools writes for a file of records in lines of one width.
fai() {
    LC_ALL=C awk '
        function flush() { if (name != "") printf "%s\t%d\t%d\t%d\t%d\n", name, bases, start, width, width + 1 }
        /^>/ { flush(); split(substr($0, 2), words, /[ \t]/); name = words[1]; bases = 0; width = 0
               offset += length($0) + 1; start = offset; next }
        { if (width == 0) width = length($0); bases += length($0); offset += length($0) + 1 }
        END { flush() }' "$1" >"$1.fai"
}
for r in 1 2 3 4; do record "chr$r" 50000000; done >"$work/genome.fa"
cp "$work/genome.fa" "$work/indexed.fa"
fai "$work/indexed.fa"
record chrL 200000000 >"$work/long.fa"
cp "$work/long.fa" "$work/long_indexed.fa"
fai "$work/long_indexed.fa"

# "seconds peak-MiB" of one run.
measure() {
    /usr/bin/time -f '%e %M' "$@" 2>&1 >/dev/null | tail -n 1 | awk '{ printf "%s %.0f", $1, $2 / 1024 }'
}
# The best of repeats runs (least seconds), as "seconds peak-MiB".
best() {
    local best_run="" run
    for _ in $(seq "$repeats"); do
        run=$(measure "$@")
        if [ -z "$best_run" ] || awk -v a="${run% *}" -v b="${best_run% *}" 'BEGIN { exit !(a < b) }'; then
            best_run=$run
        fi
    done
    echo "$best_run"
}
# The option that draws one window a column, where the program has it (earlier ones always did).
one_window_a_column() { if "$1" --help 2>/dev/null | grep -q -- '--summary'; then echo --summary sample; fi; }
same() { cmp -s "$1" "$2" && echo identical || echo differ; }

picture=(--rows 256 --columns 256)
echo "A 100 kb region (chr4:40,000,001-40,100,000) of a 200 Mbp genome:"
echo
printf '| program | scanned s | indexed s | speed-up | image |\n|---|---|---|---|---|\n'
for program in "ft_spectrogram 128" "ar_spectrogram 128 10"; do
    set -- $program
    region=(--region chr4:40,000,001-40,100,000 "${picture[@]}" $(one_window_a_column "build/ci/$1"))
    s=$(best "build/ci/$1" "${region[@]}" -o "$work/scanned.bmp" "$work/genome.fa" "${@:2}")
    i=$(best "build/ci/$1" "${region[@]}" -o "$work/indexed.bmp" "$work/indexed.fa" "${@:2}")
    printf '| %s | %s | %s | %sx | %s |\n' "$1" "${s% *}" "${i% *}" \
        "$(awk -v s="${s% *}" -v i="${i% *}" 'BEGIN { printf "%.1f", s / (i > 0 ? i : 0.001) }')" \
        "$(same "$work/scanned.bmp" "$work/indexed.bmp")"
done
[ ! -e "$work/genome.fa.fai" ] || { echo "a scan wrote an index" >&2; exit 1; }

echo
echo "A whole 200 Mbp record (--record chrL, 256 x 256), seconds and peak MiB:"
echo
printf '| program | scanned | indexed | indexed, %s | image |\n|---|---|---|---|---|\n' "$revision"
for program in "ft_spectrogram 128" "ar_spectrogram 128 10"; do
    set -- $program
    # One window a column, as the positional form draws, so that reading is most of the run.
    whole=(--record chrL --buffer 200000000 "${picture[@]}")
    now=("${whole[@]}" $(one_window_a_column "build/ci/$1"))
    before=("${whole[@]}" $(one_window_a_column "$work/earlier/build/$1"))
    s=$(best "build/ci/$1" "${now[@]}" -o "$work/scanned.bmp" "$work/long.fa" "${@:2}")
    i=$(best "build/ci/$1" "${now[@]}" -o "$work/indexed.bmp" "$work/long_indexed.fa" "${@:2}")
    e=$(best "$work/earlier/build/$1" "${before[@]}" -o "$work/earlier.bmp" "$work/long_indexed.fa" "${@:2}")
    images=$(same "$work/scanned.bmp" "$work/indexed.bmp")
    [ "$(same "$work/scanned.bmp" "$work/earlier.bmp")" = identical ] || images=differ
    printf '| %s | %s s, %s MiB | %s s, %s MiB | %s s, %s MiB | %s |\n' "$1" ${s} ${i} ${e} "$images"
done
[ ! -e "$work/long.fa.fai" ] || { echo "a scan wrote an index" >&2; exit 1; }
