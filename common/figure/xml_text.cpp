#include "figure/xml_text.hpp"

#include "base/utf8.hpp"

namespace dnaspec {

bool allowed_in_xml(std::string_view character) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(character[i]); };
    if (character.size() == 1) return byte(0) >= 0x20 || byte(0) == '\t' || byte(0) == '\n' || byte(0) == '\r';
    // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
    return !(character.size() == 3 && byte(0) == 0xEF && byte(1) == 0xBF && byte(2) >= 0xBE);
}

// Text as XML character data. A record's name is whatever bytes its file
// holds: control characters become spaces, and bytes that are not UTF-8 or
// characters XML forbids the replacement character, so the document stays
// well formed.
std::string escaped(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const std::size_t length = utf8_sequence(text);
        const char c = text[0];
        if (length == 0 || (length > 1 && !allowed_in_xml(text.substr(0, length))))
            out += "\xEF\xBF\xBD";
        else if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '\'')
            out += "&apos;";
        else if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            out += ' ';
        else
            out.append(text.substr(0, length));
        text.remove_prefix(length == 0 ? 1 : length);
    }
    return out;
}

}  // namespace dnaspec
