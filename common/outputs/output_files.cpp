#include "outputs/output_files.hpp"

#include <algorithm>

#include "base/parallel.hpp"
#include "outputs/cleanup_signals.hpp"
#include "outputs/pending_output.hpp"

namespace dnaspec {

PendingOutputs::PendingOutputs(Temporaries temporaries) : temporaries_(temporaries) {}

PendingOutputs::~PendingOutputs() = default;

PatchableSink& PendingOutputs::add(const std::string& target) {
    install_signal_handling();
    outputs_.push_back(std::make_unique<PendingOutput>(target, temporaries_));
    return *outputs_.back();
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
        std::vector<SetDirectory> directories;
        for (const auto& output : outputs_) directories.push_back({output->directory(), output->directory_name()});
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
