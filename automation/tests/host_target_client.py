#!/usr/bin/python3
"""A client that reads a programmer's file back into host paths of every kind.

Usage: host_target_client.py PORT DIR NAME...
  PORT: the programmer on 127.0.0.1:PORT; DIR: a host folder the client may
  write in; NAME: paths below DIR/host, each the target of one
  file_fullpath_upload of the file the client first put on the programmer.
Each step prints one line: NAME RESULT [VALUES...] as JSON.
"""
import os
import sys

import dbus

from bus_client import call, create, say


def main():
    port, work, names = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    obj, remote = create(dbus.SessionBus())
    call(remote, "com_check", "E", port, "127.0.0.1")
    call(remote, "folder_create", ":\\E2E\\SUB\\MOD")
    src = os.path.join(work, "Source.bin")
    with open(src, "wb") as f:
        f.write(bytes((i * 7) & 0xFF for i in range(2500)))
    call(remote, "file_fullpath_download", src, ":\\E2E\\SUB\\MOD\\A.BIN")
    for name in names:
        call(remote, "file_fullpath_upload", os.path.join(work, "host", name),
             ":\\E2E\\SUB\\MOD\\A.BIN")
        call(remote, "status", "")
    obj.Release(dbus_interface="org.vantor.Remote.Object")
    say("released")


if __name__ == "__main__":
    main()
