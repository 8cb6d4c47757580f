#pragma once
// A bigWig track read back (through libBigWig): the records it lists, in
// its order, and a record's intervals in order of position, a batch at a
// time, so that a per-base track of a chromosome is never held whole.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "analysis/track_bins.hpp"
#include "outputs/track_sink.hpp"

namespace dnaspec {

class BigWigReader {
public:
    // Opens the bigWig at path. Throws the PieceUnfit not_bigwig failure of
    // path where it cannot be read as one, or is shorter than its indexes
    // reach (cut short).
    explicit BigWigReader(const std::string& path);
    ~BigWigReader();
    BigWigReader(const BigWigReader&) = delete;
    BigWigReader& operator=(const BigWigReader&) = delete;

    const std::string& path() const { return path_; }
    // The records it lists, with their lengths, in the order of their ids.
    const std::vector<TrackRecord>& records() const { return records_; }
    // The bases its intervals cover, as its header counts them: a file cut
    // short holds fewer.
    long long bases_covered() const { return bases_covered_; }
    // Hands every interval of record, one of those listed (its value a
    // float32, as the file holds it), to add, in order of position, in
    // batches. Throws as the constructor does where they cannot be read.
    void intervals(const TrackRecord& record, const std::function<void(std::span<const TrackPoint>)>& add) const;

private:
    struct File;
    std::string path_;
    std::unique_ptr<File> file_;
    std::vector<TrackRecord> records_;
    long long bases_covered_ = 0;
};

}  // namespace dnaspec
