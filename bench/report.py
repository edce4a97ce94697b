"""Prints the one table of bench/run.sh from the results of the desktop measurements and of the
data benchmarks (Google Benchmark's JSON), with the machine they ran on.

    report.py --desktop DESKTOP.json --data DATA.json --load-before L --load-after L
"""

import argparse
import json
import platform
import subprocess

LINEAR_LOW, LINEAR_HIGH = 1.7, 2.3


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    cores = subprocess.run(["nproc"], capture_output=True, text=True).stdout.strip()
    memory = subprocess.run(["free", "-g"], capture_output=True, text=True).stdout.splitlines()
    total_gib = next((line.split()[1] for line in memory if line.startswith("Mem:")), "?")
    system = "Linux"
    try:
        with open("/etc/os-release") as release:
            for line in release:
                if line.startswith("PRETTY_NAME="):
                    system = line.split("=", 1)[1].strip().strip('"')
    except OSError:
        pass
    return f"{model}, {cores} cores, {total_gib} GiB memory, {system}, kernel {platform.release()}"


def medians(data_json):
    """Median (real time, CPU time) in ms of each benchmark, by name and size."""
    result = {}
    for entry in data_json["benchmarks"]:
        # A single repetition gives no aggregates: its one run stands for the median then.
        if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
            continue
        name, size = entry["run_name"].split("/")
        factor = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry["time_unit"]]
        if entry.get("run_type") == "aggregate" or (name, int(size)) not in result:
            result[(name, int(size))] = (entry["real_time"] * factor, entry["cpu_time"] * factor)
    return result


def yes_no(condition):
    return "yes" if condition else "**no**"


def ms(value):
    return f"{value:.1f} ms" if value < 100 else f"{value:.0f} ms"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--desktop", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--load-before", required=True)
    parser.add_argument("--load-after", required=True)
    args = parser.parse_args()
    with open(args.desktop) as source:
        desktop = json.load(source)
    with open(args.data) as source:
        data = medians(json.load(source))

    ticks = desktop["ticks"]
    quelbin, reference = ticks["quelbin"], ticks["reference"]
    seconds = ticks["seconds"]
    start = desktop["startup"]
    q_start, m_start = start["quelbin"], start["minimal"]

    rows = []

    def row(what, ours, other="", ratio="", target="", met=""):
        rows.append((what, ours, other, ratio, target, met))

    row(f"Tick lateness after the whole second, median ({quelbin['ticks']} ticks in "
        f"{seconds:.0f} s; in brackets: title set inside the program)",
        f"{ms(quelbin['lateness_median_ms'])} ({ms(quelbin['call_lateness_median_ms'])})",
        f"reference timer: {ms(reference['lateness_median_ms'])} "
        f"({ms(reference['call_lateness_median_ms'])})")
    row("Tick lateness, 99th percentile", ms(quelbin["lateness_p99_ms"]),
        f"reference timer: {ms(reference['lateness_p99_ms'])}", "", "< 20 ms",
        yes_no(quelbin["lateness_p99_ms"] < 20))
    row("Tick lateness, worst", ms(quelbin["lateness_max_ms"]),
        f"reference timer: {ms(reference['lateness_max_ms'])}")
    faults = (quelbin["skipped"] + quelbin["skipped_in_calls"] + quelbin["doubled_on_x"]
              + quelbin["doubled_in_calls"])
    row("Seconds skipped / shown twice (window title)",
        f"{quelbin['skipped']} / {quelbin['doubled_in_calls']}",
        f"reference timer: {reference['skipped']} / {reference['doubled_in_calls']}", "", "0 / 0",
        yes_no(faults == 0))
    row("Idle CPU time per minute: utime + stime (schedstat's on-CPU time)",
        f"{ms(quelbin['cpu_ms_per_min'])} ({ms(quelbin['on_cpu_ms_per_min'])})",
        f"reference timer: {ms(reference['cpu_ms_per_min'])} "
        f"({ms(reference['on_cpu_ms_per_min'])})",
        f"{quelbin['on_cpu_ms_per_min'] / reference['on_cpu_ms_per_min']:.2f}×")
    row("Idle wake-ups (context switches, all threads) per minute",
        f"{quelbin['wakeups_per_min']:.0f}", f"reference timer: {reference['wakeups_per_min']:.0f}",
        f"{quelbin['wakeups_per_min'] / reference['wakeups_per_min']:.2f}×")
    startup_ratio = q_start["startup_median_ms"] / m_start["startup_median_ms"]
    row(f"Start-up, exec to main window on screen (median of {q_start['startup_runs']})",
        ms(q_start["startup_median_ms"]), f"minimal Qt window: {ms(m_start['startup_median_ms'])}",
        f"{startup_ratio:.2f}×", "≤ 1.3×", yes_no(startup_ratio <= 1.3))
    row("Start, window on screen, killed: whole run (hyperfine median)",
        ms(q_start["cycle_median_ms"]), f"minimal Qt window: {ms(m_start['cycle_median_ms'])}",
        f"{q_start['cycle_median_ms'] / m_start['cycle_median_ms']:.2f}×")
    rss_ratio = q_start["rss_median_kib"] / m_start["rss_median_kib"]
    row(f"Peak resident memory, /usr/bin/time -v (median of {q_start['rss_runs']})",
        f"{q_start['rss_median_kib'] / 1024:.1f} MiB",
        f"minimal Qt window: {m_start['rss_median_kib'] / 1024:.1f} MiB", f"{rss_ratio:.2f}×",
        "≤ 1.5×", yes_no(rss_ratio <= 1.5))

    def scale_row(what, name, small, large, unit):
        (small_real, small_cpu), (large_real, large_cpu) = data[(name, small)], data[(name, large)]
        # CPU times, which other work on the machine disturbs less than real times.
        ratio = large_cpu / small_cpu
        row(f"{what}: median real time (CPU time)",
            f"{large:,} {unit}: {ms(large_real)} ({ms(large_cpu)})",
            f"{small:,} {unit}: {ms(small_real)} ({ms(small_cpu)})", f"{ratio:.2f} (CPU)",
            f"≈ 2 ({LINEAR_LOW}–{LINEAR_HIGH})", yes_no(LINEAR_LOW <= ratio <= LINEAR_HIGH))

    scale_row("LoadEventList", "BM_LoadEventList", 50_000, 100_000, "events")
    scale_row("SaveEventList (written, synced, renamed)", "BM_SaveEventList", 50_000, 100_000,
              "events")
    load_save = data[("BM_LoadEventList", 100_000)][0] + data[("BM_SaveEventList", 100_000)][0]
    row("Load + save of 100,000 events: real time", ms(load_save), "", "", "< 150 ms",
        yes_no(load_save < 150))
    scale_row("CheckEvents, dialogs faked", "BM_CheckEvents", 50_000, 100_000, "lines")
    scale_row("Sorting the events list (setSorted(true))", "BM_SortEventList", 50_000, 100_000,
              "lines")
    scale_row("Murphy pick (read, count, draw, pick)", "BM_MurphyPick", 500_000, 1_000_000,
              "lines")

    header = ("Measurement", "Quelbin", "Compared with", "Ratio", "Target", "Met")
    print(f"Machine: {machine()}. Load average (1 min) {args.load_before} at the start, "
          f"{args.load_after} at the end.")
    print()
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" for _ in header) + "|")
    for cells in rows:
        print("| " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
