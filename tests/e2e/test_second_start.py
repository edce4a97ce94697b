"""A second start by the same user brings the running copy to the front and ends, touching no
file; a copy killed without a chance to clean up does not keep the next start out."""

import os
import signal
import subprocess
import sys
import time
import unittest

from quelbin_e2e import (RUNNING_TITLE, QuelbinProcess, binary_from_argv, copies_running,
                         is_minimised, start_with_a_runtime_folder, wait_for, window_by_title)

import pyatspi  # noqa: E402  (after quelbin_e2e, which quiets its deprecation warnings)

BINARY = None


def file_state(path):
    """The file's bytes and modification time, to see that nobody wrote it."""
    with open(path, "rb") as file:
        content = file.read()
    return content, os.stat(path).st_mtime_ns


def quelbin_on_the_bus():
    desktop = pyatspi.Registry.getDesktop(0)
    return any(desktop.getChildAtIndex(index) is not None
               and desktop.getChildAtIndex(index).name == "quelbin"
               for index in range(desktop.childCount))


class SecondStart(unittest.TestCase):
    def setUp(self):
        start_with_a_runtime_folder(self, BINARY)
        self.window = window_by_title(RUNNING_TITLE)
        self.event_file = os.path.join(self.quelbin.cwd, "Quelbin.Ric")
        self.settings_file = self.quelbin.settings_path()

    def start_again(self, timeout=60):
        """Runs another copy as the same user, in the same session, to its end."""
        began = time.monotonic()
        ended = subprocess.run([BINARY], env=self.quelbin.env, cwd=self.quelbin.cwd,
                               capture_output=True, text=True, timeout=timeout)
        return ended, time.monotonic() - began

    def minimise(self):
        subprocess.run(["xdotool", "windowminimize", self.window], check=True)
        wait_for(lambda: is_minimised(self.window), what="the main window to be minimised")

    def test_a_second_start_brings_the_minimised_copy_back_and_ends(self):
        self.minimise()
        files = {path: file_state(path) for path in (self.event_file, self.settings_file)}
        folder = sorted(os.listdir(os.path.dirname(self.settings_file)))

        ended, took = self.start_again()

        self.assertEqual(ended.returncode, 0, ended.stderr)
        # Seconds, not the tens a wait for an answer that never comes would take: a loaded
        # machine starts a Qt program slowly.
        self.assertLess(took, 10)
        self.assertNotIn("quelbin:", ended.stderr)
        wait_for(lambda: not is_minimised(self.window), what="the main window to come back")
        active = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True)
        self.assertEqual(active.stdout.strip(), self.window)
        self.assertEqual(copies_running(BINARY, self.quelbin.env), [self.quelbin.process.pid])
        for path, state in files.items():
            self.assertEqual(file_state(path), state, path)
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.settings_file))), folder)
        # The running copy listens in the session's runtime folder.
        sockets = [name for name in os.listdir(self.runtime) if name.startswith("quelbin-")]
        self.assertEqual(len(sockets), 1, os.listdir(self.runtime))

        # And again: the running copy keeps listening after the first request.
        self.minimise()
        self.assertEqual(self.start_again()[0].returncode, 0)
        wait_for(lambda: not is_minimised(self.window), what="the main window to come back")
        self.assertEqual(copies_running(BINARY, self.quelbin.env), [self.quelbin.process.pid])

    def test_a_copy_that_does_not_answer_ends_the_second_start_with_a_message(self):
        files = {path: file_state(path) for path in (self.event_file, self.settings_file)}
        self.quelbin.process.send_signal(signal.SIGSTOP)
        try:
            ended, took = self.start_again()
        finally:
            self.quelbin.process.send_signal(signal.SIGCONT)

        self.assertEqual(ended.returncode, 1)
        self.assertIn("Quelbin is already running (process %d) but does not answer"
                      % self.quelbin.process.pid, ended.stderr)
        self.assertLess(took, 12)
        self.assertEqual(copies_running(BINARY, self.quelbin.env), [self.quelbin.process.pid])
        for path, state in files.items():
            self.assertEqual(file_state(path), state, path)
        # Once going again, the running copy answers the next start.
        self.assertEqual(self.start_again()[0].returncode, 0)

    def test_after_a_kill_9_the_next_start_runs_normally(self):
        self.quelbin.process.kill()
        self.quelbin.process.wait(timeout=10)
        # The killed copy's lock file and socket file stay behind.
        self.assertTrue(os.path.exists(os.path.join(os.path.dirname(self.settings_file),
                                                    "Quelbin.lock")))
        self.assertTrue(any(name.startswith("quelbin-") for name in os.listdir(self.runtime)))
        wait_for(lambda: not quelbin_on_the_bus(), what="the killed copy to leave the bus")

        restarted = QuelbinProcess(BINARY, home=self.quelbin.home, extra_env={
            "XDG_RUNTIME_DIR": self.runtime})
        self.addCleanup(restarted.close)
        # The event file is there: straight into the clock, no first-start questions.
        window = window_by_title(RUNNING_TITLE)
        restarted.find("Orario Quelbin", "text")
        self.assertEqual(copies_running(BINARY, restarted.env), [restarted.process.pid])

        subprocess.run(["xdotool", "windowminimize", window], check=True)
        wait_for(lambda: is_minimised(window), what="the new copy to be minimised")
        self.window = window
        ended, _ = self.start_again()
        self.assertEqual(ended.returncode, 0, ended.stderr)
        wait_for(lambda: not is_minimised(window), what="the new copy to come back")
        self.assertEqual(copies_running(BINARY, restarted.env), [restarted.process.pid])


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
