"""quelbin --import-vcard on real address books of other projects (tests/data/vcards/, with
their origin in SOURCES.md), each into an empty event file, compared contact by contact with
an independent reader, Debian's python3-vobject: every contact that carries a date ends up in
the event file, or is named on standard error with the reason it was not added."""

import calendar
import datetime
import logging
import os
import re
import shutil
import struct
import subprocess
import sys
import unicodedata
import unittest

import vobject

from quelbin_e2e import binary_from_argv, make_home

# A line vobject cannot read makes it refuse the card (the line reader takes it), not log.
logging.getLogger("vobject").setLevel(logging.CRITICAL)

BINARY = None
CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "data", "vcards")

STAMP = 36297.0
EPOCH = datetime.date(1899, 12, 30)
NAME_WIDTH = 30
TYPE_WIDTH = 12

BIRTHDAY, ANNIVERSARY, OTHER = "Compleanno", "Anniversario", "Ricorrenza"
ANNIVERSARY_PROPERTIES = {"ANNIVERSARY", "X-ANNIVERSARY", "X-EVOLUTION-ANNIVERSARY",
                          "X-MS-ANNIVERSARY", "X-KADDRESSBOOK-X-ANNIVERSARY"}
MONTHS = ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"]
WEEKDAYS = ["mon", "tue", "wed", "thu", "fri", "sat", "sun"]
NOTICE = re.compile(r'^quelbin: (.*), contatto (\d+) (?:"(.*)"|senza nome): (.*)$')


def text_field(text, width):
    data = text.encode("cp1252")
    return bytes([len(data)]) + data + bytes(width - len(data))


def empty_event_file():
    return text_field("Quelbin Team", 20) + text_field("Quelbin 2.37.0", 22) + struct.pack(
        "<d", STAMP)


def records(data):
    """(name, date, type) of each record after the header."""
    found = []
    for start in range(52, len(data), 52):
        record = data[start:start + 52]
        day = EPOCH + datetime.timedelta(days=int(struct.unpack("<d", record[:8])[0]))
        name = record[9:9 + record[8]].decode("cp1252").rstrip()
        kind = record[40:40 + record[39]].decode("cp1252").rstrip()
        found.append((name, day, kind))
    return found


# ---- The reference: the file's cards as vobject reads them ---------------------------------

def file_text(data):
    """The file as text, in the encodings address books write."""
    if data[:2] in (b"\xff\xfe", b"\xfe\xff"):
        return data.decode("utf-16")
    if data[:1] == b"\0":
        return data.decode("utf-16-be")
    if data[1:2] == b"\0":
        return data.decode("utf-16-le")
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    return data.decode("utf-8", "surrogateescape")


def card_texts(text):
    """Each card's lines: a BEGIN:VCARD at the start of a line starts the next card, as the
    common readers take it, unless it follows an empty AGENT."""
    cards, current, agent = [], None, False
    for line in re.split(r"\r\n|\r|\n", text):
        upper = line.strip().upper()
        if upper == "BEGIN:VCARD" and not agent:
            current = []
            cards.append(current)
        if current is not None:
            current.append(line)
        agent = upper == "AGENT:"
    return cards


def with_end(lines):
    body = [line for line in lines if line.strip()]
    while body and body[-1].strip().upper().startswith("END:VCARD") and \
            body[-1].strip().upper() != "END:VCARD":
        body.pop()
    if not body[-1].strip().upper() == "END:VCARD":
        body.append("END:VCARD")
    return "\r\n".join(body) + "\r\n"


class Property:
    def __init__(self, name, group, params, value):
        self.name, self.group, self.params, self.value = name.upper(), (group or "").upper(), \
            params, value


def vobject_properties(lines):
    """The card's properties as vobject reads them (values decoded), or None when it refuses
    the card."""
    try:
        card = vobject.readOne(with_end(lines))
    except Exception:  # vobject refuses the card: the line reader below takes it
        return None
    found = []
    for line in card.lines():
        value = line.value
        if isinstance(value, bytes):
            return None
        if not isinstance(value, str):
            return None  # a structured value: the line reader keeps its text
        found.append(Property(line.name, line.group, line.params, value))
    return found


def unfolded(lines):
    logical = []
    for line in lines:
        if logical and logical[-1].endswith("=") and "QUOTED-PRINTABLE" in \
                logical[-1].split(":", 1)[0].upper():
            logical[-1] = logical[-1][:-1] + line
        elif logical and line[:1] in (" ", "\t"):
            logical[-1] += line[1:]
        else:
            logical.append(line)
    return logical


def decoded(head, value):
    params = head.upper().split(";")[1:]
    if any("QUOTED-PRINTABLE" in param for param in params):
        raw = re.sub(rb"=([0-9A-Fa-f]{2})", lambda m: bytes([int(m.group(1), 16)]),
                     value.encode("utf-8", "surrogateescape"))
    else:
        raw = value.encode("utf-8", "surrogateescape")
    charset = next((p.split("=", 1)[1].strip('"') for p in params if p.startswith("CHARSET=")),
                   "utf-8")
    try:
        return raw.decode(charset)
    except (LookupError, UnicodeDecodeError):
        return None


def line_properties(lines):
    """A plain line reader for the cards vobject refuses."""
    found = []
    for line in unfolded(lines):
        if ":" not in line:
            continue
        head, value = line.split(":", 1)
        name = head.split(";", 1)[0]
        group, _, name = name.rpartition(".")
        text = decoded(head, value)
        found.append(Property(name, group, {}, text))
    return found


def unescaped(text):
    return re.sub(r"\\(.)", lambda m: "\n" if m.group(1) in "nN" else m.group(1), text)


def components(text):
    return [unescaped(part) for part in re.split(r"(?<!\\);", text)]


def card_name(properties):
    for prop in properties:
        if prop.name == "FN" and prop.value and prop.value.strip():
            return " ".join(unescaped(prop.value).split())
    for prop in properties:
        if prop.name == "N" and prop.value:
            parts = components(prop.value)
            words = [part.strip() for part in (parts[1:2] + parts[:1]) if part.strip()]
            if words:
                return " ".join(" ".join(words).split())
    return ""


def label_type(label):
    inner = " ".join((label or "").split())
    match = re.fullmatch(r"_\$!<(.*)>!\$_", inner)
    if match:
        inner = match.group(1).strip()
    if inner.lower() in ("", "other"):
        return OTHER
    return {"anniversary": ANNIVERSARY, "birthday": BIRTHDAY}.get(inner.lower(), inner)


def card_dates(properties):
    """(type, value text, omitted year) of each date property, in card order."""
    labels = {prop.group: prop.value for prop in properties if prop.name == "X-ABLABEL"}
    dates = []
    for prop in properties:
        value = (prop.value or "").strip()
        omitted = None
        for key, values in prop.params.items():
            if key.upper() == "X-APPLE-OMIT-YEAR":
                omitted = values[0]
        if prop.name == "BDAY":
            dates.append((BIRTHDAY, value, omitted))
        elif prop.name in ANNIVERSARY_PROPERTIES:
            dates.append((ANNIVERSARY, value, omitted))
        elif prop.name == "X-ABDATE":
            dates.append((label_type(labels.get(prop.group)), value, omitted))
        elif prop.name == "X-ANDROID-CUSTOM":
            parts = components(prop.value or "")
            if len(parts) >= 3 and parts[0] == "vnd.android.cursor.item/contact_event":
                kind = {"3": BIRTHDAY, "1": ANNIVERSARY}.get(parts[2].strip(), OTHER)
                if parts[2].strip() == "0" and len(parts) > 3:
                    kind = label_type(parts[3])
                dates.append((kind, parts[1].strip(), omitted))
    return [date for date in dates if date[1]]


def parse_date(text, this_year):
    """The day of a date value, None when it is no date, or "no such day"."""
    mail = re.fullmatch(r"(?:([A-Za-z]{3}),\s*)?(\d{1,2})\s+([A-Za-z]{3})\s+(\d{4})(?:\s.*)?",
                        text)
    if mail:
        weekday, day, month, year = mail.groups()
        if month.lower() not in MONTHS:
            return None
        try:
            date = datetime.date(int(year), MONTHS.index(month.lower()) + 1, int(day))
        except ValueError:
            return "no such day"
        if weekday and WEEKDAYS[date.weekday()] != weekday.lower():
            return None
        return date
    text = text.split("T", 1)[0]
    yearless = re.fullmatch(r"--(\d\d)-?(\d\d)", text)
    if yearless:
        month, day = int(yearless.group(1)), int(yearless.group(2))
        year = this_year
        while month == 2 and day == 29 and not calendar.isleap(year):
            year -= 1
        try:
            return datetime.date(year, month, day)
        except ValueError:
            return "no such day"
    whole = re.fullmatch(r"(\d{4})-?(\d\d)-?(\d\d)", text)
    if not whole or (len(text) not in (8, 10)):
        return None
    try:
        return datetime.date(*(int(part) for part in whole.groups()))
    except ValueError:
        return "no such day"


def fold(text):
    """Letters without accents, lower case: how a name compares across transliteration."""
    plain = unicodedata.normalize("NFKD", text)
    return "".join(c for c in plain if not unicodedata.combining(c)).casefold()


def latin(text):
    return all(ord(c) < 0x250 for c in fold(text))


class Expected:
    """What the program must do with one card: its days, or name it."""

    def __init__(self, number, name, days, unread, apple, this_year):
        self.number, self.name, self.apple = number, name, apple
        self.days, self.unread = {}, []
        for kind, value, omitted in days:
            date = parse_date(value, this_year)
            if isinstance(date, datetime.date) and (
                    (omitted and omitted.isdigit() and int(omitted) == date.year) or
                    (omitted is None and apple and date.year == 1604)):
                date = parse_date(f"--{date.month:02}{date.day:02}", this_year)
            if isinstance(date, datetime.date):
                self.days.setdefault(kind, date)
            else:
                unread.append((kind, value))
        self.unread = [(kind, value) for kind, value in unread if kind not in self.days]


def reference(path, this_year):
    with open(path, "rb") as file:
        text = file_text(file.read())
    cards = []
    for number, lines in enumerate(card_texts(text), start=1):
        properties = vobject_properties(lines)
        if properties is None or not card_name(properties) and card_name(line_properties(lines)):
            properties = line_properties(lines)
        elif not card_dates(properties) and card_dates(line_properties(lines)):
            # vobject cuts a value at its commas ("Tue, 22 Dec 2009").
            properties = line_properties(lines)
        apple = any(prop.name == "PRODID" and "Apple" in (prop.value or "")
                    for prop in properties)
        cards.append(Expected(number, card_name(properties), card_dates(properties), [], apple,
                              this_year))
    return cards


class ImportRealAddressBooks(unittest.TestCase):
    def setUp(self):
        self.home = make_home()
        self.addCleanup(shutil.rmtree, self.home, True)
        self.data = os.path.join(self.home, "dati")
        os.mkdir(self.data)
        self.event_path = os.path.join(self.data, "Quelbin.Ric")
        config = os.path.join(self.home, ".config", "quelbin")
        os.makedirs(config)
        with open(os.path.join(config, "Quelbin.Ini"), "w", encoding="utf-8") as ini:
            ini.write(f"[setup]\npath={self.data}/\n")
        self.env = {key: value for key, value in os.environ.items()
                    if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        self.env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))

    def import_file(self, path):
        with open(self.event_path, "wb") as file:
            file.write(empty_event_file())
        # A generous deadline: the run may share two cores with a sanitizer build.
        done = subprocess.run([BINARY, "--import-vcard", path], env=self.env,
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(self.event_path, "rb") as file:
            return done, records(file.read())

    def check_file(self, name):
        path = os.path.join(CORPUS, name)
        this_year = datetime.date.today().year
        done, rows = self.import_file(path)
        notices = {}
        for line in done.stderr.splitlines():
            match = NOTICE.match(line)
            self.assertIsNotNone(match, f"a line on standard error says what it is: {line}")
            self.assertEqual(match.group(1), path)
            notices.setdefault(int(match.group(2)), []).append((match.group(3), match.group(4)))
        unclaimed = list(rows)
        dated = 0
        for card in reference(path, this_year):
            if not card.days and not card.unread:
                self.assertNotIn(card.number, notices, f"card {card.number} has no date")
                continue
            dated += 1
            said = notices.get(card.number, [])
            if any(reason.startswith("non aggiunto") for _, reason in said):
                # Named, and no day of it stored.
                continue
            self.assertTrue(card.name, f"card {card.number} without a name is named: {said}")
            for kind, value in card.unread:
                self.assertIn(True, [f'"{value}"' in reason and kind in reason
                                     for _, reason in said],
                              f"card {card.number} {card.name!r}: {kind} {value!r} named")
            for kind, date in card.days.items():
                self.claim(unclaimed, rows, card, kind, date)
        for name, date, kind in unclaimed:
            self.fail(f"a row no card gave: {name} {date} {kind}")
        return dated, len(rows), sum(len(said) for said in notices.values())

    def claim(self, unclaimed, rows, card, kind, date):
        stored_kind = kind if len(kind) <= TYPE_WIDTH else None

        def fits(row):
            name, day, row_kind = row
            if stored_kind is not None and row_kind != stored_kind:
                return False
            if stored_kind is None and not fold(kind).startswith(fold(row_kind)):
                return False
            if (day.month, day.day) != (date.month, date.day):
                return False
            if not latin(card.name):
                return bool(name)
            return bool(name) and fold(" ".join(card.name.split())).startswith(fold(name))

        for row in unclaimed:
            if fits(row) and row[1] == date:
                unclaimed.remove(row)
                return
        # The same name, type, day and month already stored for another card of the file.
        self.assertTrue(any(fits(row) for row in rows),
                        f"card {card.number} {card.name!r}: {kind} {date} in the event file")

    def test_every_dated_contact_arrives_or_is_named(self):
        files = sorted(name for name in os.listdir(CORPUS) if name.endswith(".vcf"))
        self.assertGreaterEqual(len(files), 20)
        totals = [0, 0, 0]
        for name in files:
            with self.subTest(file=name):
                counts = self.check_file(name)
                totals = [total + count for total, count in zip(totals, counts)]
        print(f"\n{len(files)} files: {totals[0]} dated contacts, {totals[1]} events, "
              f"{totals[2]} lines on standard error", file=sys.stderr)

    def test_the_makers_own_dates_arrive(self):
        """The files that hold the makers' own forms give exactly these rows."""
        this_year = datetime.date.today().year
        expected = {
            "cozy-vcard_android-full.vcf": {
                ("Dr. Jhon middle 2, Suffix", datetime.date(2015, 3, 3), BIRTHDAY),
                ("Dr. Jhon middle 2, Suffix", datetime.date(2015, 3, 4), ANNIVERSARY),
                ("Dr. Jhon middle 2, Suffix", datetime.date(2015, 3, 5), OTHER),
                # "Date Personnalisé" cut to the type column.
                ("Dr. Jhon middle 2, Suffix", datetime.date(2015, 3, 6), "Date Personn"),
            },
            "cozy-vcard_ios8-full.vcf": {
                ("Dr. Full Middle Contact Suffix", datetime.date(2015, 3, 3), BIRTHDAY),
                ("Dr. Full Middle Contact Suffix", datetime.date(2013, 3, 12), ANNIVERSARY),
                ("Dr. Full Middle Contact Suffix", datetime.date(2012, 3, 12), OTHER),
                ("Dr. Full Middle Contact Suffix", datetime.date(2006, 3, 12), "Customdate"),
            },
            "cozy-vcard_ios8.vcf": {("Testé de Cozy", datetime.date(this_year, 2, 2), BIRTHDAY)},
            "qtpim_Entourage11-basic.vcf": {
                ("Firstname Lastname", datetime.date(2009, 12, 22), BIRTHDAY)},
            # Outlook's anniversary, written in lower case.
            "ez-vcard_John_Doe_MS_OUTLOOK.vcf": {
                ("Mr. John Richter James Doe Sr.", datetime.date(1980, 3, 22), BIRTHDAY),
                ("Mr. John Richter James Doe Sr.", datetime.date(2011, 1, 13), ANNIVERSARY),
            },
            "ez-vcard_thunderbird-MoreFunctionsForAddressBook-extension.vcf": {
                ("John Doe", datetime.date(1970, 9, 21), BIRTHDAY),
                ("John Doe", datetime.date(1990, 4, 30), ANNIVERSARY),
            },
            # X-ABDate in mixed case, with a label of the user's.
            "vcard4android_allfields-vcard3.vcf": {
                ("Ämi Display", datetime.date(1996, 4, 15), BIRTHDAY),
                ("Ämi Display", datetime.date(2014, 8, 12), ANNIVERSARY),
                ("Ämi Display", datetime.date(2021, 7, 29), "Custom Date"),
            },
        }
        for name, rows in expected.items():
            with self.subTest(file=name):
                done, found = self.import_file(os.path.join(CORPUS, name))
                self.assertEqual(done.stderr, "")
                self.assertEqual(set(found), rows)

    def test_a_phone_book_left_open_in_cyrillic_arrives_whole(self):
        path = os.path.join(CORPUS, "gammu_se-3.vcf")
        done, rows = self.import_file(path)
        self.assertEqual(sorted(done.stderr.splitlines()), sorted([
            f'quelbin: {path}, contatto {number} "{name}": Compleanno: data "{value}" non '
            f'riconosciuta' for number, name, value in self.old_phone_dates(path)]))
        names = [name for name, _, _ in rows]
        self.assertTrue(all(name and "?" not in name for name in names), names)
        # Different people of the same day are different rows.
        self.assertEqual(len(rows), len(set(rows)))
        self.assertGreater(len(rows), 100)

    @staticmethod
    def old_phone_dates(path):
        with open(path, "rb") as file:
            cards = card_texts(file_text(file.read()))
        found = []
        for number, lines in enumerate(cards, start=1):
            properties = line_properties(lines)
            for kind, value, _ in card_dates(properties):
                if parse_date(value, 2026) is None:
                    found.append((number, card_name(properties), value))
        return found


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main()
