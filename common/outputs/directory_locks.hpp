#pragma once
// The locks that put concurrent runs' sets of files in place one set after
// the other (output_files.hpp).

#include <chrono>
#include <string>
#include <vector>

namespace dnaspec {

class PendingOutputs;

// How long a commit waits for a directory lock another process holds (any
// reader of a shared directory can hold one) before it gives up.
inline constexpr std::chrono::milliseconds directory_lock_patience = std::chrono::seconds(30);

// A directory a set is renamed into: a descriptor of it, and its name as the
// user gave it, for the message when its lock cannot be had.
struct SetDirectory {
    int fd;
    std::string name;
};

// Exclusive advisory locks (flock) on the directories sets are renamed
// into, held from one commit to the next until destroyed, so that a run
// putting many sets in place one after another (a file's records) takes each
// directory's lock once. Two holders never wait for each other both at once:
// every directory is locked in one order (device, then inode), and a set
// needing a directory not yet held first lets go of all of them. A directory
// this process may not open for reading is not locked: its renames go ahead
// unordered. A lock another process holds is waited for at most patience:
// then every lock is let go and the DirectoryLocked failure, naming the
// directory, is thrown.
class DirectoryLocks {
public:
    explicit DirectoryLocks(std::chrono::milliseconds patience = directory_lock_patience) : patience_(patience) {}
    ~DirectoryLocks();  // lets go of every lock
    DirectoryLocks(const DirectoryLocks&) = delete;
    DirectoryLocks& operator=(const DirectoryLocks&) = delete;

private:
    friend class PendingOutputs;
    // Holds the locks of directories (descriptors of them) as well as, or in
    // place of, those held.
    void cover(const std::vector<SetDirectory>& directories);

    struct Directory {
        unsigned long long device;
        unsigned long long inode;
        int fd;  // open for reading and locked, or -1: not locked
        std::string name;
    };
    std::chrono::milliseconds patience_;
    std::vector<Directory> held_;
};

}  // namespace dnaspec
