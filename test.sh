#!/usr/bin/env bash
# Installs what is missing, checks the formatting and that no library includes one above it,
# builds with warnings as errors and runs every test: unit and widget tests offscreen,
# end-to-end tests each on a virtual X display of its own. Then builds the sanitized build
# (clang, AddressSanitizer and UndefinedBehaviorSanitizer), replays the fuzz targets' regression
# cases and fuzzes each briefly there, and runs the unit and widget tests once more in it. Ends
# non-zero when any of it fails.
#
#   ./test.sh               everything
#   ./test.sh CTEST-ARGS    the first build and the tests that ctest selects, e.g. -R EventFile
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
source scripts/configure.sh
quelbin_install_missing "${QUELBIN_BUILD_PACKAGES[@]}" "${QUELBIN_TEST_PACKAGES[@]}"

scripts/check-format.sh
scripts/check-layers.sh

# The packages only the tests' run needs install while the first build compiles, where that
# asks for no password; otherwise now, before it.
run_packages_log=$(mktemp)
if [ "$(id -u)" -eq 0 ] || sudo -n true 2>/dev/null; then
    quelbin_install_missing "${QUELBIN_TEST_RUN_PACKAGES[@]}" >"$run_packages_log" 2>&1 &
    run_packages=$!
else
    quelbin_install_missing "${QUELBIN_TEST_RUN_PACKAGES[@]}"
    run_packages=
fi
wait_for_run_packages() {
    [ -z "$run_packages" ] && return 0
    local status=0
    wait "$run_packages" || status=$?
    cat "$run_packages_log"
    run_packages=
    if [ "$status" -ne 0 ]; then
        echo "Installing the packages of the tests' run failed" >&2
        exit "$status"
    fi
}

jobs=$(nproc)
# Most tests wait more than they compute (a timer, a display, the program under test), so
# twice as many run at once as there are cores.
test_jobs=$((2 * jobs))
build=$(quelbin_configure debug)
cmake --build "$build" -j"$jobs"
wait_for_run_packages
rm -f "$run_packages_log"

# The end-to-end tests must not inherit a display or platform of the caller's.
unset QT_QPA_PLATFORM
if [ $# -gt 0 ]; then
    cd "$build"
    exec ctest --output-on-failure --timeout 600 -j"$test_jobs" "$@"
fi

# The end-to-end tests and the install check spend minutes waiting on the program's clock
# (a three-minute soak, an alarm twenty seconds ahead) and little on the processor: they run
# in the background, each on a display of its own, while the unit tests run and the sanitized
# build compiles. Their report comes at the end.
long_log="$PWD/$build/long-tests.log"
setsid bash -c 'cd "$1" && exec ctest -LE unit --output-on-failure --timeout 600 -j"$2"' \
    long-tests "$build" "$test_jobs" >"$long_log" 2>&1 &
long_tests=$!
stop_long_tests() {
    kill -TERM -- "-$long_tests" 2>/dev/null || true
}
trap stop_long_tests EXIT

(cd "$build" && ctest -L unit --output-on-failure --timeout 600 -j"$test_jobs")

sanitized=$(quelbin_configure sanitized)
# Below the end-to-end tests in priority: they wait with timeouts on the program, the display
# and the accessibility bus, and must get the processor when they ask for it.
nice -n 10 cmake --build "$sanitized" -j"$jobs"
QUELBIN_SANITIZED_BUILD_DIR=$sanitized scripts/fuzz.sh 5
(
    # Any report of either sanitizer, leaks included, fails the test it comes from.
    export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
    cd "$sanitized"
    ctest -L unit --output-on-failure --timeout 600 -j"$test_jobs"
)

echo "End-to-end tests and install check ($build/long-tests.log):"
long_status=0
wait "$long_tests" || long_status=$?
trap - EXIT
cat "$long_log"
exit "$long_status"
