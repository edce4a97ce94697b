#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz in the sanitized build (build-asan/, or
# QUELBIN_SANITIZED_BUILD_DIR; see scripts/configure.sh), replays every kept regression case,
# then fuzzes each target for the given seconds (default 60) from a copy of its seed corpus.
# Exits non-zero when a case fails or the fuzzer finds a crash or a broken property; the input
# that did it is kept under <build>/artifacts/<target>/.
#
#   scripts/fuzz.sh [seconds-per-target] [target ...]     e.g. scripts/fuzz.sh 600 fuzz_event_file
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[ $# -gt 0 ] && shift
source scripts/configure.sh
build=$(quelbin_configure sanitized)
cmake --build "$build" --target fuzz_targets -j"$(nproc)"

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen
# The targets write and sync files at every run; in memory that costs next to nothing.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for source in tests/fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

failed=()
for target in "${targets[@]}"; do
    binary="$build/tests/fuzz/$target"
    log="$build/logs/$target.log"
    mkdir -p "$build/logs" "$build/artifacts/$target" "$build/corpus/$target"

    # Every input that once failed must pass now; libFuzzer runs each file given once.
    regressions=(tests/fuzz/regressions/"$target"/*)
    if [ -e "${regressions[0]}" ]; then
        if ! "$binary" "${regressions[@]}" >"$log" 2>&1; then
            tail -n 40 "$log"
            echo "$target: a regression case fails again (log: $log)"
            failed+=("$target")
            continue
        fi
        echo "$target: ${#regressions[@]} regression cases pass"
    fi

    # The fuzzer adds what it finds to the working corpus, never to the committed seeds.
    cp -n tests/fuzz/corpus/"$target"/* "$build/corpus/$target/"
    # The vCard reader also starts from the small real address books of the tests.
    if [ "$target" = fuzz_vcard ]; then
        find tests/data/vcards -name '*.vcf' -size -8k -exec cp -n {} "$build/corpus/$target/" \;
    fi
    if "$binary" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
        -artifact_prefix="$build/artifacts/$target/" "$build/corpus/$target" >"$log" 2>&1; then
        echo "$target: $(grep -E '^Done [0-9]+ runs' "$log" || echo 'done')"
    else
        tail -n 60 "$log"
        echo "$target: FAILED (log: $log); keep the input as a regression case with"
        echo "    cp $build/artifacts/$target/<crash-file> tests/fuzz/regressions/$target/<name>"
        failed+=("$target")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzing failed: ${failed[*]}"
    exit 1
fi
echo "Fuzzing passed: ${targets[*]}"
