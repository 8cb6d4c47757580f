#pragma once
// The checks of an index against the bytes between the records it lists.
// The records an index leaves out (those without bases, and a second record
// of a name it lists) are found there, as the scanning reader would read
// their headers, so that records are numbered as that reader numbers them:
// every header counts. A header that does not name the listed record after
// it, or bases that no listed record accounts for, throw the .fai's
// IndexMismatch failure.

#include <string>
#include <utility>
#include <vector>

#include "input/indexed_fasta.hpp"
#include "input/indexed_fasta_bytes.hpp"

namespace dnaspec::fai {

inline bool is_line_end(int c) { return c == '\n' || c == '\r'; }

// A header found between the records the index lists.
struct Header {
    std::string name;
    bool bases = false;  // whether a sequence line after it holds a letter
};

struct Gap {
    std::vector<Header> headers;
    bool ends_in_header = false;  // its last line a header, ended by a line end
};

// The headers in the bytes [from, to), which lie between the end of the
// listed record above's bases (named above; none from 0) and the next
// one's first base or the file's end. They are read as the scanning reader
// reads lines: a line opening with '>' is a header named by its first word,
// a line whose first word opens with a letter holds bases, lines before the
// first header of the file are ignored, and a byte-order mark opening the
// file belongs to no line. A letter right after the bases above, or on a line
// of the record above, means that record holds more than the index says.
Gap headers_between(const IndexedFasta& fasta, long long from, long long to, const std::string& above);

// The headers before listed record i, checked: the last names it, and any
// other that holds bases repeats a name listed above (samtools lists only a
// name's first record).
std::vector<Header> headers_before(const IndexedFasta& fasta, std::size_t i);

// The headers after the last listed record, to the end of the file.
std::vector<Header> headers_after(const IndexedFasta& fasta);

inline IndexedRecord listed_record(const IndexedFastaState& state, std::size_t i) {
    return {state.lines[i].name, state.lines[i].length, i};
}

// The records in the order of the file, numbered as the scanning reader
// numbers them: calls visit with each record's number, the record, and
// whether the index leaves out its bases, until visit returns true; whether
// it did.
template <class Visit>
bool each_record(const IndexedFasta& fasta, Visit&& visit) {
    const IndexedFastaState& state = *fasta.state;
    long long number = 0;
    for (std::size_t i = 0; i <= state.lines.size(); ++i) {
        const std::vector<Header> unlisted = i < state.lines.size() ? headers_before(fasta, i) : headers_after(fasta);
        for (const Header& header : unlisted)
            if (visit(++number, IndexedRecord{header.name, 0, not_listed}, header.bases)) return true;
        if (i < state.lines.size() && visit(++number, listed_record(state, i), false)) return true;
    }
    return false;
}

}  // namespace dnaspec::fai
