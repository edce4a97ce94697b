"""The real program on an Italian desktop with a dark colour scheme: Qt's own texts (the
standard buttons, the command line parser's messages) speak Italian, and the running clock
reads light on the dark field."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import pyatspi

from quelbin_e2e import (RUNNING_TITLE, QuelbinProcess, binary_from_argv, make_home,
                         screenshot, wait_for, window_by_title)

BINARY = None

# qt6ct's dark colour scheme: white text on dark grey windows, fields and buttons.
DARK_SCHEME = "/usr/share/qt6ct/colors/darker.conf"


def use_dark_scheme(home):
    """Gives the desktop of that home the dark colour scheme, as a user does in qt6ct."""
    folder = os.path.join(home, ".config", "qt6ct")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "qt6ct.conf"), "w", encoding="utf-8") as config:
        config.write("[Appearance]\n"
                     f"color_scheme_path={DARK_SCHEME}\n"
                     "custom_palette=true\n"
                     "style=Fusion\n")


def grey_levels(x, y, width, height):
    """The mean grey level (0 black to 1 white) of a rectangle of the screen, and the share of
    its pixels lighter than three quarters."""
    with tempfile.TemporaryDirectory() as folder:
        shot = os.path.join(folder, "screen.png")
        subprocess.run(["import", "-window", "root", shot], check=True)
        crop = ["convert", shot, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                "-colorspace", "Gray"]
        mean = subprocess.run(crop + ["-format", "%[fx:mean]", "info:"], capture_output=True,
                              text=True, check=True).stdout
        light = subprocess.run(crop + ["-threshold", "75%", "-format", "%[fx:mean]", "info:"],
                               capture_output=True, text=True, check=True).stdout
    return float(mean), float(light)


class ItalianAndDarkDesktop(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(DARK_SCHEME):
            self.skipTest(f"{DARK_SCHEME} is missing (Debian package qt6ct)")
        self.home = make_home()
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        use_dark_scheme(self.home)
        self.quelbin = QuelbinProcess(BINARY, home=self.home,
                                      extra_env={"QT_QPA_PLATFORMTHEME": "qt6ct"})
        self.addCleanup(self.quelbin.close)

    def test_a_box_with_a_yes_button_shows_si(self):
        quelbin = self.quelbin
        alert = quelbin.alert_saying("File eventi mancante o errato.")
        quelbin.press(quelbin.find_in(alert, "OK", "push button"))
        window_by_title("^Setup$")
        # The editor tells of a missing name only with the messages on.
        messages = quelbin.find_showing("Visualizza Messaggi Errore", "check box")
        if not messages.getState().contains(pyatspi.STATE_CHECKED):
            quelbin.press(messages)
        wait_for(lambda: messages.getState().contains(pyatspi.STATE_CHECKED),
                 what="the messages box ticked")
        quelbin.press(quelbin.find_showing("OK", "push button"))
        window_by_title(RUNNING_TITLE)

        quelbin.press(quelbin.find("Eventi", "menu item"))
        quelbin.press(quelbin.find_showing("Inserisci", "push button"))
        quelbin.find_showing("Nome", "text")
        quelbin.press(quelbin.find_showing("OK", "push button"))
        alert = quelbin.alert_saying("Manca il nome !", timeout=30)
        self.assertIsNone(pyatspi.findDescendant(
            alert, lambda a: a is not None and a.name == "Yes"))
        quelbin.press(quelbin.find_in(alert, "Sì", "push button"))
        wait_for(lambda: quelbin.showing("Sì", "push button") is None, timeout=30,
                 what="the box to close")
        # The editor stays open for the name.
        quelbin.find_showing("Nome", "text")

    def test_the_running_clock_reads_light_on_its_dark_field(self):
        quelbin = self.quelbin
        quelbin.answer_first_start()
        window = window_by_title(RUNNING_TITLE)
        clock = quelbin.find("Orario attuale", "text")
        wait_for(lambda: quelbin.text_of(clock).count(".") == 2, timeout=30,
                 what="the clock running")
        x, y, width, height = clock.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.assertGreater(width * height, 0)

        def dark_field_with_light_text():
            mean, light = grey_levels(x, y, width, height)
            return mean < 0.45 and light > 0.02
        # The disabled grey (#808080) of the scheme is no lighter than half: the clock drawn
        # in it leaves no light pixel at all.
        wait_for(dark_field_with_light_text, timeout=30,
                 what="light clock digits on a dark field")
        screenshot(window, "main-window-dark.png")

class ItalianCommandLine(unittest.TestCase):
    def run_quelbin(self, *arguments):
        env = dict(os.environ, LANG="it_IT.UTF-8", HOME=tempfile.gettempdir())
        return subprocess.run([BINARY, *arguments], capture_output=True, text=True, env=env,
                              timeout=60)

    def test_the_command_line_parser_answers_in_italian(self):
        result = self.run_quelbin("--autostart")
        self.assertEqual(result.returncode, 2)
        self.assertIn("--autostart", result.stderr)
        self.assertNotIn("Missing value", result.stderr)
        shown = self.run_quelbin("--help")
        self.assertEqual(shown.returncode, 0)
        self.assertIn("--upcoming", shown.stdout)
        self.assertNotIn("Options:", shown.stdout)


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main()
