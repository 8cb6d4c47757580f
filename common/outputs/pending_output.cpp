#include "outputs/pending_output.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

#include "outputs/cleanup_signals.hpp"

namespace dnaspec {
namespace {

std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

constexpr std::string_view temporary_marker = ".tmp-";
constexpr std::size_t temporary_random_letters = 6;

// Candidate attempt of a temporary name beside a target named base:
// ".<base>.tmp-XXXXXX", hidden, and telling whose it is, with as much of
// base as the longest name leaves room for. The process id and the clock
// make the candidates differ between processes; creation refuses a name
// already taken, and the caller tries the next one.
std::string temporary_name(const std::string& base, unsigned attempt) {
    constexpr std::string_view alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t bits = mix(static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                             static_cast<std::uint64_t>(attempt) << 48);
    constexpr std::size_t room = NAME_MAX - 1 - temporary_marker.size() - temporary_random_letters;
    std::string name = "." + base.substr(0, room) + std::string(temporary_marker);
    for (std::size_t i = 0; i < temporary_random_letters; ++i) {
        name += alphabet[bits % alphabet.size()];
        bits /= alphabet.size();
    }
    return name;
}

constexpr unsigned name_attempts = 100;
constexpr std::size_t write_buffer_bytes = 1 << 16;

// What is written is handed to the disk a few MiB at a time as it comes:
// sync_file_range starts the writeback and waits for none of it, so the
// fsync that completes the file finds most of it on its way already, and the
// disk works while the rest is still being written. Durability is the fsync's
// alone; where a filesystem refuses the hint nothing is lost.
constexpr std::size_t writeback_piece_bytes = std::size_t{8} << 20;

}  // namespace

PendingOutput::PendingOutput(const std::string& target, Temporaries temporaries) : target_(target) {
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string(".")
                                  : slash == 0               ? std::string("/")
                                                             : target.substr(0, slash);
    directory_name_ = directory;
    base_ = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base_.empty() || base_.size() > NAME_MAX) fail_open();
    buffer_.reserve(write_buffer_bytes);
    directory_.reset(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory_) fail_open();

    // An existing target the user may not write is kept, as opening it for
    // writing would refuse; replacing it by rename would not ask.
    struct stat existing {};
    const bool exists = ::fstatat(directory_.get(), base_.c_str(), &existing, 0) == 0;
    if (!exists && errno != ENOENT) fail_open();
    // A symlink is replaced by a file of the user's own: its target's
    // permissions are another file's, not this one's.
    struct stat name {};
    const bool symlink = exists && ::fstatat(directory_.get(), base_.c_str(), &name, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISLNK(name.st_mode);
    if (exists && (S_ISDIR(existing.st_mode) || ::faccessat(directory_.get(), base_.c_str(), W_OK, 0) != 0))
        fail_open();

    // Either kind is created with 0666, which the umask reduces as it would
    // a new target's.
    bool created = false;
    if (temporaries == Temporaries::unnamed_where_supported) {
        file_.reset(::openat(directory_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (file_) {
            // The file is named at commit through /proc; without /proc it
            // could never be, so the named kind serves instead.
            const std::string link = "/proc/self/fd/" + std::to_string(file_.get());
            created = ::access(link.c_str(), F_OK) == 0;
            if (!created) file_.reset();
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            fail_open();
        }
    }
    if (!created && !create_named()) fail_open();
    if (exists && !symlink && ::fchmod(file_.get(), existing.st_mode & 0777) != 0) {
        discard();
        fail_open();
    }
}

bool PendingOutput::create_named() {
    for (unsigned attempt = 0; attempt < name_attempts; ++attempt) {
        std::string name = temporary_name(base_, attempt);
        const CleanupSignalsHeld held;
        file_.reset(::openat(directory_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file_) {
            set_name(std::move(name));
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Records the temporary file's name and arms its slot; called with the
// cleanup signals held. Without a free slot the file is removed again.
void PendingOutput::set_name(std::string name) {
    slot_ = arm_cleanup_slot(directory_.get(), name);
    if (slot_ < 0) {
        ::unlinkat(directory_.get(), name.c_str(), 0);
        file_.reset();
        fail_open();
    }
    temporary_ = std::move(name);
}

void PendingOutput::write_out(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(file_.get(), bytes.data(), std::min(bytes.size(), writeback_piece_bytes));
        if (written < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            fail();
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        written_ += written;
        if (static_cast<std::size_t>(written_ - writeback_started_) >= writeback_piece_bytes) start_writeback();
    }
}

void PendingOutput::start_writeback() {
    ::sync_file_range(file_.get(), writeback_started_, written_ - writeback_started_, SYNC_FILE_RANGE_WRITE);
    writeback_started_ = written_;
}

void PendingOutput::write(std::span<const std::uint8_t> bytes) {
    if (failed_) fail();
    if (bytes.size() > buffer_.capacity() - buffer_.size()) {
        write_out(buffer_);
        buffer_.clear();
    }
    if (bytes.size() >= buffer_.capacity())
        write_out(bytes);
    else
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void PendingOutput::patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (failed_ || written_back_) fail();
    const auto in_file = static_cast<std::uint64_t>(written_);
    if (offset < in_file) {
        const auto head = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), in_file - offset));
        std::span<const std::uint8_t> part = bytes.first(head);
        auto at = static_cast<off_t>(offset);
        while (!part.empty()) {
            const ssize_t written = ::pwrite(file_.get(), part.data(), part.size(), at);
            if (written < 0) {
                if (errno == EINTR) continue;
                failed_ = true;
                fail();
            }
            part = part.subspan(static_cast<std::size_t>(written));
            at += written;
        }
        bytes = bytes.subspan(head);
        offset += head;
    }
    std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset - in_file));
}

void PendingOutput::write_back() {
    if (written_back_) return;
    if (failed_) fail();
    write_out(buffer_);
    // Files waiting to be put in place keep no buffer.
    buffer_ = {};
    // Only a start: the sync in complete() waits for the disk and reports
    // what it refused.
    start_writeback();
    written_back_ = true;
}

void PendingOutput::complete() {
    if (completed_) return;
    if (!written_back_) {
        if (failed_) fail();
        write_out(buffer_);
        buffer_ = {};
    }
    if (::fsync(file_.get()) != 0) fail();
    // A named file is complete once closed; an unnamed one stays open to be
    // named through its descriptor.
    if (!temporary_.empty() && !file_.close()) fail();
    completed_ = true;
}

void PendingOutput::name_temporary() {
    if (!temporary_.empty()) return;
    const std::string link = "/proc/self/fd/" + std::to_string(file_.get());
    for (unsigned attempt = 0; attempt < name_attempts; ++attempt) {
        std::string name = temporary_name(base_, attempt);
        const CleanupSignalsHeld held;
        if (::linkat(AT_FDCWD, link.c_str(), directory_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            set_name(std::move(name));
            if (!file_.close()) fail();
            return;
        }
        if (errno != EEXIST) fail_open();
    }
    fail_open();
}

void PendingOutput::rename_into_place() {
    if (::renameat(directory_.get(), temporary_.c_str(), directory_.get(), base_.c_str()) != 0) fail_open();
    free_cleanup_slot(slot_);
    slot_ = -1;
    temporary_.clear();
}

void PendingOutput::discard() noexcept {
    file_.reset();
    if (temporary_.empty()) return;
    ::unlinkat(directory_.get(), temporary_.c_str(), 0);
    free_cleanup_slot(slot_);
    slot_ = -1;
    temporary_.clear();
}

}  // namespace dnaspec
