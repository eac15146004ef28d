#!/usr/bin/python3
"""Two connections of one client to the automation server, one object each.

Usage: two_clients.py PORT    connection a connects to the programmer on
                              127.0.0.1:PORT; a and b start runs and collect
                              them in turn, and a releases its object at the end
Each step prints one line: CONNECTION NAME RESULT [VALUES...] as JSON.
"""
import json
import sys
import time

import dbus

BUS_NAME = "org.vantor.Remote"
LONG_CALL = 120  # seconds; an operation keeps its call pending until it ends


def say(*fields):
    print(json.dumps(fields), flush=True)


class Connection:
    def __init__(self, tag, class_name):
        self.tag = tag
        # A private connection: a name of its own on the bus.
        self.bus = dbus.SessionBus(private=True)
        factory = self.bus.get_object(BUS_NAME, "/org/vantor/Remote")
        path = factory.Create(class_name, dbus_interface="org.vantor.Remote")
        self.obj = self.bus.get_object(BUS_NAME, path)
        self.remote = dbus.Interface(self.obj, "org.vantor." + class_name)

    def call(self, name, *args, quiet=False):
        answer = getattr(self.remote, name)(*args, timeout=LONG_CALL)
        answer = list(answer) if isinstance(answer, (tuple, list, dbus.Struct)) else [answer]
        values = [bool(answer[0])] + [int(v) if isinstance(v, dbus.Int32) else str(v)
                                      for v in answer[1:]]
        if not quiet:
            say(self.tag, name, *values)
        return values

    def wait_idle(self):
        # A gated call that changes nothing answers True once no run goes on.
        for _ in range(1200):
            if self.call("display_type", "OFF", quiet=True)[0]:
                say(self.tag, "idle")
                return
            time.sleep(0.05)
        say(self.tag, "still busy")


def main():
    port = int(sys.argv[1])
    a = Connection("a", "remote_class11")
    b = Connection("b", "remote_class9")
    a.call("com_check", "E", port, "127.0.0.1")
    b.call("status", "")
    a.call("block_store", 0, 0xFF, 0xA5)
    a.call("START_program")
    a.wait_idle()
    b.call("END_status", "")
    b.call("status", "")
    a.call("END_status", "")
    a.call("END_status", "")
    # Programmed flash is not blank: this run ends with an error text.
    a.call("START_blank")
    a.wait_idle()
    b.call("status", "")
    b.call("END_status", "")
    b.call("START_copy")
    b.wait_idle()
    b.call("END_status", "")
    a.call("END_status", "")
    a.obj.Release(dbus_interface="org.vantor.Remote.Object")
    say("a", "released")


if __name__ == "__main__":
    main()
