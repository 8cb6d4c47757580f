/*
 * Checks the bytes the matrix writer puts into its .npz archive, and the forms a run's provenance
 * takes: JSON, table lines and a shell command. The archive tests write to a sink in memory and
 * unpack it with the test helpers' zip and .npy parsers, not with read_npz, so a mistake shared by
 * writer and reader cannot hide. The provenance tests start from one sample; several read its JSON
 * back, some after splicing other text into it. Those splices search for the exact spelling "key":
 * value, so a change of spacing in meta_json breaks them too.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "npz_archive.hpp"
#include "outputs/npz_writer.hpp"
#include "outputs/provenance.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

// Builds 3 rows of 5 cells whose values rise with the index, so the first and last cells are the
// extremes and the NaN in between is neither.
CombinedMatrix small_matrix() {
    CombinedMatrix m;
    m.rows = 3;
    m.columns = 5;
    // The small addend gives the low cells values with no short decimal form, which only an exact
    // copy of the bits preserves. From 2.0 up, floats lie about 2.4e-7 apart, so the addend is
    // rounded away and cell 14 is exactly 3.5.
    for (int i = 0; i < 15; ++i) m.values.push_back(0.25f * static_cast<float>(i) + 1e-7f);
    m.values[7] = std::numeric_limits<float>::quiet_NaN();  // a cell of no data
    m.min_value = 1e-7f;
    m.max_value = m.values[14];
    return m;
}

MatrixAxes small_axes() {
    MatrixAxes axes;
    // The middle frequency has no short decimal form, so a writer that went through rounded text
    // or float32 would fail the exact comparison.
    axes.row_frequency = {0.0, 0.1 + 1.0 / 3, 0.5};
    axes.column_position = {100, 120, 140, 160, 180};
    // The record ends 17 past the last column's start, not a full step of 20, so the last stretch
    // must come from this field and not from the spacing.
    axes.end_position = 197;
    return axes;
}

TEST(Npz, HoldsTheMatrixItsAxesAndItsMeta) {
    const CombinedMatrix m = small_matrix();
    const MatrixAxes axes = small_axes();
    // The name holds one accented letter in two UTF-8 bytes; the dtype length checked below
    // therefore has to count bytes, not letters.
    const std::string meta = "{\"program\": \"ft_spectrogram\", \"name\": \"\xC3\xA9\"}";
    StringSink sink;
    write_npz(sink, m, axes, meta);
    std::map<std::string, testing::NpyArray> arrays;
    {
        std::map<std::string, std::string> members = testing::read_zip(sink.bytes());
        ASSERT_EQ(members.size(), 5u);
        // Cuts the four characters of ".npy" from each member name. A member under another name
        // leaves the lookups below with an empty array, which fails their checks.
        for (const auto& [name, bytes] : members) arrays[name.substr(0, name.size() - 4)] = testing::parse_npy(bytes);
    }

    const testing::NpyArray& values = arrays["values"];
    EXPECT_EQ(values.shape, (std::vector<std::size_t>{3, 5}));
    const std::vector<float> read = values.floats();
    ASSERT_EQ(read.size(), m.values.size());
    // Bits are compared because the NaN cell is unequal even to itself.
    for (std::size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(read[i]), std::bit_cast<std::uint32_t>(m.values[i])) << i;

    EXPECT_EQ(arrays["frequency"].shape, (std::vector<std::size_t>{3}));
    EXPECT_EQ(arrays["frequency"].doubles(), axes.row_frequency);
    EXPECT_EQ(arrays["start"].int64s(), (std::vector<long long>{100, 120, 140, 160, 180}));
    // Each end is the next column's start, and the last is end_position, 197.
    EXPECT_EQ(arrays["end"].int64s(), (std::vector<long long>{120, 140, 160, 180, 197}));
    EXPECT_EQ(arrays["end"].shape, (std::vector<std::size_t>{5}));

    EXPECT_EQ(arrays["meta"].descr, "|S" + std::to_string(meta.size()));
    EXPECT_EQ(arrays["meta"].shape, (std::vector<std::size_t>{1}));
    EXPECT_EQ(arrays["meta"].data, meta);
}

// Anything in the archive that differs from one call to the next, such as a time stamp, would
// break this equality.
TEST(Npz, EqualContentsGiveEqualFiles) {
    StringSink a, b;
    write_npz(a, small_matrix(), small_axes(), "{}");
    write_npz(b, small_matrix(), small_axes(), "{}");
    EXPECT_EQ(a.bytes(), b.bytes());
}

// Column starts and the record's end, with the stretch ends expected from them.
struct StretchCase {
    std::vector<long long> positions;
    long long end;
    std::vector<long long> ends;
};

// A column ends at the next position that differs from its own, cut to the record's end but never
// before its own start. With starts 0, 2, 4, 6, 6 and end 5, the third column would reach 6 and is
// cut to 5, while the two at 6 end at 6 and are empty. The starts come back unchanged.
TEST(ColumnStretches, ReachToTheNextPositionShown) {
    const std::vector<StretchCase> cases = {
        {{0, 10, 20}, 25, {10, 20, 25}},
        // More columns than positions: neighbours share a stretch.
        {{0, 0, 1, 1, 2}, 3, {1, 1, 2, 2, 3}},
        // Columns past the end show nothing.
        {{0, 2, 4, 6, 6}, 5, {2, 4, 5, 6, 6}},
        {{7}, 8, {8}},
        {{}, 0, {}},
    };
    for (const StretchCase& c : cases) {
        MatrixAxes axes;
        axes.column_position = c.positions;
        axes.end_position = c.end;
        const ColumnStretches s = column_stretches(axes);
        EXPECT_EQ(s.start, c.positions);
        EXPECT_EQ(s.end, c.ends) << ::testing::PrintToString(c.positions);
    }
}

// The record name holds a quote, a backslash, a control byte and a byte that is not UTF-8, one for
// each way a character needs care in JSON. Taper, annotation and record_grid stay unset, so tests
// can see how absent values are written.
Provenance sample_provenance() {
    Provenance p;
    p.program = "ar_spectrogram";
    p.version = "1.0.0";
    p.record = "chr\"1\\\x01\xFF";
    p.region = "chr1:1001-2000";
    p.window = 128;
    p.order = 10;
    p.rows = 300;
    p.columns = 1000;
    p.summary = "mean";
    p.step = 64;
    p.scale = "log";
    p.colours = "viridis";
    p.limits = {-21.5, -0.25};
    p.command = {"ar_spectrogram", "-o", "my picture.png", "it's.fa", "128", "10"};
    return p;
}

// The whole text is compared, so key order and spacing are fixed here. The unset taper is written
// as null, while the unset annotation and record_grid leave no key; the byte FF becomes U+FFFD.
TEST(Provenance, MetaIsJsonWithTheKeysInOrder) {
    const std::string json = meta_json(sample_provenance());
    EXPECT_EQ(json,
              "{\"program\": \"ar_spectrogram\", \"version\": \"1.0.0\", \"record\": \"chr\\\"1\\\\\\u0001\xEF\xBF\xBD\", "
              "\"region\": \"chr1:1001-2000\", \"window\": 128, \"order\": 10, \"rows\": 300, \"columns\": 1000, "
              "\"summary\": \"mean\", \"step\": 64, \"taper\": null, \"scale\": \"log\", \"colours\": \"viridis\", "
              "\"limits\": [-21.5, -0.25], \"command\": [\"ar_spectrogram\", \"-o\", \"my picture.png\", "
              "\"it's.fa\", \"128\", \"10\"]}");
}

TEST(Provenance, ReadsBackWhatItWrote) {
    Provenance p = sample_provenance();
    p.record = "chr\"1\\\x01";  // what survives as it is
    // JSON has no number for infinity, so this limit needs a form of its own that the reader turns
    // back into the same value.
    p.limits.low = -std::numeric_limits<double>::infinity();
    const std::optional<Provenance> read = read_meta_json(meta_json(p));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->program, p.program);
    EXPECT_EQ(read->record, p.record);
    EXPECT_EQ(read->region, p.region);
    EXPECT_EQ(read->window, 128);
    EXPECT_EQ(read->order, 10);
    EXPECT_EQ(read->rows, 300);
    EXPECT_EQ(read->columns, 1000);
    EXPECT_EQ(read->step, 64);
    EXPECT_FALSE(read->taper);
    EXPECT_EQ(read->scale, "log");
    EXPECT_EQ(read->colours, "viridis");
    EXPECT_EQ(read->limits.low, p.limits.low);
    EXPECT_EQ(read->limits.high, -0.25);
    EXPECT_EQ(read->command, p.command);
}

TEST(Provenance, ReadsBytesThatAreNotUtf8AsTheWriterWritesThem) {
    std::string json = meta_json(sample_provenance());
    // Eleven is the length of the key with its quotes, colon, space and the opening quote of the
    // value, so the byte lands first inside the name.
    const std::size_t record = json.find("\"record\": \"") + 11;
    json.insert(record, "\xFF");
    const std::optional<Provenance> read = read_meta_json(json);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->record.starts_with("\xEF\xBF\xBD")) << read->record;
    // A second round trip changes nothing: once replaced, the character is valid UTF-8 and stays
    // as it is.
    EXPECT_EQ(read_meta_json(meta_json(*read))->record, read->record);
}

TEST(Provenance, RefusesWhatIsNotItsMeta) {
    const std::string good = meta_json(sample_provenance());
    // Besides other JSON kinds, the list holds good text short of its closing brace, good text
    // with a byte after it, a program that is a number, and a window with a fraction.
    for (const std::string& bad :
         {std::string(), std::string("[]"), std::string("{}"), good.substr(0, good.size() - 1), good + "x",
          std::string("{\"program\": 3}"), good.substr(0, good.find("\"window\": 128")) + "\"window\": 1.5" +
                                               good.substr(good.find(", \"order\""))})
        EXPECT_FALSE(read_meta_json(bad)) << bad;
}

// Integers are range-checked as numbers before they are converted: one
// beyond its field's type is refused, its edges are read.
TEST(Provenance, RefusesIntegersBeyondTheirFields) {
    const std::string good = meta_json(sample_provenance());
    // Replaces the value after a key, up to the next comma. The 4 covers two quotes, the colon and
    // the space. It suits only plain values followed by another key, not lists or the last key.
    const auto with = [&](const std::string& key, const std::string& value) {
        const std::size_t at = good.find("\"" + key + "\": ") + key.size() + 4;
        return good.substr(0, at) + value + good.substr(good.find(',', at));
    };
    struct Field {
        std::string key;
        std::string value;
        bool read;
    };
    // The edges of 32 bits are read and one step beyond is refused; 4294967296 rows would wrap to
    // 0 if converted unchecked. The largest 64-bit integer is refused as a step: held as a double
    // it rounds up to 2^63, which no signed 64-bit integer can hold.
    const std::vector<Field> fields = {
        {"window", "2147483647", true},       {"window", "2147483648", false},
        {"window", "-2147483648", true},      {"window", "-2147483649", false},
        {"rows", "4294967296", false},        {"columns", "1e300", false},
        {"order", "2147483648", false},       {"order", "-2147483648", true},
        {"step", "9000000000000000", true},   {"step", "9223372036854775807", false},
        {"step", "-9.3e18", false},
    };
    for (const Field& f : fields) {
        const std::optional<Provenance> read = read_meta_json(with(f.key, f.value));
        EXPECT_EQ(read.has_value(), f.read) << f.key << " " << f.value;
        if (read && f.key == "window") {
            EXPECT_EQ(std::to_string(read->window), f.value);
        }
    }
}

TEST(Provenance, CommandIsQuotedAsTheShellNeedsIt) {
    // A word is put in single quotes if it is empty or holds a character special to the shell. A
    // single quote inside closes the quoting, stands escaped, and opens it again.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"ft_spectrogram", "-o", "x.png", "--limits=-20:-5", "a.fa", "128"},
         "ft_spectrogram -o x.png --limits=-20:-5 a.fa 128"},
        {{"ft_spectrogram", "my file.fa", ""}, "ft_spectrogram 'my file.fa' ''"},
        {{"ft_spectrogram", "it's", "$HOME", "a;b"}, "ft_spectrogram 'it'\\''s' '$HOME' 'a;b'"},
    };
    for (const auto& [command, expected] : cases) EXPECT_EQ(shell_command(command), expected);
}

TEST(Provenance, TableLinesCarryEachKeyWithItsJsonValue) {
    const std::vector<std::string> lines = meta_lines(sample_provenance());
    // One line for each key of the sample's JSON, in the same order, the null taper included.
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines.front(), "program: \"ar_spectrogram\"");
    EXPECT_EQ(lines[5], "order: 10");
    EXPECT_EQ(lines[13], "limits: [-21.5, -0.25]");
}

// A piece drawn on the whole record's columns says where it lies in them,
// last, and reads back; a whole run's meta is as it was.
TEST(Provenance, RecordGridIsTheLastKeyAndReadsBack) {
    Provenance p = sample_provenance();
    p.annotation = "genes.gff3";
    // The length is beyond 32 bits, so it has to be carried in a wider type. The piece's 1000
    // columns from 1249 on fit within the grid's 2500.
    p.record_grid = RecordGrid{3000000000LL, 2500, 1249};
    const std::string json = meta_json(p);
    EXPECT_TRUE(json.ends_with(", \"annotation\": \"genes.gff3\", "
                               "\"record_grid\": {\"length\": 3000000000, \"columns\": 2500, \"first\": 1249}}"))
        << json;
    const std::optional<Provenance> read = read_meta_json(json);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->record_grid, p.record_grid);
    EXPECT_EQ(meta_lines(p).back(), "record_grid: {\"length\": 3000000000, \"columns\": 2500, \"first\": 1249}");
    const std::optional<Provenance> whole = read_meta_json(meta_json(sample_provenance()));
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->record_grid);
    EXPECT_EQ(meta_json(sample_provenance()).find("record_grid"), std::string::npos);
}

TEST(Provenance, RefusesARecordGridNoRecordCouldHave) {
    const std::string whole = meta_json(sample_provenance());
    // Drops the closing brace of a good meta, then adds the grid as the last key and closes it
    // again.
    const auto with_grid = [&](const std::string& grid) {
        return whole.substr(0, whole.size() - 1) + ", \"record_grid\": " + grid + "}";
    };
    // The smallest grid is accepted, which shows that the refusals below come from the grid's
    // value and not from the splicing.
    EXPECT_TRUE(read_meta_json(with_grid("{\"length\": 1, \"columns\": 1, \"first\": 0}")));
    // The grid must be an object with exactly its three keys, all whole numbers. First counts from
    // 0, so with 2 columns a first of 2 is already outside.
    for (const std::string& bad : {
             std::string("null"),
             std::string("[1, 1, 0]"),
             std::string("{\"length\": 10, \"columns\": 2}"),
             std::string("{\"length\": 10, \"columns\": 2, \"first\": 0, \"last\": 1}"),
             std::string("{\"length\": 0, \"columns\": 2, \"first\": 0}"),
             std::string("{\"length\": 10, \"columns\": 0, \"first\": 0}"),
             std::string("{\"length\": 10, \"columns\": 2, \"first\": 2}"),
             std::string("{\"length\": 10, \"columns\": 2, \"first\": -1}"),
             std::string("{\"length\": 10.5, \"columns\": 2, \"first\": 0}"),
             std::string("{\"length\": 10, \"columns\": 4294967296, \"first\": 0}"),
         })
        EXPECT_FALSE(read_meta_json(with_grid(bad))) << bad;
}

}  // namespace
}  // namespace dnaspec
