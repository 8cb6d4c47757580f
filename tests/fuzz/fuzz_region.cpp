// Input: the region's text, then (at the end, as FuzzedDataProvider takes
// integers from the back) a record length for clip_region.
//
// parse_region must agree with a model of the region rules (the text after
// the last ':' is START-END, digits grouped by single commas, START at least
// 1, END at least START, positions within 64 bits) down to the reason it
// gives, read its own result written plainly back to the same region, and
// clip_region must keep START, clip END to the record and refuse a START past
// the record's end.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <string>

#include "input/region.hpp"
#include "base/run_failure.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace dnaspec;

// A failure's text after "ft_spectrogram: ", or empty when body succeeds.
template <class Body>
std::string option_failure(Body body) {
    try {
        body();
    } catch (const RunFailure& f) {
        FUZZ_CHECK(std::holds_alternative<failure::Option>(f.failure), "not an option failure: " + fuzz::message_of(f));
        return std::get<failure::Option>(f.failure).text;
    }
    return "";
}

// The number's digits without commas and leading zeros ("0" for zero).
std::string digits_of(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != ',' && !(digits.empty() && c == '0')) digits += c;
    return digits.empty() ? "0" : digits;
}

// 64-bit signed positions: at most 19 digits, and no more than the largest.
bool fits(const std::string& digits) {
    return digits.size() < 19 || (digits.size() == 19 && digits <= "9223372036854775807");
}

bool less(const std::string& a, const std::string& b) { return a.size() != b.size() ? a.size() < b.size() : a < b; }

// The reason the model gives for text, or empty when it is a region.
std::string model_reason(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    if (colon == 0) return "NAME before ':' is empty";
    const std::string range = colon == std::string::npos ? text : text.substr(colon + 1);
    static const std::regex shape("([0-9](,?[0-9])*)-([0-9](,?[0-9])*)");
    std::smatch match;
    if (!std::regex_match(range, match, shape)) return "expected [NAME:]START-END";
    const std::string start = digits_of(match[1].str());
    const std::string end = digits_of(match[3].str());
    if (!fits(start) || !fits(end)) return "a position is too large";
    if (start == "0") return "START must be at least 1";
    if (less(end, start)) return "END must be at least START";
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const long long record_length = provider.ConsumeIntegralInRange<long long>(0, 1'000'000'000'000);
    const std::string text = provider.ConsumeRemainingBytesAsString();

    Region region;
    const std::string failure = option_failure([&] { region = parse_region(text); });
    const std::string reason = model_reason(text);
    FUZZ_CHECK(failure == (reason.empty() ? "" : "invalid region '" + text + "': " + reason),
               "parsed with '" + failure + "', the model says '" + reason + "'");
    if (!failure.empty()) return 0;

    FUZZ_CHECK(region.start >= 1 && region.end >= region.start, "positions out of order");
    const std::size_t colon = text.rfind(':');
    FUZZ_CHECK(region.name == (colon == std::string::npos ? std::nullopt : std::optional(text.substr(0, colon))),
               "the name is not the text before the last ':'");

    const std::string plain =
        (region.name ? *region.name + ":" : "") + std::to_string(region.start) + "-" + std::to_string(region.end);
    const Region again = parse_region(plain);
    FUZZ_CHECK(again.name == region.name && again.start == region.start && again.end == region.end,
               "'" + plain + "' reads as another region");

    Region clipped;
    const std::string clip_failure = option_failure([&] { clipped = clip_region(region, record_length); });
    if (region.start > record_length) {
        FUZZ_CHECK(clip_failure.find("starts past the end of the record, which holds " +
                                     std::to_string(record_length)) != std::string::npos,
                   "a start past the record's end gave '" + clip_failure + "'");
    } else {
        FUZZ_CHECK(clip_failure.empty() && clipped.name == region.name && clipped.start == region.start &&
                       clipped.end == std::min(region.end, record_length),
                   "clipped wrongly: " + clip_failure);
    }
    return 0;
}
