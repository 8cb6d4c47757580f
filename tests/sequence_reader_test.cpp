/*
 * Writes small sequence files to a scratch directory, runs read_sequence on them and compares the
 * stored codes, the returned count or the failure message with what is expected. The parameterised
 * cases go through read_record, which trims the buffer to the returned count, and codes, which
 * turns expected letters into numbers. The tests after them call read_sequence directly, because
 * they look at the buffer past the record or at a RunFailure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/run_failure.hpp"
#include "common/sequence_reader.hpp"
#include "tests/test_support.hpp"

namespace dnaspec {
namespace {

using testing::ScratchDir;

// Each slot starts at 99, which is no base code, so a position that was counted but never stored
// shows up in the comparison.
std::vector<NucleotideCode> read_record(const std::string& contents, int entry, std::size_t capacity = 1000) {
    ScratchDir dir;
    testing::write_file(dir / "seq.txt", contents);
    std::vector<NucleotideCode> buffer(capacity, 99);
    const int n = read_sequence((dir / "seq.txt").string(), buffer, entry);
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

// A letter's place in ACGT plus one is its code, so "GAT" gives 3, 1, 4. Expected strings must be
// upper case, as other letters have no place there.
std::vector<NucleotideCode> codes(const std::string& bases) {
    std::vector<NucleotideCode> out;
    for (char c : bases) out.push_back(static_cast<NucleotideCode>(std::string("ACGT").find(c) + 1));
    return out;
}

struct ReaderCase {
    const char* name;
    std::string contents;
    int entry;
    std::string expected;  // bases as letters
};

// Its cases register as Cases/ReadSequence, so the plain tests named ReadSequence below can use a
// different fixture.
class ReadSequence : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReadSequence, StoresTheLeadingBasesOfEachLine) {
    const ReaderCase& c = GetParam();
    EXPECT_EQ(read_record(c.contents, c.entry), codes(c.expected));
}

const std::string two_records = ">first\nACGTN\nacgt\n>second\nGG\n";
// The marker and 158 letters make 159 characters, taken as the header. What follows is read as a
// sequence line, whose first word "cat" gives CAT before the AC of the next line.
const std::string long_header = ">" + std::string(158, 'x') + "cat and dog\nAC\n";

// A line gives its bases up to the first other character: ACUGT stores AC, NNA nothing and T-A
// only T, which makes ACT.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSequence,
    ::testing::Values(
        ReaderCase{"FirstRecordStopsLineAtN", two_records, 1, "ACGTACGT"},
        ReaderCase{"SecondRecord", two_records, 2, "GG"},
        ReaderCase{"OnlyFirstWord", ">r\nACGT ACGT\n", 1, "ACGT"},
        ReaderCase{"LeadingBlanksSkipped", ">r\n  \tAC\n", 1, "AC"},
        ReaderCase{"LineStartingWithNumberYieldsNothing", ">r\n10 ACGT\nGG\n", 1, "GG"},
        ReaderCase{"LongLineReadInPieces", ">r\n" + std::string(300, 'A') + "\n", 1, std::string(300, 'A')},
        ReaderCase{"HeaderIsLastLine", ">r\nAC\n>s", 2, ""},
        ReaderCase{"HeaderFollowedByHeader", ">r\n>s\nAC\n", 1, ""},
        ReaderCase{"LinesBeforeFirstHeaderIgnored", "ACGT\nTTTT\n>r\nC\n", 1, "C"},
        ReaderCase{"LongHeaderRemainderReadAsSequence", long_header, 1, "CATAC"},
        ReaderCase{"CaseInsensitive", ">r\naCgT\n", 1, "ACGT"},
        ReaderCase{"CarriageReturnEndsWord", ">r\r\nAC\r\nGT\r\n", 1, "ACGT"},
        ReaderCase{"NoFinalNewline", ">r\nACG", 1, "ACG"},
        ReaderCase{"FewerRecordsThanEntry", ">r\nACG\n", 3, ""},
        ReaderCase{"EmptyFile", "", 1, ""},
        ReaderCase{"OtherLettersEndTheLine", ">r\nACUGT\nNNA\nT-A\n", 1, "ACT"}),
    [](const ::testing::TestParamInfo<ReaderCase>& test_info) { return std::string(test_info.param.name); });

TEST(ReadSequence, RecordFillingTheBufferExactlyFits) {
    EXPECT_EQ(read_record(">r\nACGT\n", 1, 4), codes("ACGT"));
}

TEST(ReadSequence, LeavesPositionsBeyondTheRecordUntouched) {
    ScratchDir dir;
    testing::write_file(dir / "seq.txt", ">r\nAC\n");
    std::vector<NucleotideCode> buffer(5, 99);
    EXPECT_EQ(read_sequence((dir / "seq.txt").string(), buffer, 1), 2);
    EXPECT_EQ(buffer, (std::vector<NucleotideCode>{1, 2, 99, 99, 99}));
}

TEST(ReadSequence, RecordLongerThanBufferFailsWithoutOverrun) {
    ScratchDir dir;
    testing::write_file(dir / "seq.txt", ">r\nACGTA\n");
    std::vector<NucleotideCode> storage(6, 99);
    try {
        // The span covers 4 of the 6 elements, so a fifth base written too far would land in
        // storage[4], still inside the vector, and replace its 99.
        read_sequence((dir / "seq.txt").string(), std::span<NucleotideCode>(storage.data(), 4), 1);
        FAIL() << "expected a failure";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(testing::message_of(failure),
                     "The record holds more than 4 bases: raise sequence_buffer_bytes (line 7 of "
                     "'parameters1.txt').\n");
    }
    EXPECT_EQ(storage[4], 99);
}

TEST(ReadSequence, MissingFileIsOpenError) {
    ScratchDir dir;
    std::vector<NucleotideCode> buffer(10);
    try {
        read_sequence((dir / "absent.txt").string(), buffer, 1);
        FAIL() << "expected a failure";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(testing::message_of(failure), "i/p open error.\n");
    }
}

// On Linux a directory can be opened for reading and fails only when read, so taking that failure
// for the end of the file would report an empty record.
TEST(ReadSequence, DirectoryIsReadErrorNotEmptyRecord) {
    ScratchDir dir;
    std::vector<NucleotideCode> buffer(10);
    try {
        read_sequence(dir.path().string(), buffer, 1);
        FAIL() << "expected a failure";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(testing::message_of(failure), "Read error on '" + dir.path().string() + "'.\n");
    }
}

}  // namespace
}  // namespace dnaspec
