#pragma once
// How a letter of a sequence becomes a position: A, C, G, T in either case
// are the four bases; every other letter (N, the ambiguity codes, anything
// else) is a position where no base occurs. Both the scanning reader and the
// indexed one use this table, so they give the same codes for the same text.

#include <array>
#include <cstdint>

namespace dnaspec {

// Marks a byte that is not a letter: it ends a sequence line's word.
inline constexpr std::uint8_t not_a_letter = 0xFF;

inline constexpr std::array<std::uint8_t, 256> letter_codes = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(not_a_letter);
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = table[c + ('a' - 'A')] = 0;
    table['A'] = table['a'] = 1;
    table['C'] = table['c'] = 2;
    table['G'] = table['g'] = 3;
    table['T'] = table['t'] = 4;
    return table;
}();

}  // namespace dnaspec
