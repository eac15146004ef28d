#!/usr/bin/python3
"""A client of the automation server, as a production-line script would be.

Usage: bus_client.py cycle PORT      connect to the programmer on 127.0.0.1:PORT,
                                     run the operations and release
       bus_client.py hold PORT       connect to PORT (which never answers) and
                                     wait in that call
       bus_client.py busy            while another client's operation runs
Each step prints one line: NAME RESULT [VALUES...] as JSON.
"""
import json
import sys
import time

import dbus

BUS_NAME = "org.vantor.Remote"
LONG_CALL = 120  # seconds; an operation keeps its call pending until it ends


def say(*fields):
    print(json.dumps(fields), flush=True)


def create(bus, class_name="remote_class11"):
    factory = bus.get_object(BUS_NAME, "/org/vantor/Remote")
    path = factory.Create(class_name, dbus_interface="org.vantor.Remote")
    pid = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus").GetConnectionUnixProcessID(
        BUS_NAME, dbus_interface="org.freedesktop.DBus")
    say("created", str(path), int(pid))
    obj = bus.get_object(BUS_NAME, path)
    return obj, dbus.Interface(obj, "org.vantor." + class_name)


def call(remote, name, *args):
    answer = getattr(remote, name)(*args, timeout=LONG_CALL)
    # The Boolean result, then the by-reference values.
    answer = list(answer) if isinstance(answer, (tuple, list, dbus.Struct)) else [answer]
    values = [bool(answer[0])] + [int(v) if isinstance(v, dbus.Int32) else str(v)
                                  for v in answer[1:]]
    say(name, *values)
    return values


def main():
    bus = dbus.SessionBus()
    what = sys.argv[1]
    if what == "cycle":
        obj, remote = create(bus)
        call(remote, "com_check", "E", int(sys.argv[2]), "127.0.0.1")
        call(remote, "status", "")
        served = obj.Introspect(dbus_interface="org.freedesktop.DBus.Introspectable")
        for name, args in [("block_store", (0x1000, 0x1FFF, 0x1A5)), ("request_sum", (0,)),
                           ("program", (0,)), ("START_program", ())]:
            if '<method name="%s">' % name in served:
                call(remote, name, *args)
        if '<method name="END_status">' in served:
            # The run ends on the programmer's answer; a client polls for it.
            for _ in range(600):
                done, data = remote.END_status("", timeout=LONG_CALL)
                if done:
                    say("END_status", True, str(data))
                    break
                time.sleep(0.05)
            call(remote, "END_status", "")
            call(remote, "status", "")
        obj.Release(dbus_interface="org.vantor.Remote.Object")
        say("released")
    elif what == "files":
        # The file, host transfer and module families on a module device;
        # the round trip through the programmer's file area checks what the
        # device stored.
        folder = sys.argv[3]
        obj, remote = create(bus)
        call(remote, "com_check", "E", int(sys.argv[2]), "127.0.0.1")
        call(remote, "file_select", "data*")
        call(remote, "file_purge", "*.mot")
        call(remote, "file_load", "")
        call(remote, "status", "")
        source = folder + "/Host.bin"
        with open(source, "wb") as f:
            f.write(bytes(range(256)) * 3)
        call(remote, "dosfile_download", source)
        call(remote, "file_select", "HOST.BIN")
        call(remote, "dosfile_upload", folder + "/back/HOST.BIN")
        with open(folder + "/back/HOST.BIN", "rb") as back:
            say("round trip", back.read() == bytes(range(256)) * 3)
        call(remote, "file_purge", "host.bin")
        call(remote, "select_module2", "")
        call(remote, "select_status", "")
        call(remote, "select_status", "")
        call(remote, "control_module_format2", 1)
        call(remote, "status", "")
        obj.Release(dbus_interface="org.vantor.Remote.Object")
        say("released")
    elif what == "hold":
        obj, remote = create(bus)
        call(remote, "com_check", "E", int(sys.argv[2]), "127.0.0.1")
    elif what == "busy":
        obj, remote = create(bus)
        call(remote, "set_rs232c_parameter", "9600", "8", "1", "NONE")
        call(remote, "status", "")
    else:
        sys.exit("unknown step " + what)


if __name__ == "__main__":
    main()
