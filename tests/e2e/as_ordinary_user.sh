#!/usr/bin/env bash
# Runs a command as an ordinary user. Root ignores file permissions, so a test of what the
# program does with a write-protected file must not run as root: as root, the command runs as
# the user quelbintest (created here once, with a home of its own); as anyone else, as is.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
    exec "$@"
fi
user=quelbintest
if ! id -u "$user" >/dev/null 2>&1; then
    # Tests run side by side: the first creates the user, the others wait for it.
    exec 9>/run/quelbintest-user.lock
    flock 9
    id -u "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
    exec 9>&-
fi
# runuser without a login shell keeps the environment but for HOME, USER, LOGNAME and SHELL;
# a runtime folder of root's would not be the user's.
exec runuser -u "$user" -- env -u XDG_RUNTIME_DIR -u QUELBIN_SCREENSHOT_DIR "$@"
