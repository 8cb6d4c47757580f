#include "outputs/directory_locks.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "base/run_failure.hpp"

namespace dnaspec {

DirectoryLocks::~DirectoryLocks() {
    for (const Directory& directory : held_)
        if (directory.fd >= 0) ::close(directory.fd);  // closing the last descriptor releases its lock
}

void DirectoryLocks::cover(const std::vector<SetDirectory>& directories) {
    std::vector<Directory> wanted;
    for (const auto& [directory, name] : directories) {
        struct stat info {};
        if (::fstat(directory, &info) != 0) continue;
        const auto same = [&](const Directory& d) { return d.device == info.st_dev && d.inode == info.st_ino; };
        if (std::any_of(held_.begin(), held_.end(), same) || std::any_of(wanted.begin(), wanted.end(), same))
            continue;
        wanted.push_back(
            {info.st_dev, info.st_ino, ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), name});
    }
    if (wanted.empty()) return;
    // Waiting for a lock while holding one out of order could wait on a run
    // waiting on this one: every lock is let go, and all taken again in order.
    for (const Directory& directory : held_)
        if (directory.fd >= 0) ::flock(directory.fd, LOCK_UN);
    held_.insert(held_.end(), wanted.begin(), wanted.end());
    std::sort(held_.begin(), held_.end(), [](const Directory& a, const Directory& b) {
        return a.device != b.device ? a.device < b.device : a.inode < b.inode;
    });
    // A lock is asked for without blocking, again and again, until the
    // patience is spent: a holder that never lets go ends the commit.
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    for (const Directory& directory : held_) {
        if (directory.fd < 0) continue;
        auto pause = std::chrono::milliseconds(1);
        while (::flock(directory.fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) break;
            if (std::chrono::steady_clock::now() >= deadline) {
                for (const Directory& other : held_)
                    if (other.fd >= 0) ::flock(other.fd, LOCK_UN);
                fail(failure::DirectoryLocked{
                    directory.name, std::chrono::duration_cast<std::chrono::seconds>(patience_).count()});
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(2 * pause, std::chrono::milliseconds(50));
        }
    }
}

}  // namespace dnaspec
