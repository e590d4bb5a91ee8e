#!/usr/bin/env python3
"""The harness's own readers on what the real helper programs write: a
recorder's record is taken only once it is whole, so a test never reads
half a record that the recorder is still writing."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import parse_record, read_record, run_tests


def test_recorder_record_is_read_only_when_whole(desk):
    folder = desk.fixture()
    cmd, record = desk.place_recorder(folder, "rec.exe")
    status, _, _ = desk.run_wine([cmd, "-x", "東京"])
    assert status == 0, f"recorder.exe ended with {status}"

    got = read_record(record)
    assert got["line"].endswith(" -x 東京"), got["line"]
    assert got["pid"] > 0 and got["dir"], got
    assert got["env"].get("PATH"), "the environment block was not read"

    # Every cut before the environment block's closing NUL is what a reader
    # sees while the record is being written: none of them may pass as whole.
    data = record.read_bytes()
    fields_end = 0
    for _ in range(5):
        fields_end = data.index(b"\0", fields_end) + 1
    block_end = data.index(b"\0\0", fields_end - 1) + 2
    taken = [n for n in range(block_end) if parse_record(data[:n]) is not None]
    assert not taken, f"cut records taken as whole at lengths {taken[:5]} (whole: {block_end})"


if __name__ == "__main__":
    run_tests()
