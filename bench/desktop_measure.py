"""Measures quelbin as a desktop program, beside plain Qt programs built in the same run: how
late its clock ticks land, what it costs while idle, how fast it starts and how much memory it
takes. Runs on an X display with a window manager (tests/e2e/with_desktop.sh gives one) and
writes its results as JSON.

    with_desktop.sh python3 desktop_measure.py --bin-dir BUILD --out RESULTS.json
"""

import argparse
import json
import os
import re
import selectors
import shutil
import statistics
import subprocess
import tempfile
import time

# A title naming a second: quelbin's "Ora 14.05.09 Qb 07.30", the reference's "14.05.09".
SECOND_IN_TITLE = re.compile(r"(?:^|Ora )(\d{2})\.(\d{2})\.(\d{2})(?: Qb |$)")
QUELBIN_TITLE = r"^Ora [0-9]{2}\.[0-9]{2}\.[0-9]{2} Qb "
REFERENCE_TITLE = r"^[0-9]{2}\.[0-9]{2}\.[0-9]{2}$"
WARM_UP_SECONDS = 3
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise SystemExit(f"desktop_measure: timed out waiting for {what}")
        time.sleep(0.05)


class Setup:
    """The binaries, and a home folder in which quelbin starts straight into its clock."""

    def __init__(self, bin_dir, event_count):
        self.quelbin = os.path.join(bin_dir, "quelbin")
        bench = os.path.join(bin_dir, "bench")
        self.reference = os.path.join(bench, "quelbin_reference_timer")
        self.minimal = os.path.join(bench, "quelbin_minimal_window")
        self.probe = os.path.join(bench, "quelbin_startup_probe")
        self.spy = os.path.join(bench, "libquelbin_title_spy.so")
        self.home = tempfile.mkdtemp(prefix="quelbin-bench-home-")
        data = os.path.join(self.home, "data")
        config = os.path.join(self.home, ".config", "quelbin")
        os.makedirs(data)
        os.makedirs(config)
        subprocess.run([os.path.join(bench, "quelbin_event_file_maker"),
                        os.path.join(data, "Quelbin.Ric"), str(event_count)], check=True)
        with open(os.path.join(config, "Quelbin.Ini"), "w") as ini:
            ini.write(f"[setup]\npath={data}/\ncheckDay=True\ndayBefore=4\nmessages=False\n")
        self.env = dict(os.environ)
        self.env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "LANG": "it_IT.UTF-8",
        })
        self.env.pop("QT_QPA_PLATFORM", None)
        self.data = data

    def remove(self):
        shutil.rmtree(self.home, ignore_errors=True)


# ---- Ticks and idle cost ------------------------------------------------------------------

def process_times(pid):
    """CPU time (utime + stime, seconds, in clock ticks of 10 ms), context switches, and the
    time on a CPU in nanoseconds (schedstat, precise), the last two summed over the threads."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
    switches = 0
    on_cpu_ns = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
            with open(f"/proc/{pid}/task/{task}/schedstat") as schedstat:
                on_cpu_ns += int(schedstat.read().split()[0])
        except FileNotFoundError:
            pass
    return cpu, switches, on_cpu_ns


def named_second(title, arrival_ns):
    """The start of the second that the title names, in ns since the epoch: the local time of
    day in the title, on the day that puts it nearest to the arrival."""
    match = SECOND_IN_TITLE.search(title)
    if not match:
        return None
    hours, minutes, seconds = (int(part) for part in match.groups())
    arrival = arrival_ns / 1e9
    local = time.localtime(arrival)
    candidate = time.mktime((local.tm_year, local.tm_mon, local.tm_mday, hours, minutes, seconds,
                             0, 0, -1))
    if candidate - arrival > 12 * 3600:
        candidate -= 86400
    elif arrival - candidate > 12 * 3600:
        candidate += 86400
    return int(round(candidate)) * 1_000_000_000


def percentile(values, fraction):
    ordered = sorted(values)
    if not ordered:
        return None
    position = (len(ordered) - 1) * fraction
    low = int(position)
    high = min(low + 1, len(ordered) - 1)
    return ordered[low] + (ordered[high] - ordered[low]) * (position - low)


def sequence_faults(seconds_ns):
    """Seconds left out and seconds named again, over a run of named seconds in order."""
    skipped = doubled = 0
    for before, after in zip(seconds_ns, seconds_ns[1:]):
        step = (after - before) // 1_000_000_000
        if step == 0:
            doubled += 1
        elif step > 1:
            skipped += step - 1
        elif step < 0:
            doubled += 1  # a second shown again after a later one
    return skipped, doubled


def read_spy_log(path, first_ns, last_ns):
    """(named second, call time) of every setWindowTitle call within the window, in order."""
    calls = []
    if not os.path.exists(path):
        return calls
    with open(path, encoding="utf-8", errors="replace") as log:
        for line in log:
            stamp, _, title = line.rstrip("\n").partition("\t")
            called = int(stamp)
            if first_ns <= called <= last_ns:
                second = named_second(title, called)
                if second is not None:
                    calls.append((second, called))
    return calls


class TickSubject:
    def __init__(self, name, command, title_pattern, setup):
        self.name = name
        self.spy_log = os.path.join(setup.home, f"{name}-titles.log")
        env = dict(setup.env, LD_PRELOAD=setup.spy, QUELBIN_TITLE_LOG=self.spy_log)
        self.process = subprocess.Popen(command, env=env, cwd=setup.data,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = wait_for(lambda: self._find_window(title_pattern), 20,
                               f"the window of {name}")
        self.watch = subprocess.Popen(["stdbuf", "-oL", "xprop", "-spy", "-id", self.window,
                                       "WM_NAME"], stdout=subprocess.PIPE)
        os.set_blocking(self.watch.stdout.fileno(), False)
        self.pending = b""
        self.arrivals = []  # (arrival ns, title)

    def _find_window(self, pattern):
        if self.process.poll() is not None:
            raise SystemExit(f"desktop_measure: {self.name} ended early")
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                str(self.process.pid), "--name", pattern],
                               capture_output=True, text=True)
        ids = found.stdout.split()
        return ids[0] if ids else None

    def read_lines(self, arrival_ns):
        chunk = os.read(self.watch.stdout.fileno(), 65536)
        self.pending += chunk
        *lines, self.pending = self.pending.split(b"\n")
        for line in lines:
            text = line.decode("utf-8", errors="replace")
            start = text.find('"')
            if start >= 0:
                self.arrivals.append((arrival_ns, text[start + 1:text.rfind('"')]))
        return bool(chunk)

    def stop(self):
        self.watch.terminate()
        self.watch.wait()
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def result(self, first_ns, last_ns, cpu_start, cpu_end, seconds):
        lateness_ms = []
        named = []
        for arrival, title in self.arrivals:
            if not first_ns <= arrival <= last_ns:
                continue
            second = named_second(title, arrival)
            if second is None:
                continue
            named.append(second)
            lateness_ms.append((arrival - second) / 1e6)
        skipped, doubled_on_x = sequence_faults(named)
        calls = read_spy_log(self.spy_log, first_ns, last_ns)
        spy_named = [second for second, _ in calls]
        spy_skipped, spy_doubled = sequence_faults(spy_named)
        # Inside the program: when the title was set, before it travelled through X.
        call_lateness_ms = [(called - second) / 1e6 for second, called in calls]
        per_minute = 60.0 / seconds
        return {
            "ticks": len(named),
            "title_calls": len(spy_named),
            "lateness_median_ms": statistics.median(lateness_ms) if lateness_ms else None,
            "lateness_p99_ms": percentile(lateness_ms, 0.99),
            "lateness_max_ms": max(lateness_ms) if lateness_ms else None,
            "lateness_min_ms": min(lateness_ms) if lateness_ms else None,
            "call_lateness_median_ms":
                statistics.median(call_lateness_ms) if call_lateness_ms else None,
            "skipped": skipped,
            "doubled_on_x": doubled_on_x,
            "skipped_in_calls": spy_skipped,
            "doubled_in_calls": spy_doubled,
            "cpu_ms_per_min": (cpu_end[0] - cpu_start[0]) * 1000 * per_minute,
            "wakeups_per_min": (cpu_end[1] - cpu_start[1]) * per_minute,
            "on_cpu_ms_per_min": (cpu_end[2] - cpu_start[2]) / 1e6 * per_minute,
        }


def measure_ticks(setup, seconds):
    # Start inside a minute, so that quelbin's alarm field (the current minute at start) cannot
    # ring during the run.
    wait_for(lambda: 2 <= time.localtime().tm_sec <= 50, 60, "a second from 2 to 50")
    subjects = [
        TickSubject("quelbin", [setup.quelbin], QUELBIN_TITLE, setup),
        TickSubject("reference", [setup.reference], REFERENCE_TITLE, setup),
    ]
    selector = selectors.DefaultSelector()
    for subject in subjects:
        selector.register(subject.watch.stdout, selectors.EVENT_READ, subject)

    def collect_until(end_monotonic):
        while True:
            left = end_monotonic - time.monotonic()
            if left <= 0:
                return
            for key, _ in selector.select(timeout=left):
                arrival = time.clock_gettime_ns(time.CLOCK_REALTIME)
                key.data.read_lines(arrival)

    collect_until(time.monotonic() + WARM_UP_SECONDS)
    first_ns = time.clock_gettime_ns(time.CLOCK_REALTIME)
    start_monotonic = time.monotonic()
    cpu_start = [process_times(subject.process.pid) for subject in subjects]
    collect_until(start_monotonic + seconds)
    cpu_end = [process_times(subject.process.pid) for subject in subjects]
    elapsed = time.monotonic() - start_monotonic
    last_ns = time.clock_gettime_ns(time.CLOCK_REALTIME)
    # A tick of the last second may still be on its way.
    collect_until(time.monotonic() + 0.2)
    for subject in subjects:
        subject.stop()
    return {subject.name: subject.result(first_ns, last_ns, cpu_start[i], cpu_end[i], elapsed)
            for i, subject in enumerate(subjects)} | {"seconds": elapsed}


# ---- Start-up and memory ------------------------------------------------------------------

def measure_startup(setup, runs, work):
    programs = {"quelbin": setup.quelbin, "minimal": setup.minimal}
    logs = {name: os.path.join(work, f"startup-{name}.log") for name in programs}
    for name, program in programs.items():
        # One start to warm the caches, the font cache and the D-Bus services.
        subprocess.run([setup.probe, "--kill", "--", program], env=setup.env, cwd=setup.data,
                       check=True, stdout=subprocess.DEVNULL)
        if os.path.exists(logs[name]):
            os.remove(logs[name])
    hyperfine_json = os.path.join(work, "hyperfine.json")
    commands = [f"{setup.probe} --kill --log {logs[name]} -- {program}"
                for name, program in programs.items()]
    with open(os.path.join(work, "hyperfine.txt"), "w") as output:
        subprocess.run(["hyperfine", "-N", "--runs", str(runs), "--export-json", hyperfine_json,
                        "--command-name", "quelbin", "--command-name", "minimal"] + commands,
                       env=setup.env, cwd=setup.data, check=True, stdout=output)
    with open(hyperfine_json) as source:
        cycles = {result["command"]: result for result in json.load(source)["results"]}
    result = {}
    for name in programs:
        with open(logs[name]) as log:
            startups = [float(line) for line in log if line.strip()]
        result[name] = {
            "startup_runs": len(startups),
            "startup_median_ms": statistics.median(startups),
            "startup_min_ms": min(startups),
            "startup_max_ms": max(startups),
            "cycle_median_ms": cycles[name]["median"] * 1000,
        }
    return result


def measure_memory(setup, runs, work):
    programs = {"quelbin": setup.quelbin, "minimal": setup.minimal}
    peaks = {name: [] for name in programs}
    for run in range(runs):
        for name, program in programs.items():
            report = os.path.join(work, f"time-{name}-{run}.txt")
            # The window stays up for a second, so that quelbin's start-up routine has run.
            subprocess.run([setup.probe, "--hold", "1000", "--", "/usr/bin/time", "-v", "-o",
                            report, program], env=setup.env, cwd=setup.data, check=True,
                           stdout=subprocess.DEVNULL)
            with open(report) as text:
                match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text.read())
            peaks[name].append(int(match.group(1)))
    return {name: {"rss_runs": len(values), "rss_median_kib": statistics.median(values)}
            for name, values in peaks.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--tick-seconds", type=float, default=120)
    parser.add_argument("--startup-runs", type=int, default=15)
    parser.add_argument("--memory-runs", type=int, default=5)
    parser.add_argument("--events", type=int, default=50)
    args = parser.parse_args()

    setup = Setup(os.path.abspath(args.bin_dir), args.events)
    work = tempfile.mkdtemp(prefix="quelbin-bench-work-")
    try:
        results = {"ticks": measure_ticks(setup, args.tick_seconds)}
        startup = measure_startup(setup, args.startup_runs, work)
        memory = measure_memory(setup, args.memory_runs, work)
        results["startup"] = {name: startup[name] | memory[name] for name in startup}
        results["events_in_file"] = args.events
    finally:
        setup.remove()
        shutil.rmtree(work, ignore_errors=True)
    with open(args.out, "w") as out:
        json.dump(results, out, indent=2)


if __name__ == "__main__":
    main()
