#!/usr/bin/env bash
# Peak memory of an SVG figure against the BMP of the same picture, this
# tree beside an earlier revision (default 528a2b7, which held the plot's
# PNG, its base64 text and the attribute holding it whole), side by side in
# one run: phage lambda at 4096 rows x 20000 columns, one window a column.
#   bench/svg_memory_bench.sh [revision]
set -euo pipefail
cd "$(dirname "$0")/.."
revision=${1:-528a2b7}
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (Debian time)" >&2; exit 2; }
cmake --preset ci >/dev/null
cmake --build --preset ci --target ft_spectrogram >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/dnaspec-svg-XXXXXX")
cleanup() { git worktree remove --force "$work/earlier" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
git worktree add --detach "$work/earlier" "$revision" >/dev/null 2>&1
cmake -S "$work/earlier" -B "$work/earlier/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/earlier/build" --target ft_spectrogram >/dev/null

genome=$PWD/examples/lambda_phage.fna
# Prints "seconds peak-MiB" of one run.
measure() {
    (cd "$work" && /usr/bin/time -f '%e %M' "$@" 2>&1 >/dev/null | tail -n 1) | awk '{ printf "%s %.1f", $1, $2 / 1024 }'
}
printf '| revision | output | s | peak MiB | file MB |\n|---|---|---|---|---|\n'
for output in bmp svg; do
    # The earlier revision's option runs sampled one window a column; this
    # tree's need --summary sample for the same picture.
    read -r s mib <<<"$(measure "$work/earlier/build/ft_spectrogram" --rows 4096 --columns 20000 -o "$work/old.$output" "$genome" 128)"
    printf '| %s | %s | %s | %s | %.1f |\n' "$revision" "$output" "$s" "$mib" "$(($(stat -c %s "$work/old.$output") / 100000))e-1"
    read -r s mib <<<"$(measure "$PWD/build/ci/ft_spectrogram" --rows 4096 --columns 20000 --summary sample -o "$work/new.$output" "$genome" 128)"
    printf '| this tree | %s | %s | %s | %.1f |\n' "$output" "$s" "$mib" "$(($(stat -c %s "$work/new.$output") / 100000))e-1"
done
cmp "$work/old.bmp" "$work/new.bmp" && echo "the BMPs are identical"
