#!/usr/bin/env python3
"""Runs a unit test program again at 125 %, 150 % and 200 % (120, 144 and
192 DPI), as a Windows display at that scale would have it.

Wine takes its DPI from LogPixels in the prefix's registry when a program
starts, for every program of the prefix at once. So the runs go to a prefix
of their own (KIVO_SCALE_PREFIX, by default scale-prefix beside the
program's build folder), on an X display of their own, one scale after the
other, and LogPixels goes back to 96 when they are done: the tests' own
prefix stays at 96 and nothing running beside this is disturbed. Each run
gets KIVO_SCALE_DPI, which the test program checks against the DPI it got.

Usage: at_scales.py PROGRAM [GTEST ARGUMENTS...]
KIVO_SCALES="144" runs it at those DPIs only.
"""

import fcntl
import os
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
from harness import WINE_ENV  # noqa: E402

# KIVO_SCALES ("144 192") picks some of them, while working on one.
SCALES = tuple(int(dpi) for dpi in os.environ.get("KIVO_SCALES", "120 144 192").split())
PROGRAM = Path(sys.argv[1]).resolve()
BUILD = PROGRAM.parent.parent
PREFIX = Path(os.environ.get("KIVO_SCALE_PREFIX", BUILD / "scale-prefix"))
ENV = dict(os.environ, WINEPREFIX=str(PREFIX), **WINE_ENV)
QUIET = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wine(*args, timeout=120, env=None):
    return subprocess.run(list(args), env=env or ENV, timeout=timeout, **QUIET).returncode


def set_dpi(dpi):
    status = wine("wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                  "/t", "REG_DWORD", "/d", str(dpi), "/f")
    if status != 0:
        raise SystemExit(f"at_scales: could not set LogPixels to {dpi} in {PREFIX}")


def start_display():
    """An Xvfb of our own, big enough for the dialogs at 200 %; its number
    comes back through a pipe once it listens."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "2048x1536x24", "-nolisten", "tcp"],
                            pass_fds=(write,), **QUIET)
    os.close(write)
    with os.fdopen(read) as answer:
        number = answer.readline().strip()
    if not number:
        xvfb.kill()
        raise SystemExit("at_scales: Xvfb did not start")
    return xvfb, ":" + number


def run_at(dpi, display, extra):
    """The program at dpi; its output goes through a file, so no process it
    leaves behind (Wine's desktop) holds ours."""
    set_dpi(dpi)
    env = dict(ENV, DISPLAY=display, KIVO_SCALE_DPI=str(dpi))
    with tempfile.TemporaryFile() as out:
        status = subprocess.run(["wine", str(PROGRAM), *extra], env=env, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=subprocess.STDOUT, cwd=str(PROGRAM.parent),
                                timeout=300).returncode
        out.seek(0)
        text = out.read().decode("utf-8", "replace")
    print(f"===== {PROGRAM.name} at {dpi} DPI: exit {status}")
    print(text, flush=True)
    return status


def main():
    PREFIX.parent.mkdir(parents=True, exist_ok=True)
    with open(str(PREFIX) + ".lock", "w") as lock:
        # One run of the scales at a time in this prefix.
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not (PREFIX / "system.reg").exists():
            wine("wineboot", "-i", timeout=300)
            wine("wineserver", "-w", timeout=300)
        xvfb, display = start_display()
        failed = []
        try:
            wine("wineserver", "-p")
            for dpi in SCALES:
                if run_at(dpi, display, sys.argv[2:]) != 0:
                    failed.append(dpi)
        finally:
            set_dpi(96)
            wine("wineserver", "-k")
            wine("wineserver", "-w")
            xvfb.kill()
            xvfb.wait()
    if failed:
        print(f"at_scales: {PROGRAM.name} failed at {', '.join(map(str, failed))} DPI")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
