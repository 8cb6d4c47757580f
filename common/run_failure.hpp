#pragma once
// A run that cannot go on: the message is printed on standard output exactly
// as it stands (line end included, where it has one) and the program exits 1.

#include <stdexcept>
#include <string>

namespace dnaspec {

struct RunFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr const char* memory_error_message = "Memory allocation error.\n";

[[noreturn]] inline void fail(const std::string& message) { throw RunFailure(message); }
[[noreturn]] inline void fail_memory() { throw RunFailure(memory_error_message); }

}  // namespace dnaspec
