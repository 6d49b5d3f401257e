#!/usr/bin/env python3
"""Fails when a file under src/ includes a header from a higher floor.

The floors, lowest first; a file may include its own floor or any lower one.
A folder missing from the table is an error too, so a new module has to be
given its place before it can build on anything.
"""
import pathlib
import re
import sys

FLOORS = [
    ("lib",),
    ("net", "cache", "output"),
    ("sources",),
    ("find",),
    ("cli",),
    ("help", "cache_cmd", "listing", "doctor", "inspect", "bench_cmd", "completion", "man", "mcp"),
    ("app",),
]
# The entry point sits beside the folders and is part of start-up.
TOP_FILES = {"main.cpp": len(FLOORS) - 1}
# Generated into the build tree; holds only constants.
GENERATED = {"build_info.hpp": 0}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def floor_of_folder(folder):
    for level, names in enumerate(FLOORS):
        if folder in names:
            return level
    return None


def floor_of_path(rel):
    parts = rel.split("/")
    if len(parts) == 1:
        return TOP_FILES.get(parts[0], GENERATED.get(parts[0]))
    return floor_of_folder(parts[0])


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".hpp", ".in"):
            continue
        rel = path.relative_to(src).as_posix()
        own = floor_of_path(rel)
        if own is None:
            faults.append(f"{rel}: its folder has no floor; add it to tests/layers/check_layers.py")
            continue
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            level = floor_of_path(included)
            if level is None:
                faults.append(f"{rel}: includes \"{included}\", which lies on no floor")
            elif level > own:
                faults.append(f"{rel}: includes \"{included}\" from a higher floor")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} upward includes" if faults else "layers hold")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
