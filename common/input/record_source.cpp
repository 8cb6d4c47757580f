/*
 * Loads one chosen record, or a region of it, into a LoadedRecord. load_record picks the way:
 * through the index, fetching just the bases needed, or by a scan that holds the whole record.
 * Either way bases may reach beyond the part to show, which first_position (an index into bases)
 * and positions mark out, while region_start keeps the 1-based start within the record.
 */
#include "input/record_source.hpp"

#include <algorithm>
#include <variant>

#include "base/run_failure.hpp"

#include "input/indexed_fasta.hpp"
#include "input/chosen_record.hpp"

namespace dnaspec {
namespace {

void check_limit(long long positions, const BufferLimit& limit) {
    if (static_cast<std::size_t>(std::max(0LL, positions)) > limit.positions) fail_record_too_long(limit);
}

LoadedRecord load_indexed(const RecordChoice& choice, int window_length, const BufferLimit& limit) {
    const IndexedFasta fasta = open_indexed_fasta(choice.path);
    const IndexedRecord record =
        choice.name ? indexed_record(fasta, *choice.name) : indexed_record(fasta, choice.entry);
    LoadedRecord loaded;
    loaded.name = record.name;
    loaded.record_length = record.length;
    if (!choice.region) {
        // Checked on the length the index gives, before any bases are fetched.
        check_limit(record.length, limit);
        loaded.bases = fetch_indexed_bases(fasta, record, 0, record.length);
        loaded.positions = record.length;
        return loaded;
    }
    const Region clipped = clip_region(*choice.region, record.length);
    const long long half = std::max(0, half_window(window_length));
    // Turns the 1-based region into a 0-based half-open range widened for the window: region 101
    // to 200 with half 10, in a record of 1000, gives begin 90 and end 209.
    long long begin = std::max(0LL, clipped.start - 1 - half);
    long long end = std::min(record.length, clipped.end - 1 + half);
    if (choice.keep) {
        const auto [first, last] = choice.keep(record.length, clipped);
        // The range asked for by keep can only widen what is fetched, and is held within the
        // record.
        begin = std::min(begin, std::max(0LL, first));
        end = std::max(end, std::min(record.length, last));
    }
    check_limit(end - begin, limit);
    loaded.bases = fetch_indexed_bases(fasta, record, begin, std::max(begin, end));
    // In the example above, 101 - 1 - 90 = 10: ten bases come before the first position shown.
    loaded.first_position = static_cast<std::size_t>(clipped.start - 1 - begin);
    loaded.positions = clipped.end - clipped.start + 1;
    loaded.region_start = clipped.start;
    return loaded;
}

LoadedRecord load_scanned(const RecordChoice& choice, const BufferLimit& limit, const BetweenBlocks& between) {
    SequenceRecord record = choice.name ? read_named_record(choice.path, *choice.name, limit, between)
                                        : read_record(choice.path, choice.entry, limit, between);
    LoadedRecord loaded = whole_record(std::move(record.name), std::move(record.bases));
    if (choice.region) {
        // The positions shown become START to END, clipped to the record; the
        // bases around them stay.
        const Region clipped = clip_region(*choice.region, loaded.positions);
        // The scan's bases begin at the record's first position, so the offset is simply start -
        // 1.
        loaded.first_position = static_cast<std::size_t>(clipped.start - 1);
        loaded.positions = clipped.end - clipped.start + 1;
        loaded.region_start = clipped.start;
    }
    return loaded;
}

}  // namespace

void take_region_from_name(LoadedRecord& record) {
    // A region already chosen stands; the name is then not parsed.
    if (record.region_start > 0) return;
    const std::optional<Region> region = region_of_record_name(record.name, record.positions);
    if (!region) return;
    record.name = *region->name;
    record.region_start = region->start;
    // The record reaches at least to the region's end: a start of 1001 with 500 positions gives
    // 1500.
    record.record_length = region->start - 1 + record.positions;
}

LoadedRecord whole_record(std::string name, std::vector<NucleotideCode> bases) {
    LoadedRecord loaded;
    loaded.name = std::move(name);
    loaded.bases = std::move(bases);
    loaded.positions = static_cast<long long>(loaded.bases.size());
    loaded.record_length = loaded.positions;
    return loaded;
}

LoadedRecord load_record(const RecordChoice& choice, int window_length, const BufferLimit& limit,
                         const BetweenBlocks& between) {
    // Standard input, a file without an index, and a record chosen by entry alone with no region
    // all go to the scan.
    if (!(choice.name || choice.region) || choice.path == "-" || !has_fasta_index(choice.path))
        return load_scanned(choice, limit, between);
    try {
        return load_indexed(choice, window_length, limit);
    } catch (const RunFailure& failure) {
        // A whole record costs a scan what it costs through the index, so an
        // index that does not match is set aside; a region, which a scan would
        // hold whole, is refused instead.
        const auto* mismatch = std::get_if<failure::IndexMismatch>(&failure.failure);
        // Failures other than a mismatch pass through unchanged. For a whole record the mismatch
        // is kept in the result, so the caller can tell that the index was not used.
        if (mismatch == nullptr || choice.region) throw;
        LoadedRecord loaded = load_scanned(choice, limit, between);
        loaded.index_set_aside = *mismatch;
        return loaded;
    }
}

}  // namespace dnaspec
