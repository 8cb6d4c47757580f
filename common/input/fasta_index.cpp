/*
 * Turns the text of an index file into checked tables, throwing at the first line or entry that
 * does not hold. The .fai side splits each line on tabs, reads its four numbers, works out where
 * the record's bases end and compares its start with the end of the record kept before it. The
 * .gzi side reads binary entries of sixteen bytes and compares each with the block before it. Both
 * work on text already in memory and use the FASTA's path only to name it in a failure.
 */
#include "input/fasta_index.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/run_failure.hpp"

namespace dnaspec::fai {
namespace {

[[noreturn]] void mismatch(const std::string& index, const std::string& fasta, failure::IndexFault fault,
                           long long line = 0, std::string record = {}) {
    fail(failure::IndexMismatch{index, fasta, fault, line, std::move(record)});
}

// A field of decimal digits only, small enough that sums of a few stay in range.
std::optional<long long> number(std::string_view field) {
    // Eighteen digits stay below 10^18, which a long long holds more than nine times over, so the
    // loop cannot overflow. A sign or a space gives nothing, as an empty field does.
    if (field.empty() || field.size() > 18) return std::nullopt;
    long long value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// One past the last base of a record laid out as line says, or nothing when
// that lies beyond what a long long holds.
std::optional<long long> record_end(const FaiLine& line) {
    // Needs a length and a line_bases of at least 1, which parse_fai checks first. Taking 1 from
    // length keeps a last line that is exactly full out of full_lines, so its line end is not
    // counted: 120 bases at offset 6, in lines of 60 bases and 61 bytes, end at 61 + 6 + 60 = 127.
    const long long full_lines = (line.length - 1) / line.line_bases;
    long long end = 0;
    if (__builtin_mul_overflow(full_lines, line.line_bytes, &end) || __builtin_add_overflow(end, line.offset, &end) ||
        __builtin_add_overflow(end, line.length - full_lines * line.line_bases, &end))
        return std::nullopt;
    return end;
}

std::uint64_t little_endian(const unsigned char* bytes) {
    std::uint64_t value = 0;
    // Starting from the last byte leaves the first one lowest, whatever the machine's own order:
    // 01 02 and six zero bytes give 513.
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

FaiIndex parse_fai(const std::string& text, const std::string& fai_path, const std::string& fasta) {
    FaiIndex index;
    long long number_of_line = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t stop = text.find('\n', at);
        if (stop == std::string::npos) stop = text.size();
        std::string_view line(text.data() + at, stop - at);
        at = stop + 1;
        ++number_of_line;
        if (line.ends_with('\r')) line.remove_suffix(1);
        std::vector<std::string_view> fields;
        // Empty fields are kept, so a blank line is one empty field and the count below refuses
        // it.
        for (std::size_t from = 0;;) {
            const std::size_t tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
            if (tab == std::string_view::npos) break;
            from = tab + 1;
        }
        if (fields.size() != 5) mismatch(fai_path, fasta, failure::IndexFault::fields, number_of_line);
        std::array<long long, 4> values{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::optional<long long> value = number(fields[i + 1]);
            if (!value) mismatch(fai_path, fasta, failure::IndexFault::fields, number_of_line);
            values[i] = *value;
        }
        FaiLine entry{std::string(fields[0]), values[0], values[1], values[2], values[3]};
        // htslib lists a record of no bases followed by a blank line with
        // lines of 0 bases: it is read as a record the index leaves out is.
        // A record of no bases with lines of some width is no index's.
        if (entry.length == 0 && entry.line_bases == 0) continue;
        if (entry.line_bases < 1) mismatch(fai_path, fasta, failure::IndexFault::line_width, number_of_line);
        if (entry.line_bytes - entry.line_bases < 1 || entry.line_bytes - entry.line_bases > 2)
            mismatch(fai_path, fasta, failure::IndexFault::line_end, number_of_line);
        if (entry.length < 1) mismatch(fai_path, fasta, failure::IndexFault::no_bases, number_of_line);
        const std::optional<long long> end = record_end(entry);
        // A header and its line end stand before the first base.
        if (!end || entry.offset < 2) mismatch(fai_path, fasta, failure::IndexFault::beyond_file, number_of_line, entry.name);
        entry.end = *end;
        // An offset equal to the end above is refused too, as no byte would be left for a header.
        if (!index.lines.empty() && entry.offset <= index.lines.back().end)
            mismatch(fai_path, fasta, failure::IndexFault::out_of_order, number_of_line, entry.name);
        // The name maps to the place the entry takes just below; emplace reports a name already
        // present, which finds repeats.
        if (!index.by_name.emplace(entry.name, index.lines.size()).second)
            mismatch(fai_path, fasta, failure::IndexFault::repeated_name, number_of_line, entry.name);
        index.lines.push_back(std::move(entry));
    }
    return index;
}

std::vector<Block> parse_gzi(const std::string& text, long long compressed_size, const std::string& gzi_path,
                             const std::string& fasta) {
    std::vector<Block> blocks;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // The size is tested first, so that the count's eight bytes can be read and the subtraction
    // cannot wrap. Two entries need a count of 2 and 8 + 2 * 16 = 40 bytes.
    if (text.size() < 8 || little_endian(bytes) != (text.size() - 8) / 16 || (text.size() - 8) % 16 != 0)
        mismatch(gzi_path, fasta, failure::IndexFault::blocks);
    blocks.push_back({0, 0});
    for (std::size_t at = 8; at < text.size(); at += 16) {
        const std::uint64_t compressed = little_endian(bytes + at);
        const std::uint64_t uncompressed = little_endian(bytes + at + 8);
        const Block& last = blocks.back();
        // Each offset is known to exceed the last one before the two are subtracted, so the
        // unsigned difference cannot wrap.
        if (compressed <= static_cast<std::uint64_t>(last.compressed) ||
            compressed - static_cast<std::uint64_t>(last.compressed) > block_capacity ||
            compressed >= static_cast<std::uint64_t>(compressed_size) ||
            uncompressed <= static_cast<std::uint64_t>(last.uncompressed) ||
            uncompressed - static_cast<std::uint64_t>(last.uncompressed) > block_capacity)
            mismatch(gzi_path, fasta, failure::IndexFault::blocks);
        blocks.push_back({static_cast<long long>(compressed), static_cast<long long>(uncompressed)});
    }
    return blocks;
}

}  // namespace dnaspec::fai
