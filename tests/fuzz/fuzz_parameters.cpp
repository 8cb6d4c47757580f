// The whole input is the parameter file. Besides surviving it, the reader
// must agree with a model of the file's rules (whole lines ended by LF, CRLF
// or CR, lines 7 to 9 read as "%d" with 32-bit saturation), and read the gzip
// compression of the same bytes as the plain file.

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "cli/parameter_file.hpp"
#include "base/run_failure.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace dnaspec;

// One reading of a parameter file, by the reader or by the model: the values when ok, else the
// failure text. A failed outcome keeps its default values on both sides, so two failures are equal
// exactly when their messages are.
struct Outcome {
    bool ok = false;
    RunParameters values;
    std::string message;

    bool operator==(const Outcome& o) const {
        return ok == o.ok && message == o.message && values.sequence_buffer_bytes == o.values.sequence_buffer_bytes &&
               values.frequency_points == o.values.frequency_points &&
               values.display_columns == o.values.display_columns;
    }
};

std::string describe(const Outcome& o) {
    if (!o.ok) return "failure: " + o.message;
    return "values " + std::to_string(o.values.sequence_buffer_bytes) + " " +
           std::to_string(o.values.frequency_points) + " " + std::to_string(o.values.display_columns);
}

// Turns only a RunFailure into an outcome; any other exception escapes and stops the fuzzer as a
// finding.
Outcome read_file(const std::filesystem::path& path) {
    Outcome o;
    try {
        o.values = read_run_parameters(path.string());
        o.ok = true;
    } catch (const RunFailure& failure) {
        o.message = fuzz::message_of(failure);
    }
    return o;
}

// "%d" by way of strtoll, clamped to 32 bits.
std::optional<int> model_int(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && fuzz::is_blank(static_cast<unsigned char>(text[at]))) ++at;
    // A second index steps over one sign to look for a digit, while at stays on the sign for
    // strtoll. For " -12x", at is 1, digits is 2 and the result is -12; "+-5" is refused.
    std::size_t digits = at;
    if (digits < text.size() && (text[digits] == '+' || text[digits] == '-')) ++digits;
    if (digits >= text.size() || text[digits] < '0' || text[digits] > '9') return std::nullopt;
    errno = 0;
    const long long value = std::strtoll(text.c_str() + at, nullptr, 10);
    // strtoll itself saturates at the 64-bit limits, so longer numbers clamp here too: 99999999999
    // gives 2147483647.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

Outcome model(const std::uint8_t* data, std::size_t size, const std::string& path) {
    const std::vector<std::string> lines = fuzz::whole_lines(data, size);
    Outcome o;
    int values[3] = {};
    for (int line = 1; line <= 9; ++line) {
        if (static_cast<std::size_t>(line) > lines.size()) {
            o.message = "'" + path + "' ends before line " + std::to_string(line) +
                        ": it needs six free lines, then three integer lines.\n";
            return o;
        }
        if (line < 7) continue;
        const std::optional<int> value = model_int(lines[static_cast<std::size_t>(line - 1)]);
        if (!value) {
            o.message = "Line " + std::to_string(line) + " of '" + path + "' does not begin with an integer.\n";
            return o;
        }
        values[line - 7] = *value;
    }
    o.ok = true;
    o.values = {values[0], values[1], values[2]};
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path plain = fuzz::scratch_dir() / "parameters1.txt";
    fuzz::write_bytes(plain, data, size);
    // Runs for every input, so bytes beginning with 0x1f, which skip the comparison below, still
    // test that the reader fails only with a RunFailure.
    const Outcome read = read_file(plain);

    // Bytes that begin like a gzip header are decompressed, not read as text.
    if (size == 0 || data[0] != 0x1f) {
        const Outcome expected = model(data, size, plain.string());
        FUZZ_CHECK(read == expected, "read " + describe(read) + ", expected " + describe(expected));

        const std::vector<unsigned char> packed = fuzz::gzip_bytes(data, size);
        const std::filesystem::path compressed = fuzz::scratch_dir() / "parameters1.txt.gz";
        fuzz::write_bytes(compressed, packed.data(), packed.size());
        const Outcome unpacked = read_file(compressed);
        // The model runs again because its messages quote the path, which differs for the
        // compressed file.
        const Outcome expected_unpacked = model(data, size, compressed.string());
        FUZZ_CHECK(unpacked == expected_unpacked,
                   "compressed " + describe(unpacked) + ", expected " + describe(expected_unpacked));
    }
    return 0;
}
