#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, configures and builds build/, runs
# every test through CTest in parallel, then the reliability run when it exists.
# Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash Tools/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$jobs"

# The editor's window tests need a display: without one, the tests share a virtual one.
run_tests=(ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 900)
if [ -n "${DISPLAY:-}" ]; then
    "${run_tests[@]}"
else
    xvfb-run -a -s "-screen 0 1920x1080x24" "${run_tests[@]}"
fi

if [ -f Tools/reliability.sh ]; then
    bash Tools/reliability.sh
fi
