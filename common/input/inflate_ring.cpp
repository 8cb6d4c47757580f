/*
 * Passes inflated text from a worker thread to one reader through a ring of blocks. The worker
 * fills the slot at next_fill_ and the reader takes the one at next_read_, with counts and flags
 * guarded by lock_ while the inflating itself runs unlocked. A block stays the reader's until its
 * next take, which makes the earlier pointer invalid.
 */
#include "input/inflate_ring.hpp"

#include <system_error>

#include "input/text_input.hpp"

namespace dnaspec {
namespace {

constexpr std::size_t ahead_bytes = inflated_block_bytes;

}  // namespace

InflateRing::InflateRing(GzipStream& stream) : stream_(stream) {
    for (auto& block : blocks_) block = std::make_unique_for_overwrite<char[]>(ahead_bytes + block_slack);
}

InflateRing::~InflateRing() {
    if (!worker_.joinable()) return;
    {
        const std::lock_guard guard(lock_);
        stop_ = true;
    }
    for_inflater_.notify_all();
    worker_.join();
}

bool InflateRing::start() {
    try {
        worker_ = std::thread([this] { inflate_ahead(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

// The inflating thread: fills free blocks of the ring until the text
// ends, the stream fails, or the reader stops it.
void InflateRing::inflate_ahead() {
    for (;;) {
        int slot = 0;
        {
            std::unique_lock guard(lock_);
            inflater_waits_ = true;
            // The held block counts as occupied: with 7 ready and 1 held the worker sleeps, since
            // the next slot is the one still being read.
            for_inflater_.wait(guard, [&] { return stop_ || ready_ + (held_ ? 1 : 0) < ring; });
            inflater_waits_ = false;
            if (stop_) return;
            slot = next_fill_;
        }
        // No lock is needed here, as this slot is neither ready nor held.
        const long got = stream_.inflate_into(blocks_[static_cast<std::size_t>(slot)].get(), ahead_bytes, ahead_bytes);
        bool wake = false;
        {
            const std::lock_guard guard(lock_);
            if (got > 0) {
                sizes_[static_cast<std::size_t>(slot)] = static_cast<std::size_t>(got);
                next_fill_ = (slot + 1) % ring;
                ++ready_;
            }
            damaged_ = got < 0;
            ended_ = got <= 0 || stream_.inflated_all();
            wake = reader_waits_ && (ended_ || ready_ >= batch);
        }
        if (wake) for_reader_.notify_one();
        // Read without the lock because only this thread writes ended_.
        if (ended_) return;
    }
}

long InflateRing::take(const char*& data) {
    std::unique_lock guard(lock_);
    if (held_) {
        held_ = false;
        if (inflater_waits_) for_inflater_.notify_one();
    }
    if (ready_ == 0 && !ended_) {
        reader_waits_ = true;
        // Nothing is held here, so all 8 slots are free and the worker can reach the 4 awaited.
        for_reader_.wait(guard, [&] { return ready_ >= batch || ended_; });
        reader_waits_ = false;
    }
    // Blocks filled before a failure are handed out first; only then does -1 follow.
    if (ready_ == 0) return damaged_ ? -1 : 0;
    const auto slot = static_cast<std::size_t>(next_read_);
    data = blocks_[slot].get();
    next_read_ = (next_read_ + 1) % ring;
    --ready_;
    held_ = true;
    return static_cast<long>(sizes_[slot]);
}

}  // namespace dnaspec
