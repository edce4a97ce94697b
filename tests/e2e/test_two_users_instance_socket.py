"""Another user who takes first the names where a user's program would listen for its later
starts (the private folder in the temporary folder, the socket's own name there or in a runtime
folder open to others) neither keeps that user's clock from running nor hears of its starts:
the user's second start still brings the running copy forward and ends, and the other user's
listener is never reached. Runs as root, which acts as the two ordinary users."""

import contextlib
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from quelbin_e2e import (RUNNING_TITLE, as_user, binary_from_argv, is_minimised, prepare_home,
                         two_ordinary_users, wait_for, window_by_title)

BINARY = None

# The other user's program: listens on every path it is given (making the folders on the way
# open to everyone, and the sockets too, so that nothing keeps a caller out), tells each
# connection and what it heard, and answers a request to come forward as the program would.
LISTENER = r"""
import os, select, socket, sys
listeners = {}
for path in sys.argv[1:]:
    folder = os.path.dirname(path)
    if not os.path.isdir(folder):
        os.mkdir(folder)
        os.chmod(folder, 0o777)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    os.chmod(path, 0o777)
    listener.listen(8)
    listeners[listener] = path
print("listening", flush=True)
callers = []
while True:
    ready, _, _ = select.select(list(listeners) + callers, [], [])
    for ready_one in ready:
        if ready_one in listeners:
            caller, _ = ready_one.accept()
            print("connected", listeners[ready_one], flush=True)
            callers.append(caller)
            continue
        heard = ready_one.recv(256)
        print("heard", repr(heard), flush=True)
        if b"activate" in heard:
            ready_one.sendall(b"ok\n")
        if not heard:
            callers.remove(ready_one)
            ready_one.close()
"""


def socket_name(settings_folder):
    """The name of the socket a running copy listens on for this settings folder."""
    digest = hashlib.sha256(os.path.realpath(settings_folder).encode()).hexdigest()[:16]
    return "quelbin-" + digest


def folder_open_to_all():
    """A folder as the temporary folder is: anyone may add files, only the owner of a file may
    remove or rename it."""
    folder = tempfile.mkdtemp(prefix="quelbin-shared-")
    os.chmod(folder, 0o1777)
    return folder


def end_group(process):
    """Ends the process and everything it started (its own session)."""
    for ending in (signal.SIGTERM, signal.SIGKILL):
        if process.poll() is not None:
            break
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, ending)
        with contextlib.suppress(subprocess.TimeoutExpired):
            process.wait(timeout=10)
    process.wait()


# (case, whether A's session has a runtime folder open to others, what B takes first: "tmp"
# the private folder A's program makes in the temporary folder, with the socket's name in it,
# "tmp-name" the name the socket once had beside it, "runtime" the socket's name in the
# runtime folder).
CASES = [
    ("no runtime folder", False, ("tmp", "tmp-name")),
    ("a runtime folder open to others", True, ("runtime",)),
    ("a runtime folder open to others, the temporary one taken", True,
     ("runtime", "tmp", "tmp-name")),
]


class InstanceSocketOfTwoUsers(unittest.TestCase):
    def setUp(self):
        self.user_a, self.user_b = two_ordinary_users(self)
        self.uid_a = int(subprocess.run(["id", "-u", self.user_a], capture_output=True,
                                        text=True, check=True).stdout)

    def prepare_home_of_a(self):
        """A home of A's own whose settings name its data folder with an event file: a start
        goes straight into the clock. Gives the home and the settings folder."""
        home = tempfile.mkdtemp(prefix="quelbin-home-")
        self.addCleanup(shutil.rmtree, home, True)
        prepare_home(home, [("Anna Bianchi", (1990, 5, 17), "Compleanno")])
        subprocess.run(["chown", "-R", "%s:" % self.user_a, home], check=True)
        return home, os.path.join(home, ".config", "quelbin")

    def start_listener_of_b(self, paths, log_path):
        with open(log_path, "wb") as log:
            listener = subprocess.Popen(as_user(self.user_b, ["/usr/bin/python3", "-c", LISTENER,
                                                               *paths]),
                                        stdout=log, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        self.addCleanup(end_group, listener)
        wait_for(lambda: listener.poll() is not None or "listening" in self.text_of(log_path),
                 what="the other user's listener")
        self.assertIsNone(listener.poll(), self.text_of(log_path))
        return listener

    @staticmethod
    def text_of(path):
        with open(path, errors="replace") as file:
            return file.read()

    def command_of_a(self, home, temporary, runtime):
        settings = {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                    "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                    "TMPDIR": temporary, "LANG": "it_IT.UTF-8"}
        if runtime:
            settings["XDG_RUNTIME_DIR"] = runtime
        # A session bus of A's own: root's would refuse A.
        return as_user(self.user_a, ["env", *("%s=%s" % item for item in settings.items()),
                                     "dbus-run-session", "--", BINARY])

    def test_the_other_users_names_neither_stop_the_clock_nor_hear_its_starts(self):
        for case, with_runtime, taken in CASES:
            with self.subTest(case):
                self.check_case(with_runtime, taken)

    def check_case(self, with_runtime, taken):
        home, settings = self.prepare_home_of_a()
        # A temporary folder of the test's own, shared as /tmp is: tests beside this one use
        # /tmp as the same user A.
        temporary = folder_open_to_all()
        self.addCleanup(shutil.rmtree, temporary, True)
        runtime = None
        if with_runtime:
            runtime = folder_open_to_all()
            self.addCleanup(shutil.rmtree, runtime, True)
        name = socket_name(settings)
        places = {"tmp": os.path.join(temporary, "quelbin-%d" % self.uid_a, name),
                  "tmp-name": os.path.join(temporary, "quelbin-%d-%s" % (self.uid_a, name[8:])),
                  "runtime": os.path.join(runtime or "/nonexistent", name)}
        heard_log = os.path.join(home, "listener.log")
        listener = self.start_listener_of_b([places[place] for place in taken], heard_log)

        log_path = os.path.join(home, "quelbin.log")
        with open(log_path, "wb") as log:
            first = subprocess.Popen(self.command_of_a(home, temporary, runtime), stdout=log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        try:
            self.check_starts_of_a(first, log_path, home, temporary, runtime)
        finally:
            # The next case looks for a window of its own.
            end_group(first)
            wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                             RUNNING_TITLE], capture_output=True).stdout == b"",
                     what="A's window to go")
        # B's program still listens, and heard nothing of either start.
        self.assertIsNone(listener.poll())
        self.assertEqual(self.text_of(heard_log), "listening\n")

    def check_starts_of_a(self, first, log_path, home, temporary, runtime):
        # A's clock runs: its window is there and stays, not handed over to B's program.
        window = window_by_title(RUNNING_TITLE)
        self.assertIsNone(first.poll(), self.text_of(log_path))

        subprocess.run(["xdotool", "windowminimize", window], check=True)
        wait_for(lambda: is_minimised(window), what="A's window to be minimised")
        second = subprocess.run(self.command_of_a(home, temporary, runtime),
                                capture_output=True, text=True, timeout=60)

        self.assertEqual(second.returncode, 0, second.stderr)
        wait_for(lambda: not is_minimised(window), what="A's running copy to come forward")
        self.assertIsNone(first.poll(), self.text_of(log_path))


if __name__ == "__main__":
    BINARY = binary_from_argv(sys.argv)
    unittest.main(verbosity=2)
