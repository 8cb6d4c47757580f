#include "outputs/output_clash.hpp"

#include <filesystem>
#include <sys/stat.h>

#include "base/run_failure.hpp"

namespace dnaspec {
namespace {

// What an output replaces: its directory entry itself (a symbolic link is
// replaced, not followed), or, where there is none yet, where it resolves to;
// and the file a symbolic link there names, which an input read through it
// would no longer find.
struct OutputEntry {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    dev_t named_device = 0;
    ino_t named_inode = 0;
    std::string resolved;
};

// Where a path that names no file would be created: its directory's real
// path and its name, or, where the directory is missing too, the path made
// absolute and normal.
std::string resolved_path(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return path;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return (error ? absolute : resolved).lexically_normal().string();
}

OutputEntry entry_of(const std::string& path) {
    OutputEntry entry;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        entry.exists = true;
        entry.device = entry.named_device = info.st_dev;
        entry.inode = entry.named_inode = info.st_ino;
        if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) == 0) {
            entry.named_device = info.st_dev;
            entry.named_inode = info.st_ino;
        }
        return entry;
    }
    entry.resolved = resolved_path(path);
    return entry;
}

bool same(const OutputEntry& a, const OutputEntry& b) {
    if (a.exists != b.exists) return false;
    return a.exists ? a.device == b.device && a.inode == b.inode : a.resolved == b.resolved;
}

std::string named(const RunPath& path) { return path.role + " '" + path.path + "'"; }

}  // namespace

std::vector<InputFile> identify_inputs(const std::vector<RunPath>& inputs) {
    std::vector<InputFile> files;
    for (const RunPath& input : inputs) {
        InputFile file;
        file.named = input;
        struct stat target {};
        struct stat entry {};
        if (::stat(input.path.c_str(), &target) == 0 && ::lstat(input.path.c_str(), &entry) == 0) {
            file.exists = true;
            file.device = target.st_dev;
            file.inode = target.st_ino;
            file.entry_device = entry.st_dev;
            file.entry_inode = entry.st_ino;
        } else {
            file.resolved = resolved_path(input.path);
        }
        files.push_back(std::move(file));
    }
    return files;
}

void refuse_output_clashes(const std::vector<InputFile>& inputs, const std::vector<RunPath>& outputs) {
    std::vector<OutputEntry> entries;
    for (const RunPath& output : outputs) {
        const OutputEntry entry = entry_of(output.path);
        for (const InputFile& input : inputs) {
            if (entry.exists != input.exists) continue;
            if (entry.exists ? (entry.device == input.device && entry.inode == input.inode) ||
                                   (entry.device == input.entry_device && entry.inode == input.entry_inode) ||
                                   (entry.named_device == input.device && entry.named_inode == input.inode)
                             : entry.resolved == input.resolved)
                fail_option(named(output) + (input.exists ? " would replace " : " would be read as ") +
                            named(input.named));
        }
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (same(entries[i], entry))
                fail_option(named(outputs[i]) + " and " + named(output) + " name the same file");
        entries.push_back(entry);
    }
}

}  // namespace dnaspec
