"""The workflow's results/index.html: for each analysis, one row for every
record and region of every sample, listed under its sample: the SVG figure
as a thumbnail, the period track drawn under it as a small line plot, and
links to the PNG picture, the figure, the matrix and the track.

Run by the workflow's index rule, which also has it write each track's plot,
results/<sample>/<stem>_<analysis>.track.svg, from the bedGraph beside it.
render() and track_plot() are importable on their own. Every link is
relative and nothing is fetched from elsewhere, so the page opens from disk
and results/ can be moved or served as it is.
"""

import html
import os
import urllib.parse

METHODS = {
    "ft": ("ft_spectrogram", "Fourier transform of the tapered window"),
    "ar": ("ar_spectrogram", "Burg autoregressive model"),
}
# The plot of a track, in CSS pixels: as wide as the thumbnail above it.
PLOT_WIDTH, PLOT_HEIGHT = 400, 70
MARGIN_LEFT, MARGIN_RIGHT, MARGIN_TOP, MARGIN_BOTTOM = 34, 6, 6, 16


def link(*parts):
    """A relative URL from path segments; every character a name may hold
    (%, #, ?, &, ...) is percent-encoded."""
    return "/".join(urllib.parse.quote(p, safe="") for p in parts)


def anchor(kind, name):
    return f"{kind}-" + urllib.parse.quote(name, safe="")


def read_track(path):
    """(start, end, value) of every data line of a bedGraph file."""
    points = []
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 4 and not line.startswith(("track", "browser", "#")):
                points.append((int(fields[1]), int(fields[2]), float(fields[3])))
    return points


def number(value):
    """A coordinate with two decimals at most, as short as it can be."""
    return f"{value:.2f}".rstrip("0").rstrip(".")


def position(bases):
    for unit, size in (("Mb", 1e6), ("kb", 1e3)):
        if bases >= size:
            return f"{number(bases / size)} {unit}"
    return f"{bases} bp"


def track_plot(points, period, title):
    """A small SVG line plot of a track: the strength of the period's signal
    (value over its column's mean, about 1 in a random sequence, drawn
    dashed) along the record, from the first position to the last."""
    e = html.escape
    inner_w = PLOT_WIDTH - MARGIN_LEFT - MARGIN_RIGHT
    inner_h = PLOT_HEIGHT - MARGIN_TOP - MARGIN_BOTTOM
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{PLOT_WIDTH}" height="{PLOT_HEIGHT}" '
           f'viewBox="0 0 {PLOT_WIDTH} {PLOT_HEIGHT}" font-family="sans-serif" font-size="9">',
           f"<title>{e(title)}</title>",
           f'<rect x="{MARGIN_LEFT}" y="{MARGIN_TOP}" width="{inner_w}" height="{inner_h}" '
           'fill="#fafafa" stroke="#999" stroke-width="0.5"/>']
    if points:
        first, last = points[0][0], points[-1][1]
        top = max(max(v for *_, v in points), 1.0) * 1.05
        span = max(last - first, 1)
        x = lambda p: MARGIN_LEFT + (p - first) / span * inner_w
        y = lambda v: MARGIN_TOP + inner_h - max(v, 0.0) / top * inner_h
        line = " ".join(f"{number(x((a + b) / 2))},{number(y(v))}" for a, b, v in points)
        out += [f'<line x1="{MARGIN_LEFT}" x2="{MARGIN_LEFT + inner_w}" y1="{number(y(1))}" '
                f'y2="{number(y(1))}" stroke="#888" stroke-width="0.6" stroke-dasharray="3,2"/>',
                f'<polyline fill="none" stroke="#c0392b" stroke-width="0.8" points="{line}"/>',
                f'<text x="{MARGIN_LEFT - 3}" y="{MARGIN_TOP + 7}" text-anchor="end">{number(top)}</text>',
                f'<text x="{MARGIN_LEFT - 3}" y="{MARGIN_TOP + inner_h}" text-anchor="end">0</text>',
                f'<text x="{MARGIN_LEFT}" y="{PLOT_HEIGHT - 4}">{e(position(first + 1))}</text>',
                f'<text x="{MARGIN_LEFT + inner_w}" y="{PLOT_HEIGHT - 4}" text-anchor="end">{e(position(last))}</text>',
                f'<text x="{MARGIN_LEFT + inner_w / 2}" y="{PLOT_HEIGHT - 4}" text-anchor="middle">'
                f"period-{e(str(period))} strength</text>"]
        # The dashed line's 1 where it clears the 0 and the top's labels.
        if MARGIN_TOP + 10 < y(1) < MARGIN_TOP + inner_h - 9:
            out.append(f'<text x="{MARGIN_LEFT - 3}" y="{number(y(1) + 3)}" text-anchor="end">1</text>')
    else:
        out.append(f'<text x="{MARGIN_LEFT + 4}" y="{MARGIN_TOP + 12}">no track positions</text>')
    out += ["</svg>", ""]
    return "\n".join(out)


def render(samples, analyses, settings):
    """samples: [sample, path, parts] lists, parts [stem, label] pairs (the
    start of the part's file names, and the record or region it draws, ''
    for the first record); analyses: [tag, program, settings] lists, settings
    [name, value] pairs; settings: rows, columns, period and limits (own or
    shared)."""
    e = html.escape
    period = settings["period"]
    out = [
        "<!DOCTYPE html>",
        '<html lang="en">',
        "<head>",
        '<meta charset="utf-8">',
        "<title>DNA spectrograms</title>",
        "<style>",
        "body { font-family: sans-serif; margin: 1em 2em; }",
        "table.pictures { border-collapse: collapse; margin-bottom: 2em; }",
        "table.pictures td, table.pictures th { text-align: left; vertical-align: top; padding: 4px 1em 4px 0; }",
        "tr.sample th { border-top: 1px solid #bbb; padding-top: 0.8em; font-size: 110%; }",
        "img.track { display: block; margin-top: 2px; }",
        "td.files a { display: block; }",
        "</style>",
        "</head>",
        "<body>",
        "<h1>DNA spectrograms</h1>",
        "<p>Frequency (0 to 0.5 cycles per base) runs up, position along the record across; "
        f"{'every picture of an analysis shares one colour scale, shown by each figure' + chr(39) + 's colour bar' if settings.get('limits') == 'shared' else 'each figure' + chr(39) + 's colour bar gives its own scale'}. "
        f"{e(str(settings['rows']))} frequency rows, "
        f"{e(str(settings['columns']))} position columns (0: one per base). "
        f"Under each picture, the strength of the period-{e(str(period))} signal along the record "
        "(its value over the column's mean; dashed: 1, as in a random sequence).</p>",
        f"<p>{len(samples)} samples, {sum(len(p) for *_, p in samples)} records and regions, "
        f"{len(analyses)} analyses.</p>",
        "<ul>",
    ]
    for tag, program, _ in analyses:
        out.append(f'<li><a href="#{e(anchor("analysis", tag))}">{e(tag)}</a>: {e(METHODS[program][0])}</li>')
    out.append("</ul>")
    for tag, program, options in analyses:
        name, method = METHODS[program]
        described = ", ".join(f"{k} {v}" for k, v in options)
        out.append(f'<section id="{e(anchor("analysis", tag))}">')
        out.append(f"<h2>{e(tag)}: {e(name)} ({e(method)}), {e(described)}</h2>")
        out.append('<table class="pictures">')
        for sample, path, parts in samples:
            out.append(f'<tr class="sample"><th colspan="3">{e(sample)} '
                       f'<small>(<code>{e(path)}</code>)</small></th></tr>')
            for stem, label in parts:
                base = f"{stem}_{tag}"
                figure = e(link(sample, base + ".svg"))
                what = label or "first record"
                out.append("<tr>")
                out.append(f"<td>{e(what)}</td>")
                out.append(f'<td><a href="{figure}"><img class="thumbnail" src="{figure}" width="{PLOT_WIDTH}" '
                           f'alt="{e(name)} spectrogram of {e(sample)} {e(what)}, {e(described)}"></a>'
                           f'<img class="track" src="{e(link(sample, base + ".track.svg"))}" '
                           f'width="{PLOT_WIDTH}" height="{PLOT_HEIGHT}" '
                           f'alt="period-{e(str(period))} track of {e(sample)} {e(what)}"></td>')
                out.append('<td class="files">'
                           f'<a href="{e(link(sample, base + ".png"))}">picture (.png)</a>'
                           f'<a href="{figure}">figure (.svg)</a>'
                           f'<a href="{e(link(sample, base + ".npz"))}">matrix (.npz)</a>'
                           f'<a href="{e(link(sample, base + ".bedgraph"))}">track (.bedgraph)</a></td>')
                out.append("</tr>")
        out.append("</table>")
        out.append("</section>")
    out += ["</body>", "</html>", ""]
    return "\n".join(out)


def write(path, text):
    # Written beside and renamed into place, so a reader never sees half a file.
    partial = path + ".partial"
    with open(partial, "w", encoding="utf-8") as handle:
        handle.write(text)
    os.replace(partial, path)


if "snakemake" in globals():
    job = snakemake  # noqa: F821 (set by Snakemake's script directive)
    p = job.params
    results = os.path.dirname(job.output.page)
    for sample, _, parts in p.samples:
        for stem, label in parts:
            for tag, *_ in p.analyses:
                base = os.path.join(results, sample, f"{stem}_{tag}")
                title = f"period-{p.settings['period']} track of {sample} {label or 'first record'}, {tag}"
                write(base + ".track.svg", track_plot(read_track(base + ".bedgraph"), p.settings["period"], title))
    write(job.output.page, render(p.samples, p.analyses, p.settings))
