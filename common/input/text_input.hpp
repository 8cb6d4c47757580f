#pragma once
// Whole-line reading shared by the parameter file and the sequence reader.
// Files are read through zlib, so gzip-compressed files are read
// transparently and plain files unchanged. A line ends at LF, CRLF or a lone
// CR, whatever its length; a UTF-8 byte-order mark at the start is skipped.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <zlib.h>

namespace dnaspec {

struct GzCloser {
    void operator()(gzFile_s* file) const noexcept { gzclose(file); }
};
using TextFile = std::unique_ptr<gzFile_s, GzCloser>;

// An opened file; when file is null, error holds the errno of the failed open.
struct OpenedText {
    TextFile file;
    int error = 0;
};

// Opens path for reading.
OpenedText open_text_file(const std::string& path);

// Opens a duplicate of standard input, so closing it leaves descriptor 0 open.
OpenedText open_standard_input();

enum class LineStatus { line, end_of_file, read_error };

// Reads a file's lines in large blocks. A read error, a directory, or a
// damaged or truncated compressed stream is a read_error, never mistaken for
// the end of the file.
class LineReader {
public:
    explicit LineReader(TextFile file);

    // The next line, without its line end, in line; the view stays valid
    // until the next call. A last line without a line end is still a line.
    LineStatus next(std::string_view& line);

private:
    bool fill();

    TextFile file_;
    std::unique_ptr<char[]> block_;
    std::size_t begin_ = 0;  // the unread bytes of block_ are [begin_, end_)
    std::size_t end_ = 0;
    std::string spill_;      // a line that runs past the end of the block
    bool started_ = false;   // the first block, which may open with a byte-order mark, is read
    bool after_cr_ = false;  // the last line ended at CR: a LF right after it belongs to that end
    bool finished_ = false;
    bool failed_ = false;
};

// The "%d" conversion of text: white space skipped, optional sign, digits.
// Values beyond 32 bits saturate. Empty when no digit follows the sign.
std::optional<int> scan_leading_int(std::string_view text);

}  // namespace dnaspec
