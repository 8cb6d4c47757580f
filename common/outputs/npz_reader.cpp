// An archive is read as input from anyone: its zip structures through
// ZipReader, each array's header as NumPy would read it, every array's size
// declared before any is read and its content checked after.

#include "outputs/npz_reader.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "outputs/npy_header.hpp"
#include "outputs/zip_reader.hpp"

namespace dnaspec {
namespace {

constexpr const char* refusal_text = "' is not a matrix archive of these programs (an .npz written by --matrix)";

// The largest meta read: far beyond any record name and command line a run
// is given, and a bound on what a false one makes this reader hold.
constexpr std::uint64_t largest_meta = std::uint64_t{64} << 20;

// An array member as its header declares it, checked against what the
// archive's directory declares: exactly header and data, nothing more.
struct Declared {
    std::string member;
    NpyHeader header;
    std::uint64_t bytes = 0;  // header and data
};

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

Declared declared(ZipReader& zip, const std::string& name, std::string_view descr, std::size_t dimensions) {
    Declared d{name + ".npy", {}, 0};
    if (!zip.has(d.member)) zip.refuse();
    const std::optional<NpyHeader> header = parse_npy_header(zip.head(d.member, 12 + largest_npy_header));
    if (!header || header->fortran_order || header->shape.size() != dimensions) zip.refuse();
    std::uint64_t width = 0;
    if (descr == "|S") {
        if (!header->descr.starts_with("|S")) zip.refuse();
        const std::string digits = header->descr.substr(2);
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), width);
        if (ec != std::errc() || ptr != digits.data() + digits.size() || width == 0) zip.refuse();
    } else {
        if (header->descr != descr) zip.refuse();
        width = descr == "<f4" ? 4 : 8;
    }
    // Every length a picture's axis or row counts fits an int.
    std::uint64_t data = width;
    for (const std::uint64_t length : header->shape) {
        if (length > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ||
            (length != 0 && data > std::numeric_limits<std::uint64_t>::max() / length))
            zip.refuse();
        data *= length;
    }
    d.header = *header;
    d.bytes = header->data_offset + data;
    if (d.bytes < data || zip.declared_size(d.member) != d.bytes) zip.refuse();
    return d;
}

// The values of a declared array, read whole.
template <class Value, class Bits, class Values = std::vector<Value>>
Values values_of(ZipReader& zip, const Declared& d) {
    const std::string bytes = zip.whole(d.member, d.bytes);
    const std::size_t first = d.header.data_offset;
    Values values((bytes.size() - first) / sizeof(Bits));
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = std::bit_cast<Value>(static_cast<Bits>(little(bytes, first + i * sizeof(Bits), sizeof(Bits))));
    return values;
}

// Whether the arrays say what a run's do: values finite or no data (NaN);
// frequencies finite, from 0 and never decreasing (the track finds its row by
// them); every column's stretch ordered, in the order of the record, and
// within the 32-bit positions an axis counts.
bool plausible_content(const SavedMatrix& saved) {
    for (const float value : saved.matrix.values)
        if (std::isinf(value)) return false;
    for (std::size_t r = 0; r < saved.frequency.size(); ++r) {
        const double f = saved.frequency[r];
        if (!std::isfinite(f) || f < 0.0 || (r > 0 && f < saved.frequency[r - 1])) return false;
    }
    constexpr long long largest = std::numeric_limits<int>::max();
    for (std::size_t c = 0; c < saved.start.size(); ++c) {
        if (saved.start[c] < -largest || saved.end[c] > largest || saved.end[c] < saved.start[c]) return false;
        if (c > 0 && (saved.start[c] < saved.start[c - 1] || saved.end[c] < saved.end[c - 1])) return false;
    }
    return saved.start.empty() || saved.end.back() - saved.start.front() <= largest;
}

}  // namespace

SavedMatrix read_npz(const std::string& path, const std::function<void(const NpzShape&)>& check) {
    ZipReader zip(path, "'" + path + refusal_text);
    const Declared values = declared(zip, "values", "<f4", 2);
    const Declared frequency = declared(zip, "frequency", "<f8", 1);
    const Declared start = declared(zip, "start", "<i8", 1);
    const Declared end = declared(zip, "end", "<i8", 1);
    const Declared meta = declared(zip, "meta", "|S", 1);
    const std::uint64_t rows = values.header.shape[0];
    const std::uint64_t columns = values.header.shape[1];
    if (frequency.header.shape[0] != rows || start.header.shape[0] != columns || end.header.shape[0] != columns ||
        meta.header.shape[0] != 1 || meta.bytes > largest_meta)
        zip.refuse();

    SavedMatrix saved;
    saved.meta = zip.whole(meta.member, meta.bytes).substr(meta.header.data_offset);
    saved.meta.resize(std::min(saved.meta.size(), saved.meta.find('\0')));
    saved.matrix.rows = static_cast<int>(rows);
    saved.matrix.columns = static_cast<int>(columns);
    // The caller refuses what it cannot paint before the values are read.
    if (check) check(NpzShape{saved.meta, saved.matrix.rows, saved.matrix.columns});
    saved.matrix.values = values_of<float, std::uint32_t, decltype(saved.matrix.values)>(zip, values);
    saved.frequency = values_of<double, std::uint64_t>(zip, frequency);
    saved.start = values_of<long long, std::uint64_t>(zip, start);
    saved.end = values_of<long long, std::uint64_t>(zip, end);
    if (!plausible_content(saved)) zip.refuse();
    return saved;
}

long long end_position(const SavedMatrix& saved) {
    long long end = saved.start.empty() ? 0 : saved.start.front();
    for (std::size_t c = 0; c < saved.start.size(); ++c)
        if (saved.start[c] < saved.end[c]) end = std::max(end, saved.end[c]);
    return end;
}

}  // namespace dnaspec
