#pragma once
// A viewer directory: the page (index.html, its scripts and style, copied
// from the build, so that the page never fetches one), each record's tiles
// and its data as classic scripts, which a page opened from disk may load
// where it may not fetch. The directory is written under a hidden name
// beside its target (".<name>.tmp-XXXXXX") and renamed into place whole by
// commit(), replacing an earlier viewer there; a directory that is not a
// viewer is never replaced. Records may be added from several threads.

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/track_bins.hpp"

namespace dnaspec {

class ViewerDirectory {
public:
    // target: the directory to make (a trailing '/' allowed). Throws the
    // OutputOpen failure of target when its temporary cannot be made, and
    // the Option failure when target exists and is not a directory or is a
    // directory other than an empty one or a viewer.
    explicit ViewerDirectory(std::string target);
    ~ViewerDirectory();  // removes the temporary unless committed
    ViewerDirectory(const ViewerDirectory&) = delete;
    ViewerDirectory& operator=(const ViewerDirectory&) = delete;

    // The number of the record key names: 0, 1, ... in the order keys are
    // first asked for, the same number for the same key.
    int record_number(const std::string& key);

    // Writes bytes to the file at relative (its directories made). Throws
    // the OutputWrite failure naming the file within target.
    void write_file(const std::string& relative, std::string_view bytes);

    // The manifest entry (a JSON object) of record number, shown in the
    // record selector in number order.
    void set_record_entry(int number, std::string json);

    // The period track of record number, which the page knows as name, of
    // length positions: its intervals in order, in the record's coordinates.
    void set_record_track(int number, std::string name, long long length, std::vector<TrackPoint> points);

    // Writes the page, the manifest of the records given entries and their
    // tracks as one bigWig (data/track.bw, and data/track.js holding it as a
    // data URI, which a page from disk may read), then renames the directory
    // into place. Throws the OutputWrite or OutputOpen
    // failure of target.
    void commit();

    const std::string& target() const { return target_; }

private:
    std::string target_;
    std::string temporary_;
    bool committed_ = false;
    std::mutex mutex_;
    std::map<std::string, int> numbers_;
    std::vector<std::string> entries_;
    struct Track {
        std::string name;
        long long length = 0;
        std::vector<TrackPoint> points;
    };
    std::vector<Track> tracks_;  // by record number; a record not drawn has no name
};

}  // namespace dnaspec
