/*
 * Checks how a region such as "chr1:100-200" is parsed and then clipped to a record's length. Both
 * suites turn the outcome into one string, the region as shown writes it or the text of the
 * RunFailure, so a table row can expect either. The clipping cases go through parse_region first,
 * and so rely on the rules the first suite checks.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "input/region.hpp"
#include "base/run_failure.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

// The region as "NAME|START|END" ("-" for no name), or the failure's text.
std::string shown(const Region& r) {
    // The dash stands for an absent name, so a region really named "-" would look the same; no
    // case here uses that name. An empty name would show as nothing before the first bar.
    return r.name.value_or("-") + "|" + std::to_string(r.start) + "|" + std::to_string(r.end);
}

// Only RunFailure is turned into text; any other exception escapes and fails the test.
std::string parsed(const std::string& text) {
    try {
        return shown(parse_region(text));
    } catch (const RunFailure& failure) {
        return testing::message_of(failure);
    }
}

struct RegionCase {
    const char* name;
    std::string text;
    std::string expected;
};

void PrintTo(const RegionCase& c, std::ostream* os) { *os << c.name; }

class ParseRegion : public ::testing::TestWithParam<RegionCase> {};

TEST_P(ParseRegion, ValueOrMessage) { EXPECT_EQ(parsed(GetParam().text), GetParam().expected); }

// The message quotes the region exactly as it was typed and ends with a newline, so ":1-5" gives
// "ft_spectrogram: invalid region ':1-5': NAME before ':' is empty".
std::string invalid(const std::string& text, const std::string& reason) {
    return "ft_spectrogram: invalid region '" + text + "': " + reason + "\n";
}

// One reason serves for all errors of form; zero starts, reversed ranges, empty names and
// oversized positions have reasons of their own.
const std::string malformed = "expected [NAME:]START-END";

// The last colon separates the name, so "HLA-A*01:01:01:01:5-20" keeps its inner colons, while
// "c:1-5:x" fails because "x" is no range. A comma must stand singly between digits and is then
// dropped: "1,2-3,4" is 12 to 34. Positions count from 1 and go up to 9223372036854775807, the
// largest signed 64-bit value; one more is too large. Form is judged before size, so an oversized
// number followed by "x" is reported as malformed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseRegion,
    ::testing::Values(RegionCase{"NameAndRange", "chr1:100-200", "chr1|100|200"},
                      RegionCase{"RangeOnly", "5-9", "-|5|9"}, RegionCase{"SinglePosition", "chrM:7-7", "chrM|7|7"},
                      RegionCase{"CommasGroupDigits", "chr7:1,000,000-1,200,000", "chr7|1000000|1200000"},
                      RegionCase{"CommasAnywhereBetweenDigits", "1,2-3,4", "-|12|34"},
                      RegionCase{"LeadingZeros", "x:007-010", "x|7|10"},
                      RegionCase{"NameHoldingColons", "HLA-A*01:01:01:01:5-20", "HLA-A*01:01:01:01|5|20"},
                      RegionCase{"NameHoldingADash", "my-contig:3-4", "my-contig|3|4"},
                      RegionCase{"LargestPosition", "c:1-9223372036854775807", "c|1|9223372036854775807"},
                      RegionCase{"StartZero", "chr1:0-5", invalid("chr1:0-5", "START must be at least 1")},
                      RegionCase{"EndBelowStart", "chr1:10-9", invalid("chr1:10-9", "END must be at least START")},
                      RegionCase{"EmptyName", ":1-5", invalid(":1-5", "NAME before ':' is empty")},
                      RegionCase{"NameOnly", "chr1", invalid("chr1", malformed)},
                      RegionCase{"NoEnd", "chr1:100-", invalid("chr1:100-", malformed)},
                      RegionCase{"NoStart", "chr1:-100", invalid("chr1:-100", malformed)},
                      RegionCase{"NegativeStart", "chr1:-5-10", invalid("chr1:-5-10", malformed)},
                      RegionCase{"StartOnly", "chr1:100", invalid("chr1:100", malformed)},
                      RegionCase{"EmptyText", "", invalid("", malformed)},
                      RegionCase{"NothingAfterTheColon", "chr1:", invalid("chr1:", malformed)},
                      RegionCase{"TwoDashes", "chr1:1-5-7", invalid("chr1:1-5-7", malformed)},
                      RegionCase{"LeadingComma", "c:,1-5", invalid("c:,1-5", malformed)},
                      RegionCase{"TrailingComma", "c:1-5,", invalid("c:1-5,", malformed)},
                      RegionCase{"DoubledComma", "c:1,,0-50", invalid("c:1,,0-50", malformed)},
                      RegionCase{"Blank", "c: 1-5", invalid("c: 1-5", malformed)},
                      RegionCase{"Letters", "c:1k-5k", invalid("c:1k-5k", malformed)},
                      RegionCase{"LastColonDecides", "c:1-5:x", invalid("c:1-5:x", malformed)},
                      RegionCase{"PositionBeyond64Bits", "c:1-9223372036854775808",
                                 invalid("c:1-9223372036854775808", "a position is too large")},
                      RegionCase{"MalformedBeforeTooLarge", "c:1-99999999999999999999x",
                                 invalid("c:1-99999999999999999999x", malformed)}),
    [](const ::testing::TestParamInfo<RegionCase>& test_info) { return std::string(test_info.param.name); });

// The region is kept as text and parsed in the test, and record_length is the number of positions
// in the record, which may be 0.
struct ClipCase {
    const char* name;
    std::string region;
    long long record_length;
    std::string expected;
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class ClipRegion : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipRegion, ToTheRecord) {
    const ClipCase& c = GetParam();
    std::string found;
    try {
        // Parsing and clipping share one try, so a region that failed to parse would show its own
        // message in place of the expected one.
        found = shown(clip_region(parse_region(c.region), c.record_length));
    } catch (const RunFailure& failure) {
        found = testing::message_of(failure);
    }
    EXPECT_EQ(found, c.expected);
}

// Only the end is clipped: 10-1,000 in a record of 100 becomes 10-100. A start equal to the length
// is still inside, so 5-9 in a record of 5 becomes 5-5, but 101 in a record of 100 is a failure.
// An empty record rejects even 1-1, since no start can be below 1. The message says "position" for
// a length of 1 and "positions" for 0 and 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipRegion,
    ::testing::Values(
        ClipCase{"Within", "chr1:10-20", 100, "chr1|10|20"},
        ClipCase{"EndingAtTheLastPosition", "chr1:10-100", 100, "chr1|10|100"},
        ClipCase{"EndPastTheEndClipped", "chr1:10-1,000", 100, "chr1|10|100"},
        ClipCase{"StartAtTheLastPosition", "5-9", 5, "-|5|5"},
        ClipCase{"StartPastTheEnd", "chr1:101-200", 100,
                 "ft_spectrogram: region 'chr1:101-200' starts past the end of the record, which holds 100 "
                 "positions\n"},
        ClipCase{"OnePositionRecord", "2-3", 1,
                 "ft_spectrogram: region '2-3' starts past the end of the record, which holds 1 position\n"},
        ClipCase{"EmptyRecord", "x:1-1", 0,
                 "ft_spectrogram: region 'x:1-1' starts past the end of the record, which holds 0 positions\n"}),
    [](const ::testing::TestParamInfo<ClipCase>& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace dnaspec
