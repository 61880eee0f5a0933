#!/usr/bin/python3
"""org.freedesktop.Notifications on the session bus, for the tests.

Usage: notification_stub.py RECORD
Prints "ready" once it owns the name. Every Notify call is appended to
RECORD as one JSON line. When RECORD.invoke holds "ACTION MILLISECONDS",
that long after each Notify it emits ActionInvoked(id, ACTION) and then
NotificationClosed(id, 2). With RECORD.markup present it lists body-markup
among its capabilities.
"""
import json, os, sys
from gi.repository import Gio, GLib

RECORD = sys.argv[1]
PATH, NAME = "/org/freedesktop/Notifications", "org.freedesktop.Notifications"
XML = """<node><interface name="org.freedesktop.Notifications">
<method name="GetCapabilities"><arg type="as" direction="out"/></method>
<method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
 <arg type="s" direction="out"/><arg type="s" direction="out"/></method>
<method name="Notify"><arg type="s"/><arg type="u"/><arg type="s"/><arg type="s"/><arg type="s"/>
 <arg type="as"/><arg type="a{sv}"/><arg type="i"/><arg type="u" direction="out"/></method>
<method name="CloseNotification"><arg type="u"/></method>
<signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
<signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>"""
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
counter = [0]


def emit(signal, signature, values):
    bus.emit_signal(None, PATH, NAME, signal, GLib.Variant(signature, values))


def invoke(nid, action):
    emit("ActionInvoked", "(us)", (nid, action))
    emit("NotificationClosed", "(uu)", (nid, 2))
    return False


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "GetCapabilities":
        caps = ["actions", "body"] + (["body-markup"] if os.path.exists(RECORD + ".markup") else [])
        invocation.return_value(GLib.Variant("(as)", (caps,)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("stub", "tavrin", "1", "1.2")))
    elif method == "Notify":
        counter[0] += 1
        keys = ["app_name", "replaces_id", "app_icon", "summary", "body", "actions", "hints", "expire_timeout"]
        with open(RECORD, "a", encoding="utf-8") as f:
            f.write(json.dumps(dict(zip(keys, params.unpack())), ensure_ascii=False, default=str) + "\n")
        if os.path.exists(RECORD + ".invoke"):
            action, delay = open(RECORD + ".invoke").read().split()
            GLib.timeout_add(int(delay), invoke, counter[0], action)
        invocation.return_value(GLib.Variant("(u)", (counter[0],)))
    else:
        invocation.return_value(None)


bus.register_object(PATH, Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], on_call, None, None)
reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                      GLib.Variant("(su)", (NAME, 4)), None, Gio.DBusCallFlags.NONE, -1, None)
if reply.unpack()[0] != 1:
    sys.exit("name taken")
print("ready", flush=True)
GLib.MainLoop().run()
