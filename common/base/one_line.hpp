#pragma once
// Text shown on one line whatever a user typed or a file holds: every
// control character becomes an escape, \xHH, so that a message stays one
// line and a track's record field stays one field.

#include <string>
#include <string_view>

namespace dnaspec {

inline std::string one_line(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            line += c;
        } else {
            line += "\\x";
            line += hex[byte >> 4];
            line += hex[byte & 15];
        }
    }
    return line;
}

}  // namespace dnaspec
