#pragma once
// Splits the indices 0 .. count - 1 into contiguous blocks, one per thread,
// and runs body(begin, end, block) on each, over a pool of its own. The split
// depends only on count and threads (at most thread_count(threads) blocks);
// callers keep their results independent of it. A failure in any block is
// rethrown once the blocks have ended (the lowest block's). Where a worker
// thread cannot be started, the run goes on with the threads it got.

#include <algorithm>

#include "base/thread_pool.hpp"

namespace dnaspec {

template <class Body>
void parallel_for(long long count, unsigned threads, Body body) {
    const long long blocks = std::max<long long>(1, std::min<long long>(thread_count(threads), count));
    ThreadPool pool(static_cast<unsigned>(blocks));
    pool.run(blocks, [&](long long b, unsigned) {
        body(count * b / blocks, count * (b + 1) / blocks, static_cast<unsigned>(b));
    });
}

}  // namespace dnaspec
