#pragma once
// The characters an XML document may carry. A record's name or a title is
// whatever bytes its file or the command line holds; a character XML
// forbids would make the whole figure unreadable.

#include <string>
#include <string_view>

namespace dnaspec {

// Whether character, one well-formed UTF-8 sequence, is one XML 1.0 allows:
// tab, line feed, carriage return, and every code point from U+0020 on but
// the noncharacters U+FFFE and U+FFFF (well-formed UTF-8 holds no
// surrogates).
bool allowed_in_xml(std::string_view character);

// Text as XML character data. A record's name is whatever bytes its file
// holds: control characters become spaces, and bytes that are not UTF-8 or
// characters XML forbids the replacement character, so the document stays
// well formed.
std::string escaped(std::string_view text);

}  // namespace dnaspec
