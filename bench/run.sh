#!/usr/bin/env bash
# Builds quelbin and its benchmarks (Release, in build-bench/), measures the clock's ticks, the
# start-up, the memory and the idle cost on a virtual X display, runs the data benchmarks, and
# prints one table. Take figures on an idle machine: the 1-minute load average is printed with
# them.
#
#   bench/run.sh            # about 3 minutes, plus about 4 for a first build
#   TICK_SECONDS=300 bench/run.sh
#   REPETITIONS=50 bench/run.sh   # more samples of each data benchmark (default 30)
set -euo pipefail
started=$(date +%s)
cd "$(dirname "$0")/.."
source scripts/packages.sh
quelbin_install_missing "${QUELBIN_BUILD_PACKAGES[@]}" "${QUELBIN_BENCH_PACKAGES[@]}"

build=build-bench
results="$build/results"
one_minute_load() { cut -d' ' -f1 /proc/loadavg; }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUELBIN_BUILD_TESTS=OFF -DQUELBIN_BENCH=ON \
    >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
mkdir -p "$results"
load_before=$(one_minute_load)

echo "Clock ticks, idle cost, start-up and memory on a virtual display..." >&2
if ! tests/e2e/with_desktop.sh /usr/bin/python3 bench/desktop_measure.py --bin-dir "$build" \
    --out "$results/desktop.json" --tick-seconds "${TICK_SECONDS:-120}" \
    --startup-runs "${STARTUP_RUNS:-15}" --memory-runs "${MEMORY_RUNS:-5}" \
    2>"$results/desktop.log"; then
    tail -n 20 "$results/desktop.log" >&2
    exit 1
fi

echo "Data benchmarks..." >&2
# The event file is saved and synced on the disk of the build (the home folder's disk, as a
# rule), not in a /tmp that may be tmpfs, where a sync costs nothing; BENCH_DATA_DIR chooses
# another folder. The report names the file system.
data_dir=${BENCH_DATA_DIR:-$PWD/$build/bench-data}
mkdir -p "$data_dir"
# The collation of the program's Italian users, not the C locale's plain code order. The JSON
# keeps every repetition, from which the report takes the minimum and the spread.
env -u LC_ALL -u LC_COLLATE LANG=it_IT.UTF-8 QT_QPA_PLATFORM=offscreen TMPDIR="$data_dir" \
    "$build/bench/quelbin_data_bench" --benchmark_repetitions="${REPETITIONS:-30}" \
    --benchmark_display_aggregates_only=true --benchmark_out="$results/data.json" \
    --benchmark_out_format=json >"$results/data.txt" 2>&1

load_after=$(one_minute_load)
/usr/bin/python3 bench/report.py --desktop "$results/desktop.json" --data "$results/data.json" \
    --load-before "$load_before" --load-after "$load_after" | tee "$results/table.md"
echo
echo "bench/run.sh took $(($(date +%s) - started)) s; results in $results/."
