#!/usr/bin/env python3
"""The end of the session end to end, as Wine's `wineboot -e` tells the
programs of the desktop at a log-off (WM_QUERYENDSESSION to each top-level
window, then WM_ENDSESSION with the answer): 自定义 open with an item moved
keeps the new order, as Exit does, and Kivo ends; 管理 holding an unsaved
edit refuses the end and asks about it over the dialog, and once answered
the next log-off ends Kivo. Under this Wine a refusal makes wineboot stop
with status 1 and tell the programs the session goes on (WM_ENDSESSION with
FALSE); Kivo keeps running. Nothing is left beside Kivo.ini."""

import os
import sys
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DIALOG_CLASS, choose, look_at, open_command_menu, read_key, run_tests, wait_until, write_settings
from test_editors import ORDER_TITLE, select_last_plain_row
from test_manage import click_row, open_manager

IDYES = 6


def end_session(desk):
    """A log-off of the test desktop: "ended" when every program let it end,
    "refused" when one held it."""
    return desk.probe("end-session", timeout=90)[-1]


def copies_beside(folder):
    return sorted(p.name for p in Path(folder).glob("Kivo.ini.new*"))


def test_a_log_off_keeps_the_custom_order_and_ends_kivo(desk):
    folder = desk.fixture()
    write_settings(folder, "[Kivo]\nmenu=10\n[甲]\ncmd=a.exe\nlast=200\n[乙]\ncmd=b.exe\nlast=100\n")
    kivo = desk.start_kivo(folder)
    choose(desk, open_command_menu(desk, kivo), "c")   # 自定义(&C)...
    dialog = desk.find_window(title=ORDER_TITLE, cls=DIALOG_CLASS, pid=kivo.pid)
    select_last_plain_row(desk, dialog)
    desk.click_button(dialog.hwnd, "IDC_TO_CUSTOM")
    look_at(desk, "order-moved-before-log-off", dialog)

    assert end_session(desk) == "ended"
    assert kivo.wait_exit() == 0
    assert read_key(folder, "乙", "custom") == "1", "the order moved in 自定义 was lost"
    assert read_key(folder, "甲", "custom") is None
    assert copies_beside(folder) == []
    assert not desk.tray_has_icon(kivo)


def test_a_log_off_waits_for_the_answer_about_unsaved_edits_in_the_manager(desk):
    folder = desk.fixture()
    write_settings(folder, "[Kivo]\nmenu=0\n[记事本]\ncmd=notepad.exe\n")
    kivo = desk.start_kivo(folder)
    dialog = open_manager(desk, kivo)
    click_row(desk, dialog, 0)
    cmd = desk.control(dialog.hwnd, "IDC_CMD").hwnd
    wait_until(lambda: desk.text(cmd) == "notepad.exe", what="the item loaded into the form")
    desk.set_text(dialog.hwnd, "IDC_CMD", "wordpad.exe")

    assert end_session(desk) == "refused", "the log-off went on over the unsaved edit"
    assert kivo.running()
    box = desk.find_window(title="Kivo", cls=DIALOG_CLASS, pid=kivo.pid)
    text = desk.text(desk.control(box.hwnd, 0xFFFF).hwnd)
    assert "记事本" in text and "没有保存" in text, text
    look_at(desk, "log-off-question", box, dialog)
    assert read_key(folder, "记事本", "cmd") == "notepad.exe"

    desk.click_button(box.hwnd, IDYES)
    wait_until(lambda: read_key(folder, "记事本", "cmd") == "wordpad.exe", what="the edit saved by 是")
    wait_until(lambda: not desk.exists(dialog.hwnd), what="the item manager to close")
    assert kivo.running()

    assert end_session(desk) == "ended"
    assert kivo.wait_exit() == 0
    assert copies_beside(folder) == []


if __name__ == "__main__":
    run_tests()
