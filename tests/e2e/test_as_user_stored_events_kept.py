"""The events the user stored are never lost: not to a write-protected event file, nor to a
start that stopped before it read the events. Run as an ordinary user, for whom file
permissions count."""

import datetime
import os
import shutil
import stat
import struct
import sys
import unittest

from quelbin_e2e import (RUNNING_TITLE, QuelbinProcess, binary_from_argv, make_home, wait_for,
                         window_by_title)

BINARY = None

# The fixed date of every header, 17 May 1999, in days from 30 December 1899.
STAMP = 36297.0


def text_field(text, width):
    data = text.encode("cp1252")
    return bytes([len(data)]) + data + bytes(width - len(data))


def days(year, month, day):
    return float((datetime.date(year, month, day) - datetime.date(1899, 12, 30)).days)


def event_file(events):
    header = (text_field("Quelbin Team", 20) + text_field("Quelbin 2.37.0", 22)
              + struct.pack("<d", STAMP))
    records = b"".join(struct.pack("<d", date) + text_field(name, 30) + text_field(kind, 12)
                       for name, date, kind in events)
    return header + records


STORED = event_file([("Anna Bianchi", days(1990, 5, 17), "Compleanno"),
                     ("Nozze dei nonni", days(1931, 6, 1), "Anniversario"),
                     ("Bruno", days(1975, 3, 19), "Onomastico")])


def read(path):
    with open(path, "rb") as file:
        return file.read()


class StoredEventsKept(unittest.TestCase):
    def setUp(self):
        self.assertNotEqual(os.geteuid(), 0, "root ignores file permissions: run as a user")
        self.home = make_home()
        self.addCleanup(shutil.rmtree, self.home, True)
        self.event_path = os.path.join(self.home, "Quelbin.Ric")
        with open(self.event_path, "wb") as file:
            file.write(STORED)
        self.assertEqual(len(STORED), 208)

    def start(self):
        quelbin = QuelbinProcess(BINARY, home=self.home)
        self.addCleanup(quelbin.close)
        return quelbin

    def names_beside_the_event_file(self):
        return sorted(name for name in os.listdir(self.home) if name.startswith("Quelbin.Ric"))

    def test_a_write_protected_event_file_is_refused_and_left_as_it_was(self):
        os.chmod(self.event_path, 0o444)
        quelbin = self.start()
        # A file that cannot be opened for writing is no usable event file.
        alert = quelbin.alert_saying("File eventi mancante o errato.")
        quelbin.press(quelbin.find_in(alert, "OK", "push button"))
        window_by_title("^Setup$")
        quelbin.press(quelbin.find_showing("OK", "push button"))

        quelbin.alert_saying("File access denied.")
        self.assertEqual(read(self.event_path), STORED)
        self.assertEqual(stat.S_IMODE(os.stat(self.event_path).st_mode), 0o444)
        self.assertEqual(self.names_beside_the_event_file(), ["Quelbin.Ric"])
        quelbin.close()
        self.assertEqual(read(self.event_path), STORED)

    def test_events_not_read_at_start_are_kept_when_the_events_window_closes(self):
        settings = os.path.join(self.home, ".config", "quelbin")
        os.makedirs(settings)
        with open(os.path.join(settings, "Quelbin.Ini"), "w", encoding="utf-8") as ini:
            ini.write(f"[setup]\npath={self.home}/\nstartMurphy=True\n")
        sayings = os.path.join(self.home, "Murphy.Dat")
        with open(sayings, "wb") as file:
            file.write(b"Legge di Murphy\r\nSe qualcosa puo' andar male, lo fara'.\r\n")
        os.chmod(sayings, 0)

        quelbin = self.start()
        refused = quelbin.alert_saying("File access denied.")
        quelbin.press(quelbin.find_in(refused, "OK", "push button"))
        window_by_title(RUNNING_TITLE)

        quelbin.press(quelbin.find("Eventi", "menu item"))
        quelbin.press(quelbin.find_showing("Esci", "push button"))
        backup = self.event_path + ".bak"
        wait_for(lambda: os.path.exists(backup), what="the backup of the event file")
        wait_for(lambda: len(read(self.event_path)) == 52, what="the event file rewritten")
        self.assertEqual(read(backup), STORED)
        self.assertEqual(self.names_beside_the_event_file(), ["Quelbin.Ric", "Quelbin.Ric.bak"])


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
