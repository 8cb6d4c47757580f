// Longer than most: the reading rules (headers, first words, letters, three
// kinds of line end) meet the block reading and the bounded storage in one
// loop; split, they would become a protocol between files.

#include "input/record_reader.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include <sys/mman.h>

#include "base/run_failure.hpp"
#include "input/base_letters.hpp"
#include "input/line_reader.hpp"

namespace dnaspec {
namespace {

// A line holds no line end, so these are the characters that can separate its words.
bool is_word_separator(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// Letters are translated straight into the record's storage, into room
// grown this many codes at a time ahead of the reading (zeroed while it is
// still in the cache, then written over) and cut back to the codes read when
// the record ends: each code is written once into place, never gathered
// elsewhere first, and the storage grows by whole blocks.
constexpr std::size_t room_codes = std::size_t{1} << 16;
static_assert(block_slack >= scan_slack);
static_assert(reading_room > scan_slack);

// The pages of a long record's storage made ready a little ahead of the
// reading, on a thread of their own: giving the process a fresh page is most
// of the cost of filling a long record, and it then goes on beside the
// reading. The thread asks the kernel to fault the pages in (their contents
// stay as they are), never more than 32 MiB past what the reading has
// filled nor past what the rest of the file can hold; the pages it made
// ready beyond the record's end are given back when the reading stops, so a
// record shorter than its storage costs no more memory than before.
class PagesAhead {
public:
    // storage holds filled codes; the thread may make ready up to reach more.
    PagesAhead(const NucleotideCode* storage, std::size_t filled, std::size_t reach)
        : base_(reinterpret_cast<std::uintptr_t>(storage)), filled_(filled), last_filled_(filled) {
        worker_ = std::thread([this, filled, reach] { fault_in(filled + reach); });
    }
    ~PagesAhead() {
        // The greatest count wakes a waiting worker, which then sees the stop.
        stop_.store(true);
        filled_.store(static_cast<std::size_t>(-1));
        filled_.notify_all();
        worker_.join();
#if defined(MADV_DONTNEED)
        // No code lies past the record's end, so its pages may go back as they are.
        const std::uintptr_t first = (base_ + last_filled_ + page - 1) & ~(page - 1);
        if (ready_end_ > first) ::madvise(reinterpret_cast<void*>(first), ready_end_ - first, MADV_DONTNEED);
#endif
    }
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;

    // The worker, once ahead, waits for the reading to fill a whole chunk:
    // it is woken only when the count crosses into the next one, not at every
    // block read, since each wake-up may take the core of the inflater.
    void filled(std::size_t count) {
        const bool next_chunk = count / chunk != last_filled_ / chunk;
        last_filled_ = count;
        filled_.store(count);
        if (next_chunk) filled_.notify_one();
    }

    // Only this much storage still to fill is worth a thread.
    static constexpr std::size_t worth = std::size_t{16} << 20;

private:
    static constexpr std::uintptr_t page = 4096;
    static constexpr std::uintptr_t chunk = std::uintptr_t{2} << 20;
    static constexpr std::uintptr_t lead = std::uintptr_t{32} << 20;

    void fault_in([[maybe_unused]] std::size_t codes) {
#if defined(MADV_POPULATE_WRITE)
        const std::uintptr_t end = (base_ + codes) & ~(page - 1);
        std::uintptr_t at = (base_ + filled_.load() + page - 1) & ~(page - 1);
        ready_end_ = at;
        while (at < end && !stop_.load()) {
            const std::size_t progress = filled_.load();
            if (at > base_ + progress + lead) {
                filled_.wait(progress);
                continue;
            }
            const std::uintptr_t stop_at = std::min(end, at + chunk);
            // A kernel without the request refuses it: the reading then faults its own pages.
            if (::madvise(reinterpret_cast<void*>(at), stop_at - at, MADV_POPULATE_WRITE) != 0) return;
            at = ready_end_ = stop_at;
        }
#endif
    }

    std::uintptr_t base_;
    std::atomic<std::size_t> filled_;
    std::size_t last_filled_;       // the reading's own count, for after the worker ends
    std::uintptr_t ready_end_ = 0;  // written by the worker, read after it is joined
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

}  // namespace

// The reading runs over the file's blocks as they come; a line is never
// gathered whole. at..end is the unread part of the current block. CR and LF
// each end a line here: the empty line this makes of the LF of a CRLF holds
// no letter and opens no record, so lines ending at CRLF read alike.
struct RecordReader::State {
    std::string path;
    TextFile source;
    const char* at = nullptr;
    const char* end = nullptr;
    bool header_pending = false;  // a header was read that next_header has not given yet
    bool bases_ahead = false;     // the current record's bases are not read yet
    std::string pending_name;
    long long records = 0;
    std::optional<PagesAhead> pages;  // while a long record's storage is filled
    // The codes read into the record's storage so far; the storage's elements
    // past them are room ahead, cut off when the record ends.
    std::size_t filled = 0;
    BetweenBlocks between;

    State(std::string p, TextFile file, BetweenBlocks b)
        : path(std::move(p)), source(std::move(file)), between(std::move(b)) {}

    // A byte is unread, reading the next block if need be; false at the end.
    bool more() {
        if (at != end) return true;
        if (between) between();
        std::string_view block;
        const BlockStatus status = next_block(*source, block);
        if (status == BlockStatus::read_error) fail(failure::SequenceRead{path});
        if (status == BlockStatus::end_of_file) return false;
        at = block.data();
        end = at + block.size();
        return true;
    }

    void skip_separators() {
        while (more()) {
            while (at != end && is_word_separator(*at)) ++at;
            if (at != end) return;
        }
    }

    void skip_rest_of_line() {
        while (more()) {
            const char* stop = *at == '\n' ? at : find_line_end(at, end);
            if (stop != end) {
                at = stop + 1;
                return;
            }
            at = end;
        }
    }

    // The header's first word, after its '>'.
    void read_name(std::string& name) {
        name.clear();
        skip_separators();
        while (more()) {
            const char* first = at;
            while (at != end && !is_word_separator(*at) && !is_line_end(*at)) ++at;
            name.append(first, at);
            if (at != end) return;
        }
    }

    void check_limit(const BufferLimit& limit) const {
        if (filled > limit.positions) fail_record_too_long(limit);
    }

    // Another block of room ahead, once the limit allows the codes read so far.
    // The room stays within the storage had while that leaves room for a code
    // and the translation's slack (a record's storage is had with that much
    // to spare), so the storage moves only when the record outgrows it.
    void grow(std::vector<NucleotideCode>& bases, const BufferLimit& limit) {
        check_limit(limit);
        if (pages) pages->filled(filled);
        std::size_t size = filled + room_codes + scan_slack;
        if (size > bases.capacity() && bases.capacity() - filled > scan_slack) size = bases.capacity();
        // Storage that must move is no longer the storage made ready.
        if (pages && size > bases.capacity()) pages.reset();
        bases.resize(size);
    }

    // The record's storage cut back to the codes read.
    void finish(std::vector<NucleotideCode>& bases, const BufferLimit& limit) {
        check_limit(limit);
        bases.resize(filled);
        if (pages) pages->filled(filled);
    }

    // The letters that open the line's first word, translated into place as
    // they arrive; the limit is held to at every line and every block of
    // room, so an endless line is refused after at most one block.
    void read_letters(std::vector<NucleotideCode>& bases, const BufferLimit& limit) {
        skip_separators();
        while (more()) {
            // The translation may write up to scan_slack codes past the room it is given.
            if (bases.size() - filled <= scan_slack) grow(bases, limit);
            const std::size_t room = bases.size() - filled - scan_slack;
            const char* last = static_cast<std::size_t>(end - at) > room ? at + room : end;
            const char* stop = translate_letters(at, last, bases.data() + filled);
            filled += static_cast<std::size_t>(stop - at);
            at = stop;
            if (stop != last) break;
        }
        check_limit(limit);
    }

    // Reads lines up to and including the next header, whose name it keeps;
    // the letters of the lines before it go to bases unless bases is null.
    // False at the end of the file.
    bool to_next_header(std::vector<NucleotideCode>* bases, const BufferLimit& limit) {
        while (more()) {
            if (*at == '>') {
                ++at;
                if (bases != nullptr) finish(*bases, limit);
                read_name(pending_name);
                skip_rest_of_line();
                return true;
            }
            if (bases != nullptr) read_letters(*bases, limit);
            skip_rest_of_line();
        }
        if (bases != nullptr) finish(*bases, limit);
        return false;
    }
};

namespace {

OpenedText open_input(const std::string& path) { return path == "-" ? open_standard_input() : open_text_file(path); }

}  // namespace

void fail_record_too_long(const BufferLimit& limit) {
    fail(failure::RecordTooLong{static_cast<long long>(limit.positions), limit.from_option, limit.parameter_file});
}

RecordReader::RecordReader(const std::string& path, BetweenBlocks between) {
    OpenedText opened = open_input(path);
    if (!opened.file) fail(failure::SequenceOpen{path});
    state_ = std::make_unique<State>(path, std::move(opened.file), std::move(between));
}

RecordReader::~RecordReader() = default;

bool RecordReader::next_header(std::string& name) {
    State& s = *state_;
    if (!s.header_pending && !s.to_next_header(nullptr, {})) return false;
    name = s.pending_name;
    s.header_pending = false;
    s.bases_ahead = true;
    ++s.records;
    return true;
}

void RecordReader::read_bases(std::vector<NucleotideCode>* bases, const BufferLimit& limit) {
    State& s = *state_;
    if (bases != nullptr) bases->clear();
    if (!s.bases_ahead) return;
    s.bases_ahead = false;
    s.filled = 0;
    // The storage to fill, so far as the rest of the file can fill it.
    const std::optional<std::uint64_t> left = dnaspec::text_left(*s.source);
    const std::size_t reach =
        bases == nullptr || !left
            ? 0
            : static_cast<std::size_t>(std::min<std::uint64_t>(bases->capacity() - bases->size(), *left));
    if (reach >= PagesAhead::worth) {
        try {
            s.pages.emplace(bases->data(), bases->size(), reach);
        } catch (const std::system_error&) {
            // No thread to be had: the reading faults its pages in itself.
        }
    }
    // Stopped however the reading ends, before the storage can be touched again.
    struct StopPages {
        std::optional<PagesAhead>& pages;
        ~StopPages() { pages.reset(); }
    } stop_pages{s.pages};
    s.header_pending = s.to_next_header(bases, limit);
}

bool RecordReader::next(SequenceRecord& record, const BufferLimit& limit, bool store) {
    record.bases.clear();
    if (!next_header(record.name)) return false;
    read_bases(store ? &record.bases : nullptr, limit);
    return true;
}

long long RecordReader::records_read() const { return state_->records; }

std::optional<std::uint64_t> RecordReader::text_left() const {
    const State& s = *state_;
    return dnaspec::text_left(*s.source);
}

}  // namespace dnaspec
