#pragma once
// FASTA read through its faidx index: a record's length and any stretch of
// its bases without scanning the file. Only an index that already lies beside
// the file is used; none is ever created or written.
//
// An index is trusted only as far as it is checked, and every check that
// fails throws the IndexMismatch failure naming what does not hold. On
// opening: each line of the .fai holds five fields in range (a line width of
// at least one base, line bytes of that width and a one- or two-byte line
// end, a record of at least one base lying inside the file, after the one
// before it), no name twice; the .fai (and the .gzi) no older than the file;
// the .gzi of a bgzip file holding block offsets that rise as bgzip writes
// them. On reading: the header just before a record's first base names that
// record, and every line of a stretch read (from the start of its first line
// to the end of its last) has the width the index gives, so an index that
// no longer fits the file is found while its bases are read.
//
// Records are numbered as the scanning reader numbers them: every header
// counts, also those of records the index leaves out (samtools lists no
// record without bases, nor a second record of a name it has listed).
//
// A plain file is read by large reads at the index's offsets; a bgzip file
// through htslib's blocks, placed by the checked .gzi (htslib is never given
// the .gzi, and its messages are silenced: the failures say what went wrong).

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/run.hpp"

namespace dnaspec {

struct IndexedFastaState;
struct IndexedFastaStateDeleter {
    void operator()(IndexedFastaState* state) const noexcept;
};

struct IndexedFasta {
    std::string path;
    std::unique_ptr<IndexedFastaState, IndexedFastaStateDeleter> state;
};

// Whether path.fai lies beside path, and path.gzi too when path is
// compressed (bgzip), so that open_indexed_fasta may open it.
bool has_fasta_index(const std::string& path);

// Opens path through its index and checks the index. Throws SequenceOpen when
// has_fasta_index is false or a file cannot be opened, IndexMismatch when the
// index fails a check.
IndexedFasta open_indexed_fasta(const std::string& path);

// A record found through the index: its name and number of positions.
inline constexpr std::size_t not_listed = static_cast<std::size_t>(-1);
struct IndexedRecord {
    std::string name;
    long long length = 0;
    std::size_t listed = not_listed;  // its line in the .fai (0-based); not_listed for a record without bases
};

// Record number entry (1-based), counted as the scanning reader counts.
// Throws RecordMissing, with the number of records, when there is no such
// record; IndexMismatch when the file between the records the index lists
// does not hold only headers, or entry is a record the index leaves out
// that holds bases (which only a scan reads).
IndexedRecord indexed_record(const IndexedFasta& fasta, long long entry);

// Every record in the order of the file, numbered as indexed_record numbers
// them; throws as it does, for the first record it would throw for.
std::vector<IndexedRecord> indexed_records(const IndexedFasta& fasta);

// The record called name: the one the index lists, or else a record of that
// name without bases. Throws NoRecordNamed when the file has no such record;
// IndexMismatch when the header before its first base is not its own.
IndexedRecord indexed_record(const IndexedFasta& fasta, const std::string& name);

// The codes of positions [begin, end) (0-based) of record, as far as the
// record reaches; letters coded as the scanning reader codes them
// (base_letters.hpp), any other character as no base. Throws IndexMismatch
// when a line read is not of the index's width or the file ends first,
// SequenceRead when the file cannot be read.
std::vector<NucleotideCode> fetch_indexed_bases(const IndexedFasta& fasta, const IndexedRecord& record, long long begin,
                                                long long end);

}  // namespace dnaspec
