"""Starts the real quelbin on the test's X display and finds its widgets through the
accessibility bus, by the names a screen reader speaks."""

import datetime
import fcntl
import os
import pwd
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import warnings

# pyatspi calls deprecated libatspi functions on every query; the warnings say nothing about
# the program under test.
warnings.filterwarnings("ignore", category=DeprecationWarning)

import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

RETURN_KEYSYM = 0xFF0D

# Preloaded directly rather than through the faketime command: the command keeps a semaphore
# in /dev/shm named after its pid, and one left by a killed run makes a later run with the
# same pid fail before the program starts.
LIBFAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


def faked_time(start):
    """The environment that makes a program's clock start at start, in libfaketime's form
    ("@2026-12-30 07:29:40"), and run on from there."""
    return {"LD_PRELOAD": LIBFAKETIME, "FAKETIME": start}


# Generous: the suite runs four end-to-end tests at a time beside a sanitizer build, where a
# start of the program or a window's first showing can take many seconds; a wait ends as soon
# as its condition holds.
DEFAULT_DEADLINE = 40.0


# What pyatspi raises when the accessibility tree changes under a search: a window that closes
# while its children are walked leaves a child that is None (TypeError), or an object that no
# longer exists (GLib.Error).
TREE_CHANGED = (TypeError, GLib.Error)


def wait_for(predicate, timeout=DEFAULT_DEADLINE, interval=0.1, what="condition"):
    """predicate's first true result; a search that the changing tree broke is tried again,
    and its error is given with the timeout."""
    deadline = time.monotonic() + timeout
    broken = None
    while True:
        try:
            result = predicate()
        except TREE_CHANGED as error:
            result, broken = None, error
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}") from broken
        time.sleep(interval)


class QuelbinProcess:
    """One run of the program with a home folder of its own."""

    def __init__(self, binary, home=None, cwd=None, faketime=None, extra_env=None,
                 arguments=(), launcher=()):
        """Starts the program with home as its home folder and cwd (home unless given) as its
        working directory, through launcher (a command that runs the rest of its arguments)
        when given; a home given by the caller is left in place at the end, a fresh one is
        removed."""
        self.owns_home = home is None
        self.home = home or make_home()
        self.cwd = cwd or self.home
        env = dict(os.environ)
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "LANG": "it_IT.UTF-8",
        })
        if faketime:
            env.update(faked_time(faketime))
        env.update(extra_env or {})
        # Kept, so that a test can start another copy as the same user in the same session.
        self.env = env
        command = [*launcher, binary, *arguments]
        self.log_path = os.path.join(self.home, "quelbin.log")
        # A group of its own: a launcher may run the program as its child, and ending the
        # launcher alone would leave the program running on the display into the next test.
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(command, env=env, cwd=self.cwd, stdout=log,
                                            stderr=subprocess.STDOUT, start_new_session=True)
        try:
            self.app = wait_for(self._find_app, what="quelbin on the accessibility bus")
        except BaseException:
            # No caller holds the process yet to end it: one that never showed up (stuck
            # before its window) would outlive the test in a session of its own.
            self.close()
            raise

    def _find_app(self):
        if self.process.poll() is not None:
            with open(self.log_path, errors="replace") as log:
                output = log.read()
            raise AssertionError(f"quelbin ended early with {self.process.returncode}: {output}")
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name == "quelbin":
                return app
        return None

    def find(self, name, role):
        def search():
            return pyatspi.findDescendant(
                self.app, lambda a: a is not None and a.name == name and a.getRoleName() == role)
        return wait_for(search, what=f"{role} named {name!r}")

    def text_of(self, accessible):
        text = accessible.queryText()
        return text.getText(0, text.characterCount)

    def set_text(self, accessible, value):
        accessible.queryEditableText().setTextContents(value)

    def press_return_in(self, accessible):
        accessible.queryComponent().grabFocus()
        asked = time.monotonic()

        def focused():
            nonlocal asked
            if accessible.getState().contains(pyatspi.STATE_FOCUSED):
                return True
            # A field takes the focus only in the active window, and a loaded machine's window
            # manager may not have activated the window when it appeared: ask for it now and
            # then, and for the focus again.
            if time.monotonic() - asked > 3:
                asked = time.monotonic()
                self._ask_to_activate_window_of(accessible)
                accessible.queryComponent().grabFocus()
            return False
        wait_for(focused, what="focus in the field")
        pyatspi.Registry.generateKeyboardEvent(RETURN_KEYSYM, None, pyatspi.KEY_SYM)

    @staticmethod
    def _ask_to_activate_window_of(accessible):
        """Asks the window manager, without waiting, to activate the top-level window that
        holds accessible, found by its title."""
        top = accessible
        while top.parent is not None and top.parent.getRoleName() != "application":
            top = top.parent
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                "^" + re.escape(top.name) + "$"], capture_output=True, text=True)
        for window_id in found.stdout.split()[:1]:
            subprocess.run(["xdotool", "windowactivate", window_id], capture_output=True)

    def showing(self, name, role):
        """The widget on screen with that name and role, or None."""
        return pyatspi.findDescendant(
            self.app, lambda a: a is not None and a.name == name and a.getRoleName() == role
            and a.getState().contains(pyatspi.STATE_SHOWING))

    def find_showing(self, name, role):
        """Like find, among the widgets on screen only."""
        return wait_for(lambda: self.showing(name, role), what=f"{role} named {name!r} on screen")

    def showing_texts(self):
        """The texts of every text widget on screen."""
        return [self.text_of(widget) for widget in pyatspi.findAllDescendants(
            self.app, lambda a: a is not None and a.getRoleName() == "text"
            and a.getState().contains(pyatspi.STATE_SHOWING))]

    def find_in(self, parent, name, role):
        def search():
            return pyatspi.findDescendant(
                parent, lambda a: a is not None and a.name == name and a.getRoleName() == role)
        return wait_for(search, what=f"{role} named {name!r}")

    def alert_saying(self, text, timeout=DEFAULT_DEADLINE):
        """The message box whose text is text."""
        def search():
            for alert in pyatspi.findAllDescendants(
                    self.app, lambda a: a is not None and a.getRoleName() == "alert"):
                if pyatspi.findDescendant(alert, lambda a: a is not None and a.name == text):
                    return alert
            return None
        return wait_for(search, timeout=timeout, what=f"a message box saying {text!r}")

    def press(self, button):
        button.queryAction().doAction(0)

    def press_until_gone(self, button, what):
        """Presses button, and again while it stays on screen: a press that reaches a message
        box before its own event loop runs is lost and the box stays, which a loaded machine
        makes likely."""
        self.press(button)
        pressed = time.monotonic()

        def gone():
            nonlocal pressed
            try:
                state = button.getState()
            except TREE_CHANGED:
                return True
            if state.contains(pyatspi.STATE_DEFUNCT) or not state.contains(pyatspi.STATE_SHOWING):
                return True
            if time.monotonic() - pressed > 3:
                pressed = time.monotonic()
                self.press(button)
            return False
        wait_for(gone, what=what)

    def answer_first_start(self):
        """Goes through what a first start asks: the missing event file is acknowledged and
        the setup dialog confirmed as it stands, with its folder list at the working
        directory. Gives the setup dialog's window id."""
        alert = self.alert_saying("File eventi mancante o errato.")
        self.press_until_gone(self.find_in(alert, "OK", "push button"),
                              "the message box of the missing event file to close")
        setup = window_by_title("^Setup$")
        self.press(self.find_showing("OK", "push button"))
        wait_for(lambda: os.path.exists(os.path.join(self.cwd, "Quelbin.Ric")),
                 what="the event file in the working directory")
        return setup

    def settings_path(self):
        return os.path.join(self.home, ".config", "quelbin", "Quelbin.Ini")

    def close(self):
        group = self.process.pid
        if self._group_alive(group):
            os.killpg(group, signal.SIGTERM)
            deadline = time.monotonic() + 5
            while self._group_alive(group) and time.monotonic() < deadline:
                self.process.poll()
                time.sleep(0.05)
            if self._group_alive(group):
                os.killpg(group, signal.SIGKILL)
        self.process.wait()
        if self.owns_home:
            shutil.rmtree(self.home, ignore_errors=True)

    @staticmethod
    def _group_alive(group):
        try:
            os.killpg(group, 0)
            return True
        except ProcessLookupError:
            return False


def make_home():
    return tempfile.mkdtemp(prefix="quelbin-home-")


def read(path):
    with open(path, "rb") as file:
        return file.read()


def event_file_bytes(events):
    """An event file as the program writes it, of (name, date, type) each, the date a
    datetime.date or (year, month, day)."""
    epoch = datetime.date(1899, 12, 30)

    def text_field(text, width):
        data = text.encode("cp1252")
        assert len(data) <= width, text
        return bytes([len(data)]) + data + bytes(width - len(data))

    def day_value(date):
        day = date if isinstance(date, datetime.date) else datetime.date(*date)
        return struct.pack("<d", float((day - epoch).days))
    # The fixed date of every header, 17 May 1999.
    header = (text_field("Quelbin Team", 20) + text_field("Quelbin 2.37.0", 22)
              + day_value((1999, 5, 17)))
    return header + b"".join(day_value(date) + text_field(name, 30) + text_field(kind, 12)
                             for name, date, kind in events)


def prepare_home(home, events, settings="", data=None):
    """Leaves home as a user's after the first start: its settings file names the data folder
    (data, else "dati" in home), which holds an event file of events; settings are further
    lines of the setup section. Gives the data folder."""
    data = data or os.path.join(home, "dati")
    os.makedirs(data)
    with open(os.path.join(data, "Quelbin.Ric"), "wb") as ric:
        ric.write(event_file_bytes(events))
    config = os.path.join(home, ".config", "quelbin")
    os.makedirs(config)
    with open(os.path.join(config, "Quelbin.Ini"), "w", encoding="utf-8") as ini:
        ini.write("[setup]\npath=%s/\n%s" % (data, settings))
    return data


def start_in_a_home_of_its_own(test, binary):
    """Starts a fresh program past its first start for a unittest case, with a home of its own
    and its data folder "dati" inside it, the working directory. Sets on the case: home, data,
    quelbin, event_file, stored_before (the event file's bytes after the first start) and
    rescue_folder (the default one, in that home)."""
    test.home = make_home()
    test.addCleanup(shutil.rmtree, test.home, ignore_errors=True)
    test.data = os.path.join(test.home, "dati")
    os.mkdir(test.data)
    # Runs before the removal above: a folder without write permission keeps its files.
    test.addCleanup(os.chmod, test.data, 0o755)
    test.quelbin = QuelbinProcess(binary, home=test.home, cwd=test.data)
    test.addCleanup(test.quelbin.close)
    test.quelbin.answer_first_start()
    test.event_file = os.path.join(test.data, "Quelbin.Ric")
    test.stored_before = read(test.event_file)
    test.rescue_folder = os.path.join(test.home, ".local", "state", "quelbin")


def start_with_a_runtime_folder(test, binary):
    """Starts a fresh program past its first start for a unittest case, in a home of its own
    with a runtime folder of its own (XDG_RUNTIME_DIR, as a desktop session has), where it
    listens for a second start. Sets on the case: quelbin and runtime."""
    home = make_home()
    test.addCleanup(shutil.rmtree, home, ignore_errors=True)
    test.runtime = os.path.join(home, "runtime")
    os.mkdir(test.runtime, 0o700)
    test.quelbin = QuelbinProcess(binary, home=home, extra_env={"XDG_RUNTIME_DIR": test.runtime})
    test.addCleanup(test.quelbin.close)
    test.quelbin.answer_first_start()


def type_event_in_the_events_window(quelbin, name, date_text):
    """Opens the events window from the menu and enters a new event (the type the editor
    offers) through Inserisci; returns once the editor has closed."""
    quelbin.press(quelbin.find("Eventi", "menu item"))
    quelbin.press(quelbin.find_showing("Inserisci", "push button"))
    quelbin.set_text(quelbin.find_showing("Nome", "text"), name)
    quelbin.set_text(quelbin.find_showing("Data", "text"), date_text)
    quelbin.press(quelbin.find_showing("OK", "push button"))
    wait_for(lambda: quelbin.showing("Nome", "text") is None, what="the editor to close")


# The main window's title while the clock runs: the time and the alarm field's text.
RUNNING_TITLE = r"^Ora [0-9]{2}\.[0-9]{2}\.[0-9]{2} Qb "


def window_by_title(pattern):
    """The X window id of the visible window whose title matches the regular expression."""
    def search():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                               capture_output=True, text=True)
        ids = found.stdout.split()
        return ids[0] if ids else None
    return wait_for(search, what=f"a window titled {pattern}")


def press_keys_in(window_id, *keys):
    """Brings the window forward and presses the keys there, as the user would. For menu
    items that open a modal box: pressing them over the accessibility bus waits for the box
    to close before it answers."""
    activate_window(window_id)
    subprocess.run(["xdotool", "key", *keys], check=True)


def activate_window(window_id):
    """Asks the window manager to make the window active, again until it is: xdotool gives
    up after a few seconds, which a loaded machine can take."""
    def activated():
        return subprocess.run(["xdotool", "windowactivate", "--sync", window_id],
                              capture_output=True).returncode == 0
    wait_for(activated, what=f"window {window_id} to become active")


def active_window():
    """The X window id of the window that has the focus, as xdotool search gives ids."""
    return subprocess.run(["xdotool", "getactivewindow"], capture_output=True,
                          text=True).stdout.strip()


def set_in_settings(path, key, value):
    with open(path, encoding="utf-8") as settings:
        lines = settings.read().splitlines()
    lines = [line for line in lines if not line.lower().startswith(key.lower() + "=")]
    section = lines.index("[setup]")
    lines.insert(section + 1, f"{key}={value}")
    with open(path, "w", encoding="utf-8") as settings:
        settings.write("\n".join(lines) + "\n")


def window_title(window_id):
    return subprocess.run(["xdotool", "getwindowname", window_id],
                          capture_output=True, text=True, check=True).stdout.strip()


def is_minimised(window_id):
    state = subprocess.run(["xprop", "-id", window_id, "WM_STATE"],
                           capture_output=True, text=True).stdout
    return "Iconic" in state


def screenshot(window_id, name):
    folder = os.environ.get("QUELBIN_SCREENSHOT_DIR")
    if not folder:
        return None
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    subprocess.run(["import", "-frame", "-window", window_id, path], check=True)
    return path


def hhnn(moment):
    return time.strftime("%H.%M", moment)


def binary_from_argv(argv):
    if len(argv) < 2:
        raise SystemExit("usage: test_x.py PATH_TO_QUELBIN")
    return os.path.abspath(argv.pop(1))


# Two ordinary users and a group they share, for the tests of what one user's files and links
# can make the other user's program do. Only root can act as both; such a test runs as root
# and starts each program through as_user().
USER_A = "quelbintest"
USER_B = "quelbinother"
SHARED_GROUP = "quelbinfamily"


def two_ordinary_users(test):
    """Makes sure USER_A and USER_B exist, both in SHARED_GROUP, each with a home of their own;
    skips the test where it does not run as root. Gives (USER_A, USER_B)."""
    if os.geteuid() != 0:
        test.skipTest("only root can act as two users")
    # Tests run side by side: one at a time creates what is missing.
    with open("/run/quelbintest-user.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if subprocess.run(["getent", "group", SHARED_GROUP], capture_output=True).returncode:
            subprocess.run(["groupadd", SHARED_GROUP], check=True)
        for user in (USER_A, USER_B):
            if subprocess.run(["id", "-u", user], capture_output=True).returncode:
                subprocess.run(["useradd", "--create-home", "--shell", "/bin/bash", user],
                               check=True)
            subprocess.run(["usermod", "-a", "-G", SHARED_GROUP, user], check=True)
    return USER_A, USER_B


def as_user(user, argv):
    """argv run as user, the environment kept but for the home, the user's names and a runtime
    folder of root's, as as_ordinary_user.sh does."""
    return ["runuser", "-u", user, "--", "env", "-u", "XDG_RUNTIME_DIR",
            "-u", "QUELBIN_SCREENSHOT_DIR"] + list(argv)


def home_of(user):
    return pwd.getpwnam(user).pw_dir


def copies_running(binary, env):
    """The ids of the processes of binary that run with the settings folder of env (a
    program's environment, as QuelbinProcess.env holds it)."""
    binary = os.path.realpath(binary)
    marker = ("XDG_CONFIG_HOME=" + env["XDG_CONFIG_HOME"]).encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{entry}/exe") != binary:
                continue
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if marker in environ.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            continue  # ended meanwhile
    return found
