// Input: the bytes of a file handed to --from-matrix.
//
// read_npz must either refuse the file with its option failure or give a
// matrix whose arrays agree in shape; what it gives, written again by
// write_npz, must read back the same. read_meta_json must refuse or accept
// any text without crashing, and what it accepts, written again by
// meta_json, must read back to the same provenance.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "base/run_failure.hpp"
#include "fuzz_support.hpp"
#include "outputs/npz_reader.hpp"
#include "outputs/npz_writer.hpp"
#include "outputs/provenance.hpp"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    check_meta(bytes);
    const std::filesystem::path path = fuzz::scratch_dir() / "input.npz";
    write_bytes(path, bytes);
    SavedMatrix saved;
    try {
        saved = read_npz(path);
    } catch (const RunFailure& f) {
        FUZZ_CHECK(std::holds_alternative<failure::Option>(f.failure), "not an option failure: " + fuzz::message_of(f));
        return 0;
    }
    const CombinedMatrix& m = saved.matrix;
    FUZZ_CHECK(m.rows >= 0 && m.columns >= 0 &&
                   m.values.size() == static_cast<std::size_t>(m.rows) * static_cast<std::size_t>(m.columns),
               "the values do not fill rows x columns");
    FUZZ_CHECK(saved.frequency.size() == static_cast<std::size_t>(m.rows) &&
                   saved.start.size() == static_cast<std::size_t>(m.columns) && saved.end.size() == saved.start.size(),
               "the axes do not match the values");
    check_meta(saved.meta);

    // Written again from what was read, the archive reads back the same.
    MatrixAxes axes;
    axes.row_frequency = saved.frequency;
    axes.column_position = saved.start;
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
    FUZZ_CHECK(again.meta == saved.meta.substr(0, saved.meta.find('\0')), "the meta does not read back");
    return 0;
}
