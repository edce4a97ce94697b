"""A data folder whose path is longer than 1023 characters (folders nested deep enough) is read
from the settings whole: --upcoming lists the events of the event file there, and the window
starts on them, with its reminder and without calling the event file missing. Run as an
ordinary user, as the other tests of the user's files are."""

import os
import shutil
import subprocess
import sys
import unittest

from quelbin_e2e import (RUNNING_TITLE, QuelbinProcess, binary_from_argv, faked_time, make_home,
                         prepare_home, wait_for, window_by_title)

import pyatspi  # noqa: E402  (after quelbin_e2e, which quiets its deprecation warnings)

BINARY = None

MISSING = "File eventi mancante o errato."
# Twelve folders of 100 characters: 1212 characters below the home, past 1023 whatever the
# home's own path, each name far below the system's limit of 255.
NESTING = 12
FOLDER_NAME = "cartella-" + "d" * 91


class LongDataFolder(unittest.TestCase):
    def setUp(self):
        if os.geteuid() == 0:
            self.skipTest("the folders are the user's own; run through as_ordinary_user.sh")
        self.home = make_home()
        self.addCleanup(shutil.rmtree, self.home, True)
        self.data = os.path.join(self.home, *[FOLDER_NAME] * NESTING)
        self.assertGreater(len(self.data), 1023)
        prepare_home(self.home, [("Lunga", (1990, 6, 15), "Compleanno")],
                     "dayBefore=3\ncheckDay=TRUE\n", data=self.data)
        self.settings = os.path.join(self.home, ".config", "quelbin", "Quelbin.Ini")
        self.path_line = "path=%s/" % self.data

    def test_upcoming_lists_the_events_of_the_long_folder(self):
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        env.update(faked_time("@2026-06-14 09:00:00"))

        shown = subprocess.run([BINARY, "--upcoming"], env=env, cwd=self.home,
                               capture_output=True, text=True, timeout=60)

        self.assertEqual((shown.returncode, shown.stderr), (0, ""))
        self.assertEqual(shown.stdout,
                         "15/06  Domani ricordati il Compleanno di Lunga (compie 36 anni)\n")

    def test_the_window_starts_on_the_events_of_the_long_folder(self):
        # The working directory is the home: an event file is found only where the settings
        # say.
        quelbin = QuelbinProcess(BINARY, home=self.home, cwd=self.home,
                                 faketime="@2026-06-15 10:00:00")
        self.addCleanup(quelbin.close)

        # The day's reminder is the first box: the events were read.
        def first_box():
            if self.alert_starting(quelbin, MISSING):
                self.fail("the window said %r" % MISSING)
            return self.alert_starting(quelbin, "Oggi ricordati il Compleanno di Lunga")
        reminder = wait_for(first_box, what="the day's reminder")
        quelbin.press(quelbin.find_in(reminder, "OK", "push button"))
        window_by_title(RUNNING_TITLE)
        self.assertIsNone(self.alert_starting(quelbin, MISSING))

        # What the end of the run stores keeps the folder whole.
        quelbin.close()
        with open(self.settings, encoding="utf-8") as ini:
            self.assertIn(self.path_line, ini.read().splitlines())

    @staticmethod
    def alert_starting(quelbin, text):
        """The message box whose text is text, blanks that pad a name aside; None when none
        is there."""
        for alert in pyatspi.findAllDescendants(
                quelbin.app, lambda a: a is not None and a.getRoleName() == "alert"):
            if pyatspi.findDescendant(alert,
                                      lambda a: a is not None and (a.name or "").rstrip() == text):
                return alert
        return None


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
