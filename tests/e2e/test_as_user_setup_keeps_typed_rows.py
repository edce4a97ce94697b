"""A row typed in the events window survives the setup dialog's OK, which loads the events of
the chosen folder in place of the list: the row is saved to its own folder first, or, when that
folder cannot take it, the user is told and chooses. Run as an ordinary user, since root writes
where the permission bits forbid it."""

import datetime
import os
import struct
import subprocess
import sys
import unittest

import pyatspi

from quelbin_e2e import (binary_from_argv, read, start_in_a_home_of_its_own,
                         type_event_in_the_events_window, wait_for, window_by_title)

BINARY = None

TYPED = "Evento non ancora salvato"
OTHER = "Evento di un'altra cartella"
QUESTION = "Gli eventi non sono stati salvati. Continuare comunque ?"


def text_field(text, width):
    data = text.encode("cp1252")
    return bytes([len(data)]) + data + bytes(width - len(data))


# The name as the program stores a typed row: the whole 30-character column, blanks included.
TYPED_RECORD_NAME = b"\x1e" + TYPED.encode("cp1252") + b" " * (30 - len(TYPED))


def far_date():
    """A hundred days ahead: no reminder falls on it, whatever the day of the run."""
    return datetime.date.today() + datetime.timedelta(days=100)


def record(name, date, kind):
    days = float((date - datetime.date(1899, 12, 30)).days)
    return struct.pack("<d", days) + text_field(name, 30) + text_field(kind, 12)


class SetupKeepsTypedRows(unittest.TestCase):
    def setUp(self):
        if os.geteuid() == 0:
            self.skipTest("root ignores file permissions; run through as_ordinary_user.sh")
        # The rescue folder is the default one, in the home of the test's own.
        os.environ.pop("XDG_STATE_HOME", None)
        start_in_a_home_of_its_own(self, BINARY)

    # ---- What the user does ----

    def type_row_in_the_events_window(self):
        type_event_in_the_events_window(self.quelbin, TYPED, far_date().strftime("%d/%m/%y"))
        wait_for(lambda: self.listed(TYPED), what="the typed row in the events list")

    def open_setup(self):
        self.quelbin.press(self.quelbin.find("Setup", "menu item"))
        window_by_title("^Setup$")

    def press_setup_ok(self):
        self.quelbin.press(self.quelbin.find_showing("OK", "push button"))

    def open_folder_in_setup(self, name, inside):
        """Double-clicks the folder's entry in the setup dialog's folder list; inside is the
        name of the one folder in it, which the list shows once it is there."""
        entry = self.quelbin.find_showing(name, "table cell")
        extents = entry.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        # Near the entry's start: the entry reaches past the narrow list's right edge.
        x, y = extents.x + min(extents.width // 2, 20), extents.y + extents.height // 2
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "sleep", "0.2",
                        "click", "--repeat", "2", "--delay", "80", "1"], check=True)
        wait_for(lambda: self.folder_entries()[-2:] == [name, inside],
                 what=f"the folder list in {name}")

    def press_in_box(self, text, button):
        alert = self.quelbin.alert_saying(text)
        self.quelbin.press(self.quelbin.find_in(alert, button, "push button"))

    # ---- What the user sees ----

    def listed(self, name):
        """Whether the events list shows a row of that name."""
        return pyatspi.findDescendant(
            self.quelbin.app, lambda a: a is not None and a.getRoleName() == "list item"
            and a.name.startswith(name.ljust(30))
            and a.getState().contains(pyatspi.STATE_SHOWING)) is not None

    def folder_entries(self):
        tree = self.quelbin.find_showing("Cartelle", "tree")
        return [tree.getChildAtIndex(i).name for i in range(tree.childCount)
                if tree.getChildAtIndex(i).getRoleName() == "table cell"]

    def setup_open(self):
        return self.quelbin.showing("Setup", "dialog") is not None

    def boxes_open(self):
        return pyatspi.findDescendant(
            self.quelbin.app, lambda a: a is not None and a.getRoleName() == "alert"
            and a.getState().contains(pyatspi.STATE_SHOWING)) is not None

    def rescue_files(self):
        if not os.path.isdir(self.rescue_folder):
            return []
        return sorted(os.listdir(self.rescue_folder))

    def settings_text(self):
        with open(self.quelbin.settings_path(), encoding="utf-8") as settings:
            return settings.read()

    # ---- The tests ----

    def test_ok_keeps_the_typed_row_listed_and_writes_it_to_the_event_file(self):
        self.type_row_in_the_events_window()

        self.open_setup()
        self.press_setup_ok()

        wait_for(lambda: not self.setup_open(), what="the setup dialog to close")
        self.assertFalse(self.boxes_open())
        self.assertTrue(self.listed(TYPED))
        stored = read(self.event_file)
        self.assertEqual(stored[:52], self.stored_before[:52])
        self.assertEqual(len(stored), 2 * 52)
        self.assertIn(TYPED_RECORD_NAME, stored)
        self.assertFalse(os.path.exists(self.event_file + ".bak"))
        self.assertEqual(self.rescue_files(), [])

    def test_a_write_protected_folder_is_reported_no_keeps_the_row_yes_rescues_it(self):
        # Another folder with events of its own, inside the data folder.
        other = os.path.join(self.data, "altro")
        os.makedirs(os.path.join(other, "vuota"))
        with open(os.path.join(other, "Quelbin.Ric"), "wb") as file:
            file.write(self.stored_before[:52] + record(OTHER, far_date(), "Ricordarsi"))
        self.type_row_in_the_events_window()
        settings_before = os.stat(self.quelbin.settings_path()).st_mtime_ns
        os.chmod(self.data, 0o555)

        # No: nothing is stored, the dialog stays open, the row stays listed.
        self.open_setup()
        self.press_setup_ok()
        self.press_in_box("File access denied.", "OK")
        self.press_in_box(QUESTION, "No")
        wait_for(lambda: not self.boxes_open(), what="the question to close")
        self.assertTrue(self.setup_open())
        self.assertTrue(self.listed(TYPED))
        self.assertEqual(os.stat(self.quelbin.settings_path()).st_mtime_ns, settings_before)
        self.assertEqual(read(self.event_file), self.stored_before)
        self.assertEqual(self.rescue_files(), [])

        # Yes, on the way to the other folder: the row goes to a rescue file, which the
        # program names, and OK goes on to the other folder's events.
        self.open_folder_in_setup("altro", inside="vuota")
        self.press_setup_ok()
        self.press_in_box("File access denied.", "OK")
        self.press_in_box(QUESTION, "Sì")
        wait_for(self.rescue_files, what="a rescue file")
        names = self.rescue_files()
        self.assertEqual(len(names), 1, names)
        rescued = os.path.join(self.rescue_folder, names[0])
        self.press_in_box("Gli eventi sono stati salvati in " + rescued, "OK")
        wait_for(lambda: not self.setup_open(), what="the setup dialog to close")

        content = read(rescued)
        self.assertEqual(content[:52], self.stored_before[:52])
        self.assertEqual(len(content), 2 * 52)
        self.assertIn(TYPED_RECORD_NAME, content)
        self.assertTrue(self.listed(OTHER))
        self.assertFalse(self.listed(TYPED))
        self.assertIn(f"path={other}/\n", self.settings_text())
        self.assertEqual(read(self.event_file), self.stored_before)


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
