// Longer than most: the commit of a run's files (temporaries, signals,
// locks, links and renames, syncs) is one protocol whose steps only hold
// together.

#include "outputs/output_files.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <span>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/parallel.hpp"
#include "base/run_failure.hpp"

namespace dnaspec {
namespace {

// Where the names of the named temporary files live while they exist. A
// signal handler can reach nothing but static storage, so this table is the
// one piece of mutable global state: PendingOutputs arms a slot when a named
// temporary file comes to be and frees it once the file is renamed or
// removed; the handler only reads it.
enum SlotState : int { slot_free, slot_claimed, slot_armed };

struct CleanupSlot {
    std::atomic<int> state{slot_free};
    int directory = -1;
    char name[NAME_MAX + 1] = {};
};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slot states");

// More than the files any run has pending at once: a group of records
// waiting to be put in place (32 records, up to three files each) and the
// shared track.
constexpr int cleanup_slot_count = 128;
CleanupSlot cleanup_table[cleanup_slot_count];

// Every signal whose default action ends the process, SIGKILL and SIGSTOP
// aside, which no handler can see; the real-time ones follow (their range is
// known only at run time). SIGXFSZ is not among them: it is ignored, so that
// a file-size limit is a write failure.
constexpr int fixed_cleanup_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
                                         SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM,
                                         SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGSYS};

// Signals the program's own faults raise: held off, they would end the run
// at once without the handler, so they are never held.
constexpr int fault_signals[] = {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

template <class Each>
void for_each_cleanup_signal(Each each) {
    for (const int s : fixed_cleanup_signals) each(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) each(s);
}

sigset_t cleanup_signal_set(bool with_faults) {
    sigset_t set;
    sigemptyset(&set);
    for_each_cleanup_signal([&](int s) { sigaddset(&set, s); });
    if (!with_faults)
        for (const int s : fault_signals) sigdelset(&set, s);
    return set;
}

// Async-signal-safe: unlinkat, signal and raise only. The signal is blocked
// while the handler runs, so the raised one is delivered, with the default
// action, as the handler returns: the run ends by the signal it received.
extern "C" void remove_temporaries_and_end(int signal_number) {
    for (CleanupSlot& slot : cleanup_table)
        if (slot.state.load() == slot_armed) ::unlinkat(slot.directory, slot.name, 0);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Idempotent, and cheap enough to run for every output: a handler stays
// installed once it is. Only a signal left to its default action gets one: a
// run started with a signal ignored (nohup) goes on ignoring it, and a
// handler someone else installed (a sanitizer's) stays in charge.
void install_signal_handling() {
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_end;
    action.sa_mask = cleanup_signal_set(true);
    for_each_cleanup_signal([&](int s) {
        struct sigaction previous {};
        if (sigaction(s, nullptr, &previous) == 0 && (previous.sa_flags & SA_SIGINFO) == 0 &&
            previous.sa_handler == SIG_DFL)
            sigaction(s, &action, nullptr);
    });
}

// Holds off the cleanup signals in this thread while a name and its slot
// change together, so the handler never sees one without the other, and
// while a set is renamed into place.
class CleanupSignalsHeld {
public:
    CleanupSignalsHeld() {
        const sigset_t held = cleanup_signal_set(false);
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~CleanupSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
    CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// The slot now naming directory/name for the handler, or -1 when all are taken.
int arm_slot(int directory, const std::string& name) {
    for (int i = 0; i < cleanup_slot_count; ++i) {
        CleanupSlot& slot = cleanup_table[i];
        int expected = slot_free;
        if (!slot.state.compare_exchange_strong(expected, slot_claimed)) continue;
        slot.directory = directory;
        name.copy(slot.name, name.size());
        slot.name[name.size()] = '\0';
        slot.state.store(slot_armed);
        return i;
    }
    return -1;
}

void free_slot(int slot) { cleanup_table[slot].state.store(slot_free); }

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes now, reporting whether the close succeeded.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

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

// One target and the temporary file that will replace it: unnamed (file
// open, no name until commit) or named (temporary_name armed in a slot).
class PendingOutput final : public PatchableSink {
public:
    PendingOutput(const std::string& target, Temporaries temporaries);
    ~PendingOutput() override { discard(); }

    using ByteSink::write;
    void write(std::span<const std::uint8_t> bytes) override;
    std::uint64_t size() const override { return static_cast<std::uint64_t>(written_) + buffer_.size(); }
    void patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    [[noreturn]] void fail() const override { dnaspec::fail(failure::OutputWrite{target_}); }

    void write_back();
    void complete();
    bool completed() const { return completed_; }
    void name_temporary();
    void rename_into_place();
    void discard() noexcept;
    int directory() const { return directory_.get(); }

private:
    [[noreturn]] void fail_open() const { dnaspec::fail(failure::OutputOpen{target_}); }
    void write_out(std::span<const std::uint8_t> bytes);
    void start_writeback();
    bool create_named();
    void set_name(std::string name);

    std::string target_;
    std::string base_;       // the target's name in directory_
    UniqueFd directory_;     // the target's directory (O_PATH)
    UniqueFd file_;          // the temporary file, until completed
    std::string temporary_;  // its name in directory_, once it has one
    int slot_ = -1;          // the cleanup slot naming it
    std::vector<std::uint8_t> buffer_;
    off_t written_ = 0;            // bytes written to the file
    off_t writeback_started_ = 0;  // of them, those handed to the disk
    bool failed_ = false;          // a write was refused: the file can never be complete
    bool written_back_ = false;    // all of it written and handed to the disk
    bool completed_ = false;       // written out and synced
};

PendingOutput::PendingOutput(const std::string& target, Temporaries temporaries) : target_(target) {
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string(".")
                                  : slash == 0               ? std::string("/")
                                                             : target.substr(0, slash);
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
    if (exists && ::fchmod(file_.get(), existing.st_mode & 0777) != 0) {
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
    slot_ = arm_slot(directory_.get(), name);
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

// Bytes still in the buffer are replaced there; those written out, in the
// file, where the writeback already started on them simply writes them again.
void PendingOutput::patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (failed_ || written_back_) fail();
    const auto in_file = static_cast<std::uint64_t>(written_);
    if (offset < in_file) {
        const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), in_file - offset));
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
    if (!bytes.empty())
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
    free_slot(slot_);
    slot_ = -1;
    temporary_.clear();
}

void PendingOutput::discard() noexcept {
    file_.reset();
    if (temporary_.empty()) return;
    ::unlinkat(directory_.get(), temporary_.c_str(), 0);
    free_slot(slot_);
    slot_ = -1;
    temporary_.clear();
}

PendingOutputs::PendingOutputs(Temporaries temporaries) : temporaries_(temporaries) {}

PendingOutputs::~PendingOutputs() = default;

PatchableSink& PendingOutputs::add(const std::string& target) {
    install_signal_handling();
    outputs_.push_back(std::make_unique<PendingOutput>(target, temporaries_));
    return *outputs_.back();
}

DirectoryLocks::~DirectoryLocks() {
    for (const Directory& directory : held_)
        if (directory.fd >= 0) ::close(directory.fd);  // closing the last descriptor releases its lock
}

void DirectoryLocks::cover(const std::vector<int>& directories) {
    std::vector<Directory> wanted;
    for (const int directory : directories) {
        struct stat info {};
        if (::fstat(directory, &info) != 0) continue;
        const auto same = [&](const Directory& d) { return d.device == info.st_dev && d.inode == info.st_ino; };
        if (std::any_of(held_.begin(), held_.end(), same) || std::any_of(wanted.begin(), wanted.end(), same))
            continue;
        wanted.push_back({info.st_dev, info.st_ino, ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)});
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
    for (const Directory& directory : held_)
        if (directory.fd >= 0)
            while (::flock(directory.fd, LOCK_EX) != 0 && errno == EINTR) {
            }
}

namespace {

// step on every output in turn; a failure removes all of them.
void each_or_none(std::vector<std::unique_ptr<PendingOutput>>& outputs, void (PendingOutput::*step)()) {
    try {
        for (const auto& output : outputs) (*output.*step)();
    } catch (...) {
        outputs.clear();
        throw;
    }
}

}  // namespace

void PendingOutputs::write_back() { each_or_none(outputs_, &PendingOutput::write_back); }

void PendingOutputs::complete() { each_or_none(outputs_, &PendingOutput::complete); }

void PendingOutputs::commit() {
    DirectoryLocks locks;
    commit(locks);
}

void PendingOutputs::commit(DirectoryLocks& locks) {
    try {
        // The slowest part, waiting for the disk, is done for every file at
        // once, unless complete() has done it already.
        if (std::any_of(outputs_.begin(), outputs_.end(), [](const auto& output) { return !output->completed(); }))
            parallel_for(static_cast<long long>(outputs_.size()), static_cast<unsigned>(outputs_.size()),
                         [&](long long begin, long long end, unsigned) {
                             for (long long i = begin; i < end; ++i) outputs_[static_cast<std::size_t>(i)]->complete();
                         });
        // Every member gets its name beside its target first, so that what
        // remains is renames alone, one after the other with nothing between.
        for (const auto& output : outputs_) output->name_temporary();
        std::vector<int> directories;
        for (const auto& output : outputs_) directories.push_back(output->directory());
        // Concurrent runs writing the same files put their sets in place one after the other.
        locks.cover(directories);
        // A signal arriving now waits until every file is in place.
        const CleanupSignalsHeld held;
        for (const auto& output : outputs_) output->rename_into_place();
    } catch (...) {
        outputs_.clear();
        throw;
    }
    outputs_.clear();
}

}  // namespace dnaspec
