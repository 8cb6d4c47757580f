#include "input/gzip_stream.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace dnaspec {
namespace {

// Compressed bytes are read in pieces that stay in the second-level cache
// while they are inflated.
constexpr std::size_t packed_bytes = std::size_t{1} << 18;
// An inflater reads at most this many bytes ahead of what it has decoded.
constexpr std::size_t read_ahead_bytes = 8;

}  // namespace

long read_once(int fd, char* into, std::size_t bytes) {
    for (;;) {
        const ssize_t got = ::read(fd, into, bytes);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

bool opens_gzip_member(const char* bytes, std::size_t count) {
    return count >= 2 && bytes[0] == '\x1F' && bytes[1] == '\x8B';
}

// A gzip member ends with its text's length modulo 2^32; deflate makes at
// most 1032 bytes of a byte.
std::optional<std::uint64_t> recorded_text_size(int fd, std::optional<std::uint64_t> file_size) {
    unsigned char tail[4];
    if (!file_size || *file_size < 18 || ::pread(fd, tail, 4, static_cast<off_t>(*file_size - 4)) != 4)
        return std::nullopt;
    const std::uint64_t length = tail[0] | (tail[1] << 8) | (tail[2] << 16) | (std::uint64_t{tail[3]} << 24);
    if (length > *file_size * 1032) return std::nullopt;
    return length;
}

GzipStream::GzipStream(int fd, std::string_view opening)
    : fd_(fd), packed_(std::make_unique_for_overwrite<char[]>(packed_bytes)) {
    std::memcpy(packed_.get(), opening.data(), opening.size());
    packed_end_ = opening.size();
}

// More compressed bytes, keeping the unread ones; false at the end.
bool GzipStream::more_packed() {
    if (packed_ended_) return false;
    // The unread bytes, and the last few read before them, which an
    // inflater may give back at a member's end.
    const std::size_t back = std::min(read_ahead_bytes, packed_begin_);
    const std::size_t keep = packed_end_ - packed_begin_ + back;
    std::memmove(packed_.get(), packed_.get() + packed_begin_ - back, keep);
    packed_begin_ = back;
    packed_end_ = keep;
    const long got = read_once(fd_, packed_.get() + keep, packed_bytes - keep);
    packed_failed_ = got < 0;
    packed_ended_ = got <= 0;
    if (got > 0) packed_end_ += static_cast<std::size_t>(got);
    return got > 0;
}

long GzipStream::inflate_into(char* out, std::size_t wanted, std::size_t room) {
    std::size_t written = 0;
    while (written < wanted) {
        if (!member_open_) {
            // Another member opens only with the magic bytes; anything
            // else after a member is not part of the text.
            while (packed_end_ - packed_begin_ < 2 && more_packed()) {
            }
            if (packed_failed_) return -1;
            if (!opens_gzip_member(packed_.get() + packed_begin_, packed_end_ - packed_begin_)) {
                inflated_all_ = true;
                break;
            }
            inflater_.start_member();
            member_open_ = true;
        }
        if (packed_begin_ == packed_end_ && !more_packed()) return -1;  // cut short, or a read error
        const char* in = packed_.get() + packed_begin_;
        std::size_t in_bytes = packed_end_ - packed_begin_;
        const std::size_t before = written;
        const std::size_t offered = in_bytes;
        const InflateStep step = inflater_.step(in, in_bytes, out + written, room - written, written);
        if (in < packed_.get() || in > packed_.get() + packed_end_) return -1;
        packed_begin_ = static_cast<std::size_t>(in - packed_.get());
        if (step == InflateStep::damaged) return -1;
        if (step == InflateStep::member_end) member_open_ = false;
        // A step that neither takes nor gives can never end: the stream is unreadable.
        if (step == InflateStep::going && written == before && in_bytes == offered) return -1;
    }
    return static_cast<long>(written);
}

}  // namespace dnaspec
