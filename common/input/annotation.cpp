/*
 * Reads gene annotations in GFF3 or BED into one list of features with 0-based starts and
 * exclusive ends, whichever format they came from. read_annotation loads the whole file, picks the
 * format from name and first line, and hands the text to parse_annotation, which goes line by line
 * to the parser of that format. The first malformed line ends the reading with a fault naming path
 * and line, so no partial list is returned. record_features then picks out the features of one
 * record.
 */
#include "input/annotation.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <optional>
#include <memory>

#include "base/run_failure.hpp"

namespace dnaspec {
namespace {

// Line numbers count from 1; read_annotation passes 0 for a fault of the file as a whole.
[[noreturn]] void fault(const std::string& path, long long line, std::string text) {
    fail(failure::AnnotationFault{path, line, std::move(text)});
}

// Empty fields are kept, so column numbers hold: two tabs in a row enclose an empty field, and an
// empty line gives one. The fields view line's text and must not outlive it.
std::vector<std::string_view> split(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t at = line.find(separator);
        fields.push_back(line.substr(0, at));
        if (at == std::string_view::npos) return fields;
        line.remove_prefix(at + 1);
    }
}

// A whole decimal number of at least least, nothing else in the field.
std::optional<long long> whole_number(std::string_view field, long long least) {
    long long value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // Overflow shows up as an error, trailing characters as an end short of the field's. An empty
    // field and a leading '+' fail as well.
    if (error != std::errc() || end != field.data() + field.size() || value < least) return std::nullopt;
    return value;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // Taken as unsigned char because tolower is undefined for the negative values a plain char may
    // hold.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// GFF3 escapes the characters it reserves as %XX: "%3B" is ';'.
std::string percent_decoded(std::string_view value) {
    std::string out;
    // A '%' counts as an escape only when two hexadecimal digits follow; otherwise it is copied as
    // it stands, so "50%" and "%zz" stay unchanged.
    for (std::size_t i = 0; i < value.size(); ++i) {
        unsigned byte = 0;
        if (value[i] == '%' && i + 2 < value.size() &&
            std::from_chars(value.data() + i + 1, value.data() + i + 3, byte, 16).ptr == value.data() + i + 3) {
            out.push_back(static_cast<char>(byte));
            i += 2;
        } else {
            out.push_back(value[i]);
        }
    }
    return out;
}

// The name a lane shows for a GFF3 feature: the first of Name, gene,
// locus_tag and ID it has.
std::string gff3_name(std::string_view attributes) {
    static constexpr std::string_view keys[] = {"Name", "gene", "locus_tag", "ID"};
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    for (std::string_view pair : split(attributes, ';')) {
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        const std::size_t equals = pair.find('=');
        // Only the first '=' divides, so a value may hold more of them. A piece without one, such
        // as the empty piece after a closing ';', is dropped.
        if (equals != std::string_view::npos) pairs.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
    }
    // The keys form the outer loop, so their order wins over the line's: "ID=g1;Name=thrA" gives
    // thrA. An empty value counts as absent. A list is cut at its first comma before decoding, so
    // an escaped comma stays in the name: "a%2Cb,c" gives "a,b".
    for (const std::string_view key : keys)
        for (const auto& [k, v] : pairs)
            if (k == key && !v.empty()) return percent_decoded(v.substr(0, v.find(',')));
    return {};
}

// No value means a malformed field, which the callers report; unknown is a valid answer. '?' is
// accepted in GFF3 only.
std::optional<Strand> strand_of(std::string_view field, bool bed) {
    if (field == "+") return Strand::forward;
    if (field == "-") return Strand::reverse;
    if (field == "." || (!bed && field == "?")) return Strand::unknown;
    return std::nullopt;
}

// The checks come before the choice of feature types, so a malformed line is a fault even if its
// type would be passed over.
void parse_gff3_line(std::string_view line, const std::string& path, long long number, Annotation& annotation) {
    const std::vector<std::string_view> fields = split(line, '\t');
    if (fields.size() != 9)
        fault(path, number, "a GFF3 feature has 9 tab-separated columns, this line " + std::to_string(fields.size()));
    if (fields[0].empty()) fault(path, number, "the sequence name (column 1) is empty");
    const std::optional<long long> start = whole_number(fields[3], 1);
    const std::optional<long long> end = whole_number(fields[4], 1);
    if (!start || !end) fault(path, number, "start and end (columns 4 and 5) must be whole numbers from 1");
    if (*end < *start) fault(path, number, "the end (column 5) lies before the start (column 4)");
    const std::optional<Strand> strand = strand_of(fields[6], false);
    if (!strand) fault(path, number, "the strand (column 7) must be +, -, . or ?");
    if (fields[2] != "CDS" && fields[2] != "gene") return;
    // GFF3 counts from 1 and includes the end. Taking 1 from the start alone gives the common
    // form: 1 to 3 becomes 0 and 3, still three bases.
    annotation.features.push_back(
        {std::string(fields[0]), *start - 1, *end, *strand, gff3_name(fields[8]), std::string(fields[2])});
}

void parse_bed_line(std::string_view line, const std::string& path, long long number, Annotation& annotation) {
    std::vector<std::string_view> fields = split(line, '\t');
    if (fields.size() < 3) fault(path, number, "a BED line has at least 3 tab-separated columns");
    const std::optional<long long> start = whole_number(fields[1], 0);
    const std::optional<long long> end = whole_number(fields[2], 0);
    if (!start || !end) fault(path, number, "start and end (columns 2 and 3) must be whole numbers from 0");
    if (*end < *start) fault(path, number, "the end (column 3) lies before the start (column 2)");
    Strand strand = Strand::unknown;
    // The strand is the sixth column, so a shorter line leaves it unknown.
    if (fields.size() >= 6) {
        const std::optional<Strand> given = strand_of(fields[5], true);
        if (!given) fault(path, number, "the strand (column 6) must be +, - or .");
        strand = *given;
    }
    // BED positions already have a 0-based start and an exclusive end and are stored unchanged. An
    // end equal to the start passes and gives a feature of no bases. The format has no type
    // column, so "BED" stands in its place.
    annotation.features.push_back({std::string(fields[0]), *start, *end, strand,
                                   fields.size() >= 4 ? std::string(fields[3]) : std::string(), "BED"});
}

}  // namespace

// The file name's ending decides, in either case of letters; the first line is consulted only when
// the ending is none of these, and anything without the GFF3 header is taken as BED.
AnnotationFormat annotation_format(std::string_view path, std::string_view first_line) {
    const std::string name = lower(path);
    if (ends_with(name, ".bed")) return AnnotationFormat::bed;
    if (ends_with(name, ".gff") || ends_with(name, ".gff3")) return AnnotationFormat::gff3;
    return first_line.starts_with("##gff-version") ? AnnotationFormat::gff3 : AnnotationFormat::bed;
}

Annotation parse_annotation(std::string_view text, AnnotationFormat format, const std::string& path) {
    Annotation annotation{path, format, {}};
    long long number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its newline; the whole rest is then removed, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Counted before lines are skipped, so a fault names the line as an editor shows it.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        if (format == AnnotationFormat::gff3) {
            // Sequence text follows this directive, not features. The test must precede the one
            // for '#', which would skip the line as a comment and read on into the sequence.
            if (line.starts_with("##FASTA")) break;
            if (line.starts_with('#')) continue;
            parse_gff3_line(line, path, number, annotation);
        } else {
            if (line.starts_with('#') || line.starts_with("track") || line.starts_with("browser")) continue;
            parse_bed_line(line, path, number, annotation);
        }
    }
    return annotation;
}

Annotation read_annotation(const std::string& path) {
    // Closes the file on each way out, including a thrown fault; the deleter is not called for a
    // null pointer.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) fault(path, 0, "cannot be opened");
    std::string whole;
    char block[1 << 16];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file.get())) > 0;) whole.append(block, got);
    // fread gives 0 at the end of the file and on an error alike; only ferror tells them apart.
    if (std::ferror(file.get())) fault(path, 0, "cannot be read");
    const std::string_view first_line = std::string_view(whole).substr(0, whole.find('\n'));
    return parse_annotation(whole, annotation_format(path, first_line), path);
}

// Names must match exactly, including case. The features are copies in file order, and a record
// without any gives an empty list.
std::vector<Feature> record_features(const Annotation& annotation, std::string_view record) {
    std::vector<Feature> features;
    std::copy_if(annotation.features.begin(), annotation.features.end(), std::back_inserter(features),
                 [&](const Feature& feature) { return feature.record == record; });
    return features;
}

}  // namespace dnaspec
