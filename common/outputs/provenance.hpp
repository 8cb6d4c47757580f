#pragma once
// How an output was made, as every output of an option run states it: the
// program and its version, what was drawn and with which settings, and the
// command line. The .npz holds it as JSON, the .tsv as comment lines, the PNG
// and SVG as text; a saved matrix is repainted from it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/run.hpp"
#include "picture/colour_scale.hpp"

namespace dnaspec {

struct Provenance {
    std::string program;  // "ft_spectrogram"
    std::string version;
    std::string record;                 // the record's name as the axes count it
    std::optional<std::string> region;  // NAME:START-END where a part was drawn
    int window = 0;
    std::optional<int> order;  // the autoregressive program's
    int rows = 0;
    int columns = 0;
    std::string summary = "sample";
    std::optional<long long> step;
    std::optional<std::string> taper;  // the Fourier program's
    std::string scale = "linear";      // "linear" or "log"
    std::string colours = "hue";
    ColourLimits limits;  // the two ends the picture was painted with
    std::vector<std::string> command;
    std::optional<std::string> annotation;  // --annotation's file, where one was drawn with
    std::optional<RecordGrid> record_grid;  // --record-columns: the piece's place in the whole record's columns
};

// "program version".
std::string software_text(const Provenance& provenance);

// The command as a POSIX shell needs it typed to run it again: each
// argument that holds anything beyond letters, digits and -_./:=,+%@ is
// single-quoted, a quote within as '\''.
std::string shell_command(const std::vector<std::string>& command);

// One JSON object with the keys program, version, record, region, window,
// order, rows, columns, summary, step, taper, scale, colours, limits (an
// array of the two ends) and command (an array of the arguments), in that
// order; absent values and ends that are no finite number are null. Then,
// only where they are set, annotation and last record_grid (an object of
// length, columns and first). Bytes of a name that are not UTF-8 become U+FFFD.
std::string meta_json(const Provenance& provenance);

// text as a JSON string, quotes included; bytes that are not UTF-8 become U+FFFD.
std::string json_string(std::string_view text);

// value as JSON: the shortest decimal that reads back to the same double; null for NaN or infinity.
std::string json_number(double value);

// The same keys one to a line, "key: value", each value as JSON: the
// comment lines of a table.
std::vector<std::string> meta_lines(const Provenance& provenance);

// The provenance a meta_json text states, or nothing when the text is not
// such an object (a key missing or of another type). A null end of the
// limits reads as -inf; a record_grid, where there is one, must hold its
// three integers in range (a length of at least 1, columns of at least 1,
// first below columns).
std::optional<Provenance> read_meta_json(std::string_view text);

}  // namespace dnaspec
