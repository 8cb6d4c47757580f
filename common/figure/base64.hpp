#pragma once
// Base64 (the standard alphabet, padded with '='), the form in which a data
// URI carries binary bytes inside a text document.

#include <string>
#include <string_view>

namespace dnaspec {

// The base64 text of bytes, four characters for every three bytes begun.
std::string base64_encode(std::string_view bytes);

}  // namespace dnaspec
