#!/usr/bin/env python3
"""The tray shell end to end: start, tray clicks, About, close box, Exit, Load,
the launcher menu with its icons, tag popups, the About links, the taskbar
coming back, and settings files that must not crash Kivo."""

import itertools
import os
import random
import sys
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (IDS, MENU_CLASS, WM_CLOSE, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONUP,
                     WM_MENURBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_USER,
                     HarnessError, choose, look_at, open_command_menu, open_launcher_menu, read_key, read_record,
                     run_tests, wait_until, windows_path, write_settings)

_SERIAL = itertools.count(1)
ONE_ITEM = "[Kivo]\nmenu=0\n[记事本]\ncmd=notepad.exe\n"


def recorder_item(desk, folder, name, tag=None):
    """An item section whose program is a copy of recorder.exe named after
    the item; returns (section text, path of the record it writes)."""
    cmd, record = desk.place_recorder(folder, f"rec-{next(_SERIAL)}.exe")
    section = f"[{name}]\ncmd={cmd}\n" + (f"tag={tag}\n" if tag else "")
    return section, record


def exit_kivo(desk, kivo):
    choose(desk, open_command_menu(desk, kivo), "x")       # 退出(&X)
    return kivo.wait_exit()


def about_window(desk, kivo):
    return [w for w in desk.main_windows() if w.hwnd == kivo.main_window][0]


# --- tests ---------------------------------------------------------------

def test_starts_hidden_with_tray_icon_and_tip(desk):
    kivo = desk.start_kivo(desk.fixture({"Kivo.ini": ONE_ITEM}))
    assert not kivo.visible(), "the main window must start hidden"
    wait_until(lambda: desk.tray_has_icon(kivo), what="Kivo's tray icon")
    x, y = desk.tray_point(0)
    desk.hover(x - 3, y)
    desk.hover(x, y)
    wait_until(lambda: "Kivo" in desk.balloons(), what='the tray tip "Kivo"')
    desk.screenshot("tray", crop=(824, 688, 200, 80))
    assert kivo.running()


def test_left_click_opens_command_menu_and_about(desk):
    kivo = desk.start_kivo(desk.fixture({"Kivo.ini": ONE_ITEM}))
    menu = open_command_menu(desk, kivo)
    look_at(desk, "command-menu", menu, margin=20)
    assert len(desk.menus()) == 1
    choose(desk, menu, "a")                                  # 关于(&A)...
    wait_until(kivo.visible, what="the About window")
    look_at(desk, "about", about_window(desk, kivo))
    link = desk.control(kivo.main_window, "IDC_ABOUT_LINK")
    assert link.cls == "SysLink"
    assert "主页：" in link.text and "邮箱：" in link.text and "mailto:" in link.text
    assert desk.text(kivo.main_window) == "关于 Kivo"
    # The same command again hides it.
    choose(desk, open_command_menu(desk, kivo), "a")
    wait_until(lambda: not kivo.visible(), what="the About window to hide")
    assert kivo.running()


def test_only_button_up_opens_a_menu(desk):
    kivo = desk.start_kivo(desk.fixture({"Kivo.ini": ONE_ITEM}))
    for mouse in (WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK):
        desk.post(kivo.main_window, WM_USER, 0, mouse)
    # Messages are handled in order: once About shows, the ones before it are done.
    kivo.command(IDS["IDM_ABOUT"])
    wait_until(kivo.visible, what="the About window")
    assert desk.menus() == [], "a button-down or double-click message opened a menu"
    desk.post(kivo.main_window, WM_USER, 0, WM_LBUTTONUP)
    choose(desk, desk.wait_menu(), "Escape")
    desk.post(kivo.main_window, WM_USER, 0, WM_RBUTTONUP)
    choose(desk, desk.wait_menu(), "Escape")


def test_about_toggles(desk):
    kivo = desk.start_kivo(desk.fixture({"Kivo.ini": ONE_ITEM}))
    for expected in (True, False, True, False):
        kivo.command(IDS["IDM_ABOUT"])
        wait_until(lambda: kivo.visible() == expected, what=f"visible == {expected}")


def test_close_box_hides_and_keeps_running(desk):
    kivo = desk.start_kivo(desk.fixture({"Kivo.ini": ONE_ITEM}))
    kivo.command(IDS["IDM_ABOUT"])
    wait_until(kivo.visible, what="the About window")
    about = about_window(desk, kivo)
    look_at(desk, "about-before-close", about)
    desk.click(about.x + about.w - 14, about.y + 11)                           # the caption's close box
    wait_until(lambda: not kivo.visible(), what="the close box to hide the window")
    assert kivo.running()
    assert desk.tray_has_icon(kivo)
    # Still answering: the tray menu opens and About shows again.
    choose(desk, open_command_menu(desk, kivo), "a")
    wait_until(kivo.visible, what="the About window again")
    desk.post(kivo.main_window, WM_CLOSE)
    wait_until(lambda: not kivo.visible(), what="WM_CLOSE to hide the window")
    assert kivo.running()


def test_exit_ends_with_code_0_and_removes_icon(desk):
    kivo = desk.start_kivo(desk.fixture({"Kivo.ini": ONE_ITEM}))
    wait_until(lambda: desk.tray_has_icon(kivo), what="Kivo's tray icon")
    assert exit_kivo(desk, kivo) == 0
    assert not desk.tray_has_icon(kivo), "the tray icon stayed after Exit"
    assert desk.taskbar().visible


def test_two_copies_each_have_an_icon(desk):
    first = desk.start_kivo(desk.fixture({"Kivo.ini": ONE_ITEM}))
    second = desk.start_kivo(desk.fixture({"Kivo.ini": ONE_ITEM}))
    assert first.pid != second.pid
    wait_until(lambda: desk.tray_has_icon(first) and desk.tray_has_icon(second), what="two icons")
    first.command(IDS["IDM_EXIT"])
    assert first.wait_exit() == 0
    assert second.running() and desk.tray_has_icon(second)
    second.command(IDS["IDM_EXIT"])
    assert second.wait_exit() == 0


def test_load_reads_hand_edited_file(desk):
    folder = desk.fixture()
    old, old_record = recorder_item(desk, folder, "旧项目")
    new, new_record = recorder_item(desk, folder, "新项目")
    write_settings(folder, "[Kivo]\nmenu=0\n" + old)
    kivo = desk.start_kivo(folder)
    write_settings(folder, "[Kivo]\nmenu=0\n" + new)
    choose(desk, open_command_menu(desk, kivo), "l")         # 载入(&L)
    menu = open_launcher_menu(desk, kivo)
    look_at(desk, "launcher-after-load", menu, margin=20)
    choose(desk, menu, "Down", "Return")
    read_record(new_record)
    assert not old_record.exists(), "the item of the old file started"
    wait_until(lambda: read_key(folder, "新项目", "time") == "1", what='"time" of the launched item')
    assert kivo.running()


def test_launch_from_menu_records_and_reorders(desk):
    folder = desk.fixture()
    first, first_record = recorder_item(desk, folder, "甲")
    second, second_record = recorder_item(desk, folder, "乙")
    # 乙 was used more recently, so it heads the menu.
    write_settings(folder, "[Kivo]\nmenu=00\n" + first + "last=100\n" + second + "last=200\n")
    kivo = desk.start_kivo(folder)
    choose(desk, open_launcher_menu(desk, kivo), "Down", "Down", "Return")   # 甲, second entry
    read_record(first_record)
    first_record.unlink()
    # After the launch 甲 is the most recent: now it is the first entry.
    choose(desk, open_launcher_menu(desk, kivo), "Down", "Return")
    read_record(first_record)
    assert not second_record.exists()


def test_launcher_menu_draws_item_icons(desk):
    folder = desk.fixture({"Kivo.ini": example_settings()})
    kivo = desk.start_kivo(folder)
    menu = open_launcher_menu(desk, kivo)
    look_at(desk, "launcher-menu", menu, margin=20)
    # Each entry's icon sits in the bitmap slot at the left: many colours there,
    # where an entry without a drawn icon has only the menu's background.
    colours = desk.pixel_colours(menu.x + 3, menu.y + 3, 18, menu.h - 6)
    assert colours > 8, f"the icon column holds only {colours} colours"
    choose(desk, menu, "Escape")
    assert kivo.running()


def test_right_click_on_tag_entry_opens_its_popup(desk):
    folder = desk.fixture()
    item, _ = recorder_item(desk, folder, "甲", tag="工具")
    # Entry 0 is an item, entry 1 the tag 工具.
    write_settings(folder, "[Kivo]\nmenu=02\n" + item)
    kivo = desk.start_kivo(folder)
    menu = open_launcher_menu(desk, kivo)
    # Wine's menus send no WM_MENURBUTTONUP; send it as Windows would.
    desk.post(kivo.main_window, WM_MENURBUTTONUP, 0, menu.hmenu)      # the item entry
    desk.post(kivo.main_window, WM_MENURBUTTONUP, 1, menu.hmenu)      # the tag entry
    popup = desk.wait_menu(count=2)
    menus = desk.menus()
    assert len(menus) == 2, f"expected the launcher menu and one tag popup, got {menus}"
    assert popup.hmenu != menu.hmenu
    # Next to the entry it belongs to: the launcher menu's second entry.
    assert abs(popup.y - menu.y) < menu.h, (popup, menu)
    assert abs(popup.x - menu.x) < menu.w + popup.w, (popup, menu)
    look_at(desk, "tag-popup", menu, popup, margin=40)
    desk.close_menus()
    assert kivo.running()


def test_taskbar_restart_readds_icon(desk):
    kivo = desk.start_kivo(desk.fixture({"Kivo.ini": ONE_ITEM}))
    wait_until(lambda: desk.tray_has_icon(kivo), what="Kivo's tray icon")
    desk.probe("tray-delete", hex(kivo.main_window), 0)
    assert not desk.tray_has_icon(kivo)
    # What a new taskbar broadcasts to every top-level window.
    desk.send(kivo.main_window, desk.registered_message("TaskbarCreated"))
    wait_until(lambda: desk.tray_has_icon(kivo), what="the icon to come back")
    choose(desk, open_command_menu(desk, kivo), "Escape")


def test_about_links_open_home_page_and_mail(desk):
    folder = desk.fixture()
    handler, record = desk.place_recorder(folder, "browser.exe")
    # Wine reads protocol handlers from HKCR only: set them for the test and
    # put back what was there before.
    saved = {}
    try:
        for scheme in ("http", "https", "mailto"):
            key = rf"HKCR\{scheme}\shell\open\command"
            backup = Path(folder) / f"{scheme}.reg"
            status, _, _ = desk.run_wine(["reg", "export", key, windows_path(backup), "/y"])
            saved[key] = backup if status == 0 else None
            reg(desk, "add", key, "/ve", "/d", f'"{handler}" "%1"', "/f")
        write_settings(folder, ONE_ITEM)
        kivo = desk.start_kivo(folder)
        kivo.command(IDS["IDM_ABOUT"])
        wait_until(kivo.visible, what="the About window")
        link = desk.control(kivo.main_window, "IDC_ABOUT_LINK")
        points = wait_until(lambda: two_lines_of_links(desk.link_pixels(link)),
                            what="the links drawn in the About text")
        look_at(desk, "about-links", about_window(desk, kivo))
        desk.click(*points[0])
        home = read_record(record)["line"]
        assert about_setting(desk, "KIVO_HOMEPAGE") in home, home
        record.unlink()
        desk.click(*points[1])
        mail = read_record(record)["line"]
        assert "mailto:" + about_setting(desk, "KIVO_MAIL") in mail, mail
        assert kivo.running()
    finally:
        for key, backup in saved.items():
            if backup:
                reg(desk, "import", windows_path(backup), check=False)
            else:
                reg(desk, "delete", key, "/f", check=False)


def two_lines_of_links(rows):
    """Points in the upper and the lower link of two links on lines one under
    the other (the home page, then the mail address)."""
    if len(rows) < 8:
        return None
    top, bottom = min(rows), max(rows)
    points = []
    for y in (top + (bottom - top) // 4, bottom - (bottom - top) // 4):
        near = [x for row in range(y - 3, y + 4) for x in rows.get(row, [])]
        if not near:
            return None
        points.append(((min(near) + max(near)) // 2, y))
    return points


def about_setting(desk, name):
    """An address the build put into the About window (generated/about.h)."""
    for line in (desk.build / "generated" / "about.h").read_text(encoding="utf-8").splitlines():
        if line.startswith(f"#define {name} "):
            return line.split('"')[1]
    raise HarnessError(f"{name} not in about.h")


def reg(desk, *args, check=True):
    status, _, _ = desk.run_wine(["reg", *args])
    if check and status != 0:
        raise HarnessError(f"wine reg {' '.join(args)} failed")


BAD_FILES = {
    "missing": None,
    "empty": b"",
    "binary": bytes(random.Random(7).randrange(256) for _ in range(200000)),
    "very-large": b"[Kivo]\r\nmenu=" + b"0" * 5000 + b"\r\n" + b"".join(
        b"[item%05d]\r\ncmd=notepad.exe\r\ntag=t%d|" % (i, i % 50) + b"x" * 3000 + b"\r\n"
        for i in range(2000)),
    "bad-values": ("[Kivo]\nmenu=" + "48790123456789" * 100 + "\ncustom=" + "|" * 3000 + "\n"
                   "[空]\n[坏]\ncmd=,,,\nicon=," + "9" * 400 + "\nshow=-99999\ncustom=-5\n"
                   "tag=" + "|" * 1000 + "\n").encode("gbk"),
}


def right_click_and_close(desk, kivo):
    """The tray's right-click callback; an empty launcher menu shows nothing,
    so the menu is closed if it came, and the command menu then proves Kivo
    still answers. The callback is posted as the tray posts it, then About:
    once About shows, the menu is open or will not come. About is hidden
    only after the menu closed, so Kivo keeps the foreground and the keys."""
    desk.post(kivo.main_window, WM_USER, 0, WM_RBUTTONUP)
    kivo.command(IDS["IDM_ABOUT"])
    wait_until(kivo.visible, what="About, posted after the right-click callback")
    if desk.menus():
        look_at(desk, f"launcher-{kivo.folder.name}")
        desk.close_menus()
    kivo.command(IDS["IDM_ABOUT"])
    wait_until(lambda: not kivo.visible(), what="About to hide")
    choose(desk, open_command_menu(desk, kivo), "Escape")


def test_bad_settings_files_never_crash(desk):
    for name, content in BAD_FILES.items():
        folder = desk.fixture(name=name)
        if content is not None:
            (folder / "Kivo.ini").write_bytes(content)
        kivo = desk.start_kivo(folder, timeout=120)
        right_click_and_close(desk, kivo)
        choose(desk, open_command_menu(desk, kivo), "l")     # Load the same file again
        right_click_and_close(desk, kivo)
        look_at(desk, f"bad-{name}")
        assert kivo.running(), f"Kivo ended with the {name} settings file"
        code = exit_kivo(desk, kivo)
        assert code == 0, f"exit code {code} with the {name} settings file"
        desk.kivos.remove(kivo)


def example_settings():
    path = Path(__file__).resolve().parents[2] / "example" / "Kivo.example.ini"
    return path.read_bytes().decode("gbk")


if __name__ == "__main__":
    run_tests()
