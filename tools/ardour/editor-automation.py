#!/usr/bin/env python3
"""Reads the automation Ardour saved for Velmoran in a session file.

    editor-automation.py MODE SESSION.ardour

Prints the events of every parameter whose list holds more than its flat
line (two events), then one "CHECK <0|1> <description>" line per gesture that
editor-in-ardour.sh made: the CRatio drag, the number typed into EditCThresh
(-20 dB) and the reset button (AGThresh, CMakeUp and LThresh started away
from their defaults). Times are seconds from the session start.
"""
import sys
import xml.etree.ElementTree as ET

# Ardour 7 keeps audio time in superclock ticks, musical time in ticks of a
# quarter note (1920 per beat; the sessions run at 120 bpm).
SUPERCLOCK_PER_SECOND = 282240000
TICKS_PER_SECOND = 1920 * 2

NAMES = ["AGOn", "AGThresh", "AGAttack", "AGRelease", "AGHold", "COn", "CThresh", "CRatio", "CAttack",
         "CRelease", "CAutoRelease", "CMakeUp", "EOn", "EThresh", "ERatio", "LOn", "LThresh", "LRelease",
         "SoftClip"]
# Normalized defaults of the parameters the checks look at, and the value
# -20 dB takes on CThresh's -60 ... 0 dB range.
DEFAULTS = {1: 40 / 60, 7: 1.72 / 14, 11: 3 / 24, 16: 20 / 30}
TYPED_CTHRESH = 40 / 60
TOLERANCE = 0.005


def seconds(stamp):
    if stamp.startswith("a"):
        return int(stamp[1:]) / SUPERCLOCK_PER_SECOND
    if stamp.startswith("b"):
        return int(stamp[1:]) / TICKS_PER_SECOND
    return float(stamp)


def velmoran_lists(path):
    root = ET.parse(path).getroot()
    for proc in root.iter("Processor"):
        if proc.get("name") != "Velmoran":
            continue
        lists = {}
        for al in proc.iter("AutomationList"):
            ident = al.get("automation-id", "")
            if not ident.startswith("parameter-"):
                continue
            events = al.find("events")
            text = events.text if events is not None and events.text else ""
            points = []
            for line in text.strip().splitlines():
                stamp, value = line.split()
                points.append((seconds(stamp), float(value)))
            lists[int(ident[len("parameter-"):])] = (al.get("state"), points)
        return lists
    raise SystemExit(f"{path}: no Velmoran processor")


def inner(points):
    """Events other than the flat line's two ends (session start and end)."""
    return [p for p in points if 0 < p[0] < 3600]


def main():
    mode, path = sys.argv[1], sys.argv[2]
    lists = velmoran_lists(path)
    for index in sorted(lists):
        state, points = lists[index]
        if len(points) > 2:
            shown = ", ".join(f"{t:.3f}s {v:.4f}" for t, v in inner(points))
            print(f"{index:2} {NAMES[index]:<9} {state}: {len(points)} events; inside: {shown}")
    quiet = [NAMES[i] for i in sorted(lists) if len(lists[i][1]) <= 2]
    print(f"   flat line only (2 events): {' '.join(quiet)}")

    def has_value(index, value):
        return any(abs(v - value) < TOLERANCE for _, v in inner(lists.get(index, (None, []))[1]))

    drag = inner(lists.get(7, (None, []))[1])
    rise = max((v for _, v in drag), default=0) - DEFAULTS[7]
    print(f"CHECK {int(len(drag) >= 5 and rise > 0.1)} {mode}: the CRatio drag is recorded "
          f"({len(drag)} events, up to +{rise:.3f} from the default)")
    print(f"CHECK {int(has_value(6, TYPED_CTHRESH))} {mode}: the number typed into EditCThresh (-20 dB, "
          f"{TYPED_CTHRESH:.4f}) is recorded")
    reset = [NAMES[i] for i in (1, 11, 16) if has_value(i, DEFAULTS[i])]
    print(f"CHECK {int(len(reset) == 3)} {mode}: the reset button's defaults are recorded for AGThresh, CMakeUp "
          f"and LThresh (found: {' '.join(reset) or 'none'})")
    # The reset sets every default at once: each list reaches its default at
    # the same moment (within one of Ardour's 30 ms samples and the hold).
    reached = [min((t for t, v in inner(lists.get(i, (None, []))[1]) if abs(v - DEFAULTS[i]) < TOLERANCE),
                   default=None) for i in (1, 11, 16)]
    spread = max(reached) - min(reached) if None not in reached else float("inf")
    print(f"CHECK {int(spread < 0.1)} {mode}: the reset's defaults arrive together "
          f"(within {spread:.3f} s of each other)")


main()
