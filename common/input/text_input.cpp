#include "input/text_input.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace dnaspec {
namespace {

// Large blocks keep the calls into zlib few for long records; zlib's own
// buffer, for the compressed bytes, needs less.
constexpr std::size_t block_bytes = std::size_t{1} << 18;
constexpr unsigned zlib_buffer_bytes = 1u << 16;

OpenedText adopt_descriptor(int fd) {
    if (fd < 0) return {nullptr, errno};
    TextFile file(gzdopen(fd, "rb"));
    if (!file) {
        ::close(fd);
        return {nullptr, ENOMEM};
    }
    gzbuffer(file.get(), zlib_buffer_bytes);
    return {std::move(file), 0};
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

OpenedText open_text_file(const std::string& path) {
    return adopt_descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

OpenedText open_standard_input() { return adopt_descriptor(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)); }

LineReader::LineReader(TextFile file)
    : file_(std::move(file)), block_(std::make_unique_for_overwrite<char[]>(block_bytes)) {}

bool LineReader::fill() {
    if (finished_) return false;
    const int got = gzread(file_.get(), block_.get(), static_cast<unsigned>(block_bytes));
    int code = Z_OK;
    gzerror(file_.get(), &code);
    if (got <= 0 || code != Z_OK) {
        finished_ = true;
        failed_ = got < 0 || code != Z_OK;
        return false;
    }
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
    if (!started_) {
        started_ = true;
        // zlib fills the whole request unless the file ends, so a mark is never split.
        if (end_ >= 3 && block_[0] == '\xEF' && block_[1] == '\xBB' && block_[2] == '\xBF') begin_ = 3;
    }
    return true;
}

LineStatus LineReader::next(std::string_view& line) {
    bool spilled = false;
    spill_.clear();
    for (;;) {
        if (begin_ == end_) {
            if (fill()) continue;
            if (failed_) return LineStatus::read_error;
            if (!spilled) return LineStatus::end_of_file;
            line = spill_;
            return LineStatus::line;
        }
        if (after_cr_) {
            after_cr_ = false;
            if (block_[begin_] == '\n' && ++begin_ == end_) continue;
        }
        const char* first = block_.get() + begin_;
        const char* last = block_.get() + end_;
        const char* stop = std::find_if(first, last, [](char c) { return c == '\n' || c == '\r'; });
        if (stop == last) {
            spill_.append(first, last);
            spilled = true;
            begin_ = end_;
            continue;
        }
        after_cr_ = *stop == '\r';
        begin_ = static_cast<std::size_t>(stop - block_.get()) + 1;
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
