/*
 * Feeds RecordReader known bytes, from a scratch file or a child's standard input, and compares
 * what comes back with an expected string. Success and failure are both flattened to text:
 * records_of joins names and bases, failure_reading turns a RunFailure into its message, so one
 * string comparison covers either outcome. The parameterized suites run one table row per test;
 * the plain tests cover size, transport and capacity, and two of them drive the reader call by
 * call because the order of its calls matters. Large inputs come from mixed_contig, and
 * expected_letters works out their reading without the reader.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "input/record_reader.hpp"
#include "base/run_failure.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::ScratchDir;

// Every record of the file as "name=BASES", separated by ';'.
std::string records_of(const std::string& path, std::size_t capacity = 1u << 24) {
    // The reader lives only as long as this call, so its files are closed on return. A RunFailure
    // passes through to the caller, and the text gathered so far is lost with it.
    RecordReader reader(path);
    SequenceRecord record;
    std::string text;
    // The '=' makes text non-empty after the first record even when name and bases are both empty,
    // so testing text.empty() places the separators correctly: ">\nAC\n" gives "=AC".
    while (reader.next(record, capacity))
        text += (text.empty() ? "" : ";") + record.name + "=" + testing::as_letters(record.bases);
    return text;
}

// The text is returned by value, so nothing refers to the scratch file once dir goes out of scope.
std::string records_in(const std::string& contents) {
    ScratchDir dir;
    testing::write_file(dir / "seq.fa", contents);
    return records_of((dir / "seq.fa").string());
}

// The text of the failure reading path throws, with path shown as "FILE".
std::string failure_reading(const std::string& path, std::size_t capacity = 1u << 24) {
    // Construction and reading both happen inside the try, so it makes no difference which of them
    // throws. Any other exception type escapes and fails the test, and a reading that succeeds
    // gives "no failure", which matches no expected message.
    try {
        records_of(path, capacity);
    } catch (const RunFailure& failure) {
        return testing::message_of(failure, path, "FILE");
    }
    return "no failure";
}

// The name becomes the suffix of the generated test's name, so it has to be unique within its
// suite and hold only letters, digits and underscores.
struct RecordCase {
    const char* name;
    std::string contents;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be shown as
// a dump of the struct's bytes.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class ReadRecords : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ReadRecords, NamesAndPositions) { EXPECT_EQ(records_in(GetParam().contents), GetParam().expected); }

// Long enough to show that a name is kept whole. The words put after it in the header contain a,
// c, g and t, so a header split in the middle would show up as extra bases.
const std::string x200(200, 'x');

// A line gives its first run of letters after leading blanks, and the rest is dropped: "AC-GT",
// "TT*A", "G.C" and "A1C" give AC, TT, G and A. Letters other than ACGT, in either case, keep
// their position as N. Only a '>' in a line's first column opens a record. The string with a NUL
// needs its explicit length of 11, or it would end at the NUL. The byte order mark before "AC" is
// a separate literal because A and C would otherwise continue the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRecords,
    ::testing::Values(
        RecordCase{"TwoRecords", ">first\nACGTN\nacgt\n>second\nGG\n", "first=ACGTNACGT;second=GG"},
        RecordCase{"NameIsTheHeadersFirstWord", ">chr1 Homo sapiens\tchromosome\nAC\n", "chr1=AC"},
        RecordCase{"BlanksAfterTheMarkerSkipped", ">  chr2 x\nA\n", "chr2=A"},
        RecordCase{"BareMarkerHasAnEmptyName", ">\nAC\n", "=AC"},
        RecordCase{"OnlyTheFirstWord", ">r\nACGT ACGT\n", "r=ACGT"},
        RecordCase{"LeadingBlanksSkipped", ">r\n  \tAC\n", "r=AC"},
        RecordCase{"LineOpeningWithADigitGivesNothing", ">r\n10 ACGT\nGG\n", "r=GG"},
        RecordCase{"NonLettersEndTheWord", ">r\nAC-GT\nTT*A\nG.C\nA1C\n", "r=ACTTGA"},
        RecordCase{"AmbiguityLettersAreNoBase", ">r\nARYKMSWBDHVN\n", "r=ANNNNNNNNNNN"},
        RecordCase{"RunsOfN", ">r\nACNNNNNNGT\nNNNN\nnnA\n", "r=ACNNNNNNGTNNNNNNA"},
        RecordCase{"AnyOtherLetterIsNoBase", ">r\nACUGTXZ\n", "r=ACNGTNN"},
        RecordCase{"SoftMaskedLowerCase", ">r\nACGTacgtnnACgt\n", "r=ACGTACGTNNACGT"},
        RecordCase{"CrlfLines", ">a x\r\nAC\r\nGT\r\n>b\r\nT\r\n", "a=ACGT;b=T"},
        RecordCase{"CrOnlyLines", ">a x\rAC\rGT\r>b\rT", "a=ACGT;b=T"},
        RecordCase{"MixedLineEnds", ">a\nAC\r\nG\rT\n\r>b\n", "a=ACGT;b="},
        RecordCase{"EmptyLinesInARecord", ">a\nAC\n\n\r\n\nGT\n", "a=ACGT"},
        RecordCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF>a\nAC\n", "a=AC"},
        RecordCase{"ByteOrderMarkOnlyAtTheStart",
                   ">a\n\xEF\xBB\xBF"
                   "AC\nGT\n",
                   "a=GT"},
        RecordCase{"LongHeaderNeverSpillsIntoTheSequence", ">" + x200 + " cat and dog\nAC\n", x200 + "=AC"},
        RecordCase{"MarkerInsideALongHeaderOpensNoRecord", ">" + std::string(158, 'y') + ">z\nAC\n",
                   std::string(158, 'y') + ">z=AC"},
        RecordCase{"LongSequenceLine", ">r\n" + std::string(300, 'A') + "C\n", "r=" + std::string(300, 'A') + "C"},
        RecordCase{"LinesBeforeTheFirstHeaderIgnored", "ACGT\nTTTT\n>r\nC\n", "r=C"},
        RecordCase{"IndentedMarkerIsNoHeader", ">r\nAC\n >s\nGT\n", "r=ACGT"},
        RecordCase{"EmptyRecords", ">a\n>b\nAC\n>c", "a=;b=AC;c="}, RecordCase{"NoFinalLineEnd", ">r\nACG", "r=ACG"},
        RecordCase{"EmptyFile", "", ""}, RecordCase{"NoHeader", "ACGT\n", ""},
        RecordCase{"NulByteEndsTheWord", std::string(">r\nAC\0GT\nA\n", 11), "r=ACA"},
        RecordCase{"NonAsciiEndsTheWord", ">r\nAC\xC3\xA9GT\n", "r=AC"}),
    [](const ::testing::TestParamInfo<RecordCase>& test_info) { return std::string(test_info.param.name); });

// A contig of every kind of letter: bases in both cases, N runs, ambiguity codes.
std::string mixed_contig(std::size_t length) {
    // The alphabet must hold letters only: any other character would end the word on its line, and
    // the positions after it would vanish from the reading while expected_letters still counted
    // them. The final u is there to come out as N.
    return testing::random_letters(length, 12345, "ACGTACGTacgtNNNNnRYKMSWBDHVu");
}

// The expected codes of a contig: one position per letter.
std::string expected_letters(const std::string& contig) {
    std::string text;
    for (char c : contig) {
        // Subtracting 32 from anything at or above 'a' is enough because a contig holds letters
        // only: 'g' (103) becomes 'G' (71).
        const char upper = static_cast<char>(c >= 'a' ? c - ('a' - 'A') : c);
        // Letters outside ACGT turn into N instead of being dropped, so the result is as long as
        // the contig: "AcRu" gives "ACNN".
        text += std::string("ACGT").find(upper) == std::string::npos ? 'N' : upper;
    }
    return text;
}

// One way of laying out the same contig; the expected text does not depend on these fields.
struct WrapCase {
    const char* name;
    std::size_t width;  // 0: the whole contig on one line
    const char* line_end;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class Wrapping : public ::testing::TestWithParam<WrapCase> {};

TEST_P(Wrapping, GivesTheSameCodesAsOneLine) {
    // 1013 is a multiple of none of the widths, so the last line is always a short one: 13 letters
    // at width 50, 53 at width 60.
    const std::string contig = mixed_contig(1013);
    const WrapCase& c = GetParam();
    // The body has to finish with a line end, since the ">next" that follows opens a record only
    // at the start of a line.
    const std::string body = c.width == 0 ? contig + c.line_end : testing::wrapped(contig, c.width, c.line_end);
    const std::string expected = "chrW=" + expected_letters(contig) + ";next=ACGT";
    // The second record shows that the reader finds the next header after each kind of line end.
    // Its own line has no end, so the close of the file must complete it.
    EXPECT_EQ(records_in(">chrW wrapped" + std::string(c.line_end) + body + ">next" + c.line_end + "ACGT"), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Wrapping,
                         ::testing::Values(WrapCase{"Width50", 50, "\n"}, WrapCase{"Width60", 60, "\n"},
                                           WrapCase{"Width70", 70, "\n"}, WrapCase{"Width80", 80, "\n"},
                                           WrapCase{"OneLine", 0, "\n"}, WrapCase{"Width60Crlf", 60, "\r\n"},
                                           WrapCase{"Width80Cr", 80, "\r"}, WrapCase{"OneLineCrlf", 0, "\r\n"}),
                         [](const ::testing::TestParamInfo<WrapCase>& test_info) {
                             return std::string(test_info.param.name);
                         });

TEST(RecordReader, LineLongerThanManyReadBlocks) {
    // The whole contig sits on one line, so the reader must carry its place within a line from one
    // block to the next. The record after it shows that the line's end is still recognised.
    const std::string contig = mixed_contig(3'000'017);
    EXPECT_EQ(records_in(">big\n" + contig + "\n>after\nT\n"), "big=" + expected_letters(contig) + ";after=T");
}

TEST(RecordReader, GzipReadsAsThePlainFile) {
    // Three shapes in one text: a wrapped record with CRLF ends, a record on one long line, and a
    // header with no bases.
    const std::string text =
        ">a desc\r\n" + testing::wrapped(mixed_contig(700'001), 60, "\r\n") + ">b\n" + mixed_contig(400'000) + "\n>c\n";
    ScratchDir dir;
    testing::write_file(dir / "plain.fa", text);
    // Each string becomes a gzip member of its own. The cut at 333'333 falls inside the bases of
    // the first record, so that record is only complete if the reader goes on across the member
    // boundary.
    testing::write_gzip(dir / "packed.fa.gz", {text.substr(0, 333'333), text.substr(333'333)});
    const std::string plain = records_of((dir / "plain.fa").string());
    // Guards the comparison below, which would also hold if both readings came back empty.
    EXPECT_EQ(plain.substr(0, 2), "a=");
    EXPECT_EQ(records_of((dir / "packed.fa.gz").string()), plain);
}

// A gzip member closes with eight bytes: a four-byte CRC-32, then the four-byte length of the
// text. Cutting 8 removes both, changing the byte 8 from the end damages the check, and changing
// the last byte damages the length.
struct DamageCase {
    const char* name;
    std::size_t cut_bytes;         // removed from the end
    std::size_t flipped_from_end;  // 0: none; else the byte this far from the end is changed
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedGzip : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedGzip, IsAReadError) {
    ScratchDir dir;
    testing::write_gzip(dir / "good.gz", {">r\n" + mixed_contig(50'000) + "\n"});
    std::vector<unsigned char> bytes = testing::read_file(dir / "good.gz");
    const DamageCase& c = GetParam();
    // The change comes before the cut, so the distance is counted from the end of the whole file;
    // 1 is the last byte. The exclusive-or flips one bit, so the byte is sure to differ.
    if (c.flipped_from_end != 0) bytes[bytes.size() - c.flipped_from_end] ^= 0x01;
    bytes.resize(bytes.size() - c.cut_bytes);
    testing::write_file(dir / "bad.gz", std::string(bytes.begin(), bytes.end()));
    // A regular file is inflated ahead on a thread of its own, a pipe as it is read: both fail alike.
    EXPECT_EQ(failure_reading((dir / "bad.gz").string()), "Read error on 'FILE'.\n");
    // The child's text is compared as it comes, so the message names the path "-" itself, where
    // failure_reading puts FILE for the real path.
    EXPECT_EQ(testing::text_from_child([] { return records_of("-"); }, std::string(bytes.begin(), bytes.end())),
              "Read error on '-'.\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedGzip,
                         ::testing::Values(DamageCase{"TruncatedInTheData", 2000, 0},
                                           DamageCase{"TruncatedBeforeTheCheck", 8, 0}, DamageCase{"WrongCheck", 0, 8},
                                           DamageCase{"WrongLength", 0, 1}),
                         [](const ::testing::TestParamInfo<DamageCase>& test_info) {
                             return std::string(test_info.param.name);
                         });

TEST(RecordReader, MissingFileIsAnOpenError) {
    ScratchDir dir;
    // This message holds no path, so there is nothing to replace with FILE.
    EXPECT_EQ(failure_reading((dir / "absent.fa").string()), "i/p open error.\n");
}

TEST(RecordReader, DirectoryIsAReadErrorNotAnEmptyFile) {
    ScratchDir dir;
    // On POSIX systems a directory can be opened for reading, and only the read itself fails. A
    // reader that took a failed read for the end of the file would return no records here.
    EXPECT_EQ(failure_reading(dir.path().string()), "Read error on 'FILE'.\n");
}

TEST(RecordReader, RecordFillingTheCapacityExactlyFits) {
    ScratchDir dir;
    // The capacity counts bases over all lines of a record, without line ends, and starts afresh
    // for each record: AC and GN make exactly 4, then ACGT makes 4 again.
    testing::write_file(dir / "fits.fa", ">a\nAC\nGN\n>b\nACGT\n");
    EXPECT_EQ(records_of((dir / "fits.fa").string(), 4), "a=ACGN;b=ACGT");
    // Record b reaches 5 bases only on its second line, so the limit has to be checked against the
    // running total and not line by line.
    testing::write_file(dir / "over.fa", ">a\nAC\nGN\n>b\nAC\nGTA\n");
    EXPECT_EQ(failure_reading((dir / "over.fa").string(), 4),
              "The record holds more than 4 bases: raise sequence_buffer_bytes (line 7 of 'parameters1.txt').\n");
}

TEST(RecordReader, SkippedRecordsKeepNothingAndIgnoreTheCapacity) {
    ScratchDir dir;
    testing::write_file(dir / "seq.fa", "junk\n>a\n" + std::string(5000, 'A') + "\n>b one\nGG\n>c\n");
    RecordReader reader((dir / "seq.fa").string());
    // Filled beforehand so that a reader which leaves the old name or bases in place is caught.
    SequenceRecord record{"stale", {1, 2, 3}};
    EXPECT_EQ(reader.records_read(), 0);
    // The false argument skips the bases: 5000 letters pass a capacity of 10 without a failure,
    // yet the record still counts as read. The "junk" line ahead of it counts for nothing.
    ASSERT_TRUE(reader.next(record, 10, false));
    EXPECT_EQ(record.name, "a");
    EXPECT_TRUE(record.bases.empty());
    ASSERT_TRUE(reader.next(record, 10));
    EXPECT_EQ(record.name + "=" + testing::as_letters(record.bases), "b=GG");
    // The record still holds GG from b, so an empty record must clear the bases as well as set the
    // name.
    ASSERT_TRUE(reader.next(record, 10));
    EXPECT_EQ(record.name + "=" + testing::as_letters(record.bases), "c=");
    EXPECT_EQ(reader.records_read(), 3);
    // Reaching the end returns false and leaves the count at 3, however often next has been
    // called.
    EXPECT_FALSE(reader.next(record, 10));
    EXPECT_EQ(reader.records_read(), 3);
}

TEST(RecordReader, HeaderWithoutReadingBasesSkipsThem) {
    ScratchDir dir;
    testing::write_file(dir / "seq.fa", ">a\nAAAA\n>b\nCC\n>c\nG\n");
    RecordReader reader((dir / "seq.fa").string());
    std::string name;
    ASSERT_TRUE(reader.next_header(name));
    EXPECT_EQ(name, "a");
    // Nobody has read the bases of a, so next_header itself has to pass over "AAAA" to reach the
    // next marker.
    ASSERT_TRUE(reader.next_header(name));
    EXPECT_EQ(name, "b");
    // Braces make this one element of value 4, not four elements. It is stale content that
    // read_bases must replace, not append to.
    std::vector<NucleotideCode> bases{4};
    reader.read_bases(&bases, 100);
    EXPECT_EQ(testing::as_letters(bases), "CC");
    // The record's bases are read once: a second read finds none.
    reader.read_bases(&bases, 100);
    EXPECT_EQ(testing::as_letters(bases), "");
    ASSERT_TRUE(reader.next_header(name));
    EXPECT_EQ(name, "c");
    EXPECT_FALSE(reader.next_header(name));
    EXPECT_EQ(reader.records_read(), 3);
}

std::string records_through_standard_input(const std::string& bytes) {
    return testing::text_from_child(
        [] {
            // The reader is gone once records_of returns, so the check that follows sees the
            // descriptor after the reader's cleanup. F_GETFD gives -1 on a closed descriptor, and
            // the added words then make the comparison fail.
            std::string found = records_of("-");
            // The reader closes its own duplicate, never the program's standard input.
            if (fcntl(STDIN_FILENO, F_GETFD) == -1) found += " (standard input closed)";
            return found;
        },
        bytes);
}

TEST(RecordReader, DashReadsStandardInputThroughAPipe) {
    // A pipe cannot be rewound, so the bytes looked at to detect a byte order mark or gzip must
    // not be lost. The mark, both line ends and a missing base are all present in this short text.
    const std::string text = "\xEF\xBB\xBF>a\r\nACnN\r\n>b x\nGT\n";
    EXPECT_EQ(records_through_standard_input(text), "a=ACNN;b=GT");
}

TEST(RecordReader, DashReadsGzipFromStandardInput) {
    ScratchDir dir;
    const std::string text = ">a\n" + testing::wrapped(mixed_contig(200'000), 70, "\n") + ">b\nGT\n";
    // The same text is stored packed and plain, so the reading of the plain file serves as the
    // expected value for the packed one.
    testing::write_gzip(dir / "in.gz", {text});
    testing::write_file(dir / "in.fa", text);
    const std::vector<unsigned char> packed = testing::read_file(dir / "in.gz");
    EXPECT_EQ(records_through_standard_input(std::string(packed.begin(), packed.end())),
              records_of((dir / "in.fa").string()));
}

// How gzip members follow one another: after a member, only the gzip magic
// bytes open another (empty ones included, as BGZF's last); other bytes after
// the last member are not part of the text; a file opening with the magic
// but holding no whole member is damaged; a file without the magic is text.
struct FramingCase {
    const char* name;
    std::vector<std::string> members;  // each a whole gzip member
    std::string raw_before;            // bytes before the first member
    std::string raw_after;             // bytes after the last member
    std::string expected;
};

void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

class GzipFraming : public ::testing::TestWithParam<FramingCase> {};

TEST_P(GzipFraming, ReadsAsZlibDid) {
    const FramingCase& c = GetParam();
    ScratchDir dir;
    std::string bytes = c.raw_before;
    // Members are packed one at a time and joined here as raw bytes, which leaves the test free to
    // put anything before the first and after the last.
    for (std::size_t i = 0; i < c.members.size(); ++i) {
        testing::write_gzip(dir / "member.gz", {c.members[i]});
        const std::vector<unsigned char> member = testing::read_file(dir / "member.gz");
        bytes.append(member.begin(), member.end());
    }
    bytes += c.raw_after;
    testing::write_file(dir / "framed.gz", bytes);
    const std::string path = (dir / "framed.gz").string();
    std::string found;
    // failure_reading would not do here, since it drops the text of a successful reading, and a
    // case may expect either the records or the message.
    try {
        found = records_of(path);
    } catch (const RunFailure& failure) {
        found = testing::message_of(failure, path, "FILE");
    }
    EXPECT_EQ(found, c.expected);
}

const std::string read_error = "Read error on 'FILE'.\n";

// In the first case the bases of a run on across members: "AC", an empty member, then "GT" give
// ACGT. Bytes after a whole member are ignored unless both magic bytes open them; at the start of
// a file the two magic bytes alone are already a read error, while one of them, or a wrong second
// byte, leaves plain text. Such text gives no record until a header line appears.
INSTANTIATE_TEST_SUITE_P(
    Cases, GzipFraming,
    ::testing::Values(FramingCase{"EmptyMembersBetween", {">a\nAC", "", "GT\n>b\n", ""}, "", "", "a=ACGT;b="},
                      FramingCase{"OtherBytesAfterTheLastIgnored", {">a\nAC\n"}, "", ">b\nGG\n", "a=AC"},
                      FramingCase{"OneMagicByteAfterIgnored", {">a\nAC\n"}, "", "\x1F", "a=AC"},
                      FramingCase{
                          "LengthLikeBytesAfterIgnored", {">a\nAC\n"}, "", std::string("\0\0\0\x7F", 4), "a=AC"},
                      FramingCase{"MagicThenDamageAfterAMember", {">a\nAC\n"}, "", "\x1F\x8B\x08\x00junk", read_error},
                      FramingCase{"MagicAlone", {}, "\x1F\x8B", "", read_error},
                      FramingCase{"NoMagicIsText", {}, "\x1F\x8C\n>a\nAC\n", "", "a=AC"},
                      FramingCase{"FirstMagicByteAloneIsText", {}, "\x1F", "", ""}),
    [](const ::testing::TestParamInfo<FramingCase>& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace dnaspec
