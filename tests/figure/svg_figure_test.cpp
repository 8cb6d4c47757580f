/*
 * Builds small figures in memory and checks the SVG text written for them: structure, escaping,
 * embedded PNG, size, text placement and colours. A test image from picture is encoded by png_of
 * and wrapped by content_of, and svg_figure or svg_figure_parts turns the result into text. That
 * text is taken apart with regular expressions, scanned by structure_fault, or handed to xmllint
 * or rsvg-convert, whose tests are skipped when the tool is missing. Expected text positions come
 * from figure_layout run on the same content, so the two must agree.
 */
#include "figure/svg_figure.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "picture/image.hpp"
#include "picture/colour_scale.hpp"
#include "base64_decoding.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using Rgb = std::array<int, 3>;

// Neighbouring points, across and up, never share a colour, so that any
// smoothing or shift of the plot shows in every sample.
constexpr std::array<Rgb, 7> palette{
    {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 40}, {200, 40, 200}, {40, 200, 200}, {90, 90, 90}}};

// One step across moves 1 place in the palette and one step up moves 3; neither is a multiple of
// 7, so neighbours differ. Row 2, column 4 gives 10 % 7 = 3, the yellow entry.
Rgb point_colour(int row, int column) { return palette[static_cast<std::size_t>(row * 3 + column) % palette.size()]; }

Image picture(int columns, int rows) {
    Image image = make_image(columns, rows, 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const Rgb rgb = point_colour(r, c);
            std::uint8_t* pixel = image.pixel(r, c);
            // An Image pixel holds blue first and red last, the reverse of Rgb.
            pixel[0] = static_cast<std::uint8_t>(rgb[2]);
            pixel[1] = static_cast<std::uint8_t>(rgb[1]);
            pixel[2] = static_cast<std::uint8_t>(rgb[0]);
        }
    return image;
}

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // top row first
    // x counts from the left and y from the top, and both must lie inside the image. With a width
    // of 8, (2, 1) starts at (8 + 2) * 3 = 30.
    Rgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// The image's PNG, top row first as PNG stores it, encoded by libpng.
std::string png_of(const Image& image) {
    std::vector<std::uint8_t> rgb;
    // Image rows count from the bottom up, so the last row goes out first.
    for (int r = image.height - 1; r >= 0; --r)
        for (int c = 0; c < image.width; ++c) {
            const std::uint8_t* pixel = image.pixel(r, c);
            // Swaps the stored blue, green, red into the order PNG_FORMAT_RGB expects.
            rgb.insert(rgb.end(), {pixel[2], pixel[1], pixel[0]});
        }
    // libpng's simplified interface wants the structure zeroed and its version set before the
    // first call.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With no buffer this call just reports the size needed; the second one writes. A failure of
    // either gives an empty string.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgb.data(), 0, nullptr)) return {};
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
    // The second call sets size to the bytes really written, so the string is cut to that.
    bytes.resize(size);
    return bytes;
}

// Gives nothing when libpng can't read the bytes, which callers assert on before using the pixels.
std::optional<Decoded> png_decoded(const std::string& bytes) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return std::nullopt;
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it. libpng then converts whatever the file holds to three
    // bytes a pixel.
    png.format = PNG_FORMAT_RGB;
    Decoded decoded{static_cast<int>(png.width), static_cast<int>(png.height),
                    std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png))};
    // Dropping an alpha channel needs a background, so transparent parts of a rendered figure come
    // out white.
    const png_color white{255, 255, 255};
    if (!png_image_finish_read(&png, &white, decoded.rgb.data(), 0, nullptr)) return std::nullopt;
    return decoded;
}

// Unlike the number of rows, so a picture with its sides swapped fails the size checks.
constexpr int columns = 8;
constexpr int rows = 6;

// The PNG and the column and row counts come from the same image, so they agree. Tests change
// single fields of the result before drawing.
FigureContent content_of(const Image& image, std::string title = "lambda_phage ft_spectrogram window 128",
                         FigureScale scale = LinearScale{0, 99}) {
    FigureContent content;
    content.png = png_of(image);
    content.columns = image.width;
    content.rows = image.height;
    content.first_position = 1;
    content.last_position = 48502;
    content.scale = scale;
    content.title = std::move(title);
    content.width = default_figure_width();
    // Derived from the width at this moment; a later change of width leaves it as it is, so tests
    // that resize set both.
    content.height = default_figure_height(content.width);
    return content;
}

// Reads name="value" pairs in double quotes. A repeated name keeps its last value here;
// structure_fault is what reports repeats.
std::map<std::string, std::string> attributes(const std::string& text) {
    std::map<std::string, std::string> found;
    static const std::regex attribute(R"re(([A-Za-z:-]+)="([^"]*)")re");
    for (std::sregex_iterator it(text.begin(), text.end(), attribute), end; it != end; ++it) found[(*it)[1]] = (*it)[2];
    return found;
}

// Each match of pattern in svg: the whole match, then its groups.
std::vector<std::vector<std::string>> elements(const std::string& svg, const std::string& pattern) {
    const std::regex element(pattern);
    std::vector<std::vector<std::string>> found;
    // The groups are copied into strings, so the result doesn't depend on svg staying alive. A
    // group that took no part in the match is an empty string.
    for (std::sregex_iterator it(svg.begin(), svg.end(), element), end; it != end; ++it)
        found.emplace_back(it->begin(), it->end());
    return found;
}

// What keeps xml from being well-formed, or nothing: one root, tags that
// balance, quoted attribute values named once per element, and '<' or '&'
// only as markup or entities. Enough for what the figure writes.
std::string structure_fault(std::string_view xml) {
    static const std::regex entity("^&(amp|lt|gt|quot|apos|#[0-9]+|#x[0-9A-Fa-f]+);");
    const auto bad_ampersand = [&](std::size_t at) {
        // Twelve characters are enough for the longest reference to a Unicode character without
        // padding, &#x10FFFF; with its ten, and substr stops at the end of the text by itself.
        const std::string rest(xml.substr(at, 12));
        return !std::regex_search(rest, entity);
    };
    // The declaration is cut off first, as "<?" would count as a tag without a name. Positions in
    // the messages therefore count from after it.
    if (xml.substr(0, 5) == "<?xml") xml.remove_prefix(xml.find("?>") + 2);
    // Names of the elements still open, innermost last; an end tag must match the last one.
    std::vector<std::string> open;
    bool root_closed = false;
    const auto is_name = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '-' || c == '_' || c == '.';
    };
    // No step in the loop header: each branch moves i past what it has read.
    for (std::size_t i = 0; i < xml.size();) {
        const char c = xml[i];
        // A valid entity falls through and its remaining characters are read as plain text.
        if (c == '&' && bad_ampersand(i)) return "bare '&' at " + std::to_string(i);
        if (c != '<') {
            if (open.empty() && !std::isspace(static_cast<unsigned char>(c)))
                return "text outside the root at " + std::to_string(i);
            ++i;
            continue;
        }
        const bool closing = i + 1 < xml.size() && xml[i + 1] == '/';
        std::size_t j = i + (closing ? 2 : 1);
        const std::size_t name_start = j;
        while (j < xml.size() && is_name(xml[j])) ++j;
        const std::string name(xml.substr(name_start, j - name_start));
        // This is how "a < b" is caught, since a space follows the '<'. Comments, CDATA sections
        // and doctypes are reported the same way, because '!' isn't a name character.
        if (name.empty()) return "tag without a name at " + std::to_string(i);
        if (closing) {
            // The '>' must follow the name directly, so "</g >" is reported as well.
            if (j >= xml.size() || xml[j] != '>') return "malformed end tag " + name;
            if (open.empty() || open.back() != name)
                return "end tag " + name + " closes " + (open.empty() ? "nothing" : open.back());
            open.pop_back();
            // Once the last open element closes, the root is done and just white space may follow.
            root_closed = open.empty();
            i = j + 1;
            continue;
        }
        // In "<svg/><svg/>" the first tag sets root_closed, so the second one ends here.
        if (root_closed || (open.empty() && i > 0 && name != "svg")) return "second root " + name;
        std::vector<std::string> seen;
        for (;;) {
            while (j < xml.size() && std::isspace(static_cast<unsigned char>(xml[j]))) ++j;
            if (j >= xml.size()) return "unterminated tag " + name;
            // Leaves j on the '>' or the '/', which tells the two kinds of tag apart below.
            if (xml[j] == '>' || xml.substr(j, 2) == "/>") break;
            const std::size_t attribute_start = j;
            while (j < xml.size() && is_name(xml[j])) ++j;
            const std::string attribute(xml.substr(attribute_start, j - attribute_start));
            // Catches a=1, a name without a value and a stray character, which gives an empty
            // name. The bound on j + 1 comes before the reads it protects.
            if (attribute.empty() || j + 1 >= xml.size() || xml[j] != '=' || xml[j + 1] != '"')
                return "unquoted attribute in " + name;
            if (std::find(seen.begin(), seen.end(), attribute) != seen.end())
                return "attribute " + attribute + " twice";
            seen.push_back(attribute);
            j += 2;
            // A '>' inside a value is allowed, as XML permits it there.
            for (; j < xml.size() && xml[j] != '"'; ++j) {
                if (xml[j] == '<') return "'<' in attribute " + attribute;
                if (xml[j] == '&' && bad_ampersand(j)) return "bare '&' in attribute " + attribute;
            }
            // Steps over the closing quote. If the value never ended, j is now beyond the text and
            // the next round reports an unterminated tag.
            ++j;
        }
        if (xml[j] == '>') {
            open.push_back(name);
            i = j + 1;
        } else {
            // A self-closing tag opens and closes at once, so it ends the root just when nothing
            // else is open.
            root_closed = open.empty();
            i = j + 2;
        }
    }
    if (!open.empty()) return "unclosed " + open.back();
    // An empty document, or one of white space alone, gets here without a root.
    return root_closed ? "" : "no root";
}

// The full path of the first executable match in PATH order, or nothing, on which the tests that
// need the tool skip themselves.
std::optional<std::string> installed(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "/usr/bin:/bin";
    // The <= lets an empty last entry be tried too; an empty entry stands for the current
    // directory.
    for (std::size_t start = 0; start <= directories.size();) {
        // The last entry has no ':' after it, so the missing position is clamped to the size. For
        // "/usr/bin:/bin" the entries start at 0 and 9, and the next start, 14, exceeds the size
        // of 13 and ends the loop.
        const std::size_t end = std::min(directories.find(':', start), directories.size());
        const std::filesystem::path candidate = std::filesystem::path(directories.substr(start, end - start)) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return std::nullopt;
}

// Tests the checker itself, since a checker that missed faults would let the document tests pass
// for nothing. Just whether a fault is found matters, not its wording.
TEST(StructureFault, FindsWhatBreaksADocument) {
    EXPECT_EQ(structure_fault("<svg a=\"1\"><g><text>x &amp; y</text></g></svg>"), "");
    EXPECT_NE(structure_fault("<svg><g></svg>"), "");
    EXPECT_NE(structure_fault("<svg><text>a < b</text></svg>"), "");
    EXPECT_NE(structure_fault("<svg><text>a & b</text></svg>"), "");
    EXPECT_NE(structure_fault("<svg a=\"1\" a=\"2\"/>"), "");
    EXPECT_NE(structure_fault("<svg a=1/>"), "");
    EXPECT_NE(structure_fault("<svg/><svg/>"), "");
}

struct DocumentCase {
    const char* name;
    // A std::string and not a char pointer, so that a title can hold a NUL.
    std::string title;
    FigureScale scale;
};

class Document : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(Document, IsWellFormed) {
    const std::string svg = svg_figure(content_of(picture(columns, rows), GetParam().title, GetParam().scale));
    EXPECT_EQ(structure_fault(svg), "");
}

TEST_P(Document, PassesXmllint) {
    const std::optional<std::string> xmllint = installed("xmllint");
    // Skipped rather than passed, so the report shows that the check didn't run.
    if (!xmllint) GTEST_SKIP() << "xmllint (Debian libxml2-utils) is not installed";
    const testing::ScratchDir dir;
    testing::write_file(dir / "figure.svg",
                        svg_figure(content_of(picture(columns, rows), GetParam().title, GetParam().scale)));
    const testing::ProcessResult result = testing::run_program(*xmllint, {"--noout", "figure.svg"}, dir.path());
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // A warning alone leaves the exit status at 0, so the error output must be empty as well.
    EXPECT_EQ(result.err, "");
}

constexpr char controls[] = "tab\there\x01\x1f\0end";  // NUL included

// The control title is built with its length, sizeof less the closing NUL, because a plain
// conversion would stop at the NUL in the middle and lose "end". The other titles bring markup,
// "]]>", broken UTF-8 with a sequence cut off at the end, and characters of several bytes.
INSTANTIATE_TEST_SUITE_P(
    Titles, Document,
    ::testing::Values(DocumentCase{"Plain", "lambda_phage ft_spectrogram window 128", LinearScale{0, 99}},
                      DocumentCase{"Untitled", "", LogScale{40}},
                      DocumentCase{"MarkupCharacters", "a<b> & \"c\" 'd' ]]>", LinearScale{0, 1}},
                      DocumentCase{"NotUtf8", "name\xff\xfe end \xc3", LinearScale{0, 1}},
                      DocumentCase{"ControlCharacters", std::string(controls, sizeof controls - 1), LogScale{30}},
                      DocumentCase{"NonCharacters", "a\xef\xbf\xbe b\xef\xbf\xbf c\xef\xbf\xbd", LinearScale{0, 1}},
                      DocumentCase{"Utf8Name", "Escherichia coli K-12 \xce\xbb phage", LogScale{40}}),
    [](const ::testing::TestParamInfo<DocumentCase>& test_info) { return std::string(test_info.param.name); });

TEST(SvgFigure, TitleCharactersReachTheTextEscaped) {
    const std::string svg = svg_figure(content_of(picture(columns, rows), "a<b> & \"c\" 'd' \xff\x01z"));
    const auto texts = elements(svg, "<text[^>]*>([^<]*)</text>");
    ASSERT_FALSE(texts.empty());
    // The title is the first text written. The five markup characters become entities, the invalid
    // byte \xff becomes the replacement character and the control byte \x01 becomes a space.
    EXPECT_EQ(texts.front()[1], "a&lt;b&gt; &amp; &quot;c&quot; &apos;d&apos; \xef\xbf\xbd z");
}

// U+FFFE and U+FFFF are well-formed UTF-8 that XML forbids: each becomes the
// replacement character; the characters either side of them stay.
TEST(SvgFigure, CharactersXmlForbidsBecomeTheReplacementCharacter) {
    const std::string svg =
        svg_figure(content_of(picture(columns, rows), "x\xef\xbf\xbey\xef\xbf\xbfz \xef\xbf\xbd\xee\x80\x80\xf0\x9f\xa7\xac"));
    const auto texts = elements(svg, "<text[^>]*>([^<]*)</text>");
    ASSERT_FALSE(texts.empty());
    // A replacement character already in the title, the private-use character after it and the
    // four-byte one pass through unchanged.
    EXPECT_EQ(texts.front()[1], "x\xef\xbf\xbdy\xef\xbf\xbdz \xef\xbf\xbd\xee\x80\x80\xf0\x9f\xa7\xac");
    // Searched in the whole document, as a title may be written in more places than the drawn
    // text.
    EXPECT_EQ(svg.find("\xef\xbf\xbe"), std::string::npos);
    EXPECT_EQ(svg.find("\xef\xbf\xbf"), std::string::npos);
}

TEST(SvgFigure, EmbedsThePictureBytesUnchanged) {
    const Image image = picture(columns, rows);
    const FigureContent content = content_of(image);
    const std::string svg = svg_figure(content);
    // The pattern allows no white space, so the data has to stand on one unbroken line.
    const auto uris = elements(svg, "\"data:image/png;base64,([A-Za-z0-9+/=]*)\"");
    ASSERT_EQ(uris.size(), 1u);
    const std::string embedded = testing::base64_decoded(uris[0][1]);
    // Equal bytes mean that the PNG was embedded as given and not encoded again.
    EXPECT_EQ(embedded, content.png);
    const std::optional<Decoded> decoded = png_decoded(embedded);
    ASSERT_TRUE(decoded);
    // Asserted before the loop, as Decoded::at relies on the size.
    ASSERT_EQ(decoded->width, columns);
    ASSERT_EQ(decoded->height, rows);
    // Row r counts from the bottom and y from the top, so row 0 is found at y = 5.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) EXPECT_EQ(decoded->at(c, rows - 1 - r), point_colour(r, c)) << r << "," << c;
}

TEST(SvgFigure, RootStatesTheSizeInTheUsersUnit) {
    FigureContent content = content_of(picture(columns, rows));
    // Different units on the two sides, so each must be stated in its own.
    content.width = {85, LengthUnit::mm};
    content.height = {700, LengthUnit::px};
    const FigureLayout layout = figure_layout(content);
    const auto roots = elements(svg_figure(content), "<svg([^>]*)>");
    ASSERT_EQ(roots.size(), 1u);
    const auto root = attributes(roots[0][1]);
    EXPECT_EQ(root.at("width"), "85mm");
    EXPECT_EQ(root.at("height"), "700");
    EXPECT_EQ(root.at("xmlns"), "http://www.w3.org/2000/svg");
    double x = -1, y = -1, width = 0, height = 0;
    // sscanf returns how many numbers it read, so 4 means the view box was complete.
    ASSERT_EQ(std::sscanf(root.at("viewBox").c_str(), "%lf %lf %lf %lf", &x, &y, &width, &height), 4);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // The view box is in pixels whatever the unit of the root: 85 mm is about 321.26. The
    // tolerance allows for numbers rounded to two decimals.
    EXPECT_NEAR(width, 85 * 96 / 25.4, 0.005);
    EXPECT_NEAR(height, 700, 0.005);
    EXPECT_NEAR(layout.width, width, 0.005);
    EXPECT_NEAR(layout.height, height, 0.005);
}

TEST(SvgFigure, EveryTextCarriesItsOwnSizeAndAnchorInASansSerifGroup) {
    const FigureContent content = content_of(picture(columns, rows), "lambda", LogScale{40});
    const FigureLayout layout = figure_layout(content);
    const std::string svg = svg_figure(content);
    // Without a style sheet or classes, each text has to state its size and anchor itself.
    EXPECT_EQ(svg.find("<style"), std::string::npos);
    EXPECT_EQ(svg.find("class="), std::string::npos);
    // Matches a group that holds nothing but text elements, so a group with anything else inside
    // isn't counted.
    const auto groups = elements(svg, "<g([^>]*)>((?:[^<]|<text[^>]*>[^<]*</text>)*)</g>");
    ASSERT_EQ(groups.size(), 1u) << "the texts stand together in one group";
    EXPECT_EQ(attributes(groups[0][1]).at("font-family"), "sans-serif");
    const auto texts = elements(groups[0][2], "<text([^>]*)>([^<]*)</text>");
    // Asserted before the loop, which pairs the texts with the layout's by position and so also
    // checks their order.
    ASSERT_EQ(texts.size(), layout.texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const PlacedText& placed = layout.texts[i];
        const auto given = attributes(texts[i][1]);
        EXPECT_EQ(texts[i][2], placed.text);
        EXPECT_NEAR(std::stod(given.at("font-size")), placed.font_size, 0.005) << placed.text;
        EXPECT_EQ(given.at("text-anchor"), placed.anchor == TextAnchor::start    ? "start"
                                           : placed.anchor == TextAnchor::middle ? "middle"
                                                                                 : "end")
            << placed.text;
        EXPECT_NEAR(std::stod(given.at("x")), placed.x, 0.005) << placed.text;
        EXPECT_NEAR(std::stod(given.at("y")), placed.y, 0.005) << placed.text;
        // Just the upright texts are turned; any other must have no transform.
        EXPECT_EQ(given.count("transform"), placed.upright ? 1u : 0u) << placed.text;
    }
}

// Rendered by a real SVG renderer, the plot shows each point's colour at its
// cell's centre, and the colour bar the hue map. librsvg 2.54 smooths every
// image whatever its image-rendering, which blends a few steps of the
// neighbours into the pixel nearest a centre and rules out checking the
// cells' edges; the palette's colours lie far further apart than that.
TEST(SvgFigure, RendersWithThePicturesColours) {
    const std::optional<std::string> renderer = installed("rsvg-convert");
    if (!renderer) GTEST_SKIP() << "rsvg-convert (Debian librsvg2-bin) is not installed";
    FigureContent content = content_of(picture(columns, rows), "render", LinearScale{0, 99});
    // In pixels, so that one unit of the layout is one pixel of the rendering and its coordinates
    // can be used as they are.
    content.width = {600, LengthUnit::px};
    content.height = {420, LengthUnit::px};
    const FigureLayout layout = figure_layout(content);
    const testing::ScratchDir dir;
    testing::write_file(dir / "figure.svg", svg_figure(content));
    const testing::ProcessResult result =
        testing::run_program(*renderer, {"--format", "png", "--output", "figure.png", "figure.svg"}, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::vector<unsigned char> bytes = testing::read_file(dir / "figure.png");
    const std::optional<Decoded> rendered = png_decoded(std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(rendered);
    ASSERT_EQ(rendered->width, 600);
    ASSERT_EQ(rendered->height, 420);

    // The tolerance applies to each colour channel separately.
    const auto near = [](Rgb a, Rgb b, int tolerance) {
        for (std::size_t k = 0; k < 3; ++k)
            if (std::abs(a[k] - b[k]) > tolerance) return false;
        return true;
    };
    const double cell_width = layout.plot.width / columns;
    const double cell_height = layout.plot.height / rows;
    // Cells this large keep a centre well away from the edges, where smoothing mixes in the
    // neighbours.
    ASSERT_GT(cell_width, 20);
    ASSERT_GT(cell_height, 20);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // Adding 0.5 gives the middle of the cell rather than its left edge.
            const int x = static_cast<int>(layout.plot.x + (c + 0.5) * cell_width);
            // Measured upwards from the plot's lower edge, since row 0 is the lowest.
            const int y = static_cast<int>(layout.plot.y + layout.plot.height - (r + 0.5) * cell_height);
            EXPECT_TRUE(near(rendered->at(x, y), point_colour(r, c), 8))
                << "point " << r << "," << c << " at " << x << "," << y;
        }

    // The bar is drawn in bands of 2 degrees of hue, up to 9 steps of a
    // colour byte; a pixel's row adds less than another 4.
    const Box& bar = layout.colour_bar;
    // From just inside the lower end to just inside the upper, so no sample falls on the bar's
    // border.
    for (const double fraction : {0.01, 0.25, 0.5, 0.75, 0.99}) {
        // The factor spreads the scale's 0 to 99 over 240 degrees of hue: at 0.5 the value 49.5
        // gives 49.5 * 240 / 99 = 120.
        const std::array<std::uint8_t, 3> bgr = value_colour(static_cast<float>(99 * fraction), 0, 240.0 / 99);
        const int x = static_cast<int>(bar.x + bar.width / 2);
        // High values are at the top while y grows downwards, hence 1 - fraction.
        const int y = static_cast<int>(bar.y + bar.height * (1 - fraction));
        const Rgb seen = rendered->at(x, y);
        // The expected colour arrives blue first and is turned round; 13 is the 9 steps of a band
        // plus the 4 of a pixel's row.
        EXPECT_TRUE(near(seen, {bgr[2], bgr[1], bgr[0]}, 13))
            << "colour bar at " << fraction << ": " << seen[0] << "," << seen[1] << "," << seen[2];
    }
}

TEST(SvgFigure, PartsEncloseThePngsBase64) {
    const FigureContent content = content_of(picture(columns, rows));
    const SvgParts parts = svg_figure_parts(content);
    // The first part stops where the data begins and the second starts with the closing quote, so
    // a caller can write the base64 between them without adding anything.
    EXPECT_TRUE(parts.before_plot.ends_with("xlink:href=\"data:image/png;base64,"));
    EXPECT_TRUE(parts.after_plot.starts_with("\"/>"));
    const std::string svg = svg_figure(content);
    // Both ends are asserted first, because the lengths subtracted below assume them.
    ASSERT_TRUE(svg.starts_with(parts.before_plot));
    ASSERT_TRUE(svg.ends_with(parts.after_plot));
    const std::string data = svg.substr(parts.before_plot.size(),
                                        svg.size() - parts.before_plot.size() - parts.after_plot.size());
    EXPECT_EQ(testing::base64_decoded(data), content.png);
}

TEST(SvgFigure, SaysHowItWasMade) {
    FigureContent content = content_of(picture(columns, rows), "lambda");
    const std::string plain = svg_figure(content);
    // With none of the three fields set, neither element may appear, not even empty.
    EXPECT_EQ(plain.find("<metadata>"), std::string::npos);
    EXPECT_EQ(plain.find("<desc>"), std::string::npos);
    content.software = "ft_spectrogram 1.0.0";
    content.command = "ft_spectrogram -o 'a&b.svg' x.fa 128";
    content.description = "Spectrogram of lambda <48,502 bp>";
    const std::string svg = svg_figure(content);
    const auto desc = elements(svg, "<desc>([^<]*)</desc>");
    ASSERT_EQ(desc.size(), 1u);
    EXPECT_EQ(desc[0][1], "Spectrogram of lambda &lt;48,502 bp&gt;");
    // The command goes into the provenance's description, while content.description becomes the
    // desc element; the two must not be mixed up.
    const auto metadata = elements(svg,
                                   "<metadata>\\s*<provenance xmlns=\"[^\"]+\">\\s*<software>([^<]*)</software>\\s*"
                                   "<description>([^<]*)</description>\\s*</provenance>\\s*</metadata>");
    ASSERT_EQ(metadata.size(), 1u);
    EXPECT_EQ(metadata[0][1], "ft_spectrogram 1.0.0");
    EXPECT_EQ(metadata[0][2], "ft_spectrogram -o &apos;a&amp;b.svg&apos; x.fa 128");
    // Before anything drawn.
    EXPECT_LT(svg.find("<metadata>"), svg.find("<image"));
}

TEST(SvgFigure, ColourBarShowsEveryEntryOfATabledMap) {
    FigureContent content = content_of(picture(columns, rows));
    content.colours = ColourMap::viridis;
    const std::string svg = svg_figure(content);
    // Picks the rectangles whose last attribute is a six-digit fill, which are the bands of the
    // bar.
    const auto bands = elements(svg, "<rect[^>]*fill=\"(#[0-9a-f]{6})\"/>");
    // One band for each table entry, asserted before the loop indexes them.
    ASSERT_EQ(bands.size(), 256u);
    for (std::size_t i = 0; i < 256; ++i) {
        // Qualified because plain Rgb means the array alias declared in this namespace.
        const dnaspec::Rgb entry = colour_table(ColourMap::viridis)[i];
        // Room for '#', six digits and the closing NUL.
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02x%02x%02x", entry.red, entry.green, entry.blue);
        EXPECT_EQ(bands[i][1], hex) << i;
    }
}

}  // namespace
}  // namespace dnaspec
