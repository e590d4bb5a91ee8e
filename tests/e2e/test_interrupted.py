#!/usr/bin/env python3
"""Kivo ended at a bad moment keeps the catalogue whole, end to end.

Kivo.exe is killed, or its Wine server ended (every Wine program at once, as
a forced log-off does), at many points inside a save in the item manager, a
launch's counter writes and the close of the custom order dialog with 1,500
ranks changing. The points are states of the folder, seen by watching it in
a tight loop while the action runs: a backup copy started, the copy of
Kivo.ini made, written once, written again, Kivo.ini replaced. Whatever the
moment, afterwards Kivo.ini reads whole as it was before the action or as it
is after it, each backup is a whole earlier Kivo.ini, and the next start
removes the unfinished copies without ever making one Kivo.ini.

A save on a file system too full for the longer file leaves Kivo.ini as it
was and says so in the message box.
"""

import os
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (DEFAULT_TIMEOUT, DIALOG_CLASS, IDS, WM_CLOSE, WM_COMMAND, HarnessError, Skipped, look_at,
                     open_launcher_menu, own_wine_server, read_ini, run_tests, unmount, wait_until, windows_path,
                     write_settings)
from test_manage import click_row, open_manager

CB_SETCURSEL = 0x014E
LVM_GETNEXTITEM = 0x100C
LVNI_FOCUSED = 0x0001
LVNI_SELECTED = 0x0002
IDOK = 1
ORDER_TITLE = "自定义顺序"

SETTINGS = "Kivo.ini"
COPY = "Kivo.ini.new"
BACKUPS = ["Kivo.ini.bak", "Kivo.ini.bak2", "Kivo.ini.bak3"]
LEFTOVERS = [COPY] + [b + ".new" for b in BACKUPS]
WATCHED = [SETTINGS] + BACKUPS + LEFTOVERS


# --- the settings file as Kivo's profile functions read it -----------------------

def with_values(settings, changes):
    """settings (see read_ini) with values of existing keys replaced:
    changes is {section: {key: value}}."""
    return tuple((name, tuple((k, changes.get(name, {}).get(k, v)) for k, v in keys))
                 for name, keys in settings)


def value_of(settings, section, key):
    for name, keys in settings:
        if name == section:
            return dict(keys).get(key)
    return None


def item_sections(count, keys):
    """count items 项目0001... as Kivo.ini text; keys(n) gives item n's keys."""
    return "".join(f"[项目{n:04}]\n" + "".join(f"{k}={v}\n" for k, v in keys(n).items())
                   for n in range(1, count + 1))


# --- watching the folder and ending Kivo ----------------------------------------

def file_state(path):
    try:
        st = os.stat(path)
    except FileNotFoundError:
        return None
    return (st.st_ino, st.st_size, st.st_mtime_ns)


def folder_state(folder):
    return {name: file_state(folder / name) for name in WATCHED}


def versions(history, name):
    """How many times name appeared or changed in the states seen."""
    return sum(1 for was, now in zip(history, history[1:]) if now[name] is not None and now[name] != was[name])


def at_once(history):
    return True


def appeared(name):
    return lambda history: history[-1][name] is not None


def changed(name, times=1):
    return lambda history: versions(history, name) >= times


def finished(history):
    """Kivo.ini replaced and no copy of it left: the change is over."""
    return history[-1][SETTINGS] != history[0][SETTINGS] and history[-1][COPY] is None


def end_when(folder, point, end, timeout=DEFAULT_TIMEOUT):
    """Watches folder in a tight loop and calls end() the moment point(states
    seen) holds, or once the change has finished without it. Returns the
    states seen."""
    history = [folder_state(folder)]
    deadline = time.monotonic() + timeout
    while not (point(history) or finished(history)):
        if time.monotonic() > deadline:
            raise HarnessError(f"the change neither reached the point nor finished in {timeout:.0f} s")
        now = folder_state(folder)
        if now != history[-1]:
            history.append(now)
    end()
    return history


def kill_kivo(desk, kivo):
    """SIGKILL for Kivo's own process: a crash, as sudden as it gets."""
    pid = kivo.unix_pid()
    return lambda: os.kill(pid, signal.SIGKILL)


def end_server(desk, kivo):
    """Kivo frozen where it is, then its Wine server ended with every Wine
    program: the server's end lands at the very state seen."""
    pid = kivo.unix_pid()

    def end():
        os.kill(pid, signal.SIGSTOP)
        desk.end_wine_server()
    return end


# --- what the files must look like afterwards -----------------------------------

def snapshot(folder):
    """Kivo.ini parsed and the bytes of each backup (None: missing)."""
    files = {name: (folder / name).read_bytes() if (folder / name).is_file() else None
             for name in [SETTINGS] + BACKUPS}
    return read_ini(folder / SETTINGS), files


def check_old_or_new(folder, before, is_after, what):
    """Kivo.ini reads whole, as before the action or as after it; each backup
    is a whole earlier file, the one it was or the rank above it before (a
    first write of a run moves them down one, Kivo.ini to the newest).
    Returns "before" or "after"."""
    settings, files = before
    try:
        now = read_ini(folder / SETTINGS)
    except (OSError, UnicodeDecodeError) as error:
        raise AssertionError(f"{what}: Kivo.ini cannot be read whole: {error}")
    if now == settings:
        outcome = "before"
    else:
        assert is_after(settings, now), (f"{what}: Kivo.ini is neither as before nor as after: "
                                         f"{len(now)} of {len(settings)} sections, the last {now[-1:]}")
        outcome = "after"
    above = files[SETTINGS]
    for name in BACKUPS:
        got = (folder / name).read_bytes() if (folder / name).is_file() else None
        allowed = [files[name]] + ([above] if above is not None else [])
        assert got in allowed, f"{what}: {name} is no whole earlier file ({len(got or b'')} bytes)"
        if got is not None:
            assert read_ini(folder / name), f"{what}: {name} holds no section"
        above = files[name]
    return outcome


def restart(desk, folder):
    """Starts Kivo again in folder after it was ended: the unfinished copies
    go, and none of them becomes Kivo.ini."""
    settings = (folder / SETTINGS).read_bytes()
    kivo = desk.start_kivo(folder, timeout=120)
    wait_until(lambda: not [n for n in LEFTOVERS if (folder / n).exists()], what="the unfinished copies removed")
    assert (folder / SETTINGS).read_bytes() == settings, "the start changed Kivo.ini"
    return kivo


def end_at_points(desk, folder, kivo, action, points, timeout=DEFAULT_TIMEOUT):
    """For each (name, point, ending) of points: does the action, ends Kivo
    (ending makes the end) when the point is seen, checks the files and
    starts Kivo again. Returns the running Kivo."""
    for n, (name, point, ending) in enumerate(points, 1):
        trigger, is_after = action(desk, kivo, n)
        before = snapshot(folder)
        started = trigger()
        history = end_when(folder, point, ending(desk, kivo), timeout)
        kivo.wait_exit()
        started.wait(30)
        outcome = check_old_or_new(folder, before, is_after, f"try {n} ({name})")
        print(f"try {n}: ended at '{name}' after {len(history) - 1} changes of the folder; "
              f"Kivo.ini as {outcome}", flush=True)
        kivo = restart(desk, folder)
    return kivo


def background(desk, *args):
    """A probe command started, not waited for: Kivo is watched meanwhile."""
    return desk.wine([str(desk.bin / "probe.exe"), *[str(a) for a in args]])


# --- the actions ------------------------------------------------------------------

def manager_catalogue(desk=None, folder=None):
    return "[Kivo]\nmenu=0\n" + item_sections(100, lambda n: {
        "cmd": "notepad.exe", "line": f"参数{n:04}", "path": f"C:\\目录{n:04}", "show": "5"})


def manager_save(desk, kivo, n):
    """√ in the item manager on its first row, three fields changed."""
    dialog = open_manager(desk, kivo)
    click_row(desk, dialog, 0)
    line = desk.control(dialog.hwnd, "IDC_LINE").hwnd
    shown = wait_until(lambda: desk.text(line), what="the first row loaded into the form")
    settings = read_ini(kivo.folder / SETTINGS)
    section = next(name for name, keys in settings if dict(keys).get("line") == shown)
    values = {"line": f"新参数 第{n}次", "path": f"C:\\新目录\\{n}", "show": "3" if n % 2 else "6"}
    desk.set_text(dialog.hwnd, "IDC_LINE", values["line"])
    desk.set_text(dialog.hwnd, "IDC_PATH", values["path"])
    desk.send(desk.control(dialog.hwnd, "IDC_SHOW").hwnd, CB_SETCURSEL, int(values["show"]))

    def trigger():
        return background(desk, "click", hex(dialog.hwnd), IDS["IDC_SAVE"])
    return trigger, lambda before, now: now == with_values(before, {section: values})


SAVE_POINTS = [
    ("at once", at_once),
    ("backup copy started", appeared("Kivo.ini.bak.new")),
    ("backup in place", changed("Kivo.ini.bak")),
    ("copy started", appeared(COPY)),
    ("copy written", changed(COPY, 2)),
    ("copy written again", changed(COPY, 3)),
    ("Kivo.ini replaced", changed(SETTINGS)),
]

SERVER_SAVE_POINTS = [
    ("backup copy started", appeared("Kivo.ini.bak.new")),
    ("copy started", appeared(COPY)),
    ("copy written again", changed(COPY, 3)),
]


def launch_catalogue(desk, folder):
    cmd = desk.copy_tool(folder, "recorder.exe", "rec.exe")
    # Layout "1": the launcher menu holds the custom item 甲 alone.
    return ("[Kivo]\nmenu=1\n" + item_sections(299, lambda n: {"cmd": "notepad.exe", "time": n})
            + f"[甲]\ncmd={cmd}\ncustom=1\ntime=5\nlast=1000\n")


def launch(desk, kivo, n):
    """A launch of 甲 from the launcher menu: its "time" and "last" written."""
    menu = open_launcher_menu(desk, kivo)
    desk.focus(menu.x, menu.y, menu.w, menu.h)

    def is_after(before, now):
        time_, last = value_of(before, "甲", "time"), value_of(now, "甲", "last")
        return (last is not None and last.isdigit() and int(last) >= int(value_of(before, "甲", "last"))
                and now == with_values(before, {"甲": {"time": str(int(time_) + 1), "last": last}}))

    def trigger():
        return subprocess.Popen(["xdotool", "key", "Down", "Return"], env=desk.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return trigger, is_after


def check_action(desk, catalogue, action, points, ending):
    """The action ended at each point (see end_at_points) in a folder
    holding catalogue(desk, folder); then a whole action of the next run
    reaches Kivo.ini as ever."""
    folder = desk.fixture()
    write_settings(folder, catalogue(desk, folder))
    kivo = end_at_points(desk, folder, desk.start_kivo(folder), action,
                         [(name, point, ending) for name, point in points])
    trigger, is_after = action(desk, kivo, 0)
    before = snapshot(folder)
    trigger().wait(30)
    wait_until(lambda: is_after(before[0], read_ini(folder / SETTINGS)), what="the action of the next run")
    wait_until(lambda: not (folder / COPY).exists(), what="the copy gone after it")


ORDERED = 1500


def order_close(desk, kivo, n):
    """The custom order dialog closed after its first custom row was moved to
    the bottom: every one of the 1,500 ranks changes."""
    kivo.command(IDS["IDM_ORDER"])
    dialog = desk.find_window(title=ORDER_TITLE, cls=DIALOG_CLASS, pid=kivo.pid, timeout=120)
    custom = desk.control(dialog.hwnd, "IDC_CUSTOM_ITEMS")
    desk.focus(dialog.x, dialog.y, dialog.w, dialog.h)
    desk.click(custom.x + custom.w // 2, custom.y + custom.h // 2)
    desk.xdotool("key", "End", "Home")
    wait_until(lambda: desk.send(custom.hwnd, LVM_GETNEXTITEM, -1, LVNI_SELECTED) == 0
               and desk.send(custom.hwnd, LVM_GETNEXTITEM, -1, LVNI_FOCUSED) == 0,
               what="the first custom row selected by Home")
    desk.click_button(dialog.hwnd, "IDC_MOVE_BOTTOM")
    settings = read_ini(kivo.folder / SETTINGS)
    ranks = {name: int(dict(keys)["custom"]) for name, keys in settings if name != "Kivo"}
    moved = {name: {"custom": str(ORDERED if rank == 1 else rank - 1)} for name, rank in ranks.items()}

    def trigger():
        return background(desk, "post", hex(dialog.hwnd), WM_CLOSE, 0, 0)
    return trigger, lambda before, now: now == with_values(before, moved)


# --- tests -----------------------------------------------------------------------

def test_manager_save_killed_at_each_step_keeps_the_file_whole(desk):
    check_action(desk, manager_catalogue, manager_save, SAVE_POINTS, kill_kivo)


@own_wine_server
def test_manager_save_ended_with_the_wine_server_keeps_the_file_whole(desk):
    check_action(desk, manager_catalogue, manager_save, SERVER_SAVE_POINTS, end_server)


def test_launch_killed_at_each_step_keeps_the_file_whole(desk):
    check_action(desk, launch_catalogue, launch, SAVE_POINTS, kill_kivo)


@own_wine_server
def test_launch_ended_with_the_wine_server_keeps_the_file_whole(desk):
    check_action(desk, launch_catalogue, launch, SERVER_SAVE_POINTS, end_server)


@own_wine_server
def test_order_close_of_1500_ranks_ended_midway_keeps_the_file_whole(desk):
    folder = desk.fixture()
    write_settings(folder, "[Kivo]\nmenu=1\n" + item_sections(ORDERED, lambda n: {"cmd": "notepad.exe", "custom": n}))
    kivo = desk.start_kivo(folder, timeout=120)
    kivo = end_at_points(desk, folder, kivo, order_close, [
        ("copy written 300 times", changed(COPY, 300), kill_kivo),
        ("copy written 1,000 times", changed(COPY, 1000), end_server),
        ("Kivo.ini replaced", changed(SETTINGS), kill_kivo),
    ], timeout=180)
    kivo.handled_posted()


PAGE = 4096


def test_save_that_outgrows_a_full_disk_keeps_the_file_and_says_so(desk):
    folder = desk.fixture(name="disk")
    mount = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=128k", "tmpfs", str(folder)],
                           capture_output=True, text=True, timeout=60)
    if mount.returncode != 0:
        raise Skipped(f"no small file system could be mounted (mount needs root): {mount.stderr.strip()}")
    kivo = None
    try:
        # Kivo.ini ends 100 bytes short of a page, and the disk has room for
        # exactly two more files of its pages: the backup and the copy. The
        # save below makes the copy 300 bytes longer than that.
        text = manager_catalogue().replace("\n", "\r\n")
        size = len(text.encode("gbk"))
        pages = (size + len("note=\r\n") + 100 + PAGE - 1) // PAGE
        pad = pages * PAGE - 100 - size - len("note=\r\n")
        text = text.replace("[Kivo]\r\n", "[Kivo]\r\nnote=" + "x" * pad + "\r\n", 1)
        write_settings(folder, text)
        original = (folder / SETTINGS).read_bytes()
        assert len(original) == pages * PAGE - 100
        free = lambda: os.statvfs(folder).f_bavail * os.statvfs(folder).f_frsize
        (folder / "filler").write_bytes(bytes(free() - 2 * pages * PAGE))
        assert free() == 2 * pages * PAGE, f"{free()} bytes free"

        kivo = desk.start_kivo(folder)
        dialog = open_manager(desk, kivo)
        click_row(desk, dialog, 0)
        line = desk.control(dialog.hwnd, "IDC_LINE").hwnd
        wait_until(lambda: desk.text(line), what="the first row loaded into the form")
        longer = "很长的参数" * 30
        desk.set_text(dialog.hwnd, "IDC_LINE", longer)
        desk.click_button(dialog.hwnd, "IDC_SAVE")

        box = desk.find_window(title="Kivo", cls=DIALOG_CLASS, pid=kivo.pid)
        texts = [c.text for c in desk.controls(box.hwnd)]
        path = windows_path(folder / SETTINGS)
        assert any("无法保存到 " in t and path in t for t in texts), f"the box says {texts}"
        look_at(desk, "full-disk-box", box)
        assert (folder / SETTINGS).read_bytes() == original, "the save on the full disk changed Kivo.ini"
        assert read_ini(folder / BACKUPS[0]) == read_ini(folder / SETTINGS), "the backup is not whole"
        desk.post(box.hwnd, WM_COMMAND, IDOK)
        wait_until(lambda: not desk.exists(box.hwnd), what="the message box to close")
        assert not (folder / COPY).exists(), "the failed copy was left"
        assert desk.text(line) == longer, "the edit was lost"
    finally:
        if kivo and kivo.running():
            desk.probe("kill", str(kivo.pid), check=False)
            kivo.wait_exit()
        unmount(folder)


if __name__ == "__main__":
    run_tests()
