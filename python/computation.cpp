#include "computation.hpp"

#include <pybind11/pybind11.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "ar/ar_program.hpp"
#include "base/run_failure.hpp"
#include "base/thread_pool.hpp"
#include "engine_errors.hpp"
#include "ft/ft_program.hpp"
#include "program/draw_record.hpp"

namespace py = pybind11;

namespace dnaspec {
namespace {

const ProgramDescription& program_of(const std::string& method) {
    if (method == "ft") return ft_program;
    if (method == "ar") return ar_program;
    fail_option("unknown method '" + method + "': expected 'ft' or 'ar'");
}

}  // namespace

Options parse(const ProgramDescription& program, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), program.command_line.name);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    return parse_command_line(program.command_line, static_cast<int>(argv.size()), argv.data()).options;
}

namespace {

// Letters held in memory, read as a record's lines are: a file of the
// process's own in memory, holding one record, that the reader opens by path.
class MemoryRecord {
public:
    MemoryRecord(const std::string& letters, bool fasta) : fd_(::memfd_create("dna_spectrogram", MFD_CLOEXEC)) {
        if (fd_ < 0) fail_memory();
        const std::string text = fasta ? letters : ">sequence\n" + letters + "\n";
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t wrote = ::write(fd_, text.data() + done, text.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) fail_memory();
            done += static_cast<std::size_t>(wrote);
        }
    }
    ~MemoryRecord() { ::close(fd_); }
    MemoryRecord(const MemoryRecord&) = delete;
    MemoryRecord& operator=(const MemoryRecord&) = delete;
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

std::vector<std::string> command_of(const Call& call, const std::string& input) {
    const ProgramDescription& program = program_of(call.method);
    if (program.command_line.takes_prediction_order && !call.order)
        fail_option("method 'ar' needs an order (the autoregressive model's)");
    if (!program.command_line.takes_prediction_order && call.order) fail_option("method 'ft' takes no order");
    if (program.command_line.takes_prediction_order && call.taper)
        fail_option("method 'ar' takes no taper: its windows are not tapered");
    if (call.window < 1) fail_option("window must be at least 1, not " + std::to_string(call.window));
    // A call is an option run: the programs' largest window holds here too.
    if (call.window > largest_option_window)
        fail_option("window " + std::to_string(call.window) + " is above the largest, " +
                    std::to_string(largest_option_window));
    // Every value joined to its option, and the positional arguments after
    // "--": a path, name or region that begins with '-' is never an option.
    std::vector<std::string> arguments;
    if (call.record_name) arguments.push_back("--record=" + *call.record_name);
    if (call.region) arguments.push_back("--region=" + *call.region);
    arguments.insert(arguments.end(), {"--rows=" + std::to_string(call.rows),
                                       "--columns=" + std::to_string(call.columns), "--summary=" + call.summary});
    if (call.step) arguments.push_back("--step=" + std::to_string(*call.step));
    if (call.taper) arguments.push_back("--taper=" + *call.taper);
    arguments.insert(arguments.end(), {"--", input, std::to_string(call.window)});
    if (call.order) arguments.push_back(std::to_string(*call.order));
    if (call.record_number) arguments.insert(arguments.end(), {"0", std::to_string(*call.record_number)});
    return arguments;
}

}  // namespace

std::vector<std::string> with_positionals(const Computed& computed, std::vector<std::string> options) {
    options.push_back("--");
    options.insert(options.end(), computed.options.positional.begin(), computed.options.positional.end());
    return options;
}

void SignalCheck::operator()() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    next_ = now + std::chrono::milliseconds(50);
    py::gil_scoped_acquire locked;
    if (PyErr_CheckSignals() != 0) throw Interrupted{};
}

void run_stoppable(const std::function<void(const std::atomic<bool>& stop)>& work) {
    std::atomic<bool> stop = false;
    std::atomic<bool> done = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work(stop);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    bool interrupted = false;
    while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!interrupted && !done) {
            py::gil_scoped_acquire locked;
            interrupted = PyErr_CheckSignals() != 0;
            if (interrupted) stop = true;
        }
    }
    worker.join();
    if (interrupted) throw Interrupted{};
    if (failure) std::rethrow_exception(failure);
}

std::shared_ptr<Computed> compute(const Call& call) {
    auto computed = std::make_shared<Computed>();
    const ProgramDescription& program = program_of(call.method);
    computed->program = &program;
    std::optional<MemoryRecord> memory;
    if (call.letters) memory.emplace(*call.letters, call.fasta);
    if (call.path) computed->sequence_path = call.path;
    // The command as the program would be run on the same data: letters
    // arrive on its standard input.
    const std::vector<std::string> command = command_of(call, call.path.value_or("-"));
    computed->options = parse(program, command);
    computed->positional = positional_arguments(program.command_line, computed->options.positional);
    if (memory) computed->positional.input_file = memory->path();
    computed->options.threads = call.threads;
    // Settings from the arguments alone: no parameter file of the working
    // directory takes part.
    computed->settings.frequency_points = call.rows;
    computed->settings.display_columns = call.columns;
    computed->settings.sequence_buffer = BufferLimit(unlimited_capacity, true, "");
    ThreadPool pool(call.threads);
    const DrawSettings draw{
        program, computed->options, computed->positional, computed->settings, EvaluationMode::sampled, pool};
    const Options& options = computed->options;
    // A signal (Ctrl-C) is seen while the file is read and between blocks of columns.
    SignalCheck signals;
    const RecordChoice choice{computed->positional.input_file, computed->positional.entry,
                              options.region && options.region->name ? options.region->name : options.record,
                              options.region};
    computed->record = load_record(choice, call.window, computed->settings.sequence_buffer, [&signals] { signals(); });
    refuse_unwritable_positions(draw, computed->record);
    const Run run = run_of(draw, computed->record);
    computed->geometry = run_geometry(draw, run);
    const Evaluation evaluation{EvaluationMode::sampled, pool.threads(), &pool};
    if (call.analyse)
        computed->analysis = std::make_shared<Analysis>(
            run_sliding_window_analysis(run, evaluation, program.driver(run, evaluation), [&signals] { signals(); }));
    computed->made = analysis_provenance(draw, computed->record, computed->geometry);
    // The painting a picture of these values gets by default.
    if (computed->analysis)
        computed->made.limits =
            painted_limits(computed->analysis->matrix, settled_scale(computed->analysis->matrix, options.scale));
    // Recorded as a user types it, the positional arguments first, so that
    // options can be added at its end: a relative path that begins with '-'
    // is written from "./", the same file.
    const auto separator = std::find(command.begin(), command.end(), std::string("--"));
    computed->made.command = {program.command_line.name};
    for (auto argument = separator + 1; argument != command.end(); ++argument)
        computed->made.command.push_back(argument == separator + 1 && argument->size() > 1 && argument->front() == '-'
                                             ? "./" + *argument
                                             : *argument);
    computed->made.command.insert(computed->made.command.end(), command.begin(), separator);
    computed->options.command = computed->made.command;
    return computed;
}

// The painting arguments, read by the program's own option parser.
Options painting(const Computed& computed, const std::optional<std::string>& scale, const std::string& colours,
                 const std::optional<std::string>& limits, const std::optional<std::string>& range) {
    // The summary settles the scale where none is given.
    std::vector<std::string> arguments = {"--summary=" + std::string(option_name(computed.options.summary)),
                                          "--colours=" + colours};
    if (scale) arguments.push_back("--scale=" + *scale);
    if (limits) arguments.push_back("--limits=" + *limits);
    if (range) arguments.push_back("--range=" + *range);
    Options options = parse(*computed.program, with_positionals(computed, arguments));
    // Everything but the painting as the computation had it.
    Options kept = computed.options;
    kept.scale = options.scale;
    return kept;
}

}  // namespace dnaspec
