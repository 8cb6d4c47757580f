/*
 * Checks that reading FASTA records through a .fai index, plus a .gzi block index for bgzip files,
 * agrees with scanning the file, and that an index which does not match is refused with its
 * reason. Tests write a FASTA into a scratch directory, let fai_build or a hand-written string
 * supply the index, open it, look a record up by number or name and fetch stretches of it.
 * Failures are compared as text with the path shown as FILE. An index older than its file is
 * refused for that alone, so tests that rewrite a file also move the index's time to reach the
 * later checks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <htslib/bgzf.h>
#include <htslib/faidx.h>
#include <unistd.h>

#include "input/indexed_fasta.hpp"
#include "input/record_reader.hpp"
#include "input/record_source.hpp"
#include "input/chosen_record.hpp"
#include "base/run_failure.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

namespace fs = std::filesystem;
using testing::random_letters;
using testing::ScratchDir;
using testing::wrapped;

// Records wrapped at different widths, soft-masked and with runs of N and
// ambiguity letters, as faidx indexes them: each record's lines of one width.
std::string multi_record_fasta(const std::string& line_end) {
    // Six records, which other tests count on: "Record 7 not found" and the size of the scan both
    // rest on it. The seeds are fixed, so two calls with the same line end give the same text.
    // "unwrapped" is one line of 3001 bases, "tiny" a single base, and "long" has 150000 bases so
    // that the bgzip form spans several blocks.
    return ">chr1 first record" + line_end + wrapped(random_letters(1234, 1, "ACGT"), 60, line_end) + ">chr2" +
           line_end + wrapped(random_letters(5000, 2, "ACGTacgtNNNNNNNN"), 80, line_end) + ">chrM mito" + line_end +
           wrapped(random_letters(777, 3, "ACGTRYKMSWBDHVn"), 50, line_end) + ">unwrapped" + line_end +
           random_letters(3001, 4, "acgtACGT") + line_end + ">tiny" + line_end + "A" + line_end + ">long" + line_end +
           wrapped(random_letters(150000, 5, "ACGTN"), 70, line_end);
}

// The result of the write is kept until after the close, so the handle is released even when the
// write fell short. bgzf_close writes what is still buffered, so its own result counts as much as
// the write's. Failures are std::runtime_error, not RunFailure: they mean a broken fixture and
// must not pass for a refusal under test.
void write_bgzip(const fs::path& path, const std::string& text) {
    BGZF* out = bgzf_open(path.c_str(), "w");
    if (out == nullptr) throw std::runtime_error("bgzf_open failed");
    const bool written = bgzf_write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (bgzf_close(out) != 0 || !written) throw std::runtime_error("bgzf_write failed");
}

// The records in file order: record number n stands at index n - 1.
struct Scanned {
    std::vector<SequenceRecord> records;
};

// Gives the reference that indexed reading is compared with. One record object is filled again and
// again by the reader and copied into the list before the next call. The limit passed, 1048576, is
// well above the longest record scanned here, 150000 bases.
Scanned scan(const std::string& path) {
    Scanned scanned;
    RecordReader reader(path);
    for (SequenceRecord record; reader.next(record, 1u << 20);) scanned.records.push_back(record);
    return scanned;
}

// The text with every appearance of path shown as FILE.
std::string shown(std::string text, const std::string& path) {
    // The search starts from the front again after each replacement and ends when the path no
    // longer appears. An empty path must be kept out, since find("") succeeds at position 0 each
    // time and the loop would not end. As only the path itself is replaced, "<path>.fai" reads
    // "FILE.fai".
    for (std::size_t at; !path.empty() && (at = text.find(path)) != std::string::npos;)
        text.replace(at, path.size(), "FILE");
    return text;
}

// Catches RunFailure alone, so another kind of exception still fails the test by escaping. A call
// that returns normally yields "no failure", which makes a comparison with an expected message
// fail with readable text.
std::string message_of_call(const std::function<void()>& call, const std::string& path) {
    try {
        call();
    } catch (const RunFailure& failure) {
        return shown(testing::message_of(failure), path);
    }
    return "no failure";
}

// One layout of the same six records: line_end goes between lines and after headers, and bgzip
// chooses block compression, which also brings the .gzi file into play.
struct IndexedCase {
    const char* name;
    const char* line_end;
    bool bgzip;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// reports instead of the bytes of the struct.
void PrintTo(const IndexedCase& c, std::ostream* os) { *os << c.name; }

class IndexedFetch : public ::testing::TestWithParam<IndexedCase> {};

// Takes the scan as the truth: for each record, its name, length, whole sequence and several
// stretches must come out of the index alike. The lookup by name must also land on the same index
// entry as the lookup by number.
TEST_P(IndexedFetch, EqualsScanning) {
    const IndexedCase& c = GetParam();
    ScratchDir dir;
    const std::string path = (dir / (c.bgzip ? "genome.fa.gz" : "genome.fa")).string();
    const std::string text = multi_record_fasta(c.line_end);
    if (c.bgzip)
        write_bgzip(path, text);
    else
        testing::write_file(path, text);
    // Asserted before and after fai_build, so that a leftover index or a function that answers the
    // same regardless cannot pass. For the bgzip case fai_build writes the .gzi beside the .fai,
    // and both are needed.
    ASSERT_FALSE(has_fasta_index(path));
    ASSERT_EQ(fai_build(path.c_str()), 0);
    ASSERT_TRUE(has_fasta_index(path));

    const Scanned scanned = scan(path);
    // Without this, a scan that found no records would let the loop below pass without comparing
    // anything.
    ASSERT_EQ(scanned.records.size(), 6u);
    const IndexedFasta fasta = open_indexed_fasta(path);
    for (std::size_t i = 0; i < scanned.records.size(); ++i) {
        const SequenceRecord& scanned_record = scanned.records[i];
        SCOPED_TRACE(scanned_record.name);
        const long long length = static_cast<long long>(scanned_record.bases.size());
        // Record numbers count from 1, the vector from 0.
        const IndexedRecord record = indexed_record(fasta, static_cast<long long>(i + 1));
        EXPECT_EQ(record.name, scanned_record.name);
        EXPECT_EQ(record.length, length);
        EXPECT_EQ(indexed_record(fasta, scanned_record.name).listed, record.listed);
        EXPECT_EQ(fetch_indexed_bases(fasta, record, 0, length), scanned_record.bases);
        // Stretches that start and end inside lines and across line ends.
        for (const auto& [begin, end] :
             {std::pair{0LL, 1LL}, {59LL, 61LL}, {length / 3, length / 2}, {length - 1, length}, {65530LL, 65600LL}}) {
            // Stretches are half-open, and those that do not fit the record are left out. "tiny",
            // with length 1, keeps {0, 1}, the empty {0, 0} from length / 3 and length / 2, and
            // {0, 1} again from the last base. Only "long" is large enough for {65530, 65600},
            // which crosses the line end after base 65590, as 937 lines of 70 bases end there.
            if (end > length) continue;
            const std::vector<NucleotideCode> expected(scanned_record.bases.begin() + begin,
                                                       scanned_record.bases.begin() + end);
            EXPECT_EQ(fetch_indexed_bases(fasta, record, begin, end), expected) << begin << "-" << end;
        }
    }
}

// CRLF matters because each line then takes two bytes more than its bases rather than one, which
// shifts the place of every base after the first line. Bgzip adds the step from uncompressed
// offsets to compressed blocks.
INSTANTIATE_TEST_SUITE_P(Cases, IndexedFetch,
                         ::testing::Values(IndexedCase{"Lf", "\n", false}, IndexedCase{"Crlf", "\r\n", false},
                                           IndexedCase{"Bgzip", "\n", true}),
                         [](const ::testing::TestParamInfo<IndexedCase>& test_info) {
                             return std::string(test_info.param.name);
                         });

// An opened plain fixture. The order of the members matters: path is made from dir, and
// destruction runs backwards, so fasta goes before the directory its file lies in. The index has
// to exist before it can be opened, so fasta starts empty and is assigned at the end of the
// constructor.
struct Indexed {
    ScratchDir dir;
    std::string path;
    IndexedFasta fasta;
    Indexed() : path((dir / "genome.fa").string()) {
        testing::write_file(path, multi_record_fasta("\n"));
        if (fai_build(path.c_str()) != 0) throw std::runtime_error("fai_build failed");
        fasta = open_indexed_fasta(path);
    }
};

// The end of a stretch is cut to the record's length, and a stretch that begins at or past the end
// is empty, not a failure. With chr1's 1234 bases, [1200, 2000) gives 1234 - 1200 = 34 bases. For
// "tiny", [0, 50) gives its one base and [1, 2) gives none. Bases of the following record must not
// leak in.
TEST(IndexedFasta, StretchesReachNoFurtherThanTheRecord) {
    const Indexed indexed;
    const IndexedRecord tiny_record = indexed_record(indexed.fasta, "tiny");
    const std::vector<NucleotideCode> tiny = fetch_indexed_bases(indexed.fasta, tiny_record, 0, 1);
    EXPECT_EQ(testing::as_letters(tiny), "A");
    EXPECT_EQ(fetch_indexed_bases(indexed.fasta, tiny_record, 0, 50), tiny);
    EXPECT_TRUE(fetch_indexed_bases(indexed.fasta, tiny_record, 1, 2).empty());
    EXPECT_TRUE(fetch_indexed_bases(indexed.fasta, tiny_record, 5, 10).empty());
    const IndexedRecord chr1 = indexed_record(indexed.fasta, "chr1");
    EXPECT_TRUE(fetch_indexed_bases(indexed.fasta, chr1, 5, 5).empty());
    EXPECT_EQ(fetch_indexed_bases(indexed.fasta, chr1, 1200, 2000).size(), 34u);
}

// The name is the first word of the header, so "chr1 first" is absent although the header reads
// ">chr1 first record". The numbers 7 and 0 lie just outside the valid range of 1 to 6 at either
// end.
TEST(IndexedFasta, AbsentRecordsAreNamedInTheFailure) {
    const Indexed indexed;
    const std::string& path = indexed.path;
    EXPECT_EQ(message_of_call([&] { indexed_record(indexed.fasta, "chrX"); }, path),
              "No record named 'chrX' in 'FILE'.\n");
    EXPECT_EQ(message_of_call([&] { indexed_record(indexed.fasta, "chr1 first"); }, path),
              "No record named 'chr1 first' in 'FILE'.\n");
    EXPECT_EQ(message_of_call([&] { indexed_record(indexed.fasta, 7); }, path),
              "Record 7 not found: 'FILE' holds 6 records.\n");
    EXPECT_EQ(message_of_call([&] { indexed_record(indexed.fasta, 0); }, path),
              "Record 0 not found: 'FILE' holds 6 records.\n");
}

// htslib's fai_load builds an absent index by default. The directory listing proves that opening
// here leaves the user's directory as it was, with the FASTA as its only file.
TEST(IndexedFasta, WithoutAnIndexRefusesAndWritesNone) {
    ScratchDir dir;
    const std::string path = (dir / "genome.fa").string();
    testing::write_file(path, multi_record_fasta("\n"));
    EXPECT_FALSE(has_fasta_index(path));
    EXPECT_EQ(message_of_call([&] { open_indexed_fasta(path); }, path), "i/p open error.\n");
    EXPECT_EQ(testing::directory_listing(dir.path()), std::vector<std::string>{"genome.fa"});
}

// A bgzip file counts as indexed only with both files present. Here the .fai stays and the .gzi is
// removed: the answer must be false, opening must fail, and the listing must not show a rebuilt
// .gzi.
TEST(IndexedFasta, CompressedWithoutItsBlockIndexRefusesAndWritesNone) {
    ScratchDir dir;
    const std::string path = (dir / "genome.fa.gz").string();
    write_bgzip(path, multi_record_fasta("\n"));
    ASSERT_EQ(fai_build(path.c_str()), 0);
    fs::remove(path + ".gzi");
    EXPECT_FALSE(has_fasta_index(path));
    EXPECT_EQ(message_of_call([&] { open_indexed_fasta(path); }, path), "i/p open error.\n");
    EXPECT_EQ(testing::directory_listing(dir.path()), (std::vector<std::string>{"genome.fa.gz", "genome.fa.gz.fai"}));
}

// A file of the right name ending in .fai is not enough: the path it belongs to must not be a
// directory.
TEST(IndexedFasta, AnIndexBesideADirectoryIsNoIndex) {
    ScratchDir dir;
    fs::create_directory(dir / "genome.fa");
    testing::write_file(dir / "genome.fa.fai", "chr1\t10\t6\t10\t11\n");
    EXPECT_FALSE(has_fasta_index((dir / "genome.fa").string()));
}

// Presence and readability are separate questions. has_fasta_index still answers true for an index
// without read permission, and the failure comes on opening, as an open error rather than a silent
// rebuild.
TEST(IndexedFasta, UnreadableIndexFilesAreOpenErrors) {
    // Permission bits do not stop root, so the open would succeed and the test would fail for no
    // fault of the code.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    ScratchDir dir;
    const std::string path = (dir / "genome.fa").string();
    testing::write_file(path, ">chr1\nACGT\n");
    testing::write_file(path + ".fai", "chr1\t4\t6\t4\t5\n");
    fs::permissions(path + ".fai", fs::perms::none);
    ASSERT_TRUE(has_fasta_index(path));
    EXPECT_EQ(message_of_call([&] { open_indexed_fasta(path); }, path), "i/p open error.\n");
    EXPECT_EQ(testing::directory_listing(dir.path()), (std::vector<std::string>{"genome.fa", "genome.fa.fai"}));
}

// Two records: chr1 of 130 bases in lines of 60, chr2 of 50 on one line.
constexpr const char* small_fasta_text =
    ">chr1 first\n"
    "ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT\n"
    "TTGGCCAATTGGCCAATTGGCCAATTGGCCAATTGGCCAATTGGCCAATTGGCCAATTGG\n"
    "ACGTNNACGT\n"
    ">chr2\n"
    "GGGGGCCCCCAAAAATTTTTGGGGGCCCCCAAAAATTTTTGGGGGCCCCC\n";
// Each line gives the name, the number of bases, the byte offset of the first base, the bases per
// line and the bytes per line. The header ">chr1 first" with its line end takes 12 bytes, so chr1
// starts at 12. Its lines take 61 + 61 + 11 bytes and reach 145, and the 6 bytes of ">chr2" with
// its line end put chr2 at 151.
constexpr const char* small_fasta_index = "chr1\t130\t12\t60\t61\nchr2\t50\t151\t50\t51\n";

// Everything a run may read through the index, in order: each record by
// number, whole and in stretches a few thousand bases apart, until the
// records end; the first failure's text, or "".
std::string read_everything(const std::string& path) {
    // Opening is inside the try too, so a refusal may come from opening, from a lookup or from a
    // fetch, and the caller gets the first one without knowing which step raised it.
    try {
        const IndexedFasta fasta = open_indexed_fasta(path);
        // The loop has no end condition because the number of records is not asked for: it ends
        // when a lookup reports the record as missing.
        for (long long entry = 1;; ++entry) {
            IndexedRecord record;
            try {
                record = indexed_record(fasta, entry);
            } catch (const RunFailure& failure) {
                // A missing record is the normal end. Other failures are thrown on to the outer
                // catch, which turns them into text; returning "" for them would hide a refusal.
                if (std::holds_alternative<failure::RecordMissing>(failure.failure)) return "";
                throw;
            }
            // The result is dropped on purpose: the lookup by name runs so that a failure on that
            // way shows up as well.
            indexed_record(fasta, record.name);
            fetch_indexed_bases(fasta, record, 0, record.length);
            // The step of 4099 is no multiple of the line widths used, so stretches start at
            // varying places in their lines. A record of 130 bases gets one stretch, at 0, and one
            // of 150000 gets 37. The last stretch may run past the end of the record, where it is
            // cut.
            for (long long at = 0; at < record.length; at += 4099) fetch_indexed_bases(fasta, record, at, at + 100);
        }
    } catch (const RunFailure& failure) {
        return shown(testing::message_of(failure), path);
    }
}

// Ties the hand-written index to the one htslib builds, byte for byte. The damaged cases are edits
// of that text, so their refusals are meaningful only while the unedited form is correct and reads
// without a failure.
TEST(IndexedFasta, TheSmallFixtureIsIndexedAsSamtoolsIndexesIt) {
    ScratchDir dir;
    const std::string path = (dir / "genome.fa").string();
    testing::write_file(path, small_fasta_text);
    ASSERT_EQ(fai_build(path.c_str()), 0);
    const std::vector<unsigned char> built = testing::read_file(path + ".fai");
    EXPECT_EQ(std::string(built.begin(), built.end()), small_fasta_index);
    EXPECT_EQ(read_everything(path), "");
}

// A hand-written .fai and the reason it must be refused for. The reason leaves out the common
// beginning and the final full stop, which the test adds. Cases that need another FASTA give it
// last; the others take the small fixture.
struct DamagedIndexCase {
    const char* name;
    const char* index;
    const char* reason;                    // after "Index 'FILE.fai' does not match 'FILE': "
    const char* fasta = small_fasta_text;  // the file it lies beside
};

void PrintTo(const DamagedIndexCase& c, std::ostream* os) { *os << c.name; }

class DamagedIndex : public ::testing::TestWithParam<DamagedIndexCase> {};

// Asks for the exact reason, not merely for some refusal, so the order in which the index is
// examined is part of what is tested. The listing afterwards shows that the refused index was
// neither replaced by another file nor removed.
TEST_P(DamagedIndex, IsRefusedWithItsReason) {
    const DamagedIndexCase& c = GetParam();
    ScratchDir dir;
    const std::string path = (dir / "genome.fa").string();
    testing::write_file(path, c.fasta);
    // Written after the FASTA, so that its time is not the earlier one. Otherwise the index would
    // be refused as older than its file and the case's own reason would not be reached.
    testing::write_file(path + ".fai", c.index);
    EXPECT_EQ(read_everything(path), std::string("Index 'FILE.fai' does not match 'FILE': ") + c.reason + ".\n");
    EXPECT_EQ(testing::directory_listing(dir.path()), (std::vector<std::string>{"genome.fa", "genome.fa.fai"}));
}

// The length 4294967396 is 2^32 + 100, which a 32-bit count would turn into a plausible 100.
// Twenty nines exceed the largest 64-bit number, so that field is no number at all. The lengths
// 140, 125 and 120 surround chr1's true 130: too many bases on the last line, too few, and a whole
// line missing. In the file of "a" and "b", a length of 8 would count the four bytes after the
// first line, from ">b" on, as bases.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedIndex,
    ::testing::Values(
        DamagedIndexCase{"LinesOfNoBases", "chr1\t20\t6\t0\t0\n", "line 1 gives lines of no bases"},
        DamagedIndexCase{"LineBytesBelowTheWidth", "chr1\t130\t12\t60\t59\n",
                         "line 1 gives line bytes other than its line width and a line end"},
        DamagedIndexCase{"LineEndOfThreeBytes", "chr1\t130\t12\t60\t61\nchr2\t50\t151\t50\t53\n",
                         "line 2 gives line bytes other than its line width and a line end"},
        DamagedIndexCase{"LengthPastTwoToThe32", "chr1\t4294967396\t12\t60\t61\n",
                         "line 1 places record 'chr1' past the end of the file"},
        DamagedIndexCase{"OffsetPastTheFile", "chr1\t130\t12\t60\t61\nchr2\t50\t500\t50\t51\n",
                         "line 2 places record 'chr2' past the end of the file"},
        DamagedIndexCase{"LengthTooLongForAnyFile", "chr1\t999999999999999999\t12\t1\t2\n",
                         "line 1 places record 'chr1' past the end of the file"},
        DamagedIndexCase{"NumberOfTwentyDigits", "chr1\t99999999999999999999\t12\t60\t61\n",
                         "line 1 does not hold a name and four numbers"},
        DamagedIndexCase{"NegativeOffset", "chr1\t130\t-12\t60\t61\n", "line 1 does not hold a name and four numbers"},
        DamagedIndexCase{"FourFields", "chr1\t130\t12\t60\n", "line 1 does not hold a name and four numbers"},
        DamagedIndexCase{"NotAnIndex", "not an index\n", "line 1 does not hold a name and four numbers"},
        DamagedIndexCase{"RecordOfNoBases", "chr1\t0\t12\t60\t61\n", "line 1 lists a record of no bases"},
        DamagedIndexCase{"OutOfOrder", "chr2\t50\t151\t50\t51\nchr1\t130\t12\t60\t61\n",
                         "line 2 places record 'chr1' before the end of the record above it"},
        DamagedIndexCase{"NameTwice", "chr1\t130\t12\t60\t61\nchr1\t50\t151\t50\t51\n",
                         "line 2 lists record 'chr1' a second time"},
        DamagedIndexCase{"OffsetInsideTheHeader", "chr1\t130\t8\t60\t61\n",
                         "the header before record 'chr1''s first base does not name it"},
        DamagedIndexCase{"OffsetOfAnotherRecord", "chr1\t130\t12\t60\t61\nchr3\t50\t151\t50\t51\n",
                         "the header before record 'chr3''s first base does not name it"},
        DamagedIndexCase{"WidthOtherThanTheFiles", "chr1\t130\t12\t50\t51\n",
                         "a line of record 'chr1' is not as long as it says"},
        DamagedIndexCase{"CrlfLinesInAnLfFile", "chr1\t130\t12\t60\t62\n",
                         "a line of record 'chr1' is not as long as it says"},
        DamagedIndexCase{"LengthBeyondTheRecord", "chr1\t140\t12\t60\t61\n",
                         "a line of record 'chr1' is not as long as it says"},
        DamagedIndexCase{"LengthShortOfTheRecord", "chr1\t125\t12\t60\t61\n",
                         "a line of record 'chr1' is not as long as it says"},
        DamagedIndexCase{"LengthShortByAWholeLine", "chr1\t120\t12\t60\t61\n",
                         "a line of record 'chr1' is not as long as it says"},
        DamagedIndexCase{"AHeaderWhereItCountsBases", "a\t8\t3\t4\t5\n",
                         "a line of record 'a' is not as long as it says", ">a\nACGT\n>b\nGG\n"},
        DamagedIndexCase{"BasesAfterABlankLine", "a\t4\t3\t4\t5\nb\t2\t15\t2\t3\n",
                         "a line of record 'a' is not as long as it says", ">a\nACGT\n\nAC\n>b\nGG\n"},
        DamagedIndexCase{"RecordWithBasesLeftOut", "chr2\t50\t151\t50\t51\n",
                         "record 'chr1' holds bases that it does not list"},
        DamagedIndexCase{"ControlCharactersShownAsEscapes", "chr1\x1b[2J\t130\t12\t50\t51\n",
                         "the header before record 'chr1\\x1b[2J''s first base does not name it"}),
    [](const ::testing::TestParamInfo<DamagedIndexCase>& test_info) { return std::string(test_info.param.name); });

// An index written before the file was last changed, as after an edit.
TEST(IndexedFasta, AnIndexOlderThanItsFileIsRefused) {
    // The contents stay untouched and are first shown to read without a failure, so the file's
    // time, moved one second past the index's, is the only ground left for the refusal.
    ScratchDir dir;
    const std::string path = (dir / "genome.fa").string();
    testing::write_file(path, small_fasta_text);
    ASSERT_EQ(fai_build(path.c_str()), 0);
    ASSERT_EQ(read_everything(path), "");
    fs::last_write_time(path, fs::last_write_time(path + ".fai") + std::chrono::seconds(1));
    EXPECT_EQ(read_everything(path), "Index 'FILE.fai' does not match 'FILE': it is older than the file.\n");
}

// Goes by iterators, not by a C string, so the zero bytes that fill most of a .gzi number are
// kept.
std::string as_text(const std::vector<unsigned char>& bytes) { return {bytes.begin(), bytes.end()}; }

// The bgzip counterpart of the plain fixture. It is not opened here, since its users first change
// the files or their times. gzi keeps the undamaged bytes in memory, so offsets can still be read
// from them after the file on disk is overwritten.
struct CompressedIndexed {
    ScratchDir dir;
    std::string path;
    std::string gzi;  // the block index bgzip writes
    CompressedIndexed() : path((dir / "genome.fa.gz").string()) {
        write_bgzip(path, multi_record_fasta("\n"));
        if (fai_build(path.c_str()) != 0) throw std::runtime_error("fai_build failed");
        gzi = as_text(testing::read_file(path + ".gzi"));
    }
};

// Writes eight bytes, lowest first, as the .gzi format stores its numbers: 258 becomes 02 01
// followed by six zero bytes. The string is taken by value, so the caller's copy stays undamaged.
// The caller must make sure that at + 8 does not pass the end.
std::string with_number(std::string bytes, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The reverse of with_number: it starts at the highest byte and shifts each one up, so 02 01 and
// six zeros give 1 * 256 + 2 = 258. The cast to unsigned char is needed because a byte such as
// 0xFF in a signed char would be widened to all ones and spoil the higher bytes.
std::uint64_t number_at(const std::string& bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// The damage is a function rather than a fixed string because the offsets depend on how the
// fixture was compressed. The message is the whole failure text, with the path as FILE.
struct DamagedBlocksCase {
    const char* name;
    std::function<std::string(const std::string&)> damage;  // the .gzi's bytes damaged
    const char* message;
};

void PrintTo(const DamagedBlocksCase& c, std::ostream* os) { *os << c.name; }

class DamagedBlockIndex : public ::testing::TestWithParam<DamagedBlocksCase> {};

// Reads everything with the sound index first, so that the later refusal can only come from the
// damage done in between. The .gzi is written last, which keeps it from being older than the file
// it belongs to.
TEST_P(DamagedBlockIndex, IsRefusedWithItsReason) {
    const CompressedIndexed indexed;
    // The first number is the count of entries. The cases change bytes up to 40, which is 8 for
    // the count and 16 for each of two entries; with fewer entries their substr and with_number
    // calls would reach past the end.
    ASSERT_GE(number_at(indexed.gzi, 0), 2u) << "the fixture spans several blocks";
    ASSERT_EQ(read_everything(indexed.path), "");
    testing::write_file(indexed.path + ".gzi", GetParam().damage(indexed.gzi));
    EXPECT_EQ(read_everything(indexed.path), GetParam().message);
}

// One message stands for many kinds of damage: wrong size, wrong count, wrong order and offsets
// that cannot be those of blocks.
constexpr const char* blocks_message =
    "Index 'FILE.gzi' does not match 'FILE': its block offsets are not those of a bgzip file.\n";

// An entry is a compressed offset followed by an uncompressed one, so bytes 8 and 16 begin the two
// halves of the first. A count of 2^63 times 16 wraps to 0 in 64 bits, so a size computed without
// care would look small. A BGZF block holds at most 65536 bytes, which a shift of 70000 breaks. A
// shift of 1 keeps the offsets plausible, so it comes to light only when the lines of "long" are
// read.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedBlockIndex,
    ::testing::Values(
        DamagedBlocksCase{"Empty", [](const std::string&) { return std::string(); }, blocks_message},
        DamagedBlocksCase{"CutShort", [](const std::string& gzi) { return gzi.substr(0, gzi.size() - 5); },
                          blocks_message},
        DamagedBlocksCase{"CountOneTooMany",
                          [](const std::string& gzi) { return with_number(gzi, 0, number_at(gzi, 0) + 1); },
                          blocks_message},
        DamagedBlocksCase{"CountOfTwoToThe63",
                          [](const std::string& gzi) { return with_number(gzi, 0, std::uint64_t{1} << 63); },
                          blocks_message},
        DamagedBlocksCase{"BlocksSwapped",
                          [](const std::string& gzi) {
                              // The count stays first, then the second entry, the first, and the
                              // rest. Size and count remain right, so only the order of the
                              // offsets can give the damage away.
                              return gzi.substr(0, 8) + gzi.substr(24, 16) + gzi.substr(8, 16) + gzi.substr(40);
                          },
                          blocks_message},
        DamagedBlocksCase{
            "CompressedOffsetPastTheFile",
            [](const std::string& gzi) { return with_number(gzi, gzi.size() - 16, std::uint64_t{1} << 40); },
            blocks_message},
        DamagedBlocksCase{"CompressedOffsetInsideABlock",
                          [](const std::string& gzi) { return with_number(gzi, 8, number_at(gzi, 8) - 7); },
                          blocks_message},
        DamagedBlocksCase{"UncompressedOffsetsTooFarApart",
                          [](const std::string& gzi) { return with_number(gzi, 16, number_at(gzi, 16) + 70000); },
                          blocks_message},
        DamagedBlocksCase{
            "UncompressedOffsetMovedByOne",
            [](const std::string& gzi) { return with_number(gzi, 16, number_at(gzi, 16) + 1); },
            "Index 'FILE.fai' does not match 'FILE': a line of record 'long' is not as long as it says.\n"}),
    [](const ::testing::TestParamInfo<DamagedBlocksCase>& test_info) { return std::string(test_info.param.name); });

// Both indexes are sound here and the data is not, so the failure must name the file and a read
// error, and not put the blame on an index.
TEST(IndexedFasta, ADamagedBlockIsAReadErrorOfTheFile) {
    const CompressedIndexed indexed;
    std::vector<unsigned char> bytes = testing::read_file(indexed.path);
    // Inside the deflate data of the block the second .gzi entry places.
    bytes[number_at(indexed.gzi, 24) + 200] ^= 0x55;
    testing::write_file(indexed.path, std::string(bytes.begin(), bytes.end()));
    // Rewriting the file made it newer than its indexes. Giving them the same time is enough,
    // since equal times do not count as older, and lets the reading go on to the damaged block.
    for (const char* index : {".fai", ".gzi"})
        fs::last_write_time(indexed.path + index, fs::last_write_time(indexed.path));
    EXPECT_EQ(read_everything(indexed.path), "Read error on 'FILE'.\n");
}

// The two indexes are dated separately: the .fai two seconds after the file, so that it passes,
// and the .gzi two seconds before. The message must therefore name the .gzi.
TEST(IndexedFasta, ABlockIndexOlderThanItsFileIsRefused) {
    const CompressedIndexed indexed;
    fs::last_write_time(indexed.path + ".fai", fs::last_write_time(indexed.path) + std::chrono::seconds(2));
    fs::last_write_time(indexed.path + ".gzi", fs::last_write_time(indexed.path) - std::chrono::seconds(2));
    EXPECT_EQ(read_everything(indexed.path), "Index 'FILE.gzi' does not match 'FILE': it is older than the file.\n");
}

TEST(IndexedFasta, ABlockIndexBesideAPlainGzipFileIsRefused) {
    const CompressedIndexed indexed;
    const std::string plain = (indexed.dir / "plain.fa.gz").string();
    testing::write_gzip(plain, {multi_record_fasta("\n")});
    fs::copy_file(indexed.path + ".fai", plain + ".fai");
    fs::copy_file(indexed.path + ".gzi", plain + ".gzi");
    EXPECT_EQ(read_everything(plain), "Index 'FILE.gzi' does not match 'FILE': the file is not bgzip-compressed.\n");
}

// Files whose records the index leaves out: records without bases, a second
// record of a name, lines before the first header.
struct CountingCase {
    const char* name;
    const char* text;
    // Numbers count from 1 over all headers in the file. Records without bases do not belong here,
    // as they must still be found.
    std::vector<long long> left_out;  // records the index leaves out that hold bases
};

void PrintTo(const CountingCase& c, std::ostream* os) { *os << c.name; }

class RecordCounting : public ::testing::TestWithParam<CountingCase> {};

// Turns a read into one string, bases or failure alike, so that two ways of reading can be
// compared by a single equality. read sets the name through its argument. The name stands in
// quotes at the front, "'a' ACGT", and an empty record gives "'e' " with nothing after it; the
// test takes names back out of this form.
std::string outcome(const std::function<std::vector<NucleotideCode>(std::string&)>& read, const std::string& path) {
    std::string name;
    try {
        const std::vector<NucleotideCode> bases = read(name);
        return "'" + name + "' " + testing::as_letters(bases);
    } catch (const RunFailure& failure) {
        return shown(testing::message_of(failure), path);
    }
}

// The index lists fewer records than the file has headers, yet numbers, names, lengths and the
// total in a failure must be those of the scan. The test compares the whole list first, then each
// record by number and by name.
TEST_P(RecordCounting, ChoosesAsTheScanChooses) {
    const CountingCase& c = GetParam();
    ScratchDir dir;
    const std::string path = (dir / "genome.fa").string();
    testing::write_file(path, c.text);
    ASSERT_EQ(fai_build(path.c_str()), 0);
    const IndexedFasta fasta = open_indexed_fasta(path);
    const Scanned scanned_file = scan(path);
    const std::size_t records = scanned_file.records.size();
    // The whole list, unless a record's bases are left out of the index.
    std::string listed, expected_list;
    // When listing fails, the catch overwrites what was gathered so far, so listed holds either a
    // complete list or a message, not a mixture.
    try {
        for (const IndexedRecord& record : indexed_records(fasta))
            listed += record.name + " " + std::to_string(record.length) + ", ";
    } catch (const RunFailure& failure) {
        listed = shown(testing::message_of(failure), path);
    }
    for (const SequenceRecord& record : scanned_file.records)
        expected_list += record.name + " " + std::to_string(record.bases.size()) + ", ";
    // A record with bases that the index lacks makes the whole list a refusal. Only the beginning
    // of the message is compared here; the exact text is checked below for the record's own
    // number.
    if (c.left_out.empty())
        EXPECT_EQ(listed, expected_list);
    else
        EXPECT_TRUE(listed.starts_with("Index 'FILE.fai' does not match 'FILE': record ")) << listed;
    // Runs one past the last record, so that the "not found" failures of both ways are compared
    // too, including the number of records they state.
    for (long long entry = 1; entry <= static_cast<long long>(records) + 1; ++entry) {
        SCOPED_TRACE(entry);
        const std::string scanned = outcome(
            [&](std::string& name) {
                // Each entry is read afresh from the file and its failure, if it has one, is
                // caught by outcome, so reading past the end gives text here and does not end the
                // test.
                SequenceRecord record = read_record(path, entry, unlimited_capacity);
                name = record.name;
                return record.bases;
            },
            path);
        const std::string indexed = outcome(
            [&](std::string& name) {
                const IndexedRecord record = indexed_record(fasta, entry);
                name = record.name;
                return fetch_indexed_bases(fasta, record, 0, record.length);
            },
            path);
        if (std::find(c.left_out.begin(), c.left_out.end(), entry) != c.left_out.end()) {
            // Takes the name from between the quotes: in "'a' TT" the second quote is at 2, so
            // substr(1, 1) gives "a".
            const std::string name = scanned.substr(1, scanned.find('\'', 1) - 1);
            EXPECT_EQ(indexed, "Index 'FILE.fai' does not match 'FILE': record " + std::to_string(entry) + " ('" +
                                   name + "') is left out of it.\n");
        } else {
            // Holds for empty records as well: they must be found under their number with no
            // bases, although fai_build does not list them.
            EXPECT_EQ(indexed, scanned);
        }
        // The number past the end has no record, hence no name to look up.
        if (entry > static_cast<long long>(records)) continue;
        // By name: the first record of the name, as a named scan finds it.
        const std::string name = scanned.substr(1, scanned.find('\'', 1) - 1);
        EXPECT_EQ(outcome(
                      [&](std::string& found) {
                          // For the file with "a" twice, entry 3 is the second "a", but its name
                          // leads to the first, with bases AC. Both ways must agree on that, so a
                          // repeated name stays readable by name even though entry 3 is refused by
                          // number.
                          const IndexedRecord record = indexed_record(fasta, name);
                          found = record.name;
                          return fetch_indexed_bases(fasta, record, 0, record.length);
                      },
                      path),
                  outcome(
                      [&](std::string& found) {
                          SequenceRecord record = read_named_record(path, name, unlimited_capacity);
                          found = record.name;
                          return record.bases;
                      },
                      path));
    }
}

// In "EmptyRecordsFirst" the records are e1, e2, a, e3 and b, while only a and b have bases:
// number 3 must give a, although it comes first in the index. In "ANameRepeated" the index lacks
// number 3, whose bases TT would be lost, and number 4, which is empty; only number 3 is therefore
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordCounting,
    ::testing::Values(CountingCase{"EmptyRecordInTheMiddle", ">a\nACGT\n>e empty\n>b\nGG\n", {}},
                      CountingCase{"EmptyRecordsFirst", ">e1 x\n>e2\n>a\nAC\nGT\n>e3\n>b\nA\n", {}},
                      CountingCase{"EmptyRecordsInACrlfFile", ">a\r\nACGT\r\nAC\r\n>e\r\n>f\r\n>b\r\nGG\r\n", {}},
                      CountingCase{"LastLinesEndedOtherwise", ">a\r\nACGT\r\nAC\n>b\nGGGG\nG\r\n>c\r\nT", {}},
                      CountingCase{"BlankLinesAndABareHeader", ">a\nAC\n\n\n>\n\n>b\nA\n", {}},
                      CountingCase{"BlankLinesBeforeTheFirstHeader", "\n\n>a\nAC\n>e\n>b\nA\n", {}},
                      CountingCase{"ANameRepeated", ">a\nAC\n>b\nGG\n>a\nTT\n>\n>c\nA\n", {3}},
                      CountingCase{"ARecordAfterEmptyOnes", ">x\n>y\n>a\nA\n", {}},
                      // htslib lists an empty record followed by a blank line, with widths of 0.
                      CountingCase{"AnEmptyRecordWithABlankLine", ">a\nAC\n>e\n\n>b\nGG\n", {}},
                      CountingCase{"AnEmptyRecordWithABlankCrlfLine", ">e\r\n\r\n>b\r\nGG\r\n", {}}),
    [](const ::testing::TestParamInfo<CountingCase>& test_info) { return std::string(test_info.param.name); });

// Through the loading of a run: a whole record is scanned past an index that
// does not match, a region is refused.
TEST(IndexedFasta, AStaleIndexIsSetAsideForAWholeRecordAndRefusedForARegion) {
    ScratchDir dir;
    const std::string path = (dir / "genome.fa").string();
    testing::write_file(path, small_fasta_text);
    ASSERT_EQ(fai_build(path.c_str()), 0);
    // The record edited after indexing: 10 bases more on its last line.
    std::string edited = small_fasta_text;
    // The match is 10 letters long, so the insertion goes right before the line end. The last line
    // grows from 10 to 20 bases and chr1 from 130 to 140.
    edited.insert(edited.find("ACGTNNACGT") + 10, "ACGTACGTAC");
    testing::write_file(path, edited);
    // Equal times make the index pass as current, so the mismatch has to be found from the lines
    // themselves.
    fs::last_write_time(path + ".fai", fs::last_write_time(path));

    // The result must be the edited record with its 140 positions, the same as a plain scan gives,
    // not the 130 that the index states. The reason for passing over the index is kept in
    // index_set_aside, so that the caller can report it.
    const LoadedRecord whole = load_record({path, 1, "chr1", std::nullopt}, 8, unlimited_capacity);
    EXPECT_EQ(whole.bases, read_named_record(path, "chr1", unlimited_capacity).bases);
    EXPECT_EQ(whole.positions, 140);
    ASSERT_TRUE(whole.index_set_aside);
    EXPECT_EQ(shown(testing::message_of(RunFailure(*whole.index_set_aside)), path),
              "Index 'FILE.fai' does not match 'FILE': a line of record 'chr1' is not as long as it says.\n");

    // The region lies on chr1's second line, which the edit did not touch, and is refused all the
    // same: the record as a whole no longer fits the index.
    EXPECT_EQ(message_of_call(
                  [&] {
                      load_record({path, 1, "chr1", Region{"chr1", 100, 120}}, 8, unlimited_capacity);
                  },
                  path),
              "Index 'FILE.fai' does not match 'FILE': a line of record 'chr1' is not as long as it says.\n");
    // An index that matches is not set aside.
    ASSERT_EQ(fai_build(path.c_str()), 0);
    // Rebuilding the index is all it takes: with the file unchanged since then, the record loads
    // and no reason is stored.
    EXPECT_FALSE(load_record({path, 1, "chr1", std::nullopt}, 8, unlimited_capacity).index_set_aside);
}

// An unwrapped record: a stretch reads only its bases and the line ends
// around its line, not the whole line, and a line end elsewhere is found.
TEST(IndexedFasta, AStretchOfALongLineIsCheckedAtTheLinesEnds) {
    ScratchDir dir;
    const std::string path = (dir / "genome.fa").string();
    const std::string letters = random_letters(300000, 7, "ACGT");
    testing::write_file(path, ">long\n" + letters + "\n>next\nAC\n");
    ASSERT_EQ(fai_build(path.c_str()), 0);
    // Read before the file is changed, so that it holds the bases the first index describes.
    const SequenceRecord scanned = read_record(path, 1, unlimited_capacity);
    {
        // The block ends the life of this opened index before the file below it is replaced.
        const IndexedFasta fasta = open_indexed_fasta(path);
        const IndexedRecord record = indexed_record(fasta, "long");
        // A stretch near the start, one in the middle and one that ends with the record's last
        // base, next to the line end.
        for (const auto& [begin, end] : {std::pair{10LL, 20LL}, {150000LL, 150100LL}, {299990LL, 300000LL}})
            EXPECT_EQ(fetch_indexed_bases(fasta, record, begin, end),
                      std::vector<NucleotideCode>(scanned.bases.begin() + begin, scanned.bases.begin() + end));
    }
    // A base more in the middle of the line moves its end: a stretch anywhere
    // finds that the index no longer matches. (A line end put in place of a
    // base would be found by a whole read, not by a stretch in another part
    // of the line: that is the price of not reading the whole line.)
    std::string longer = ">long\n" + letters + "\n>next\nAC\n";
    // The header ">long" and its line end take 6 bytes, so the letter goes in before base 200000.
    // The line end moves from byte 300006 to 300007.
    longer.insert(6 + 200000, "A");
    testing::write_file(path, longer);
    fs::last_write_time(path + ".fai", fs::last_write_time(path));
    // Opening and the lookup run outside message_of_call, so they must still succeed: the mismatch
    // is noticed only when bases are fetched.
    const IndexedFasta fasta = open_indexed_fasta(path);
    const IndexedRecord record = indexed_record(fasta, "long");
    // This stretch lies before the inserted base and its letters are still right. It is refused
    // because the line does not end where the index says. The stretch at 250000 lies after the
    // insertion, where the letters would be off by one.
    EXPECT_EQ(message_of_call([&] { fetch_indexed_bases(fasta, record, 150000, 150100); }, path),
              "Index 'FILE.fai' does not match 'FILE': a line of record 'long' is not as long as it says.\n");
    EXPECT_EQ(message_of_call([&] { fetch_indexed_bases(fasta, record, 250000, 250100); }, path),
              "Index 'FILE.fai' does not match 'FILE': a line of record 'long' is not as long as it says.\n");
    EXPECT_EQ(message_of_call([&] { fetch_indexed_bases(fasta, record, 0, record.length); }, path),
              "Index 'FILE.fai' does not match 'FILE': a line of record 'long' is not as long as it says.\n");
}

// A region of the record a positional entry chooses: the same record with
// and without the index, though samtools leaves the empty one before it out.
TEST(IndexedFasta, AnEntryChoosesTheSameRecordWithAndWithoutTheIndex) {
    // Two files of the same text, one with an index and one without, go through the same call, so
    // a difference in the results can come only from the index.
    ScratchDir dir;
    const std::string scanned_path = (dir / "scanned.fa").string();
    const std::string indexed_path = (dir / "indexed.fa").string();
    const std::string text = ">a\nACGTACGT\n>empty\n>b\nGGGGCCCCAAAA\n>c\nTTTT\n";
    testing::write_file(scanned_path, text);
    testing::write_file(indexed_path, text);
    ASSERT_EQ(fai_build(indexed_path.c_str()), 0);
    // Number 2 is the empty record and is handled separately below. Numbers 3 and 4 are the
    // telling ones: the index lists b and c second and third.
    for (const long long entry : {1LL, 3LL, 4LL}) {
        SCOPED_TRACE(entry);
        const LoadedRecord scanned_record =
            load_record({scanned_path, entry, std::nullopt, Region{std::nullopt, 2, 3}}, 2, unlimited_capacity);
        const LoadedRecord indexed_record =
            load_record({indexed_path, entry, std::nullopt, Region{std::nullopt, 2, 3}}, 2, unlimited_capacity);
        EXPECT_EQ(indexed_record.name, scanned_record.name);
        EXPECT_EQ(indexed_record.positions, scanned_record.positions);
        // The bases are compared from each result's own first_position, because the two ways of
        // loading need not hold the same bases around the region. Positions 2 to 3 make two bases.
        EXPECT_EQ(std::vector<NucleotideCode>(indexed_record.bases.begin() + indexed_record.first_position,
                                              indexed_record.bases.begin() + indexed_record.first_position + 2),
                  std::vector<NucleotideCode>(scanned_record.bases.begin() + scanned_record.first_position,
                                              scanned_record.bases.begin() + scanned_record.first_position + 2));
    }
    // The empty record has no position 2, whichever way it is read.
    const auto region_of_empty = [&](const std::string& path) {
        // The path is replaced by FILE in each message, as the two files have different names and
        // their messages would differ for that reason alone.
        return message_of_call(
            [&] {
                load_record({path, 2, std::nullopt, Region{std::nullopt, 2, 3}}, 2, unlimited_capacity);
            },
            path);
    };
    // Compares the two messages with each other and not with a fixed text, so the wording may
    // change as long as it stays the same for both ways.
    EXPECT_EQ(region_of_empty(indexed_path), region_of_empty(scanned_path));
}

// The two faults found by probing, as a user meets them.
TEST(IndexedFasta, TheProgramsReportADamagedIndexOnOneLine) {
    // Runs the built programs themselves, which covers what the calls above cannot: exit status,
    // which stream a message goes to, and whether a picture is written.
    ScratchDir dir;
    const std::string path = (dir / "g.fa").string();
    testing::write_file(path, small_fasta_text);
    testing::write_file(path + ".fai", "chr1\t20\t6\t0\t0\n");
    for (const std::string program : {FT_SPECTROGRAM_PATH, AR_SPECTROGRAM_PATH}) {
        SCOPED_TRACE(program);
        // One of the programs takes a further argument at the end of its command line; the other
        // gets an empty list, so the same insert serves both.
        const std::vector<std::string> order =
            program == FT_SPECTROGRAM_PATH ? std::vector<std::string>{} : std::vector<std::string>{"2"};
        std::vector<std::string> arguments{"--region", "chr1:1-10", "-o", "a.png", "g.fa", "4"};
        arguments.insert(arguments.end(), order.begin(), order.end());
        // The program runs inside the scratch directory and gets relative names, so its messages
        // show "g.fa" and can be compared without replacing a path.
        const testing::ProcessResult region = testing::run_program(program, arguments, dir.path());
        // For a region the index is indispensable: the run ends with status 1, the reason on
        // standard output, nothing on standard error and no picture left behind.
        EXPECT_EQ(region.exit_status, 1);
        EXPECT_EQ(region.out, "Index 'g.fa.fai' does not match 'g.fa': line 1 gives lines of no bases.\n");
        EXPECT_EQ(region.err, "");
        EXPECT_FALSE(fs::exists(dir / "a.png"));

        arguments = {"--record", "chr1", "-o", "b.png", "g.fa", "4"};
        arguments.insert(arguments.end(), order.begin(), order.end());
        const testing::ProcessResult whole = testing::run_program(program, arguments, dir.path());
        // For a whole record the run succeeds by scanning. The length printed is the true 130 and
        // not the 20 of the damaged index. The reason goes to standard error as a note, so
        // standard output stays as it is for a sound index.
        EXPECT_EQ(whole.exit_status, 0);
        EXPECT_EQ(whole.out, "Sequence length = 130 bp\n");
        EXPECT_EQ(whole.err, std::string(program == FT_SPECTROGRAM_PATH ? "ft_spectrogram" : "ar_spectrogram") +
                                 ": Index 'g.fa.fai' does not match 'g.fa': line 1 gives lines of no bases; the record "
                                 "is read without it\n");
        EXPECT_TRUE(fs::exists(dir / "b.png"));
        // Both programs write to the same name. Without the removal, the second could pass the
        // check above with the picture of the first.
        fs::remove(dir / "b.png");
    }
}

}  // namespace
}  // namespace dnaspec
