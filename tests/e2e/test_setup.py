#!/usr/bin/env python3
"""The setup program end to end, in a Wine prefix of its own: a silent
install with its files, shortcuts, version and uninstall entry, and nothing
written into the Linux desktop's menus; Kivo started by the Startup shortcut
as the shell opens it; an upgrade while Kivo runs; a Kivo.exe in use that
cancels setup; a silent uninstall that keeps the user's settings; an install
without the start-at-login shortcut into a folder of one's choice; upgrades
that keep the start-at-login choice Kivo's settings dialog made, with the
same shortcut; the ZIP and the user's guide. The prefix goes once every test
has passed."""

import os
import re
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness
from harness import (DIALOG_CLASS, IDS, HarnessError, Kivo, open_launcher_menu, read_key, run_tests,
                     wait_until, windows_path)

ROOT = Path(__file__).resolve().parents[2]
SETUP = Path(os.environ.get("KIVO_SETUP", "")).resolve()
BUILD = Path(os.environ.get("KIVO_EXE", "")).resolve().parent
# A new prefix for this file alone: the setup program writes to the user's
# Start menu, Startup folder and registry, which the other tests share.
PREFIX = BUILD / "setup-prefix"
EXAMPLE = ROOT / "example" / "Kivo.example.ini"
GUIDE = ROOT / "docs" / "Kivo-guide.txt"
# Where Wine's menu builder would put the prefix's shortcuts for the Linux
# desktop: inside the build folder, so an entry is seen there and never
# reaches the user's own ~/.local/share and ~/.config.
XDG = BUILD / "setup-xdg"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kivo"


def version():
    found = re.fullmatch(r"Kivo-(.+)-setup\.exe", SETUP.name)
    if not found:
        raise HarnessError(f"KIVO_SETUP is not a setup program: {SETUP}")
    return found.group(1)


def user_folder():
    users = [p for p in (PREFIX / "drive_c" / "users").iterdir() if p.name.lower() != "public"]
    if len(users) != 1:
        raise HarnessError(f"expected one user in the prefix, found {users}")
    return users[0]


def default_folder():
    return user_folder() / "AppData" / "Local" / "Programs" / "Kivo"


def start_menu_link():
    return user_folder() / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Kivo.lnk"


def startup_link():
    return start_menu_link().parent / "StartUp" / "Kivo.lnk"


def guide_link():
    return start_menu_link().parent / "Kivo 使用说明.lnk"


def unix_path(windows):
    """The prefix's file for a C: path."""
    drive, _, rest = windows.partition(":")
    assert drive.upper() == "C", windows
    return PREFIX / "drive_c" / Path(*[p for p in rest.split("\\") if p])


def make_prefix():
    """Creates the prefix once for the whole file; every program in it runs on
    the tests' desktop, so setup sees the Kivo it has to stop."""
    for old in (PREFIX, XDG):
        if old.exists():
            shutil.rmtree(old)
    os.environ.update(XDG_DATA_HOME=str(XDG / "data"), XDG_CONFIG_HOME=str(XDG / "config"))
    env = dict(os.environ, WINEPREFIX=str(PREFIX), **harness.WINE_ENV)
    env.pop("DISPLAY", None)
    quiet = dict(env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL, timeout=300)
    subprocess.run(["wineboot", "-i"], **quiet)
    for key, name, value in ((r"HKCU\Software\Wine\Explorer", "Desktop", "shell"),
                             (r"HKCU\Software\Wine\Explorer\Desktops", "shell", harness.SCREEN)):
        subprocess.run(["wine", "reg", "add", key, "/v", name, "/d", value, "/f"], check=True, **quiet)
    subprocess.run(["wineserver", "-w"], **quiet)
    os.environ["WINEPREFIX"] = str(PREFIX)


def remove_prefix():
    """Removes the prefix (over 1 GB) and the menu folders once its server has ended."""
    env = dict(os.environ, WINEPREFIX=str(PREFIX), **harness.WINE_ENV)
    subprocess.run(["wineserver", "-w"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)
    for folder in (PREFIX, XDG):
        shutil.rmtree(folder, ignore_errors=True)


def desktop_entries(desk):
    """Files written for the Linux desktop's menus, once every menu builder
    started in the prefix has ended (a shortcut starts one before setup ends)."""
    wait_until(lambda: not desk.processes("winemenubuilder.exe"), 60, "Wine's menu builder to end")
    return sorted(str(p) for p in XDG.rglob("*") if p.is_file())


def version_resource(desk, program):
    """The version resource of a program file as {name: value}; "fixed" is
    the numbers."""
    return dict(line.split("\t", 1) for line in desk.probe("version", windows_path(program)))


# --- setup and the shell -------------------------------------------------

def run_setup(desk, *args):
    """Runs the setup program silently to its end; returns its exit status."""
    desk._wait_desktop()
    status, _, _ = desk.run_wine([SETUP, "/S", *args], timeout=180)
    return status


def install(desk, *args):
    """Installs silently; returns the folder installed to (an installation
    already there is upgraded in its own folder)."""
    assert run_setup(desk, *args) == 0, f"setup {args} failed"
    return unix_path(uninstall_entry(desk)["InstallLocation"])


def uninstall(desk, folder, *args, in_place=False):
    """Runs the uninstaller of the uninstall entry silently and waits for its
    work: it copies itself away and returns at once, so its end is seen in the
    files it removes. In place (NSIS's _?= folder), it returns when done and
    leaves itself behind."""
    command = uninstall_entry(desk)["UninstallString"].strip('"')
    where = ["_?=" + command.rsplit("\\", 1)[0]] if in_place else []
    status, _, _ = desk.run_wine([command, "/S", *args, *where], timeout=120)
    assert status == 0, f"uninstall {args} failed ({status})"
    if in_place:
        assert not (folder / "Kivo.exe").exists(), "the uninstaller run in place returned before removing Kivo.exe"
        (folder / "uninstall.exe").unlink()
        if not any(folder.iterdir()):
            folder.rmdir()
    wait_until(lambda: not (folder / "uninstall.exe").exists(), 60, "the uninstaller to finish")


def link(path):
    """The target and working directory of a .lnk file, read by lnkinfo (the
    link's ANSI strings are in the system's code page, 936)."""
    out = subprocess.run(["lnkinfo", "-c", "windows-936", str(path)], capture_output=True, text=True, errors="replace",
                         check=True, timeout=30).stdout
    fields = {}
    for line in out.splitlines():
        name, sep, value = line.partition(":")
        if sep:
            fields.setdefault(name.strip(), value.strip())
    return fields.get("Local path"), fields.get("Working directory")


def uninstall_entry(desk):
    """The values of Kivo's uninstall entry, {} when it is missing."""
    status, out, _ = desk.run_wine(["reg", "query", UNINSTALL_KEY])
    values = {}
    if status == 0:
        for line in out.decode("gbk", "replace").splitlines():
            parts = line.split(None, 2)
            if len(parts) == 3 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2].strip()
    return values


def start_through_shell(desk, lnk):
    """Opens a shortcut as the shell does (ShellExecuteEx, through `start`;
    /unix takes the file's own name) from a folder that holds no Kivo.ini;
    returns the Kivo it started."""
    desk._wait_desktop()
    known = {w.hwnd for w in desk.main_windows()}
    elsewhere = desk.fixture(name="elsewhere")
    desk.wine(["start", "/unix", str(lnk)], cwd=str(elsewhere)).wait(60)
    return desk.adopt_kivo(known, lnk_folder(lnk))


def lnk_folder(lnk):
    return unix_path(link(lnk)[1])


def example_items():
    """Names of the example's items, as the menus show them."""
    names = []
    for line in EXAMPLE.read_bytes().decode("gbk").splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]") and line[1:-1].lower() != "kivo":
            names.append(line[1:-1])
    return names


def with_recorders(desk, text):
    """The settings text with every item's program replaced by a recorder of
    its own (and no working folder), so that choosing an entry names its item
    and opens no window; returns (text, {record path: item name})."""
    tools = desk.fixture(name="programs")
    lines, records, section = [], {}, None
    for line in text.splitlines():
        stripped = line.strip()
        key = stripped.partition("=")[0].strip().lower()
        if stripped.startswith("[") and stripped.endswith("]"):
            section = stripped[1:-1]
        elif section and section.lower() != "kivo" and key == "cmd":
            exe = f"rec-{len(records) + 1}.exe"
            line = "cmd=" + desk.copy_tool(tools, "recorder.exe", exe)
            records[tools / (exe + ".out")] = section
        elif section and section.lower() != "kivo" and key == "path":
            continue
        lines.append(line)
    return "\n".join(lines) + "\n", records


def launched_items(desk, kivo, records, wanted):
    """Chooses the launcher menu's entries one after another by keyboard and
    returns the names of the items they started, until every wanted name is
    seen. A launch moves its item to the front, so the entries after it keep
    their places. An entry that opens a submenu (a tag) is walked the same way
    once the menu's own entries are done."""
    width = len(wanted) + 2
    seen = []
    menus = [[]]              # key routes into a menu: [] is the launcher menu
    while menus and not set(wanted) <= set(seen):
        into = menus.pop(0)
        depth = into.count("Return") + 1
        # The launcher menu opens with nothing selected, a submenu with its first entry.
        first = 0 if into else 1
        for i in range(first, first + width):
            if set(wanted) <= set(seen):
                break
            route = into + ["Down"] * i + ["Return"]
            started = choose_route(desk, kivo, records, route, depth)
            if started is None:
                desk.close_menus()
                if depth < 3:
                    menus.append(route)
            else:
                seen += started
    return seen


def choose_route(desk, kivo, records, route, depth):
    """Types a key route into a fresh launcher menu; returns the names of the
    items it started, or None when it opened a submenu instead."""
    desk.wait_no_menu()
    desk.type_into_menu(open_launcher_menu(desk, kivo), *route)

    def effect():
        done = [path for path in records if path.exists()]
        if done:
            return done
        return ["submenu"] if len(desk.menus()) > depth else None
    found = wait_until(effect, what=f"keys {' '.join(route)} to start an item or open a submenu")
    if found == ["submenu"]:
        return None
    for path in found:
        path.unlink()
    return [records[path] for path in found]


# --- tests ---------------------------------------------------------------

def test_silent_install_puts_files_shortcuts_and_entry(desk):
    folder = default_folder()
    assert not (folder / "Kivo.ini").exists(), "the prefix is not fresh"
    assert install(desk) == folder
    # A process setup started exists once setup has returned.
    assert not desk.processes("Kivo.exe"), "a silent install started Kivo"
    assert (folder / "Kivo.exe").read_bytes() == (BUILD / "installer" / "Kivo.exe").read_bytes()
    assert (folder / "Kivo.ini").read_bytes() == EXAMPLE.read_bytes()
    assert (folder / "Kivo.example.ini").read_bytes() == EXAMPLE.read_bytes()
    assert (folder / "Kivo-guide.txt").read_bytes() == GUIDE.read_bytes()
    assert (folder / "uninstall.exe").is_file()
    for lnk in (start_menu_link(), startup_link()):
        assert lnk.is_file(), f"no shortcut {lnk}"
        target, start_in = link(lnk)
        assert unix_path(target) == folder / "Kivo.exe", (lnk, target)
        assert unix_path(start_in) == folder, (lnk, start_in)
    assert guide_link().is_file(), "no Start menu shortcut to the guide"
    assert unix_path(link(guide_link())[0]) == folder / "Kivo-guide.txt"
    entry = uninstall_entry(desk)
    assert entry.get("DisplayName") == "Kivo", entry
    assert entry.get("DisplayVersion") == version(), entry
    # The program's properties and the setup program name the same version.
    for program in (folder / "Kivo.exe", SETUP):
        found = version_resource(desk, program)
        assert found.get("ProductName") == "Kivo", (program, found)
        assert found.get("ProductVersion") == version() == found.get("FileVersion"), (program, found)
        assert found.get("fixed") == version() + ".0", (program, found)
        assert "Kivo" in found.get("LegalCopyright", ""), (program, found)
    assert desktop_entries(desk) == [], "Wine wrote menu entries for the Linux desktop"
    assert entry.get("Publisher"), entry
    assert unix_path(entry["DisplayIcon"].rsplit(",", 1)[0]) == folder / "Kivo.exe", entry
    assert unix_path(entry["UninstallString"].strip('"')) == folder / "uninstall.exe", entry
    # Size in KB, at least that of the program itself.
    assert int(entry["EstimatedSize"], 16) >= (folder / "Kivo.exe").stat().st_size // 1024, entry


def test_startup_shortcut_starts_kivo_in_its_folder_with_the_example_items(desk):
    folder = install(desk)
    text, records = with_recorders(desk, EXAMPLE.read_bytes().decode("gbk"))
    (folder / "Kivo.ini").write_bytes(text.encode("gbk"))
    kivo = start_through_shell(desk, startup_link())
    wanted = example_items()
    assert wanted, "the example has no items"
    seen = launched_items(desk, kivo, records, wanted)
    assert set(wanted) <= set(seen), f"items missing from the launcher menu: {set(wanted) - set(seen)}"
    # Kivo counts launches in the Kivo.ini of its current directory.
    wait_until(lambda: read_key(folder, seen[0], "time"), what=f'"time" of {seen[0]} in the installed Kivo.ini')
    assert not any(desk._tmp.glob("elsewhere*/Kivo.ini")), "Kivo wrote its settings where it was started from"
    assert kivo.running()


def test_upgrade_while_kivo_runs_keeps_the_settings_and_restarts_it(desk):
    folder = install(desk)
    settings = EXAMPLE.read_bytes() + "\r\n[升级后仍在]\r\ncmd=notepad.exe\r\n".encode("gbk")
    backup = b"[Kivo]\r\nmenu=0\r\n"
    (folder / "Kivo.ini").write_bytes(settings)
    (folder / "Kivo.ini.bak").write_bytes(backup)
    # An "older" Kivo.exe: the unstripped build, not the one setup ships.
    shutil.copy(BUILD / "Kivo.exe", folder / "Kivo.exe")
    old = start_through_shell(desk, start_menu_link())
    known = {w.hwnd for w in desk.main_windows()}

    install(desk)
    assert old.wait_exit() == 0, "setup did not ask the running Kivo to quit"
    assert (folder / "Kivo.exe").read_bytes() == (BUILD / "installer" / "Kivo.exe").read_bytes()
    assert (folder / "Kivo.ini").read_bytes() == settings
    assert (folder / "Kivo.ini.bak").read_bytes() == backup
    new = desk.adopt_kivo(known, folder)
    assert new.pid != old.pid
    wait_until(lambda: desk.tray_has_icon(new), what="the new Kivo's tray icon")
    assert new.running()


def test_locked_program_file_cancels_silent_setup_without_changes(desk):
    folder = install(desk)
    settings = (folder / "Kivo.ini").read_bytes()
    # A program running as the folder's Kivo.exe that is not Kivo and does not
    # quit when asked: a probe waiting for the desktop's process to end.
    shutil.copy(desk.bin / "probe.exe", folder / "Kivo.exe")
    holder = folder / "Kivo.exe"
    desk.wine([windows_path(holder), "wait-exit", str(desk.taskbar().pid)])
    running = wait_until(lambda: desk.processes("Kivo.exe"), what="the program holding Kivo.exe")
    assert run_setup(desk) != 0, "setup succeeded over a Kivo.exe in use"
    assert holder.read_bytes() == (desk.bin / "probe.exe").read_bytes(), "Kivo.exe was replaced while in use"
    assert (folder / "Kivo.ini").read_bytes() == settings
    for pid in running:
        desk.probe("kill", pid)
    wait_until(lambda: not desk.processes("Kivo.exe"), what="the holder to end")
    install(desk)
    assert holder.read_bytes() == (BUILD / "installer" / "Kivo.exe").read_bytes()


# The files Kivo makes beside Kivo.ini: its three backups, and the copies a
# change or a backup writes before replacing one (left when Kivo was ended in
# the middle of one; a Kivo that starts removes them itself).
BACKUPS = ("Kivo.ini.bak", "Kivo.ini.bak2", "Kivo.ini.bak3")
LEFTOVER_COPIES = ("Kivo.ini.new", "Kivo.ini.new2", "Kivo.ini.new3.~1", "Kivo.ini.new.~2", "Kivo.ini.bak.new",
                   "Kivo.ini.bak2.new", "Kivo.ini.bak3.new", "Kivo.ini.bak2.new.~1")
# Files of the user's that only look like Kivo's.
USERS_OWN = ("Kivo.ini.bak4", "Kivo.ini.mine.new", "笔记.txt")


def test_silent_uninstall_keeps_settings_unless_asked(desk):
    # (uninstaller switches, Kivo running, settings kept, run in place with _?=, the user's own files there)
    for args, running, settings_kept, in_place, own in (
            ((), False, True, False, False), (("/REMOVESETTINGS",), False, False, False, False),
            ((), True, True, False, False), (("/REMOVESETTINGS",), False, False, True, False),
            (("/REMOVESETTINGS",), False, False, False, True)):
        folder = install(desk)
        settings = (folder / "Kivo.ini").read_bytes()
        written = {name: f"[Kivo]\r\nmenu={'0' * (i + 1)}\r\n".encode() for i, name in enumerate(BACKUPS)}
        if not running:
            written.update({name: b"[Kivo]\r\nmenu=7\r\n" for name in LEFTOVER_COPIES})
        if own:
            written.update({name: "我的".encode("gbk") for name in USERS_OWN})
        for name, data in written.items():
            (folder / name).write_bytes(data)
        kivo = start_through_shell(desk, start_menu_link()) if running else None
        uninstall(desk, folder, *args, in_place=in_place)
        if kivo:
            assert kivo.wait_exit() == 0, "the uninstaller did not ask the running Kivo to quit"
        for gone in (folder / "Kivo.exe", folder / "Kivo.example.ini", folder / "Kivo-guide.txt",
                     start_menu_link(), startup_link(), guide_link()):
            assert not gone.exists(), f"{gone} is still there after uninstall {args}"
        assert uninstall_entry(desk) == {}, "the uninstall entry is still there"
        if settings_kept:
            assert (folder / "Kivo.ini").read_bytes() == settings
            for name, data in written.items():
                assert (folder / name).read_bytes() == data, f"{name} changed by uninstall {args}"
        elif own:
            assert sorted(p.name for p in folder.iterdir()) == sorted(USERS_OWN), \
                f"not exactly the user's own files left: {sorted(p.name for p in folder.iterdir())}"
            for name in USERS_OWN:
                assert (folder / name).read_bytes() == written[name]
            for name in USERS_OWN:
                (folder / name).unlink()
            folder.rmdir()
        else:
            assert not folder.exists(), f"left behind: {list(folder.iterdir())}"


def test_install_without_startup_into_chosen_folder(desk):
    # /D= takes the rest of the command line; Wine's argument quoting would
    # wrap a folder with spaces in quotes, which NSIS does not accept.
    chosen = r"C:\我的程序\Kivo"
    folder = unix_path(chosen)
    # First with start-at-login, then again without it, then an upgrade that
    # says nothing: it keeps the choice.
    for args, startup in (((), True), (("/NOSTARTUP",), False), ((), False)):
        assert install(desk, *args, "/D=" + chosen) == folder
        assert (folder / "Kivo.exe").is_file() and (folder / "Kivo.ini").is_file()
        target, start_in = link(start_menu_link())
        assert unix_path(target) == folder / "Kivo.exe" and unix_path(start_in) == folder, (target, start_in)
        assert startup_link().exists() == startup, f"Startup shortcut after setup {args}"
    assert desktop_entries(desk) == [], "Wine wrote menu entries for the Linux desktop"


# --- start at log-on, from Kivo's settings dialog ---------------------------

BM_GETCHECK = 0x00F0


def settings_dialog(desk, kivo):
    """Opens Kivo's settings dialog (设置) from its command; returns its window."""
    kivo.command(IDS["IDM_HOTKEYS"])
    return desk.find_window(title="设置", cls=DIALOG_CLASS, pid=kivo.pid)


def starts_at_logon_shown(desk, dialog):
    return desk.send(desk.control(dialog.hwnd, "IDC_START_AT_LOGON").hwnd, BM_GETCHECK) == 1


def save_start_at_logon(desk, dialog, on):
    """Ticks or unticks the open settings dialog's start-at-log-on box as a
    click does, saves, and waits for the Startup shortcut to follow; closes
    the dialog."""
    if starts_at_logon_shown(desk, dialog) != on:
        desk.click_button(dialog.hwnd, "IDC_START_AT_LOGON")
    wait_until(lambda: starts_at_logon_shown(desk, dialog) == on, what="the box to change")
    desk.click_button(dialog.hwnd, "IDC_SAVE")
    wait_until(lambda: startup_link().exists() == on, what=f"the Startup shortcut to be {'made' if on else 'gone'}")
    desk.post(dialog.hwnd, harness.WM_CLOSE)
    wait_until(lambda: not desk.exists(dialog.hwnd), what="the settings dialog to close")


def upgrade(desk, folder, kivo):
    """Installs over the running Kivo; returns the Kivo setup started again."""
    known = {w.hwnd for w in desk.main_windows()}
    install(desk)
    assert kivo.wait_exit() == 0
    return desk.adopt_kivo(known, folder)


def test_upgrades_keep_the_start_at_logon_choice_of_kivos_settings(desk):
    folder = install(desk)
    kivo = start_through_shell(desk, start_menu_link())
    # Whatever the earlier setups chose: the box shows it.
    dialog = settings_dialog(desk, kivo)
    assert starts_at_logon_shown(desk, dialog) == startup_link().exists()
    for on in (False, True):
        save_start_at_logon(desk, dialog, on)
        if on:
            target, start_in = link(startup_link())
            assert unix_path(target) == folder / "Kivo.exe" and unix_path(start_in) == folder, (target, start_in)
        kivo = upgrade(desk, folder, kivo)
        assert startup_link().exists() == on, f"the upgrade did not keep the Startup shortcut {'made' if on else 'removed'}"
        dialog = settings_dialog(desk, kivo)
        assert starts_at_logon_shown(desk, dialog) == on, "Kivo does not see the setup program's shortcut"
    target, start_in = link(startup_link())
    assert unix_path(target) == folder / "Kivo.exe" and unix_path(start_in) == folder, (target, start_in)
    desk.post(dialog.hwnd, harness.WM_CLOSE)
    uninstall(desk, folder)
    assert kivo.wait_exit() == 0
    assert not startup_link().exists(), "the uninstaller left the Startup shortcut"


def test_guide_is_utf8_with_bom_and_crlf_for_notepad(desk):  # the file alone: no desktop needed
    data = GUIDE.read_bytes()
    assert data.startswith(b"\xef\xbb\xbf"), "no UTF-8 byte order mark: older Notepads read the file as ANSI"
    text = data[3:].decode("utf-8")
    assert "\n" in text and "\n" not in text.replace("\r\n", ""), "a line ends without CR"
    assert "\r" not in text.replace("\r\n", ""), "a lone CR"
    assert "Kivo.ini.bak" in text and "GBK" in text, "the guide does not tell the backup and the encoding"


def test_zip_holds_the_program_the_guide_and_the_example(desk):
    out = desk.fixture(name="zip")
    subprocess.run(["cpack", "-G", "ZIP", "-B", str(out), "--config", str(BUILD / "CPackConfig.cmake")],
                   cwd=str(BUILD), check=True, capture_output=True, timeout=300)
    top = f"Kivo-{version()}-win32/"
    with zipfile.ZipFile(out / f"Kivo-{version()}-win32.zip") as package:
        names = set(package.namelist())
        for name in ("Kivo.exe", "Kivo.example.ini", "Kivo-guide.txt", "README.md"):
            assert top + name in names, f"{name} missing from the ZIP: {sorted(names)}"
        assert package.read(top + "Kivo-guide.txt") == GUIDE.read_bytes()
        assert package.read(top + "Kivo.example.ini") == EXAMPLE.read_bytes()


if __name__ == "__main__":
    make_prefix()
    try:
        run_tests([test_silent_install_puts_files_shortcuts_and_entry,
                   test_startup_shortcut_starts_kivo_in_its_folder_with_the_example_items,
                   test_upgrade_while_kivo_runs_keeps_the_settings_and_restarts_it,
                   test_locked_program_file_cancels_silent_setup_without_changes,
                   test_silent_uninstall_keeps_settings_unless_asked,
                   test_install_without_startup_into_chosen_folder,
                   test_upgrades_keep_the_start_at_logon_choice_of_kivos_settings,
                   test_guide_is_utf8_with_bom_and_crlf_for_notepad,
                   test_zip_holds_the_program_the_guide_and_the_example])
    except SystemExit as end:
        # A failed run keeps the prefix to look into; the next run starts afresh anyway.
        if end.code == 0:
            remove_prefix()
        raise
