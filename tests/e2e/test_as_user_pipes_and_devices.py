"""A named pipe where the program expects one of its files never holds it: the terminal command
ends at once with the message of a bad event file, the window says the same and still ends
when the session asks it to, and an address book that is a pipe ends the import at once and
gives the lock back, so that the clock starts right after. Run as an ordinary user, as a user
who made the pipe by mistake would."""

import os
import shutil
import signal
import stat
import subprocess
import sys
import unittest

from quelbin_e2e import (DEFAULT_DEADLINE, RUNNING_TITLE, QuelbinProcess, binary_from_argv,
                         event_file_bytes, make_home, window_by_title)

BINARY = None
FAULT = "File eventi mancante o errato."


class NonRegularFiles(unittest.TestCase):
    def setUp(self):
        self.home = make_home()
        self.addCleanup(shutil.rmtree, self.home, True)
        self.data = os.path.join(self.home, "dati")
        os.mkdir(self.data)
        self.event_file = os.path.join(self.data, "Quelbin.Ric")
        config = os.path.join(self.home, ".config", "quelbin")
        os.makedirs(config)
        with open(os.path.join(config, "Quelbin.Ini"), "w", encoding="utf-8") as ini:
            ini.write(f"[setup]\npath={self.data}/\n")

    def terminal_command(self, *options):
        """The command's run, with no display; one that waits on a pipe is killed at the
        deadline and fails the test."""
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local", "share"))
        try:
            return subprocess.run([BINARY, *options], env=env, capture_output=True, text=True,
                                  timeout=DEFAULT_DEADLINE)
        except subprocess.TimeoutExpired:
            self.fail(f"quelbin {' '.join(options)} still waited after {DEFAULT_DEADLINE} s")

    def assert_still_a_pipe(self, path):
        self.assertTrue(stat.S_ISFIFO(os.lstat(path).st_mode), f"{path} is no longer a pipe")

    def test_upcoming_ends_with_the_message_of_a_bad_event_file(self):
        os.mkfifo(self.event_file)
        shown = self.terminal_command("--upcoming")
        self.assertEqual((shown.returncode, shown.stdout, shown.stderr), (1, "", FAULT + "\n"))
        self.assert_still_a_pipe(self.event_file)

    def test_the_window_says_the_event_file_is_bad_and_ends_at_the_session_end(self):
        os.mkfifo(self.event_file)
        quelbin = QuelbinProcess(BINARY, home=self.home, cwd=self.data)
        self.addCleanup(quelbin.close)
        quelbin.alert_saying(FAULT)

        quelbin.process.send_signal(signal.SIGTERM)

        try:
            self.assertEqual(quelbin.process.wait(timeout=DEFAULT_DEADLINE), 0)
        except subprocess.TimeoutExpired:
            self.fail(f"still running {DEFAULT_DEADLINE} s after SIGTERM")
        self.assert_still_a_pipe(self.event_file)

    def test_an_address_book_that_is_a_pipe_ends_the_import_and_the_clock_starts(self):
        with open(self.event_file, "wb") as events:
            events.write(event_file_bytes([("Anna Bianchi", (1990, 5, 17), "Compleanno")]))
        before = os.stat(self.event_file)
        cards = os.path.join(self.home, "rubrica.vcf")
        os.mkfifo(cards)

        imported = self.terminal_command("--import-vcard", cards)
        self.assertEqual(
            (imported.returncode, imported.stdout, imported.stderr),
            (1, "", f"quelbin: impossibile leggere {cards}: non è un file normale\n"))
        after = os.stat(self.event_file)
        self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))
        self.assert_still_a_pipe(cards)

        quelbin = QuelbinProcess(BINARY, home=self.home, cwd=self.data)
        self.addCleanup(quelbin.close)
        window_by_title(RUNNING_TITLE)


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main()
