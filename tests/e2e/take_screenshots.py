"""Takes the README's pictures of the real program with the desktop's own notifications: a
reminder at start and the alarm, each beside the notification that the notification service
draws, in the light and in the dark palette. Not a test (its name keeps it out of the test
run): scripts/take-screenshots.sh runs it on a virtual desktop of its own.

    take_screenshots.py PATH_TO_QUELBIN FOLDER

The program runs in a home of its own with a birthday today, on the same file clock as the
notification tests: the script moves it a few seconds before the alarm once the program is
ready, however long the start took, and holds it still while it takes a picture. GNOME's
notification-daemon owns the notification service on the private session bus; its popups
follow the GTK theme, Adwaita or its dark variant."""

import contextlib
import datetime
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

from gi.repository import GLib

from quelbin_e2e import LIBFAKETIME, QuelbinProcess, make_home, pyatspi, wait_for
from test_desktop_notifications import FileClock, at, prepare_home
from test_italian_and_dark_desktop import use_dark_scheme

HERE = os.path.dirname(os.path.abspath(__file__))
ICONS = os.path.join(HERE, "..", "..", "data", "icons")
NOTIFICATION_DAEMON = "/usr/lib/notification-daemon/notification-daemon"
# The desktop behind the windows: a plain colour, which the cropping cuts away.
BACKGROUND = "#56697a"
# The margin of desktop left around what the picture shows, in pixels.
MARGIN = 16
REMINDER = "Oggi ricordati il Compleanno di Maria"
ALARM = "E' Ora !!!"
# Generous: the machine may be busy, and every wait ends as soon as its condition holds.
WAIT = 60


def run(*command, **options):
    return subprocess.run(command, check=True, **options)


def paint_desktop_background():
    """A plain background for the whole screen (Xvfb's own is a fine weave, which neither
    crops nor compresses well)."""
    width, height = run("xdpyinfo", capture_output=True, text=True).stdout.split(
        "dimensions:")[1].split()[0].split("x")
    with tempfile.TemporaryDirectory() as folder:
        plain = os.path.join(folder, "background.png")
        run("convert", "-size", f"{width}x{height}", f"xc:{BACKGROUND}", plain)
        # display sets the root window's background and ends at once, with status 1 even
        # then: the corner's colour tells.
        subprocess.run(["display", "-window", "root", plain])
    corner = run("import", "-window", "root", "-crop", "1x1+0+0", "-depth", "8", "txt:-",
                 capture_output=True, text=True).stdout
    if BACKGROUND.upper() not in corner.upper():
        raise AssertionError(f"the desktop's background is not {BACKGROUND}: {corner}")


def icon_folder(parent):
    """A data folder whose hicolor theme holds the program's icon, which the notifications
    name ("quelbin") as an installed program's do."""
    apps = os.path.join(parent, "icons", "hicolor", "48x48", "apps")
    os.makedirs(apps)
    shutil.copyfile(os.path.join(ICONS, "quelbin-48.png"), os.path.join(apps, "quelbin.png"))
    return parent


def name_has_owner(name):
    answer = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
        capture_output=True, text=True)
    return answer.returncode == 0 and "boolean true" in answer.stdout


class NotificationDaemon:
    """GNOME's notification-daemon on the session bus, drawing its popups on the display.

    Its clock runs at a twentieth of the real speed: it closes a normal popup after a few
    seconds, which a loaded machine can take before the program's box is drawn beside it."""

    def __init__(self, data_folder, dark):
        env = dict(os.environ, LD_PRELOAD=LIBFAKETIME, FAKETIME="+0 x0.05")
        env["XDG_DATA_DIRS"] = ":".join(
            [data_folder, env.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"])
        if dark:
            env["GTK_THEME"] = "Adwaita:dark"
        self.process = subprocess.Popen([NOTIFICATION_DAEMON], env=env)
        try:
            wait_for(lambda: self.process.poll() is None
                     and name_has_owner("org.freedesktop.Notifications"),
                     timeout=WAIT, what="notification-daemon on the session bus")
        except BaseException:
            self.stop()
            raise

    def popups(self):
        """The X windows of the popups on screen."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname",
                                "^notification-daemon$"], capture_output=True, text=True)
        return found.stdout.split()

    def stop(self):
        """Ends the daemon, and with it its popups; the name is free for the next one."""
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=30)
        wait_for(lambda: not name_has_owner("org.freedesktop.Notifications"), timeout=WAIT,
                 what="notification-daemon to leave the session bus")

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.stop()


class StillClock(FileClock):
    """The program's file clock, which can also stand still: the time the program shows stays
    the same between two pictures, so that a settled screen can be told from one being
    drawn. Its timers keep running on the real monotonic clock."""

    def show(self, moment):
        super().show(moment)
        self.offset = moment.timestamp() - time.time()

    def stop_at(self, moment):
        self._write(moment.strftime("%Y-%m-%d %H:%M:%S"))

    def stand_still(self):
        """Stops the running clock at its next whole second, never going back."""
        self.stop_at(datetime.datetime.fromtimestamp(math.ceil(time.time() + self.offset)))

    def _write(self, text):
        temporary = self.path + ".new"
        with open(temporary, "w", encoding="ascii") as clock:
            clock.write(text + "\n")
        os.replace(temporary, self.path)


def alert_now(quelbin, text):
    """The message box on screen whose text is text, with or without the padding of its name
    column; None when there is none, and False when the search met a window closing under it
    and tells nothing."""
    try:
        for alert in pyatspi.findAllDescendants(
                quelbin.app, lambda a: a is not None and a.getRoleName() == "alert"):
            if pyatspi.findDescendant(
                    alert, lambda a: a is not None and (a.name or "").rstrip() == text):
                return alert
    except (TypeError, GLib.GError):
        return False
    return None


def wait_for_alert(quelbin, text):
    return wait_for(lambda: alert_now(quelbin, text), timeout=WAIT,
                    what=f"a message box saying {text!r}")


def press_ok(quelbin, alert, text):
    quelbin.press(quelbin.find_in(alert, "OK", "push button"))
    wait_for(lambda: alert_now(quelbin, text) is None, timeout=WAIT, what=f"{text!r} to close")


def settled_screen():
    """The whole screen, once two pictures in a row are the same: every window drawn."""
    previous = [None]

    def still():
        screen = run("import", "-window", "root", "ppm:-", capture_output=True).stdout
        same = screen == previous[0]
        previous[0] = screen
        return screen if same else None
    return wait_for(still, timeout=WAIT, interval=0.3, what="the screen to settle")


def save_cropped(screen, path):
    """Saves the screen without the plain desktop around the windows, less a margin."""
    run("convert", "ppm:-", "-bordercolor", BACKGROUND, "-border", "1", "-fuzz", "1%", "-trim",
        "+repage", "-bordercolor", BACKGROUND, "-border", str(MARGIN), "-strip",
        "png:" + path, input=screen)
    print(f"{path}: {os.path.getsize(path)} bytes", flush=True)


def shot_with_box_and_popup(quelbin, text, daemon, path):
    """The screen once the program's box saying text and the notification's popup are both
    drawn; gives the box."""
    alert = wait_for_alert(quelbin, text)
    wait_for(daemon.popups, timeout=WAIT, what="the notification on screen")
    screen = settled_screen()
    if not daemon.popups():
        raise AssertionError(f"the notification closed before {path} was taken")
    save_cropped(screen, path)
    return alert


def take(binary, folder, palette):
    dark = palette == "dark"
    suffix = "-dark" if dark else ""
    with contextlib.ExitStack() as cleanup:
        home = make_home()
        cleanup.callback(shutil.rmtree, home, ignore_errors=True)
        desktop_data = icon_folder(os.path.join(home, "desktop-data"))
        data = prepare_home(home, [("Maria", datetime.date(1980, 12, 30), "Compleanno")])
        # Half a minute into the minute that the alarm field starts with, as in the tests.
        clock = StillClock(home, at(7, 10, 30))
        clock.stop_at(at(7, 10, 30))
        env = dict(clock.env(), ALSA_CONFIG_PATH=os.path.join(home, "asound.conf"))
        if dark:
            use_dark_scheme(home)
            env["QT_QPA_PLATFORMTHEME"] = "qt6ct"

        with NotificationDaemon(desktop_data, dark) as daemon:
            quelbin = QuelbinProcess(binary, home=home, cwd=data, extra_env=env)
            cleanup.callback(quelbin.close)
            alert = shot_with_box_and_popup(quelbin, REMINDER, daemon,
                                            os.path.join(folder, f"reminder{suffix}.png"))
        # The reminder's popup went with its daemon: the alarm's picture shows the alarm's
        # alone.
        press_ok(quelbin, alert, REMINDER)

        with NotificationDaemon(desktop_data, dark) as daemon:
            field = quelbin.find("Orario Quelbin", "text")
            quelbin.set_text(field, "07.30")
            wait_for(lambda: quelbin.text_of(field) == "07.30", what="the alarm at 07.30")
            clock.show(at(7, 29, 57))
            wait_for_alert(quelbin, ALARM)
            clock.stand_still()
            alert = shot_with_box_and_popup(quelbin, ALARM, daemon,
                                            os.path.join(folder, f"alarm{suffix}.png"))
            press_ok(quelbin, alert, ALARM)


def main(argv):
    if len(argv) != 3:
        raise SystemExit("usage: take_screenshots.py PATH_TO_QUELBIN FOLDER")
    binary, folder = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    os.makedirs(folder, exist_ok=True)
    # The light pictures show Qt's own palette, whatever the caller's desktop uses.
    os.environ.pop("QT_QPA_PLATFORMTHEME", None)
    paint_desktop_background()
    for palette in ("light", "dark"):
        take(binary, folder, palette)


if __name__ == "__main__":
    main(sys.argv)
