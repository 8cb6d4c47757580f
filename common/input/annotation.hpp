#pragma once
// Gene annotations as gene predictors and genome tools write them: GFF3
// (its directive line may carry any spacing, as in "##gff-version  3") or
// BED. Only what a spectrogram lane shows is kept: each feature's record,
// its 0-based half-open stretch, its strand and a name. A line that does not
// hold is one failure naming the file and the line; features of records not
// drawn are simply never asked for.

#include <string>
#include <string_view>
#include <vector>

namespace dnaspec {

enum class Strand { forward, reverse, unknown };

struct Feature {
    std::string record;      // the sequence name, as the FASTA header's first word
    long long start = 0;     // 0-based, inclusive
    long long end = 0;       // 0-based, exclusive; at least start
    Strand strand = Strand::unknown;
    std::string name;        // Name=, gene=, locus_tag= or ID= (GFF3), the fourth column (BED); may be empty
    std::string kind;        // "CDS", "gene" (GFF3) or "BED"
};

enum class AnnotationFormat { gff3, bed };

struct Annotation {
    std::string path;
    AnnotationFormat format = AnnotationFormat::gff3;
    std::vector<Feature> features;  // in file order
};

// The format of a file: .bed is BED, .gff and .gff3 are GFF3 (any case);
// any other name is GFF3 when its first line is a ##gff-version directive,
// else BED.
AnnotationFormat annotation_format(std::string_view path, std::string_view first_line);

// Reads text as format: GFF3 keeps its gene and CDS features (lines after
// ##FASTA are sequence, not features), BED every line but comments and its
// track and browser lines. Throws the AnnotationFault failure naming path
// and the line (1-based) of the first line that does not hold.
Annotation parse_annotation(std::string_view text, AnnotationFormat format, const std::string& path);

// Reads the file at path. Throws the AnnotationFault failure (line 0) when
// it cannot be read, and as parse_annotation does.
Annotation read_annotation(const std::string& path);

// The features of one record, in file order.
std::vector<Feature> record_features(const Annotation& annotation, std::string_view record);

}  // namespace dnaspec
