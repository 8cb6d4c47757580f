// Input: the bytes of a file handed to --from-matrix, or (first byte 0xA5)
// a recipe for one: the arrays of a small matrix and, for each member, how it
// is laid out in the zip (stored or deflated, Zip64 fields, data
// descriptors, further extra fields, a header of another form) and which of
// its lengths, sizes or CRC lie; then a few bytes of the built archive
// flipped or cut. Most random bytes are no zip at all, so the recipe is how
// the reader's paths past the directory are reached.
//
// read_npz must either refuse the file with its option failure or give a
// matrix whose arrays agree in shape and whose content holds what its
// contract promises; what it gives, written again by write_npz, must read
// back the same. The shape the check sees is the shape given, and a check
// that throws is what read_npz throws. read_meta_json must refuse or accept
// any text without crashing, and what it accepts, written again by
// meta_json, must read back to the same provenance.

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "base/run_failure.hpp"
#include "fuzz_support.hpp"
#include "outputs/npz_reader.hpp"
#include "outputs/npz_writer.hpp"
#include "outputs/provenance.hpp"
#include "zip_builder.hpp"

namespace {

using namespace dnaspec;

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr, "cannot write the scratch file");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

bool same_values(std::span<const float> a, std::span<const float> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
    return true;
}

void check_meta(const std::string& text) {
    const std::optional<Provenance> meta = read_meta_json(text);
    if (!meta) return;
    const std::optional<Provenance> again = read_meta_json(meta_json(*meta));
    FUZZ_CHECK(again, "meta_json of an accepted meta is refused");
    FUZZ_CHECK(again->program == meta->program && again->record == meta->record && again->region == meta->region &&
                   again->window == meta->window && again->order == meta->order && again->rows == meta->rows &&
                   again->columns == meta->columns && again->step == meta->step && again->command == meta->command,
               "meta_json does not read back to the same provenance");
}

template <class T>
std::string bytes_of(const std::vector<T>& values) {
    std::string out(values.size() * sizeof(T), '\0');
    if (!out.empty()) std::memcpy(out.data(), values.data(), out.size());
    return out;
}

// A value of one of the kinds the checks tell apart, or any bits.
template <class T>
T some_value(FuzzedDataProvider& in) {
    constexpr T kinds[] = {0, 1, 0.25, -1, std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                           -std::numeric_limits<T>::infinity(), std::numeric_limits<T>::max()};
    const auto pick = in.ConsumeIntegralInRange<unsigned>(0, 8);
    if (pick < 8) return kinds[pick];
    return in.ConsumeFloatingPoint<T>();
}

// A .npy file of the array in one of the forms a writer gives, or a header
// that is partly the input's.
std::string npy_member(FuzzedDataProvider& in, std::string descr, std::vector<std::uint64_t> shape,
                       const std::string& data) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0: {
            std::string file = testing::npy_file(descr, shape, data);
            file[6] = static_cast<char>(in.ConsumeIntegralInRange(1, 3));
            if (file[6] != 1) file.insert(10, 2, '\0');  // the 4-byte length of versions 2 and 3
            return file;
        }
        case 1: return testing::npy_with_header(in.ConsumeRandomLengthString(200), data);
        case 2: shape.push_back(in.ConsumeIntegralInRange<std::uint64_t>(0, 3)); break;
        case 3: shape.at(0) = in.ConsumeIntegral<std::uint64_t>(); break;
        case 4: descr = in.PickValueInArray({"<f4", "<f8", "<i8", "|S1", "|S0", ">f4", "<i4"}); break;
        default: break;
    }
    return testing::npy_file(descr, shape, data);
}

// The archive a recipe describes.
std::string archive_of(FuzzedDataProvider& in) {
    const auto rows = in.ConsumeIntegralInRange<std::uint64_t>(0, 6);
    const auto columns = in.ConsumeIntegralInRange<std::uint64_t>(0, 6);
    std::vector<float> values(rows * columns);
    for (float& v : values) v = in.ConsumeBool() ? some_value<float>(in) : 1.5f;
    std::vector<double> frequency(rows);
    for (std::size_t r = 0; r < rows; ++r)
        frequency[r] = in.ConsumeBool() ? some_value<double>(in) : 0.5 * static_cast<double>(r) / 8;
    std::vector<long long> start(columns);
    std::vector<long long> end(columns);
    const long long first = in.ConsumeBool() ? in.ConsumeIntegral<int>() : 100;
    for (std::size_t c = 0; c < columns; ++c) {
        const bool lie = in.ConsumeIntegralInRange(0, 9) == 0;
        start[c] = lie ? in.ConsumeIntegral<long long>() : first + 3 * static_cast<long long>(c);
        end[c] = lie ? in.ConsumeIntegral<long long>() : start[c] + 3;
    }
    Provenance made;
    made.program = "ft_spectrogram";
    made.rows = static_cast<int>(rows);
    made.columns = static_cast<int>(columns);
    std::string meta = in.ConsumeBool() ? meta_json(made) : in.ConsumeRandomLengthString(300);
    if (meta.empty()) meta = "{}";

    std::vector<testing::ZipEntry> entries;
    const auto add = [&](std::string name, std::string file) {
        testing::ZipEntry e;
        e.name = std::move(name);
        e.data = std::move(file);
        const auto layout = in.ConsumeIntegral<std::uint16_t>();
        e.deflate = layout & 1;
        e.zip64 = layout & 2;
        e.descriptor = layout & 4;
        if (layout & 8) e.extra = in.ConsumeRandomLengthString(40);
        if (layout & 16) e.declared_size = in.ConsumeBool() ? e.data.size() + in.ConsumeIntegralInRange(-2, 2)
                                                            : in.ConsumeIntegral<std::uint64_t>();
        if (layout & 32) e.zip64_field_length = in.ConsumeIntegral<std::uint16_t>();
        if (layout & 64) e.extra_length = in.ConsumeIntegral<std::uint16_t>();
        if (layout & 128) e.crc = in.ConsumeIntegral<std::uint32_t>();
        if (layout & 256) e.flags = in.ConsumeIntegral<std::uint16_t>();
        if (layout & 512) e.name = in.ConsumeRandomLengthString(16);
        if (layout & 1024) e.data += in.ConsumeRandomLengthString(64);
        if (!(layout & 2048)) entries.push_back(e);
        if (layout & 4096) entries.push_back(e);
    };
    add("values.npy", npy_member(in, "<f4", {rows, columns}, bytes_of(values)));
    add("frequency.npy", npy_member(in, "<f8", {rows}, bytes_of(frequency)));
    add("start.npy", npy_member(in, "<i8", {columns}, bytes_of(start)));
    add("end.npy", npy_member(in, "<i8", {columns}, bytes_of(end)));
    add("meta.npy", npy_member(in, "|S" + std::to_string(meta.size()), {1}, meta));
    testing::ZipLayout layout;
    layout.zip64_end = in.ConsumeBool();
    if (in.ConsumeIntegralInRange(0, 7) == 0) layout.declared_entries = in.ConsumeIntegral<std::uint64_t>();
    std::string archive = testing::build_zip(entries, layout);
    // A few bytes flipped, or the end cut off.
    for (int flips = in.ConsumeIntegralInRange(0, 3); flips > 0 && !archive.empty(); --flips)
        archive[in.ConsumeIntegralInRange<std::size_t>(0, archive.size() - 1)] ^=
            static_cast<char>(in.ConsumeIntegralInRange(1, 255));
    if (in.ConsumeIntegralInRange(0, 15) == 0) archive.resize(in.ConsumeIntegralInRange<std::size_t>(0, archive.size()));
    return archive;
}

// What read_npz promises of what it accepts.
void check_content(const SavedMatrix& saved) {
    for (const float v : saved.matrix.values) FUZZ_CHECK(!std::isinf(v), "an infinite value is accepted");
    for (std::size_t r = 0; r < saved.frequency.size(); ++r) {
        const double f = saved.frequency[r];
        FUZZ_CHECK(std::isfinite(f) && f >= 0.0 && (r == 0 || f >= saved.frequency[r - 1]),
                   "a frequency that is not finite, non-negative and non-decreasing is accepted");
    }
    constexpr long long largest = std::numeric_limits<int>::max();
    for (std::size_t c = 0; c < saved.start.size(); ++c) {
        FUZZ_CHECK(saved.start[c] <= saved.end[c] && saved.start[c] >= -largest && saved.end[c] <= largest,
                   "a column stretch out of order or beyond 32 bits is accepted");
        FUZZ_CHECK(c == 0 || (saved.start[c] >= saved.start[c - 1] && saved.end[c] >= saved.end[c - 1]),
                   "columns out of order are accepted");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool recipe = size > 0 && data[0] == 0xA5;
    std::string bytes;
    bool refuse_in_check = false;
    if (recipe) {
        in.ConsumeIntegral<std::uint8_t>();
        refuse_in_check = in.ConsumeIntegralInRange(0, 7) == 0;
        bytes = archive_of(in);
    } else {
        bytes.assign(reinterpret_cast<const char*>(data), size);
        check_meta(bytes);
    }
    const std::filesystem::path path = fuzz::scratch_dir() / "input.npz";
    write_bytes(path, bytes);
    SavedMatrix saved;
    std::optional<std::pair<int, int>> seen;
    try {
        saved = read_npz(path, [&](const NpzShape& shape) {
            seen = {shape.rows, shape.columns};
            if (refuse_in_check) fail_option("refused by the check");
        });
    } catch (const RunFailure& f) {
        FUZZ_CHECK(std::holds_alternative<failure::Option>(f.failure), "not an option failure: " + fuzz::message_of(f));
        FUZZ_CHECK(!refuse_in_check || !seen || std::get<failure::Option>(f.failure).text == "refused by the check",
                   "the check's failure is not the one thrown");
        return 0;
    }
    FUZZ_CHECK(!refuse_in_check, "accepted though the check refused");
    const CombinedMatrix& m = saved.matrix;
    FUZZ_CHECK(seen && seen->first == m.rows && seen->second == m.columns, "the check saw another shape");
    FUZZ_CHECK(m.rows >= 0 && m.columns >= 0 &&
                   m.values.size() == static_cast<std::size_t>(m.rows) * static_cast<std::size_t>(m.columns),
               "the values do not fill rows x columns");
    FUZZ_CHECK(saved.frequency.size() == static_cast<std::size_t>(m.rows) &&
                   saved.start.size() == static_cast<std::size_t>(m.columns) && saved.end.size() == saved.start.size(),
               "the axes do not match the values");
    check_content(saved);
    check_meta(saved.meta);

    // Written again from what was read, the archive reads back the same;
    // the record ends where the last column does.
    MatrixAxes axes;
    axes.row_frequency = saved.frequency;
    axes.column_position = saved.start;
    axes.end_position = saved.end.empty() ? 0 : saved.end.back();
    StringSink sink;
    write_npz(sink, m, axes, saved.meta);
    write_bytes(path, sink.bytes());
    const SavedMatrix again = read_npz(path);
    FUZZ_CHECK(again.matrix.rows == m.rows && again.matrix.columns == m.columns && same_values(again.matrix.values, m.values),
               "the values do not read back");
    FUZZ_CHECK(again.start == saved.start, "the starts do not read back");
    FUZZ_CHECK(std::bit_cast<std::uint64_t>(again.frequency.empty() ? 0.0 : again.frequency.front()) ==
                   std::bit_cast<std::uint64_t>(saved.frequency.empty() ? 0.0 : saved.frequency.front()),
               "the frequencies do not read back");
    FUZZ_CHECK(again.meta == saved.meta, "the meta does not read back");
    return 0;
}
