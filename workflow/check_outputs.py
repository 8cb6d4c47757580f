#!/usr/bin/python3
"""Checks a finished run of the workflow in a project directory.

    /usr/bin/python3 workflow/check_outputs.py PROJECT_DIR

Reads the project's config.yaml and sample sheet itself (not through the
workflow) and checks that
  - every record and region of every sample (the first record, records: all,
    a list of records, a regions file) x analysis has its .png, .npy
    (float32, rows x columns) and .bedgraph under its own name, and the log
    says its sequence was read;
  - records and regions under an analysis's least length have no files and
    are listed as not drawn; matrices have a column for every
    bases_per_column positions at most;
  - each sample's genome-wide bigWig holds the tracks of the records drawn,
    and its viewer is there;
  - results/index.html shows the largest records' figures as thumbnails
    linking to themselves, with track plots on a y scale; its tables and
    summary.tsv hold each track's numbers (computed here again), and sort in
    Chromium; every link on the page leads to a file, and names are escaped;
  - each picture, matrix and track equals, byte for byte, the output of the
    same command run directly from a directory beside the project (the
    outputs record the command that made them); a record drawn in pieces and
    gathered equals one run over the whole record: its track and figure byte
    for byte, its matrix's arrays and meta but the command, its picture's
    pixels (the picture's text names the gathering command);
  - samples whose sequence files hold the same bases (one plain, one gzip)
    have identical matrices and pixels (the text saying how each was made
    names its own file);
  - a second run of the workflow has nothing to do, and after one sample's
    sequence file is rewritten, exactly that sample's jobs and the page rerun;
    a changed setting would rerun every job;
  - faulty sample sheets, records, regions and settings are refused with
    their reason.
Exits non-zero at the first failed check.
"""

import base64
import csv
import filecmp
import gzip
import html.parser
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import re
import struct
import urllib.parse
import zlib
from xml.etree import ElementTree

import numpy
import yaml

HERE = os.path.dirname(os.path.abspath(__file__))
SNAKEFILE = os.path.join(HERE, "Snakefile")
SNAKEMAKE = "/usr/bin/snakemake"
PROGRAMS = {"ft": "ft_spectrogram", "ar": "ar_spectrogram"}
CHROMIUM = "/usr/bin/chromium"
SVG = "{http://www.w3.org/2000/svg}"

checks = 0


def check(condition, message):
    global checks
    if not condition:
        print(f"FAIL: {message}", file=sys.stderr)
        sys.exit(1)
    checks += 1


def snakemake(project, *args):
    run = subprocess.run(
        [SNAKEMAKE, "-s", SNAKEFILE, "--directory", project, "--cores", "2", *args],
        capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def planned_outputs(log):
    """The output files of the jobs a dry run lists, but the pieces under
    hidden directories that records drawn in pieces are gathered from."""
    planned = set()
    for line in log.splitlines():
        if line.strip().startswith("output: "):
            planned.update(f for f in line.strip()[len("output: "):].split(", ")
                           if not any(d.startswith(".") for d in f.split("/")[:-1]))
    return planned


class Page(html.parser.HTMLParser):
    """The thumbnails (img inside a) and track plots of each analysis's
    section, in order, and every link of the page."""

    def __init__(self):
        super().__init__()
        self.links = []
        self.thumbnails = []  # (img src, href of the enclosing a, width)
        self.tracks = []  # (img src, width)
        self.sections = {}  # section id -> thumbnail srcs in page order
        self.section = None
        self.open_link = None
        self.text = []
        self.tags = []
        self.tables = {}  # section id -> rows, each [(data-value or None, text)] of its cells
        self.section_id = None
        self.cell = None

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        attrs = dict(attrs)
        if tag == "section":
            self.section = self.sections.setdefault(attrs.get("id"), [])
            self.section_id = attrs.get("id")
        if tag == "tr" and "tbody" in self.tags:
            self.tables.setdefault(self.section_id, []).append([])
        if tag == "td" and "tbody" in self.tags:
            self.cell = [attrs.get("data-value"), ""]
        if tag == "a" and "href" in attrs:
            self.links.append(attrs["href"])
            self.open_link = attrs["href"]
        elif tag == "img" and attrs.get("class") == "track":
            self.tracks.append((attrs.get("src"), attrs.get("width")))
        elif tag == "img":
            self.thumbnails.append((attrs.get("src"), self.open_link, attrs.get("width")))
            if self.section is not None:
                self.section.append(urllib.parse.unquote(attrs.get("src") or ""))

    def handle_endtag(self, tag):
        self.tags.append("/" + tag)
        if tag == "a":
            self.open_link = None
        if tag == "td" and self.cell is not None:
            self.tables[self.section_id][-1].append(tuple(self.cell))
            self.cell = None
        if tag == "tbody":
            while "tbody" in self.tags:
                self.tags.remove("tbody")

    def handle_data(self, data):
        self.text.append(data)
        if self.cell is not None:
            self.cell[1] += data


def read_project(project):
    with open(os.path.join(project, "config.yaml"), encoding="utf-8") as handle:
        config = yaml.safe_load(handle)
    samples = []
    scatter = int(config.get("scatter_size", 50_000_000))
    with open(os.path.join(project, config["samples"]), newline="", encoding="utf-8") as handle:
        for row in csv.DictReader(handle, delimiter="\t", quoting=csv.QUOTE_NONE):
            if row["sample"].strip():
                sample, path = row["sample"].strip(), row["path"].strip()
                samples.append((sample, path, sample_parts(project, sample, path, row, scatter)))
                config.setdefault("annotations", {})[sample] = (row.get("annotation") or "").strip()
    # (program, tag, window and order, the analysis's arguments, the
    # painting's options, scale, range) of each analysis. The tag adds each
    # shaping option that differs from its default, in this order.
    shaping = [("summary", "mean"), ("step", None), ("taper", "raised-cosine"),
               ("scale", "linear"), ("range", "auto"), ("colours", "hue")]
    analyses = []
    for entry in config["analyses"]:
        program = entry["program"]
        base = [str(entry["window"])] + ([str(entry["order"])] if program == "ar" else [])
        tag, args, paint = f"{program}_{'_'.join(base)}", list(base), []
        # Every option that applies is passed, the defaults too.
        for key, default in shaping:
            default = str(max(1, entry["window"] // 2)) if key == "step" else default
            value = str(entry.get(key, default))
            if value != default:
                tag += f"_{key}-{value}"
            if (key, program) != ("taper", "ar") and (key != "range" or entry.get("scale") == "log"):
                (paint if key in ("scale", "range", "colours") else args).extend([f"--{key}", value])
        analyses.append((program, tag, base, args, paint, entry.get("scale", "linear"), entry.get("range", "auto"),
                         entry.get("summary", "mean")))
    return config, samples, analyses


def records(path):
    """name -> bases of each record of a FASTA file."""
    opener = gzip.open if path.endswith(".gz") else open
    found, name = {}, None
    with opener(path, "rt") as handle:
        for line in handle:
            if line.startswith(">"):
                name = (line[1:].split() or [""])[0]
                found[name] = ""
            elif name is not None:
                found[name] += line.strip()
    return found


def sample_parts(project, sample, path, row, scatter):
    """What the workflow draws of a sample: (stem, options, bases, log) for each
    record or region, stem the start of its file names, options those of the
    direct run that draws the same, log the job's log's name without .log
    (a records: all record under scatter bases is drawn by the sample's
    --all-records job, a longer one alone)."""
    choice = (row.get("records") or "").strip()
    regions = (row.get("regions") or "").strip()
    found = records(os.path.join(project, path))
    safe = lambda name: "".join(c if c.isascii() and (c.isalnum() or c in "._-") else "_" for c in name) or "record"
    parts = []
    if choice in ("first", "") and not regions or choice == "first":
        parts.append((sample, [], len(next(iter(found.values()))), sample))
    elif choice == "all":
        parts += [(f"{sample}_{safe(n)}", [f"--record={n}"], len(b),
                   f"{sample}_all-records" if len(b) < scatter else None) for n, b in found.items()]
    elif choice:
        parts += [(f"{sample}_{safe(n)}", [f"--record={n}"], len(found[n]), None) for n in choice.split(",")]
    if regions:
        with open(os.path.join(project, regions), encoding="utf-8") as handle:
            for line in handle:
                if line.startswith("#") or not line.strip():
                    continue
                if "\t" in line:
                    name, start, end = line.split("\t")[:3]
                    start, end = int(start) + 1, int(end)
                else:
                    name, span = line.strip().rsplit(":", 1)
                    start, end = (int(x.replace(",", "")) for x in span.split("-"))
                parts.append((f"{sample}_{safe(name)}_{start}-{end}", [f"--region={name}:{start}-{end}"],
                              min(end, len(found[name])) - start + 1, None))
    return [(stem, options, length, log or stem) for stem, options, length, log in parts]


def same_matrix_but_command(first, second):
    """Whether two .npz matrices hold the same arrays, bit for bit, and the
    same meta but for the command that made them."""
    a, b = numpy.load(first), numpy.load(second)
    if sorted(a.files) != sorted(b.files):
        return False
    for key in a.files:
        if key == "meta":
            meta = [json.loads(bytes(m[0])) for m in (a[key], b[key])]
            for m in meta:
                m.pop("command")
            if meta[0] != meta[1]:
                return False
        elif a[key].dtype != b[key].dtype or a[key].shape != b[key].shape or a[key].tobytes() != b[key].tobytes():
            return False
    return True


def record_of(project, path, options):
    """The record a part draws, by the options that choose it."""
    if not options:
        return next(iter(records(os.path.join(project, path))))
    name = options[0].split("=", 1)[1]
    return name.rsplit(":", 1)[0] if options[0].startswith("--region=") else name


def least_length(config, base):
    """The fewest positions an analysis draws: min_length, else its window."""
    return int(config.get("min_length") or base[0])


def batch_job(config, samples, sample, base, record):
    """(number, least, most) of the job that draws a record of a sample's
    batch: its records, taken by length (then name), go to jobs of
    batch_records each, records of one length to one job; least and most
    are the lengths of its first and last."""
    parts = next(p for s, _, p in samples if s == sample)
    drawn = sorted((length, part[len(sample) + 1:]) for part, _, length, log in parts
                   if log.endswith("_all-records") and length >= least_length(config, base))
    size, jobs = int(config.get("batch_records", 250)), []
    for length, name in drawn:
        if jobs and (len(jobs[-1]) < size or jobs[-1][-1][0] == length):
            jobs[-1].append((length, name))
        else:
            jobs.append([(length, name)])
    number = next(n for n, job in enumerate(jobs) if any(name == record for _, name in job))
    return number, jobs[number][0][0], jobs[number][-1][0]


def program_path(project, config, program):
    if config.get("bin_dir"):
        return os.path.join(project, str(config["bin_dir"]), PROGRAMS[program])
    return shutil.which(PROGRAMS[program])


def png_chunks(path):
    """Each kind of chunk of a PNG file: kind -> list of contents."""
    with open(path, "rb") as handle:
        data = handle.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG")
    chunks, at = {}, 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunks.setdefault(kind, []).append(data[at + 8:at + 8 + length])
        at += 12 + length
    return chunks


def png_image(path):
    """The pixels of a PNG file as stored (its header and data), without the
    text that says how it was made."""
    chunks = png_chunks(path)
    return chunks[b"IHDR"], chunks[b"IDAT"]


def png_pixels(path):
    """(width, height) and the (r, g, b) of every pixel of an 8-bit RGB or
    RGBA PNG, such as a browser's screenshot."""
    chunks = png_chunks(path)
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][0][:10])
    check(depth == 8 and colour in (2, 6), f"{path}: not 8-bit RGB or RGBA")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(chunks[b"IDAT"]))
    stride = width * channels
    previous = bytearray(stride)
    pixels = []
    for row in range(height):
        kind = raw[row * (stride + 1)]
        line = bytearray(raw[row * (stride + 1) + 1:(row + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - corner
                near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up), (abs(guess - corner), 2, corner))
                line[i] = (line[i] + near[2]) & 255
        pixels += [tuple(line[i:i + 3]) for i in range(0, stride, channels)]
        previous = line
    return (width, height), pixels


def bases(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt") as handle:
        return "".join(line.strip() for line in handle if not line.startswith(">"))


def injected(directory):
    """Files a name's shell syntax would have made, had a shell run it."""
    return [os.path.join(d, f) for d, _, files in os.walk(directory) for f in files if f == "injected"]


def check_no_data(project, config):
    """A project whose every matrix is no data (records of N alone), on
    shared limits: it runs, its limits say none, and every picture is
    painted without colour."""
    with tempfile.TemporaryDirectory(prefix=".no-data.", dir=os.path.dirname(project)) as scratch:
        with open(os.path.join(scratch, "n.fa"), "w", encoding="utf-8") as handle:
            handle.write(">gap\n" + "N" * 3000 + "\n>short_gap\n" + "N" * 700 + "\n")
        with open(os.path.join(scratch, "samples.tsv"), "w", encoding="utf-8") as handle:
            handle.write("sample\tpath\trecords\ngaps\tn.fa\tall\nfirst\tn.fa\t\n")
        analyses = [{"program": "ft", "window": 128}, {"program": "ft", "window": 64, "scale": "log"}]
        with open(os.path.join(scratch, "config.yaml"), "w", encoding="utf-8") as handle:
            yaml.safe_dump({"samples": "samples.tsv", "analyses": analyses, "rows": 256, "columns": 300,
                            "period": 3, "limits": "shared",
                            "bin_dir": os.path.dirname(program_path(project, config, "ft"))}, handle)
        code, log = snakemake(scratch)
        check(code == 0, f"a project of no data on shared limits failed:\n{log}")
        for tag in ("ft_128", "ft_64_scale-log"):
            with open(os.path.join(scratch, "results", "limits", f"{tag}.txt"), encoding="utf-8") as handle:
                check(handle.read() == "none\n", f"the limits of {tag}, of no data, are not none")
            for stem in ("gaps/gaps_gap", "gaps/gaps_short_gap", "first/first"):
                size, pixels = png_pixels(os.path.join(scratch, "results", f"{stem}_{tag}.png"))
                coloured = sum(1 for r, g, b in pixels if max(r, g, b) - min(r, g, b) > 60)
                check(coloured == 0, f"{stem}_{tag}.png, of no data, has {coloured} coloured pixels")
                check(os.path.getsize(os.path.join(scratch, "results", f"{stem}_{tag}.svg")) > 0,
                      f"{stem}_{tag}.svg, of no data, is empty")
    print("a project whose matrices are all no data, on shared limits, paints every picture as no data")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    project = os.path.abspath(sys.argv[1])
    config, samples, analyses = read_project(project)
    results = os.path.join(project, "results")
    rows, columns = config["rows"], config["columns"]
    check(not injected(project), f"a name's shell syntax was run: {injected(project)}")

    # Every output, complete; none of a record or region under the
    # analysis's least length.
    per_column = int(config.get("bases_per_column", 100))
    scatter = int(config.get("scatter_size", 50_000_000))
    expected, skipped, gathered = {}, set(), set()
    for sample, path, parts in samples:
        for (part, options, length, log), (program, tag, base, args, paint, *_, summary) in (
                (p, a) for p in parts for a in analyses):
            stem = os.path.join(results, sample, f"{part}_{tag}")
            outputs = {x: f"{stem}.{x}" for x in ("png", "npz", "bedgraph", "svg")}
            if length < least_length(config, base):
                check(not any(os.path.exists(name) for name in outputs.values()),
                      f"{stem}: drawn although under the least length {least_length(config, base)}")
                skipped.add((sample, part, tag))
                continue
            for name in outputs.values():
                check(os.path.isfile(name) and os.path.getsize(name) > 0, f"{name} missing or empty")
            with open(outputs["png"], "rb") as handle:
                check(handle.read(8) == b"\x89PNG\r\n\x1a\n", f"{outputs['png']} is not a PNG")
            values = numpy.load(outputs["npz"])["values"]
            check(values.dtype == numpy.float32 and values.shape[0] == rows,
                  f"{outputs['npz']}: {values.dtype} values in {values.shape[0]} rows, not float32 in {rows}")
            if columns > 0:
                # A column for every bases_per_column positions at most; the
                # programs may raise fewer than 256 columns to 256.
                want = min(columns, -(-length // per_column))
                check(values.shape[1] == want or want < 256 == values.shape[1],
                      f"{outputs['npz']}: {values.shape[1]} columns, not {want}")
            with open(outputs["bedgraph"], encoding="utf-8") as handle:
                lines = handle.read().splitlines()
            check(lines[0].startswith("track type=bedGraph"), f"{outputs['bedgraph']}: no track line")
            check(len(lines) > 1 and all(len(l.split("\t")) == 4 for l in lines[1:]),
                  f"{outputs['bedgraph']}: not four tab-separated fields on every line")
            record = part[len(sample) + 1:] if log.endswith("_all-records") else None
            # A whole record of the scatter size or more, under a summary, is
            # drawn in pieces, each job logging its own piece's length.
            if (not options or options[0].startswith("--record=")) and length >= scatter and summary != "sample":
                gathered.add((sample, part, tag))
                pieces = os.path.join(results, "logs", sample)
                logs = sorted(f for f in os.listdir(pieces) if f.startswith(f"{log}_{tag}.piece-"))
                check(logs, f"{sample} {part} {tag}: drawn in pieces, but no piece's log")
                shown = 0
                for name in logs:
                    with open(os.path.join(pieces, name), encoding="utf-8") as handle:
                        found = re.search(r"Sequence length = ([0-9]+) bp", handle.read())
                    check(found, f"{name}: no sequence length")
                    shown += int(found.group(1))
                check(len(logs) > 1 or shown == length, f"{sample} {part} {tag}: one piece of {shown} of {length} bp")
            else:
                # A batch's records are drawn by jobs of batch_records each.
                logs = sorted(os.path.join(results, "logs", sample, f) for f in os.listdir(os.path.join(results, "logs", sample))
                              if f == f"{log}_{tag}.log" or re.fullmatch(re.escape(f"{log}_{tag}.") + r"[0-9]+\.log", f))
                check(logs, f"{sample} {part} {tag}: no log")
                text = ""
                for name in logs:
                    with open(name, encoding="utf-8") as handle:
                        text += handle.read()
                check(f"Sequence length = {length} bp" in text,
                      f"{logs}: the sequence length is not {length} bp ({text.strip()!r})")
            expected[(sample, part, tag)] = (program, args, path, outputs, options, record, base, paint)
    check(skipped, "no record or region of the project is under an analysis's least length")
    check(gathered, "no record of the project is drawn in pieces")

    # Snakemake keeps each output's job's inputs and params in a record of
    # its own, so a job of N records that named them all in those would
    # keep N^2 names (1.3 GB at 1,000 contigs): the records of a batch's
    # files name no other record of the batch but its first, whose matrix
    # stands for the batch's as the painting's input.
    batches = {}
    for (sample, part, tag), v in expected.items():
        if v[5] is not None:
            batches.setdefault((sample, tag), []).append((part, v[3]))
    check(any(len(files) > 1 for files in batches.values()), "no batch of two records or more")
    for (sample, tag), files in batches.items():
        for part, outputs in files:
            for output in outputs.values():
                relative = os.path.relpath(output, project)
                name = base64.urlsafe_b64encode(relative.encode()).decode()
                with open(os.path.join(project, ".snakemake", "metadata", name), encoding="utf-8") as handle:
                    kept = handle.read()
                others = [p for p, _ in files[1:] if p != part and f"{p}_{tag}." in kept]
                check(not others, f"Snakemake's record of {relative} names the files of {others}")
    print(f"the records Snakemake keeps of the {sum(len(f) for f in batches.values()) * 4} files of "
          f"{len(batches)} batches name none of their batch's other records but its first")

    # Each sample's genome-wide bigWig of each analysis: every record of its
    # file, those the analysis draws with the track their own bedGraph holds.
    import pyBigWig
    genome_tracks = {}
    for sample, path, parts in samples:
        found = records(os.path.join(project, path))
        for program, tag, base, *_ in analyses:
            name = os.path.join(results, sample, f"{sample}_{tag}.genome.bw")
            wanted = {n: len(b) for n, b in found.items() if len(b) >= least_length(config, base)}
            if not wanted:
                check(not os.path.exists(name), f"{name}: a track of no record")
                continue
            genome_tracks[(sample, tag)] = name
            viewer = name[:-len(".genome.bw")] + ".viewer"
            check(os.path.isfile(os.path.join(viewer, "index.html")), f"{viewer} holds no viewer page")
            # Every record drawn, at its length; any other it lists is one of
            # the file's, at its length, without a value.
            track = pyBigWig.open(name)
            every = {n: len(b) for n, b in found.items()}
            chroms = track.chroms() if track is not None and track.isBigWig() else {}
            check(all(chroms.get(n) == length for n, length in wanted.items()) and
                  all(every.get(n) == length for n, length in chroms.items()),
                  f"{name}: records {chroms}, not those drawn, {wanted}, at their lengths")
            check(all(not track.intervals(n) for n in chroms if n not in wanted),
                  f"{name}: a record under the least length has a track")
            for part, options, length, _ in parts:
                if not options or not options[0].startswith("--record=") or (sample, part, tag) not in expected:
                    continue
                with open(os.path.join(results, sample, f"{part}_{tag}.bedgraph"), encoding="utf-8") as handle:
                    lines = [l.split("\t") for l in handle.read().splitlines()[1:]]
                got = track.intervals(options[0][len("--record="):]) or ()
                check(len(got) == len(lines) and all(
                          (a, b) == (int(s), int(e)) and math.isclose(v, float(x), rel_tol=1e-5)
                          for (a, b, v), (_, s, e, x) in zip(got, lines)),
                      f"{name}: the track of {part} is not that of its bedGraph")
            track.close()
    check(genome_tracks, "no sample has a genome-wide track")
    print(f"all {len(expected) * 4} outputs present and well formed; the {len(skipped)} records and regions "
          f"under an analysis's least length not drawn; {len(genome_tracks)} genome-wide bigWig tracks hold "
          "every record drawn, each as its bedGraph")

    # The page: for each sample and analysis, a table of every record and
    # region in the sheet's order, and thumbnails (the SVG figure, a link to
    # itself) of the largest it draws, each with its track's plot; links to
    # all four files of every part drawn.
    index = os.path.join(results, "index.html")
    page = Page()
    with open(index, encoding="utf-8") as handle:
        page.feed(handle.read())
    limit = int(config.get("thumbnails", 4))
    thumbnailed = {}
    for sample, _, parts in samples:
        for _, tag, *_ in analyses:
            largest = sorted((-length, n, part) for n, (part, _, length, _) in enumerate(parts)
                             if (sample, part, tag) in expected)
            thumbnailed[(sample, tag)] = [part for *_, part in largest[:limit]]
            order = [os.path.relpath(expected[(sample, part, tag)][3]["svg"], results)
                     for part in thumbnailed[(sample, tag)]]
            check(page.sections.get(f"sample-{sample}-{tag}") == order,
                  f"the section of {sample} {tag} does not show {order} in this order: "
                  f"{page.sections.get(f'sample-{sample}-{tag}')}")
    pictures = {os.path.relpath(expected[(s, part, tag)][3]["svg"], results)
                for (s, tag), parts in thumbnailed.items() for part in parts}
    linked = {urllib.parse.unquote(h) for h in page.links}
    for _, _, _, outputs, *_ in expected.values():
        for x, name in outputs.items():
            check(os.path.relpath(name, results) in linked, f"the page does not link to {name}")
    shown = {}
    for src, href, width in page.thumbnails:
        check(src is not None and href == src and width is not None,
              f"thumbnail {src!r} is not a scaled image linking to itself (link {href!r})")
        shown[urllib.parse.unquote(src)] = shown.get(urllib.parse.unquote(src), 0) + 1
    check(set(shown) == pictures, f"pictures on the page {sorted(shown)} differ from {sorted(pictures)}")
    check(all(n == 1 for n in shown.values()), f"a picture is shown twice: {shown}")
    for href in page.links:
        if href.startswith("#"):
            continue
        check(not urllib.parse.urlsplit(href).scheme and not href.startswith("/"), f"link {href} is not relative")
        target = urllib.parse.urldefrag(href)[0]
        check(os.path.isfile(os.path.join(results, urllib.parse.unquote(target))), f"link {href} leads nowhere")
    text = "".join(page.text)
    for sample, *_ in samples:
        check(sample in text, f"sample {sample} is not named on the page")
    print(f"index.html shows the {len(pictures)} figures of each sample's largest records; "
          f"all {len(page.links)} links resolve")

    # The table of each sample and analysis, and summary.tsv: each record's
    # numbers from its track, computed here from the bedGraph.
    with open(os.path.join(results, "summary.tsv"), encoding="utf-8") as handle:
        table = list(csv.DictReader(handle, delimiter="\t", quoting=csv.QUOTE_NONE))
    keys = ["no_data", "mean", "p95", "above_2"]
    path_of = {sample: path for sample, path, _ in samples}
    options_of = {part: options for _, _, parts in samples for part, options, *_ in parts}
    annotated = any(config["annotations"].values())
    cds_keys = ["cds_mean", "other_mean"] if annotated else []
    lines = iter(table)
    for sample, _, parts in samples:
        for part, _, length, _ in parts:
            for _, tag, *_ in analyses:
                line = next(lines)
                check((line["sample"], line["analysis"], int(line["length"])) == (sample, tag, length),
                      f"summary.tsv: {line} is not {sample} {part} {tag} of {length} positions")
                cells = page.tables[f"sample-{sample}-{tag}"][[p[0] for p in parts].index(part)]
                if (sample, part, tag) not in expected:
                    check(line["drawn"] == "no" and all(line[k] == "" for k in keys)
                          and cells[2][1].startswith("not drawn"),
                          f"{sample} {part} {tag}, under the least length, is not listed as not drawn: {line} {cells}")
                    continue
                with open(expected[(sample, part, tag)][3]["bedgraph"], encoding="utf-8") as handle:
                    track = numpy.array([[float(x) for x in l.split("\t")[1:]] for l in handle.read().splitlines()[1:]])
                widths = track[:, 1] - track[:, 0]
                order = numpy.argsort(track[:, 2], kind="stable")
                cumulative = numpy.cumsum(widths[order])
                want = {"no_data": 1 - widths.sum() / length,
                        "mean": float((track[:, 2] * widths).sum() / widths.sum()),
                        "p95": float(track[order, 2][numpy.searchsorted(cumulative, 0.95 * widths.sum())]),
                        "above_2": float(widths[track[:, 2] > 2].sum() / length)}
                if config["annotations"][sample]:
                    # Each base's track value, and whether a CDS covers it.
                    end = int(track[:, 1].max())
                    value = numpy.full(end, numpy.nan)
                    for a, b, v in track:
                        value[int(a):int(b)] = v
                    coding = numpy.zeros(end, bool)
                    with open(os.path.join(project, config["annotations"][sample]), encoding="utf-8") as handle:
                        for l in handle:
                            f = l.rstrip("\n").split("\t")
                            if len(f) > 4 and f[2] == "CDS" and f[0] == record_of(project, path_of[sample], options_of[part]):
                                coding[int(f[3]) - 1:int(f[4])] = True
                    known = ~numpy.isnan(value)
                    want["cds_mean"] = float(value[known & coding].mean()) if (known & coding).any() else None
                    want["other_mean"] = float(value[known & ~coding].mean()) if (known & ~coding).any() else None
                for n, key in enumerate(keys + (cds_keys if config["annotations"][sample] else [])):
                    check(line["drawn"] == "yes" and (line[key] == "" if want[key] is None else
                                                      math.isclose(float(line[key]), want[key], rel_tol=1e-9, abs_tol=1e-12)),
                          f"summary.tsv: {sample} {part} {tag} {key} is {line[key]}, not {want[key]}")
                    check(cells[2 + n][0] == line[key], f"the page's {key} of {sample} {part} {tag} is not summary.tsv's")
    check(next(lines, None) is None, "summary.tsv has lines for no record")
    print(f"summary.tsv and the page's tables hold the numbers of all {len(expected)} tracks")

    # Each thumbnail's track plot: a well-formed SVG, one point for each
    # track line, left to right, on a y scale.
    tracks = {urllib.parse.unquote(src) for src, _ in page.tracks}
    check(tracks == {p[:-len(".svg")] + ".track.svg" for p in pictures},
          f"the track plots {sorted(tracks)} are not those of the thumbnails")
    for plot in tracks:
        with open(os.path.join(results, plot[:-len(".track.svg")] + ".bedgraph"), encoding="utf-8") as handle:
            lines = len(handle.read().splitlines()) - 1
        root = ElementTree.parse(os.path.join(results, plot)).getroot()
        points = [tuple(map(float, p.split(","))) for p in root.find(f"{SVG}polyline").get("points").split()]
        check(len(points) == lines and all(a[0] < b[0] for a, b in zip(points, points[1:])),
              f"{plot}: {len(points)} points, not the track's {lines} from left to right")
        scale = [(float(t.text), float(t.get("y"))) for t in root.find(f"{SVG}g[@class='y-scale']").iter(f"{SVG}text")]
        check(len(scale) >= 2 and scale[0][0] == 0 and all(a[0] < b[0] and a[1] > b[1] for a, b in zip(scale, scale[1:])),
              f"{plot}: no y scale rising from 0: {scale}")
    sys.path.insert(0, os.path.join(HERE, "scripts"))
    import make_index
    fixture = ElementTree.fromstring(make_index.track_plot([(0, 10, 1.0), (10, 20, 3.0), (20, 30, 0.5)], 3, "t"))
    xs, ys = zip(*(map(float, p.split(",")) for p in fixture.find(f"{SVG}polyline").get("points").split()))
    dashed = float(fixture.find(f"{SVG}line").get("y1"))
    check(xs[0] < xs[1] < xs[2] and ys[1] < ys[0] == dashed < ys[2],
          f"the plot of the values 1, 3, 0.5 does not rise, then fall below the dashed 1: {xs} {ys} {dashed}")
    summary = make_index.summary([(0, 10, 1.0), (10, 20, 3.0), (30, 40, 0.5)], 50, [(5, 15)])
    check(summary == {"length": 50, "no_data": 0.4, "mean": 1.5, "p95": 3.0, "above_2": 0.2,
                      "cds_mean": 2.0, "other_mean": 1.25}, f"the numbers of a small track are not right: {summary}")
    print(f"all {len(tracks)} track plots hold their tracks' points on a y scale")

    # Nothing on the page or in its pictures comes from elsewhere: every
    # reference is relative or an inline data: URL.
    documents = [index] + [os.path.join(results, t) for t in tracks] + [os.path.join(results, p) for p in pictures]
    for document in documents:
        with open(document, encoding="utf-8") as handle:
            text = handle.read()
        for reference in re.findall(r'(?:src|href)\s*=\s*"([^"]*)"', text) + re.findall(r"url\(([^)]*)\)", text):
            scheme = urllib.parse.urlsplit(reference).scheme
            check(scheme in ("", "data") and not reference.startswith("//"),
                  f"{document} refers to {reference[:60]!r} elsewhere")
    print(f"the page, its {len(tracks)} track plots and {len(pictures)} figures refer to nothing elsewhere")

    # The page as a browser draws it, from disk with the network shut off.
    shot = os.path.join(results, "index.screenshot.png")
    width, height = 1100, 1600
    with tempfile.TemporaryDirectory() as profile:
        command = [CHROMIUM, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--host-resolver-rules=MAP * ~NOTFOUND", f"--user-data-dir={profile}",
                   f"--screenshot={shot}", f"--window-size={width},{height}"]
        # Chromium's sandbox will not start as root.
        command += ["--no-sandbox"] if os.geteuid() == 0 else []
        run = subprocess.run(command + ["file://" + index], capture_output=True, text=True, timeout=120)
    check(run.returncode == 0 and os.path.isfile(shot), f"chromium made no screenshot: {run.stderr[-2000:]}")
    size, pixels = png_pixels(shot)
    check(size == (width, height), f"{shot} is {size}, not {width} x {height}")
    # A page that drew no pictures is white and black; the spectrograms'
    # colours are a large part of what the window shows.
    colourful = sum(1 for r, g, b in pixels if max(r, g, b) - min(r, g, b) > 60)
    check(colourful > len(pixels) // 20, f"{shot}: only {colourful} of {len(pixels)} pixels have colour")
    print(f"chromium drew the page from disk: {shot} ({colourful * 100 // len(pixels)}% coloured pixels)")

    # The tables sort in the browser: a click on a heading sorts its rows
    # by that column, up; a second click, down. (Chromium's DOM after the
    # clicks, for the sample of most records.)
    sample, _, parts = max(samples, key=lambda s: len(s[2]))
    tag = analyses[-1][1]
    section = f"sample-{sample}-{tag}"
    with open(index, encoding="utf-8") as handle:
        text = handle.read()
    for column, clicks in ((1, 1), (1, 2), (3, 1)):
        clicked = os.path.join(results, ".sorted.html")
        with open(clicked, "w", encoding="utf-8") as handle:
            handle.write(text.replace("</body>", "<script>for (let i = 0; i < %d; ++i) document.getElementById(%r)"
                                      ".querySelectorAll('th')[%d].click();</script></body>" % (clicks, section, column)))
        with tempfile.TemporaryDirectory() as profile:
            command = [CHROMIUM, "--headless", "--disable-gpu", "--no-first-run", f"--user-data-dir={profile}",
                       "--host-resolver-rules=MAP * ~NOTFOUND", "--dump-dom"]
            command += ["--no-sandbox"] if os.geteuid() == 0 else []
            run = subprocess.run(command + ["file://" + clicked], capture_output=True, text=True, timeout=120)
        os.remove(clicked)
        sorted_page = Page()
        sorted_page.feed(run.stdout)
        values = [float(cells[column][0]) if cells[column][0] else math.nan for cells in sorted_page.tables[section]]
        known = [v for v in values if v == v]
        want = sorted(known, reverse=clicks == 2)
        check(run.returncode == 0 and len(values) == len(parts) and known == want and values[:len(known)] == known,
              f"{section}: {clicks} click(s) on column {column} give {values}, not sorted {'down' if clicks == 2 else 'up'}")
    print(f"the table of {sample} {tag} sorts in the browser by length up and down, and by its mean track")

    # Names are escaped: the page of a sample whose name holds markup.
    odd = 'a<i>&amp;"c\'%#?'
    settings = {"rows": 256, "columns": 1000, "bases_per_column": 100, "period": 3}
    analysis = [["ft_64", "ft", [["window", "64 bases"]], 64]]
    numbers = make_index.summary([(0, 100, 1.5)], 100)
    odd_page = make_index.render([[odd, "x<y>.fa", [[odd, odd, 100, ["ft_64"]]], {}, False, {}]], analysis, settings,
                                 {(odd, odd, "ft_64"): numbers})
    plain_page = make_index.render([["plain", "x.fa", [["plain", "plain", 100, ["ft_64"]]], {}, False, {}]], analysis,
                                   settings, {("plain", "plain", "ft_64"): numbers})
    parsed, plain = Page(), Page()
    parsed.feed(odd_page)
    plain.feed(plain_page)
    check(parsed.tags == plain.tags, "a name's markup changes the structure of the page")
    check(odd in "".join(parsed.text), "the escaped name does not read back as itself")
    check([urllib.parse.unquote(s) for s, _, _ in parsed.thumbnails] == [f"{odd}/{odd}_ft_64.svg"],
          f"the picture link of an odd name is wrong: {parsed.thumbnails}")
    print("names with markup and URL characters are escaped on the page")

    # Each output equals, byte for byte, that of the same command run
    # directly. The outputs record the command that made them, so it is run
    # as the workflow runs it: from a directory beside the project holding
    # the same files, with the same relative names.
    threads = str(config.get("threads", 1))
    buffer = str(config.get("buffer", 2147483647))
    common = ["--rows", str(rows), "--columns", str(columns), "--bases-per-column", str(per_column),
              "--buffer", buffer, "-t", threads]
    scatter = int(config.get("scatter_size", 50_000_000))
    mirror = tempfile.mkdtemp(prefix=".direct.", dir=os.path.dirname(project))
    try:
        for entry in os.listdir(project):
            if entry not in ("results", ".snakemake"):
                os.symlink(os.path.join(project, entry), os.path.join(mirror, entry))
        shared = config.get("limits") == "shared"
        for (sample, part, tag), (program, args, path, outputs, options, record, base, paint) in expected.items():
            exe = program_path(project, config, program)
            relative = {x: os.path.relpath(f, project) for x, f in outputs.items()}
            os.makedirs(os.path.join(mirror, "results", sample), exist_ok=True)
            track = ["--period", str(config["period"])]
            if record is None:
                made = {x: relative[x] for x in ("npz", "bedgraph")}
                picture = ["--no-image"] if shared else ["-o", relative["png"], *paint]
                command = [exe, path, *args, *options, *picture, "--matrix", made["npz"],
                           "--track", made["bedgraph"], *track, *common]
            else:
                # records: all, an --all-records run of its batch's job,
                # into a directory of its own.
                job, least, most = batch_job(config, samples, sample, base, record)
                into = f"results/{sample}/.all-records_{tag}.{job}"
                made = {"npz": f"{into}/m_{record}.npz", "bedgraph": f"{into}/{record}.bedgraph"}
                picture = ["--no-image"] if shared else ["-o", into + "/", "--format", "png", *paint]
                lengths = ["--min-length", str(least), "--max-length", str(most)]
                command = [exe, path, *args, "--all-records", *lengths, *picture, "--matrix", into + "/m.npz",
                           "--track", into + "/", *track, *common]
                os.makedirs(os.path.join(mirror, into), exist_ok=True)
            if not shared:
                made["png"] = f"{into}/{record}_{program}_{'_'.join(base)}.png" if record else relative["png"]
            # Painted from the matrix: the figure, and the picture on shared limits.
            painting = list(paint)
            if shared:
                with open(os.path.join(results, "limits", f"{tag}.txt"), encoding="utf-8") as handle:
                    painting.append(f"--limits={handle.read().strip()}")
            runs = [(command, made)]
            runs += [([exe, "--from-matrix", relative["npz"], "-o", relative[x], *painting], {x: relative[x]})
                     for x in (("png", "svg") if shared else ("svg",))]
            for run_of, files in runs:
                run = subprocess.run(run_of, cwd=mirror, capture_output=True, text=True)
                check(run.returncode == 0, f"direct run {run_of} failed: {run.stderr}")
                for x, name in files.items():
                    # The workflow gives an --all-records run's files its own names.
                    os.replace(os.path.join(mirror, name), os.path.join(mirror, relative[x]))
                    theirs = os.path.join(mirror, relative[x])
                    if (sample, part, tag) in gathered and x == "npz":
                        same = same_matrix_but_command(outputs[x], theirs)
                    elif (sample, part, tag) in gathered and x == "png" and not shared:
                        same = png_image(outputs[x]) == png_image(theirs)
                    else:
                        same = filecmp.cmp(outputs[x], theirs, shallow=False)
                    check(same, f"{outputs[x]} differs from the direct run {' '.join(run_of)}")
        for (sample, tag), name in genome_tracks.items():
            program, _, base, args, *_ = next(a for a in analyses if a[1] == tag)
            path = next(p for s, p, _ in samples if s == sample)
            relative = os.path.relpath(name, project)
            viewer = relative[:-len(".genome.bw")] + ".viewer"
            annotation = config["annotations"][sample]
            command = [program_path(project, config, program), path, *args, "--all-records",
                       "--min-length", str(least_length(config, base)), "--no-image", "--track", relative,
                       "--viewer", viewer + "/", *(["--annotation", annotation] if annotation else []),
                       "--period", str(config["period"]), *common]
            run = subprocess.run(command, cwd=mirror, capture_output=True, text=True)
            check(run.returncode == 0 and filecmp.cmp(name, os.path.join(mirror, relative), shallow=False),
                  f"{name} differs from the direct run {' '.join(command)}: {run.stderr}")
            # Every file of the viewer (but Snakemake's own mark of a directory it made).
            listing = lambda top: sorted(os.path.relpath(os.path.join(d, f), top) for d, _, fs in os.walk(top)
                                         for f in fs if f != ".snakemake_timestamp")
            theirs, ours = os.path.join(mirror, viewer), os.path.join(project, viewer)
            files = listing(theirs)
            check(files and files == listing(ours)
                  and all(filecmp.cmp(os.path.join(ours, f), os.path.join(theirs, f), shallow=False) for f in files),
                  f"{ours} differs from the viewer of the direct run {' '.join(command)}")
    finally:
        shutil.rmtree(mirror)
    print(f"all {len(expected) * 4} outputs ({len(gathered)} of them of records gathered from pieces) and "
          f"{len(genome_tracks)} viewers equal the direct runs byte for byte, "
          f"and so do the {len(genome_tracks)} genome-wide tracks, gathered from pieces where records are cut")

    # limits: shared, one scale for every picture of an analysis, that of
    # all its matrices together.
    if config.get("limits") == "shared":
        for program, tag, base, args, paint, scale, range_db, _ in analyses:
            with open(os.path.join(results, "limits", f"{tag}.txt"), encoding="utf-8") as handle:
                low, high = (float(x) for x in handle.read().strip().split(":"))
            values = numpy.concatenate([numpy.load(v[3]["npz"])["values"].ravel()
                                        for k, v in expected.items() if k[2] == tag])
            # Cells of no data (NaN) take no part in a scale.
            if scale == "linear":
                check((low, high) == (float(numpy.nanmin(values)), float(numpy.nanmax(values))),
                      f"{tag}: shared limits {low}:{high}, not the values' {numpy.nanmin(values)}:{numpy.nanmax(values)}")
            else:
                top = 10 * numpy.log10(float(numpy.nanmax(values)))
                span = high - low
                check(abs(high - top) < 1e-9 and (span == float(range_db) if range_db != "auto"
                                                  else span >= 10 and span == round(span)),
                      f"{tag}: shared limits {low}:{high} dB, not {range_db} dB below {top} dB")
        print(f"the shared limits of all {len(analyses)} analyses span all their matrices' values")

    # Samples of the same bases, however stored, draw the same.
    by_bases = {}
    for sample, path, parts in samples:
        if [p[0] for p in parts] == [sample]:
            by_bases.setdefault(bases(os.path.join(project, path)), []).append(sample)
    for group in (g for g in by_bases.values() if len(g) > 1):
        for program, tag, *_ in analyses:
            first = expected[(group[0], group[0], tag)][3]
            for other in group[1:]:
                theirs = expected[(other, other, tag)][3]
                check(numpy.array_equal(numpy.load(first["npz"])["values"], numpy.load(theirs["npz"])["values"],
                                        equal_nan=True)
                      and png_image(first["png"]) == png_image(theirs["png"]),
                      f"{group[0]} and {other} hold the same bases but their {tag} values or pixels differ")
        print(f"samples {', '.join(group)} hold the same bases and give identical values and pixels")

    # Rerunning: nothing, then only what a changed input affects. The page
    # rule writes the page and every track's plot.
    # On shared limits, a new matrix means new limits, and every picture and
    # figure is painted again.
    repainted = set()
    if config.get("limits") == "shared":
        repainted = {f"results/limits/{tag}.txt" for _, tag, *_ in analyses} | {
            os.path.relpath(v[3][x], project) for v in expected.values() for x in ("png", "svg")}
    page_outputs = {"results/index.html", "results/summary.tsv"} | {
        os.path.join("results", p[:-len(".svg")] + ".track.svg") for p in pictures}
    code, log = snakemake(project)
    check(code == 0 and "Nothing to be done" in log, f"a second run was not empty:\n{log}")
    print("a second run has nothing to do")
    # A new gzip stream of the same bases: the file changes, the sequence
    # does not (Snakemake ignores a mere touch of a file under 100 kB whose
    # content it has recorded).
    sample, path = next((s, p) for s, p, _ in samples if p.endswith(".gz"))
    before = {k: os.stat(v[3]["npz"]).st_mtime_ns for k, v in expected.items()}
    keep = tempfile.TemporaryDirectory()
    scratch_copies = keep.name
    for (s, part, tag), v in expected.items():
        if s == sample:
            shutil.copyfile(v[3]["png"], os.path.join(scratch_copies, f"{part}_{tag}.png"))
    with open(os.path.join(project, path), "rb") as handle:
        old_bytes = handle.read()
    with gzip.open(os.path.join(project, path), "rb") as handle:
        content = handle.read()
    with open(os.path.join(project, path), "wb") as raw:
        with gzip.GzipFile(fileobj=raw, mode="wb", mtime=int.from_bytes(old_bytes[4:8], "little") + 1) as handle:
            handle.write(content)
    code, log = snakemake(project, "--dry-run")
    check(code == 0, f"dry run failed:\n{log}")
    planned = planned_outputs(log)
    wanted = {os.path.relpath(f, project) for (s, *_), v in expected.items() if s == sample
              for f in v[3].values()} | page_outputs | repainted | {
                  os.path.relpath(name, project)[:-len(".genome.bw")] + x for (s, _), name in genome_tracks.items() if s == sample
                  for x in (".genome.bw", ".viewer")}
    check(planned == wanted, f"after rewriting {path}, planned {sorted(planned)}, not {sorted(wanted)}")
    code, log = snakemake(project)
    check(code == 0, f"the rerun failed:\n{log}")
    after = {k: os.stat(v[3]["npz"]).st_mtime_ns for k, v in expected.items()}
    check(all((after[k] != before[k]) == (k[0] == sample) for k in expected),
          f"the rerun after rewriting {path} analysed other samples again or not this one")
    code, log = snakemake(project)
    check(code == 0 and "Nothing to be done" in log, f"a run after the rerun was not empty:\n{log}")
    for (s, part, tag), v in expected.items():
        if s == sample:
            check(filecmp.cmp(v[3]["png"], os.path.join(scratch_copies, f"{part}_{tag}.png"), shallow=False),
                  f"{v[3]['png']} changed when only its file's compression did")
    keep.cleanup()
    print(f"after rewriting {path}, only {sample}'s analyses reran, then the painting "
          f"{'of every picture on the new shared limits ' if repainted else ''}and the page, drawing the same")

    # A batch of records in jobs of at most batch_records records: each job
    # draws the records of a range of lengths, the ranges apart, together
    # every record of the batch.
    code, log = snakemake(project, "--dry-run", "--forceall", "--config", "batch_records=1")
    jobs, rule = [], None
    for line in log.splitlines():
        rule = line[len("rule "):].rstrip(":") if line.startswith("rule ") else rule
        if rule and rule.startswith("all_records_") and line.strip().startswith("output: "):
            jobs.append(set(line.strip()[len("output: "):].split(", ")))
    for (sample, tag), files in batches.items():
        painted = (".svg", ".png") if config.get("limits") == "shared" else (".svg",)
        made = [{os.path.relpath(f, project) for f in outputs.values() if not f.endswith(painted)}
                for _, outputs in files]
        drawn = sorted(sorted(j) for j in jobs if any(f.startswith(f"results/{sample}/") and f"_{tag}." in f for f in j))
        check(code == 0 and drawn == sorted(sorted(m) for m in made),
              f"batch_records=1: the {sample} {tag} batch is not a job a record: {drawn}:\n{log}")
    print(f"batch_records=1 would draw each record of the {len(batches)} batches by a job of its own")

    # A changed setting reruns every job that uses it (dry run: nothing changes).
    code, log = snakemake(project, "--dry-run", "--config", "period=10.4")
    everything = {os.path.relpath(f, project) for v in expected.values() for f in v[3].values()} | {
        os.path.relpath(name, project)[:-len(".genome.bw")] + x for name in genome_tracks.values()
        for x in (".genome.bw", ".viewer")}
    check(code == 0 and planned_outputs(log) == everything | page_outputs | repainted,
          f"a new period did not plan every job:\n{log}")
    print(f"a new period would rerun every job, for all {len(expected) * 4} outputs, and the page")

    # limits: own paints each picture in its analysis job, with the
    # analysis's painting options, and each figure from its matrix alone.
    other = "own" if config.get("limits") == "shared" else "shared"
    code, log = snakemake(project, "--dry-run", "--printshellcmds", "--forceall", "--config", f"limits={other}")
    commands = [l.strip() for l in log.splitlines() if "_spectrogram " in l and "results/" in l]
    painted = "rule paint:" in log
    check(code == 0 and (("rule limits:" in log) == (other == "shared")) and (painted == (other == "shared")),
          f"limits: {other} does not plan {'the' if other == 'shared' else 'no'} shared limits and painting:\n{log}")
    for program, tag, base, args, paint, *_ in analyses:
        runs = [c for c in commands if f"_{tag}." in c and "--from-matrix" not in c and "--all-records" not in c]
        want = "--no-image" if other == "shared" else " ".join(["-o", ""])
        check(runs and all(want in c and (other == "shared" or " ".join(paint) in c) for c in runs),
              f"limits: {other}: the {tag} analysis runs are not {want!r} {paint}: {runs[:2]}")
    print(f"limits: {other} would paint {'from the matrices on shared limits' if other == 'shared' else 'each picture in its analysis job'}")

    # A faulty project stops before anything runs, saying what is wrong,
    # even where an earlier run's page exists.
    with tempfile.TemporaryDirectory() as scratch:
        first = os.path.join(project, samples[0][1])
        # Records and regions that cannot be drawn, or not under names of their own.
        clash = os.path.join(scratch, "clash.fa")
        with open(clash, "w", encoding="utf-8") as handle:
            handle.write(">a|b\n" + "ACGT" * 10 + "\n>a_b\n" + "ACGT" * 10 + "\n")
        control = os.path.join(scratch, "control.fa")
        with open(control, "w", encoding="utf-8") as handle:
            handle.write(">a\x1bb\nACGT\n")
        region_files = {"bad.txt": "chr1:10-\n", "backwards.txt": "a_b:20-10\n",
                        "lost.txt": "nowhere:1-10\n", "same.txt": "a_b:11-20\na_b\t10\t20\n",
                        "past.txt": "a_b:1-40\na_b:41-50\n", "latin1.txt": "a_b:1-10 caf\xe9\n"}
        for name, text in region_files.items():
            with open(os.path.join(scratch, name), "w", encoding="latin-1") as handle:
                handle.write(text)
        # Files whose names a sheet may not give: the jobs could not be
        # handed them safely.
        unsafe = {}
        for kind, name in (("quote", "it's.fa"), ("backslash", "back\\slash.fa"), ("escape", "esc\x1b.fa")):
            unsafe[kind] = os.path.join(scratch, name)
            shutil.copyfile(clash, unsafe[kind])
        # Sample names that are not letters, digits, '.', '-' and '_'.
        named = {f"name{i}.tsv": ("sample\tpath\n", [f"{n}\t{first}"], "cannot be a sample name")
                 for i, n in enumerate(["a'$(id>injected)'", "a`id>injected`", "a;id>injected", "a b",
                                        '"a"', "-a", "a$HOME", ".a", "a/b"])}
        region = lambda name: ("sample\tpath\tregions\n", [f"a\t{clash}\t{os.path.join(scratch, name)}"])
        sheets = {
            "clash.tsv": ("sample\tpath\trecords\n", [f"a\t{clash}\tall"], "would both be named 'a_b'"),
            "unlisted.tsv": ("sample\tpath\trecords\n", [f"a\t{clash}\ta_b,chr9"], "holds no record 'chr9'"),
            "bad_region.tsv": (*region("bad.txt"), "is neither NAME:START-END nor a BED line"),
            "backwards.tsv": (*region("backwards.txt"), "not a region of at least one position"),
            "lost_region.tsv": (*region("lost.txt"), "holds no record 'nowhere'"),
            "same_region.tsv": (*region("same.txt"), "would both be named 'a_a_b_11-20'"),
            "no_regions.tsv": ("sample\tpath\tregions\n", [f"a\t{clash}\t/nonexistent.bed"], "no regions file"),
            "missing.tsv": ("sample\tpath\n", ["lost\t/nonexistent/lost.fa"], "no file"),
            **named,
            # A quoted cell is not read across lines: a line is a row.
            "newline.tsv": ("sample\tpath\n", [f'"a\nb"\t{first}'], "cannot be a sample name"),
            "path_newline.tsv": ("sample\tpath\n", [f'a\t"{clash}\n"'], "no file"),
            "quote_path.tsv": ("sample\tpath\n", [f"a\t{unsafe['quote']}"], "holds \"'\""),
            "backslash_path.tsv": ("sample\tpath\n", [f"a\t{unsafe['backslash']}"], "holds '\\\\'"),
            "escape_path.tsv": ("sample\tpath\n", [f"a\t{unsafe['escape']}"], "holds '\\x1b'"),
            "control_record.tsv": ("sample\tpath\trecords\n", [f"a\t{control}\tall"], "holds a control character"),
            "past_end.tsv": (*region("past.txt"), "line 2: the region a_b:41-50 starts past the end of 'a_b'"),
            "latin1_region.tsv": (*region("latin1.txt"), "is not UTF-8 text: line 1 holds the byte 0xe9"),
            "latin1.tsv": ("sample\tpath\n", [f"a\t{first}", "caf\xe9\tx.fa"], "is not UTF-8 text: line 3"),
            "twice.tsv": ("sample\tpath\n", [f"a\t{first}", f"a\t{first}"], "appears twice"),
            "header.tsv": ("name\tfile\n", [f"a\t{first}"], "header row"),
        }
        cases = []
        for name, (header, lines, message) in sheets.items():
            sheet = os.path.join(scratch, name)
            with open(sheet, "w", encoding="latin-1") as handle:
                handle.write(header + "".join(f"{l}\n" for l in lines))
            cases.append(([f"samples={sheet}"], message))
        cases += [
            (["analyses=[{program: ar, window: 128}]"], "order of an ar analysis"),
            (["analyses=[{program: ar, window: 128, order: 4, taper: hann}]"], "takes no taper"),
            (["analyses=[{program: ft, window: 128, range: 30}]"], "range is the log scale's"),
            (["analyses=[{program: ft, window: 128, colours: pink}]"], "colours must be one of"),
            (["analyses=[{program: ft, window: 128, step: 0}]"], "step must be"),
            (["analyses=[{program: ft, window: 128}, {program: ft, window: 128, step: 64}]"], "listed twice"),
            (["limits=some"], "limits must be own or shared"),
            (["analyses=[{program: ft, window: 128, order: 3}]"], "takes no order"),
            (["analyses=[{program: xx, window: 128}]"], "program: ft or program: ar"),
            (["rows=256.5"], "rows must be"),
            (["period=1"], "period must be"),
            (["bin_dir=/nonexistent"], "holds no executable"),
        ]
        for overrides, message in cases:
            code, log = snakemake(project, "--dry-run", "--config", *overrides)
            check(code != 0 and message in log and "Nothing to be done" not in log,
                  f"--config {overrides} was not refused with {message!r}:\n{log}")
    print(f"{len(cases)} faulty projects refused, each with its reason")
    check_no_data(project, config)
    check(not injected(project), f"a name's shell syntax was run: {injected(project)}")
    print(f"workflow outputs: all {checks} checks passed")


if __name__ == "__main__":
    main()
