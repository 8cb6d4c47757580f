"""Runs one of the programs for a workflow job, with no shell between: the
job's params.argv is the command line, one argument each, so no character of
a name or path is ever read as shell syntax.

Run by the workflow's rules through Snakemake's script directive:
  params.argv     the command, or
  params.paint_each  [program, painting options...]: each output painted
                  from the matrix beside it of its own name (.npz), one
                  after another (the figures of many records, as one
                  cluster job);
  input.limits    (optional) the shared limits, LOW:HIGH, or "none" where no
                  matrix of the analysis holds a value: then the picture is
                  painted on its own, all no data;
  params.scratch  (optional) a directory made afresh for the run, removed
                  after it;
  params.renames  (optional) [before, after, {extension: made}]: each
                  output, before + RECORD + after + "." + extension, is the
                  file made.format(RECORD) the run wrote into params.scratch;
  params.sizes    (optional) [path, [[name, length], ...]] pairs: files of
                  record names and lengths, a record a line (NAME<tab>LENGTH),
                  written before the run;
  params.tracks   (optional) [pieces, whole]: the bedGraph tracks of the
                  pieces of a record, in order, written one after the other
                  as whole, each piece's track line but the first's left out.
What the program prints goes to the job's log. A failed run leaves none of
the job's outputs.
"""

import os
import shutil
import subprocess
import sys


def command(argv, limits_file):
    argv = [str(a) for a in argv]
    if limits_file:
        with open(limits_file, encoding="utf-8") as handle:
            limits = handle.read().strip()
        if limits != "none":
            argv.append(f"--limits={limits}")
    return argv


def write_sizes(path, records):
    # Names as the sheet's reading took them, byte for byte.
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w", encoding="latin-1", newline="\n") as handle:
        handle.write("".join(f"{name}\t{length}\n" for name, length in records))


def join_tracks(pieces, whole):
    with open(whole, "wb") as out:
        for number, piece in enumerate(pieces):
            with open(piece, "rb") as handle:
                first = handle.readline()
                if number == 0 or not first.startswith(b"track "):
                    out.write(first)
                shutil.copyfileobj(handle, out)


def renamed(outputs, scratch, before, after, made):
    """[made, wanted] of each output named before + RECORD + after + extension."""
    moves = []
    for wanted in outputs:
        stem, extension = wanted.rsplit(".", 1)
        if not (stem.startswith(before) and stem.endswith(after)):
            sys.exit(f"{wanted} is not named {before}RECORD{after}.{extension}")
        moves.append([os.path.join(scratch, made[extension].format(stem[len(before):len(stem) - len(after)])), wanted])
    return moves


def painted_each(outputs, program, *paint):
    return [[program, "--from-matrix", output.rsplit(".", 1)[0] + ".npz", "-o", output, *paint] for output in outputs]


def run(commands, log, scratch=None, moves=(), sizes=(), tracks=None):
    if scratch:
        shutil.rmtree(scratch, ignore_errors=True)
        os.makedirs(scratch)
    for path, records in sizes:
        write_sizes(path, records)
    with open(log, "w", encoding="utf-8") as handle:
        for argv in commands:
            handle.flush()
            status = subprocess.run(argv, stdout=handle, stderr=subprocess.STDOUT).returncode
            if status != 0:
                sys.exit(f"{argv[0]} failed with status {status}; see {log}")
    for made, wanted in moves:
        os.replace(made, wanted)
    if tracks:
        join_tracks(*tracks)
    if scratch:
        shutil.rmtree(scratch)


if "snakemake" in globals():
    job = snakemake  # noqa: F821 (set by Snakemake's script directive)
    limits = job.input.get("limits") or []
    limits = [limits] if isinstance(limits, str) else list(limits)
    if job.params.get("paint_each"):
        commands = painted_each(list(job.output), *job.params.paint_each)
    else:
        commands = [job.params.argv]
    renames = job.params.get("renames")
    moves = renamed(list(job.output), job.params.scratch, *renames) if renames else ()
    run([command(argv, limits[0] if limits else None) for argv in commands],
        job.log[0], job.params.get("scratch"), moves, job.params.get("sizes") or (), job.params.get("tracks"))
