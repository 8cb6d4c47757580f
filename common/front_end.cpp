/*
 * Takes a program from its command line to a finished run and its exit status. program_main
 * answers the help and version options itself; otherwise load_run reads arguments, parameters and
 * record in that order, and the driver gets the resulting Run. Failures on the way are thrown, and
 * program_main alone turns them into a message and status 1. The mode decides the argument list
 * and the texts, as only the autoregressive program takes a prediction order.
 */
#include "common/front_end.hpp"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/messages.hpp"
#include "common/parameter_file.hpp"
#include "common/run_failure.hpp"
#include "common/sequence_reader.hpp"
#include "common/text_input.hpp"

namespace dnaspec {
namespace {

constexpr const char* parameter_file = "parameters1.txt";
constexpr int minimum_plot_size = 256;

// Ends in a newline; program_main passes an empty program name to get the arguments alone.
std::string usage_line(const char* program, AnalysisMode mode) {
    const std::string arguments = mode == AnalysisMode::autoregressive
        ? "  input_file  window_length  prediction_order  [seq_offset]  [entry]\n"
        : "  input_file  window_length  [seq_offset]  [entry]\n";
    return std::string(program) + arguments;
}

std::string program_description(AnalysisMode mode) {
    const bool ar = mode == AnalysisMode::autoregressive;
    return std::string("Draws the spectrogram of one record of a DNA sequence file as a 24-bit BMP image,\n") +
           (ar ? "each window's spectrum estimated by a Burg autoregressive model.\n\n"
               : "each window's spectrum estimated by a Fourier transform of the tapered window.\n\n") +
           "  input_file        sequence file (FASTA-like text, plain or gzip-compressed)\n"
           "  window_length     bases in the sliding window" + (ar ? " (at least 1)\n" : "\n") +
           (ar ? "  prediction_order  order of the autoregressive model\n" : "") +
           "  seq_offset        added to positions in the axis labels (default 0)\n"
           "  entry             1-based number of the record to draw (default 1)\n\n"
           "parameters1.txt in the current directory: six free lines, then\n"
           "  line 7  sequence buffer size in bases (the longest record that fits)\n"
           "  line 8  frequency rows of the picture (at least 256)\n"
           "  line 9  position columns of the picture (below 1: one per base; at least 256)\n\n"
           "The image is written beside input_file as <stem>" +
           (ar ? "_ar_<window>_<order>_<entry>.bmp" : "_ft_<window>_<entry>.bmp") +
           ",\nthe stem being input_file less its last 4 characters.\n";
}

const char* program_name(AnalysisMode mode) {
    return mode == AnalysisMode::autoregressive ? "ar_spectrogram" : "ft_spectrogram";
}

}  // namespace

int argument_to_int(const char* argument) { return scan_leading_int(argument).value_or(0); }

LoadedRun load_run(int argc, char** argv, AnalysisMode mode) {
    const bool ar = mode == AnalysisMode::autoregressive;
    // Counts include the program's own name: 4 stands for program, file, window and order. Up to
    // two optional arguments may follow.
    const int required = ar ? 4 : 3;
    if (argc < required || argc > required + 2)
        fail(failure::Usage{});

    LoadedRun loaded;
    Run& run = loaded.run;
    run.mode = mode;
    run.input_file = argv[1];
    run.window_length = argument_to_int(argv[2]);
    // next walks the arguments, so the optional ones are read by the same code in both modes: the
    // offset is argv[4] with a prediction order and argv[3] without.
    int next = 3;
    if (ar) run.prediction_order = argument_to_int(argv[next++]);
    run.seq_offset = argc > next ? argument_to_int(argv[next]) : 0;
    // Moves on even when no offset was given; next is then past the end and the entry takes its
    // default too.
    ++next;
    run.entry = argc > next ? argument_to_int(argv[next]) : 1;
    // The autoregressive fit needs at least one value in its window.
    if (ar && run.window_length < 1) fail(failure::WindowTooShort{});

    const RunParameters parameters = read_run_parameters(parameter_file);
    // Tested before the cast below, which would turn a negative size into an enormous one.
    if (parameters.sequence_buffer_bytes < 0) fail_memory();
    // An entry of 0 or less, or one without digits, such as "abc", which reads as 0, means the
    // first record.
    if (run.entry < 1) run.entry = 1;

    loaded.sequence = read_record(run.input_file, run.entry, static_cast<std::size_t>(parameters.sequence_buffer_bytes)).bases;
    // run.sequence views the vector beside it. Moving a LoadedRun keeps the vector's storage and
    // so the view; a copy's view would still point into the original.
    run.sequence = loaded.sequence;
    const int length = run.sequence_length();
    std::printf("Sequence length = %d bp\n", length);
    // Shows the length before the analysis starts, even where standard output is a pipe or a file
    // and thus buffered.
    std::fflush(stdout);

    run.frequency_points = parameters.frequency_points;
    run.display_columns = parameters.display_columns;
    // The default comes before the lower bounds, so that it is bounded as well: with 0 columns
    // asked for, a record of 100 bases gets 256 columns and one of 5000 gets 5000.
    if (run.display_columns < 1) run.display_columns = length;
    if (run.frequency_points < minimum_plot_size) run.frequency_points = minimum_plot_size;
    if (run.display_columns < minimum_plot_size) run.display_columns = minimum_plot_size;
    return loaded;
}

int program_main(int argc, char** argv, AnalysisMode mode, const std::function<void(const Run&)>& driver) {
    // These options must be caught before load_run, for which a single argument is too few and a
    // usage failure.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(("Usage: " + usage_line(argv[0], mode) + "\n").c_str(), stdout);
        std::fputs(program_description(mode).c_str(), stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", program_name(mode), SPECTROGRAM_VERSION);
        return 0;
    }
    // argc may be 0, and argv[0] is then no name to print.
    const std::string program = argc > 0 ? argv[0] : program_name(mode);
    std::string arguments = usage_line("", mode);
    // Drops the newline that usage_line ends with.
    arguments.pop_back();
    const auto report = [&](const Failure& failure) {
        const UsageText usage{program_name(mode), program, arguments};
        std::fputs(failure_text(failure, usage).c_str(), reported_on_standard_error(failure) ? stderr : stdout);
    };
    try {
        // loaded has to outlive the driver call, as the Run it passes views its sequence. On a
        // failure it is destroyed before the handler runs, so its memory is free again when the
        // message is built.
        const LoadedRun loaded = load_run(argc, argv, mode);
        driver(loaded.run);
        return 0;
    } catch (const RunFailure& failure) {
        report(failure.failure);
    } catch (const std::bad_alloc&) {
        report(failure::Memory{});
    }
    std::fflush(stdout);
    return 1;
}

}  // namespace dnaspec
