#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bigwig_file.hpp"
#include "npz_archive.hpp"
#include "outputs/provenance.hpp"
#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::ProcessResult;
using testing::ProgramUnderTest;
namespace fs = std::filesystem;

constexpr int record_length = 5000;

// The record "rec" twice: indexed.fa with its .fai beside it, read a region
// at a time, and plain.fa, which is read whole.
void write_record(const fs::path& dir, int length) {
    const std::string record = testing::striped_fasta("rec", length, 11);
    const std::size_t header = record.find('\n') + 1;
    testing::write_file(dir / "indexed.fa", record);
    testing::write_file(dir / "indexed.fa.fai",
                        "rec\t" + std::to_string(length) + "\t" + std::to_string(header) + "\t60\t61\n");
    testing::write_file(dir / "plain.fa", record);
}

std::string file_text(const fs::path& path) {
    const std::vector<unsigned char> bytes = testing::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// The pieces [0, cuts[0]), [cuts[0], cuts[1]), ... [cuts.back(), length) as --region values.
std::vector<std::string> piece_regions(const std::vector<long long>& cuts, long long length) {
    std::vector<std::string> regions;
    long long first = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const long long end = i < cuts.size() ? cuts[i] : length;
        regions.push_back("rec:" + std::to_string(first + 1) + "-" + std::to_string(end));
        first = end;
    }
    return regions;
}

// Runs program with options and the run's own outputs, expecting success.
void run_ok(const ProgramUnderTest& program, const fs::path& dir, const std::string& input,
            std::vector<std::string> options, const std::vector<std::string>& outputs) {
    options.insert(options.end(), outputs.begin(), outputs.end());
    const ProcessResult run = testing::run_on(program, input, options, dir);
    ASSERT_EQ(run.exit_status, 0) << program.name << " " << testing::text_name(options.back()) << ": " << run.err;
}

// Each piece's bedGraph less its track line, after the first's whole.
std::string joined_bedgraphs(const std::vector<fs::path>& pieces) {
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string text = file_text(pieces[i]);
        joined += i == 0 ? text : text.substr(text.find('\n') + 1);
    }
    return joined;
}

struct PiecesCase {
    const char* name;
    ProgramUnderTest program;
    const char* input;
    std::vector<std::string> options;
    std::vector<long long> cuts;  // 0-based starts of the pieces after the first
};

void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.name; }

class RecordColumnPieces : public ::testing::TestWithParam<PiecesCase> {};

// A record drawn in pieces, each on the whole record's columns and bins,
// joins into the run over the whole record: the matrices side by side are
// its matrix to the bit, with its frequencies, starts and ends; the
// bedGraphs one after another are its bedGraph to the byte; each piece's
// meta says where in the whole record's columns it lies.
TEST_P(RecordColumnPieces, JoinIntoTheWholeRecordsRun) {
    const PiecesCase& c = GetParam();
    const testing::ScratchDir dir;
    write_record(dir.path(), record_length);
    std::vector<std::string> whole = c.options;
    whole.insert(whole.end(), {"--record", "rec", "--no-image"});
    run_ok(c.program, dir.path(), c.input, whole, {"--matrix", "whole.npz", "--track", "whole.bedgraph"});
    const std::vector<std::string> regions = piece_regions(c.cuts, record_length);
    std::vector<fs::path> bedgraphs;
    std::vector<std::map<std::string, testing::NpyArray>> pieces;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const std::string stem = "piece" + std::to_string(i);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--region", regions[i], "--record-columns", "--no-image"});
        run_ok(c.program, dir.path(), c.input, options, {"--matrix", stem + ".npz", "--track", stem + ".bedgraph"});
        pieces.push_back(testing::load_npz(dir / (stem + ".npz")));
        bedgraphs.push_back(dir / (stem + ".bedgraph"));
    }
    EXPECT_EQ(joined_bedgraphs(bedgraphs), file_text(dir / "whole.bedgraph"));

    const auto all = testing::load_npz(dir / "whole.npz");
    const testing::NpyArray& values = all.at("values");
    ASSERT_EQ(values.shape.size(), 2u);
    const std::size_t rows = values.shape[0];
    const std::size_t columns = values.shape[1];
    const std::optional<Provenance> whole_meta = read_meta_json(all.at("meta").data);
    ASSERT_TRUE(whole_meta);
    EXPECT_FALSE(whole_meta->record_grid);
    // Row by row, the pieces' cells side by side; their starts and ends one after another.
    std::vector<std::string> joined_rows(rows);
    std::string starts;
    std::string ends;
    std::size_t first = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const testing::NpyArray& part = pieces[i].at("values");
        ASSERT_EQ(part.shape.size(), 2u);
        ASSERT_EQ(part.shape[0], rows) << regions[i];
        const std::size_t width = part.shape[1] * sizeof(float);
        for (std::size_t f = 0; f < rows; ++f) joined_rows[f] += part.data.substr(f * width, width);
        starts += pieces[i].at("start").data;
        ends += pieces[i].at("end").data;
        EXPECT_EQ(pieces[i].at("frequency").data, all.at("frequency").data) << regions[i];
        const std::optional<Provenance> meta = read_meta_json(pieces[i].at("meta").data);
        ASSERT_TRUE(meta) << regions[i];
        EXPECT_EQ(meta->region, regions[i]);
        EXPECT_EQ(meta->columns, static_cast<int>(part.shape[1])) << regions[i];
        EXPECT_EQ(meta->record_grid,
                  (RecordGrid{record_length, static_cast<int>(columns), static_cast<int>(first)}))
            << regions[i];
        first += part.shape[1];
    }
    EXPECT_EQ(first, columns);
    std::string joined;
    for (const std::string& row : joined_rows) joined += row;
    EXPECT_TRUE(joined == values.data) << "the pieces' values differ from the whole record's";
    EXPECT_EQ(starts, all.at("start").data);
    EXPECT_EQ(ends, all.at("end").data);
}

const std::vector<PiecesCase> pieces_cases = {
    // 50 columns of about 100 positions, cut in the middle of stretches and of the step's bins.
    {"FtMeanCutMidStretch", testing::ft({"64"}), "indexed.fa", {"--bases-per-column", "100"}, {1234, 2950, 4321}},
    // The first piece's windows are not whole near the record's start, the
    // last piece is the last stretch alone (it begins at 4930), and bins of
    // 50 are cut at 2519.
    {"FtMaxNearTheEnds", testing::ft({"64"}), "indexed.fa",
     {"--summary", "max", "--columns", "37", "--step", "7", "--track-bin", "50"}, {40, 1000, 2519, 4930}},
    // A value a base in the track; the first piece is column 0 alone, the last piece column 78 alone.
    {"ArMeanEveryBase", testing::ar({"48", "6"}), "indexed.fa",
     {"--bases-per-column", "64", "--step", "5", "--track-bin", "1"}, {33, 2500, 4967}},
    // Bins aligned to multiples of 64 in coordinates offset by seq_offset 37;
    // pieces of one position and of one column each.
    {"ArMaxOffsetBins", testing::ar({"48", "6", "37"}), "indexed.fa",
     {"--summary", "max", "--columns", "300", "--bases-per-column", "20", "--track-bin", "64"}, {1, 777, 2048, 4989}},
    // A column for every position.
    {"FtMeanColumnPerPosition", testing::ft({"64"}), "indexed.fa", {"--columns", "0", "--track-bin", "10"}, {100, 4990}},
    // More columns than positions: neighbouring columns stand for one position.
    {"FtMeanMoreColumnsThanPositions", testing::ft({"64"}), "indexed.fa", {"--columns", "6000"}, {1717, 3001}},
    // Without an index the record is read whole and the pieces are its parts.
    {"FtMeanWithoutIndex", testing::ft({"64"}), "plain.fa", {"--bases-per-column", "100", "--step", "3"}, {2600}},
    {"ArMaxWithoutIndex", testing::ar({"48", "6"}), "plain.fa", {"--summary", "max", "--bases-per-column", "90"},
     {1111, 3333}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecordColumnPieces, ::testing::ValuesIn(pieces_cases),
                         [](const auto& test) { return std::string(test.param.name); });

class RecordColumnTracks : public ::testing::TestWithParam<ProgramUnderTest> {};

// On a record longer than the windows the Fourier track computes from one
// direct sum (65536 and more), pieces cut near and beyond those calls'
// starts still give the whole run's track: the bedGraphs join into its
// bedGraph, and each piece's bigWig lists the record whole with its own
// intervals, which join into the whole run's.
TEST_P(RecordColumnTracks, JoinIntoTheWholeRecordsTrackBeyondOneCall) {
    const ProgramUnderTest& program = GetParam();
    constexpr long long length = 140000;
    const testing::ScratchDir dir;
    write_record(dir.path(), static_cast<int>(length));
    const std::vector<std::string> common = {"--no-image", "--track-bin", "700"};
    std::vector<std::string> whole = common;
    whole.insert(whole.end(), {"--record", "rec"});
    run_ok(program, dir.path(), "indexed.fa", whole, {"--track", "whole.bedgraph"});
    run_ok(program, dir.path(), "indexed.fa", whole, {"--track", "whole.bw"});
    // The whole run's calls begin at its first whole window, 32, and every 65536 windows after it.
    const std::vector<std::string> regions = piece_regions({65558, 68568, 131105}, length);
    std::vector<fs::path> bedgraphs;
    std::vector<TrackPoint> intervals;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const std::string stem = "piece" + std::to_string(i);
        std::vector<std::string> options = common;
        options.insert(options.end(), {"--region", regions[i], "--record-columns"});
        run_ok(program, dir.path(), "indexed.fa", options, {"--track", stem + ".bedgraph"});
        run_ok(program, dir.path(), "indexed.fa", options, {"--track", stem + ".bw"});
        bedgraphs.push_back(dir / (stem + ".bedgraph"));
        const testing::ReadBack piece = testing::read_back_file(dir / (stem + ".bw"));
        ASSERT_EQ(piece.chroms.size(), 1u);
        EXPECT_EQ(piece.chroms[0].name, "rec");
        EXPECT_EQ(piece.chroms[0].length, length);
        ASSERT_EQ(piece.intervals.count("rec"), 1u) << regions[i];
        const std::vector<TrackPoint>& own = piece.intervals.at("rec");
        intervals.insert(intervals.end(), own.begin(), own.end());
    }
    EXPECT_EQ(joined_bedgraphs(bedgraphs), file_text(dir / "whole.bedgraph"));
    const testing::ReadBack all = testing::read_back_file(dir / "whole.bw");
    const std::vector<TrackPoint>& expected = all.intervals.at("rec");
    ASSERT_EQ(intervals.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(intervals[i].start, expected[i].start) << i;
        EXPECT_EQ(intervals[i].end, expected[i].end) << i;
        EXPECT_EQ(intervals[i].strength, expected[i].strength) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, RecordColumnTracks,
                         ::testing::Values(testing::ft({"64"}), testing::ar({"48", "6"})), testing::ProgramTestName());

struct PieceErrorCase {
    const char* name;
    const char* input;
    std::vector<std::string> options;
    std::string message;
};

void PrintTo(const PieceErrorCase& c, std::ostream* os) { *os << c.name; }

class RecordColumnErrors : public ::testing::TestWithParam<PieceErrorCase> {};

// What cannot be laid out on the whole record's grid is the option error
// of either program, and nothing is written.
TEST_P(RecordColumnErrors, AreOptionErrorsThatWriteNothing) {
    const PieceErrorCase& c = GetParam();
    for (const ProgramUnderTest& program : {testing::ft({"64"}), testing::ar({"48", "6"})}) {
        const testing::ScratchDir dir;
        write_record(dir.path(), record_length);
        const std::vector<std::string> before = testing::directory_listing(dir.path());
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--record-columns", "--matrix", "m.npz", "--track", "t.bedgraph"});
        testing::expect_option_error(testing::run_on(program, c.input, options, dir.path()),
                                     testing::program_name(program), c.message);
        EXPECT_EQ(testing::directory_listing(dir.path()), before) << program.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordColumnErrors,
    ::testing::Values(
        PieceErrorCase{"WithoutRegion",
                       "indexed.fa",
                       {"--record", "rec"},
                       "--record-columns lays a region out on its whole record's columns: give --region too"},
        PieceErrorCase{"SampledColumns",
                       "indexed.fa",
                       {"--region", "rec:1-2000", "--summary", "sample"},
                       "--record-columns needs --summary mean or max: a sampled column stands for no stretch"},
        PieceErrorCase{"WithViewer",
                       "indexed.fa",
                       {"--region", "rec:1-2000", "--viewer", "v/"},
                       "--record-columns draws a piece of a record to be joined to the others: it takes no --viewer"},
        // The last of 250 columns begins at 4989: none begins after it.
        PieceErrorCase{"NoColumnBeginsThroughTheIndex",
                       "indexed.fa",
                       {"--region", "rec:4991-5000", "--bases-per-column", "20", "--columns", "300"},
                       "--record-columns: none of the record's 250 columns begins in positions 4991-5000 (a column "
                       "stands for about 20 positions)"},
        PieceErrorCase{"NoColumnBeginsInARecordReadWhole",
                       "plain.fa",
                       {"--region", "rec:4991-5000", "--bases-per-column", "20", "--columns", "300"},
                       "--record-columns: none of the record's 250 columns begins in positions 4991-5000 (a column "
                       "stands for about 20 positions)"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace dnaspec
