#include "common/parameter_file.hpp"

#include "common/run_failure.hpp"
#include "common/text_input.hpp"

namespace dnaspec {

RunParameters read_run_parameters(const std::string& path) {
    const TextFile file = open_text_file(path);
    if (!file) fail(failure::ParameterFileMissing{});
    int values[3] = {};
    char piece[line_buffer_bytes];
    for (int line = 1; line <= 9; ++line) {
        const PieceStatus status = read_piece(file.get(), piece);
        if (status == PieceStatus::read_error) fail(failure::ParameterFileUnreadable{path});
        if (status == PieceStatus::end_of_file)
            fail(failure::ParameterFileShort{path, line});
        // The first six lines must exist but their content is not examined.
        if (line < 7) continue;
        const std::optional<int> value = scan_leading_int(piece);
        if (!value)
            fail(failure::ParameterLineNotInteger{path, line});
        values[line - 7] = *value;
    }
    return {values[0], values[1], values[2]};
}

}  // namespace dnaspec
