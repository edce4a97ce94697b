"""An alarm that a jump of the clock passed over (the machine slept, the program stood still)
is told once: a notification "Sveglia persa" with the alarm's time and, with the messages on,
a box. The program's wall clock jumps through libfaketime's file mode, preloaded directly,
while its timers keep real time, as across a suspend."""

import re
import sys
import unittest

import test_desktop_notifications as support
from quelbin_e2e import RUNNING_TITLE, binary_from_argv, wait_for, window_by_title, window_title


def missed(received):
    return [notice for notice in received if notice["summary"] == "Sveglia persa"]


class MissedAlarm(unittest.TestCase):
    def jump_over_the_alarm(self, messages):
        run = support.Run(self, messages=messages)
        run.set_alarm("07.30")
        window = window_by_title(RUNNING_TITLE)
        # A tick has compared the alarm before the jump.
        wait_for(lambda: re.search(r" 07\.10\.[0-9]{2} Qb 07\.30$", window_title(window)),
                 timeout=support.WAIT, what="a tick at 07.10 with the alarm at 07.30")
        run.clock.show(support.at(7, 35, 0))
        return run, window

    def assert_one_missed_notice(self, run):
        notices = missed(run.notifications(1))
        self.assertEqual(len(notices), 1, notices)
        notice = notices[0]
        self.assertEqual((notice["app_name"], notice["body"]),
                         ("Quelbin", "La sveglia delle 07.30 non ha suonato."))
        self.assertEqual(notice["hints"].get("urgency"), 2, "critical: stays until dismissed")

    def wait_for_ticks_after_the_jump(self, window, count=3):
        """Waits until the clock has shown count more seconds of the minute after the jump."""
        seen = set()

        def ticked():
            title = window_title(window)
            if " 07.35." in title:
                seen.add(title)
            return len(seen) >= count
        wait_for(ticked, timeout=support.WAIT, what=f"{count} ticks after the jump")

    def test_with_messages_on_a_box_and_a_notification_tell_of_it_once(self):
        run, window = self.jump_over_the_alarm(messages=True)
        run.press_ok("Sveglia persa delle 07.30")
        self.assert_one_missed_notice(run)
        self.wait_for_ticks_after_the_jump(window)
        self.assertEqual(len(missed(run.service.received())), 1, "told more than once")
        self.assertFalse(run.alert_shown("Sveglia persa delle 07.30"), "a second box")
        self.assertFalse(run.alert_shown("E' Ora !!!"), "the missed alarm rang late")

    def test_with_messages_off_the_notification_alone_tells_of_it(self):
        run, window = self.jump_over_the_alarm(messages=False)
        self.assert_one_missed_notice(run)
        self.wait_for_ticks_after_the_jump(window)
        self.assertEqual(len(missed(run.service.received())), 1, "told more than once")
        self.assertFalse(run.alert_shown("Sveglia persa delle 07.30"))
        self.assertFalse(run.alert_shown("E' Ora !!!"))


if __name__ == "__main__":
    support.BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
