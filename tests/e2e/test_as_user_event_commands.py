"""The event commands of the real program, with no display at all: --upcoming prints the
events of the coming days from the event file the settings name, --export-ics writes them as a
calendar that two independent iCalendar readers (python icalendar and libical) take back alike.
Run as an ordinary user, so that a write-protected folder refuses the calendar as it would for
the user. A chosen day comes from libfaketime, preloaded directly: its wrapper command fails now
and then on a semaphore that a killed earlier run left behind."""

import datetime
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

from calendar_readers import occurrences_by_libical, read_calendar
from quelbin_e2e import binary_from_argv, event_file_bytes, faked_time

BINARY = None
FAULT = "File eventi mancante o errato.\n"


EVENTS = [
    ("Maria", datetime.date(1980, 12, 31), "Compleanno"),
    ("Bisesto", datetime.date(1996, 2, 29), "Compleanno"),
    ("Gennaio", datetime.date(2001, 1, 2), "Onomastico"),
    ("Zio Pino, il sarto", datetime.date(1975, 12, 30), ""),
    ("Nozze d'oro", datetime.date(1970, 1, 2), "Anniversario"),
]


class EventCommands(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quelbin-events-")
        self.addCleanup(self.remove_home)
        self.config = os.path.join(self.home, "config")
        self.data = os.path.join(self.home, "dati")
        os.makedirs(os.path.join(self.config, "quelbin"))
        os.makedirs(self.data)
        with open(os.path.join(self.config, "quelbin", "Quelbin.Ini"), "w") as ini:
            ini.write("[setup]\npath=%s/\ndayBefore=5\n" % self.data)
        self.write_events(EVENTS)

    def write_events(self, events):
        with open(os.path.join(self.data, "Quelbin.Ric"), "wb") as ric:
            ric.write(event_file_bytes(events))

    def remove_home(self):
        for folder, _, _ in os.walk(self.home):
            os.chmod(folder, 0o700)
        shutil.rmtree(self.home, True)

    def run_quelbin(self, *options, today=None, at="09:00:00", zone=None):
        """Runs the program; today (and at) set its clock, in the time zone zone."""
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(HOME=self.home, XDG_CONFIG_HOME=self.config)
        if today:
            env.update(faked_time("@%s %s" % (today, at)))
        if zone:
            env["TZ"] = zone
        return subprocess.run([BINARY, *options], env=env, capture_output=True, text=True,
                              timeout=30)

    def test_upcoming_lists_the_coming_days_across_the_year_end(self):
        shown = self.run_quelbin("--upcoming", today="2026-12-29")
        self.assertEqual((shown.returncode, shown.stderr), (0, ""))
        self.assertEqual(shown.stdout,
                         "30/12  Domani ricordati  di Zio Pino, il sarto\n"
                         "31/12  Dopodomani ricordati il Compleanno di Maria (compie 46 anni)\n"
                         "02/01  Fra 4 giorni ricordati l'Onomastico di Gennaio\n"
                         "02/01  Fra 4 giorni ricordati l'Anniversario di Nozze d'oro (57 anni)\n")
        fewer = self.run_quelbin("--upcoming", "1", today="2026-12-29")
        self.assertEqual((fewer.returncode, fewer.stdout),
                         (0, "30/12  Domani ricordati  di Zio Pino, il sarto\n"))
        none = self.run_quelbin("--upcoming", "0", today="2026-12-29")
        self.assertEqual((none.returncode, none.stdout, none.stderr), (0, "", ""))

    def test_upcoming_puts_29_february_on_the_28th_of_a_common_year(self):
        common = self.run_quelbin("--upcoming", "0", today="2027-02-28")
        self.assertEqual(common.stdout,
                         "28/02  Oggi ricordati il Compleanno di Bisesto (compie 31 anni)\n")
        leap = self.run_quelbin("--upcoming", "0", today="2028-02-28")
        self.assertEqual((leap.returncode, leap.stdout), (0, ""))

    def test_upcoming_says_whole_sentences_from_ten_days_ahead(self):
        shown = self.run_quelbin("--upcoming", "14", today="2026-12-20")
        self.assertEqual((shown.returncode, shown.stderr), (0, ""))
        self.assertEqual(shown.stdout,
                         "30/12  Zio Pino, il sarto\n"
                         "31/12  Compleanno di Maria (compie 46 anni)\n"
                         "02/01  Onomastico di Gennaio\n"
                         "02/01  Anniversario di Nozze d'oro (57 anni)\n")

    def test_a_missing_or_foreign_event_file_ends_with_status_one(self):
        os.remove(os.path.join(self.data, "Quelbin.Ric"))
        for options in (["--upcoming"], ["--export-ics", os.path.join(self.home, "a.ics")]):
            with self.subTest(options=options, file="missing"):
                missing = self.run_quelbin(*options)
                self.assertEqual((missing.returncode, missing.stdout, missing.stderr),
                                 (1, "", FAULT))
        with open(os.path.join(self.data, "Quelbin.Ric"), "wb") as ric:
            ric.write(b"not an event file at all" * 4)
        foreign = self.run_quelbin("--upcoming")
        self.assertEqual((foreign.returncode, foreign.stderr), (1, FAULT))
        self.assertFalse(os.path.exists(os.path.join(self.home, "a.ics")))

    def test_a_wrong_number_of_days_ends_with_status_two(self):
        for days in ("367", "tre", "-2", "1.5"):
            with self.subTest(days=days):
                wrong = self.run_quelbin("--upcoming", days)
                self.assertEqual((wrong.returncode, wrong.stdout), (2, ""))
                self.assertTrue(wrong.stderr.startswith("quelbin: ") and
                                wrong.stderr.count("\n") == 1, wrong.stderr)

    def read_calendar(self, path):
        """The exported events as both readers agree on them, one dict each by summary."""
        with open(path, "rb") as ics:
            content = ics.read()
        for line in content.split(b"\r\n"):
            self.assertLessEqual(len(line), 75)
            self.assertNotIn(b"\n", line)
        events = read_calendar(self, content)
        for event in events:
            self.assertEqual(event["end"], event["start"] + datetime.timedelta(days=1))
        return {event["summary"]: event for event in events}

    def export(self, name, **clock):
        path = os.path.join(self.home, name)
        written = self.run_quelbin("--export-ics", path, **clock)
        self.assertEqual((written.returncode, written.stderr), (0, ""))
        with open(path, "rb") as ics:
            return path, ics.read()

    def test_export_ics_writes_a_calendar_both_readers_understand_alike(self):
        path = os.path.join(self.home, "eventi.ics")
        written = self.run_quelbin("--export-ics", path, today="2026-12-29")
        self.assertEqual((written.returncode, written.stderr), (0, ""))
        self.assertEqual(written.stdout, "Esportati 5 eventi in %s\n" % path)

        found = self.read_calendar(path)
        self.assertEqual(sorted(found), sorted([
            "Compleanno di Maria", "Compleanno di Bisesto", "Onomastico di Gennaio",
            "Zio Pino, il sarto", "Anniversario di Nozze d'oro"]))
        for name, day, kind in EVENTS:
            summary = "%s di %s" % (kind, name) if kind else name
            with self.subTest(summary=summary):
                event = found[summary]
                self.assertEqual(event["start"], day)
                self.assertEqual(event["rule"]["FREQ"], "YEARLY")
                if day.month == 2 and day.day == 29:
                    self.assertEqual((event["rule"]["BYMONTH"], event["rule"]["BYMONTHDAY"]),
                                     ("2", "-1"))
                else:
                    self.assertNotIn("BYMONTHDAY", event["rule"])
                self.assertTrue(event["uid"].endswith("@quelbin"))
        self.assertEqual(len({event["uid"] for event in found.values()}), len(EVENTS))
        self.assertEqual({summary: event["description"] for summary, event in found.items()}, {
            "Compleanno di Maria": "Anno di nascita: 1980",
            "Compleanno di Bisesto": "Anno di nascita: 1996",
            "Onomastico di Gennaio": "", "Zio Pino, il sarto": "",
            "Anniversario di Nozze d'oro": "Dal 1970"})
        # libical's own expansion puts 29 February on the 28th in common years.
        with open(path, "rb") as ics:
            days = occurrences_by_libical(ics.read(), found["Compleanno di Bisesto"]["uid"],
                                          range(2026, 2029))
        self.assertEqual(days, [datetime.date(2026, 2, 28), datetime.date(2027, 2, 28),
                                datetime.date(2028, 2, 29)])

    def test_the_uids_stay_the_same_in_a_later_export(self):
        first = os.path.join(self.home, "uno.ics")
        second = os.path.join(self.home, "due.ics")
        self.assertEqual(self.run_quelbin("--export-ics", first, today="2026-12-29").returncode, 0)
        # The same events in another order, one of them gone, another added.
        self.write_events([EVENTS[2], EVENTS[0], ("Nuovo", datetime.date(1999, 9, 9), "")])
        later = self.run_quelbin("--export-ics", second, today="2027-03-01")
        self.assertEqual((later.returncode, later.stdout),
                         (0, "Esportati 3 eventi in %s\n" % second))

        before, after = self.read_calendar(first), self.read_calendar(second)
        for summary in ("Compleanno di Maria", "Onomastico di Gennaio"):
            self.assertEqual(before[summary]["uid"], after[summary]["uid"])
        self.assertNotIn(after["Nuovo"]["uid"], [event["uid"] for event in before.values()])

    def test_a_later_year_starts_a_century_earlier_the_same_in_every_export(self):
        # 17/05/80 typed in the window is stored as 2080.
        self.write_events([("Futuro", datetime.date(2080, 5, 17), "Compleanno"),
                           ("Bisesto futuro", datetime.date(2096, 2, 29), ""),
                           ("Lontano", datetime.date(2280, 3, 1), "")])
        exports = [self.read_calendar(self.export(name, today=today)[0])
                   for name, today in (("a.ics", "2026-12-29"), ("b.ics", "2027-01-02"),
                                       ("c.ics", "2079-12-31"))]
        for calendar in exports:
            self.assertEqual(calendar["Compleanno di Futuro"]["start"], datetime.date(1980, 5, 17))
            self.assertEqual(calendar["Bisesto futuro"]["start"], datetime.date(1996, 2, 29))
            self.assertEqual(calendar["Lontano"]["start"], datetime.date(1980, 3, 1))
        # UID, days and rule alike: a calendar importing the later export keeps its years.
        self.assertEqual(exports[0], exports[1])
        self.assertEqual(exports[0], exports[2])

    def test_the_year_is_the_local_one_at_half_past_midnight_on_new_years_day(self):
        # In Rome it is 2027 already, in UTC still 2026.
        self.write_events([("Giugno", datetime.date(2027, 6, 1), "Compleanno")])
        path, content = self.export("capodanno.ics", today="2027-01-01", at="00:30:00",
                                    zone="Europe/Rome")
        event = self.read_calendar(path)["Compleanno di Giugno"]
        self.assertEqual(event["start"], datetime.date(2027, 6, 1))
        # The stamp alone is UTC.
        self.assertIn(b"DTSTAMP:20261231T2330", content)

    def test_control_characters_of_a_damaged_name_stay_out_of_the_calendar(self):
        self.write_events([("Ma\x00ri\x01a\x7f", datetime.date(1980, 5, 3), "Comple\tanno"),
                           ("Anna", datetime.date(1981, 6, 4), "Compleanno")])
        path, content = self.export("danni.ics")
        self.assertEqual(sorted(self.read_calendar(path)),
                         ["Compleanno di Anna", "Compleanno di Maria"])
        lines = content.replace(b"\r\n", b"")
        self.assertEqual([byte for byte in lines if byte < 0x20 or byte == 0x7F], [])

    def test_a_refused_write_keeps_the_old_calendar(self):
        folder = os.path.join(self.home, "chiusa")
        os.makedirs(folder)
        path = os.path.join(folder, "eventi.ics")
        old_calendar = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"
        with open(path, "w", newline="") as old:
            old.write(old_calendar)
        os.chmod(folder, stat.S_IRUSR | stat.S_IXUSR)
        refused = self.run_quelbin("--export-ics", path)
        self.assertEqual((refused.returncode, refused.stdout), (1, ""))
        self.assertTrue(refused.stderr.startswith("quelbin: impossibile scrivere") and
                        refused.stderr.count("\n") == 1, refused.stderr)
        with open(path, newline="") as old:
            self.assertEqual(old.read(), old_calendar)


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main()
