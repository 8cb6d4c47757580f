// A record cut from a genome by samtools faidx, named NAME:START-END, keeps
// the genome's coordinates: the same track lines, axes and names as a
// --region run on the indexed genome.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "input/region.hpp"
#include "npz_archive.hpp"
#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::ProcessResult;
using testing::ScratchDir;

// Takes the file's bytes unchanged, line breaks included, so that searches can anchor on them.
std::string text_of(const std::filesystem::path& path) {
    const std::vector<unsigned char> bytes = testing::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// One interval of a bedGraph track: start counts from 0 and end is exclusive, so positions 1001 to
// 2500 are written as 1000 and 2500.
struct TrackLine {
    std::string chromosome;
    long long start = 0, end = 0;
    double value = 0;
};

// Drops the header and splits the other lines at white space. A line with too few fields is still
// added, its missing numbers left at zero, so the line count stays true to the file.
std::vector<TrackLine> track_lines(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::vector<TrackLine> lines;
    while (std::getline(in, line)) {
        if (line.starts_with("track")) continue;
        std::istringstream fields(line);
        TrackLine t;
        fields >> t.chromosome >> t.start >> t.end >> t.value;
        lines.push_back(t);
    }
    return lines;
}

// The drawn texts of a figure that name places: title, labels and the axes'
// captions; not the colour bar's, whose ends follow values that the windows
// at the region's ends may see differently.
std::vector<std::string> figure_texts(const std::string& svg) {
    static const std::regex text("<text[^>]*>([^<]*)</text>");
    std::vector<std::string> texts;
    for (std::sregex_iterator it(svg.begin(), svg.end(), text), end; it != end; ++it)
        if (std::string((*it)[1]).find(", dB below max, ") == std::string::npos) texts.push_back((*it)[1]);
    return texts;
}

TEST(RegionNamedRecord, CountsTheGenomesCoordinatesAsARegionRunDoes) {
    const ScratchDir dir;
    const std::string genome = testing::striped_fasta("chrP", 3000, 7);
    testing::write_file(dir / "genome.fa", genome);
    // The index samtools faidx writes: name, length, offset, bases and bytes a line.
    const std::size_t offset = genome.find('\n') + 1;
    testing::write_file(dir / "genome.fa.fai", "chrP\t3000\t" + std::to_string(offset) + "\t60\t61\n");
    std::string letters;
    for (std::size_t at = offset; at < genome.size(); ++at)
        if (genome[at] != '\n') letters += genome[at];
    testing::write_file(dir / "slice.fa", ">chrP:1,001-2,500 cut\n" + testing::wrapped(letters.substr(1000, 1500), 70, "\n"));

    for (const auto& program : testing::both_programs) {
        SCOPED_TRACE(program.name);
        const auto run = [&](std::vector<std::string> arguments) {
            arguments.insert(arguments.begin() + 1, program.arguments.begin(), program.arguments.end());
            const ProcessResult result = testing::run_program(program.path, arguments, dir.path());
            EXPECT_EQ(result.exit_status, 0) << result.err;
            EXPECT_EQ(result.out, "Sequence length = 1500 bp\n");
        };
        run({"genome.fa", "--region", "chrP:1001-2500", "--columns", "300", "-o", "a.svg", "--track", "a.bg",
             "--matrix", "a.npz"});
        // The slice arrives through a pipe, as from samtools faidx.
        std::string command = "cat slice.fa | '" + program.path + "' -";
        for (const std::string& argument : program.arguments) command += " " + argument;
        const ProcessResult piped = testing::run_program(
            "/bin/sh", {"-c", command + " --columns 300 -o b.svg --track b.bg --matrix b.npz"}, dir.path());
        ASSERT_EQ(piped.exit_status, 0) << piped.err;
        EXPECT_EQ(piped.out, "Sequence length = 1500 bp\n");

        const std::string track_a = text_of(dir / "a.bg");
        const std::string track_b = text_of(dir / "b.bg");
        EXPECT_EQ(track_a.substr(0, track_a.find('\n')), track_b.substr(0, track_b.find('\n')));
        const std::vector<TrackLine> a = track_lines(track_a);
        const std::vector<TrackLine> b = track_lines(track_b);
        ASSERT_FALSE(a.empty());
        ASSERT_FALSE(b.empty());
        // The region run's windows see the genome around the region, so its
        // track reaches both ends; the slice's windows that would reach past
        // its bases are left out, so its track keeps to the bins within.
        EXPECT_EQ(a.front().start, 1000);
        EXPECT_EQ(a.back().end, 2500);
        const long long reach = std::stoll(program.arguments[0]) / 2;
        const long long bin = std::max(1LL, reach);
        EXPECT_LE(b.front().start, 1000 + reach);
        EXPECT_GE(b.back().end, 2500 - reach);
        std::size_t i = 0;
        for (const TrackLine& line : b) {
            EXPECT_EQ(line.chromosome, "chrP");
            while (i < a.size() && a[i].start < line.start) ++i;
            ASSERT_LT(i, a.size());
            EXPECT_EQ(a[i].start, line.start);
            EXPECT_EQ(a[i].end, line.end);
            // Bins whose every window lies within the slice hold the same windows.
            if (line.start >= 1000 + reach + bin && line.end <= 2500 - reach - bin) {
                EXPECT_EQ(a[i].value, line.value) << line.start;
            }
        }
        EXPECT_EQ(figure_texts(text_of(dir / "a.svg")), figure_texts(text_of(dir / "b.svg")));
        std::map<std::string, testing::NpyArray> npz_a = testing::load_npz(dir / "a.npz");
        std::map<std::string, testing::NpyArray> npz_b = testing::load_npz(dir / "b.npz");
        EXPECT_EQ(npz_b["start"].int64s(), npz_a["start"].int64s());
        EXPECT_EQ(npz_b["end"].int64s(), npz_a["end"].int64s());
        EXPECT_NE(npz_b["meta"].data.find("\"region\": \"chrP:1001-2500\""), std::string::npos) << npz_b["meta"].data;
    }
}

TEST(RegionNamedRecord, OtherNamesAndThePositionalFormKeepTheirName) {
    const ScratchDir dir;
    // Ten positions named as eleven: not a region of that length.
    testing::write_file(dir / "wrong.fa", ">chrQ:11-21\nACGTACGTAC\n");
    ASSERT_EQ(testing::run_program(testing::ft_program, {"wrong.fa", "4", "-o", "w.png", "--track", "w.bg"}, dir.path())
                  .exit_status,
              0);
    EXPECT_NE(text_of(dir / "w.bg").find("\nchrQ:11-21\t2\t4\t"), std::string::npos) << text_of(dir / "w.bg");
}

TEST(RegionOfRecordName, TakesOnlyARegionOfTheRecordsLength) {
    // The start field is compared just for rows that expect a region; the others hold 0 as filler.
    struct Case {
        const char* name;
        long long length;
        bool region;
        long long start;
    };
    // Both ends count, so 1001-2000 fits 1000 bases and not 999. HLA:A:1-5 splits at its last
    // colon. 0-9 has the right length of 10 but starts below 1, and 5-4 computes to the given
    // length 0 but is reversed. The remaining rows lack a name, a region or an END, or have a
    // trailing letter.
    for (const Case& c : std::vector<Case>{{"chr1:1001-2000", 1000, true, 1001},
                                           {"chr1:1,001-2,000", 1000, true, 1001},
                                           {"HLA:A:1-5", 5, true, 1},
                                           {"chr1:1001-2000", 999, false, 0},
                                           {"chr1:0-9", 10, false, 0},
                                           {"chr1:5-4", 0, false, 0},
                                           {":1-5", 5, false, 0},
                                           {"chr1:1-5x", 5, false, 0},
                                           {"chr1", 5, false, 0},
                                           {"chr1:1-", 1, false, 0}}) {
        const std::optional<Region> region = region_of_record_name(c.name, c.length);
        EXPECT_EQ(region.has_value(), c.region) << c.name;
        // Both conditions are needed: a wrong result has already been reported, and an empty one
        // must not be dereferenced.
        if (region && c.region) {
            EXPECT_EQ(region->start, c.start) << c.name;
        }
    }
    EXPECT_EQ(*region_of_record_name("HLA:A:1-5", 5)->name, "HLA:A");
}

}  // namespace
}  // namespace dnaspec
