/*
 * Assembles zip archives and .npy files byte by byte in memory, so that a test can state header
 * fields that disagree with the data. build_zip makes one pass over the entries, appending local
 * headers and data to the output while collecting the central directory in a second string, then
 * appends that directory and the end records. All integers go through one little-endian writer.
 */
#include "zip_builder.hpp"

#include <algorithm>
#include <stdexcept>
#include <zlib.h>

namespace dnaspec::testing {
namespace {

// Appends the low width bytes of value, lowest first: 0x04034b50 in 4 bytes gives 50 4b 03 04.
// Higher bytes are dropped, so 65536 in 2 bytes becomes 0.
void put(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

constexpr std::uint64_t full32 = 0xFFFFFFFFu;

}  // namespace

std::string deflate_raw(std::string_view bytes, int level) {
    z_stream stream{};
    // Negative window bits leave out zlib's header and trailer, as zip members require.
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound gives room for the whole result, so a single Z_FINISH call can end the stream.
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Freed before the status check, so that the throw does not leak zlib's state.
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

std::string build_zip(const std::vector<ZipEntry>& entries, const ZipLayout& layout) {
    std::string out;
    std::string directory;
    for (const ZipEntry& e : entries) {
        const std::string stored = e.deflate ? deflate_raw(e.data) : e.data;
        // The CRC covers the uncompressed bytes, also for a deflated member.
        const auto crc = e.crc.value_or(static_cast<std::uint32_t>(
            crc32_z(0, reinterpret_cast<const Bytef*>(e.data.data()), e.data.size())));
        const std::uint64_t size = e.declared_size.value_or(e.data.size());
        // Taken before the local header is appended, since the directory must point at that
        // header's first byte.
        const std::uint64_t offset = out.size();
        const int method = e.deflate ? 8 : 0;
        const int flags = e.flags.value_or(e.descriptor ? 8 : 0);
        // The local header.
        put(out, 0x04034b50, 4);
        put(out, 45, 2);
        put(out, static_cast<std::uint64_t>(flags), 2);
        put(out, static_cast<std::uint64_t>(method), 2);
        put(out, 0, 4);
        put(out, e.descriptor ? 0 : crc, 4);
        put(out, e.descriptor ? 0 : (e.zip64 ? full32 : stored.size()), 4);
        put(out, e.descriptor ? 0 : (e.zip64 ? full32 : size), 4);
        put(out, e.name.size(), 2);
        std::string local_extra;
        // The local field holds two 8-byte values, hence length 16: uncompressed size, then stored
        // size. With a descriptor the sizes follow the data instead.
        if (e.zip64 && !e.descriptor) {
            put(local_extra, 1, 2);
            put(local_extra, 16, 2);
            put(local_extra, size, 8);
            put(local_extra, stored.size(), 8);
        }
        put(out, local_extra.size(), 2);
        out += e.name + local_extra + stored;
        if (e.descriptor) {
            put(out, 0x08074b50, 4);
            put(out, crc, 4);
            put(out, stored.size(), e.zip64 ? 8 : 4);
            put(out, size, e.zip64 ? 8 : 4);
        }
        // Its directory entry.
        std::string extra;
        if (e.zip64) {
            put(extra, 1, 2);
            // 24 is three 8-byte values. Lowering zip64_values shortens the content but not this
            // stated length.
            put(extra, e.zip64_field_length.value_or(24), 2);
            const std::uint64_t values[] = {size, stored.size(), offset};
            for (int v = 0; v < std::min(e.zip64_values, 3); ++v) put(extra, values[v], 8);
        }
        extra += e.extra;
        put(directory, 0x02014b50, 4);
        put(directory, 45, 2);
        put(directory, 45, 2);
        put(directory, static_cast<std::uint64_t>(flags), 2);
        put(directory, static_cast<std::uint64_t>(method), 2);
        put(directory, 0, 4);
        put(directory, crc, 4);
        put(directory, e.zip64 ? full32 : stored.size(), 4);
        put(directory, e.zip64 ? full32 : size, 4);
        put(directory, e.name.size(), 2);
        put(directory, e.extra_length.value_or(static_cast<std::uint16_t>(extra.size())), 2);
        put(directory, 0, 2);   // comment
        put(directory, 0, 2);   // disk
        put(directory, 0, 2);   // internal attributes
        put(directory, 0, 4);   // external attributes
        put(directory, e.zip64 ? full32 : offset, 4);
        directory += e.name + extra;
    }
    const std::uint64_t directory_offset = out.size();
    out += directory;
    const std::uint64_t entries_count = layout.declared_entries.value_or(entries.size());
    if (layout.zip64_end) {
        const std::uint64_t record_offset = out.size();
        put(out, 0x06064b50, 4);
        // Counts the bytes after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
        put(out, 44, 8);
        put(out, 45, 2);
        put(out, 45, 2);
        put(out, 0, 4);
        put(out, 0, 4);
        put(out, entries_count, 8);
        put(out, entries_count, 8);
        put(out, directory.size(), 8);
        put(out, directory_offset, 8);
        // The locator, which leads a reader from the end record back to record_offset.
        put(out, 0x07064b50, 4);
        put(out, 0, 4);
        put(out, record_offset, 8);
        put(out, 1, 4);
    }
    put(out, 0x06054b50, 4);
    put(out, 0, 4);
    // With a Zip64 end record these fields hold all ones, sending the reader there for the real
    // values.
    put(out, layout.zip64_end ? 0xFFFF : entries_count, 2);
    put(out, layout.zip64_end ? 0xFFFF : entries_count, 2);
    put(out, layout.zip64_end ? full32 : directory.size(), 4);
    put(out, layout.zip64_end ? full32 : directory_offset, 4);
    put(out, 0, 2);
    return out;
}

std::string npy_with_header(std::string_view header, std::string_view data, int major) {
    std::string out("\x93NUMPY", 6);
    out += static_cast<char>(major);
    out += '\0';
    put(out, header.size(), major == 1 ? 2 : 4);
    out += header;
    out += data;
    return out;
}

std::string npy_file(std::string_view descr, const std::vector<std::uint64_t>& shape, std::string_view data) {
    std::string dims;
    for (const std::uint64_t length : shape) dims += std::to_string(length) + ", ";
    if (shape.size() > 1) dims.resize(dims.size() - 2);
    // One dimension keeps its comma, as a Python tuple needs: {5} gives "(5,)", {2, 3} gives "(2,
    // 3)", and an empty shape "()".
    if (shape.size() == 1) dims.pop_back();
    std::string header = "{'descr': '" + std::string(descr) + "', 'fortran_order': False, 'shape': (" + dims + "), }";
    while ((10 + header.size() + 1) % 64 != 0) header += ' ';
    header += '\n';
    return npy_with_header(header, data);
}

}  // namespace dnaspec::testing
