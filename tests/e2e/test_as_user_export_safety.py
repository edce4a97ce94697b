"""--export-ics never hurts the user's files: it refuses the program's own files however the
path reaches them (also with --force), anything but a regular file, and, without --force, an
existing file that is not a calendar; a file-size limit fails the write with its error instead
of killing the program, and leaves no temporary file; "-" writes to standard output. Run as an
ordinary user: root ignores the permissions and limits a user meets."""

import datetime
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

from calendar_readers import read_calendar
from quelbin_e2e import binary_from_argv, event_file_bytes
from test_as_user_event_commands import EVENTS

BINARY = None
CALENDAR = b"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n"


class ExportSafety(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quelbin-safety-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.config = os.path.join(self.home, "config")
        self.data = os.path.join(self.home, "dati")
        self.state = os.path.join(self.home, "state")
        os.makedirs(os.path.join(self.config, "quelbin"))
        os.makedirs(os.path.join(self.state, "quelbin"))
        os.makedirs(self.data)
        self.write(os.path.join(self.config, "quelbin", "Quelbin.Ini"),
                   ("[setup]\npath=%s/\ndayBefore=5\n" % self.data).encode())
        self.write(os.path.join(self.data, "Quelbin.Ric"), event_file_bytes(EVENTS))
        self.write(os.path.join(self.data, "Murphy.Dat"), b"Se qualcosa pu\xf2 andar male...\r\n")
        self.write(os.path.join(self.state, "quelbin", "Quelbin-2026-12-17-073000.Ric"),
                   event_file_bytes(EVENTS[:1]))

    @staticmethod
    def write(path, content):
        with open(path, "wb") as out:
            out.write(content)

    @staticmethod
    def read(path):
        with open(path, "rb") as source:
            return source.read()

    def at(self, *parts):
        return os.path.join(self.home, *parts)

    def program_files(self):
        """Every file of the program there is, with its content."""
        files = {}
        for folder in (self.data, self.config, self.state):
            for parent, _, names in os.walk(folder):
                for name in names:
                    files[os.path.join(parent, name)] = self.read(os.path.join(parent, name))
        return files

    def run_quelbin(self, *options, limit_blocks=None, **keywords):
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(HOME=self.home, XDG_CONFIG_HOME=self.config, XDG_STATE_HOME=self.state,
                   XDG_DATA_HOME=self.at("share"))
        command = [BINARY, *options]
        if limit_blocks is not None:
            command = ["/bin/sh", "-c", 'ulimit -f %d && exec "$@"' % limit_blocks, "sh",
                       *command]
        if "stdout" not in keywords:
            keywords["capture_output"] = True
        return subprocess.run(command, env=env, timeout=30, cwd=self.home, **keywords)

    def assert_refused(self, run, saying):
        self.assertEqual((run.returncode, run.stdout), (1, b""), run.stderr)
        error = run.stderr.decode()
        self.assertTrue(error.startswith("quelbin: ") and error.count("\n") == 1, error)
        self.assertIn(saying, error)

    def test_the_programs_own_files_are_refused_however_reached_even_with_force(self):
        os.symlink(self.at("dati", "Quelbin.Ric"), self.at("link.ics"))
        os.symlink(self.at("link.ics"), self.at("chain.ics"))
        os.link(self.at("dati", "Quelbin.Ric"), self.at("hard.ics"))
        os.symlink(self.data, self.at("dati-link"))
        targets = [
            self.at("dati", "Quelbin.Ric"),
            self.at("config", "..", "dati", "Quelbin.Ric"),
            self.at("link.ics"),
            self.at("chain.ics"),
            self.at("hard.ics"),
            self.at("dati-link", "Quelbin.Ric"),
            self.at("dati", "Murphy.Dat"),
            self.at("config", "quelbin", "Quelbin.Ini"),
            self.at("state", "quelbin", "Quelbin-2026-12-17-073000.Ric"),
            # Not there yet, and still the program's.
            self.at("dati-link", "Quelbin.Ric.bak"),
            self.at("config", "quelbin", "Quelbin.lock"),
            self.at("config", "autostart", "quelbin.desktop"),
        ]
        os.makedirs(self.at("config", "autostart"))
        before = self.program_files()
        for target in targets:
            for force in ([], ["--force"]):
                with self.subTest(target=target, force=force):
                    refused = self.run_quelbin("--export-ics", target, *force)
                    self.assert_refused(refused, "un file di Quelbin: non viene mai sostituito")
                    self.assertEqual(self.program_files(), before)
        self.assertTrue(os.path.islink(self.at("link.ics")))
        self.assertFalse(os.path.exists(self.at("dati", "Quelbin.Ric.bak")))
        # The events are all there.
        listed = self.run_quelbin("--upcoming", "366")
        self.assertEqual((listed.returncode, listed.stdout.count(b"\n")), (0, len(EVENTS)))

    def test_only_a_regular_file_is_replaced(self):
        os.mkfifo(self.at("tubo.ics"))
        os.makedirs(self.at("cartella.ics"))
        for target in (self.at("tubo.ics"), self.at("cartella.ics"), "/dev/null"):
            for force in ([], ["--force"]):
                with self.subTest(target=target, force=force):
                    self.assert_refused(self.run_quelbin("--export-ics", target, *force),
                                        "non è un file normale")
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.at("tubo.ics")).st_mode))
        self.assertEqual(os.listdir(self.at("cartella.ics")), [])

    def test_an_existing_file_is_replaced_when_empty_or_a_calendar_else_only_with_force(self):
        notes = self.at("appunti.txt")
        self.write(notes, b"Comprare il pane\n")
        os.symlink(notes, self.at("appunti-link.ics"))
        rows = [
            ("vuoto.ics", b"", False, True),
            ("vecchio.ics", CALENDAR, False, True),
            ("minuscolo.ics", CALENDAR.lower(), False, True),
            ("appunti.ics", b"Comprare il pane\n", False, False),
            ("appunti.ics", b"Comprare il pane\n", True, True),
        ]
        for name, content, force, replaced in rows:
            with self.subTest(name=name, force=force):
                path = self.at(name)
                self.write(path, content)
                run = self.run_quelbin("--export-ics", path, *(["--force"] if force else []))
                if replaced:
                    self.assertEqual((run.returncode, run.stderr), (0, b""))
                    self.assertEqual(len(read_calendar(self, self.read(path))), len(EVENTS))
                else:
                    self.assert_refused(run, "--force")
                    self.assertEqual(self.read(path), content)
        # Through a link: refused, then with --force the link stays and leads to the calendar.
        link = self.at("appunti-link.ics")
        self.assert_refused(self.run_quelbin("--export-ics", link), "--force")
        self.assertEqual(self.read(notes), b"Comprare il pane\n")
        forced = self.run_quelbin("--export-ics", link, "--force")
        self.assertEqual(forced.returncode, 0, forced.stderr)
        self.assertTrue(os.path.islink(link))
        self.assertTrue(self.read(notes).startswith(b"BEGIN:VCALENDAR\r\n"))

    def many_events(self):
        return [("Persona %d" % number, datetime.date(1950 + number % 50, 1 + number % 12, 1),
                 "Compleanno") for number in range(300)]

    def leftovers(self, folder):
        return [name for name in os.listdir(folder) if ".tmp" in name]

    def test_a_file_size_limit_fails_the_export_with_its_error_and_leaves_nothing_behind(self):
        self.write(self.at("dati", "Quelbin.Ric"), event_file_bytes(self.many_events()))
        path = self.at("eventi.ics")
        self.write(path, CALENDAR)
        # 16 blocks are 8 or 16 KiB, as the shell counts them; the calendar is far larger.
        limited = self.run_quelbin("--export-ics", path, limit_blocks=16)
        self.assertNotEqual(limited.returncode, -25, "killed by SIGXFSZ")
        self.assert_refused(limited, "impossibile scrivere")
        self.assertEqual(self.read(path), CALENDAR)
        self.assertEqual(self.leftovers(self.home), [])
        # Without the limit the same export is written whole.
        self.assertEqual(self.run_quelbin("--export-ics", path).returncode, 0)
        self.assertEqual(len(read_calendar(self, self.read(path))), 300)

    def test_a_file_size_limit_fails_the_event_files_save_and_leaves_nothing_behind(self):
        stored = event_file_bytes(self.many_events())
        self.write(self.at("dati", "Quelbin.Ric"), stored)
        card = self.at("amici.vcf")
        self.write(card, b"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Nuova Amica\r\n"
                         b"BDAY:1990-05-17\r\nEND:VCARD\r\n")
        limited = self.run_quelbin("--import-vcard", card, limit_blocks=16)
        self.assertNotEqual(limited.returncode, -25, "killed by SIGXFSZ")
        self.assert_refused(limited, "quelbin: ")
        self.assertEqual(self.read(self.at("dati", "Quelbin.Ric")), stored)
        self.assertEqual(self.leftovers(self.data), [])

    def test_a_dash_writes_the_calendar_to_standard_output(self):
        shown = self.run_quelbin("--export-ics", "-")
        self.assertEqual((shown.returncode, shown.stderr), (0, b""))
        self.assertEqual(len(read_calendar(self, shown.stdout)), len(EVENTS))
        self.assertFalse(os.path.exists(self.at("-")))
        with open("/dev/full", "wb") as full:
            failed = self.run_quelbin("--export-ics", "-", stdout=full, stderr=subprocess.PIPE)
        self.assertEqual(failed.returncode, 1)
        self.assertTrue(failed.stderr.decode().startswith("quelbin: impossibile scrivere sullo "
                                                          "standard output"), failed.stderr)
        self.assertEqual(failed.stderr.decode().count("\n"), 1, failed.stderr)


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
