"""The desktop notifications of the real program, received by a notification service of the
test's own (notification_server.py) on the test's private session bus: each reminder of the
start as a normal notification, the alarm as an urgent one that stays until dismissed, with
its time. Without a notification service the alarm rings as before.

The program's wall clock comes from libfaketime's file mode, preloaded directly: the test
writes an offset from the real time into a file, and the program reads it at every look at the
clock, so the test moves the clock to the alarm once the program is ready, however long its
start took under load."""

import datetime
import json
import os
import shutil
import subprocess
import sys
import time
import unittest

from quelbin_e2e import pyatspi  # the same module, its warnings already silenced
from quelbin_e2e import (LIBFAKETIME, QuelbinProcess, binary_from_argv, make_home, prepare_home,
                         wait_for)

BINARY = None
HERE = os.path.dirname(os.path.abspath(__file__))
# The day of every test: its alarm at 07.30, a birthday today and a name day in two days.
DAY = datetime.date(2026, 12, 30)
WAIT = 60


class FileClock:
    """The program's wall clock: the real time plus an offset that the test changes at will.
    The monotonic clock stays real, as across a suspend, so the program's timers keep going."""

    def __init__(self, folder, moment):
        self.path = os.path.join(folder, "faketime.rc")
        self.show(moment)

    def env(self):
        return {"LD_PRELOAD": LIBFAKETIME, "FAKETIME_TIMESTAMP_FILE": self.path,
                "FAKETIME_NO_CACHE": "1", "FAKETIME_DONT_FAKE_MONOTONIC": "1"}

    def show(self, moment):
        """From now on the program's clock reads moment (a local time), and runs on."""
        offset = round(moment.timestamp() - time.time())
        temporary = self.path + ".new"
        with open(temporary, "w", encoding="ascii") as clock:
            clock.write("%+d\n" % offset)
        # Whole, never half written, whenever the program reads it.
        os.replace(temporary, self.path)


class NotificationService:
    """notification_server.py on the session bus, recording into a file of its own."""

    def __init__(self, folder):
        self.record = os.path.join(folder, "notifications.jsonl")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(HERE, "notification_server.py"), self.record],
            stdout=subprocess.PIPE, text=True)
        # Its first line says the name is its own (or it ends, the name taken).
        line = self.process.stdout.readline()
        if line.strip() != "ready":
            self.stop()
            raise AssertionError("the notification service did not start")

    def received(self):
        try:
            with open(self.record, encoding="utf-8") as record:
                return [json.loads(line) for line in record if line.endswith("\n")]
        except FileNotFoundError:
            return []

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.process.stdout.close()


def prepare_home_with_sound(home, events, messages=False):
    """A home whose settings name its data folder, with the events, the reminders checked at
    every start, and a silent sound device; gives the data folder."""
    data = prepare_home(home, events, "dayBefore=4\ncheckDay=TRUE\nmessages=%s\n"
                        % ("TRUE" if messages else "FALSE"))
    with open(os.path.join(home, "asound.conf"), "w") as alsa:
        alsa.write("</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n")
    return data


def at(hour, minute, second):
    return datetime.datetime.combine(DAY, datetime.time(hour, minute, second))


class Run:
    """One program in a home of its own, on the file clock, with a notification service unless
    told otherwise."""

    def __init__(self, test, events=(), messages=False, service=True):
        self.home = make_home()
        test.addCleanup(shutil.rmtree, self.home, True)
        data = prepare_home_with_sound(self.home, events, messages)
        # Half a minute into the minute that the alarm field starts with: the first tick,
        # however late, cannot ring that minute's alarm.
        self.clock = FileClock(self.home, at(7, 10, 30))
        self.service = NotificationService(self.home) if service else None
        if self.service:
            test.addCleanup(self.service.stop)
        env = dict(self.clock.env(), ALSA_CONFIG_PATH=os.path.join(self.home, "asound.conf"))
        self.quelbin = QuelbinProcess(BINARY, home=self.home, cwd=data, extra_env=env)
        test.addCleanup(self.quelbin.close)

    def press_ok(self, text):
        alert = self.quelbin.alert_saying(text, timeout=WAIT)
        self.quelbin.press(self.quelbin.find_in(alert, "OK", "push button"))
        wait_for(lambda: not self.alert_shown(text), timeout=WAIT, what=f"{text!r} to close")

    def alert_shown(self, text):
        try:
            self.quelbin.alert_saying(text, timeout=0)
            return True
        except AssertionError:
            return False

    def alert_starting(self, text):
        """The message box whose text is text with or without trailing blanks."""
        def search():
            for alert in pyatspi.findAllDescendants(
                    self.quelbin.app, lambda a: a is not None and a.getRoleName() == "alert"):
                if pyatspi.findDescendant(
                        alert, lambda a: a is not None and (a.name or "").rstrip() == text):
                    return alert
            return None
        return wait_for(search, timeout=WAIT, what=f"a message box saying {text!r}")

    def set_alarm(self, text):
        """The alarm field's text is the alarm, also without Enter (which would minimise)."""
        field = self.quelbin.find("Orario Quelbin", "text")
        self.quelbin.set_text(field, text)
        wait_for(lambda: self.quelbin.text_of(field) == text, what=f"the alarm at {text}")

    def notifications(self, count):
        return wait_for(lambda: (lambda got: got if len(got) >= count else None)(
            self.service.received()), timeout=WAIT, what=f"{count} notifications")


class DesktopNotifications(unittest.TestCase):
    def test_the_reminders_at_start_and_the_alarm_reach_the_notification_service(self):
        run = Run(self, events=[("Maria", datetime.date(1980, 12, 30), "Compleanno"),
                                ("Gennaio", datetime.date(2001, 1, 1), "Onomastico"),
                                ("Lontano", datetime.date(2001, 3, 1), "Compleanno")])
        # The boxes of the start come one after the other; each notification comes with its
        # box.
        reminders = ["Oggi ricordati il Compleanno di Maria",
                     "Dopodomani ricordati l'Onomastico di Gennaio"]
        for number, reminder in enumerate(reminders, 1):
            # The box shows the name padded to its column.
            alert = run.alert_starting(reminder)
            received = run.notifications(number)
            self.assertEqual(len(received), number)
            self.assertEqual(received[-1]["body"], reminder)
            run.quelbin.press(run.quelbin.find_in(alert, "OK", "push button"))
        for notification in run.service.received():
            self.assertEqual((notification["app_name"], notification["summary"]),
                             ("Quelbin", "Promemoria"))
            self.assertEqual(notification["hints"].get("urgency"), 1, "normal")
            self.assertEqual(notification["expire_timeout"], -1, "the desktop's own time")

        run.set_alarm("07.30")
        run.clock.show(at(7, 29, 57))
        run.press_ok("E' Ora !!!")
        received = run.service.received()
        self.assertEqual(len(received), 3, received)
        alarm = received[-1]
        self.assertEqual((alarm["app_name"], alarm["summary"], alarm["body"]),
                         ("Quelbin", "E' Ora !!!", "Sveglia delle 07.30"))
        self.assertEqual(alarm["hints"].get("urgency"), 2, "critical: stays until dismissed")
        self.assertEqual(alarm["expire_timeout"], 0, "never expires")
        self.assertEqual(alarm["hints"].get("desktop-entry"), "quelbin")

    def test_without_a_notification_service_the_alarm_rings_as_before(self):
        run = Run(self, service=False)
        run.set_alarm("07.30")
        run.clock.show(at(7, 29, 57))
        run.press_ok("E' Ora !!!")


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
