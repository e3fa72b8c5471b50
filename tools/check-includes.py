#!/usr/bin/env python3
"""Fails when an #include "x/..." in folder y crosses the allowed arrows
between the source folders (README.md, "Architecture", draws the same).

A folder may include its own headers, those of the folders its arrows point
to and, through them, of every folder those reach. An arrow to a single
header allows that header only. tests/ and bench/ may include anything;
nothing includes them.

Usage: check-includes.py [root]   (default: the repository holding this script)
"""
import os
import re
import subprocess
import sys

# Folder (or sub-folder, the longest match wins) -> what it may include.
ARROWS = {
    "standardLib": [],
    "processors": ["standardLib"],
    "processing": ["processors"],
    "platform": [],
    "description": ["platform"],
    "parameters": ["description"],
    "resources": ["platform"],
    "toolkit": ["resources"],
    "vst": ["toolkit"],
    "controls": ["toolkit"],
    "editor": ["vst", "controls", "parameters", "processing/APVelmoranParameters.h"],
    "plugin": ["editor", "processing"],
    "lv2": ["plugin"],
    "host": ["vst"],
    "python": ["host", "tools/velmoran"],
    "tools/velmoran": ["host", "toolkit", "processing/APVelmoranParameters.h"],
    "tools/modulecheck": ["tools/velmoran"],
    "tools/footprint": ["host"],
    "tools/encipher": ["description"],
    "tools/artwork": ["description", "processors", "toolkit"],
    "tools/gallery": ["vst"],
    "tools/lv2ttl": ["lv2"],
    "tests": None,  # anything
    "bench": None,
}
SOURCE = re.compile(r".*\.(c|cpp|h|hpp|in)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def owner(path):
    """The rule key a source path falls under, or None."""
    best = None
    for key in ARROWS:
        if (path == key or path.startswith(key + "/")) and (best is None or len(key) > len(best)):
            best = key
    return best


def reach(key, seen=None):
    """Folders and headers key may include, its own folder aside."""
    seen = set() if seen is None else seen
    for target in ARROWS[key] or []:
        if target not in seen:
            seen.add(target)
            if target in ARROWS:
                reach(target, seen)
    return seen


def acyclic():
    state = {}

    def visit(key, trail):
        if state.get(key) == 1:
            sys.exit("check-includes: the arrows form a cycle: " + " -> ".join(trail + [key]))
        if state.get(key) != 2:
            state[key] = 1
            for target in ARROWS[key] or []:
                if target in ARROWS:
                    visit(target, trail + [key])
            state[key] = 2

    for key in ARROWS:
        visit(key, [])


def sources(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True, capture_output=True, text=True)
        names = [n for n in out.stdout.split("\0") if n]
    except (OSError, subprocess.CalledProcessError):
        names = []
        for folder, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if d not in ("build", ".git")]
            names += [os.path.relpath(os.path.join(folder, f), root) for f in files]
    return sorted(n.replace(os.sep, "/") for n in names if SOURCE.match(n) and os.path.isfile(os.path.join(root, n)))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    acyclic()
    tops = {key.split("/")[0] for key in ARROWS}
    crossings = []
    for path in sources(root):
        if "/" not in path:
            continue
        key = owner(path)
        if key is None:
            crossings.append(f"{path}: no arrows are written down for its folder")
            continue
        if ARROWS[key] is None:
            continue
        allowed = reach(key) | {key}
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                included = os.path.normpath(os.path.join(os.path.dirname(path), m.group(1))).replace(os.sep, "/")
                if included.split("/")[0] not in tops or not os.path.exists(os.path.join(root, included)):
                    included = m.group(1)
                if included.split("/")[0] not in tops:
                    continue  # a header beside the file, or one of the build's own
                if included in allowed or any(included.startswith(a + "/") for a in allowed):
                    continue
                crossings.append(f"{path}:{number}: {key} may not include {m.group(1)}")
    if crossings:
        print("\n".join(crossings), file=sys.stderr)
        print(f"check-includes: {len(crossings)} finding(s) against the arrows (README.md, Architecture)", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
