#!/usr/bin/env python3
"""One running Kivo per settings file, end to end: a second start in the same
folder ends at once with code 0, writes nothing and makes the running Kivo say
it is there; Kivos of different folders run side by side; a killed Kivo does
not block the next start."""

import os
import sys
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEFAULT_TIMEOUT, HarnessError, IDS, open_command_menu, run_tests, wait_until, windows_path

SETTINGS = "[Kivo]\nmenu=0\n[记事本]\ncmd=notepad.exe\ntime=3\nlast=100\n"
NOTICE = "Kivo 已在运行。"


def start_again(desk, folder, spelling=None):
    """Starts Kivo.exe in folder (its Windows name, or ``spelling`` of it) on
    the test desktop and waits for it to end; returns its exit code. A start
    still running after the deadline fails the test."""
    ms = int(DEFAULT_TIMEOUT * 1000)
    where = spelling or windows_path(folder)
    _, out, _ = desk.run_wine([desk.bin / "start_in.exe", where, windows_path(desk.exe), ms],
                              timeout=DEFAULT_TIMEOUT + 30)
    lines = out.decode("gbk", "replace").split()
    if lines[:1] != ["exit"]:
        raise HarnessError(f"the second Kivo did not end by itself: {' '.join(lines)}")
    return int(lines[1])


class ForeignGuard:
    """Kivo's guard of folder's Kivo.ini held by a probe.exe child, as another
    program could hold it; with ``publish``, a window of the probe's own in the
    published mapping. ``release()`` gives the number of already-running
    messages that window got."""

    def __init__(self, desk, folder, publish):
        self.desk = desk
        self.event = f"kivo-e2e-guard-{os.getpid()}-{int(publish)}"
        self.out = Path(folder) / f"{self.event}.txt"
        args = [str(desk.bin / "probe.exe"), "guard", windows_path(Path(folder) / "Kivo.ini"), self.event]
        self.proc = desk.wine(args + (["own"] if publish else []), stdout=open(self.out, "wb"))
        wait_until(lambda: self.out.read_bytes().startswith(b"held") or self.proc.poll() is not None,
                   30, "the foreign guard")
        if not self.out.read_bytes().startswith(b"held"):
            raise HarnessError("probe could not hold the guard")

    def release(self):
        self.desk.probe("signal", self.event)
        self.proc.wait(30)
        fields = self.out.read_bytes().decode("gbk", "replace").split()
        return int(fields[fields.index("posted") + 1])


def start_in_background(desk, folder):
    """Starts Kivo.exe in folder through start_in.exe without waiting; the
    returned process prints its exit line once Kivo has ended."""
    out = Path(folder) / "start_in.txt"
    proc = desk.wine([str(desk.bin / "start_in.exe"), windows_path(folder), windows_path(desk.exe),
                      str(int(DEFAULT_TIMEOUT * 1000))], stdout=open(out, "wb"))
    proc.out = out
    return proc


def kivo_windows(desk):
    return [w.pid for w in desk.main_windows()]


def test_second_start_in_the_same_folder_ends_and_the_first_says_so(desk):
    folder = desk.fixture({"Kivo.ini": SETTINGS})
    first = desk.start_kivo(folder)
    wait_until(lambda: desk.tray_has_icon(first), what="the first Kivo's icon")
    before = (Path(folder) / "Kivo.ini").read_bytes()

    # The same folder in other letters: the same settings file.
    assert start_again(desk, folder, windows_path(folder).upper()) == 0
    wait_until(lambda: NOTICE in desk.balloons(), 30, "the already-running balloon")
    desk.screenshot("already-running", crop=(624, 568, 400, 200))
    assert (Path(folder) / "Kivo.ini").read_bytes() == before, "the second start changed Kivo.ini"
    assert kivo_windows(desk) == [first.pid], "a second Kivo window stayed"
    assert first.running() and desk.tray_has_icon(first)

    # Still the one Kivo of the file: it exits as usual and takes its icon along.
    first.command(IDS["IDM_EXIT"])
    assert first.wait_exit() == 0
    assert not desk.tray_has_icon(first)


def test_folders_differing_in_a_double_byte_character_each_have_a_kivo(desk):
    # Two characters whose second bytes are "a" and "A": different folders.
    names = [b"\x81\x61".decode("gbk"), b"\x81\x41".decode("gbk")]
    assert names[0] != names[1]
    kivos = [desk.start_kivo(desk.fixture({"Kivo.ini": SETTINGS}, name=n)) for n in names]
    wait_until(lambda: all(desk.tray_has_icon(k) for k in kivos), what="two icons")
    assert kivos[0].pid != kivos[1].pid
    for kivo in kivos:
        kivo.command(IDS["IDM_EXIT"])
        assert kivo.wait_exit() == 0


def test_start_after_a_killed_kivo_runs_and_then_guards_the_file(desk):
    folder = desk.fixture({"Kivo.ini": SETTINGS})
    killed = desk.start_kivo(folder)
    wait_until(lambda: desk.tray_has_icon(killed), what="the first Kivo's icon")
    desk.probe("kill", killed.pid)
    assert killed.wait_exit() == 1

    again = desk.start_kivo(folder)
    wait_until(lambda: desk.tray_has_icon(again), what="the new Kivo's icon")
    assert start_again(desk, folder) == 0
    wait_until(lambda: NOTICE in desk.balloons(), 30, "the already-running balloon of the new Kivo")
    assert again.running()
    again.command(IDS["IDM_EXIT"])
    assert again.wait_exit() == 0


def test_a_storm_of_already_running_messages_leaves_the_menus_answering(desk):
    folder = desk.fixture({"Kivo.ini": SETTINGS})
    kivo = desk.start_kivo(folder)
    wait_until(lambda: desk.tray_has_icon(kivo), what="Kivo's icon")
    # As another program can post it, without any second start.
    desk.probe("post-many", hex(kivo.main_window), "@Kivo.AlreadyRunning", 10000)
    kivo.handled_posted()
    wait_until(lambda: NOTICE in desk.balloons(), 30, "the already-running balloon")
    assert desk.balloons().count(NOTICE) == 1
    menu = open_command_menu(desk, kivo)
    desk.type_into_menu(menu, "Escape")
    desk.wait_no_menu()
    assert kivo.running()
    kivo.command(IDS["IDM_EXIT"])
    assert kivo.wait_exit() == 0


def test_second_start_that_cannot_reach_its_kivo_says_so(desk):
    # The desktop first: a window made on a desktop not there yet starts one.
    desk._wait_desktop()
    # The guard alone, and the guard with another program's window published.
    for publish in (False, True):
        folder = desk.fixture({"Kivo.ini": SETTINGS})
        before = (Path(folder) / "Kivo.ini").read_bytes()
        guard = ForeignGuard(desk, folder, publish)
        start = start_in_background(desk, folder)
        box = desk.find_window(title="Kivo", cls="#32770", timeout=30)
        text = desk.text(desk.control(box.hwnd, 0xFFFF).hwnd)
        assert "无法与它联系" in text and windows_path(Path(folder) / "Kivo.ini") in text, text
        desk.screenshot(f"unreachable-{int(publish)}")
        desk.click_button(box.hwnd, 1)
        start.wait(DEFAULT_TIMEOUT + 30)
        assert start.out.read_bytes().decode().split() == ["exit", "1"], start.out.read_bytes()
        assert guard.release() == 0, "the foreign window was sent the message"
        assert (Path(folder) / "Kivo.ini").read_bytes() == before
        assert not desk.processes("Kivo.exe"), "a Kivo stayed"


if __name__ == "__main__":
    run_tests([test_second_start_in_the_same_folder_ends_and_the_first_says_so,
               test_folders_differing_in_a_double_byte_character_each_have_a_kivo,
               test_start_after_a_killed_kivo_runs_and_then_guards_the_file,
               test_a_storm_of_already_running_messages_leaves_the_menus_answering,
               test_second_start_that_cannot_reach_its_kivo_says_so])
