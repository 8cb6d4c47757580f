/*
 * Writes small parameter files, reads them with read_run_parameters and compares the outcome as
 * one string: three numbers on success, the failure's message otherwise. The table of cases goes
 * through read_text, which puts a text into a fresh scratch directory; the tests after it prepare
 * the path themselves and call read_from directly. Because the scratch path is replaced by a fixed
 * word, the expected messages do not depend on where the directory lies.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "cli/parameter_file.hpp"
#include "base/run_failure.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

namespace fs = std::filesystem;

// The values read, as "800 100 0", or the failure's text with the scratch
// directory's path shown as "DIR".
std::string read_from(const fs::path& dir, const fs::path& path) {
    // Only RunFailure becomes text. Another exception type passes through and fails the test, so
    // it cannot be mistaken for an expected message.
    try {
        const RunParameters p = read_run_parameters(path.string());
        return std::to_string(p.sequence_buffer_bytes) + " " + std::to_string(p.frequency_points) + " " +
               std::to_string(p.display_columns);
    } catch (const RunFailure& failure) {
        return testing::message_of(failure, dir.string(), "DIR");
    }
}

std::string read_text(const std::string& text) {
    testing::ScratchDir dir;
    testing::write_file(dir / "parameters1.txt", text);
    return read_from(dir.path(), dir / "parameters1.txt");
}

struct ParameterCase {
    const char* name;
    std::string text;
    std::string expected;
};

void PrintTo(const ParameterCase& c, std::ostream* os) { *os << c.name; }

class ReadRunParameters : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(ReadRunParameters, LinesSevenToNine) { EXPECT_EQ(read_text(GetParam().text), GetParam().expected); }

const std::string six_lines = "a\nb\nc\nd\ne\nf\n";
const std::string short_at_9 =
    "'DIR/parameters1.txt' ends before line 9: it needs six free lines, then three integer lines.\n";

// The cases fix three rules. LF, CRLF and a lone CR each end a line, and a line end after the last
// value is optional. Text after the integer is ignored, as in "800 bases", but a line with no
// integer at its start is refused by number. Values outside 32 bits are clamped, so 99999999999
// reads as 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRunParameters,
    ::testing::Values(
        ParameterCase{"Plain", six_lines + "  800 bases\n100\n0\n999\n", "800 100 0"},
        ParameterCase{"LongFreeLineIsOneLine", std::string(200, '#') + "\nb\nc\nd\ne\nf\n800\n100\n300\n",
                      "800 100 300"},
        ParameterCase{"LongValueLine", six_lines + "800" + std::string(300, ' ') + "bases\n100\n300\n", "800 100 300"},
        ParameterCase{"CrlfLines", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n800\r\n100\r\n300\r\n", "800 100 300"},
        ParameterCase{"CrOnlyLines", "a\rb\rc\rd\re\rf\r800\r100\r300\r", "800 100 300"},
        ParameterCase{"ByteOrderMark",
                      "\xEF\xBB\xBF"
                      "a\nb\nc\nd\ne\nf\n800\n100\n300\n",
                      "800 100 300"},
        ParameterCase{"EmptyFreeLinesCount", "\n\n\n\n\n\n1\n2\n3\n", "1 2 3"},
        ParameterCase{"LastLineWithoutLineEnd", six_lines + "1\n2\n3", "1 2 3"},
        ParameterCase{"SaturatesBeyond32Bits", six_lines + "99999999999\n-99999999999\n7\n",
                      "2147483647 -2147483648 7"},
        ParameterCase{"EndsBeforeLineNine", six_lines + "800\n256\n", short_at_9},
        ParameterCase{"CrlfEndsBeforeLineNine", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n800\r\n256\r\n", short_at_9},
        ParameterCase{"EmptyFile", "",
                      "'DIR/parameters1.txt' ends before line 1: it needs six free lines, then three integer lines.\n"},
        ParameterCase{"WordOnLineEight", six_lines + "800\nmany\n0\n",
                      "Line 8 of 'DIR/parameters1.txt' does not begin with an integer.\n"},
        ParameterCase{"EmptyLineSeven", six_lines + "\n256\n0\n",
                      "Line 7 of 'DIR/parameters1.txt' does not begin with an integer.\n"}),
    [](const ::testing::TestParamInfo<ParameterCase>& test_info) { return std::string(test_info.param.name); });

TEST(ReadRunParameters, GzipReadsAsThePlainFile) {
    testing::ScratchDir dir;
    // The file keeps its .txt name, so nothing in the name tells that it is compressed. The long
    // first line and the CRLF ends must come through unpacking unchanged.
    testing::write_gzip(dir / "parameters1.txt",
                        {std::string(500, '#') + "\r\nb\r\nc\r\nd\r\ne\r\nf\r\n800\r\n100\r\n300\r\n"});
    EXPECT_EQ(read_from(dir.path(), dir / "parameters1.txt"), "800 100 300");
}

TEST(ReadRunParameters, MissingFile) {
    testing::ScratchDir dir;
    // This message gives the bare file name, so no "DIR" appears in it, unlike in the read errors.
    EXPECT_EQ(read_from(dir.path(), dir / "parameters1.txt"),
              "Make sure 'parameters1.txt' exists in the current directory.\n");
}

TEST(ReadRunParameters, DirectoryIsUnreadable) {
    testing::ScratchDir dir;
    // Something does exist at the path, so the answer has to be a read error and not the advice
    // for a missing file.
    fs::create_directory(dir / "parameters1.txt");
    EXPECT_EQ(read_from(dir.path(), dir / "parameters1.txt"), "Read error on 'DIR/parameters1.txt'.\n");
}

TEST(ReadRunParameters, FileWithoutReadPermissionIsUnreadableNotMissing) {
    testing::ScratchDir dir;
    // The directory is open to everyone, so only the file's own permission refuses.
    fs::permissions(dir.path(), fs::perms::all);
    testing::write_file(dir / "parameters1.txt", testing::parameter_file(800, 256, 0));
    fs::permissions(dir / "parameters1.txt", fs::perms::none);
    // As root permissions do not apply, so the reading runs as an unprivileged user.
    const auto read_unprivileged = [&] {
        return testing::text_from_child([&] { return read_from(dir.path(), dir / "parameters1.txt"); }, "", true);
    };
    EXPECT_EQ(read_unprivileged(), "Read error on 'DIR/parameters1.txt'.\n");
    // The same user reads the file once it may.
    fs::permissions(dir / "parameters1.txt", fs::perms::all);
    // This is the control for the refusal above: only the file's mode has changed, so neither the
    // directory nor the child process can have caused the first failure.
    EXPECT_EQ(read_unprivileged(), "800 256 0");
}

}  // namespace
}  // namespace dnaspec
