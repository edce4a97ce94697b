"""The program left running for minutes while the events window is opened and closed over and
over: its memory settles after a warm-up, and the clock in the main window's title shows every
second once, in order, none skipped and none shown twice.

QUELBIN_SOAK_SECONDS sets the length of the run (180 unless given)."""

import os
import re
import statistics
import subprocess
import sys
import threading
import time
import unittest

import pyatspi
from quelbin_e2e import RUNNING_TITLE, QuelbinProcess, binary_from_argv, wait_for, window_by_title

BINARY = None
SOAK_SECONDS = float(os.environ.get("QUELBIN_SOAK_SECONDS", "180"))
RSS_SAMPLE_SECONDS = 1.0

# Memory: the run is cut in thirds. The first is warm-up (Qt's caches, fonts, the accessibility
# bridge's objects for the widgets it has been asked about). The two later thirds hold about as
# many open-and-close rounds each, so a leak of any size per round, or per second, shows as a
# difference between their medians; the median leaves out the odd sample taken while a round
# had its buffers allocated. A steady run moves by well under 200 kB between the two (measured
# on this machine, idle and under load: +64 and +66 kB over some 380 rounds, a few allocator
# pages). A leak of 1.5 kB or more per round, a few objects of a window, goes past the
# allowance within a third; a 12 kB leak slipped into each round failed a one-minute run with
# +1.6 MB.
RSS_GROWTH_ALLOWANCE_KB = 512

TITLE_TIME = re.compile(r'"Ora ([0-9]{2})\.([0-9]{2})\.([0-9]{2}) Qb ')

# Ticks: the machine itself may stall (another job on its two cores, the disk under a flood of
# syncs), and then no program could show a second on time. A witness process beside the
# program wakes at each whole second as the program's clock does and writes down how late it
# woke. A second missing from the titles is excused only when the witness, too, woke late by
# more than WITNESS_STALL_SECONDS within a second of it: the machine stalled, not the program.
# A second shown again after a later one, or out of order, is never excused. (Two ticks within
# one second set the same title, which Qt does not pass on to X again: nobody can see them.)
WITNESS_STALL_SECONDS = 0.5
WITNESS = r"""
import time
while True:
    now = time.time()
    boundary = int(now) + 1
    time.sleep(boundary - now + 0.005)
    print(boundary, round(time.time() - boundary, 3), flush=True)
"""


def vm_rss_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS for the program")


class Sampler(threading.Thread):
    """Reads the program's resident memory once a second until stopped."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.samples = []
        self.halt = threading.Event()

    def run(self):
        while not self.halt.is_set():
            self.samples.append((time.monotonic(), vm_rss_kb(self.pid)))
            self.halt.wait(RSS_SAMPLE_SECONDS)


def seconds_shown(titles_path):
    """The wall-clock seconds that the titles showed, in the order shown, as seconds since
    midnight."""
    shown = []
    with open(titles_path) as titles:
        for line in titles:
            found = TITLE_TIME.search(line)
            if found:
                hours, minutes, seconds = (int(part) for part in found.groups())
                shown.append(hours * 3600 + minutes * 60 + seconds)
    return shown


def witness_stalls(witness_path):
    """The whole seconds (since the epoch) at which the witness woke more than
    WITNESS_STALL_SECONDS late."""
    stalls = set()
    with open(witness_path) as log:
        for line in log:
            boundary, lateness = line.split()
            if float(lateness) > WITNESS_STALL_SECONDS:
                stalls.add(int(boundary))
    return stalls


def epoch_of_first(second_of_day, near_epoch):
    """The epoch second that showed second_of_day in local time, the one nearest near_epoch."""
    moment = time.localtime(near_epoch)
    midnight = int(time.mktime((moment.tm_year, moment.tm_mon, moment.tm_mday, 0, 0, 0, 0, 0,
                                -1)))
    return min((midnight + day + second_of_day for day in (-86400, 0, 86400)),
               key=lambda epoch: abs(epoch - near_epoch))


def tick_faults(shown, stalls, first_epoch):
    """Every step between two titles that is not exactly one second. A gap is excused when
    the witness stalled within a second of each second missing."""
    faults, excused = [], []
    epoch = first_epoch
    for earlier, later in zip(shown, shown[1:]):
        step = (later - earlier) % 86400
        if step != 1:
            missing = [epoch + k for k in range(1, step)] if 1 < step < 60 else []
            if missing and all(any(second + delta in stalls for delta in (-1, 0, 1))
                               for second in missing):
                excused.append((earlier, later))
            else:
                faults.append((earlier, later))
        epoch += step
    return faults, excused


def hhnnss(second):
    return f"{second // 3600:02d}.{second // 60 % 60:02d}.{second % 60:02d}"


class Soak(unittest.TestCase):
    def setUp(self):
        self.quelbin = QuelbinProcess(BINARY)
        self.addCleanup(self.quelbin.close)
        self.quelbin.answer_first_start()
        self.main = window_by_title(RUNNING_TITLE)

    def start_logging(self, command, name):
        path = os.path.join(self.quelbin.home, name)
        log = open(path, "w")
        self.addCleanup(log.close)
        process = subprocess.Popen(command, stdout=log, stderr=subprocess.DEVNULL)

        def stop():
            process.terminate()
            process.wait(timeout=5)
        self.addCleanup(stop)
        return path, stop

    def open_and_close_the_events_window(self, menu_item, esci):
        """One round: the menu item opens the window, its Esci closes it. The widgets are
        found once, before the run: every search walks the program's whole accessible tree,
        and Qt's accessibility bridge keeps about a kilobyte of its own for each walk, which
        would hide what the program itself does in a round."""
        self.quelbin.press(menu_item)
        wait_for(lambda: esci.getState().contains(pyatspi.STATE_SHOWING),
                 what="the events window to open")
        self.quelbin.press(esci)
        wait_for(lambda: not esci.getState().contains(pyatspi.STATE_SHOWING),
                 what="the events window to close")

    def test_memory_settles_and_every_second_is_shown_once(self):
        quelbin = self.quelbin
        pid = quelbin.process.pid
        titles_path, stop_titles = self.start_logging(
            ["xprop", "-spy", "-id", self.main, "WM_NAME"], "titles.txt")
        witness_path, stop_witness = self.start_logging(
            [sys.executable, "-c", WITNESS], "witness.txt")
        sampler = Sampler(pid)
        sampler.start()
        menu_item = quelbin.find("Eventi", "menu item")
        quelbin.press(menu_item)
        esci = quelbin.find_showing("Esci", "push button")
        quelbin.press(esci)

        started = time.monotonic()
        started_epoch = time.time()
        rounds = 0
        while time.monotonic() - started < SOAK_SECONDS:
            self.open_and_close_the_events_window(menu_item, esci)
            rounds += 1
        sampler.halt.set()
        sampler.join()
        # The title of the last whole second has landed by now.
        time.sleep(1.5)
        stop_titles()
        stop_witness()
        elapsed = time.monotonic() - started

        self.assertIsNone(quelbin.process.poll(), "the program ended during the run")
        with open(os.path.join(quelbin.cwd, "Quelbin.Ric"), "rb") as events:
            self.assertEqual(len(events.read()), 52, "each close wrote the empty list whole")
        with open(quelbin.settings_path(), encoding="utf-8") as settings:
            stored = settings.read()
        self.assertIn(f"path={quelbin.cwd}/\n", stored)
        self.assertIn("Programma=Quelbin 2.37.0\n", stored)

        self.check_memory(sampler.samples, rounds)
        self.check_ticks(titles_path, witness_path, elapsed, started_epoch)

    def check_memory(self, samples, rounds):
        rss = [kb for _, kb in samples]
        third = len(rss) // 3
        self.assertGreaterEqual(third, 10, "too short a run to judge the memory")
        second_third = statistics.median(rss[third:2 * third])
        last_third = statistics.median(rss[2 * third:])
        growth = last_third - second_third
        print(f"\nsoak: {rounds} rounds of the events window; VmRSS first {rss[0]} kB, "
              f"median of second third {second_third:.0f} kB, of last third {last_third:.0f} kB "
              f"(growth {growth:+.0f} kB, allowed {RSS_GROWTH_ALLOWANCE_KB} kB), "
              f"peak {max(rss)} kB", file=sys.stderr)
        self.assertLessEqual(growth, RSS_GROWTH_ALLOWANCE_KB,
                             f"resident memory grew by {growth:.0f} kB after the warm-up")

    def check_ticks(self, titles_path, witness_path, elapsed, started_epoch):
        shown = seconds_shown(titles_path)
        self.assertGreaterEqual(len(shown), int(elapsed) - 2, "too few titles were seen")
        stalls = witness_stalls(witness_path)
        faults, excused = tick_faults(shown, stalls, epoch_of_first(shown[0], started_epoch))
        print(f"soak: {len(shown)} seconds shown from {hhnnss(shown[0])} to {hhnnss(shown[-1])}; "
              f"witness stalls {len(stalls)}, gaps excused by them {len(excused)}",
              file=sys.stderr)
        self.assertEqual([f"{hhnnss(a)} -> {hhnnss(b)}" for a, b in faults], [],
                         "steps of the clock other than one second")


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
