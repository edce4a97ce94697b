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
        self.quelbin.find("Orario attuale", "text")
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
        self.assertFalse(is_minimised(self.window))


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
