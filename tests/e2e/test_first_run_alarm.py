"""A new user's first run, prepared as ./run.sh prepares it, up to the first alarm: the
chime's samples reach the sound device at second 00 of the alarm minute, then "E' Ora !!!"."""

import os
import shutil
import subprocess
import sys
import time
import unittest
import wave

from quelbin_e2e import (RUNNING_TITLE, QuelbinProcess, binary_from_argv, is_minimised,
                         make_home, wait_for, window_by_title, window_title)

BINARY = None
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def prepare_data_dir(home):
    """The data directory as ./run.sh prepares it for a user with this home folder."""
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"))
    found = subprocess.run([os.path.join(ROOT, "scripts", "prepare-data-dir.sh"),
                            os.path.join(ROOT, "data")],
                           env=env, capture_output=True, text=True, check=True)
    return found.stdout.strip()


def capturing_alsa_config(home, capture):
    """An ALSA configuration whose default device writes what is played into capture."""
    path = os.path.join(home, "asound.conf")
    with open(path, "w", encoding="utf-8") as config:
        config.write("</usr/share/alsa/alsa.conf>\n"
                     f'pcm.!default {{ type file slave.pcm "null" file "{capture}" '
                     'format "raw" }\n')
    return path


def wav_samples(path):
    with wave.open(path, "rb") as sound:
        return sound.readframes(sound.getnframes())


def captured(path):
    try:
        with open(path, "rb") as capture:
            return capture.read()
    except FileNotFoundError:
        return b""


class FirstRunAlarm(unittest.TestCase):
    def setUp(self):
        self.home = make_home()
        self.addCleanup(shutil.rmtree, self.home, True)

    def test_prepared_folder_takes_the_event_file_and_the_chime_rings_on_time(self):
        data_dir = prepare_data_dir(self.home)
        self.assertEqual(data_dir, os.path.join(self.home, ".local", "share", "quelbin"))
        self.assertEqual(sorted(os.listdir(data_dir)), ["Murphy.Dat", "Quelbin.wav"])

        capture = os.path.join(self.home, "played.raw")
        quelbin = QuelbinProcess(
            BINARY, home=self.home, cwd=data_dir, faketime="@2026-12-30 07:29:40",
            extra_env={"ALSA_CONFIG_PATH": capturing_alsa_config(self.home, capture)})
        self.addCleanup(quelbin.close)
        quelbin.answer_first_start()
        self.assertTrue(os.path.exists(os.path.join(data_dir, "Quelbin.Ric")))

        window = window_by_title(RUNNING_TITLE)
        alarm_field = quelbin.find("Orario Quelbin", "text")
        quelbin.set_text(alarm_field, "7.30")
        quelbin.press_return_in(alarm_field)
        wait_for(lambda: quelbin.text_of(alarm_field) == "07.30", what="the alarm at 07.30")
        wait_for(lambda: is_minimised(window), what="the window to be minimised")

        # The title shows the alarm minute a moment before the tick plays the sound.
        title_when_played = None
        silent_since = None
        deadline = time.monotonic() + 40
        while time.monotonic() < deadline:
            title = window_title(window)
            if captured(capture):
                title_when_played = title
                break
            if " 07.30." in title:
                silent_since = silent_since or time.monotonic()
                self.assertLess(time.monotonic() - silent_since, 1.0,
                                "the alarm minute began in silence")
            time.sleep(0.05)
        self.assertIsNotNone(title_when_played, "nothing was played")
        self.assertRegex(title_when_played, r"^Ora 07\.30\.0[01] Qb 07\.30$")

        alert = quelbin.alert_saying("E' Ora !!!")
        self.assertFalse(is_minimised(window))
        self.assertEqual(captured(capture), wav_samples(os.path.join(data_dir, "Quelbin.wav")))
        quelbin.press(quelbin.find_in(alert, "OK", "push button"))

    def test_a_second_preparation_keeps_what_the_user_has(self):
        data_dir = prepare_data_dir(self.home)
        mine = os.path.join(data_dir, "Quelbin.wav")
        with open(mine, "wb") as sound:
            sound.write(b"my own alarm")
        os.remove(os.path.join(data_dir, "Murphy.Dat"))
        self.assertEqual(prepare_data_dir(self.home), data_dir)
        with open(mine, "rb") as sound:
            self.assertEqual(sound.read(), b"my own alarm")
        self.assertTrue(os.path.exists(os.path.join(data_dir, "Murphy.Dat")))


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
