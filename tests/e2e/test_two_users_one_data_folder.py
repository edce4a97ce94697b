"""Two users who share one data folder never overwrite each other's rows: while one user's
events window is open with a typed row, the other user's import into the same folder is
refused with a message, and once the window has closed (its row saved) the import adds its
events beside that row. Runs as root, to act as both users; each program runs as its user,
the first one's on a virtual display and accessibility bus of that user's own."""

import datetime
import grp
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from quelbin_e2e import (DEFAULT_DEADLINE, RUNNING_TITLE, SHARED_GROUP, QuelbinProcess, as_user,
                         binary_from_argv, event_file_bytes, read,
                         type_event_in_the_events_window, two_ordinary_users, wait_for,
                         window_by_title)

BINARY = None
WITH_DESKTOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "with_desktop.sh")

TYPED_BY_A = "Riga di A non ancora salvata"
CARD_OF_B = b"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Carla Neri\r\nBDAY:1985-04-15\r\nEND:VCARD\r\n"
# The first user's part takes a start of the program and a window or two on a loaded machine.
PART_DEADLINE = 240


def far_date():
    """A hundred days ahead: no reminder falls on it, whatever the day of the run."""
    return datetime.date.today() + datetime.timedelta(days=100)


def signal_file(folder, name):
    with open(os.path.join(folder, name), "w"):
        pass


def part_of_the_first_user(binary, home, shared, signals):
    """As the first user, on a display of that user's own: the clock on the shared folder, the
    events window open with a typed row until the test says go on, then closed (its row
    saved)."""
    quelbin = QuelbinProcess(binary, home=home, cwd=shared)
    try:
        window_by_title(RUNNING_TITLE)
        type_event_in_the_events_window(quelbin, TYPED_BY_A, far_date().strftime("%d/%m/%y"))
        quelbin.find_showing("Esci", "push button")
        signal_file(signals, "typed")
        wait_for(lambda: os.path.exists(os.path.join(signals, "close")), timeout=PART_DEADLINE,
                 what="the test to let the events window close")
        quelbin.press(quelbin.find_showing("Esci", "push button"))
        event_file = os.path.join(shared, "Quelbin.Ric")
        wait_for(lambda: TYPED_BY_A.encode("cp1252") in read(event_file),
                 what="the typed row in the event file")
    finally:
        quelbin.close()


def names(data):
    """The name of each record of an event file's bytes: a header of 52 bytes, then records of
    52 (a date of 8 bytes, then the name's length byte and its column of 30)."""
    return [data[start + 9:start + 9 + data[start + 8]].decode("cp1252").rstrip()
            for start in range(52, len(data), 52)]


class TwoUsersOneDataFolder(unittest.TestCase):
    def setUp(self):
        self.user_a, self.user_b = two_ordinary_users(self)
        family = grp.getgrnam(SHARED_GROUP).gr_gid
        self.shared = self.folder("quelbin-shared-", 0, family, 0o2770)
        self.event_file = os.path.join(self.shared, "Quelbin.Ric")
        with open(self.event_file, "wb") as file:
            file.write(event_file_bytes([("Anna Bianchi", (1990, 5, 17), "Compleanno")]))
        os.chown(self.event_file, self.uid(self.user_a), family)
        os.chmod(self.event_file, 0o660)
        self.home_a = self.home_for(self.user_a)
        self.home_b = self.home_for(self.user_b)
        self.card = os.path.join(self.home_b, "rubrica.vcf")
        with open(self.card, "wb") as file:
            file.write(CARD_OF_B)
        os.chown(self.card, self.uid(self.user_b), -1)
        self.signals = self.folder("quelbin-signals-", self.uid(self.user_a), -1, 0o755)

    def uid(self, user):
        return int(subprocess.run(["id", "-u", user], capture_output=True, text=True,
                                  check=True).stdout)

    def folder(self, prefix, owner, group, mode):
        path = tempfile.mkdtemp(prefix=prefix)
        self.addCleanup(shutil.rmtree, path, ignore_errors=True)
        os.chown(path, owner, group)
        os.chmod(path, mode)
        return path

    def home_for(self, user):
        """A home of the test's own for user, its settings naming the shared folder."""
        home = self.folder("quelbin-home-", self.uid(user), -1, 0o700)
        config = os.path.join(home, ".config", "quelbin")
        os.makedirs(config)
        with open(os.path.join(config, "Quelbin.Ini"), "w", encoding="utf-8") as ini:
            ini.write(f"[setup]\npath={self.shared}/\n")
        subprocess.run(["chown", "-R", user, home], check=True)
        return home

    def start_part_of_the_first_user(self):
        log = open(os.path.join(self.signals, "first-user.log"), "wb")
        self.addCleanup(log.close)
        part = subprocess.Popen(
            as_user(self.user_a, [WITH_DESKTOP, sys.executable, os.path.abspath(__file__),
                                  "--first-user", BINARY, self.home_a, self.shared,
                                  self.signals]),
            stdout=log, stderr=subprocess.STDOUT, start_new_session=True)

        def end():
            if part.poll() is None:
                os.killpg(part.pid, signal.SIGKILL)
            part.wait()
        self.addCleanup(end)
        return part

    def first_user_log(self):
        with open(os.path.join(self.signals, "first-user.log"), errors="replace") as log:
            return log.read()

    def import_as_second_user(self):
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(HOME=self.home_b, XDG_CONFIG_HOME=os.path.join(self.home_b, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home_b, ".local", "share"),
                   XDG_STATE_HOME=os.path.join(self.home_b, ".local", "state"), LANG="it_IT.UTF-8")
        return subprocess.run(as_user(self.user_b, [BINARY, "--import-vcard", self.card]),
                              env=env, capture_output=True, text=True, timeout=DEFAULT_DEADLINE)

    def wait_for_part(self, part, condition, what):
        def ready():
            if part.poll() is not None and not condition():
                raise AssertionError(f"the first user's part ended with {part.returncode}:\n"
                                     + self.first_user_log())
            return condition()
        wait_for(ready, timeout=PART_DEADLINE, what=what)

    def test_an_import_beside_an_open_events_window_is_refused_and_nothing_is_lost(self):
        part = self.start_part_of_the_first_user()
        self.wait_for_part(part, lambda: os.path.exists(os.path.join(self.signals, "typed")),
                           "the first user's events window open with a typed row")
        before = read(self.event_file)

        refused = self.import_as_second_user()

        self.assertEqual(refused.returncode, 1, refused.stdout + refused.stderr)
        self.assertEqual(refused.stdout, "")
        self.assertIn(f"Il file eventi {self.shared}/Quelbin.Ric è in uso in un altro Quelbin",
                      refused.stderr)
        self.assertIn("Nessun evento aggiunto.", refused.stderr)
        self.assertEqual(read(self.event_file), before)

        signal_file(self.signals, "close")
        self.wait_for_part(part, lambda: part.poll() is not None, "the first user's part to end")
        self.assertEqual(part.returncode, 0, self.first_user_log())
        self.assertEqual(names(read(self.event_file)), ["Anna Bianchi", TYPED_BY_A])

        added = self.import_as_second_user()

        self.assertEqual(added.returncode, 0, added.stderr)
        self.assertEqual(names(read(self.event_file)),
                         ["Anna Bianchi", TYPED_BY_A, "Carla Neri"])
        self.assertFalse(os.path.exists(self.event_file + ".bak"))


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "--first-user":
        part_of_the_first_user(*sys.argv[2:])
        sys.exit(0)
    BINARY = binary_from_argv(sys.argv)
    unittest.main()
