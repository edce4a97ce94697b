"""A notification service of the test's own on the session bus it is started in (the test's
private bus of with_desktop.sh): it takes the name org.freedesktop.Notifications, answers as
the freedesktop.org notification service does, and appends each notification it receives to a
file, one JSON object a line. Once the name is its own it writes "ready" to standard output.

usage: notification_server.py RECORD_FILE"""

import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities">
      <arg type="as" direction="out"/>
    </method>
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="CloseNotification">
      <arg type="u" name="id" direction="in"/>
    </method>
    <method name="GetServerInformation">
      <arg type="s" name="name" direction="out"/>
      <arg type="s" name="vendor" direction="out"/>
      <arg type="s" name="version" direction="out"/>
      <arg type="s" name="spec_version" direction="out"/>
    </method>
  </interface>
</node>
"""


class Recorder:
    def __init__(self, path):
        self.path = path
        self.last_id = 0

    def call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            (app_name, replaces_id, app_icon, summary, body, actions, hints,
             expire_timeout) = parameters.unpack()
            self.last_id += 1
            record = {"app_name": app_name, "replaces_id": replaces_id, "app_icon": app_icon,
                      "summary": summary, "body": body, "actions": actions,
                      "hints": hints, "expire_timeout": expire_timeout}
            with open(self.path, "a", encoding="utf-8") as out:
                out.write(json.dumps(record, ensure_ascii=False) + "\n")
            invocation.return_value(GLib.Variant("(u)", (self.last_id,)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body"],)))
        elif method == "CloseNotification":
            invocation.return_value(None)
        elif method == "GetServerInformation":
            invocation.return_value(
                GLib.Variant("(ssss)", ("recording-test-server", "Quelbin tests", "1", "1.2")))
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def main():
    recorder = Recorder(sys.argv[1])
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    bus.register_object("/org/freedesktop/Notifications", node.interfaces[0], recorder.call,
                        None, None)

    def acquired(*_):
        print("ready", flush=True)

    def lost(*_):
        print("the name org.freedesktop.Notifications is taken", file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(bus, "org.freedesktop.Notifications",
                                   Gio.BusNameOwnerFlags.DO_NOT_QUEUE, acquired, lost)
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
