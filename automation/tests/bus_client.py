#!/usr/bin/python3
"""A client of the automation server, as a production-line script would be.

Usage: bus_client.py cycle PORT      connect to the programmer on 127.0.0.1:PORT,
                                     run the operations and release
       bus_client.py hold PORT       connect to PORT (which never answers) and
                                     wait in that call
       bus_client.py busy            while another client's operation runs
       bus_client.py files PORT DIR  the file, host-file copy and module families
       bus_client.py transfers PORT DIR
                                     object data down and back, synchronously and
                                     started, and a host file through the file area
Object files are made from random bytes by GNU objcopy, and what comes back is
turned into bytes by objcopy again; DIR is a host folder the client may write in.
Each step prints one line: NAME RESULT [VALUES...] as JSON.
"""
import json
import os
import random
import subprocess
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


def object_file(folder, name, data, fmt, address=0):
    """Writes data as an object file of format "ihex" or "srec" at address."""
    raw = os.path.join(folder, name + ".raw")
    with open(raw, "wb") as f:
        f.write(data)
    target = os.path.join(folder, name)
    subprocess.run(["objcopy", "-I", "binary", "-O", fmt, "--change-addresses", hex(address),
                    raw, target], check=True)
    os.remove(raw)
    return target


def object_bytes(path):
    """The bytes an object file describes from its lowest address on; None when
    objcopy does not take it as Intel HEX or S-records."""
    with open(path, "rb") as f:
        first = f.read(1)
    fmt = "ihex" if first == b":" else "srec" if first == b"S" else None
    if fmt is None:
        return None
    out = path + ".bin"
    if subprocess.run(["objcopy", "-I", fmt, "-O", "binary", path, out]).returncode != 0:
        return None
    with open(out, "rb") as f:
        data = f.read()
    os.remove(out)
    return data


def wait_end(remote):
    # A started run ends on the programmer's answer; a client polls for it.
    for _ in range(600):
        done, data = remote.END_status("", timeout=LONG_CALL)
        if done:
            say("END_status", True, str(data))
            return
        time.sleep(0.05)
    say("END_status", False, "never ended")


def transfers(remote, folder):
    rng = random.Random(20261215)
    first = bytes(rng.randrange(256) for _ in range(700))
    second = bytes(rng.randrange(256) for _ in range(500))
    second_at = 0x800
    # Object data into the buffer, and the buffer's dump back into a file.
    call(remote, "file_download", object_file(folder, "FIRST.HEX", first, "ihex"))
    back = os.path.join(folder, "BACK1.HEX")
    call(remote, "file_upload", back)
    image = object_bytes(back) or b""
    say("first in the buffer", image[:len(first)] == first)
    call(remote, "START_file_download",
         object_file(folder, "SECOND.MOT", second, "srec", second_at))
    wait_end(remote)
    back = os.path.join(folder, "BACK2.HEX")
    call(remote, "file_upload", back)
    image = object_bytes(back) or b""
    say("second in the buffer", image[second_at:second_at + len(second)] == second)
    say("first kept", image[:len(first)] == first)
    call(remote, "file_download", "")
    call(remote, "status", "")
    # An object file stored as it is in the programmer's file area.
    stored = object_file(folder, "Stored.mot", first + second, "srec", 0x10000)
    call(remote, "dosfile_download", stored)
    os.makedirs(os.path.join(folder, "back"), exist_ok=True)
    copy = os.path.join(folder, "back", "STORED.MOT")
    call(remote, "dosfile_upload", copy)
    with open(stored, "rb") as a, open(copy, "rb") as b:
        say("stored file same", a.read() == b.read())
    say("stored bytes", object_bytes(copy) == first + second)
    started = object_file(folder, "Started.hex", second + first, "ihex", 0x200)
    call(remote, "START_dosfile_download", started)
    wait_end(remote)
    copy = os.path.join(folder, "back", "STARTED.HEX")
    call(remote, "dosfile_upload", copy)
    say("started bytes", object_bytes(copy) == second + first)
    # The parameter table out to a file, back in, and out again unchanged.
    table = os.path.join(folder, "TABLE.PRM")
    call(remote, "parameter_upload", table)
    call(remote, "parameter_download", table)
    again = os.path.join(folder, "AGAIN.PRM")
    call(remote, "parameter_upload", again)
    with open(table, "rb") as a, open(again, "rb") as b:
        first_table = a.read()
        say("table kept", len(first_table) > 0 and first_table == b.read())


def main():
    bus = dbus.SessionBus()
    what = sys.argv[1]
    if what == "cycle":
        obj, remote = create(bus)
        call(remote, "com_check", "E", int(sys.argv[2]), "127.0.0.1")
        call(remote, "status", "")
        served = obj.Introspect(dbus_interface="org.freedesktop.DBus.Introspectable")
        for name, args in [("block_store", (0x1000, 0x1FFF, 0xA5)), ("request_sum", (0,)),
                           ("program", (0,)), ("START_program", ())]:
            if '<method name="%s">' % name in served:
                call(remote, name, *args)
        if '<method name="END_status">' in served:
            wait_end(remote)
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
        data = bytes(random.Random(7).randrange(256) for _ in range(768))
        source = object_file(folder, "Host.hex", data, "ihex")
        call(remote, "dosfile_download", source)
        call(remote, "file_select", "HOST.HEX")
        call(remote, "dosfile_upload", folder + "/back/HOST.HEX")
        say("round trip", object_bytes(folder + "/back/HOST.HEX") == data)
        call(remote, "file_purge", "host.hex")
        call(remote, "select_module2", "")
        call(remote, "select_status", "")
        call(remote, "select_status", "")
        call(remote, "control_module_format2", 1)
        call(remote, "status", "")
        obj.Release(dbus_interface="org.vantor.Remote.Object")
        say("released")
    elif what == "transfers":
        obj, remote = create(bus)
        call(remote, "com_check", "E", int(sys.argv[2]), "127.0.0.1")
        transfers(remote, sys.argv[3])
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
