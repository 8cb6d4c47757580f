#pragma once
// SHA-256 of a byte string, so that a test can pin a file's exact bytes by a
// short digest instead of a copy of the file.

#include <span>
#include <string>

namespace dnaspec::testing {

// The digest as 64 lower-case hexadecimal digits, as sha256sum prints it.
std::string sha256_hex(std::span<const unsigned char> bytes);

}  // namespace dnaspec::testing
