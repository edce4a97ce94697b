"""Two ordinary users of one family keep their events in one folder of their group: the event
file is theirs to share (0660, of the group quelbinfamily), its access control list also lets
a third user read it, and it carries an extended attribute. Each user's --import-vcard saves
the file; after each save the other can still read and save it, and the list and the attribute
are still there. Needs root to act as the two users (skips otherwise)."""

import grp
import os
import pwd
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

from quelbin_e2e import (SHARED_GROUP, as_user, binary_from_argv, event_file_bytes,
                         two_ordinary_users)

BINARY = None
NOTE = "user.quelbin.nota"
# The third user whom the list lets read: in no group of the family's.
READER = "nobody"


def card(name, birthday):
    return f"BEGIN:VCARD\nVERSION:3.0\nFN:{name}\nBDAY:{birthday}\nEND:VCARD\n"


def names_in(path):
    """The names of the events in the event file, in their order."""
    with open(path, "rb") as file:
        data = file.read()
    return [data[start + 9:start + 9 + data[start + 8]].decode("cp1252").rstrip()
            for start in range(52, len(data), 52)]


def acl_of(path):
    """The file's access control list as getfacl writes it, without its comments."""
    return subprocess.run(["getfacl", "--omit-header", "--absolute-names", path],
                          capture_output=True, text=True, check=True).stdout.split()


def note_of(path):
    done = subprocess.run(["getfattr", "--only-values", "--absolute-names", "-n", NOTE, path],
                          capture_output=True)
    return done.stdout if done.returncode == 0 else None


class TwoUsersShareAFile(unittest.TestCase):
    def setUp(self):
        self.user_a, self.user_b = two_ordinary_users(self)
        self.base = tempfile.mkdtemp(prefix="quelbin-family-")
        self.addCleanup(shutil.rmtree, self.base, True)
        os.chmod(self.base, 0o755)
        family = grp.getgrnam(SHARED_GROUP).gr_gid
        # The family's folder: its members create and rename files in it, others may only pass
        # through to a file they know the name of. New files get their maker's own group (the
        # folder is not set-group-ID): the file stays the family's only where the save gives
        # it back.
        self.shared = os.path.join(self.base, "famiglia")
        os.mkdir(self.shared)
        os.chown(self.shared, 0, family)
        os.chmod(self.shared, 0o771)
        self.event_path = os.path.join(self.shared, "Quelbin.Ric")
        with open(self.event_path, "wb") as file:
            file.write(event_file_bytes([("Nonna Lucia", (1940, 3, 8), "Compleanno")]))
        os.chown(self.event_path, pwd.getpwnam(self.user_a).pw_uid, family)
        os.chmod(self.event_path, 0o660)
        subprocess.run(["setfacl", "-m", f"u:{READER}:r", self.event_path], check=True)
        subprocess.run(["setfattr", "-n", NOTE, "-v", "di famiglia", self.event_path],
                       check=True)
        self.acl = acl_of(self.event_path)
        self.assertIn(f"user:{READER}:r--", self.acl)
        self.assertIn("group::rw-", self.acl)

    def settings_of(self, user):
        """A settings folder of the user's own that names the family's folder."""
        config = os.path.join(self.base, "config-" + user)
        os.makedirs(os.path.join(config, "quelbin"), exist_ok=True)
        with open(os.path.join(config, "quelbin", "Quelbin.Ini"), "w") as ini:
            ini.write(f"[setup]\npath={self.shared}/\n")
        entry = pwd.getpwnam(user)
        for folder in (config, os.path.join(config, "quelbin")):
            os.chown(folder, entry.pw_uid, entry.pw_gid)
        os.chown(os.path.join(config, "quelbin", "Quelbin.Ini"), entry.pw_uid, entry.pw_gid)
        return config

    def import_as(self, user, name, birthday):
        cards = os.path.join(self.base, f"{user}.vcf")
        with open(cards, "w") as file:
            file.write(card(name, birthday))
        os.chmod(cards, 0o644)
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env["XDG_CONFIG_HOME"] = self.settings_of(user)
        return subprocess.run(as_user(user, [BINARY, "--import-vcard", cards]), env=env,
                              capture_output=True, text=True, timeout=60)

    def may(self, user, test, path):
        """Whether user passes test ("-r", "-w") on path, by the system's own check."""
        return subprocess.run(as_user(user, ["test", test, path])).returncode == 0

    def assert_kept(self, owner):
        status = os.stat(self.event_path)
        self.assertEqual(stat.S_IMODE(status.st_mode), 0o660)
        self.assertEqual(grp.getgrgid(status.st_gid).gr_name, SHARED_GROUP)
        self.assertEqual(pwd.getpwuid(status.st_uid).pw_name, owner)
        self.assertEqual(acl_of(self.event_path), self.acl)
        self.assertEqual(note_of(self.event_path), b"di famiglia")
        for user in (self.user_a, self.user_b):
            self.assertTrue(self.may(user, "-r", self.event_path), user)
            self.assertTrue(self.may(user, "-w", self.event_path), user)
        self.assertTrue(self.may(READER, "-r", self.event_path))
        self.assertFalse(self.may(READER, "-w", self.event_path))
        self.assertEqual(os.listdir(self.shared), ["Quelbin.Ric"])

    def test_each_save_keeps_the_file_the_familys(self):
        done = self.import_as(self.user_a, "Marco Rossi", "1975-06-02")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertCountEqual(names_in(self.event_path), ["Nonna Lucia", "Marco Rossi"])
        self.assert_kept(owner=self.user_a)

        done = self.import_as(self.user_b, "Giulia Verdi", "1980-11-23")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertCountEqual(names_in(self.event_path),
                              ["Nonna Lucia", "Marco Rossi", "Giulia Verdi"])
        # A rename makes the new file the saver's; the family keeps it through its group.
        self.assert_kept(owner=self.user_b)

        done = self.import_as(self.user_a, "Paolo Neri", "1990-01-15")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertCountEqual(names_in(self.event_path),
                              ["Nonna Lucia", "Marco Rossi", "Giulia Verdi", "Paolo Neri"])
        self.assert_kept(owner=self.user_a)


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main()
