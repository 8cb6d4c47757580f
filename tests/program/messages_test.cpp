/*
 * Checks failure and skip messages at two levels. The table and the record-line tests call the
 * message functions directly and compare whole strings, final newline included. The later tests
 * run the real program in a scratch workspace holding one input file and compare its exit status
 * and output, and mostly the files left behind. Messages that end a run are expected on standard
 * output, those for skipped records on standard error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/messages.hpp"
#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::ft_program;
using testing::ProcessResult;

// Shared by the direct calls to the message functions. It is the only argument of failure_text
// that carries a program name, which the bigWig messages begin with.
const UsageText usage{"ft_spectrogram", "ft_spectrogram", "  input_file  window_length  [seq_offset]  [entry]"};

struct EscapeCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    Failure failure;
    // The whole expected line. A doubled backslash stands for one printed backslash, so \\x0a is
    // four visible characters, not a line feed.
    std::string text;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its reports
// instead of the raw bytes of the struct.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class EscapedMessage : public ::testing::TestWithParam<EscapeCase> {};

// Whatever a path or a name holds, its message is one line: control
// characters are shown as escapes, and the rest of the text is unchanged.
TEST_P(EscapedMessage, IsOneLine) { EXPECT_EQ(failure_text(GetParam().failure, usage), GetParam().text); }

// The inputs cover line feed, carriage return, tab, escape and 0x7f, each expected as \x and two
// lower-case hex digits: a\rb.png gives a\x0db.png, where the b belongs to the file name. The é
// has bytes above 0x7f and must pass through. The too-long record has 4294967296 positions, one
// more than the limit its message states.
INSTANTIATE_TEST_SUITE_P(
    Cases, EscapedMessage,
    ::testing::Values(
        EscapeCase{"RecordName", failure::NoRecordNamed{"no\nsuch", "g.fa"}, "No record named 'no\\x0asuch' in 'g.fa'.\n"},
        EscapeCase{"TerminalEscapeInAPath", failure::OutputOpen{"\x1b[31mred.png"}, "\\x1b[31mred.png open error.\n"},
        EscapeCase{"WritePath", failure::OutputWrite{"a\rb.png"}, "a\\x0db.png write error.\n"},
        EscapeCase{"ReadPath", failure::SequenceRead{"tab\there\x7f"}, "Read error on 'tab\\x09here\\x7f'.\n"},
        EscapeCase{"ParameterFile", failure::ParameterLineNotInteger{"p\n.txt", 8},
                   "Line 8 of 'p\\x0a.txt' does not begin with an integer.\n"},
        EscapeCase{"NoRecords", failure::NoRecords{"q\n.fq"}, "No records in 'q\\x0a.fq'.\n"},
        EscapeCase{"UnchangedWithoutControls", failure::RecordMissing{"g é.fa", 3, 2},
                   "Record 3 not found: 'g é.fa' holds 2 records.\n"},
        EscapeCase{"RecordTooLongForABigWig",
                   failure::TrackUnwritable{failure::TrackFault::too_long, "chr\n1", 4294967296LL},
                   "ft_spectrogram: a bigWig track holds records of at most 4294967295 positions; record 'chr\\x0a1' "
                   "has 4294967296 (a .bedgraph track holds it)\n"},
        EscapeCase{"BigWigOutOfOrder", failure::TrackUnwritable{failure::TrackFault::out_of_order, "chr1", 0},
                   "ft_spectrogram: a bigWig track takes each record's intervals together and in order; those of "
                   "record 'chr1' are not (a .bedgraph track takes them)\n"}),
    [](const ::testing::TestParamInfo<EscapeCase>& test_info) { return std::string(test_info.param.name); });

TEST(RecordLines, EscapeTheRecordNameAndNameTheProgramOnce) {
    EXPECT_EQ(record_skipped_line("ft_spectrogram", "a\x1b]0;x\a", failure::OutputOpen{"o/a.bmp"}, usage),
              "ft_spectrogram: record 'a\\x1b]0;x\\x07' skipped: o/a.bmp open error.\n");
    // The control character sits inside the failure's own text here, not in a path or record name,
    // and must be escaped as well.
    EXPECT_EQ(record_skipped_line("ft_spectrogram", "a", failure::Option{"-o 'x\n' would replace it"}, usage),
              "ft_spectrogram: record 'a' skipped: -o 'x\\x0a' would replace it\n");
    EXPECT_EQ(repeated_record_line("ft_spectrogram", "a\nb", std::string("o/a_b.bmp")),
              "ft_spectrogram: record 'a\\x0ab' skipped: an earlier record of that name was drawn to 'o/a_b.bmp'\n");
    // Without a path for the earlier record the line must not name a file.
    EXPECT_EQ(repeated_record_line("ft_spectrogram", "a", std::nullopt),
              "ft_spectrogram: record 'a' skipped: an earlier record of that name was not drawn\n");
}

// --record with a line end in it: the message is one line on standard output.
TEST(ProgramMessages, RecordNameWithALineEndIsOneLine) {
    const testing::Workspace w("g.fa", ">chrA\nACGTACGTACGT\n");
    const ProcessResult result = w.run(ft_program, {"--record", "no\nsuch", "-o", "x.png", "g.fa", "4"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "No record named 'no\\x0asuch' in 'g.fa'.\n");
}

struct EmptyCase {
    const char* name;
    std::string file;
    std::string contents;
};

void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }

class NoRecords : public ::testing::TestWithParam<EmptyCase> {};

// --all-records on a file without a record has drawn nothing: it fails and says why.
TEST_P(NoRecords, FailWithTheReason) {
    const EmptyCase& c = GetParam();
    const testing::Workspace w(c.file, c.contents);
    // Output goes to the directory that holds the input, so the listing below would show an image
    // written by mistake.
    const ProcessResult result = w.run(ft_program, {"--all-records", "-o", "./", c.file, "4"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "No records in '" + c.file + "'.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(testing::directory_listing(w.dir.path()), std::vector<std::string>{c.file});
}

// The FASTQ file does hold a read, but no line of it starts with '>', so it counts as having no
// records, like the empty file.
INSTANTIATE_TEST_SUITE_P(Cases, NoRecords,
                         ::testing::Values(EmptyCase{"Empty", "empty.fa", ""},
                                           EmptyCase{"Fastq", "reads.fq", "@r1\nACGT\n+\nIIII\n"}),
                         [](const ::testing::TestParamInfo<EmptyCase>& test_info) {
                             return std::string(test_info.param.name);
                         });

// A record that failed is not drawn: a later record of its name is not
// reported as drawn to a file that does not exist.
TEST(ProgramMessages, RepeatOfAFailedRecordSaysItWasNotDrawn) {
    // The first record's 100 bases exceed the buffer of 50, so it fails. The second, with 8 bases,
    // would fit, but is still skipped because its name has already been seen.
    const testing::Workspace w("g.fa", ">a\n" + std::string(100, 'A') + "\n>a\nACGTACGT\n");
    const ProcessResult result = w.run(ft_program, {"--all-records", "--buffer", "50", "-o", "./", "g.fa", "4"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err,
              "ft_spectrogram: record 'a' skipped: The record holds more than 50 bases: raise --buffer.\n"
              "ft_spectrogram: record 'a' skipped: an earlier record of that name was not drawn\n");
    // Neither record leaves an image, not even the second, whose file name was still free.
    EXPECT_EQ(testing::directory_listing(w.dir.path()), std::vector<std::string>{"g.fa"});
}

}  // namespace
}  // namespace dnaspec
