// Longer than most: the index's parsing, its checks against the file and the
// reads at its offsets belong together: each check relies on what the parsing
// found, and each read on the checks.

#include "input/indexed_fasta.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/hts_log.h>

#include "base/run_failure.hpp"
#include "input/base_letters.hpp"

namespace dnaspec {

// One line of the .fai: where a record's bases lie and how they are wrapped.
struct FaiLine {
    std::string name;
    long long length = 0;      // bases
    long long offset = 0;      // of the first base, in the uncompressed file
    long long line_bases = 0;  // bases a full line holds
    long long line_bytes = 0;  // bytes of a full line with its line end
    long long end = 0;         // one past the last base, in the uncompressed file
};

// A block of a bgzip file: where it starts, compressed and uncompressed.
struct Block {
    long long compressed = 0;
    long long uncompressed = 0;
};

struct FileDescriptor {
    int fd = -1;
    FileDescriptor() = default;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

struct BgzfCloser {
    void operator()(BGZF* file) const noexcept { bgzf_close(file); }
};

struct IndexedFastaState {
    std::string fai_path;
    std::vector<FaiLine> lines;  // in the order of the file
    std::unordered_map<std::string, std::size_t> by_name;
    // A plain file: its descriptor.
    FileDescriptor file;
    // A bgzip file: the open stream and its blocks (the first at 0, 0).
    std::unique_ptr<BGZF, BgzfCloser> bgzf;
    std::string gzi_path;
    std::vector<Block> blocks;
    long long position = 0;       // of the next byte read_some gives
    bool past_end = false;        // position lies beyond every block
    long long seeked_block = -1;  // the block a seek placed the next read in, until that read
};

void IndexedFastaStateDeleter::operator()(IndexedFastaState* state) const noexcept { delete state; }

namespace {

constexpr long long block_capacity = 1 << 16;  // the most bytes a bgzip block holds, either side
constexpr std::size_t read_size = 1 << 20;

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

[[noreturn]] void mismatch(const IndexedFasta& fasta, const std::string& index, failure::IndexFault fault,
                           long long line = 0, std::string record = {}) {
    fail(failure::IndexMismatch{index, fasta.path, fault, line, std::move(record)});
}

[[noreturn]] void fai_mismatch(const IndexedFasta& fasta, failure::IndexFault fault, long long line = 0,
                               std::string record = {}) {
    mismatch(fasta, fasta.state->fai_path, fault, line, std::move(record));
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

// A field of decimal digits only, small enough that sums of a few stay in range.
std::optional<long long> number(std::string_view field) {
    if (field.empty() || field.size() > 18) return std::nullopt;
    long long value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// One past the last base of a record laid out as line says, or nothing when
// that lies beyond what a long long holds.
std::optional<long long> record_end(const FaiLine& line) {
    const long long full_lines = (line.length - 1) / line.line_bases;
    long long end = 0;
    if (__builtin_mul_overflow(full_lines, line.line_bytes, &end) || __builtin_add_overflow(end, line.offset, &end) ||
        __builtin_add_overflow(end, line.length - full_lines * line.line_bases, &end))
        return std::nullopt;
    return end;
}

void parse_fai(const IndexedFasta& fasta, const std::string& text) {
    IndexedFastaState& state = *fasta.state;
    long long number_of_line = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t stop = text.find('\n', at);
        if (stop == std::string::npos) stop = text.size();
        std::string_view line(text.data() + at, stop - at);
        at = stop + 1;
        ++number_of_line;
        if (line.ends_with('\r')) line.remove_suffix(1);
        std::vector<std::string_view> fields;
        for (std::size_t from = 0;;) {
            const std::size_t tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
            if (tab == std::string_view::npos) break;
            from = tab + 1;
        }
        if (fields.size() != 5) fai_mismatch(fasta, failure::IndexFault::fields, number_of_line);
        std::array<long long, 4> values{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::optional<long long> value = number(fields[i + 1]);
            if (!value) fai_mismatch(fasta, failure::IndexFault::fields, number_of_line);
            values[i] = *value;
        }
        FaiLine entry{std::string(fields[0]), values[0], values[1], values[2], values[3]};
        // htslib lists a record of no bases followed by a blank line with
        // lines of 0 bases: it is read as a record the index leaves out is.
        // A record of no bases with lines of some width is no index's.
        if (entry.length == 0 && entry.line_bases == 0) continue;
        if (entry.line_bases < 1) fai_mismatch(fasta, failure::IndexFault::line_width, number_of_line);
        if (entry.line_bytes - entry.line_bases < 1 || entry.line_bytes - entry.line_bases > 2)
            fai_mismatch(fasta, failure::IndexFault::line_end, number_of_line);
        if (entry.length < 1) fai_mismatch(fasta, failure::IndexFault::no_bases, number_of_line);
        const std::optional<long long> end = record_end(entry);
        // A header and its line end stand before the first base.
        if (!end || entry.offset < 2) fai_mismatch(fasta, failure::IndexFault::beyond_file, number_of_line, entry.name);
        entry.end = *end;
        if (!state.lines.empty() && entry.offset <= state.lines.back().end)
            fai_mismatch(fasta, failure::IndexFault::out_of_order, number_of_line, entry.name);
        if (!state.by_name.emplace(entry.name, state.lines.size()).second)
            fai_mismatch(fasta, failure::IndexFault::repeated_name, number_of_line, entry.name);
        state.lines.push_back(std::move(entry));
    }
}

std::uint64_t little_endian(const unsigned char* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// The .gzi: a count, then (compressed, uncompressed) offsets of every block
// but the first, each rising by at most a block's capacity.
void parse_gzi(const IndexedFasta& fasta, const std::string& text, long long compressed_size) {
    IndexedFastaState& state = *fasta.state;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (text.size() < 8 || little_endian(bytes) != (text.size() - 8) / 16 || (text.size() - 8) % 16 != 0)
        mismatch(fasta, state.gzi_path, failure::IndexFault::blocks);
    state.blocks.push_back({0, 0});
    for (std::size_t at = 8; at < text.size(); at += 16) {
        const std::uint64_t compressed = little_endian(bytes + at);
        const std::uint64_t uncompressed = little_endian(bytes + at + 8);
        const Block& last = state.blocks.back();
        if (compressed <= static_cast<std::uint64_t>(last.compressed) ||
            compressed - static_cast<std::uint64_t>(last.compressed) > block_capacity ||
            compressed >= static_cast<std::uint64_t>(compressed_size) ||
            uncompressed <= static_cast<std::uint64_t>(last.uncompressed) ||
            uncompressed - static_cast<std::uint64_t>(last.uncompressed) > block_capacity)
            mismatch(fasta, state.gzi_path, failure::IndexFault::blocks);
        state.blocks.push_back({static_cast<long long>(compressed), static_cast<long long>(uncompressed)});
    }
}

// htslib reports its failures on standard error itself; ours say what failed.
void silence_htslib() { [[maybe_unused]] static const bool silenced = (hts_set_log_level(HTS_LOG_OFF), true); }

// Reads go on from position, sequentially.
void seek(const IndexedFasta& fasta, long long position) {
    IndexedFastaState& state = *fasta.state;
    state.position = position;
    if (!state.bgzf) return;
    const auto block = std::prev(std::upper_bound(state.blocks.begin(), state.blocks.end(), position,
                                                  [](long long p, const Block& b) { return p < b.uncompressed; }));
    const long long within = position - block->uncompressed;
    // Beyond the last block's capacity lies no byte of the file.
    state.past_end = within >= block_capacity;
    if (state.past_end) return;
    // htslib loads the block at the first read, which fails where the .gzi
    // placed no block, or placed position beyond the block's end.
    state.seeked_block = block->compressed;
    if (bgzf_seek(state.bgzf.get(), (static_cast<std::int64_t>(block->compressed) << 16) | within, SEEK_SET) < 0)
        mismatch(fasta, state.gzi_path, failure::IndexFault::blocks);
}

// Reads into buffer, up to size bytes; 0 at the end of the file.
std::size_t read_some(const IndexedFasta& fasta, char* buffer, std::size_t size) {
    IndexedFastaState& state = *fasta.state;
    if (state.bgzf) {
        if (state.past_end) return 0;
        const ssize_t got = bgzf_read(state.bgzf.get(), buffer, size);
        // Where the .gzi placed a read (past the first block, at 0) no block
        // header or too few bytes, the .gzi is at fault; a block that fails
        // to inflate is the file's.
        const bool placed_by_gzi = state.seeked_block > 0;
        state.seeked_block = -1;
        if (got < 0 && placed_by_gzi && (state.bgzf->errcode & (BGZF_ERR_HEADER | BGZF_ERR_MISUSE)) != 0)
            mismatch(fasta, state.gzi_path, failure::IndexFault::blocks);
        if (got < 0) fail(failure::SequenceRead{fasta.path});
        state.position += got;
        return static_cast<std::size_t>(got);
    }
    for (;;) {
        const ssize_t got = ::pread(state.file.fd, buffer, size, state.position);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(failure::SequenceRead{fasta.path});
        state.position += got;
        return static_cast<std::size_t>(got);
    }
}

// Bytes from a position on, one at a time or in runs, through a large
// buffer with scan_slack readable bytes after every run (base_letters.hpp).
class Stream {
public:
    Stream(const IndexedFasta& fasta, long long position, long long stop) : fasta_(fasta), left_(stop - position) {
        seek(fasta, position);
    }
    // The next run of at most limit bytes; empty at the end of the file or of the stretch.
    std::string_view take(long long limit) {
        if (at_ == size_) {
            if (left_ <= 0) return {};
            const auto want = static_cast<std::size_t>(std::min<long long>(left_, read_size));
            if (buffer_.size() < want + scan_slack) buffer_.resize(want + scan_slack);
            size_ = read_some(fasta_, buffer_.data(), want);
            at_ = 0;
            left_ -= static_cast<long long>(size_);
            if (size_ == 0) left_ = 0;
        }
        const std::size_t n = std::min<std::size_t>(size_ - at_, static_cast<std::size_t>(limit));
        const std::string_view run(buffer_.data() + at_, n);
        at_ += n;
        return run;
    }
    // The next byte, or -1 at the end.
    int next() {
        const std::string_view run = take(1);
        return run.empty() ? -1 : static_cast<unsigned char>(run[0]);
    }

private:
    const IndexedFasta& fasta_;
    long long left_;
    std::vector<char> buffer_;
    std::size_t size_ = 0;
    std::size_t at_ = 0;
};

bool is_word_blank(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool is_line_end(int c) { return c == '\n' || c == '\r'; }
bool is_letter(int c) { return c >= 0 && letter_codes[static_cast<unsigned char>(c)] != not_a_letter; }

// A header found between the records the index lists.
struct Header {
    std::string name;
    bool bases = false;  // whether a sequence line after it holds a letter
};

struct Gap {
    std::vector<Header> headers;
    bool ends_in_header = false;  // its last line a header, ended by a line end
};

// The headers in the bytes [from, to), which lie between the end of the
// listed record above's bases (named above; none from 0) and the next
// one's first base or the file's end. They are read as the scanning reader
// reads lines: a line opening with '>' is a header named by its first word,
// a line whose first word opens with a letter holds bases, lines before the
// first header of the file are ignored, and a byte-order mark opening the
// file belongs to no line. A letter right after the bases above, or on a line
// of the record above, means that record holds more than the index says.
Gap headers_between(const IndexedFasta& fasta, long long from, long long to, const std::string& above) {
    long long start = from;
    if (from == 0) {
        seek(fasta, 0);
        std::array<char, 3> mark{};
        std::size_t got = 0;
        for (std::size_t n = 1; got < mark.size() && n > 0; got += n)
            n = read_some(fasta, mark.data() + got, mark.size() - got);
        if (got == mark.size() && std::string_view(mark.data(), got) == "\xEF\xBB\xBF") start = 3;
    }
    Gap gap;
    Stream stream(fasta, start, to);
    int c = stream.next();
    if (from > 0) {
        if (is_letter(c)) fai_mismatch(fasta, failure::IndexFault::line_length, 0, above);
        while (c >= 0 && !is_line_end(c)) c = stream.next();
    }
    bool header_line = false;
    while (c >= 0) {
        if (is_line_end(c)) {
            c = stream.next();
            continue;
        }
        header_line = c == '>';
        if (header_line) {
            Header header;
            c = stream.next();
            while (is_word_blank(c)) c = stream.next();
            for (; c >= 0 && !is_word_blank(c) && !is_line_end(c); c = stream.next())
                header.name += static_cast<char>(c);
            gap.headers.push_back(std::move(header));
        } else {
            while (is_word_blank(c)) c = stream.next();
            if (is_letter(c)) {
                if (!gap.headers.empty())
                    gap.headers.back().bases = true;
                else if (from > 0)
                    fai_mismatch(fasta, failure::IndexFault::line_length, 0, above);
            }
        }
        while (c >= 0 && !is_line_end(c)) c = stream.next();
        if (c >= 0) gap.ends_in_header = header_line;
    }
    return gap;
}

// Where the bytes before listed record i begin: after the bases of the one above.
long long gap_start(const IndexedFastaState& state, std::size_t i) { return i == 0 ? 0 : state.lines[i - 1].end; }

std::string above(const IndexedFastaState& state, std::size_t i) {
    return i == 0 ? std::string() : state.lines[i - 1].name;
}

// The headers before listed record i, checked: the last names it, and any
// other that holds bases repeats a name listed above (samtools lists only a
// name's first record).
std::vector<Header> headers_before(const IndexedFasta& fasta, std::size_t i) {
    const IndexedFastaState& state = *fasta.state;
    const FaiLine& line = state.lines[i];
    Gap gap = headers_between(fasta, gap_start(state, i), line.offset, above(state, i));
    if (!gap.ends_in_header || gap.headers.back().name != line.name)
        fai_mismatch(fasta, failure::IndexFault::header, 0, line.name);
    gap.headers.pop_back();
    for (const Header& header : gap.headers) {
        const auto listed = state.by_name.find(header.name);
        if (header.bases && (listed == state.by_name.end() || listed->second >= i))
            fai_mismatch(fasta, failure::IndexFault::unlisted_bases, 0, header.name);
    }
    return gap.headers;
}

// The headers after the last listed record, to the end of the file.
std::vector<Header> headers_after(const IndexedFasta& fasta) {
    const IndexedFastaState& state = *fasta.state;
    const std::size_t n = state.lines.size();
    const Gap gap = headers_between(fasta, gap_start(state, n), std::numeric_limits<long long>::max(), above(state, n));
    for (const Header& header : gap.headers)
        if (header.bases && !state.by_name.contains(header.name))
            fai_mismatch(fasta, failure::IndexFault::unlisted_bases, 0, header.name);
    return gap.headers;
}

IndexedRecord listed_record(const IndexedFastaState& state, std::size_t i) {
    return {state.lines[i].name, state.lines[i].length, i};
}

// The records in the order of the file, numbered as the scanning reader
// numbers them: calls visit with each record's number, the record, and
// whether the index leaves out its bases, until visit returns true; whether
// it did.
template <class Visit>
bool each_record(const IndexedFasta& fasta, Visit&& visit) {
    const IndexedFastaState& state = *fasta.state;
    long long number = 0;
    for (std::size_t i = 0; i <= state.lines.size(); ++i) {
        const std::vector<Header> unlisted = i < state.lines.size() ? headers_before(fasta, i) : headers_after(fasta);
        for (const Header& header : unlisted)
            if (visit(++number, IndexedRecord{header.name, 0, not_listed}, header.bases)) return true;
        if (i < state.lines.size() && visit(++number, listed_record(state, i), false)) return true;
    }
    return false;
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
    silence_htslib();
    IndexedFasta fasta{path, std::unique_ptr<IndexedFastaState, IndexedFastaStateDeleter>(new IndexedFastaState)};
    IndexedFastaState& state = *fasta.state;
    state.fai_path = path + ".fai";
    parse_fai(fasta, read_whole(state.fai_path, path));
    const auto fasta_modified = modified(path, path);
    if (modified(state.fai_path, path) < fasta_modified) fai_mismatch(fasta, failure::IndexFault::older);
    long long limit = 0;
    if (is_compressed(path)) {
        state.gzi_path = path + ".gzi";
        if (modified(state.gzi_path, path) < fasta_modified)
            mismatch(fasta, state.gzi_path, failure::IndexFault::older);
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) fail(failure::SequenceOpen{path});
        parse_gzi(fasta, read_whole(state.gzi_path, path), status.st_size);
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
