#!/usr/bin/env python3
"""Fails when a file of one layer includes a header of a layer above it.

Usage: check_layers.py ROOT LAYER... [--within LAYER=NAME,NAME...]...
  LAYER...   the layers lowest first, as CMake has them
  --within   the order of the files of one layer, lowest first, named without
             their extension: a file there includes only files before it and
             its own header, and every file of the layer must be named

The link only catches calls that reach up; an include that reaches up for a
type, an inline function or a constant links fine, and ties the lower layer
to the upper one all the same.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def sources(root, layer):
    folder = os.path.join(root, layer)
    for name in sorted(os.listdir(folder)):
        if name.endswith((".h", ".cpp")):
            yield name, os.path.join(folder, name)


def includes(path):
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def violations(root, layers, within):
    rank = {layer: i for i, layer in enumerate(layers)}
    for layer in layers:
        order = within.get(layer)
        place = {name: i for i, name in enumerate(order)} if order else None
        for name, path in sources(root, layer):
            stem = os.path.splitext(name)[0]
            if place is not None and stem not in place:
                yield "%s/%s has no place in the order of %s" % (layer, name, layer)
                continue
            for number, included in includes(path):
                target = included.split("/")[0]
                if target in rank and rank[target] > rank[layer]:
                    yield "%s/%s:%d includes %s (%s is above %s)" % (
                        layer, name, number, included, target, layer)
                elif place is not None and target == layer:
                    other = os.path.splitext(included.split("/", 1)[1])[0]
                    if other in place and place[other] > place[stem]:
                        yield "%s/%s:%d includes %s (%s is above %s in %s)" % (
                            layer, name, number, included, other, stem, layer)


def main(argv):
    args, within = [], {}
    rest = iter(argv[1:])
    for arg in rest:
        if arg == "--within":
            layer, _, names = next(rest, "").partition("=")
            within[layer] = names.split(",")
        else:
            args.append(arg)
    if len(args) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    found = list(violations(args[0], args[1:], within))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
