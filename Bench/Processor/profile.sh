#!/usr/bin/env bash
# Profiles the plug-in where it works hardest: 192 kHz, FIR mode, a band knob moving every
# block. Runs perf stat over a short run, a perf sampling profile counted only inside the timed
# blocks, then callgrind over the timed blocks only (warm-up, prepare and signal rendering are
# left out), and prints the top functions.
#
#   Bench/Processor/profile.sh [build folder, default build] [output folder, default <build>/profile]
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build}
out=${2:-$build/profile}
bench=$build/Bench/vintaro_processor_bench
case_filter=${VINTARO_PROFILE_CASE:-Processor/Fir192k/KnobMoving}
mkdir -p "$out"

[ -x "$bench" ] || { echo "no $bench: build the Release folder first" >&2; exit 1; }

echo "== perf stat"
perf stat -e task-clock,context-switches,cpu-migrations,page-faults \
    "$bench" --benchmark_filter="$case_filter" --audio_seconds=2 2>&1 | tee "$out/perf-stat.txt"

echo "== perf record (CPU-clock samples inside the timed blocks, share of time by innermost function)"
perf record -q -e cpu-clock -F 4000 --call-graph dwarf,16384 -o "$out/perf.data" \
    "$bench" --benchmark_filter="$case_filter" --audio_seconds=3 > /dev/null 2>&1
perf script -i "$out/perf.data" -F ip,sym 2> /dev/null | python3 -c '
import collections, sys
samples = [s.split("\n") for s in sys.stdin.read().split("\n\n")]
inside = collections.Counter()
total = 0
for lines in samples:
    frames = [l.strip().split(" ", 1)[-1] for l in lines if l.strip()]
    if frames and any("processTimedBlock" in f for f in frames):
        total += 1
        inside[frames[0]] += 1
print("%d samples inside processBlock" % total)
for name, n in inside.most_common(20):
    print("%6.1f%%  %s" % (100.0 * n / max(total, 1), name[:110]))
' | tee "$out/perf-top.txt"

echo "== callgrind (timed blocks only; instruction counts, self)"
valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*processTimedBlock*' \
    --callgrind-out-file="$out/callgrind.out" \
    "$bench" --benchmark_filter="$case_filter" --audio_seconds=0.25 > "$out/callgrind.log" 2>&1
callgrind_annotate --inclusive=no "$out/callgrind.out" 2> /dev/null | head -45 | tee "$out/callgrind-self.txt" || true
callgrind_annotate --inclusive=yes "$out/callgrind.out" 2> /dev/null | head -45 > "$out/callgrind-inclusive.txt" || true
echo "profiles in $out"
