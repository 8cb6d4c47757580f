#!/usr/bin/env bash
# Reading a 200 Mbp record, side by side in one hyperfine run: the bare scan
# of the same file (bench/bare_scan.cpp: large reads or the file mapped, each
# byte counted by a table; for gzip, ISA-L's streaming inflate alone and with
# the count), one record read as the programs read it (bench/read_bench.cpp)
# now and at an earlier revision (default b5ada74, before reading went by
# blocks), and ft_spectrogram drawing the record at a small picture, now and
# then; then the peak memory of each. Needs hyperfine and /usr/bin/time.
#   bench/reading_bench.sh [revision]
set -euo pipefail
cd "$(dirname "$0")/.."
revision=${1:-b5ada74}
command -v hyperfine >/dev/null || { echo "needs hyperfine" >&2; exit 2; }
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (Debian time)" >&2; exit 2; }
cmake --preset ci -DSPECTROGRAM_BENCHMARKS=ON >/dev/null
cmake --build --preset ci --target ft_spectrogram read_bench bare_scan >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/dnaspec-reading-XXXXXX")
cleanup() { git worktree remove --force "$work/earlier" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT

# The earlier revision's program, and the same reading program built on its library.
git worktree add --detach "$work/earlier" "$revision" >/dev/null 2>&1
cmake -S "$work/earlier" -B "$work/earlier/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/earlier/build" --target ft_spectrogram >/dev/null
libraries=$(find "$work/earlier/build" -name 'libspectrogram_input.a' -o -name 'libspectrogram_base.a' | sort -r)
# shellcheck disable=SC2086
c++ -O3 -std=c++20 -I"$work/earlier/common" bench/read_bench.cpp $libraries -lhts -lz -pthread -o "$work/read_bench_earlier"

# 200 Mbp in lines of 60 letters, plain and gzip (gzip's default level).
bytes_to_bases=$(printf 'ACGT%.0s' $(seq 64))
{ echo ">chrBig 200 Mbp"; head -c 200000000 /dev/urandom | tr '\000-\377' "$bytes_to_bases" | fold -w 60; echo; } >"$work/big.fa"
gzip -c "$work/big.fa" >"$work/big.fa.gz"
now=$PWD/build/ci

# One window a column, as the earlier revision drew (it had no --summary).
picture=(-o "$work/small.bmp" --rows 256 --columns 256)
sampled=(--summary sample)
cd "$work"
hyperfine --warmup 1 --runs 10 --style basic --export-markdown "$work/plain.md" \
    -n 'bare scan, reads' "$now/bare_scan read big.fa" \
    -n 'bare scan, mapped' "$now/bare_scan mmap big.fa" \
    -n 'read_bench now' "$now/read_bench big.fa" \
    -n 'read_bench earlier' "$work/read_bench_earlier big.fa" \
    -n 'ft_spectrogram now' "$now/ft_spectrogram ${picture[*]} ${sampled[*]} big.fa 64" \
    -n 'ft_spectrogram earlier' "$work/earlier/build/ft_spectrogram ${picture[*]} big.fa 64" >/dev/null
hyperfine --warmup 1 --runs 10 --style basic --export-markdown "$work/gzip.md" \
    -n 'ISA-L inflate alone' "$now/bare_scan inflate big.fa.gz" \
    -n 'ISA-L inflate, bytes counted' "$now/bare_scan isal big.fa.gz" \
    -n 'read_bench now' "$now/read_bench big.fa.gz" \
    -n 'read_bench earlier' "$work/read_bench_earlier big.fa.gz" \
    -n 'ft_spectrogram now' "$now/ft_spectrogram ${picture[*]} ${sampled[*]} big.fa.gz 64" \
    -n 'ft_spectrogram earlier' "$work/earlier/build/ft_spectrogram ${picture[*]} big.fa.gz 64" >/dev/null
"$now/ft_spectrogram" -o now.bmp --rows 256 --columns 256 "${sampled[@]}" big.fa.gz 64 >/dev/null
"$work/earlier/build/ft_spectrogram" -o earlier.bmp --rows 256 --columns 256 big.fa 64 >/dev/null
cmp -s now.bmp earlier.bmp && echo "images: identical" || echo "images: differ"
echo "plain, $(stat -c %s big.fa) bytes:"
cat "$work/plain.md"
echo
echo "gzip, $(stat -c %s big.fa.gz) bytes:"
cat "$work/gzip.md"

peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }'; }
echo
printf '| program | plain MiB | gzip MiB |\n|---|---|---|\n'
printf '| bare scan (reads; inflate) | %s | %s |\n' "$(peak "$now/bare_scan" read big.fa)" "$(peak "$now/bare_scan" isal big.fa.gz)"
printf '| read_bench now | %s | %s |\n' "$(peak "$now/read_bench" big.fa)" "$(peak "$now/read_bench" big.fa.gz)"
printf '| read_bench earlier | %s | %s |\n' "$(peak "$work/read_bench_earlier" big.fa)" "$(peak "$work/read_bench_earlier" big.fa.gz)"
printf '| ft_spectrogram now | %s | %s |\n' "$(peak "$now/ft_spectrogram" "${picture[@]}" "${sampled[@]}" big.fa 64)" \
    "$(peak "$now/ft_spectrogram" "${picture[@]}" "${sampled[@]}" big.fa.gz 64)"
printf '| ft_spectrogram earlier | %s | %s |\n' "$(peak "$work/earlier/build/ft_spectrogram" "${picture[@]}" big.fa 64)" \
    "$(peak "$work/earlier/build/ft_spectrogram" "${picture[@]}" big.fa.gz 64)"
