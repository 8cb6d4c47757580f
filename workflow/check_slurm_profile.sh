#!/usr/bin/env bash
# Runs a finished project again through the SLURM profile, with stand-ins for
# sbatch, sacct and scancel that run each job script on this machine, and
# checks that
#   - the profile is accepted by this Snakemake and submits every spectrogram
#     job (and nothing else) once, asking for the job's threads, memory and time;
#   - the outputs equal, byte for byte, those of the local run in PROJECT;
#   - status.sh turns SLURM's job states into Snakemake's three answers.
#   workflow/check_slurm_profile.sh PROJECT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The stand-ins: a job id is the submitting shell's pid; a job is finished
# when its exit status file exists.
export FAKE_SLURM="$scratch/slurm"
mkdir -p "$FAKE_SLURM/bin"
cat >"$FAKE_SLURM/bin/sbatch" <<'EOF'
#!/usr/bin/env bash
id=$$ out=/dev/null
for arg in "$@"; do
    case "$arg" in --output=*) out=${arg#--output=} ;; esac
done
echo "$id $*" >>"$FAKE_SLURM/submissions"
script=${*: -1}
(bash "$script" >"${out//%j/$id}" 2>&1; echo $? >"$FAKE_SLURM/$id.exit") </dev/null >/dev/null 2>&1 &
echo "$id"
EOF
cat >"$FAKE_SLURM/bin/sacct" <<'EOF'
#!/usr/bin/env bash
while [ $# -gt 0 ]; do [ "$1" = -j ] && id=$2; shift; done
if [ -n "${FAKE_STATE:-}" ]; then echo "$FAKE_STATE"
elif [ ! -f "$FAKE_SLURM/$id.exit" ]; then echo RUNNING
elif [ "$(cat "$FAKE_SLURM/$id.exit")" = 0 ]; then echo COMPLETED
else echo FAILED; fi
EOF
printf '#!/bin/sh\necho "$@" >>"$FAKE_SLURM/cancelled"\n' >"$FAKE_SLURM/bin/scancel"
printf '#!/bin/sh\nexit 1\n' >"$FAKE_SLURM/bin/scontrol"
chmod +x "$FAKE_SLURM"/bin/*

# status.sh against the states SLURM reports.
for case in COMPLETED=success RUNNING=running PENDING=running REQUEUED=running \
            FAILED=failed TIMEOUT=failed OUT_OF_MEMORY=failed NODE_FAIL=failed \
            "CANCELLED by 1000=failed"; do
    got=$(FAKE_STATE=${case%=*} PATH="$FAKE_SLURM/bin:$PATH" "$here/profiles/slurm/status.sh" "42;cluster")
    [ "$got" = "${case##*=}" ] || fail "status.sh says '$got' for ${case%=*}, not ${case##*=}"
done
echo "status.sh answers success, running and failed as SLURM's states mean"

# A copy of the project whose paths lead back to the original's files.
copy="$scratch/project"
mkdir -p "$copy"
samples=$(/usr/bin/python3 -c 'import sys, yaml; print(yaml.safe_load(open(sys.argv[1]))["samples"])' "$project/config.yaml")
awk -F '\t' -v OFS='\t' -v base="$project/" 'NR > 1 && $2 !~ /^\// { $2 = base $2 } { print }' \
    "$project/$samples" >"$copy/samples.tsv"
sed -e "s|^samples:.*|samples: samples.tsv|" \
    -e "s|^bin_dir: *\([^/].*\)|bin_dir: $project/\1|" "$project/config.yaml" >"$copy/config.yaml"

PATH="$FAKE_SLURM/bin:$PATH" /usr/bin/snakemake -s "$here/Snakefile" --directory "$copy" \
    --profile "$here/profiles/slurm" --latency-wait 5 >"$scratch/run.log" 2>&1 ||
    { cat "$scratch/run.log"; fail "the run through the SLURM profile failed"; }

jobs=$(find "$project/results" -name '*.png' | wc -l)
submitted=$(wc -l <"$FAKE_SLURM/submissions")
[ "$submitted" -eq "$jobs" ] || fail "$submitted jobs submitted, not one for each of the $jobs pictures"
# The workflow's defaults where the project sets none.
read -r threads mem_mb runtime < <(/usr/bin/python3 -c '
import sys, yaml
c = yaml.safe_load(open(sys.argv[1]))
print(c.get("threads", 1), c.get("mem_mb", 1000), c.get("runtime", 30))' "$project/config.yaml")
while read -r id args; do
    for want in --parsable "--cpus-per-task=$threads" "--mem=$mem_mb" "--time=$runtime" "--job-name=spectrogram-"; do
        case " $args " in *" $want"*) ;; *) fail "job $id was submitted without $want: $args" ;; esac
    done
    [ "$(cat "$FAKE_SLURM/$id.exit")" = 0 ] || fail "job $id failed: $args"
done <"$FAKE_SLURM/submissions"
echo "$submitted jobs submitted through sbatch, each with its threads, memory and time"

for picture in $(cd "$project/results" && find . -name '*.png' -o -name '*.npy' -o -name '*.bedgraph' | sort); do
    cmp -s "$project/results/$picture" "$copy/results/$picture" ||
        fail "$picture from the cluster run differs from the local run's"
done
[ -s "$copy/results/index.html" ] || fail "the cluster run made no index.html"
ls "$copy"/results/slurm/*.out >/dev/null || fail "no job wrote its SLURM log"
echo "the cluster run's $((jobs * 3)) outputs equal the local run's byte for byte"
