#!/bin/bash
# How long `garvo-rhythm pack` takes for 2 genres x 50 seeds x 2 bars as MIDI and WAV (100 items,
# 200 files), with one job and with two, and how much faster two are. Each run writes into a
# fresh empty folder, so nothing is skipped as already written; the figure is the median wall
# time of the whole process over RUNS runs.
#
#   bench/pack_bench.sh BUILD_DIR [RUNS]
#
# A benchmark, not a test: it prints the figures and the goals (at most 3 s with every core,
# two jobs at least 1.7 times as fast as one) and fails only when the tool cannot be run.
set -u

build=${1:?usage: pack_bench.sh BUILD_DIR [RUNS]}
runs=${2:-9}
tool="$build/garvo-rhythm"
library="$build/Contents/Resources/GARVO RHYTHM DRUMS"
[ -x "$tool" ] || { echo "pack_bench: no garvo-rhythm in $build (build it first)" >&2; exit 1; }
[ -d "$library" ] || { echo "pack_bench: no factory library in $build (build garvo_factory_drums)" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/garvo-pack-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# One timed run; prints its wall time and its CPU time (user + system, every thread) in seconds.
run_once() {
    local jobs=$1 out="$scratch/pack"
    rm -rf "$out"
    local TIMEFORMAT='%R %U %S'
    { time "$tool" pack --out "$out" --library "$library" --genre Amapiano --genre "UK Garage" --seeds 1-50 \
        --bars 2 --formats mid,wav --jobs "$jobs" --quiet 2>"$scratch/errors"; } 2>"$scratch/time" ||
        { cat "$scratch/errors" >&2; echo "pack_bench: pack --jobs $jobs failed" >&2; exit 1; }
    [ "$(find "$out" -name '*.wav' | wc -l)" = 100 ] || { echo "pack_bench: expected 100 WAV files" >&2; exit 1; }
    awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$scratch/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

load=$(cut -d' ' -f1-3 /proc/loadavg)
run_once 2 >/dev/null # warm the file cache
# One and two jobs take turns, so a change in the machine's load during the runs hits both alike.
declare -A samples wall cpu
for ((i = 0; i < runs; ++i)); do
    for jobs in 1 2; do
        samples[$jobs]+="$(run_once "$jobs")"$'\n'
    done
done
for jobs in 1 2; do
    wall[$jobs]=$(printf '%s' "${samples[$jobs]}" | awk 'NF { print $1 }' | median)
    cpu[$jobs]=$(printf '%s' "${samples[$jobs]}" | awk 'NF { print $2 }' | median)
done

cores=$(nproc)
speedup=$(awk -v a="${wall[1]}" -v b="${wall[2]}" 'BEGIN { printf "%.2f", a / b }')
echo "machine: $(. /etc/os-release && echo "$PRETTY_NAME"), $cores cores, $(lscpu | sed -n 's/^Model name: *//p')"
echo "load average before the runs: $load (other work on the machine slows the runs)"
echo "pack of 2 genres x 50 seeds x 2 bars as MIDI and WAV, medians of $runs runs (wall time, CPU time):"
echo "  --jobs 1: ${wall[1]} s, CPU ${cpu[1]} s"
echo "  --jobs 2: ${wall[2]} s, CPU ${cpu[2]} s   (goal: at most 3 s on a 2-core machine)"
echo "  two jobs are $speedup times as fast as one   (goal: at least 1.7)"
