#!/usr/bin/env python3
"""One running Kivo per settings file, end to end: a second start in the same
folder ends at once with code 0, writes nothing and makes the running Kivo say
it is there; Kivos of different folders run side by side; a killed Kivo does
not block the next start."""

import os
import sys
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEFAULT_TIMEOUT, HarnessError, IDS, run_tests, wait_until, windows_path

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


if __name__ == "__main__":
    run_tests([test_second_start_in_the_same_folder_ends_and_the_first_says_so,
               test_folders_differing_in_a_double_byte_character_each_have_a_kivo,
               test_start_after_a_killed_kivo_runs_and_then_guards_the_file])
