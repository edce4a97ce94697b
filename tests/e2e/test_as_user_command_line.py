"""The command line of the real program, run with no display at all: what each option answers,
its exit status, and the autostart entry it writes and removes. Run as an ordinary user, so
that a write-protected folder refuses the entry as it would for the user."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

from quelbin_e2e import binary_from_argv

BINARY = None


def exec_line(desktop_file):
    with open(desktop_file, encoding="utf-8") as entry:
        for line in entry:
            if line.startswith("Exec="):
                return line.rstrip("\n")
    return None


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quelbin-cli-")
        self.addCleanup(self.remove_home)
        self.config = os.path.join(self.home, "config")
        self.entry = os.path.join(self.config, "autostart", "quelbin.desktop")

    def remove_home(self):
        for folder, _, _ in os.walk(self.home):
            os.chmod(folder, 0o700)
        shutil.rmtree(self.home, True)

    def run_quelbin(self, *options, **variables):
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(HOME=self.home, XDG_CONFIG_HOME=self.config)
        env.update(variables)
        return subprocess.run([BINARY, *options], env=env, capture_output=True, text=True,
                              timeout=30)

    def assert_one_line(self, text):
        self.assertTrue(text.endswith("\n") and text.count("\n") == 1, repr(text))

    def test_help_and_version_answer_on_standard_output(self):
        version = self.run_quelbin("--version")
        self.assertEqual((version.returncode, version.stdout, version.stderr),
                         (0, "Quelbin 2.37.0\n", ""))
        short = self.run_quelbin("-v")
        self.assertEqual((short.returncode, short.stdout), (0, "Quelbin 2.37.0\n"))

        shown = self.run_quelbin("--help")
        self.assertEqual((shown.returncode, shown.stderr), (0, ""))
        for option in ("--help", "--version", "--autostart <on|off>"):
            self.assertIn(option, shown.stdout)
        self.assertFalse(os.path.exists(self.entry))

    def test_a_wrong_command_line_ends_with_status_two(self):
        for options in (["--frobnicate"], ["--autostart", "maybe"], ["--autostart"],
                        ["alarm.wav"]):
            with self.subTest(options=options):
                wrong = self.run_quelbin(*options)
                self.assertEqual(wrong.returncode, 2, wrong.stderr)
                self.assertEqual(wrong.stdout, "")
                self.assertTrue(wrong.stderr.startswith("quelbin: "), wrong.stderr)
                self.assert_one_line(wrong.stderr)
        self.assertFalse(os.path.exists(self.entry))

    def test_one_command_at_a_time(self):
        target = os.path.join(self.home, "x.ics")
        for options in (["--export-ics", target, "--upcoming", "7"],
                        ["--upcoming", "7", "--export-ics", target],
                        ["--autostart", "on", "--autostart", "off"],
                        ["--version", "--autostart", "on"]):
            with self.subTest(options=options):
                refused = self.run_quelbin(*options)
                self.assertEqual((refused.returncode, refused.stdout), (2, ""))
                self.assert_one_line(refused.stderr)
                self.assertIn("un solo comando alla volta", refused.stderr)
        self.assertFalse(os.path.exists(target))
        self.assertFalse(os.path.exists(self.entry))

    def test_every_message_of_the_command_line_is_italian(self):
        rows = [
            (["--export-ics"], "--export-ics vuole il nome di un file"),
            (["--autostart"], "--autostart vuole un valore"),
            (["--frobnicate"], "opzione sconosciuta '--frobnicate'"),
            (["--version=3"], "--version non vuole un valore"),
            (["--export-ics", "--upcoming"], "./--upcoming"),
            (["--force"], "--force vale solo con --export-ics"),
            (["--upcoming", "400"], "numero di giorni non valido"),
        ]
        for options, said in rows:
            with self.subTest(options=options):
                wrong = self.run_quelbin(*options)
                self.assertEqual((wrong.returncode, wrong.stdout), (2, ""))
                self.assert_one_line(wrong.stderr)
                self.assertIn(said, wrong.stderr)
        # A value that looks like an option was taken for a file before.
        self.assertFalse(os.path.exists(os.path.join(self.home, "--upcoming")))
        shown = self.run_quelbin("--help")
        for heading in ("Uso: ", "Opzioni:", "Argomenti:"):
            self.assertIn(heading, shown.stdout)
        for english in ("Usage:", "Options:", "Arguments:", "[options]"):
            self.assertNotIn(english, shown.stdout)

    def test_without_options_it_still_wants_a_display(self):
        started = self.run_quelbin()
        self.assertEqual(started.returncode, 1)
        self.assertIn("nessuno schermo grafico", started.stderr)

    def test_autostart_on_writes_a_valid_entry_that_runs_what_the_menu_runs(self):
        written = self.run_quelbin("--autostart", "on")
        self.assertEqual((written.returncode, written.stderr), (0, ""))
        self.assert_one_line(written.stdout)
        self.assertIn(self.entry, written.stdout)
        # The build folder holds no launcher that runs (only an installation does), so the
        # entry names the bare command; an installed program's entry names its launcher by
        # its full path (test_menu_entry_without_path).
        self.assertFalse(os.access(os.path.join(os.path.dirname(BINARY), "quelbin-start"),
                                   os.X_OK))
        self.assertEqual(exec_line(self.entry), "Exec=quelbin-start")
        if shutil.which("desktop-file-validate"):
            checked = subprocess.run(["desktop-file-validate", self.entry],
                                     capture_output=True, text=True)
            self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

        removed = self.run_quelbin("--autostart", "off")
        self.assertEqual((removed.returncode, removed.stderr), (0, ""))
        self.assert_one_line(removed.stdout)
        self.assertIn(self.entry, removed.stdout)
        self.assertFalse(os.path.exists(self.entry))

        nothing = self.run_quelbin("--autostart", "off")
        self.assertEqual((nothing.returncode, nothing.stderr), (0, ""))
        self.assert_one_line(nothing.stdout)
        self.assertNotEqual(nothing.stdout, removed.stdout)

    def test_the_entry_goes_to_the_home_config_folder_unless_the_variable_is_absolute(self):
        in_home = os.path.join(self.home, ".config", "autostart", "quelbin.desktop")
        for value in ("", "relative/config"):
            with self.subTest(XDG_CONFIG_HOME=value):
                written = self.run_quelbin("--autostart", "on", XDG_CONFIG_HOME=value)
                self.assertEqual(written.returncode, 0, written.stderr)
                self.assertTrue(os.path.isfile(in_home))
                self.assertFalse(os.path.exists(os.path.join(self.home, "relative")))
                removed = self.run_quelbin("--autostart", "off", XDG_CONFIG_HOME=value)
                self.assertEqual(removed.returncode, 0, removed.stderr)
                self.assertFalse(os.path.exists(in_home))

    def test_a_write_protected_folder_ends_with_status_one(self):
        if os.geteuid() == 0:
            self.skipTest("root ignores file permissions")
        os.makedirs(self.config)
        os.chmod(self.config, stat.S_IRUSR | stat.S_IXUSR)
        refused = self.run_quelbin("--autostart", "on")
        self.assertEqual(refused.returncode, 1, refused.stdout)
        self.assertEqual(refused.stdout, "")
        self.assertTrue(refused.stderr.startswith("quelbin: "), refused.stderr)
        self.assert_one_line(refused.stderr)
        self.assertFalse(os.path.exists(self.entry))

        # An entry in a folder that became write-protected cannot be removed either.
        os.chmod(self.config, stat.S_IRWXU)
        self.assertEqual(self.run_quelbin("--autostart", "on").returncode, 0)
        os.chmod(os.path.dirname(self.entry), stat.S_IRUSR | stat.S_IXUSR)
        kept = self.run_quelbin("--autostart", "off")
        self.assertEqual(kept.returncode, 1, kept.stdout)
        self.assert_one_line(kept.stderr)
        self.assertTrue(os.path.exists(self.entry))


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
