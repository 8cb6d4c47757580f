// The compiled engine of the dna_spectrogram package: the programs' own
// option parser, readers, analyses and writers, called from Python. A call
// is read as the equivalent command line would be, so every value and every
// byte written is the program's. Failures become Python exceptions carrying
// the programs' message texts; nothing is printed.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "analysis/combination.hpp"
#include "ar/ar_program.hpp"
#include "base/run_failure.hpp"
#include "base/thread_pool.hpp"
#include "cli/options.hpp"
#include "cli/positional.hpp"
#include "cli/settings.hpp"
#include "ft/ft_program.hpp"
#include "input/record_list.hpp"
#include "input/record_source.hpp"
#include "outputs/npz_writer.hpp"
#include "outputs/output_files.hpp"
#include "outputs/period_track.hpp"
#include "outputs/provenance.hpp"
#include "picture/picture.hpp"
#include "program/draw_record.hpp"
#include "program/messages.hpp"

namespace py = pybind11;

namespace dnaspec {
namespace {

constexpr UsageText module_usage{"dna_spectrogram", "dna_spectrogram", ""};

// A failure's text without its line end; an option error without the
// program's name, which a Python caller did not type.
std::string message_of(const Failure& failure) {
    if (const auto* option = std::get_if<failure::Option>(&failure)) return option->text;
    std::string text = failure_text(failure, module_usage);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Sets exception_type(*arguments) as the pending Python error.
template <class... Arguments>
void set_error(PyObject* exception_type, Arguments&&... arguments) {
    py::object error = py::reinterpret_borrow<py::object>(exception_type)(std::forward<Arguments>(arguments)...);
    PyErr_SetObject(exception_type, error.ptr());
}

// The Python exception of each failure: files are OSError (FileNotFoundError
// where the file is not there), a record that is not there a KeyError,
// arguments that cannot be run a ValueError.
void set_failure_error(const Failure& failure) {
    const std::string text = message_of(failure);
    const auto file_error = [&](const std::string& path) {
        const bool missing = ::access(path.c_str(), F_OK) != 0;
        set_error(missing ? PyExc_FileNotFoundError : PyExc_OSError, missing ? ENOENT : EIO, text, path);
    };
    std::visit(
        [&](const auto& f) {
            using F = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<F, failure::SequenceOpen> || std::is_same_v<F, failure::SequenceRead> ||
                          std::is_same_v<F, failure::OutputOpen> || std::is_same_v<F, failure::OutputWrite> ||
                          std::is_same_v<F, failure::ParameterFileUnreadable>)
                file_error(f.path);
            else if constexpr (std::is_same_v<F, failure::RecordMissing> || std::is_same_v<F, failure::NoRecordNamed>)
                set_error(PyExc_KeyError, text);
            else if constexpr (std::is_same_v<F, failure::Memory>)
                set_error(PyExc_MemoryError, text);
            else if constexpr (std::is_same_v<F, failure::NoConvergence>)
                set_error(PyExc_ArithmeticError, text);
            else
                set_error(PyExc_ValueError, text);
        },
        failure);
}

// Thrown from inside a computation when the interpreter has a signal to
// deliver (Ctrl-C): the Python error is already set.
struct Interrupted {};

const ProgramDescription& program_of(const std::string& method) {
    if (method == "ft") return ft_program;
    if (method == "ar") return ar_program;
    fail_option("unknown method '" + method + "': expected 'ft' or 'ar'");
}

Options parse(const ProgramDescription& program, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), program.command_line.name);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    return parse_command_line(program.command_line, static_cast<int>(argv.size()), argv.data()).options;
}

// Letters held in memory, read as a record's lines are: a file of the
// process's own in memory, holding one record, that the reader opens by path.
class MemoryRecord {
public:
    explicit MemoryRecord(const std::string& letters) : fd_(::memfd_create("dna_spectrogram", MFD_CLOEXEC)) {
        if (fd_ < 0) fail_memory();
        const std::string text = ">sequence\n" + letters + "\n";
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

// What spectrogram() computed, and everything its painting and writing
// need: the run's settings as the program took them, the record (without its
// bases), the values and their axes, how they were made.
struct Computed {
    const ProgramDescription* program = nullptr;
    Options options;
    Positional positional;
    Settings settings;
    LoadedRecord record;
    PlotGeometry geometry;
    std::shared_ptr<Analysis> analysis;
    Provenance made;
};

// Checks the interpreter's signals; true when one ended the call.
bool interrupted() {
    py::gil_scoped_acquire locked;
    return PyErr_CheckSignals() != 0;
}

// The analysis of run, computed a block of columns at a time so that a
// signal is seen between blocks: a block's windows cost about as much as 2^22
// spectrum values and plot points a thread (a fraction of a second), and a
// block has no fewer columns than threads.
Analysis analyse(const ProgramDescription& program, const Run& run, const Evaluation& evaluation, ThreadPool& pool) {
    const SlidingWindowDriver driver = program.driver(run, evaluation);
    Analysis analysis{{}, analysis_axes(run, driver)};
    CombinedMatrix& matrix = analysis.matrix;
    matrix.rows = run.frequency_points;
    matrix.columns = run.display_columns;
    matrix.values.resize(static_cast<std::size_t>(matrix.rows) * static_cast<std::size_t>(matrix.columns));
    const long long stride = run.summary == ColumnSummary::sample ? 1 : std::max(1, run.step);
    const long long windows_per_column =
        std::max(1LL, static_cast<long long>(run.sequence_length()) / std::max(1, run.display_columns) / stride);
    const long long windows_per_block =
        std::max(1LL, (1LL << 22) * pool.threads() / (driver.spectrum_rows + run.frequency_points));
    const int block_columns = static_cast<int>(std::clamp<long long>(windows_per_block / windows_per_column,
                                                                     std::max<long long>(1, pool.threads()),
                                                                     std::max(1, run.display_columns)));
    run_column_blocks(run, evaluation, driver, block_columns, [&](int first, const CombinedMatrix& block) {
        for (int f = 0; f < block.rows; ++f)
            std::copy_n(block.values.begin() + static_cast<std::ptrdiff_t>(f) * block.columns, block.columns,
                        matrix.values.begin() + static_cast<std::ptrdiff_t>(f) * matrix.columns + first);
        if (interrupted()) throw Interrupted{};
    });
    find_extremes(matrix, pool, pool.threads());
    return analysis;
}

// The arguments of the program's command line equivalent to a call.
struct Call {
    std::string method;
    std::optional<std::string> path;     // a file, else the letters
    std::optional<std::string> letters;  // read as one record's lines
    int window = 0;
    std::optional<int> order;
    std::optional<std::string> record_name;
    std::optional<long long> record_number;
    std::optional<std::string> region;
    int rows = 256;
    int columns = 1000;
    std::string summary = "mean";
    std::optional<int> step;
    std::string taper = "raised-cosine";
    unsigned threads = 0;
};

std::vector<std::string> command_of(const Call& call, const std::string& input) {
    const ProgramDescription& program = program_of(call.method);
    if (program.command_line.takes_prediction_order && !call.order)
        fail_option("method 'ar' needs an order (the autoregressive model's)");
    if (!program.command_line.takes_prediction_order && call.order) fail_option("method 'ft' takes no order");
    if (program.command_line.takes_prediction_order && call.taper != "raised-cosine")
        fail_option("method 'ar' takes no taper: its windows are not tapered");
    if (call.window < 1) fail_option("window must be at least 1, not " + std::to_string(call.window));
    // A call is an option run: the programs' largest window holds here too.
    if (call.window > largest_option_window)
        fail_option("window " + std::to_string(call.window) + " is above the largest, " +
                    std::to_string(largest_option_window));
    std::vector<std::string> arguments = {input, std::to_string(call.window)};
    if (call.order) arguments.push_back(std::to_string(*call.order));
    if (call.record_number) arguments.insert(arguments.end(), {"0", std::to_string(*call.record_number)});
    if (call.record_name) arguments.insert(arguments.end(), {"--record", *call.record_name});
    if (call.region) arguments.insert(arguments.end(), {"--region", *call.region});
    arguments.insert(arguments.end(), {"--rows", std::to_string(call.rows), "--columns", std::to_string(call.columns),
                                       "--summary", call.summary});
    if (call.step) arguments.insert(arguments.end(), {"--step", std::to_string(*call.step)});
    if (!program.command_line.takes_prediction_order) arguments.insert(arguments.end(), {"--taper", call.taper});
    return arguments;
}

std::shared_ptr<Computed> compute(const Call& call) {
    auto computed = std::make_shared<Computed>();
    const ProgramDescription& program = program_of(call.method);
    computed->program = &program;
    std::optional<MemoryRecord> memory;
    if (call.letters) memory.emplace(*call.letters);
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
    const RecordChoice choice{computed->positional.input_file, computed->positional.entry,
                              options.region && options.region->name ? options.region->name : options.record,
                              options.region};
    computed->record = load_record(choice, call.window, computed->settings.sequence_buffer);
    refuse_unwritable_positions(draw, computed->record);
    const Run run = run_of(draw, computed->record);
    computed->geometry =
        plot_geometry(run.frequency_points, run.display_columns, run.sequence_length(), run.seq_offset);
    const Evaluation evaluation{EvaluationMode::sampled, pool.threads(), &pool};
    computed->analysis = std::make_shared<Analysis>(analyse(program, run, evaluation, pool));
    computed->made = analysis_provenance(draw, computed->record, computed->geometry);
    // The painting a picture of these values gets by default.
    computed->made.limits =
        painted_limits(computed->analysis->matrix, settled_scale(computed->analysis->matrix, options.scale));
    computed->made.command = {program.command_line.name};
    computed->made.command.insert(computed->made.command.end(), command.begin(), command.end());
    computed->options.command = computed->made.command;
    // The bases are no longer needed; the record's name and place are.
    computed->record.bases = {};
    return computed;
}

// The painting arguments, read by the program's own option parser.
Options painting(const Computed& computed, const std::string& scale, const std::string& colours,
                 const std::optional<std::string>& limits, const std::optional<std::string>& range) {
    std::vector<std::string> arguments = computed.options.positional;
    arguments.insert(arguments.end(), {"--scale", scale, "--colours", colours});
    if (limits) arguments.push_back("--limits=" + *limits);
    if (range) arguments.insert(arguments.end(), {"--range", *range});
    Options options = parse(*computed.program, arguments);
    // Everything but the painting as the computation had it.
    Options kept = computed.options;
    kept.scale = options.scale;
    return kept;
}

// A float32 or float64 array sharing memory with what owner keeps alive.
template <class T>
py::array_t<T> shared_array(std::vector<py::ssize_t> shape, const T* data, std::shared_ptr<const void> owner) {
    auto* keep = new std::shared_ptr<const void>(std::move(owner));
    py::capsule base(keep, [](void* p) { delete static_cast<std::shared_ptr<const void>*>(p); });
    py::array_t<T> array(std::move(shape), data, base);
    py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return array;
}

template <class T>
py::array_t<T> owned_array(std::vector<T> values) {
    auto* held = new std::vector<T>(std::move(values));
    py::capsule base(held, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return py::array_t<T>({static_cast<py::ssize_t>(held->size())}, held->data(), base);
}

py::dict arrays_of(const std::shared_ptr<Computed>& computed) {
    const Analysis& analysis = *computed->analysis;
    const CombinedMatrix& matrix = analysis.matrix;
    const ColumnStretches stretches = column_stretches(analysis.axes);
    py::dict result;
    result["values"] = shared_array<float>({matrix.rows, matrix.columns}, matrix.values.data(), computed->analysis);
    result["frequency"] = owned_array<double>(analysis.axes.row_frequency);
    result["start"] = owned_array<long long>(stretches.start);
    result["end"] = owned_array<long long>(stretches.end);
    result["meta"] = meta_json(computed->made);
    result["record"] = computed->record.name;
    return result;
}

py::array_t<std::uint8_t> to_rgb(const Computed& computed, const std::string& scale, const std::string& colours,
                                 const std::optional<std::string>& limits, const std::optional<std::string>& range) {
    const Options options = painting(computed, scale, colours, limits, range);
    const CombinedMatrix& matrix = computed.analysis->matrix;
    Image plot;
    {
        py::gil_scoped_release unlocked;
        ThreadPool pool(options.threads);
        const ColourScale settled = settled_scale(matrix, options.scale);
        plot = plot_area(render_picture(matrix, computed.geometry, settled, pool), computed.geometry);
    }
    // The image's rows run upwards from the lowest frequency, its pixels blue,
    // green, red: the array's rows are the matrix's, its pixels red, green, blue.
    py::array_t<std::uint8_t> rgb({matrix.rows, matrix.columns, 3});
    auto out = rgb.mutable_unchecked<3>();
    for (int f = 0; f < matrix.rows; ++f)
        for (int p = 0; p < matrix.columns; ++p) {
            const std::uint8_t* pixel = plot.pixel(f, p);
            out(f, p, 0) = pixel[2];
            out(f, p, 1) = pixel[1];
            out(f, p, 2) = pixel[0];
        }
    return rgb;
}

// Writes one output, chosen by path's extension as the program chooses
// -o, --matrix or --track; the picture painted as the arguments say.
void save(const Computed& computed, const std::string& path, const std::string& kind, const std::string& scale,
          const std::string& colours, const std::optional<std::string>& limits, const std::optional<std::string>& range,
          double period) {
    std::vector<std::string> arguments = computed.options.positional;
    const std::string option = kind == "image" ? "-o" : kind == "matrix" ? "--matrix" : "--track";
    arguments.insert(arguments.end(), {option, path, "--period", std::to_string(period)});
    Options chosen = parse(*computed.program, arguments);
    Options options = painting(computed, scale, colours, limits, range);
    options.output_format = chosen.output_format;
    options.matrix_format = chosen.matrix_format;
    options.period = chosen.period;
    py::gil_scoped_release unlocked;
    ThreadPool pool(options.threads);
    const DrawSettings draw{*computed.program,       options, computed.positional, computed.settings,
                            EvaluationMode::sampled, pool};
    PendingOutputs outputs;
    RecordSinks sinks;
    ByteSink& sink = outputs.add(path);
    if (kind == "image") sinks.image = &sink;
    if (kind == "matrix") sinks.matrix = &sink;
    if (kind == "track") sinks.track = &sink;
    write_record(draw, computed.record, computed.geometry, *computed.analysis, options.scale, computed.made, sinks);
    outputs.commit();
}

py::tuple track(const Computed& computed, double period) {
    if (!(period >= 2)) fail_option("period must be at least 2, not " + std::to_string(period));
    const std::vector<TrackPoint> points = period_track(computed.analysis->matrix, computed.analysis->axes, period);
    std::vector<long long> start, end;
    std::vector<double> value;
    for (const TrackPoint& point : points) {
        start.push_back(point.start);
        end.push_back(point.end);
        value.push_back(point.strength);
    }
    return py::make_tuple(owned_array(std::move(start)), owned_array(std::move(end)), owned_array(std::move(value)));
}

py::list records(const std::string& path) {
    std::vector<RecordEntry> entries;
    {
        py::gil_scoped_release unlocked;
        entries = list_records(path);
    }
    py::list result;
    for (const RecordEntry& entry : entries) result.append(py::make_tuple(entry.name, entry.length));
    return result;
}

}  // namespace
}  // namespace dnaspec

PYBIND11_MODULE(_engine, module) {
    using namespace dnaspec;
    module.doc() = "The compiled engine of dna_spectrogram; use the package's functions, not these.";
    py::register_exception_translator([](std::exception_ptr exception) {
        if (!exception) return;
        try {
            std::rethrow_exception(exception);
        } catch (const Interrupted&) {
            // The interpreter's own error (KeyboardInterrupt) is pending.
        } catch (const RunFailure&) {
            set_failure_error(failure_of(exception));
        } catch (const std::bad_alloc&) {
            set_failure_error(failure_of(exception));
        }
    });
    py::class_<Computed, std::shared_ptr<Computed>>(module, "Computed")
        .def("arrays", &arrays_of)
        .def("to_rgb", &to_rgb)
        .def("save", &save)
        .def("track", &track);
    module.def(
        "compute",
        [](const std::string& method, std::optional<std::string> path, std::optional<std::string> letters, int window,
           std::optional<int> order, std::optional<std::string> record_name, std::optional<long long> record_number,
           std::optional<std::string> region, int rows, int columns, std::string summary, std::optional<int> step,
           std::string taper, unsigned threads) {
            const Call call{method,
                            std::move(path),
                            std::move(letters),
                            window,
                            order,
                            std::move(record_name),
                            record_number,
                            std::move(region),
                            rows,
                            columns,
                            std::move(summary),
                            step,
                            std::move(taper),
                            threads};
            py::gil_scoped_release unlocked;
            return compute(call);
        },
        py::arg("method"), py::arg("path"), py::arg("letters"), py::arg("window"), py::arg("order"),
        py::arg("record_name"), py::arg("record_number"), py::arg("region"), py::arg("rows"), py::arg("columns"),
        py::arg("summary"), py::arg("step"), py::arg("taper"), py::arg("threads"));
    module.def("records", &records, py::arg("path"));
    module.attr("version") = SPECTROGRAM_VERSION;
}
