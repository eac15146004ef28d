#!/usr/bin/python3
"""A production-line client of the universal-command, link-state, QSV and
display-line methods.

Usage: script_client.py univ PORT   universal commands and link state against
                                    the programmer on 127.0.0.1:PORT
       script_client.py qsv PORT    a QSV script checked, run, followed and
                                    broken, and both display lines
Each step prints one line: NAME RESULT [VALUES...] as JSON.
"""
import sys
import time

import dbus

from bus_client import call, create, say, LONG_CALL


def poll(remote, name, args, done, tries=600):
    """Calls name until done(answer) holds; prints the last answer."""
    answer = None
    for _ in range(tries):
        answer = getattr(remote, name)(*args, timeout=LONG_CALL)
        if done(answer):
            break
        time.sleep(0.05)
    values = [bool(answer[0])] + [str(v) for v in answer[1:]]
    say(name, *values)
    return values


def univ(remote):
    call(remote, "univ_cmd", "JOB.UCM", "OUT.TXT")
    call(remote, "status", "")
    call(remote, "univ_cmd2", "JOB.UCM", "R.TXT", "p", "q")
    poll(remote, "univ_cmd2_status", ("", "", ""), lambda a: bool(a[0]))
    call(remote, "START_univ_cmd", "JOB.UCM", "S.TXT")
    poll(remote, "END_status", ("",), lambda a: bool(a[0]))
    call(remote, "univ_cmd", "NONE.UCM", "X.TXT")
    call(remote, "status", "")
    call(remote, "get_ver", 0, 0, 0)
    call(remote, "com_check2")
    call(remote, "power_check")
    call(remote, "comm_break", "")
    call(remote, "ether_close")
    call(remote, "com_check2")
    call(remote, "status", "")


def qsv(remote):
    call(remote, "led_disp1", "LINE ONE  16 CHR")
    call(remote, "led_disp2", "short")
    call(remote, "status", "")
    call(remote, "qsv_check", ":\\Q\\RUN.QSV", "7")
    call(remote, "qsv_exec", ":\\Q\\NOTE.TXT", "1")
    call(remote, "status", "")
    call(remote, "qsv_exec", ":\\Q\\RUN.QSV", "1")
    poll(remote, "qsv_status", ("",), lambda a: not a[0] or str(a[1]) == "[C]")
    call(remote, "qsv_exec", ":\\Q\\RUN.QSV", "2")
    time.sleep(0.3)
    call(remote, "qsv_break")
    call(remote, "status", "")


def main():
    bus = dbus.SessionBus()
    what, port = sys.argv[1], int(sys.argv[2])
    obj, remote = create(bus)
    call(remote, "com_check", "E", port, "127.0.0.1")
    if what == "univ":
        univ(remote)
    elif what == "qsv":
        qsv(remote)
    else:
        sys.exit("unknown family " + what)
    obj.Release(dbus_interface="org.vantor.Remote.Object")
    say("released")


if __name__ == "__main__":
    main()
