/*
 * Joins the columns of saved matrix archives, read one after another, into one matrix with one
 * provenance. The first archive becomes the base; a later one is held against it twice, by its
 * meta inside the callback given to read_npz, and by its frequencies once its arrays are in. Only
 * then are its values, column starts and column ends appended and the column count raised, which
 * fixes where the next archive must begin. A last step restates region and grid for the columns
 * gathered.
 */
#include "program/gather_matrix.hpp"

#include <algorithm>
#include <optional>

#include "base/run_failure.hpp"

namespace dnaspec {
namespace {

// The first setting in which piece differs from the first piece, by its
// meta key; empty where none does.
std::string differing_setting(const Provenance& first, const Provenance& piece) {
    // Both record_grid members must be set, as the last test dereferences them; the caller refuses
    // a piece without one first. Where several settings differ, the order of the tests decides
    // which is named.
    if (piece.program != first.program) return "program";
    if (piece.version != first.version) return "version";
    if (piece.record != first.record) return "record";
    if (piece.window != first.window) return "window";
    if (piece.order != first.order) return "order";
    if (piece.rows != first.rows) return "rows";
    if (piece.summary != first.summary) return "summary";
    if (piece.step != first.step) return "step";
    if (piece.taper != first.taper) return "taper";
    if (piece.record_grid->length != first.record_grid->length ||
        piece.record_grid->columns != first.record_grid->columns)
        return "record_grid";
    return {};
}

// matrix's columns appended to those of into (of as many rows).
void append_columns(CombinedMatrix& into, const CombinedMatrix& matrix) {
    // Rows lie one after another in values, so the columns cannot simply be added at the end. With
    // 2 rows of 3 and 2 columns, row 1 starts at value 5 of the result and takes values 3 to 5 of
    // into, then 2 to 3 of matrix.
    CombinedMatrix joined;
    joined.rows = into.rows;
    joined.columns = into.columns + matrix.columns;
    // Widened before multiplying, so that the product is not formed in int.
    joined.values.resize(static_cast<std::size_t>(joined.rows) * static_cast<std::size_t>(joined.columns));
    const auto width = [](int columns) { return static_cast<std::size_t>(columns); };
    for (std::size_t f = 0; f < static_cast<std::size_t>(joined.rows); ++f) {
        float* out = joined.values.data() + f * width(joined.columns);
        out = std::copy_n(into.values.data() + f * width(into.columns), width(into.columns), out);
        std::copy_n(matrix.values.data() + f * width(matrix.columns), width(matrix.columns), out);
    }
    into = std::move(joined);
}

}  // namespace

GatheredMatrix read_matrix_pieces(
    std::span<const std::string> paths,
    const std::function<Provenance(const std::string& path, const NpzShape& shape)>& meta_of) {
    GatheredMatrix gathered;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        Provenance meta;
        SavedMatrix saved = read_npz(path, [&](const NpzShape& shape) {
            meta = meta_of(path, shape);
            // A lone archive needs no grid and is compared with nothing.
            if (paths.size() == 1) return;
            if (!meta.record_grid)
                fail_option("'" + path +
                            "' is not a piece of a record's columns (drawn with --record-columns): several "
                            "--from-matrix archives must all be");
            if (i == 0) return;
            const std::string setting = differing_setting(gathered.meta, meta);
            if (!setting.empty())
                fail_option("'" + path + "' is not a piece of the run of '" + paths.front() + "': its " + setting +
                            " differs");
            // meta.columns counts the columns gathered so far: a first piece at column 0 with 40
            // columns and a second with 25 make 65, so the third must begin at 65.
            const int next = gathered.meta.record_grid->first + gathered.meta.columns;
            if (meta.record_grid->first != next)
                fail_option("'" + path + "' begins at column " + std::to_string(meta.record_grid->first) +
                            " of the record's " + std::to_string(meta.record_grid->columns) + ", not at " +
                            std::to_string(next) +
                            ", the column after the pieces before it: give the pieces in order, without gap or "
                            "overlap");
        });
        if (i == 0) {
            gathered.saved = std::move(saved);
            gathered.meta = std::move(meta);
            continue;
        }
        if (saved.frequency != gathered.saved.frequency)
            fail_option("'" + path + "' is not a piece of the run of '" + paths.front() + "': its frequency differs");
        append_columns(gathered.saved.matrix, saved.matrix);
        gathered.saved.start.insert(gathered.saved.start.end(), saved.start.begin(), saved.start.end());
        gathered.saved.end.insert(gathered.saved.end.end(), saved.end.begin(), saved.end.end());
        gathered.meta.columns += meta.columns;
    }
    // A stretch of the grid states the positions its columns cover (those of
    // a piece as given reach past or short of them); the whole grid, the whole run.
    Provenance& meta = gathered.meta;
    if (meta.record_grid) {
        if (meta.record_grid->first == 0 && meta.columns == meta.record_grid->columns) {
            meta.record_grid.reset();
            meta.region.reset();
        } else {
            // Written as name:first-last, or first-last where the record has no name; a saved
            // start of 0 is written as position 1.
            meta.region = (meta.record.empty() ? std::string() : meta.record + ":") +
                          std::to_string(gathered.saved.start.front() + 1) + "-" +
                          std::to_string(end_position(gathered.saved));
        }
    }
    return gathered;
}

}  // namespace dnaspec
