// Whole runs of the Fourier driver; see fuzz_run.hpp for the input layout.
// Windows from -4 (no samples at all) to 1100 cover windows shorter and
// longer than twice the rows, up to windows that set a 2048-point transform.

#include "ft/ft_analysis.hpp"
#include "fuzz_run.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dnaspec;
    fuzz::fuzz_run(
        data, size, false, {-4, 1100, 0, 0}, [](Run&, bool) {},
        [](const Run& run, const Evaluation& evaluation) { return run_ft_analysis(run, evaluation); });
    return 0;
}
