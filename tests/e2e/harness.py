"""End-to-end harness: runs the real Kivo.exe on a Wine desktop under Xvfb.

A test makes a :class:`Desktop` (a context manager), puts a fixture folder
together, starts Kivo in it and drives it the way a user would: clicks on the
tray icon, keys typed into popup menus, buttons of dialogs. It asserts effects
(windows shown, files written, programs started, exit codes) and keeps
screenshots to look at, never to compare.

Windows are looked at through ``probe.exe`` (tests/tools/probe.cpp), a small
Windows console program run in the same Wine prefix and desktop; everything it
does works across processes under Wine (window texts, visibility, dialog
buttons, posted messages). Menus cannot be read across processes: check their
contents through what choosing an entry does.

Environment (set by CTest, see tests/CMakeLists.txt):

- ``KIVO_EXE``: the built Kivo.exe.
- ``KIVO_TEST_BIN``: folder of the helper programs (probe.exe, recorder.exe).
- ``KIVO_ARTIFACTS``: where screenshots and logs go.
- ``WINEPREFIX``: the build's prefix; defaults to ``<build>/wineprefix``.

Waiting is always polling with a deadline (:func:`wait_until`); a fixed sleep
is never what a test asserts on. Before checking that something did not
happen, a test synchronises with Kivo instead: :meth:`Kivo.handled_posted`
returns once Kivo has handled every message posted to it before the call.

A test file holds functions named ``test_*`` taking a :class:`Desktop` and
ends with ``run_tests()``, which finds them by name and runs them in file
order. The shared helpers: :func:`write_settings` and :func:`read_key` for
Kivo.ini, :func:`open_command_menu`, :func:`open_launcher_menu` and
:func:`choose` for the tray menus, :func:`look_at` for screenshots and
:func:`read_record` for what a recorder copy wrote.

A test that ends its Wine server is marked :func:`own_wine_server` and runs
on an overlay of the prefix with a server of its own; :meth:`Kivo.unix_pid`
gives the Linux process for signals that must land at once. A test that
cannot run here raises :class:`Skipped`.

Clean-up ends only what the harness started: its Kivo processes, its desktop,
its Xvfb, and the Wine server only when no server was running for the prefix
before the desktop started (CTest's run shares one server between tests).

Example::

    with Desktop("tray") as desk:
        folder = desk.fixture({"Kivo.ini": KIVO_INI})
        kivo = desk.start_kivo(folder)
        desk.click_tray(kivo, "left")
        menu = desk.wait_menu()
        desk.screenshot("command-menu")
        desk.type_into_menu(menu, "x")          # 退出(&X)
        assert kivo.wait_exit() == 0
"""

import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

# Window messages and values the tests use (winuser.h).
WM_NULL = 0x0000
WM_CLOSE = 0x0010
WM_COMMAND = 0x0111
WM_MOUSEMOVE = 0x0200
WM_LBUTTONDOWN = 0x0201
WM_LBUTTONUP = 0x0202
WM_LBUTTONDBLCLK = 0x0203
WM_RBUTTONDOWN = 0x0204
WM_RBUTTONUP = 0x0205
WM_RBUTTONDBLCLK = 0x0206
WM_USER = 0x0400
WM_MENURBUTTONUP = 0x0122
WM_CANCELMODE = 0x001F
MAIN_TITLE = "关于 Kivo"
DIALOG_CLASS = "#32770"
MENU_CLASS = "#32768"

# Wine's taskbar draws each tray icon in a cell of small-icon size plus a
# 2-pixel border, the first icon at the right end (explorer's systray.c).
TRAY_CELL = 20

DEFAULT_TIMEOUT = 20.0
SCREEN = "1024x768"

# The Wine environment of every test program: Chinese locale (code page 936),
# no Mono or Gecko installers, and no menu builder, which would write the
# prefix's shortcuts and file types into the Linux desktop's menus.
WINE_ENV = {
    "WINEDEBUG": "-all",
    "LANG": "zh_CN.UTF-8",
    "LC_ALL": "zh_CN.UTF-8",
    "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
}


class HarnessError(AssertionError):
    """A deadline passed or a step of the harness failed."""


class Skipped(Exception):
    """Raised by a test that cannot run on this machine; the message says why."""


def wait_until(check, timeout=DEFAULT_TIMEOUT, what="condition", interval=0.2):
    """Calls ``check`` until it returns something true; returns that value.

    Raises :class:`HarnessError` naming ``what`` when ``timeout`` seconds pass.
    """
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise HarnessError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def ids_header():
    """The resource numbers of resources/ids.h as a dict (IDM_EXIT -> 10001, ...)."""
    values = {}
    header = Path(__file__).resolve().parents[2] / "resources" / "ids.h"
    for line in header.read_text(encoding="utf-8").splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[0] == "#define" and parts[2].isdigit():
            values[parts[1]] = int(parts[2])
    return values


IDS = ids_header()


def to_ansi(text):
    """Text as the settings file holds it: code page 936 bytes."""
    return text.encode("gbk")


def window_fields(line):
    """The fields of one line of probe's window lists (``list``, ``children``,
    ``item``): the handle (hex), a number (the process or the control id),
    shown, x, y, w, h, the class and the text."""
    f = line.split("\t")
    return (int(f[0], 16), int(f[1]), f[2] == "1", int(f[3]), int(f[4]), int(f[5]), int(f[6]), f[7],
            f[8] if len(f) > 8 else "")


@dataclass
class Window:
    """One line of ``probe list``: a top-level window of the desktop."""
    hwnd: int
    pid: int
    visible: bool
    x: int
    y: int
    w: int
    h: int
    cls: str
    title: str

    @classmethod
    def parse(cls, line):
        return cls(*window_fields(line))


@dataclass
class Control:
    """One line of ``probe children``: a child window and its control id."""
    hwnd: int
    id: int
    visible: bool
    x: int
    y: int
    w: int
    h: int
    cls: str
    text: str

    @classmethod
    def parse(cls, line):
        return cls(*window_fields(line))


@dataclass
class Menu:
    """An open popup menu: its window, its menu handle (valid in the owner's
    messages) and its place on the screen."""
    hwnd: int
    hmenu: int
    x: int
    y: int
    w: int
    h: int

    @staticmethod
    def parse(line):
        f = line.split("\t")
        return Menu(int(f[0], 16), int(f[1], 16), int(f[2]), int(f[3]), int(f[4]), int(f[5]))


class Kivo:
    """A running Kivo.exe started by :meth:`Desktop.start_kivo`."""

    def __init__(self, desktop, folder, launcher, main_window, pid, watcher):
        self.desktop = desktop
        self.folder = Path(folder)
        self.launcher = launcher          # the `wine explorer ...` process
        self.main_window = main_window    # hwnd of the hidden main window
        self.pid = pid                    # Windows process id
        self._watcher = watcher           # probe wait-exit, holds the process handle
        self._exit_code = None

    def exit_code(self):
        """The exit code once the process has ended, else None."""
        if self._exit_code is None and self._watcher.poll() is not None:
            out = self._watcher.record.read_bytes().decode("gbk", "replace")
            for line in out.splitlines():
                if line.startswith("exit\t"):
                    self._exit_code = int(line.split("\t")[1])
            if self._exit_code is None:
                self._exit_code = self._watcher.returncode
        return self._exit_code

    def running(self):
        return self.exit_code() is None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the process to end; returns its exit code."""
        wait_until(lambda: not self.running(), timeout, f"Kivo (pid {self.pid}) to exit")
        return self.exit_code()

    def command(self, ident):
        """Posts a fixed command (an IDM_ value) to the main window, as a menu would."""
        self.desktop.post(self.main_window, WM_COMMAND, ident, 0)

    def visible(self):
        return self.desktop.visible(self.main_window)

    def handled_posted(self, timeout=DEFAULT_TIMEOUT):
        """Returns once Kivo has handled every message posted to its thread
        before this call (a dropped file, a tray callback, a command).

        Posted messages are handled in order, so two posted About toggles are
        seen only after all that came before them; the second one puts the
        About window back as it was. A sent message would not do: it is
        handled before the posted ones waiting in the queue."""
        was = self.visible()
        for expected in (not was, was):
            self.command(IDS["IDM_ABOUT"])
            wait_until(lambda: self.visible() == expected, timeout,
                       f"Kivo to handle a posted About toggle (visible == {expected})")

    def unix_pid(self):
        """The Linux process that runs this Kivo (its Wine process works in
        Kivo's folder on this desktop's display), for signals that land at
        once; None once it has gone."""
        folder = str(self.folder.resolve())
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                if Path(f"/proc/{pid}/comm").read_text().strip() != "Kivo.exe":
                    continue
                if os.readlink(f"/proc/{pid}/cwd") != folder:
                    continue
                env = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
            except OSError:
                continue
            if f"DISPLAY={self.desktop.display}".encode() in env:
                return int(pid)
        return None

    def tray_index(self):
        """Position of this copy's icon in the tray, 0 at the right end."""
        # An ended Kivo's icon leaves the tray with its window.
        icons = [k for k in self.desktop.kivos if k is self or k.running()]
        return icons.index(self) if self in icons else 0

    def settings(self):
        """Kivo.ini of its folder as text (code page 936), '' when missing."""
        path = self.folder / "Kivo.ini"
        return path.read_bytes().decode("gbk", "replace") if path.exists() else ""


class Desktop:
    """Xvfb, a Wine desktop with taskbar and tray, and the programs on it.

    ``name`` names the test; screenshots and logs go to
    ``$KIVO_ARTIFACTS/<name>/``.
    """

    def __init__(self, name, desktop="shell", size=SCREEN, prefix=None):
        self.name = name
        self.desktop_name = desktop
        self.size = size
        self.exe = Path(os.environ.get("KIVO_EXE", "")).resolve()
        self.bin = Path(os.environ.get("KIVO_TEST_BIN", "")).resolve()
        self.build = self.exe.parent
        self.artifacts = Path(os.environ.get("KIVO_ARTIFACTS", self.build / "e2e")) / name
        self.prefix = Path(prefix) if prefix else build_prefix(self.build)
        self.kivos = []
        self._xvfb = None
        self._launchers = []
        self._tmp = None
        self._started_server = False
        self.display = None
        self.env = None
        self._log = None

    # --- life cycle -------------------------------------------------------

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def start(self):
        """Starts Xvfb on a free display and prepares the Wine environment."""
        if not self.exe.is_file():
            raise HarnessError(f"KIVO_EXE is not a file: {self.exe}")
        if not (self.bin / "probe.exe").is_file():
            raise HarnessError(f"probe.exe missing in KIVO_TEST_BIN {self.bin}")
        if self.artifacts.exists():
            shutil.rmtree(self.artifacts)
        self.artifacts.mkdir(parents=True)
        self._log = open(self.artifacts / "wine.log", "wb")
        self._tmp = Path(tempfile.mkdtemp(prefix="kivo-e2e-"))
        self._start_xvfb()
        self.env = dict(os.environ)
        self.env.update(WINE_ENV)
        self.env.update({
            "WINEPREFIX": str(self.prefix),
            "DISPLAY": self.display,
            "KIVO_DESKTOP": self.desktop_name,
        })
        self._started_server = not self._server_running()

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.size + "x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_fd, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_fd)
        if not number.strip():
            raise HarnessError("Xvfb did not report a display number")
        self.display = ":" + number.decode().strip()

    def _server_running(self):
        """True when a Wine server serves the prefix already (its working
        directory is named after the prefix's device and inode)."""
        try:
            st = os.stat(self.prefix)
        except OSError:
            return False
        tag = f"server-{st.st_dev:x}-{st.st_ino:x}"
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                if not Path(f"/proc/{pid}/comm").read_text().startswith("wineserver"):
                    continue
                if os.readlink(f"/proc/{pid}/cwd").endswith(tag):
                    return True
            except OSError:
                continue
        return False

    def close(self):
        """Ends everything this desktop started, in reverse order."""
        for kivo in self.kivos:
            if kivo.running():
                self.probe("kill", str(kivo.pid), check=False)
                try:
                    kivo.wait_exit(10)
                except HarnessError:
                    pass
            if kivo._watcher.poll() is None:
                kivo._watcher.kill()
                kivo._watcher.wait()
        self._end_desktop_programs()
        for proc in self._launchers:
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        if self._started_server and self.env:
            subprocess.run(["wineserver", "-k"], env=self.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        if self._xvfb and self._xvfb.poll() is None:
            self._xvfb.terminate()
            self._xvfb.wait(10)
        if self._log:
            self._log.close()
        if self._tmp:
            shutil.rmtree(self._tmp, ignore_errors=True)

    def end_wine_server(self):
        """Ends the Wine server and with it every Wine program of the desktop
        at once, as a forced log-off would; refused when the server is not
        this desktop's own (see :func:`own_wine_server`)."""
        if not self._started_server:
            raise HarnessError("the Wine server is shared with other tests: end only a server of its own")
        for args in (["wineserver", "-k"], ["wineserver", "-w"]):
            subprocess.run(args, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)

    def _end_desktop_programs(self):
        """Ends programs that still have windows on the desktop (those Kivo
        launched), sparing the desktop's own process."""
        if not self.display or not self.env:
            return
        try:
            windows = self.windows()
        except (HarnessError, subprocess.TimeoutExpired):
            return
        owner = {w.pid for w in windows if w.cls == "Shell_TrayWnd"}
        for pid in sorted({w.pid for w in windows} - owner):
            self.probe("kill", pid, check=False)

    # --- fixture folders and programs --------------------------------------

    def fixture(self, files=None, name="kivo"):
        """A new folder holding ``files`` ({relative name: str or bytes}); str
        is written in code page 936, as Kivo reads its settings."""
        folder = self._tmp / name
        n = 1
        while folder.exists():
            n += 1
            folder = self._tmp / f"{name}{n}"
        folder.mkdir(parents=True)
        for rel, content in (files or {}).items():
            path = folder / rel
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(to_ansi(content) if isinstance(content, str) else content)
        return folder

    def copy_tool(self, folder, tool, as_name=None):
        """Copies a helper program (recorder.exe, ...) into a fixture folder;
        returns its Windows path (drive Z:)."""
        target = Path(folder) / (as_name or tool)
        shutil.copy(self.bin / tool, target)
        return windows_path(target)

    def place_recorder(self, folder, name, sub=None):
        """A copy of recorder.exe named ``name`` in folder (or folder/sub);
        returns (its Windows path, the path of the record it writes)."""
        where = Path(folder) / sub if sub else Path(folder)
        where.mkdir(parents=True, exist_ok=True)
        return self.copy_tool(where, "recorder.exe", name), where / (name + ".out")

    def wine(self, args, cwd=None, **kwargs):
        """Starts a Wine program in the prefix, on this display; output to the log."""
        return subprocess.Popen(["wine", *args], cwd=cwd, env=self.env, stdin=subprocess.DEVNULL,
                                stdout=kwargs.pop("stdout", self._log),
                                stderr=kwargs.pop("stderr", self._log), **kwargs)

    def start_kivo(self, folder, timeout=60):
        """Starts Kivo.exe with ``folder`` as its current directory on the
        desktop (``wine explorer /desktop=...``) and waits for its hidden main
        window. Returns a :class:`Kivo`."""
        self._wait_desktop(timeout)
        known = {w.hwnd for w in self.main_windows()}
        launcher = self.wine(["explorer", f"/desktop={self.desktop_name},{self.size}", str(self.exe)],
                             cwd=str(folder))
        self._launchers.append(launcher)

        return self.adopt_kivo(known, folder, launcher, timeout)

    def adopt_kivo(self, known, folder, launcher=None, timeout=60):
        """Waits for a Kivo main window not in ``known`` (hwnds of those seen
        before) and watches its process. Returns a :class:`Kivo`; ``launcher``
        is the process that started it, when the harness has one."""
        def new_window():
            fresh = [w for w in self.main_windows() if w.hwnd not in known]
            return fresh[0] if fresh else None

        window = wait_until(new_window, timeout, "Kivo's main window")
        record = self._tmp / f"exit-{window.pid}.txt"
        watcher = subprocess.Popen(["wine", str(self.bin / "probe.exe"), "wait-exit", str(window.pid)],
                                   env=self.env, stdin=subprocess.DEVNULL, stdout=open(record, "wb"),
                                   stderr=self._log)
        watcher.record = record
        # Once it says "waiting" it holds a handle: the exit code cannot be missed.
        wait_until(lambda: record.read_bytes().startswith(b"waiting") or watcher.poll() is not None,
                   30, "the exit watcher")
        if not record.read_bytes().startswith(b"waiting"):
            raise HarnessError(f"could not watch Kivo's process {window.pid}")
        kivo = Kivo(self, folder, launcher, window.hwnd, window.pid, watcher)
        self.kivos.append(kivo)
        return kivo

    def _wait_desktop(self, timeout=60):
        """Starts the Wine desktop on its own first and waits for it through X
        alone: a probe run while the desktop is still being created can start
        a desktop process of its own. A desktop process that ends before its
        window is there, or has shown none after 20 s (it met a Wine server, or
        a desktop of the same name, that was going away), is started again."""
        def desktop_up():
            tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env, capture_output=True,
                                  text=True, errors="replace", timeout=30).stdout
            return "Wine desktop" in tree
        if desktop_up():
            return
        starters = []

        def started_and_up():
            if desktop_up():
                return True
            # One at a time: a start that met a desktop of the same name still
            # going away (the last test's) ends, or joins it and opens nothing
            # here; the next one, a moment later, makes a desktop of its own.
            if starters:
                last = starters[-1]
                age = time.monotonic() - last.at
                if last.poll() is None and age >= 20:
                    last.terminate()
                    last.wait(10)
                if last.poll() is None or age < 1:
                    return False
                print(f"{self.name}: the Wine desktop did not open; started again", flush=True)
            starters.append(self.wine(["explorer", f"/desktop={self.desktop_name},{self.size}"]))
            starters[-1].at = time.monotonic()
            self._launchers.append(starters[-1])
            return False
        wait_until(started_and_up, timeout, "the Wine desktop")

    # --- the probe ----------------------------------------------------------

    def run_wine(self, args, timeout=60):
        """Runs a Wine program to its end; returns (status, stdout, stderr) bytes.

        Output goes through files, not pipes: helpers that Wine starts on
        demand inherit the pipes and would hold them open long after the
        program ended."""
        with tempfile.TemporaryFile(dir=self._tmp) as out, tempfile.TemporaryFile(dir=self._tmp) as err:
            proc = subprocess.Popen(["wine", *[str(a) for a in args]], env=self.env,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err)
            try:
                status = proc.wait(timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                raise HarnessError(f"wine {' '.join(map(str, args))} did not finish in {timeout} s")
            out.seek(0)
            err.seek(0)
            return status, out.read(), err.read()

    def probe(self, *args, check=True, timeout=60):
        """Runs probe.exe with ``args``; returns its stdout lines (decoded from
        code page 936). With ``check``, a non-zero status raises."""
        status, stdout, stderr = self.run_wine([self.bin / "probe.exe", *args], timeout)
        self.last_probe_status = status
        if check and status != 0:
            raise HarnessError(f"probe {' '.join(map(str, args))} failed ({status}): "
                               f"{stderr.decode('gbk', 'replace')[-500:]}")
        return [l for l in stdout.decode("gbk", "replace").splitlines() if l]

    def windows(self, cls=None):
        """Top-level windows of the desktop, optionally only of one class."""
        lines = self.probe("list", *([cls] if cls else []))
        return [Window.parse(l) for l in lines]

    def main_windows(self):
        return [w for w in self.windows(DIALOG_CLASS) if w.title == MAIN_TITLE]

    def find_window(self, title=None, cls=None, pid=None, visible=True, timeout=DEFAULT_TIMEOUT):
        """Waits for a top-level window matching title, class, owner and visibility."""
        def look():
            for w in self.windows(cls):
                if ((title is None or w.title == title) and (pid is None or w.pid == pid)
                        and (visible is None or w.visible == visible)):
                    return w
            return None
        return wait_until(look, timeout, f"window {title or cls!r}")

    def controls(self, hwnd):
        """Child windows (controls) of a window."""
        return [Control.parse(l) for l in self.probe("children", hex(hwnd))]

    def control(self, dialog, ident):
        """The control with a dialog id (int or an IDC_ name) of a dialog."""
        ident = IDS[ident] if isinstance(ident, str) else ident
        return Control.parse(self.probe("item", hex(dialog), ident)[0])

    def text(self, hwnd):
        lines = self.probe("text", hex(hwnd))
        return "\n".join(lines)

    def set_text(self, dialog, ident, text):
        """WM_SETTEXT on a dialog control (id 0: the window itself)."""
        ident = IDS[ident] if isinstance(ident, str) else ident
        self.probe("settext", hex(dialog), ident, text)

    def click_button(self, dialog, ident):
        """BM_CLICK on a dialog button, posted: the call returns at once (the
        button may open a modal dialog), so poll for its effect."""
        ident = IDS[ident] if isinstance(ident, str) else ident
        self.probe("click", hex(dialog), ident)

    def visible(self, hwnd):
        return self.probe("visible", hex(hwnd))[0] == "1"

    def focus_of(self, hwnd):
        """The window with the keyboard focus in hwnd's thread (0: none, or
        no such window any more)."""
        lines = self.probe("focus", hex(hwnd), check=False)
        return int(lines[0], 16) if lines else 0

    def exists(self, hwnd):
        return bool(self.probe("visible", hex(hwnd), check=False))

    def send(self, hwnd, msg, wp=0, lp=0):
        """SendMessage (with a 10 s timeout); returns the result."""
        return int(self.probe("send", hex(hwnd), msg, wp, lp)[0])

    def post(self, hwnd, msg, wp=0, lp=0):
        self.probe("post", hex(hwnd), msg, wp, lp)

    def registered_message(self, name):
        return int(self.probe("message", name)[0])

    def balloons(self):
        """Texts of the visible tooltip and balloon windows."""
        return [l.split("\t", 1)[1] for l in self.probe("balloon", check=False) if "\t" in l]

    def processes(self, exe_name):
        """Windows process ids of running programs of that file name."""
        return [int(l) for l in self.probe("processes", exe_name, check=False)]

    def tray_has_icon(self, kivo):
        """True while Kivo's tray icon (its main window, id 0) is in the tray."""
        self.probe("tray-has", hex(kivo.main_window), 0, check=False)
        return self.last_probe_status == 0

    # --- the tray and the mouse -------------------------------------------

    def taskbar(self):
        return self.find_window(cls="Shell_TrayWnd")

    def tray_point(self, index=0):
        """Screen point of the index-th tray icon (0 at the right end)."""
        bar = self.taskbar()
        return (bar.x + bar.w - TRAY_CELL * index - TRAY_CELL // 2, bar.y + TRAY_CELL // 2)

    def click_tray(self, kivo=None, button="left", index=None):
        """A real mouse click on Kivo's tray icon (``button`` 'left' or 'right')."""
        if index is None:
            index = kivo.tray_index() if kivo else 0
        x, y = self.tray_point(index)
        self.click(x, y, button)

    def click(self, x, y, button="left"):
        self.xdotool("mousemove", x, y, "click", {"left": 1, "middle": 2, "right": 3}[button])

    def hover(self, x, y):
        self.xdotool("mousemove", x, y)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *[str(a) for a in args]], env=self.env, check=True,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=30)

    # --- popup menus -------------------------------------------------------

    def menus(self):
        """Open popup menus in z-order: the newest (a submenu, a nested popup) first."""
        return [Menu.parse(l) for l in self.probe("menus", check=False)]

    def wait_menu(self, count=1, timeout=DEFAULT_TIMEOUT):
        """Waits until at least ``count`` popups are open; returns the newest."""
        found = wait_until(lambda: (lambda m: m if len(m) >= count else None)(self.menus()),
                           timeout, f"{count} open popup menu(s)")
        return found[0]

    def close_menus(self, timeout=DEFAULT_TIMEOUT):
        """Presses Escape in the newest open popup until none is open."""
        def escape():
            open_menus = self.menus()
            if not open_menus:
                return True
            menu = open_menus[0]
            xid = self.x_window_at(menu.x, menu.y, menu.w, menu.h)
            if xid:
                self.xdotool("windowfocus", "--sync", xid)
                self.xdotool("key", "Escape")
            return False
        wait_until(escape, timeout, "the popup menus to close", interval=0.5)

    def wait_no_menu(self, timeout=DEFAULT_TIMEOUT):
        wait_until(lambda: not self.menus(), timeout, "popup menus to close")

    def x_window_at(self, x, y, w, h):
        """The X window with exactly that geometry (a Wine top-level's own X window)."""
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env, capture_output=True,
                              text=True, errors="replace", timeout=30).stdout
        want = f"{w}x{h}+{x}+{y}"
        for line in tree.splitlines():
            parts = line.split()
            if parts and parts[0].startswith("0x") and want in parts:
                return int(parts[0], 16)
        return None

    def focus(self, x, y, w, h):
        """Gives the X focus to the X window at that geometry: keys reach a Wine
        window only through an X window its program owns."""
        xid = wait_until(lambda: self.x_window_at(x, y, w, h), 10, f"X window {w}x{h}+{x}+{y}")
        self.xdotool("windowfocus", "--sync", xid)

    def type_into_menu(self, menu, *keys):
        """Types xdotool key names (``Down``, ``Return``, ``x``) into an open popup."""
        self.focus(menu.x, menu.y, menu.w, menu.h)
        for key in keys:
            self.xdotool("key", key)

    # --- screenshots ---------------------------------------------------------
    # ImageMagick's import reads the root window in one piece. xwd reads it
    # window by window and shows a popup that lies wholly inside another
    # window of the same Wine program (a menu over a dialog) as black.

    def _grab(self, crop, *output):
        """The screen (or ``crop`` = (x, y, w, h)) through ImageMagick, written
        as ``output`` (a file name or an ImageMagick format such as txt:-)."""
        args = ["import", "-display", self.display, "-silent", "-window", "root"]
        if crop:
            x, y, w, h = crop
            args += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
        return subprocess.run(args + [str(o) for o in output], capture_output=True, check=True,
                              timeout=30).stdout

    def screenshot(self, name, crop=None):
        """Saves the screen (or ``crop`` = (x, y, w, h)) as <artifacts>/<name>.png."""
        path = self.artifacts / f"{name}.png"
        self._grab(crop, path)
        return path

    def pixels(self, x, y, w, h):
        """The screen area as {(x, y): (r, g, b)} in screen coordinates."""
        txt = self._grab((x, y, w, h), "-depth", "8", "txt:-").decode()
        out = {}
        for line in txt.splitlines():
            if line.startswith("#"):
                continue
            where, _, rest = line.partition(":")
            px, py = (int(v) for v in where.split(","))
            rgb = rest.split("(")[1].split(")")[0].split(",")[:3]
            out[(x + px, y + py)] = tuple(int(float(v)) for v in rgb)
        return out

    def link_pixels(self, control):
        """Pixels of link text (the link blue, not the darker blue of Kivo's
        icon) in a control's area, as {y: [x, ...]} in screen coordinates."""
        rows = {}
        for (px, py), (r, g, b) in self.pixels(control.x, control.y, control.w, control.h).items():
            if b > 220 and g > 120 and r < 130:
                rows.setdefault(py, []).append(px)
        return rows

    def pixel_colours(self, x, y, w, h):
        """Distinct colours in a screen area (for "something is drawn here")."""
        out = self._grab((x, y, w, h), "-format", "%k", "info:")
        return int(out.strip() or 0)


def build_prefix(build):
    """The build's Wine prefix: $WINEPREFIX, else <build>/wineprefix."""
    return Path(os.environ.get("WINEPREFIX", Path(build) / "wineprefix"))


def own_wine_server(test):
    """Marks a test that ends its Wine server: :func:`run_tests` gives it a
    Desktop on a prefix of its own, an overlay of the build's prefix (so
    nothing it does reaches the shared one), which no other server serves."""
    test.own_wine_server = True
    return test


@contextlib.contextmanager
def overlay_prefix():
    """A writable overlay of the build's prefix, unmounted afterwards;
    Skipped when it cannot be mounted (mounting needs root)."""
    base = build_prefix(Path(os.environ.get("KIVO_EXE", "")).resolve().parent)
    work = Path(tempfile.mkdtemp(prefix="kivo-prefix-"))
    upper, scratch, merged = work / "upper", work / "work", work / "prefix"
    for d in (upper, scratch, merged):
        d.mkdir()
    mount = subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                            f"lowerdir={base},upperdir={upper},workdir={scratch}", str(merged)],
                           capture_output=True, text=True, timeout=60)
    try:
        if mount.returncode != 0:
            raise Skipped(f"no prefix of its own could be mounted: {mount.stderr.strip()}")
        yield merged
    finally:
        if mount.returncode == 0:
            unmount(merged)
        shutil.rmtree(work, ignore_errors=True)


def unmount(folder):
    """Unmounts folder; lazily when a program still works in it."""
    if subprocess.run(["umount", str(folder)], capture_output=True, timeout=60).returncode != 0:
        subprocess.run(["umount", "-l", str(folder)], capture_output=True, timeout=60)


def write_settings(folder, text):
    """Writes Kivo.ini into folder in code page 936, as Kivo reads it."""
    (Path(folder) / "Kivo.ini").write_bytes(text.encode("gbk"))


def read_ini(path):
    """A settings file as ((section, ((key, value), ...)), ...) in file order.

    Decoded strictly from code page 936, so a file cut inside a character
    fails; blank lines are skipped and a line without "=" is a key without
    a value, as the profile functions read them."""
    text = Path(path).read_bytes().decode("gbk")
    sections = []
    for raw in text.splitlines():
        line = raw.strip()
        if not line:
            continue
        if line.startswith("[") and line.endswith("]"):
            sections.append((line[1:-1], []))
            continue
        key, eq, value = line.partition("=")
        if not sections:
            sections.append((None, []))
        sections[-1][1].append((key.strip(), value.strip() if eq else None))
    return tuple((name, tuple(keys)) for name, keys in sections)


def read_key(folder, section, key):
    """A key of folder's Kivo.ini as text, None when absent (sections and keys
    match without regard to case, as the profile functions match them)."""
    path = Path(folder) / "Kivo.ini"
    if not path.exists():
        return None
    for name, keys in read_ini(path):
        if name is not None and name.lower() == section.lower():
            for k, v in keys:
                if v is not None and k.lower() == key.lower():
                    return v
    return None


def open_command_menu(desk, kivo):
    """Left click on Kivo's tray icon; returns the command menu."""
    desk.click_tray(kivo, "left")
    return desk.wait_menu()


def open_launcher_menu(desk, kivo):
    """Right click on Kivo's tray icon; returns the launcher menu."""
    desk.click_tray(kivo, "right")
    return desk.wait_menu()


def choose(desk, menu, *keys):
    """Types keys into an open menu and waits until every menu has closed."""
    desk.type_into_menu(menu, *keys)
    desk.wait_no_menu()


def look_at(desk, name, *things, margin=0):
    """Screenshot <artifacts>/<name>.png of the area around ``things``
    (windows, menus, controls: anything with x, y, w, h), plus ``margin``;
    the whole screen when none is given. For people to look at, never to
    compare."""
    return desk.screenshot(name, crop=bounds(*things, margin=margin) if things else None)


def parse_record(data):
    """A recorder's record (tests/tools/recorder.cpp) as a dict, or None
    while it is not complete: five fields ended by NUL (command line,
    directory, show, flags, process id), then environment entries ended by
    NUL and an empty entry closing the block. Texts are decoded from code
    page 936; env maps upper-case names to values."""
    fields = data.split(b"\0")
    # The block's closing NUL makes an empty field after the entries; a record
    # cut short ends without it (its last piece is what follows the last NUL).
    if len(fields) < 7 or b"" not in fields[5:-1]:
        return None
    text = [f.decode("gbk", "replace") for f in fields]
    try:
        show, flags, pid = int(text[2]), int(text[3]), int(text[4])
    except ValueError:
        return None
    env = {}
    for entry in text[5:]:
        if not entry:
            break
        # Entries such as "=C:=C:\" start with "=": the name's first character.
        name, _, value = entry[1:].partition("=")
        env[(entry[0] + name).upper()] = value
    return {"line": text[0], "dir": text[1], "show": show, "flags": flags, "pid": pid, "env": env}


def read_record(path, timeout=DEFAULT_TIMEOUT):
    """Waits until the recorder's record at ``path`` is there and whole;
    returns it parsed (see :func:`parse_record`)."""
    path = Path(path)
    return wait_until(lambda: path.exists() and parse_record(path.read_bytes()), timeout,
                      f"a whole record in {path.name}")


def bounds(*rects, margin=20):
    """(x, y, w, h) around objects with x, y, w, h (windows, menus), plus a margin."""
    left = min(r.x for r in rects) - margin
    top = min(r.y for r in rects) - margin
    right = max(r.x + r.w for r in rects) + margin
    bottom = max(r.y + r.h for r in rects) + margin
    return (max(left, 0), max(top, 0), right - max(left, 0), bottom - max(top, 0))


def windows_path(path):
    """The Windows name of a Unix path (drive Z: is the Unix root)."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def module_tests(namespace):
    """The functions named test_* of a module namespace, in file order."""
    tests = [f for name, f in namespace.items() if name.startswith("test_") and callable(f)
             and getattr(f, "__code__", None) is not None]
    return sorted(tests, key=lambda f: f.__code__.co_firstlineno)


def run_tests(tests=None):
    """Runs the calling file's test_* functions in file order; prints one
    line each and a summary; exits non-zero when one failed. Each test gets a
    fresh :class:`Desktop` named after it. Words on the command line pick the
    tests whose names contain one of them.

    A list of tests may still be passed; a test_* function of the file left
    out of it fails the run rather than silently not running."""
    # A stopped run still cleans up what it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    found = module_tests(sys._getframe(1).f_globals)
    missing = [t.__name__ for t in found if tests is not None and t not in tests]
    tests = found if tests is None else list(tests)
    wanted = [a for a in sys.argv[1:] if not a.startswith("-")]
    if wanted:
        tests = [t for t in tests if any(w in t.__name__ for w in wanted)]
        missing = [m for m in missing if any(w in m for w in wanted)]
    failed = skipped = 0
    for name in missing:
        failed += 1
        print(f"FAIL {name}: not in the list given to run_tests, so it did not run", flush=True)
    for test in tests:
        name = test.__name__
        started = time.monotonic()
        try:
            with contextlib.ExitStack() as stack:
                prefix = stack.enter_context(overlay_prefix()) if getattr(test, "own_wine_server", False) else None
                test(stack.enter_context(Desktop(name, prefix=prefix)))
            print(f"PASS {name} ({time.monotonic() - started:.1f} s)", flush=True)
        except Skipped as why:
            skipped += 1
            print(f"SKIP {name}: {why}", flush=True)
        except Exception as error:  # report every failure, keep running the rest
            failed += 1
            print(f"FAIL {name}: {type(error).__name__}: {error}", flush=True)
            import traceback
            traceback.print_exc(file=sys.stdout)
    print(f"{len(tests) + len(missing) - failed - skipped} passed, {skipped} skipped, {failed} failed",
          flush=True)
    if not tests and not missing:
        print("no test ran", flush=True)
        sys.exit(1)
    sys.exit(1 if failed else 0)
