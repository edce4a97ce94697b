"""The program ends as its own Quit does when the session asks it to (SIGTERM at logout), and
an event typed in the still-open events window reaches the event file."""

import os
import signal
import sys
import unittest

from quelbin_e2e import QuelbinProcess, binary_from_argv, wait_for

BINARY = None


class Ending(unittest.TestCase):
    def setUp(self):
        self.quelbin = QuelbinProcess(BINARY)
        self.addCleanup(self.quelbin.close)
        self.quelbin.answer_first_start()
        self.event_file = os.path.join(self.quelbin.cwd, "Quelbin.Ric")

    def add_event_in_the_events_window(self, name, date):
        quelbin = self.quelbin
        quelbin.press(quelbin.find("Eventi", "menu item"))
        quelbin.press(quelbin.find_showing("Inserisci", "push button"))
        quelbin.set_text(quelbin.find_showing("Nome", "text"), name)
        quelbin.set_text(quelbin.find_showing("Data", "text"), date)
        quelbin.press(quelbin.find_showing("OK", "push button"))
        wait_for(lambda: quelbin.showing("Nome", "text") is None, what="the editor to close")

    def end_with(self, number):
        self.quelbin.process.send_signal(number)
        self.assertEqual(self.quelbin.process.wait(timeout=10), 0)

    def test_sigterm_with_the_events_window_open_keeps_the_new_event(self):
        with open(self.event_file, "rb") as before:
            self.assertNotIn(b"Dora", before.read())
        self.add_event_in_the_events_window("Dora", "24/12/26")
        self.end_with(signal.SIGTERM)
        with open(self.event_file, "rb") as after:
            content = after.read()
        # The name is stored as its whole 30-character column.
        self.assertIn(b"\x1eDora" + b" " * 26, content)
        self.assertEqual(len(content), 2 * 52)

    def test_sighup_ends_the_program_too(self):
        self.end_with(signal.SIGHUP)


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
