#pragma once
// One set of worker threads for a whole process. Workers start only when
// work first has chunks for them, never more than the work's chunks, the
// pool's size or thread_cap(), and stay until the pool ends, so a run of many
// records starts its threads once. Chunks are handed out one at a time to
// whichever participant is free (the calling thread takes part too), so a
// slow chunk holds up only itself. Callers keep their results independent of
// which participant runs which chunk.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dnaspec {

// The most threads a pool uses: a small multiple of the hardware threads,
// whatever was asked for.
unsigned thread_cap();

// requested threads (0: every hardware thread), at most thread_cap().
unsigned thread_count(unsigned requested);

// How many of threads can each have bytes_per_thread of working memory
// within what the machine has available now (MemAvailable) and the address
// space the process may still take (RLIMIT_AS): at least 1, at most threads.
unsigned threads_within_memory(unsigned threads, std::size_t bytes_per_thread);

// Whether bytes of working memory fit within what the machine has available
// now and the address space the process may still take: the bound that
// threads_within_memory applies to each thread.
bool within_memory(std::size_t bytes);

class ThreadPool {
public:
    // Up to thread_count(threads) participants, the calling thread among them.
    explicit ThreadPool(unsigned threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The participants a run may have.
    unsigned threads() const { return threads_; }

    // Runs chunk(c, participant) for c = 0 .. chunks - 1 over at most
    // participants threads (0: threads()), each numbered from 0 (the calling
    // thread) up, so that a participant can keep its scratch space from chunk
    // to chunk; returns when every chunk has ended; a
    // failure is rethrown then, the lowest failed chunk's. Where a worker
    // cannot be started the run goes on with those it has, down to the
    // calling thread alone. A call made while the pool is busy (from inside a
    // chunk of a run of several participants, or from another thread) runs
    // its chunks on the calling thread, in order. A run of one participant
    // runs on the calling thread without keeping the pool busy: a run inside
    // its chunk has every thread.
    using Chunk = std::function<void(long long, unsigned)>;
    void run(long long chunks, const Chunk& chunk, unsigned participants = 0);

private:
    void work();
    void take_chunks(std::unique_lock<std::mutex>& lock, unsigned participant);
    void start_workers(unsigned wanted);

    unsigned threads_;
    std::mutex busy_;  // held by the run in progress
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::jthread> workers_;
    bool stopping_ = false;
    // The run in progress, guarded by mutex_.
    const Chunk* chunk_ = nullptr;
    unsigned long long generation_ = 0;
    unsigned admitted_ = 0;  // workers that may join the run
    unsigned joined_ = 0;    // workers that have joined it
    unsigned inside_ = 0;    // participants running chunks now
    long long next_ = 0;
    long long chunks_ = 0;
    long long failed_chunk_ = -1;
    std::exception_ptr failure_;
};

// body(begin, end, participant) over 0 .. count - 1 in chunks of chunk_size
// indices, over at most participants threads (0: the pool's).
template <class Body>
void for_chunks(ThreadPool& pool, long long count, long long chunk_size, Body body, unsigned participants = 0) {
    if (count <= 0) return;
    const long long size = chunk_size < 1 ? 1 : chunk_size;
    const long long chunks = (count + size - 1) / size;
    pool.run(
        chunks,
        [&](long long c, unsigned participant) {
            const long long begin = c * size;
            body(begin, begin + size < count ? begin + size : count, participant);
        },
        participants);
}

}  // namespace dnaspec
