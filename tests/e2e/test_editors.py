#!/usr/bin/env python3
"""The menu layout editor and the custom order dialog end to end: a layout
composed in the editor and saved shapes the next launcher menu at once; an
item made custom in the order dialog is what the "1" entry launches after
Load. Both dialogs are opened from the tray's command menu and stay open
while the tray is used."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (DIALOG_CLASS, WM_CLOSE, choose, look_at, open_command_menu, open_launcher_menu,
                     read_key, run_tests, wait_until, write_settings)

LVM_GETITEMCOUNT = 0x1004
LVM_GETNEXTITEM = 0x100C
LVNI_SELECTED = 0x0002
LAYOUT_TITLE = "菜单"
ORDER_TITLE = "自定义顺序"


def two_recorders(desk, folder):
    """Items 甲 (launched last) and 乙 (earlier), each a recorder copy of its own;
    returns the settings text for them and their record files."""
    a, a_record = desk.place_recorder(folder, "rec-a.exe")
    b, b_record = desk.place_recorder(folder, "rec-b.exe")
    text = f"[甲]\ncmd={a}\nlast=200\n[乙]\ncmd={b}\nlast=100\n"
    return text, a_record, b_record


def select_last_plain_row(desk, dialog):
    """Selects the last row of the order dialog's plain item list by keyboard.
    It has the focus already, and a key that lands on the focused row selects
    nothing: Home first, then End."""
    plain = desk.control(dialog.hwnd, "IDC_ITEMS")
    desk.focus(dialog.x, dialog.y, dialog.w, dialog.h)
    desk.click(plain.x + plain.w // 2, plain.y + plain.h - 10)
    desk.xdotool("key", "Home", "End")
    last = desk.send(plain.hwnd, LVM_GETITEMCOUNT) - 1
    wait_until(lambda: desk.send(plain.hwnd, LVM_GETNEXTITEM, -1, LVNI_SELECTED) == last,
               what="the last plain row selected by End")


def test_composed_layout_shapes_the_next_launcher_menu(desk):
    folder = desk.fixture()
    items, rec_a, rec_b = two_recorders(desk, folder)
    write_settings(folder, "[Kivo]\nmenu=0\n" + items)
    kivo = desk.start_kivo(folder)

    choose(desk, open_command_menu(desk, kivo), "m")   # 菜单(&M)...
    editor = desk.find_window(title=LAYOUT_TITLE, cls=DIALOG_CLASS, pid=kivo.pid)
    look_at(desk, "layout-opened", editor)

    # One row 项目 is there and focused: a separator and a second item go below it.
    desk.click_button(editor.hwnd, "IDC_ADD_7")
    desk.click_button(editor.hwnd, "IDC_ADD_0")
    look_at(desk, "layout-composed", editor)

    # A real click: the preview is tracked inside Kivo until it closes. Its
    # entries launch like the launcher menu's: the second one is 乙.
    test = desk.control(editor.hwnd, "IDC_TEST")
    desk.click(test.x + test.w // 2, test.y + test.h // 2)
    preview = desk.wait_menu()
    assert abs(preview.x - editor.x) < 20 and abs(preview.y - editor.y) < 60, \
        f"preview at {preview.x},{preview.y}, editor at {editor.x},{editor.y}"
    look_at(desk, "layout-preview", editor, preview)
    # The item entries show their icons in the bitmap slot at the left, as in
    # the launcher menu: many colours there, where no icon leaves only the
    # menu's background.
    colours = desk.pixel_colours(preview.x + 3, preview.y + 3, 18, preview.h - 6)
    assert colours > 8, f"the preview's icon column holds only {colours} colours"
    choose(desk, preview, "Down", "Down", "Return")
    wait_until(rec_b.exists, what="乙 to start from the preview's second entry")
    assert not rec_a.exists()
    assert read_key(folder, "Kivo", "menu") == "0", "the test saved the layout"
    wait_until(lambda: read_key(folder, "乙", "time") == "1", what="the preview's launch counted")
    rec_b.unlink()

    desk.click_button(editor.hwnd, "IDC_SAVE")
    wait_until(lambda: read_key(folder, "Kivo", "menu") == "070", what='"menu" 070 saved')

    # With the editor still open: 乙 (launched last), a separator, 甲. The
    # second entry is 甲; under the old layout there was only 乙.
    choose(desk, open_launcher_menu(desk, kivo), "Down", "Down", "Return")
    wait_until(rec_a.exists, what="甲 to start from the second entry")
    assert not rec_b.exists(), "乙 started: the launcher menu did not follow the saved layout"
    assert desk.visible(editor.hwnd), "the editor closed"

    desk.post(editor.hwnd, WM_CLOSE)
    wait_until(lambda: not desk.exists(editor.hwnd), what="the editor to close")
    assert kivo.running()


def test_item_made_custom_is_launched_by_the_custom_entry_after_load(desk):
    folder = desk.fixture()
    items, rec_a, rec_b = two_recorders(desk, folder)
    # "1" first: empty until an item is custom, so 甲 heads the menu for now.
    write_settings(folder, "[Kivo]\nmenu=10\n" + items)
    kivo = desk.start_kivo(folder)

    choose(desk, open_command_menu(desk, kivo), "c")   # 自定义(&C)...
    dialog = desk.find_window(title=ORDER_TITLE, cls=DIALOG_CLASS, pid=kivo.pid)
    look_at(desk, "order-opened", dialog)

    # Select 乙, the last plain row, by keyboard, and make it custom.
    select_last_plain_row(desk, dialog)
    look_at(desk, "order-selected", dialog)
    desk.click_button(dialog.hwnd, "IDC_TO_CUSTOM")
    look_at(desk, "order-moved", dialog)

    desk.post(dialog.hwnd, WM_CLOSE)
    wait_until(lambda: not desk.exists(dialog.hwnd), what="the order dialog to close")
    wait_until(lambda: read_key(folder, "乙", "custom") == "1", what="乙 stored as custom item 1")
    assert read_key(folder, "甲", "custom") is None
    # The tag rows were not changed: nothing is written for them.
    assert read_key(folder, "Kivo", "custom") is None

    choose(desk, open_command_menu(desk, kivo), "l")   # 载入(&L)
    choose(desk, open_launcher_menu(desk, kivo), "Down", "Return")
    wait_until(rec_b.exists, what="乙 to start from the custom entry")
    assert not rec_a.exists(), "甲 started from the first entry"
    assert kivo.running()


if __name__ == "__main__":
    run_tests()
