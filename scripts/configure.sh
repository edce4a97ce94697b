#!/usr/bin/env bash
# Configures one of the two test builds, each the same way wherever it is made, and prints its
# folder. Sourced by test.sh and fuzz.sh.
#
#   quelbin_configure debug       build/: g++, warnings as errors, the tests
#   quelbin_configure sanitized   build-asan/ (or QUELBIN_SANITIZED_BUILD_DIR): clang++ with
#                                 AddressSanitizer and UndefinedBehaviorSanitizer, the tests
#                                 and the libFuzzer targets on the same instrumented core
set -euo pipefail

quelbin_configure() {
    local kind=$1 dir
    local options=(-DCMAKE_BUILD_TYPE=Debug -DQUELBIN_WERROR=ON)
    case "$kind" in
    debug)
        dir=build
        options+=(-DQUELBIN_PCH=ON)
        ;;
    sanitized)
        dir=${QUELBIN_SANITIZED_BUILD_DIR:-build-asan}
        # Debug keeps Qt's and our assertions on (no NDEBUG); the fuzzed core is optimised on
        # its own (CMakeLists.txt).
        options+=(-DCMAKE_CXX_COMPILER=clang++ -DQUELBIN_FUZZ=ON -DQUELBIN_PCH=ON)
        ;;
    *)
        echo "quelbin_configure: unknown build $kind" >&2
        return 2
        ;;
    esac
    # A build made before keeps its generator; a new one uses Ninja, which keeps both cores
    # busy across targets.
    if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null; then
        options+=(-G Ninja)
    fi
    # Repeated runs of a developer compile only what changed since, whatever the build folder.
    if command -v ccache >/dev/null; then
        options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S . -B "$dir" "${options[@]}" >/dev/null
    printf '%s\n' "$dir"
}
