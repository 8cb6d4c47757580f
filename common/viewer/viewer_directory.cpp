/*
 * Assembles a viewer in a temporary directory beside its target and swaps it in with renames, so a
 * run that fails earlier leaves the target as it was. The constructor vets the target and makes
 * the temporary, record_number gives each key a slot in entries_ and tracks_, the setters fill the
 * slots, and write_file puts files under the temporary. The mutex guards the numbering and the
 * slots, but commit reads them without it, so threads adding records must be done by then.
 */
#include "viewer/viewer_directory.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/run_failure.hpp"
#include "figure/base64.hpp"
#include "outputs/bigwig_writer.hpp"
#include "outputs/byte_sink.hpp"
#include "outputs/track_sink.hpp"
#include "viewer/viewer_assets.hpp"

namespace dnaspec {
namespace {

namespace fs = std::filesystem;

// The file that marks a directory as a viewer this program wrote, and so one
// it may replace.
constexpr const char* manifest_name = "data/records.js";

// With a trailing slash the path's filename would be empty and its parent the directory itself,
// which would misplace the temporary. A lone "/" is kept.
std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool is_viewer(const fs::path& directory) {
    std::error_code error;
    if (fs::is_empty(directory, error) && !error) return true;
    return fs::is_regular_file(directory / manifest_name, error) && fs::is_regular_file(directory / "index.html", error);
}

}  // namespace

ViewerDirectory::ViewerDirectory(std::string target) : target_(without_trailing_slashes(std::move(target))) {
    std::error_code error;
    const fs::file_status status = fs::status(target_, error);
    if (fs::exists(status) && !fs::is_directory(status))
        fail_option("--viewer '" + target_ + "/' is a file, not a directory");
    if (fs::exists(status) && !is_viewer(target_))
        fail_option("--viewer '" + target_ + "/' is a directory that is not a viewer: it is left as it is");
    const fs::path path(target_);
    // A bare name has no parent path, so its temporary goes into the current directory. As a
    // sibling of the target it can be renamed into place without copying.
    const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string pattern = (parent / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    // mkdtemp replaces the X's within pattern itself, so pattern then holds the name of the
    // directory made.
    if (::mkdtemp(pattern.data()) == nullptr) fail(failure::OutputOpen{target_ + "/"});
    temporary_ = pattern;
    ::chmod(temporary_.c_str(), 0777 & ~[] {
        // The mask can be read only by setting it, so it is put back at once. mkdtemp makes a
        // directory open to its owner alone; under a mask of 022 the chmod widens it to 0755.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }());
}

ViewerDirectory::~ViewerDirectory() {
    if (committed_ || temporary_.empty()) return;
    std::error_code error;
    fs::remove_all(temporary_, error);
}

int ViewerDirectory::record_number(const std::string& key) {
    const std::lock_guard lock(mutex_);
    // The next free number is the current count of slots. Both vectors grow together, so one
    // number indexes an entry and a track.
    const auto [at, added] = numbers_.try_emplace(key, static_cast<int>(entries_.size()));
    if (added) {
        entries_.emplace_back();
        tracks_.emplace_back();
    }
    return at->second;
}

void ViewerDirectory::set_record_track(int number, std::string name, long long length,
                                       std::vector<TrackPoint> points) {
    const std::lock_guard lock(mutex_);
    // at throws for a number that record_number has not given out.
    tracks_.at(static_cast<std::size_t>(number)) = {std::move(name), length, std::move(points)};
}

void ViewerDirectory::set_record_entry(int number, std::string json) {
    const std::lock_guard lock(mutex_);
    entries_.at(static_cast<std::size_t>(number)) = std::move(json);
}

void ViewerDirectory::write_file(const std::string& relative, std::string_view bytes) {
    const fs::path path = fs::path(temporary_) / relative;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    // The message names the file under target_, the path the user knows, not under the temporary.
    // A directory that could not be made also ends here, as a failed open.
    const auto failed = [&] { fail(failure::OutputWrite{target_ + "/" + relative}); };
    if (!file) failed();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) failed();
    // The result of fclose is dropped by the unique_ptr, so buffered bytes are flushed here, where
    // a late error can still be reported.
    if (std::fflush(file.get()) != 0) failed();
}

void ViewerDirectory::commit() {
    for (const ViewerAsset& asset : viewer_assets()) write_file(std::string(asset.name), asset.bytes);
    std::string manifest = "// The records of this viewer, as a classic script: a page opened from disk may\n"
                           "// load scripts where it may not fetch data.\nwindow.spectrogramRecords = [\n";
    // A key that was numbered but given no entry leaves an empty string, which is skipped.
    for (const std::string& entry : entries_)
        if (!entry.empty()) manifest += entry + ",\n";
    manifest += "];\n";
    // Every record's track in one bigWig, the records in their numbers' order.
    std::vector<TrackRecord> listed;
    // The same test on name picks the tracks added below, so the listed records and the added
    // intervals agree in number and order.
    for (const Track& track : tracks_)
        if (!track.name.empty()) listed.push_back({track.name, track.length});
    std::string track_script = "window.spectrogramTrack = null;\n";
    if (!listed.empty()) {
        StringSink bigwig;
        const std::unique_ptr<TrackSink> sink = open_bigwig_track(bigwig, listed);
        for (const Track& track : tracks_)
            if (!track.name.empty()) sink->add(track.name, track.points);
        sink->finish();
        write_file("data/track.bw", bigwig.bytes());
        track_script = "// The period track as a bigWig, a data URI that a page from disk may read.\n"
                       "window.spectrogramTrack = \"data:application/octet-stream;base64," +
                       base64_encode(bigwig.bytes()) + "\";\n";
    }
    write_file("data/track.js", track_script);
    write_file(manifest_name, manifest);
    // An earlier viewer is set aside, the new one renamed into its place,
    // then the earlier one removed.
    std::error_code error;
    std::string aside;
    if (fs::exists(target_, error)) {
        aside = temporary_ + "-old";
        if (::rename(target_.c_str(), aside.c_str()) != 0) fail(failure::OutputOpen{target_ + "/"});
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        // The new directory could not take the name, so the earlier viewer gets it back before the
        // failure is thrown.
        if (!aside.empty()) ::rename(aside.c_str(), target_.c_str());
        fail(failure::OutputOpen{target_ + "/"});
    }
    // Set before the clean-up: the new viewer is in place, and failing to remove the old one does
    // not fail the run.
    committed_ = true;
    if (!aside.empty()) fs::remove_all(aside, error);
}

}  // namespace dnaspec
