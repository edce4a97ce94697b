"""A new user's first run, prepared as ./run.sh prepares it, up to the first alarm: the
chime's samples reach the sound device at second 00 of the alarm minute, then "E' Ora !!!".
Without a chime, five beeps reach the sound device instead; an alarm that rings while the
program is on screen leaves its windows as they are."""

import array
import glob
import os
import re
import shutil
import subprocess
import sys
import time
import unittest
import wave

from quelbin_e2e import (RUNNING_TITLE, QuelbinProcess, binary_from_argv, is_minimised,
                         make_home, wait_for, window_by_title, window_title)

BINARY = None
# The program starts 20 s before the alarm, and the first start takes some of them.
ALARM_WAIT = 40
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


def per_play_capturing_alsa_config(home, folder):
    """An ALSA configuration whose default device writes each play into a file of its own in
    folder, named after its rate, channels and sample format and the process that wrote it."""
    path = os.path.join(home, "asound-per-play.conf")
    with open(path, "w", encoding="utf-8") as config:
        config.write("</usr/share/alsa/alsa.conf>\n"
                     f'pcm.!default {{ type file slave.pcm "null" '
                     f'file "|cat > {folder}/play-%r-%c-%f-$$.raw" format "raw" }}\n')
    return path


PLAY_NAME = re.compile(r"^play-(\d+)-(\d+)-(\w+)-\d+\.raw$")


class Play:
    """One play captured from the sound device."""

    def __init__(self, path):
        match = PLAY_NAME.match(os.path.basename(path))
        self.rate, self.channels, self.format = int(match[1]), int(match[2]), match[3]
        self.finished = os.stat(path).st_mtime
        with open(path, "rb") as play:
            self.data = play.read()

    def samples(self):
        """The first channel's samples, for 16-bit little-endian plays."""
        samples = array.array("h", self.data)
        return samples[::self.channels]

    def seconds(self):
        return len(self.samples()) / self.rate

    def loudness(self):
        samples = self.samples()
        return max((abs(value) for value in samples), default=0) / 32768

    def pitch(self):
        """The frequency in hertz, counted from the rising zero crossings."""
        samples = self.samples()
        rises = sum(1 for before, after in zip(samples, samples[1:]) if before < 0 <= after)
        return rises / self.seconds()


def captured_plays(folder):
    return sorted((Play(path) for path in glob.glob(os.path.join(folder, "play-*.raw"))),
                  key=lambda play: play.finished)


def wav_samples(path):
    with wave.open(path, "rb") as sound:
        return sound.readframes(sound.getnframes())


def visible_windows(pattern):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                           capture_output=True, text=True)
    return found.stdout.split()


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
                # A second's tick, and room for a loaded machine.
                self.assertLess(time.monotonic() - silent_since, 3.0,
                                "the alarm minute began in silence")
            time.sleep(0.05)
        self.assertIsNotNone(title_when_played, "nothing was played")
        self.assertRegex(title_when_played, r"^Ora 07\.30\.0[0-3] Qb 07\.30$")

        alert = quelbin.alert_saying("E' Ora !!!")
        self.assertFalse(is_minimised(window))
        self.assertEqual(captured(capture), wav_samples(os.path.join(data_dir, "Quelbin.wav")))
        quelbin.press(quelbin.find_in(alert, "OK", "push button"))

    def test_without_a_chime_the_alarm_plays_five_beeps_on_the_sound_device(self):
        data_dir = prepare_data_dir(self.home)
        os.remove(os.path.join(data_dir, "Quelbin.wav"))
        plays = os.path.join(self.home, "plays")
        os.mkdir(plays)
        quelbin = QuelbinProcess(
            BINARY, home=self.home, cwd=data_dir, faketime="@2026-12-30 07:29:40",
            extra_env={"ALSA_CONFIG_PATH": per_play_capturing_alsa_config(self.home, plays)})
        self.addCleanup(quelbin.close)
        quelbin.answer_first_start()
        alarm_field = quelbin.find("Orario Quelbin", "text")
        quelbin.set_text(alarm_field, "7.30")
        quelbin.press_return_in(alarm_field)
        wait_for(lambda: quelbin.text_of(alarm_field) == "07.30", what="the alarm at 07.30")
        self.assertEqual(captured_plays(plays), [], "something played before the alarm")

        # The beeps come before the alarm message (messages are off: no "Media error" box).
        alert = quelbin.alert_saying("E' Ora !!!", timeout=ALARM_WAIT)
        beeps = captured_plays(plays)
        quelbin.press(quelbin.find_in(alert, "OK", "push button"))

        self.assertEqual(len(beeps), 5, "one play on the sound device for each beep")
        for number, beep in enumerate(beeps, 1):
            with self.subTest(beep=number):
                self.assertEqual(beep.format, "S16_LE")
                self.assertEqual(beep.data, beeps[0].data, "the beeps differ")
                self.assertTrue(0.05 <= beep.seconds() <= 0.5, f"{beep.seconds()} s long")
                self.assertGreater(beep.loudness(), 0.1, "too quiet to hear")
                self.assertTrue(300 <= beep.pitch() <= 3000, f"{beep.pitch()} Hz")
        # The capture device does not pace, so what lies between two plays is the pause.
        gaps = [later.finished - earlier.finished for earlier, later in zip(beeps, beeps[1:])]
        self.assertTrue(all(gap >= 0.02 for gap in gaps), f"pauses between beeps: {gaps}")

    def test_an_alarm_while_the_program_is_on_screen_leaves_the_info_window_shown(self):
        data_dir = prepare_data_dir(self.home)
        capture = os.path.join(self.home, "played.raw")
        quelbin = QuelbinProcess(
            BINARY, home=self.home, cwd=data_dir, faketime="@2026-12-30 07:29:40",
            extra_env={"ALSA_CONFIG_PATH": capturing_alsa_config(self.home, capture)})
        self.addCleanup(quelbin.close)
        quelbin.answer_first_start()
        window = window_by_title(RUNNING_TITLE)
        # The field's text is the alarm also without Enter, which would minimise the program.
        alarm_field = quelbin.find("Orario Quelbin", "text")
        quelbin.set_text(alarm_field, "07.30")
        quelbin.press(quelbin.find("Info", "push button"))
        info = window_by_title("^infoForm$")

        alert = quelbin.alert_saying("E' Ora !!!", timeout=ALARM_WAIT)
        self.assertTrue(captured(capture), "the chime was not played")
        self.assertFalse(is_minimised(window))
        self.assertEqual(visible_windows("^infoForm$"), [info],
                         "the info window went away at the alarm")
        quelbin.press(quelbin.find_in(alert, "OK", "push button"))
        time.sleep(1)
        self.assertEqual(visible_windows("^infoForm$"), [info],
                         "the info window went away after the alarm")
        self.assertFalse(is_minimised(window))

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
