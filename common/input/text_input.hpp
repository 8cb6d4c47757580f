#pragma once
// Reading a file's text, shared by the parameter file and the sequence reader.
// A file that opens with the gzip magic bytes is inflated as it is read (every
// member of a multi-member or BGZF file, in turn; bytes after the last member
// that open no new one are ignored); any other file is read as it is. The text
// arrives in large blocks read straight from the descriptor, so a caller sees
// each byte once and never a whole file or a whole line at a time. A UTF-8
// byte-order mark at the start of the text is skipped.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dnaspec {

// An open file's text; its reading is private to text_input.cpp.
struct TextSource;
struct TextSourceCloser {
    void operator()(TextSource* source) const noexcept;
};
using TextFile = std::unique_ptr<TextSource, TextSourceCloser>;

// An opened file; when file is null, error holds the errno of the failed open.
struct OpenedText {
    TextFile file;
    int error = 0;
};

// Opens path for reading.
OpenedText open_text_file(const std::string& path);

// Opens a duplicate of standard input, so closing it leaves descriptor 0 open.
OpenedText open_standard_input();

enum class BlockStatus { block, end_of_file, read_error };

// Readable bytes that follow every block next_block gives, so a scanner may
// look a little past the block's end (their values mean nothing).
inline constexpr std::size_t block_slack = 16;

// A file read as it is arrives in reads of at most read_block_bytes; the text
// of a regular gzip file, inflated ahead, in blocks of inflated_block_bytes,
// wherever its members begin and end: only the last is shorter, and the
// first by a byte-order mark it opens with.
inline constexpr std::size_t read_block_bytes = std::size_t{1} << 18;
inline constexpr std::size_t inflated_block_bytes = std::size_t{1} << 19;

// The next block of the file's text in block (never empty), valid until the
// next call. A read error, a directory, or a damaged or truncated compressed
// stream is a read_error, never mistaken for the end of the file.
BlockStatus next_block(TextSource& source, std::string_view& block);

// For a regular file, the bytes of text from the start of the last block
// given to the end of the text: exact for an uncompressed file; for a gzip
// file, as its last member records its length, which is the whole text's
// when the file is one member (as gzip writes it) and less when there are
// more (BGZF ends with an empty one). Empty for pipes and devices.
std::optional<std::uint64_t> text_left(const TextSource& source);

}  // namespace dnaspec
