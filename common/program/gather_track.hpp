#pragma once
// --from-track: bigWig pieces of one genome's track (the programs' own
// bigWigs, of a batch of whole records or of regions of one record) gathered
// into one bigWig, equal byte for byte to the bigWig of one run over all of
// them. No sequence is read and nothing is computed.

#include "cli/options.hpp"

namespace dnaspec {

// Writes the bigWig options.tracks names: the records of options.chrom_sizes
// some piece lists, in that file's order, each with its intervals from the
// pieces in the order given. Throws, before anything is put in place, the
// SizesFault failure of the sizes file, and the PieceUnfit failure of the
// first piece that is not a bigWig, lists a record the sizes file does not
// or at another length, or holds intervals before the end of those before them.
void gather_track(const Options& options);

}  // namespace dnaspec
