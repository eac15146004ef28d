#!/usr/bin/python3
"""A production-line client of the folder-tree, QIM folder, log and settings
methods.

Usage: tree_qim_client.py FAMILY PORT DIR [LINK]
  FAMILY: folders, qim, logs or settings; PORT: the programmer on
  127.0.0.1:PORT, or with LINK "R" the serial port number the program maps
  to it; DIR: a host folder the client may write in.
Each step prints one line: NAME RESULT [VALUES...] as JSON; lines starting
with "host" report what the client found on the host afterwards.
"""
import os
import sys

import dbus

from bus_client import call, create, say


def read(path):
    """The file's bytes; None when the program wrote none there."""
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def folders(remote, work):
    call(remote, "folder_create", ":\\E2E\\SUB\\MOD")
    call(remote, "folder_copy", ":\\E2E", ":\\E2F")
    call(remote, "folder_info", ":\\E2F\\SUB", "")
    call(remote, "folder_select", ":\\E2F\\SUB\\MOD")
    src = os.path.join(work, "Source.bin")
    data = bytes((i * 7) & 0xFF for i in range(2500))
    with open(src, "wb") as f:
        f.write(data)
    call(remote, "file_fullpath_download", src, ":\\E2F\\SUB\\MOD\\A.BIN")
    back = os.path.join(work, "back.bin")
    call(remote, "file_fullpath_upload", back, ":\\E2F\\SUB\\MOD\\A.BIN")
    say("host same", read(back) == data)
    call(remote, "folder_file_get", ":\\E2F\\SUB\\MOD", "a.*", "")
    call(remote, "file_fullpath_purge", ":\\E2F\\SUB\\MOD\\A.BIN")
    call(remote, "folder_info", ":\\E2F\\SUB\\MOD", "kept")
    call(remote, "folder_delete", ":\\E2E")
    call(remote, "folder_file_get", ":\\", "E2?", "")
    call(remote, "folder_create", ":\\BAD NAME")
    call(remote, "status", "")
    call(remote, "dos_area_get", "")
    call(remote, "program_count", 5)


def qim(remote, work):
    src = os.path.join(work, "Rt.QIM")
    os.makedirs(os.path.join(src, "SYSTEM"))
    with open(os.path.join(src, "A.HEX"), "wb") as f:
        f.write(b":00000001FF\r\n")
    for name in ("BUF.SYS", "CM.SYS", "MOD.SYS"):
        with open(os.path.join(src, "SYSTEM", name), "wb") as f:
            f.write(name.encode())
    call(remote, "QIM_folder_load", src)
    out = os.path.join(work, "out")
    os.makedirs(out)
    call(remote, "QIM_folder_save", "RT.QIM", out)
    saved = os.path.join(out, "RT.QIM")
    same = all(read(os.path.join(src, p)) == read(os.path.join(saved, p))
               for p in ("A.HEX", "SYSTEM/BUF.SYS", "SYSTEM/CM.SYS", "SYSTEM/MOD.SYS"))
    say("host same", same)
    call(remote, "get_currentqim_info", "", "", "", "", "")


def logs(remote, work):
    call(remote, "logfile_upload", "")
    call(remote, "status", "")
    call(remote, "logfile_upload", os.path.join(work, "LOG0001.TXT"))
    say("host files", sorted(os.listdir(work)))
    call(remote, "logfile_purge", "log0001.txt")
    every = os.path.join(work, "every")
    os.makedirs(every)
    call(remote, "logfile_allupload", every)
    say("host files", sorted(os.listdir(every)))
    call(remote, "logfile_allpurge")
    none = os.path.join(work, "none")
    os.makedirs(none)
    call(remote, "logfile_allupload", none)
    say("host files", sorted(os.listdir(none)))


def settings(remote, work):
    call(remote, "set_programmer_time", "2601011530")
    call(remote, "set_programmer_time", "260101153")
    call(remote, "status", "")
    call(remote, "set_log_parameter", 2)
    call(remote, "set_probe_select", 1)
    call(remote, "set_log_parameter", 3)
    call(remote, "status", "")


def main():
    family, port, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    link = sys.argv[4] if len(sys.argv) > 4 else "E"
    steps = {"folders": folders, "qim": qim, "logs": logs, "settings": settings}[family]
    obj, remote = create(dbus.SessionBus())
    call(remote, "com_check", link, port, "127.0.0.1" if link == "E" else "")
    steps(remote, work)
    obj.Release(dbus_interface="org.vantor.Remote.Object")
    say("released")


if __name__ == "__main__":
    main()
