/*
 * Compares the stretches of a FASTA that lie between listed records with what the index says of
 * them. headers_between walks one such stretch line by line, collecting its headers and whether
 * bases follow each. headers_before and headers_after choose the stretch, above a listed record or
 * below the last one, and refuse bases under a name the index should have listed. Both return the
 * headers that the index does not point to.
 */
#include "input/index_checks.hpp"

#include <array>
#include <limits>
#include <string_view>

#include "input/base_letters.hpp"

namespace dnaspec::fai {
namespace {

bool is_word_blank(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
// A negative value is the end of the stretch, not a byte, and must not reach the table.
bool is_letter(int c) { return c >= 0 && letter_codes[static_cast<unsigned char>(c)] != not_a_letter; }

// Where the bytes before listed record i begin: after the bases of the one above.
long long gap_start(const IndexedFastaState& state, std::size_t i) { return i == 0 ? 0 : state.lines[i - 1].end; }

std::string name_above(const IndexedFastaState& state, std::size_t i) {
    return i == 0 ? std::string() : state.lines[i - 1].name;
}

}  // namespace

Gap headers_between(const IndexedFasta& fasta, long long from, long long to, const std::string& above) {
    long long start = from;
    if (from == 0) {
        seek(fasta, 0);
        std::array<char, 3> mark{};
        std::size_t got = 0;
        // A read may give fewer bytes than asked, so it is repeated until three are had or none
        // come. An unskipped byte order mark would hide the '>' of the first header.
        for (std::size_t n = 1; got < mark.size() && n > 0; got += n)
            n = read_some(fasta, mark.data() + got, mark.size() - got);
        if (got == mark.size() && std::string_view(mark.data(), got) == "\xEF\xBB\xBF") start = 3;
    }
    Gap gap;
    Stream stream(fasta, start, to);
    int c = stream.next();
    if (from > 0) {
        // from lies just past the last base of the record above, so a letter here means that
        // record runs on beyond its listed length.
        if (is_letter(c)) fai_mismatch(fasta, failure::IndexFault::line_length, 0, above);
        while (c >= 0 && !is_line_end(c)) c = stream.next();
    }
    bool header_line = false;
    while (c >= 0) {
        if (is_line_end(c)) {
            c = stream.next();
            continue;
        }
        header_line = c == '>';
        if (header_line) {
            Header header;
            c = stream.next();
            while (is_word_blank(c)) c = stream.next();
            for (; c >= 0 && !is_word_blank(c) && !is_line_end(c); c = stream.next())
                header.name += static_cast<char>(c);
            gap.headers.push_back(std::move(header));
        } else {
            while (is_word_blank(c)) c = stream.next();
            if (is_letter(c)) {
                // Letters before any header still belong to the record above, which should have
                // ended at from.
                if (!gap.headers.empty())
                    gap.headers.back().bases = true;
                else if (from > 0)
                    fai_mismatch(fasta, failure::IndexFault::line_length, 0, above);
            }
        }
        while (c >= 0 && !is_line_end(c)) c = stream.next();
        if (c >= 0) gap.ends_in_header = header_line;
    }
    return gap;
}

std::vector<Header> headers_before(const IndexedFasta& fasta, std::size_t i) {
    const IndexedFastaState& state = *fasta.state;
    const FaiLine& line = state.lines[i];
    Gap gap = headers_between(fasta, gap_start(state, i), line.offset, name_above(state, i));
    // ends_in_header is set only after a header was stored, so back() has an element to give.
    if (!gap.ends_in_header || gap.headers.back().name != line.name)
        fai_mismatch(fasta, failure::IndexFault::header, 0, line.name);
    gap.headers.pop_back();
    for (const Header& header : gap.headers) {
        // Bases are accepted under a name listed further up, as a repeat of that record; a name
        // listed at i or later should have been listed here.
        const auto listed = state.by_name.find(header.name);
        if (header.bases && (listed == state.by_name.end() || listed->second >= i))
            fai_mismatch(fasta, failure::IndexFault::unlisted_bases, 0, header.name);
    }
    return gap.headers;
}

std::vector<Header> headers_after(const IndexedFasta& fasta) {
    const IndexedFastaState& state = *fasta.state;
    const std::size_t n = state.lines.size();
    const Gap gap = headers_between(fasta, gap_start(state, n), std::numeric_limits<long long>::max(), name_above(state, n));
    // Every listed record lies above this stretch, so being listed at all is enough.
    for (const Header& header : gap.headers)
        if (header.bases && !state.by_name.contains(header.name))
            fai_mismatch(fasta, failure::IndexFault::unlisted_bases, 0, header.name);
    return gap.headers;
}

}  // namespace dnaspec::fai
