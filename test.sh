#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test: unit and widget
# tests offscreen, end-to-end tests on a virtual X display. Then replays the fuzz targets'
# regression cases and fuzzes each briefly, and runs the unit and widget tests once more built
# with AddressSanitizer and UndefinedBehaviorSanitizer. The first failure ends the run.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
quelbin_install_missing "${QUELBIN_BUILD_PACKAGES[@]}" "${QUELBIN_TEST_PACKAGES[@]}"

scripts/check-format.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug -DQUELBIN_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)"

# The end-to-end tests must not inherit a display or platform of the caller's.
unset QT_QPA_PLATFORM
(cd build && ctest --output-on-failure --timeout 600 "$@")

scripts/fuzz.sh 5

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUELBIN_WERROR=ON -DQUELBIN_SANITIZE=ON \
    >/dev/null
cmake --build build-asan -j"$(nproc)"
# Any report of either sanitizer, leaks included, fails the test it comes from.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
cd build-asan
ctest -L unit --output-on-failure --timeout 600
