#include "common/sequence_reader.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

#include "common/run_failure.hpp"
#include "common/text_input.hpp"

namespace dnaspec {
namespace {

constexpr std::array<NucleotideCode, 256> base_codes = [] {
    std::array<NucleotideCode, 256> table{};
    table['A'] = table['a'] = 1;
    table['C'] = table['c'] = 2;
    table['G'] = table['g'] = 3;
    table['T'] = table['t'] = 4;
    return table;
}();

[[noreturn]] void fail_read(const std::string& input_file) {
    fail(failure::SequenceRead{input_file});
}

[[noreturn]] void fail_too_long(std::size_t capacity) {
    fail(failure::RecordTooLong{static_cast<long long>(capacity), false});
}

}  // namespace

int read_sequence(const std::string& input_file, std::span<NucleotideCode> buffer, int entry) {
    const TextFile file = open_text_file(input_file);
    if (!file) fail(failure::SequenceOpen{input_file});

    char piece[line_buffer_bytes];
    for (int headers = 0; headers < entry;) {
        const PieceStatus status = read_piece(file.get(), piece);
        if (status == PieceStatus::read_error) fail_read(input_file);
        if (status == PieceStatus::end_of_file) return 0;
        if (piece[0] == '>') ++headers;
    }

    std::size_t stored = 0;
    for (;;) {
        const PieceStatus status = read_piece(file.get(), piece);
        if (status == PieceStatus::read_error) fail_read(input_file);
        if (status == PieceStatus::end_of_file || piece[0] == '>') break;
        // The first word's leading bases: white space cannot be a base, so the
        // run of bases after the leading blanks ends within the word.
        const auto* c = reinterpret_cast<const unsigned char*>(piece);
        while (std::isspace(*c)) ++c;
        for (NucleotideCode code; (code = base_codes[*c]) != 0; ++c) {
            if (stored == buffer.size()) fail_too_long(buffer.size());
            buffer[stored++] = code;
        }
    }
    return static_cast<int>(stored);
}

SequenceRecord read_record(const std::string& path, long long entry, std::size_t capacity) {
    SequenceRecord record;
    record.bases.resize(std::min<std::size_t>(capacity, std::size_t{1} << 28));
    record.bases.resize(static_cast<std::size_t>(read_sequence(path, record.bases, static_cast<int>(entry))));
    return record;
}

}  // namespace dnaspec
