"""A file-size limit (ulimit -f) that the event file's save at the end of a session runs into
fails that save with its error instead of killing the program: the error is told, the events
go the rescue's way, no temporary file is left and the event file stays as it was. Run as an
ordinary user, as the limits of the other tests of files are."""

import os
import signal
import sys
import unittest

from quelbin_e2e import (QuelbinProcess, binary_from_argv, event_file_bytes, read,
                         start_in_a_home_of_its_own, type_event_in_the_events_window)

BINARY = None

# 1 KiB blocks, as bash counts them: far below the event file below, far above the settings.
LIMIT_BLOCKS = 32
MANY_EVENTS = [("Persona %d" % number, (1950 + number % 50, 1 + number % 12, 1), "Compleanno")
               for number in range(1500)]
# The exit status of a process that SIGXFSZ killed, as the shell gives it.
KILLED_BY_SIGXFSZ = 128 + signal.SIGXFSZ


def limited_launcher(blocks):
    """Runs the program under the limit; its output goes through cat, which has none, so that
    what it tells on standard error reaches the log whole. The status is the program's."""
    return ["/bin/bash", "-c", 'set -o pipefail; (ulimit -f %d && exec "$@") 2>&1 | cat' % blocks,
            "bash"]


class FileSizeLimitInTheWindow(unittest.TestCase):
    def setUp(self):
        if os.geteuid() == 0:
            self.skipTest("root's limits differ; run through as_ordinary_user.sh")
        # The rescue folder is the default one, in the home of the test's own.
        os.environ.pop("XDG_STATE_HOME", None)

    def leftovers(self, folder):
        if not os.path.isdir(folder):
            return []
        return [name for name in os.listdir(folder) if ".tmp" in name]

    def test_a_session_end_beyond_the_limit_tells_the_error_and_ends_the_program(self):
        start_in_a_home_of_its_own(self, BINARY)
        self.quelbin.close()
        stored = event_file_bytes(MANY_EVENTS)
        self.assertGreater(len(stored), LIMIT_BLOCKS * 1024 * 2)
        with open(self.event_file, "wb") as out:
            out.write(stored)

        # Mid-June: none of the events, each on the first of a month, is near enough for a
        # reminder at the start.
        limited = QuelbinProcess(BINARY, home=self.home, cwd=self.data,
                                 faketime="@2026-06-15 10:00:00",
                                 launcher=limited_launcher(LIMIT_BLOCKS))
        self.addCleanup(limited.close)
        type_event_in_the_events_window(limited, "Dora", "24/12/26")
        # The signal goes to the program itself: its launcher must stay to pass on its output.
        os.kill(limited.app.get_process_id(), signal.SIGTERM)

        status = limited.process.wait(timeout=60)
        with open(limited.log_path, errors="replace") as log:
            told = log.read()
        self.assertNotEqual(status, KILLED_BY_SIGXFSZ, "killed by SIGXFSZ: " + told)
        self.assertEqual(status, 0, told)
        self.assertIn("Gli eventi non sono stati salvati in %s: " % self.event_file, told)
        # The rescue file holds the same events, so the limit stops it too: the events are
        # then told on standard error, the typed one with them.
        self.assertIn("Gli eventi non sono stati salvati neppure in %s: " % self.rescue_folder,
                      told)
        self.assertIn("Evento non salvato: Dora ", told)
        self.assertEqual(told.count("Evento non salvato: "), len(MANY_EVENTS) + 1)
        self.assertEqual(read(self.event_file), stored)
        self.assertEqual(self.leftovers(self.data), [])
        self.assertEqual(self.leftovers(self.rescue_folder), [])
        if os.path.isdir(self.rescue_folder):
            self.assertEqual(os.listdir(self.rescue_folder), [])


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
