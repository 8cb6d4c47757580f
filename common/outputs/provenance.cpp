// Longer than most: the JSON written and read back, and the shell quoting,
// are each one format both ways, kept side by side so they cannot drift apart.

#include "outputs/provenance.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <variant>

#include "base/utf8.hpp"

namespace dnaspec {

std::string json_string(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        const std::size_t length = utf8_sequence(text);
        const char c = text[0];
        if (length == 0) {
            out += "\xEF\xBF\xBD";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out.append(text.substr(0, length));
        }
        // A malformed byte is dropped alone, so each one gives its own U+FFFD. Removing a length
        // of 0 instead would leave the loop on the same byte for ever.
        text.remove_prefix(length == 0 ? 1 : length);
    }
    return out + "\"";
}

// JSON has no spelling for NaN or infinity, hence null. The longest shortest form of a double is
// 24 characters, as in -2.2250738585072014e-308, so the buffer of 32 holds any of them and the
// result needs no error check.
std::string json_number(double value) {
    if (!std::isfinite(value)) return "null";
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

namespace {

// The branch not chosen is discarded at compile time, which it must be: std::to_string takes no
// std::string.
template <class T>
std::string json_or_null(const std::optional<T>& value) {
    if (!value) return "null";
    if constexpr (std::is_same_v<T, std::string>)
        return json_string(*value);
    else
        return std::to_string(*value);
}

// Each value is already JSON text here, so meta_json and meta_lines merely join it to its key and
// cannot differ in content or order. read_meta_json looks the fields up by these same names, so a
// key renamed here has to be renamed there too.
std::vector<std::pair<std::string, std::string>> meta_fields(const Provenance& p) {
    std::string command = "[";
    // The separator goes before each argument but the first: the arguments a and b give ["a",
    // "b"], and an empty command gives [].
    for (std::size_t i = 0; i < p.command.size(); ++i) command += (i ? ", " : "") + json_string(p.command[i]);
    command += "]";
    std::vector<std::pair<std::string, std::string>> fields = {
        {"program", json_string(p.program)},
        {"version", json_string(p.version)},
        {"record", json_string(p.record)},
        {"region", json_or_null(p.region)},
        {"window", std::to_string(p.window)},
        {"order", json_or_null(p.order)},
        {"rows", std::to_string(p.rows)},
        {"columns", std::to_string(p.columns)},
        {"summary", json_string(p.summary)},
        {"step", json_or_null(p.step)},
        {"taper", json_or_null(p.taper)},
        {"scale", json_string(p.scale)},
        {"colours", json_string(p.colours)},
        {"limits", "[" + json_number(p.limits.low) + ", " + json_number(p.limits.high) + "]"},
        {"command", command},
    };
    // Only a run with an annotation names one, so that every other meta reads as it always has.
    if (p.annotation) fields.emplace_back("annotation", json_string(*p.annotation));
    // Last, and only for a piece, so that a whole run's meta is what it was.
    if (p.record_grid)
        fields.emplace_back("record_grid", "{\"length\": " + std::to_string(p.record_grid->length) +
                                               ", \"columns\": " + std::to_string(p.record_grid->columns) +
                                               ", \"first\": " + std::to_string(p.record_grid->first) + "}");
    return fields;
}

// A JSON value as far as meta needs one.
struct Json;
using JsonArray = std::vector<Json>;
using JsonObject = std::map<std::string, Json, std::less<>>;
// Arrays and objects are held by pointer because Json is still incomplete where the variant names
// them. Copying a Json therefore shares its container and does not duplicate it.
struct Json {
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<JsonArray>, std::shared_ptr<JsonObject>>
        value;
};

// A recursive descent over the text: read_value calls itself for the items of arrays and objects,
// and each step moves at_ forward past what it accepted. A refusal is an empty optional that
// passes up through every caller; at_ is not put back, so a reader is of no use after one.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    std::optional<Json> document() {
        std::optional<Json> value = read_value(0);
        skip_space();
        // Anything but white space after the value refuses the whole text, so two objects in a row
        // are not read as the first.
        if (at_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    void skip_space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
            ++at_;
    }
    // White space is passed over even when c does not follow, so callers may try one character
    // after another, as the loops in read_value do with a comma and then a closing bracket.
    bool take(char c) {
        skip_space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Unlike take, this skips no white space; read_value has done so already. Near the end of the
    // text substr gives a shorter piece, which simply compares unequal.
    bool take_word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    std::optional<std::string> read_string() {
        // The opening quote is taken here, and for an object's key the white space before it as
        // well.
        if (!take('"')) return std::nullopt;
        std::string out;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '"') {
                ++at_;
                return out;
            }
            if (c != '\\') {
                // Bytes that are not UTF-8 read as U+FFFD, as the writer writes them.
                const std::size_t length = utf8_sequence(text_.substr(at_));
                out += length == 0 ? std::string_view("\xEF\xBF\xBD") : text_.substr(at_, length);
                // A malformed byte moves the position by one and a valid sequence by its whole
                // length, the same steps json_string takes.
                at_ += length == 0 ? 1 : length;
                continue;
            }
            ++at_;
            // A backslash as the last byte has nothing to escape, and reading on would pass the
            // end of the view.
            if (at_ >= text_.size()) return std::nullopt;
            const char e = text_[at_++];
            switch (e) {
                case '"': case '\\': case '/': out += e; break;
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    unsigned code = 0;
                    // Checked first, since from_chars is given a range of exactly four bytes.
                    if (at_ + 4 > text_.size()) return std::nullopt;
                    // from_chars stops at the first character that is no hexadecimal digit, so the
                    // end pointer has to be compared as well: 00g1 would otherwise be accepted as
                    // 0.
                    const auto result = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
                    if (result.ptr != text_.data() + at_ + 4) return std::nullopt;
                    at_ += 4;
                    // The writer escapes only control characters; others as UTF-8.
                    if (code < 0x80) {
                        out += static_cast<char>(code);
                    } else if (code < 0x800) {
                        out += static_cast<char>(0xC0 | code >> 6);
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    } else {
                        out += static_cast<char>(0xE0 | code >> 12);
                        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    }
                    break;
                }
                default: return std::nullopt;
            }
        }
        // The text ended before a closing quote.
        return std::nullopt;
    }

    // depth counts the containers around the value, and the limit keeps nested brackets from
    // exhausting the stack. A meta needs no more than 2: the object is at 0, its command array at
    // 1, the arguments at 2.
    std::optional<Json> read_value(int depth) {
        if (depth > 8) return std::nullopt;
        skip_space();
        if (at_ >= text_.size()) return std::nullopt;
        const char c = text_[at_];
        if (c == '"') {
            std::optional<std::string> s = read_string();
            if (!s) return std::nullopt;
            return Json{std::move(*s)};
        }
        if (take_word("null")) return Json{nullptr};
        if (take_word("true")) return Json{true};
        if (take_word("false")) return Json{false};
        if (c == '[') {
            ++at_;
            auto array = std::make_shared<JsonArray>();
            if (take(']')) return Json{array};
            // The empty array is dealt with above, so an item must follow here and after every
            // comma. In [1,] the closing bracket starts no value and the text is refused.
            do {
                std::optional<Json> item = read_value(depth + 1);
                if (!item) return std::nullopt;
                array->push_back(std::move(*item));
            } while (take(','));
            if (!take(']')) return std::nullopt;
            return Json{array};
        }
        if (c == '{') {
            ++at_;
            auto object = std::make_shared<JsonObject>();
            if (take('}')) return Json{object};
            do {
                // A key given twice keeps its last value, as the assignment below overwrites the
                // earlier one.
                std::optional<std::string> key = read_string();
                if (!key || !take(':')) return std::nullopt;
                std::optional<Json> item = read_value(depth + 1);
                if (!item) return std::nullopt;
                (*object)[*key] = std::move(*item);
            } while (take(','));
            if (!take('}')) return std::nullopt;
            return Json{object};
        }
        double number = 0;
        // What starts none of the other kinds must be a number. from_chars ignores the locale and
        // takes an explicit end, which a view without a terminating zero needs; a number too large
        // for a double sets ec and is refused.
        const auto result = std::from_chars(text_.data() + at_, text_.data() + text_.size(), number);
        if (result.ec != std::errc()) return std::nullopt;
        at_ = static_cast<std::size_t>(result.ptr - text_.data());
        return Json{number};
    }

    // A view, so the caller's text must outlive the reader.
    std::string_view text_;
    std::size_t at_ = 0;
};

// The pointer leads into object and is good only while object lives; null means the key is absent.
const Json* field(const JsonObject& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

bool read_string_field(const JsonObject& object, std::string_view key, std::string& out) {
    const Json* value = field(object, key);
    if (!value || !std::holds_alternative<std::string>(value->value)) return false;
    out = std::get<std::string>(value->value);
    return true;
}

template <class Integer>
bool read_integer(const Json& value, Integer& out) {
    if (!std::holds_alternative<double>(value.value)) return false;
    const double number = std::get<double>(value.value);
    // Range-checked as a number first: converting one beyond Integer is undefined.
    if (number != std::floor(number) || std::fabs(number) > 9.0e15 ||
        number < static_cast<double>(std::numeric_limits<Integer>::min()) ||
        number > static_cast<double>(std::numeric_limits<Integer>::max()))
        return false;
    out = static_cast<Integer>(number);
    return true;
}

// An absent key is a refusal, while a null is a valid "not set" that clears out. meta_json writes
// these keys even when they have no value.
template <class T>
bool read_optional(const JsonObject& object, std::string_view key, std::optional<T>& out) {
    const Json* value = field(object, key);
    if (!value) return false;
    if (std::holds_alternative<std::nullptr_t>(value->value)) {
        out.reset();
        return true;
    }
    if constexpr (std::is_same_v<T, std::string>) {
        if (!std::holds_alternative<std::string>(value->value)) return false;
        out = std::get<std::string>(value->value);
        return true;
    } else {
        T number{};
        if (!read_integer(*value, number)) return false;
        out = number;
        return true;
    }
}

bool read_integer_field(const JsonObject& object, std::string_view key, int& out) {
    const Json* value = field(object, key);
    return value && read_integer(*value, out);
}

// The record_grid object, where the meta holds one: false for one that is
// not three integers of a grid some record could have.
bool read_record_grid(const JsonObject& object, std::optional<RecordGrid>& out) {
    const Json* value = field(object, "record_grid");
    // Absence is no error: meta_json leaves the key out for a whole run, and out stays as it was.
    if (!value) return true;
    if (!std::holds_alternative<std::shared_ptr<JsonObject>>(value->value)) return false;
    const JsonObject& grid = *std::get<std::shared_ptr<JsonObject>>(value->value);
    const Json* length = field(grid, "length");
    RecordGrid read;
    // With exactly three keys present and all three names found, there is no room for an unknown
    // one.
    if (grid.size() != 3 || !length || !read_integer(*length, read.length) ||
        !read_integer_field(grid, "columns", read.columns) || !read_integer_field(grid, "first", read.first))
        return false;
    // first counts from 0, so with 10 columns it runs from 0 to 9.
    if (read.length < 1 || read.columns < 1 || read.first < 0 || read.first >= read.columns) return false;
    out = read;
    return true;
}

// The counterpart of json_number for the limits: a null end comes back as minus infinity,
// whichever non-finite value it was written from.
bool read_end(const Json& value, double& out) {
    if (std::holds_alternative<std::nullptr_t>(value.value)) {
        out = -std::numeric_limits<double>::infinity();
        return true;
    }
    if (!std::holds_alternative<double>(value.value)) return false;
    out = std::get<double>(value.value);
    return true;
}

}  // namespace

std::string software_text(const Provenance& provenance) { return provenance.program + " " + provenance.version; }

// Inside single quotes a POSIX shell takes everything literally except the quote itself, so that
// one character is the sole special case.
std::string shell_command(const std::vector<std::string>& command) {
    std::string text;
    for (const std::string& argument : command) {
        if (!text.empty()) text += ' ';
        // An empty argument must be quoted, or it would vanish from the command; it becomes ''.
        bool plain = !argument.empty();
        for (const char c : argument)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-_./:=,+%@").find(c) != std::string_view::npos))
                plain = false;
        if (plain) {
            text += argument;
            continue;
        }
        text += '\'';
        // A quote closes the quoted part, adds an escaped quote and opens a new part: it's becomes
        // 'it'\''s'.
        for (const char c : argument) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
        text += '\'';
    }
    return text;
}

std::string meta_json(const Provenance& provenance) {
    std::string json = "{";
    bool first = true;
    for (const auto& [key, value] : meta_fields(provenance)) {
        json += (first ? "" : ", ") + json_string(key) + ": " + value;
        first = false;
    }
    return json + "}";
}

std::vector<std::string> meta_lines(const Provenance& provenance) {
    std::vector<std::string> lines;
    for (const auto& [key, value] : meta_fields(provenance)) lines.push_back(key + ": " + value);
    return lines;
}

// Parses the whole text first and then picks the fields out by name, so their order does not
// matter. The first field that is missing or of the wrong type ends the reading, and the partly
// filled p is discarded.
std::optional<Provenance> read_meta_json(std::string_view text) {
    JsonReader reader(text);
    const std::optional<Json> document = reader.document();
    if (!document || !std::holds_alternative<std::shared_ptr<JsonObject>>(document->value)) return std::nullopt;
    const JsonObject& object = *std::get<std::shared_ptr<JsonObject>>(document->value);
    Provenance p;
    if (!read_string_field(object, "program", p.program) || !read_string_field(object, "version", p.version) ||
        !read_string_field(object, "record", p.record) || !read_optional(object, "region", p.region) ||
        !read_integer_field(object, "window", p.window) || !read_optional(object, "order", p.order) ||
        !read_integer_field(object, "rows", p.rows) || !read_integer_field(object, "columns", p.columns) ||
        !read_string_field(object, "summary", p.summary) || !read_optional(object, "step", p.step) ||
        !read_optional(object, "taper", p.taper) || !read_string_field(object, "scale", p.scale) ||
        !read_string_field(object, "colours", p.colours))
        return std::nullopt;
    const Json* limits = field(object, "limits");
    if (!limits || !std::holds_alternative<std::shared_ptr<JsonArray>>(limits->value)) return std::nullopt;
    const JsonArray& ends = *std::get<std::shared_ptr<JsonArray>>(limits->value);
    // The size is tested first, since the two ends are then indexed directly.
    if (ends.size() != 2 || !read_end(ends[0], p.limits.low) || !read_end(ends[1], p.limits.high)) return std::nullopt;
    const Json* command = field(object, "command");
    if (!command || !std::holds_alternative<std::shared_ptr<JsonArray>>(command->value)) return std::nullopt;
    for (const Json& argument : *std::get<std::shared_ptr<JsonArray>>(command->value)) {
        if (!std::holds_alternative<std::string>(argument.value)) return std::nullopt;
        p.command.push_back(std::get<std::string>(argument.value));
    }
    if (!read_record_grid(object, p.record_grid)) return std::nullopt;
    return p;
}

}  // namespace dnaspec
