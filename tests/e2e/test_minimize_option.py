"""The option "Minimizza automaticamente" sends the program to the task bar only when the focus
comes back to the clock window from another of the program's own windows. A restore from the
task bar or a second start brings the program back for good, so its setup dialog stays within
reach; and closing the event editor gives the focus back to the events window."""

import subprocess
import sys
import threading
import time
import unittest

from quelbin_e2e import (RUNNING_TITLE, activate_window, active_window, binary_from_argv,
                         is_minimised, set_in_settings, start_with_a_runtime_folder, wait_for,
                         window_by_title)

import pyatspi  # noqa: E402  (after quelbin_e2e, which quiets its deprecation warnings)

BINARY = None
# Generous: the suite runs four of these tests at a time beside a sanitizer build.
DEADLINE = 40.0
# How long a window must stay on screen after the program has seen it come back. A minimise
# that the activation asks for follows within a few tenths of a second.
STAYS_FOR = 3.0


class StateSpy:
    """Records every WM_STATE the window manager gives a window, as `xprop -spy` reports them,
    so that a minimise that is undone at once is not missed between two polls."""

    def __init__(self, window_id):
        self.states = []
        self._lock = threading.Lock()
        self._process = subprocess.Popen(["xprop", "-spy", "-id", window_id, "WM_STATE"],
                                         stdout=subprocess.PIPE, text=True)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self._process.stdout:
            line = line.strip()
            if line.startswith("window state:"):
                with self._lock:
                    self.states.append(line.split(":", 1)[1].strip())

    def seen(self):
        with self._lock:
            return list(self.states)

    def stop(self):
        self._process.kill()
        self._process.wait()
        self._reader.join(timeout=5)


def stacked_above(upper, lower):
    """Whether the window manager stacks the X window upper above lower."""
    listing = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"],
                             capture_output=True, text=True, check=True).stdout
    order = [int(word.rstrip(","), 16) for word in listing.split("#", 1)[1].split()]
    return order.index(int(upper)) > order.index(int(lower))


def restore_from_the_task_bar(window_id):
    """What a click on the window's task bar button does: _NET_ACTIVE_WINDOW from a pager."""
    subprocess.run(["xdotool", "windowactivate", window_id], check=True,
                   stderr=subprocess.DEVNULL)


def stays_on_screen(window_id, seconds=STAYS_FOR):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if is_minimised(window_id):
            return False
        time.sleep(0.1)
    return not is_minimised(window_id)


class MinimizeOption(unittest.TestCase):
    def setUp(self):
        start_with_a_runtime_folder(self, BINARY)
        self.clock = window_by_title(RUNNING_TITLE)
        self.clock_frame = wait_for(self._clock_frame, timeout=DEADLINE,
                                    what="the clock window on the accessibility bus")
        # The window manager gives the clock window the focus when the setup dialog closes;
        # on a loaded machine that was seen not to happen, and the tests start from there.
        try:
            wait_for(lambda: active_window() == self.clock, timeout=10,
                     what="the clock window active after the first start")
        except AssertionError:
            activate_window(self.clock)
        self.spy = StateSpy(self.clock)
        self.addCleanup(self.spy.stop)

    def _clock_frame(self):
        for index in range(self.quelbin.app.childCount):
            child = self.quelbin.app.getChildAtIndex(index)
            if child is not None and child.getRoleName() == "frame":
                return child
        return None

    def program_sees_the_clock_active(self):
        return self.clock_frame.getState().contains(pyatspi.STATE_ACTIVE)

    def wait_until_back(self):
        """Until the clock window is on screen and active, and the program knows it."""
        wait_for(lambda: not is_minimised(self.clock) and active_window() == self.clock
                 and self.program_sees_the_clock_active(), timeout=DEADLINE,
                 what="the clock window back on screen and active")

    def assert_stays_on_screen(self, after):
        states_before = len(self.spy.seen())
        self.assertTrue(stays_on_screen(self.clock), f"minimised again after {after}")
        self.assertNotIn("Iconic", self.spy.seen()[states_before:],
                         f"minimised again for a moment after {after}")

    def tick_the_option_in_the_setup_dialog(self):
        quelbin = self.quelbin
        quelbin.press(quelbin.find("Setup", "menu item"))
        box = quelbin.find_showing("Minimizza automaticamente", "check box")
        quelbin.press(box)
        wait_for(lambda: box.getState().contains(pyatspi.STATE_CHECKED), timeout=DEADLINE,
                 what="the box ticked")
        quelbin.press(quelbin.find_showing("OK", "push button"))

    def turn_the_option_on(self):
        """As the setup dialog stores it; the program reads it at every activation."""
        set_in_settings(self.quelbin.settings_path(), "minimize", "True")

    def open_the_events_window(self):
        self.quelbin.press(self.quelbin.find("Eventi", "menu item"))
        events = window_by_title("^Gestione Eventi$")
        wait_for(lambda: active_window() == events, timeout=DEADLINE,
                 what="the events window active")
        return events

    def test_a_restore_from_the_task_bar_keeps_the_program_on_screen(self):
        # The setup dialog closes: the focus comes back to the clock window, which minimises.
        self.tick_the_option_in_the_setup_dialog()
        wait_for(lambda: is_minimised(self.clock), timeout=DEADLINE,
                 what="the program minimised as the setup dialog closed")

        for attempt in range(2):
            with self.subTest(restore=attempt + 1):
                restore_from_the_task_bar(self.clock)
                self.wait_until_back()
                self.assert_stays_on_screen("a restore from the task bar")
                subprocess.run(["xdotool", "windowminimize", self.clock], check=True)
                wait_for(lambda: is_minimised(self.clock), timeout=DEADLINE,
                         what="the clock window minimised from the task bar")

        # A click into the clock window while the events window is in front is a return from
        # another window of the program: all goes to the task bar, the events window too, which
        # the window manager may focus on the way. Restored, the program stays.
        restore_from_the_task_bar(self.clock)
        self.wait_until_back()
        self.open_the_events_window()
        subprocess.run(["xdotool", "windowactivate", self.clock], check=True)
        wait_for(lambda: is_minimised(self.clock), timeout=DEADLINE,
                 what="the program minimised on the return from the events window")
        for attempt in range(2):
            with self.subTest(restore_after_the_events_window=attempt + 1):
                restore_from_the_task_bar(self.clock)
                self.wait_until_back()
                self.assert_stays_on_screen("a restore from the task bar")
                if attempt == 0:
                    subprocess.run(["xdotool", "windowminimize", self.clock], check=True)
                    wait_for(lambda: is_minimised(self.clock), timeout=DEADLINE,
                             what="the clock window minimised from the task bar")

        # Never locked out: the setup dialog opens, the option can be taken off.
        self.quelbin.press(self.quelbin.find("Setup", "menu item"))
        window_by_title("^Setup$")
        box = self.quelbin.find_showing("Minimizza automaticamente", "check box")
        self.assertTrue(box.getState().contains(pyatspi.STATE_CHECKED))

    def test_a_second_start_brings_the_program_forward_and_it_stays(self):
        self.turn_the_option_on()
        # From the task bar, and from behind the program's own events window: the clock window
        # taking the focus from it is the program's doing, not the user's return.
        events = self.open_the_events_window()
        subprocess.run(["xdotool", "windowminimize", self.clock], check=True)
        wait_for(lambda: is_minimised(self.clock), timeout=DEADLINE,
                 what="the clock window minimised")
        for situation in ("minimised", "behind the events window"):
            with self.subTest(situation=situation):
                if situation == "behind the events window":
                    subprocess.run(["xdotool", "windowactivate", events], check=True)
                    wait_for(lambda: active_window() == events, timeout=DEADLINE,
                             what="the events window active")
                ended = subprocess.run([BINARY], env=self.quelbin.env, cwd=self.quelbin.cwd,
                                       capture_output=True, text=True, timeout=DEADLINE)
                self.assertEqual(ended.returncode, 0, ended.stderr)
                self.wait_until_back()
                self.assert_stays_on_screen(f"a second start, {situation}")

    def test_coming_back_from_another_application_keeps_the_program_on_screen(self):
        self.turn_the_option_on()
        self.open_the_events_window()
        # Another application takes the focus from the events window; then the user clicks
        # the clock window (the window manager activates it).
        other = subprocess.Popen(["xmessage", "-name", "altro", "altro programma"],
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(other.wait)
        self.addCleanup(other.kill)
        other_window = window_by_title("^altro$")
        subprocess.run(["xdotool", "windowactivate", other_window], check=True)
        wait_for(lambda: active_window() == other_window, timeout=DEADLINE,
                 what="the other application active")
        restore_from_the_task_bar(self.clock)
        self.wait_until_back()
        self.assert_stays_on_screen("a return from another application")

    def test_closing_the_editor_gives_the_focus_back_to_the_events_window(self):
        self.turn_the_option_on()
        events = self.open_the_events_window()
        quelbin = self.quelbin
        quelbin.press(quelbin.find_showing("Inserisci", "push button"))
        quelbin.set_text(quelbin.find_showing("Nome", "text"), "Maria")
        quelbin.set_text(quelbin.find_showing("Data", "text"), "12/01/89")
        editor = window_by_title("^InputForm$")
        quelbin.press(quelbin.find_showing("OK", "push button"))
        wait_for(lambda: quelbin.showing("Nome", "text") is None, timeout=DEADLINE,
                 what="the editor to close")

        wait_for(lambda: active_window() == events, timeout=DEADLINE,
                 what="the focus back in the events window")
        self.assertNotEqual(active_window(), editor)
        self.assertTrue(stacked_above(events, self.clock),
                        "the clock window covers the events window")
        self.assertTrue(stays_on_screen(self.clock), "closing the editor minimised the program")
        self.assertNotIn("Iconic", self.spy.seen())

        # Closing the events window is a return to the clock window: the option acts.
        quelbin.press(quelbin.find_showing("Esci", "push button"))
        wait_for(lambda: is_minimised(self.clock), timeout=DEADLINE,
                 what="the program minimised as the events window closed")
        restore_from_the_task_bar(self.clock)
        self.wait_until_back()
        self.assert_stays_on_screen("a restore from the task bar")


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
