#!/usr/bin/env python3
"""scripts/release.sh on a copy of the sources, run twice across a version
change as a maintainer does from one release to the next: each time the
release folder holds that version's setup program and ZIP and nothing else,
and SHA256SUMS lists exactly those two with their true sums, though the
release's build folder keeps the earlier version's files."""

import hashlib
import os
import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import HarnessError, run_tests

ROOT = Path(__file__).resolve().parents[2]
PROJECT = re.compile(r"(project\(Kivo VERSION )(\d+)\.(\d+)\.(\d+)")


def copy_sources(to):
    """The sources as they stand (tracked and new files, never the build)."""
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], cwd=ROOT,
                            capture_output=True, check=True, timeout=60).stdout.split(b"\0")
    for name in filter(None, listed):
        source = ROOT / os.fsdecode(name)
        if source.is_file():
            target = to / os.fsdecode(name)
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(source.read_bytes())
            target.chmod(source.stat().st_mode)


def set_version(sources, version):
    cmake = sources / "CMakeLists.txt"
    text, n = PROJECT.subn(lambda m: m.group(1) + version, cmake.read_text(encoding="utf-8"), count=1)
    if n != 1:
        raise HarnessError("no project(Kivo VERSION ...) in CMakeLists.txt")
    cmake.write_text(text, encoding="utf-8")


def release(sources, build):
    """Runs the release script; its output is kept in the build folder."""
    env = dict(os.environ, KIVO_BUILD=str(build))
    for name in ("KIVO_HOMEPAGE", "KIVO_MAIL"):
        env.pop(name, None)
    done = subprocess.run(["bash", str(sources / "scripts" / "release.sh")], cwd=sources, env=env,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=540)
    (build / "release.log").write_bytes(done.stdout + done.stderr)
    assert done.returncode == 0, f"release.sh failed ({done.returncode}):\n{done.stderr.decode(errors='replace')[-2000:]}"


def assert_release_of(build, version):
    out = build / "release"
    files = [f"Kivo-{version}-setup.exe", f"Kivo-{version}-win32.zip"]
    assert sorted(p.name for p in out.iterdir()) == sorted(files + ["SHA256SUMS"]), sorted(p.name for p in out.iterdir())
    sums = {}
    for line in (out / "SHA256SUMS").read_text().splitlines():
        digest, name = line.split(None, 1)
        sums[name.lstrip("*")] = digest
    assert sums == {name: hashlib.sha256((out / name).read_bytes()).hexdigest() for name in files}, sums


def test_release_holds_the_files_of_its_version_only(desk):
    work = desk.fixture(name="release")
    sources, build = work / "sources", work / "build"
    copy_sources(sources)
    found = PROJECT.search((sources / "CMakeLists.txt").read_text(encoding="utf-8"))
    major, minor, patch = (int(n) for n in found.groups()[1:])
    first, second = f"{major}.{minor}.{patch}", f"{major}.{minor}.{patch + 1}"

    release(sources, build)
    assert_release_of(build, first)
    set_version(sources, second)
    release(sources, build)
    assert (build / "release-build" / f"Kivo-{first}-setup.exe").exists(), \
        "the build folder no longer holds the earlier version: the test shows nothing"
    assert_release_of(build, second)


if __name__ == "__main__":
    run_tests()
