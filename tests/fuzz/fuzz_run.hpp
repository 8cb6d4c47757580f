#pragma once
// One whole run of a driver on a fuzzed small input. From the end of the
// input (FuzzedDataProvider takes integers from the back): seq_offset (any
// int), display_columns (256..300), frequency_points (256..300), the window
// length and, for the autoregressive driver, the prediction order; the bytes
// left are the record, one base per byte (1 + byte % 4), at most 2000.
//
// A run either writes exactly its image, of the size its geometry gives, or
// fails and leaves nothing behind. Up to 400 bases, the sampled evaluation
// must give the full evaluation's file to the byte.
//
// The sampled evaluation runs on one thread: under the fuzzer's
// instrumentation, threads contend for its shared counters and tables, and a
// run slows down several times over. The regular tests compare thread counts.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "common/geometry.hpp"
#include "common/output_name.hpp"
#include "common/run.hpp"
#include "common/run_failure.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace dnaspec::fuzz {

struct WindowBounds {
    int least_window;
    int most_window;
    int least_order;
    int most_order;
};

inline constexpr int most_bases = 2000;
inline constexpr int most_compared_bases = 400;

inline std::vector<unsigned char> read_all(const std::filesystem::path& path) {
    std::vector<unsigned char> bytes;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return bytes;
    unsigned char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(in);
    return bytes;
}

// Runs analysis(run, evaluation) and returns the image's bytes, empty when
// the run failed. Checks what the run left in the scratch directory.
template <class Analysis>
std::vector<unsigned char> image_of(const Run& run, const Evaluation& evaluation, Analysis analysis) {
    const std::filesystem::path image =
        output_name(run.input_file, run.mode, run.window_length, run.prediction_order, run.entry);
    bool failed = false;
    try {
        analysis(run, evaluation);
    } catch (const RunFailure&) {
        failed = true;
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    if (failed) {
        FUZZ_CHECK(scratch_entries() == 0, "a failed run left a file behind");
        return {};
    }
    FUZZ_CHECK(scratch_entries() == 1, "a run left other files than its image");
    std::vector<unsigned char> bytes = read_all(image);
    const PlotGeometry g =
        plot_geometry(run.frequency_points, run.display_columns, run.sequence_length(), run.seq_offset);
    FUZZ_CHECK(bytes.size() == 54 + 3ULL * g.image_rows * g.image_columns,
               "the image has " + std::to_string(bytes.size()) + " bytes");
    FUZZ_CHECK(bytes[0] == 'B' && bytes[1] == 'M', "the image has no BMP signature");
    std::error_code ignored;
    std::filesystem::remove(image, ignored);
    return bytes;
}

// bound(run, compared) may lower the run's cost (the full evaluation runs
// too when compared is true) so that each input stays well inside the
// fuzzer's time limit.
template <class Bound, class Analysis>
void fuzz_run(const std::uint8_t* data, std::size_t size, AnalysisMode mode, const WindowBounds& bounds,
              Bound bound, Analysis analysis) {
    FuzzedDataProvider provider(data, size);
    Run run;
    run.mode = mode;
    run.input_file = (scratch_dir() / "seq.txt").string();
    run.seq_offset = provider.ConsumeIntegral<int>();
    run.display_columns = provider.ConsumeIntegralInRange<int>(256, 300);
    run.frequency_points = provider.ConsumeIntegralInRange<int>(256, 300);
    run.window_length = provider.ConsumeIntegralInRange<int>(bounds.least_window, bounds.most_window);
    if (mode == AnalysisMode::autoregressive)
        run.prediction_order = provider.ConsumeIntegralInRange<int>(bounds.least_order, bounds.most_order);
    std::vector<NucleotideCode> codes = provider.ConsumeBytes<NucleotideCode>(most_bases);
    for (NucleotideCode& c : codes) c = static_cast<NucleotideCode>(1 + c % 4);
    run.sequence = codes;
    const bool compared = run.sequence_length() <= most_compared_bases;
    bound(run, compared);

    const std::vector<unsigned char> sampled = image_of(run, Evaluation{.threads = 1}, analysis);
    if (compared) {
        const std::vector<unsigned char> full = image_of(run, Evaluation{.full = true}, analysis);
        FUZZ_CHECK(sampled == full, "the sampled and the full evaluation give different images");
    }
}

}  // namespace dnaspec::fuzz
