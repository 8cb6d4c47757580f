// An indexed FASTA opened, its records found and their bases read: the
// index's own parsing is fasta_index.cpp, the reads at its offsets
// indexed_fasta_bytes.cpp, the checks of what lies between its records
// index_checks.cpp; the checks of the lines a stretch spans are made here,
// as its bases are read.

#include "input/indexed_fasta.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

#include <htslib/bgzf.h>
#include <htslib/hts.h>

#include "base/run_failure.hpp"
#include "input/base_letters.hpp"
#include "input/fasta_index.hpp"
#include "input/index_checks.hpp"
#include "input/indexed_fasta_bytes.hpp"

namespace dnaspec {

using fai::block_capacity;
using fai::each_record;
using fai::fai_mismatch;
using fai::FaiLine;
using fai::headers_before;
using fai::headers_between;
using fai::is_line_end;
using fai::listed_record;
using fai::mismatch;
using fai::Stream;

namespace {

bool is_regular_file(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// gzip's magic number opens every bgzip file.
bool is_compressed(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char magic[2] = {};
    return file.read(magic, sizeof magic) && magic[0] == '\x1f' && magic[1] == '\x8b';
}

std::string read_whole(const std::string& path, const std::string& fasta) {
    std::ifstream file(path, std::ios::binary);
    if (!file) fail(failure::SequenceOpen{fasta});
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) fail(failure::SequenceRead{fasta});
    return text;
}

// The modification time of path, to the nanosecond.
std::pair<long long, long long> modified(const std::string& path, const std::string& fasta) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) fail(failure::SequenceOpen{fasta});
    return {status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

// The codes of a run of a line's bases into out (which has scan_slack bytes
// of room beyond the run's codes); false where the run holds a line end.
bool translate_run(std::string_view run, NucleotideCode* out) {
    const char* const first = run.data();
    const char* const last = first + run.size();
    for (const char* at = first; at < last;) {
        const char* stop = translate_letters(at, last, out + (at - first));
        if (stop == last) break;
        if (is_line_end(static_cast<unsigned char>(*stop))) return false;
        out[stop - first] = 0;
        at = stop + 1;
    }
    return true;
}

}  // namespace

bool has_fasta_index(const std::string& path) {
    return is_regular_file(path) && is_regular_file(path + ".fai") &&
           (!is_compressed(path) || is_regular_file(path + ".gzi"));
}

IndexedFasta open_indexed_fasta(const std::string& path) {
    if (!has_fasta_index(path)) fail(failure::SequenceOpen{path});
    fai::silence_htslib();
    IndexedFasta fasta{path, std::unique_ptr<IndexedFastaState, IndexedFastaStateDeleter>(new IndexedFastaState)};
    IndexedFastaState& state = *fasta.state;
    state.fai_path = path + ".fai";
    fai::FaiIndex index = fai::parse_fai(read_whole(state.fai_path, path), state.fai_path, path);
    state.lines = std::move(index.lines);
    state.by_name = std::move(index.by_name);
    const auto fasta_modified = modified(path, path);
    if (modified(state.fai_path, path) < fasta_modified) fai_mismatch(fasta, failure::IndexFault::older);
    long long limit = 0;
    if (is_compressed(path)) {
        state.gzi_path = path + ".gzi";
        if (modified(state.gzi_path, path) < fasta_modified)
            mismatch(fasta, state.gzi_path, failure::IndexFault::older);
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) fail(failure::SequenceOpen{path});
        state.blocks = fai::parse_gzi(read_whole(state.gzi_path, path), status.st_size, state.gzi_path, path);
        state.bgzf.reset(bgzf_open(path.c_str(), "r"));
        if (!state.bgzf) fail(failure::SequenceOpen{path});
        if (bgzf_compression(state.bgzf.get()) != htsCompression::bgzf)
            mismatch(fasta, state.gzi_path, failure::IndexFault::not_bgzip);
        limit = state.blocks.back().uncompressed + block_capacity;
    } else {
        state.file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (state.file.fd < 0 || ::fstat(state.file.fd, &status) != 0) fail(failure::SequenceOpen{path});
        limit = status.st_size;
    }
    for (std::size_t i = 0; i < state.lines.size(); ++i)
        if (state.lines[i].end > limit)
            fai_mismatch(fasta, failure::IndexFault::beyond_file, static_cast<long long>(i + 1), state.lines[i].name);
    return fasta;
}

IndexedRecord indexed_record(const IndexedFasta& fasta, long long entry) {
    std::optional<IndexedRecord> found;
    long long records = 0;
    each_record(fasta, [&](long long number, IndexedRecord record, bool left_out) {
        records = number;
        if (number != entry) return false;
        if (left_out) fai_mismatch(fasta, failure::IndexFault::left_out, number, record.name);
        found = std::move(record);
        return true;
    });
    if (!found) fail(failure::RecordMissing{fasta.path, entry, records});
    return *found;
}

std::vector<IndexedRecord> indexed_records(const IndexedFasta& fasta) {
    std::vector<IndexedRecord> records;
    each_record(fasta, [&](long long number, IndexedRecord record, bool left_out) {
        if (left_out) fai_mismatch(fasta, failure::IndexFault::left_out, number, record.name);
        records.push_back(std::move(record));
        return false;
    });
    return records;
}

IndexedRecord indexed_record(const IndexedFasta& fasta, const std::string& name) {
    const IndexedFastaState& state = *fasta.state;
    if (const auto listed = state.by_name.find(name); listed != state.by_name.end()) {
        headers_before(fasta, listed->second);
        return listed_record(state, listed->second);
    }
    // A record without bases is in no index; its header is found between those listed.
    std::optional<IndexedRecord> found;
    each_record(fasta, [&](long long, IndexedRecord record, bool) {
        if (record.name != name) return false;
        found = std::move(record);
        return true;
    });
    if (!found) fail(failure::NoRecordNamed{name, fasta.path});
    return *found;
}

std::vector<NucleotideCode> fetch_indexed_bases(const IndexedFasta& fasta, const IndexedRecord& record, long long begin,
                                                long long end) {
    begin = std::max(begin, 0LL);
    end = std::min(end, record.length);
    if (record.listed == not_listed || end <= begin) return {};
    const FaiLine& line = fasta.state->lines.at(record.listed);
    const long long width = line.line_bases;
    const long long ending = line.line_bytes - width;
    const long long first = begin / width;
    const long long last = (end - 1) / width;
    const long long last_of_record = (line.length - 1) / width;
    const auto bases_of = [&](long long l) { return l == last_of_record ? line.length - l * width : width; };
    const auto line_byte = [&](long long l) { return line.offset + l * line.line_bytes; };
    const auto wrong_line = [&] { fai_mismatch(fasta, failure::IndexFault::line_length, 0, line.name); };
    // The line end of line l, next in stream. The record's last line may end
    // in either line end, or end the file: what follows has an offset of its own.
    const auto check_line_end = [&](Stream& stream, long long l) {
        const int c = stream.next();
        if (l == last_of_record) {
            if (c >= 0 && c != '\n' && (c != '\r' || stream.next() != '\n')) wrong_line();
        } else if ((ending == 2 && (c != '\r' || stream.next() != '\n')) || (ending == 1 && c != '\n')) {
            wrong_line();
        }
    };
    const auto line_end_bytes = [&](long long l) { return l == last_of_record ? 2 : ending; };

    // The stretch's first and last lines are read whole, to check their
    // lengths, unless the part outside the stretch is long (an unwrapped
    // record): then only the line ends around them are read.
    constexpr long long cheap = 1 << 16;
    const long long from = begin - first * width <= cheap ? first * width : begin;
    const long long to = last * width + bases_of(last) - end <= cheap ? last * width + bases_of(last) : end;
    const long long start_byte =
        from == first * width ? line_byte(first) - 1 : line_byte(first) + (from - first * width);
    const long long stop_byte = to == last * width + bases_of(last)
                                    ? line_byte(last) + bases_of(last) + line_end_bytes(last)
                                    : line_byte(last) + (to - last * width);
    if (from != first * width) {
        Stream before(fasta, line_byte(first) - 1, line_byte(first));
        if (before.next() != '\n') wrong_line();
    }
    Stream stream(fasta, start_byte, stop_byte);
    if (from == first * width && stream.next() != '\n') {
        if (first == 0) fai_mismatch(fasta, failure::IndexFault::header, 0, line.name);
        wrong_line();
    }
    std::vector<NucleotideCode> bases(static_cast<std::size_t>(end - begin) + scan_slack);
    std::vector<NucleotideCode> checked;  // codes of bases read only to check their lines
    for (long long l = first; l <= last; ++l) {
        const long long line_start = l * width;
        const long long line_stop = line_start + bases_of(l);
        const long long segment_end = std::min(to, line_stop);
        for (long long at = std::max(from, line_start); at < segment_end;) {
            const std::string_view run = stream.take(segment_end - at);
            if (run.empty()) fai_mismatch(fasta, failure::IndexFault::file_ends, 0, line.name);
            // A line opening with '>' is a header to the scanning reader.
            if (at == line_start && run.front() == '>') wrong_line();
            const long long run_end = at + static_cast<long long>(run.size());
            const long long keep_from = std::clamp(begin, at, run_end);
            const long long keep_to = std::clamp(end, at, run_end);
            const auto part = [&](long long a, long long b) {
                return run.substr(static_cast<std::size_t>(a - at), static_cast<std::size_t>(b - a));
            };
            if ((keep_from > at || keep_to < run_end) && checked.size() < run.size() + scan_slack)
                checked.resize(run.size() + scan_slack);
            if (!translate_run(part(at, keep_from), checked.data()) ||
                !translate_run(part(keep_from, keep_to), bases.data() + (keep_from - begin)) ||
                !translate_run(part(keep_to, run_end), checked.data()))
                wrong_line();
            at = run_end;
        }
        if (segment_end == line_stop) check_line_end(stream, l);
    }
    if (to != last * width + bases_of(last)) {
        const long long line_end = line_byte(last) + bases_of(last);
        Stream after(fasta, line_end, line_end + line_end_bytes(last));
        check_line_end(after, last);
    }
    bases.resize(static_cast<std::size_t>(end - begin));
    // Up to the next header no line may go on with bases the index does not count.
    if (end == line.length) {
        const std::vector<FaiLine>& lines = fasta.state->lines;
        headers_between(
            fasta, line.end,
            record.listed + 1 < lines.size() ? lines[record.listed + 1].offset : std::numeric_limits<long long>::max(),
            line.name);
    }
    return bases;
}

}  // namespace dnaspec
