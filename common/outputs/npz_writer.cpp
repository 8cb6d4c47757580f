/*
 * Writes a matrix, its axes and a text as NumPy arrays into a stored zip archive. write_npz pairs
 * each array's name with a function that produces its bytes, and write_zip calls each function
 * twice: first into a sink that only measures, then into the output through a sink that counts.
 * The measured length and CRC-32 go into the header ahead of the data, and the count at that
 * moment becomes the offset in the directory, which follows the last member. Nothing already
 * written is revisited, so both calls must give identical bytes.
 */
#include "outputs/npz_writer.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <zlib.h>

#include "outputs/matrix_writer.hpp"

namespace dnaspec {
namespace {

constexpr std::uint32_t zip32_limit = 0xFFFFFFFFu;  // a field at this value is in the Zip64 extra
// The day takes the low 5 bits, the month the next 4 and the years since 1980 the rest, which
// gives 33 here. Month and day count from 1, so a plain 0 would be no valid date.
constexpr std::uint16_t dos_date_1980_01_01 = (0 << 9) | (1 << 5) | 1;

// Counts what passes and its CRC-32, keeping nothing.
class MeasuringSink final : public ByteSink {
public:
    using ByteSink::write;
    void write(std::span<const std::uint8_t> bytes) override {
        // Carries on from the CRC-32 so far, so the result does not depend on how a member splits
        // its bytes into writes.
        crc_ = crc32_z(crc_, bytes.data(), bytes.size());
        size_ += bytes.size();
    }
    [[noreturn]] void fail() const override { fail_memory(); }
    std::uint32_t crc() const { return static_cast<std::uint32_t>(crc_); }
    std::uint64_t size() const { return size_; }

private:
    uLong crc_ = crc32_z(0, nullptr, 0);
    std::uint64_t size_ = 0;
};

// Passes bytes on, counting them: the offsets the central directory names.
class CountingSink final : public ByteSink {
public:
    explicit CountingSink(ByteSink& to) : to_(to) {}
    using ByteSink::write;
    void write(std::span<const std::uint8_t> bytes) override {
        to_.write(bytes);
        count_ += bytes.size();
    }
    void fail() const override { to_.fail(); }
    std::uint64_t count() const { return count_; }

private:
    ByteSink& to_;
    std::uint64_t count_ = 0;
};

// The cast drops the upper half, which follows as the second word: 0x100000002 goes out as 2, then
// 1.
void put_u64le(ByteSink& sink, std::uint64_t value) {
    put_u32le(sink, static_cast<std::uint32_t>(value));
    put_u32le(sink, static_cast<std::uint32_t>(value >> 32));
}

// The limit itself counts as too large, because a full field means "look in the extra field":
// 4294967294 is written as it is, 4294967295 is not. zip64_extra must use the same >= test, or a
// reader would miss a value or look for one that is not there.
std::uint32_t zip32(std::uint64_t value) {
    return value >= zip32_limit ? zip32_limit : static_cast<std::uint32_t>(value);
}

struct Written {
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
};

// The Zip64 extra field of a member: the lengths (and, in the central
// directory, the offset) that do not fit 32 bits, in that order.
std::string zip64_extra(const Written& member, bool with_offset) {
    // Empty when everything fits, which version_needed takes as the sign that no Zip64 is used.
    // Both lengths go in together, since zip32 marks both header fields. A small member that
    // starts beyond 4 GiB has no local extra field but one of 12 bytes in the directory: 4 for id
    // and length, 8 for the offset.
    StringSink fields;
    if (member.size >= zip32_limit) {
        put_u64le(fields, member.size);  // uncompressed
        put_u64le(fields, member.size);  // compressed: stored, the same
    }
    if (with_offset && member.offset >= zip32_limit) put_u64le(fields, member.offset);
    if (fields.bytes().empty()) return {};
    StringSink extra;
    put_u16le(extra, 0x0001);
    put_u16le(extra, static_cast<std::uint16_t>(fields.bytes().size()));
    extra.write(fields.bytes());
    return extra.take();
}

std::uint16_t version_needed(const std::string& extra) { return extra.empty() ? 20 : 45; }

}  // namespace

void write_zip(ByteSink& out, const std::vector<ZipMember>& members) {
    CountingSink sink(out);
    std::vector<Written> written;
    for (const ZipMember& member : members) {
        MeasuringSink measure;
        member.write(measure);
        // The count is taken before the signature is written, so the offset points at the local
        // header, where ZipFile::member looks for it. Measuring does not move it, as those bytes
        // never reach sink.
        Written w{measure.crc(), measure.size(), sink.count()};
        const std::string extra = zip64_extra(w, false);
        put_u32le(sink, 0x04034b50);
        put_u16le(sink, version_needed(extra));
        put_u16le(sink, 0);  // flags
        put_u16le(sink, 0);  // stored
        put_u16le(sink, 0);  // time
        put_u16le(sink, dos_date_1980_01_01);
        put_u32le(sink, w.crc);
        put_u32le(sink, zip32(w.size));
        put_u32le(sink, zip32(w.size));
        put_u16le(sink, static_cast<std::uint16_t>(member.name.size()));
        put_u16le(sink, static_cast<std::uint16_t>(extra.size()));
        sink.write(member.name);
        sink.write(extra);
        member.write(sink);
        written.push_back(w);
    }
    const std::uint64_t directory_offset = sink.count();
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Written& w = written[i];
        const std::string extra = zip64_extra(w, true);
        put_u32le(sink, 0x02014b50);
        put_u16le(sink, 45);  // made by: version 4.5
        put_u16le(sink, version_needed(extra));
        put_u16le(sink, 0);
        put_u16le(sink, 0);
        put_u16le(sink, 0);
        put_u16le(sink, dos_date_1980_01_01);
        put_u32le(sink, w.crc);
        put_u32le(sink, zip32(w.size));
        put_u32le(sink, zip32(w.size));
        put_u16le(sink, static_cast<std::uint16_t>(members[i].name.size()));
        put_u16le(sink, static_cast<std::uint16_t>(extra.size()));
        put_u16le(sink, 0);  // comment
        put_u16le(sink, 0);  // disk
        put_u16le(sink, 0);  // internal attributes
        put_u32le(sink, 0);  // external attributes
        put_u32le(sink, zip32(w.offset));
        sink.write(members[i].name);
        sink.write(extra);
    }
    const std::uint64_t directory_end = sink.count();
    const std::uint64_t directory_size = directory_end - directory_offset;
    if (directory_offset >= zip32_limit || directory_size >= zip32_limit) {
        // The Zip64 end of central directory record, then its locator.
        put_u32le(sink, 0x06064b50);
        // Counts the bytes of the record after this field: 2 + 2 + 4 + 4 and four times 8. With
        // the 12 before them that makes the 56 bytes ZipFile reads.
        put_u64le(sink, 44);
        put_u16le(sink, 45);
        put_u16le(sink, 45);
        put_u32le(sink, 0);
        put_u32le(sink, 0);
        put_u64le(sink, members.size());
        put_u64le(sink, members.size());
        put_u64le(sink, directory_size);
        put_u64le(sink, directory_offset);
        put_u32le(sink, 0x07064b50);
        put_u32le(sink, 0);
        // The Zip64 record starts right where the directory ended, so directory_end is its offset.
        // The end record must follow this locator directly, since readers find the locator by
        // stepping 20 bytes back from it.
        put_u64le(sink, directory_end);
        put_u32le(sink, 1);
    }
    put_u32le(sink, 0x06054b50);
    put_u16le(sink, 0);
    put_u16le(sink, 0);
    put_u16le(sink, static_cast<std::uint16_t>(members.size()));
    put_u16le(sink, static_cast<std::uint16_t>(members.size()));
    put_u32le(sink, zip32(directory_size));
    put_u32le(sink, zip32(directory_offset));
    put_u16le(sink, 0);  // comment
}

ColumnStretches column_stretches(const MatrixAxes& axes) {
    const std::vector<long long>& position = axes.column_position;
    ColumnStretches stretches;
    stretches.start = position;
    stretches.end.resize(position.size());
    // From the right: the next greater position shown, or the end.
    long long next = axes.end_position;
    // For positions 0, 10, 10, 20 and end 30 the ends become 10, 20, 20, 30: columns sharing a
    // position share its stretch, as next changes only where the left neighbour is smaller. Only
    // neighbours are compared, so positions are taken to ascend.
    for (std::size_t c = position.size(); c-- > 0;) {
        // next stays as it is here, so the last column before the end still reaches end_position:
        // 0, 10, 30 with end 30 give 10, 30, 30.
        if (position[c] >= axes.end_position) {
            stretches.end[c] = position[c];
            continue;
        }
        stretches.end[c] = next;
        if (c > 0 && position[c - 1] < position[c]) next = position[c];
    }
    return stretches;
}

void write_npz(ByteSink& sink, const CombinedMatrix& matrix, const MatrixAxes& axes, const std::string& meta) {
    const ColumnStretches stretches = column_stretches(axes);
    // The function keeps a copy of the span, not of the numbers, so axes and stretches must live
    // until write_zip returns.
    const auto vector_member = [](std::string name, std::string_view descr, auto values) {
        return ZipMember{std::move(name), [descr, values](ByteSink& out) {
                             const std::size_t shape[] = {values.size()};
                             write_npy_header(out, descr, shape);
                             write_npy_values(out, values);
                         }};
    };
    const std::vector<ZipMember> members = {
        {"values.npy", [&](ByteSink& out) { write_npy(out, matrix); }},
        vector_member("frequency.npy", "<f8", std::span<const double>(axes.row_frequency)),
        vector_member("start.npy", "<i8", std::span<const long long>(stretches.start)),
        vector_member("end.npy", "<i8", std::span<const long long>(stretches.end)),
        {"meta.npy",
         [&](ByteSink& out) {
             // A bytes array of one element as long as the text (at least 1,
             // NumPy's least item size).
             const std::size_t shape[] = {1};
             write_npy_header(out, "|S" + std::to_string(std::max<std::size_t>(1, meta.size())), shape);
             // The length 1 is given because a string_view made from the bare literal would stop
             // at the NUL and be empty, while the header promises one byte.
             out.write(meta.empty() ? std::string_view("\0", 1) : std::string_view(meta));
         }},
    };
    write_zip(sink, members);
}

}  // namespace dnaspec
