"""A link that another user planted never turns a save of the user's into the overwriting of
the user's own files: user B's link in a shared temporary folder, where user A exports the
calendar, and B's link put in place of the event file of a data folder A shares with B's
group while A's window runs, saved at the end of A's session. A is told and the save fails
(the typed row goes to a rescue file); A's .bashrc and .profile stay as they were, the link
stays, and B finds no copy of them. Run as root, each program as its user: A's window on the
test's display with an accessibility bus of A's own, driven by this file run as A."""

import glob
import grp
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from quelbin_e2e import (SHARED_GROUP, QuelbinProcess, as_user, binary_from_argv,
                         event_file_bytes, two_ordinary_users, type_event_in_the_events_window,
                         wait_for)
from test_as_user_event_commands import EVENTS

BINARY = None
BASHRC = b"# ~/.bashrc di A\nexport SEGRETO_BASHRC=pane-e-vino\n"
PROFILE = b"# ~/.profile di A\nexport SEGRETO_PROFILE=mare-e-monti\n"


class PlantedLinks(unittest.TestCase):
    def setUp(self):
        self.user_a, self.user_b = two_ordinary_users(self)
        self.a = pwd.getpwnam(self.user_a)
        self.root = tempfile.mkdtemp(prefix="quelbin-links-")
        self.addCleanup(shutil.rmtree, self.root, True)
        os.chmod(self.root, 0o755)
        # A's home as far as the program goes, with the files a link could lead to.
        self.home = self.make_folder("casa-a", 0o700, self.a.pw_uid, self.a.pw_gid)
        self.config = self.make_folder("casa-a/.config/quelbin", 0o700, self.a.pw_uid,
                                       self.a.pw_gid)
        self.bashrc = self.file_of_a(os.path.join(self.home, ".bashrc"), BASHRC, 0o644)
        self.profile = self.file_of_a(os.path.join(self.home, ".profile"), PROFILE, 0o644)

    def make_folder(self, name, mode, uid, gid):
        path = os.path.join(self.root, name)
        os.makedirs(path, exist_ok=True)
        walked = self.root
        for part in name.split("/"):
            walked = os.path.join(walked, part)
            os.chown(walked, uid, gid)
            os.chmod(walked, mode)
        return path

    def file_of_a(self, path, content, mode):
        with open(path, "wb") as out:
            out.write(content)
        os.chown(path, self.a.pw_uid, self.a.pw_gid)
        os.chmod(path, mode)
        return path

    def use_data_folder(self, folder):
        self.file_of_a(os.path.join(self.config, "Quelbin.Ini"),
                       ("[setup]\npath=%s/\ndayBefore=5\n" % folder).encode(), 0o600)

    def as_b(self, *argv):
        return subprocess.run(as_user(self.user_b, argv), capture_output=True, timeout=60)

    def run_as_a(self, *options):
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        state = os.path.join(self.home, "state")
        command = ["env", "HOME=" + self.home,
                   "XDG_CONFIG_HOME=" + os.path.dirname(self.config),
                   "XDG_DATA_HOME=" + os.path.join(self.home, ".local", "share"),
                   "XDG_STATE_HOME=" + state, BINARY, *options]
        return subprocess.run(as_user(self.user_a, command), env=env, capture_output=True,
                              timeout=60, cwd=self.home)

    @staticmethod
    def read(path):
        with open(path, "rb") as source:
            return source.read()

    def assert_a_is_told_and_nothing_of_a_changed(self, run, link, target):
        self.assertEqual(run.returncode, 1, run)
        self.assertTrue(run.stderr.startswith(b"quelbin: "), run.stderr)
        self.assertEqual(self.read(self.bashrc), BASHRC)
        self.assertEqual(self.read(self.profile), PROFILE)
        self.assertEqual(os.readlink(link), target)
        self.assertEqual(os.lstat(link).st_uid, pwd.getpwnam(self.user_b).pw_uid)

    def assert_b_reads_no_secret_of_a(self, folder):
        for name in os.listdir(folder):
            shown = self.as_b("cat", os.path.join(folder, name))
            self.assertNotIn(b"SEGRETO", shown.stdout, name)

    def test_an_export_never_follows_another_users_link_in_a_shared_temporary_folder(self):
        self.use_data_folder(self.make_folder("casa-a/dati", 0o700, self.a.pw_uid,
                                              self.a.pw_gid))
        with open(os.path.join(self.root, "casa-a/dati/Quelbin.Ric"), "wb") as out:
            out.write(event_file_bytes(EVENTS))
        os.chown(os.path.join(self.root, "casa-a/dati/Quelbin.Ric"), self.a.pw_uid,
                 self.a.pw_gid)
        # A folder as /tmp is: sticky, open to all.
        shared = self.make_folder("tmp", 0o1777, 0, 0)
        link = os.path.join(shared, "eventi.ics")
        planted = self.as_b("ln", "-s", self.bashrc, link)
        self.assertEqual(planted.returncode, 0, planted.stderr)
        for force in ([], ["--force"]):
            with self.subTest(force=force):
                run = self.run_as_a("--export-ics", link, *force)
                self.assert_a_is_told_and_nothing_of_a_changed(run, link, self.bashrc)
                self.assertIn(b"non viene seguito", run.stderr)
                self.assertEqual(sorted(os.listdir(shared)), ["eventi.ics"])
                self.assertEqual(sorted(os.listdir(self.home)),
                                 [".bashrc", ".config", ".profile", "dati"])
        # A's own link in the same folder is A's to follow.
        own = os.path.join(shared, "mio.ics")
        calendar = self.file_of_a(os.path.join(self.home, "mio.ics"), b"", 0o600)
        subprocess.run(as_user(self.user_a, ["ln", "-s", calendar, own]), check=True)
        run = self.run_as_a("--export-ics", own)
        self.assertEqual(run.returncode, 0, run)
        self.assertTrue(self.read(calendar).startswith(b"BEGIN:VCALENDAR\r\n"))
        self.assertTrue(os.path.islink(own))

    def test_a_session_end_never_follows_another_users_link_in_a_folder_shared_with_a_group(
            self):
        family = grp.getgrnam(SHARED_GROUP).gr_gid
        # A's data folder, open to A's family: B may add and remove files there.
        data = self.make_folder("famiglia", 0o2770, self.a.pw_uid, family)
        self.use_data_folder(data)
        event_path = os.path.join(data, "Quelbin.Ric")
        self.file_of_a(event_path, event_file_bytes([]), 0o660)
        os.chown(event_path, self.a.pw_uid, family)
        flags = self.make_folder("segnali", 0o755, self.a.pw_uid, self.a.pw_gid)

        with open(os.path.join(self.root, "finestra-a.log"), "wb") as log:
            window = subprocess.Popen(
                as_user(self.user_a, ["dbus-run-session", "--", sys.executable,
                                      os.path.abspath(__file__), "--window-of-a", BINARY,
                                      self.home, flags]),
                stdout=log, stderr=subprocess.STDOUT, cwd=self.home)
        self.addCleanup(self.end, window)
        wait_for(lambda: os.path.exists(os.path.join(flags, "typed")) or window.poll() is not None,
                 timeout=180, what="a row typed in A's events window")
        self.assertIsNone(window.poll(), self.read(os.path.join(self.root, "finestra-a.log")))
        planted = self.as_b("ln", "-sfn", self.profile, event_path)
        self.assertEqual(planted.returncode, 0, planted.stderr)
        open(os.path.join(flags, "planted"), "w").close()
        self.assertEqual(window.wait(timeout=240), 0,
                         self.read(os.path.join(self.root, "finestra-a.log")))

        # The session's end ended the program, not a signal, and it told why the events were
        # not saved.
        self.assertGreaterEqual(int(self.read(os.path.join(flags, "status"))), 0)
        told = self.read(os.path.join(self.home, "quelbin.log"))
        self.assertIn(b"Gli eventi non sono stati salvati in " + event_path.encode(), told)
        self.assertEqual(self.read(self.bashrc), BASHRC)
        self.assertEqual(self.read(self.profile), PROFILE)
        self.assertEqual(os.readlink(event_path), self.profile)
        self.assertEqual(os.lstat(event_path).st_uid, pwd.getpwnam(self.user_b).pw_uid)
        self.assertEqual(sorted(os.listdir(data)), ["Quelbin.Ric"])
        self.assert_b_reads_no_secret_of_a(data)
        # The typed row is in the rescue file.
        rescued = glob.glob(os.path.join(self.home, ".local", "state", "quelbin",
                                         "Quelbin-*.Ric"))
        self.assertEqual(len(rescued), 1, told)
        self.assertIn(b"Dora", self.read(rescued[0]))

    @staticmethod
    def end(process):
        if process.poll() is None:
            process.kill()
            process.wait()


def window_of_a(binary, home, flags):
    """As A: starts A's window, types a row in its events window, and once B's link is in
    place ends the program as a session's end does; writes the program's exit status."""
    quelbin = QuelbinProcess(binary, home=home, cwd=home)
    try:
        type_event_in_the_events_window(quelbin, "Dora", "24/12/26")
        open(os.path.join(flags, "typed"), "w").close()
        wait_for(lambda: os.path.exists(os.path.join(flags, "planted")), timeout=180,
                 what="B's link")
        quelbin.process.send_signal(signal.SIGTERM)
        status = quelbin.process.wait(timeout=120)
        with open(os.path.join(flags, "status"), "w") as out:
            out.write(str(status))
    finally:
        quelbin.close()


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--window-of-a":
        window_of_a(*sys.argv[2:])
        sys.exit(0)
    BINARY = binary_from_argv(sys.argv)
    unittest.main()
