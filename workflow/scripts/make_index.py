"""The workflow's results/index.html and results/summary.tsv.

The page has a section for every sample: for each analysis, a table of the
sample's records and regions (name, length, the fraction of it with no data,
the mean and 95th percentile of the period track, the fraction of its bases
where the track is above 2 and, where the sample has an annotation, the mean
track inside and outside its CDS), sortable by any column in the page itself,
each row linking to its figure, picture, matrix and track (and to the
sample's viewer at that record where there is one); then thumbnails of the
figures of the sample's largest records, each with a plot of its track under
it. Records under an analysis's least length are listed, marked not drawn.
summary.tsv holds the same table, one line for every sample, record or
region and analysis.

Run by the workflow's index rule, which also has it write the track plots
of the thumbnails, results/<sample>/<stem>_<analysis>.track.svg.
render(), summary(), track_plot() and the readers are importable on their
own. Every link is relative and nothing is fetched from elsewhere, so the
page opens from disk and results/ can be moved or served as it is.

This file is longer than most: the table's numbers, the page and the plots
are one description of a sample's results, read and written together.
"""

import gzip
import html
import math
import os
import urllib.parse

METHODS = {
    "ft": ("ft_spectrogram", "Fourier transform of the tapered window"),
    "ar": ("ar_spectrogram", "Burg autoregressive model"),
}
# The plot of a track, in CSS pixels: as wide as the thumbnail above it.
PLOT_WIDTH, PLOT_HEIGHT = 400, 90
MARGIN_LEFT, MARGIN_RIGHT, MARGIN_TOP, MARGIN_BOTTOM = 40, 6, 6, 16
# The track value above which a stretch counts as strongly periodic.
STRONG = 2.0

COLUMNS = [("record", "record or region"), ("length", "length (bp)"), ("no_data", "no data"),
           ("mean", "mean track"), ("p95", "95th percentile"), ("above_2", "bases above 2")]
CDS_COLUMNS = [("cds_mean", "mean in CDS"), ("other_mean", "mean outside CDS")]


def link(*parts):
    """A relative URL from path segments; every character a name may hold
    (%, #, ?, &, ...) is percent-encoded."""
    return "/".join(urllib.parse.quote(p, safe="") for p in parts)


def read_track(path):
    """(start, end, value) of every data line of a bedGraph file."""
    points = []
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 4 and not line.startswith(("track", "browser", "#")):
                value = float(fields[3])
                if value == value:
                    points.append((int(fields[1]), int(fields[2]), value))
    return points


def read_cds(path):
    """record -> sorted, merged [start, end) stretches of its CDS: the CDS
    features of a GFF3 file (1-based, inclusive), or of a BED file (0-based,
    end excluded) the thick part where it gives one, else the whole line."""
    opener = gzip.open if path.endswith(".gz") else open
    bed = not path.lower().rstrip(".gz").endswith((".gff", ".gff3"))
    stretches = {}
    with opener(path, "rt", encoding="utf-8", errors="replace") as handle:
        for line in handle:
            if line.startswith("##FASTA"):
                break
            fields = line.rstrip("\r\n").split("\t")
            if line.startswith(("#", "track", "browser")) or len(fields) < 3:
                continue
            try:
                if bed:
                    start, end = int(fields[1]), int(fields[2])
                    if len(fields) >= 8:
                        start, end = int(fields[6]), int(fields[7])
                elif len(fields) >= 5 and fields[2] == "CDS":
                    start, end = int(fields[3]) - 1, int(fields[4])
                else:
                    continue
            except ValueError:
                continue
            if end > start:
                stretches.setdefault(urllib.parse.unquote(fields[0]), []).append((start, end))
    merged = {}
    for record, spans in stretches.items():
        spans.sort()
        out = [list(spans[0])]
        for start, end in spans[1:]:
            if start <= out[-1][1]:
                out[-1][1] = max(out[-1][1], end)
            else:
                out.append([start, end])
        merged[record] = [tuple(s) for s in out]
    return merged


def inside(points, spans):
    """The track's (value, bases) pieces that fall inside spans, and those
    outside them; both lists sorted by position."""
    within, without = [], []
    at = 0
    for start, end, value in points:
        cursor = start
        while at < len(spans) and spans[at][1] <= cursor:
            at += 1
        probe = at
        while cursor < end:
            if probe < len(spans) and spans[probe][0] < end:
                first, last = spans[probe]
                if cursor < first:
                    without.append((value, first - cursor))
                    cursor = first
                stop = min(end, last)
                if stop > cursor:
                    within.append((value, stop - cursor))
                    cursor = stop
                if last <= end:
                    probe += 1
            else:
                without.append((value, end - cursor))
                cursor = end
    return within, without


def mean(pieces):
    bases = sum(b for _, b in pieces)
    return sum(v * b for v, b in pieces) / bases if bases else None


def percentile(pieces, fraction):
    """The smallest value at or below which fraction of the bases lie."""
    bases = sum(b for _, b in pieces)
    if not bases:
        return None
    running = 0
    for value, count in sorted(pieces):
        running += count
        if running >= fraction * bases:
            return value
    return None


def summary(points, length, cds=None):
    """The table's numbers of one track over a record or region of length
    positions: no_data the fraction of positions without a track value,
    mean and p95 of the track over the positions with one (weighted by
    bases), above_2 the fraction of all its positions where it is above 2;
    with cds (the record's CDS stretches), the mean inside and outside them.
    A number without data is None."""
    pieces = [(v, e - s) for s, e, v in points]
    covered = sum(b for _, b in pieces)
    row = {
        "length": length,
        "no_data": max(0.0, 1.0 - covered / length) if length else None,
        "mean": mean(pieces),
        "p95": percentile(pieces, 0.95),
        "above_2": sum(b for v, b in pieces if v > STRONG) / length if length else None,
    }
    if cds is not None:
        within, without = inside(points, cds)
        row["cds_mean"], row["other_mean"] = mean(within), mean(without)
    return row


def number(value):
    """A coordinate with two decimals at most, as short as it can be."""
    return f"{value:.2f}".rstrip("0").rstrip(".")


def shown(value, key):
    if value is None:
        return ""
    if key == "length":
        return f"{value:,}"
    if key in ("no_data", "above_2"):
        return f"{100 * value:.1f}%"
    return f"{value:.3g}"


def position(bases):
    for unit, size in (("Mb", 1e6), ("kb", 1e3)):
        if bases >= size:
            return f"{number(bases / size)} {unit}"
    return f"{bases} bp"


def ticks(top):
    """Round values from 0 to at most top, two to six of them."""
    step = 10 ** math.floor(math.log10(top / 2)) if top > 0 else 1
    for factor in (1, 2, 5, 10):
        if top / (step * factor) <= 5:
            step *= factor
            break
    return [i * step for i in range(int(top / step + 1e-9) + 1)]


def track_plot(points, period, title):
    """A small SVG line plot of a track: the strength of the period's signal
    (value over its column's mean, about 1 in a random sequence, drawn
    dashed) along the record, from the first position to the last, on a y
    scale with round ticks."""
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
        out.append(f'<g class="y-scale">')
        for tick in ticks(top):
            out += [f'<line x1="{MARGIN_LEFT - 3}" x2="{MARGIN_LEFT}" y1="{number(y(tick))}" '
                    f'y2="{number(y(tick))}" stroke="#555" stroke-width="0.6"/>',
                    f'<text x="{MARGIN_LEFT - 5}" y="{number(y(tick) + 3)}" text-anchor="end">{number(tick)}</text>']
        out.append("</g>")
        out += [f'<text transform="translate(9,{number(MARGIN_TOP + inner_h / 2)}) rotate(-90)" '
                'text-anchor="middle">strength</text>',
                f'<line x1="{MARGIN_LEFT}" x2="{MARGIN_LEFT + inner_w}" y1="{number(y(1))}" '
                f'y2="{number(y(1))}" stroke="#888" stroke-width="0.6" stroke-dasharray="3,2"/>',
                f'<polyline fill="none" stroke="#c0392b" stroke-width="0.8" points="{line}"/>',
                f'<text x="{MARGIN_LEFT}" y="{PLOT_HEIGHT - 4}">{e(position(first + 1))}</text>',
                f'<text x="{MARGIN_LEFT + inner_w}" y="{PLOT_HEIGHT - 4}" text-anchor="end">{e(position(last))}</text>',
                f'<text x="{MARGIN_LEFT + inner_w / 2}" y="{PLOT_HEIGHT - 4}" text-anchor="middle">'
                f"period-{e(str(period))} strength</text>"]
    else:
        out.append(f'<text x="{MARGIN_LEFT + 4}" y="{MARGIN_TOP + 12}">no track positions</text>')
    out += ["</svg>", ""]
    return "\n".join(out)


# Sorts a table by the column whose heading is clicked, by its cells'
# data-value (numbers) or text; a second click reverses the order.
SORTING = """
document.querySelectorAll("table.records").forEach(function (table) {
  table.querySelectorAll("th").forEach(function (heading, column) {
    heading.addEventListener("click", function () {
      var body = table.tBodies[0], rows = Array.prototype.slice.call(body.rows);
      var down = heading.getAttribute("aria-sort") !== "ascending";
      var key = function (row) {
        var cell = row.cells[column], value = cell.getAttribute("data-value");
        return value === null ? cell.textContent : value === "" ? NaN : parseFloat(value);
      };
      rows.sort(function (a, b) {
        var x = key(a), y = key(b);
        if (typeof x === "number" && typeof y === "number") {
          if (isNaN(x) || isNaN(y)) return isNaN(x) - isNaN(y);
          return down ? x - y : y - x;
        }
        return down ? String(x).localeCompare(String(y)) : String(y).localeCompare(String(x));
      });
      table.querySelectorAll("th").forEach(function (other) { other.removeAttribute("aria-sort"); });
      heading.setAttribute("aria-sort", down ? "ascending" : "descending");
      rows.forEach(function (row) { body.appendChild(row); });
    });
  });
});
"""


def render(samples, analyses, settings, rows, records=None):
    """samples: [sample, path, parts, viewer, annotated, tracks] lists, parts [stem,
    label, length, thumbnail tags] lists (the start of the part's file
    names, the record or region it draws, '' for the first record, its
    length, the analyses that show it as a thumbnail), viewer the sample's
    viewer page of each analysis and tracks its genome-wide bigWig, relative
    to results/; analyses: [tag, program,
    settings, least length] lists, settings [name, value] pairs; settings:
    rows, columns, bases_per_column, period and limits; rows: (sample, stem,
    tag) -> summary() of the part, absent where the analysis does not draw
    it; records: sample -> stem -> the record the part is of, for the link
    to the viewer at it."""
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
        "table.records { border-collapse: collapse; margin: 0.5em 0 1em; font-size: 90%; }",
        "table.records td, table.records th { text-align: right; padding: 2px 0.8em; border-bottom: 1px solid #ddd; }",
        "table.records td:first-child, table.records th:first-child, table.records td.files { text-align: left; }",
        "table.records th { cursor: pointer; background: #f3f3f3; }",
        "table.records th[aria-sort=ascending]::after { content: ' \\25B2'; }",
        "table.records th[aria-sort=descending]::after { content: ' \\25BC'; }",
        "td.files a { margin-right: 0.6em; }",
        "div.thumbnails { display: flex; flex-wrap: wrap; gap: 1em; }",
        "figure { margin: 0; } figcaption { font-size: 90%; }",
        "img.track { display: block; margin-top: 2px; }",
        "</style>",
        "</head>",
        "<body>",
        "<h1>DNA spectrograms</h1>",
        "<p>Frequency (0 to 0.5 cycles per base) runs up, position along the record across; "
        f"{'every picture of an analysis shares one colour scale, shown by each figure' + chr(39) + 's colour bar' if settings.get('limits') == 'shared' else 'each figure' + chr(39) + 's colour bar gives its own scale'}. "
        f"{e(str(settings['rows']))} frequency rows, at most "
        f"{e(str(settings['columns']))} position columns (0: one per base) and one for every "
        f"{e(str(settings['bases_per_column']))} bases. "
        f"The track is the strength of the period-{e(str(period))} signal along the record "
        "(its value over the column's mean; 1 in a random sequence, dashed in the plots). "
        "In each table: the fraction of the record with no track value, the track's mean and 95th "
        f"percentile over the rest, and the fraction of the record's bases where it is above {number(STRONG)}. "
        "Click a column's heading to sort by it. The full table is "
        '<a href="summary.tsv">summary.tsv</a>.</p>',
        f"<p>{len(samples)} samples, {sum(len(s[2]) for s in samples)} records and regions, "
        f"{len(analyses)} analyses.</p>",
        "<ul>",
    ]
    for sample, path, *_ in samples:
        out.append(f'<li><a href="#{e(link("sample-" + sample))}">{e(sample)}</a> <code>{e(path)}</code></li>')
    out.append("</ul>")
    for sample, path, parts, viewer, annotated, tracks in samples:
        of = (records or {}).get(sample, {})
        out.append(f'<section id="{e("sample-" + sample)}">')
        out.append(f"<h2>{e(sample)} <small>(<code>{e(path)}</code>)</small></h2>")
        for tag, program, options, least in analyses:
            name, method = METHODS[program]
            described = ", ".join(f"{k} {v}" for k, v in options)
            out.append(f'<section class="analysis" id="{e(f"sample-{sample}-{tag}")}">')
            out.append(f"<h3>{e(tag)}: {e(name)} ({e(method)}), {e(described)}</h3>")
            if tag in viewer:
                out.append(f'<p><a href="{e(link(*viewer[tag].split("/")))}">the viewer of {e(sample)}</a>: '
                           "every record drawn, to zoom into, with its track"
                           f"{' and genes' if annotated else ''}</p>")
            if tag in tracks:
                out.append(f'<p><a href="{e(link(*tracks[tag].split("/")))}">the track of every record drawn, '
                           "in the file's order (bigWig)</a></p>")
            headings = COLUMNS + (CDS_COLUMNS if annotated else [])
            out.append('<table class="records"><thead><tr>' +
                       "".join(f"<th>{e(title)}</th>" for _, title in headings) + "<th>files</th></tr></thead><tbody>")
            for stem, label, length, _ in parts:
                what = label or "first record"
                row = rows.get((sample, stem, tag))
                cells = [f"<td>{e(what)}</td>", f'<td data-value="{length}">{shown(length, "length")}</td>']
                if row is None:
                    cells.append(f'<td colspan="{len(headings) - 1}" data-value="">not drawn: under '
                                 f"{least:,} positions</td>")
                    out.append("<tr>" + "".join(cells) + "<td></td></tr>")
                    continue
                for key, _ in headings[2:]:
                    value = row.get(key)
                    cells.append(f'<td data-value="{"" if value is None else repr(float(value))}">'
                                 f"{shown(value, key)}</td>")
                base = f"{stem}_{tag}"
                files = [("figure", ".svg"), ("png", ".png"), ("matrix", ".npz"), ("track", ".bedgraph")]
                links = "".join(f'<a href="{e(link(sample, base + x))}">{t}</a>' for t, x in files)
                if tag in viewer:
                    links += (f'<a href="{e(link(*viewer[tag].split("/")))}#{e(urllib.parse.quote(of.get(stem, "")))}">'
                              "viewer</a>")
                out.append("<tr>" + "".join(cells) + f'<td class="files">{links}</td></tr>')
            out.append("</tbody></table>")
            # Largest first, the sheet's order among equals.
            thumbnails = [(stem, label) for stem, label, length, shows in
                          sorted(parts, key=lambda part: -part[2]) if tag in shows]
            if thumbnails:
                out.append('<div class="thumbnails">')
                for stem, label in thumbnails:
                    base = f"{stem}_{tag}"
                    figure = e(link(sample, base + ".svg"))
                    what = label or "first record"
                    out.append(f'<figure><a href="{figure}"><img class="thumbnail" src="{figure}" width="{PLOT_WIDTH}" '
                               f'alt="{e(name)} spectrogram of {e(sample)} {e(what)}, {e(described)}"></a>'
                               f'<img class="track" src="{e(link(sample, base + ".track.svg"))}" '
                               f'width="{PLOT_WIDTH}" height="{PLOT_HEIGHT}" '
                               f'alt="period-{e(str(period))} track of {e(sample)} {e(what)}">'
                               f"<figcaption>{e(what)}</figcaption></figure>")
                out.append("</div>")
            out.append("</section>")
        out.append("</section>")
    out += ["<script>", SORTING, "</script>", "</body>", "</html>", ""]
    return "\n".join(out)


def summary_table(samples, analyses, rows):
    """summary.tsv: a header, then a line for every sample, record or
    region and analysis in the page's order; a number without data, or of
    a part not drawn, is empty."""
    annotated = any(s[4] for s in samples)
    keys = [k for k, _ in COLUMNS[2:]] + ([k for k, _ in CDS_COLUMNS] if annotated else [])
    lines = ["\t".join(["sample", "record", "analysis", "length", "drawn"] + keys)]
    for sample, _, parts, *_ in samples:
        for stem, label, length, _ in parts:
            for tag, *_ in analyses:
                row = rows.get((sample, stem, tag))
                values = ["" if row is None or row.get(k) is None else repr(float(row[k])) for k in keys]
                lines.append("\t".join([sample, label or "", tag, str(length), "yes" if row else "no"] + values))
    return "\n".join(lines) + "\n"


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
    drawn = {tuple(d) for d in p.drawn}
    rows = {}
    for sample, _, parts, _, annotation, _ in p.samples:
        cds = read_cds(annotation) if annotation else None
        for stem, label, length, shows in parts:
            for tag, *_ in p.analyses:
                if (sample, stem, tag) not in drawn:
                    continue
                base = os.path.join(results, sample, f"{stem}_{tag}")
                points = read_track(base + ".bedgraph")
                spans = None if cds is None else cds.get(p.records[sample][stem], [])
                rows[(sample, stem, tag)] = summary(points, length, spans)
                if tag in shows:
                    title = f"period-{p.settings['period']} track of {sample} {label or 'first record'}, {tag}"
                    write(base + ".track.svg", track_plot(points, p.settings["period"], title))
    samples = [[s, path, parts, viewer, bool(annotation), tracks] for s, path, parts, viewer, annotation, tracks in p.samples]
    write(job.output.summary, summary_table(samples, p.analyses, rows))
    write(job.output.page, render(samples, p.analyses, p.settings, rows, p.records))
