#include "figure/xml_text.hpp"

namespace dnaspec {

bool allowed_in_xml(std::string_view character) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(character[i]); };
    if (character.size() == 1) return byte(0) >= 0x20 || byte(0) == '\t' || byte(0) == '\n' || byte(0) == '\r';
    // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
    return !(character.size() == 3 && byte(0) == 0xEF && byte(1) == 0xBF && byte(2) >= 0xBE);
}

}  // namespace dnaspec
