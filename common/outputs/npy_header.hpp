#pragma once
// The header of a .npy array read as input from anyone: accepted only where
// NumPy's own loader would accept it (magic, a version of 1.0, 2.0 or 3.0, a
// header of at most 10000 bytes that is a dict literal of exactly the keys
// descr, fortran_order and shape), and only in the plain forms of it a
// writer gives (ASCII, no escapes or comments, shape a tuple of unsigned
// decimal integers).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dnaspec {

struct NpyHeader {
    std::string descr;  // "<f4", "|S12"
    bool fortran_order = false;
    std::vector<std::uint64_t> shape;
    std::size_t data_offset = 0;  // where the data begins
};

// The most header bytes NumPy loads without being told the file is trusted.
inline constexpr std::size_t largest_npy_header = 10000;

// The header at the start of bytes (which need hold no more of the file than
// the header), or nothing where NumPy would refuse it or it is not in such a
// plain form.
std::optional<NpyHeader> parse_npy_header(std::string_view bytes);

}  // namespace dnaspec
