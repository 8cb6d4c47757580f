// Longer than most: the zip directory, its members (stored or deflated) and
// the .npy header each holds are checked against one another, so they are
// read in one place.

#include "outputs/npz_reader.hpp"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <memory>
#include <zlib.h>

#include "base/run_failure.hpp"

namespace dnaspec {
namespace {

struct FileCloser {
    // std::unique_ptr calls this only for a non-null pointer, so a failed fopen needs no test
    // here. It also closes the file when the ZipFile constructor throws halfway, since file_ is by
    // then a finished member.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Goes from the highest byte down, so the byte at the starting index ends up lowest: the bytes 50
// 4B 01 02 read with width 4 give 0x02014b50. The cast to unsigned char keeps a byte of 0x80 or
// more from being sign-extended over the bytes already gathered. The caller has to see to it that
// at + width lies within the string.
std::uint64_t little(const std::string& bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Reads the archive's members by name from the central directory.
class ZipFile {
public:
    // Only the directory is loaded here; a member's data are read when member() asks for them.
    // path_ is set before the file is opened, because bad() names it.
    explicit ZipFile(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "rb")) {
        if (!file_) fail_option("cannot open matrix archive '" + path + "'");
        if (std::fseek(file_.get(), 0, SEEK_END) != 0) bad();
        const long size = std::ftell(file_.get());
        // An end record without a comment takes 22 bytes, so a shorter file cannot be a zip
        // archive. The test also catches the -1 of a failed ftell before the cast to unsigned.
        if (size < 22) bad();
        size_ = static_cast<std::uint64_t>(size);
        // The end record lies in the last 64 KiB and 22 bytes (its comment at most 65535).
        const long tail_size = std::min<long>(size, 65557);
        const std::string tail = read_at(static_cast<std::uint64_t>(size - tail_size), static_cast<std::size_t>(tail_size));
        // Searched from the back, because the end record is the last structure of the file and the
        // same four bytes may occur earlier in a member's data. The second test on the next line
        // makes the fixed fields read below lie within tail.
        const std::size_t end = tail.rfind(std::string("PK\x05\x06", 4));
        if (end == std::string::npos || end + 22 > tail.size()) bad();
        std::uint64_t entries = little(tail, end + 10, 2);
        std::uint64_t directory_size = little(tail, end + 12, 4);
        std::uint64_t directory_offset = little(tail, end + 16, 4);
        // One full field is enough to turn to the Zip64 record, and all three values are then
        // taken from it. The locator is 20 bytes long and holds the record's offset at its byte 8,
        // hence end - 20 and end - 12.
        if (directory_offset == 0xFFFFFFFFu || directory_size == 0xFFFFFFFFu || entries == 0xFFFFu) {
            // The Zip64 end record, which its locator just before the end record names.
            if (end < 20 || little(tail, end - 20, 4) != 0x07064b50) bad();
            const std::string record = read_at(little(tail, end - 12, 8), 56);
            if (little(record, 0, 4) != 0x06064b50) bad();
            entries = little(record, 32, 8);
            directory_size = little(record, 40, 8);
            directory_offset = little(record, 48, 8);
        }
        if (directory_size > static_cast<std::uint64_t>(size)) bad();
        const std::string directory = read_at(directory_offset, static_cast<std::size_t>(directory_size));
        std::size_t at = 0;
        // An entry is 46 fixed bytes, then name, extra field and comment: with a 10-byte name and
        // neither of the others, the next one starts 56 bytes on. The signature test at the top of
        // each round catches a length that led to the wrong place. The comment is skipped unread,
        // so its length is tested only through the next round's bounds.
        for (std::uint64_t i = 0; i < entries; ++i) {
            if (at + 46 > directory.size() || little(directory, at, 4) != 0x02014b50) bad();
            Member m;
            m.method = static_cast<int>(little(directory, at + 10, 2));
            m.crc = static_cast<std::uint32_t>(little(directory, at + 16, 4));
            m.compressed = little(directory, at + 20, 4);
            m.size = little(directory, at + 24, 4);
            const std::size_t name_length = little(directory, at + 28, 2);
            const std::size_t extra_length = little(directory, at + 30, 2);
            const std::size_t comment_length = little(directory, at + 32, 2);
            m.offset = little(directory, at + 42, 4);
            if (at + 46 + name_length + extra_length > directory.size()) bad();
            const std::string name = directory.substr(at + 46, name_length);
            // Zip64 values stand in the extra field in this order, each only where its field is full.
            std::size_t extra = at + 46 + name_length;
            const std::size_t extra_end = extra + extra_length;
            while (extra + 4 <= extra_end) {
                const std::uint64_t id = little(directory, extra, 2);
                const std::size_t length = little(directory, extra + 2, 2);
                std::size_t field = extra + 4;
                if (id == 0x0001) {
                    // The pointers overwrite m in place. If size and offset are full but
                    // compressed is not, the field holds 16 bytes: the first 8 go to size,
                    // compressed is passed over without moving field, and the next 8 go to offset.
                    for (std::uint64_t* value : {&m.size, &m.compressed, &m.offset})
                        if (*value == 0xFFFFFFFFu && field + 8 <= extra + 4 + length) {
                            *value = little(directory, field, 8);
                            field += 8;
                        }
                }
                extra += 4 + length;
            }
            // When a name occurs twice, the later entry replaces the earlier one.
            members_[name] = m;
            at += 46 + name_length + extra_length + comment_length;
        }
    }

    // The member's bytes, or nothing when the archive has no such member.
    std::optional<std::string> member(const std::string& name) {
        const auto found = members_.find(name);
        if (found == members_.end()) return std::nullopt;
        const Member& m = found->second;
        const std::string local = read_at(m.offset, 30);
        if (little(local, 0, 4) != 0x04034b50) bad();
        // The name and extra lengths come from the local header, not the directory, because the
        // two extra fields may differ: write_zip puts a large offset into the directory's only.
        // With the header at 0, a 10-byte name and no extra field, the data start at 40. Lengths,
        // method and CRC-32 are still the directory's.
        const std::uint64_t data = m.offset + 30 + little(local, 26, 2) + little(local, 28, 2);
        std::string compressed = read_at(data, static_cast<std::size_t>(m.compressed));
        std::string bytes;
        if (m.method == 0) {
            bytes = std::move(compressed);
        } else if (m.method == 8) {
            // Deflate shrinks data at most about 1032 times: a larger claim is false.
            if (m.size / 1032 > m.compressed + 1) bad();
            bytes.resize(static_cast<std::size_t>(m.size));
            z_stream stream{};
            // Negative window bits select raw deflate, as zip members hold it, without zlib's own
            // header and checksum.
            if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) bad();
            // zlib counts in 32 bits: a member beyond 4 GiB goes through in pieces.
            constexpr std::size_t piece = 1U << 30;
            // in and out are totals over all rounds, from which the stream's pointers and room are
            // set afresh each time. A member of 2.5 GiB thus needs at least three rounds, the last
            // offered no more than the 0.5 GiB still unfilled.
            std::size_t in = 0;
            std::size_t out = 0;
            int status = Z_OK;
            while (status == Z_OK) {
                stream.next_in = reinterpret_cast<Bytef*>(compressed.data() + in);
                stream.avail_in = static_cast<uInt>(std::min(piece, compressed.size() - in));
                stream.next_out = reinterpret_cast<Bytef*>(bytes.data() + out);
                stream.avail_out = static_cast<uInt>(std::min(piece, bytes.size() - out));
                const uInt offered_in = stream.avail_in;
                const uInt offered_out = stream.avail_out;
                status = inflate(&stream, Z_NO_FLUSH);
                in += offered_in - stream.avail_in;
                out += offered_out - stream.avail_out;
                // No progress with room on both sides: the data ends short.
                if (status == Z_OK && offered_in == stream.avail_in && offered_out == stream.avail_out) break;
                if (status == Z_BUF_ERROR) break;
            }
            inflateEnd(&stream);
            // The stream must end exactly when bytes is full: a shorter one leaves out below the
            // claimed size, a longer one runs out of room before its end. inflateEnd comes first
            // because bad() throws and would leave zlib's state allocated.
            if (status != Z_STREAM_END || out != bytes.size()) bad();
        } else {
            bad();
        }
        // Holds for both methods; for a stored member it is also what finds compressed and
        // uncompressed lengths that disagree. The CRC-32 covers the uncompressed bytes.
        if (bytes.size() != m.size ||
            crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()) != m.crc)
            bad();
        return bytes;
    }

    // Public because read_npz reports arrays of the wrong kind through it too, with the same
    // message as a broken zip structure.
    [[noreturn]] void bad() const {
        fail_option("'" + path_ + "' is not a matrix archive of these programs (an .npz written by --matrix)");
    }

private:
    struct Member {
        int method = 0;
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        std::uint64_t size = 0;
        std::uint64_t offset = 0;
    };

    // length bytes at offset, which must lie within the file.
    std::string read_at(std::uint64_t offset, std::size_t length) {
        // Compared by subtraction, since offset + length could wrap around; the first test keeps
        // size_ - offset from doing so. In a file of 100 bytes, 20 bytes at 90 are refused because
        // only 10 are left. The constructor must therefore set size_ before its first read.
        if (offset > size_ || length > size_ - offset) bad();
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
            std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0)
            bad();
        std::string bytes(length, '\0');
        if (std::fread(bytes.data(), 1, length, file_.get()) != length) bad();
        return bytes;
    }

    std::string path_;
    File file_;
    std::uint64_t size_ = 0;
    std::map<std::string, Member> members_;
};

struct Npy {
    std::string descr;
    std::vector<std::size_t> shape;
    std::string data;
};

// Looks the keys up as text instead of parsing the dictionary, so quotes and spaces must stand
// just as in the search strings. Fortran order is refused because the values are taken row after
// row.
std::optional<Npy> parse_npy(const std::string& bytes) {
    if (bytes.size() < 10 || bytes.compare(0, 6, "\x93NUMPY") != 0) return std::nullopt;
    const int major = static_cast<unsigned char>(bytes[6]);
    const std::size_t length_width = major == 1 ? 2 : 4;
    const std::size_t header_length = little(bytes, 8, static_cast<int>(length_width));
    // Version 1 gives the header length in 2 bytes, later ones in 4. A version 1 header of 118
    // bytes puts the values at 8 + 2 + 118 = 128.
    const std::size_t data = 8 + length_width + header_length;
    if (data > bytes.size()) return std::nullopt;
    const std::string header = bytes.substr(8 + length_width, header_length);
    if (header.find("'fortran_order': False") == std::string::npos) return std::nullopt;
    Npy npy;
    const std::size_t descr = header.find("'descr': '");
    const std::size_t shape = header.find("'shape': (");
    if (descr == std::string::npos || shape == std::string::npos) return std::nullopt;
    const std::size_t descr_end = header.find('\'', descr + 10);
    if (descr_end == std::string::npos) return std::nullopt;
    npy.descr = header.substr(descr + 10, descr_end - descr - 10);
    // Both search strings are 10 characters long, hence the + 10 here and for descr. "(3, 200)"
    // gives {3, 200} and "(5,)" gives {5}; a minus sign or a letter makes from_chars fail.
    std::size_t at = shape + 10;
    while (at < header.size() && header[at] != ')') {
        if (header[at] == ',' || header[at] == ' ') {
            ++at;
            continue;
        }
        std::size_t value = 0;
        const char* first = header.data() + at;
        const auto [ptr, ec] = std::from_chars(first, header.data() + header.size(), value);
        if (ec != std::errc() || ptr == first) return std::nullopt;
        npy.shape.push_back(value);
        at += static_cast<std::size_t>(ptr - first);
    }
    npy.data = bytes.substr(data);
    return npy;
}

// Assembling each value with little() makes the result independent of the machine's byte order;
// bit_cast requires Bits to be as wide as Value. Values lets the caller fill the matrix's own
// container type.
template <class Value, class Bits, class Values = std::vector<Value>>
Values little_endian_values(const std::string& data) {
    Values values(data.size() / sizeof(Bits));
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = std::bit_cast<Value>(static_cast<Bits>(little(data, i * sizeof(Bits), sizeof(Bits))));
    return values;
}

}  // namespace

SavedMatrix read_npz(const std::string& path) {
    ZipFile zip(path);
    const auto array = [&](const std::string& name, const std::string& descr, std::size_t dimensions) {
        const std::optional<std::string> bytes = zip.member(name + ".npy");
        if (!bytes) zip.bad();
        std::optional<Npy> npy = parse_npy(*bytes);
        if (!npy || npy->shape.size() != dimensions || (descr != "|S" && npy->descr != descr) ||
            (descr == "|S" && !npy->descr.starts_with("|S")))
            zip.bad();
        std::size_t count = 1;
        for (const std::size_t length : npy->shape) count *= length;
        // The 8 serves both "<f8" and "<i8". For "|S" it is replaced by the number in the dtype,
        // 17 for "|S17", and anything after the digits is refused.
        std::size_t width = descr == "<f4" ? 4 : 8;
        if (descr == "|S") {
            const char* first = npy->descr.data() + 2;
            const char* last = npy->descr.data() + npy->descr.size();
            const auto [ptr, ec] = std::from_chars(first, last, width);
            if (ec != std::errc() || ptr != last) zip.bad();
        }
        // A float32 array of 3 x 200 must bring exactly 2400 bytes, so the conversions below
        // neither drop a remainder nor come up short.
        if (npy->data.size() != count * width) zip.bad();
        return std::move(*npy);
    };
    SavedMatrix saved;
    const Npy values = array("values", "<f4", 2);
    saved.matrix.rows = static_cast<int>(values.shape[0]);
    saved.matrix.columns = static_cast<int>(values.shape[1]);
    saved.matrix.values = little_endian_values<float, std::uint32_t, decltype(saved.matrix.values)>(values.data);
    saved.frequency = little_endian_values<double, std::uint64_t>(array("frequency", "<f8", 1).data);
    saved.start = little_endian_values<long long, std::uint64_t>(array("start", "<i8", 1).data);
    saved.end = little_endian_values<long long, std::uint64_t>(array("end", "<i8", 1).data);
    const Npy meta = array("meta", "|S", 1);
    if (meta.shape[0] != 1) zip.bad();
    // NumPy fills a bytes element up with NULs, so the text ends at the first one; without any,
    // find gives npos and substr keeps it all.
    saved.meta = meta.data.substr(0, meta.data.find('\0'));
    // Ties the axes to the matrix: 3 x 200 values need 3 frequencies, 200 starts and 200 ends, so
    // a row or column index of the matrix is valid in its axis too.
    if (saved.frequency.size() != values.shape[0] || saved.start.size() != values.shape[1] ||
        saved.end.size() != values.shape[1])
        zip.bad();
    return saved;
}

}  // namespace dnaspec
