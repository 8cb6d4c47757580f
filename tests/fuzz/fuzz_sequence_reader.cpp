// Input: the sequence file's bytes, then (at the end, as FuzzedDataProvider
// takes integers from the back) the capacity (0..512), the entry (1..6) and a
// mode byte: bit 0 stores the bytes gzip-compressed, bit 1 then cuts the
// compressed stream short, bit 2 flips one byte inside it; the high bits pick
// the byte flipped and the width of a re-wrapped copy.
//
// Every record read must hold only codes 0 to 4 and no more positions than
// the capacity. When the file is intact the records must match a model of the
// reading rules (whole lines, '>' opening a record named by the header's first
// word, every letter of a sequence line's first word one position), a record
// too long for the capacity must fail, read_record and read_named_record must
// choose as the model does, and the same records written again with lines of
// another width must read back to the same codes.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "input/record_reader.hpp"
#include "base/run_failure.hpp"
#include "input/chosen_record.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace dnaspec;

struct Model {
    std::vector<SequenceRecord> records;
};

bool is_word_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

NucleotideCode model_code(char c) {
    switch (c) {
        case 'A':
        case 'a': return 1;
        case 'C':
        case 'c': return 2;
        case 'G':
        case 'g': return 3;
        case 'T':
        case 't': return 4;
        default: return 0;
    }
}

Model model_of(const std::vector<std::uint8_t>& text) {
    Model model;
    for (const std::string& line : fuzz::whole_lines(text.data(), text.size())) {
        if (line.starts_with('>')) {
            std::size_t begin = 1;
            while (begin < line.size() && is_word_blank(line[begin])) ++begin;
            std::size_t end = begin;
            while (end < line.size() && !is_word_blank(line[end])) ++end;
            model.records.push_back({line.substr(begin, end - begin), {}});
            continue;
        }
        if (model.records.empty()) continue;
        std::size_t at = 0;
        while (at < line.size() && is_word_blank(line[at])) ++at;
        for (; at < line.size() && is_letter(line[at]); ++at)
            model.records.back().bases.push_back(model_code(line[at]));
    }
    return model;
}

// Every record through one reader, up to the first failure (its text).
struct Read {
    std::vector<SequenceRecord> records;
    std::string failure;
};

Read read_all(const std::string& path, std::size_t capacity) {
    Read read;
    try {
        RecordReader reader(path);
        for (SequenceRecord record; reader.next(record, capacity);) {
            read.records.push_back(record);
            FUZZ_CHECK(reader.records_read() == static_cast<long long>(read.records.size()), "records counted wrongly");
        }
    } catch (const RunFailure& f) {
        read.failure = fuzz::message_of(f);
    }
    return read;
}

std::string too_long_text(std::size_t capacity) {
    return "The record holds more than " + std::to_string(capacity) +
           " bases: raise sequence_buffer_bytes (line 7 of 'parameters1.txt').\n";
}

bool same(const SequenceRecord& a, const SequenceRecord& b) { return a.name == b.name && a.bases == b.bases; }

// The records again as text: 0 written as N, lines of width letters.
std::string rewrapped(const std::vector<SequenceRecord>& records, std::size_t width) {
    std::string text;
    for (const SequenceRecord& record : records) {
        // A word after the name is no part of it; after an empty name it would be the name.
        text += ">" + record.name + (record.name.empty() ? "\r\n" : " again\r\n");
        for (std::size_t at = 0; at < record.bases.size(); at += width) {
            for (std::size_t i = at; i < record.bases.size() && i < at + width; ++i) text += "NACGT"[record.bases[i]];
            text += '\n';
        }
    }
    return text;
}

void check_choices(const std::string& path, const Model& model, long long entry, std::size_t capacity) {
    const std::size_t index = static_cast<std::size_t>(entry - 1);
    std::string failure;
    SequenceRecord chosen;
    try {
        chosen = read_record(path, entry, capacity);
    } catch (const RunFailure& f) {
        failure = fuzz::message_of(f);
    }
    if (index >= model.records.size()) {
        const std::size_t n = model.records.size();
        FUZZ_CHECK(failure == "Record " + std::to_string(entry) + " not found: '" + path + "' holds " +
                                  std::to_string(n) + (n == 1 ? " record.\n" : " records.\n"),
                   "a missing record gave '" + failure + "'");
        return;
    }
    const SequenceRecord& expected = model.records[index];
    if (expected.bases.size() > capacity) {
        FUZZ_CHECK(failure == too_long_text(capacity), "a chosen record too long gave '" + failure + "'");
    } else {
        FUZZ_CHECK(failure.empty() && same(chosen, expected), "read_record chose differently: " + failure);
    }

    // By name: the first record of that name, which may stand before entry.
    std::size_t first = 0;
    while (model.records[first].name != expected.name) ++first;
    failure.clear();
    try {
        chosen = read_named_record(path, expected.name, capacity);
    } catch (const RunFailure& f) {
        failure = fuzz::message_of(f);
    }
    if (model.records[first].bases.size() > capacity)
        FUZZ_CHECK(failure == too_long_text(capacity), "a named record too long gave '" + failure + "'");
    else
        FUZZ_CHECK(failure.empty() && same(chosen, model.records[first]),
                   "read_named_record chose differently: " + failure);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const auto mode = provider.ConsumeIntegral<std::uint8_t>();
    const long long entry = provider.ConsumeIntegralInRange<int>(1, 6);
    const auto capacity = provider.ConsumeIntegralInRange<std::size_t>(0, 512);
    const std::vector<std::uint8_t> text = provider.ConsumeRemainingBytes<std::uint8_t>();

    const bool compressed = (mode & 1) != 0;
    std::vector<std::uint8_t> file = compressed ? fuzz::gzip_bytes(text.data(), text.size()) : text;
    const bool truncated = compressed && (mode & 2) != 0;
    if (truncated) file.resize(file.size() / 2);
    const bool flipped = compressed && (mode & 4) != 0 && file.size() > 10;
    if (flipped) file[10 + (mode >> 3) % (file.size() - 10)] ^= 0x5A;  // beyond the 10-byte header
    const std::string path = (fuzz::scratch_dir() / "sequence.fa").string();
    fuzz::write_bytes(path, file.data(), file.size());

    const Read read = read_all(path, capacity);
    for (const SequenceRecord& record : read.records) {
        FUZZ_CHECK(record.bases.size() <= capacity, "a record of " + std::to_string(record.bases.size()) +
                                                        " positions beyond capacity " + std::to_string(capacity));
        for (NucleotideCode c : record.bases) FUZZ_CHECK(c <= 4, "code " + std::to_string(c));
    }

    // An intact file must be read exactly as the model reads it; bytes that
    // begin like a gzip header are decompressed rather than read as text.
    const bool intact = compressed ? !truncated && !flipped : text.empty() || text[0] != 0x1f;
    if (!intact) {
        // A damaged file may be read in part; if it fails, it fails as a read
        // error or a record too long, never as something else.
        FUZZ_CHECK(read.failure.empty() || read.failure == "Read error on '" + path + "'.\n" ||
                       read.failure == too_long_text(capacity),
                   "unexpected failure: " + read.failure);
        return 0;
    }
    const Model model = model_of(text);
    std::size_t fitting = 0;
    while (fitting < model.records.size() && model.records[fitting].bases.size() <= capacity) ++fitting;
    FUZZ_CHECK(read.records.size() == fitting,
               "read " + std::to_string(read.records.size()) + " records, expected " + std::to_string(fitting));
    for (std::size_t i = 0; i < fitting; ++i)
        FUZZ_CHECK(same(read.records[i], model.records[i]),
                   "record " + std::to_string(i + 1) + " differs from the model");
    FUZZ_CHECK(read.failure == (fitting < model.records.size() ? too_long_text(capacity) : ""),
               "after " + std::to_string(fitting) + " records: '" + read.failure + "'");

    check_choices(path, model, entry, capacity);

    const std::string again = rewrapped(model.records, 1 + (mode >> 3) % 80);
    const std::string again_path = (fuzz::scratch_dir() / "rewrapped.fa").string();
    fuzz::write_bytes(again_path, again.data(), again.size());
    const Read reread = read_all(again_path, 1u << 20);
    FUZZ_CHECK(reread.failure.empty() && reread.records.size() == model.records.size(),
               "the re-wrapped copy read differently: " + reread.failure);
    for (std::size_t i = 0; i < model.records.size(); ++i)
        FUZZ_CHECK(same(reread.records[i], model.records[i]),
                   "re-wrapped record " + std::to_string(i + 1) + " differs");
    return 0;
}
