#!/usr/bin/env bash
# Runs a finished project again through the SLURM profile on a real cluster
# (the one SLURM_CONF names, e.g. workflow/cluster/start.sh's) and checks that
#   - status.sh turns every SLURM job state, and a job the controller has
#     forgotten, into Snakemake's three answers (on stand-ins for sacct and
#     scontrol, which can show states a healthy cluster rarely does);
#   - every job of the run is a real SLURM job, submitted with the job's
#     threads, memory and time: its results/slurm/*.out log and the cluster's
#     job completion record show it, and its outputs equal, byte for byte,
#     those of the local run in PROJECT;
#   - a job SLURM kills mid-run (scancel) is reported failed and run again,
#     as the profile's restart-times asks;
#   - once the controller has forgotten the finished jobs, status.sh still
#     answers success for them and failed for the killed one;
#   - a second run submits nothing.
# Fails, saying why, when no cluster answers.
#   SLURM_CONF=/tmp/dnaspec-slurm/slurm.conf workflow/check_slurm_profile.sh PROJECT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$1" && pwd)
status="$here/profiles/slurm/status.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# status.sh on stand-ins: FAKE_SACCT is what sacct prints; FAKE_SCONTROL is
# the job's state, "forgotten" (Invalid job id) or "down" (no answer);
# FAKE_JOBCOMP the completion record's file.
fake="$scratch/fake"
mkdir -p "$fake"
cat >"$fake/sacct" <<'EOF'
#!/usr/bin/env bash
[ -n "${FAKE_SACCT:-}" ] && echo "$FAKE_SACCT"
exit 0
EOF
cat >"$fake/scontrol" <<'EOF'
#!/usr/bin/env bash
case "$1 $2" in
    "show config")
        printf 'JobCompLoc              = %s\nJobCompType             = jobcomp/filetxt\n' "$FAKE_JOBCOMP" ;;
    "show job")
        case "$FAKE_SCONTROL" in
            forgotten) echo "slurm_load_jobs error: Invalid job id specified" >&2; exit 1 ;;
            down) echo "slurm_load_jobs error: Unable to contact slurm controller (connect failure)" >&2; exit 1 ;;
            *) printf 'JobId=%s JobName=x\n   JobState=%s Reason=None Dependency=(null)\n' "$3" "$FAKE_SCONTROL" ;;
        esac ;;
esac
EOF
chmod +x "$fake"/*
record="$scratch/jobcomp.txt"
for id_state in 41=FAILED 42=RUNNING 42=COMPLETED 43=TIMEOUT; do
    echo "JobId=${id_state%=*} UserId=root(0) GroupId=root(0) Name=x JobState=${id_state#*=} Partition=main ExitCode=0:0"
done >"$record"
# id|sacct|scontrol|answer; id 42's last record is COMPLETED.
for case in "7|COMPLETED||success" "7|RUNNING||running" "7|PENDING||running" "7|REQUEUED||running" \
            "7|FAILED||failed" "7|TIMEOUT||failed" "7|OUT_OF_MEMORY||failed" "7|NODE_FAIL||failed" \
            "7|CANCELLED by 1000||failed" "7||RUNNING|running" "7||COMPLETING|running" \
            "7||COMPLETED|success" "7||CANCELLED|failed" "42||forgotten|success" \
            "41||forgotten|failed" "43||forgotten|failed" "99||forgotten|failed" "7||down|running"; do
    IFS='|' read -r id sacct scontrol want <<<"$case"
    got=$(FAKE_SACCT=$sacct FAKE_SCONTROL=$scontrol FAKE_JOBCOMP=$record PATH="$fake:$PATH" \
          "$status" "$id;cluster" 2>/dev/null)
    [ "$got" = "$want" ] || fail "status.sh says '$got' for job $id (sacct '$sacct', scontrol '$scontrol'), not $want"
done
echo "status.sh answers success, running and failed as SLURM's states and completion record mean"

# The profile's Snakemake 8 form, config.v8+.yaml: the SLURM executor in
# place of the cluster command, the same jobs, resources and retries as
# config.yaml, and only settings the installed Snakemake names as options
# (executor aside, which Snakemake 7 does not have). Snakemake 7 reads
# config.yaml alone: the run below goes through it with both files there.
/usr/bin/python3 - "$here/profiles/slurm" <<'EOF' || fail "config.v8+.yaml does not match config.yaml"
import re, subprocess, sys, yaml
profile = sys.argv[1]
with open(profile + "/config.yaml", encoding="utf-8") as handle:
    v7 = yaml.safe_load(handle)
with open(profile + "/config.v8+.yaml", encoding="utf-8") as handle:
    v8 = yaml.safe_load(handle)
version = subprocess.run(["/usr/bin/snakemake", "--version"], capture_output=True, text=True).stdout.strip()
usage = subprocess.run(["/usr/bin/snakemake", "--help"], capture_output=True, text=True).stdout
options = set(re.findall(r"--([a-z][a-z0-9-]*)", usage))
problems = []
if v8.get("executor") != "slurm":
    problems.append(f"executor is {v8.get('executor')!r}, not slurm")
problems += [f"{key} is Snakemake 7's" for key in ("cluster", "cluster-status", "cluster-cancel") if key in v8]
resources7 = dict(item.split("=", 1) for item in v7["default-resources"])
resources8 = {key: str(value) for key, value in v8["default-resources"].items()}
if resources7 != resources8:
    problems.append(f"default-resources {resources8} differ from {resources7}")
problems += [f"{key}: {v8[key]!r} against {v7[key]!r}" for key in set(v7) & set(v8) - {"default-resources"}
             if v7[key] != v8[key]]
missing = set(v7) - set(v8) - {"cluster", "cluster-status", "cluster-cancel"}
problems += [f"{key} of config.yaml is missing" for key in sorted(missing)]
unknown = set(v8) - options - ({"executor"} if int(version.split(".")[0]) < 8 else set())
problems += [f"{key} is no option of Snakemake {version}" for key in sorted(unknown)]
for problem in problems:
    print(f"config.v8+.yaml: {problem}", file=sys.stderr)
sys.exit(1 if problems else 0)
EOF
echo "config.v8+.yaml names the SLURM executor and the settings of config.yaml, each an option of Snakemake $(/usr/bin/snakemake --version)"

# The real cluster from here on.
info=$(sinfo -h -o '%n %T' 2>&1) ||
    fail "no SLURM cluster answers (sinfo: $info); start one with workflow/cluster/start.sh and set SLURM_CONF"
config=$(scontrol show config)
setting() { sed -n "s/^$1 *= *//p" <<<"$config"; }
jobcomp=$(setting JobCompLoc)
[ "$(setting JobCompType)" = jobcomp/filetxt ] && [ -r "$jobcomp" ] ||
    fail "the cluster keeps no job completion record this check can read (JobCompType $(setting JobCompType), JobCompLoc $jobcomp)"
min_job_age=$(setting MinJobAge | tr -dc 0-9)
echo "SLURM cluster: $info; MinJobAge $min_job_age s"

# A copy of the project beside it, holding the same files (so that every
# relative name, and with it the command each output records, is the same),
# whose programs are wrappers: the first job to start stalls until it is
# killed, so the check can kill it mid-run; every other run is the program.
copy=$(mktemp -d "$(dirname "$project")/.slurm-check.XXXXXX")
trap 'rm -rf "$scratch" "$copy"' EXIT
for entry in "$project"/* "$project"/.[!.]*; do
    case "$(basename "$entry")" in results | .snakemake | config.yaml) continue ;; esac
    [ -e "$entry" ] && ln -s "$entry" "$copy/"
done
mkdir -p "$scratch/bin"
bin_dir=$(/usr/bin/python3 -c 'import sys, yaml; print(yaml.safe_load(open(sys.argv[1])).get("bin_dir") or "")' "$project/config.yaml")
for program in ft_spectrogram ar_spectrogram; do
    real=$(cd "$project" && if [ -n "$bin_dir" ]; then realpath "$bin_dir/$program"; else command -v "$program"; fi)
    cat >"$scratch/bin/$program" <<EOF
#!/usr/bin/env bash
if mkdir "$scratch/stalled" 2>/dev/null; then
    echo "\${SLURM_JOB_ID:-none}" >"$scratch/stalled/job.partial"
    mv "$scratch/stalled/job.partial" "$scratch/stalled/job"
    sleep 600
fi
exec "$real" "\$@"
EOF
    chmod +x "$scratch/bin/$program"
done
sed -e "/^bin_dir:/d" "$project/config.yaml" >"$copy/config.yaml"
echo "bin_dir: $scratch/bin" >>"$copy/config.yaml"

records_before=$(wc -l <"$jobcomp")
run_profile() {
    /usr/bin/snakemake -s "$here/Snakefile" --directory "$copy" \
        --profile "$here/profiles/slurm" --latency-wait 5 "$@"
}
run_profile >"$scratch/run.log" 2>&1 &
snakemake_pid=$!
for _ in $(seq 120); do
    [ -f "$scratch/stalled/job" ] && break
    kill -0 "$snakemake_pid" 2>/dev/null || break
    sleep 0.5
done
[ -f "$scratch/stalled/job" ] || { cat "$scratch/run.log"; fail "no job started on the cluster within 60 s"; }
killed=$(cat "$scratch/stalled/job")
[ "$killed" != none ] || fail "the job ran outside SLURM (no SLURM_JOB_ID)"
squeue -h -j "$killed" -o %T | grep -qx RUNNING || fail "job $killed is not running on the cluster"
scancel "$killed"
wait "$snakemake_pid" || { cat "$scratch/run.log"; fail "the run through the SLURM profile failed"; }

grep -q "Error in rule " "$scratch/run.log" && grep -Eq "cluster_jobid: $killed(;|$)" "$scratch/run.log" ||
    { cat "$scratch/run.log"; fail "the run does not report job $killed, killed by scancel, as failed"; }
grep -q "Trying to restart job" "$scratch/run.log" ||
    { cat "$scratch/run.log"; fail "the killed job $killed was not restarted"; }
echo "job $killed, killed by scancel mid-run, was reported failed and run again"

# The run's jobs in the completion record: those run from the copy.
tail -n +"$((records_before + 1))" "$jobcomp" | grep -F " WorkDir=$copy " >"$scratch/records" || true
state_of() { awk -v id="JobId=$1" '$1 == id { for (i = 2; i <= NF; i++) if ($i ~ /^JobState=/) s = substr($i, 10) } END { print s }' "$scratch/records"; }
[ "$(state_of "$killed")" = CANCELLED ] || fail "the completion record does not show job $killed cancelled"

# One log a job in the local run.
jobs=$(find "$project/results/logs" -name '*.log' | wc -l)
completed=$(grep -c ' JobState=COMPLETED ' "$scratch/records" || true)
[ "$(wc -l <"$scratch/records")" -eq $((jobs + 1)) ] && [ "$completed" -eq "$jobs" ] ||
    fail "$completed jobs completed and $(wc -l <"$scratch/records") were recorded, not $jobs and one more killed"
read -r threads mem_mb runtime < <(/usr/bin/python3 -c '
import sys, yaml
c = yaml.safe_load(open(sys.argv[1]))
print(c.get("threads", 1), c.get("mem_mb", 1000), c.get("runtime", 30))' "$project/config.yaml")
declare -A log_of
for log in "$copy"/results/slurm/*.out; do
    id=${log##*-}
    id=${id%.out}
    [ -n "$(state_of "$id")" ] || fail "$log is not the log of a job of this run on the cluster"
    [ "$id" = "$killed" ] && continue
    [ "$(state_of "$id")" = COMPLETED ] || fail "job $id: $(state_of "$id")"
    # The analyses, their pieces, genome tracks and viewers run on the
    # project's threads; gathering, painting and limits on one.
    cpus=1
    case "$(grep -F "JobId=$id " "$scratch/records")" in
        *" Name=spectrogram-spectrogram-"* | *" Name=spectrogram-all_records_"* | *" Name=spectrogram-piece-"* | \
        *" Name=spectrogram-genome_"* | *" Name=spectrogram-viewer-"*) cpus=$threads ;;
    esac
    grep -F "JobId=$id " "$scratch/records" | grep -q " ProcCnt=$cpus .*Tres=cpu=$cpus,mem=${mem_mb}M," ||
        fail "job $id did not get $cpus CPUs and $mem_mb MB: $(grep -F "JobId=$id " "$scratch/records")"
    grep -F "JobId=$id " "$scratch/records" | grep -q " TimeLimit=$runtime " ||
        fail "job $id did not get a time limit of $runtime minutes"
    made=$(sed -n 's/^ *output: \([^,]*\).*/\1/p' "$log")
    [ -n "$made" ] || fail "$log names no output"
    [ -z "${log_of[$made]:-}" ] || fail "$made was made by two jobs, ${log_of[$made]} and $log"
    log_of[$made]=$log
done
[ "${#log_of[@]}" -eq "$jobs" ] || fail "${#log_of[@]} job logs name their first output, not $jobs"
echo "all $jobs jobs ran as SLURM jobs with their CPUs, memory and time; each has its log and completion record"

# Every output (not the hidden .records/ cache, which names the project's own
# directory, nor the benchmark files, which time the jobs).
for picture in $(cd "$project/results" && find . -name '*.png' -o -name '*.npz' -o -name '*.bedgraph' -o -name '*.svg' -o -name '*.txt' -o -name '*.tsv' | grep -v -e screenshot -e '/\.' -e '^\./benchmarks/' | sort); do
    cmp -s "$project/results/$picture" "$copy/results/$picture" ||
        fail "$picture from the cluster run differs from the local run's"
done
# The genome tracks and the pieces they are gathered from.
for track in $(cd "$project/results" && find . -name '*.bw' | sort); do
    cmp -s "$project/results/$track" "$copy/results/$track" ||
        fail "$track from the cluster run differs from the local run's"
done
cmp -s "$project/results/index.html" "$copy/results/index.html" ||
    fail "the cluster run's index.html differs from the local run's"
echo "the cluster run's pictures, figures, matrices, tracks, track plots, summary, genome tracks and page equal the local run's byte for byte"

if [ "$min_job_age" -le 60 ]; then
    last=$(awk 'END { sub(/^JobId=/, "", $1); print $1 }' "$scratch/records")
    for _ in $(seq $((min_job_age + 120))); do
        scontrol show job "$last" >/dev/null 2>&1 || break
        sleep 1
    done
    ! scontrol show job "$last" >/dev/null 2>&1 || fail "the controller still knows job $last after $((min_job_age + 120)) s"
    while read -r id; do
        want=success
        [ "$id" = "$killed" ] && want=failed
        got=$("$status" "$id")
        [ "$got" = "$want" ] || fail "status.sh says '$got' for job $id, which the controller has forgotten, not $want"
    done < <(awk '{ sub(/^JobId=/, "", $1); print $1 }' "$scratch/records")
    echo "status.sh answers from the completion record for the $((jobs + 1)) jobs the controller has forgotten"
else
    echo "not waiting for the controller to forget the jobs: MinJobAge is $min_job_age s"
fi

# Names and paths holding shell syntax: those the sheet may hold ran on the
# nodes as names, never as commands; a sample name holding it is refused
# before anything is submitted.
[ -z "$(find "$project" "$copy" -name injected)" ] || fail "a name's shell syntax ran: $(find "$project" "$copy" -name injected)"
first=$(/usr/bin/python3 -c '
import csv, sys, yaml
config = yaml.safe_load(open(sys.argv[1] + "/config.yaml"))
rows = csv.DictReader(open(sys.argv[1] + "/" + config["samples"]), delimiter="\t", quoting=csv.QUOTE_NONE)
print(next(rows)["path"])' "$project")
records_before=$(wc -l <"$jobcomp")
for name in "a'\$(id>injected)'" 'a`id>injected`' 'a;id>injected'; do
    printf 'sample\tpath\n%s\t%s\n' "$name" "$first" >"$copy/hostile.tsv"
    if run_profile --config samples=hostile.tsv >"$scratch/hostile.log" 2>&1; then
        cat "$scratch/hostile.log"
        fail "the sample name $name was accepted"
    fi
    grep -q "cannot be a sample name" "$scratch/hostile.log" || { cat "$scratch/hostile.log"; fail "the sample name $name was not refused for what it is"; }
done
[ "$(tail -n +"$((records_before + 1))" "$jobcomp" | grep -cF " WorkDir=$copy ")" -eq 0 ] ||
    fail "sample names holding shell syntax had jobs submitted"
[ -z "$(find "$project" "$copy" -name injected)" ] || fail "a sample name's shell syntax ran: $(find "$project" "$copy" -name injected)"
rm "$copy/hostile.tsv"
echo "names and paths holding quotes, \$(...), backticks, semicolons and spaces ran through the cluster as names; sample names holding them were refused before any job"

logs_before=$(ls "$copy"/results/slurm | wc -l)
records_before=$(wc -l <"$jobcomp")
run_profile >"$scratch/again.log" 2>&1 || { cat "$scratch/again.log"; fail "the second run failed"; }
grep -q "Nothing to be done" "$scratch/again.log" || { cat "$scratch/again.log"; fail "the second run did something"; }
[ "$(tail -n +"$((records_before + 1))" "$jobcomp" | grep -cF " WorkDir=$copy ")" -eq 0 ] &&
    [ "$(ls "$copy"/results/slurm | wc -l)" -eq "$logs_before" ] || fail "the second run submitted jobs"
echo "a second run submits nothing"
