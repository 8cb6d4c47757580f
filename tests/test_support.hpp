#pragma once
// Shared helpers of the tests: scratch directories and whole-file reads.

#include <filesystem>
#include <string>
#include <vector>

namespace dnaspec::testing {

// A fresh empty directory under the system's temporary directory, removed
// with everything in it when the object goes out of scope.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::string& contents);
std::vector<unsigned char> read_file(const std::filesystem::path& path);

}  // namespace dnaspec::testing
