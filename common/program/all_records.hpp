#pragma once
// --all-records: every record of the file in one pass.

#include "program/draw_record.hpp"
#include "program/messages.hpp"

namespace dnaspec {

// Draws each record of the file as a run of that record alone would draw it,
// printing its length first. A record that fails, or repeats an earlier
// record's name, is reported on standard error (with usage's program name)
// and skipped; a file that cannot be read any further ends the run (throws).
// Shows a progress line where standard error is a terminal. Returns whether
// every record was drawn.
bool draw_all_records(const DrawSettings& draw, const UsageText& usage);

}  // namespace dnaspec
