#include "input/record_list.hpp"

#include "input/indexed_fasta.hpp"
#include "input/record_reader.hpp"

namespace dnaspec {
namespace {

// Reads the current record's positions to count them: only one record's
// positions are held at a time.
long long count_positions(RecordReader& reader) {
    std::vector<NucleotideCode> bases;
    reader.read_bases(&bases, BufferLimit{});
    return static_cast<long long>(bases.size());
}

}  // namespace

std::vector<RecordEntry> list_records(const std::string& path) {
    std::vector<RecordEntry> records;
    if (path != "-" && has_fasta_index(path)) {
        const IndexedFasta fasta = open_indexed_fasta(path);
        const long long count = indexed_record_count(fasta);
        for (long long entry = 1; entry <= count; ++entry) {
            std::string name = indexed_record_name(fasta, entry);
            const long long length = indexed_record_length(fasta, name);
            records.push_back({std::move(name), length});
        }
        return records;
    }
    RecordReader reader(path);
    for (std::string name; reader.next_header(name);) records.push_back({name, count_positions(reader)});
    return records;
}

}  // namespace dnaspec
