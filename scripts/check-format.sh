#!/usr/bin/env bash
# Fails when a C++ file differs from what clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -co --exclude-standard '*.cpp' '*.h')
[ ${#files[@]} -eq 0 ] && exit 0
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/quelbin-format.log; then
    echo "These files are not formatted (run: clang-format -i FILE):" >&2
    grep -o '^[^:]*\.\(cpp\|h\)' /tmp/quelbin-format.log | sort -u >&2
    exit 1
fi
