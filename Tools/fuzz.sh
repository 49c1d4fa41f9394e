#!/usr/bin/env bash
# Runs the libFuzzer targets longer than CI does: Tools/fuzz.sh [seconds per target] [name...]
# (default 600 seconds, every target: state, parameter_text, settings, render_input). Builds
# build-fuzz with clang as Tools/reliability.sh does, runs the targets side by side on their
# committed seed corpora, and keeps what they find in build-fuzz/corpus/<name> (new inputs) and
# build-fuzz/artifacts (crashing inputs). Interesting new inputs can be minimised into the seed
# corpus with: build-fuzz/Tests/Fuzz/vintaro_fuzz_<name> -merge=1 Tests/Fuzz/Corpus/<name> build-fuzz/corpus/<name>
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift $(( $# > 0 ? 1 : 0 ))
jobs=${VINTARO_JOBS:-8}

command -v clang++ >/dev/null || { echo "clang is missing: run Tools/install-deps.sh"; exit 1; }

cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g" \
    -DVINTARO_SANITIZE=address,undefined,fuzzer-no-link -DVINTARO_FUZZ=ON \
    -DVINTARO_BUILD_BENCHMARKS=OFF -DVINTARO_BUILD_TESTS=ON > /dev/null || exit 1
targets=$(cmake --build build-fuzz --target help | sed -n 's/^\(vintaro_fuzz_[A-Za-z0-9_]*\): phony$/\1/p')
# shellcheck disable=SC2086
cmake --build build-fuzz -j "$jobs" --target $targets || exit 1

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for t in $targets; do names+=("${t#vintaro_fuzz_}"); done
fi

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/Tests/Reliability/ubsan.supp"
export ASAN_OPTIONS="detect_leaks=1"
mkdir -p build-fuzz/artifacts
pids=()
for name in "${names[@]}"; do
    mkdir -p "build-fuzz/corpus/$name"
    build-fuzz/Tests/Fuzz/vintaro_fuzz_"$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$name-" \
        "build-fuzz/corpus/$name" "Tests/Fuzz/Corpus/${name//_/-}" > "build-fuzz/fuzz-$name.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        echo "${names[$i]}: no failure ($(grep -E '^stat::number_of_executed_units' "build-fuzz/fuzz-${names[$i]}.log" | awk '{print $2}') runs)"
    else
        echo "${names[$i]}: FAILED, see build-fuzz/fuzz-${names[$i]}.log and build-fuzz/artifacts/"
        status=1
    fi
done
exit $status
