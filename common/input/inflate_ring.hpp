#pragma once
// Inflating a regular file runs ahead of the reading, on a thread of its
// own: scanning takes about half as long as inflating, so reading a gzip file
// costs little more than inflating it, so long as the inflater never waits
// and is seldom interrupted. The blocks go round a ring of eight (4 MiB),
// deep enough that a reader held up for a few milliseconds does not stop the
// inflater. The reader, the faster of the two, once it has caught up sleeps
// until half the ring is ready, and each thread wakes the other only when
// that one sleeps and what it waits for has come: every wake-up costs the
// waker a system call, and on a busy machine the woken thread may be put on
// the inflater's core, where the two take turns instead of running side by
// side.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "input/gzip_stream.hpp"

namespace dnaspec {

class InflateRing {
public:
    // The ring of stream's text, its blocks untouched until filled (a short
    // file costs the pages it inflates to); nothing is inflated until start().
    explicit InflateRing(GzipStream& stream);
    ~InflateRing();  // stops the inflating thread and waits for it
    InflateRing(const InflateRing&) = delete;
    InflateRing& operator=(const InflateRing&) = delete;

    // Starts the inflating thread; false where no thread can be started.
    bool start();

    // The next block inflated ahead, the one held before given back: its
    // bytes, 0 at the end of the text, -1 when the stream failed. The block
    // has block_slack readable bytes after it (text_input.hpp).
    long take(const char*& data);

private:
    static constexpr int ring = 8;
    static constexpr int batch = ring / 2;

    void inflate_ahead();

    GzipStream& stream_;
    std::array<std::unique_ptr<char[]>, ring> blocks_;
    std::array<std::size_t, ring> sizes_{};
    int next_fill_ = 0;
    int next_read_ = 0;
    int ready_ = 0;       // filled blocks the reader has not taken
    bool held_ = false;   // the reader holds the block before next_read_
    bool ended_ = false;  // no block will follow the ready ones
    bool damaged_ = false;
    bool stop_ = false;
    bool reader_waits_ = false;    // the reader sleeps until batch blocks are ready or the end
    bool inflater_waits_ = false;  // the inflater sleeps until a block is free
    std::mutex lock_;
    std::condition_variable for_reader_;
    std::condition_variable for_inflater_;
    std::thread worker_;
};

}  // namespace dnaspec
