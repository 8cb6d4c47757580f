#pragma once
// Reads back a .npz the programs wrote with nothing but this code and zlib's
// CRC: a zip archive of stored members, each a .npy array of version 1.0.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace dnaspec::testing {

// A .npy array: its dtype as NumPy names it, its shape and its data bytes.
struct NpyArray {
    std::string descr;
    std::vector<std::size_t> shape;
    std::string data;

    std::vector<float> floats() const;
    std::vector<double> doubles() const;
    std::vector<long long> int64s() const;
};

// The members of a zip archive by name, each checked against its CRC-32 and
// the central directory, failing the current test where they disagree.
std::map<std::string, std::string> read_zip(const std::string& bytes);

// A .npy file's header and data, failing the current test where the header
// is not NumPy's version 1.0 with the data at a multiple of 64 bytes.
NpyArray parse_npy(const std::string& bytes);

// Every member of an .npz file, by name less ".npy".
std::map<std::string, NpyArray> load_npz(const std::filesystem::path& path);

}  // namespace dnaspec::testing
