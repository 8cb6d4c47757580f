"""The workflow's results/index.html: every picture as a thumbnail linking to
the full image, grouped by sample, each with the settings that drew it.

Run by the workflow's index rule; render() is also importable on its own.
Links are relative to the page, so results/ can be moved or served as is.
"""

import html
import os
import urllib.parse

METHODS = {
    "ft": ("ft_spectrogram", "Fourier transform of the tapered window"),
    "ar": ("ar_spectrogram", "Burg autoregressive model"),
}


def link(*parts):
    """A relative URL from path segments; every character a name may hold
    (%, #, ?, &, ...) is percent-encoded."""
    return "/".join(urllib.parse.quote(p, safe="") for p in parts)


def anchor(sample):
    return "sample-" + urllib.parse.quote(sample, safe="")


def render(samples, analyses, settings):
    """samples: [sample, path, parts] lists, parts [stem, label] pairs (the
    start of the part's file names, and the record or region it draws, ''
    for the first record); analyses: [tag, program, window, order] lists,
    order None for ft; settings: rows, columns and period."""
    e = html.escape
    out = [
        "<!DOCTYPE html>",
        '<html lang="en">',
        "<head>",
        '<meta charset="utf-8">',
        "<title>DNA spectrograms</title>",
        "<style>",
        "body { font-family: sans-serif; margin: 1em 2em; }",
        "figure { display: inline-block; vertical-align: top; margin: 0 1.5em 1.5em 0; }",
        "figcaption { font-size: 90%; max-width: 400px; }",
        "td, th { text-align: left; padding-right: 1em; }",
        "</style>",
        "</head>",
        "<body>",
        "<h1>DNA spectrograms</h1>",
        "<p>Frequency (0 to 0.5 cycles per base) runs up, position along the record across. "
        f"{e(str(settings['rows']))} frequency rows, "
        f"{e(str(settings['columns']))} position columns (0: one per base); "
        f"the tracks give the strength of the period-{e(str(settings['period']))} signal.</p>",
        f"<p>{len(samples)} samples, {len(analyses)} analyses each.</p>",
        "<ul>",
    ]
    for sample, *_ in samples:
        out.append(f'<li><a href="#{e(anchor(sample))}">{e(sample)}</a></li>')
    out.append("</ul>")
    for sample, path, parts in samples:
        out.append(f'<section id="{e(anchor(sample))}">')
        out.append(f"<h2>{e(sample)}</h2>")
        out.append(f"<p>Sequence file: <code>{e(path)}</code></p>")
        for (part, label), (tag, program, window, order) in (
                (p, a) for p in parts for a in analyses):
            name, method = METHODS[program]
            stem = f"{part}_{tag}"
            png = e(link(sample, stem + ".png"))
            rows = [("record", label or "the first"),
                    ("program", f"{name} ({method})"), ("window", f"{window} bases")]
            if order is not None:
                rows.append(("order", str(order)))
            rows += [
                ("rows", str(settings["rows"])),
                ("columns", str(settings["columns"])),
                ("period", str(settings["period"])),
            ]
            out.append("<figure>")
            out.append(f'<a href="{png}"><img src="{png}" width="400" loading="lazy" '
                       f'alt="{e(name)} spectrogram of {e(sample)}, window {window}"></a>')
            out.append(f"<figcaption><b>{e(stem)}</b><table>")
            for key, value in rows:
                out.append(f"<tr><th>{e(key)}</th><td>{e(value)}</td></tr>")
            out.append("</table>")
            out.append(f'<a href="{png}">image</a> · '
                       f'<a href="{e(link(sample, stem + ".npy"))}">matrix (.npy)</a> · '
                       f'<a href="{e(link(sample, stem + ".bedgraph"))}">track (.bedgraph)</a>')
            out.append("</figcaption>")
            out.append("</figure>")
        out.append("</section>")
    out += ["</body>", "</html>", ""]
    return "\n".join(out)


def write(path, text):
    # Written beside and renamed into place, so a reader never sees half a page.
    partial = path + ".partial"
    with open(partial, "w", encoding="utf-8") as handle:
        handle.write(text)
    os.replace(partial, path)


if "snakemake" in globals():
    p = snakemake.params  # noqa: F821 (set by Snakemake's script directive)
    write(snakemake.output[0], render(p.samples, p.analyses, p.settings))  # noqa: F821
