#!/usr/bin/env python3
"""The user's catalogue is never lost, end to end: Kivo.ini held open by
another program (a probe.exe child that shares nothing) is no empty catalogue
for Load, nor for the custom order dialog opened after it; a save while it is
held is told in a message box and kept in the dialog; the backup is made at
the first write of a run and never replaced by a file of zeros, which asks
first whether to bring the backup back; a file cut to a few of its items
asks the same, naming each backup, and brings back the one chosen."""

import itertools
import os
import sys
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (DIALOG_CLASS, IDS, WM_CLOSE, WM_COMMAND, HarnessError, choose, look_at,
                     open_command_menu, open_launcher_menu, read_key, read_record, run_tests, wait_until, windows_path,
                     write_settings)

_SERIAL = itertools.count(1)
IDOK = 1
IDNO = 7
MANAGE_TITLE = "管理"
LAYOUT_TITLE = "菜单"
ORDER_TITLE = "自定义顺序"


class Holder:
    """Kivo.ini of folder held open without sharing by a child process until released."""

    def __init__(self, desk, folder):
        self.desk = desk
        self.event = f"kivo-e2e-hold-{os.getpid()}-{next(_SERIAL)}"
        self.out = Path(folder) / f"{self.event}.txt"
        self.proc = desk.wine([str(desk.bin / "probe.exe"), "hold", windows_path(Path(folder) / "Kivo.ini"),
                               self.event], stdout=open(self.out, "wb"))
        wait_until(lambda: self.out.read_bytes().startswith(b"held") or self.proc.poll() is not None,
                   30, "the file to be held")
        if not self.out.read_bytes().startswith(b"held"):
            raise HarnessError("probe could not hold Kivo.ini")

    def release(self):
        if self.proc.poll() is None:
            self.desk.probe("signal", self.event)
            self.proc.wait(30)


def recorder(desk, folder, name):
    """A recorder copy; returns (its Windows path, the record it writes)."""
    return desk.place_recorder(folder, f"rec-{next(_SERIAL)}.exe")


def unreadable_notice(desk, folder):
    path = windows_path(Path(folder) / "Kivo.ini")
    return wait_until(lambda: [b for b in desk.balloons() if "无法读取" in b and path in b],
                      what="the notice that Kivo.ini could not be read")


# --- tests ---------------------------------------------------------------------

def test_load_of_a_held_file_keeps_the_menus_and_says_so(desk):
    folder = desk.fixture()
    old_cmd, old_record = recorder(desk, folder, "旧")
    new_cmd, new_record = recorder(desk, folder, "新")
    write_settings(folder, f"[Kivo]\nmenu=0\n[旧项目]\ncmd={old_cmd}\n")
    kivo = desk.start_kivo(folder)

    holder = Holder(desk, folder)
    kivo.command(IDS["IDM_LOAD"])
    unreadable_notice(desk, folder)
    look_at(desk, "held-load-notice")
    choose(desk, open_launcher_menu(desk, kivo), "Down", "Return")
    read_record(old_record)
    holder.release()

    old_record.unlink()
    write_settings(folder, f"[Kivo]\nmenu=0\n[新项目]\ncmd={new_cmd}\n")
    kivo.command(IDS["IDM_LOAD"])
    kivo.handled_posted()
    choose(desk, open_launcher_menu(desk, kivo), "Down", "Return")
    read_record(new_record)
    assert not old_record.exists(), "the item of the held-over catalogue started"


def test_order_dialog_closed_unchanged_after_a_held_start_writes_nothing(desk):
    folder = desk.fixture()
    settings = "[Kivo]\nmenu=03\ncustom=工具\n[甲]\ncmd=notepad.exe\ntag=工具\ncustom=1\n[乙]\ncmd=write.exe\n"
    write_settings(folder, settings)
    before = (Path(folder) / "Kivo.ini").read_bytes()
    holder = Holder(desk, folder)
    kivo = desk.start_kivo(folder)
    unreadable_notice(desk, folder)
    holder.release()

    kivo.command(IDS["IDM_ORDER"])
    dialog = desk.find_window(title=ORDER_TITLE, cls=DIALOG_CLASS, pid=kivo.pid)
    desk.post(dialog.hwnd, WM_CLOSE)
    wait_until(lambda: not desk.exists(dialog.hwnd), what="the order dialog to close")
    kivo.handled_posted()
    assert (Path(folder) / "Kivo.ini").read_bytes() == before
    assert read_key(folder, "Kivo", "custom") == "工具"


def test_manager_save_while_held_is_told_and_kept_then_saves(desk):
    folder = desk.fixture()
    cmd, _ = recorder(desk, folder, "录音机")
    write_settings(folder, f"[Kivo]\nmenu=0\n[录音机]\ncmd={cmd}\nline=old\n")
    kivo = desk.start_kivo(folder)
    choose(desk, open_command_menu(desk, kivo), "n")    # 管理(&N)...
    dialog = desk.find_window(title=MANAGE_TITLE, cls=DIALOG_CLASS, pid=kivo.pid)
    items = desk.control(dialog.hwnd, "IDC_ITEMS")
    desk.click(items.x + 25, items.y + 3 + 8)
    line = desk.control(dialog.hwnd, "IDC_LINE").hwnd
    wait_until(lambda: desk.text(line) == "old", what="the item loaded into the form")
    desk.set_text(dialog.hwnd, "IDC_LINE", "新 参数")

    holder = Holder(desk, folder)
    desk.click_button(dialog.hwnd, "IDC_SAVE")
    box = desk.find_window(title="Kivo", cls=DIALOG_CLASS, pid=kivo.pid)
    path = windows_path(Path(folder) / "Kivo.ini")
    assert any(path in l for l in desk.probe("children", hex(box.hwnd))), "the box does not name the file"
    look_at(desk, "held-save-box", box)
    desk.post(box.hwnd, WM_COMMAND, IDOK)
    wait_until(lambda: not desk.exists(box.hwnd), what="the message box to close")
    assert desk.text(line) == "新 参数", "the edit was lost"
    holder.release()
    assert read_key(folder, "录音机", "line") == "old"

    desk.click_button(dialog.hwnd, "IDC_SAVE")
    wait_until(lambda: read_key(folder, "录音机", "line") == "新 参数", what="the saved parameters")
    desk.post(dialog.hwnd, WM_CLOSE)
    wait_until(lambda: not desk.exists(dialog.hwnd), what="the item manager to close")


def test_backup_is_the_file_before_the_first_write_of_the_run(desk):
    folder = desk.fixture()
    cmd, record = recorder(desk, folder, "甲")
    write_settings(folder, f"[Kivo]\nmenu=0\n[甲]\ncmd={cmd}\ntime=5\n")
    original = (Path(folder) / "Kivo.ini").read_bytes()
    backup = Path(folder) / "Kivo.ini.bak"
    kivo = desk.start_kivo(folder)
    assert not backup.exists(), "a backup before any write"
    for time in ("6", "7"):
        choose(desk, open_launcher_menu(desk, kivo), "Down", "Return")
        read_record(record)
        record.unlink()
        wait_until(lambda: read_key(folder, "甲", "time") == time, what=f'"time" {time}')
        assert backup.read_bytes() == original


def test_a_file_of_zeros_never_replaces_a_good_backup(desk):
    good = "[Kivo]\nmenu=0\n[甲]\ncmd=notepad.exe\n".encode("gbk")
    folder = desk.fixture({"Kivo.ini.bak": good})
    zeros = bytes(4096)
    (Path(folder) / "Kivo.ini").write_bytes(zeros)
    kivo = desk.start_kivo(folder)
    # Asked whether to bring the backup back; 否 leaves everything as it is.
    box = desk.find_window(title="Kivo", cls=DIALOG_CLASS, pid=kivo.pid)
    backup = windows_path(Path(folder) / "Kivo.ini.bak")
    assert any(backup in l and "1 个项目" in l for l in desk.probe("children", hex(box.hwnd))), \
        "the question does not name the backup and its items"
    desk.post(box.hwnd, WM_COMMAND, IDNO)
    wait_until(lambda: not desk.exists(box.hwnd), what="the restore question to close")
    assert (Path(folder) / "Kivo.ini").read_bytes() == zeros
    unreadable_notice(desk, folder)
    choose(desk, open_command_menu(desk, kivo), "m")    # 菜单(&M)...
    editor = desk.find_window(title=LAYOUT_TITLE, cls=DIALOG_CLASS, pid=kivo.pid)
    desk.click_button(editor.hwnd, "IDC_ADD_0")
    desk.click_button(editor.hwnd, "IDC_SAVE")
    wait_until(lambda: (Path(folder) / "Kivo.ini").read_bytes() != zeros, what="the layout written")
    assert (Path(folder) / "Kivo.ini.bak").read_bytes() == good
    desk.post(editor.hwnd, WM_CLOSE)
    wait_until(lambda: not desk.exists(editor.hwnd), what="the layout editor to close")


def items(count):
    return "[Kivo]\nmenu=0\n" + "".join(f"[项目{n:02}]\ncmd=notepad.exe\n" for n in range(count))


def test_a_file_that_lost_most_of_its_items_asks_naming_each_backup(desk):
    newest, older = items(30).encode("gbk"), items(20).encode("gbk")
    folder = desk.fixture({"Kivo.ini.bak": newest, "Kivo.ini.bak2": older})
    cut = items(30).encode("gbk")[:len(items(6).encode("gbk")) + 5]
    (Path(folder) / "Kivo.ini").write_bytes(cut)
    kivo = desk.start_kivo(folder)
    box = desk.find_window(title="Kivo", cls=DIALOG_CLASS, pid=kivo.pid)
    lines = desk.probe("children", hex(box.hwnd))
    for name, count in (("Kivo.ini.bak", 30), ("Kivo.ini.bak2", 20)):
        path = windows_path(Path(folder) / name)
        assert any(f"{path} 恢复" in l and f"{count} 个项目" in l for l in lines), f"{name} is not named: {lines}"
    look_at(desk, "restore-question", box)
    # The second backup's button: Kivo.ini becomes that backup.
    desk.post(box.hwnd, WM_COMMAND, IDS["IDC_RESTORE_FIRST"] + 1)
    wait_until(lambda: not desk.exists(box.hwnd), what="the restore question to close")
    wait_until(lambda: (Path(folder) / "Kivo.ini").read_bytes() == older, what="the older backup brought back")
    assert (Path(folder) / "Kivo.ini.bak").read_bytes() == newest
    assert (Path(folder) / "Kivo.ini.bak2").read_bytes() == older


if __name__ == "__main__":
    run_tests()
