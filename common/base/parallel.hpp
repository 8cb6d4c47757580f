#pragma once
// Splits the indices 0 .. count - 1 into contiguous blocks, one per thread,
// and runs body(begin, end, block) on each. The split depends only on count
// and threads; callers keep their results independent of it. A failure in
// any block is rethrown once all blocks have ended (the lowest block's first).
// Where a worker thread cannot be started, the calling thread runs that
// block itself, so a run goes on with the threads it got, down to none.

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace dnaspec {

inline unsigned thread_count(unsigned requested) {
    if (requested != 0) return requested;
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware == 0 ? 1 : hardware;
}

template <class Body>
void parallel_for(long long count, unsigned threads, Body body) {
    const long long blocks = std::max<long long>(1, std::min<long long>(thread_count(threads), count));
    if (blocks == 1) {
        body(0LL, count, 0U);
        return;
    }
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(blocks));
    const auto run_block = [&](long long b) {
        try {
            body(count * b / blocks, count * (b + 1) / blocks, static_cast<unsigned>(b));
        } catch (...) {
            failures[static_cast<std::size_t>(b)] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> workers;
        std::vector<long long> unstarted;
        unstarted.reserve(static_cast<std::size_t>(blocks));
        for (long long b = 1; b < blocks; ++b) {
            try {
                workers.emplace_back(run_block, b);
            } catch (const std::system_error&) {
                unstarted.push_back(b);
            } catch (const std::bad_alloc&) {
                unstarted.push_back(b);
            }
        }
        run_block(0);
        for (const long long b : unstarted) run_block(b);
    }
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace dnaspec
