// Repainting an archive that may come from anyone: its picture's size is
// checked before any array is read, its region must be its columns' own, its
// content a run's; and every archive a run writes, of an empty or a nameless
// record too, is repainted to the run's own picture.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "npz_archive.hpp"
#include "programs.hpp"
#include "test_support.hpp"
#include "zip_builder.hpp"

namespace dnaspec {
namespace {

using testing::ProcessResult;
using testing::ScratchDir;

const std::string refusal_tail = "' is not a matrix archive of these programs (an .npz written by --matrix)\n";
const std::string help_line = "Try 'ft_spectrogram --help' for more information.\n";

template <class T>
std::string bytes_of(const std::vector<T>& values) {
    std::string out(values.size() * sizeof(T), '\0');
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

// An archive's arrays as they can be changed and written again.
struct Archive {
    std::vector<float> values;
    std::vector<std::uint64_t> shape;
    std::vector<double> frequency;
    std::vector<long long> start;
    std::vector<long long> end;
    std::string meta;

    static Archive load(const std::filesystem::path& path) {
        std::map<std::string, testing::NpyArray> arrays = testing::load_npz(path);
        Archive a;
        a.values = arrays["values"].floats();
        a.shape = {arrays["values"].shape[0], arrays["values"].shape[1]};
        a.frequency = arrays["frequency"].doubles();
        a.start = arrays["start"].int64s();
        a.end = arrays["end"].int64s();
        a.meta = arrays["meta"].data;
        return a;
    }

    void save(const std::filesystem::path& path) const {
        const auto entry = [](std::string name, std::string data) {
            testing::ZipEntry e;
            e.name = std::move(name);
            e.data = std::move(data);
            return e;
        };
        testing::write_file(
            path, testing::build_zip({
                      entry("values.npy", testing::npy_file("<f4", shape, bytes_of(values))),
                      entry("frequency.npy", testing::npy_file("<f8", {frequency.size()}, bytes_of(frequency))),
                      entry("start.npy", testing::npy_file("<i8", {start.size()}, bytes_of(start))),
                      entry("end.npy", testing::npy_file("<i8", {end.size()}, bytes_of(end))),
                      entry("meta.npy", testing::npy_file("|S" + std::to_string(meta.size()), {1}, meta)),
                  }));
    }

    void replace_in_meta(const std::string& from, const std::string& to) {
        const std::size_t at = meta.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        meta.replace(at, from.size(), to);
    }
};

// A striped record, and a run of it over a region saved as r.npz with its picture r.bmp.
struct Saved {
    ScratchDir dir;
    Saved() {
        testing::write_file(dir / "seq.fna", testing::striped_fasta("chrP", 3000, 7));
        const ProcessResult made = run({"seq.fna", "128", "--rows", "256", "--columns", "300", "--region",
                                       "chrP:101-2600", "--matrix", "r.npz", "-o", "r.bmp"});
        EXPECT_EQ(made.exit_status, 0) << made.err;
    }
    ProcessResult run(const std::vector<std::string>& arguments) const {
        return testing::run_program(testing::ft_program, arguments, dir.path());
    }
    ProcessResult repaint(const std::string& archive, std::vector<std::string> options = {}) const {
        std::vector<std::string> arguments = {"--from-matrix", archive, "-o", "out.bmp"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return run(arguments);
    }
};

// A region in the meta that is not its columns' own is refused, whatever
// its numbers: beyond the 32-bit positions the title counts (2^63 - 1 among
// them), of another length, or of another record.
TEST(Repaint, TakesOnlyTheRegionOfItsOwnColumns) {
    const Saved saved;
    struct Region {
        std::string text;
        bool repainted;
    };
    const std::vector<Region> regions = {
        {"chrP:101-2600", true},
        {"chrP:101-2,600", true},
        {"chrP:9223372036854775807-9223372036854775807", false},
        {"chrP:9223372036854775807-9223372036854775806", false},
        {"chrP:2147483648-2147486147", false},
        {"chrP:101-2601", false},
        {"chrP:102-2600", false},
        {"chrQ:101-2600", false},
        {"101-2600", false},
        {"chrP:101-", false},
        {"chrP:0-2499", false},
    };
    for (const Region& region : regions) {
        SCOPED_TRACE(region.text);
        Archive archive = Archive::load(saved.dir / "r.npz");
        archive.replace_in_meta("\"region\": \"chrP:101-2600\"", "\"region\": \"" + region.text + "\"");
        archive.save(saved.dir / "x.npz");
        const ProcessResult result = saved.repaint("x.npz", {"--track", "x.bg"});
        if (region.repainted) {
            EXPECT_EQ(result.exit_status, 0) << result.err;
            EXPECT_EQ(testing::read_file(saved.dir / "out.bmp"), testing::read_file(saved.dir / "r.bmp"));
        } else {
            EXPECT_EQ(result.exit_status, 1);
            EXPECT_EQ(result.err, "ft_spectrogram: 'x.npz" + refusal_tail + help_line);
            EXPECT_FALSE(std::filesystem::exists(saved.dir / "x.bg"));
        }
        std::filesystem::remove(saved.dir / "out.bmp");
        std::filesystem::remove(saved.dir / "x.bg");
    }
}

// Content no run writes is refused before anything is painted: a NaN,
// negative or decreasing frequency would move the track to another row, a
// value of +inf would give track lines of no number.
TEST(Repaint, RefusesContentNoRunWrites) {
    const Saved saved;
    const std::vector<std::pair<const char*, std::function<void(Archive&)>>> changes = {
        {"a NaN frequency", [](Archive& a) { a.frequency[10] = std::nan(""); }},
        {"a negative frequency", [](Archive& a) { a.frequency[0] = -0.01; }},
        {"decreasing frequencies", [](Archive& a) { std::swap(a.frequency[3], a.frequency[200]); }},
        {"a value of +inf", [](Archive& a) { a.values[1000] = std::numeric_limits<float>::infinity(); }},
        {"a column ending before it starts", [](Archive& a) { a.end[5] = a.start[5] - 1; }},
        {"columns out of order", [](Archive& a) { std::swap(a.start[5], a.start[6]); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        Archive archive = Archive::load(saved.dir / "r.npz");
        change(archive);
        archive.save(saved.dir / "x.npz");
        const ProcessResult result = saved.repaint("x.npz", {"--track", "x.bg"});
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.err, "ft_spectrogram: 'x.npz" + refusal_tail + help_line);
        EXPECT_FALSE(std::filesystem::exists(saved.dir / "x.bg"));
        EXPECT_FALSE(std::filesystem::exists(saved.dir / "out.bmp"));
    }
}

// The picture's size is checked from the meta and the declared shape before
// any array is read: an archive of 256 x 1,000,000 values is refused at once
// as a PNG (one line), though its values, never read, are not even there.
TEST(Repaint, ChecksThePictureSizeBeforeReadingTheValues) {
    const Saved saved;
    constexpr std::uint64_t rows = 256;
    constexpr std::uint64_t columns = 1000000;
    Archive archive = Archive::load(saved.dir / "r.npz");
    archive.replace_in_meta("\"columns\": 300", "\"columns\": " + std::to_string(columns));
    const auto entry = [](std::string name, std::string data) {
        testing::ZipEntry e;
        e.name = std::move(name);
        e.data = std::move(data);
        return e;
    };
    std::vector<long long> positions(columns);
    for (std::size_t c = 0; c < columns; ++c) positions[c] = static_cast<long long>(c);
    std::vector<long long> ends(positions.begin() + 1, positions.end());
    ends.push_back(static_cast<long long>(columns));
    // The values' header and a little more, declared whole (compressed no
    // more than deflate can): what a check made after reading them would
    // find short.
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    testing::ZipEntry values = entry("values.npy", testing::npy_file("<f4", {rows, columns}, ""));
    values.declared_size = values.data.size() + 4 * rows * columns;
    values.data += testing::random_letters(std::size_t{5} << 20, 3, every_byte);
    values.deflate = true;
    const std::vector<testing::ZipEntry> entries = {
        values,
        entry("frequency.npy", testing::npy_file("<f8", {rows}, bytes_of(archive.frequency))),
        entry("start.npy", testing::npy_file("<i8", {columns}, bytes_of(positions))),
        entry("end.npy", testing::npy_file("<i8", {columns}, bytes_of(ends))),
        entry("meta.npy", testing::npy_file("|S" + std::to_string(archive.meta.size()), {1}, archive.meta)),
    };
    testing::write_file(saved.dir / "big.npz", testing::build_zip(entries, {.zip64_end = true, .declared_entries = {}}));
    const auto began = std::chrono::steady_clock::now();
    const ProcessResult result = saved.run({"--from-matrix", "big.npz", "-o", "big.png"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "ft_spectrogram: the picture of 'big.npz' is too large: a PNG is at most 1000000 pixels a side\n");
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
    EXPECT_FALSE(std::filesystem::exists(saved.dir / "big.png"));
}

// A record of no bases and a record without a name: whatever archive a run
// writes of them repaints to the run's own picture, and the region a nameless
// record's meta names is one --region takes.
TEST(Repaint, RepaintsEveryArchiveARunWrites) {
    const ScratchDir dir;
    testing::write_file(dir / "odd.fa", ">empty\n>\n" + testing::wrapped(testing::random_letters(900, 4, "ACGT"), 60, "\n"));
    const auto run = [&](const std::vector<std::string>& arguments) {
        return testing::run_program(testing::ft_program, arguments, dir.path());
    };
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        {"an empty record, a column a base", {"odd.fa", "16", "--columns", "0"}},
        {"an empty record", {"odd.fa", "16"}},
        {"an empty record sampled", {"odd.fa", "16", "--columns", "0", "--summary", "sample"}},
        {"a nameless record's region", {"odd.fa", "16", "0", "2", "--region", "3-800"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"--matrix", "m.npz", "-o", "a.bmp"});
        const ProcessResult made = run(arguments);
        if (made.exit_status != 0) {
            // A run may refuse the record; it then writes nothing to repaint.
            EXPECT_EQ(made.exit_status, 1);
            EXPECT_FALSE(std::filesystem::exists(dir / "m.npz"));
            continue;
        }
        for (const long long start : testing::load_npz(dir / "m.npz")["start"].int64s()) EXPECT_GE(start, 0);
        const ProcessResult again = run({"--from-matrix", "m.npz", "-o", "b.bmp"});
        ASSERT_EQ(again.exit_status, 0) << again.err;
        EXPECT_EQ(testing::read_file(dir / "b.bmp"), testing::read_file(dir / "a.bmp"));
        std::filesystem::remove(dir / "m.npz");
    }
    // The nameless record's region is written as --region takes it.
    ASSERT_EQ(run({"odd.fa", "16", "0", "2", "--region", "3-800", "--matrix", "m.npz", "-o", "a.bmp"}).exit_status, 0);
    const std::string meta = testing::load_npz(dir / "m.npz")["meta"].data;
    EXPECT_NE(meta.find("\"region\": \"3-800\""), std::string::npos) << meta;
}

}  // namespace
}  // namespace dnaspec
