#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts Quelbin.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
quelbin_install_missing "${QUELBIN_BUILD_PACKAGES[@]}"

cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DQUELBIN_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j"$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Quelbin is built (build-release/quelbin), but there is no graphical display to show it on." >&2
    exit 1
fi
exec build-release/quelbin
