#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/positional.hpp"
#include "input/line_reader.hpp"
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

// The blocks next_block gives, by size, with the failure or the end that
// closes them, and how many of their bytes, joined, agree with text from its
// start: each block is checked where it lies, so the reading goes as fast as
// the file gives its blocks.
struct Blocks {
    std::vector<std::size_t> sizes;
    std::size_t agreeing = 0;
    BlockStatus last = BlockStatus::block;
};

Blocks blocks_of(const std::filesystem::path& path, const std::string& text) {
    OpenedText opened = open_text_file(path.string());
    Blocks blocks;
    if (!opened.file) return blocks;
    std::string_view block;
    std::size_t at = 0;
    while ((blocks.last = next_block(*opened.file, block)) == BlockStatus::block) {
        blocks.sizes.push_back(block.size());
        if (at == blocks.agreeing && std::string_view(text).substr(at, block.size()) == block)
            blocks.agreeing += block.size();
        at += block.size();
    }
    return blocks;
}

// Letters that repeat every few kilobytes: they deflate quickly, and still
// take the inflater far longer than the checks above take the reader.
std::string genome_like(std::size_t size) {
    std::string pattern(4093, 'A');
    std::uint32_t state = 12345;
    for (char& c : pattern) {
        state = state * 1'103'515'245u + 12'345u;
        c = "ACGT"[state >> 30];
    }
    std::string text;
    while (text.size() < size) text += pattern.substr(0, size - text.size());
    return text;
}

// A regular gzip file's text comes in whole inflated blocks however its
// members fall: here members end exactly at a block's end, one byte either
// side of another, and empty members stand at a third, over more blocks than
// the inflater keeps ahead, so its ring of blocks goes round more than once.
TEST(NextBlock, GzipTextInWholeBlocksWhereverMembersEnd) {
    constexpr std::size_t block = inflated_block_bytes;
    const std::string text = genome_like(19 * block + 12'345);
    const std::vector<std::size_t> cuts = {block, 2 * block - 1, 3 * block + 1, 5 * block, 5 * block, 16 * block};
    std::vector<std::string> members;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        members.push_back(text.substr(from, cut - from));
        from = cut;
    }
    members.push_back(text.substr(from));
    members.emplace_back();
    testing::ScratchDir dir;
    testing::write_gzip(dir / "members.gz", members);
    const Blocks blocks = blocks_of(dir / "members.gz", text);
    EXPECT_EQ(blocks.last, BlockStatus::end_of_file);
    ASSERT_EQ(blocks.sizes.size(), 20u);
    for (std::size_t i = 0; i + 1 < blocks.sizes.size(); ++i) EXPECT_EQ(blocks.sizes[i], block) << "block " << i;
    EXPECT_EQ(blocks.sizes.back(), text.size() - 19 * block);
    EXPECT_EQ(blocks.agreeing, text.size());
}

// A member cut short many blocks in, at several places, so that the damage
// is found while the reader, the faster, waits on the inflater for blocks
// ahead and while it still has blocks to take: every whole block before the
// damage comes, then a read error, never an end of file nor a wait that
// does not end.
TEST(NextBlock, GzipCutShortManyBlocksInEndsInAReadError) {
    constexpr std::size_t block = inflated_block_bytes;
    const std::string text = genome_like(14 * block);
    testing::ScratchDir dir;
    testing::write_gzip(dir / "whole.gz", {text});
    const std::vector<unsigned char> bytes = testing::read_file(dir / "whole.gz");
    for (const std::size_t eighths : {3u, 5u, 6u, 7u}) {
        SCOPED_TRACE(::testing::Message() << "cut to " << eighths << "/8");
        testing::write_file(dir / "cut.gz", std::string(bytes.begin(), bytes.begin() + bytes.size() * eighths / 8));
        const Blocks blocks = blocks_of(dir / "cut.gz", text);
        EXPECT_EQ(blocks.last, BlockStatus::read_error);
        EXPECT_GE(blocks.sizes.size(), 4u);
        for (const std::size_t size : blocks.sizes) EXPECT_EQ(size, block);
        EXPECT_EQ(blocks.agreeing, blocks.sizes.size() * block);
    }
}

// A file read as it is, in reads of at most read_block_bytes.
TEST(NextBlock, PlainTextInReadsOfAtMostABlock) {
    const std::string text = genome_like(3 * read_block_bytes + 17);
    testing::ScratchDir dir;
    testing::write_file(dir / "plain", text);
    const Blocks blocks = blocks_of(dir / "plain", text);
    EXPECT_EQ(blocks.last, BlockStatus::end_of_file);
    for (const std::size_t size : blocks.sizes) EXPECT_LE(size, read_block_bytes);
    EXPECT_EQ(blocks.agreeing, text.size());
}

TEST(OpenTextFile, GivesTheErrorOfTheOpen) {
    testing::ScratchDir dir;
    const OpenedText absent = open_text_file((dir / "absent").string());
    EXPECT_EQ(absent.file, nullptr);
    EXPECT_EQ(absent.error, ENOENT);
}

}  // namespace
}  // namespace dnaspec
