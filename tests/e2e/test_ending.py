"""The program ends in order when the session asks it to (SIGTERM at logout, SIGHUP when its
terminal goes) and when the user quits, and the events typed before reach the event file: also
one typed in the editor after the events window was closed under it."""

import os
import signal
import sys
import time
import unittest

from quelbin_e2e import (RUNNING_TITLE, QuelbinProcess, binary_from_argv, press_keys_in,
                         wait_for, window_by_title)

BINARY = None

# The name as the event file stores it: its length byte and the whole 30-character column.
DORA_RECORD_NAME = b"\x1eDora" + b" " * 26


class Ending(unittest.TestCase):
    def start(self):
        """A fresh program past its first start, and the path of its event file."""
        quelbin = QuelbinProcess(BINARY)
        self.addCleanup(quelbin.close)
        quelbin.answer_first_start()
        self.quelbin = quelbin
        return os.path.join(quelbin.cwd, "Quelbin.Ric")

    def open_editor_for_a_new_event(self, name, date):
        quelbin = self.quelbin
        quelbin.press(quelbin.find("Eventi", "menu item"))
        quelbin.press(quelbin.find_showing("Inserisci", "push button"))
        quelbin.set_text(quelbin.find_showing("Nome", "text"), name)
        quelbin.set_text(quelbin.find_showing("Data", "text"), date)

    def press_ok_in_the_editor(self):
        quelbin = self.quelbin
        quelbin.press(quelbin.find_showing("OK", "push button"))
        wait_for(lambda: quelbin.showing("Nome", "text") is None, what="the editor to close")

    def assert_ends_by_itself(self):
        self.assertEqual(self.quelbin.process.wait(timeout=10), 0)

    def test_a_session_end_with_the_events_window_open_keeps_the_new_event(self):
        for number in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                event_file = self.start()
                with open(event_file, "rb") as before:
                    self.assertNotIn(b"Dora", before.read())
                self.open_editor_for_a_new_event("Dora", "24/12/26")
                self.press_ok_in_the_editor()

                self.quelbin.process.send_signal(number)

                self.assert_ends_by_itself()
                with open(event_file, "rb") as after:
                    content = after.read()
                self.assertIn(DORA_RECORD_NAME, content)
                self.assertEqual(len(content), 2 * 52)

    def test_a_session_end_while_a_box_or_dialog_is_open_ends_promptly(self):
        def message_box(quelbin):
            quelbin.alert_saying("File eventi mancante o errato.")

        def setup_dialog(quelbin):
            alert = quelbin.alert_saying("File eventi mancante o errato.")
            quelbin.press(quelbin.find_in(alert, "OK", "push button"))
            window_by_title("^Setup$")

        # The first start shows a box and then the setup dialog, each modal.
        for label, wait_until_open in (("message box", message_box),
                                       ("setup dialog", setup_dialog)):
            with self.subTest(label):
                quelbin = QuelbinProcess(BINARY)
                self.addCleanup(quelbin.close)
                wait_until_open(quelbin)
                sent = time.monotonic()
                quelbin.process.send_signal(signal.SIGTERM)
                self.assertEqual(quelbin.process.wait(timeout=5), 0)
                self.assertLess(time.monotonic() - sent, 5)

    def test_quit_stores_an_event_added_after_the_events_window_was_closed(self):
        event_file = self.start()
        self.open_editor_for_a_new_event("Dora", "24/12/26")
        # The events window's close box, while the editor for the new event stays open.
        press_keys_in(window_by_title("^Gestione Eventi$"), "alt+F4")
        wait_for(lambda: self.quelbin.showing("Inserisci", "push button") is None,
                 what="the events window to close")
        self.press_ok_in_the_editor()

        press_keys_in(window_by_title(RUNNING_TITLE), "ctrl+q")

        self.assert_ends_by_itself()
        with open(event_file, "rb") as after:
            content = after.read()
        self.assertIn(DORA_RECORD_NAME, content)
        self.assertEqual(len(content), 2 * 52)


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
