/*
 * Checks how GFF3 and BED text becomes features, how the format is chosen, how features are picked
 * by record, and which message bad input gives. The table cases go through parsed, which flattens
 * either outcome, features or a failure, into one string, so a single comparison covers good and
 * bad input; fault builds the expected message for the bad ones. Those cases parse text held in
 * memory, while the last test goes through real paths in a scratch directory and so also covers
 * opening, reading and format detection.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/run_failure.hpp"
#include "input/annotation.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

// Each feature as "record start end strand name kind", or the failure's text.
std::string parsed(const std::string& text, AnnotationFormat format) {
    try {
        std::string out;
        // A strand that is neither forward nor reverse prints as ".", and an empty name leaves two
        // spaces in a row, as in "chr1 4 5 -  CDS".
        for (const Feature& f : parse_annotation(text, format, "genes.gff").features)
            out += f.record + " " + std::to_string(f.start) + " " + std::to_string(f.end) + " " +
                   (f.strand == Strand::forward ? "+" : f.strand == Strand::reverse ? "-" : ".") + " " + f.name + " " +
                   f.kind + "\n";
        return out;
    } catch (const RunFailure& failure) {
        return testing::message_of(failure);
    }
}

// The name becomes the test's suffix, so it must be unique in the table and hold only letters,
// digits and underscores.
struct AnnotationCase {
    const char* name;
    AnnotationFormat format;
    std::string text;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AnnotationCase; it labels a case by name.
void PrintTo(const AnnotationCase& c, std::ostream* os) { *os << c.name; }

class ParseAnnotation : public ::testing::TestWithParam<AnnotationCase> {};

TEST_P(ParseAnnotation, FeaturesOrMessage) { EXPECT_EQ(parsed(GetParam().text, GetParam().format), GetParam().expected); }

std::string fault(int line, const std::string& text) {
    return "ft_spectrogram: annotation 'genes.gff' line " + std::to_string(line) + ": " + text + "\n";
}

constexpr AnnotationFormat gff3 = AnnotationFormat::gff3;
constexpr AnnotationFormat bed = AnnotationFormat::bed;

// A gene predictor's output, as it writes it: two spaces in the directive, a
// sequence-region comment, CDS lines with ID= only.
const std::string predicted =
    "##gff-version  3\n"
    "# Sequence Data: seqnum=1;seqlen=48502;seqhdr=\"lambda\"\n"
    "lambda\tPredictor_v2.6.3\tCDS\t191\t736\t43.1\t+\t0\tID=1_1;partial=00;start_type=ATG;\n"
    "lambda\tPredictor_v2.6.3\tCDS\t711\t2636\t230.7\t-\t0\tID=1_2;partial=00;start_type=ATG;\n";

// GFF3 positions, 1-based with the end included, come out 0-based with the end excluded: 191 to
// 736 gives 190 736, still 546 bases. BED positions pass through unchanged. Name and locus_tag
// each win over ID, and %3B is decoded only after the attributes are split, so it can stand inside
// a name. An exon yields no feature, yet its strand is still checked. A BED line of three columns
// gets an empty name and strand ".".
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseAnnotation,
    ::testing::Values(
        AnnotationCase{"PredictorGff3", gff3, predicted,
                       "lambda 190 736 + 1_1 CDS\nlambda 710 2636 - 1_2 CDS\n"},
        AnnotationCase{"NamePreferredOverIdAndDecoded", gff3,
                       "chr1\t.\tgene\t1\t10\t.\t+\t.\tID=g1;Name=abc%3Bd%2Ce\n"
                       "chr1\t.\tCDS\t3\t9\t.\t?\t0\tID=c1;locus_tag=b0001\n",
                       "chr1 0 10 + abc;d,e gene\nchr1 2 9 . b0001 CDS\n"},
        AnnotationCase{"OtherTypesCommentsAndCrlfSkipped", gff3,
                       "##gff-version 3\r\n\r\nchr1\t.\texon\t1\t10\t.\t+\t.\tID=e1\r\n#c\r\n"
                       "chr1\t.\tCDS\t5\t5\t.\t-\t0\t.\r\n",
                       "chr1 4 5 -  CDS\n"},
        AnnotationCase{"FastaSectionEndsFeatures", gff3,
                       "chr1\t.\tgene\t1\t10\t.\t+\t.\tID=a\n##FASTA\n>chr1\nACGT\n", "chr1 0 10 + a gene\n"},
        AnnotationCase{"Gff3TooFewColumns", gff3, "##gff-version 3\nchr1\t.\tgene\t1\t10\t.\t+\t.\n",
                       fault(2, "a GFF3 feature has 9 tab-separated columns, this line 8")},
        AnnotationCase{"Gff3SpacesForTabs", gff3, "chr1 . gene 1 10 . + . ID=a\n",
                       fault(1, "a GFF3 feature has 9 tab-separated columns, this line 1")},
        AnnotationCase{"Gff3ZeroStart", gff3, "chr1\t.\tgene\t0\t10\t.\t+\t.\tID=a\n",
                       fault(1, "start and end (columns 4 and 5) must be whole numbers from 1")},
        AnnotationCase{"Gff3NumberWithText", gff3, "chr1\t.\tgene\t1\t10x\t.\t+\t.\tID=a\n",
                       fault(1, "start and end (columns 4 and 5) must be whole numbers from 1")},
        AnnotationCase{"Gff3EndBeforeStart", gff3, "chr1\t.\tCDS\t20\t10\t.\t+\t0\tID=a\n",
                       fault(1, "the end (column 5) lies before the start (column 4)")},
        AnnotationCase{"Gff3BadStrandOnAnyType", gff3, "chr1\t.\texon\t1\t10\t.\tx\t.\tID=a\n",
                       fault(1, "the strand (column 7) must be +, -, . or ?")},
        AnnotationCase{"Gff3EmptyName", gff3, "\t.\tCDS\t1\t10\t.\t+\t0\tID=a\n",
                       fault(1, "the sequence name (column 1) is empty")},
        AnnotationCase{"BedSixColumns", bed,
                       "track name=genes\nbrowser position chr1\n# c\nchr1\t0\t100\tthrA\t0\t+\nchr1\t90\t200\tthrB\t0\t-\n"
                       "chr2\t5\t6\n",
                       "chr1 0 100 + thrA BED\nchr1 90 200 - thrB BED\nchr2 5 6 .  BED\n"},
        AnnotationCase{"BedTwoColumns", bed, "chr1\t0\n", fault(1, "a BED line has at least 3 tab-separated columns")},
        AnnotationCase{"BedNegativeStart", bed, "chr1\t-1\t5\n",
                       fault(1, "start and end (columns 2 and 3) must be whole numbers from 0")},
        AnnotationCase{"BedEndBeforeStart", bed, "chr1\t0\t5\nchr1\t9\t5\n",
                       fault(2, "the end (column 3) lies before the start (column 2)")},
        AnnotationCase{"BedBadStrand", bed, "chr1\t0\t5\ta\t0\t?\n",
                       fault(1, "the strand (column 6) must be +, - or .")}),
    [](const ::testing::TestParamInfo<AnnotationCase>& test_info) { return std::string(test_info.param.name); });

TEST(AnnotationFormat, ByExtensionThenDirective) {
    // The extension, in either case, outranks a first line that suggests the other format; only an
    // extension that settles nothing, such as .txt, leaves the choice to the directive.
    EXPECT_EQ(annotation_format("x.BED", "##gff-version 3"), AnnotationFormat::bed);
    EXPECT_EQ(annotation_format("x.gff3", ""), AnnotationFormat::gff3);
    EXPECT_EQ(annotation_format("x.GFF", "chr1\t0\t5"), AnnotationFormat::gff3);
    EXPECT_EQ(annotation_format("genes.txt", "##gff-version  3"), AnnotationFormat::gff3);
    EXPECT_EQ(annotation_format("genes.txt", "chr1\t0\t5"), AnnotationFormat::bed);
}

TEST(RecordFeatures, OtherRecordsLeftOut) {
    const Annotation annotation = parse_annotation(
        "a\t.\tCDS\t1\t5\t.\t+\t0\tID=1\nb\t.\tCDS\t1\t5\t.\t+\t0\tID=2\na\t.\tCDS\t7\t9\t.\t-\t0\tID=3\n", gff3, "g");
    const std::vector<Feature> features = record_features(annotation, "a");
    // Stops the test here on a wrong count, since the next lines index both elements.
    ASSERT_EQ(features.size(), 2U);
    EXPECT_EQ(features[0].name, "1");
    EXPECT_EQ(features[1].name, "3");
    EXPECT_TRUE(record_features(annotation, "c").empty());
}

std::string read_message(const std::string& path) {
    try {
        // A read that succeeds gives "read", so an expected failure that never comes shows up as a
        // plain mismatch.
        read_annotation(path);
        return "read";
    } catch (const RunFailure& failure) {
        return testing::message_of(failure);
    }
}

TEST(ReadAnnotation, FileFailuresNameTheFile) {
    const testing::ScratchDir dir;
    const std::string missing = (dir / "missing.gff").string();
    EXPECT_EQ(read_message(missing), "ft_spectrogram: annotation '" + missing + "': cannot be opened\n");
    // On Linux a directory can be opened for reading but not read, which reaches the second
    // message rather than the first.
    EXPECT_EQ(read_message(dir.path().string()),
              "ft_spectrogram: annotation '" + dir.path().string() + "': cannot be read\n");
    // The .txt extension makes the format depend on the directive in the file's own text.
    const std::string path = (dir / "genes.txt").string();
    testing::write_file(path, predicted);
    const Annotation annotation = read_annotation(path);
    EXPECT_EQ(annotation.format, AnnotationFormat::gff3);
    ASSERT_EQ(annotation.features.size(), 2U);
    EXPECT_EQ(annotation.features[1].strand, Strand::reverse);
}

}  // namespace
}  // namespace dnaspec
