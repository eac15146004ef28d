#!/usr/bin/python3
"""Ends the program in the middle of a save.

Usage: program_end_client.py PORT HOST_FILE USER_DIR release|signal
Connection a connects to the programmer on 127.0.0.1:PORT and starts the
save of the device file of HOST_FILE's name into HOST_FILE without waiting
for it; once its receive file stands in USER_DIR it prints "receiving", and
with "release" connection b then releases its object. Each step prints one
line as JSON.
"""
import json
import os
import sys
import time

import dbus
import dbus.lowlevel

BUS_NAME = "org.vantor.Remote"
CLASS = "remote_class11"


def say(*fields):
    print(json.dumps(fields), flush=True)


def create(bus):
    factory = bus.get_object(BUS_NAME, "/org/vantor/Remote")
    return str(factory.Create(CLASS, dbus_interface="org.vantor.Remote"))


def main():
    port, host_file, user_dir, how = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    a = dbus.SessionBus(private=True)
    b = dbus.SessionBus(private=True)
    a_path = create(a)
    b_path = create(b)
    pid = a.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus").GetConnectionUnixProcessID(
        BUS_NAME, dbus_interface="org.freedesktop.DBus")
    say("created", int(pid))
    remote = dbus.Interface(a.get_object(BUS_NAME, a_path), "org.vantor." + CLASS)
    remote.com_check("E", int(port), "127.0.0.1", timeout=60)
    save = dbus.lowlevel.MethodCallMessage(BUS_NAME, a_path, "org.vantor." + CLASS,
                                           "dosfile_upload")
    save.append(host_file, signature="s")
    def receive_files():
        return {n for n in os.listdir(user_dir) if n.startswith("remote") and n.endswith(".tmp")}

    earlier = receive_files()
    a.send_message(save)
    for _ in range(2000):
        if receive_files() - earlier:
            say("receiving")
            break
        time.sleep(0.01)
    else:
        say("no receive file")
        return
    if how == "release":
        try:
            b.get_object(BUS_NAME, b_path).Release(dbus_interface="org.vantor.Remote.Object",
                                                   timeout=30)
        except dbus.DBusException:
            pass  # the program may end before it answers
        say("released")


main()
