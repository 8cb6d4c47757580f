#pragma once
// Base64 decoding for the tests, written apart from the encoder so that a
// round trip checks it rather than restating it.

#include <string>
#include <string_view>

namespace dnaspec::testing {

// The bytes of padded standard base64 text; stops at the first '='.
inline std::string base64_decoded(std::string_view text) {
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') break;
        bits = bits << 6 | static_cast<unsigned>(alphabet.find(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>(bits >> count & 0xFF);
        }
    }
    return bytes;
}

}  // namespace dnaspec::testing
