#pragma once
// The text of a gzip file inflated from its descriptor, member after member
// (a multi-member or BGZF file in turn; bytes after the last member that open
// no new one are not part of the text).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "input/inflater.hpp"

namespace dnaspec {

// One read, retried when a signal interrupts it: bytes read, 0 at the end of
// the file, -1 on an error.
long read_once(int fd, char* into, std::size_t bytes);

// Whether bytes open with gzip's magic number.
bool opens_gzip_member(const char* bytes, std::size_t count);

// The length of the text a regular gzip file of file_size bytes records in
// its last member: the whole text's when the file is one member, as gzip
// writes it. Nothing when the file is too short, or the length is one no
// member of the file's size could inflate to.
std::optional<std::uint64_t> recorded_text_size(int fd, std::optional<std::uint64_t> file_size);

class GzipStream {
public:
    // The stream of descriptor fd (which stays the caller's), whose opening
    // bytes have been read already.
    GzipStream(int fd, std::string_view opening);

    // Inflates into out (room bytes long) until at least wanted bytes or the
    // end of the last member: the bytes written, or -1 when the stream is
    // damaged or cut short.
    long inflate_into(char* out, std::size_t wanted, std::size_t room);

    // Whether the last member has ended.
    bool inflated_all() const { return inflated_all_; }

private:
    bool more_packed();

    int fd_;
    // The compressed bytes read and not yet inflated: [packed_begin_, packed_end_).
    std::unique_ptr<char[]> packed_;
    std::size_t packed_begin_ = 0;
    std::size_t packed_end_ = 0;
    bool packed_ended_ = false;
    bool packed_failed_ = false;
    bool member_open_ = false;
    bool inflated_all_ = false;
    Inflater inflater_;
};

}  // namespace dnaspec
