#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/positional.hpp"
#include "input/text_input.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

struct IntCase {
    const char* text;
    std::optional<int> expected;
};

class ScanLeadingInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(ScanLeadingInt, ConvertsLikePercentD) { EXPECT_EQ(scan_leading_int(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, ScanLeadingInt,
                         ::testing::Values(IntCase{"800", 800}, IntCase{"  800 bases", 800}, IntCase{"\t-500\n", -500},
                                           IntCase{"+7", 7}, IntCase{"12abc", 12}, IntCase{"abc", std::nullopt},
                                           IntCase{"", std::nullopt}, IntCase{"-", std::nullopt},
                                           IntCase{"  ", std::nullopt}, IntCase{"\n", std::nullopt},
                                           IntCase{"2147483647", INT_MAX}, IntCase{"2147483648", INT_MAX},
                                           IntCase{"99999999999999999999", INT_MAX}, IntCase{"-2147483648", INT_MIN},
                                           IntCase{"-99999999999999", INT_MIN}));

TEST(ScanLeadingInt, StopsAtTheEndOfTheView) {
    const std::string text = "12345";
    EXPECT_EQ(scan_leading_int(std::string_view(text).substr(0, 2)), 12);
    EXPECT_EQ(scan_leading_int(std::string_view(text).substr(0, 0)), std::nullopt);
}

TEST(ArgumentToInt, TextWithoutDigitsIsZero) {
    EXPECT_EQ(argument_to_int("abc"), 0);
    EXPECT_EQ(argument_to_int("-3x"), -3);
    EXPECT_EQ(argument_to_int("5000000000"), INT_MAX);
}

// Every line of a file, or "read error" in place of the line that failed.
std::vector<std::string> lines_of(const std::filesystem::path& path) {
    OpenedText opened = open_text_file(path.string());
    if (!opened.file) return {"open error"};
    LineReader reader(std::move(opened.file));
    std::vector<std::string> lines;
    std::string_view line;
    for (LineStatus status; (status = reader.next(line)) != LineStatus::end_of_file;) {
        if (status == LineStatus::read_error) {
            lines.emplace_back("read error");
            break;
        }
        lines.emplace_back(line);
    }
    return lines;
}

std::vector<std::string> lines_in(const std::string& contents) {
    testing::ScratchDir dir;
    testing::write_file(dir / "text", contents);
    return lines_of(dir / "text");
}

struct LineCase {
    const char* name;
    std::string contents;
    std::vector<std::string> expected;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ReadLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadLines, WholeLinesWithoutTheirEnds) { EXPECT_EQ(lines_in(GetParam().contents), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLines,
    ::testing::Values(LineCase{"Lf", "a\nbc\n", {"a", "bc"}}, LineCase{"Crlf", "a\r\nbc\r\n", {"a", "bc"}},
                      LineCase{"LoneCr", "a\rbc\r", {"a", "bc"}}, LineCase{"CrThenCrlf", "a\r\r\nb", {"a", "", "b"}},
                      LineCase{"LfThenCr", "a\n\rb", {"a", "", "b"}},
                      LineCase{"EmptyLines", "\n\n\r\n\r", {"", "", "", ""}},
                      LineCase{"NoFinalLineEnd", "a\nbc", {"a", "bc"}}, LineCase{"EmptyFile", "", {}},
                      LineCase{"ByteOrderMarkSkipped",
                               "\xEF\xBB\xBF"
                               "a\nb\n",
                               {"a", "b"}},
                      LineCase{"ByteOrderMarkAlone", "\xEF\xBB\xBF", {}},
                      LineCase{"ByteOrderMarkLaterKept",
                               "a\n\xEF\xBB\xBF"
                               "b\n",
                               {"a",
                                "\xEF\xBB\xBF"
                                "b"}},
                      LineCase{"PartOfAMarkKept",
                               "\xEF\xBB"
                               "a\n",
                               {"\xEF\xBB"
                                "a"}},
                      LineCase{"NulBytesKept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
                      LineCase{"LongLine", std::string(1000, 'q') + "\nz", {std::string(1000, 'q'), "z"}}),
    [](const ::testing::TestParamInfo<LineCase>& test_info) { return std::string(test_info.param.name); });

// Lines "A" ended by CRLF: over several read blocks a CR falls at the end of a
// block and its LF opens the next, which must not make an extra line.
TEST(LineReader, LineEndsAcrossReadBlocks) {
    for (const char* end : {"\r\n", "\r", "\n"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(end)));
        std::string text;
        for (int i = 0; i < 400'000; ++i) text += std::string(1 + i % 2, 'A') + end;
        const std::vector<std::string> lines = lines_in(text);
        ASSERT_EQ(lines.size(), 400'000u);
        for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], std::string(1 + i % 2, 'A')) << i;
    }
}

TEST(LineReader, LineLongerThanManyReadBlocks) {
    std::string first;
    for (int i = 0; i < 3'000'000; ++i) first += static_cast<char>('a' + i % 26);
    EXPECT_EQ(lines_in(first + "\r\nsecond\r\n"), (std::vector<std::string>{first, "second"}));
}

TEST(LineReader, GzipLinesAsInThePlainFile) {
    testing::ScratchDir dir;
    std::string text = "\xEF\xBB\xBF";
    for (int i = 0; i < 100'000; ++i) text += std::to_string(i) + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\r" : "\n");
    testing::write_file(dir / "plain", text);
    testing::write_gzip(dir / "packed.gz", {text.substr(0, 77'777), text.substr(77'777)});
    const std::vector<std::string> plain = lines_of(dir / "plain");
    ASSERT_EQ(plain.size(), 100'000u);
    EXPECT_EQ(plain.front(), "0");
    EXPECT_EQ(lines_of(dir / "packed.gz"), plain);
}

TEST(LineReader, DirectoryIsAReadError) {
    testing::ScratchDir dir;
    EXPECT_EQ(lines_of(dir.path()), std::vector<std::string>{"read error"});
}

TEST(LineReader, TruncatedGzipEndsInAReadError) {
    testing::ScratchDir dir;
    testing::write_gzip(dir / "whole.gz", {"first\nsecond\n"});
    std::vector<unsigned char> bytes = testing::read_file(dir / "whole.gz");
    bytes.resize(bytes.size() - 4);  // part of the length that closes the stream
    testing::write_file(dir / "cut.gz", std::string(bytes.begin(), bytes.end()));
    const std::vector<std::string> lines = lines_of(dir / "cut.gz");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "read error");
}

TEST(OpenTextFile, GivesTheErrorOfTheOpen) {
    testing::ScratchDir dir;
    const OpenedText absent = open_text_file((dir / "absent").string());
    EXPECT_EQ(absent.file, nullptr);
    EXPECT_EQ(absent.error, ENOENT);
}

}  // namespace
}  // namespace dnaspec
