#include "input/record_reader.hpp"

#include <string_view>

#include "input/base_letters.hpp"
#include "base/run_failure.hpp"
#include "input/text_input.hpp"

namespace dnaspec {
namespace {

// A line holds no line end, so these are the characters that can separate its words.
bool is_word_separator(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view first_word(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && is_word_separator(text[begin])) ++begin;
    std::size_t end = begin;
    while (end < text.size() && !is_word_separator(text[end])) ++end;
    return text.substr(begin, end - begin);
}

std::string_view header_name(std::string_view header_line) { return first_word(header_line.substr(1)); }

bool is_header(std::string_view line) { return !line.empty() && line.front() == '>'; }

// Appends the codes of the letters that open the line's first word.
void append_positions(std::string_view line, std::vector<NucleotideCode>& bases, const BufferLimit& limit) {
    std::size_t begin = 0;
    while (begin < line.size() && is_word_separator(line[begin])) ++begin;
    std::size_t end = begin;
    while (end < line.size() && letter_codes[static_cast<unsigned char>(line[end])] != not_a_letter) ++end;
    const std::size_t count = end - begin;
    if (count > limit.positions - bases.size()) fail_record_too_long(limit);
    std::size_t at = bases.size();
    bases.resize(at + count);
    for (std::size_t i = begin; i < end; ++i) bases[at++] = letter_codes[static_cast<unsigned char>(line[i])];
}

OpenedText open_input(const std::string& path) { return path == "-" ? open_standard_input() : open_text_file(path); }

}  // namespace

struct RecordReader::State {
    std::string path;
    LineReader lines;
    std::string pending_name;  // the header read_bases stopped at
    bool header_pending = false;
    bool bases_ahead = false;  // the current record's bases are not read yet
    long long records = 0;

    State(std::string p, TextFile file) : path(std::move(p)), lines(std::move(file)) {}

    bool next_line(std::string_view& line) {
        const LineStatus status = lines.next(line);
        if (status == LineStatus::read_error) fail(failure::SequenceRead{path});
        return status == LineStatus::line;
    }
};

void fail_record_too_long(const BufferLimit& limit) {
    fail(failure::RecordTooLong{static_cast<long long>(limit.positions), limit.from_option, limit.parameter_file});
}

RecordReader::RecordReader(const std::string& path) {
    OpenedText opened = open_input(path);
    if (!opened.file) fail(failure::SequenceOpen{path});
    state_ = std::make_unique<State>(path, std::move(opened.file));
}

RecordReader::~RecordReader() = default;

bool RecordReader::next_header(std::string& name) {
    State& s = *state_;
    if (s.header_pending) {
        name = s.pending_name;
    } else {
        std::string_view line;
        do {
            if (!s.next_line(line)) return false;
        } while (!is_header(line));
        name = header_name(line);
    }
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
    std::string_view line;
    while (s.next_line(line)) {
        if (is_header(line)) {
            s.pending_name = header_name(line);
            s.header_pending = true;
            return;
        }
        if (bases != nullptr) append_positions(line, *bases, limit);
    }
}

bool RecordReader::next(SequenceRecord& record, const BufferLimit& limit, bool store) {
    record.bases.clear();
    if (!next_header(record.name)) return false;
    read_bases(store ? &record.bases : nullptr, limit);
    return true;
}

long long RecordReader::records_read() const { return state_->records; }

}  // namespace dnaspec
