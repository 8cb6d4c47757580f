// How often the combination still runs the decomposition on a real picture:
// every point of the plot rows of the windows a picture combines, the ones a
// sampled picture shows (sample) or every STEP-th window position of the
// record (windows, as a mean or max summary reads them), counted as settled by
// the sum of squares, decomposed, or all zero (no work at all).
//   combination_fallback FASTA ft|ar WINDOW [ORDER] [sample|windows] [STEP]
// Reads the first record of FASTA (plain text; A, C, G, T in either case,
// anything else a position without a base), 256 rows and 256 columns as the
// positional pictures have them.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/analysis.hpp"
#include "analysis/combination.hpp"
#include "analysis/sampling.hpp"
#include "ar/ar_analysis.hpp"
#include "ft/ft_analysis.hpp"

namespace {

std::vector<dnaspec::NucleotideCode> first_record(const char* path) {
    std::ifstream in(path);
    std::vector<dnaspec::NucleotideCode> codes;
    bool seen_header = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '>') {
            if (seen_header) break;
            seen_header = true;
            continue;
        }
        for (const char c : line) {
            switch (c) {
                case 'A': case 'a': codes.push_back(1); break;
                case 'C': case 'c': codes.push_back(2); break;
                case 'G': case 'g': codes.push_back(3); break;
                case 'T': case 't': codes.push_back(4); break;
                case '\r': break;
                default: codes.push_back(0);
            }
        }
    }
    return codes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FASTA ft|ar WINDOW [ORDER] [sample|windows] [STEP]\n", argv[0]);
        return 1;
    }
    const std::vector<dnaspec::NucleotideCode> sequence = first_record(argv[1]);
    const bool ft = std::string(argv[2]) == "ft";
    dnaspec::Run run = dnaspec::whole_record_run(sequence);
    run.window_length = std::atoi(argv[3]);
    run.prediction_order = !ft && argc > 4 ? std::atoi(argv[4]) : 0;
    const int rest = ft ? 4 : 5;
    const bool every_window = argc > rest && std::string(argv[rest]) == "windows";
    const int step = argc > rest + 1 ? std::max(1, std::atoi(argv[rest + 1])) : 1;
    const dnaspec::SlidingWindowDriver driver =
        ft ? dnaspec::ft_driver(run, dnaspec::Evaluation{}) : dnaspec::ar_driver(run, dnaspec::Evaluation{});
    dnaspec::WindowEstimator estimate = driver.make_estimator();
    const std::vector<int> rows = dnaspec::plot_sources(driver.spectrum_rows, run.frequency_points);
    std::vector<int> windows;
    if (every_window) {
        for (int j = 0; j < run.positions; j += step) windows.push_back(j);
    } else {
        for (const int j : dnaspec::plot_sources(run.positions, run.display_columns))
            if (j != dnaspec::no_source) windows.push_back(j);
    }
    const auto spectrum_rows = static_cast<std::size_t>(driver.spectrum_rows);
    std::vector<float> spectra(4 * spectrum_rows);
    unsigned long long points = 0, zero = 0, settled = 0;
    for (const int j : windows) {
        estimate(j, spectra);
        for (const int o : rows) {
            if (o == dnaspec::no_source) continue;
            const auto at = static_cast<std::size_t>(o);
            const dnaspec::FourSpectra x{spectra[at], spectra[spectrum_rows + at], spectra[2 * spectrum_rows + at],
                                         spectra[3 * spectrum_rows + at]};
            ++points;
            if (x[0] == 0.0 && x[1] == 0.0 && x[2] == 0.0 && x[3] == 0.0)
                ++zero;
            else if (dnaspec::settled_combined_value(x).settled)
                ++settled;
        }
    }
    const unsigned long long decomposed = points - zero - settled;
    std::printf("%s %s window %d%s, %zu bases, %zu windows: %llu points, %llu all zero, %llu settled, %llu decomposed "
                "(%.4f %%, one in %.0f)\n",
                argv[1], ft ? "ft" : "ar", run.window_length, every_window ? " every window" : " sampled",
                sequence.size(), windows.size(), points, zero, settled, decomposed,
                100.0 * static_cast<double>(decomposed) / static_cast<double>(points),
                decomposed ? static_cast<double>(points) / static_cast<double>(decomposed) : 0.0);
    return 0;
}
