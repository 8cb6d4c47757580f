// The compiled engine of the dna_spectrogram package: the programs' own
// option parser, readers, analyses and writers, called from Python. A call
// is read as the equivalent command line would be, so every value and every
// byte written is the program's. Failures become Python exceptions carrying
// the programs' message texts; nothing is printed.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <charconv>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/thread_pool.hpp"
#include "computation.hpp"
#include "engine_errors.hpp"
#include "input/record_list.hpp"
#include "outputs/npz_writer.hpp"
#include "outputs/output_clash.hpp"
#include "outputs/output_files.hpp"
#include "outputs/period_track.hpp"
#include "picture/colour_scale.hpp"
#include "picture/picture.hpp"
#include "program/draw_record.hpp"

namespace py = pybind11;

namespace dnaspec {
namespace {

// A float32 or float64 array sharing memory with what owner keeps alive.
template <class T>
py::array_t<T> shared_array(std::vector<py::ssize_t> shape, const T* data, std::shared_ptr<const void> owner) {
    // numpy needs a Python object as the array's base, so a heap copy of the shared_ptr goes into
    // a capsule, whose destructor drops it with the last array using it. The values thus outlive
    // the Computed they came from.
    auto* keep = new std::shared_ptr<const void>(std::move(owner));
    py::capsule base(keep, [](void* p) { delete static_cast<std::shared_ptr<const void>*>(p); });
    py::array_t<T> array(std::move(shape), data, base);
    // pybind11 marks an array over a capsule writeable. This memory is the analysis that to_rgb,
    // save and track read later, so a write from Python would change their results.
    py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return array;
}

// Hands a vector to numpy without copying its elements: it moves to the heap and the capsule
// deletes it with the array. Nothing else refers to it, so the array stays writeable.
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

py::array_t<std::uint8_t> to_rgb(const Computed& computed, const std::optional<std::string>& scale,
                                 const std::string& colours,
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

// A file being written that a stopped call writes no more to: its next
// write ends the writing (Interrupted), and the file is never put in place.
class StoppableSink final : public PatchableSink {
public:
    StoppableSink(PatchableSink& to, const std::atomic<bool>& stop) : to_(to), stop_(stop) {}
    using ByteSink::write;
    void write(std::span<const std::uint8_t> bytes) override {
        if (stop_) throw Interrupted{};
        to_.write(bytes);
    }
    std::uint64_t size() const override { return to_.size(); }
    void patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        if (stop_) throw Interrupted{};
        to_.patch(offset, bytes);
    }
    void fail() const override {
        if (stop_) throw Interrupted{};
        to_.fail();
    }

private:
    PatchableSink& to_;
    const std::atomic<bool>& stop_;
};

// The shortest text that reads back as exactly value.
std::string exact_text(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

// Raises OSError, with the programs' message, where path would replace the
// sequence file or its index: the programs refuse such an output too.
void refuse_replacing_inputs(const Computed& computed, const std::string& path) {
    if (!computed.sequence_path) return;
    const std::string& sequence = *computed.sequence_path;
    const std::vector<RunPath> inputs = {
        {sequence, "the sequence file"}, {sequence + ".fai", "the index"}, {sequence + ".gzi", "the index"}};
    try {
        refuse_output_clashes(identify_inputs(inputs), {{path, "the output"}});
    } catch (const RunFailure& failure) {
        const auto* option = std::get_if<failure::Option>(&failure.failure);
        const std::string text = option ? option->text : "the output '" + path + "' names an input";
        py::object error = py::reinterpret_borrow<py::object>(PyExc_FileExistsError)(EEXIST, text, path);
        PyErr_SetObject(PyExc_FileExistsError, error.ptr());
        throw py::error_already_set();
    }
}

// Writes one output, chosen by path's extension as the program chooses
// -o, --matrix or --track; the picture painted as the arguments say.
void save(const Computed& computed, const std::string& path, const std::string& kind,
          const std::optional<std::string>& scale,
          const std::string& colours, const std::optional<std::string>& limits, const std::optional<std::string>& range,
          double period) {
    refuse_replacing_inputs(computed, path);
    const std::string option = kind == "image" ? "--output" : kind == "matrix" ? "--matrix" : "--track";
    Options chosen = parse(*computed.program,
                           with_positionals(computed, {option + "=" + path, "--period=" + exact_text(period)}));
    Options options = painting(computed, scale, colours, limits, range);
    options.output_format = chosen.output_format;
    options.matrix_format = chosen.matrix_format;
    options.period = chosen.period;
    py::gil_scoped_release unlocked;
    // Written on a thread of its own, so that Ctrl-C ends a long write
    // within a moment, leaving no file.
    run_stoppable([&](const std::atomic<bool>& stop) {
        ThreadPool pool(options.threads);
        const DrawSettings draw{*computed.program,       options, computed.positional, computed.settings,
                                EvaluationMode::sampled, pool};
        PendingOutputs outputs;
        RecordSinks sinks;
        StoppableSink sink(outputs.add(path), stop);
        if (kind == "image") sinks.image = &sink;
        if (kind == "matrix") sinks.matrix = &sink;
        if (kind == "track") {
            sinks.tracks = {{&sink, track_format(path)}};
            // The track comes from the record's windows, as the programs compute it.
            write_period_track(draw, computed.record, run_of(draw, computed.record), computed.made, sinks);
        } else {
            write_record(draw, computed.record, computed.geometry, *computed.analysis, options.scale, computed.made,
                         sinks);
        }
        if (stop) throw Interrupted{};
        outputs.commit();
    });
}

// The record's track as the programs compute it for --track with --period
// and --track-bin: starts, ends (int64) and values (float32, as a bigWig
// holds them).
py::tuple track(const Computed& computed, double period, std::optional<long long> bin) {
    if (!(period >= 2)) fail_option("period must be at least 2, not " + exact_text(period));
    if (bin && *bin < 1) fail_option("bin must be at least 1, not " + std::to_string(*bin));
    std::vector<long long> start, end;
    std::vector<float> value;
    {
        py::gil_scoped_release unlocked;
        ThreadPool pool(computed.options.threads);
        Options options = computed.options;
        options.period = period;
        const DrawSettings draw{*computed.program,       options, computed.positional, computed.settings,
                                EvaluationMode::sampled, pool};
        const Run run = run_of(draw, computed.record);
        const TrackBinning binning{bin.value_or(run.step), run.summary == ColumnSummary::max};
        // Ctrl-C is seen between blocks of windows.
        SignalCheck signals;
        run_period_track(
            run, computed.program->period_driver(run, period), binning, {EvaluationMode::sampled, pool.threads(), &pool},
            [&](std::span<const TrackPoint> points) {
                for (const TrackPoint& point : points) {
                    start.push_back(point.start);
                    end.push_back(point.end);
                    value.push_back(static_cast<float>(point.strength));
                }
            },
            [&signals] { signals(); });
    }
    return py::make_tuple(owned_array(std::move(start)), owned_array(std::move(end)), owned_array(std::move(value)));
}

py::list records(const std::string& path) {
    std::vector<RecordEntry> entries;
    {
        py::gil_scoped_release unlocked;
        // Ctrl-C is seen while the file is read.
        SignalCheck signals;
        entries = list_records(path, [&signals] { signals(); });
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
    register_failure_translator();
    py::class_<Computed, std::shared_ptr<Computed>>(module, "Computed")
        .def("arrays", &arrays_of)
        .def("to_rgb", &to_rgb)
        .def("save", &save)
        .def("track", &track)
        .def("record", [](const Computed& computed) { return computed.record.name; });
    module.def(
        "compute",
        [](const std::string& method, std::optional<std::string> path, std::optional<std::string> letters, bool fasta,
           int window,
           std::optional<int> order, std::optional<std::string> record_name, std::optional<long long> record_number,
           std::optional<std::string> region, int rows, int columns, std::string summary, std::optional<int> step,
           std::optional<std::string> taper, unsigned threads, bool analyse) {
            const Call call{method,
                            std::move(path),
                            std::move(letters),
                            fasta,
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
                            threads,
                            analyse};
            py::gil_scoped_release unlocked;
            return compute(call);
        },
        py::arg("method"), py::arg("path"), py::arg("letters"), py::arg("fasta"), py::arg("window"), py::arg("order"),
        py::arg("record_name"), py::arg("record_number"), py::arg("region"), py::arg("rows"), py::arg("columns"),
        py::arg("summary"), py::arg("step"), py::arg("taper"), py::arg("threads"), py::arg("analyse") = true);
    module.def("records", &records, py::arg("path"));
    module.attr("version") = SPECTROGRAM_VERSION;
}
