#!/usr/bin/env python3
"""Launching items end to end: an entry of the tray's launcher menu chosen by
keyboard starts the program with the item's command line, directory,
environment and show command, counts the launch in Kivo.ini and moves the item
to the front; a failed launch shows the balloon and Kivo keeps working."""

import os
import sys
import time
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (choose, look_at, open_launcher_menu, read_key, read_record, run_tests, wait_until,
                     windows_path, write_settings)


def test_menu_launch_starts_as_configured_and_counts(desk):
    folder = desk.fixture()
    cmd, record = desk.place_recorder(folder, "rec-main.exe", "bin")
    other_cmd, other_record = desk.place_recorder(folder, "rec-other.exe", "bin")
    # The recorder item was used longer ago than 其他, so it is the second entry.
    settings = ("[Kivo]\nmenu=00\n"
                f"[记录器]\ncmd={cmd}\nline=-a \"b c\" 東京\nenv=KIVO_A=1|CITY=東京|PATH=%PATH%;C:\\kivo\n"
                "show=3\ntime=41\nlast=100\n"
                f"[其他]\ncmd={other_cmd}\nlast=200\n")
    write_settings(folder, settings)
    kivo = desk.start_kivo(folder)

    before = int(time.time()) - 1
    menu = open_launcher_menu(desk, kivo)
    look_at(desk, "launcher-before", menu, margin=20)
    choose(desk, menu, "Down", "Down", "Return")
    got = read_record(record)
    after = int(time.time()) + 1
    assert not other_record.exists(), "the other item started"

    assert got["line"] == f'{cmd} -a "b c" 東京', got["line"]
    assert got["dir"].upper() == windows_path(Path(folder) / "bin").upper(), got["dir"]
    assert got["show"] == 3 and got["flags"] & 1, (got["show"], got["flags"])   # STARTF_USESHOWWINDOW
    env = got["env"]
    assert env.get("KIVO_A") == "1" and env.get("CITY") == "東京", env
    assert env.get("PATH", "").endswith(";C:\\kivo") and len(env["PATH"]) > len(";C:\\kivo"), env.get("PATH")
    # Only the listed variables (and the ones Wine adds to any block) reach it.
    assert "KIVO_DESKTOP" not in env, "the launcher's own environment reached the child"
    extra = [n for n in env if n not in ("KIVO_A", "CITY", "PATH", "SYSTEMROOT", "SYSTEMDRIVE")
             and not n.startswith("WINE")]
    assert not extra, f"variables the item did not list: {extra}"

    wait_until(lambda: read_key(folder, "记录器", "time") == "42", what='"time" 42')
    last = int(read_key(folder, "记录器", "last"))
    assert before <= last <= after, (before, last, after)
    assert read_key(folder, "记录器", "line") == '-a "b c" 東京', "a key other than time and last changed"

    # Now the most recent: the first entry starts it.
    record.unlink()
    menu = open_launcher_menu(desk, kivo)
    look_at(desk, "launcher-after", menu, margin=20)
    choose(desk, menu, "Down", "Return")
    read_record(record)
    assert not other_record.exists()
    wait_until(lambda: read_key(folder, "记录器", "time") == "43", what='"time" 43')
    assert kivo.running()


def test_failed_launch_shows_balloon_and_kivo_keeps_working(desk):
    folder = desk.fixture()
    cmd, record = desk.place_recorder(folder, "rec-good.exe", "bin")
    missing = windows_path(Path(folder) / "没有此程序.exe")
    settings = ("[Kivo]\nmenu=00\n"
                f"[坏项目]\ncmd={missing}\ntime=5\nlast=300\n"
                f"[好项目]\ncmd={cmd}\nlast=200\n")
    write_settings(folder, settings)
    kivo = desk.start_kivo(folder)

    choose(desk, open_launcher_menu(desk, kivo), "Down", "Return")
    wait_until(lambda: any("打开 坏项目 失败！" in b for b in desk.balloons()), 30, "the failure balloon")
    desk.screenshot("failure-balloon")
    desk.screenshot("failure-balloon-tray", crop=(624, 568, 400, 200))
    assert read_key(folder, "坏项目", "time") == "5", "a failed launch was counted"
    assert kivo.running()

    # Kivo still launches: the failed item stays first, the good one second.
    choose(desk, open_launcher_menu(desk, kivo), "Down", "Down", "Return")
    read_record(record)
    wait_until(lambda: read_key(folder, "好项目", "time") == "1", what='"time" of the good item')
    assert kivo.running()


if __name__ == "__main__":
    run_tests()
