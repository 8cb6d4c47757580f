#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/thread_pool.hpp"

namespace dnaspec {
namespace {

struct PoolCase {
    unsigned threads;
    long long chunks;
    unsigned participants;
};

void PrintTo(const PoolCase& c, std::ostream* os) {
    *os << c.threads << " threads, " << c.chunks << " chunks, at most " << c.participants << " participants";
}

class PoolRuns : public ::testing::TestWithParam<PoolCase> {};

// Every chunk runs once, whoever takes it, and never on more participants
// than the run allows; the same pool serves run after run.
TEST_P(PoolRuns, EveryChunkOnceOnAllowedParticipants) {
    const PoolCase& c = GetParam();
    ThreadPool pool(c.threads);
    const unsigned allowed = c.participants == 0 ? pool.threads() : std::min(c.participants, pool.threads());
    for (int round = 0; round < 3; ++round) {
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(c.chunks));
        std::mutex mutex;
        std::set<unsigned> participants;
        std::set<std::thread::id> threads;
        pool.run(
            c.chunks,
            [&](long long chunk, unsigned participant) {
                ++runs[static_cast<std::size_t>(chunk)];
                const std::lock_guard lock(mutex);
                participants.insert(participant);
                threads.insert(std::this_thread::get_id());
            },
            c.participants);
        for (long long i = 0; i < c.chunks; ++i) ASSERT_EQ(runs[static_cast<std::size_t>(i)], 1) << "chunk " << i;
        if (c.chunks == 0) continue;
        EXPECT_LE(threads.size(), std::min<std::size_t>(allowed, static_cast<std::size_t>(c.chunks)));
        EXPECT_EQ(threads.size(), participants.size());
        EXPECT_LT(*participants.rbegin(), allowed);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PoolRuns,
                         ::testing::Values(PoolCase{1, 100, 0}, PoolCase{4, 0, 0}, PoolCase{4, 1, 0}, PoolCase{4, 3, 0},
                                           PoolCase{8, 1000, 0}, PoolCase{8, 1000, 2}, PoolCase{0, 5000, 0},
                                           PoolCase{3, 7, 1}));

// The failure of the lowest failing chunk comes back, whichever thread met
// its failure first, and the pool goes on serving runs afterwards.
TEST(ThreadPool, TheLowestFailingChunksFailureIsRethrown) {
    ThreadPool pool(8);
    for (int round = 0; round < 20; ++round) {
        try {
            pool.run(200, [](long long chunk, unsigned) {
                if (chunk == 150 || chunk == 37 || chunk == 199) throw std::runtime_error(std::to_string(chunk));
            });
            FAIL() << "no failure came back";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "37");
        }
    }
    std::atomic<long long> sum = 0;
    pool.run(100, [&](long long chunk, unsigned) { sum += chunk; });
    EXPECT_EQ(sum, 4950);
}

// A run from inside a chunk (a record drawn on one thread of a pool that
// draws several) runs its chunks in order on that thread.
TEST(ThreadPool, ARunInsideAChunkRunsOnItsThread) {
    ThreadPool pool(4);
    std::vector<std::vector<long long>> inner(16);
    pool.run(16, [&](long long outer, unsigned) {
        const std::thread::id self = std::this_thread::get_id();
        pool.run(5, [&](long long c, unsigned participant) {
            EXPECT_EQ(std::this_thread::get_id(), self);
            EXPECT_EQ(participant, 0U);
            inner[static_cast<std::size_t>(outer)].push_back(c);
        });
    });
    for (const std::vector<long long>& chunks : inner) EXPECT_EQ(chunks, (std::vector<long long>{0, 1, 2, 3, 4}));
}

// A run of one chunk (one record drawn alone) leaves the pool to the run
// inside it, which then has more than the calling thread.
TEST(ThreadPool, ARunInsideASingleChunkHasEveryThread) {
    ThreadPool pool(4);
    std::mutex guard;
    std::set<std::thread::id> threads;
    pool.run(1, [&](long long, unsigned) {
        pool.run(64, [&](long long, unsigned) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const std::lock_guard lock(guard);
            threads.insert(std::this_thread::get_id());
        });
    });
    EXPECT_GT(threads.size(), 1U);
}

TEST(ThreadPool, ChunksCoverTheRangeInOrderOfTheirStarts) {
    ThreadPool pool(6);
    std::vector<std::atomic<int>> seen(1001);
    for_chunks(pool, 1001, 64, [&](long long begin, long long end, unsigned) {
        EXPECT_EQ(begin % 64, 0);
        EXPECT_LE(end - begin, 64);
        for (long long i = begin; i < end; ++i) ++seen[static_cast<std::size_t>(i)];
    });
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], 1) << i;
}

// A thread count far beyond the machine is taken as the cap, and no pool
// holds anything for threads it has not started.
TEST(ThreadCount, AskingBeyondTheCapGivesTheCap) {
    EXPECT_GE(thread_count(0), 1U);
    EXPECT_LE(thread_count(0), thread_cap());
    EXPECT_EQ(thread_count(1), 1U);
    EXPECT_EQ(thread_count(2147483647U), thread_cap());
    EXPECT_EQ(thread_count(4294967295U), thread_cap());
    EXPECT_EQ(ThreadPool(500000000).threads(), thread_cap());
}

TEST(ThreadsWithinMemory, NoMoreThreadsThanTheMemoryHolds) {
    EXPECT_EQ(threads_within_memory(8, 1), 8U);
    EXPECT_EQ(threads_within_memory(8, 0), 8U);
    EXPECT_EQ(threads_within_memory(0, 1), 1U);
    // Working memory beyond any machine: one thread, never none.
    EXPECT_EQ(threads_within_memory(8, SIZE_MAX / 2), 1U);
    EXPECT_EQ(threads_within_memory(thread_cap(), std::size_t{1} << 50), 1U);
}

}  // namespace
}  // namespace dnaspec
