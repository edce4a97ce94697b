"""The program can be ended when its files cannot be written, and nothing typed is lost on the
way out. Run as an ordinary user, since root writes where the permission bits forbid it."""

import os
import signal
import sys
import time
import unittest

from quelbin_e2e import (RUNNING_TITLE, binary_from_argv, press_keys_in, read,
                         start_in_a_home_of_its_own, type_event_in_the_events_window, wait_for,
                         window_by_title)

BINARY = None

# The name as an event file stores it: its length byte and the whole 30-character column.
DORA_RECORD_NAME = b"\x1eDora" + b" " * 26
QUESTION = "Gli eventi non sono stati salvati. Uscire comunque ?"
# A session's end must not wait for anyone: a few seconds at most.
SESSION_END_SECONDS = 5


class EndingWhenFilesCannotBeWritten(unittest.TestCase):
    def setUp(self):
        if os.geteuid() == 0:
            self.skipTest("root ignores file permissions; run through as_ordinary_user.sh")
        # The rescue folder is the default one, in the home of the test's own.
        os.environ.pop("XDG_STATE_HOME", None)

    def start(self):
        start_in_a_home_of_its_own(self, BINARY)

    def type_event_in_the_events_window(self):
        type_event_in_the_events_window(self.quelbin, "Dora", "24/12/26")

    def quit(self):
        # Ctrl+Q, the menu item's shortcut, in the main window.
        press_keys_in(window_by_title(RUNNING_TITLE), "ctrl+q")

    def press_in_box(self, text, button):
        alert = self.quelbin.alert_saying(text)
        self.quelbin.press(self.quelbin.find_in(alert, button, "push button"))

    def rescue_files(self):
        if not os.path.isdir(self.rescue_folder):
            return []
        return sorted(os.listdir(self.rescue_folder))

    def assert_ends_within(self, seconds):
        self.assertEqual(self.quelbin.process.wait(timeout=seconds), 0)

    def assert_rescued_with_the_typed_event(self):
        names = self.rescue_files()
        self.assertEqual(len(names), 1, names)
        self.assertRegex(names[0], r"^Quelbin-\d{4}-\d{2}-\d{2}-\d{6}\.Ric$")
        rescued = read(os.path.join(self.rescue_folder, names[0]))
        # The header of an event file of this program, then the one record.
        self.assertEqual(rescued[:52], self.stored_before[:52])
        self.assertEqual(len(rescued), 2 * 52)
        self.assertIn(DORA_RECORD_NAME, rescued)
        return os.path.join(self.rescue_folder, names[0])

    def test_a_write_protected_settings_file_is_reported_and_the_events_written_on_quit(self):
        self.start()
        self.type_event_in_the_events_window()
        os.chmod(self.quelbin.settings_path(), 0o444)

        self.quit()
        self.press_in_box("Unable to write to Quelbin.Ini.", "OK")

        self.assert_ends_within(10)
        stored = read(self.event_file)
        self.assertIn(DORA_RECORD_NAME, stored)
        self.assertEqual(len(stored), 2 * 52)
        self.assertEqual(self.rescue_files(), [])

    def test_quit_with_an_unwritable_data_folder_asks_and_yes_rescues_the_events(self):
        self.start()
        self.type_event_in_the_events_window()
        os.chmod(self.data, 0o555)

        self.quit()
        self.press_in_box("File access denied.", "OK")
        self.press_in_box(QUESTION, "Sì")
        wait_for(self.rescue_files, what="a rescue file")
        rescued = self.assert_rescued_with_the_typed_event()
        self.press_in_box("Gli eventi sono stati salvati in " + rescued, "OK")

        self.assert_ends_within(10)
        self.assertEqual(read(self.event_file), self.stored_before)

    def test_a_session_end_with_an_unwritable_data_folder_rescues_the_events_promptly(self):
        # The signal comes with the events window open, or while a box of Quit waits: the
        # boxes to wait for, each with the button to press, or None for the one left open.
        waits = {
            "events window open": [],
            "error box of Quit open": [("File access denied.", None)],
            "question of Quit open": [("File access denied.", "OK"), (QUESTION, None)],
        }
        for label, boxes in waits.items():
            with self.subTest(label):
                self.start()
                try:
                    self.check_session_end_rescues(boxes)
                finally:
                    # A program left running would answer for the next one on the bus.
                    self.quelbin.close()

    def check_session_end_rescues(self, boxes):
        self.type_event_in_the_events_window()
        os.chmod(self.data, 0o555)
        if boxes:
            self.quit()
        for text, button in boxes:
            if button:
                self.press_in_box(text, button)
            else:
                self.quelbin.alert_saying(text)

        sent = time.monotonic()
        self.quelbin.process.send_signal(signal.SIGTERM)

        self.assert_ends_within(SESSION_END_SECONDS)
        self.assertLess(time.monotonic() - sent, SESSION_END_SECONDS)
        rescued = self.assert_rescued_with_the_typed_event()
        self.assertEqual(read(self.event_file), self.stored_before)
        with open(self.quelbin.log_path, errors="replace") as log:
            told = log.read()
        self.assertIn("Gli eventi sono stati salvati in " + rescued, told)

if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
