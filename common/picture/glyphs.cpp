#include "picture/glyphs.hpp"

#include <charconv>

#include "picture/caption_glyphs.hpp"

#include "picture/geometry.hpp"

namespace dnaspec {

namespace {

// Every digit shares the rows of '0'.
constexpr GlyphRect zero_glyph = glyph_rects['0' - '.'];
constexpr int digit_glyph_rows = zero_glyph.last_row - zero_glyph.first_row + 1;

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr const GlyphRect& digit_glyph(char digit) { return glyph_rects[digit - '.']; }

// A digit's width plus the blank column that separates it from the next one.
constexpr int digit_advance(const GlyphRect& glyph) { return glyph.last_column - glyph.first_column + 2; }

// Columns of the frequency labels: "0" from 20, the point at 27, the tenth from 29.
constexpr int frequency_label_zero_column = 20;
constexpr int frequency_label_point_column = 27;
constexpr int frequency_label_digit_column = 29;
constexpr int position_label_top_row = 30;

constexpr int caption_glyph_gap = 1;
constexpr int caption_space = 3;
// The minus sign of a label: a bar across the digits' middle row.
constexpr int minus_width = 4;
constexpr int minus_row = position_label_top_row - 5;

// Where glyph c lies in the caption strip: its first column and width, or
// width 0 for a character it does not hold.
struct StripGlyph {
    std::size_t first = 0;
    std::size_t width = 0;
};

StripGlyph strip_glyph(char c) {
    const std::size_t index = caption_glyph_codes.find(c);
    if (index == std::string_view::npos) return {};
    const std::string_view top = caption_glyph_strip[0];
    std::size_t first = 0;
    for (std::size_t k = 0; k < index; ++k) first = top.find('|', first) + 1;
    const std::size_t end = top.find('|', first);
    return {first, (end == std::string_view::npos ? top.size() : end) - first};
}

// Calls place(glyph, pen) for every glyph of text, pen its first column
// counted from the text's first; returns the pen after the last.
template <class Place>
long long place_caption_glyphs(std::string_view text, Place place) {
    long long pen = 0;
    for (const char c : text) {
        if (c == ' ') {
            pen += caption_space;
            continue;
        }
        const StripGlyph glyph = strip_glyph(c);
        if (glyph.width == 0) continue;
        place(glyph, pen);
        pen += static_cast<long long>(glyph.width) + caption_glyph_gap;
    }
    return pen;
}

// Calls paint(glyph row, glyph column) for every black pixel of text.
template <class Paint>
void for_caption_pixels(std::string_view text, Paint paint) {
    place_caption_glyphs(text, [&](const StripGlyph& glyph, long long pen) {
        for (int r = 0; r < caption_glyph_rows; ++r)
            for (std::size_t x = 0; x < glyph.width; ++x)
                if (caption_glyph_strip[static_cast<std::size_t>(r)][glyph.first + x] == '#')
                    paint(r, pen + static_cast<long long>(x));
    });
}

}  // namespace

long long caption_width(std::string_view text) {
    const long long pen = place_caption_glyphs(text, [](const StripGlyph&, long long) {});
    return pen > 0 ? pen - caption_glyph_gap : 0;
}

void draw_caption(Image& canvas, std::string_view text, long long left, long long top) {
    for_caption_pixels(text, [&](int r, long long x) { set_pixel_clipped(canvas, top - r, left + x); });
}

void draw_upright_caption(Image& canvas, std::string_view text, long long bottom, long long left) {
    for_caption_pixels(text, [&](int r, long long x) { set_pixel_clipped(canvas, bottom + x, left + r); });
}

long long position_text_width(std::string_view text) {
    long long width = 0;
    for (const char c : text) {
        if (is_digit(c)) width += digit_advance(digit_glyph(c));
        else if (c == '.') width += 2;
        else if (c == '-') width += minus_width + 1;
    }
    return width > 0 ? width - 1 : 0;
}

void draw_position_text(Image& canvas, GlyphRowBits& bits, std::string_view text, long long centre) {
    const long long width = position_text_width(text);
    // A label wholly off the canvas draws nothing.
    if (centre < -width || centre > canvas.width + width) return;
    const long long start = centre - width / 2;
    for (int s = 0; s < digit_glyph_rows; ++s) {
        unpack_glyph_row(zero_glyph.first_row + s, bits);
        const long long row = position_label_top_row - s;
        long long pen = start;
        for (const char c : text) {
            if (is_digit(c)) {
                const GlyphRect& glyph = digit_glyph(c);
                for (int b = glyph.first_column; b <= glyph.last_column; ++b)
                    if (bits[b]) set_pixel_clipped(canvas, row, pen + b - glyph.first_column);
                pen += digit_advance(glyph);
            } else if (c == '.') {
                if (s == digit_glyph_rows - 1) set_pixel_clipped(canvas, row, pen);
                pen += 2;
            } else if (c == '-') {
                if (row == minus_row)
                    for (int x = 0; x < minus_width; ++x) set_pixel_clipped(canvas, row, pen + x);
                pen += minus_width + 1;
            }
        }
    }
}

void unpack_glyph_row(int glyph_row, GlyphRowBits& bits) {
    for (int k = 0; k < glyph_row_bytes; ++k)
        for (int b = 0; b < 8; ++b) bits[8 * k + b] = (glyph_bitmap[glyph_row][k] & bit_masks[b]) != 0 ? 1 : 0;
}

void draw_frequency_label(Image& canvas, GlyphRowBits& bits, int i, int tick_row) {
    const GlyphRect& tenth = digit_glyph(static_cast<char>('0' + i));
    for (int s = 0; s < digit_glyph_rows; ++s) {
        unpack_glyph_row(zero_glyph.first_row + s, bits);
        // The tick row is the label's eighth row from the top.
        const long long row = static_cast<long long>(tick_row) + 7 - s;
        for (int b = zero_glyph.first_column; b <= zero_glyph.last_column; ++b)
            if (bits[b]) set_pixel_clipped(canvas, row, frequency_label_zero_column + b - zero_glyph.first_column);
        for (int b = tenth.first_column; b <= tenth.last_column; ++b)
            if (bits[b]) set_pixel_clipped(canvas, row, frequency_label_digit_column + b - tenth.first_column);
    }
    set_pixel(canvas, tick_row - 3, frequency_label_point_column);
}

void draw_position_label(Image& canvas, GlyphRowBits& bits, long long value, long long tick_column) {
    char text[24] = {};
    const char* const end = std::to_chars(text, text + sizeof text, value).ptr;
    long long width = 0;
    for (const char* c = text; c != end; ++c)
        if (is_digit(*c)) width += digit_advance(digit_glyph(*c));
    // A label wholly off the canvas draws nothing; returning early also keeps
    // the pen arithmetic below far from the limits of long long.
    if (tick_column < -width || tick_column > canvas.width + width) return;
    const long long start = tick_column - width / 2;
    for (int s = 0; s < digit_glyph_rows; ++s) {
        unpack_glyph_row(zero_glyph.first_row + s, bits);
        const long long row = position_label_top_row - s;
        long long pen = start;
        for (const char* c = text; c != end; ++c) {
            if (!is_digit(*c)) continue;  // the sign takes no room
            const GlyphRect& glyph = digit_glyph(*c);
            for (int b = glyph.first_column; b <= glyph.last_column; ++b)
                if (bits[b]) set_pixel_clipped(canvas, row, pen + b - glyph.first_column);
            pen += digit_advance(glyph);
        }
    }
}

void draw_captions(Image& canvas, GlyphRowBits& bits, int frequency_points, int display_columns) {
    // Upright: glyph row last_row lands on canvas row 1, glyph row first_row on row 14.
    const GlyphRect& location = glyph_rects[0];
    const int left = plot_first_column + (display_columns - (location.last_column - location.first_column)) / 2;
    for (int r = location.first_row; r <= location.last_row; ++r) {
        unpack_glyph_row(r, bits);
        for (int b = location.first_column; b <= location.last_column; ++b)
            if (bits[b]) set_pixel(canvas, 1 + location.last_row - r, left + b - location.first_column);
    }
    // Turned counter-clockwise: glyph columns run up the canvas and the tops of
    // the letters (glyph row first_row) face the left edge, in canvas column 1.
    const GlyphRect& frequency = glyph_rects[1];
    const int bottom = plot_first_row + (frequency_points - (frequency.last_column - frequency.first_column)) / 2;
    for (int r = frequency.first_row; r <= frequency.last_row; ++r) {
        unpack_glyph_row(r, bits);
        for (int b = frequency.first_column; b <= frequency.last_column; ++b)
            if (bits[b]) set_pixel(canvas, bottom + b - frequency.first_column, 1 + r - frequency.first_row);
    }
}

}  // namespace dnaspec
