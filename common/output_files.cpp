/*
 * Carries out the all-or-nothing output with mkstemp, fsync and rename. PendingOutput::write only
 * notes a failure, and complete reports it. commit runs completion and renaming as two separate
 * passes, so a file that cannot be completed stops the run before the first rename. The destructor
 * deletes a temporary file whose rename did not happen.
 */
#include "common/output_files.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/run_failure.hpp"

namespace dnaspec {

// One target's temporary file, beside it, renamed into place on commit.
class PendingOutput final : public ByteSink {
public:
    explicit PendingOutput(std::string target) : target_(std::move(target)) {
        // An existing file the user may not write is kept, as opening it for
        // writing would refuse; replacing it by rename would not ask.
        if (::access(target_.c_str(), F_OK) == 0 && ::access(target_.c_str(), W_OK) != 0)
            fail(failure::OutputOpen{target_});
        const std::size_t slash = target_.rfind('/');
        // The same directory means the same file system, which rename needs. For "out/a.png" the
        // template is "out/.spectrogram-XXXXXX", and mkstemp overwrites the X's in place.
        temporary_ = (slash == std::string::npos ? std::string() : target_.substr(0, slash + 1)) + ".spectrogram-XXXXXX";
        fd_ = ::mkstemp(temporary_.data());
        if (fd_ < 0) fail(failure::OutputOpen{target_});
        // umask can only be read by setting it, so it is put back at once. mkstemp creates files
        // as 0600; with a mask of 022 this one becomes 0644, like an ordinary new file.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
    }
    ~PendingOutput() override {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(temporary_.c_str());
    }

    using ByteSink::write;
    void write(std::span<const std::uint8_t> bytes) override {
        const std::uint8_t* data = bytes.data();
        std::size_t size = bytes.size();
        while (ok_ && size > 0) {
            const ssize_t written = ::write(fd_, data, size);
            if (written < 0) {
                if (errno == EINTR) continue;
                // Once cleared, later writes do nothing.
                ok_ = false;
                break;
            }
            // write may take fewer bytes than asked, so the rest goes round again.
            data += written;
            size -= static_cast<std::size_t>(written);
        }
    }

    void complete() {
        bool ok = ok_ && ::fsync(fd_) == 0;
        // Closes even after a failed fsync; fd_ = -1 then keeps the destructor from closing twice.
        ok = ::close(fd_) == 0 && ok;
        fd_ = -1;
        if (!ok) fail(failure::OutputWrite{target_});
    }

    void rename_into_place() {
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) fail(failure::OutputOpen{target_});
        committed_ = true;
    }

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool ok_ = true;
    bool committed_ = false;
};

PendingOutputs::PendingOutputs() = default;
PendingOutputs::~PendingOutputs() = default;

ByteSink& PendingOutputs::add(const std::string& target) {
    outputs_.push_back(std::make_unique<PendingOutput>(target));
    return *outputs_.back();
}

void PendingOutputs::commit() {
    for (const auto& output : outputs_) output->complete();
    for (const auto& output : outputs_) output->rename_into_place();
}

}  // namespace dnaspec
