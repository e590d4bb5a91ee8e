#!/usr/bin/env python3
"""The keyboard way in, end to end: Kivo's global keys reach it while a Wine
window has the keyboard; the find window finds an item by its pinyin
initials or its whole pinyin and Enter starts it and counts it; it offers the
Start menu's shortcuts, Insert adds one and Ctrl+Shift+Enter starts it as
administrator; the key again closes the window;
the menu key opens the launcher menu with its first entry selected."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DIALOG_CLASS, look_at, read_key, read_record, run_tests, wait_until, write_settings


def press_global(desk, keys):
    """Gives the Wine desktop window the X focus, then presses keys there: a
    global key reaches Kivo only while a Wine window has the keyboard."""
    found = subprocess.run(["xdotool", "search", "--name", "shell - Wine desktop"], env=desk.env,
                           capture_output=True, text=True, timeout=30).stdout.split()
    assert found, "no Wine desktop window"
    desk.xdotool("windowfocus", "--sync", found[0])
    desk.xdotool("key", keys)


def find_window(desk, kivo):
    """The visible find window: Kivo's one dialog without a caption."""
    return desk.find_window(title="", cls=DIALOG_CLASS, pid=kivo.pid)


def type_and_start(desk, kivo, typed, picture, empty_picture=None):
    """Opens the find window with the default key, types there until one row
    is left, takes a picture (and one of the empty window before typing) and
    starts the row with Return; gives the window."""
    press_global(desk, "ctrl+alt+k")
    window = find_window(desk, kivo)
    if empty_picture:
        look_at(desk, empty_picture, window, margin=20)
    desk.focus(window.x, window.y, window.w, window.h)
    desk.xdotool("type", typed)
    list_view = desk.control(window.hwnd, "IDC_FIND_LIST")
    wait_until(lambda: desk.send(list_view.hwnd, 0x1004) == 1, what=f"one row for {typed}")   # LVM_GETITEMCOUNT
    look_at(desk, picture, window, margin=20)
    desk.xdotool("key", "Return")
    return window


def items_of_recorders(desk, *items):
    """A fixture whose Kivo.ini holds the layout "00" and one item per (name,
    keys) pair, each starting a recorder of its own; gives the folder and each
    item's record path by name."""
    folder = desk.fixture()
    settings, records = "[Kivo]\nmenu=00\n", {}
    for n, (name, keys) in enumerate(items):
        program, records[name] = desk.place_recorder(folder, f"rec-{n}.exe", "bin")
        settings += f"[{name}]\ncmd={program}\n{keys}"
    write_settings(folder, settings)
    return folder, records


def test_find_window_starts_an_item_by_its_initials(desk):
    # No "hotkey": the default key opens the find window.
    folder, records = items_of_recorders(desk, ("记事本", "time=2\nlast=100\n"), ("计算器", "last=200\n"))
    kivo = desk.start_kivo(folder)
    window = type_and_start(desk, kivo, "jsb", "find-window-jsb", "find-window-empty")

    read_record(records["记事本"])
    wait_until(lambda: read_key(folder, "记事本", "time") == "3", what='"time" 3')
    assert not records["计算器"].exists(), "the other item started"
    wait_until(lambda: not desk.visible(window.hwnd) if desk.exists(window.hwnd) else True,
               what="the find window to close")
    assert kivo.running()


def test_find_window_starts_an_item_by_its_whole_pinyin(desk):
    folder, records = items_of_recorders(desk, ("网易云音乐", "last=300\n"), ("微信", "last=100\n"))
    kivo = desk.start_kivo(folder)
    type_and_start(desk, kivo, "weixin", "find-window-weixin")

    read_record(records["微信"])
    wait_until(lambda: read_key(folder, "微信", "time") == "1", what='"time" 1')
    assert read_key(folder, "微信", "chosen") == "weixin", "the text it was chosen for is not kept"
    assert not records["网易云音乐"].exists(), "the other item started"
    assert kivo.running()


def prefix_path(desk, windows):
    """The Unix path of a Windows path on drive C: of the test prefix."""
    rest = windows.split(":", 1)[1].lstrip("\\").replace("\\", "/")
    return Path(desk.env["WINEPREFIX"]) / "drive_c" / rest


def test_find_window_offers_the_start_menu_and_insert_adds_a_shortcut(desk):
    folder = desk.fixture()
    program, record = desk.place_recorder(folder, "rec-start.exe", "bin")
    programs = desk.probe("programs")[0]
    ours = f"{programs}\\kivo-e2e-{os.getpid()}"
    desk.probe("shortcut", f"{ours}\\测试程序.lnk", program, "-from-start-menu")
    try:
        # A new user's Kivo.ini: no item yet.
        write_settings(folder, "[Kivo]\nmenu=0\n")
        kivo = desk.start_kivo(folder)
        press_global(desk, "ctrl+alt+k")
        window = find_window(desk, kivo)
        list_view = desk.control(window.hwnd, "IDC_FIND_LIST")
        desk.focus(window.x, window.y, window.w, window.h)
        desk.xdotool("type", "csc")
        # The Start menu is read in the background; a reading that comes
        # while the window is open shows in it.
        wait_until(lambda: desk.send(list_view.hwnd, 0x1004) == 1, what="the shortcut in the find window")
        look_at(desk, "find-window-start-menu", window, margin=20)
        desk.xdotool("key", "Insert")
        wait_until(lambda: read_key(folder, "测试程序", "cmd") == program, what="the shortcut saved as an item")
        assert read_key(folder, "测试程序", "line") == "-from-start-menu"
        status = desk.control(window.hwnd, "IDC_FIND_STATUS")
        assert desk.text(status.hwnd) == "已将“测试程序”添加到 Kivo.ini。", desk.text(status.hwnd)
        look_at(desk, "find-window-inserted", window, margin=20)
        # As administrator: the system asks on Windows; Wine starts it at once.
        desk.xdotool("key", "ctrl+shift+Return")
        assert "-from-start-menu" in read_record(record)["line"]
        wait_until(lambda: read_key(folder, "测试程序", "time") == "1", what="the new item counted")
        assert read_key(folder, "测试程序", "chosen") == "csc"
        assert kivo.running()
    finally:
        shutil.rmtree(prefix_path(desk, ours), ignore_errors=True)


def test_the_key_again_closes_the_find_window(desk):
    folder = desk.fixture()
    write_settings(folder, "[Kivo]\nhotkey=Ctrl+Alt+J\n[a]\ncmd=x\n")
    kivo = desk.start_kivo(folder)
    press_global(desk, "ctrl+alt+j")
    window = find_window(desk, kivo)
    desk.focus(window.x, window.y, window.w, window.h)
    desk.xdotool("key", "ctrl+alt+j")
    wait_until(lambda: not desk.exists(window.hwnd) or not desk.visible(window.hwnd),
               what="the find window to close on the second press")
    assert kivo.running()


def test_menu_key_opens_the_launcher_menu_with_its_first_entry_selected(desk):
    folder = desk.fixture()
    first, first_record = desk.place_recorder(folder, "rec-first.exe", "bin")
    second, second_record = desk.place_recorder(folder, "rec-second.exe", "bin")
    write_settings(folder, "[Kivo]\nhotkey=\nmenukey=Ctrl+Alt+M\nmenu=00\n"
                   f"[第一]\ncmd={first}\nlast=300\n"
                   f"[第二]\ncmd={second}\nlast=100\n")
    kivo = desk.start_kivo(folder)
    press_global(desk, "ctrl+alt+m")
    menu = desk.wait_menu()
    look_at(desk, "menu-key", menu, margin=20)
    desk.type_into_menu(menu, "Return")
    desk.wait_no_menu()
    read_record(first_record)
    wait_until(lambda: read_key(folder, "第一", "time") == "1", what='"time" of the first entry')
    assert not second_record.exists(), "the second entry started"
    assert kivo.running()


if __name__ == "__main__":
    run_tests()
