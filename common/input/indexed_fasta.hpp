#pragma once
// FASTA read through its faidx index (htslib): a record's length and any
// stretch of its bases without scanning the file. Only an index that already
// lies beside the file is used; none is ever created or written.

#include <memory>
#include <string>
#include <vector>

#include "base/run.hpp"

struct faidx_t;

namespace dnaspec {

struct FaidxCloser {
    void operator()(faidx_t* index) const noexcept;
};

struct IndexedFasta {
    std::string path;
    std::unique_ptr<faidx_t, FaidxCloser> index;
};

// Whether path.fai lies beside path, and path.gzi too when path is
// compressed (bgzip), so that open_indexed_fasta may open it.
bool has_fasta_index(const std::string& path);

// Opens path through its index. Throws SequenceOpen when has_fasta_index is
// false or htslib cannot load the file and its index.
IndexedFasta open_indexed_fasta(const std::string& path);

// The number of records the index lists.
long long indexed_record_count(const IndexedFasta& fasta);

// The name of record number entry (1-based). Throws RecordMissing, with the
// number of records, when there is no such record.
std::string indexed_record_name(const IndexedFasta& fasta, long long entry);

// The positions of the record called name. Throws NoRecordNamed when the
// index lists no such record, SequenceRead when htslib cannot tell its length.
long long indexed_record_length(const IndexedFasta& fasta, const std::string& name);

// The codes of positions [begin, end) (0-based) of the record called name, as
// far as the record reaches; letters coded as the scanning reader codes them
// (base_letters.hpp), any other character as no base. Throws NoRecordNamed
// when there is no such record and SequenceRead when htslib fails to read.
std::vector<NucleotideCode> fetch_indexed_bases(const IndexedFasta& fasta, const std::string& name, long long begin,
                                                long long end);

}  // namespace dnaspec
