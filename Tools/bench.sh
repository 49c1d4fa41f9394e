#!/usr/bin/env bash
# Builds build/ and runs every benchmark program under build/Bench.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVINTARO_BUILD_BENCHMARKS=ON
cmake --build build --parallel "$jobs"

found=0
while IFS= read -r bench; do
    found=1
    echo "== ${bench#build/}"
    "$bench" "$@"
done < <(find build/Bench -type f -executable -name '*_bench' | sort)

[ "$found" -eq 1 ] || { echo "no benchmark programs under build/Bench" >&2; exit 1; }
