#!/usr/bin/env bash
# Set-up for a fresh Debian machine.
#   ./setup.sh example   build, then draw the example genome's pictures in examples/
#                        (the README's PNGs and figure among them)
#   ./setup.sh test      build, then run the whole test suite
#   ./setup.sh python    build, install the Python module for Debian's python3,
#                        run a short example, pip install it into a fresh
#                        virtual environment and run its tests there, and run
#                        the example notebook (build/ci/notebook.html)
#   ./setup.sh notebook  make docs/notebook.html, the executed example notebook, again
#   ./setup.sh workflow  build, then run the Snakemake workflow on the example
#                        genomes (workflow/example/), check what it made, and
#                        run it again through the SLURM profile on a one-node
#                        SLURM cluster it starts on this machine (as root), on
#                        free ports
# and, for development:
#   ./setup.sh sanitizer     the test suite under AddressSanitizer and UndefinedBehaviorSanitizer
#                            (with fewer than 8 cores, the tests that work on memory the most)
#   ./setup.sh fuzz SECONDS  every fuzz target for SECONDS seconds each, one a core
# Installs the Debian packages it needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")"

need_packages() {
    local missing=()
    command -v cmake >/dev/null || missing+=(cmake)
    command -v g++ >/dev/null || missing+=(g++)
    command -v ninja >/dev/null || missing+=(ninja-build)
    [ -f /usr/include/zlib.h ] || missing+=(zlib1g-dev)
    # gzip input is inflated through ISA-L (zlib where it is absent).
    [ -f /usr/include/isa-l/igzip_lib.h ] || missing+=(libisal-dev)
    [ -f /usr/include/png.h ] || missing+=(libpng-dev)
    command -v pkg-config >/dev/null || missing+=(pkg-config)
    [ -f /usr/include/htslib/faidx.h ] || missing+=(libhts-dev)
    # libBigWig reads bigWig pieces back to gather them into one.
    [ -f /usr/include/bigWig.h ] || missing+=(libbigwig-dev)
    [ -f /usr/include/CLI/CLI.hpp ] || missing+=(libcli11-dev)
    [ -d /usr/include/gtest ] || missing+=(libgtest-dev)
    command -v groff >/dev/null || missing+=(groff-base)
    # The bigWig writer's bytes are checked under valgrind.
    command -v valgrind >/dev/null || missing+=(valgrind)
    # The vector figure's tests: xmllint reads the document and rsvg-convert
    # renders it; the matrix's tests load it with NumPy.
    command -v xmllint >/dev/null || missing+=(libxml2-utils)
    command -v rsvg-convert >/dev/null || missing+=(librsvg2-bin)
    [ -f /usr/lib/python3/dist-packages/numpy/__init__.py ] || missing+=(python3-numpy)
    # The bigWig tracks' tests read them back with pyBigWig.
    ls /usr/lib/python3/dist-packages/pyBigWig*.so >/dev/null 2>&1 || missing+=(python3-pybigwig)
    # The Python module: pybind11 and the interpreter's headers build it,
    # pytest tests it.
    [ -f /usr/include/pybind11/pybind11.h ] || missing+=(pybind11-dev)
    ls /usr/include/python3*/Python.h >/dev/null 2>&1 || missing+=(python3-dev)
    [ -f /usr/lib/python3/dist-packages/pytest/__init__.py ] || missing+=(python3-pytest)
    # The viewer's page: the build installs igv.js (and the browser test's
    # driver) from npm at the versions viewer/package-lock.json pins.
    command -v node >/dev/null || missing+=(nodejs)
    command -v npm >/dev/null || missing+=(npm)
    for extra in "$@"; do
        case "$extra" in
            clang) command -v clang++ >/dev/null || missing+=(clang) ;;
            snakemake) [ -x /usr/bin/snakemake ] || missing+=(snakemake) ;;
            chromium) [ -x /usr/bin/chromium ] || missing+=(chromium) ;;
            slurm)
                command -v munged >/dev/null || missing+=(munge)
                command -v slurmctld >/dev/null && command -v slurmd >/dev/null || missing+=(slurm-wlm)
                # GNU time measures the genome bench's jobs.
                [ -x /usr/bin/time ] || missing+=(time) ;;
            notebook)
                [ -f /usr/lib/python3/dist-packages/nbconvert/__init__.py ] || missing+=(python3-nbconvert)
                [ -f /usr/lib/python3/dist-packages/ipykernel/__init__.py ] || missing+=(python3-ipykernel)
                [ -f /usr/lib/python3/dist-packages/matplotlib/__init__.py ] || missing+=(python3-matplotlib)
                # pip installs the module into a virtual environment of Debian's python3.
                /usr/bin/python3 -c 'import ensurepip' 2>/dev/null || missing+=(python3-venv)
                ;;
            fuzzer) ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || missing+=(libclang-rt-dev) ;;
        esac
    done
    if [ ${#missing[@]} -gt 0 ]; then
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo=sudo
        $sudo apt-get update
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
    fi
}

# The programs and the Python module built and installed where Debian's
# interpreter finds the module (/usr/local/lib/python3.X/dist-packages), with
# what the notebook needs.
install_built_module() {
    need_packages notebook
    build ci
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo cmake --install build/ci
}

# The example notebook executed and rendered to DIR/notebook.html, with the
# digest of the notebook it was made from.
notebook_html() {
    local root
    root=$(pwd)
    (cd examples && /usr/bin/python3 -m nbconvert --log-level WARN --to html --execute notebook.ipynb \
        --output-dir "$root/$1" --output notebook)
    printf '<!-- made from examples/notebook.ipynb, sha256 %s -->\n' \
        "$(sha256sum examples/notebook.ipynb | cut -d' ' -f1)" >>"$1/notebook.html"
}

check_notebook_current() {
    local digest
    digest=$(sha256sum examples/notebook.ipynb | cut -d' ' -f1)
    if ! grep -q "sha256 $digest -->" docs/notebook.html; then
        echo "docs/notebook.html was not made from examples/notebook.ipynb as it is: run ./setup.sh notebook" >&2
        exit 1
    fi
}

# Tests at once: four a core. Most of a test's time is process start-up,
# files and waits, so on 2 cores 8 at once take 60 s where 2 take 109 s
# (bench/README.md, "CI on two cores").
test_jobs() { echo $((4 * $(nproc))); }

build() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1"
}

case "${1:-}" in
    example)
        need_packages
        build ci
        cd examples
        # The positional runs, and the README's pictures drawn again: the same
        # runs as PNG (one window a column, as the positional form draws), the
        # figure and its rendering at 1000 pixels wide.
        ../build/ci/ft_spectrogram lambda_phage.fna 128
        ../build/ci/ar_spectrogram lambda_phage.fna 128 10
        ../build/ci/ft_spectrogram lambda_phage.fna 128 --summary sample --format png
        ../build/ci/ar_spectrogram lambda_phage.fna 128 10 --summary sample --format png
        ../build/ci/ft_spectrogram --title "Phage lambda (NC_001416.1)" -o lambda_phage_ft_128.svg lambda_phage.fna 128
        rsvg-convert -w 1000 lambda_phage_ft_128.svg -o lambda_phage_ft_128_figure.png
        # The guide's "Colours" (docs/guide.md): the perceptually uniform maps, and the log scale's automatic range.
        ../build/ci/ft_spectrogram -o lambda_phage_ft_128_viridis.png --colours viridis lambda_phage.fna 128
        ../build/ci/ft_spectrogram -o lambda_phage_ft_128_magma_log.png --colours magma --scale log lambda_phage.fna 128
        ls -l lambda_phage_*.bmp lambda_phage_*.png lambda_phage_*.svg
        ;;
    test)
        # The viewer's test opens its pages in Debian's chromium.
        need_packages chromium
        build ci
        ctest --preset ci --parallel "$(test_jobs)"
        ;;
    workflow)
        need_packages snakemake slurm chromium
        build ci
        # The example's gzip sample is made here: git keeps only the plain file.
        gz=workflow/example/phiX174.fa.gz
        if [ ! -f "$gz" ] || [ examples/phiX174.fa -nt "$gz" ]; then
            gzip -n -c examples/phiX174.fa >"$gz"
        fi
        # A sample whose file name holds shell syntax (kept out of git).
        cp workflow/example/odd_names.fa 'workflow/example/odd names $(touch injected) `touch injected`; "x".fa'
        /usr/bin/snakemake -s workflow/Snakefile --directory workflow/example --cores 4
        /usr/bin/python3 workflow/check_outputs.py workflow/example
        # The cluster starts beside ports other programs hold.
        workflow/cluster/check_ports.sh
        # A cluster of its own for the profile's check, stopped however the
        # check ends; jobs are forgotten by the controller after 10 s so the
        # check sees status.sh answer from the completion record.
        cluster=$(mktemp -d /tmp/dnaspec-slurm.XXXXXX)
        trap 'workflow/cluster/stop.sh "$cluster"; rm -rf "$cluster"' EXIT
        SLURM_MIN_JOB_AGE=10 workflow/cluster/start.sh "$cluster"
        SLURM_CONF=$cluster/slurm.conf workflow/check_slurm_profile.sh workflow/example
        # The genome-scale bench scaled down: large records cut into pieces
        # and gathered, small ones batched, locally and on a cluster of its
        # own, every output compared with the other run's and with one run
        # over the whole record.
        bench/genome_workflow.sh small
        ;;
    python)
        install_built_module
        (cd /tmp && /usr/bin/python3 -c 'import dna_spectrogram as ds; s = ds.spectrogram(sequence="ACGT" * 2500 + "GGC" * 4000, window=96); print(s); print("period-3 strength, first and last column:", s.track()["value"][[0, -1]])')
        # pip install into a fresh virtual environment that sees Debian's
        # NumPy and pytest, nothing fetched; the module's tests run there,
        # against the package pip installed.
        venv=$(mktemp -d /tmp/dnaspec-venv.XXXXXX)
        trap 'rm -rf "$venv"' EXIT
        /usr/bin/python3 -m venv --system-site-packages "$venv"
        "$venv/bin/python" -m pip install --quiet --no-build-isolation --no-index ./python
        rm -rf python/build python/dna_spectrogram.egg-info
        (cd /tmp && "$venv/bin/python" -c 'import sys, dna_spectrogram as ds; assert ds.__file__.startswith(sys.prefix), ds.__file__; print("pip installed", ds.__file__)')
        root=$(pwd)
        (cd /tmp && FT_SPECTROGRAM="$root/build/ci/ft_spectrogram" AR_SPECTROGRAM="$root/build/ci/ar_spectrogram" \
            "$venv/bin/python" -m pytest -q -p no:cacheprovider "$root/tests/python" \
            --ignore "$root/tests/python/test_install.py")
        # The example notebook, executed headless into the build tree; the
        # copy kept in docs/ must have been made from the notebook as it is.
        notebook_html build/ci
        check_notebook_current
        ;;
    notebook)
        # docs/notebook.html made again from examples/notebook.ipynb.
        install_built_module
        notebook_html docs
        ;;
    sanitizer)
        need_packages clang fuzzer
        # On a machine of fewer than 8 cores (SANITIZER_TESTS=memory, or all
        # to choose) the sanitizers take the tests that work on memory the
        # most: reading and parsing input, the options, the archives and
        # other outputs, the threads, and whole runs of the programs, whose
        # painting and kernels they exercise too. The kernels' and the
        # pictures' own tests run in the plain build (./setup.sh test), and
        # the kernels under these sanitizers in the fuzz targets.
        sanitizer_tests=${SANITIZER_TESTS:-$([ "$(nproc)" -ge 8 ] && echo all || echo memory)}
        case "$sanitizer_tests" in
            all) folders="" ;;
            memory) folders="base;input;cli;outputs;program" ;;
            *) echo "SANITIZER_TESTS is '$sanitizer_tests': all or memory" >&2; exit 2 ;;
        esac
        echo "tests under the sanitizers: $sanitizer_tests${folders:+ (tests/ folders $folders)}"
        cmake --preset sanitizer -DSPECTROGRAM_TEST_FOLDERS="$folders" >/dev/null
        cmake --build --preset sanitizer
        ctest --preset sanitizer --parallel "$(test_jobs)"
        ;;
    fuzz)
        need_packages clang fuzzer
        tests/fuzz/run_fuzzers.sh "${2:-30}"
        ;;
    *)
        echo "usage: $0 example|test|python|notebook|workflow|sanitizer|fuzz [seconds]" >&2
        exit 2
        ;;
esac
