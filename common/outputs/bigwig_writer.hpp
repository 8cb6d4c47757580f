#pragma once
// A bigWig track written as its intervals come, in memory that does not grow
// with them: each block of 1024 intervals is compressed and written as it
// fills, and so is each of the zoom levels' summaries, accumulated level by
// level as the intervals arrive (the format finds every block through its
// indexes, so the levels' blocks lie among the data's). Only the indexes
// (one entry a block) are held until the end, where they, the level
// headers, the summary of the whole track and the header are written.
//
// The file: the header and room for ten zoom level headers, the summary of
// the whole, the chromosome list (a B+ tree sorted by name; each record's id
// is its place in the list, the order its data comes in), the block count,
// the blocks, then the data's index (an R tree of its blocks) and each
// level's record count and index. Values are float32; positions 32-bit.
//
// Zoom levels are those the field's tools write: ten, each summarising four
// times the bases of the one before, the first 16 times the mean interval
// width (taken over the first block, so that it is known while the data
// streams), fewer only where a level would be longer than the longest record
// listed. A level's summaries cover its grid of bins from each record's
// start, each summary spanning the bases of the bin that hold data; a track
// with no data has no levels.

#include <cstdint>
#include <memory>
#include <vector>

#include "outputs/byte_sink.hpp"
#include "outputs/track_sink.hpp"

namespace dnaspec {

// The longest record a bigWig holds: its positions are 32-bit.
inline constexpr long long bigwig_longest_record = 4294967295LL;

// The bigWig of records in file, which it writes as the TrackSink is given
// points and finished. Throws the TrackUnwritable too_long failure of the
// first record longer than bigwig_longest_record before writing anything. A
// record listed twice is listed once, where it first comes.
std::unique_ptr<TrackSink> open_bigwig_track(PatchableSink& file, std::vector<TrackRecord> records);

}  // namespace dnaspec
