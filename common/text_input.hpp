#pragma once
// Line-piece reading shared by the parameter file and the sequence reader:
// a piece ends after a line end or after 159 characters, and each piece counts
// as a line of its own. Files are read through zlib, so gzip-compressed files
// are read transparently and plain files unchanged.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <zlib.h>

namespace dnaspec {

inline constexpr int line_buffer_bytes = 160;

struct GzCloser {
    void operator()(gzFile_s* file) const noexcept { gzclose(file); }
};
using TextFile = std::unique_ptr<gzFile_s, GzCloser>;

// Opens path for reading; null when it cannot be opened.
TextFile open_text_file(const std::string& path);

enum class PieceStatus { piece, end_of_file, read_error };

// Reads the next piece into buffer (NUL-terminated, at most 159 characters).
// A read error, a directory, or a corrupt compressed stream is a read_error,
// never mistaken for the end of the file.
PieceStatus read_piece(gzFile_s* file, char (&buffer)[line_buffer_bytes]);

// The "%d" conversion of text: white space skipped, optional sign, digits.
// Values beyond 32 bits saturate. Empty when no digit follows the sign.
std::optional<int> scan_leading_int(const char* text);

}  // namespace dnaspec
