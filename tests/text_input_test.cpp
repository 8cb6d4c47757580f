/*
 * Pins how integers are taken from text and how the parameter file is read, down to the exact
 * wording of its errors. The scanning tests call the functions directly, while most file tests
 * pass their text through parameters_from or failure_of, which write it to a fresh scratch
 * directory and read it back. The last two need a path that is missing or is a directory, so they
 * set up their own.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "common/front_end.hpp"
#include "common/parameter_file.hpp"
#include "common/run_failure.hpp"
#include "common/text_input.hpp"
#include "tests/test_support.hpp"

namespace dnaspec {
namespace {

// A text and the integer it should begin with; nullopt means that no integer is found, which a
// plain 0 could not tell apart from the text "0".
struct IntCase {
    const char* text;
    std::optional<int> expected;
};

class ScanLeadingInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(ScanLeadingInt, ConvertsLikePercentD) { EXPECT_EQ(scan_leading_int(GetParam().text), GetParam().expected); }

// The limits are tried at and past their edge: 2147483647 fits, 2147483648 is one too many and is
// held at INT_MAX, and the twenty nines overflow 64 bits as well.
INSTANTIATE_TEST_SUITE_P(Cases, ScanLeadingInt,
                         ::testing::Values(IntCase{"800", 800}, IntCase{"  800 bases", 800}, IntCase{"\t-500\n", -500},
                                           IntCase{"+7", 7}, IntCase{"12abc", 12}, IntCase{"abc", std::nullopt},
                                           IntCase{"", std::nullopt}, IntCase{"-", std::nullopt},
                                           IntCase{"\n", std::nullopt}, IntCase{"2147483647", INT_MAX},
                                           IntCase{"2147483648", INT_MAX}, IntCase{"99999999999999999999", INT_MAX},
                                           IntCase{"-2147483648", INT_MIN}, IntCase{"-99999999999999", INT_MIN}),
                         [](const ::testing::TestParamInfo<IntCase>& test_info) {
                             return testing::text_name(test_info.param.text);
                         });

// Unlike scan_leading_int, this conversion gives 0 where there are no digits, so "abc" and "0"
// look the same to its caller.
TEST(ArgumentToInt, TextWithoutDigitsIsZero) {
    EXPECT_EQ(argument_to_int("abc"), 0);
    EXPECT_EQ(argument_to_int("-3x"), -3);
    EXPECT_EQ(argument_to_int("5000000000"), INT_MAX);
}

RunParameters parameters_from(const std::string& text) {
    testing::ScratchDir dir;
    testing::write_file(dir / "parameters1.txt", text);
    // The parameters are read before dir goes out of scope and takes the file with it.
    return read_run_parameters((dir / "parameters1.txt").string());
}

// The failure's text, with the scratch directory's path shown as "DIR".
std::string failure_of(const std::string& text) {
    testing::ScratchDir dir;
    testing::write_file(dir / "parameters1.txt", text);
    try {
        read_run_parameters((dir / "parameters1.txt").string());
    } catch (const RunFailure& failure) {
        std::string message = testing::message_of(failure);
        const std::string prefix = dir.path().string();
        if (const auto at = message.find(prefix); at != std::string::npos) message.replace(at, prefix.size(), "DIR");
        return message;
    }
    // Returned when the file is accepted, so a missing failure shows up as a text mismatch.
    return "no failure";
}

TEST(ReadRunParameters, TakesLinesSevenToNine) {
    // Text after a number is ignored, and so is the tenth line, 999.
    const RunParameters p = parameters_from("a\nb\nc\nd\ne\nf\n  800 bases\n100\n0\n999\n");
    EXPECT_EQ(p.sequence_buffer_bytes, 800);
    EXPECT_EQ(p.frequency_points, 100);
    EXPECT_EQ(p.display_columns, 0);
}

TEST(ReadRunParameters, LongCommentCountsAsTwoLines) {
    const RunParameters p = parameters_from(std::string(200, '#') + "\nb\nc\nd\ne\n800\n100\n300\n999\n");
    EXPECT_EQ(p.sequence_buffer_bytes, 800);
    EXPECT_EQ(p.frequency_points, 100);
    EXPECT_EQ(p.display_columns, 300);
}

TEST(ReadRunParameters, LastLineWithoutLineEnd) {
    EXPECT_EQ(parameters_from("a\nb\nc\nd\ne\nf\n1\n2\n3").display_columns, 3);
}

TEST(ReadRunParameters, ShortFileNamesTheMissingLine) {
    EXPECT_EQ(failure_of("a\nb\nc\nd\ne\nf\n800\n256\n"),
              "'DIR/parameters1.txt' ends before line 9: it needs six free lines, then three integer lines.\n");
    EXPECT_EQ(failure_of(""),
              "'DIR/parameters1.txt' ends before line 1: it needs six free lines, then three integer lines.\n");
}

TEST(ReadRunParameters, NonIntegerLineIsNamed) {
    EXPECT_EQ(failure_of("a\nb\nc\nd\ne\nf\n800\nmany\n0\n"),
              "Line 8 of 'DIR/parameters1.txt' does not begin with an integer.\n");
    EXPECT_EQ(failure_of("a\nb\nc\nd\ne\nf\n\n256\n0\n"),
              "Line 7 of 'DIR/parameters1.txt' does not begin with an integer.\n");
}

TEST(ReadRunParameters, MissingFile) {
    testing::ScratchDir dir;
    try {
        read_run_parameters((dir / "parameters1.txt").string());
        // Reached only if nothing was thrown; without it the test would pass when no error is
        // raised.
        FAIL();
    } catch (const RunFailure& failure) {
        EXPECT_EQ(testing::message_of(failure), "Make sure 'parameters1.txt' exists in the current directory.\n");
    }
}

TEST(ReadRunParameters, DirectoryIsReadError) {
    testing::ScratchDir dir;
    // A directory exists under the expected name, so the message must be the read error and not
    // the one for a missing file.
    std::filesystem::create_directory(dir / "parameters1.txt");
    try {
        read_run_parameters((dir / "parameters1.txt").string());
        FAIL();
    } catch (const RunFailure& failure) {
        EXPECT_EQ(testing::message_of(failure), "Read error on '" + (dir / "parameters1.txt").string() + "'.\n");
    }
}

}  // namespace
}  // namespace dnaspec
