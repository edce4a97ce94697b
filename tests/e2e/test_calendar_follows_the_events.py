"""quelbin --calendar on against the real calendar service (the Evolution data server, on a
private session bus): the service shows the read-only calendar "Quelbin" with exactly the
events of the event file, after --calendar on, after every import and after every save of the
events window (a new event, a renamed one, a deleted one saved at the session's end), and
nothing once --calendar off has run."""

import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

import pyatspi

from eds_session import EdsSession, skip_whole_test_when_missing, user_environment
from quelbin_e2e import (RUNNING_TITLE, QuelbinProcess, binary_from_argv, event_file_bytes,
                         make_home, press_keys_in, wait_for, window_by_title)

BINARY = None
# Under load the service notices a changed file within seconds, its first start within a
# minute or two: generous deadlines, polled.
SHOWN_SECONDS = 90

def vcard(name, birthday):
    return f"BEGIN:VCARD\nVERSION:3.0\nFN:{name}\nBDAY:{birthday}\nEND:VCARD\n".encode()


def names(calendar):
    """The event names of a calendar: each summary without its type."""
    return sorted(event["summary"].split(" di ", 1)[-1] for event in calendar["events"])


class CalendarFollowsTheEvents(unittest.TestCase):
    def setUp(self):
        self.home = make_home()
        self.addCleanup(shutil.rmtree, self.home, True)
        self.data = os.path.join(self.home, "dati")
        os.mkdir(self.data)
        self.event_path = os.path.join(self.data, "Quelbin.Ric")
        with open(self.event_path, "wb") as file:
            file.write(event_file_bytes([("Maria", (1980, 5, 3), "Compleanno"),
                                   ("Bisesto", (1996, 2, 29), "Compleanno"),
                                   ("Nozze", (2010, 6, 19), "Anniversario")]))
        config = os.path.join(self.home, ".config", "quelbin")
        os.makedirs(config)
        with open(os.path.join(config, "Quelbin.Ini"), "w", encoding="utf-8") as ini:
            ini.write(f"[setup]\npath={self.data}/\n")
        self.calendar_path = os.path.join(self.home, ".local", "share", "quelbin",
                                          "Quelbin.ics")
        self.source_path = os.path.join(self.home, ".config", "evolution", "sources",
                                        "quelbin.source")
        self.eds = EdsSession(self.home)
        self.addCleanup(self.eds.close)

    # ---- The program ----

    def command(self, *arguments):
        env = user_environment(self.home)
        for key in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(key, None)
        return subprocess.run([BINARY, *arguments], env=env, capture_output=True, text=True,
                              timeout=60)

    def import_contact(self, name, birthday):
        path = os.path.join(self.home, f"{name}.vcf")
        with open(path, "wb") as file:
            file.write(vcard(name, birthday))
        done = self.command("--import-vcard", path)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertTrue(done.stdout.startswith("Eventi aggiunti: 1;"), done.stdout)

    # ---- The calendar service ----

    def shown(self):
        """The event names of the one calendar "Quelbin", or None while there is none."""
        calendars = self.eds.calendars()
        self.assertLessEqual(len(calendars), 1, calendars)
        return names(calendars[0]) if calendars else None

    def wait_until_shown(self, expected):
        last = []

        def matches():
            last[:] = [self.shown()]
            return last[0] == sorted(expected)
        try:
            wait_for(matches, timeout=SHOWN_SECONDS, interval=0.5,
                     what=f"the calendar service to show {sorted(expected)}")
        except AssertionError as error:
            raise AssertionError(f"{error}; it shows {last[0]}") from None

    # ---- The events window ----

    def click(self, accessible):
        extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x, y = extents.x + min(extents.width // 2, 20), extents.y + extents.height // 2
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "sleep", "0.2", "click", "1"],
                       check=True)

    def listed(self, quelbin, name):
        """The row of the events list that shows name, or None."""
        return pyatspi.findDescendant(
            quelbin.app, lambda a: a is not None and a.getRoleName() == "list item"
            and a.name.startswith(name.ljust(30))
            and a.getState().contains(pyatspi.STATE_SHOWING))

    def row(self, quelbin, name):
        return wait_for(lambda: self.listed(quelbin, name), what=f"the row of {name}")

    def open_events_window(self, quelbin):
        quelbin.press(quelbin.find("Eventi", "menu item"))
        return window_by_title("^Gestione Eventi$")

    def close_events_window(self, quelbin):
        quelbin.press(quelbin.find_showing("Esci", "push button"))
        wait_for(lambda: quelbin.showing("Inserisci", "push button") is None,
                 what="the events window to close")

    def select_row(self, quelbin, name):
        row = self.row(quelbin, name)
        self.click(row)
        wait_for(lambda: quelbin.find_showing("Cancella", "push button").getState().contains(
            pyatspi.STATE_ENABLED), what=f"the row of {name} to be selected")

    # ---- The test ----

    def test_the_service_shows_exactly_the_events_after_every_save_until_off(self):
        done = self.command("--calendar", "on")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertIn(self.calendar_path, done.stdout)
        self.assertIn('"Quelbin"', done.stdout)
        self.assertTrue(os.path.exists(self.source_path))

        self.wait_until_shown(["Bisesto", "Maria", "Nozze"])
        calendar = self.eds.calendars()[0]
        self.assertTrue(calendar["readonly"])
        leap = next(e for e in calendar["events"] if e["summary"].endswith("Bisesto"))
        self.assertIn("BYMONTHDAY=-1", leap["rrule"])

        self.import_contact("Anna", "1990-03-17")
        self.wait_until_shown(["Anna", "Bisesto", "Maria", "Nozze"])

        # Two saves within one wall-clock second, the service reading the file between them:
        # it compares the file's time in whole seconds, and must still see the second save.
        shown = ["Anna", "Bisesto", "Maria", "Nozze"]
        within_one_second = False
        for first, second in (("Bruno", "Carla"), ("Bice", "Ciro"), ("Bona", "Cleo"),
                              ("Brando", "Cora"), ("Bea", "Cosimo")):
            while time.time() % 1 > 0.1:
                time.sleep(0.01)
            began = time.time()
            self.import_contact(first, "1991-04-18")
            time.sleep(max(0.0, began + 0.3 - time.time()))
            self.import_contact(second, "1992-04-19")
            within_one_second = int(time.time()) == int(began)
            shown += [first, second]
            self.wait_until_shown(shown)
            if within_one_second:
                break
        self.assertTrue(within_one_second, "no two imports within one second: too slow here")

        quelbin = QuelbinProcess(BINARY, home=self.home)
        self.addCleanup(quelbin.close)
        window_by_title(RUNNING_TITLE)

        # A new event, saved as the events window closes.
        self.open_events_window(quelbin)
        quelbin.press(quelbin.find_showing("Inserisci", "push button"))
        quelbin.set_text(quelbin.find_showing("Nome", "text"), "Dora")
        quelbin.set_text(quelbin.find_showing("Data", "text"), "15/03/26")
        quelbin.press(quelbin.find_showing("OK", "push button"))
        wait_for(lambda: quelbin.showing("Nome", "text") is None, what="the editor to close")
        self.close_events_window(quelbin)
        self.wait_until_shown(shown + ["Dora"])

        # The same event renamed: the calendar holds the new name only.
        window = self.open_events_window(quelbin)
        self.select_row(quelbin, "Dora")
        press_keys_in(window, "alt+m")
        name = quelbin.find_showing("Nome", "text")
        wait_for(lambda: quelbin.text_of(name).strip() == "Dora", what="the editor on Dora")
        quelbin.set_text(name, "Dorotea")
        quelbin.press(quelbin.find_showing("OK", "push button"))
        wait_for(lambda: quelbin.showing("Nome", "text") is None, what="the editor to close")
        self.row(quelbin, "Dorotea")
        self.close_events_window(quelbin)
        self.wait_until_shown(shown + ["Dorotea"])

        # An event deleted, and the list saved by the end of the session.
        self.open_events_window(quelbin)
        self.select_row(quelbin, "Maria")
        self.click(quelbin.find_showing("Cancella", "push button"))
        alert = quelbin.alert_saying("Vuoi cancellare questo evento ?", timeout=30)
        quelbin.press(quelbin.find_in(alert, "Sì", "push button"))
        wait_for(lambda: not self.listed(quelbin, "Maria"), timeout=30,
                 what="Maria's row to go")
        quelbin.process.send_signal(signal.SIGTERM)
        self.assertEqual(quelbin.process.wait(timeout=60), 0)
        shown.remove("Maria")
        self.wait_until_shown(shown + ["Dorotea"])

        done = self.command("--calendar", "off")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertFalse(os.path.exists(self.source_path))
        self.assertFalse(os.path.exists(self.calendar_path))
        wait_for(lambda: self.shown() is None, timeout=SHOWN_SECONDS, interval=0.5,
                 what="the calendar to leave the service")

        # A later save brings neither back.
        self.import_contact("Ezio", "1993-05-20")
        self.assertFalse(os.path.exists(self.calendar_path))
        self.assertFalse(os.path.exists(self.source_path))
        self.assertIsNone(self.shown())


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    skip_whole_test_when_missing()
    unittest.main(verbosity=2)
