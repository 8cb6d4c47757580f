#pragma once
// The record a run draws, and the positions of it shown: read by a scan of
// the file, or through its index where a record is chosen by name or a
// region is given and an index lies beside the file.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/run.hpp"
#include "base/run_failure.hpp"
#include "input/record_reader.hpp"
#include "input/region.hpp"

namespace dnaspec {

// Which record and which part of it: by number, or by name; the whole record
// or the region (as given, not yet clipped to the record).
struct RecordChoice {
    std::string path;  // "-": standard input
    long long entry = 1;
    std::optional<std::string> name;
    std::optional<Region> region;
    // Where given, the record positions [first, end) (0-based) whose bases a
    // region run keeps besides the region's own, from the record's length
    // and the region clipped to it.
    std::function<std::pair<long long, long long>(long long record_length, const Region& clipped)> keep = {};
};

// A record's bases, its name, and the positions of it the picture shows.
struct LoadedRecord {
    std::string name;
    std::vector<NucleotideCode> bases;
    std::size_t first_position = 0;  // index in bases of the first position shown
    long long positions = 0;
    long long region_start = 0;  // 1-based first position of a region run, 0 for a whole record
    // The whole record's positions, where they are known (a record cut from
    // a genome, named for its region, knows only where it ends).
    long long record_length = 0;
    // The index beside the file, where it did not match the file and the record was scanned instead.
    std::optional<failure::IndexMismatch> index_set_aside;
};

// Reads the chosen record. A region keeps the bases the windows of its
// positions can see (half_window(window_length) either side), so each window
// sees what it sees in a run over the whole record; through the index only
// those are fetched, so a region deep in a genome costs what the region
// costs. Throws the readers' failures (RecordTooLong when the bases kept
// exceed limit) and the region's Option failure when it starts past the
// record's end. An index that does not match the file (IndexMismatch) fails
// a region; a whole record is then scanned, the mismatch kept in
// index_set_aside for the warning.
// between is called before each block of a scan of the file.
LoadedRecord load_record(const RecordChoice& choice, int window_length, const BufferLimit& limit,
                         const BetweenBlocks& between = {});

// A record shown whole whose name states the region of a genome it holds
// (region_of_record_name) becomes that region of the named record: its name
// the genome record's, its positions counted from START. Any other is kept.
void take_region_from_name(LoadedRecord& record);

// The record whose bases were read, shown whole.
LoadedRecord whole_record(std::string name, std::vector<NucleotideCode> bases);

}  // namespace dnaspec
