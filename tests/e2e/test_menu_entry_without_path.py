"""The menu entry and the autostart entry start the program where the installation's bin
folder is not on PATH (a per-user installation in ~/.local, whose bin folder a desktop session
often lacks): installed at a prefix chosen at install time, one with blanks in it, each entry
names the launcher by its full path, quoted as desktop entries quote, and the program starts
from the entry's Exec line as the desktop runs it, with a PATH that lacks the installation."""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

from quelbin_e2e import QuelbinProcess, binary_from_argv, make_home

BINARY = None
# What a desktop session's PATH may hold: the system's folders, not the installation's.
SESSION_PATH = "/usr/local/sbin:/usr/sbin:/usr/bin:/sbin:/bin"
ESCAPES = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}


def desktop_string(value):
    """A desktop entry's value with its escapes (\\s, \\n, \\t, \\r, \\\\) undone."""
    out, index = [], 0
    while index < len(value):
        if value[index] == "\\" and index + 1 < len(value) and value[index + 1] in ESCAPES:
            out.append(ESCAPES[value[index + 1]])
            index += 2
        else:
            out.append(value[index])
            index += 1
    return "".join(out)


def exec_words(entry_path):
    """The Exec line's words as a desktop runs them: the value unescaped, then split as the
    shell splits (double quotes, \\ inside them), field codes left out, %% made %."""
    with open(entry_path, encoding="utf-8") as entry:
        value = next(line[len("Exec="):].rstrip("\n") for line in entry
                     if line.startswith("Exec="))
    words = shlex.split(desktop_string(value))
    return [word.replace("%%", "%") for word in words
            if not (len(word) == 2 and word.startswith("%") and word != "%%")]


class EntriesWithoutPath(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.parent = tempfile.mkdtemp(prefix="quelbin-entries-")
        cls.prefix = os.path.join(cls.parent, "Programmi di prova", "quelbin")
        subprocess.run(["cmake", "--install", os.path.dirname(BINARY), "--prefix", cls.prefix],
                       check=True, stdout=subprocess.DEVNULL)
        cls.launcher = os.path.join(cls.prefix, "bin", "quelbin-start")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.parent, True)

    def setUp(self):
        self.home = make_home()
        self.addCleanup(shutil.rmtree, self.home, True)
        self.assertIsNone(shutil.which("quelbin-start", path=SESSION_PATH))

    def autostart_entry(self):
        """Writes the autostart entry with the installed program, as its user does."""
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   PATH=SESSION_PATH)
        written = subprocess.run([os.path.join(self.prefix, "bin", "quelbin"), "--autostart",
                                  "on"], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(written.returncode, 0, written.stderr)
        return os.path.join(self.home, ".config", "autostart", "quelbin.desktop")

    def entries(self):
        return {"menu": os.path.join(self.prefix, "share", "applications", "quelbin.desktop"),
                "autostart": self.autostart_entry()}

    def test_each_entry_names_the_installed_launcher_by_its_full_path(self):
        for name, entry in self.entries().items():
            with self.subTest(entry=name):
                self.assertEqual(exec_words(entry), [self.launcher])
                with open(entry, encoding="utf-8") as text:
                    self.assertIn('Exec="%s"\n' % self.launcher, text.read(),
                                  "a path with blanks is quoted")
                checked = subprocess.run(["desktop-file-validate", entry], capture_output=True,
                                         text=True)
                self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_the_program_starts_from_each_entry_with_a_path_that_lacks_the_installation(self):
        for name, entry in self.entries().items():
            with self.subTest(entry=name):
                command, *arguments = exec_words(entry)
                quelbin = QuelbinProcess(command, home=self.home, cwd=self.home,
                                         arguments=arguments, extra_env={"PATH": SESSION_PATH})
                try:
                    # A first start in the data folder that the launcher prepared.
                    alert = quelbin.alert_saying("File eventi mancante o errato.", timeout=60)
                    quelbin.press(quelbin.find_in(alert, "OK", "push button"))
                    self.assertTrue(os.path.exists(os.path.join(
                        self.home, ".local", "share", "quelbin", "Quelbin.wav")))
                finally:
                    quelbin.close()


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
