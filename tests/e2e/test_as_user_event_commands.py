"""The event commands of the real program, with no display at all: --upcoming prints the
events of the coming days from the event file the settings name, --export-ics writes them as a
calendar that an independent iCalendar reader takes back. Run as an ordinary user, so that a
write-protected folder refuses the calendar as it would for the user. A chosen day comes from
libfaketime, preloaded directly: its wrapper command fails now and then on a semaphore that a
killed earlier run left behind."""

import datetime
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest

import icalendar

from quelbin_e2e import binary_from_argv, faked_time

BINARY = None
EPOCH = datetime.date(1899, 12, 30)
FAULT = "File eventi mancante o errato.\n"


def text_field(text, width):
    encoded = text.encode("cp1252")[:width]
    return bytes([len(encoded)]) + encoded.ljust(width, b"\0")


def day_value(day):
    return struct.pack("<d", float((day - EPOCH).days))


def event_file(events):
    """The bytes of an event file: the header, then one record per (name, date, type)."""
    header = (text_field("Quelbin Team", 20) + text_field("Quelbin 2.37.0", 22) +
              day_value(datetime.date(1999, 5, 17)))
    assert len(header) == 52
    records = [day_value(day) + text_field(name, 30) + text_field(kind, 12)
               for name, day, kind in events]
    assert all(len(record) == 52 for record in records)
    return header + b"".join(records)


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
            ric.write(event_file(events))

    def remove_home(self):
        for folder, _, _ in os.walk(self.home):
            os.chmod(folder, 0o700)
        shutil.rmtree(self.home, True)

    def run_quelbin(self, *options, today=None):
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(HOME=self.home, XDG_CONFIG_HOME=self.config)
        if today:
            env.update(faked_time("@%s 09:00:00" % today))
        command = [BINARY, *options]
        return subprocess.run(command, env=env, capture_output=True, text=True, timeout=30)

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
        with open(path, "rb") as ics:
            content = ics.read()
        for line in content.split(b"\r\n"):
            self.assertLessEqual(len(line), 75)
            self.assertNotIn(b"\n", line)
        return icalendar.Calendar.from_ical(content)

    def test_export_ics_writes_a_calendar_another_reader_understands(self):
        path = os.path.join(self.home, "eventi.ics")
        written = self.run_quelbin("--export-ics", path)
        self.assertEqual((written.returncode, written.stderr), (0, ""))
        self.assertEqual(written.stdout, "Esportati 5 eventi in %s\n" % path)

        events = self.read_calendar(path).walk("VEVENT")
        found = {str(event["SUMMARY"]): event for event in events}
        self.assertEqual(sorted(found), sorted([
            "Compleanno di Maria", "Compleanno di Bisesto", "Onomastico di Gennaio",
            "Zio Pino, il sarto", "Anniversario di Nozze d'oro"]))
        for name, day, kind in EVENTS:
            summary = "%s di %s" % (kind, name) if kind else name
            with self.subTest(summary=summary):
                event = found[summary]
                self.assertEqual(event["DTSTART"].dt, day)
                self.assertIsInstance(event["DTSTART"].dt, datetime.date)
                self.assertNotIsInstance(event["DTSTART"].dt, datetime.datetime)
                rule = event["RRULE"]
                self.assertEqual(rule["FREQ"], ["YEARLY"])
                if day.month == 2 and day.day == 29:
                    self.assertEqual((rule["BYMONTH"], rule["BYMONTHDAY"]), ([2], [-1]))
                else:
                    self.assertNotIn("BYMONTHDAY", rule)
                self.assertTrue(str(event["UID"]).endswith("@quelbin"))
                self.assertIn("DTSTAMP", event)
        self.assertEqual(len({str(event["UID"]) for event in events}), len(EVENTS))
        descriptions = {summary: str(event.get("DESCRIPTION", ""))
                        for summary, event in found.items()}
        self.assertEqual(descriptions, {
            "Compleanno di Maria": "Anno di nascita: 1980",
            "Compleanno di Bisesto": "Anno di nascita: 1996",
            "Onomastico di Gennaio": "", "Zio Pino, il sarto": "",
            "Anniversario di Nozze d'oro": "Dal 1970"})

    def test_the_uids_stay_the_same_in_a_later_export(self):
        first = os.path.join(self.home, "uno.ics")
        second = os.path.join(self.home, "due.ics")
        self.assertEqual(self.run_quelbin("--export-ics", first, today="2026-12-29").returncode, 0)
        # The same events in another order, one of them gone, another added.
        self.write_events([EVENTS[2], EVENTS[0], ("Nuovo", datetime.date(1999, 9, 9), "")])
        later = self.run_quelbin("--export-ics", second, today="2027-03-01")
        self.assertEqual((later.returncode, later.stdout),
                         (0, "Esportati 3 eventi in %s\n" % second))

        def uids(path):
            return {str(event["SUMMARY"]): str(event["UID"])
                    for event in self.read_calendar(path).walk("VEVENT")}
        before, after = uids(first), uids(second)
        for summary in ("Compleanno di Maria", "Onomastico di Gennaio"):
            self.assertEqual(before[summary], after[summary])
        self.assertNotIn(after["Nuovo"], before.values())

    def test_a_refused_write_keeps_the_old_calendar(self):
        folder = os.path.join(self.home, "chiusa")
        os.makedirs(folder)
        path = os.path.join(folder, "eventi.ics")
        with open(path, "w") as old:
            old.write("old")
        os.chmod(folder, stat.S_IRUSR | stat.S_IXUSR)
        refused = self.run_quelbin("--export-ics", path)
        self.assertEqual((refused.returncode, refused.stdout), (1, ""))
        self.assertTrue(refused.stderr.startswith("quelbin: ") and
                        refused.stderr.count("\n") == 1, refused.stderr)
        with open(path) as old:
            self.assertEqual(old.read(), "old")


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main()
