#include "input/indexed_fasta.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <htslib/faidx.h>

#include "input/base_letters.hpp"
#include "base/run_failure.hpp"

namespace dnaspec {
namespace {

bool is_regular_file(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

// gzip's magic number opens every bgzip file.
bool is_compressed(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char magic[2] = {};
    return file.read(magic, sizeof magic) && magic[0] == '\x1f' && magic[1] == '\x8b';
}

struct FreeChars {
    void operator()(char* text) const noexcept { std::free(text); }
};

}  // namespace

void FaidxCloser::operator()(faidx_t* index) const noexcept { fai_destroy(index); }

bool has_fasta_index(const std::string& path) {
    return is_regular_file(path) && is_regular_file(path + ".fai") &&
           (!is_compressed(path) || is_regular_file(path + ".gzi"));
}

IndexedFasta open_indexed_fasta(const std::string& path) {
    if (!has_fasta_index(path)) fail(failure::SequenceOpen{path});
    // Without FAI_CREATE htslib builds no missing index; the check above
    // keeps it from even trying to load one.
    IndexedFasta fasta{path, std::unique_ptr<faidx_t, FaidxCloser>(
                                 fai_load3(path.c_str(), (path + ".fai").c_str(), (path + ".gzi").c_str(), 0))};
    if (!fasta.index) fail(failure::SequenceOpen{path});
    return fasta;
}

long long indexed_record_count(const IndexedFasta& fasta) { return faidx_nseq(fasta.index.get()); }

std::string indexed_record_name(const IndexedFasta& fasta, long long entry) {
    const long long records = indexed_record_count(fasta);
    if (entry < 1 || entry > records) fail(failure::RecordMissing{fasta.path, entry, records});
    return faidx_iseq(fasta.index.get(), static_cast<int>(entry - 1));
}

long long indexed_record_length(const IndexedFasta& fasta, const std::string& name) {
    if (!faidx_has_seq(fasta.index.get(), name.c_str())) fail(failure::NoRecordNamed{name, fasta.path});
    // This htslib reports a length as an int: a record of 2^31 positions or
    // more shows as negative, and is refused rather than misread.
    const int length = faidx_seq_len(fasta.index.get(), name.c_str());
    if (length < 0) fail(failure::SequenceRead{fasta.path});
    return length;
}

std::vector<NucleotideCode> fetch_indexed_bases(const IndexedFasta& fasta, const std::string& name, long long begin,
                                                long long end) {
    // htslib moves a start past the record's end back onto its last position.
    end = std::min(end, indexed_record_length(fasta, name));
    if (end <= begin) return {};
    hts_pos_t length = 0;
    // htslib takes the last position, not the one past it.
    const std::unique_ptr<char, FreeChars> text(
        faidx_fetch_seq64(fasta.index.get(), name.c_str(), begin, end - 1, &length));
    if (!text || length < 0) fail(failure::SequenceRead{fasta.path});
    std::vector<NucleotideCode> bases(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < bases.size(); ++i) {
        const std::uint8_t code = letter_codes[static_cast<unsigned char>(text.get()[i])];
        bases[i] = code == not_a_letter ? 0 : code;
    }
    return bases;
}

}  // namespace dnaspec
