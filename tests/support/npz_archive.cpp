/*
 * Unpacks an .npz file, a zip of uncompressed .npy members, into arrays keyed by name. load_npz
 * passes the file's bytes to read_zip, which follows the central directory to each member and
 * checks its sizes and checksum, then parse_npy splits each member into type, shape and raw data.
 * The data stays as bytes until floats, doubles or int64s is called, and the caller picks the one
 * that matches descr.
 */
#include "npz_archive.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <zlib.h>

#include "test_support.hpp"

namespace dnaspec::testing {
namespace {

// Goes from the highest byte down: 0x2C 0x01 with width 2 gives 1, then 256 + 44 = 300. The cast
// keeps bytes above 127 from turning negative, and at() throws past the end.
std::uint64_t little(const std::string& bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

// Copies instead of casting the pointer, since the string's bytes need not be aligned for T. Bytes
// short of a whole value are dropped: 10 bytes give 2 floats.
template <class T>
std::vector<T> values_of(const std::string& data) {
    std::vector<T> out(data.size() / sizeof(T));
    std::memcpy(out.data(), data.data(), out.size() * sizeof(T));
    return out;
}

}  // namespace

std::vector<float> NpyArray::floats() const {
    EXPECT_EQ(descr, "<f4");
    return values_of<float>(data);
}
std::vector<double> NpyArray::doubles() const {
    EXPECT_EQ(descr, "<f8");
    return values_of<double>(data);
}
std::vector<long long> NpyArray::int64s() const {
    EXPECT_EQ(descr, "<i8");
    return values_of<long long>(data);
}

std::map<std::string, std::string> read_zip(const std::string& bytes) {
    std::map<std::string, std::string> members;
    // The end record comes after the members, so searching from the back avoids matching the same
    // four bytes inside earlier data.
    const std::size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos) {
        ADD_FAILURE() << "no end of central directory";
        return members;
    }
    const auto count = little(bytes, end + 10, 2);
    std::size_t at = little(bytes, end + 16, 4);
    for (std::uint64_t i = 0; i < count; ++i) {
        EXPECT_EQ(little(bytes, at, 4), 0x02014b50u);
        // Method 0 means the data is not compressed, so both sizes must agree and the bytes can be
        // cut out as they are.
        EXPECT_EQ(little(bytes, at + 10, 2), 0u) << "stored";
        const auto crc = static_cast<std::uint32_t>(little(bytes, at + 16, 4));
        const auto size = little(bytes, at + 20, 4);
        EXPECT_EQ(little(bytes, at + 24, 4), size);
        const auto name_length = little(bytes, at + 28, 2);
        const auto extra_length = little(bytes, at + 30, 2);
        const auto comment_length = little(bytes, at + 32, 2);
        const auto offset = little(bytes, at + 42, 4);
        const std::string name = bytes.substr(at + 46, name_length);
        // The local header names the same member with the same lengths.
        EXPECT_EQ(little(bytes, offset, 4), 0x04034b50u) << name;
        EXPECT_EQ(little(bytes, offset + 14, 4), crc) << name;
        EXPECT_EQ(little(bytes, offset + 18, 4), size) << name;
        const auto local_name = little(bytes, offset + 26, 2);
        const auto local_extra = little(bytes, offset + 28, 2);
        EXPECT_EQ(bytes.substr(offset + 30, local_name), name);
        // The data begins after the 30 fixed bytes, name and extra field of the local header. Its
        // own lengths are used because the extra field can differ from the one in the central
        // directory.
        const std::string data = bytes.substr(offset + 30 + local_name + local_extra, size);
        EXPECT_EQ(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()), crc) << name;
        members[name] = data;
        // A central entry is 46 fixed bytes plus three variable fields, so a 5-letter name with
        // nothing else moves on by 51.
        at += 46 + name_length + extra_length + comment_length;
    }
    return members;
}

NpyArray parse_npy(const std::string& bytes) {
    NpyArray array;
    // The length 8 is needed because the signature ends in a zero byte, at which a plain literal
    // would stop after 7.
    if (bytes.size() < 10 || bytes.compare(0, 8, std::string("\x93NUMPY\x01\x00", 8)) != 0) {
        ADD_FAILURE() << "not a version 1.0 .npy file";
        return array;
    }
    const std::size_t header_length = little(bytes, 8, 2);
    const std::string header = bytes.substr(10, header_length);
    EXPECT_EQ((10 + header_length) % 64, 0u);
    EXPECT_NE(header.find("'fortran_order': False"), std::string::npos) << header;
    const std::size_t descr = header.find("'descr': '");
    if (descr != std::string::npos) {
        const std::size_t from = descr + 10;
        array.descr = header.substr(from, header.find('\'', from) - from);
    }
    const std::size_t shape = header.find("'shape': (");
    if (shape == std::string::npos) {
        ADD_FAILURE() << header;
        return array;
    }
    // Starts just past the bracket. "(3, 4)" gives 3 and 4, "(5,)" gives one dimension, and "()"
    // gives none.
    std::size_t at = shape + 10;
    while (at < header.size() && header[at] != ')') {
        std::size_t used = 0;
        array.shape.push_back(std::stoull(header.substr(at), &used));
        at += used;
        while (at < header.size() && (header[at] == ',' || header[at] == ' ')) ++at;
    }
    array.data = bytes.substr(10 + header_length);
    return array;
}

std::map<std::string, NpyArray> load_npz(const std::filesystem::path& path) {
    const std::vector<unsigned char> file = read_file(path);
    std::map<std::string, NpyArray> arrays;
    for (const auto& [name, bytes] : read_zip(std::string(file.begin(), file.end()))) {
        EXPECT_TRUE(name.ends_with(".npy")) << name;
        // Dropping the 4 characters of the ending makes "x.npy" available as "x".
        arrays[name.substr(0, name.size() - 4)] = parse_npy(bytes);
    }
    return arrays;
}

}  // namespace dnaspec::testing
