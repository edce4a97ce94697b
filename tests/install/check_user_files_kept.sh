#!/usr/bin/env bash
# A per-user installation (prefix ~/.local) shares ~/.local/share/quelbin/ with the user's
# own data folder. Installs the build into a fake home's .local and checks that neither the
# installation nor the launcher's first-start preparation touches the user's own alarm sound
# and sayings there, and that a data folder without them still receives the samples.
set -euo pipefail
build_dir=${1:?usage: check_user_files_kept.sh BUILD_DIR}
repository=$(cd "$(dirname "$0")/../.." && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
fail() {
    echo "$*" >&2
    status=1
}

# Installs into HOME/.local and puts a stand-in in place of the program, so that the
# launcher's run ends by telling where it would have started Quelbin.
install_into_home() {
    local home=$1
    cmake --install "$build_dir" --prefix "$home/.local" >/dev/null
    printf '#!/bin/sh\npwd\n' >"$home/.local/bin/quelbin"
}

# Runs the installed launcher as the desktop menu does, in a session whose home is HOME;
# the further arguments are VARIABLE=value settings for that session. Checks that the
# program would start in DATA_DIR.
start_from_menu() {
    local home=$1 data_dir=$2
    shift 2
    local started_in
    started_in=$(cd "$home" && env "$@" HOME="$home" "$home/.local/bin/quelbin-start") ||
        fail "quelbin-start failed for $home"
    [ "$started_in" = "$data_dir" ] ||
        fail "quelbin-start started the program in '$started_in', not in $data_dir"
}

# Checks that the user's files in DATA_DIR still hold exactly what the copies in MINE hold.
expect_users_files() {
    local data_dir=$1 mine=$2 when=$3
    for name in Quelbin.wav Murphy.Dat; do
        cmp -s "$mine/$name" "$data_dir/$name" || fail "$when: the user's $name was changed"
    done
}

# A user who already has an alarm sound and sayings of their own, in the folder that the
# installation's data folder contains.
home="$scratch/with-own-files"
data_dir="$home/.local/share/quelbin"
mine="$scratch/own-files"
mkdir -p "$data_dir" "$mine"
printf 'RIFF my own chime, not the sample\n' >"$mine/Quelbin.wav"
printf 'Legge mia\r\nQuel che \xe8 mio resta mio.\r\n' >"$mine/Murphy.Dat"
cp "$mine/Quelbin.wav" "$mine/Murphy.Dat" "$data_dir/"

install_into_home "$home"
expect_users_files "$data_dir" "$mine" "after the install"
start_from_menu "$home" "$data_dir" XDG_DATA_HOME="$home/.local/share"
expect_users_files "$data_dir" "$mine" "after the launcher's first start"

# A new user, with no data folder and XDG_DATA_HOME unset: the first start copies the samples.
home="$scratch/new-user"
data_dir="$home/.local/share/quelbin"
mkdir -p "$home"
install_into_home "$home"
start_from_menu "$home" "$data_dir" -u XDG_DATA_HOME
for name in Quelbin.wav Murphy.Dat; do
    cmp -s "$repository/data/$name" "$data_dir/$name" ||
        fail "a new user's data folder did not receive the sample $name"
done

exit $status
