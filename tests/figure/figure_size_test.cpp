/*
 * Checks how a length option is parsed, converted and bounded. parse_figure_length turns text into
 * a FigureLength, which length_px and length_attribute then read back as pixels and as the text
 * for the document's root. Refusals arrive as a RunFailure whose whole message is compared. The
 * smallest-size limit is a separate step: a tiny positive length parses and is turned away later
 * by refuse_figure_below.
 */
#include "figure/figure_size.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/run_failure.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

struct LengthCase {
    const char* name;
    const char* text;
    // Worked out at 96 pixels and 25.4 mm to the inch: 85mm gives 85 * 96 / 25.4, about 321.26.
    double px;
    const char* attribute;  // as the document's root states it
};

class AcceptedLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(AcceptedLength, GivesPixelsAndKeepsTheUnit) {
    const FigureLength length = parse_figure_length("--width", GetParam().text);
    EXPECT_DOUBLE_EQ(length_px(length), GetParam().px);
    // The number is formatted afresh, not copied from the option: ".5mm" comes back as "0.5mm",
    // and pixels lose their unit.
    EXPECT_EQ(length_attribute(length), GetParam().attribute);
}

INSTANTIATE_TEST_SUITE_P(Texts, AcceptedLength,
                         ::testing::Values(LengthCase{"Millimetres", "85mm", 85 * 96 / 25.4, "85mm"},
                                           LengthCase{"OneInchOfMillimetres", "25.4mm", 96, "25.4mm"},
                                           LengthCase{"Pixels", "1200px", 1200, "1200"},
                                           LengthCase{"BareNumberIsPixels", "1200", 1200, "1200"},
                                           LengthCase{"DecimalPixels", "640.5px", 640.5, "640.5"},
                                           LengthCase{"NoLeadingDigit", ".5mm", 0.5 * 96 / 25.4, "0.5mm"}),
                         [](const ::testing::TestParamInfo<LengthCase>& test_info) {
                             // GoogleTest needs names of letters, digits and underscores, unique
                             // within the suite.
                             return std::string(test_info.param.name);
                         });

struct RefusedCase {
    const char* name;
    const char* text;
    const char* message;  // the whole line the user sees
};

class RefusedLength : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedLength, IsAnOptionErrorNamingTheValue) {
    try {
        parse_figure_length("--height", GetParam().text);
        // FAIL returns from the test, so an accepted value can't pass by skipping the catch block.
        FAIL() << "accepted " << GetParam().text;
    } catch (const RunFailure& failure) {
        ASSERT_TRUE(reported_on_standard_error(failure.failure));
        EXPECT_EQ(testing::message_of(failure), GetParam().message);
    }
}

// A text with no number at its start, or with a space in it, is refused as a number; otherwise
// what follows the number is taken whole as the unit, so 12pxmm names 'pxmm', and case counts.
// Words that common number parsers read, inf and nan, are refused too.
INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedLength,
    ::testing::Values(
        RefusedCase{"Zero", "0", "ft_spectrogram: --height '0': not a positive number\n"},
        RefusedCase{"ZeroMillimetres", "0.0mm", "ft_spectrogram: --height '0.0mm': not a positive number\n"},
        RefusedCase{"Negative", "-5mm", "ft_spectrogram: --height '-5mm': not a positive number\n"},
        RefusedCase{"Empty", "", "ft_spectrogram: --height '': not a positive number\n"},
        RefusedCase{"UnitAlone", "mm", "ft_spectrogram: --height 'mm': not a positive number\n"},
        RefusedCase{"Word", "wide", "ft_spectrogram: --height 'wide': not a positive number\n"},
        RefusedCase{"Infinite", "inf", "ft_spectrogram: --height 'inf': not a positive number\n"},
        RefusedCase{"NotANumber", "nan", "ft_spectrogram: --height 'nan': not a positive number\n"},
        RefusedCase{"SpaceBeforeUnit", "85 mm", "ft_spectrogram: --height '85 mm': not a positive number\n"},
        RefusedCase{"LeadingSpace", " 85mm", "ft_spectrogram: --height ' 85mm': not a positive number\n"},
        RefusedCase{"Centimetres", "8.5cm", "ft_spectrogram: --height '8.5cm': unknown unit 'cm' (use mm or px)\n"},
        RefusedCase{"Inches", "3in", "ft_spectrogram: --height '3in': unknown unit 'in' (use mm or px)\n"},
        RefusedCase{"TwoUnits", "12pxmm", "ft_spectrogram: --height '12pxmm': unknown unit 'pxmm' (use mm or px)\n"},
        RefusedCase{"UpperCaseUnit", "85MM", "ft_spectrogram: --height '85MM': unknown unit 'MM' (use mm or px)\n"},
        RefusedCase{"BeyondAnyPage", "10001mm", "ft_spectrogram: --height '10001mm': larger than 10000 mm\n"}),
    [](const ::testing::TestParamInfo<RefusedCase>& test_info) { return std::string(test_info.param.name); });

struct SmallCase {
    const char* name;
    const char* option;
    const char* text;
    // In millimetres even when the text is in pixels, so the check has to convert.
    double smallest_mm;
    const char* message;  // "" where the length is accepted
};

class SmallFigure : public ::testing::TestWithParam<SmallCase> {};

// A figure too small for its text is refused, in either unit; the smallest
// is accepted, and so is the default height of the smallest width.
TEST_P(SmallFigure, IsRefusedBelowTheSmallest) {
    const SmallCase& c = GetParam();
    // Parsed outside the try, so a parsing failure isn't mistaken for the limit's refusal.
    const FigureLength length = parse_figure_length(c.option, c.text);
    try {
        refuse_figure_below(c.option, c.text, length, c.smallest_mm);
        // Reached when nothing was thrown, which is right just for rows with an empty message.
        EXPECT_STREQ(c.message, "") << "accepted " << c.text;
    } catch (const RunFailure& failure) {
        EXPECT_EQ(testing::message_of(failure), c.message);
    }
}

// 40 mm is 40 * 96 / 25.4, about 151.181 px, so 151.18px lies a hair below it and must still pass:
// the limit leaves room for a rounded pixel value. 100px is about 26.46 mm and falls short of 28.
INSTANTIATE_TEST_SUITE_P(
    Lengths, SmallFigure,
    ::testing::Values(
        SmallCase{"Tiny", "--width", "1e-300px", smallest_figure_width_mm,
                  "ft_spectrogram: --width '1e-300px': smaller than 40 mm, too small for the figure's text\n"},
        SmallCase{"JustBelowInMillimetres", "--width", "39.9mm", smallest_figure_width_mm,
                  "ft_spectrogram: --width '39.9mm': smaller than 40 mm, too small for the figure's text\n"},
        SmallCase{"HeightBelow", "--height", "100px", smallest_figure_height_mm,
                  "ft_spectrogram: --height '100px': smaller than 28 mm, too small for the figure's text\n"},
        SmallCase{"SmallestWidth", "--width", "40mm", smallest_figure_width_mm, ""},
        SmallCase{"SmallestWidthInPixels", "--width", "151.18px", smallest_figure_width_mm, ""},
        SmallCase{"SmallestHeight", "--height", "28mm", smallest_figure_height_mm, ""}),
    [](const ::testing::TestParamInfo<SmallCase>& test_info) { return std::string(test_info.param.name); });

TEST(SmallFigure, DefaultHeightOfTheSmallestWidthIsAccepted) {
    const FigureLength height = default_figure_height(parse_figure_length("--width", "40mm"));
    // The text is empty because no user typed this length; it would matter just in a refusal's
    // message.
    EXPECT_NO_THROW(refuse_figure_below("--height", "", height, smallest_figure_height_mm));
}

TEST(DefaultFigureSize, IsOneJournalColumnWide) {
    const FigureLength width = default_figure_width();
    // Asserted first, as the bounds below mean millimetres.
    ASSERT_EQ(width.unit, LengthUnit::mm);
    EXPECT_GE(width.value, 85);
    EXPECT_LE(width.value, 90);
}

TEST(DefaultFigureSize, HeightKeepsTheWidthsUnitAndIsLandscape) {
    // The default height follows from the width, here strictly between half and the whole of 1000.
    const FigureLength height = default_figure_height({1000, LengthUnit::px});
    EXPECT_EQ(height.unit, LengthUnit::px);
    EXPECT_GT(height.value, 500);
    EXPECT_LT(height.value, 1000);
}

}  // namespace
}  // namespace dnaspec
