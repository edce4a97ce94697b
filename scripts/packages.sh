#!/usr/bin/env bash
# Installs the Debian packages that are missing, by name. Sourced by run.sh and test.sh.
set -euo pipefail

# libicu-dev: ICU's transliterator gives imported names in other scripts the Latin letters the
# event file holds.
# fonts-dejavu-core brings DejaVu Sans Mono, the fixed-pitch font the events list falls back on
# where the system has no Courier (or answers it with a font whose characters differ in width).
# qt6-translations-l10n holds Qt's own Italian texts (standard buttons, context menus, the
# command line parser's messages), which the program loads at start.
# libacl1-dev and libattr1-dev: a saved file keeps its access control list and extended
# attributes, read and given as the system's own tools (cp, the acl and attr commands) do.
QUELBIN_BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
    libsndfile1-dev libasound2-dev libasound2-plugins fonts-dejavu-core qt6-translations-l10n
    libicu-dev libacl1-dev libattr1-dev)
# clang builds the sanitized build with the fuzz targets; libclang-rt-14-dev holds its libFuzzer
# and sanitizer runtimes (only recommended by clang's own packages, so not installed with it
# here).
# python3-icalendar and libical (gir1.2-ical-3.0 through python3-gi, the reader of Evolution
# and GNOME Calendar) read the exported calendar back in the end-to-end tests: two readers that
# share nothing with the program's own writer nor with each other, which must agree;
# python3-vobject likewise reads the real address books that the import is compared with.
# qt6ct gives the end-to-end tests a dark desktop palette, as a user's dark colour scheme does.
# acl and attr (setfacl, getfacl, setfattr, getfattr) give the files of the tests of a shared
# folder an access control list and extended attributes, and read them back.
# ninja-build keeps both cores busy across targets, ccache spares a developer's repeated runs
# what did not change.
QUELBIN_TEST_PACKAGES=(libgtest-dev libgmock-dev clang-format xvfb xauth xdotool x11-utils openbox
    at-spi2-core python3-pyatspi dbus-x11 imagemagick sox faketime desktop-file-utils appstream
    clang libclang-rt-14-dev python3-icalendar python3-gi gir1.2-ical-3.0 python3-vobject
    ninja-build ccache qt6ct acl attr)
# The desktop's calendar service (the Evolution data server, which GNOME Calendar and Evolution
# show), its GObject bindings and a message bus of its own: the end-to-end tests of the kept
# calendar run against the real service. Only the tests' run needs them, and
# evolution-data-server brings many packages, so test.sh installs them while the first build
# compiles.
QUELBIN_TEST_RUN_PACKAGES=(evolution-data-server gir1.2-edataserver-1.2 gir1.2-ecal-2.0
    dbus-daemon)
# GNOME's notification-daemon draws the desktop's notifications on screen in the README's
# pictures (scripts/take-screenshots.sh). It installs no D-Bus activation file, so the tests'
# private session buses stay without a notification service unless a test starts its own
# (dunst, for one, would be started there by the bus at the program's first notification).
QUELBIN_SCREENSHOT_PACKAGES=(notification-daemon)
QUELBIN_BENCH_PACKAGES=(libbenchmark-dev libx11-dev hyperfine time xvfb xauth xdotool x11-utils
    openbox dbus-x11 coreutils procps python3)

quelbin_install_missing() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}
