#!/usr/bin/env python3
"""Checks that the folders under src/ keep their layer order.

The layers, lowest first: base, coff, cmdfile, link, report, diff, driver. A file may
include headers of its own folder and of the folders below it, never of one
above. The unit tests of a layer (tests/unit/<layer>/) link that layer's
library alone, so they follow the same rule. Every folder under src/ must be
one of the layers, so that a new folder is given its place on purpose.

Usage: check_layers.py <source root>. Prints one line per offence and exits
with 1 when there was any.
"""
import os
import re
import sys

LAYERS = ["base", "coff", "cmdfile", "link", "report", "diff", "driver"]
RANK = {name: rank for rank, name in enumerate(LAYERS)}
SOURCE_SUFFIXES = (".h", ".cpp", ".l", ".y")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"')


def offences_in(path, shown, layer):
    with open(path, encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if target in RANK and RANK[target] > RANK[layer]:
                header = line.split('"')[1]
                yield f"{shown}:{number}: includes {header}: {target} is a layer above {layer}"


def files_of(folder):
    for directory, _, names in os.walk(folder):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(directory, name)


def main(argv):
    if len(argv) != 2:
        print("usage: check_layers.py <source root>", file=sys.stderr)
        return 2
    root = argv[1]
    src = os.path.join(root, "src")
    if not os.path.isdir(src):
        print(f"{src}: no such folder", file=sys.stderr)
        return 2
    offences = []
    for entry in sorted(os.listdir(src)):
        if os.path.isdir(os.path.join(src, entry)) and entry not in RANK:
            offences.append(f"src/{entry}: not a layer; the layers are {' < '.join(LAYERS)}")
    for layer in LAYERS:
        for top in (os.path.join(src, layer), os.path.join(root, "tests", "unit", layer)):
            for path in files_of(top):
                offences.extend(offences_in(path, os.path.relpath(path, root), layer))
    for offence in offences:
        print(offence)
    return 1 if offences else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
