/*
 * Decodes the preamble of a .npy array into its dtype, order, shape and data offset, refusing
 * whatever does not fit. parse_npy_header checks the fixed bytes and the length first, then hands
 * the header text to Literal, a recursive descent reader with a single cursor that moves forward
 * over the text. The resulting map is accepted only with the three expected keys, each of the
 * right kind, and a dtype that plain_descr knows. Any failure comes back as an empty optional, so
 * a caller never sees a partly filled header.
 */
#include "outputs/npy_header.hpp"

#include <map>

namespace dnaspec {
namespace {

// A value of the header's dict: a string, a bool or a tuple of integers.
struct Value {
    // Tells which one of the members below holds the value; the others keep their defaults. As
    // text is the default, any_value sets kind only for booleans and tuples.
    enum class Kind { text, boolean, tuple } kind = Kind::text;
    std::string text;
    bool boolean = false;
    std::vector<std::uint64_t> tuple;
};

// Reads the dict literal as Python's literal evaluation would, for the forms
// named in the header's contract; anything else is refused.
class Literal {
public:
    // Keeps a view, not a copy, so the text must outlive the reader. Parsed strings are copied out
    // and do not depend on it.
    explicit Literal(std::string_view text) : text_(text) {}

    std::optional<std::map<std::string, Value>> dict() {
        // Python's evaluation takes leading blanks, and any white space after.
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
        if (!take('{')) return std::nullopt;
        std::map<std::string, Value> entries;
        // Testing for the brace at the top of each round accepts both an empty dict and a comma
        // after the last entry; "{,}" fails because string() finds no quote.
        while (!take('}')) {
            std::optional<std::string> key = string();
            if (!key || !take(':')) return std::nullopt;
            std::optional<Value> value = any_value();
            // A key given twice would be read as its last value: refused, not guessed at.
            if (!value || !entries.emplace(std::move(*key), std::move(*value)).second) return std::nullopt;
            if (!take(',')) {
                if (!take('}')) return std::nullopt;
                break;
            }
        }
        skip_space();
        if (at_ != text_.size()) return std::nullopt;
        return entries;
    }

private:
    // Within the braces a line may break anywhere between tokens.
    void skip_space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' ||
                                      text_[at_] == '\r' || text_[at_] == '\f'))
            ++at_;
    }
    // On a mismatch the white space is consumed but the character is not, so a caller can go on to
    // try another one.
    bool take(char c) {
        skip_space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    static bool identifier_char(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }

    std::optional<std::string> string() {
        skip_space();
        if (at_ >= text_.size() || (text_[at_] != '\'' && text_[at_] != '"')) return std::nullopt;
        const char quote = text_[at_++];
        std::string out;
        while (at_ < text_.size() && text_[at_] != quote) {
            const char c = text_[at_++];
            if (c == '\\' || c == '\n' || c == '\r') return std::nullopt;
            out += c;
        }
        // The loop also ends when the text runs out: no closing quote means no string.
        if (at_ >= text_.size()) return std::nullopt;
        ++at_;
        return out;
    }

    std::optional<std::uint64_t> integer() {
        skip_space();
        const std::size_t first = at_;
        std::uint64_t value = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            const auto digit = static_cast<std::uint64_t>(text_[at_] - '0');
            // Tests before multiplying, as unsigned arithmetic would wrap silently. With value
            // 1844674407370955161, digit 5 gives exactly UINT64_MAX and passes; digit 6 lowers the
            // bound to 1844674407370955160 and is refused.
            if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
            value = value * 10 + digit;
            ++at_;
        }
        // Python refuses leading zeros; a letter or '_' or '.' after the digits is another literal.
        if (at_ == first || (text_[first] == '0' && at_ - first > 1)) return std::nullopt;
        if (at_ < text_.size() && (identifier_char(text_[at_]) || text_[at_] == '.')) return std::nullopt;
        return value;
    }

    std::optional<Value> any_value() {
        skip_space();
        if (at_ >= text_.size()) return std::nullopt;
        Value value;
        const char c = text_[at_];
        if (c == '\'' || c == '"') {
            std::optional<std::string> s = string();
            if (!s) return std::nullopt;
            value.text = std::move(*s);
            return value;
        }
        if (c == '(') {
            ++at_;
            value.kind = Value::Kind::tuple;
            bool comma = false;
            // "()" leaves the tuple empty, the shape of a single scalar; "(3,)" ends here after
            // its comma, with comma still true for the check below.
            while (!take(')')) {
                std::optional<std::uint64_t> item = integer();
                if (!item) return std::nullopt;
                value.tuple.push_back(*item);
                comma = take(',');
                if (!comma) {
                    if (!take(')')) return std::nullopt;
                    break;
                }
            }
            // (5) is the number 5, not a tuple.
            if (value.tuple.size() == 1 && !comma) return std::nullopt;
            return value;
        }
        for (const auto& [word, truth] : {std::pair{std::string_view("True"), true}, {"False", false}}) {
            // The word must end where it matches, so "Truest" is not read as True.
            if (text_.substr(at_, word.size()) == word &&
                (at_ + word.size() == text_.size() || !identifier_char(text_[at_ + word.size()]))) {
                at_ += word.size();
                value.kind = Value::Kind::boolean;
                value.boolean = truth;
                return value;
            }
        }
        return std::nullopt;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// A dtype descr in the forms a writer gives: little-endian numbers of
// NumPy's sizes, and byte strings of a decimal length.
bool plain_descr(const std::string& descr) {
    static constexpr std::string_view numbers[] = {"<f2", "<f4", "<f8", "<i2", "<i4", "<i8", "<u2",
                                                   "<u4", "<u8", "|i1", "|u1", "|b1"};
    for (const std::string_view number : numbers)
        if (descr == number) return true;
    // "|S" and one to ten digits, so the length fits 64 bits when npz_reader converts it. "|S0"
    // passes here, "|S012" does not.
    if (descr.size() < 3 || descr.size() > 12 || descr.compare(0, 2, "|S") != 0) return false;
    if (descr[2] == '0' && descr.size() > 3) return false;
    for (std::size_t i = 2; i < descr.size(); ++i)
        if (descr[i] < '0' || descr[i] > '9') return false;
    return true;
}

}  // namespace

std::optional<NpyHeader> parse_npy_header(std::string_view bytes) {
    if (bytes.size() < 10 || bytes.substr(0, 6) != "\x93NUMPY") return std::nullopt;
    const int major = static_cast<unsigned char>(bytes[6]);
    const int minor = static_cast<unsigned char>(bytes[7]);
    if (major < 1 || major > 3 || minor != 0) return std::nullopt;
    const std::size_t width = major == 1 ? 2 : 4;
    // The first check covers only a two-byte length; versions 2 and 3 need 12 bytes before the
    // text.
    if (bytes.size() < 8 + width) return std::nullopt;
    std::size_t length = 0;
    // The length is little-endian, so the highest byte is taken first: bytes 0x76 0x00 give 118,
    // and version 1 data then begins at 8 + 2 + 118 = 128.
    for (std::size_t i = width; i-- > 0;) length = length << 8 | static_cast<unsigned char>(bytes[8 + i]);
    // Subtracting cannot wrap, because the size was checked just above.
    if (length > largest_npy_header || bytes.size() - 8 - width < length) return std::nullopt;
    const std::string_view text = bytes.substr(8 + width, length);
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\0' || c == '#') return std::nullopt;
    std::optional<std::map<std::string, Value>> dict = Literal(text).dict();
    // Duplicates were already refused, so three entries and three successful lookups leave no room
    // for an unknown key.
    if (!dict || dict->size() != 3) return std::nullopt;
    const auto descr = dict->find("descr");
    const auto order = dict->find("fortran_order");
    const auto shape = dict->find("shape");
    if (descr == dict->end() || order == dict->end() || shape == dict->end() ||
        descr->second.kind != Value::Kind::text || order->second.kind != Value::Kind::boolean ||
        shape->second.kind != Value::Kind::tuple || !plain_descr(descr->second.text))
        return std::nullopt;
    NpyHeader header;
    header.descr = descr->second.text;
    header.fortran_order = order->second.boolean;
    header.shape = shape->second.tuple;
    header.data_offset = 8 + width + length;
    return header;
}

}  // namespace dnaspec
