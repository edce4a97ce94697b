"""A first start in an empty home folder, and the next start in the same folder."""

import os
import shutil
import subprocess
import sys
import time
import unittest

from quelbin_e2e import (RUNNING_TITLE, QuelbinProcess, active_window, binary_from_argv,
                         make_home, screenshot, set_in_settings, wait_for, window_by_title)

BINARY = None


def visible_windows(pattern):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                           capture_output=True, text=True)
    return found.stdout.split()


def x_property(window_id, name):
    found = subprocess.run(["xprop", "-id", window_id, name], capture_output=True, text=True)
    return found.stdout


def windows_named(pattern):
    found = subprocess.run(["xdotool", "search", "--name", pattern],
                           capture_output=True, text=True)
    return [int(window) for window in found.stdout.split()]


class FirstStart(unittest.TestCase):
    def setUp(self):
        self.home = make_home()
        self.addCleanup(shutil.rmtree, self.home, True)

    def start(self):
        quelbin = QuelbinProcess(BINARY, home=self.home)
        self.addCleanup(quelbin.close)
        return quelbin

    def test_asks_for_the_folder_then_the_next_start_goes_straight_to_the_clock(self):
        quelbin = self.start()
        alert = quelbin.alert_saying("File eventi mancante o errato.")
        quelbin.press(quelbin.find_in(alert, "OK", "push button"))

        setup = window_by_title("^Setup$")
        screenshot(setup, "setup-dialog.png")
        # A dialog of the main window, which the window manager keeps with it; never maximised.
        self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG", x_property(setup, "_NET_WM_WINDOW_TYPE"))
        transient_for = x_property(setup, "WM_TRANSIENT_FOR").split("#")[-1].strip()
        self.assertIn(int(transient_for, 16), windows_named("^Quelbin$"))
        self.assertNotIn("MAXIMIZE", x_property(setup, "_NET_WM_ALLOWED_ACTIONS"))
        quelbin.find_showing("OK", "push button")
        self.assertIsNone(quelbin.showing("Cancel", "push button"))
        self.assertEqual(visible_windows(RUNNING_TITLE), [], "the clock runs only after OK")
        quelbin.press(quelbin.find_showing("OK", "push button"))

        window_by_title(RUNNING_TITLE)
        self.assertTrue(os.path.exists(os.path.join(self.home, "Quelbin.Ric")))
        with open(quelbin.settings_path(), encoding="utf-8") as settings:
            self.assertIn(f"path={self.home}/\n", settings.read())
        quelbin.close()

        again = self.start()
        window_by_title(RUNNING_TITLE)
        time.sleep(1)
        self.assertEqual(visible_windows("^Setup$"), [])
        self.assertEqual(again.process.poll(), None)

    def test_murphy_at_start_shows_a_saying_and_closes_on_a_click(self):
        quelbin = self.start()
        quelbin.answer_first_start()
        window_by_title(RUNNING_TITLE)
        quelbin.close()
        with open(os.path.join(self.home, "Murphy.Dat"), "wb") as murphy:
            murphy.write("Legge di Murphy\r\nSe qualcosa può andar male, lo farà.\r\n"
                         .encode("cp1252"))
        set_in_settings(quelbin.settings_path(), "startMurphy", "True")

        again = self.start()
        murphy = window_by_title("^Murphy$")
        # The clock already runs behind the Murphy window, which holds the focus.
        clock = window_by_title(RUNNING_TITLE)
        wait_for(lambda: active_window() == murphy, what="the Murphy window to be active")
        saying = ["Legge di Murphy", "Se qualcosa può andar male, lo farà."]
        wait_for(lambda: all(line in again.showing_texts() for line in saying),
                 what="the saying in the Murphy window")
        screenshot(murphy, "murphy-window.png")
        subprocess.run(["xdotool", "mousemove", "--window", murphy, "200", "300", "click", "1"],
                       check=True)
        wait_for(lambda: not visible_windows("^Murphy$"), what="the Murphy window to close")
        wait_for(lambda: active_window() == clock, what="the clock window to take the focus back")




if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
