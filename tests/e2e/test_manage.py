#!/usr/bin/env python3
"""The item manager end to end: opened from the tray's command menu, an item
edited and saved, then launched from the launcher menu with the new values;
a file dropped on the parameters field and one on the item list through a
real X drag and drop."""

import ctypes
import ctypes.util
import os
import sys
import time
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (DIALOG_CLASS, WM_CLOSE, HarnessError, choose, look_at, open_command_menu,
                     open_launcher_menu, read_key, read_record, run_tests, wait_until, windows_path,
                     write_settings)

CB_SETCURSEL = 0x014E
CB_GETCURSEL = 0x0147
MANAGE_TITLE = "管理"


# --- X drag and drop --------------------------------------------------------
# Wine's X driver takes XDND drops from X programs and hands them to windows
# with WS_EX_ACCEPTFILES as WM_DROPFILES, which is how a file dragged from a
# Linux file manager reaches Kivo. This is a minimal XDND source.

class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5)]


class _SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ctypes.c_ulong), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]


class _Selection(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", _ClientMessage), ("request", _SelectionRequest),
                ("selection", _Selection), ("pad", ctypes.c_long * 24)]


_SELECTION_NOTIFY, _SELECTION_REQUEST, _CLIENT_MESSAGE = 31, 30, 33


def xdnd_drop(display, target, x, y, path, timeout=15.0):
    """Drags the file at Unix ``path`` onto X window ``target`` and drops it at
    root point (x, y). Returns True when the target reported the drop done."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
        [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_Event)]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise HarnessError(f"cannot open X display {display}")
    atom = lambda name: x11.XInternAtom(dpy, name.encode(), 0)
    source = x11.XCreateSimpleWindow(dpy, x11.XDefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0)
    selection, uri_list = atom("XdndSelection"), atom("text/uri-list")
    x11.XSetSelectionOwner(dpy, selection, source, 0)
    uri = ("file://" + str(Path(path).resolve()) + "\r\n").encode()

    def client(kind, *values):
        event = _Event()
        event.client.type = _CLIENT_MESSAGE
        event.client.window = target
        event.client.message_type = atom(kind)
        event.client.format = 32
        for i, v in enumerate(values):
            event.client.l[i] = v
        x11.XSendEvent(dpy, target, 0, 0, ctypes.byref(event))
        x11.XFlush(dpy)

    client("XdndEnter", source, 5 << 24, uri_list, 0, 0)
    client("XdndPosition", source, 0, (x << 16) | y, 0, atom("XdndActionCopy"))
    dropped = finished = False
    deadline = time.monotonic() + timeout
    try:
        while not finished and time.monotonic() < deadline:
            if not x11.XPending(dpy):
                time.sleep(0.02)
                continue
            event = _Event()
            x11.XNextEvent(dpy, ctypes.byref(event))
            if event.type == _SELECTION_REQUEST:
                req = event.request
                x11.XChangeProperty(dpy, req.requestor, req.property, req.target, 8, 0, uri, len(uri))
                reply = _Event()
                reply.selection.type = _SELECTION_NOTIFY
                reply.selection.requestor = req.requestor
                reply.selection.selection = req.selection
                reply.selection.target = req.target
                reply.selection.property = req.property if req.target == uri_list else 0
                reply.selection.time = req.time
                x11.XSendEvent(dpy, req.requestor, 0, 0, ctypes.byref(reply))
                x11.XFlush(dpy)
            elif event.type == _CLIENT_MESSAGE:
                kind = event.client.message_type
                if kind == atom("XdndStatus") and not dropped:
                    dropped = True
                    client("XdndDrop", source, 0, 0)
                elif kind == atom("XdndFinished"):
                    finished = True
    finally:
        x11.XDestroyWindow(dpy, source)
        x11.XCloseDisplay(dpy)
    return finished


# --- helpers ------------------------------------------------------------------

def open_manager(desk, kivo):
    choose(desk, open_command_menu(desk, kivo), "n")    # 管理(&N)...
    return desk.find_window(title=MANAGE_TITLE, cls=DIALOG_CLASS, pid=kivo.pid)


def click_row(desk, dialog, row):
    """A real click on a row of the item list (rows are 16 icons high plus grid)."""
    items = desk.control(dialog.hwnd, "IDC_ITEMS")
    desk.click(items.x + 25, items.y + 3 + row * 17 + 8)


# --- tests ---------------------------------------------------------------------

def test_edit_save_and_launch_with_new_values(desk):
    folder = desk.fixture()
    cmd, record = desk.place_recorder(folder, "rec.exe")
    write_settings(folder, f"[Kivo]\nmenu=0\n[录音机]\ncmd={cmd}\nline=old\ntag=工具|测试\n")
    kivo = desk.start_kivo(folder)

    dialog = open_manager(desk, kivo)
    look_at(desk, "manager-opened", dialog)
    assert desk.text(desk.control(dialog.hwnd, "IDC_CMD").hwnd) == "", "the form starts empty"

    click_row(desk, dialog, 0)
    cmd_edit = desk.control(dialog.hwnd, "IDC_CMD").hwnd
    wait_until(lambda: desk.text(cmd_edit) == cmd, what="the item loaded into the form")
    assert desk.text(desk.control(dialog.hwnd, "IDC_LINE").hwnd) == "old"
    show = desk.control(dialog.hwnd, "IDC_SHOW").hwnd
    assert desk.send(show, CB_GETCURSEL) == 5
    look_at(desk, "manager-item-loaded", dialog)

    desk.set_text(dialog.hwnd, "IDC_LINE", "新 参数")
    desk.set_text(dialog.hwnd, "IDC_PATH", windows_path(folder))
    desk.send(show, CB_SETCURSEL, 3)                    # Maximize
    desk.click_button(dialog.hwnd, "IDC_SAVE")
    wait_until(lambda: read_key(folder, "录音机", "line") == "新 参数", what="the saved parameters")
    assert read_key(folder, "录音机", "show") == "3"
    assert read_key(folder, "录音机", "tag") == "工具|测试"
    assert read_key(folder, "录音机", "path") == windows_path(folder)
    look_at(desk, "manager-saved", dialog)

    # Enter and Escape leave the dialog open. Keys reach Kivo in the order
    # typed: once the Tab after them has moved the focus, both were handled.
    desk.focus(dialog.x, dialog.y, dialog.w, dialog.h)
    before = desk.focus_of(dialog.hwnd)
    desk.xdotool("key", "Escape", "Return", "Tab")
    wait_until(lambda: desk.focus_of(dialog.hwnd) != before, what="the Tab after Escape and Enter")
    assert desk.exists(dialog.hwnd) and desk.visible(dialog.hwnd), "Enter or Escape closed the item manager"

    # The launcher menu launches the saved record with the new values.
    choose(desk, open_launcher_menu(desk, kivo), "Down", "Return")
    got = read_record(record)
    assert got["line"] == f"{cmd} 新 参数", got["line"]
    assert got["dir"].rstrip("\\") == windows_path(folder).rstrip("\\"), got["dir"]
    assert got["show"] == 3, "show mode"
    wait_until(lambda: read_key(folder, "录音机", "time") == "1", what="the launch counted")

    desk.post(dialog.hwnd, WM_CLOSE)
    wait_until(lambda: not desk.exists(dialog.hwnd), what="the item manager to close")
    assert kivo.running()


def test_file_dropped_on_parameters_field(desk):
    folder = desk.fixture({"Kivo.ini": "[Kivo]\nmenu=0\n[记事本]\ncmd=notepad.exe\n",
                           "拖放.txt": "dropped\n"})
    kivo = desk.start_kivo(folder)
    dialog = open_manager(desk, kivo)
    xid = wait_until(lambda: desk.x_window_at(dialog.x, dialog.y, dialog.w, dialog.h), 10,
                     what="the item manager's X window")
    dropped = Path(folder) / "拖放.txt"

    line = desk.control(dialog.hwnd, "IDC_LINE")
    assert xdnd_drop(desk.display, xid, line.x + line.w // 2, line.y + line.h // 2, dropped), \
        "the drop was not finished"
    wait_until(lambda: desk.text(line.hwnd) == windows_path(dropped), what="the dropped path in 参数")
    look_at(desk, "manager-dropped", dialog)

    # A drop on the item list makes the file an item, saved at once; the form
    # is left as it was.
    items = desk.control(dialog.hwnd, "IDC_ITEMS")
    cmd = desk.control(dialog.hwnd, "IDC_CMD")
    assert xdnd_drop(desk.display, xid, items.x + items.w // 2, items.y + items.h - 10, dropped), \
        "the drop on the list was not finished"
    wait_until(lambda: read_key(folder, "拖放", "cmd") == windows_path(dropped), what="the dropped file saved")
    assert read_key(folder, "记事本", "cmd") == "notepad.exe"
    assert desk.text(cmd.hwnd) == ""
    assert desk.text(line.hwnd) == windows_path(dropped)
    desk.post(dialog.hwnd, WM_CLOSE)
    wait_until(lambda: not desk.exists(dialog.hwnd), what="the item manager to close")


if __name__ == "__main__":
    run_tests()
