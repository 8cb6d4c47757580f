#pragma once
// An output must never replace what the run reads, nor another of its own
// outputs: each would be lost as the set is put in place. Files are the same
// where their device and inode are; a path that names no file yet is
// compared by where it resolves to.

#include <string>
#include <sys/types.h>
#include <vector>

namespace dnaspec {

// A path of the run, and how the user named it in messages: "-o",
// "--track", "the sequence file", "the parameter file".
struct RunPath {
    std::string path;
    std::string role;
};

// An input as it is now: the file it names (through symbolic links) and its
// own directory entry; or, where there is none (an index not made yet), where
// its path resolves to, so that no output takes its name.
struct InputFile {
    RunPath named;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    dev_t entry_device = 0;
    ino_t entry_inode = 0;
    std::string resolved;
};

std::vector<InputFile> identify_inputs(const std::vector<RunPath>& inputs);

// Throws the Option failure naming the first output that is one of inputs
// or names the same file as an earlier output.
void refuse_output_clashes(const std::vector<InputFile>& inputs, const std::vector<RunPath>& outputs);

}  // namespace dnaspec
