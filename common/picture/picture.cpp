#include "picture/picture.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "picture/axes.hpp"
#include "picture/paint.hpp"
#include "picture/glyphs.hpp"
#include "base/thread_pool.hpp"

namespace dnaspec {
namespace {

}  // namespace

Image render_picture(const CombinedMatrix& matrix, const PlotGeometry& geometry, const ColourScale& scale,
                     ThreadPool& pool) {
    Image canvas = unfilled_image(geometry.image_columns, geometry.image_rows);
    paint_picture(canvas, matrix, geometry, scale, pool);
    return canvas;
}

void paint_picture(Image& canvas, const CombinedMatrix& matrix, const PlotGeometry& geometry,
                   const ColourScale& scale, ThreadPool& pool, const FinalRows& rows_final) {
    // Every pixel is written once, over the pool's threads, so that no
    // thread fills the canvas first: the margins white, a chunk of rows of
    // about 64 Ki pixels at a time; then the axes and captions, which paint
    // only the margins; then the plot's cells.
    const ValueColours colours(matrix, scale);
    const auto width = static_cast<std::size_t>(canvas.width);
    const int plot_end_row = plot_first_row + matrix.rows;
    const auto plot_end_column = std::min(static_cast<std::size_t>(plot_first_column + matrix.columns), width);
    const long long chunk_rows = std::max<long long>(1, (1LL << 16) / std::max(1, canvas.width));
    for_chunks(pool, canvas.height, chunk_rows, [&](long long begin, long long end, unsigned) {
        for (auto r = static_cast<int>(begin); r < end; ++r) {
            std::uint8_t* row = canvas.pixel(r, 0);
            if (r < plot_first_row || r >= plot_end_row) {
                std::fill_n(row, 3 * width, std::uint8_t{255});
                continue;
            }
            std::fill_n(row, 3 * static_cast<std::size_t>(plot_first_column), std::uint8_t{255});
            std::fill(row + 3 * plot_end_column, row + 3 * width, std::uint8_t{255});
        }
    });
    GlyphRowBits glyph_row_bits{};
    draw_frequency_axis(canvas, geometry, glyph_row_bits);
    if (geometry.figure_labels) {
        draw_figure_labels(canvas, geometry, glyph_row_bits);
    } else {
        draw_position_axis(canvas, geometry, glyph_row_bits);
        draw_captions(canvas, glyph_row_bits, geometry.frequency_points, geometry.display_columns);
    }
    // The plot's rows, a chunk at a time. Where rows_final takes rows as they
    // become final, the thread that finds rows above those handed over whole
    // hands them over, one thread at a time and in order, while the others
    // paint on: the rows below the plot and each chunk of the plot's rows,
    // and the rows above it with the last chunk.
    const long long chunks = (matrix.rows + chunk_rows - 1) / chunk_rows;
    const auto final_end = [&](long long painted_chunks) {
        return painted_chunks == chunks ? canvas.height : plot_first_row + static_cast<int>(painted_chunks * chunk_rows);
    };
    std::mutex handing_mutex;
    std::vector<char> chunk_painted(static_cast<std::size_t>(chunks), 0);
    long long painted_prefix = 0;
    int handed = 0;
    bool handing = false;
    const auto hand_over_after = [&](long long chunk) {
        std::unique_lock lock(handing_mutex);
        if (chunk >= 0) chunk_painted[static_cast<std::size_t>(chunk)] = 1;
        if (handing) return;  // the thread handing over rows takes these too
        handing = true;
        for (;;) {
            while (painted_prefix < chunks && chunk_painted[static_cast<std::size_t>(painted_prefix)]) ++painted_prefix;
            const int first = handed;
            const int end = std::min(final_end(painted_prefix), canvas.height);
            if (end <= first) break;
            handed = end;
            lock.unlock();
            rows_final(canvas, first, end);
            lock.lock();
        }
        handing = false;
    };
    for_chunks(pool, matrix.rows, chunk_rows, [&](long long begin, long long end, unsigned) {
        for (auto f = static_cast<int>(begin); f < end; ++f)
            for (int p = 0; p < matrix.columns; ++p) {
                const float value = matrix.at(f, p);
                const Colour colour = std::isnan(value) ? no_data_colour : colours(value);
                std::copy(colour.begin(), colour.end(), canvas.pixel(plot_first_row + f, plot_first_column + p));
            }
        if (rows_final) hand_over_after(begin / chunk_rows);
    });
    if (rows_final && chunks == 0) hand_over_after(-1);
}

Image plot_area(const Image& picture, const PlotGeometry& geometry) {
    Image plot = unfilled_image(geometry.display_columns, geometry.frequency_points);
    for (int f = 0; f < geometry.frequency_points; ++f) {
        const std::span<const std::uint8_t> row = picture.row(plot_first_row + f);
        std::copy_n(row.begin() + 3 * plot_first_column, 3 * static_cast<std::size_t>(geometry.display_columns),
                    plot.pixel(f, 0));
    }
    return plot;
}

}  // namespace dnaspec
