#pragma once
// The two files of a FASTA's index read on their own terms: the .fai's lines
// (five fields each, in range, in the order of the file, no name twice) and
// the .gzi's block offsets (rising as bgzip writes them). What they say is
// checked against the FASTA itself as it is read (index_checks.hpp,
// indexed_fasta.cpp). Every check that fails throws the IndexMismatch
// failure of the index file, naming what does not hold.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace dnaspec::fai {

// One line of the .fai: where a record's bases lie and how they are wrapped.
struct FaiLine {
    std::string name;
    long long length = 0;      // bases
    long long offset = 0;      // of the first base, in the uncompressed file
    long long line_bases = 0;  // bases a full line holds
    long long line_bytes = 0;  // bytes of a full line with its line end
    long long end = 0;         // one past the last base, in the uncompressed file
};

struct FaiIndex {
    std::vector<FaiLine> lines;  // in the order of the file
    std::unordered_map<std::string, std::size_t> by_name;
};

// A block of a bgzip file: where it starts, compressed and uncompressed.
struct Block {
    long long compressed = 0;
    long long uncompressed = 0;
};

inline constexpr long long block_capacity = 1 << 16;  // the most bytes a bgzip block holds, either side

// The .fai text of fai_path, beside the FASTA file fasta: each line five
// fields in range (a line width of at least one base, line bytes of that
// width and a one- or two-byte line end, a record of at least one base, after
// the one before it), no name twice. A record of no bases with lines of no
// width (htslib's listing of a record followed by a blank line) is left out,
// as records without bases are.
FaiIndex parse_fai(const std::string& text, const std::string& fai_path, const std::string& fasta);

// The .gzi text of gzi_path: a count, then (compressed, uncompressed) offsets
// of every block but the first, each rising by at most a block's capacity and
// lying inside the compressed file's compressed_size bytes. The blocks,
// the first at 0, 0.
std::vector<Block> parse_gzi(const std::string& text, long long compressed_size, const std::string& gzi_path,
                             const std::string& fasta);

}  // namespace dnaspec::fai
