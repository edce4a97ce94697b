"""Temporary files that killed saves left beside the program's files (older than the running
copy, named as the atomic replace names them, this user's own regular files) are removed as the
window starts and as --import-vcard saves the event file. A temporary file written just before
the start (another copy's save under way), a name that only looks alike, a link and a folder of
such a name are kept. Run as an ordinary user: the files are the user's own."""

import os
import shutil
import subprocess
import sys
import time
import unittest

from quelbin_e2e import (RUNNING_TITLE, QuelbinProcess, binary_from_argv, make_home,
                         prepare_home, read, window_by_title)

BINARY = None

# Long enough before the start that no margin for coarse file times can keep them.
AN_HOUR = 3600

CARD = (b"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bruno Verdi\r\nBDAY:1975-03-21\r\n"
        b"END:VCARD\r\n")

# (folder key, name, kind, kept): the leftovers of killed saves, each beside the file its save
# was writing, and what only looks like one. Kinds: "old" a regular file written an hour ago,
# "fresh" one written just before the start, "link" a link an hour old to an old file outside,
# "folder" an empty folder an hour old.
EVENT_FILE_ENTRIES = [
    ("data", "Quelbin.Ric.tmp1a2b3c", "old", False),
    ("data", "Quelbin.Ric.tmp0", "old", False),
    ("data", "Quelbin.Ric.tmp1z141z3", "old", False),
    ("data", "Quelbin.Ric.tmpf7e5h", "fresh", True),
    ("data", "Quelbin.Ric.tmp", "old", True),
    ("data", "Quelbin.Ric.tmpAB12", "old", True),
    ("data", "Quelbin.Ric.tmp12345678", "old", True),
    ("data", "Quelbin.Ric.tmp1.old", "old", True),
    ("data", "Quelbin.Ric.tmp-1", "old", True),
    ("data", "Quelbin.Ric.tmp 1", "old", True),
    ("data", "Copia Quelbin.Ric.tmp1", "old", True),
    ("data", "Quelbin.Ric.tmpl1nk", "link", True),
    ("data", "Quelbin.Ric.tmpd1r", "folder", True),
]
# The other files the program replaces whole: the event file's backup and the settings.
OTHER_FILES_ENTRIES = [
    ("data", "Quelbin.Ric.bak.tmp9x", "old", False),
    ("settings", "Quelbin.Ini.tmp4k2", "old", False),
    ("settings", "Quelbin.Ini.tmpn3w", "fresh", True),
    ("settings", "Quelbin.Ini.tmpl1nk", "link", True),
    ("settings", "Quelbin.Ini.tmpd1r", "folder", True),
    ("settings", "Altro.Ini.tmp1", "old", True),
]


class StaleTemporaryFiles(unittest.TestCase):
    def setUp(self):
        if os.geteuid() == 0:
            self.skipTest("root's files are not a user's; run through as_ordinary_user.sh")
        self.home = make_home()
        self.addCleanup(shutil.rmtree, self.home, True)
        data = prepare_home(self.home, [("Anna Bianchi", (1990, 5, 17), "Compleanno")])
        self.folders = {"data": data, "settings": os.path.join(self.home, ".config", "quelbin")}
        self.event_file = os.path.join(data, "Quelbin.Ric")
        # What a link leads to: an old file of the right name pattern, outside the folders.
        self.elsewhere = os.path.join(self.home, "altrove")
        os.mkdir(self.elsewhere)

    def place(self, entries):
        """Makes the entries; the fresh ones last, just before the program starts."""
        an_hour_ago = time.time() - AN_HOUR
        for key, name, kind, _ in sorted(entries, key=lambda entry: entry[2] == "fresh"):
            path = os.path.join(self.folders[key], name)
            if kind == "folder":
                os.mkdir(path)
            elif kind == "link":
                target = os.path.join(self.elsewhere, name)
                with open(target, "wb") as file:
                    file.write(b"not a leftover")
                os.utime(target, (an_hour_ago, an_hour_ago))
                os.symlink(target, path)
            else:
                with open(path, "wb") as file:
                    file.write(b"half of a killed save " * 100)
            if kind != "fresh":
                os.utime(path, (an_hour_ago, an_hour_ago), follow_symlinks=False)

    def assert_only_the_stale_ones_went(self, entries):
        for key, name, kind, kept in entries:
            with self.subTest(name=name, kind=kind):
                path = os.path.join(self.folders[key], name)
                self.assertEqual(os.path.lexists(path), kept,
                                 sorted(os.listdir(self.folders[key])))
                if kind == "link" and kept:
                    self.assertTrue(os.path.islink(path))
                    self.assertEqual(read(path), b"not a leftover")
                if kind == "folder" and kept:
                    self.assertTrue(os.path.isdir(path))

    def test_the_window_removes_the_leftovers_of_every_replaced_file_at_its_start(self):
        entries = EVENT_FILE_ENTRIES + OTHER_FILES_ENTRIES
        self.place(entries)
        quelbin = QuelbinProcess(BINARY, home=self.home, cwd=self.home)
        self.addCleanup(quelbin.close)
        # The event file is there: straight into the clock, the leftovers looked at before.
        window_by_title(RUNNING_TITLE)
        self.assert_only_the_stale_ones_went(entries)

    def test_an_import_removes_the_event_files_leftovers_as_it_saves(self):
        self.place(EVENT_FILE_ENTRIES)
        card = os.path.join(self.home, "rubrica.vcf")
        with open(card, "wb") as file:
            file.write(CARD)
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))

        done = subprocess.run([BINARY, "--import-vcard", card], env=env, capture_output=True,
                              text=True, timeout=60)

        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertTrue(done.stdout.startswith("Eventi aggiunti: 1;"), done.stdout)
        self.assertIn(b"Bruno Verdi", read(self.event_file))
        self.assert_only_the_stale_ones_went(EVENT_FILE_ENTRIES)


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
