#pragma once
// How a letter of a sequence becomes a position: A, C, G, T in either case
// are the four bases; every other letter (N, the ambiguity codes, anything
// else) is a position where no base occurs. Both the scanning reader and the
// indexed one use these, so they give the same codes for the same text.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A byte is a letter exactly when, folded to lower case, it falls in a..z:
// a test of arithmetic alone, which the scanner makes sixteen bytes at a time.
constexpr bool is_letter(char c) { return static_cast<std::uint8_t>((static_cast<std::uint8_t>(c) | 0x20) - 'a') < 26; }

// The code of a letter, by arithmetic without a branch or a table, so that a
// run of letters is translated by vector instructions.
constexpr std::uint8_t letter_code(char c) {
    const auto folded = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) | 0x20);
    return static_cast<std::uint8_t>((folded == 'a') | (folded == 'c') * 2 | (folded == 'g') * 3 | (folded == 't') * 4);
}

static_assert([] {
    for (int c = 0; c < 256; ++c) {
        const bool letter = letter_codes[c] != not_a_letter;
        if (is_letter(static_cast<char>(c)) != letter) return false;
        if (letter && letter_code(static_cast<char>(c)) != letter_codes[c]) return false;
    }
    return true;
}());

// Bytes the scanner may read past the end of a run: a buffer of text that it
// scans must have this many readable bytes after its end, and one of codes
// this much room after the codes it is to hold.
inline constexpr std::size_t scan_slack = 16;

// Writes the codes of the run of letters that opens [first, last) to codes
// and gives the run's end (the first byte that is not a letter, or last).
// Reads and writes up to scan_slack bytes beyond.
inline const char* translate_letters(const char* first, const char* last, std::uint8_t* codes) {
#if defined(__SSE2__)
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i a = _mm_set1_epi8('a');
    const __m128i z_from_a = _mm_set1_epi8(25);
    const __m128i one = _mm_set1_epi8(1);
    const __m128i two = _mm_set1_epi8(2);
    const __m128i three = _mm_set1_epi8(3);
    const __m128i four = _mm_set1_epi8(4);
    const __m128i c = _mm_set1_epi8('c');
    const __m128i g = _mm_set1_epi8('g');
    const __m128i t = _mm_set1_epi8('t');
    for (const char* at = first; at < last; at += 16, codes += 16) {
        const __m128i folded = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), fold);
        const __m128i offset = _mm_sub_epi8(folded, a);
        // offset <= 25 unsigned: the lesser of the two is offset itself.
        const __m128i letters = _mm_cmpeq_epi8(_mm_min_epu8(offset, z_from_a), offset);
        const __m128i code = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(folded, a), one), _mm_and_si128(_mm_cmpeq_epi8(folded, c), two)),
            _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(folded, g), three),
                         _mm_and_si128(_mm_cmpeq_epi8(folded, t), four)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(codes), code);
        const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(letters)) & 0xFFFFu;
        if (others != 0) return std::min(last, at + __builtin_ctz(others));
    }
    return last;
#else
    for (; first != last && is_letter(*first); ++first) *codes++ = letter_code(*first);
    return first;
#endif
}

}  // namespace dnaspec
