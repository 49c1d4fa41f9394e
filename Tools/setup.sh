#!/usr/bin/env bash
# Installs every dependency, builds the plug-in, the offline host, tests and benchmarks in
# build/, and renders a short demo file through a factory program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash Tools/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$jobs"

# Four seconds of plucked strings, one pitch per side, as the demo input.
mkdir -p build/demo
sox -q -n -r 48000 -b 24 -c 2 build/demo/demo-in.wav synth 4 pluck A2 pluck E3 tremolo 3 40 gain -6
build/vintaro-render build/demo/demo-in.wav build/demo/demo-out.wav --program Alpenfrisch --compensate
echo "Rendered build/demo/demo-out.wav from build/demo/demo-in.wav with the program Alpenfrisch."
