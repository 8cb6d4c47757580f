#pragma once
// The files of one run appear together, complete, or not at all. Each output
// is written to a temporary file in its target's directory; commit() renames
// every one into place only when all of them are complete, and whatever is
// not committed is removed (also when a signal ends the run: see the .cpp).

#include <memory>
#include <string>
#include <vector>

#include "common/byte_sink.hpp"

namespace dnaspec {

class PendingOutput;

class PendingOutputs {
public:
    PendingOutputs();
    ~PendingOutputs();  // removes every temporary file not committed
    PendingOutputs(const PendingOutputs&) = delete;
    PendingOutputs& operator=(const PendingOutputs&) = delete;

    // Opens the temporary file of target now and returns the sink that
    // fills it (valid until commit or destruction). Throws the OutputOpen
    // failure of target when the file cannot be created, or when target
    // exists and may not be written.
    ByteSink& add(const std::string& target);

    // Completes every file (flush, sync, close) and renames all into place, in
    // the order they were added. Throws the OutputWrite failure of the first
    // target that could not be written completely, the OutputOpen failure of
    // one that could not be renamed; then no target has been touched.
    void commit();

private:
    std::vector<std::unique_ptr<PendingOutput>> outputs_;
};

}  // namespace dnaspec
