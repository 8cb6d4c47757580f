// Reading holds no more than it keeps: each case reads, in a child process
// whose address space is limited to what it has plus 256 MiB, a file holding
// a line far longer than that (gigabytes of letters inflated from a small
// gzip file of many members, or a sparse file's gigabyte of NUL bytes), and
// must give its answer without running out of memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "base/run_failure.hpp"
#include "input/chosen_record.hpp"
#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t mib = std::uint64_t{1} << 20;
constexpr std::uint64_t gib = std::uint64_t{1} << 30;

// The child's address space now, from /proc/self/statm (its first field, in pages).
std::uint64_t address_space_now() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// body's text, run in a child whose address space may grow by 256 MiB only.
std::string within_256_mib_more(const std::function<std::string()>& body) {
    return testing::text_from_child([&] {
        const rlimit limit{address_space_now() + 256 * mib, address_space_now() + 256 * mib};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return std::string("setrlimit failed");
        return body();
    });
}

// A gzip file of the members' texts, the middle one repeated: a small file
// whose text is gigabytes long.
void write_repeated_gzip(const fs::path& path, const std::string& before, const std::string& repeated, int times,
                         const std::string& after) {
    testing::write_gzip(path.string() + ".before", {before});
    testing::write_gzip(path.string() + ".repeated", {repeated});
    testing::write_gzip(path.string() + ".after", {after});
    const std::vector<unsigned char> head = testing::read_file(path.string() + ".before");
    const std::vector<unsigned char> body = testing::read_file(path.string() + ".repeated");
    const std::vector<unsigned char> tail = testing::read_file(path.string() + ".after");
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    for (int i = 0; i < times; ++i)
        out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
}

// before, then hole NUL bytes that take no disk space, then after.
void write_sparse(const fs::path& path, const std::string& before, std::uint64_t hole, const std::string& after) {
    testing::write_file(path, before);
    fs::resize_file(path, before.size() + hole);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << after;
}

std::string chosen(const std::string& path, long long entry, std::size_t capacity = unlimited_capacity) {
    const SequenceRecord record = read_record(path, entry, capacity);
    return record.name + "=" + testing::as_letters(record.bases);
}

class BoundedReading : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing::address_sanitizer)
            GTEST_SKIP() << "an address-space limit cannot be combined with AddressSanitizer";
    }
    testing::ScratchDir dir;
};

const std::string sixteen_mib_of_a(16 * mib, 'A');

// 20 GiB of letters on one line, in a 20 MB file: refused as soon as the
// record passes the limit, with no more read or held.
TEST_F(BoundedReading, EndlessLineFailsAtTheBufferLimit) {
    const fs::path path = dir / "long.fa.gz";
    write_repeated_gzip(path, ">r\n", sixteen_mib_of_a, 1280, "\n");
    EXPECT_EQ(within_256_mib_more([&] { return chosen(path.string(), 1, 1000); }),
              "The record holds more than 1000 bases: raise sequence_buffer_bytes (line 7 of 'parameters1.txt').\n");
}

// The same through the program, under a limit of 512 MiB: the option's
// message, exit 1, nothing written.
TEST_F(BoundedReading, ProgramRefusesAnEndlessLineAtTheBuffer) {
    write_repeated_gzip(dir / "long.fa.gz", ">r\n", sixteen_mib_of_a, 1280, "\n");
    const testing::ProcessResult result =
        testing::run_program(testing::ft_program, {"--buffer", "1000", "-o", "out.png", "long.fa.gz", "64"}, dir.path(),
                             {.address_space_bytes = 512 * mib});
    EXPECT_EQ(result.out, "The record holds more than 1000 bases: raise --buffer.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_FALSE(fs::exists(dir / "out.png"));
}

// A record after a 1 GiB line is read without the line being held, chosen by
// number or by name.
TEST_F(BoundedReading, RecordAfterALongLineCostsOnlyItself) {
    const fs::path path = dir / "after.fa.gz";
    write_repeated_gzip(path, ">a\n", sixteen_mib_of_a, 64, "\n>b\nACGT\n");
    EXPECT_EQ(within_256_mib_more([&] { return chosen(path.string(), 2); }), "b=ACGT");
    EXPECT_EQ(within_256_mib_more([&] {
                  const SequenceRecord record = read_named_record(path.string(), "b", unlimited_capacity);
                  return record.name + "=" + testing::as_letters(record.bases);
              }),
              "b=ACGT");
}

struct SparseCase {
    const char* name;
    std::string before;
    std::string after;
    long long entry;
    std::string expected;
};

void PrintTo(const SparseCase& c, std::ostream* os) { *os << c.name; }

class SparseLines : public BoundedReading, public ::testing::WithParamInterface<SparseCase> {};

// 1 GiB of NUL bytes in one line of a plain file, wherever a line can be.
TEST_P(SparseLines, GigabytesOfOneLineAreNeverHeld) {
    const SparseCase& c = GetParam();
    const fs::path path = dir / "sparse.fa";
    write_sparse(path, c.before, gib, c.after);
    EXPECT_EQ(within_256_mib_more([&] {
                  try {
                      return chosen(path.string(), c.entry);
                  } catch (const RunFailure& failure) {
                      return testing::message_of(failure, path.string(), "FILE");
                  }
              }),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SparseLines,
    ::testing::Values(SparseCase{"BeforeTheFirstHeader", "", "\n>a\nAC\n", 1, "a=AC"},
                      SparseCase{"WithNoHeaderAtAll", "", "", 1, "Record 1 not found: 'FILE' holds 0 records.\n"},
                      SparseCase{"InASkippedRecord", ">a\n", "\n>b\nAC\n", 2, "b=AC"},
                      SparseCase{"InTheChosenRecord", ">a\nGG\n", "\nTT\n>b\nAC\n", 1, "a=GGTT"},
                      SparseCase{"AfterTheHeadersName", ">a ", "\nAC\n", 1, "a=AC"}),
    [](const ::testing::TestParamInfo<SparseCase>& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace dnaspec
