# Sourced by the benches that run this tree against an earlier revision:
# builds TARGETS of REVISION under WORK/earlier/build and of this tree in
# build/ci, both optimised as the programs ship.
#   both_trees REVISION WORK TARGET...
both_trees() {
    local revision=$1 work=$2
    shift 2
    git archive "$revision" | tar -x -C "$work" --one-top-level=earlier
    cmake -S "$work/earlier" -B "$work/earlier/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$work/earlier/build" --target "$@" >/dev/null
    cmake --preset ci >/dev/null
    cmake --build --preset ci --target "$@" >/dev/null
}
