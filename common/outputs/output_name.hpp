#pragma once
// A derived output path: the sequence file's path less its last 4
// characters, "_", the program's tag ("ft" or "ar"), then each part after a
// "_" (the window length, the prediction order of the autoregressive
// program, the record's number, or its name and region) and the extension,
// so the output lands beside the sequence file.

#include <string>
#include <vector>

namespace dnaspec {

std::string output_name(const std::string& input_file, const std::string& tag, const std::vector<std::string>& parts,
                        const std::string& extension);

// The stem of an option run's derived names: the input's path less a
// compression suffix (.gz, .bgz) and then a FASTA extension (.fa, .fasta,
// .fna, .fas, .ffn, .frn, .seq, .txt), in any case of letters; a path
// without them is kept whole. chr1.fa.gz gives chr1.
std::string option_stem(const std::string& input_file);

// The same name after another stem: stem, "_", tag, "_" and each part, extension.
std::string derived_name(const std::string& stem, const std::string& tag, const std::vector<std::string>& parts,
                         const std::string& extension);

}  // namespace dnaspec
