"""A new user's first start from the desktop menu: the program installed into a prefix of its
own and moved afterwards, as a relocated installation is, started by its launcher (which the
menu entry runs; a moved installation's entry still names the old place) from an empty home
folder, as the desktop starts it there. The data folder is prepared with the
sample files, the setup dialog opens on it, and OK creates the event file beside them; files
the user already has there are kept. Installed for one user (prefix ~/.local), the samples
lie in a folder inside that data folder, and the user's own files there are kept as well."""

import filecmp
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

from quelbin_e2e import (RUNNING_TITLE, QuelbinProcess, binary_from_argv, make_home, wait_for,
                         window_by_title)

BINARY = None


def install(build_dir, prefix):
    subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL)


def install_moved_prefix(build_dir, parent):
    """Installs the build, then moves the installation elsewhere; gives its new prefix."""
    first = os.path.join(parent, "installed")
    install(build_dir, first)
    moved = os.path.join(parent, "moved")
    os.rename(first, moved)
    return moved


def menu_command(prefix):
    """The installed menu entry's Exec line as the desktop runs it: the command resolved in the
    installation's bin folder, the field codes (%f, %U, ...) left out."""
    with open(os.path.join(prefix, "share", "applications", "quelbin.desktop"),
              encoding="utf-8") as entry:
        exec_value = next(line[len("Exec="):].strip() for line in entry
                          if line.startswith("Exec="))
    words = [word for word in shlex.split(exec_value) if not word.startswith("%")]
    command = words[0] if os.path.isabs(words[0]) else os.path.join(prefix, "bin", words[0])
    return command, words[1:]


class FirstRunFromMenu(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.parent = tempfile.mkdtemp(prefix="quelbin-prefix-")
        cls.prefix = install_moved_prefix(os.path.dirname(BINARY), cls.parent)
        cls.command, cls.arguments = os.path.join(cls.prefix, "bin", "quelbin-start"), []
        cls.samples = os.path.join(cls.prefix, "share", "quelbin", "samples")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.parent, True)

    def setUp(self):
        self.home = make_home()
        self.addCleanup(shutil.rmtree, self.home, True)
        self.data_dir = os.path.join(self.home, ".local", "share", "quelbin")

    def start_from_menu(self, prefix=None, **variables):
        """Starts the program as the menu entry of the installation in prefix does (unless
        given, the launcher of the moved installation)."""
        command, arguments = menu_command(prefix) if prefix else (self.command, self.arguments)
        env = {"XDG_STATE_HOME": os.path.join(self.home, ".state"), **variables}
        quelbin = QuelbinProcess(command, home=self.home, cwd=self.home, arguments=arguments,
                                 extra_env=env)
        self.addCleanup(quelbin.close)
        return quelbin

    def confirm_setup(self, quelbin):
        alert = quelbin.alert_saying("File eventi mancante o errato.")
        quelbin.press(quelbin.find_in(alert, "OK", "push button"))
        window_by_title("^Setup$")
        quelbin.press(quelbin.find_showing("OK", "push button"))
        wait_for(lambda: os.path.exists(os.path.join(self.data_dir, "Quelbin.Ric")),
                 what="the event file in the data folder")
        window_by_title(RUNNING_TITLE)

    def test_the_first_start_creates_the_event_file_beside_the_samples(self):
        self.assertTrue(os.access(self.command, os.X_OK), self.command)
        quelbin = self.start_from_menu()
        self.confirm_setup(quelbin)

        self.assertEqual(sorted(os.listdir(self.data_dir)),
                         ["Murphy.Dat", "Quelbin.Ric", "Quelbin.wav"])
        for name in ("Murphy.Dat", "Quelbin.wav"):
            self.assertTrue(filecmp.cmp(os.path.join(self.samples, name),
                                        os.path.join(self.data_dir, name), shallow=False), name)
        self.assertEqual(os.listdir(self.home).count("Quelbin.Ric"), 0,
                         "nothing is written into the home folder itself")
        with open(quelbin.settings_path(), encoding="utf-8") as settings:
            self.assertIn(f"path={self.data_dir}/\n", settings.read())

    def test_the_users_own_sayings_are_kept(self):
        os.makedirs(self.data_dir)
        own = os.path.join(self.data_dir, "Murphy.Dat")
        own_sayings = "Legge mia\r\nQuel che è mio resta mio.\r\n".encode("cp1252")
        with open(own, "wb") as murphy:
            murphy.write(own_sayings)

        quelbin = self.start_from_menu()
        self.confirm_setup(quelbin)

        with open(own, "rb") as murphy:
            self.assertEqual(murphy.read(), own_sayings)
        self.assertTrue(filecmp.cmp(os.path.join(self.samples, "Quelbin.wav"),
                                    os.path.join(self.data_dir, "Quelbin.wav"), shallow=False))

    def test_a_per_user_installation_keeps_the_users_files_beside_its_samples(self):
        own = {"Quelbin.wav": b"RIFF my own chime, not the sample",
               "Murphy.Dat": "Legge mia\r\nQuel che è mio resta mio.\r\n".encode("cp1252")}
        os.makedirs(self.data_dir)
        for name, content in own.items():
            with open(os.path.join(self.data_dir, name), "wb") as mine:
                mine.write(content)
        prefix = os.path.join(self.home, ".local")
        install(os.path.dirname(BINARY), prefix)

        quelbin = self.start_from_menu(prefix)
        self.confirm_setup(quelbin)

        for name, content in own.items():
            with open(os.path.join(self.data_dir, name), "rb") as mine:
                self.assertEqual(mine.read(), content, name)
        self.assertEqual(sorted(os.listdir(self.data_dir)),
                         ["Murphy.Dat", "Quelbin.Ric", "Quelbin.wav", "samples"])
        self.assertEqual(sorted(os.listdir(os.path.join(self.data_dir, "samples"))),
                         ["Murphy.Dat", "Quelbin.wav"], "nothing is written among the samples")
        with open(quelbin.settings_path(), encoding="utf-8") as settings:
            self.assertIn(f"path={self.data_dir}/\n", settings.read())

    def test_without_a_data_folder_the_program_still_starts_and_asks_for_one(self):
        # A file where the data folder's parent belongs: not even root can make the folder.
        blocked = os.path.join(self.home, "not-a-folder")
        with open(blocked, "w", encoding="utf-8") as blocker:
            blocker.write("x")

        quelbin = self.start_from_menu(XDG_DATA_HOME=blocked)
        alert = quelbin.alert_saying("File eventi mancante o errato.")
        quelbin.press(quelbin.find_in(alert, "OK", "push button"))
        window_by_title("^Setup$")
        with open(quelbin.log_path, errors="replace") as log:
            self.assertIn("could not be prepared", log.read())


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
