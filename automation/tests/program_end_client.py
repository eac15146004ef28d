#!/usr/bin/python3
"""Ends the program in the middle of a client's call.

Usage: program_end_client.py save PORT HOST_FILE USER_DIR release|signal
Connection a connects to the programmer on 127.0.0.1:PORT and starts the
save of the device file of HOST_FILE's name into HOST_FILE without waiting
for it; once its receive file stands in USER_DIR it prints "receiving", and
with "release" connection b then releases its object.

Usage: program_end_client.py erase PORT TRACE
Connection b connects to the programmer on 127.0.0.1:PORT and calls
device_erase; once the programmer's trace TRACE shows the erase command,
connection a releases its object, which ends the program, and the answer b's
call got is printed.

Each step prints one line as JSON.
"""
import json
import os
import sys
import threading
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


def connections():
    a = dbus.SessionBus(private=True)
    b = dbus.SessionBus(private=True)
    a_path = create(a)
    b_path = create(b)
    pid = a.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus").GetConnectionUnixProcessID(
        BUS_NAME, dbus_interface="org.freedesktop.DBus")
    say("created", int(pid))
    return a, a_path, b, b_path


def save(port, host_file, user_dir, how):
    a, a_path, b, b_path = connections()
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


def erase(port, trace):
    a, a_path, b, b_path = connections()
    remote = dbus.Interface(b.get_object(BUS_NAME, b_path), "org.vantor." + CLASS)
    remote.com_check("E", int(port), "127.0.0.1", timeout=60)
    answer = []

    def call():
        try:
            answer.append(["answered", bool(remote.device_erase(timeout=60))])
        except dbus.DBusException as e:
            answer.append([e.get_dbus_name(), e.get_dbus_message()])

    in_flight = threading.Thread(target=call)
    in_flight.start()

    def sent():
        with open(trace) as t:
            return "".join(line.split('H>D "', 1)[1][:-2] for line in t if 'H>D "' in line)

    for _ in range(2000):
        if "VC" in sent():
            break
        time.sleep(0.01)
    else:
        say("no erase command")
        return
    a.get_object(BUS_NAME, a_path).Release(dbus_interface="org.vantor.Remote.Object", timeout=30)
    say("released")
    in_flight.join(60)
    say("device_erase", *(answer[0] if answer else ["no answer yet"]))


if sys.argv[1] == "save":
    save(*sys.argv[2:6])
else:
    erase(*sys.argv[2:4])
