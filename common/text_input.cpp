/*
 * Reads text through zlib in pieces of bounded length and parses a leading decimal integer without
 * overflow.
 */
#include "common/text_input.hpp"

#include <cctype>
#include <climits>
#include <cstring>

namespace dnaspec {

TextFile open_text_file(const std::string& path) { return TextFile(gzopen(path.c_str(), "rb")); }

PieceStatus read_piece(gzFile_s* file, char (&buffer)[line_buffer_bytes]) {
    std::memset(buffer, 0, sizeof buffer);
    if (gzgets(file, buffer, line_buffer_bytes) != nullptr) return PieceStatus::piece;
    // gzgets returns null both at the end and on failure; only the stream's error code tells them
    // apart.
    int code = Z_OK;
    gzerror(file, &code);
    return code == Z_OK ? PieceStatus::end_of_file : PieceStatus::read_error;
}

std::optional<int> scan_leading_int(const char* text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*s)) ++s;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    if (!std::isdigit(*s)) return std::nullopt;
    long long value = 0;
    for (; std::isdigit(*s); ++s) {
        value = value * 10 + (*s - '0');
        // Capping at INT_MAX + 1 stops long digit runs from overflowing, yet lets -2147483648
        // through exactly.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

}  // namespace dnaspec
