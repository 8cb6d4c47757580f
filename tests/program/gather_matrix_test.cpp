/*
 * Checks that a spectrogram drawn in pieces and joined again with --from-matrix is the one a
 * single run over the record draws. The helpers write a two-record genome into a scratch
 * directory, run a program once per stretch of "rec", and return the archives' names in record
 * order. The tests pass those names to a gathering run, which reads archives instead of the
 * genome, and compare arrays, meta and pictures with the whole run's. The records must be written
 * before a piece is drawn, and the pieces must be given in order without gap or overlap. The later
 * tests gather part of the grid, then archives that must be refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "npz_archive.hpp"
#include "outputs/provenance.hpp"
#include "png_image.hpp"
#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::ProcessResult;
using testing::ProgramUnderTest;
namespace fs = std::filesystem;

// The cuts, the expected 60 columns at 100 bases each, and the regions and index fields spelled
// with 6000 below all assume this length, so they change together.
constexpr long long record_length = 6000;

// The record "rec", and another beside it, with their index.
void write_records(const fs::path& dir) {
    // The index below promises 60 bases and 61 bytes to a line, so these records have to be
    // wrapped that way.
    const std::string record = testing::striped_fasta("rec", static_cast<int>(record_length), 31);
    const std::string other = testing::striped_fasta("other", 6000, 32);
    // The length of the header line with its newline, which is the offset of the first base within
    // that record's own text.
    const auto header = [](const std::string& text) { return std::to_string(text.find('\n') + 1); };
    testing::write_file(dir / "rec.fa", record + other);
    // Index fields are name, length, offset of the first base, bases per line and bytes per line.
    // Offsets count from the start of the file, so the second record's adds the whole size of the
    // first.
    testing::write_file(dir / "rec.fa.fai", "rec\t" + std::to_string(record_length) + "\t" + header(record) +
                                                "\t60\t61\nother\t6000\t" +
                                                std::to_string(record.size() + std::stoul(header(other))) +
                                                "\t60\t61\n");
}

// A failed ASSERT here returns from this helper only, and the calling test goes on. The options
// must not be empty, since the failure message names the last one.
void run_ok(const ProgramUnderTest& program, const fs::path& dir, const std::vector<std::string>& options) {
    const ProcessResult run = testing::run_on(program, "rec.fa", options, dir);
    ASSERT_EQ(run.exit_status, 0) << program.name << " " << testing::text_name(options.back()) << ": " << run.err;
}

// Only the given arguments reach the program: no sequence file, and none of the positional values
// held in the ProgramUnderTest, because a repaint works from archives. It is also expected to
// print nothing on standard output.
void repaint_ok(const ProgramUnderTest& program, const fs::path& dir, const std::vector<std::string>& arguments) {
    const ProcessResult run = testing::run_program(program.path, arguments, dir);
    ASSERT_EQ(run.exit_status, 0) << testing::text_name(arguments.back()) << ": " << run.err;
    EXPECT_EQ(run.out, "");
}

// The pieces [0, cuts[0]), [cuts[0], cuts[1]), ... as --region values.
std::vector<std::string> piece_regions(const std::vector<long long>& cuts) {
    // N cuts give N + 1 regions. Cuts are 0-based and half-open while --region is 1-based and
    // inclusive, so only the start gains one: {2000, 4000} gives rec:1-2000, rec:2001-4000 and
    // rec:4001-6000. The cuts must rise strictly and lie inside the record, or a region comes out
    // empty or reversed.
    std::vector<std::string> regions;
    long long first = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const long long end = i < cuts.size() ? cuts[i] : record_length;
        regions.push_back("rec:" + std::to_string(first + 1) + "-" + std::to_string(end));
        first = end;
    }
    // The order of the regions is the order in which a gather needs the pieces.
    return regions;
}

// Draws the pieces as separate runs on the whole record's columns; gives
// their archives' names, in order.
std::vector<std::string> draw_pieces(const ProgramUnderTest& program, const fs::path& dir,
                                     const std::vector<std::string>& options, const std::vector<long long>& cuts) {
    std::vector<std::string> archives;
    for (const std::string& region : piece_regions(cuts)) {
        // The number is the count before this name is added, so the names run piece0.npz,
        // piece1.npz and so on. A second call in the same directory would reuse them.
        archives.push_back("piece" + std::to_string(archives.size()) + ".npz");
        std::vector<std::string> piece = options;
        piece.insert(piece.end(), {"--region", region, "--record-columns", "--no-image", "--matrix", archives.back()});
        run_ok(program, dir, piece);
    }
    return archives;
}

// meta as JSON, with the command left out: the one key a gather states of itself.
std::string meta_without_command(const std::string& meta) {
    // Parsing and writing again puts both metas through the same writer, so the comparison is of
    // what they state and not of how the text was laid out. Unreadable meta fails the test here
    // and gives an empty string.
    std::optional<Provenance> read = read_meta_json(meta);
    EXPECT_TRUE(read) << meta;
    if (!read) return {};
    read->command.clear();
    return meta_json(*read);
}

// The options shape the matrix, so the whole run and every piece get them, but the gather does
// not: it has to take them from the archives.
struct GatherCase {
    const char* name;
    ProgramUnderTest program;
    std::vector<std::string> options;
    std::vector<long long> cuts;    // 0-based starts of the pieces after the first
    std::vector<std::string> painting;  // given to the whole run and to the gather alike
};

// GoogleTest finds this by the argument's type and prints the case's name in place of the struct's
// raw bytes.
void PrintTo(const GatherCase& c, std::ostream* os) { *os << c.name; }

class GatheredMatrix : public ::testing::TestWithParam<GatherCase> {};

// Pieces cut anywhere, gathered, are the whole record's run: its arrays to
// the bit and its meta but for the command (no region, no record_grid); the
// picture painted from them under the same painting options is its
// picture, a BMP byte for byte and a PNG pixel for pixel.
TEST_P(GatheredMatrix, IsTheWholeRecordsRunAndPicture) {
    const GatherCase& c = GetParam();
    const testing::ScratchDir dir;
    write_records(dir.path());
    std::vector<std::string> whole = c.options;
    whole.insert(whole.end(), {"--record", "rec"});
    whole.insert(whole.end(), c.painting.begin(), c.painting.end());
    // The loop takes its element type from the first list, which is why that one spells out its
    // type and the second need not.
    for (const std::vector<std::string>& outputs :
         {std::vector<std::string>{"-o", "whole.bmp", "--matrix", "whole.npz"}, {"-o", "whole.png"}}) {
        std::vector<std::string> run = whole;
        run.insert(run.end(), outputs.begin(), outputs.end());
        run_ok(c.program, dir.path(), run);
    }
    std::vector<std::string> gather = {"--from-matrix"};
    // The archives' names follow --from-matrix directly and stay in record order.
    const std::vector<std::string> archives = draw_pieces(c.program, dir.path(), c.options, c.cuts);
    gather.insert(gather.end(), archives.begin(), archives.end());
    gather.insert(gather.end(), c.painting.begin(), c.painting.end());
    for (const std::vector<std::string>& outputs :
         {std::vector<std::string>{"-o", "gathered.bmp", "--matrix", "gathered.npz"}, {"-o", "gathered.png"}}) {
        std::vector<std::string> run = gather;
        run.insert(run.end(), outputs.begin(), outputs.end());
        repaint_ok(c.program, dir.path(), run);
    }

    const auto expected = testing::load_npz(dir.path() / "whole.npz");
    const auto got = testing::load_npz(dir.path() / "gathered.npz");
    // The bytes are compared inside EXPECT_TRUE so that a failure names the array instead of
    // printing its contents.
    for (const char* array : {"values", "frequency", "start", "end"}) {
        EXPECT_EQ(got.at(array).shape, expected.at(array).shape) << array;
        EXPECT_TRUE(got.at(array).data == expected.at(array).data) << array << " differs";
    }
    EXPECT_EQ(meta_without_command(got.at("meta").data), meta_without_command(expected.at("meta").data));
    // The command was left out of the comparison above, so this checks that the gathered archive's
    // meta does record the gathering run.
    EXPECT_NE(got.at("meta").data.find("--from-matrix"), std::string::npos);
    EXPECT_TRUE(testing::read_file(dir.path() / "gathered.bmp") == testing::read_file(dir.path() / "whole.bmp"));
    const testing::PngImage whole_png = testing::load_png(dir.path() / "whole.png");
    const testing::PngImage gathered_png = testing::load_png(dir.path() / "gathered.png");
    EXPECT_EQ(gathered_png.width, whole_png.width);
    EXPECT_EQ(gathered_png.height, whole_png.height);
    EXPECT_TRUE(gathered_png.pixels == whole_png.pixels);
    // Two empty or tiny pictures would also compare equal; this makes sure there was something to
    // compare.
    EXPECT_GT(whole_png.pixels.size(), 100000U);
}

// In the first case no cut is a multiple of 100: 1234, for example, falls between 1200 and 1300.
// In the second, 6000 / 40 is 150 positions to a column, and the last cut is 39 * 150 = 5850.
const std::vector<GatherCase> gather_cases = {
    // 60 columns of 100 positions, cut in the middle of stretches.
    {"FtMeanCutMidStretch", testing::ft({"64"}), {"--bases-per-column", "100"}, {1234, 2950, 4321}, {}},
    // The first and last pieces of one column each.
    {"ArMaxOneColumnPieces", testing::ar({"48", "6"}), {"--summary", "max", "--columns", "40", "--step", "7"},
     {100, 3000, 5850}, {"--colours", "viridis"}},
    // A column for every position, painted on a log scale's fixed range.
    {"FtColumnPerPosition", testing::ft({"64"}), {"--columns", "0"}, {2500}, {"--range", "30"}},
};

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Cases, GatheredMatrix, ::testing::ValuesIn(gather_cases),
                         [](const auto& test) { return std::string(test.param.name); });

// Pieces covering only a stretch of the grid gather into that stretch: its
// columns are the whole run's first ones, its meta keeps the grid from its
// first column and names the positions they cover, and it repaints.
TEST(GatheredMatrixStretch, KeepsTheGridAndNamesThePositionsCovered) {
    const testing::ScratchDir dir;
    write_records(dir.path());
    const ProgramUnderTest program = testing::ft({"64"});
    run_ok(program, dir.path(), {"--bases-per-column", "100", "--record", "rec", "--no-image", "--matrix", "whole.npz"});
    // Three pieces are drawn but only the last two are gathered, so the result starts inside the
    // grid and runs to its end.
    const std::vector<std::string> archives = draw_pieces(program, dir.path(), {"--bases-per-column", "100"}, {2000, 4000});
    repaint_ok(program, dir.path(), {"--from-matrix", archives[1], archives[2], "--no-image", "--matrix", "part.npz"});
    // The gathered archive is itself a valid input for a repaint, given alone.
    repaint_ok(program, dir.path(), {"--from-matrix", "part.npz", "-o", "part.bmp"});

    const auto whole = testing::load_npz(dir.path() / "whole.npz");
    const auto part = testing::load_npz(dir.path() / "part.npz");
    const std::vector<long long> whole_start = whole.at("start").int64s();
    const std::vector<long long> part_start = part.at("start").int64s();
    ASSERT_EQ(part.at("values").shape.size(), 2U);
    const std::size_t columns = part.at("values").shape[1];
    ASSERT_EQ(whole_start.size(), 60U);
    ASSERT_LT(columns, whole_start.size());
    // The part ends where the whole grid ends, so its columns are the last ones: 40 columns, say,
    // would begin at column 60 - 40 = 20.
    const std::size_t first = whole_start.size() - columns;
    EXPECT_EQ(part_start, std::vector<long long>(whole_start.begin() + static_cast<std::ptrdiff_t>(first), whole_start.end()));
    const std::vector<float> whole_values = whole.at("values").floats();
    const std::vector<float> part_values = part.at("values").floats();
    // Values lie row by row, 256 rows of one value per column, so the same cell is at f * columns
    // + c in the part and f * 60 + first + c in the whole. Comparing bytes is stricter than ==: it
    // tells 0 from -0 and lets identical NaNs match.
    for (std::size_t f = 0; f < 256; ++f)
        for (std::size_t c = 0; c < columns; ++c)
            ASSERT_EQ(std::memcmp(&part_values[f * columns + c], &whole_values[f * 60 + first + c], sizeof(float)), 0)
                << f << " " << c;
    const std::optional<Provenance> meta = read_meta_json(part.at("meta").data);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->record_grid, (RecordGrid{record_length, 60, static_cast<int>(first)}));
    EXPECT_EQ(meta->columns, static_cast<int>(columns));
    // Starts are 0-based and regions 1-based, so a first start of 2000 would read rec:2001-6000.
    EXPECT_EQ(meta->region, "rec:" + std::to_string(part_start.front() + 1) + "-6000");
    EXPECT_TRUE(fs::exists(dir.path() / "part.bmp"));
}

// Pieces that do not gather into one run's matrix: one line naming the
// file, nothing written.
class PiecesThatDoNotGather : public ::testing::Test {
protected:
    // Runs once for the suite, so the tests share these archives and must leave them unchanged.
    static void SetUpTestSuite() {
        dir_ = new testing::ScratchDir;
        write_records(dir_->path());
        const fs::path& dir = dir_->path();
        const ProgramUnderTest ft = testing::ft({"64"});
        const std::vector<std::string> grid = {"--bases-per-column", "100"};
        archives_ = draw_pieces(ft, dir, grid, {2000, 4000});
        // Each of these departs from the last good piece in one respect, so that each refusal has
        // a single cause: no --record-columns, another step, another record, another number of
        // columns.
        for (const auto& [name, options] : std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"whole.npz", {"--record", "rec"}},
                 {"step.npz", {"--region", "rec:4001-6000", "--record-columns", "--step", "5"}},
                 {"other.npz", {"--region", "other:4001-6000", "--record-columns"}},
                 {"columns.npz", {"--region", "rec:4001-6000", "--record-columns", "--columns", "50"}}}) {
            std::vector<std::string> run = grid;
            run.insert(run.end(), options.begin(), options.end());
            run.insert(run.end(), {"--no-image", "--matrix", name});
            run_ok(ft, dir, run);
        }
        run_ok(testing::ar({"64", "6"}), dir,
               {"--bases-per-column", "100", "--region", "rec:4001-6000", "--record-columns", "--no-image", "--matrix",
                "ar.npz"});
    }
    // Clearing the pointer after the delete leaves nothing dangling if the suite is set up again
    // in the same process.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Owned by the suite: made in SetUpTestSuite and deleted in TearDownTestSuite, not per test.
    static testing::ScratchDir* dir_;
    static std::vector<std::string> archives_;
};

testing::ScratchDir* PiecesThatDoNotGather::dir_ = nullptr;
std::vector<std::string> PiecesThatDoNotGather::archives_;

TEST_F(PiecesThatDoNotGather, AreRefusedInOneLineNamingTheFile) {
    const std::string& a = archives_[0];
    const std::string& b = archives_[1];
    const std::string& c = archives_[2];
    // Where each piece begins in the grid, and where the one after it would.
    std::vector<int> first, next;
    // The positions are read from the archives' own meta rather than worked out from the cuts, so
    // the expected messages follow the columns the program really gave each piece.
    for (const std::string& archive : archives_) {
        const std::optional<Provenance> meta = read_meta_json(testing::load_npz(dir_->path() / archive).at("meta").data);
        ASSERT_TRUE(meta && meta->record_grid) << archive;
        first.push_back(meta->record_grid->first);
        next.push_back(meta->record_grid->first + meta->columns);
    }
    const auto at = [](int column) { return std::to_string(column); };
    const std::string order = ", the column after the pieces before it: give the pieces in order, without gap or overlap";
    // The first three cases leave a gap, step backwards and repeat a piece. In {b, a} it is a that
    // is named, since a gather may begin past column 0. In the others the odd archive comes third,
    // after two that do fit, and the step, record and grid mismatches are reported against the
    // first.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{a, c, b}, "'" + c + "' begins at column " + at(first[2]) + " of the record's 60, not at " + at(next[0]) + order},
        {{b, a}, "'" + a + "' begins at column 0 of the record's 60, not at " + at(next[1]) + order},
        {{a, b, b}, "'" + b + "' begins at column " + at(first[1]) + " of the record's 60, not at " + at(next[1]) + order},
        {{a, b, "whole.npz"},
         "'whole.npz' is not a piece of a record's columns (drawn with --record-columns): several --from-matrix "
         "archives must all be"},
        {{a, b, "step.npz"}, "'step.npz' is not a piece of the run of '" + a + "': its step differs"},
        {{a, b, "other.npz"}, "'other.npz' is not a piece of the run of '" + a + "': its record differs"},
        {{a, b, "columns.npz"}, "'columns.npz' is not a piece of the run of '" + a + "': its record_grid differs"},
        {{a, b, "ar.npz"}, "'ar.npz' was made by ar_spectrogram: repaint it with that program"},
    };
    for (const auto& [pieces, message] : cases) {
        std::vector<std::string> arguments = {"--from-matrix"};
        arguments.insert(arguments.end(), pieces.begin(), pieces.end());
        arguments.insert(arguments.end(), {"-o", "gathered.bmp", "--matrix", "gathered.npz"});
        testing::expect_option_error(testing::run_program(testing::ft_program, arguments, dir_->path()),
                                     "ft_spectrogram", message);
        // The directory is shared, so these checks hold only while no other test here writes files
        // of these names.
        EXPECT_FALSE(fs::exists(dir_->path() / "gathered.bmp")) << message;
        EXPECT_FALSE(fs::exists(dir_->path() / "gathered.npz")) << message;
    }
}

// A repaint without a picture writes the matrix alone, and needs one.
TEST_F(PiecesThatDoNotGather, ARepaintWithoutAPictureWritesTheMatrixAlone) {
    testing::expect_option_error(
        testing::run_program(testing::ft_program, {"--from-matrix", archives_[0], "--no-image"}, dir_->path()),
        "ft_spectrogram", "--no-image writes only --matrix, --track and --viewer: give at least one of them");
    testing::expect_option_error(
        testing::run_program(testing::ft_program, {"--from-matrix", archives_[0], "--matrix", "m.npz"}, dir_->path()),
        "ft_spectrogram", "--from-matrix needs -o to name the picture");
    // The shared directory already holds the archives; an empty one of its own lets the listing
    // below show exactly what this run wrote, including any picture drawn beside the matrix.
    const fs::path alone = dir_->path() / "alone";
    fs::create_directory(alone);
    // The program needs no positional values here, as only its path is used.
    repaint_ok(testing::ft(), dir_->path(), {"--from-matrix", archives_[0], "--no-image", "--matrix", "alone/m.tsv"});
    EXPECT_EQ(testing::directory_listing(alone), (std::vector<std::string>{"m.tsv"}));
}

}  // namespace
}  // namespace dnaspec
