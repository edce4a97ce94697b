#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test: unit and widget
# tests offscreen, end-to-end tests on a virtual X display.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
quelbin_install_missing "${QUELBIN_BUILD_PACKAGES[@]}" "${QUELBIN_TEST_PACKAGES[@]}"

scripts/check-format.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug -DQUELBIN_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)"

# The end-to-end tests must not inherit a display or platform of the caller's.
unset QT_QPA_PLATFORM
cd build
ctest --output-on-failure --timeout 600 "$@"
