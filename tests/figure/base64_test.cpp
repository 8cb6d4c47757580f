/*
 * Checks base64_encode in two ways: against fixed pairs of bytes and text, which pin the alphabet
 * and the padding, and by decoding its output again, which covers byte values the pairs leave out.
 */
#include "figure/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base64_decoding.hpp"

namespace dnaspec {
namespace {

struct KnownCase {
    const char* name;
    // A view carries its own length, so a case can contain zero bytes; a plain literal would end
    // at the first of them.
    std::string_view bytes;
    const char* text;
};

class Base64Known : public ::testing::TestWithParam<KnownCase> {};

TEST_P(Base64Known, MatchesTheStandardVectors) { EXPECT_EQ(base64_encode(GetParam().bytes), GetParam().text); }

// The standard's own vectors, one for each padding, and the bytes that reach
// the alphabet's last characters.
INSTANTIATE_TEST_SUITE_P(Vectors, Base64Known,
                         ::testing::Values(KnownCase{"Empty", "", ""}, KnownCase{"OneByte", "f", "Zg=="},
                                           KnownCase{"TwoBytes", "fo", "Zm8="}, KnownCase{"ThreeBytes", "foo", "Zm9v"},
                                           KnownCase{"FourBytes", "foob", "Zm9vYg=="},
                                           KnownCase{"FiveBytes", "fooba", "Zm9vYmE="},
                                           KnownCase{"SixBytes", "foobar", "Zm9vYmFy"},
                                           KnownCase{"HighBytes", std::string_view("\xfb\xff\xbf", 3), "+/+/"},
                                           KnownCase{"ZeroBytes", std::string_view("\0\0\0\0", 4), "AAAAAA=="}),
                         [](const ::testing::TestParamInfo<KnownCase>& test_info) {
                             return std::string(test_info.param.name);
                         });

TEST(Base64, EveryByteValueAtEveryPlaceInAGroupRoundTrips) {
    // Leading bytes shift the rest, so over the three rounds each byte value falls on each place
    // of a three-byte group. The lengths 256, 257 and 258 also leave remainders 1, 2 and 0, which
    // covers all the paddings.
    for (std::size_t lead = 0; lead < 3; ++lead) {
        std::string bytes(lead, 'x');
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
        const std::string text = base64_encode(bytes);
        // Each started group of three bytes gives four characters: 256 bytes make 86 groups and
        // 344 characters.
        EXPECT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
        EXPECT_EQ(testing::base64_decoded(text), bytes) << "after " << lead << " leading bytes";
    }
}

}  // namespace
}  // namespace dnaspec
