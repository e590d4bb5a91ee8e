#!/usr/bin/env python3
"""Fails when a file of one layer includes a header of a layer above it.

Usage: check_layers.py ROOT LAYER...   (the layers lowest first, as CMake has them)

The link only catches calls that reach up; an include that reaches up for a
type, an inline function or a constant links fine, and ties the lower layer
to the upper one all the same.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def violations(root, layers):
    rank = {layer: i for i, layer in enumerate(layers)}
    for layer in layers:
        folder = os.path.join(root, layer)
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    included = match.group(1)
                    target = included.split("/")[0]
                    if target in rank and rank[target] > rank[layer]:
                        yield "%s/%s:%d includes %s (%s is above %s)" % (
                            layer, name, number, included, target, layer)


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    found = list(violations(argv[1], argv[2:]))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
