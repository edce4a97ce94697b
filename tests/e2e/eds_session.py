"""The desktop's calendar service, the Evolution data server, on a private D-Bus session of its
own, with the home folder of a test: GNOME Calendar and Evolution see what a client of that
service sees.

The test process keeps its own session bus (the accessibility bus hangs off it), so the
service's client runs as a child process on the private bus: this same file, run as a script,
answers "list" on its standard input with one JSON line on its standard output. The client
stays connected between questions, as a calendar program does, so the service keeps its
calendars open and must notice every change of their files by itself.

Run as a script, it is that client and takes no arguments."""

import json
import os
import select
import shutil
import signal
import subprocess
import sys
import time

SKIP_STATUS = 77
REGISTRY_PROGRAM = "/usr/libexec/evolution-source-registry"
SERVICE_FILE = "/usr/share/dbus-1/services/org.gnome.evolution.dataserver.Sources5.service"
# Under load (two cores, other end-to-end tests beside) the service's first start, which reads
# every source and starts a backend, can take long.
START_SECONDS = 120
ANSWER_SECONDS = 90
# A new client does not wait for a calendar's backend to say it is online (all ones): with a
# local calendar such a wait ran to its end (45 s) when it was tried here.
CONNECT_WAIT_SECONDS = 0xFFFFFFFF


def missing_parts():
    """Why the service cannot run here, or None when everything it needs is installed."""
    if shutil.which("dbus-daemon") is None:
        return "dbus-daemon is not installed (Debian package dbus-daemon)"
    if not os.path.exists(REGISTRY_PROGRAM) or not os.path.exists(SERVICE_FILE):
        return "the Evolution data server is not installed (Debian package evolution-data-server)"
    probe = subprocess.run(
        [sys.executable, "-c",
         "import gi; gi.require_version('EDataServer', '1.2'); gi.require_version('ECal', '2.0');"
         "from gi.repository import EDataServer, ECal"],
        capture_output=True, text=True)
    if probe.returncode != 0:
        return ("the service's GObject bindings are missing (Debian packages "
                "gir1.2-edataserver-1.2, gir1.2-ecal-2.0, python3-gi): "
                + probe.stderr.strip().splitlines()[-1])
    return None


def skip_whole_test_when_missing():
    """Ends the test program with the skip status (ctest shows it as skipped) and the reason
    when the service cannot run here at all."""
    reason = missing_parts()
    if reason:
        print(f"SKIPPED: {reason}", flush=True)
        sys.exit(SKIP_STATUS)


def user_environment(home):
    """The environment of a user whose folders all lie in home."""
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
        # The service's settings in memory: no dconf of the machine's user.
        "GSETTINGS_BACKEND": "memory",
    })
    return env


class EdsSession:
    """A private session bus whose calendar service reads the sources of home's user, and a
    client of it. Everything started here ends with close()."""

    def __init__(self, home):
        self.home = home
        self.log_path = os.path.join(home, "eds-session.log")
        runtime = os.path.join(home, ".runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env = user_environment(home)
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self._log = open(self.log_path, "ab")
        # A process group of its own: the services the bus starts on demand are its children,
        # and close() ends the whole group.
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            env=self.env, stdout=subprocess.PIPE, stderr=self._log, start_new_session=True)
        self.client = None
        try:
            address = self._read_line(self.bus.stdout, START_SECONDS, "the bus's address")
            self.env["DBUS_SESSION_BUS_ADDRESS"] = address.decode().strip()
            self.client = subprocess.Popen(
                [sys.executable, os.path.abspath(__file__)], env=self.env,
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._log)
            ready = json.loads(self._read_line(self.client.stdout, START_SECONDS,
                                               "the calendar service to answer"))
            if "error" in ready:
                raise AssertionError(f"the calendar service did not start: {ready['error']}\n"
                                     + self.log())
        except BaseException:
            self.close()
            raise

    def log(self):
        self._log.flush()
        with open(self.log_path, errors="replace") as log:
            return log.read()

    def _read_line(self, stream, seconds, what):
        deadline = time.monotonic() + seconds
        line = b""
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"timed out waiting for {what}\n" + self.log())
            ready, _, _ = select.select([stream], [], [], left)
            if ready:
                chunk = os.read(stream.fileno(), 1)
                if not chunk:
                    raise AssertionError(f"{what}: the process ended\n" + self.log())
                line += chunk
        return line

    def ask(self, question):
        """One question to the client (a dict, see _client_main); its answer."""
        self.client.stdin.write(json.dumps(question).encode() + b"\n")
        self.client.stdin.flush()
        answer = json.loads(self._read_line(self.client.stdout, ANSWER_SECONDS,
                                            "the calendar service's answer"))
        if "error" in answer:
            raise AssertionError(f"the calendar client failed: {answer['error']}\n" + self.log())
        return answer

    def calendars(self):
        """Every calendar named "Quelbin" that the service shows, each a dict: uid, readonly,
        events (each a dict: uid, summary, dtstart, rrule)."""
        return self.ask({"op": "list"})["calendars"]

    def personal_events(self):
        """The events of the user's own writable calendar ("Personale", system-calendar)."""
        return self.ask({"op": "personal"})["events"]

    def empty_personal_calendar(self):
        self.ask({"op": "empty"})

    def import_into_personal_calendar(self, how, ics):
        """Imports a calendar file's text as a calendar program does: "create" as GNOME
        Calendar (every event created, e_cal_client_create_objects), "receive" as Evolution
        (the calendar received as published, e_cal_client_receive_objects). The service's
        refusal, or None."""
        return self.ask({"op": "import", "how": how, "ics": ics}).get("refused")

    def close(self):
        if self.client is not None:
            # Its standard input ends: it leaves its loop and ends.
            self.client.stdin.close()
            try:
                self.client.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.client.kill()
                self.client.wait()
            self.client.stdout.close()
        group = self.bus.pid
        for sent, seconds in ((signal.SIGTERM, 10), (signal.SIGKILL, 10)):
            try:
                os.killpg(group, sent)
            except ProcessLookupError:
                break
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline:
                try:
                    os.killpg(group, 0)
                except ProcessLookupError:
                    break
                self.bus.poll()
                time.sleep(0.05)
        self.bus.wait()
        self.bus.stdout.close()
        self._log.close()


# ---- The client, run as a child process on the private bus ----

def _client_main():
    import gi
    gi.require_version("EDataServer", "1.2")
    gi.require_version("ECal", "2.0")
    gi.require_version("ICalGLib", "3.0")
    from gi.repository import ECal, EDataServer, GLib, ICalGLib

    def answer(value):
        sys.stdout.write(json.dumps(value) + "\n")
        sys.stdout.flush()

    def properties(text):
        found = {}
        for line in text.replace("\r\n ", "").replace("\n ", "").splitlines():
            name, _, value = line.partition(":")
            found.setdefault(name.split(";")[0], value)
        return found

    def events_of(client):
        _, objects = client.get_object_list_sync("#t", None)
        events = []
        for component in objects:
            fields = properties(component.as_ical_string())
            events.append({"uid": fields.get("UID"), "summary": fields.get("SUMMARY"),
                           "dtstart": fields.get("DTSTART"), "rrule": fields.get("RRULE")})
        return sorted(events, key=lambda e: e["summary"] or "")

    def vevents(calendar):
        found = []
        component = calendar.get_first_component(ICalGLib.ComponentKind.VEVENT_COMPONENT)
        while component is not None:
            found.append(component.clone())
            component = calendar.get_next_component(ICalGLib.ComponentKind.VEVENT_COMPONENT)
        return found

    context = GLib.MainContext.default()
    try:
        registry = EDataServer.SourceRegistry.new_sync(None)
    except GLib.Error as error:
        answer({"error": str(error)})
        return
    answer({"ready": True})
    clients = {}

    def client_of(source):
        uid = source.get_uid()
        if uid not in clients:
            clients[uid] = ECal.Client.connect_sync(source, ECal.ClientSourceType.EVENTS,
                                                    CONNECT_WAIT_SECONDS, None)
        return clients[uid]

    def personal():
        return client_of(registry.ref_source("system-calendar"))

    def quelbin_calendars():
        found = []
        for source in registry.list_sources(EDataServer.SOURCE_EXTENSION_CALENDAR):
            if source.get_display_name() == "Quelbin":
                client = client_of(source)
                found.append({"uid": source.get_uid(), "readonly": client.is_readonly(),
                              "events": events_of(client)})
        return {"calendars": found}

    def import_text(how, ics):
        calendar = ICalGLib.Component.new_from_string(ics)
        try:
            if how == "create":
                personal().create_objects_sync(vevents(calendar), ECal.OperationFlags.NONE,
                                               None)
            else:
                calendar.set_method(ICalGLib.PropertyMethod.PUBLISH)
                personal().receive_objects_sync(calendar, ECal.OperationFlags.NONE, None)
        except GLib.Error as error:
            return {"refused": error.message}
        return {}

    def empty():
        client = personal()
        for event in events_of(client):
            client.remove_object_sync(event["uid"], None, ECal.ObjModType.ALL,
                                      ECal.OperationFlags.NONE, None)
        return {}

    for line in sys.stdin:
        question = json.loads(line)
        # The registry learns of new and removed sources through signals on this context.
        while context.pending():
            context.iteration(False)
        try:
            if question["op"] == "list":
                answer(quelbin_calendars())
            elif question["op"] == "personal":
                answer({"events": events_of(personal())})
            elif question["op"] == "empty":
                answer(empty())
            elif question["op"] == "import":
                answer(import_text(question["how"], question["ics"]))
            else:
                answer({"error": f"unknown question {question!r}"})
        except GLib.Error as error:
            answer({"error": str(error)})


if __name__ == "__main__":
    _client_main()
