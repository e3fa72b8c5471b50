#!/usr/bin/env python3
"""Fails when a static library of ours leaves a symbol undefined that
another of ours defines, unless it links that one (directly or through the
libraries it links). Link order would resolve such a symbol in one program
and not in the next, and the dependency it stands for is a cycle nobody
wrote down.

Usage: check-links.py <libraries.json written by cmake/LinkCheck.cmake> <nm>
"""
import json
import subprocess
import sys

DEFINED = set("TDBRVWGSiu")


def symbols(nm, archive):
    """(defined, undefined) global symbols of an archive, mangled."""
    out = subprocess.run([nm, "-g", archive], check=True, capture_output=True, text=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[-2] == "U":
            undefined.add(parts[-1])
        elif len(parts) >= 3 and parts[-2] in DEFINED:
            defined.add(parts[-1])
    return defined, undefined - defined


def demangle(nm, names):
    filt = nm[: -len("nm")] + "c++filt" if nm.endswith("nm") else "c++filt"
    try:
        out = subprocess.run([filt], input="\n".join(names), check=True, capture_output=True, text=True).stdout
        return out.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return names


def main():
    listing, nm = sys.argv[1], sys.argv[2]
    with open(listing, encoding="utf-8") as f:
        libraries = {entry["name"]: entry for entry in json.load(f)}
    direct = {name: [d for d in e["links"].split() if d in libraries] for name, e in libraries.items()}

    def closure(name):
        seen, todo = set(), list(direct[name])
        while todo:
            d = todo.pop()
            if d not in seen:
                seen.add(d)
                todo.extend(direct[d])
        return seen

    tables = {name: symbols(nm, e["file"]) for name, e in libraries.items()}
    failures = 0
    for name in sorted(libraries):
        linked = closure(name)
        for other in sorted(libraries):
            if other == name or other in linked:
                continue
            missing = sorted(tables[name][1] & tables[other][0])
            if missing:
                failures += 1
                shown = demangle(nm, missing[:5])
                more = f" and {len(missing) - 5} more" if len(missing) > 5 else ""
                print(f"{name} uses {other} without linking it: {', '.join(shown)}{more}", file=sys.stderr)
    if failures:
        sys.exit(1)
    print(f"{len(libraries)} static libraries: each links what it uses")


if __name__ == "__main__":
    main()
