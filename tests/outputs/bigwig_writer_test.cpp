/*
 * Writes bigWig tracks into memory and checks what comes back out of the bytes. Each round-trip
 * case holds records with the points handed over in separate calls; write_bigwig lists the
 * records, feeds the sink and finishes it, and read_back turns the bytes into chromosomes,
 * intervals, zoom summaries and binned means. The expected values are worked out anew from the
 * same points, so the cases carry no stored file. The later tests drive the sink directly, to
 * check which lengths and orders it refuses and how it lists a repeated record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "outputs/bigwig_writer.hpp"
#include "bigwig_file.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using testing::read_back;
using testing::ReadBack;
using testing::ScratchDir;

// NaN compares unequal to itself, so code that looks for this mark has to use std::isnan and not
// ==.
constexpr double no_data = std::numeric_limits<double>::quiet_NaN();

// A record of a track and the points it is handed, in the calls they come in.
struct RecordPoints {
    TrackRecord record;
    // Call boundaries are kept because a sink may see one record's data in several pieces. An
    // empty outer list is a record that is listed but gets no data.
    std::vector<std::vector<TrackPoint>> calls;
};

std::string write_bigwig(const std::vector<RecordPoints>& records) {
    StringSink file;
    std::vector<TrackRecord> listed;
    // Names and lengths of all the records go to the sink before any points, so a record without
    // calls is still listed.
    for (const RecordPoints& r : records) listed.push_back(r.record);
    const std::unique_ptr<TrackSink> sink = open_bigwig_track(file, listed);
    for (const RecordPoints& r : records)
        for (const std::vector<TrackPoint>& call : r.calls) sink->add(r.record.name, call);
    // The bytes are taken after finish, so the string is the completed file.
    sink->finish();
    return file.take();
}

struct ReadBackCase {
    std::string name;
    std::vector<RecordPoints> records;
    // In bases per bin, smallest first: the list is compared whole with the levels read back, so
    // its order counts.
    std::vector<long long> levels;  // the zoom levels' bins expected
};

// gtest finds this by name when it prints a parameter. Without it a failure would show a dump of
// the struct's bytes instead of the case's name.
void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << c.name; }

// Points of width bases each from start to end (the last one shorter), of
// seeded random strengths; a stretch [gap_start, gap_end) of no data.
std::vector<TrackPoint> points(long long start, long long end, long long width, unsigned seed,
                               long long gap_start = 0, long long gap_end = 0) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> strength(0.0, 12.0);
    std::vector<TrackPoint> out;
    for (long long at = start; at < end; at += width) {
        // The end is clipped to the range: from 100 to 69000 by 7, the last point is [68994,
        // 69000), 6 bases wide. A strength is drawn for points in the gap too, so a gap leaves the
        // strengths after it unchanged.
        const TrackPoint p{at, std::min(end, at + width), strength(random)};
        out.push_back(p);
        // A point's start alone decides: one that starts before gap_start and runs into the gap
        // keeps its strength. The default bounds, 0 and 0, match no point.
        if (at >= gap_start && at < gap_end) out.back().strength = no_data;
    }
    return out;
}

// The points split into calls of at most n.
std::vector<std::vector<TrackPoint>> in_calls(const std::vector<TrackPoint>& all, std::size_t n) {
    std::vector<std::vector<TrackPoint>> calls;
    // n must be above zero, or i would never advance. With 48502 points and n of 5000 this gives
    // ten calls, the last of 3502 points; no points give no calls.
    for (std::size_t i = 0; i < all.size(); i += n)
        calls.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(i),
                           all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), i + n)));
    return calls;
}

RecordPoints record(const std::string& name, long long length, std::vector<std::vector<TrackPoint>> calls) {
    RecordPoints r;
    r.record.name = name;
    r.record.length = length;
    r.calls = std::move(calls);
    return r;
}

ReadBackCase read_back_case(std::string name, std::vector<RecordPoints> records, std::vector<long long> levels) {
    ReadBackCase c;
    c.name = std::move(name);
    c.records = std::move(records);
    c.levels = std::move(levels);
    return c;
}

// The expected levels follow one pattern: the first is 16 times the interval width and each next
// is four times the last, as long as a bin is no longer than the longest record. For 48502 bases
// at width 1 that runs from 16 to 16384, since 65536 would be too long.
std::vector<ReadBackCase> read_back_cases() {
    std::vector<ReadBackCase> cases;
    cases.push_back(read_back_case("PerBaseOnAPhage", {record("phage", 48502, in_calls(points(0, 48502, 1, 1), 5000))},
                                   {16, 64, 256, 1024, 4096, 16384}));
    // Bins of 64 (first level 1024), a gap of NaN points and one of no points, a short last interval.
    std::vector<TrackPoint> binned = points(32, 100000, 64, 2, 20000, 30000);
    // Unlike the NaN points, these are never handed to the sink. Starts run 32, 96, 160 and so on,
    // so the 16 points from 60000 to 60960 go, leaving [60000, 61024) empty.
    binned.erase(std::remove_if(binned.begin(), binned.end(),
                                [](const TrackPoint& p) { return p.start >= 60000 && p.start < 61000; }),
                 binned.end());
    cases.push_back(read_back_case("BinnedWithGapsAndAShortLastInterval",
                                   {record("binned", 100000, in_calls(binned, 700))}, {1024, 4096, 16384, 65536}));
    // Not in name order; one record with no data; widths of 7.
    cases.push_back(read_back_case("SeveralRecordsInFileOrder",
                                   {record("zeta", 5005, {points(0, 5005, 7, 3)}), record("alpha", 3000, {}),
                                    record("mid", 70000, {points(100, 69000, 7, 4)})},
                                   {112, 448, 1792, 7168, 28672}));
    // More records than a node of the chromosome list holds.
    std::vector<RecordPoints> many;
    // Each record has its own seed, so data filed under the wrong record would show. Width 10
    // would make the first level 160, longer than any of these 40-base records, hence no levels,
    // though together they hold 24000 bases.
    for (int i = 0; i < 600; ++i)
        many.push_back(record("r" + std::to_string(i), 40, {points(0, 40, 10, static_cast<unsigned>(i))}));
    cases.push_back(read_back_case("MoreRecordsThanANodeHolds", many, {}));
    // More blocks than a node of the data index holds.
    cases.push_back(read_back_case("MoreBlocksThanANodeHolds",
                                   {record("long", 300000, in_calls(points(0, 300000, 1, 5), 65536))},
                                   {16, 64, 256, 1024, 4096, 16384, 65536, 262144}));
    cases.push_back(read_back_case("WideBinsOfALongRecord",
                                   {record("genome", 40000000, {points(0, 40000000, 4000, 6)})},
                                   {64000, 256000, 1024000, 4096000, 16384000}));
    // The first block's widths choose the levels: per base, then sparse.
    std::vector<TrackPoint> narrow_then_sparse = points(0, 1024, 1, 8);
    // Fifteen wide points, from 1000000 to 99000000. A bin of 16777216 would still fit the
    // record's 100000000 bases, so here it is the count of ten that ends the list.
    for (long long at = 1000000; at < 100000000; at += 7000000)
        narrow_then_sparse.push_back({at, at + 1000, static_cast<double>(at % 17)});
    cases.push_back(read_back_case("TenLevelsAtMost", {record("genome", 100000000, {narrow_then_sparse})},
                                   {16, 64, 256, 1024, 4096, 16384, 65536, 262144, 1048576, 4194304}));
    cases.push_back(read_back_case("NoDataHasNoLevels", {record("empty", 5000, {})}, {}));
    // Even the first level, 16, is longer than these 12 bases.
    cases.push_back(read_back_case("TooShortForAnyLevel", {record("tiny", 12, {points(0, 12, 1, 7)})}, {}));
    return cases;
}

class BigWigReadBack : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(BigWigReadBack, ChromosomesIntervalsAndEveryZoomLevelAsGiven) {
    const ReadBackCase& c = GetParam();
    const ReadBack back = read_back(write_bigwig(c.records));

    ASSERT_EQ(back.chroms.size(), c.records.size());
    for (std::size_t r = 0; r < c.records.size(); ++r) {
        EXPECT_EQ(back.chroms[r].name, c.records[r].record.name);
        EXPECT_EQ(back.chroms[r].length, c.records[r].record.length);
    }

    // The intervals: every point with data, its value in float32.
    std::map<std::string, std::vector<TrackPoint>> given;
    for (const RecordPoints& r : c.records)
        for (const auto& call : r.calls)
            for (const TrackPoint& p : call)
                if (!std::isnan(p.strength)) given[r.record.name].push_back(p);
    for (const RecordPoints& r : c.records) {
        // Indexing makes an empty list for a record without data, which then expects no intervals.
        const std::vector<TrackPoint>& want = given[r.record.name];
        // A record without intervals may be absent from what was read back; that counts as an
        // empty list.
        const auto found = back.intervals.find(r.record.name);
        const std::vector<TrackPoint> got = found == back.intervals.end() ? std::vector<TrackPoint>{} : found->second;
        ASSERT_EQ(got.size(), want.size()) << r.record.name;
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].start, want[i].start);
            EXPECT_EQ(got[i].end, want[i].end);
            // The strengths are random doubles, so both sides are narrowed to float before an
            // exact comparison.
            EXPECT_EQ(static_cast<float>(got[i].strength), static_cast<float>(want[i].strength));
        }
    }

    EXPECT_EQ(back.levels, c.levels);
    // Each level's summaries: one a bin of its grid holding data, from the
    // intervals' bases in it.
    for (const long long bases : c.levels) {
        std::vector<ReadBack::Zoom> want;
        for (std::size_t r = 0; r < c.records.size(); ++r) {
            // An ordered map, so that the summaries come out by position within a record, and by
            // record as listed: the order they are compared in.
            std::map<long long, ReadBack::Zoom> bins;
            for (const TrackPoint& p : given[c.records[r].record.name])
                for (long long at = p.start; at < p.end;) {
                    const long long bin = at / bases;
                    const long long end = std::min(p.end, (bin + 1) * bases);
                    // Inserts for the first piece in a bin alone, so start stays at the first base
                    // with data, not at the bin's edge: 32 for the first bin of the binned case.
                    // The extreme starting values give way to that piece's strength.
                    auto [it, added] = bins.try_emplace(bin, ReadBack::Zoom{bases, static_cast<long long>(r), at, end, 0,
                                                                            1e300, -1e300, 0, 0});
                    ReadBack::Zoom& z = it->second;
                    // Rounded to float first, because least and most are compared exactly below.
                    const double v = static_cast<float>(p.strength);
                    z.end = end;
                    z.covered += end - at;
                    z.least = std::min(z.least, v);
                    z.most = std::max(z.most, v);
                    z.sum += v * static_cast<double>(end - at);
                    z.squares += v * v * static_cast<double>(end - at);
                    at = end;
                }
            for (const auto& [bin, z] : bins) want.push_back(z);
        }
        std::vector<ReadBack::Zoom> got;
        for (const ReadBack::Zoom& z : back.zooms)
            if (z.bases == bases) got.push_back(z);
        ASSERT_EQ(got.size(), want.size()) << "level " << bases;
        for (std::size_t i = 0; i < want.size(); ++i) {
            const ReadBack::Zoom& g = got[i];
            const ReadBack::Zoom& w = want[i];
            EXPECT_EQ(g.id, w.id);
            EXPECT_EQ(g.start, w.start) << "level " << bases << " summary " << i;
            EXPECT_EQ(g.end, w.end);
            EXPECT_EQ(g.covered, w.covered);
            EXPECT_EQ(g.least, w.least);
            EXPECT_EQ(g.most, w.most);
            // The sums are compared with room for rounding; the fixed part keeps the margin above
            // zero when the expected sum is 0.
            EXPECT_NEAR(g.sum, w.sum, 1e-6 * std::fabs(w.sum) + 1e-6) << "level " << bases << " summary " << i;
            EXPECT_NEAR(g.squares, w.squares, 1e-6 * std::fabs(w.squares) + 1e-6);
        }
    }

    // pyBigWig's zoomed means of bins of two summaries each equal the means
    // of the intervals over those bases.
    std::size_t stats_seen = 0;
    for (const ReadBack::Stat& s : back.stats) {
        double sum = 0, covered = 0;
        // Bin 1 at level 1024 spans [2048, 4096).
        const long long from = s.bin * 2 * s.bases, to = from + 2 * s.bases;
        const std::vector<TrackPoint>& record_points = given[s.name];
        // The search relies on the points being in order without overlap. Ends are exclusive, so a
        // point that ends at from lies outside the bin.
        const auto first = std::partition_point(record_points.begin(), record_points.end(),
                                                [&](const TrackPoint& p) { return p.end <= from; });
        for (auto p = first; p != record_points.end() && p->start < to; ++p) {
            // Clips the point to the bin: [2016, 2080) gives 32 bases to a bin that starts at
            // 2048.
            const long long overlap = std::min(to, p->end) - std::max(from, p->start);
            sum += static_cast<float>(p->strength) * static_cast<double>(overlap);
            covered += static_cast<double>(overlap);
        }
        ++stats_seen;
        // A bin without data must have no mean at all, rather than 0; leaving here also avoids
        // dividing by zero.
        if (covered == 0) {
            EXPECT_FALSE(s.mean) << s.name << " level " << s.bases << " bin " << s.bin;
            continue;
        }
        ASSERT_TRUE(s.mean) << s.name << " level " << s.bases << " bin " << s.bin;
        EXPECT_NEAR(*s.mean, sum / covered, 1e-5 * std::fabs(sum / covered))
            << s.name << " level " << s.bases << " bin " << s.bin;
    }
    // The loop above would pass if no means had been read, so cases with several levels must have
    // yielded some.
    if (c.levels.size() > 1) {
        EXPECT_GT(stats_seen, 0U);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BigWigReadBack, ::testing::ValuesIn(read_back_cases()),
                         [](const auto& test_info) { return test_info.param.name; });

struct LengthCase {
    long long length;
    bool refused;
};

class BigWigRecordLength : public ::testing::TestWithParam<LengthCase> {};

// Positions are 32-bit: a longer record is refused before a byte is written.
TEST_P(BigWigRecordLength, BeyondThirtyTwoBitPositionsIsRefusedWithNothingWritten) {
    StringSink file;
    // The first record is acceptable, so the failure has to name the second one, not just the
    // first in the list.
    const std::vector<TrackRecord> records = {{"short", 1000}, {"chr1", GetParam().length}};
    if (!GetParam().refused) {
        EXPECT_NO_THROW(open_bigwig_track(file, records)->finish());
        EXPECT_GT(file.size(), 0U);
        return;
    }
    try {
        // Opening alone must throw: no points are added and finish is not called.
        open_bigwig_track(file, records);
        ADD_FAILURE() << "not refused";
    } catch (const RunFailure& failure) {
        // get_if gives null when the failure is of another kind, and the assertion stops the test
        // before the pointer is used.
        const auto* refused = std::get_if<failure::TrackUnwritable>(&failure.failure);
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->fault, failure::TrackFault::too_long);
        EXPECT_EQ(refused->record, "chr1");
        EXPECT_EQ(refused->length, GetParam().length);
    }
    EXPECT_EQ(file.size(), 0U);
}

// 4294967295 is the largest unsigned 32-bit value and must be accepted; one more must be refused.
INSTANTIATE_TEST_SUITE_P(Cases, BigWigRecordLength,
                         ::testing::Values(LengthCase{4294967295LL, false}, LengthCase{4294967296LL, true},
                                           LengthCase{250000000000LL, true}),
                         [](const auto& test_info) { return testing::number_name(test_info.param.length); });

struct OrderCase {
    const char* name;
    // Pairs in the order of the calls, so a case can return to a record, go back in the list or
    // name a record that was not listed.
    std::vector<std::pair<std::string, std::vector<TrackPoint>>> calls;
    std::string record;  // the record the failure names
};

class BigWigOrder : public ::testing::TestWithParam<OrderCase> {};

// A bigWig takes each record's data together and in order of position:
// anything else is refused, naming the record.
TEST_P(BigWigOrder, IntervalsNotTogetherOrNotInOrderAreRefused) {
    StringSink file;
    const std::unique_ptr<TrackSink> sink = open_bigwig_track(file, {{"a", 100}, {"b", 100}});
    try {
        // The refusal must come from one of these add calls, since finish is never reached.
        for (const auto& [record, points] : GetParam().calls) sink->add(record, points);
        ADD_FAILURE() << "not refused";
    } catch (const RunFailure& failure) {
        const auto* refused = std::get_if<failure::TrackUnwritable>(&failure.failure);
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->fault, failure::TrackFault::out_of_order);
        EXPECT_EQ(refused->record, GetParam().record);
    }
}

// Both listed records are 100 bases long, so an end of 101 is one base too far. In the first case
// the second interval starts at 5, inside [0, 10).
INSTANTIATE_TEST_SUITE_P(
    Cases, BigWigOrder,
    ::testing::Values(OrderCase{"Overlapping", {{"a", {{0, 10, 1}, {5, 20, 1}}}}, "a"},
                      OrderCase{"BackwardsAcrossCalls", {{"a", {{50, 60, 1}}}, {"a", {{0, 10, 1}}}}, "a"},
                      OrderCase{"PastTheRecordsEnd", {{"b", {{90, 101, 1}}}}, "b"},
                      OrderCase{"ARecordListedEarlier", {{"b", {{0, 10, 1}}}, {"a", {{0, 10, 1}}}}, "a"},
                      OrderCase{"ARecordNotListed", {{"a", {{0, 10, 1}}}, {"c", {{0, 10, 1}}}}, "c"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// A record listed twice is listed once, at its first place.
TEST(BigWigRecords, ARecordListedTwiceIsListedOnce) {
    StringSink file;
    const std::unique_ptr<TrackSink> sink = open_bigwig_track(file, {{"b", 50}, {"a", 60}, {"b", 80}});
    // This point lies beyond the first length given for b, 50, and fits only the later one, 80,
    // which is the length expected below.
    sink->add("b", std::vector<TrackPoint>{{70, 80, 2.0}});
    sink->finish();
    const ReadBack back = read_back(file.take());
    ASSERT_EQ(back.chroms.size(), 2U);
    EXPECT_EQ(back.chroms[0].name, "b");
    EXPECT_EQ(back.chroms[0].length, 80);
    EXPECT_EQ(back.chroms[1].name, "a");
}

}  // namespace
}  // namespace dnaspec
