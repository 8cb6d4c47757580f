#pragma once
// A file's text read line by line, and the numbers such lines hold, as the
// parameter file and the positional arguments read them.

#include <optional>
#include <string>
#include <string_view>

#include "input/text_input.hpp"

namespace dnaspec {

enum class LineStatus { line, end_of_file, read_error };

// A file's lines. A line ends at LF, CRLF or a lone CR, whatever its length.
class LineReader {
public:
    explicit LineReader(TextFile file);

    // The next line, without its line end, in line; the view stays valid
    // until the next call. A last line without a line end is still a line.
    LineStatus next(std::string_view& line);

private:
    TextFile file_;
    std::string_view block_;  // the unread text of the last block
    std::string spill_;       // a line that runs past the end of the block
    bool after_cr_ = false;   // the last line ended at CR: a LF right after it belongs to that end
    bool finished_ = false;
    bool failed_ = false;
};

// The first line end (LF or CR) in [first, last), or last.
const char* find_line_end(const char* first, const char* last);

// The "%d" conversion of text: white space skipped, optional sign, digits.
// Values beyond 32 bits saturate. Empty when no digit follows the sign.
std::optional<int> scan_leading_int(std::string_view text);

}  // namespace dnaspec
