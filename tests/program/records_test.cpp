#include <gtest/gtest.h>
#include <htslib/faidx.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bmp_image.hpp"
#include "npy_matrix.hpp"
#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::ProcessResult;
using testing::ScratchDir;

using testing::ft_program;

// The lengths 2500, 4000 and 1800 reappear in expected messages, region bounds, file names and the
// 8300-base total of the progress test, so a change here has to be carried through to those. chrB
// lies in the middle, which gives its extraction a following header to stop at.
const std::string genome = testing::striped_fasta("chrA", 2500, 1) + testing::striped_fasta("chrB", 4000, 2) +
                           testing::striped_fasta("chrC", 1800, 3);

using Program = testing::ProgramUnderTest;

// The order matters: tests outside EachProgram use programs[0] and expect ft_spectrogram messages
// and ft_96 file names. The arguments 96, 80 and 6 are also spelled out in expected names.
const std::vector<Program> programs = {testing::ft({"96"}), testing::ar({"80", "6"})};

// Constructing one writes the genome as genome.fa, the name that expected messages and derived
// output names build on.
struct Genome : testing::Workspace {
    Genome() : testing::Workspace("genome.fa", genome) {}
};

class EachProgram : public ::testing::TestWithParam<Program> {};

// The values of a region are those of the same positions of the whole
// record: each window sees the bases around the region.
TEST_P(EachProgram, RegionValuesAreThoseOfTheWholeRecord) {
    const Program& p = GetParam();
    const Genome g;
    // With --columns 0 the matrix has one column a base, 4000 here, so a column index is a
    // zero-based position in the record.
    ASSERT_EQ(g.run(p, {"--record", "chrB", "--columns", "0", "-o", "whole.bmp", "--matrix", "whole.npy"}).exit_status,
              0);
    // Both ends of a region count and positions start at 1, so 1,201-1,800 is 1800 - 1201 + 1 =
    // 600 bases, the first at zero-based column 1200. The commas are accepted as digit grouping.
    const ProcessResult region =
        g.run(p, {"--region", "chrB:1,201-1,800", "--columns", "0", "-o", "part.bmp", "--matrix", "part.npy"});
    EXPECT_EQ(region.out, "Sequence length = 600 bp\n");
    ASSERT_EQ(region.exit_status, 0) << region.err;
    const testing::NpyMatrix whole = testing::load_npy(g.dir / "whole.npy");
    const testing::NpyMatrix part = testing::load_npy(g.dir / "part.npy");
    // The sizes must be settled before the loop, whose index arithmetic has 4000 and 600 written
    // in.
    ASSERT_EQ(whole.columns, 4000);
    ASSERT_EQ(part.columns, 600);
    ASSERT_EQ(part.rows, whole.rows);
    // Values lie row after row: row 1, column 0 of the part is value 600, and its counterpart is
    // 4000 + 1200 = 5200. Comparing the four bytes asks for identical bits, so equal NaNs would
    // match and zeros of different sign would not.
    for (int f = 0; f < part.rows; ++f)
        for (int c = 0; c < part.columns; ++c)
            ASSERT_EQ(std::memcmp(&part.values[static_cast<std::size_t>(f) * 600 + c],
                                  &whole.values[static_cast<std::size_t>(f) * 4000 + 1200 + c], 4),
                      0)
                << "row " << f << ", column " << c;
}

// The axis counts the record's positions: a region's picture is labelled as a
// run on the region alone with seq_offset START - 1 (plus any given).
TEST_P(EachProgram, RegionAxisCountsTheRecordsPositions) {
    const Program& p = GetParam();
    const Genome g;
    ASSERT_EQ(g.run(p, {"--region", "chrB:1001-3500", "-o", "region.bmp"}).exit_status, 0);
    // The same length and offset on a record of the region's bases alone.
    const std::size_t start = genome.find(">chrB");
    // Collects chrB's bases without line breaks, stopping at the next header, so that substr can
    // count in bases and not in file bytes.
    std::string bases;
    for (std::size_t at = genome.find('\n', start) + 1; at < genome.size() && genome[at] != '>'; ++at)
        if (genome[at] != '\n') bases += genome[at];
    // Zero-based 1000 with length 2500 covers positions 1001 to 3500, the region drawn above.
    testing::write_file(g.dir / "alone.fa", ">alone\n" + bases.substr(1000, 2500) + "\n");
    // seq_offset START - 1
    const ProcessResult alone = testing::run_on(p, "alone.fa", {"1000", "-o", "alone.bmp"}, g.dir.path());
    ASSERT_EQ(alone.exit_status, 0) << alone.err;
    const testing::BmpImage region = testing::load_bmp(g.dir / "region.bmp");
    const testing::BmpImage labelled = testing::load_bmp(g.dir / "alone.bmp");
    ASSERT_EQ(region.width, labelled.width);
    ASSERT_EQ(region.height, labelled.height);
    int differing = 0;
    for (int r = 0; r < region.height; ++r)
        for (int c = 0; c < region.width; ++c) {
            // The plot fills rows 38 to 293 and columns 43 to 1042. It is left out because windows
            // near the region's ends reach neighbouring bases in the genome, which the record cut
            // out alone does not have; the surroundings, with the axis labels, must match.
            const bool plot = r >= 38 && r < 38 + 256 && c >= 43 && c < 43 + 1000;
            if (!plot && region.pixel(r, c) != labelled.pixel(r, c)) ++differing;
        }
    // Counting first gives one failure with the number of differing pixels, not one for each
    // pixel.
    EXPECT_EQ(differing, 0);
}

// A record chosen by name, by number, from standard input or in a run over
// every record gives the same image.
TEST_P(EachProgram, EveryWayOfChoosingARecordGivesTheSameImage) {
    const Program& p = GetParam();
    const Genome g;
    // After -- the values are positional: offset 0, then entry 2, which is chrB.
    ASSERT_EQ(g.run(p, {"-o", "by_number.bmp", "--", "0", "2"}).exit_status, 0);
    ASSERT_EQ(g.run(p, {"--record", "chrB", "-o", "by_name.bmp"}).exit_status, 0);
    const std::vector<unsigned char> expected = testing::read_file(g.dir / "by_number.bmp");
    EXPECT_EQ(testing::read_file(g.dir / "by_name.bmp"), expected);

    // Cuts from chrB's header up to chrC's, giving a file with that single record.
    testing::write_file(g.dir / "chrB.fa",
                        genome.substr(genome.find(">chrB"), genome.find(">chrC") - genome.find(">chrB")));
    // The shell receives the path as $0 and the argument as $@, so neither needs quoting inside
    // the command text. The lone - makes the program read standard input.
    const ProcessResult piped = testing::run_program(
        "/bin/sh", {"-c", "cat chrB.fa | \"$0\" - \"$@\" -o piped.bmp", p.path, p.arguments[0]}, g.dir.path());
    // The command above hands over one program argument, so its image is comparable just for a
    // program that takes one.
    if (p.arguments.size() == 1) {
        ASSERT_EQ(piped.exit_status, 0) << piped.err;
        EXPECT_EQ(testing::read_file(g.dir / "piped.bmp"), expected);
    }

    std::filesystem::create_directory(g.dir / "all");
    const ProcessResult all = g.run(p, {"--all-records", "-o", "all/"});
    EXPECT_EQ(all.out, "Sequence length = 2500 bp\nSequence length = 4000 bp\nSequence length = 1800 bp\n");
    EXPECT_EQ(all.err, "");
    ASSERT_EQ(all.exit_status, 0);
    // Derived names carry the program's name and its arguments, which differ between the two
    // programs.
    const std::string settings = p.name == "ft" ? "_ft_96.bmp" : "_ar_80_6.bmp";
    EXPECT_EQ(testing::directory_listing(g.dir / "all"),
              (std::vector<std::string>{"chrA" + settings, "chrB" + settings, "chrC" + settings}));
    // The chrB image from a run over the whole file must equal the single-record image byte for
    // byte.
    EXPECT_EQ(testing::read_file(g.dir / "all" / ("chrB" + settings)), expected);
}

// Through a .fai index beside the file, records and regions are read without
// scanning, and give the scan's images to the byte. Without an index none is made.
TEST_P(EachProgram, IndexedReadingGivesTheScannedImages) {
    const Program& p = GetParam();
    const Genome g;
    // The selections cover a whole last record, a region at a record's start, one whose END of
    // 9,999 lies beyond chrB's 4000 bases, one inside a record, and one without a name whose
    // record comes from positional entry 3. The failure message below reads two elements of a
    // selection, so an entry needs at least two.
    const std::vector<std::vector<std::string>> selections = {{"--record", "chrC"},
                                                              {"--region", "chrB:1-200"},
                                                              {"--region", "chrB:3,001-9,999"},
                                                              {"--region", "chrA:1200-1300"},
                                                              {"--region", "500-700", "--", "0", "3"}};
    // A failed ASSERT inside this lambda leaves the lambda and not the test, so the comparisons
    // after it still run.
    const auto draw_all = [&](const std::string& prefix) {
        for (std::size_t i = 0; i < selections.size(); ++i) {
            // The output option goes in front because the last selection contains --, after which
            // -o would be taken as a positional value.
            std::vector<std::string> options = {"-o", prefix + std::to_string(i) + ".bmp"};
            options.insert(options.end(), selections[i].begin(), selections[i].end());
            const ProcessResult result = g.run(p, options);
            ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
        }
    };
    // The scanned images have to be drawn before the index exists, since both rounds run in the
    // same directory.
    draw_all("scanned");
    EXPECT_FALSE(std::filesystem::exists(g.dir / "genome.fa.fai"));
    // fai_build returns 0 on success and writes genome.fa.fai beside the FASTA file.
    ASSERT_EQ(fai_build((g.dir / "genome.fa").c_str()), 0);
    ASSERT_TRUE(std::filesystem::exists(g.dir / "genome.fa.fai"));
    draw_all("indexed");
    for (std::size_t i = 0; i < selections.size(); ++i)
        EXPECT_EQ(testing::read_file(g.dir / ("indexed" + std::to_string(i) + ".bmp")),
                  testing::read_file(g.dir / ("scanned" + std::to_string(i) + ".bmp")))
            << selections[i][0] << " " << selections[i][1];
}

INSTANTIATE_TEST_SUITE_P(Programs, EachProgram, ::testing::ValuesIn(programs), testing::ProgramTestName());

// Without -o, names say which record and region they show, so runs on
// different regions do not overwrite each other.
TEST(Records, DerivedNamesSayTheRecordAndRegion) {
    const Genome g;
    const Program& ft = programs[0];
    ASSERT_EQ(g.run(ft, {"--record", "chrC"}).exit_status, 0);
    ASSERT_EQ(g.run(ft, {"--region", "chrB:101-900"}).exit_status, 0);
    // A region without a name falls on record 1, and the derived name shows that number in place
    // of chrA. END is cut to the record's length, so 3,000,000 becomes 2500 in the name.
    ASSERT_EQ(g.run(ft, {"--region", "101-3,000,000", "--format", "png"}).exit_status, 0);
    // With several records the given matrix name gains the record's name before its extension:
    // m.npy becomes m_chrA.npy and so on.
    ASSERT_EQ(g.run(ft, {"--all-records", "--matrix", "m.npy"}).exit_status, 0);
    // chrC's image appears once although two runs drew it, because --record and --all-records
    // derive the same name.
    EXPECT_EQ(testing::directory_listing(g.dir.path()),
              (std::vector<std::string>{"genome.fa", "genome_ft_96_1_101-2500.png", "genome_ft_96_chrA.bmp",
                                        "genome_ft_96_chrB.bmp", "genome_ft_96_chrB_101-900.bmp", "genome_ft_96_chrC.bmp",
                                        "m_chrA.npy", "m_chrB.npy", "m_chrC.npy"}));
}

// A record that fails is reported and skipped; the others are drawn; the
// exit status says that one failed.
TEST(Records, AllRecordsSkipsAFailingRecord) {
    const Genome g;
    std::filesystem::create_directory(g.dir / "out");
    const ProcessResult result =
        g.run(programs[0], {"--all-records", "-o", "out/", "--buffer", "3000", "--track", "t.bedgraph"});
    EXPECT_EQ(result.out, "Sequence length = 2500 bp\nSequence length = 1800 bp\n");
    EXPECT_EQ(result.err,
              "ft_spectrogram: record 'chrB' skipped: The record holds more than 3000 bases: raise --buffer.\n");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(testing::directory_listing(g.dir / "out"),
              (std::vector<std::string>{"chrA_ft_96.bmp", "chrC_ft_96.bmp"}));
    const std::vector<unsigned char> track = testing::read_file(g.dir / "t.bedgraph");
    const std::string text(track.begin(), track.end());
    EXPECT_EQ(text.rfind("track type=bedGraph name=\"period 3\"", 0), 0u) << text.substr(0, 80);
    // The first whole window of 96 is at 48, in the bin of 48 (the step) from there.
    EXPECT_NE(text.find("\nchrA\t48\t96\t"), std::string::npos);
    EXPECT_NE(text.find("\nchrC\t48\t96\t"), std::string::npos);
    EXPECT_EQ(text.find("chrB"), std::string::npos);
}

// Two records of one name would write one file: the first is drawn, the
// second reported and skipped.
TEST(Records, AllRecordsSkipsARepeatedName) {
    ScratchDir dir;
    // The different lengths, 900 and 700, let the output show which of the two records was drawn.
    testing::write_file(dir / "twice.fa",
                        testing::striped_fasta("chrA", 900, 4) + testing::striped_fasta("chrA", 700, 5));
    const ProcessResult result = testing::run_on(programs[0], "twice.fa", {"--all-records"}, dir.path());
    EXPECT_EQ(result.out, "Sequence length = 900 bp\n");
    EXPECT_EQ(result.err,
              "ft_spectrogram: record 'chrA' skipped: an earlier record of that name was drawn to "
              "'twice_ft_96_chrA.bmp'\n");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(testing::directory_listing(dir.path()), (std::vector<std::string>{"twice.fa", "twice_ft_96_chrA.bmp"}));
}

// On a terminal a progress line counts the records and bases read; elsewhere
// (as in every other test here) standard error stays silent.
TEST(Records, AllRecordsShowsProgressOnATerminal) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script (util-linux) is not installed";
    const Genome g;
    std::filesystem::create_directory(g.dir / "out");
    // script runs the program with a terminal on all three streams.
    const ProcessResult result = testing::run_program(
        "/bin/sh", {"-c", "script -qec \"'$0' genome.fa 96 --all-records -o out/\" /dev/null", ft_program},
        g.dir.path());
    // The -e given to script passes on the program's exit status; otherwise script's own would be
    // tested.
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    // The terminal merges the program's two output streams, so the progress line arrives in out.
    // 2500 + 4000 + 1800 makes 8300 bases.
    EXPECT_NE(result.out.find("\r3 records, 8300 bases, "), std::string::npos) << result.out;
    EXPECT_EQ(testing::directory_listing(g.dir / "out").size(), 3u);
}

using SelectionError = testing::OptionErrorCase;

class SelectionErrors : public ::testing::TestWithParam<SelectionError> {};

// One line on standard error, exit 1, nothing written.
TEST_P(SelectionErrors, FailCleanly) {
    const SelectionError& c = GetParam();
    const Genome g;
    testing::expect_option_error(g.run(programs[0], c.options), "ft_spectrogram", c.message);
    // The listing still holds just the input, so the refused run left no partial output.
    EXPECT_EQ(testing::directory_listing(g.dir.path()), std::vector<std::string>{"genome.fa"});
}

// The first field becomes the test's name through the function at the end, so it must be unique
// and made of characters GoogleTest accepts. StartPastTheEnd uses 2501, the first position beyond
// chrA's 2500 bases.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionErrors,
    ::testing::Values(
        SelectionError{
            "StartBelowOne", {"--region", "chrA:0-100"}, "invalid region 'chrA:0-100': START must be at least 1"},
        SelectionError{
            "EndBelowStart", {"--region", "chrA:200-100"}, "invalid region 'chrA:200-100': END must be at least START"},
        SelectionError{"StartPastTheEnd",
                       {"--region", "chrA:2501-3000"},
                       "region 'chrA:2501-3000' starts past the end of the record, which holds 2500 positions"},
        SelectionError{"Malformed", {"--region", "chrA:1-x"}, "invalid region 'chrA:1-x': expected [NAME:]START-END"},
        SelectionError{"EntryAndRecord",
                       {"0", "2", "--record", "chrB"},
                       "a record is chosen twice: by the positional entry and by name"},
        SelectionError{"RecordAndRegionDiffer",
                       {"--record", "chrA", "--region", "chrB:1-10"},
                       "--record 'chrA' and --region 'chrB:1-10' name different records"},
        SelectionError{"AllRecordsWithARegion",
                       {"--all-records", "--region", "1-10"},
                       "--all-records draws every record: it takes no --record or --region"},
        SelectionError{"AllRecordsToAFile",
                       {"--all-records", "-o", "x.bmp"},
                       "--all-records writes one image a record: -o must name a directory, ending in '/'"}),
    [](const ::testing::TestParamInfo<SelectionError>& test_info) { return std::string(test_info.param.name); });

// An unknown name is the record's own failure, on standard output as a
// missing record is.
TEST(Records, UnknownNameAndMissingNumber) {
    const Genome g;
    const ProcessResult unknown = g.run(programs[0], {"--record", "chrZ"});
    EXPECT_EQ(unknown.out, "No record named 'chrZ' in 'genome.fa'.\n");
    EXPECT_EQ(unknown.exit_status, 1);
    // Entry 4 is one past the last of the three records.
    const ProcessResult missing = g.run(programs[0], {"0", "4", "--rows", "256"});
    EXPECT_EQ(missing.out, "Record 4 not found: 'genome.fa' holds 3 records.\n");
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(testing::directory_listing(g.dir.path()), std::vector<std::string>{"genome.fa"});
}

}  // namespace
}  // namespace dnaspec
