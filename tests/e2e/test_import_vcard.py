"""quelbin --import-vcard on files in a home of its own: birthdays and anniversaries of address
books join the event file with their whole dates; nothing is written while a window runs, nor
when a file cannot be read or the event file is not the program's."""

import datetime
import os
import shutil
import struct
import subprocess
import sys
import unittest

from quelbin_e2e import (RUNNING_TITLE, QuelbinProcess, binary_from_argv, make_home,
                         prepare_home, read, window_by_title)

BINARY = None

EPOCH = datetime.date(1899, 12, 30)


def records(data):
    """(name, (year, month, day), type) of each record after the header; the program writes
    the columns padded with blanks."""
    found = []
    for start in range(52, len(data), 52):
        record = data[start:start + 52]
        day = EPOCH + datetime.timedelta(days=int(struct.unpack("<d", record[:8])[0]))
        name = record[9:9 + record[8]].decode("cp1252").rstrip()
        kind = record[40:40 + record[39]].decode("cp1252").rstrip()
        found.append((name, (day.year, day.month, day.day), kind))
    return found


PHONE = (b"BEGIN:VCARD\r\nVERSION:2.1\r\n"
         b"N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Dvo=C5=99=C3=A1k;Anton=C3=\r\n"
         b"=ADn;;;\r\nTEL;CELL:+39333000000\r\nBDAY:18410908\r\nEND:VCARD\r\n")
WEB = ("BEGIN:VCARD\nVERSION:4.0\nFN:Anna Bianchi\nBDAY:1990-05-17T00:00:00Z\nEND:VCARD\n"
       "BEGIN:VCARD\nVERSION:4.0\nFN:Carla\n  Neri\nBDAY:--0415\nANNIVERSARY:20100619\n"
       "END:VCARD\n"
       "BEGIN:VCARD\nVERSION:3.0\nFN:Senza Data\nEND:VCARD\n").encode()


class ImportVCard(unittest.TestCase):
    def setUp(self):
        self.home = make_home()
        self.addCleanup(shutil.rmtree, self.home, True)
        self.data = prepare_home(self.home, [("Anna Bianchi", (1990, 5, 17), "Compleanno")])
        self.event_path = os.path.join(self.data, "Quelbin.Ric")
        self.cards = []
        for name, content in (("telefono.vcf", PHONE), ("rubrica web.vcf", WEB)):
            path = os.path.join(self.home, name)
            with open(path, "wb") as file:
                file.write(content)
            self.cards.append(path)

    def import_cards(self, *files, env=None):
        if env is None:
            env = {key: value for key, value in os.environ.items()
                   if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
            env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        return subprocess.run([BINARY, "--import-vcard", *files], env=env, capture_output=True,
                              text=True, timeout=30)

    def assert_refused(self, done, message):
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stdout, "")
        self.assertIn(message, done.stderr)
        self.assertEqual(done.stderr.count("\n"), 1, done.stderr)

    def test_adds_each_day_once_with_its_year(self):
        done = self.import_cards(*self.cards)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(done.stdout, "Eventi aggiunti: 3; già presenti: 1; contatti saltati: 1; "
                                      "nomi cambiati: 1.\n")
        this_year = datetime.date.today().year
        self.assertEqual(records(read(self.event_path)), [
            ("Anna Bianchi", (1990, 5, 17), "Compleanno"),
            ("Antonín Dvorák", (1841, 9, 8), "Compleanno"),
            ("Carla Neri", (this_year, 4, 15), "Compleanno"),
            ("Carla Neri", (2010, 6, 19), "Anniversario"),
        ])
        self.assertFalse(os.path.exists(self.event_path + ".bak"))

        written = read(self.event_path)
        again = self.import_cards(*self.cards)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertTrue(again.stdout.startswith("Eventi aggiunti: 0; già presenti: 4;"),
                        again.stdout)
        self.assertEqual(read(self.event_path), written)

    def test_an_unreadable_file_or_a_foreign_event_file_writes_nothing(self):
        before = read(self.event_path)
        missing = os.path.join(self.home, "manca.vcf")
        self.assert_refused(self.import_cards(self.cards[0], missing), "manca.vcf")
        self.assertEqual(read(self.event_path), before)

        with open(self.event_path, "wb") as file:
            file.write(b"not an event file of this program" + bytes(40))
        foreign = read(self.event_path)
        self.assert_refused(self.import_cards(*self.cards), "File eventi mancante o errato.")
        self.assertEqual(read(self.event_path), foreign)

    def test_nothing_is_imported_while_a_window_runs(self):
        quelbin = QuelbinProcess(BINARY, home=self.home)
        self.addCleanup(quelbin.close)
        window_by_title(RUNNING_TITLE)
        before = read(self.event_path)

        self.assert_refused(self.import_cards(*self.cards, env=quelbin.env), "Quelbin è aperto")
        self.assertEqual(read(self.event_path), before)

        quelbin.close()
        done = self.import_cards(*self.cards, env=quelbin.env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(records(read(self.event_path))), 4)


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main()
