#!/usr/bin/env bash
# Takes the README's pictures of the alarm and of a reminder at start, each beside the desktop
# notification that a real notification service draws, in the light and in the dark palette:
# docs/reminder.png, docs/alarm.png, docs/reminder-dark.png, docs/alarm-dark.png. A tool for
# the documentation, not a test: nothing in the test run calls it.
#
#   scripts/take-screenshots.sh [PROGRAM [FOLDER]]   defaults: build/quelbin (built when
#                                                    missing), docs/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/packages.sh
source scripts/configure.sh
quelbin_install_missing "${QUELBIN_BUILD_PACKAGES[@]}" "${QUELBIN_TEST_PACKAGES[@]}" dbus-daemon \
    "${QUELBIN_SCREENSHOT_PACKAGES[@]}"

program=${1:-}
if [ -z "$program" ]; then
    build=$(quelbin_configure debug)
    cmake --build "$build" --target quelbin
    program=$build/quelbin
fi
folder=${2:-docs}
mkdir -p "$folder"

# A virtual display of its own (Xvfb, openbox, a private session bus): the pictures never
# show the caller's desktop, and its notification service is not disturbed.
tests/e2e/with_desktop.sh /usr/bin/python3 tests/e2e/take_screenshots.py \
    "$(realpath "$program")" "$(realpath "$folder")"
