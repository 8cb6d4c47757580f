/*
 * Finds the members of a zip archive through its central directory and hands out their bytes,
 * stored or inflated. The constructor measures the file and fills the member table once; later
 * calls look a name up there and go back to the open file for the data. File reads pass through
 * one bounds-checked function that seeks first, so no call depends on where an earlier one left
 * the file position. A structure that does not add up ends in the single refusal text given at
 * construction.
 */
#include "outputs/zip_reader.hpp"

#include <sys/types.h>

#include <algorithm>
#include <limits>
#include <zlib.h>

#include "base/run_failure.hpp"

namespace dnaspec {
namespace {

// Builds the value from the highest byte down, so bytes 34 12 give 0x1234. The cast to unsigned
// char keeps bytes from 0x80 up from being sign-extended over the rest. The caller must have
// checked that at + width lies within bytes.
std::uint64_t little(const std::string& bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// A 32-bit field with all bits set says that its real value stands in a Zip64 structure.
constexpr std::uint64_t full32 = 0xFFFFFFFFu;
constexpr std::size_t end_record_size = 22;
constexpr std::size_t directory_entry_size = 46;
constexpr std::size_t local_header_size = 30;

}  // namespace

ZipReader::ZipReader(const std::string& path, std::string refusal)
    : path_(path), refusal_(std::move(refusal)), file_(std::fopen(path.c_str(), "rb")) {
    if (!file_) fail_option("cannot open matrix archive '" + path + "'");
    if (fseeko(file_.get(), 0, SEEK_END) != 0) refuse();
    const off_t size = ftello(file_.get());
    // The comparison is signed, so the -1 of a failed ftello is refused here too, before the size
    // becomes unsigned.
    if (size < static_cast<off_t>(end_record_size)) refuse();
    size_ = static_cast<std::uint64_t>(size);
    read_directory();
}

void ZipReader::read_directory() {
    // The end record lies in the last 64 KiB and 22 bytes (its comment at most 65535).
    const std::uint64_t tail_size = std::min<std::uint64_t>(size_, 65535 + end_record_size);
    const std::string tail = read_at(size_ - tail_size, tail_size);
    const std::size_t end = tail.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + end_record_size > tail.size()) refuse();
    std::uint64_t entries = little(tail, end + 10, 2);
    std::uint64_t directory_size = little(tail, end + 12, 4);
    std::uint64_t directory_offset = little(tail, end + 16, 4);
    // One full field is enough to switch over, and then all three values come from the Zip64
    // record.
    if (directory_offset == full32 || directory_size == full32 || entries == 0xFFFFu) {
        // The Zip64 end record, which its locator just before the end record names.
        if (end < 20 || little(tail, end - 20, 4) != 0x07064b50) refuse();
        // The locator takes 20 bytes and holds the record's offset 8 bytes in, hence end - 12. The
        // 56 bytes are the record's fixed part.
        const std::string record = read_at(little(tail, end - 12, 8), 56);
        if (little(record, 0, 4) != 0x06064b50) refuse();
        entries = little(record, 32, 8);
        directory_size = little(record, 40, 8);
        directory_offset = little(record, 48, 8);
    }
    // Every entry takes at least its fixed part, so a count beyond that is false.
    if (entries > directory_size / directory_entry_size) refuse();
    const std::string directory = read_at(directory_offset, directory_size);
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < entries; ++i) {
        // The subtraction cannot wrap: at starts at 0 and moves on only by an entry_size already
        // found to fit.
        if (directory.size() - at < directory_entry_size || little(directory, at, 4) != 0x02014b50) refuse();
        Member m;
        const std::uint64_t flags = little(directory, at + 8, 2);
        m.method = static_cast<int>(little(directory, at + 10, 2));
        m.crc = static_cast<std::uint32_t>(little(directory, at + 16, 4));
        m.compressed = little(directory, at + 20, 4);
        m.size = little(directory, at + 24, 4);
        const std::size_t name_length = little(directory, at + 28, 2);
        const std::size_t extra_length = little(directory, at + 30, 2);
        const std::size_t comment_length = little(directory, at + 32, 2);
        m.offset = little(directory, at + 42, 4);
        const std::size_t entry_size = directory_entry_size + name_length + extra_length + comment_length;
        if (directory.size() - at < entry_size) refuse();
        // Encrypted members cannot be read.
        if (flags & 1) refuse();
        const std::string name = directory.substr(at + directory_entry_size, name_length);
        // The Zip64 field holds the values whose own fields are full, in this
        // order; each field must lie within the extra bytes of its entry.
        std::size_t extra = at + directory_entry_size + name_length;
        const std::size_t extra_end = extra + extra_length;
        while (extra_end - extra >= 4) {
            const std::uint64_t id = little(directory, extra, 2);
            const std::size_t length = little(directory, extra + 2, 2);
            const std::size_t field = extra + 4;
            if (extra_end - field < length) refuse();
            if (id == 0x0001) {
                std::size_t value_at = field;
                // Only full fields take up 8 bytes here. With size and offset full but compressed
                // not, size comes from the first 8 bytes and offset from the next 8.
                for (std::uint64_t* value : {&m.size, &m.compressed, &m.offset}) {
                    if (*value != full32) continue;
                    if (field + length - value_at < 8) refuse();
                    *value = little(directory, value_at, 8);
                    value_at += 8;
                }
            }
            extra = field + length;
        }
        // One to three bytes left over cannot form a field header, so the entry is refused.
        if (extra != extra_end) refuse();
        if (!members_.emplace(name, m).second) refuse();
        at += entry_size;
    }
}

bool ZipReader::has(const std::string& name) const { return members_.contains(name); }

std::uint64_t ZipReader::declared_size(const std::string& name) const { return member(name).size; }

std::string ZipReader::head(const std::string& name, std::size_t length) { return read_member(name, length, false); }

std::string ZipReader::whole(const std::string& name, std::uint64_t most) {
    const std::uint64_t size = member(name).size;
    if (size > most) refuse();
    return read_member(name, size, true);
}

void ZipReader::refuse() const { fail_option(refusal_); }

// The reference points into members_, which does not change after construction, so it stays valid
// as long as the reader does.
const ZipReader::Member& ZipReader::member(const std::string& name) const {
    const auto found = members_.find(name);
    if (found == members_.end()) refuse();
    return found->second;
}

// Both bounds are tested without adding offset and length, whose sum could wrap. The buffer is
// allocated only after length is known to fit in the file.
std::string ZipReader::read_at(std::uint64_t offset, std::uint64_t length) {
    if (offset > size_ || length > size_ - offset) refuse();
    if (fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) refuse();
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (std::fread(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) refuse();
    return bytes;
}

std::string ZipReader::read_member(const std::string& name, std::uint64_t length, bool whole) {
    const Member& m = member(name);
    const std::string local = read_at(m.offset, local_header_size);
    // The local header must agree with the directory on the method, and below on the name. Its
    // extra field may have another length than the directory's, so the start of the data is worked
    // out from the local lengths.
    if (little(local, 0, 4) != 0x04034b50 || static_cast<int>(little(local, 8, 2)) != m.method) refuse();
    const std::uint64_t name_length = little(local, 26, 2);
    if (read_at(m.offset + local_header_size, name_length) != name) refuse();
    // Within the file, as the local header was, so no sum here overflows.
    const std::uint64_t data = m.offset + local_header_size + name_length + little(local, 28, 2);
    const std::uint64_t wanted = std::min(length, m.size);
    if (m.method == 0) {
        if (m.compressed != m.size) refuse();
        std::string bytes = read_at(data, wanted);
        // The CRC covers the whole member, so a head cannot be checked against it.
        if (whole && crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()) != m.crc) refuse();
        return bytes;
    }
    if (m.method != 8) refuse();
    // Deflate shrinks data at most about 1032 times: a larger claim is false.
    if (m.size / 1032 > m.compressed + 1) refuse();
    std::string compressed = read_at(data, m.compressed);
    z_stream stream{};
    // Negative window bits select raw deflate: zip members carry no zlib header or trailer.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) fail_memory();
    // Room is added as the output arrives, doubling, up to what is wanted; a
    // whole member gets one byte more, so that a stream longer than declared
    // shows itself without being held.
    const std::uint64_t room_limit = whole ? wanted + 1 : wanted;
    // zlib counts in 32 bits: a member beyond 4 GiB goes through in pieces.
    constexpr std::uint64_t piece = 1U << 30;
    std::string bytes;
    std::uint64_t in = 0;
    std::uint64_t out = 0;
    int status = Z_OK;
    // Growing bytes can throw, and zlib's state has no destructor to free it.
    try {
        while (out < room_limit) {
            // For a whole member of 200000 bytes the limit is 200001, and the rooms are 65536,
            // 65536 and 68929 if each is filled.
            const std::uint64_t room =
                std::min({room_limit - out, std::max<std::uint64_t>(out, 1U << 16), piece});
            bytes.resize(static_cast<std::size_t>(out + room));
            // The pointers are set anew on each pass because resize may have moved the output
            // buffer.
            stream.next_in = reinterpret_cast<Bytef*>(compressed.data() + in);
            stream.avail_in = static_cast<uInt>(std::min<std::uint64_t>(piece, compressed.size() - in));
            stream.next_out = reinterpret_cast<Bytef*>(bytes.data() + out);
            stream.avail_out = static_cast<uInt>(room);
            const uInt offered_in = stream.avail_in;
            const uInt offered_out = stream.avail_out;
            status = inflate(&stream, Z_NO_FLUSH);
            in += offered_in - stream.avail_in;
            out += offered_out - stream.avail_out;
            if (status != Z_OK) break;
            // No progress with room on both sides: the data ends short.
            if (offered_in == stream.avail_in && offered_out == stream.avail_out) break;
        }
    } catch (...) {
        inflateEnd(&stream);
        throw;
    }
    inflateEnd(&stream);
    bytes.resize(static_cast<std::size_t>(out));
    if (whole) {
        // The spare byte of room lets inflate reach the end marker after the last declared byte,
        // and makes a longer stream give out = m.size + 1, which fails here.
        if (status != Z_STREAM_END || out != m.size ||
            crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()) != m.crc)
            refuse();
    } else if (out < wanted || (status != Z_OK && status != Z_STREAM_END)) {
        // A head needs only its wanted bytes and may stop in mid-stream. With none wanted the loop
        // never runs, and the initial Z_OK passes.
        refuse();
    }
    return bytes;
}

}  // namespace dnaspec
