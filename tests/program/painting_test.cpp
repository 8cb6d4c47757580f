// The painting options of a run and what its outputs say about themselves:
// colour maps, the automatic range, fixed limits, the .npz with its axes and
// the provenance of every output.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_image.hpp"
#include "npy_matrix.hpp"
#include "npz_archive.hpp"
#include "outputs/npz_reader.hpp"
#include "outputs/npz_writer.hpp"
#include "outputs/period_track.hpp"
#include "outputs/provenance.hpp"
#include "picture/colour_scale.hpp"
#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::ProcessResult;
using testing::ProgramUnderTest;
using testing::ScratchDir;

// A striped record and a parameter file of small pictures.
struct Workspace {
    // Programs run inside this directory, so bare names such as "seq.fna" and "m.npy" in the
    // option lists resolve here, and w.dir / name reads the same files back.
    ScratchDir dir;
    Workspace() {
        // The record name and length come back as expectations: the .npz test looks for "chrP" and
        // for a last column that ends at 3000.
        testing::write_file(dir / "seq.fna", testing::striped_fasta("chrP", 3000, 7));
        // No argument names this file, so its name has to stay as it is. 260 and 300 are the rows
        // and columns the matrices are expected to have.
        testing::write_file(dir / "parameters1.txt", testing::parameter_file(5000, 260, 300));
    }
    // Builds the command line in a fixed order: sequence, the program's own positional arguments,
    // the options, then -t 2. Tests that check the recorded command rebuild this order, and one
    // expects its last word to be "2", so a change here must be made there too.
    ProcessResult run(const ProgramUnderTest& p, std::vector<std::string> options) const {
        std::vector<std::string> arguments = {"seq.fna"};
        arguments.insert(arguments.end(), p.arguments.begin(), p.arguments.end());
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"-t", "2"});
        return testing::run_program(p.path, arguments, dir.path());
    }
};

// Rebuilds from a loaded .npy the matrix type the painter takes. The file carries no extremes, so
// they are found again here, starting from the defaults of CombinedMatrix.
CombinedMatrix matrix_of(const testing::NpyMatrix& npy) {
    CombinedMatrix matrix{npy.rows, npy.columns, {npy.values.begin(), npy.values.end()}};
    for (const float v : npy.values) {
        // A NaN fails both comparisons, so cells without data leave the extremes alone.
        if (v < matrix.min_value) matrix.min_value = v;
        if (v > matrix.max_value) matrix.max_value = v;
    }
    return matrix;
}

// How many plot pixels of the image differ from the matrix painted under
// scale, no data in light grey.
int mismatches(const testing::BmpImage& image, const CombinedMatrix& matrix, const ColourScale& scale) {
    // The colours are built from the whole matrix, since an automatic range depends on its
    // extremes and not on a single cell.
    const ValueColours colours(matrix, scale);
    int count = 0;
    for (int f = 0; f < matrix.rows; ++f)
        for (int c = 0; c < matrix.columns; ++c) {
            const float value = matrix.at(f, c);
            // NaN is sorted out before the lookup, because it has no place on the scale.
            const Colour expected = std::isnan(value) ? Colour{211, 211, 211} : colours(value);
            // The plot begins 38 pixels along the first index and 43 along the second. Cell (0, 0)
            // is pixel (38, 43), and the last cell of a 260 by 300 matrix, (259, 299), is pixel
            // (297, 342). A change of the picture's margins must be followed here.
            const testing::Pixel actual = image.pixel(38 + f, 43 + c);
            if (actual[0] != expected[0] || actual[1] != expected[1] || actual[2] != expected[2]) ++count;
        }
    return count;
}

// Carries the program under test as its parameter. The tests built on it run once for each entry
// of testing::both_programs, so they branch on the parameter's name where the two programs differ.
class EachProgram : public ::testing::TestWithParam<ProgramUnderTest> {};

// Every map on either scale paints the matrix's values as the colour scale
// does; the log scale's default range is the automatic one.
TEST_P(EachProgram, EveryMapPaintsTheMatrix) {
    // One workspace serves all eight combinations. Both output files are overwritten in each
    // round, so they must be loaded before the next run.
    const Workspace w;
    for (const char* map : {"hue", "viridis", "magma", "grey"})
        for (const char* scale : {"linear", "log"}) {
            SCOPED_TRACE(std::string(map) + " " + scale);
            const ProcessResult result =
                w.run(GetParam(), {"--colours", map, "--scale", scale, "--matrix", "m.npy", "-o", "p.bmp"});
            // Stops here on a failed run, since the loads below need the files it writes.
            ASSERT_EQ(result.exit_status, 0) << result.err;
            const CombinedMatrix matrix = matrix_of(testing::load_npy(w.dir / "m.npy"));
            ColourScale expected;
            expected.kind = std::string(scale) == "log" ? ScaleKind::log : ScaleKind::linear;
            expected.auto_range = true;
            // The optional is dereferenced unchecked, so a name added to the loop above must be
            // one that colour_map_named knows.
            expected.colours = *colour_map_named(map);
            EXPECT_EQ(mismatches(testing::load_bmp(w.dir / "p.bmp"), matrix, expected), 0);
        }
}

// Writes a double so that reading the text gives the same double again: 17 significant digits are
// enough for that. The float 0.1f, widened, becomes 0.10000000149011612. The longest result, with
// sign, point and exponent, is 24 characters and fits the buffer.
std::string exact(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Limits at the picture's own extremes paint the positional picture, which
// --summary sample draws.
TEST_P(EachProgram, LimitsAtTheExtremesGiveThePositionalPicture) {
    const Workspace w;
    // Calls run_program directly, because Workspace::run would append -t 2 and this run must have
    // positional arguments alone.
    std::vector<std::string> positional = {"seq.fna"};
    positional.insert(positional.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    ASSERT_EQ(testing::run_program(GetParam().path, positional, w.dir.path()).exit_status, 0);
    const std::vector<unsigned char> picture = testing::read_file(w.dir / testing::positional_image(GetParam(), "seq"));
    // This run is there for its matrix; x.bmp is not looked at.
    ASSERT_EQ(w.run(GetParam(), {"--summary", "sample", "--matrix", "m.npy", "-o", "x.bmp"}).exit_status, 0);
    const CombinedMatrix matrix = matrix_of(testing::load_npy(w.dir / "m.npy"));
    // The extremes go in as plain matrix values, not dB. Fewer digits could shift a limit slightly
    // and with it the colour of a pixel, and the comparison below is byte for byte.
    const std::string limits = exact(matrix.min_value) + ":" + exact(matrix.max_value);
    ASSERT_EQ(w.run(GetParam(), {"--summary", "sample", "--limits", limits, "-o", "a.bmp"}).exit_status, 0);
    // The same limits joined to the option by an equals sign must parse to the same numbers.
    ASSERT_EQ(w.run(GetParam(), {"--summary", "sample", "--limits=" + limits, "-o", "b.bmp"}).exit_status, 0);
    EXPECT_EQ(testing::read_file(w.dir / "a.bmp"), picture);
    EXPECT_EQ(testing::read_file(w.dir / "b.bmp"), picture);
}

// Fixed limits in dB, negative as they usually are, in either spelling.
TEST_P(EachProgram, LogLimitsPaintBetweenThemAndClipOutside) {
    const Workspace w;
    // As a separate word, "-20:-5" starts with a dash, so the option parser has to take it as the
    // value of --limits and not as another option.
    ASSERT_EQ(w.run(GetParam(), {"--scale", "log", "--limits", "-20:-5", "--colours", "grey", "--matrix", "m.npy",
                                 "-o", "a.bmp"})
                  .exit_status,
              0);
    ASSERT_EQ(w.run(GetParam(), {"--scale", "log", "--limits=-20:-5", "--colours", "grey", "-o", "b.bmp"}).exit_status,
              0);
    EXPECT_EQ(testing::read_file(w.dir / "a.bmp"), testing::read_file(w.dir / "b.bmp"));
    const CombinedMatrix matrix = matrix_of(testing::load_npy(w.dir / "m.npy"));
    ColourScale scale;
    scale.kind = ScaleKind::log;
    scale.colours = ColourMap::grey;
    // Limits on the log scale are in dB. They take the place of auto_range, which the other tests
    // set instead.
    scale.limits = ColourLimits{-20, -5};
    EXPECT_EQ(mismatches(testing::load_bmp(w.dir / "a.bmp"), matrix, scale), 0);
}

// The .npz holds what the .npy and .tsv hold, with the axes the .tsv names
// and columns that tile the record.
TEST_P(EachProgram, NpzHoldsTheValuesAndTheirAxes) {
    const Workspace w;
    // Three runs with the same painting options, one for each matrix format. Comparing their files
    // also requires that repeated runs compute the same values.
    ASSERT_EQ(w.run(GetParam(), {"--matrix", "m.npz", "-o", "a.png", "--colours", "magma"}).exit_status, 0);
    ASSERT_EQ(w.run(GetParam(), {"--matrix", "m.npy", "-o", "b.png", "--colours", "magma"}).exit_status, 0);
    ASSERT_EQ(w.run(GetParam(), {"--matrix", "m.tsv", "-o", "c.png", "--colours", "magma"}).exit_status, 0);
    // Not const, because operator[] is used below. An array absent from the archive then appears
    // as an empty one and fails its check instead of throwing.
    std::map<std::string, testing::NpyArray> npz = testing::load_npz(w.dir / "m.npz");
    const testing::NpyMatrix npy = testing::load_npy(w.dir / "m.npy");
    EXPECT_EQ(npz["values"].shape, (std::vector<std::size_t>{260, 300}));
    // Four bytes for each float: 260 x 300 x 4 = 312000.
    EXPECT_EQ(npz["values"].data.size(), npy.values.size() * 4);
    // Compares bytes and not floats, since a NaN cell is unequal even to itself.
    EXPECT_EQ(npz["values"].data.compare(0, std::string::npos, reinterpret_cast<const char*>(npy.values.data()),
                                         npy.values.size() * 4),
              0);

    const std::vector<unsigned char> tsv_bytes = testing::read_file(w.dir / "m.tsv");
    std::istringstream tsv(std::string(tsv_bytes.begin(), tsv_bytes.end()));
    std::string line;
    std::vector<std::string> comments;
    while (std::getline(tsv, line) && line.starts_with("# ")) comments.push_back(line.substr(2));
    // The loop above has already consumed the first line without "# ", the column header, so what
    // remains is rows. strtod stops at the end of a row's first field, its frequency.
    std::vector<double> frequencies;
    while (std::getline(tsv, line)) frequencies.push_back(std::strtod(line.c_str(), nullptr));
    // Exact equality, so the table must print frequencies with enough digits to read back as the
    // same doubles.
    EXPECT_EQ(npz["frequency"].doubles(), frequencies);

    const std::vector<long long> start = npz["start"].int64s();
    const std::vector<long long> end = npz["end"].int64s();
    // The sizes are asserted first because front and back below are undefined on an empty vector.
    ASSERT_EQ(start.size(), 300u);
    ASSERT_EQ(end.size(), 300u);
    EXPECT_EQ(start.front(), 0);
    EXPECT_EQ(end.back(), 3000);
    // Intervals are half open: a column ends where the next one starts, without gap or overlap.
    // The 300 columns give 299 such pairs, and c + 1 < size keeps start[c + 1] in range.
    for (std::size_t c = 0; c + 1 < start.size(); ++c) {
        EXPECT_LT(start[c], end[c]) << c;
        EXPECT_EQ(end[c], start[c + 1]) << c;
    }

    // Asserted before the fields are read, as the optional is empty when the text does not parse.
    const std::optional<Provenance> meta = read_meta_json(npz["meta"].data);
    ASSERT_TRUE(meta) << npz["meta"].data;
    EXPECT_EQ(meta->program, testing::program_name(GetParam()));
    EXPECT_EQ(meta->version, SPECTROGRAM_VERSION);
    EXPECT_EQ(meta->record, "chrP");
    EXPECT_FALSE(meta->region);
    EXPECT_EQ(meta->window, std::stoi(GetParam().arguments[0]));
    // The order belongs to ar and the taper to ft, so each program must leave the other's field
    // unset.
    EXPECT_EQ(meta->order.has_value(), GetParam().name == "ar");
    EXPECT_EQ(meta->taper.has_value(), GetParam().name == "ft");
    EXPECT_EQ(meta->rows, 260);
    EXPECT_EQ(meta->columns, 300);
    // An option run's columns are means, its windows half a window apart,
    // painted in dB from the largest value down its automatic range.
    EXPECT_EQ(meta->summary, "mean");
    // Integer division: a window of 128 gives a step of 64.
    EXPECT_EQ(meta->step, std::stoi(GetParam().arguments[0]) / 2);
    EXPECT_EQ(meta->scale, "log");
    EXPECT_EQ(meta->colours, "magma");
    const CombinedMatrix matrix = matrix_of(npy);
    // The upper limit is the largest value in dB: a maximum of 1000 would give 10 * log10(1000) =
    // 30.
    EXPECT_DOUBLE_EQ(meta->limits.high, 10 * std::log10(static_cast<double>(matrix.max_value)));
    // The automatic range spans at least 10 dB, and the next check wants a whole number of dB.
    EXPECT_GE(meta->limits.high - meta->limits.low, 10.0);
    EXPECT_EQ(meta->limits.high - meta->limits.low, std::round(meta->limits.high - meta->limits.low));
    ASSERT_FALSE(meta->command.empty());
    // The last word of the command is the value of the -t 2 that Workspace::run appends.
    EXPECT_EQ(meta->command.back(), "2");
    // The table's comment lines are the same fields.
    ASSERT_EQ(comments.size(), 15u);
    // Fields are found by position, so adding or reordering one changes the count above and these
    // indices. Text values stand in double quotes.
    EXPECT_EQ(comments[0], "program: \"" + testing::program_name(GetParam()) + "\"");
    EXPECT_EQ(comments[12], "colours: \"magma\"");
}

// The text chunks of a PNG: keyword and text of each tEXt or iTXt.
std::vector<std::pair<std::string, std::string>> png_texts(const std::vector<unsigned char>& file) {
    std::vector<std::pair<std::string, std::string>> texts;
    // Skips the 8-byte PNG signature; the first chunk follows it.
    std::size_t at = 8;
    while (at + 8 <= file.size()) {
        // Chunk lengths are big-endian: bytes 0, 0, 1, 2 mean 258. The first byte is widened
        // before the shift, because a value of 128 or more shifted by 24 does not fit an int.
        const std::size_t length = static_cast<std::size_t>(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 |
                                   file[at + 3];
        const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        const std::string data(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                               file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        if (type == "tEXt") {
            // In tEXt a single zero byte separates the keyword from the text.
            const std::size_t zero = data.find('\0');
            texts.emplace_back(data.substr(0, zero), data.substr(zero + 1));
        } else if (type == "iTXt") {
            // keyword, 0, compression flag and method, language tag 0, translated keyword 0, text
            const std::size_t zero = data.find('\0');
            // zero + 3 steps over the keyword's terminator, the flag and the method to the
            // language tag. For "Description", zero is 11 and the search starts at 14. With both
            // the tag and the translated keyword empty, it finds 14, then 15, and the text starts
            // at 16. The text is returned as stored, without decompression.
            std::size_t text = data.find('\0', zero + 3);
            text = data.find('\0', text + 1);
            texts.emplace_back(data.substr(0, zero), data.substr(text + 1));
        }
        // Besides its data a chunk has 12 bytes: length, type and checksum, 4 each. After the
        // empty closing chunk, at equals the file size and the loop ends.
        at += 12 + length;
    }
    return texts;
}

// Checks the provenance carried by a PNG, a bedGraph track and an SVG against texts put together
// here from the arguments that were passed.
TEST_P(EachProgram, EveryOutputSaysHowItWasMade) {
    const Workspace w;
    const ProgramUnderTest& p = GetParam();
    // The space in the file name is deliberate input: the recorded command has to quote it to stay
    // a usable shell command.
    ASSERT_EQ(w.run(p, {"-o", "my picture.png", "--track", "t.bg", "--period", "3"}).exit_status, 0);
    // The recorded command starts with the program's name, not the path it was run by, and then
    // follows the order of Workspace::run.
    std::vector<std::string> command = {testing::program_name(p), "seq.fna"};
    command.insert(command.end(), p.arguments.begin(), p.arguments.end());
    command.insert(command.end(), {"-o", "my picture.png", "--track", "t.bg", "--period", "3", "-t", "2"});
    const auto texts = png_texts(testing::read_file(w.dir / "my picture.png"));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], std::make_pair(std::string("Software"), testing::program_name(p) + " " SPECTROGRAM_VERSION));
    EXPECT_EQ(texts[1], std::make_pair(std::string("Description"), shell_command(command)));
    // The expectation above is made by shell_command itself, so the quotes are also looked for
    // literally.
    EXPECT_NE(texts[1].second.find("'my picture.png'"), std::string::npos);

    const std::vector<unsigned char> track = testing::read_file(w.dir / "t.bg");
    // The description stands in the file's first line. Without a newline, find returns the end and
    // the whole file is taken.
    const std::string track_line(track.begin(), std::find(track.begin(), track.end(), '\n'));
    // The order is mentioned for ar alone. The bin is half the window, the same step the .npz
    // metadata records.
    const std::string description = "description=\"strength of the period-3 signal, " + testing::program_name(p) +
                                    " " SPECTROGRAM_VERSION ", window " + p.arguments[0] +
                                    (p.name == "ar" ? ", order " + p.arguments[1] : std::string()) +
                                    ", summary mean, bin " + std::to_string(std::stoi(p.arguments[0]) / 2) + "\"";
    EXPECT_NE(track_line.find(description), std::string::npos) << track_line;

    ASSERT_EQ(w.run(p, {"-o", "f.svg", "--colours", "viridis"}).exit_status, 0);
    const std::vector<unsigned char> svg_bytes = testing::read_file(w.dir / "f.svg");
    const std::string svg(svg_bytes.begin(), svg_bytes.end());
    EXPECT_NE(svg.find("<software>" + testing::program_name(p) + " " SPECTROGRAM_VERSION "</software>"),
              std::string::npos);
    EXPECT_NE(svg.find("<desc>Spectrogram of chrP by " + testing::program_name(p)), std::string::npos);
    // The colour bar names the combined value and the default scale, in dB.
    const std::string quantity = p.name == "ft" ? "\u03a3|X|\u00b2" : "\u03a3P\u00b2";
    // The search text ends after the map's name, so whatever follows it on the colour bar is not
    // tested here.
    EXPECT_NE(svg.find(quantity + ", dB below max, viridis, "), std::string::npos);
}

// The bytes of an output as a string, unchanged, so that texts can be searched and still compared
// exactly.
std::string text_of(const std::filesystem::path& path) {
    const std::vector<unsigned char> bytes = testing::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// A document without the line that quotes the command that made it.
std::string without_command(const std::string& svg) {
    // Drops the opening tag and its content but keeps the closing tag:
    // "a<description>x</description>b" becomes "a</description>b". The separate <desc> element
    // does not match and stays in the comparison. A document lacking either tag is returned whole.
    const std::size_t from = svg.find("<description>");
    const std::size_t to = svg.find("</description>");
    if (from == std::string::npos || to == std::string::npos) return svg;
    return svg.substr(0, from) + svg.substr(to);
}

// Painted from its saved matrix, a picture and its figure are the original
// run's: byte for byte but for the command each names. A saved matrix has no
// sequence, so a repaint's track is read off the matrix (each column's row
// nearest 1/P over the column's mean) rather than from the windows.
TEST_P(EachProgram, RepaintFromTheMatrixEqualsTheOriginalRun) {
    const Workspace w;
    const ProgramUnderTest& p = GetParam();
    // ASSERT needs a function that returns void, which this lambda is. A failure leaves the
    // lambda, not the test around it.
    const auto run = [&](std::vector<std::string> options) {
        const ProcessResult result = w.run(p, options);
        ASSERT_EQ(result.exit_status, 0) << result.err;
    };
    run({"--matrix", "m.npz", "-o", "a.bmp", "--scale", "log", "--colours", "viridis", "--track", "a.bg"});
    run({"--region", "chrP:101-2600", "--matrix", "r.npz", "-o", "a.svg", "--limits", "0:30"});
    // Bypasses Workspace::run, which would pass a sequence file that --from-matrix refuses. It
    // uses -t 1 where the originals had -t 2, so equal pictures also show that this option does
    // not affect the result.
    const auto repaint = [&](std::vector<std::string> options) {
        options.insert(options.end(), {"-t", "1"});
        const ProcessResult result = testing::run_program(p.path, options, w.dir.path());
        ASSERT_EQ(result.exit_status, 0) << result.err;
        // An ordinary run reports the sequence length on standard output; a repaint has no
        // sequence and must print nothing.
        EXPECT_EQ(result.out, "");
    };
    repaint({"--from-matrix", "m.npz", "-o", "b.bmp", "--scale", "log", "--colours", "viridis", "--track", "b.bg"});
    repaint({"--from-matrix", "r.npz", "-o", "b.svg", "--limits", "0:30"});
    EXPECT_EQ(testing::read_file(w.dir / "b.bmp"), testing::read_file(w.dir / "a.bmp"));
    {
        const SavedMatrix saved = read_npz((w.dir / "m.npz").string());
        // The column starts and the end of the last column are enough to describe columns that
        // tile the record.
        MatrixAxes axes{saved.frequency, saved.start, saved.end.back()};
        StringSink lines;
        // Neither run gave --period, so the track is expected for period 3.
        write_bedgraph(lines, "chrP", period_track(saved.matrix, axes, 3.0));
        const std::string repainted = text_of(w.dir / "b.bg");
        // The first line of the file is the track header, which write_bedgraph does not write
        // here, so the comparison starts after it.
        EXPECT_EQ(repainted.substr(repainted.find('\n') + 1), lines.bytes());
        // Keeps the equality above from passing on two empty or nearly empty tracks.
        EXPECT_GT(lines.bytes().size(), 1000u);
    }
    const std::string original = text_of(w.dir / "a.svg");
    // Makes sure the region is named in the original, so that the equality below also covers it in
    // the repaint.
    EXPECT_NE(original.find("chrP:101-2600"), std::string::npos);
    EXPECT_EQ(without_command(text_of(w.dir / "b.svg")), without_command(original));
    // The command was cut out of the comparison above, so the repaint's own command is checked
    // here.
    EXPECT_NE(text_of(w.dir / "b.svg").find("--from-matrix r.npz"), std::string::npos);
    // Other painting options restyle it without the sequence, on the
    // default scale of its summary: dB.
    repaint({"--from-matrix", "m.npz", "-o", "c.bmp", "--colours", "grey"});
    // A fresh run with the same sequence and window gives the values as .npy, from which the
    // expected colours are computed independently of the archive reader.
    run({"--matrix", "m.npy", "-o", "x.bmp"});
    const CombinedMatrix matrix = matrix_of(testing::load_npy(w.dir / "m.npy"));
    ColourScale grey;
    grey.kind = ScaleKind::log;
    grey.auto_range = true;
    grey.colours = ColourMap::grey;
    EXPECT_EQ(mismatches(testing::load_bmp(w.dir / "c.bmp"), matrix, grey), 0);
}

// NumPy's own compressed archive of the same arrays repaints the same picture.
TEST_P(EachProgram, RepaintReadsAnArchiveNumpyCompressed) {
    // Needs the system's own Python with NumPy at these paths; elsewhere the test is skipped, not
    // failed.
    if (!std::filesystem::exists("/usr/bin/python3") || !std::filesystem::exists("/usr/lib/python3/dist-packages/numpy"))
        GTEST_SKIP() << "python3-numpy is not installed";
    const Workspace w;
    ASSERT_EQ(w.run(GetParam(), {"--matrix", "m.npz", "-o", "a.bmp"}).exit_status, 0);
    // Loads the archive and saves its arrays again under the same names, this time compressed, so
    // the reader has to inflate them.
    const ProcessResult saved = testing::run_program(
        "/usr/bin/python3",
        {"-c", "import numpy as np; z = np.load('m.npz'); np.savez_compressed('z.npz', **{k: z[k] for k in z.files})"},
        w.dir.path());
    ASSERT_EQ(saved.exit_status, 0) << saved.err;
    ASSERT_EQ(testing::run_program(GetParam().path, {"--from-matrix", "z.npz", "-o", "b.bmp"}, w.dir.path()).exit_status,
              0);
    EXPECT_EQ(testing::read_file(w.dir / "b.bmp"), testing::read_file(w.dir / "a.bmp"));
}

// With --all-records, --limits shared paints every record on the limits of
// all records' values together.
TEST_P(EachProgram, SharedLimitsPaintEveryRecordOnOneScale) {
    const ProgramUnderTest& p = GetParam();
    // Not a Workspace, because this test needs a file of two records and its own picture size.
    const ScratchDir dir;
    // A random record and a striped one: their own extremes differ.
    testing::write_file(dir / "two.fa", ">plain\n" + testing::wrapped(testing::random_letters(1500, 3, "ACGT"), 60, "\n") +
                                            testing::striped_fasta("striped", 2500, 9));
    testing::write_file(dir / "parameters1.txt", testing::parameter_file(5000, 256, 256));
    for (const char* scale : {"linear", "log"}) {
        SCOPED_TRACE(scale);
        // The same directory name goes to -o and --matrix, so pictures and matrices lie side by
        // side, named after their records.
        const auto run = [&](const std::string& out, bool shared) {
            std::vector<std::string> arguments = {"two.fa"};
            arguments.insert(arguments.end(), p.arguments.begin(), p.arguments.end());
            arguments.insert(arguments.end(), {"--all-records", "-o", out, "--matrix", out, "--scale", scale});
            if (shared) arguments.insert(arguments.end(), {"--limits", "shared"});
            // The directory exists already in the second round of the scale loop. create_directory
            // then returns false without an error, and the files are overwritten.
            std::filesystem::create_directory(dir / out);
            const ProcessResult result = testing::run_program(p.path, arguments, dir.path());
            ASSERT_EQ(result.exit_status, 0) << result.err;
            EXPECT_EQ(result.out, "Sequence length = 1500 bp\nSequence length = 2500 bp\n");
        };
        run("own/", false);
        run("shared/", true);
        std::vector<CombinedMatrix> matrices;
        for (const char* record : {"plain", "striped"})
            matrices.push_back(matrix_of(testing::load_npy(dir / "shared" / (std::string(record) + ".npy"))));
        ColourScale expected;
        expected.kind = std::string(scale) == "log" ? ScaleKind::log : ScaleKind::linear;
        expected.auto_range = true;
        // shared_limits is handed the scale itself, so kind and auto_range must be set before this
        // call.
        expected.limits = shared_limits({&matrices[0], &matrices[1]}, expected);
        int changed = 0;
        for (std::size_t i = 0; i < 2; ++i) {
            // Pictures are named record, program, window and, for ar, order: "striped_ft_128.bmp"
            // for a window of 128.
            const std::string image = std::string(i == 0 ? "plain" : "striped") + "_" + p.name + "_" +
                                      p.arguments[0] + (p.name == "ar" ? "_" + p.arguments[1] : "") + ".bmp";
            EXPECT_EQ(mismatches(testing::load_bmp(dir / "shared" / image), matrices[i], expected), 0) << image;
            // The comparison counts as 1 when the two pictures differ and 0 when they match.
            changed += testing::read_file(dir / "shared" / image) != testing::read_file(dir / "own" / image);
        }
        // One changed picture is enough: a record that holds both shared extremes keeps its
        // picture. With own ranges of 1 to 5 and 0 to 9, the shared range is 0 to 9 and the second
        // record looks the same.
        EXPECT_GE(changed, 1) << "shared limits changed no picture";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, EachProgram, ::testing::ValuesIn(testing::both_programs),
                         testing::ProgramTestName());

// The message is the part between the "ft_spectrogram: " prefix and the closing hint, both of
// which expect_option_errors adds.
struct BadPainting {
    std::vector<std::string> options;
    std::string message;
};

// Each case fails with its option error, exit 1, nothing on standard output
// and nothing written in directory.
void expect_option_errors(const std::vector<BadPainting>& cases, const std::vector<std::string>& sequence,
                          const std::filesystem::path& directory) {
    for (const BadPainting& c : cases) {
        // Listed anew for each case, so a stray file is blamed on the case that left it.
        const std::vector<std::string> before = testing::directory_listing(directory);
        std::vector<std::string> arguments = sequence;
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // Runs the ft program in all cases, which is why the expected text can name it outright.
        const ProcessResult result = testing::run_program(testing::ft_program, arguments, directory);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "ft_spectrogram: " + c.message + "\nTry 'ft_spectrogram --help' for more information.\n");
        EXPECT_EQ(testing::directory_listing(directory), before);
    }
}

// The sequence file does not exist. A program that opened it before checking its options would
// complain about the file, and the expected messages would not match.
TEST(PaintingOptions, BadValuesFailBeforeAnythingIsRead) {
    const ScratchDir dir;
    expect_option_errors(
        {
            {{"--limits", "5:1"}, "invalid value '5:1' for --limits: LOW must be below HIGH"},
            {{"--limits", "2:2"}, "invalid value '2:2' for --limits: LOW must be below HIGH"},
            {{"--limits", "abc"}, "invalid value 'abc' for --limits: expected LOW:HIGH or shared"},
            {{"--limits=1:x"}, "invalid value '1:x' for --limits: expected LOW:HIGH or shared"},
            {{"--limits", "shared"}, "--limits shared needs --all-records"},
            {{"--colours", "jet"}, "unknown colour map 'jet': use hue, viridis, magma or grey"},
            {{"--range", "-3"}, "invalid value '-3' for --range: above 0"},
        },
        {"missing.fa", "128"}, dir.path());
}

TEST(FromMatrix, RefusesWhatItCannotRepaint) {
    const Workspace w;
    // Made by the other program, so that ft has an archive to refuse. The cases with conflicting
    // options use it too and still expect their own message, so those options must be checked
    // before the archive's maker.
    ASSERT_EQ(w.run(testing::ar(), {"--matrix", "ar.npz", "-o", "a.bmp"}).exit_status, 0);
    testing::write_file(w.dir / "text.npz", "not a zip\n");
    {
        // A small archive such as NumPy could write, which no run writes: fewer
        // than 256 rows and columns.
        CombinedMatrix small;
        small.rows = 4;
        small.columns = 5;
        // 4 rows x 5 columns = 20 values.
        small.values.assign(20, 1.0f);
        MatrixAxes axes;
        axes.row_frequency = {0, 0.1, 0.2, 0.3};
        axes.column_position = {0, 1, 2, 3, 4};
        // Columns start at 0 to 4, so the last one covers 4 to 5.
        axes.end_position = 5;
        Provenance made;
        // Names the program that will read it, so the refusal cannot come from a foreign maker and
        // has to come from the size.
        made.program = "ft_spectrogram";
        made.rows = 4;
        made.columns = 5;
        StringSink sink;
        write_npz(sink, small, axes, meta_json(made));
        testing::write_file(w.dir / "small.npz", sink.bytes());
    }
    expect_option_errors(
        {
            {{"--from-matrix", "ar.npz"}, "--from-matrix needs -o to name the picture"},
            {{"--from-matrix", "ar.npz", "-o", "x.bmp", "seq.fna", "128"},
             "--from-matrix repaints a saved matrix: it takes no sequence file or window"},
            {{"--from-matrix", "ar.npz", "-o", "x.bmp", "--rows", "300"},
             "--from-matrix repaints a saved matrix: it takes no --rows"},
            {{"--from-matrix", "ar.npz", "-o", "x.bmp", "--summary", "max"},
             "--from-matrix repaints a saved matrix: it takes no --summary"},
            {{"--from-matrix", "ar.npz", "-o", "x.bmp", "--step", "4"},
             "--from-matrix repaints a saved matrix: it takes no --step"},
            {{"--from-matrix", "ar.npz", "-o", "x.bmp", "--taper", "hann"},
             "--from-matrix repaints a saved matrix: it takes no --taper"},
            {{"--from-matrix", "ar.npz", "-o", "x.bmp"},
             "'ar.npz' was made by ar_spectrogram: repaint it with that program"},
            {{"--from-matrix", "text.npz", "-o", "x.bmp"},
             "'text.npz' is not a matrix archive of these programs (an .npz written by --matrix)"},
            {{"--from-matrix", "none.npz", "-o", "x.bmp"}, "cannot open matrix archive 'none.npz'"},
            {{"--from-matrix", "small.npz", "-o", "x.bmp"},
             "'small.npz' is not a matrix archive of these programs (an .npz written by --matrix)"},
        },
        {}, w.dir.path());
}

}  // namespace
}  // namespace dnaspec
