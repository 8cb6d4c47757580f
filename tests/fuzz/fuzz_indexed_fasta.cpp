// Input, from the back (FuzzedDataProvider takes integers from there): a mode
// byte, a stretch's start and length, a byte's position and value for
// damage; then from the front the FASTA text, the .fai's bytes and the
// .gzi's bytes.
//
// Mode bit 0 stores the text bgzip-compressed, in blocks of a size the high
// bits choose, so that a small text spans several blocks. Bits 1-2 choose the
// .fai: the fuzzer's bytes, or the one htslib builds for the text (bit 1)
// with one byte changed (bit 2). Bits 3-4 do the same for the .gzi.
//
// Whatever the index, reading through it must not crash, must fail only as
// an index may (a mismatch, a record missing or not named, a read or open
// error) and on one line. Where the text's sequence lines hold only letters
// (and CR only before LF), its names are read alike and are unique, a whole record
// read by its name must be the record the scanning reader reads, whatever
// damage the index passed its checks with; with the index htslib built, left
// whole, every record by number, whole and in the stretch, must be the
// scan's and must be read.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <htslib/bgzf.h>
#include <htslib/faidx.h>
#include <htslib/hts_log.h>

#include "base/run_failure.hpp"
#include "fuzz_support.hpp"
#include "input/indexed_fasta.hpp"
#include "input/record_reader.hpp"

namespace {

using namespace dnaspec;

bool allowed(const Failure& failure) {
    return std::holds_alternative<failure::IndexMismatch>(failure) ||
           std::holds_alternative<failure::RecordMissing>(failure) ||
           std::holds_alternative<failure::NoRecordNamed>(failure) ||
           std::holds_alternative<failure::SequenceRead>(failure) ||
           std::holds_alternative<failure::SequenceOpen>(failure);
}

// Runs body; a failure must be one an index may give, on one line.
template <class Body>
bool succeeds(Body body) {
    try {
        body();
        return true;
    } catch (const RunFailure& f) {
        const std::string text = fuzz::message_of(f);
        FUZZ_CHECK(allowed(f.failure), "unexpected failure: " + text);
        FUZZ_CHECK(!text.empty() && text.find('\n') == text.size() - 1, "not one line: " + text);
        return false;
    }
}

std::string bytes_of(const std::filesystem::path& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return {};
    std::string bytes;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.append(buffer, n);
    std::fclose(in);
    return bytes;
}

void write_bgzip(const std::string& path, const std::string& text, std::size_t block) {
    BGZF* out = bgzf_open(path.c_str(), "w");
    if (out == nullptr) std::abort();
    for (std::size_t at = 0; at < text.size(); at += block) {
        const std::size_t n = std::min(block, text.size() - at);
        if (bgzf_write(out, text.data() + at, n) != static_cast<ssize_t>(n) || bgzf_flush(out) != 0) std::abort();
    }
    if (bgzf_close(out) != 0) std::abort();
}

bool is_word_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Sequence lines (those not opening with '>') of letters only, no CR but
// before LF, headers whose names htslib reads as the scan does, so that the
// index's lines and names are the scan's (htslib reads a lone CR as part of
// a line, the scan as its end).
bool letters_only(const std::string& text) {
    for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1))
        if (at + 1 == text.size() || text[at + 1] != '\n') return false;
    // htslib measures lines in bytes, so a file whose lines end some in LF and
    // some in CR LF can be indexed with a width its lines do not all have:
    // such an index does not describe the file, and refusing it is right.
    bool lf_alone = false;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        lf_alone = lf_alone || at == 0 || text[at - 1] != '\r';
    if (lf_alone && text.find('\r') != std::string::npos) return false;
    // htslib takes a record's line width from its first line: a record whose
    // first line is blank and whose bases follow is indexed with lines of no
    // bases, an index that cannot place them, and refusing it is right.
    bool first_line = false;
    bool blank_first = false;
    for (const std::string& line :
         fuzz::whole_lines(reinterpret_cast<const unsigned char*>(text.data()), text.size())) {
        // htslib ends a name at a NUL and takes no blank after '>' for the name's start.
        if (line.starts_with('>') &&
            (line.find('\0') != std::string::npos || (line.size() > 1 && is_word_blank(line[1]))))
            return false;
        if (line.starts_with('>')) {
            first_line = true;
            blank_first = false;
            continue;
        }
        if (first_line) blank_first = line.empty();
        first_line = false;
        if (blank_first && !line.empty()) return false;
        for (const char c : line)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

std::vector<SequenceRecord> scanned(const std::string& path) {
    std::vector<SequenceRecord> records;
    try {
        RecordReader reader(path);
        for (SequenceRecord record; reader.next(record, 1u << 20);) records.push_back(record);
    } catch (const RunFailure&) {
        records.clear();
    }
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool silenced = (hts_set_log_level(HTS_LOG_OFF), true);
    (void)silenced;
    FuzzedDataProvider provider(data, size);
    const auto mode = provider.ConsumeIntegral<std::uint8_t>();
    const auto stretch_start = provider.ConsumeIntegralInRange<long long>(0, 400);
    const auto stretch_length = provider.ConsumeIntegralInRange<long long>(0, 200);
    const auto damage_at = provider.ConsumeIntegral<std::uint16_t>();
    const auto damage_value = provider.ConsumeIntegral<std::uint8_t>();
    const std::string text = provider.ConsumeRandomLengthString(4096);
    const std::string given_fai = provider.ConsumeRandomLengthString(1024);
    const std::string given_gzi = provider.ConsumeRemainingBytesAsString();

    const bool compressed = (mode & 1) != 0;
    const std::string path = (fuzz::scratch_dir() / (compressed ? "genome.fa.gz" : "genome.fa")).string();
    std::filesystem::remove(path + ".fai");
    std::filesystem::remove(path + ".gzi");
    if (compressed)
        write_bgzip(path, text, 16 + (mode >> 5) * 40);
    else
        fuzz::write_bytes(path, text.data(), text.size());
    const bool built = fai_build(path.c_str()) == 0;

    const auto choose = [&](const std::string& index, const std::string& given, int bits) {
        std::string bytes = given;
        if (built && (bits & 1) != 0) {
            bytes = bytes_of(index);
            if ((bits & 2) != 0 && !bytes.empty())
                bytes[damage_at % bytes.size()] ^= static_cast<char>(damage_value | 1);
        }
        fuzz::write_bytes(index, bytes.data(), bytes.size());
        return built && (bits & 3) == 1;  // whether the index is htslib's, left whole
    };
    const bool whole_fai = choose(path + ".fai", given_fai, (mode >> 1) & 3);
    const bool whole_gzi = !compressed || choose(path + ".gzi", given_gzi, (mode >> 3) & 3);
    const bool intact = whole_fai && whole_gzi;

    const std::vector<SequenceRecord> records = scanned(path);
    std::map<std::string, int> names;
    for (const SequenceRecord& record : records) ++names[record.name];
    bool unique = true;
    for (const auto& [name, count] : names) unique = unique && count == 1;
    const bool comparable = !records.empty() && letters_only(text) && unique;

    std::unique_ptr<IndexedFasta> fasta;
    const bool opened = succeeds([&] { fasta = std::make_unique<IndexedFasta>(open_indexed_fasta(path)); });
    FUZZ_CHECK(opened || !(intact && comparable), "htslib's own index of a plain text was refused");
    if (!opened) return 0;

    // Every record by name: where the index serves it whole, it is the scan's.
    for (const SequenceRecord& expected : records) {
        std::vector<NucleotideCode> bases;
        const bool read = succeeds([&] {
            const IndexedRecord record = indexed_record(*fasta, expected.name);
            bases = fetch_indexed_bases(*fasta, record, 0, record.length);
        });
        if (comparable) {
            FUZZ_CHECK(!read || bases == expected.bases, "record '" + expected.name + "' read otherwise than scanned");
            FUZZ_CHECK(read || !intact, "record '" + expected.name + "' refused through htslib's own index");
        }
    }

    // Every record by number, whole and in the stretch, and one past the last.
    for (long long entry = 1; entry <= static_cast<long long>(records.size()) + 1; ++entry) {
        IndexedRecord record;
        std::vector<NucleotideCode> whole, part;
        const bool read = succeeds([&] {
            record = indexed_record(*fasta, entry);
            whole = fetch_indexed_bases(*fasta, record, 0, record.length);
            part = fetch_indexed_bases(*fasta, record, stretch_start, stretch_start + stretch_length);
        });
        if (!(intact && comparable)) continue;
        if (entry > static_cast<long long>(records.size())) {
            FUZZ_CHECK(!read, "a record past the last one");
            continue;
        }
        const SequenceRecord& expected = records[static_cast<std::size_t>(entry - 1)];
        FUZZ_CHECK(read, "record " + std::to_string(entry) + " refused through htslib's own index");
        FUZZ_CHECK(record.name == expected.name && whole == expected.bases,
                   "record " + std::to_string(entry) + " read otherwise than scanned");
        const auto size = static_cast<long long>(expected.bases.size());
        const long long begin = std::min(stretch_start, size);
        const long long end = std::min(stretch_start + stretch_length, size);
        FUZZ_CHECK(part == std::vector<NucleotideCode>(expected.bases.begin() + begin,
                                                       expected.bases.begin() + std::max(begin, end)),
                   "a stretch of record " + std::to_string(entry) + " read otherwise than scanned");
    }
    succeeds([&] { indexed_records(*fasta); });
    return 0;
}
