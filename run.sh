#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts Quelbin in its data directory.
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

# A first start asks for the data directory with the working directory preselected: start in
# the default one, which then holds the sample alarm sound and sayings.
program="$PWD/build-release/quelbin"
data_dir=$(scripts/prepare-data-dir.sh "$PWD/data")
cd "$data_dir"
exec "$program"
