#pragma once
// The files of one run appear together, complete, or not at all. Each output
// is written to a temporary file in its target's directory: an unnamed one
// where the filesystem offers it (nothing to leave behind, even when the
// process is killed), else a hidden named one, ".<target name>.tmp-XXXXXX",
// that a handler removes before a signal ends the run: every signal whose
// default action ends the process is covered, where it is left to that
// default. commit() puts every file in place only when all of them are
// complete; whatever is not committed is removed. Every add() sets SIGXFSZ
// ignored, so a file-size limit is a write failure, not death by signal.
//
// What holds after SIGKILL, which no handler sees: before commit() names
// the files, unnamed temporaries leave nothing and named ones stay hidden
// beside their targets; once it has, each target not yet renamed keeps its
// earlier contents beside its hidden temporary, so a set can be partial.
// That window is the renames alone, one after the other.

#include <memory>
#include <string>
#include <vector>

#include "outputs/byte_sink.hpp"
#include "outputs/directory_locks.hpp"

namespace dnaspec {

// How temporary files are made: the program's way, or always named, the
// fallback of filesystems without unnamed files (so tests can reach it).
enum class Temporaries { unnamed_where_supported, named };

class PendingOutput;
class PendingOutputs;

class PendingOutputs {
public:
    explicit PendingOutputs(Temporaries temporaries = Temporaries::unnamed_where_supported);
    ~PendingOutputs();  // removes every temporary file not committed
    PendingOutputs(const PendingOutputs&) = delete;
    PendingOutputs& operator=(const PendingOutputs&) = delete;

    // Opens the temporary file of target now and returns the sink that fills
    // it (valid until commit or destruction); the sink throws the OutputWrite
    // failure of target when a write fails. Throws the OutputOpen failure of
    // target when the file cannot be created, or when target exists and is a
    // directory or may not be written. A replaced target keeps its
    // permission bits; a new one, and one replacing a symlink, gets 0666
    // less the umask (never the mode of the file a symlink points to). What is written
    // may be patched until write_back or commit.
    PatchableSink& add(const std::string& target);

    // Completes every file (writes out, syncs, closes; the files at once),
    // gives every one its temporary name beside its target, then renames all
    // into place in the order they were added, holding an advisory lock
    // (flock) on each of their directories meanwhile, so that concurrent runs
    // writing the same files put their sets in place one after the other;
    // a lock another process holds longer than the locks' patience (30 s by
    // default) throws the DirectoryLocked failure naming the directory,
    // every temporary file removed. Throws the OutputWrite failure of
    // the first target that could not be completed, or the OutputOpen failure
    // of one that could not be given its name; every temporary file is then
    // removed. Before the first rename no target has been touched; a rename
    // refused after others succeeded (the target turned into a directory
    // meanwhile) leaves those in place, as renames cannot be undone.
    // Afterwards the object holds nothing, and add() starts a new set.
    void commit();

    // As commit(), under locks that stay held afterwards, for the next set.
    void commit(DirectoryLocks& locks);

    // For a caller handling several sets side by side, on the calling
    // thread: write_back() writes every file out and starts the disk writing
    // it, without waiting; complete() completes every file (writes out what
    // is left, syncs, closes), so that commit() has only to name and rename
    // them. Both throw as commit() does, every temporary file then removed.
    void write_back();
    void complete();

private:
    Temporaries temporaries_;
    std::vector<std::unique_ptr<PendingOutput>> outputs_;
};

}  // namespace dnaspec
