#include "input/text_input.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "input/gzip_stream.hpp"
#include "input/inflate_ring.hpp"

namespace dnaspec {
namespace {

// Blocks of text that stay in the second-level cache while they are scanned,
// yet few enough reads for a long record.
constexpr std::size_t text_bytes = read_block_bytes;

// Reads until bytes are had or the file ends: the bytes had, -1 on an error.
long read_at_least(int fd, char* into, std::size_t wanted, std::size_t room) {
    std::size_t have = 0;
    while (have < wanted) {
        const long got = read_once(fd, into + have, room - have);
        if (got < 0) return -1;
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    return static_cast<long>(have);
}

}  // namespace

struct TextSource {
    int fd;
    bool regular = false;
    std::optional<std::uint64_t> size;  // of the text of a regular file: exact when plain, else as recorded
    std::uint64_t block_start = 0;      // offset in the text of the last block given
    std::uint64_t given = 0;            // bytes of text given so far
    std::unique_ptr<char[]> text = std::make_unique<char[]>(text_bytes + block_slack);
    std::size_t opening = 0;  // text bytes the first look read ahead, not given yet
    bool started = false;
    bool finished = false;  // the reader has had the end of the text, or a failure
    bool failed = false;
    std::unique_ptr<GzipStream> gzip;  // a compressed file's text, inflated by the reader or the ring
    std::unique_ptr<InflateRing> ahead;

    explicit TextSource(int descriptor) : fd(descriptor) {}
    ~TextSource() {
        ahead.reset();  // its thread reads the file until stopped
        ::close(fd);
    }
    TextSource(const TextSource&) = delete;
    TextSource& operator=(const TextSource&) = delete;

    // The file's opening bytes tell gzip from text; a byte-order mark is
    // looked for in the first three bytes of the text either way.
    bool start() {
        started = true;
        const long got = read_at_least(fd, text.get(), 3, text_bytes);
        if (got < 0) return false;
        const std::size_t have = static_cast<std::size_t>(got);
        if (!opens_gzip_member(text.get(), have)) {
            opening = have;
            return true;
        }
        size = recorded_text_size(fd, size);
        gzip = std::make_unique<GzipStream>(fd, std::string_view(text.get(), have));
        // A pipe's reads can wait for ever, and a thread blocked in one could
        // not be stopped: only a regular file is inflated ahead. Where no
        // thread can be started, the reader inflates as it reads.
        if (regular) {
            ahead = std::make_unique<InflateRing>(*gzip);
            if (!ahead->start()) ahead.reset();
        }
        return true;
    }
};

void TextSourceCloser::operator()(TextSource* source) const noexcept { delete source; }

namespace {

OpenedText adopt_descriptor(int fd) {
    if (fd < 0) return {nullptr, errno};
    TextFile file(new TextSource(fd));
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        file->regular = true;
        file->size = static_cast<std::uint64_t>(info.st_size);
    }
    return {std::move(file), 0};
}

}  // namespace

OpenedText open_text_file(const std::string& path) {
    return adopt_descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

OpenedText open_standard_input() { return adopt_descriptor(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)); }

BlockStatus next_block(TextSource& s, std::string_view& block) {
    if (!s.started && !s.start()) s.failed = s.finished = true;
    if (s.finished) return s.failed ? BlockStatus::read_error : BlockStatus::end_of_file;
    const bool first = s.given == 0;
    const char* data = s.text.get();
    long got = 0;
    if (s.ahead) {
        got = s.ahead->take(data);
    } else if (s.gzip) {
        got = s.gzip->inflated_all() ? 0 : s.gzip->inflate_into(s.text.get(), first ? 3 : 1, text_bytes);
    } else if (s.opening > 0) {
        got = static_cast<long>(std::exchange(s.opening, 0));
    } else {
        got = read_once(s.fd, s.text.get(), text_bytes);
    }
    if (got <= 0) {
        s.finished = true;
        s.failed = got < 0;
        return s.failed ? BlockStatus::read_error : BlockStatus::end_of_file;
    }
    const auto have = static_cast<std::size_t>(got);
    const std::size_t skip = first && have >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    s.block_start = s.given;
    s.given += have;
    if (skip == have) return next_block(s, block);
    block = std::string_view(data + skip, have - skip);
    return BlockStatus::block;
}

std::optional<std::uint64_t> text_left(const TextSource& source) {
    if (!source.size || !source.started) return std::nullopt;
    return *source.size > source.block_start ? *source.size - source.block_start : 0;
}

}  // namespace dnaspec
