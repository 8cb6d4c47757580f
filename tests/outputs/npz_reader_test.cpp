// The matrix archive read as input from anyone: zip structures whose
// lengths, offsets, counts and sizes lie; members stored, deflated, with
// Zip64 fields and data descriptors; .npy headers; and content no run
// writes. Each is refused with the archive's one-line option failure, never
// read past its bytes nor trusted for how much room to take.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "base/run_failure.hpp"
#include "outputs/npz_reader.hpp"
#include "test_support.hpp"
#include "zip_builder.hpp"

namespace dnaspec {
namespace {

using testing::ZipEntry;
using testing::ZipLayout;

template <class T>
std::string bytes_of(const std::vector<T>& values) {
    std::string out(values.size() * sizeof(T), '\0');
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

ZipEntry entry(std::string name, std::string data) {
    ZipEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    return e;
}

// The arrays of a small archive as a run writes them: 2 rows, 3 columns.
struct Arrays {
    std::vector<float> values = {1, 2, 3, 4, std::numeric_limits<float>::quiet_NaN(), 6};
    std::vector<double> frequency = {0.0, 0.25};
    std::vector<long long> start = {10, 12, 15};
    std::vector<long long> end = {12, 15, 20};
    std::string meta = "{\"program\": \"ft_spectrogram\"}";

    std::vector<ZipEntry> entries() const {
        return {
            entry("values.npy", testing::npy_file("<f4", {2, 3}, bytes_of(values))),
            entry("frequency.npy", testing::npy_file("<f8", {2}, bytes_of(frequency))),
            entry("start.npy", testing::npy_file("<i8", {3}, bytes_of(start))),
            entry("end.npy", testing::npy_file("<i8", {3}, bytes_of(end))),
            entry("meta.npy", testing::npy_file("|S" + std::to_string(meta.size()), {1}, meta)),
        };
    }
};

struct Read {
    bool accepted = false;
    std::string refusal;  // the option failure's text
    SavedMatrix saved;
};

Read read_bytes(const std::string& archive, const std::function<void(const NpzShape&)>& check = {}) {
    const testing::ScratchDir dir;
    testing::write_file(dir / "m.npz", archive);
    Read read;
    try {
        read.saved = read_npz((dir / "m.npz").string(), check);
        read.accepted = true;
    } catch (const RunFailure& f) {
        const auto* option = std::get_if<failure::Option>(&f.failure);
        EXPECT_NE(option, nullptr) << "a failure other than the option failure";
        if (option) read.refusal = option->text;
    }
    return read;
}

void expect_refused(const std::string& archive, const std::string& what) {
    const Read read = read_bytes(archive);
    EXPECT_FALSE(read.accepted) << what;
    if (!read.accepted) {
        EXPECT_TRUE(read.refusal.ends_with("is not a matrix archive of these programs (an .npz written by --matrix)"))
            << what << ": " << read.refusal;
    }
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Every layout a writer may give reads back the same arrays: stored or
// deflated, with or without Zip64 fields, data descriptors and other extra
// fields, and a Zip64 end record.
TEST(NpzReader, ReadsEveryLayoutOfTheSameArrays) {
    const Arrays arrays;
    struct Layout {
        const char* name;
        std::function<void(ZipEntry&)> change;
        ZipLayout zip;
    };
    const std::string unknown_field("\x99\x99\x04\x00" "abcd", 8);
    const std::vector<Layout> layouts = {
        {"stored", [](ZipEntry&) {}, {}},
        {"deflated", [](ZipEntry& e) { e.deflate = true; }, {}},
        {"zip64 fields", [](ZipEntry& e) { e.zip64 = true; }, {}},
        {"zip64 end record", [](ZipEntry&) {}, {.zip64_end = true, .declared_entries = {}}},
        {"data descriptors", [](ZipEntry& e) { e.descriptor = true; e.deflate = true; }, {}},
        {"another extra field", [&](ZipEntry& e) { e.extra = unknown_field; }, {}},
        {"all at once", [&](ZipEntry& e) { e.deflate = e.zip64 = e.descriptor = true; e.extra = unknown_field; },
         {.zip64_end = true, .declared_entries = {}}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::vector<ZipEntry> entries = arrays.entries();
        for (ZipEntry& e : entries) layout.change(e);
        const Read read = read_bytes(testing::build_zip(entries, layout.zip));
        ASSERT_TRUE(read.accepted) << read.refusal;
        EXPECT_EQ(read.saved.matrix.rows, 2);
        EXPECT_EQ(read.saved.matrix.columns, 3);
        ASSERT_EQ(read.saved.matrix.values.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(read.saved.matrix.values[i]),
                      std::bit_cast<std::uint32_t>(arrays.values[i]));
        EXPECT_EQ(read.saved.frequency, arrays.frequency);
        EXPECT_EQ(read.saved.start, arrays.start);
        EXPECT_EQ(read.saved.end, arrays.end);
        EXPECT_EQ(read.saved.meta, arrays.meta);
    }
}

// The zip structures lying about themselves, each as the last entry of the
// directory so that a read past its own length would leave the directory.
TEST(NpzReader, RefusesZipStructuresThatLie) {
    const Arrays arrays;
    struct Lie {
        const char* name;
        std::function<void(std::vector<ZipEntry>&)> change;
        ZipLayout zip;
    };
    const std::vector<Lie> lies = {
        {"a Zip64 field longer than the extra bytes",
         [](std::vector<ZipEntry>& e) {
             e.back().zip64 = true;
             e.back().zip64_field_length = 0xFFF0;
         },
         {}},
        {"a Zip64 field claiming values that end the directory short",
         [](std::vector<ZipEntry>& e) {
             e.back().zip64 = true;
             e.back().zip64_values = 1;
         },
         {}},
        {"a Zip64 field too short for the values it must hold",
         [](std::vector<ZipEntry>& e) {
             e.back().zip64 = true;
             e.back().zip64_field_length = 8;
         },
         {}},
        {"an extra field whose length runs past the entry",
         [](std::vector<ZipEntry>& e) { e.back().extra = std::string("\x99\x99\xff\x7f", 4); }, {}},
        {"an extra length beyond the directory",
         [](std::vector<ZipEntry>& e) { e.back().extra_length = 0xFFFF; }, {}},
        {"more entries than the directory holds", [](std::vector<ZipEntry>&) {}, {.zip64_end = false, .declared_entries = 6}},
        {"a count no directory could hold", [](std::vector<ZipEntry>&) {},
         {.zip64_end = true, .declared_entries = std::uint64_t{1} << 62}},
        {"a member named twice",
         [](std::vector<ZipEntry>& e) {
             e.push_back(e.front());
         },
         {}},
        {"a stored member larger than declared",
         [](std::vector<ZipEntry>& e) { e.back().declared_size = e.back().data.size() - 1; }, {}},
        {"a deflated member inflating to more than declared",
         [](std::vector<ZipEntry>& e) {
             e.back().declared_size = e.back().data.size();
             e.back().data += std::string(100, ' ');
             e.back().deflate = true;
         },
         {}},
        {"a deflated member inflating to less than declared",
         [](std::vector<ZipEntry>& e) {
             e.back().declared_size = e.back().data.size();
             e.back().data.pop_back();
             e.back().deflate = true;
         },
         {}},
        {"a member whose CRC-32 does not match", [](std::vector<ZipEntry>& e) { e.back().crc = 12345; }, {}},
        {"an encrypted member", [](std::vector<ZipEntry>& e) { e.back().flags = 1; }, {}},
    };
    for (const Lie& lie : lies) {
        std::vector<ZipEntry> entries = arrays.entries();
        lie.change(entries);
        expect_refused(testing::build_zip(entries, lie.zip), lie.name);
    }
    // Cut anywhere, the archive is refused.
    const std::string whole = testing::build_zip(arrays.entries());
    for (std::size_t length = 0; length < whole.size(); length += 7)
        expect_refused(whole.substr(0, length), "cut to " + std::to_string(length) + " bytes");
}

// A member declaring far more bytes than its data inflates to is never given
// that room: the reader holds only what arrives.
TEST(NpzReader, TakesNoRoomAMemberOnlyDeclares) {
    const Arrays arrays;
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    struct Bomb {
        const char* name;
        std::function<void(std::vector<ZipEntry>&)> change;
    };
    const std::vector<Bomb> bombs = {
        {"a 5 MiB member declaring 4 GiB",
         [&](std::vector<ZipEntry>& e) {
             e.front().data += testing::random_letters(std::size_t{5} << 20, 5, every_byte);
             e.front().deflate = true;
             e.front().declared_size = 0xFFFFFFF0u;
         }},
        {"a header declaring 4 GiB of values that the data does not hold",
         [](std::vector<ZipEntry>& e) {
             constexpr std::uint64_t rows = 16384;
             constexpr std::uint64_t columns = 65536;
             const std::string header = testing::npy_file("<f4", {rows, columns}, "");
             e[0].data = header + std::string(1 << 20, '\0');
             e[0].deflate = true;
             e[0].declared_size = header.size() + 4 * rows * columns;
             e[1].data = testing::npy_file("<f8", {rows}, std::string(8 * rows, '\0'));
             e[2].data = testing::npy_file("<i8", {columns}, std::string(8 * columns, '\0'));
             e[3].data = e[2].data;
         }},
    };
    for (const Bomb& bomb : bombs) {
        std::vector<ZipEntry> entries = arrays.entries();
        bomb.change(entries);
        const std::string archive = testing::build_zip(entries, {.zip64_end = true, .declared_entries = {}});
        const long before = peak_rss_kib();
        expect_refused(archive, bomb.name);
        EXPECT_LT(peak_rss_kib() - before, 256 * 1024) << bomb.name << ": KiB taken beyond the peak before";
    }
}

// The caller sees the meta and the shape before any array is read, and may
// refuse the archive there: a picture of that shape too large to paint is
// refused without its 4 GiB of values ever being inflated.
TEST(NpzReader, LetsTheCallerRefuseAShapeBeforeTheValuesAreRead) {
    const Arrays arrays;
    std::vector<ZipEntry> entries = arrays.entries();
    // Values that cannot be read: were they read first, that refusal would be the one seen.
    entries.front().crc = 12345;
    const std::string archive = testing::build_zip(entries);
    expect_refused(archive, "values of another CRC-32");
    bool seen = false;
    const Read read = read_bytes(archive, [&](const NpzShape& shape) {
        seen = true;
        EXPECT_EQ(shape.meta, arrays.meta);
        EXPECT_EQ(shape.rows, 2);
        EXPECT_EQ(shape.columns, 3);
        fail_option("too large");
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(read.refusal, "too large");
}

// Content no run writes: it would move the track to another row, give lines
// of no number, or place a column outside the record.
TEST(NpzReader, RefusesContentNoRunWrites) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Content {
        const char* name;
        std::function<void(Arrays&)> change;
    };
    const std::vector<Content> contents = {
        {"a NaN frequency", [&](Arrays& a) { a.frequency[1] = nan; }},
        {"an infinite frequency", [&](Arrays& a) { a.frequency[1] = inf; }},
        {"a negative frequency", [](Arrays& a) { a.frequency[0] = -0.1; }},
        {"a decreasing frequency", [](Arrays& a) { a.frequency = {0.3, 0.2}; }},
        {"a value of +inf", [&](Arrays& a) { a.values[2] = static_cast<float>(inf); }},
        {"a value of -inf", [&](Arrays& a) { a.values[0] = static_cast<float>(-inf); }},
        {"a column ending before it starts", [](Arrays& a) { a.end[1] = 11; }},
        {"starts out of order", [](Arrays& a) { a.start = {10, 16, 15}; }},
        {"ends out of order", [](Arrays& a) { a.end = {12, 20, 15}; }},
        {"a start below the 32-bit positions", [](Arrays& a) { a.start[0] = -(1LL << 40); }},
        {"an end beyond the 32-bit positions", [](Arrays& a) { a.end[2] = 1LL << 40; }},
        {"a record longer than 32-bit positions count",
         [](Arrays& a) {
             a.start = {-2000000000, 0, 1};
             a.end = {0, 1, 2000000000};
         }},
    };
    for (const Content& content : contents) {
        Arrays arrays;
        content.change(arrays);
        expect_refused(testing::build_zip(arrays.entries()), content.name);
    }
    // NaN values are no data, and read as such.
    const Read read = read_bytes(testing::build_zip(Arrays().entries()));
    ASSERT_TRUE(read.accepted) << read.refusal;
    EXPECT_TRUE(std::isnan(read.saved.matrix.values[4]));
}

// Members that are not the arrays a run writes: another dtype or shape, a
// Fortran-ordered array, a meta of no bytes, data beyond what the header
// declares.
TEST(NpzReader, RefusesArraysOfAnotherKind) {
    struct Kind {
        const char* name;
        std::size_t member;
        std::string npy;
    };
    const Arrays a;
    const std::vector<Kind> kinds = {
        {"values of float64", 0, testing::npy_file("<f8", {2, 3}, std::string(48, '\0'))},
        {"values of one dimension", 0, testing::npy_file("<f4", {6}, bytes_of(a.values))},
        {"values of another shape", 0, testing::npy_file("<f4", {3, 2}, bytes_of(a.values))},
        {"big-endian values", 0, testing::npy_file(">f4", {2, 3}, bytes_of(a.values))},
        {"values with a byte more", 0, testing::npy_file("<f4", {2, 3}, bytes_of(a.values) + "x")},
        {"Fortran-ordered values", 0,
         testing::npy_with_header("{'descr': '<f4', 'fortran_order': True, 'shape': (2, 3), }\n", bytes_of(a.values))},
        {"frequencies of float32", 1, testing::npy_file("<f4", {2}, std::string(8, '\0'))},
        {"starts of int32", 2, testing::npy_file("<i4", {3}, std::string(12, '\0'))},
        {"a meta of no bytes", 4, testing::npy_file("|S0", {1}, "")},
        {"a meta of two elements", 4, testing::npy_file("|S1", {2}, "{}")},
    };
    for (const Kind& kind : kinds) {
        std::vector<ZipEntry> entries = a.entries();
        entries[kind.member].data = kind.npy;
        expect_refused(testing::build_zip(entries), kind.name);
    }
    for (const char* missing : {"values.npy", "frequency.npy", "start.npy", "end.npy", "meta.npy"}) {
        std::vector<ZipEntry> entries = a.entries();
        std::erase_if(entries, [&](const ZipEntry& e) { return e.name == missing; });
        expect_refused(testing::build_zip(entries), std::string("without ") + missing);
    }
}

}  // namespace
}  // namespace dnaspec
