"""The sound libraries are loaded at the first sound, not at start: an installed program, its
prefix moved, shows its window without ALSA or libsndfile in its memory, then at the alarm
loads the sound module from its own installation and plays the chime through it."""

import os
import shutil
import sys
import tempfile
import unittest

from quelbin_e2e import QuelbinProcess, binary_from_argv, make_home, wait_for
from test_first_run_alarm import (captured_plays, per_play_capturing_alsa_config,
                                  prepare_data_dir, wav_samples)
from test_first_run_from_menu import install_moved_prefix

BINARY = None
SOUND_LIBRARIES = ("libasound.so", "libsndfile.so", "quelbin_sound.so")


def mapped_sound_libraries(pid):
    """The files of the sound libraries that the process has mapped."""
    with open(f"/proc/{pid}/maps", encoding="utf-8", errors="replace") as maps:
        files = {line.split(None, 5)[5].strip() for line in maps
                 if len(line.split(None, 5)) == 6}
    return sorted(path for path in files
                  if any(name in os.path.basename(path) for name in SOUND_LIBRARIES))


class SoundModule(unittest.TestCase):
    def setUp(self):
        self.parent = tempfile.mkdtemp(prefix="quelbin-prefix-")
        self.addCleanup(shutil.rmtree, self.parent, True)
        self.prefix = install_moved_prefix(os.path.dirname(BINARY), self.parent)
        self.home = make_home()
        self.addCleanup(shutil.rmtree, self.home, True)

    def test_the_moved_installation_loads_its_module_at_the_first_alarm_not_at_start(self):
        data_dir = prepare_data_dir(self.home)
        plays = os.path.join(self.home, "plays")
        os.mkdir(plays)
        quelbin = QuelbinProcess(
            os.path.join(self.prefix, "bin", "quelbin"), home=self.home, cwd=data_dir,
            faketime="@2026-12-30 07:29:40",
            extra_env={"ALSA_CONFIG_PATH": per_play_capturing_alsa_config(self.home, plays)})
        self.addCleanup(quelbin.close)
        quelbin.answer_first_start()
        # The launcher execs the program: one process.
        pid = quelbin.process.pid
        self.assertEqual(mapped_sound_libraries(pid), [], "sound libraries loaded at start")

        alarm_field = quelbin.find("Orario Quelbin", "text")
        quelbin.set_text(alarm_field, "7.30")
        quelbin.press_return_in(alarm_field)
        wait_for(lambda: quelbin.text_of(alarm_field) == "07.30", what="the alarm at 07.30")
        alert = quelbin.alert_saying("E' Ora !!!", timeout=40)
        loaded = mapped_sound_libraries(pid)
        plays_made = captured_plays(plays)
        quelbin.press(quelbin.find_in(alert, "OK", "push button"))

        self.assertEqual(len(plays_made), 1, "the chime once, no beeps")
        self.assertEqual(plays_made[0].data, wav_samples(os.path.join(data_dir, "Quelbin.wav")))
        modules = [path for path in loaded if os.path.basename(path) == "quelbin_sound.so"]
        self.assertEqual(len(modules), 1, loaded)
        self.assertTrue(modules[0].startswith(os.path.realpath(self.prefix) + os.sep),
                        f"{modules[0]} is not the moved installation's")
        for library in ("libasound.so", "libsndfile.so"):
            self.assertTrue(any(library in os.path.basename(path) for path in loaded),
                            f"{library} not loaded: {loaded}")


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
