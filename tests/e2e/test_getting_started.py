#!/usr/bin/env python3
"""The README's getting started on the real Kivo.exe, from an empty folder,
without 载入 at any step: the empty launcher menu says which step is missing
(items, then a layout); programs dropped on 管理's list become saved items
and part of the menus at once; 菜单's 全部项目 gives each a 项目 row, and the
launcher menu lists them, never launched, in the order they were added;
one made custom in 自定义 takes the custom row from the next launch on."""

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


def launched(records):
    """The names of the items whose recorders ran since the last look, once
    one has; their records are taken away for the next look."""
    found = wait_until(lambda: [name for name, record in records.items() if record.exists()],
                       what="a launched item's record")
    for name in found:
        records[name].unlink()
    return found


def test_readme_steps_end_with_the_full_launcher_menu(desk):
    folder = desk.fixture()
    placed = {name: desk.place_recorder(folder, f"{name}.exe") for name in NAMES}
    programs = {name: cmd for name, (cmd, _) in placed.items()}
    records = {name: record for name, (_, record) in placed.items()}
    kivo = desk.start_kivo(folder)

    # Step 1: the menu is empty, and a right click says there are no items.
    desk.click_tray(kivo, "right")
    wait_until(lambda: any(EMPTY_NOTICE in text and "还没有项目" in text for text in desk.balloons()),
               what="the balloon on the empty launcher menu naming the missing items")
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

    # Without 载入 Kivo knows the items: what is missing now is the layout.
    desk.click_tray(kivo, "right")
    wait_until(lambda: any(EMPTY_NOTICE in text and "还没有布局" in text for text in desk.balloons()),
               what="the balloon naming the missing layout")
    assert not desk.menus(), "an empty launcher menu opened"

    # Step 3: a custom item row, a 项目 row for every item in one step, a
    # separator, a custom tag row, all tags.
    choose(desk, open_command_menu(desk, kivo), "m")
    editor = desk.find_window(title="菜单", cls=DIALOG_CLASS, pid=kivo.pid)
    for button in ("IDC_ADD_1", "IDC_ADD_ALL_ITEMS", "IDC_ADD_7", "IDC_ADD_3", "IDC_ADD_4"):
        desk.click_button(editor.hwnd, button)
    desk.click_button(editor.hwnd, "IDC_SAVE")
    wait_until(lambda: read_key(folder, "Kivo", "menu") == "1000734", what='"menu" 1000734 saved')
    look_at(desk, "start-layout", editor)
    close(desk, editor, "the layout editor")

    # Step 4: the right click shows the three items; never launched, they
    # stand as they were added. Each launch puts its item first.
    menu = open_launcher_menu(desk, kivo)
    look_at(desk, "start-menu", menu)
    choose(desk, menu, "Down", "Return")
    assert launched(records) == ["alpha"], "the first entry is not the first item added"
    choose(desk, open_launcher_menu(desk, kivo), "Down", "Down", "Return")
    assert launched(records) == ["beta"], "the second entry is not the second item added"
    choose(desk, open_launcher_menu(desk, kivo), "Down", "Down", "Down", "Return")
    assert launched(records) == ["gamma"], "the third entry is not the third item added"

    # Step 5: the last plain row of 自定义 made custom; closing saves it.
    # (Launches within one second tie, so which item that is depends on the clock.)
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

    # The next launch sorts the items again: the custom row then holds the
    # custom item, and the two others follow it.
    choose(desk, open_launcher_menu(desk, kivo), "Down", "Return")
    assert len(launched(records)) == 1
    menu = open_launcher_menu(desk, kivo)
    look_at(desk, "start-full-menu", menu)
    choose(desk, menu, "Down", "Return")
    assert launched(records) == [custom], "the custom entry is not the custom item"
    choose(desk, open_launcher_menu(desk, kivo), "Down", "Down", "Return")
    second = launched(records)
    choose(desk, open_launcher_menu(desk, kivo), "Down", "Down", "Down", "Return")
    assert sorted(second + launched(records)) == sorted(others), "the item entries are not the two other items"
    # Seven launches, each counted once.
    wait_until(lambda: sum(int(read_key(folder, n, "time") or 0) for n in NAMES) == 7,
               what="seven launches counted")
    assert kivo.running()


if __name__ == "__main__":
    run_tests()
