#include "base/thread_pool.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <new>
#include <string>
#include <system_error>

namespace dnaspec {
namespace {

unsigned hardware_threads() {
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware == 0 ? 1 : hardware;
}

// MemAvailable in bytes, or the largest size where the kernel does not say.
std::size_t available_memory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string name;
    unsigned long long kib = 0;
    std::string unit;
    // Reads triples of name, number and unit; a line without a unit puts the reading out of step
    // and soon ends the loop. The cap before multiplying by 1024 prevents overflow.
    while (meminfo >> name >> kib >> unit)
        if (name == "MemAvailable:")
            return static_cast<std::size_t>(std::min<unsigned long long>(kib, SIZE_MAX / 1024) * 1024);
    return SIZE_MAX;
}

// The address space the process may still take under RLIMIT_AS.
std::size_t address_space_left() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    if (!(statm >> pages)) return SIZE_MAX;
    const unsigned long long used = pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
    // At or over the limit the answer is 0, since the unsigned subtraction would wrap to a huge
    // size.
    return used >= limit.rlim_cur ? 0 : static_cast<std::size_t>(limit.rlim_cur - used);
}

// The address space a thread takes beside its working memory: its stack and
// the malloc arena the C library reserves for it.
std::size_t thread_reservation() {
    constexpr std::size_t arena = std::size_t{64} << 20;
    rlimit stack{};
    const bool finite = getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY;
    return arena + (finite ? static_cast<std::size_t>(stack.rlim_cur) : std::size_t{8} << 20);
}

}  // namespace

unsigned thread_cap() { return 4 * hardware_threads(); }

// With 8 hardware threads, a request of 0 gives 8 and a request of 100 gives 32.
unsigned thread_count(unsigned requested) {
    return requested == 0 ? hardware_threads() : std::min(requested, thread_cap());
}

unsigned threads_within_memory(unsigned threads, std::size_t bytes_per_thread) {
    if (threads <= 1 || bytes_per_thread == 0) return std::max(threads, 1U);
    const std::size_t by_memory = available_memory() / bytes_per_thread;
    const std::size_t space = address_space_left();
    const std::size_t by_space = space == SIZE_MAX ? SIZE_MAX : space / (bytes_per_thread + thread_reservation());
    // For 8 threads of 1 GiB each, 3.5 GiB available and no address space limit, by_memory is 3
    // and so is the result. The lower bound of 1 holds even when nothing fits.
    return static_cast<unsigned>(std::clamp<std::size_t>(std::min(by_memory, by_space), 1, threads));
}

bool within_memory(std::size_t bytes) { return bytes <= available_memory() && bytes <= address_space_left(); }

ThreadPool::ThreadPool(unsigned threads) : threads_(thread_count(threads)) {}

ThreadPool::~ThreadPool() {
    {
        // Set under the mutex so that a worker between testing its condition and falling asleep
        // cannot miss the wake-up.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    workers_.clear();  // joins them
}

void ThreadPool::start_workers(unsigned wanted) {
    while (workers_.size() < wanted) {
        try {
            workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            return;  // out of threads: go on with those started
        } catch (const std::bad_alloc&) {
            return;
        }
    }
}

void ThreadPool::run(long long chunks, const Chunk& chunk, unsigned participants) {
    if (chunks <= 0) return;
    const unsigned most = participants == 0 ? threads_ : std::min(participants, threads_);
    const auto limit = static_cast<unsigned>(std::min<long long>(most, chunks));
    // A run of one participant is the calling thread's alone and leaves
    // the pool free, so that its chunk (a long record of --all-records,
    // drawn alone) can run over every thread itself.
    if (limit <= 1) {
        for (long long c = 0; c < chunks; ++c) chunk(c, 0);
        return;
    }
    std::unique_lock busy(busy_, std::try_to_lock);
    if (!busy.owns_lock()) {
        for (long long c = 0; c < chunks; ++c) chunk(c, 0);
        return;
    }
    start_workers(limit - 1);
    std::unique_lock lock(mutex_);
    chunk_ = &chunk;
    chunks_ = chunks;
    next_ = 0;
    failed_chunk_ = -1;
    failure_ = nullptr;
    admitted_ = std::min(limit - 1, static_cast<unsigned>(workers_.size()));
    joined_ = 0;
    ++generation_;
    wake_.notify_all();
    take_chunks(lock, 0);
    // Every chunk has been handed out; wait for those still running.
    done_.wait(lock, [this] { return inside_ == 0; });
    chunk_ = nullptr;
    chunks_ = 0;
    admitted_ = 0;
    const std::exception_ptr failure = failure_;
    failure_ = nullptr;
    lock.unlock();
    if (failure) std::rethrow_exception(failure);
}

void ThreadPool::take_chunks(std::unique_lock<std::mutex>& lock, unsigned participant) {
    ++inside_;
    // After a failure only the chunks before it still run, so the failure
    // reported is always the lowest, whichever thread met it first.
    while (next_ < chunks_ && (failed_chunk_ < 0 || next_ < failed_chunk_)) {
        const long long c = next_++;
        const Chunk& chunk = *chunk_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            chunk(c, participant);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && (failed_chunk_ < 0 || c < failed_chunk_)) {
            failed_chunk_ = c;
            failure_ = failure;
        }
    }
    if (--inside_ == 0) done_.notify_all();
}

void ThreadPool::work() {
    unsigned long long seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || (generation_ != seen && joined_ < admitted_); });
        if (stopping_) return;
        // Remembering the generation keeps a worker that has run out of chunks from joining the
        // same run twice.
        seen = generation_;
        take_chunks(lock, ++joined_);
    }
}

}  // namespace dnaspec
