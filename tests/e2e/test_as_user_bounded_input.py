"""Files far larger or far stranger than a user's own cost the real program neither minutes nor
gigabytes: an address book of a million folded lines imports at once, an address book, event
file or sayings file larger than any real one is refused with the program's usual message, and
the program stays small all the while. Each terminal command runs with a deadline and its
peak resident size measured when it ends; the sayings are read by the window that shows them,
whose peak is read from /proc while its message is up. The large files are sparse, so they
cost neither disk nor time to make."""

import os
import resource
import shutil
import subprocess
import struct
import sys
import tempfile
import time
import unittest

from quelbin_e2e import (RUNNING_TITLE, QuelbinProcess, binary_from_argv, event_file_bytes,
                         prepare_home, read, window_by_title)

BINARY = None
FAULT = "File eventi mancante o errato.\n"
MB = 1024 * 1024
# Far above what the program needs for any of these files, far below what a reader that
# holds the whole file (or several copies of it) reaches.
PEAK_BOUND_KB = 300 * 1024
# Generous for a debug build beside other tests on two cores; the quadratic reading of the
# folded lines took many minutes.
DEADLINE = 60.0
# A runaway reader fails here rather than taking the memory of every other test on the machine.
ADDRESS_SPACE_CAP = 3 * 1024 * MB

STORED = [("Anna Bianchi", (1990, 5, 17), "Compleanno"),
          ("Nozze dei nonni", (1931, 6, 1), "Anniversario")]
HEADER_SIZE = 52
RECORD_SIZE = 52
MOST_RECORDS = 10_000_000


def sparse_file(path, size, start=b""):
    with open(path, "wb") as file:
        file.write(start)
    os.truncate(path, size)


def folded_card(lines):
    """A card whose note, quoted-printable, never reaches its colon and goes on in lines
    folded one after another, each ending in a soft break."""
    return (b"BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Mario Rossi\r\n"
            b"NOTE;ENCODING=QUOTED-PRINTABLE=\r\n" + b" ab=\r\n" * lines +
            b"BDAY:19900517\r\nEND:VCARD\r\n")


def names_and_days(event_file):
    """The name and day of each record of an event file, whatever its padding."""
    records = event_file[HEADER_SIZE:]
    found = []
    for start in range(0, len(records), RECORD_SIZE):
        record = records[start:start + RECORD_SIZE]
        day, = struct.unpack("<d", record[:8])
        found.append((record[9:9 + record[8]].decode("cp1252").rstrip(), day))
    return found


def vm_peak_resident_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError(f"no VmHWM for {pid}")


class Finished:
    def __init__(self, status, stdout, stderr, peak_kb, seconds):
        self.status, self.stdout, self.stderr = status, stdout, stderr
        self.peak_kb, self.seconds = peak_kb, seconds


class BoundedInput(unittest.TestCase):
    def setUp(self):
        self.assertNotEqual(os.geteuid(), 0, "run as an ordinary user")
        self.home = tempfile.mkdtemp(prefix="quelbin-bounded-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.data = prepare_home(self.home, STORED)
        self.event_file = os.path.join(self.data, "Quelbin.Ric")

    def run_terminal(self, *options):
        """Runs a terminal command to its end or its deadline; its status, output, peak
        resident size (from the kernel's accounting of the ended child) and time taken."""
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))

        def cap_address_space():
            resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_CAP, ADDRESS_SPACE_CAP))

        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            started = time.monotonic()
            child = subprocess.Popen([BINARY, *options], env=env, stdout=out, stderr=err,
                                     preexec_fn=cap_address_space)
            while True:
                pid, wait_status, usage = os.wait4(child.pid, os.WNOHANG)
                if pid == child.pid:
                    break
                if time.monotonic() - started > DEADLINE:
                    child.kill()
                    _, wait_status, usage = os.wait4(child.pid, 0)
                    child.returncode = os.waitstatus_to_exitcode(wait_status)
                    self.fail(f"{options} still running after {DEADLINE} s, "
                              f"{usage.ru_maxrss} kB at most")
                time.sleep(0.05)
            seconds = time.monotonic() - started
            child.returncode = os.waitstatus_to_exitcode(wait_status)
            out.seek(0)
            err.seek(0)
            return Finished(child.returncode, out.read().decode(),
                            err.read().decode(), usage.ru_maxrss, seconds)

    def assert_within_bounds(self, finished):
        self.assertLess(finished.seconds, DEADLINE)
        self.assertLess(finished.peak_kb, PEAK_BOUND_KB,
                        f"peak resident size {finished.peak_kb} kB")

    def assert_event_file_untouched(self, before):
        after = os.stat(self.event_file)
        self.assertEqual((after.st_ino, after.st_mtime_ns, after.st_size),
                         (before.st_ino, before.st_mtime_ns, before.st_size))
        self.assertEqual(read(self.event_file), event_file_bytes(STORED))

    def test_a_million_folded_lines_import_at_once(self):
        card = os.path.join(self.home, "rubrica.vcf")
        with open(card, "wb") as file:
            file.write(folded_card(1_000_000))
        self.assertGreater(os.path.getsize(card), 5 * MB)

        imported = self.run_terminal("--import-vcard", card)

        self.assertEqual((imported.status, imported.stderr), (0, ""))
        self.assertTrue(imported.stdout.startswith("Eventi aggiunti: 1;"), imported.stdout)
        self.assert_within_bounds(imported)
        # The stored events kept beside the one imported.
        self.assertEqual(sorted(names_and_days(read(self.event_file))),
                         sorted(names_and_days(event_file_bytes(
                             STORED + [("Mario Rossi", (1990, 5, 17), "")]))))

    def test_an_address_book_over_64_mb_is_refused(self):
        for what, size in (("one byte over", 64 * MB + 1), ("a whole gigabyte", 1024 * MB)):
            with self.subTest(what):
                card = os.path.join(self.home, "rubrica.vcf")
                sparse_file(card, size, folded_card(1))
                before = os.stat(self.event_file)

                refused = self.run_terminal("--import-vcard", card)

                self.assertEqual(
                    (refused.status, refused.stdout, refused.stderr),
                    (1, "", f"quelbin: impossibile leggere {card}: il file supera 64 MB\n"))
                self.assert_within_bounds(refused)
                self.assert_event_file_untouched(before)

    def test_an_event_file_claiming_over_ten_million_records_is_refused(self):
        header = event_file_bytes([])
        self.assertEqual(len(header), HEADER_SIZE)
        rows = (("one record over", HEADER_SIZE + (MOST_RECORDS + 1) * RECORD_SIZE),
                ("eight gigabytes", 8 * 1024 * MB))
        for what, size in rows:
            with self.subTest(what):
                sparse_file(self.event_file, size, header)

                shown = self.run_terminal("--upcoming")

                self.assertEqual((shown.status, shown.stdout, shown.stderr), (1, "", FAULT))
                self.assert_within_bounds(shown)
                self.assertEqual(os.path.getsize(self.event_file), size)

    def test_a_sayings_file_over_4_mb_is_refused_by_its_window(self):
        with open(os.path.join(self.home, ".config", "quelbin", "Quelbin.Ini"), "a") as ini:
            ini.write("startMurphy=True\n")
        sayings = os.path.join(self.data, "Murphy.Dat")
        for what, size in (("one byte over", 4 * MB + 1), ("a quarter of a gigabyte", 256 * MB)):
            with self.subTest(what):
                sparse_file(sayings, size, b"Legge di Murphy\r\nSe qualcosa puo' andar male.\r\n")
                quelbin = QuelbinProcess(BINARY, home=self.home, cwd=self.data)
                self.addCleanup(quelbin.close)

                # What a sayings file that cannot be read shows, and the clock goes on.
                refused = quelbin.alert_saying("File access denied.", timeout=DEADLINE)
                peak_kb = vm_peak_resident_kb(quelbin.process.pid)
                self.assertLess(peak_kb, PEAK_BOUND_KB, f"peak resident size {peak_kb} kB")
                quelbin.press(quelbin.find_in(refused, "OK", "push button"))
                window_by_title(RUNNING_TITLE)
                quelbin.close()
                self.assertEqual(read(self.event_file), event_file_bytes(STORED))


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
