// Longer than most: the inflater (ISA-L or zlib), the read-ahead thread and
// the hand-over of blocks share one discipline of buffers.

#include "input/text_input.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>

#if DNASPEC_INFLATE_ISAL
#include <isa-l/igzip_lib.h>
#else
#include <zlib.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dnaspec {
namespace {

// Blocks of text that stay in the second-level cache while they are scanned,
// yet few enough reads for a long record; the compressed bytes the same.
constexpr std::size_t text_bytes = read_block_bytes;
constexpr std::size_t packed_bytes = std::size_t{1} << 18;
// An inflater reads at most this many bytes ahead of what it has decoded.
constexpr std::size_t read_ahead_bytes = 8;
constexpr std::size_t ahead_bytes = inflated_block_bytes;

// One read, retried when a signal interrupts it: bytes read, 0 at the end of
// the file, -1 on an error.
long read_once(int fd, char* into, std::size_t bytes) {
    for (;;) {
        const ssize_t got = ::read(fd, into, bytes);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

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

enum class Step { going, member_end, damaged };

#if DNASPEC_INFLATE_ISAL
// One gzip member at a time through ISA-L, which checks the member's header,
// its CRC-32 and its length.
class Inflater {
public:
    Inflater() : state_(std::make_unique<inflate_state>()) {}

    void start_member() {
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_GZIP;
    }

    // Inflates from [in, in + in_bytes) into [out, out + room): advances in
    // and in_bytes past what it took and adds what it wrote to written.
    Step step(const char*& in, std::size_t& in_bytes, char* out, std::size_t room, std::size_t& written) {
        inflate_state& s = *state_;
        s.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in));
        s.avail_in = static_cast<std::uint32_t>(in_bytes);
        s.next_out = reinterpret_cast<std::uint8_t*>(out);
        s.avail_out = static_cast<std::uint32_t>(room);
        const int code = isal_inflate(&s);
        written += room - s.avail_out;
        // At a member's end ISA-L gives back the bytes it had read ahead,
        // which may lie before this call's input (more_packed keeps them).
        in = reinterpret_cast<const char*>(s.next_in);
        in_bytes = s.avail_in;
        if (code != ISAL_DECOMP_OK) return Step::damaged;
        return s.block_state == ISAL_BLOCK_FINISH ? Step::member_end : Step::going;
    }

private:
    std::unique_ptr<inflate_state> state_;
};
constexpr std::string_view inflate_name = "ISA-L";
#else
// One gzip member at a time through zlib's inflate, which checks the
// member's header, its CRC-32 and its length.
class Inflater {
public:
    Inflater() = default;
    ~Inflater() {
        if (open_) inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    void start_member() {
        if (!open_) {
            open_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK;
        } else {
            inflateReset(&stream_);
        }
    }

    Step step(const char*& in, std::size_t& in_bytes, char* out, std::size_t room, std::size_t& written) {
        if (!open_) return Step::damaged;
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        stream_.avail_in = static_cast<uInt>(in_bytes);
        stream_.next_out = reinterpret_cast<Bytef*>(out);
        stream_.avail_out = static_cast<uInt>(room);
        const int code = inflate(&stream_, Z_NO_FLUSH);
        written += room - stream_.avail_out;
        in += in_bytes - stream_.avail_in;
        in_bytes = stream_.avail_in;
        if (code == Z_STREAM_END) return Step::member_end;
        if (code == Z_OK || code == Z_BUF_ERROR) return Step::going;
        return Step::damaged;
    }

private:
    z_stream stream_{};
    bool open_ = false;
};
constexpr std::string_view inflate_name = "zlib";
#endif

bool opens_gzip_member(const char* bytes, std::size_t count) {
    return count >= 2 && bytes[0] == '\x1F' && bytes[1] == '\x8B';
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Inflating a regular file runs ahead of the reading, on a thread of its
// own: scanning takes about half as long as inflating, so reading a gzip file
// costs little more than inflating it, so long as the inflater never waits
// and is seldom interrupted. The blocks go round a ring of eight (4 MiB),
// deep enough that a reader held up for a few milliseconds does not stop the
// inflater. The reader, the faster of the two, once it has caught up sleeps
// until half the ring is ready, and each thread wakes the other only when
// that one sleeps and what it waits for has come: every wake-up costs the
// waker a system call, and on a busy machine the woken thread may be put on
// the inflater's core, where the two take turns instead of running side by
// side.
struct InflateAhead {
    static constexpr int ring = 8;
    static constexpr int batch = ring / 2;
    std::array<std::unique_ptr<char[]>, ring> blocks;
    std::array<std::size_t, ring> sizes{};
    int next_fill = 0;
    int next_read = 0;
    int ready = 0;       // filled blocks the reader has not taken
    bool held = false;   // the reader holds the block before next_read
    bool ended = false;  // no block will follow the ready ones
    bool damaged = false;
    bool stop = false;
    bool reader_waits = false;    // the reader sleeps until batch blocks are ready or the end
    bool inflater_waits = false;  // the inflater sleeps until a block is free
    std::mutex lock;
    std::condition_variable for_reader;
    std::condition_variable for_inflater;
    std::thread worker;
};

struct TextSource {
    int fd;
    bool regular = false;
    std::optional<std::uint64_t> size;  // of the text of a regular file: exact when plain, else as recorded
    std::uint64_t block_start = 0;      // offset in the text of the last block given
    std::uint64_t given = 0;            // bytes of text given so far
    std::unique_ptr<char[]> text = std::make_unique<char[]>(text_bytes + block_slack);
    std::size_t opening = 0;  // text bytes the first look read ahead, not given yet
    bool started = false;
    bool compressed = false;
    bool finished = false;  // the reader has had the end of the text, or a failure
    bool failed = false;
    // The compressed file, read by whoever inflates: its unread bytes are
    // [packed_begin, packed_end).
    std::unique_ptr<char[]> packed;
    std::size_t packed_begin = 0;
    std::size_t packed_end = 0;
    bool packed_ended = false;
    bool packed_failed = false;
    bool member_open = false;
    bool inflated_all = false;
    std::unique_ptr<Inflater> inflater;
    std::unique_ptr<InflateAhead> ahead;

    explicit TextSource(int descriptor) : fd(descriptor) {}
    ~TextSource() {
        if (ahead && ahead->worker.joinable()) {
            {
                const std::lock_guard guard(ahead->lock);
                ahead->stop = true;
            }
            ahead->for_inflater.notify_all();
            ahead->worker.join();
        }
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
        compressed = true;
        size = recorded_text_size();
        packed = std::make_unique_for_overwrite<char[]>(packed_bytes);
        std::memcpy(packed.get(), text.get(), have);
        packed_end = have;
        inflater = std::make_unique<Inflater>();
        // A pipe's reads can wait for ever, and a thread blocked in one could
        // not be stopped: only a regular file is inflated ahead. Where no
        // thread can be started, the reader inflates as it reads.
        if (regular) {
            ahead = std::make_unique<InflateAhead>();
            // Untouched until filled: a short file costs the pages it inflates to.
            for (auto& block : ahead->blocks) block = std::make_unique_for_overwrite<char[]>(ahead_bytes + block_slack);
            try {
                ahead->worker = std::thread([this] { inflate_ahead(); });
            } catch (const std::system_error&) {
                ahead.reset();
            }
        }
        return true;
    }

    // A gzip member ends with its text's length modulo 2^32: the last
    // member's is the whole text's when the file is one member, as gzip
    // writes it. A length no member of the file's size could inflate to
    // (deflate makes at most 1032 bytes of a byte) is not one.
    std::optional<std::uint64_t> recorded_text_size() const {
        unsigned char tail[4];
        if (!size || *size < 18 || ::pread(fd, tail, 4, static_cast<off_t>(*size - 4)) != 4) return std::nullopt;
        const std::uint64_t length = tail[0] | (tail[1] << 8) | (tail[2] << 16) | (std::uint64_t{tail[3]} << 24);
        if (length > *size * 1032) return std::nullopt;
        return length;
    }

    // More compressed bytes, keeping the unread ones; false at the end.
    bool more_packed() {
        if (packed_ended) return false;
        // The unread bytes, and the last few read before them, which an
        // inflater may give back at a member's end.
        const std::size_t back = std::min(read_ahead_bytes, packed_begin);
        const std::size_t keep = packed_end - packed_begin + back;
        std::memmove(packed.get(), packed.get() + packed_begin - back, keep);
        packed_begin = back;
        packed_end = keep;
        const long got = read_once(fd, packed.get() + keep, packed_bytes - keep);
        packed_failed = got < 0;
        packed_ended = got <= 0;
        if (got > 0) packed_end += static_cast<std::size_t>(got);
        return got > 0;
    }

    // Inflates into out (room bytes long) until at least wanted bytes or the
    // end of the last member: the bytes written, or -1 when the stream is
    // damaged or cut short.
    long inflate_into(char* out, std::size_t wanted, std::size_t room) {
        std::size_t written = 0;
        while (written < wanted) {
            if (!member_open) {
                // Another member opens only with the magic bytes; anything
                // else after a member is not part of the text.
                while (packed_end - packed_begin < 2 && more_packed()) {
                }
                if (packed_failed) return -1;
                if (!opens_gzip_member(packed.get() + packed_begin, packed_end - packed_begin)) {
                    inflated_all = true;
                    break;
                }
                inflater->start_member();
                member_open = true;
            }
            if (packed_begin == packed_end && !more_packed()) return -1;  // cut short, or a read error
            const char* in = packed.get() + packed_begin;
            std::size_t in_bytes = packed_end - packed_begin;
            const std::size_t before = written;
            const std::size_t offered = in_bytes;
            const Step step = inflater->step(in, in_bytes, out + written, room - written, written);
            if (in < packed.get() || in > packed.get() + packed_end) return -1;
            packed_begin = static_cast<std::size_t>(in - packed.get());
            if (step == Step::damaged) return -1;
            if (step == Step::member_end) member_open = false;
            // A step that neither takes nor gives can never end: the stream is unreadable.
            if (step == Step::going && written == before && in_bytes == offered) return -1;
        }
        return static_cast<long>(written);
    }

    // The inflating thread: fills free blocks of the ring until the text
    // ends, the stream fails, or the reader stops it.
    void inflate_ahead() {
        InflateAhead& a = *ahead;
        for (;;) {
            int slot = 0;
            {
                std::unique_lock guard(a.lock);
                a.inflater_waits = true;
                a.for_inflater.wait(guard, [&] { return a.stop || a.ready + (a.held ? 1 : 0) < InflateAhead::ring; });
                a.inflater_waits = false;
                if (a.stop) return;
                slot = a.next_fill;
            }
            const long got = inflate_into(a.blocks[static_cast<std::size_t>(slot)].get(), ahead_bytes, ahead_bytes);
            bool wake = false;
            {
                const std::lock_guard guard(a.lock);
                if (got > 0) {
                    a.sizes[static_cast<std::size_t>(slot)] = static_cast<std::size_t>(got);
                    a.next_fill = (slot + 1) % InflateAhead::ring;
                    ++a.ready;
                }
                a.damaged = got < 0;
                a.ended = got <= 0 || inflated_all;
                wake = a.reader_waits && (a.ended || a.ready >= InflateAhead::batch);
            }
            if (wake) a.for_reader.notify_one();
            if (a.ended) return;
        }
    }

    // The next block inflated ahead, the one held before given back: its
    // bytes, 0 at the end of the text, -1 when the stream failed.
    long take_ahead(const char*& data) {
        InflateAhead& a = *ahead;
        std::unique_lock guard(a.lock);
        if (a.held) {
            a.held = false;
            if (a.inflater_waits) a.for_inflater.notify_one();
        }
        if (a.ready == 0 && !a.ended) {
            a.reader_waits = true;
            a.for_reader.wait(guard, [&] { return a.ready >= InflateAhead::batch || a.ended; });
            a.reader_waits = false;
        }
        if (a.ready == 0) return a.damaged ? -1 : 0;
        const auto slot = static_cast<std::size_t>(a.next_read);
        data = a.blocks[slot].get();
        a.next_read = (a.next_read + 1) % InflateAhead::ring;
        --a.ready;
        a.held = true;
        return static_cast<long>(a.sizes[slot]);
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
        got = s.take_ahead(data);
    } else if (s.compressed) {
        got = s.inflated_all ? 0 : s.inflate_into(s.text.get(), first ? 3 : 1, text_bytes);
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

std::string_view inflate_library() { return inflate_name; }

const char* find_line_end(const char* first, const char* last) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; last - first >= 16; first += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
        const int ends = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)));
        if (ends != 0) return first + __builtin_ctz(static_cast<unsigned>(ends));
    }
#endif
    return std::find_if(first, last, [](char c) { return c == '\n' || c == '\r'; });
}

LineReader::LineReader(TextFile file) : file_(std::move(file)) {}

LineStatus LineReader::next(std::string_view& line) {
    bool spilled = false;
    spill_.clear();
    for (;;) {
        if (block_.empty()) {
            if (!finished_) {
                const BlockStatus status = next_block(*file_, block_);
                finished_ = status != BlockStatus::block;
                failed_ = status == BlockStatus::read_error;
                if (!finished_) continue;
            }
            if (failed_) return LineStatus::read_error;
            if (!spilled) return LineStatus::end_of_file;
            line = spill_;
            return LineStatus::line;
        }
        if (after_cr_) {
            after_cr_ = false;
            if (block_.front() == '\n') {
                block_.remove_prefix(1);
                continue;
            }
        }
        const char* first = block_.data();
        const char* last = first + block_.size();
        const char* stop = find_line_end(first, last);
        if (stop == last) {
            spill_.append(first, last);
            spilled = true;
            block_ = {};
            continue;
        }
        after_cr_ = *stop == '\r';
        block_.remove_prefix(static_cast<std::size_t>(stop - first) + 1);
        if (spilled) {
            spill_.append(first, stop);
            line = spill_;
        } else {
            line = std::string_view(first, static_cast<std::size_t>(stop - first));
        }
        return LineStatus::line;
    }
}

std::optional<int> scan_leading_int(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && is_space(text[at])) ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    if (at == text.size() || !is_digit(text[at])) return std::nullopt;
    long long value = 0;
    for (; at < text.size() && is_digit(text[at]); ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

}  // namespace dnaspec
