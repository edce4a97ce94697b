"""When the display goes away under the program (the X server ends), the rows typed in the open
events window are stored as at a session's end: in the event file, or where that cannot be
written, in a rescue file. The program runs on a virtual display of its own, which the test
ends. Run as an ordinary user, since root writes where the permission bits forbid it."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from quelbin_e2e import (binary_from_argv, read, start_in_a_home_of_its_own,
                         type_event_in_the_events_window, wait_for)

BINARY = None

# The name as an event file stores it: its length byte and the whole 30-character column.
DORA_RECORD_NAME = b"\x1eDora" + b" " * 26
# Generous: the store and the exit take a moment, but a loaded machine may take longer.
END_SECONDS = 30


class PrivateDisplay:
    """An Xvfb of the test's own, which the test may end; the program and the helpers that
    look for its windows (xdotool) use it while it runs."""

    def __init__(self, test):
        self.folder = tempfile.mkdtemp()
        test.addCleanup(shutil.rmtree, self.folder, True)
        display_file = os.path.join(self.folder, "display")
        with open(display_file, "w", encoding="utf-8") as numbers, \
                open(os.path.join(self.folder, "xvfb.log"), "w", encoding="utf-8") as log:
            self.server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(numbers.fileno()), "-screen", "0", "1024x768x24",
                 "-nolisten", "tcp"], pass_fds=(numbers.fileno(),), stdout=log,
                stderr=subprocess.STDOUT)
        test.addCleanup(self.end)
        number = wait_for(lambda: read(display_file).strip(), what="the private display")
        outer = os.environ.get("DISPLAY")
        test.addCleanup(self._restore, outer)
        os.environ["DISPLAY"] = ":" + number.decode()

    @staticmethod
    def _restore(outer):
        if outer is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = outer

    def end(self):
        if self.server.poll() is None:
            self.server.kill()
        self.server.wait()


class LostDisplay(unittest.TestCase):
    def setUp(self):
        # The rescue folder is the default one, in the home of the test's own.
        os.environ.pop("XDG_STATE_HOME", None)
        self.display = PrivateDisplay(self)
        start_in_a_home_of_its_own(self, BINARY)
        type_event_in_the_events_window(self.quelbin, "Dora", "24/12/26")
        self.assertNotIn(DORA_RECORD_NAME, read(self.event_file))

    def end_the_display(self):
        self.display.end()
        self.quelbin.process.wait(timeout=END_SECONDS)

    def rescue_files(self):
        if not os.path.isdir(self.rescue_folder):
            return []
        return sorted(os.listdir(self.rescue_folder))

    def test_the_typed_row_reaches_the_event_file(self):
        self.end_the_display()

        stored = read(self.event_file)
        self.assertEqual(len(stored), 2 * 52)
        self.assertIn(DORA_RECORD_NAME, stored)
        self.assertEqual(stored[:52], self.stored_before[:52])
        self.assertEqual(self.rescue_files(), [])

    def test_the_typed_row_goes_to_a_rescue_file_when_the_event_file_cannot_be_written(self):
        if os.geteuid() == 0:
            self.skipTest("root ignores file permissions; run through as_ordinary_user.sh")
        os.chmod(self.data, 0o555)

        self.end_the_display()

        self.assertEqual(read(self.event_file), self.stored_before)
        names = self.rescue_files()
        self.assertEqual(len(names), 1, names)
        rescued = read(os.path.join(self.rescue_folder, names[0]))
        self.assertEqual(len(rescued), 2 * 52)
        self.assertIn(DORA_RECORD_NAME, rescued)
        with open(self.quelbin.log_path, errors="replace") as log:
            self.assertIn("Gli eventi non sono stati salvati in", log.read())


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
