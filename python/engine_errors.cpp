#include "engine_errors.hpp"

#include <pybind11/pybind11.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <type_traits>
#include <variant>

#include "base/run_failure.hpp"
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
            else if constexpr (std::is_same_v<F, failure::DirectoryLocked>)
                file_error(f.directory);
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

}  // namespace

void register_failure_translator() {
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
}

}  // namespace dnaspec
