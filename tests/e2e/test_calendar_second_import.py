"""What importing a newer one-time export does in the calendar service, the way GNOME Calendar
imports (every event created) and the way Evolution does (the calendar received as published):
the README tells users what they get, and points them to the kept calendar instead."""

import os
import shutil
import subprocess
import sys
import unittest

from eds_session import EdsSession, skip_whole_test_when_missing, user_environment
from quelbin_e2e import binary_from_argv, event_file_bytes, make_home

BINARY = None

FIRST = [("Maria", (1980, 5, 3), "Compleanno"), ("Bruno", (1985, 7, 1), "Compleanno"),
         ("Carla", (1990, 9, 9), "Compleanno")]
# Bruno renamed Bruna, Carla deleted, Dario added.
SECOND = [("Maria", (1980, 5, 3), "Compleanno"), ("Bruna", (1985, 7, 1), "Compleanno"),
          ("Dario", (2001, 1, 20), "Compleanno")]


def names(events):
    return sorted(event["summary"].split(" di ", 1)[-1] for event in events)


class SecondImport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = make_home()
        data = os.path.join(cls.home, "dati")
        os.mkdir(data)
        config = os.path.join(cls.home, ".config", "quelbin")
        os.makedirs(config)
        with open(os.path.join(config, "Quelbin.Ini"), "w", encoding="utf-8") as ini:
            ini.write(f"[setup]\npath={data}/\n")
        cls.exports = [cls.export(data, events, f"{number}.ics")
                       for number, events in enumerate((FIRST, SECOND))]
        cls.eds = EdsSession(cls.home)

    @classmethod
    def tearDownClass(cls):
        cls.eds.close()
        shutil.rmtree(cls.home, True)

    @classmethod
    def export(cls, data, events, name):
        with open(os.path.join(data, "Quelbin.Ric"), "wb") as file:
            file.write(event_file_bytes(events))
        path = os.path.join(cls.home, name)
        env = user_environment(cls.home)
        env.pop("DISPLAY", None)
        done = subprocess.run([BINARY, "--export-ics", path], env=env, capture_output=True,
                              text=True, timeout=60)
        if done.returncode != 0:
            raise AssertionError(done.stderr)
        with open(path, encoding="utf-8") as file:
            return file.read()

    def setUp(self):
        self.eds.empty_personal_calendar()
        self.assertEqual(self.eds.personal_events(), [])

    def test_gnome_calendars_way_refuses_the_whole_second_import(self):
        self.assertIsNone(self.eds.import_into_personal_calendar("create", self.exports[0]))
        self.assertEqual(names(self.eds.personal_events()), ["Bruno", "Carla", "Maria"])

        refused = self.eds.import_into_personal_calendar("create", self.exports[1])

        self.assertIsNotNone(refused)
        self.assertIn("already exists", refused)
        # Not even the new event of the newer export arrives.
        self.assertEqual(names(self.eds.personal_events()), ["Bruno", "Carla", "Maria"])

    def test_evolutions_way_updates_and_adds_but_keeps_renamed_and_deleted_events(self):
        self.assertIsNone(self.eds.import_into_personal_calendar("receive", self.exports[0]))
        self.assertEqual(names(self.eds.personal_events()), ["Bruno", "Carla", "Maria"])

        self.assertIsNone(self.eds.import_into_personal_calendar("receive", self.exports[1]))

        # Maria updated in place (one event), Dario added; Bruno stays beside Bruna, and the
        # deleted Carla stays.
        self.assertEqual(names(self.eds.personal_events()),
                         ["Bruna", "Bruno", "Carla", "Dario", "Maria"])


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    skip_whole_test_when_missing()
    unittest.main(verbosity=2)
