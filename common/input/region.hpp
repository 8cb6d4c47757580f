#pragma once
// A part of a record as the user names it: [NAME:]START-END, positions
// 1-based and inclusive, as samtools takes them; commas may group the digits
// of a number (chr7:1,000,000-1,200,000).

#include <optional>
#include <string>
#include <string_view>

namespace dnaspec {

struct Region {
    std::optional<std::string> name;  // absent when the text names no record
    long long start = 1;              // first position, at least 1
    long long end = 1;                // last position, at least start
};

// Parses text. NAME may itself hold ':'; the text after the last ':' is then
// START-END. Throws the Option failure, with a line that quotes the text, when
// it is malformed, START is below 1 or END below START.
Region parse_region(std::string_view text);

// The region a record's name states: a samtools region NAME:START-END
// (commas allowed) of exactly record_length positions, as samtools faidx
// names the part of a genome it cuts out; nothing for any other name.
std::optional<Region> region_of_record_name(std::string_view name, long long record_length);

// The region within a record of record_length positions: an END past the
// record's end becomes its last position. Throws the Option failure, naming
// the record's length, when START lies past the record's end.
Region clip_region(const Region& region, long long record_length);

}  // namespace dnaspec
