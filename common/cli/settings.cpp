/*
 * Builds the settings in layers: the struct's defaults, then a parameter file if one applies, then
 * the individual options. The buffer size is held in a local until the layers are merged, because
 * its sign is judged only on the final value.
 */
#include "cli/settings.hpp"

#include <optional>
#include <unistd.h>

#include "base/run_failure.hpp"
#include "cli/parameter_file.hpp"

namespace dnaspec {
namespace {

constexpr const char* parameter_file = "parameters1.txt";

}  // namespace

Settings resolve_settings(const Options& options) {
    Settings settings;
    std::optional<RunParameters> file;
    std::string file_path = parameter_file;
    if (!options.any_option) {
        file = read_run_parameters(parameter_file);
    } else if (options.params) {
        // Tested before reading, so that a missing --params file gives an Option failure rather
        // than ParameterFileMissing.
        if (::access(options.params->c_str(), F_OK) != 0)
            fail_option("cannot open parameter file '" + *options.params + "'");
        file_path = *options.params;
        file = read_run_parameters(file_path);
    } else if (::access(parameter_file, F_OK) == 0) {
        file = read_run_parameters(parameter_file);
    }
    long long buffer = -1;  // -1: as large as the record needs
    if (file) {
        buffer = file->sequence_buffer_bytes;
        settings.frequency_points = file->frequency_points;
        settings.display_columns = file->display_columns;
    }
    // Overrides before the sign check: a file's -5 is harmless with --buffer 1000, while --buffer
    // -5 fails even without a file.
    if (options.buffer) buffer = *options.buffer;
    if (options.rows) settings.frequency_points = *options.rows;
    if (options.columns) settings.display_columns = *options.columns;
    // A buffer of negative size cannot be allocated.
    if ((file || options.buffer) && buffer < 0) fail_memory();
    // Only the untouched -1 is still negative here, and it becomes unlimited_capacity.
    settings.sequence_buffer = BufferLimit(buffer < 0 ? unlimited_capacity : static_cast<std::size_t>(buffer),
                                           options.buffer.has_value(), file_path);
    return settings;
}

}  // namespace dnaspec
