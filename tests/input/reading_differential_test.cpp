// The reader against the one it replaced: the earlier line-at-a-time reader
// is kept here, reading the same text from memory in the blocks it read
// (each line gathered whole, a record's bases appended a line at a time), and
// both must give the same records, names, codes, counts and failures for
// random and adversarial files read plain, gzip-compressed (in one member or
// many) and through a pipe.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_failure.hpp"
#include "input/base_letters.hpp"
#include "input/record_reader.hpp"
#include "input/chosen_record.hpp"
#include "input/text_input.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

// The earlier reader, with its file reads replaced by copies from text in
// blocks of the size it asked zlib for (zlib filled every request but the last).
class EarlierReader {
public:
    explicit EarlierReader(std::string text) : text_(std::move(text)) {}

    // As the earlier RecordReader::next_header.
    bool next_header(std::string& name) {
        if (header_pending_) {
            name = pending_name_;
        } else {
            std::string_view line;
            do {
                if (!next_line(line)) return false;
            } while (!is_header(line));
            name = header_name(line);
        }
        header_pending_ = false;
        bases_ahead_ = true;
        ++records_;
        return true;
    }

    // As the earlier RecordReader::read_bases.
    void read_bases(std::vector<NucleotideCode>* bases, std::size_t capacity) {
        if (bases != nullptr) bases->clear();
        if (!bases_ahead_) return;
        bases_ahead_ = false;
        std::string_view line;
        while (next_line(line)) {
            if (is_header(line)) {
                pending_name_ = header_name(line);
                header_pending_ = true;
                return;
            }
            if (bases != nullptr) append_positions(line, *bases, capacity);
        }
    }

    long long records_read() const { return records_; }

private:
    static constexpr std::size_t block_bytes = std::size_t{1} << 18;

    static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
    static std::string_view first_word(std::string_view text) {
        std::size_t begin = 0;
        while (begin < text.size() && is_blank(text[begin])) ++begin;
        std::size_t end = begin;
        while (end < text.size() && !is_blank(text[end])) ++end;
        return text.substr(begin, end - begin);
    }
    static std::string_view header_name(std::string_view line) { return first_word(line.substr(1)); }
    static bool is_header(std::string_view line) { return !line.empty() && line.front() == '>'; }

    static void append_positions(std::string_view line, std::vector<NucleotideCode>& bases, std::size_t capacity) {
        std::size_t begin = 0;
        while (begin < line.size() && is_blank(line[begin])) ++begin;
        std::size_t end = begin;
        while (end < line.size() && letter_codes[static_cast<unsigned char>(line[end])] != not_a_letter) ++end;
        const std::size_t count = end - begin;
        if (count > capacity - bases.size()) fail_record_too_long(capacity);
        std::size_t at = bases.size();
        bases.resize(at + count);
        for (std::size_t i = begin; i < end; ++i) bases[at++] = letter_codes[static_cast<unsigned char>(line[i])];
    }

    bool fill() {
        if (read_ == text_.size()) return false;
        const std::size_t got = std::min(block_bytes, text_.size() - read_);
        block_.assign(text_, read_, got);
        read_ += got;
        begin_ = 0;
        end_ = got;
        if (!started_) {
            started_ = true;
            if (end_ >= 3 && block_[0] == '\xEF' && block_[1] == '\xBB' && block_[2] == '\xBF') begin_ = 3;
        }
        return true;
    }

    bool next_line(std::string_view& line) {
        bool spilled = false;
        spill_.clear();
        for (;;) {
            if (begin_ == end_) {
                if (fill()) continue;
                if (!spilled) return false;
                line = spill_;
                return true;
            }
            if (after_cr_) {
                after_cr_ = false;
                if (block_[begin_] == '\n' && ++begin_ == end_) continue;
            }
            const char* first = block_.data() + begin_;
            const char* last = block_.data() + end_;
            const char* stop = std::find_if(first, last, [](char c) { return c == '\n' || c == '\r'; });
            if (stop == last) {
                spill_.append(first, last);
                spilled = true;
                begin_ = end_;
                continue;
            }
            after_cr_ = *stop == '\r';
            begin_ = static_cast<std::size_t>(stop - block_.data()) + 1;
            if (spilled) {
                spill_.append(first, stop);
                line = spill_;
            } else {
                line = std::string_view(first, static_cast<std::size_t>(stop - first));
            }
            return true;
        }
    }

    std::string text_;
    std::size_t read_ = 0;
    std::string block_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::string spill_;
    bool started_ = false;
    bool after_cr_ = false;
    std::string pending_name_;
    bool header_pending_ = false;
    bool bases_ahead_ = false;
    long long records_ = 0;
};

// How a file is read: for each record in turn, keep its bases or skip them
// (bit i of keep, repeating), with capacity as the limit of a kept record.
struct Reading {
    std::uint64_t keep = ~std::uint64_t{0};
    std::size_t capacity = unlimited_capacity;
};

// Every record as "name=CODES" (codes as digits, "!" for a skipped record),
// then the count of records, or "too long" where a kept record overflowed.
template <class Reader>
std::string transcript(Reader& reader, const Reading& reading) {
    std::string text;
    std::string name;
    std::vector<NucleotideCode> bases;
    for (int i = 0; reader.next_header(name); ++i) {
        const bool keep = ((reading.keep >> (i % 64)) & 1u) != 0;
        text += name;
        text += '=';
        try {
            reader.read_bases(keep ? &bases : nullptr, reading.capacity);
        } catch (const RunFailure& failure) {
            if (!std::holds_alternative<failure::RecordTooLong>(failure.failure)) throw;
            return text + " too long";
        }
        if (keep) {
            for (const NucleotideCode code : bases) text += static_cast<char>('0' + code);
        } else {
            text += '!';
        }
        text += '\n';
    }
    return text + std::to_string(reader.records_read()) + " records";
}

std::string earlier_transcript(const std::string& text, const Reading& reading) {
    EarlierReader reader(text);
    return transcript(reader, reading);
}

std::string transcript_of(const std::string& path, const Reading& reading) {
    RecordReader reader(path);
    return transcript(reader, reading);
}

std::string as_digits(const std::vector<NucleotideCode>& bases) {
    std::string text;
    for (const NucleotideCode code : bases) text += static_cast<char>('0' + code);
    return text;
}

// The record the earlier reader chose by number (read_record's choice), or
// by name when a name is given.
std::string earlier_choice(const std::string& text, long long entry, const std::string* name) {
    EarlierReader reader(text);
    std::string found;
    std::vector<NucleotideCode> bases;
    while (reader.next_header(found)) {
        if (name != nullptr ? found == *name : reader.records_read() == entry) {
            reader.read_bases(&bases, unlimited_capacity);
            return found + "=" + as_digits(bases);
        }
    }
    return name != nullptr ? "no such name" : "missing of " + std::to_string(reader.records_read());
}

std::string choice(const std::string& path, long long entry, const std::string* name) {
    try {
        const SequenceRecord record = name != nullptr ? read_named_record(path, *name, unlimited_capacity)
                                                      : read_record(path, entry, unlimited_capacity);
        return record.name + "=" + as_digits(record.bases);
    } catch (const RunFailure& failure) {
        if (const auto* missing = std::get_if<failure::RecordMissing>(&failure.failure))
            return "missing of " + std::to_string(missing->records);
        if (std::holds_alternative<failure::NoRecordNamed>(failure.failure)) return "no such name";
        throw;
    }
}

// Bytes the reading rules treat each in their own way, and letters of every kind.
constexpr std::string_view tricky = "ACGTACGTacgtNnRYKMxz>>\n\n\r\r  \t\v\f-1*.\xEF\xBB\xBF\xC3";

std::string random_text(std::mt19937_64& random, std::size_t length, std::string_view alphabet) {
    std::string text(length, ' ');
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (char& c : text) c = alphabet[pick(random)];
    return text;
}

// A FASTA-like file: headers, runs of letters in lines of random width and
// line ends, with some bytes anywhere replaced by tricky ones.
std::string random_fasta(std::mt19937_64& random, std::size_t length) {
    std::string text = random() % 4 == 0 ? "\xEF\xBB\xBF" : "";
    const char* ends[] = {"\n", "\r\n", "\r", "\n\n", "\r\r\n"};
    while (text.size() < length) {
        if (random() % 8 == 0) {
            text += ">" + random_text(random, random() % 12, "abc xyz\t>") + ends[random() % 5];
            continue;
        }
        const std::size_t width = 1 + random() % (random() % 16 == 0 ? 100'000 : 120);
        text += random_text(random, width, "ACGTACGTACGTacgtNNnRY");
        text += ends[random() % 5];
    }
    std::uniform_int_distribution<std::size_t> where(0, text.size() - 1);
    const std::size_t damage = text.size() / 50;
    for (std::size_t i = 0; i < damage; ++i) text[where(random)] = tricky[random() % tricky.size()];
    return text;
}

const std::vector<Reading> readings = {
    {},
    {0x5555'5555'5555'5555u, unlimited_capacity},
    {0xAAAA'AAAA'AAAA'AAAAu, unlimited_capacity},
    {~std::uint64_t{0}, 0},
    {~std::uint64_t{0}, 7},
    {~std::uint64_t{0}, 70'000},
    {0x3333'3333'3333'3333u, 200},
};

// Reads text written plainly, as gzip in one member and in several, and
// through standard input, each way as every reading above; all must match
// the earlier reader's transcript of the text.
void expect_same_reading(const std::string& text, std::mt19937_64& random) {
    testing::ScratchDir dir;
    testing::write_file(dir / "plain.fa", text);
    testing::write_gzip(dir / "one.fa.gz", {text});
    std::vector<std::string> members;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t size = std::min(text.size() - at, 1 + static_cast<std::size_t>(random() % 300'000));
        members.push_back(text.substr(at, size));
        at += size;
    }
    testing::write_gzip(dir / "many.fa.gz", members);
    for (const Reading& reading : readings) {
        SCOPED_TRACE(::testing::Message()
                     << "keep " << std::hex << reading.keep << std::dec << " capacity " << reading.capacity);
        const std::string expected = earlier_transcript(text, reading);
        for (const char* file : {"plain.fa", "one.fa.gz", "many.fa.gz"})
            ASSERT_EQ(transcript_of((dir / file).string(), reading), expected) << file;
    }
    // The records chosen by number and by name, among them names that repeat.
    for (const long long entry : {1, 2, 3, 5}) {
        const std::string by_number = earlier_choice(text, entry, nullptr);
        EXPECT_EQ(choice((dir / "plain.fa").string(), entry, nullptr), by_number) << "entry " << entry;
        EXPECT_EQ(choice((dir / "many.fa.gz").string(), entry, nullptr), by_number) << "entry " << entry;
        const std::string name = by_number.substr(0, by_number.find('='));
        if (by_number.starts_with("missing")) continue;
        EXPECT_EQ(choice((dir / "plain.fa").string(), 0, &name), earlier_choice(text, 0, &name)) << "name " << name;
    }
    const std::string piped = testing::text_from_child([] { return transcript_of("-", Reading{}); }, text);
    EXPECT_EQ(piped, earlier_transcript(text, Reading{}));
}

TEST(ReadingAsBefore, SmallRandomFiles) {
    std::mt19937_64 random(2024);
    for (int i = 0; i < 300; ++i) {
        const std::size_t length = random() % 400;
        std::string text = i % 3 == 0 ? random_text(random, length, tricky) : random_fasta(random, length);
        SCOPED_TRACE(::testing::PrintToString(text));
        expect_same_reading(text, random);
        if (HasFatalFailure()) return;
    }
}

// Files of a few blocks, so that lines, headers, line ends and runs of
// letters fall across the reads at random places.
TEST(ReadingAsBefore, LargeRandomFiles) {
    std::mt19937_64 random(77);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        expect_same_reading(random_fasta(random, 200'000 + random() % 700'000), random);
        if (HasFatalFailure()) return;
    }
}

// Each thing the reader must carry from one block of text to the next.
const std::vector<std::string> across = {"\r\n",
                                         "\r\r",
                                         "\r>b\n",
                                         "\n>b c\n",
                                         ">name with words\n",
                                         "AC GT\n",
                                         "ACGT\n",
                                         "\t\tACGT\n",
                                         std::string("A\0G", 3),
                                         "xAC\n",
                                         "\xEF\xBB\xBF",
                                         "NNNN\r\n",
                                         "> \t name\r",
                                         "AC>GT\n"};

// Each of those placed exactly at the end of the first 256 KiB (the earlier
// reader's block, and the new reader's reads), and a little before and after it.
TEST(ReadingAsBefore, AdversarialBlockBoundaries) {
    constexpr std::size_t block = read_block_bytes;
    static_assert(block == std::size_t{1} << 18);
    std::mt19937_64 random(5);
    for (const std::string& piece : across) {
        for (int shift = -1; shift <= 1; ++shift) {
            SCOPED_TRACE(::testing::PrintToString(piece) + " at " + std::to_string(shift));
            const std::size_t target = static_cast<std::size_t>(static_cast<long long>(block) + shift);
            // One long line of letters, so that the piece begins at the place.
            std::string text = ">a\n" + random_text(random, target - 4, "ACGTacgtN") + "\n";
            text += piece + random_text(random, 100, "ACGT") + "\n>z\nGGG\n";
            expect_same_reading(text, random);
            if (HasFatalFailure()) return;
        }
    }
}

// Each of those placed where a gzip file's inflated blocks end: the first
// block's end, where the ring of blocks inflated ahead comes round to its
// first again, and the block after, one byte before, at and after the end
// in turn. The file is read in one member, and in members that end one byte
// into each piece, with an empty member there too, so that a CR LF or a
// header is split between blocks and members at once.
TEST(ReadingAsBefore, AdversarialInflatedBlockBoundaries) {
    constexpr std::size_t block = inflated_block_bytes;
    // Letters in one long line, repeating, so that the file compresses quickly.
    const std::string letters = "ACGTTGCAACGGTACCAGTTNACGTAGCTAGGCTTACGATCGGATCCGATACGTAGCATC";
    const auto fill_to = [&](std::string& text, std::size_t size) {
        while (text.size() < size) text += letters.substr(0, std::min(letters.size(), size - text.size()));
    };
    for (const std::string& piece : across) {
        SCOPED_TRACE(::testing::PrintToString(piece));
        std::string text = ">a\n";
        std::vector<std::string> members;
        std::size_t member_start = 0;
        long long shift = -1;
        for (const std::size_t end : {block, 8 * block, 9 * block}) {
            const auto at = static_cast<std::size_t>(static_cast<long long>(end) + shift++);
            fill_to(text, at);
            text += piece;
            members.push_back(text.substr(member_start, at + 1 - member_start));
            members.emplace_back();
            member_start = at + 1;
            text += "ACGT\n";
        }
        text += ">z\nGGG\n";
        members.push_back(text.substr(member_start));
        testing::ScratchDir dir;
        testing::write_gzip(dir / "one.fa.gz", {text});
        testing::write_gzip(dir / "split.fa.gz", members);
        for (const Reading& reading : {readings[0], readings[1], readings[5]}) {
            SCOPED_TRACE(::testing::Message() << "keep " << std::hex << reading.keep << std::dec << " capacity "
                                              << reading.capacity);
            const std::string expected = earlier_transcript(text, reading);
            for (const char* file : {"one.fa.gz", "split.fa.gz"})
                ASSERT_EQ(transcript_of((dir / file).string(), reading), expected) << file;
        }
    }
}

// Runs of letters longer than the reader gathers at a time, ending at each
// place around those sizes.
TEST(ReadingAsBefore, RunsAroundTheGatheringSize) {
    std::mt19937_64 random(9);
    for (const std::size_t run : {65'535u, 65'536u, 65'537u, 131'072u, 262'141u, 262'144u, 600'000u}) {
        SCOPED_TRACE(run);
        const std::string text = ">r\n" + random_text(random, run, "ACGTacgtNRY") + "\r\n>s\n" +
                                 random_text(random, run / 3, "ACGT") + "-tail\n";
        expect_same_reading(text, random);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace dnaspec
