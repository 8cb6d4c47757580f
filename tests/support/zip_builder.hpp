#pragma once
// Builds zip archives of any layout a hostile or unusual writer could give,
// for the tests and the fuzz target of the matrix reader: members stored or
// deflated, sizes in Zip64 extra fields, data descriptors, further extra
// fields, and declared sizes, counts and lengths that lie.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dnaspec::testing {

struct ZipEntry {
    std::string name;
    std::string data;  // the member's bytes
    bool deflate = false;
    // Sizes and offset stated as 0xFFFFFFFF in the directory, their values
    // in a Zip64 extra field (of zip64_field_length bytes where given).
    // Only the first zip64_values of the three values are written.
    bool zip64 = false;
    std::optional<std::uint16_t> zip64_field_length;
    int zip64_values = 3;
    // Flag bit 3: the local header's sizes 0, a data descriptor after the data.
    bool descriptor = false;
    std::string extra;  // further extra-field bytes of the directory entry, as given
    std::optional<std::uint64_t> declared_size;  // in place of data's size, in the directory
    std::optional<std::uint32_t> crc;            // in place of data's CRC-32
    std::optional<std::uint16_t> flags;          // in place of the general-purpose flags
    std::optional<std::uint16_t> extra_length;   // in place of the extra field's length, in the directory
};

struct ZipLayout {
    bool zip64_end = false;  // a Zip64 end record and locator before the end record
    std::optional<std::uint64_t> declared_entries;
};

std::string build_zip(const std::vector<ZipEntry>& entries, const ZipLayout& layout = {});

// Raw deflate of bytes at zlib's level.
std::string deflate_raw(std::string_view bytes, int level = 6);

// A .npy file of version 1.0 as NumPy writes one: the dict, padded with
// spaces and a newline to a multiple of 64 bytes, then data.
std::string npy_file(std::string_view descr, const std::vector<std::uint64_t>& shape, std::string_view data);

// A .npy file with this header text as given (its length field its own) and data.
std::string npy_with_header(std::string_view header, std::string_view data, int major = 1);

}  // namespace dnaspec::testing
