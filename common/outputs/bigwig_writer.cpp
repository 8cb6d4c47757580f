// Longer than most: the file's parts (header, chromosome tree, data blocks,
// zoom summaries, R tree indexes) share one set of offsets and are written
// in one pass, so they are one file's worth of code.

#include "outputs/bigwig_writer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <zlib.h>

#include "base/run_failure.hpp"


namespace dnaspec {
namespace {

constexpr std::uint32_t bigwig_magic = 0x888FFC26;
constexpr std::uint32_t chromosome_tree_magic = 0x78CA8C91;
constexpr std::uint32_t r_tree_magic = 0x2468ACE0;
constexpr std::uint16_t format_version = 4;
constexpr std::size_t header_bytes = 64;
constexpr std::size_t zoom_header_bytes = 24;
constexpr std::size_t summary_bytes = 40;
constexpr int most_zoom_levels = 10;
// Items a block holds, and children an index node has, as the field's tools write them.
constexpr std::size_t items_per_block = 1024;
constexpr std::size_t node_children = 256;
constexpr std::size_t section_header_bytes = 24;
constexpr std::size_t interval_bytes = 12;
constexpr std::size_t zoom_record_bytes = 32;
constexpr std::uint8_t bedgraph_section = 1;

// Little-endian fields appended to a buffer.
class Fields {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v) { little(v, 2); }
    void u32(std::uint32_t v) { little(v, 4); }
    void u64(std::uint64_t v) { little(v, 8); }
    void f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void f64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u64(bits);
    }
    void text(const std::string& s, std::size_t width) {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        bytes_.insert(bytes_.end(), width - s.size(), 0);
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    void clear() { bytes_.clear(); }

private:
    void little(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t> bytes_;
};

// A block compressed into out as readers inflate it (a zlib stream) at the
// fastest level. zlib, not ISA-L: ISA-L's level 1, stateless or not, and
// from a zeroed state, compresses the same block to other (valid) bytes in
// about one process in two hundred, so a track's bytes would differ from
// run to run. Returns its size.
std::size_t compress_block(std::span<const std::uint8_t> block, std::vector<std::uint8_t>& out) {
    out.resize(compressBound(static_cast<uLong>(block.size())));
    uLongf size = static_cast<uLongf>(out.size());
    if (compress2(out.data(), &size, block.data(), static_cast<uLong>(block.size()), 1) != Z_OK) fail_memory();
    return size;
}

// Where a block lies and what it covers: one leaf of an R tree index.
struct BlockEntry {
    std::uint32_t first_record;
    std::uint32_t start;
    std::uint32_t last_record;
    std::uint32_t end;
    std::uint64_t offset;
    std::uint64_t size;
};

// The R tree over blocks (in order of record and position), written at the
// file's current end: its header, then its nodes level by level from the
// root down, each node's children the next level's nodes in order.
void write_r_tree(PatchableSink& file, const std::vector<BlockEntry>& blocks, std::uint64_t end_of_data) {
    const std::uint64_t at = file.size();
    // The levels from the leaves (the blocks themselves) up; each level above
    // has one entry a node of the level below.
    std::vector<std::vector<BlockEntry>> above;
    std::vector<const std::vector<BlockEntry>*> levels{&blocks};
    while (levels.back()->size() > node_children) {
        const std::vector<BlockEntry>& below = *levels.back();
        std::vector<BlockEntry> level;
        for (std::size_t i = 0; i < below.size(); i += node_children) {
            const std::size_t last = std::min(below.size(), i + node_children) - 1;
            level.push_back({below[i].first_record, below[i].start, below[last].last_record, below[last].end, 0, 0});
        }
        above.push_back(std::move(level));
        levels.clear();
        levels.push_back(&blocks);
        for (const std::vector<BlockEntry>& l : above) levels.push_back(&l);
    }
    Fields fields;
    fields.u32(r_tree_magic);
    fields.u32(static_cast<std::uint32_t>(node_children));
    fields.u64(blocks.size());
    fields.u32(blocks.empty() ? 0 : blocks.front().first_record);
    fields.u32(blocks.empty() ? 0 : blocks.front().start);
    fields.u32(blocks.empty() ? 0 : blocks.back().last_record);
    fields.u32(blocks.empty() ? 0 : blocks.back().end);
    fields.u64(end_of_data);
    fields.u32(static_cast<std::uint32_t>(items_per_block));
    fields.u32(0);
    // Each node holds up to node_children entries of the level below it.
    const auto nodes_of = [](std::size_t entries) { return std::max<std::size_t>(1, (entries + node_children - 1) / node_children); };
    const auto node_bytes = [](std::size_t entries, bool leaf) { return 4 + entries * (leaf ? 32 : 24); };
    // Offsets of each level's first node, from the root down.
    std::uint64_t next = at + fields.size();
    std::vector<std::uint64_t> level_start(levels.size());
    for (std::size_t l = levels.size(); l-- > 0;) {
        level_start[l] = next;
        const std::size_t entries = levels[l]->size();
        next += (entries / node_children) * node_bytes(node_children, l == 0) +
                (entries % node_children || entries == 0 ? node_bytes(entries % node_children, l == 0) : 0);
    }
    for (std::size_t l = levels.size(); l-- > 0;) {
        const std::vector<BlockEntry>& entries = *levels[l];
        for (std::size_t node = 0; node < nodes_of(entries.size()); ++node) {
            const std::size_t first = node * node_children;
            const std::size_t count = std::min(node_children, entries.size() - std::min(entries.size(), first));
            fields.u8(l == 0 ? 1 : 0);
            fields.u8(0);
            fields.u16(static_cast<std::uint16_t>(count));
            for (std::size_t i = first; i < first + count; ++i) {
                const BlockEntry& e = entries[i];
                fields.u32(e.first_record);
                fields.u32(e.start);
                fields.u32(e.last_record);
                fields.u32(e.end);
                if (l == 0) {
                    fields.u64(e.offset);
                    fields.u64(e.size);
                } else {
                    // Child i of this level is node i of the level below, all full but the last.
                    fields.u64(level_start[l - 1] + i * node_bytes(node_children, l - 1 == 0));
                }
            }
        }
        if (fields.size() >= (1U << 20)) {
            file.write(fields.bytes());
            fields.clear();
        }
    }
    file.write(fields.bytes());
}

// Running sums of values over bases, in double precision.
struct Summary {
    std::uint64_t bases = 0;
    double least = std::numeric_limits<double>::infinity();
    double most = -std::numeric_limits<double>::infinity();
    double sum = 0;
    double squares = 0;
    void add(double value, std::uint64_t n) {
        bases += n;
        least = std::min(least, value);
        most = std::max(most, value);
        sum += value * static_cast<double>(n);
        squares += value * value * static_cast<double>(n);
    }
};

class BigWigTrack final : public TrackSink {
public:
    BigWigTrack(PatchableSink& file, std::vector<TrackRecord> records);
    void add(const std::string& record, std::span<const TrackPoint> points) override;
    void finish() override;

private:
    // One zoom level: the summary of the bin being filled and the block of
    // summaries waiting to be written.
    struct Level {
        std::uint32_t bin_bases = 0;
        std::optional<std::uint64_t> bin;  // the open summary's bin in its record
        std::uint32_t record = 0;
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        Summary summary;
        Fields block;
        std::size_t block_records = 0;
        std::uint64_t records_written = 0;
        std::vector<BlockEntry> index;
        BlockEntry pending{};
    };

    [[noreturn]] void out_of_order(std::size_t record) const {
        fail(failure::TrackUnwritable{failure::TrackFault::out_of_order, records_[record].name, 0});
    }
    void write_block(Fields& block, BlockEntry entry, std::vector<BlockEntry>& index);
    void flush_data();
    void choose_levels();
    void summarise(std::uint32_t record, std::uint32_t start, std::uint32_t end, float value);
    void close_summary(Level& level);
    void flush_level(Level& level);

    PatchableSink& file_;
    std::vector<TrackRecord> records_;
    std::unordered_map<std::string, std::size_t> place_;
    std::optional<std::size_t> current_;  // the record being added to
    long long current_end_ = 0;           // where its last interval ended
    std::uint64_t data_count_offset_ = 0;
    // The data block being filled: its intervals' fields.
    std::vector<std::array<std::uint32_t, 3>> intervals_;
    std::vector<BlockEntry> data_index_;
    bool levels_chosen_ = false;
    std::vector<Level> levels_;
    Summary whole_;
    std::uint32_t largest_block_ = 0;
    std::vector<std::uint8_t> compressed_;
    bool finished_ = false;
};

BigWigTrack::BigWigTrack(PatchableSink& file, std::vector<TrackRecord> listed) : file_(file) {
    for (TrackRecord& record : listed) {
        if (record.length > bigwig_longest_record)
            fail(failure::TrackUnwritable{failure::TrackFault::too_long, record.name, record.length});
        const auto [at, added] = place_.try_emplace(record.name, records_.size());
        if (added)
            records_.push_back(std::move(record));
        else
            records_[at->second].length = std::max(records_[at->second].length, record.length);
    }
    // Room for the header, the level headers and the whole track's summary,
    // filled in at finish.
    const std::vector<std::uint8_t> room(header_bytes + most_zoom_levels * zoom_header_bytes + summary_bytes, 0);
    file_.write(room);

    // The chromosome list as a B+ tree of names, sorted byte by byte, each
    // leaf giving the record's id and length.
    std::vector<std::size_t> by_name(records_.size());
    for (std::size_t i = 0; i < by_name.size(); ++i) by_name[i] = i;
    std::sort(by_name.begin(), by_name.end(),
              [&](std::size_t a, std::size_t b) { return records_[a].name < records_[b].name; });
    std::size_t key_bytes = 1;
    for (const TrackRecord& record : records_) key_bytes = std::max(key_bytes, record.name.size());
    const std::size_t block = std::clamp<std::size_t>(records_.size(), 1, node_children);
    // firsts[0] the leaves (record ids in name order); each level above, the first leaf of each of its children.
    std::vector<std::vector<std::size_t>> firsts{by_name};
    while (firsts.back().size() > block) {
        std::vector<std::size_t> above;
        for (std::size_t i = 0; i < firsts.back().size(); i += block) above.push_back(firsts.back()[i]);
        firsts.push_back(std::move(above));
    }
    Fields fields;
    fields.u32(chromosome_tree_magic);
    fields.u32(static_cast<std::uint32_t>(block));
    fields.u32(static_cast<std::uint32_t>(key_bytes));
    fields.u32(8);
    fields.u64(records_.size());
    fields.u64(0);
    const auto node_bytes = [&](std::size_t entries) { return 4 + entries * (key_bytes + 8); };
    std::uint64_t next = file_.size() + fields.size();
    std::vector<std::uint64_t> level_start(firsts.size());
    for (std::size_t l = firsts.size(); l-- > 0;) {
        level_start[l] = next;
        const std::size_t entries = firsts[l].size();
        next += (entries / block) * node_bytes(block) + (entries % block ? node_bytes(entries % block) : 0);
    }
    for (std::size_t l = firsts.size(); l-- > 0;) {
        const std::vector<std::size_t>& entries = firsts[l];
        for (std::size_t first = 0; first < entries.size(); first += block) {
            const std::size_t count = std::min(block, entries.size() - first);
            fields.u8(l == 0 ? 1 : 0);
            fields.u8(0);
            fields.u16(static_cast<std::uint16_t>(count));
            for (std::size_t i = first; i < first + count; ++i) {
                const TrackRecord& record = records_[entries[i]];
                fields.text(record.name, key_bytes);
                if (l == 0) {
                    fields.u32(static_cast<std::uint32_t>(entries[i]));
                    fields.u32(static_cast<std::uint32_t>(record.length));
                } else {
                    fields.u64(level_start[l - 1] + i * node_bytes(block));
                }
            }
        }
    }
    file_.write(fields.bytes());
    data_count_offset_ = file_.size();
    const std::vector<std::uint8_t> count(8, 0);
    file_.write(count);
    intervals_.reserve(items_per_block);
}

void BigWigTrack::write_block(Fields& block, BlockEntry entry, std::vector<BlockEntry>& index) {
    largest_block_ = std::max(largest_block_, static_cast<std::uint32_t>(block.size()));
    const std::size_t size = compress_block(block.bytes(), compressed_);
    entry.offset = file_.size();
    entry.size = size;
    file_.write(std::span<const std::uint8_t>(compressed_.data(), size));
    index.push_back(entry);
    block.clear();
}

void BigWigTrack::flush_data() {
    if (intervals_.empty()) return;
    if (!levels_chosen_) choose_levels();
    const auto record = static_cast<std::uint32_t>(*current_);
    Fields block;
    block.u32(record);
    block.u32(intervals_.front()[0]);
    block.u32(intervals_.back()[1]);
    block.u32(0);
    block.u32(0);
    block.u8(bedgraph_section);
    block.u8(0);
    block.u16(static_cast<std::uint16_t>(intervals_.size()));
    for (const auto& [start, end, bits] : intervals_) {
        block.u32(start);
        block.u32(end);
        block.u32(bits);
        float value;
        std::memcpy(&value, &bits, 4);
        summarise(record, start, end, value);
    }
    write_block(block, {record, intervals_.front()[0], record, intervals_.back()[1], 0, 0}, data_index_);
    intervals_.clear();
}

// The levels' bins from the first block's mean interval width, as the
// field's tools take it from the data: 16 times it, then four times the
// one before, while a bin fits in the longest record.
void BigWigTrack::choose_levels() {
    levels_chosen_ = true;
    std::uint64_t widths = 0;
    for (const auto& interval : intervals_) widths += interval[1] - interval[0];
    const std::uint64_t mean = widths / intervals_.size();
    long long longest = 0;
    for (const TrackRecord& record : records_) longest = std::max(longest, record.length);
    std::uint64_t bin = std::max<std::uint64_t>(10, 16 * mean);
    for (int l = 0; l < most_zoom_levels && bin <= static_cast<std::uint64_t>(longest); ++l, bin *= 4) {
        levels_.emplace_back();
        levels_.back().bin_bases = static_cast<std::uint32_t>(bin);
    }
}

void BigWigTrack::summarise(std::uint32_t record, std::uint32_t start, std::uint32_t end, float value) {
    whole_.add(value, end - start);
    for (Level& level : levels_) {
        for (std::uint32_t at = start; at < end;) {
            const std::uint64_t bin = at / level.bin_bases;
            const auto bin_end = static_cast<std::uint32_t>(std::min<std::uint64_t>((bin + 1) * level.bin_bases, end));
            if (level.bin && (level.record != record || *level.bin != bin)) close_summary(level);
            if (!level.bin) {
                level.bin = bin;
                level.record = record;
                level.start = at;
                level.summary = Summary{};
            }
            level.summary.add(value, bin_end - at);
            level.end = bin_end;
            at = bin_end;
        }
    }
}

void BigWigTrack::close_summary(Level& level) {
    if (level.block_records == 0) level.pending = {level.record, level.start, 0, 0, 0, 0};
    level.block.u32(level.record);
    level.block.u32(level.start);
    level.block.u32(level.end);
    level.block.u32(static_cast<std::uint32_t>(level.summary.bases));
    level.block.f32(static_cast<float>(level.summary.least));
    level.block.f32(static_cast<float>(level.summary.most));
    level.block.f32(static_cast<float>(level.summary.sum));
    level.block.f32(static_cast<float>(level.summary.squares));
    level.pending.last_record = level.record;
    level.pending.end = level.end;
    level.bin.reset();
    ++level.records_written;
    if (++level.block_records == items_per_block) flush_level(level);
}

void BigWigTrack::flush_level(Level& level) {
    if (level.block_records == 0) return;
    write_block(level.block, level.pending, level.index);
    level.block_records = 0;
}

void BigWigTrack::add(const std::string& record, std::span<const TrackPoint> points) {
    const auto found = place_.find(record);
    if (found == place_.end() || finished_) fail(failure::TrackUnwritable{failure::TrackFault::out_of_order, record, 0});
    if (!current_ || found->second != *current_) {
        if (current_ && found->second < *current_) out_of_order(found->second);
        flush_data();
        current_ = found->second;
        current_end_ = 0;
    }
    const long long length = records_[*current_].length;
    for (const TrackPoint& point : points) {
        if (std::isnan(point.strength) || point.end <= point.start) continue;
        if (point.start < current_end_ || point.end > length) out_of_order(*current_);
        current_end_ = point.end;
        std::uint32_t bits;
        const auto value = static_cast<float>(point.strength);
        std::memcpy(&bits, &value, 4);
        intervals_.push_back({static_cast<std::uint32_t>(point.start), static_cast<std::uint32_t>(point.end), bits});
        if (intervals_.size() == items_per_block) flush_data();
    }
}

void BigWigTrack::finish() {
    if (finished_) return;
    finished_ = true;
    flush_data();
    for (Level& level : levels_) {
        if (level.bin) close_summary(level);
        flush_level(level);
    }
    const std::uint64_t index_offset = file_.size();
    write_r_tree(file_, data_index_, index_offset);
    Fields zoom_headers;
    for (const Level& level : levels_) {
        const std::uint64_t data_offset = file_.size();
        Fields count;
        count.u32(static_cast<std::uint32_t>(level.records_written));
        file_.write(count.bytes());
        const std::uint64_t level_index = file_.size();
        write_r_tree(file_, level.index, data_offset);
        zoom_headers.u32(level.bin_bases);
        zoom_headers.u32(0);
        zoom_headers.u64(data_offset);
        zoom_headers.u64(level_index);
    }
    const std::uint64_t summary_offset = header_bytes + most_zoom_levels * zoom_header_bytes;
    Fields head;
    head.u32(bigwig_magic);
    head.u16(format_version);
    head.u16(static_cast<std::uint16_t>(levels_.size()));
    head.u64(summary_offset + summary_bytes);  // the chromosome tree follows the summary
    head.u64(data_count_offset_);
    head.u64(index_offset);
    head.u16(0);
    head.u16(0);
    head.u64(0);
    head.u64(summary_offset);
    head.u32(std::max<std::uint32_t>(largest_block_, 1));
    head.u64(0);
    file_.patch(0, head.bytes());
    if (zoom_headers.size() > 0) file_.patch(header_bytes, zoom_headers.bytes());
    Fields summary;
    summary.u64(whole_.bases);
    summary.f64(whole_.bases ? whole_.least : 0.0);
    summary.f64(whole_.bases ? whole_.most : 0.0);
    summary.f64(whole_.sum);
    summary.f64(whole_.squares);
    file_.patch(summary_offset, summary.bytes());
    Fields count;
    count.u64(data_index_.size());
    file_.patch(data_count_offset_, count.bytes());
}

}  // namespace

std::unique_ptr<TrackSink> open_bigwig_track(PatchableSink& file, std::vector<TrackRecord> records) {
    return std::make_unique<BigWigTrack>(file, std::move(records));
}

}  // namespace dnaspec
