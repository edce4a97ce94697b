#!/usr/bin/env bash
# Fails when a source file of src/ includes a header of a library that its own library may not
# include: one above it, or one beside it that it does not link (src/CMakeLists.txt shows the
# order). Inside src/gui, a window's folder includes no other window's folder; only the wiring
# at the top of src/gui (Program, ProgramEnd, StartupRoutine) knows the windows.
set -euo pipefail
cd "$(dirname "$0")/.."

# The folders of src/ that each library's files may include, its own first.
declare -A may_include=(
    [platform]="platform"
    [core]="core platform"
    [cli]="cli core platform"
    [desktop]="desktop platform"
    [instance]="instance platform"
    [gui]="gui core desktop platform"
    [sound]="sound platform"
    [main.cpp]="cli core desktop gui instance platform"
)

status=0
while IFS= read -r file; do
    relative=${file#src/}
    library=${relative%%/*}
    allowed=${may_include[$library]-}
    if [ -z "$allowed" ]; then
        echo "$file: in no library of src/ (add the folder to $0 and src/CMakeLists.txt)" >&2
        status=1
        continue
    fi
    window=
    if [ "$library" = gui ] && [[ $relative == gui/*/* ]]; then
        window=${relative#gui/}
        window=${window%%/*}
    fi
    while IFS= read -r included; do
        folder=${included%%/*}
        if [[ " $allowed " != *" $folder "* ]]; then
            echo "$file: includes \"$included\"; $library may include only: $allowed" >&2
            status=1
        elif [ -n "$window" ] && [[ $included == gui/* && $included != gui/"$window"/* ]]; then
            echo "$file: the $window window includes \"$included\" of another part of gui" >&2
            status=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files -co --exclude-standard 'src/*.cpp' 'src/*.h')
exit "$status"
