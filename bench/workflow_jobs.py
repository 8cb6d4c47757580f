#!/usr/bin/python3
"""The jobs of finished workflow runs, measured, and their outputs compared.

    workflow_jobs.py report OUT_DIR NAME=PROJECT[:JOBCOMP] ...
    workflow_jobs.py compare LOCAL_PROJECT CLUSTER_PROJECT
    workflow_jobs.py whole PROJECT

Each PROJECT is a project directory the workflow ran in, holding
  snakemake.log  what Snakemake printed (not --quiet): its job stats and,
                 for every job, its rule, outputs, log and times;
  runs.txt       a line for every program run, written by the bench's
                 wrappers through GNU time: SLURM job id (or -), wall s,
                 user s, system s, peak resident KiB, exit status, command;
  run.txt        the whole run's wall seconds and load averages;
  results/benchmarks/  Snakemake's benchmark files, where the rules name them.
report writes OUT_DIR/NAME.jobs.tsv (every job) and prints a table by rule
for each run; JOBCOMP, a cluster's job completion record, gives each SLURM
job's time on the node.
compare checks that two runs of one project made the same files: every file
under results/ but the logs, byte for byte.
whole checks that each record of at least scatter_size positions drawn by
the project equals, matrix arrays and bedGraph bytes, one run of the program
over the whole record, and each genome bigWig one --all-records run's.
compare and whole exit 1 at any difference (a bigWig equal only in what it
holds is one, and said to be).
"""
import collections
import datetime
import filecmp
import os
import re
import subprocess
import sys
import tempfile

import yaml

PROGRAMS = {"ft": "ft_spectrogram", "ar": "ar_spectrogram"}

STAMP = re.compile(r"^\[(\w{3} \w{3} +\d+ \d\d:\d\d:\d\d \d{4})\]$")
# Where a job's own files are, not what it made.
NOT_OUTPUTS = ("logs", "slurm", "benchmarks", ".records")


def when(text):
    return datetime.datetime.strptime(" ".join(text.split()), "%a %b %d %H:%M:%S %Y")


def parse_log(path):
    """The jobs Snakemake started, by its job id: rule, outputs, log,
    benchmark, threads, external (SLURM) id, start and finish; and the
    job stats table's counts by rule."""
    jobs, planned, stamp, current, restarts = {}, {}, None, None, 0
    with open(path, encoding="utf-8", errors="replace") as handle:
        lines = handle.read().splitlines()
    in_stats = False
    for line in lines:
        text = line.strip()
        if text == "Job stats:":
            in_stats = not planned
            continue
        if in_stats:
            fields = text.split()
            if not fields:
                if planned:
                    in_stats = False
                continue
            if fields[0] == "total" or fields[0].startswith("---") or fields[0] == "job":
                continue
            if len(fields) >= 2 and fields[1].isdigit():
                planned[fields[0]] = int(fields[1])
            continue
        match = STAMP.match(text)
        if match:
            stamp = when(match.group(1))
            continue
        match = re.match(r"^(local)?(rule|checkpoint) (\S+):$", text)
        if match:
            current = {"rule": match.group(3), "start": stamp, "outputs": [], "log": None,
                       "benchmark": None, "threads": 1, "external": None, "end": None}
            continue
        if current is not None:
            key, _, value = text.partition(": ")
            if key == "output":
                current["outputs"] = value.split(", ")
            elif key == "log":
                current["log"] = value.split(" (")[0]
            elif key == "benchmark":
                current["benchmark"] = value
            elif key == "threads":
                current["threads"] = int(value)
            elif key == "jobid":
                # A restarted job shows again under the same id.
                if value in jobs:
                    restarts += 1
                jobs[value] = current
            elif not text:
                current = None
        match = re.match(r"^Submitted job (\d+) with external jobid '([^';]+)", text)
        if match and match.group(1) in jobs:
            jobs[match.group(1)]["external"] = match.group(2)
        match = re.match(r"^Finished job (\d+)\.$", text)
        if match and match.group(1) in jobs:
            jobs[match.group(1)]["end"] = stamp
    return jobs, planned, restarts


def parse_runs(path):
    """The program runs: (SLURM id or -, wall, user, system, peak KiB, exit,
    command words)."""
    runs = []
    if not os.path.exists(path):
        return runs
    with open(path, encoding="utf-8", errors="replace") as handle:
        for line in handle:
            fields = line.split()
            if len(fields) < 7 or not re.fullmatch(r"[0-9.]+", fields[1]):
                continue  # GNU time's "Command terminated by signal" lines
            runs.append((fields[0], float(fields[1]), float(fields[2]), float(fields[3]),
                         int(fields[4]), int(fields[5]), fields[6:]))
    return runs


def job_of_run(jobs, by_path, command):
    """The job a program run belongs to: the one one of the files it writes
    is an output or the log of (what follows --from-matrix and --from-track
    it reads, the outputs of earlier jobs); an --all-records batch by its
    scratch directory, results/SAMPLE/.all-records_TAG/, which only its log
    names."""
    reading = False
    for word in command:
        if word.startswith("-"):
            reading = word in ("--from-matrix", "--from-track")
            continue
        if reading:
            continue
        path = word.rstrip("/")
        if path in by_path:
            return by_path[path]
        match = re.match(r"^results/([^/]+)/\.all-records_([^/]+)", path)
        if match:
            log = f"results/logs/{match.group(1)}/{match.group(1)}_all-records_{match.group(2)}.log"
            if log in by_path:
                return by_path[log]
    return None


def read_benchmark(path):
    """Snakemake's benchmark file: {column: value} of its last line."""
    try:
        with open(path) as handle:
            rows = [line.rstrip("\n").split("\t") for line in handle if line.strip()]
    except OSError:
        return None
    return dict(zip(rows[0], rows[-1])) if len(rows) > 1 else None


def read_jobcomp(path, project):
    """{SLURM id: seconds on the node} of the completion record's jobs run
    from project."""
    seconds = {}
    if not path or not os.path.exists(path):
        return seconds
    with open(path) as handle:
        for line in handle:
            fields = dict(f.split("=", 1) for f in line.split() if "=" in f)
            if fields.get("WorkDir") != project or "StartTime" not in fields:
                continue
            try:
                start = datetime.datetime.fromisoformat(fields["StartTime"])
                end = datetime.datetime.fromisoformat(fields["EndTime"])
            except ValueError:
                continue
            seconds[fields["JobId"]] = ((end - start).total_seconds(), fields.get("JobState"))
    return seconds


def measured(project, jobcomp=None):
    """Every job of the project's run with what was measured of it."""
    project = os.path.abspath(project)
    jobs, planned, restarts = parse_log(os.path.join(project, "snakemake.log"))
    by_path = {}
    for number, job in jobs.items():
        for path in job["outputs"] + ([job["log"]] if job["log"] else []):
            by_path[path.rstrip("/")] = number
    by_external = {job["external"]: number for number, job in jobs.items() if job["external"]}
    totals = collections.defaultdict(lambda: [0, 0.0, 0.0, 0])  # runs, wall, cpu, peak KiB
    unplaced = 0
    for slurm_id, wall, user, system, peak, status, command in parse_runs(os.path.join(project, "runs.txt")):
        number = by_external.get(slurm_id) if slurm_id != "-" else None
        number = number or job_of_run(jobs, by_path, command)
        if number is None:
            unplaced += 1
            continue
        total = totals[number]
        total[0] += 1
        total[1] += wall
        total[2] += user + system
        total[3] = max(total[3], peak)
    on_node = read_jobcomp(jobcomp, project)
    rows = []
    for number, job in sorted(jobs.items(), key=lambda item: int(item[0])):
        runs, wall, cpu, peak = totals.get(number, [0, 0.0, 0.0, 0])
        bench = read_benchmark(os.path.join(project, job["benchmark"])) if job["benchmark"] else None
        node = on_node.get(job["external"], (None, None))
        rows.append({
            "job": int(number), "rule": job["rule"], "first_output": job["outputs"][0] if job["outputs"] else "",
            "threads": job["threads"], "slurm_id": job["external"] or "",
            "wall_s": (job["end"] - job["start"]).total_seconds() if job["end"] and job["start"] else None,
            "node_s": node[0], "program_runs": runs, "program_wall_s": wall, "program_cpu_s": cpu,
            "program_peak_mib": peak / 1024 if runs else None,
            "bench_s": float(bench["s"]) if bench else None,
            "bench_cpu_s": float(bench["cpu_time"]) if bench and bench.get("cpu_time", "NA") != "NA" else None,
            "bench_max_rss_mib": float(bench["max_rss"]) if bench and bench.get("max_rss", "NA") != "NA" else None,
        })
    return rows, planned, restarts, unplaced


COLUMNS = ["job", "rule", "first_output", "threads", "slurm_id", "wall_s", "node_s", "program_runs",
           "program_wall_s", "program_cpu_s", "program_peak_mib", "bench_s", "bench_cpu_s", "bench_max_rss_mib"]


def cell(value):
    if value is None:
        return ""
    return f"{value:.2f}" if isinstance(value, float) else str(value)


def short_rule(rule):
    # The batch rules are numbered by sample and analysis.
    return re.sub(r"_\d+_\d+$", "_N_M", rule)


def report(out_dir, runs):
    os.makedirs(out_dir, exist_ok=True)
    for given in runs:
        name, _, rest = given.partition("=")
        project, _, jobcomp = rest.partition(":")
        rows, planned, restarts, unplaced = measured(project, jobcomp or None)
        with open(os.path.join(out_dir, f"{name}.jobs.tsv"), "w") as handle:
            handle.write("\t".join(COLUMNS) + "\n")
            for row in rows:
                handle.write("\t".join(cell(row[c]) for c in COLUMNS) + "\n")
        with open(os.path.join(project, "run.txt")) as handle:
            run = dict(line.rstrip("\n").split("\t", 1) for line in handle if "\t" in line)
        finished = sum(1 for r in rows if r["wall_s"] is not None)
        print(f"\n{name}: {run.get('wall_s')} s wall for {finished} jobs "
              f"(planned {sum(planned.values())}; {restarts} restarted; load average "
              f"{run.get('load_before')} before, {run.get('load_after')} after; "
              f"{unplaced} program runs matched no job)")
        bench = any(r["bench_s"] is not None for r in rows)
        node = any(r["node_s"] is not None for r in rows)
        head = ["rule", "jobs", "threads", "wall s (max)"]
        head += ["on node s (max)"] if node else []
        head += ["program CPU s (sum)", "program CPU s (max)", "program peak MiB (max)"]
        head += ["benchmark s (max)", "benchmark CPU s (sum)", "benchmark max_rss MiB (max)"] if bench else []
        print("| " + " | ".join(head) + " |")
        print("|" + "---|" * len(head))
        groups = collections.OrderedDict()
        for row in rows:
            groups.setdefault(short_rule(row["rule"]), []).append(row)

        def most(values):
            values = [v for v in values if v is not None]
            return max(values) if values else None

        def total(values):
            values = [v for v in values if v is not None]
            return sum(values) if values else None

        for rule, group in groups.items():
            threads = sorted({r["threads"] for r in group})
            line = [rule, str(len(group)), "/".join(map(str, threads)), cell(most(r["wall_s"] for r in group))]
            line += [cell(most(r["node_s"] for r in group))] if node else []
            line += [cell(total(r["program_cpu_s"] for r in group if r["program_runs"])),
                     cell(most(r["program_cpu_s"] for r in group if r["program_runs"])),
                     cell(most(r["program_peak_mib"] for r in group))]
            if bench:
                line += [cell(most(r["bench_s"] for r in group)), cell(total(r["bench_cpu_s"] for r in group)),
                         cell(most(r["bench_max_rss_mib"] for r in group))]
            print("| " + " | ".join(line) + " |")
        heaviest = sorted((r for r in rows if r["program_runs"]), key=lambda r: -r["program_cpu_s"])[:5]
        print("heaviest jobs (program CPU s, peak MiB, wall s in Snakemake's log"
              f"{', on the node' if node else ''}):")
        for r in heaviest:
            print(f"  {r['rule']} {r['first_output']}: {r['program_cpu_s']:.1f} CPU s, "
                  f"{r['program_peak_mib']:.1f} MiB, {cell(r['wall_s'])} s{', ' + cell(r['node_s']) + ' s' if node else ''}")


def same_bigwig(first, second):
    """Whether two bigWig files hold the same records, intervals and zoom
    summaries: said of files whose bytes differ, to tell a difference of
    encoding from one of content."""
    import pyBigWig
    a, b = pyBigWig.open(first), pyBigWig.open(second)
    try:
        if a is None or b is None or a.chroms() != b.chroms():
            return False
        for chrom, length in a.chroms().items():
            if a.intervals(chrom) != b.intervals(chrom):
                return False
            for kind in ("mean", "min", "max", "coverage"):
                for bins in (1, 7, max(1, length // 5000)):
                    if a.stats(chrom, type=kind, nBins=bins) != b.stats(chrom, type=kind, nBins=bins):
                        return False
        return True
    finally:
        for track in (a, b):
            if track is not None:
                track.close()


def same_files(first, second):
    """"bytes", "content" (bigWigs that hold the same but differ in bytes)
    or None."""
    if filecmp.cmp(first, second, shallow=False):
        return "bytes"
    if first.endswith(".bw") and same_bigwig(first, second):
        return "content"
    return None


def outputs(project):
    base = os.path.join(project, "results")
    found = set()
    for root, dirs, files in os.walk(base):
        if root == base:
            dirs[:] = [d for d in dirs if d not in NOT_OUTPUTS]
        for name in files:
            found.add(os.path.relpath(os.path.join(root, name), base))
    return found


def compare(first, second):
    a, b = outputs(first), outputs(second)
    problems = [f"only in {first}: {p}" for p in sorted(a - b)] + [f"only in {second}: {p}" for p in sorted(b - a)]
    same = collections.Counter()
    for path in sorted(a & b):
        found = same_files(os.path.join(first, "results", path), os.path.join(second, "results", path))
        same[found] += 1
        if found != "bytes":
            problems.append(f"differs{' in bytes, not in what it holds' if found else ''}: {path}")
    for problem in problems[:20]:
        print(problem, file=sys.stderr)
    print(f"{len(a & b)} files in both runs: {same['bytes']} equal byte for byte, {same['content']} bigWigs "
          f"equal in what they hold but not in bytes, {len(problems)} differences")
    return not problems and bool(a)


def program_options(analysis):
    """The options the workflow gives the program for what an analysis
    computes, its defaults spelled out as the workflow spells them."""
    window = int(analysis["window"])
    words = [str(window)] + ([str(analysis["order"])] if analysis["program"] == "ar" else [])
    words += ["--summary", str(analysis.get("summary", "mean")), "--step", str(analysis.get("step", window // 2))]
    if analysis["program"] == "ft":
        words += ["--taper", str(analysis.get("taper", "raised-cosine"))]
    return words


def tag_of(analysis):
    # Enough of the workflow's tag for the analyses the bench configures.
    window = int(analysis["window"])
    return f"ft_{window}" if analysis["program"] == "ft" else f"ar_{window}_{analysis['order']}"


def whole(project):
    import numpy
    project = os.path.abspath(project)
    with open(os.path.join(project, "config.yaml")) as handle:
        config = yaml.safe_load(handle)
    scatter = int(config.get("scatter_size", 50_000_000))
    common = ["--period", str(config["period"]), "--rows", str(config["rows"]), "--columns", str(config["columns"]),
              "--bases-per-column", str(config.get("bases_per_column", 100)), "-t", str(os.cpu_count())]
    with open(os.path.join(project, config["samples"])) as handle:
        sheet = [line.rstrip("\n").split("\t") for line in handle][1:]
    failures = checked = 0
    with tempfile.TemporaryDirectory() as scratch:
        for sample, fasta, *_ in sheet:
            with open(fasta + ".fai") as handle:
                records = [(f[0], int(f[1])) for f in (line.split("\t") for line in handle)]
            for analysis in config["analyses"]:
                program = os.path.join(config["bin_dir"], PROGRAMS[analysis["program"]])
                tag = tag_of(analysis)
                for name, length in records:
                    if length < scatter:
                        continue
                    made = os.path.join(project, "results", sample, f"{sample}_{name}_{tag}")
                    mine = os.path.join(scratch, f"{sample}_{name}_{tag}")
                    subprocess.run([program, fasta, *program_options(analysis), f"--record={name}", "--no-image",
                                    "--matrix", mine + ".npz", "--track", mine + ".bedgraph", *common],
                                   check=True, stdout=subprocess.DEVNULL, env=dict(os.environ, BENCH_RUNS="/dev/null"))
                    with numpy.load(made + ".npz") as x, numpy.load(mine + ".npz") as y:
                        # Bit for bit: no-data columns are NaN.
                        arrays = all(x[k].dtype == y[k].dtype and x[k].shape == y[k].shape
                                     and x[k].tobytes() == y[k].tobytes()
                                     for k in ("values", "frequency", "start", "end"))
                    track = filecmp.cmp(made + ".bedgraph", mine + ".bedgraph", shallow=False)
                    checked += 1
                    if not (arrays and track):
                        failures += 1
                        print(f"{sample} {name} {tag}: {'' if arrays else 'matrix '}{'' if track else 'bedGraph '}"
                              "differs from one run over the whole record", file=sys.stderr)
                    os.remove(mine + ".npz")
                genome = os.path.join(project, "results", sample, f"{sample}_{tag}.genome.bw")
                mine = os.path.join(scratch, "genome.bw")
                subprocess.run([program, fasta, *program_options(analysis), "--all-records", "--min-length",
                                str(config.get("min_length", analysis["window"])), "--no-image", "--track", mine,
                                *common], check=True, stdout=subprocess.DEVNULL,
                               env=dict(os.environ, BENCH_RUNS="/dev/null"))
                checked += 1
                found = same_files(genome, mine)
                if found != "bytes":
                    failures += 1
                    print(f"{sample} {tag}: the genome bigWig differs from one --all-records run's"
                          f"{' in bytes, not in what it holds' if found else ''}", file=sys.stderr)
                os.remove(mine)
    print(f"{project}: {checked} records and genome tracks against one run over the whole: {failures} differ")
    return failures == 0 and checked > 0


if __name__ == "__main__":
    command, *rest = sys.argv[1:] or [""]
    if command == "report" and len(rest) >= 2:
        report(rest[0], rest[1:])
    elif command == "compare" and len(rest) == 2:
        sys.exit(0 if compare(*rest) else 1)
    elif command == "whole" and len(rest) == 1:
        sys.exit(0 if whole(rest[0]) else 1)
    else:
        sys.exit(__doc__.strip())
