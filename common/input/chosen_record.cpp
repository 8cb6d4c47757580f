#include "input/chosen_record.hpp"

#include <cstdint>
#include <new>
#include <optional>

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
            // always took it (untouched until filled).
            if (limit.positions != unlimited_capacity) {
                reserve_bases(record.bases, limit.positions);
                reader.read_bases(&record.bases, limit);
                return true;
            }
            // Without one, the text left of a file bounds the record: had at
            // once, its storage is filled in place and never moved. Where so
            // much cannot be had, for a pipe, or where a gzip file's
            // recorded length falls short, the storage grows as bases come.
            const std::optional<std::uint64_t> most = reader.text_left();
            bool reserved = false;
            if (most && *most <= record.bases.max_size() - reading_room) {
                try {
                    record.bases.reserve(static_cast<std::size_t>(*most) + reading_room);
                    reserved = true;
                } catch (const std::bad_alloc&) {
                }
            }
            reader.read_bases(&record.bases, limit);
            // A record much shorter than the rest of its file gives back the storage it did not use.
            if (reserved && record.bases.size() < record.bases.capacity() / 2) record.bases.shrink_to_fit();
            return true;
        }
    }
    return false;
}

}  // namespace

void reserve_bases(std::vector<NucleotideCode>& bases, std::size_t capacity) {
    // A size beyond what a vector can hold is a buffer that cannot be had;
    // running out of memory is std::bad_alloc, which the program reports.
    if (capacity > bases.max_size() - reading_room) fail_memory();
    bases.reserve(capacity + reading_room);
}

SequenceRecord read_record(const std::string& path, long long entry, const BufferLimit& limit,
                           const BetweenBlocks& between) {
    RecordReader reader(path, between);
    SequenceRecord record;
    if (!read_chosen(reader, record, limit, [&](const std::string&) { return reader.records_read() == entry; }))
        fail(failure::RecordMissing{path, entry, reader.records_read()});
    return record;
}

SequenceRecord read_named_record(const std::string& path, const std::string& name, const BufferLimit& limit,
                                 const BetweenBlocks& between) {
    RecordReader reader(path, between);
    SequenceRecord record;
    if (!read_chosen(reader, record, limit, [&](const std::string& found) { return found == name; }))
        fail(failure::NoRecordNamed{name, path});
    return record;
}

}  // namespace dnaspec
