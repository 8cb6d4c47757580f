#include "cli/parameter_file.hpp"

#include <cerrno>
#include <optional>
#include <string_view>

#include "base/run_failure.hpp"
#include "input/line_reader.hpp"

namespace dnaspec {

RunParameters read_run_parameters(const std::string& path) {
    OpenedText opened = open_text_file(path);
    if (!opened.file) {
        if (opened.error == ENOENT || opened.error == ENOTDIR) fail(failure::ParameterFileMissing{});
        fail(failure::ParameterFileUnreadable{path});
    }
    LineReader lines(std::move(opened.file));
    int values[3] = {};
    std::string_view text;
    for (int line = 1; line <= 9; ++line) {
        const LineStatus status = lines.next(text);
        if (status == LineStatus::read_error) fail(failure::ParameterFileUnreadable{path});
        if (status == LineStatus::end_of_file) fail(failure::ParameterFileShort{path, line});
        if (line < 7) continue;
        const std::optional<int> value = scan_leading_int(text);
        if (!value) fail(failure::ParameterLineNotInteger{path, line});
        values[line - 7] = *value;
    }
    return {values[0], values[1], values[2]};
}

}  // namespace dnaspec
