// The compiled engine of the dna_spectrogram package: the programs' own
// readers, analyses and writers, called from Python. Failures become Python
// exceptions carrying the programs' message texts; nothing is printed.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <unistd.h>

#include <cerrno>
#include <string>
#include <type_traits>
#include <variant>

#include "base/run_failure.hpp"
#include "input/record_list.hpp"
#include "program/messages.hpp"

namespace py = pybind11;

namespace dnaspec {
namespace {

constexpr UsageText module_usage{"dna_spectrogram", "dna_spectrogram", ""};

std::string message_of(const Failure& failure) {
    std::string text = failure_text(failure, module_usage);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Raises exception_type(*arguments) as the pending Python error.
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
    module.doc() = "The compiled engine of dna_spectrogram; use the package's functions, not these.";
    py::register_exception_translator([](std::exception_ptr exception) {
        if (!exception) return;
        try {
            std::rethrow_exception(exception);
        } catch (const dnaspec::RunFailure&) {
            dnaspec::set_failure_error(dnaspec::failure_of(exception));
        } catch (const std::bad_alloc&) {
            dnaspec::set_failure_error(dnaspec::failure_of(exception));
        }
    });
    module.def("records", &dnaspec::records, py::arg("path"),
               "The (name, length) of every record of the file at path, in file order.");
    module.attr("version") = SPECTROGRAM_VERSION;
}
