#pragma once
// One output's temporary file, written beside its target and renamed over it
// when its set is committed (output_files.hpp): unnamed where the filesystem
// offers it (O_TMPFILE, named at commit through /proc), else a hidden named
// one, ".<target name>.tmp-XXXXXX", armed in a cleanup slot
// (cleanup_signals.hpp) for as long as it exists.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

#include "base/run_failure.hpp"
#include "outputs/byte_sink.hpp"
#include "outputs/output_files.hpp"

namespace dnaspec {

// A descriptor, closed when it goes.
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

// One target and the temporary file that will replace it: unnamed (file
// open, no name until commit) or named (temporary_name armed in a slot).
class PendingOutput final : public PatchableSink {
public:
    PendingOutput(const std::string& target, Temporaries temporaries);
    ~PendingOutput() override { discard(); }

    using ByteSink::write;
    void write(std::span<const std::uint8_t> bytes) override;
    std::uint64_t size() const override { return static_cast<std::uint64_t>(written_) + buffer_.size(); }
    // Until write_back: bytes still buffered are replaced there, those
    // written out in the file.
    void patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    [[noreturn]] void fail() const override { dnaspec::fail(failure::OutputWrite{target_}); }

    void write_back();
    void complete();
    bool completed() const { return completed_; }
    void name_temporary();
    void rename_into_place();
    void discard() noexcept;
    int directory() const { return directory_.get(); }
    const std::string& directory_name() const { return directory_name_; }

private:
    [[noreturn]] void fail_open() const { dnaspec::fail(failure::OutputOpen{target_}); }
    void write_out(std::span<const std::uint8_t> bytes);
    void start_writeback();
    bool create_named();
    void set_name(std::string name);

    std::string target_;
    std::string base_;       // the target's name in directory_
    std::string directory_name_;  // directory_ as the target names it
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

}  // namespace dnaspec
