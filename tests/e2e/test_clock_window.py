"""The clock window of the real program, driven as a person would through its accessible
names."""

import re
import sys
import time
import unittest

from quelbin_e2e import (RUNNING_TITLE, QuelbinProcess, binary_from_argv, hhnn, is_minimised,
                         screenshot, wait_for, window_by_title, window_title)

BINARY = None


class ClockWindow(unittest.TestCase):
    def setUp(self):
        self.quelbin = QuelbinProcess(BINARY)
        self.addCleanup(self.quelbin.close)
        self.quelbin.answer_first_start()
        self.window = window_by_title(RUNNING_TITLE)
        self.alarm_field = self.quelbin.find("Orario Quelbin", "text")

    def test_title_runs_with_the_time_and_the_alarm_shows_the_start_minute(self):
        before = hhnn(time.localtime(time.time() - 60))
        now = hhnn(time.localtime())
        alarm = self.quelbin.text_of(self.alarm_field)
        self.assertIn(alarm, {before, now})
        first = window_title(self.window)
        self.assertRegex(first, RUNNING_TITLE + re.escape(alarm) + "$")
        wait_for(lambda: window_title(self.window) != first, what="the next second in the title")
        self.quelbin.find("Info", "push button")
        clock = self.quelbin.find("Orario attuale", "text")
        # The clock field and the title change in the same tick; between the reads the clock
        # may take one step, so the field must show the time of the title before or after it.
        title_before = window_title(self.window)
        shown = self.quelbin.text_of(clock)
        title_after = window_title(self.window)
        self.assertIn(shown, {time_in_title(title_before), time_in_title(title_after)},
                      f"the clock field against the titles {title_before!r}, {title_after!r}")
        screenshot(self.window, "main-window.png")

    def test_seven_pm_becomes_19_00_and_the_program_minimises(self):
        self.quelbin.set_text(self.alarm_field, "7 PM")
        self.quelbin.press_return_in(self.alarm_field)
        wait_for(lambda: self.quelbin.text_of(self.alarm_field) == "19.00",
                 what="the alarm field to read 19.00")
        wait_for(lambda: is_minimised(self.window), what="the window to be minimised")
        wait_for(lambda: window_title(self.window).endswith(" Qb 19.00"),
                 what="the title to carry the alarm")

    def test_a_bad_time_gives_the_current_time_back(self):
        self.quelbin.set_text(self.alarm_field, "7:30")
        self.quelbin.press_return_in(self.alarm_field)
        now_or_next = lambda: self.quelbin.text_of(self.alarm_field) in {
            hhnn(time.localtime()), hhnn(time.localtime(time.time() - 5))}
        wait_for(now_or_next, what="the alarm field to show the current time")
        # A good time minimises within a few tenths of a second; give the window manager a
        # whole second to show that a bad one does not.
        self.assertFalse(becomes_true_within(lambda: is_minimised(self.window), seconds=1.0),
                         "a rejected time minimised the program")


def time_in_title(title):
    """The hh.nn.ss of a running title such as Ora 14.05.09 Qb 07.30."""
    found = re.match(r"^Ora ([0-9]{2}\.[0-9]{2}\.[0-9]{2}) Qb ", title)
    if not found:
        raise AssertionError(f"not a running title: {title!r}")
    return found.group(1)


def becomes_true_within(predicate, seconds, interval=0.1):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(interval)
    return predicate()


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
