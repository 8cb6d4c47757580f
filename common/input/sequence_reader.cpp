#include "input/sequence_reader.hpp"

#include "base/run_failure.hpp"

namespace dnaspec {
namespace {

// Reads headers until chosen(name) holds for the record just begun, then
// stores that record's bases; false when no record is chosen.
template <class Chosen>
bool read_chosen(RecordReader& reader, SequenceRecord& record, const BufferLimit& limit, Chosen chosen) {
    while (reader.next_header(record.name)) {
        if (chosen(record.name)) {
            // A buffer of a given size is had at once, as the positional form
            // always took it (untouched until filled); without one, the
            // record's bases grow their storage as they come.
            if (limit.positions != unlimited_capacity) reserve_bases(record.bases, limit.positions);
            reader.read_bases(&record.bases, limit);
            return true;
        }
    }
    return false;
}

}  // namespace

void reserve_bases(std::vector<NucleotideCode>& bases, std::size_t capacity) {
    // A size beyond what a vector can hold is a buffer that cannot be had;
    // running out of memory is std::bad_alloc, which the program reports.
    if (capacity > bases.max_size()) fail_memory();
    bases.reserve(capacity);
}

SequenceRecord read_record(const std::string& path, long long entry, const BufferLimit& limit) {
    RecordReader reader(path);
    SequenceRecord record;
    if (!read_chosen(reader, record, limit, [&](const std::string&) { return reader.records_read() == entry; }))
        fail(failure::RecordMissing{path, entry, reader.records_read()});
    return record;
}

SequenceRecord read_named_record(const std::string& path, const std::string& name, const BufferLimit& limit) {
    RecordReader reader(path);
    SequenceRecord record;
    if (!read_chosen(reader, record, limit, [&](const std::string& found) { return found == name; }))
        fail(failure::NoRecordNamed{name, path});
    return record;
}

}  // namespace dnaspec
