#!/usr/bin/env bash
# Reliability stages, run by Tools/test.sh after the main tests (and by hand):
#   1. the whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
#      (build-asan), run with no report allowed;
#   2. the thread stress test built with ThreadSanitizer (build-tsan);
#   3. each libFuzzer target, built with clang, for a short bounded time on its committed seed
#      corpus (build-fuzz).
# The three builds run side by side (each builds only the targets its stage needs), then the
# stages run one after the other. Exits non-zero when any stage fails; prints each stage's time.
#
# Environment: VINTARO_JOBS (compile jobs in all, default 8), VINTARO_FUZZ_SECONDS (per fuzz
# target, default 20), VINTARO_SOAK_AUDIO_SECONDS for the soak test under the sanitizers
# (default 20; the normal build's soak runs its full length).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

jobs=${VINTARO_JOBS:-8}
fuzz_seconds=${VINTARO_FUZZ_SECONDS:-20}
logs=$root/build-reliability-logs
mkdir -p "$logs"

failed=()
timings=()
now() { date +%s; }
record() { timings+=("$(printf '%-26s %4ds  %s' "$1" "$2" "$3")"); }

# Editor tests open windows; give them a display when there is none.
run_display=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    run_display=(xvfb-run -a -s "-screen 0 1920x1080x24")
fi

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/Tests/Reliability/ubsan.supp"
# Leaks are reported: the project frees everything it takes, and the framework's singletons
# are deleted by the test programs' JUCE initialiser. Framework-internal reports, if any, are
# listed with their reasons in lsan.supp.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$root/Tests/Reliability/lsan.supp:print_suppressions=0"
# Lock-order reports are on; tsan.supp names the one inversion that cannot deadlock and why.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/Tests/Reliability/tsan.supp"

#------------------------------------------------------------------------------
# Builds, side by side.

configure_and_build() { # name folder compile-jobs targets-pattern cmake-arguments...
    local name=$1 folder=$2 build_jobs=$3 pattern=$4
    shift 4
    {
        cmake -S . -B "$folder" -G Ninja -DVINTARO_BUILD_BENCHMARKS=OFF -DVINTARO_BUILD_TESTS=ON "$@" || return 1
        local targets
        targets=$(cmake --build "$folder" --target help | sed -n 's/^\([A-Za-z0-9_]*\): phony$/\1/p' | grep -E "$pattern" | grep -v -i host)
        [ -n "$targets" ] || { echo "no targets match $pattern"; return 1; }
        # shellcheck disable=SC2086
        cmake --build "$folder" -j "$build_jobs" --target $targets
    } > "$logs/$name-build.log" 2>&1
}

have_clang=0
command -v clang++ >/dev/null && command -v clang >/dev/null && have_clang=1

build_start=$(now)
asan_jobs=$(( jobs / 2 > 0 ? jobs / 2 : 1 ))
tsan_jobs=$(( jobs / 4 > 0 ? jobs / 4 : 1 ))
fuzz_jobs=$(( jobs - asan_jobs - tsan_jobs > 0 ? jobs - asan_jobs - tsan_jobs : 1 ))

# Debug for the first: the undefined-behaviour checks make optimised builds of the
# framework's largest sources take many minutes, and unoptimised code checks just as much.
configure_and_build asan build-asan "$asan_jobs" '_tests$' \
    -DCMAKE_BUILD_TYPE=Debug -DVINTARO_SANITIZE=address,undefined &
asan_pid=$!
configure_and_build tsan build-tsan "$tsan_jobs" '^vintaro_stress_tests$' \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g" -DVINTARO_SANITIZE=thread &
tsan_pid=$!
if [ $have_clang = 1 ]; then
    configure_and_build fuzz build-fuzz "$fuzz_jobs" '^vintaro_fuzz_' \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g" -DVINTARO_SANITIZE=address,undefined,fuzzer-no-link -DVINTARO_FUZZ=ON &
    fuzz_pid=$!
fi

wait $asan_pid; asan_built=$?
wait $tsan_pid; tsan_built=$?
fuzz_built=1
[ $have_clang = 1 ] && { wait $fuzz_pid; fuzz_built=$?; }
record "sanitizer builds" $(( $(now) - build_start )) "asan $asan_built, tsan $tsan_built, fuzz $fuzz_built (0 = built)"

for stage in asan tsan fuzz; do
    eval "built=\$${stage}_built"
    if [ "$built" != 0 ] && { [ $stage != fuzz ] || [ $have_clang = 1 ]; }; then
        echo "== $stage build failed; last lines of $logs/$stage-build.log:"
        tail -n 30 "$logs/$stage-build.log"
        failed+=("$stage build")
    fi
done
[ $have_clang = 1 ] || failed+=("fuzz build: clang is not installed (Tools/install-deps.sh)")

#------------------------------------------------------------------------------
# 1. The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
if [ "$asan_built" = 0 ]; then
    start=$(now)
    (
        cd build-asan
        ctest --show-only=json-v1 > "$logs/asan-tests.json" 2>/dev/null
        numbers=$(cmake -DTESTS_JSON="$logs/asan-tests.json" -P "$root/Tests/Reliability/RunnableTests.cmake")
        [ -n "$numbers" ] || { echo "no tests found"; exit 1; }
        VINTARO_SOAK_AUDIO_SECONDS=${VINTARO_SOAK_AUDIO_SECONDS:-20} \
            "${run_display[@]}" ctest -I "0,0,0,$numbers" -j "$jobs" --output-on-failure --timeout 900
    ) > "$logs/asan-tests.log" 2>&1
    result=$?
    record "asan+ubsan test suite" $(( $(now) - start )) "$(grep -E 'tests passed|tests failed' "$logs/asan-tests.log" | tail -1)"
    if [ $result != 0 ]; then
        echo "== AddressSanitizer/UndefinedBehaviorSanitizer tests failed; from $logs/asan-tests.log:"
        grep -E -A40 '\*\*\*Failed|\*\*\*Exception|\*\*\*Timeout|Subprocess aborted|ERROR: (Address|Leak)Sanitizer|runtime error' \
            "$logs/asan-tests.log" | grep -v -E '^ +Start +[0-9]+:|Passed +[0-9.]+ sec' | head -n 200
        sed -n '/The following tests FAILED/,$p' "$logs/asan-tests.log"
        failed+=("asan+ubsan tests")
    fi
fi

#------------------------------------------------------------------------------
# 2. The thread stress test under ThreadSanitizer.
if [ "$tsan_built" = 0 ]; then
    start=$(now)
    ( cd build-tsan && ctest -L stress -R 'ThreadStress.AudioAutomation' --output-on-failure --timeout 600 ) > "$logs/tsan-tests.log" 2>&1
    result=$?
    record "tsan stress test" $(( $(now) - start )) "$(grep -E 'tests passed|tests failed' "$logs/tsan-tests.log" | tail -1)"
    if [ $result != 0 ]; then
        echo "== ThreadSanitizer stress test failed; from $logs/tsan-tests.log:"
        grep -E -A60 'WARNING: ThreadSanitizer|Failed' "$logs/tsan-tests.log" | head -n 200
        failed+=("tsan stress test")
    fi
fi

#------------------------------------------------------------------------------
# 3. Each fuzz target for a bounded time on a copy of its seed corpus (new inputs stay in the
#    build folder; the committed corpus is only read). All targets run side by side.
if [ $have_clang = 1 ] && [ "$fuzz_built" = 0 ]; then
    start=$(now)
    pids=()
    names=()
    for fuzzer in build-fuzz/Tests/Fuzz/vintaro_fuzz_*; do
        [ -x "$fuzzer" ] || continue
        name=${fuzzer##*/vintaro_fuzz_}
        corpus=Tests/Fuzz/Corpus/${name//_/-}
        work=build-fuzz/corpus/$name
        mkdir -p "$work" build-fuzz/artifacts
        "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=4096 \
            -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$name-" "$work" "$corpus" \
            > "$logs/fuzz-$name.log" 2>&1 &
        pids+=($!)
        names+=("$name")
    done
    for i in "${!pids[@]}"; do
        if ! wait "${pids[$i]}"; then
            echo "== fuzz target ${names[$i]} failed; from $logs/fuzz-${names[$i]}.log:"
            grep -v -E '^#[0-9]+' "$logs/fuzz-${names[$i]}.log" | tail -n 60
            failed+=("fuzz ${names[$i]}")
        fi
    done
    [ ${#names[@]} -gt 0 ] || failed+=("fuzz: no targets built")
    record "fuzzers (${#names[@]} at once)" $(( $(now) - start )) "${names[*]}, ${fuzz_seconds}s each"
fi

#------------------------------------------------------------------------------
echo "== reliability stages (logs in $logs)"
printf '%s\n' "${timings[@]}"
if [ ${#failed[@]} -gt 0 ]; then
    echo "== FAILED: ${failed[*]}"
    exit 1
fi
echo "== all reliability stages passed"
