#include "input/record_list.hpp"

#include <variant>

#include "base/run_failure.hpp"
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

std::vector<RecordEntry> list_records(const std::string& path, const BetweenBlocks& between) {
    std::vector<RecordEntry> records;
    if (path != "-" && has_fasta_index(path)) {
        try {
            const IndexedFasta fasta = open_indexed_fasta(path);
            for (IndexedRecord& record : indexed_records(fasta))
                records.push_back({std::move(record.name), record.length});
            return records;
        } catch (const RunFailure& failure) {
            // An index that does not match the file is passed over: the scan lists the records.
            if (!std::holds_alternative<failure::IndexMismatch>(failure.failure)) throw;
            records.clear();
        }
    }
    RecordReader reader(path, between);
    for (std::string name; reader.next_header(name);) records.push_back({name, count_positions(reader)});
    return records;
}

}  // namespace dnaspec
