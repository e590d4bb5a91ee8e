#!/usr/bin/env python3
"""The README's getting started on the real Kivo.exe, from an empty folder:
the empty launcher menu says how to fill it; programs dropped on 管理's list
become saved items; 载入, a layout composed in 菜单 with custom and plain
item rows, one item made custom in 自定义, 载入 again; the launcher menu then
launches the custom item first and the others after it, chosen by keyboard."""

import os
import sys
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (DIALOG_CLASS, WM_CLOSE, choose, look_at, open_command_menu, open_launcher_menu,
                     read_key, read_record, run_tests, wait_until, windows_path)
from test_editors import select_last_plain_row
from test_manage import open_manager, xdnd_drop

LVM_GETITEMCOUNT = 0x1004
EMPTY_NOTICE = "启动菜单还是空的"
NAMES = ("alpha", "beta", "gamma")


def close(desk, window, what):
    desk.post(window.hwnd, WM_CLOSE)
    wait_until(lambda: not desk.exists(window.hwnd), what=f"{what} to close")


def test_readme_steps_end_with_the_full_launcher_menu(desk):
    folder = desk.fixture()
    placed = {name: desk.place_recorder(folder, f"{name}.exe") for name in NAMES}
    programs = {name: cmd for name, (cmd, _) in placed.items()}
    records = {name: record for name, (_, record) in placed.items()}
    kivo = desk.start_kivo(folder)

    # Step 1: the menu is empty, and a right click says how to fill it.
    desk.click_tray(kivo, "right")
    wait_until(lambda: any(EMPTY_NOTICE in text for text in desk.balloons()),
               what="the balloon on the empty launcher menu")
    assert not desk.menus(), "an empty launcher menu opened"
    look_at(desk, "start-empty-balloon")

    # Step 2: the programs dropped on 管理's item list are saved items at once.
    dialog = open_manager(desk, kivo)
    xid = wait_until(lambda: desk.x_window_at(dialog.x, dialog.y, dialog.w, dialog.h), 10,
                     what="the item manager's X window")
    items = desk.control(dialog.hwnd, "IDC_ITEMS")
    for name in NAMES:
        assert xdnd_drop(desk.display, xid, items.x + items.w // 2, items.y + items.h // 2,
                         Path(folder) / f"{name}.exe"), f"the drop of {name}.exe was not finished"
        wait_until(lambda: read_key(folder, name, "cmd") == programs[name], what=f"{name} saved")
    wait_until(lambda: desk.send(items.hwnd, LVM_GETITEMCOUNT) == len(NAMES) + 1,
               what="a row for each dropped program")
    look_at(desk, "start-dropped", dialog)
    close(desk, dialog, "the item manager")     # nothing unsaved: no question

    # Step 3: 载入.
    choose(desk, open_command_menu(desk, kivo), "l")

    # Step 4: custom items, two items, a separator, custom tags, all tags.
    choose(desk, open_command_menu(desk, kivo), "m")
    editor = desk.find_window(title="菜单", cls=DIALOG_CLASS, pid=kivo.pid)
    for code in "100734":
        desk.click_button(editor.hwnd, f"IDC_ADD_{code}")
    desk.click_button(editor.hwnd, "IDC_SAVE")
    wait_until(lambda: read_key(folder, "Kivo", "menu") == "100734", what='"menu" 100734 saved')
    look_at(desk, "start-layout", editor)
    close(desk, editor, "the layout editor")

    # Step 6: the last plain item made custom; closing saves it.
    choose(desk, open_command_menu(desk, kivo), "c")
    order = desk.find_window(title="自定义顺序", cls=DIALOG_CLASS, pid=kivo.pid)
    select_last_plain_row(desk, order)
    desk.click_button(order.hwnd, "IDC_TO_CUSTOM")
    look_at(desk, "start-custom", order)
    close(desk, order, "the custom order dialog")
    custom = wait_until(lambda: [n for n in NAMES if read_key(folder, n, "custom") == "1"],
                        what="one item stored as custom")
    assert len(custom) == 1, custom
    custom = custom[0]
    others = [n for n in NAMES if n != custom]

    # Step 6 ends with 载入; step 5's right click now shows the whole menu: the
    # custom item first, then the two others.
    choose(desk, open_command_menu(desk, kivo), "l")
    menu = open_launcher_menu(desk, kivo)
    look_at(desk, "start-full-menu", menu)
    choose(desk, menu, "Down", "Return")
    assert read_record(records[custom])["line"].startswith(programs[custom]), "not the custom item"
    assert not any(records[n].exists() for n in others), "a plain item started from the first entry"
    # The second entry is the one of the others launched last once it has run.
    choose(desk, open_launcher_menu(desk, kivo), "Down", "Down", "Return")
    second = wait_until(lambda: [n for n in others if records[n].exists()], what="the second entry's item")
    assert len(second) == 1, second
    choose(desk, open_launcher_menu(desk, kivo), "Down", "Down", "Down", "Return")
    wait_until(lambda: all(records[n].exists() for n in others), what="the third entry's item")
    for name in NAMES:
        wait_until(lambda: read_key(folder, name, "time") == "1", what=f"{name} counted once")
    assert kivo.running()


if __name__ == "__main__":
    run_tests()
