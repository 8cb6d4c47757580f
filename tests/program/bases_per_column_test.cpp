/*
 * Runs the programs on a generated three-record genome and checks how many columns a saved matrix
 * has, and which records are drawn, under options that depend on record length. Tests work in
 * fresh workspaces holding genome.fa and judge a run by its exit status, its messages and the .npz
 * files it leaves. Column counts are read from the array named values, so no picture has to be
 * decoded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "npz_archive.hpp"
#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::ProcessResult;

// Three records: two short enough that a column for every 100 positions is
// fewer than 1000 columns, one long enough that it is not.
std::string genome() {
    // The counts expected below rest on these lengths: at 100 positions a column they ask for 300,
    // 600 and 1500 columns, and only the last exceeds the default of 1000.
    return testing::striped_fasta("short", 30000, 3) + testing::striped_fasta("middle", 60000, 4) +
           testing::striped_fasta("long", 150000, 5);
}

// The second dimension is the number of columns. ADD_FAILURE is used because gtest's ASSERT macros
// need a function returning void; the 0 returned after it equals no expected count, so the
// caller's check fails as well.
std::size_t columns_of(const std::filesystem::path& matrix) {
    const auto arrays = testing::load_npz(matrix);
    const auto values = arrays.find("values");
    if (values == arrays.end() || values->second.shape.size() != 2) {
        ADD_FAILURE() << matrix << " holds no matrix of values";
        return 0;
    }
    return values->second.shape[1];
}

struct ColumnsCase {
    const char* name;
    std::vector<std::string> options;
    std::size_t columns;
};

void PrintTo(const ColumnsCase& c, std::ostream* os) { *os << c.name; }

class BasesPerColumn : public ::testing::TestWithParam<ColumnsCase> {};

// The columns follow the record or region, capped by --columns; one column
// per base is left as it is.
TEST_P(BasesPerColumn, GivesTheRecordOrRegionAColumnForEveryNPositionsAtMost) {
    const ColumnsCase& c = GetParam();
    for (const auto& program : testing::both_programs) {
        // A new workspace for each program, so that one cannot pass on an m.npz left by another.
        const testing::Workspace w("genome.fa", genome());
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--no-image", "--matrix", "m.npz"});
        const ProcessResult run = w.run(program, options);
        ASSERT_EQ(run.exit_status, 0) << program.name << ": " << run.err;
        EXPECT_EQ(columns_of(w.dir / "m.npz"), c.columns) << program.name;
    }
}

// The count is the length over the positions per column, rounded up: 60000 / 70 = 857.14 gives
// 858, and the region 1001-41000 includes both ends, so its 40000 positions give 400. With
// --columns 0 the 30000 positions keep a column each.
INSTANTIATE_TEST_SUITE_P(
    Runs, BasesPerColumn,
    ::testing::Values(ColumnsCase{"FirstRecord", {"--bases-per-column", "100"}, 300},
                      ColumnsCase{"NamedRecord", {"--record", "middle", "--bases-per-column", "100"}, 600},
                      ColumnsCase{"RoundsUp", {"--record", "middle", "--bases-per-column", "70"}, 858},
                      ColumnsCase{"CappedByColumns", {"--record", "long", "--bases-per-column", "100"}, 1000},
                      ColumnsCase{"Region", {"--region", "long:1001-41000", "--bases-per-column", "100"}, 400},
                      ColumnsCase{"WithoutIt", {"--record", "middle"}, 1000},
                      ColumnsCase{"OnePerBase", {"--record", "short", "--columns", "0", "--bases-per-column", "100"},
                                  30000}),
    [](const auto& test) { return std::string(test.param.name); });

// --all-records gives each record its own number of columns.
TEST(BasesPerColumnAllRecords, EachRecordHasItsOwnColumns) {
    const testing::Workspace w("genome.fa", genome());
    const ProcessResult run = w.run(testing::ft({"64"}), {"--all-records", "--no-image", "--matrix", "m.npz",
                                                          "--bases-per-column", "100", "--columns", "800"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // The record's name goes in before the extension, so m.npz becomes m_short.npz. The cap of 800
    // touches only the long record, which would otherwise have 1500 columns.
    EXPECT_EQ(columns_of(w.dir / "m_short.npz"), 300u);
    EXPECT_EQ(columns_of(w.dir / "m_middle.npz"), 600u);
    EXPECT_EQ(columns_of(w.dir / "m_long.npz"), 800u);
}

// --min-length and --max-length choose the records --all-records draws by
// their lengths, ends included; the others leave no file and no line.
TEST(AllRecordsLengths, DrawOnlyTheRecordsWithinTheLengths) {
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> drawn;
    };
    // 60000 keeps the middle record from either side, while 30001 and 149999 each shut out a
    // neighbour by one position. The names in drawn are in alphabetical order because they are
    // compared whole with the directory listing.
    const std::vector<Case> cases = {
        {{"--min-length", "60000"}, {"m_long.npz", "m_middle.npz"}},
        {{"--max-length", "60000"}, {"m_middle.npz", "m_short.npz"}},
        {{"--min-length", "30001", "--max-length", "149999"}, {"m_middle.npz"}},
        {{"--min-length", "0"}, {"m_long.npz", "m_middle.npz", "m_short.npz"}},
    };
    for (const Case& c : cases) {
        const testing::Workspace w("genome.fa", genome());
        std::filesystem::create_directory(w.dir / "out");
        std::vector<std::string> options = {"--all-records", "--no-image", "--matrix", "out/m.npz"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const ProcessResult run = w.run(testing::ft({"64"}), options);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(testing::directory_listing(w.dir / "out"), c.drawn) << c.options[1];
        std::string lines;
        // The length lines are expected in the genome's order, unlike the sorted names in drawn.
        for (const char* name : {"short", "middle", "long"})
            if (std::find(c.drawn.begin(), c.drawn.end(), std::string("m_") + name + ".npz") != c.drawn.end())
                lines += std::string("Sequence length = ") + (name[0] == 's' ? "30000" : name[0] == 'm' ? "60000" : "150000") +
                         " bp\n";
        EXPECT_EQ(run.out, lines) << c.options[1];
    }
}

TEST(AllRecordsLengths, NeedAllRecordsAndACount) {
    const testing::Workspace w("genome.fa", genome());
    const auto ft = testing::ft();
    // Choosing one record with --record does not stand in for --all-records: the length limits are
    // refused there too.
    testing::expect_option_error(w.run(ft, {"--min-length", "10"}), "ft_spectrogram", "--min-length needs --all-records");
    testing::expect_option_error(w.run(ft, {"--record", "long", "--max-length", "10"}), "ft_spectrogram",
                                 "--max-length needs --all-records");
    const ProcessResult negative = w.run(ft, {"--all-records", "--min-length", "-1"});
    EXPECT_EQ(negative.exit_status, 1);
    EXPECT_NE(negative.err.find("--min-length"), std::string::npos) << negative.err;
}

TEST(BasesPerColumnErrors, RefusedBelowOneAndInARepaint) {
    const testing::Workspace w("genome.fa", genome());
    const auto ft = testing::ft();
    testing::expect_option_error(w.run(ft, {"--bases-per-column", "0"}), "ft_spectrogram",
                                 "invalid value '0' for --bases-per-column: at least 1");
    // A real matrix is saved first, so the refusal below is about the option and not about a file
    // that cannot be opened.
    ASSERT_EQ(w.run(ft, {"--no-image", "--matrix", "m.npz"}).exit_status, 0);
    testing::expect_option_error(
        w.run(testing::ft_program, {"--from-matrix", "m.npz", "-o", "x.png", "--bases-per-column", "10"}),
        "ft_spectrogram", "--from-matrix repaints a saved matrix: it takes no --bases-per-column");
}

}  // namespace
}  // namespace dnaspec
