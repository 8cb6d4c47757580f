/*
 * Reads START-END regions out of user input and record names, and fits them to a record's length.
 * parse_region and region_of_record_name split the text alike and share parse_number, but the
 * first throws with a reason where the second returns nothing, since a record's name may be any
 * text. Both yield 1 <= start <= end, which clip_region relies on and keeps.
 */
#include "input/region.hpp"

#include <climits>

#include "base/run_failure.hpp"

namespace dnaspec {
namespace {

[[noreturn]] void fail_region(std::string_view text, const std::string& reason) {
    fail_option("invalid region '" + std::string(text) + "': " + reason);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

enum class NumberStatus { ok, malformed, too_large };

// Digits, a comma allowed only between two digits. A malformed number is
// reported as such even where its digits would also be too many.
NumberStatus parse_number(std::string_view text, long long& value) {
    // Digits at both ends also keep the look at a comma's neighbours below inside the text. The
    // grouping itself is not checked: 1,0,0 reads as 100.
    if (text.empty() || !is_digit(text.front()) || !is_digit(text.back())) return NumberStatus::malformed;
    value = 0;
    bool too_large = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ',') {
            if (!is_digit(text[i - 1]) || !is_digit(text[i + 1])) return NumberStatus::malformed;
            continue;
        }
        if (!is_digit(c)) return NumberStatus::malformed;
        // Tested before multiplying, so value never overflows: 922337203685477580 can still take a
        // 7, which gives LLONG_MAX, but not an 8. Once set, the flag stays, and the loop goes on
        // only to find malformed characters.
        too_large = too_large || value > (LLONG_MAX - (c - '0')) / 10;
        if (!too_large) value = value * 10 + (c - '0');
    }
    return too_large ? NumberStatus::too_large : NumberStatus::ok;
}

std::string region_text(const Region& region) {
    return (region.name ? *region.name + ":" : std::string()) + std::to_string(region.start) + "-" +
           std::to_string(region.end);
}

}  // namespace

Region parse_region(std::string_view text) {
    Region region;
    std::string_view range = text;
    if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        if (colon == 0) fail_region(text, "NAME before ':' is empty");
        region.name = std::string(text.substr(0, colon));
        range = text.substr(colon + 1);
    }
    const std::size_t dash = range.find('-');
    if (dash == std::string_view::npos) fail_region(text, "expected [NAME:]START-END");
    const NumberStatus start = parse_number(range.substr(0, dash), region.start);
    const NumberStatus end = parse_number(range.substr(dash + 1), region.end);
    // Both numbers are judged for form before either is for size, so a huge START with a malformed
    // END reports the format.
    if (start == NumberStatus::malformed || end == NumberStatus::malformed)
        fail_region(text, "expected [NAME:]START-END");
    if (start == NumberStatus::too_large || end == NumberStatus::too_large)
        fail_region(text, "a position is too large");
    if (region.start < 1) fail_region(text, "START must be at least 1");
    if (region.end < region.start) fail_region(text, "END must be at least START");
    return region;
}

std::optional<Region> region_of_record_name(std::string_view name, long long record_length) {
    const std::size_t colon = name.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view range = name.substr(colon + 1);
    const std::size_t dash = range.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    Region region;
    region.name = std::string(name.substr(0, colon));
    if (parse_number(range.substr(0, dash), region.start) != NumberStatus::ok ||
        parse_number(range.substr(dash + 1), region.end) != NumberStatus::ok)
        return std::nullopt;
    // The order matters: once 1 <= start <= end holds, the length cannot overflow.
    // chr7:1,001-1,200 fits only a record of 200 positions.
    if (region.start < 1 || region.end < region.start || region.end - region.start + 1 != record_length)
        return std::nullopt;
    return region;
}

Region clip_region(const Region& region, long long record_length) {
    // As start is at least 1, an empty record always fails here. Past this check at least one
    // position is left: 90-150 in a record of 100 becomes 90-100, which is 11 positions.
    if (region.start > record_length)
        fail_option("region '" + region_text(region) + "' starts past the end of the record, which holds " +
                    std::to_string(record_length) + (record_length == 1 ? " position" : " positions"));
    Region clipped = region;
    if (clipped.end > record_length) clipped.end = record_length;
    return clipped;
}

}  // namespace dnaspec
