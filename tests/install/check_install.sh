#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop finds there: the
# program and its launcher, the desktop entry, the icons, the metainfo and the sample files,
# each valid; and that a per-user installation keeps the user's own data files.
set -euo pipefail
build_dir=${1:?usage: check_install.sh BUILD_DIR}

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

expected=(
    bin/quelbin
    bin/quelbin-start
    libexec/quelbin/prepare-data-dir.sh
    "$(cmake -LA -N "$build_dir" | sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p')/quelbin/quelbin_sound.so"
    share/applications/quelbin.desktop
    share/metainfo/org.example.Quelbin.metainfo.xml
    share/icons/hicolor/scalable/apps/quelbin.svg
    share/quelbin/samples/Murphy.Dat
    share/quelbin/samples/Quelbin.wav
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/quelbin.png")
done
status=0
for file in "${expected[@]}"; do
    if [ ! -s "$prefix/$file" ]; then
        echo "missing after install: $file" >&2
        status=1
    fi
done
for program in bin/quelbin bin/quelbin-start libexec/quelbin/prepare-data-dir.sh; do
    [ -x "$prefix/$program" ] || { echo "$program is not executable" >&2; status=1; }
done

# The menu entry runs a command that the installation holds in its bin folder.
exec_command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$prefix/share/applications/quelbin.desktop")
if [ -z "$exec_command" ] || [ ! -x "$prefix/bin/$exec_command" ]; then
    echo "the desktop entry runs '$exec_command', which is not in $prefix/bin" >&2
    status=1
fi

# Each PNG is as large as the folder it lies in says.
for size in 16 22 24 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/quelbin.png"
    [ -s "$png" ] || continue
    actual=$(identify -format '%wx%h' "$png")
    if [ "$actual" != "${size}x${size}" ]; then
        echo "$png is $actual" >&2
        status=1
    fi
done

# The program loads the sound libraries through its module alone, never at start.
for library in libasound libsndfile; do
    if readelf -d "$prefix/bin/quelbin" | grep -q "NEEDED.*$library"; then
        echo "bin/quelbin links $library, which only the sound module should" >&2
        status=1
    fi
done

desktop-file-validate "$prefix/share/applications/quelbin.desktop" || status=1
appstreamcli validate --no-net "$prefix/share/metainfo/org.example.Quelbin.metainfo.xml" || status=1

"$(dirname "$0")/check_user_files_kept.sh" "$build_dir" || status=1
exit $status
