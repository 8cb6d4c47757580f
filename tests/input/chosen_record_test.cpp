#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "base/run_failure.hpp"
#include "input/chosen_record.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::ScratchDir;

// What choosing the record gives: "name=BASES", or the failure's text with
// the file's path shown as "FILE". A number chooses by read_record, a name by
// read_named_record.
std::string chosen(const std::string& contents, const std::variant<long long, std::string>& choice,
                   std::size_t capacity) {
    ScratchDir dir;
    const std::string path = (dir / "seq.fa").string();
    testing::write_file(path, contents);
    try {
        const SequenceRecord record = std::holds_alternative<long long>(choice)
                                          ? read_record(path, std::get<long long>(choice), capacity)
                                          : read_named_record(path, std::get<std::string>(choice), capacity);
        return record.name + "=" + testing::as_letters(record.bases);
    } catch (const RunFailure& failure) {
        return testing::message_of(failure, path, "FILE");
    }
}

const std::string three = ">a one\nAC\n>b two\nGGT\n>c\nT\n";
// The first record is far longer than the capacity used with it.
const std::string long_first = ">big\n" + std::string(5000, 'A') + "\n>small\nACGT\n>big\nC\n";

struct ChoiceCase {
    const char* name;
    std::string contents;
    std::variant<long long, std::string> choice;  // a record number or a record name
    std::size_t capacity;
    std::string expected;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ChooseRecord : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseRecord, ByNumberOrName) {
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(chosen(c.contents, c.choice, c.capacity), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseRecord,
    ::testing::Values(
        ChoiceCase{"NumberFirst", three, 1, 1000, "a=AC"}, ChoiceCase{"NumberLast", three, 3, 1000, "c=T"},
        ChoiceCase{"NumberEmptyRecordIsNoFailure", ">a\nAC\n>b\n>c\nG\n", 2, 1000, "b="},
        ChoiceCase{"NumberEmptyLastHeader", ">a\nAC\n>b", 2, 1000, "b="},
        ChoiceCase{"NumberBeyondTheEnd", three, 4, 1000, "Record 4 not found: 'FILE' holds 3 records.\n"},
        ChoiceCase{"NumberFarBeyondTheEnd", three, 2147483647, 1000,
                   "Record 2147483647 not found: 'FILE' holds 3 records.\n"},
        ChoiceCase{"NumberOneRecordOnly", ">a\nAC\n", 2, 1000, "Record 2 not found: 'FILE' holds 1 record.\n"},
        ChoiceCase{"NumberNoHeader", "ACGT\nACGT\n", 1, 1000, "Record 1 not found: 'FILE' holds 0 records.\n"},
        ChoiceCase{"NumberEmptyFile", "", 1, 1000, "Record 1 not found: 'FILE' holds 0 records.\n"},
        ChoiceCase{"NumberEarlierRecordsSkippedNotStored", long_first, 2, 4, "small=ACGT"},
        ChoiceCase{"NumberCapacityIsOnlyALimit", three, 2, 2147483647, "b=GGT"},
        ChoiceCase{"NumberChosenRecordTooLong", long_first, 1, 4999,
                   "The record holds more than 4999 bases: raise sequence_buffer_bytes (line 7 of "
                   "'parameters1.txt').\n"},
        ChoiceCase{"NameMiddle", three, std::string("b"), 1000, "b=GGT"},
        ChoiceCase{"NameFirstOfTwoWithTheName", long_first, std::string("big"), 5000, "big=" + std::string(5000, 'A')},
        ChoiceCase{"NameEarlierRecordsSkippedNotStored", long_first, std::string("small"), 4, "small=ACGT"},
        ChoiceCase{"NameOnlyTheFirstWordIsTheName", three, std::string("b two"), 1000,
                   "No record named 'b two' in 'FILE'.\n"},
        ChoiceCase{"NameAbsent", three, std::string("d"), 1000, "No record named 'd' in 'FILE'.\n"},
        ChoiceCase{"NameEmptyMatchesOnlyABareMarker", three, std::string(""), 1000, "No record named '' in 'FILE'.\n"},
        ChoiceCase{"NameBareMarkerNamedEmpty", ">\nAC\n>x\nG\n", std::string(""), 1000, "=AC"},
        ChoiceCase{"NameChosenRecordTooLong", long_first, std::string("big"), 10,
                   "The record holds more than 10 bases: raise sequence_buffer_bytes (line 7 of "
                   "'parameters1.txt').\n"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& test_info) { return std::string(test_info.param.name); });

// Letters are translated into room ahead of the last code; storage had
// from the file's size or the buffer given must hold the record in place
// even where the record fills it to the last position (one line without a
// line end, or exactly the buffer's size), not move to twice its size.
struct FilledStorageCase {
    const char* name;
    std::string text;
    std::size_t capacity;  // unlimited_capacity: storage had from the file's size
    std::size_t bases;
};

void PrintTo(const FilledStorageCase& c, std::ostream* os) { *os << c.name; }

class StorageFilledToTheEnd : public ::testing::TestWithParam<FilledStorageCase> {};

TEST_P(StorageFilledToTheEnd, IsNotMoved) {
    const FilledStorageCase& c = GetParam();
    ScratchDir dir;
    const std::string path = (dir / "seq.fa").string();
    testing::write_file(path, c.text);
    const SequenceRecord record = read_record(path, 1, c.capacity);
    ASSERT_EQ(record.bases.size(), c.bases);
    EXPECT_EQ(testing::as_letters(record.bases), c.text.substr(c.text.find('\n') + 1, c.bases));
    EXPECT_LT(record.bases.capacity(), c.bases + c.bases / 2);
}

const std::string one_line = ">a\n" + testing::random_letters(200'003, 5, "ACGT");

INSTANTIATE_TEST_SUITE_P(
    Cases, StorageFilledToTheEnd,
    ::testing::Values(FilledStorageCase{"OneLineWithoutALineEnd", one_line, unlimited_capacity, 200'003},
                      FilledStorageCase{"OneLineOfTheBuffersSize", one_line + "\n", 200'003, 200'003},
                      FilledStorageCase{"ABlockOfRoomExactly", ">a\n" + std::string(65'536, 'G'), unlimited_capacity,
                                        65'536}),
    [](const ::testing::TestParamInfo<FilledStorageCase>& test_info) { return std::string(test_info.param.name); });

TEST(ReadRecord, MissingFileIsAnOpenError) {
    ScratchDir dir;
    try {
        read_record((dir / "absent.fa").string(), 1, 10);
        FAIL() << "expected a failure";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(testing::message_of(failure), "i/p open error.\n");
    }
    try {
        read_named_record((dir / "absent.fa").string(), "a", 10);
        FAIL() << "expected a failure";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(testing::message_of(failure), "i/p open error.\n");
    }
}

// Long records are stored in space had at once (from the file's size, the
// length a gzip file records, or the buffer given) while a thread makes its
// pages ready ahead of the reading: the codes are those of the text however
// the space was had, also where a gzip file's last member records less than
// the record holds (the space then moves as the record grows), and a record
// after a long one reads alike.
TEST(ReadRecord, LongRecordsReadAlikeHoweverTheirSpaceIsHad) {
    ScratchDir dir;
    const std::string contig = testing::random_letters(17'500'003, 99, "ACGTacgtNnRY");
    std::vector<NucleotideCode> expected(contig.size());
    for (std::size_t i = 0; i < contig.size(); ++i) {
        const auto folded = static_cast<char>(contig[i] | 0x20);
        expected[i] = folded == 'a' ? 1 : folded == 'c' ? 2 : folded == 'g' ? 3 : folded == 't' ? 4 : 0;
    }
    const std::string text = ">long\n" + testing::wrapped(contig, 61, "\n") + ">after\nGATTACA\n";
    testing::write_file(dir / "long.fa", text);
    testing::write_gzip(dir / "long.fa.gz", {text});
    testing::write_gzip(dir / "members.fa.gz", {text.substr(0, 500'000), text.substr(500'000)});
    for (const char* file : {"long.fa", "long.fa.gz", "members.fa.gz"}) {
        SCOPED_TRACE(file);
        const std::string path = (dir / file).string();
        for (const BufferLimit& limit : {BufferLimit{}, BufferLimit{std::size_t{64} << 20}}) {
            const SequenceRecord first = read_record(path, 1, limit);
            EXPECT_EQ(first.name, "long");
            EXPECT_TRUE(first.bases == expected);
            const SequenceRecord second = read_named_record(path, "after", limit);
            EXPECT_EQ(second.name + "=" + testing::as_letters(second.bases), "after=GATTACA");
        }
    }
}

}  // namespace
}  // namespace dnaspec
