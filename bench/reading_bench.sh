#!/usr/bin/env bash
# Reading a 200 Mbp record, side by side in one hyperfine run: the bare scan
# of the same file (bench/bare_scan.cpp: large reads or the file mapped, each
# byte counted by a table; for gzip, ISA-L's streaming inflate alone and with
# the count), one record read as the programs read it (bench/read_bench.cpp)
# now and at an earlier revision (default 73e80c1), and ft_spectrogram
# drawing the record at a small picture, now and then; then the peak memory
# of each; last, the four reading commands, the earlier read_bench and ISA-L
# inflating into a kept array, by turns (RUNS rounds, default 30), printed
# as the rows of the README's table with each one's median against its
# floor. Everything runs on the cores in
# CORES (default 10-13; empty: wherever the system puts it), and the load
# average is printed with each timed part. Needs hyperfine and /usr/bin/time.
#   [CORES=10-13] [RUNS=30] bench/reading_bench.sh [revision]
set -euo pipefail
cd "$(dirname "$0")/.."
revision=${1:-73e80c1}
cores=${CORES-10-13}
runs=${RUNS:-30}
pin=()
if [ -n "$cores" ] && command -v taskset >/dev/null; then pin=(taskset -c "$cores"); fi
command -v hyperfine >/dev/null || { echo "needs hyperfine" >&2; exit 2; }
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (Debian time)" >&2; exit 2; }
cmake --preset ci -DSPECTROGRAM_BENCHMARKS=ON >/dev/null
cmake --build --preset ci -j "${JOBS:-6}" --target ft_spectrogram read_bench bare_scan >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/dnaspec-reading-XXXXXX")
cleanup() { git worktree remove --force "$work/earlier" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT

# The earlier revision's program, and the same reading program built on its library.
git worktree add --detach "$work/earlier" "$revision" >/dev/null 2>&1
cmake -S "$work/earlier" -B "$work/earlier/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/earlier/build" -j "${JOBS:-6}" --target ft_spectrogram >/dev/null
libraries=$(find "$work/earlier/build" -name 'libspectrogram_input.a' -o -name 'libspectrogram_base.a' | sort -r)
# The earlier library inflates through ISA-L where its build found it.
isal=$(pkg-config --libs libisal 2>/dev/null || true)
# shellcheck disable=SC2086
c++ -O3 -std=c++20 -I"$work/earlier/common" bench/read_bench.cpp $libraries -lhts $isal -lz -pthread \
    -o "$work/read_bench_earlier"

# 200 Mbp in lines of 60 letters, plain and gzip (gzip's default level).
bytes_to_bases=$(printf 'ACGT%.0s' $(seq 64))
{ echo ">chrBig 200 Mbp"; head -c 200000000 /dev/urandom | tr '\000-\377' "$bytes_to_bases" | fold -w 60; echo; } >"$work/big.fa"
gzip -c "$work/big.fa" >"$work/big.fa.gz"
now=$PWD/build/ci

# One window a column, as revisions before --summary drew.
picture=(-o "$work/small.bmp" --rows 256 --columns 256)
sampled=(--summary sample)
earlier_sampled=()
if "$work/earlier/build/ft_spectrogram" --help 2>&1 | grep -q -- --summary; then earlier_sampled=(--summary sample); fi
cd "$work"
echo "cores: ${cores:-any}; $(uptime)"
"${pin[@]}" hyperfine --warmup 1 --runs 10 --style basic --export-markdown "$work/plain.md" \
    -n 'bare scan, reads' "$now/bare_scan read big.fa" \
    -n 'bare scan, mapped' "$now/bare_scan mmap big.fa" \
    -n 'read_bench now' "$now/read_bench big.fa" \
    -n 'read_bench earlier' "$work/read_bench_earlier big.fa" \
    -n 'ft_spectrogram now' "$now/ft_spectrogram ${picture[*]} ${sampled[*]} big.fa 64" \
    -n 'ft_spectrogram earlier' "$work/earlier/build/ft_spectrogram ${picture[*]} ${earlier_sampled[*]} big.fa 64" >/dev/null
echo "$(uptime)"
"${pin[@]}" hyperfine --warmup 1 --runs 10 --style basic --export-markdown "$work/gzip.md" \
    -n 'ISA-L inflate alone' "$now/bare_scan inflate big.fa.gz" \
    -n 'ISA-L inflate, bytes counted' "$now/bare_scan isal big.fa.gz" \
    -n 'read_bench now' "$now/read_bench big.fa.gz" \
    -n 'read_bench earlier' "$work/read_bench_earlier big.fa.gz" \
    -n 'ft_spectrogram now' "$now/ft_spectrogram ${picture[*]} ${sampled[*]} big.fa.gz 64" \
    -n 'ft_spectrogram earlier' "$work/earlier/build/ft_spectrogram ${picture[*]} ${earlier_sampled[*]} big.fa.gz 64" >/dev/null
"$now/ft_spectrogram" -o now.bmp --rows 256 --columns 256 "${sampled[@]}" big.fa.gz 64 >/dev/null
"$work/earlier/build/ft_spectrogram" -o earlier.bmp --rows 256 --columns 256 "${earlier_sampled[@]}" big.fa 64 >/dev/null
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
printf '| ft_spectrogram earlier | %s | %s |\n' "$(peak "$work/earlier/build/ft_spectrogram" "${picture[@]}" "${earlier_sampled[@]}" big.fa 64)" \
    "$(peak "$work/earlier/build/ft_spectrogram" "${picture[@]}" "${earlier_sampled[@]}" big.fa.gz 64)"

# The reading commands by turns: each round
# runs every command once, so a change in the machine's load falls on all of
# them alike. Each time is taken by the shell around the command alone.
declare -a names commands
# ISA-L inflating into one fresh array is not a floor: it shows what keeping
# the text's bytes costs a single thread beyond the inflate.
names=('bare scan, 1 MiB reads' 'read_bench earlier, plain' 'read_bench now, plain'
    'ISA-L inflate alone' 'ISA-L inflate, bytes kept' 'read_bench earlier, gzip' 'read_bench now, gzip')
commands=("$now/bare_scan read big.fa" "$work/read_bench_earlier big.fa" "$now/read_bench big.fa"
    "$now/bare_scan inflate big.fa.gz" "$now/bare_scan inflate-keep big.fa.gz"
    "$work/read_bench_earlier big.fa.gz" "$now/read_bench big.fa.gz")
floors=(0 0 0 3 3 3 3)  # the command each is measured against
times="$work/times"
: >"$times"
echo
echo "by turns, $runs rounds, cores ${cores:-any}; before: $(uptime)"
for command in "${commands[@]}"; do "${pin[@]}" $command >/dev/null; done  # one warm-up each
for ((round = 0; round < runs; ++round)); do
    for i in "${!commands[@]}"; do
        start=$EPOCHREALTIME
        "${pin[@]}" ${commands[$i]} >/dev/null
        echo "$i $start $EPOCHREALTIME" >>"$times"
    done
done
echo "after: $(uptime)"
printf '| | median | mean ± σ | min | against its floor |\n|---|---|---|---|---|\n'
for i in "${!commands[@]}"; do
    awk -v i="$i" '$1 == i { print ($3 - $2) * 1000 }' "$times" | sort -g >"$work/one"
    floor=$(awk -v i="${floors[$i]}" '$1 == i { print ($3 - $2) * 1000 }' "$times" | sort -g |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
    awk -v name="${names[$i]}" -v floor="$floor" -v own="$((floors[i] == i))" '
        { v[NR] = $1; sum += $1; squares += $1 * $1 }
        END {
            median = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            mean = sum / NR; sd = NR > 1 ? sqrt((squares - NR * mean * mean) / (NR - 1)) : 0
            ratio = own ? "" : sprintf("%.0f %%", 100 * floor / median)
            printf "| %s | %.1f | %.1f ± %.1f | %.1f | %s |\n", name, median, mean, sd, v[1], ratio
        }' "$work/one"
done
