#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop finds there: the
# program and its launcher, the desktop entry, the icons, the metainfo and the sample files,
# each valid; and that a per-user installation keeps the user's own data files.
set -euo pipefail
build_dir=${1:?usage: check_install.sh BUILD_DIR}

# A prefix chosen at install time, not the configured one, and with blanks in it, as a folder
# of the user's may have.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/Programmi di prova"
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

# The menu entry names the installation's launcher by its full path, so that a session whose
# PATH lacks the bin folder still starts it; a path with blanks in double quotes.
exec_line=$(grep '^Exec=' "$prefix/share/applications/quelbin.desktop")
if [ "$exec_line" != "Exec=\"$prefix/bin/quelbin-start\"" ]; then
    echo "the desktop entry's $exec_line does not run $prefix/bin/quelbin-start" >&2
    status=1
fi
# A package's staged install (DESTDIR) names the launcher where the package puts it.
DESTDIR="$work/stage" cmake --install "$build_dir" --prefix /opt/quelbin >/dev/null
staged_exec=$(grep '^Exec=' "$work/stage/opt/quelbin/share/applications/quelbin.desktop")
if [ "$staged_exec" != "Exec=/opt/quelbin/bin/quelbin-start" ]; then
    echo "the staged desktop entry has $staged_exec" >&2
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
