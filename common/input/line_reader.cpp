/*
 * Splits a file's blocks into lines and parses the integers that lines begin with. A line lying
 * within one block is returned as a view into that block, without copying; one that crosses blocks
 * is gathered in spill_ and returned from there. The state kept between calls is the unread rest
 * of the block, whether the last line ended at CR, and how the file ended.
 */
#include "input/line_reader.hpp"

#include <algorithm>
#include <climits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dnaspec {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const char* find_line_end(const char* first, const char* last) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; last - first >= 16; first += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
        const int ends = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)));
        // Bit i of the mask stands for byte i, so the lowest set bit is the first line end: for
        // "ACGT" followed by LF the mask has bit 4 set and the result is first + 4.
        if (ends != 0) return first + __builtin_ctz(static_cast<unsigned>(ends));
    }
#endif
    // Takes the fewer than 16 bytes left, which a full load would read past, or the whole range
    // without SSE2.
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
                // Once set, the file is not read again, and later calls repeat the same final
                // status.
                finished_ = status != BlockStatus::block;
                failed_ = status == BlockStatus::read_error;
                if (!finished_) continue;
            }
            // Tested before the spilled text, so a line cut short by a read error is not passed
            // off as a last line.
            if (failed_) return LineStatus::read_error;
            if (!spilled) return LineStatus::end_of_file;
            line = spill_;
            return LineStatus::line;
        }
        // Checked here rather than when the CR is found, since the LF of a CRLF may open the next
        // block. Dropping it can empty the block, hence the continue.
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
        // Clamping at 2147483648, one above INT_MAX, keeps the next multiplication from
        // overflowing however many digits follow, and still lets "-2147483648" come out exact; a
        // positive value is cut to INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

}  // namespace dnaspec
