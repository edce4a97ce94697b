"""A settings folder the user cannot write still keeps a second copy out: the lock that cannot
be made there is taken in a folder of the user's own, so a second start hands over to the
running clock and an import from the terminal is refused beside it. Run as an ordinary user,
since root writes where the permission bits forbid it."""

import os
import shutil
import signal
import subprocess
import sys
import unittest

from quelbin_e2e import (RUNNING_TITLE, QuelbinProcess, binary_from_argv, copies_running,
                         event_file_bytes, make_home, read, wait_for, window_by_title)

BINARY = None

CARD = b"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Carla Neri\r\nBDAY:1985-04-15\r\nEND:VCARD\r\n"


class ReadOnlySettingsFolder(unittest.TestCase):
    def setUp(self):
        if os.geteuid() == 0:
            self.skipTest("root ignores file permissions; run through as_ordinary_user.sh")
        self.home = make_home()
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.data = os.path.join(self.home, "dati")
        os.mkdir(self.data)
        self.event_file = os.path.join(self.data, "Quelbin.Ric")
        with open(self.event_file, "wb") as file:
            file.write(event_file_bytes([("Anna Bianchi", (1990, 5, 17), "Compleanno")]))
        self.settings = os.path.join(self.home, ".config", "quelbin")
        os.makedirs(self.settings)
        with open(os.path.join(self.settings, "Quelbin.Ini"), "w", encoding="utf-8") as ini:
            ini.write(f"[setup]\npath={self.data}/\n")
        os.chmod(self.settings, 0o555)
        # Runs before the removal of the home.
        self.addCleanup(os.chmod, self.settings, 0o755)
        self.card = os.path.join(self.home, "rubrica.vcf")
        with open(self.card, "wb") as file:
            file.write(CARD)
        # No runtime folder: the lock goes to the user's own folder in /tmp.
        os.environ.pop("XDG_RUNTIME_DIR", None)
        self.quelbin = QuelbinProcess(BINARY, home=self.home, cwd=self.data)
        self.addCleanup(self.quelbin.close)
        window_by_title(RUNNING_TITLE)
        wait_for(lambda: not os.path.exists(os.path.join(self.settings, "Quelbin.lock"))
                 and copies_running(BINARY, self.quelbin.env) == [self.quelbin.process.pid],
                 what="the clock running without a lock file in its settings folder")

    def run_beside(self, *arguments, timeout=60):
        """Runs another copy as the same user, to its end; one that keeps running is ended and
        fails the test."""
        started = subprocess.Popen([BINARY, *arguments], env=self.quelbin.env, cwd=self.data,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   start_new_session=True)
        try:
            out, err = started.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(started.pid, signal.SIGKILL)
            out, err = started.communicate()
            self.fail(f"a second copy ran beside the clock: {out}{err}")
        return started.returncode, out, err

    def test_a_second_start_hands_over_to_the_running_clock(self):
        status, _, err = self.run_beside()
        self.assertEqual(status, 0, err)
        self.assertNotIn("starting without", err)
        self.assertEqual(copies_running(BINARY, self.quelbin.env), [self.quelbin.process.pid])

    def test_an_import_beside_the_clock_is_refused_and_writes_nothing(self):
        before = read(self.event_file)
        status, out, err = self.run_beside("--import-vcard", self.card)
        self.assertEqual(status, 1, out + err)
        self.assertIn(f"Quelbin è aperto (processo {self.quelbin.process.pid})", err)
        self.assertEqual(out, "")
        self.assertEqual(read(self.event_file), before)


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main()
