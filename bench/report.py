"""Prints the one table of bench/run.sh from the results of the desktop measurements and of the
data benchmarks (Google Benchmark's JSON), with the machine they ran on.

    report.py --desktop DESKTOP.json --data DATA.json --load-before L --load-after L
"""

import argparse
import json
import platform
import statistics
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


class Spread:
    """One measure (real or CPU time, ms) of one benchmark over its repetitions."""

    def __init__(self, count, minimum, median, cv):
        self.count = count      # repetitions
        self.minimum = minimum  # None when the results keep no repetitions and no minimum
        self.median = median
        self.cv = cv            # coefficient of variation (a fraction), None for one run

    @classmethod
    def of(cls, values):
        mean = statistics.fmean(values)
        cv = statistics.stdev(values) / mean if len(values) > 1 and mean > 0 else None
        return cls(len(values), min(values), statistics.median(values), cv)

    def judged(self):
        """The figure the targets are judged on: the minimum, which the machine's other work
        can only raise, or the median where no minimum was kept."""
        return self.minimum if self.minimum is not None else self.median

    def judged_name(self):
        return "minimum" if self.minimum is not None else "median"


def time_factor(entry):
    return {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry["time_unit"]]


def data_spreads(data_json):
    """{(name, size): {"real": Spread, "cpu": Spread}} from Google Benchmark's JSON. Taken from
    every repetition where the file keeps them (bench/run.sh's), else from the aggregates."""
    runs, aggregates = {}, {}
    for entry in data_json["benchmarks"]:
        # "BM_LoadEventList/100000", followed by "/min_time:..." where the benchmark sets it.
        name, size = entry["run_name"].split("/")[:2]
        key = (name, int(size))
        if entry.get("error_occurred"):
            raise SystemExit(f"report.py: {entry['run_name']} failed: "
                             f"{entry.get('error_message', 'no message')}")
        factor = time_factor(entry)
        if entry.get("run_type") == "aggregate":
            aggregates.setdefault(key, {})[entry["aggregate_name"]] = entry
        else:
            runs.setdefault(key, []).append((entry["real_time"] * factor,
                                             entry["cpu_time"] * factor))
    result = {}
    for key in runs.keys() | aggregates.keys():
        if key in runs:
            result[key] = {measure: Spread.of([run[index] for run in runs[key]])
                           for index, measure in enumerate(("real", "cpu"))}
        else:
            result[key] = {measure: spread_from_aggregates(aggregates[key], measure)
                           for measure in ("real", "cpu")}
    return result


def spread_from_aggregates(named, measure):
    field = f"{measure}_time"
    median = named["median"]

    def value(name):
        entry = named.get(name)
        return entry[field] * time_factor(entry) if entry else None

    cv = named["cv"][field] if "cv" in named else None
    if cv is None and "stddev" in named and "mean" in named and value("mean"):
        cv = value("stddev") / value("mean")
    return Spread(median.get("repetitions", 0), value("min"), value("median"), cv)


def yes_no(condition):
    return "yes" if condition else "**no**"


def ms(value):
    return f"{value:.1f} ms" if value < 100 else f"{value:.0f} ms"


def with_spread(spread):
    """The judged figure, then the median and the coefficient of variation."""
    cv = f"CV {spread.cv * 100:.0f} %" if spread.cv is not None else "one run"
    if spread.minimum is None:
        return f"{ms(spread.median)} ({cv})"
    return f"{ms(spread.minimum)} (median {ms(spread.median)}, {cv})"


# File systems that keep files in memory, where "synced" costs nothing.
MEMORY_FILE_SYSTEMS = {"tmpfs", "ramfs"}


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
        data_json = json.load(source)
    data = data_spreads(data_json)
    context = data_json.get("context", {})
    data_fs = context.get("data_folder_file_system") or "an unrecorded file system"
    data_folder = context.get("data_folder", "")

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
        f"{quelbin['cpu_ms_per_min'] / reference['cpu_ms_per_min']:.2f}× (utime + stime); "
        f"{quelbin['on_cpu_ms_per_min'] / reference['on_cpu_ms_per_min']:.2f}× (on-CPU)")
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

    def scale_row(what, name, small, large, unit, measure="cpu"):
        # Each size's figure is the minimum over the repetitions (other work on the machine
        # only ever adds time), shown with the median and the coefficient of variation that
        # say how much noise there was. CPU time unless the operation waits for the disk.
        small_spread, large_spread = data[(name, small)][measure], data[(name, large)][measure]
        judged = large_spread.judged_name()
        ratio = large_spread.judged() / small_spread.judged()
        median_ratio = large_spread.median / small_spread.median
        label = "CPU" if measure == "cpu" else "real"
        if judged == "minimum":
            brackets = "median, coefficient of variation"
            ratio_text = f"{ratio:.2f} (minimums; medians {median_ratio:.2f})"
        else:
            brackets = "coefficient of variation"
            ratio_text = f"{ratio:.2f} (medians)"
        row(f"{what}: {judged} {label} time of {large_spread.count} repetitions (in brackets: "
            f"{brackets})",
            f"{large:,} {unit}: {with_spread(large_spread)}",
            f"{small:,} {unit}: {with_spread(small_spread)}", ratio_text,
            f"≈ 2 ({LINEAR_LOW}–{LINEAR_HIGH})", yes_no(LINEAR_LOW <= ratio <= LINEAR_HIGH))

    scale_row("LoadEventList", "BM_LoadEventList", 50_000, 100_000, "events")
    in_memory = ", in memory: the sync costs nothing" if data_fs in MEMORY_FILE_SYSTEMS else ""
    scale_row(f"SaveEventList (written, synced, renamed; file on {data_fs}{in_memory})",
              "BM_SaveEventList", 50_000, 100_000, "events", measure="real")
    load = data[("BM_LoadEventList", 100_000)]["real"]
    save = data[("BM_SaveEventList", 100_000)]["real"]
    load_save = load.judged() + save.judged()
    if load.minimum is not None and save.minimum is not None:
        row("Load + save of 100,000 events: sum of the minimum real times (in brackets: of the "
            "medians)", f"{ms(load_save)} ({ms(load.median + save.median)})", "", "",
            "< 150 ms", yes_no(load_save < 150))
    else:
        row("Load + save of 100,000 events: sum of the median real times", ms(load_save), "",
            "", "< 150 ms", yes_no(load_save < 150))
    scale_row("CheckEvents, dialogs faked", "BM_CheckEvents", 50_000, 100_000, "lines")
    scale_row("Sorting the events list (setSorted(true))", "BM_SortEventList", 50_000, 100_000,
              "lines")
    scale_row("Murphy pick (read, count, draw, pick)", "BM_MurphyPick", 500_000, 1_000_000,
              "lines")
    scale_row("vCard import (cards read, names made fit, rows added to an empty list)",
              "BM_ImportVCard", 10_000, 20_000, "contacts")

    header = ("Measurement", "Quelbin", "Compared with", "Ratio", "Target", "Met")
    print(f"Machine: {machine()}. Load average (1 min) {args.load_before} at the start, "
          f"{args.load_after} at the end. Data benchmarks: the event file saved on {data_fs}"
          f"{f' ({data_folder})' if data_folder else ''}.")
    print()
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" for _ in header) + "|")
    for cells in rows:
        print("| " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
