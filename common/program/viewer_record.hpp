#pragma once
// One record of a viewer directory: its tile pyramid painted on the run's
// colour scale, its period track and its annotation's features, streamed
// from the windows a block at a time, so that no level of the pyramid, the
// finest included, is ever held whole.

#include "input/annotation.hpp"
#include "input/record_source.hpp"
#include "picture/colour_scale.hpp"
#include "program/draw_settings.hpp"
#include "viewer/viewer_directory.hpp"

namespace dnaspec {

// The widest tile of a level, in columns.
inline constexpr int viewer_tile_columns = 256;

// What tells a record of the viewer from the others: its name and its region's start.
std::string viewer_record_key(const LoadedRecord& record);

// Writes record into viewer, painted under scale (settled) between limits,
// the ends the run's own picture is painted between. annotation may be null.
void write_viewer_record(const DrawSettings& draw, const LoadedRecord& record, const ColourScale& scale,
                         const ColourLimits& limits, ViewerDirectory& viewer, const Annotation* annotation);

}  // namespace dnaspec
