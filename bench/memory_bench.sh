#!/usr/bin/env bash
# Peak memory and time of the programs beside those of an earlier revision
# (default 49538f7, before the combination followed each position's
# spectra), side by side in one run: a 100 kbp record at full resolution
# (a column per base, 256 rows: a 93 MB image) and a 50 Mbp record at 256 x
# 1000. Both revisions' images must be identical.
#   bench/memory_bench.sh [revision]
set -euo pipefail
cd "$(dirname "$0")/.."
revision=${1:-49538f7}
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (Debian time)" >&2; exit 2; }
cmake --preset ci >/dev/null
cmake --build --preset ci --target ft_spectrogram ar_spectrogram >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/dnaspec-memory-XXXXXX")
cleanup() { git worktree remove --force "$work/earlier" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
git worktree add --detach "$work/earlier" "$revision" >/dev/null 2>&1
cmake -S "$work/earlier" -B "$work/earlier/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/earlier/build" --target ft_spectrogram ar_spectrogram >/dev/null

bytes_to_bases=$(printf 'ACGT%.0s' $(seq 64))
record() { echo ">r$1"; head -c "$1" /dev/urandom | tr '\000-\377' "$bytes_to_bases" | fold -w 60; echo; }
record 100000 >"$work/r100k.fa"
record 50000000 >"$work/r50m.fa"

pin=()
if command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ]; then pin=(taskset -c 0,1); fi
# Runs one build's program in its own directory; prints "seconds peak-MiB".
measure() {
    local dir=$1 binary=$2; shift 2
    (cd "$dir" && "${pin[@]}" /usr/bin/time -f '%e %M' "$binary" "$@" 2>&1 >/dev/null | tail -n 1) |
        awk '{ printf "%s %.1f", $1, $2 / 1024 }'
}
printf '| record | program | earlier s | earlier MiB | now s | now MiB | image |\n|---|---|---|---|---|---|---|\n'
for case in "r100k.fa 200000 0 100 kbp, a column per base" "r50m.fa 50000000 1000 50 Mbp, 256 x 1000"; do
    set -- $case
    file=$1 buffer=$2 columns=$3; shift 3
    label="$*"
    for program in "ft_spectrogram 128" "ar_spectrogram 128 10"; do
        set -- $program
        for side in earlier now; do
            mkdir -p "$work/$side"
            printf 'a\nb\nc\nd\ne\nf\n%s\n256\n%s\n' "$buffer" "$columns" >"$work/$side/parameters1.txt"
            ln -sf "$work/$file" "$work/$side/$file"
        done
        read -r earlier_s earlier_m <<<"$(measure "$work/earlier" "$work/earlier/build/$1" "$file" "${@:2}")"
        read -r now_s now_m <<<"$(measure "$work/now" "$PWD/build/ci/$1" "$file" "${@:2}")"
        image="${file%????}_${1%%_*}_$(IFS=_; echo "${*:2}")_1.bmp"
        same=differ
        cmp -s "$work/earlier/$image" "$work/now/$image" && same=identical
        printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$label" "$1" "$earlier_s" "$earlier_m" "$now_s" "$now_m" "$same"
        rm -f "$work/earlier/$image" "$work/now/$image"
    done
done
