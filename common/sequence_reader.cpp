#include "common/sequence_reader.hpp"

#include "common/run_failure.hpp"

namespace dnaspec {
namespace {

// Reads headers until chosen(name) holds for the record just begun, then
// stores that record's bases; false when no record is chosen.
template <class Chosen>
bool read_chosen(RecordReader& reader, SequenceRecord& record, std::size_t capacity, Chosen chosen) {
    while (reader.next_header(record.name)) {
        if (chosen(record.name)) {
            reader.read_bases(&record.bases, capacity);
            return true;
        }
    }
    return false;
}

}  // namespace

SequenceRecord read_record(const std::string& path, long long entry, std::size_t capacity) {
    RecordReader reader(path);
    SequenceRecord record;
    if (!read_chosen(reader, record, capacity, [&](const std::string&) { return reader.records_read() == entry; }))
        fail(failure::RecordMissing{path, entry, reader.records_read()});
    return record;
}

SequenceRecord read_named_record(const std::string& path, const std::string& name, std::size_t capacity) {
    RecordReader reader(path);
    SequenceRecord record;
    if (!read_chosen(reader, record, capacity, [&](const std::string& found) { return found == name; }))
        fail(failure::NoRecordNamed{name, path});
    return record;
}

}  // namespace dnaspec
