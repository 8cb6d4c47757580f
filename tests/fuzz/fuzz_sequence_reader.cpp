// Input: the sequence file's bytes, then (at the end, as FuzzedDataProvider
// takes integers from the back) the buffer capacity (0..512), the entry
// (1..6) and a mode byte: bit 0 stores the bytes gzip-compressed, bit 1 then
// cuts the compressed stream short, bit 2 flips one byte inside it.
//
// Every read must stay within the buffer (it is allocated to the exact
// capacity), store only codes 1 to 4 and leave the rest untouched. When the
// file is intact its result must match a model of the record rules: pieces of
// at most 159 bytes, '>' opening a record, the leading A/C/G/T run of each
// other piece's first word, and a record too long for the buffer failing.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/run_failure.hpp"
#include "common/sequence_reader.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

using namespace dnaspec;

constexpr NucleotideCode untouched = 0xEE;

NucleotideCode model_code(unsigned char c) {
    switch (c) {
        case 'A': case 'a': return 1;
        case 'C': case 'c': return 2;
        case 'G': case 'g': return 3;
        case 'T': case 't': return 4;
        default: return 0;
    }
}

// The codes of record `entry`, however many there are.
std::vector<NucleotideCode> model_record(const std::vector<std::uint8_t>& text, int entry) {
    const std::vector<std::string> pieces = fuzz::line_pieces(text.data(), text.size());
    std::size_t next = 0;
    for (int headers = 0; headers < entry;) {
        if (next == pieces.size()) return {};
        if (pieces[next++].starts_with('>')) ++headers;
    }
    std::vector<NucleotideCode> codes;
    for (; next < pieces.size() && !pieces[next].starts_with('>'); ++next) {
        const std::string& piece = pieces[next];
        std::size_t at = 0;
        while (at < piece.size() && fuzz::is_blank(static_cast<unsigned char>(piece[at]))) ++at;
        for (; at < piece.size() && model_code(static_cast<unsigned char>(piece[at])) != 0; ++at)
            codes.push_back(model_code(static_cast<unsigned char>(piece[at])));
    }
    return codes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const auto mode = provider.ConsumeIntegral<std::uint8_t>();
    const int entry = provider.ConsumeIntegralInRange<int>(1, 6);
    const auto capacity = provider.ConsumeIntegralInRange<std::size_t>(0, 512);
    const std::vector<std::uint8_t> text = provider.ConsumeRemainingBytes<std::uint8_t>();

    const bool compressed = (mode & 1) != 0;
    std::vector<std::uint8_t> file = compressed ? fuzz::gzip_bytes(text.data(), text.size()) : text;
    const bool truncated = compressed && (mode & 2) != 0;
    if (truncated) file.resize(file.size() / 2);
    const bool flipped = compressed && (mode & 4) != 0 && file.size() > 10;
    if (flipped) file[10 + (mode >> 3) % (file.size() - 10)] ^= 0x5A;  // beyond the 10-byte header
    const std::filesystem::path path = fuzz::scratch_dir() / "sequence.fa";
    fuzz::write_bytes(path, file.data(), file.size());

    // Exactly the capacity, so a store past its end is a heap overflow.
    const std::unique_ptr<NucleotideCode[]> buffer(new NucleotideCode[capacity]);
    std::fill_n(buffer.get(), capacity, untouched);
    int stored = -1;
    std::string failure;
    try {
        stored = read_sequence(path.string(), std::span<NucleotideCode>(buffer.get(), capacity), entry);
    } catch (const RunFailure& f) {
        failure = f.what();
    }

    if (failure.empty()) {
        FUZZ_CHECK(stored >= 0 && static_cast<std::size_t>(stored) <= capacity,
                   "stored " + std::to_string(stored) + " of capacity " + std::to_string(capacity));
        for (std::size_t i = 0; i < capacity; ++i) {
            const NucleotideCode c = buffer[i];
            if (i < static_cast<std::size_t>(stored))
                FUZZ_CHECK(c >= 1 && c <= 4, "code " + std::to_string(c) + " at " + std::to_string(i));
            else
                FUZZ_CHECK(c == untouched, "position " + std::to_string(i) + " beyond the record was written");
        }
    }

    // An intact file must be read exactly as the model reads it; bytes that
    // begin like a gzip header are decompressed rather than read as text.
    const bool intact = compressed ? !truncated && !flipped : text.empty() || text[0] != 0x1f;
    if (intact) {
        const std::vector<NucleotideCode> expected = model_record(text, entry);
        if (expected.size() > capacity) {
            FUZZ_CHECK(failure == "The record holds more than " + std::to_string(capacity) +
                                      " bases: raise sequence_buffer_bytes (line 7 of 'parameters1.txt').\n",
                       "a record of " + std::to_string(expected.size()) + " bases gave '" + failure + "'");
        } else {
            FUZZ_CHECK(failure.empty(), "an intact file failed: " + failure);
            FUZZ_CHECK(static_cast<std::size_t>(stored) == expected.size(),
                       "stored " + std::to_string(stored) + ", expected " + std::to_string(expected.size()));
            FUZZ_CHECK(std::equal(expected.begin(), expected.end(), buffer.get()), "codes differ from the model");
        }
    } else if (!failure.empty()) {
        // A damaged file may be read in part; if it fails, it fails as a read
        // error or a record too long, never as something else.
        FUZZ_CHECK(failure == "Read error on '" + path.string() + "'.\n" || failure.starts_with("The record holds more than "),
                   "unexpected failure: " + failure);
    }
    return 0;
}
