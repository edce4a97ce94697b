#!/usr/bin/env bash
# Prepares the default data directory of a first run and prints its path: the folder is
# created when missing, and the sample alarm sound and sayings are copied in when the user has
# no file of that name there yet. Nothing already there is overwritten.
set -euo pipefail
samples=${1:?usage: prepare-data-dir.sh SAMPLES_FOLDER}

data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/quelbin"
mkdir -p "$data_dir"
for name in Quelbin.wav Murphy.Dat; do
    if [ ! -e "$data_dir/$name" ] && [ ! -L "$data_dir/$name" ]; then
        cp "$samples/$name" "$data_dir/$name.part"
        mv -n "$data_dir/$name.part" "$data_dir/$name"
        rm -f "$data_dir/$name.part"
    fi
done
printf '%s\n' "$data_dir"
