#pragma once
// The locks that put concurrent runs' sets of files in place one set after
// the other (output_files.hpp).

#include <vector>

namespace dnaspec {

class PendingOutputs;

// Exclusive advisory locks (flock) on the directories sets are renamed
// into, held from one commit to the next until destroyed, so that a run
// putting many sets in place one after another (a file's records) takes each
// directory's lock once. Two holders never wait for each other both at once:
// every directory is locked in one order (device, then inode), and a set
// needing a directory not yet held first lets go of all of them. A directory
// this process may not open for reading is not locked: its renames go ahead
// unordered.
class DirectoryLocks {
public:
    DirectoryLocks() = default;
    ~DirectoryLocks();  // lets go of every lock
    DirectoryLocks(const DirectoryLocks&) = delete;
    DirectoryLocks& operator=(const DirectoryLocks&) = delete;

private:
    friend class PendingOutputs;
    // Holds the locks of directories (descriptors of them) as well as, or in
    // place of, those held.
    void cover(const std::vector<int>& directories);

    struct Directory {
        unsigned long long device;
        unsigned long long inode;
        int fd;  // open for reading and locked, or -1: not locked
    };
    std::vector<Directory> held_;
};

}  // namespace dnaspec
