#!/usr/bin/env bash
# Profiles the plug-in where it works hardest: 192 kHz, FIR mode, a band knob moving every
# block. Runs perf stat and a perf sampling profile over a short run, then callgrind over the
# timed blocks only (warm-up and signal rendering are left out), and prints the top functions.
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

echo "== perf record (CPU-clock samples, self time per function)"
perf record -q -e cpu-clock -F 4000 -g -o "$out/perf.data" \
    "$bench" --benchmark_filter="$case_filter" --audio_seconds=2 > /dev/null 2>&1
perf report -i "$out/perf.data" --no-children --stdio --sort symbol 2> /dev/null \
    | grep -E '^ +[0-9.]+%' | head -25 | tee "$out/perf-top.txt" || true

echo "== callgrind (timed blocks only; instruction counts, self)"
valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*processTimedBlock*' \
    --callgrind-out-file="$out/callgrind.out" \
    "$bench" --benchmark_filter="$case_filter" --audio_seconds=0.1 > "$out/callgrind.log" 2>&1
callgrind_annotate --inclusive=no "$out/callgrind.out" 2> /dev/null | head -45 | tee "$out/callgrind-self.txt" || true
callgrind_annotate --inclusive=yes "$out/callgrind.out" 2> /dev/null | head -45 > "$out/callgrind-inclusive.txt" || true
echo "profiles in $out"
