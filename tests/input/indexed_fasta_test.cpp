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

#include "input/indexed_fasta.hpp"
#include "input/record_reader.hpp"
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
    return ">chr1 first record" + line_end + wrapped(random_letters(1234, 1, "ACGT"), 60, line_end) + ">chr2" +
           line_end + wrapped(random_letters(5000, 2, "ACGTacgtNNNNNNNN"), 80, line_end) + ">chrM mito" + line_end +
           wrapped(random_letters(777, 3, "ACGTRYKMSWBDHVn"), 50, line_end) + ">unwrapped" + line_end +
           random_letters(3001, 4, "acgtACGT") + line_end + ">tiny" + line_end + "A" + line_end;
}

void write_bgzip(const fs::path& path, const std::string& text) {
    BGZF* out = bgzf_open(path.c_str(), "w");
    if (out == nullptr) throw std::runtime_error("bgzf_open failed");
    const bool written = bgzf_write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (bgzf_close(out) != 0 || !written) throw std::runtime_error("bgzf_write failed");
}

struct Scanned {
    std::vector<SequenceRecord> records;
};

Scanned scan(const std::string& path) {
    Scanned scanned;
    RecordReader reader(path);
    for (SequenceRecord record; reader.next(record, 1u << 20);) scanned.records.push_back(record);
    return scanned;
}

std::string message_of_call(const std::function<void()>& call, const std::string& path) {
    try {
        call();
    } catch (const RunFailure& failure) {
        return testing::message_of(failure, path, "FILE");
    }
    return "no failure";
}

struct IndexedCase {
    const char* name;
    const char* line_end;
    bool bgzip;
};

void PrintTo(const IndexedCase& c, std::ostream* os) { *os << c.name; }

class IndexedFetch : public ::testing::TestWithParam<IndexedCase> {};

TEST_P(IndexedFetch, EqualsScanning) {
    const IndexedCase& c = GetParam();
    ScratchDir dir;
    const std::string path = (dir / (c.bgzip ? "genome.fa.gz" : "genome.fa")).string();
    const std::string text = multi_record_fasta(c.line_end);
    if (c.bgzip)
        write_bgzip(path, text);
    else
        testing::write_file(path, text);
    ASSERT_FALSE(has_fasta_index(path));
    ASSERT_EQ(fai_build(path.c_str()), 0);
    ASSERT_TRUE(has_fasta_index(path));

    const Scanned scanned = scan(path);
    ASSERT_EQ(scanned.records.size(), 5u);
    const IndexedFasta fasta = open_indexed_fasta(path);
    ASSERT_EQ(indexed_record_count(fasta), 5);
    for (std::size_t i = 0; i < scanned.records.size(); ++i) {
        const SequenceRecord& record = scanned.records[i];
        SCOPED_TRACE(record.name);
        const long long length = static_cast<long long>(record.bases.size());
        EXPECT_EQ(indexed_record_name(fasta, static_cast<long long>(i + 1)), record.name);
        EXPECT_EQ(indexed_record_length(fasta, record.name), length);
        EXPECT_EQ(fetch_indexed_bases(fasta, record.name, 0, length), record.bases);
        // Stretches that start and end inside lines and across line ends.
        for (const auto& [begin, end] :
             {std::pair{0LL, 1LL}, {59LL, 61LL}, {length / 3, length / 2}, {length - 1, length}}) {
            if (end > length) continue;
            const std::vector<NucleotideCode> expected(record.bases.begin() + begin, record.bases.begin() + end);
            EXPECT_EQ(fetch_indexed_bases(fasta, record.name, begin, end), expected) << begin << "-" << end;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IndexedFetch,
                         ::testing::Values(IndexedCase{"Lf", "\n", false}, IndexedCase{"Crlf", "\r\n", false},
                                           IndexedCase{"Bgzip", "\n", true}),
                         [](const ::testing::TestParamInfo<IndexedCase>& test_info) {
                             return std::string(test_info.param.name);
                         });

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

TEST(IndexedFasta, StretchesReachNoFurtherThanTheRecord) {
    const Indexed indexed;
    const std::vector<NucleotideCode> tiny = fetch_indexed_bases(indexed.fasta, "tiny", 0, 1);
    EXPECT_EQ(testing::as_letters(tiny), "A");
    EXPECT_EQ(fetch_indexed_bases(indexed.fasta, "tiny", 0, 50), tiny);
    EXPECT_TRUE(fetch_indexed_bases(indexed.fasta, "tiny", 1, 2).empty());
    EXPECT_TRUE(fetch_indexed_bases(indexed.fasta, "tiny", 5, 10).empty());
    EXPECT_TRUE(fetch_indexed_bases(indexed.fasta, "chr1", 5, 5).empty());
    EXPECT_EQ(fetch_indexed_bases(indexed.fasta, "chr1", 1200, 2000).size(), 34u);
}

TEST(IndexedFasta, AbsentRecordsAreNamedInTheFailure) {
    const Indexed indexed;
    const std::string& path = indexed.path;
    EXPECT_EQ(message_of_call([&] { indexed_record_length(indexed.fasta, "chrX"); }, path),
              "No record named 'chrX' in 'FILE'.\n");
    EXPECT_EQ(message_of_call([&] { fetch_indexed_bases(indexed.fasta, "chr1 first", 0, 5); }, path),
              "No record named 'chr1 first' in 'FILE'.\n");
    EXPECT_EQ(message_of_call([&] { indexed_record_name(indexed.fasta, 6); }, path),
              "Record 6 not found: 'FILE' holds 5 records.\n");
    EXPECT_EQ(message_of_call([&] { indexed_record_name(indexed.fasta, 0); }, path),
              "Record 0 not found: 'FILE' holds 5 records.\n");
}

TEST(IndexedFasta, WithoutAnIndexRefusesAndWritesNone) {
    ScratchDir dir;
    const std::string path = (dir / "genome.fa").string();
    testing::write_file(path, multi_record_fasta("\n"));
    EXPECT_FALSE(has_fasta_index(path));
    EXPECT_EQ(message_of_call([&] { open_indexed_fasta(path); }, path), "i/p open error.\n");
    EXPECT_EQ(testing::directory_listing(dir.path()), std::vector<std::string>{"genome.fa"});
}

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

TEST(IndexedFasta, AnIndexBesideADirectoryIsNoIndex) {
    ScratchDir dir;
    fs::create_directory(dir / "genome.fa");
    testing::write_file(dir / "genome.fa.fai", "chr1\t10\t6\t10\t11\n");
    EXPECT_FALSE(has_fasta_index((dir / "genome.fa").string()));
}

TEST(IndexedFasta, UnreadableIndexIsAnOpenError) {
    ScratchDir dir;
    const std::string path = (dir / "genome.fa").string();
    testing::write_file(path, ">chr1\nACGT\n");
    testing::write_file(path + ".fai", "not an index\n");
    ASSERT_TRUE(has_fasta_index(path));
    EXPECT_EQ(message_of_call([&] { open_indexed_fasta(path); }, path), "i/p open error.\n");
    EXPECT_EQ(testing::directory_listing(dir.path()), (std::vector<std::string>{"genome.fa", "genome.fa.fai"}));
}

}  // namespace
}  // namespace dnaspec
