#!/usr/bin/env python3
"""Fails on a call by name from translated code into another overlay that does
not go through the registry, and on an include of another overlay's header
that no shared record calls for: scripts/check-overlay-calls.py [GAME_DIR]

Overlays share addresses, so a routine of overlay B is only there while B is
loaded: overlay A (or the main program) reaches it with FEN_CALL_OVERLAY, which
asks the registry what is loaded. FEN_CALL, FEN_CALL_NTH and FEN_TAIL call the
native body straight away, which is right only for the caller's own overlay
and the main program. Tests and benchmarks are not checked: they plant what is
loaded themselves.

Headers follow the same lines. The main program includes no header of an
overlay (a record it shares with overlays lives in a header of the main
program). An overlay includes another overlay's header, or a header under
overlays/ that no overlay owns, only where overlays/shared_headers.tsv lists
it for that overlay with the records the two share; each listed record must
be named in the header, and each row must still be used.
"""
import csv
import os
import re
import sys

from gametree import routine_files

DIRECT = re.compile(r"\b(FEN_CALL|FEN_CALL_NTH|FEN_TAIL)\(\s*([A-Za-z_]\w*)")
INCLUDE = re.compile(r'^\s*#\s*include\s+"game/(overlays/[^"]+)"')
SHARED = os.path.join("overlays", "shared_headers.tsv")


def overlay_of(rel):
    m = re.search(r"/ov(\d\d)/", "/" + rel)
    return str(int(m.group(1))) if m else "main"


def shared_headers(game, faults):
    """{header: {overlay}} of the table of shared headers, its rows checked
    against the headers they name."""
    allowed = {}
    path = os.path.join(game, SHARED)
    if not os.path.exists(path):
        return allowed
    with open(path, newline="") as f:
        rows = list(csv.reader(f, delimiter="\t"))[1:]
    for number, row in enumerate(rows, 2):
        if not row or row[0].startswith("#"):
            continue
        where = f"game/{SHARED}:{number}"
        if len(row) < 3:
            faults.append(f"{where}: a row is header, overlays, records")
            continue
        header, overlays, records = row[0], row[1].split(), row[2].split()
        try:
            with open(os.path.join(game, header), errors="replace") as f:
                text = f.read()
        except OSError:
            faults.append(f"{where}: {header} is not there")
            continue
        for record in records:
            if not re.search(rf"\b{re.escape(record)}\b", text):
                faults.append(f"{where}: game/{header} holds no record {record}")
        if not records:
            faults.append(f"{where}: no record named: a header is shared for the records both sides name")
        allowed[header] = {str(int(o)) for o in overlays}
    return allowed


def check_include(rel, number, header, allowed, used, faults):
    own = overlay_of(rel)
    owner = overlay_of(header)
    where = f"game/{rel}:{number}"
    if own == "main":
        faults.append(f"{where}: the main program includes game/{header}: a record the main program shares with "
                      "overlays belongs in a header of the main program")
    elif owner != own:
        if own in allowed.get(header, ()):
            used.add((header, own))
        else:
            whose = "a header no overlay owns" if owner == "main" else f"overlay {owner}'s header"
            faults.append(f"{where}: overlay {own} includes {whose} game/{header}, which game/{SHARED} does not "
                          f"list for overlay {own}: share the record through a header both own, or drop the include")


def main(argv):
    game = argv[0] if argv else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "game")
    with open(os.path.join(game, "declarations", "routines.tsv"), newline="") as f:
        overlay = {row[0]: row[2] for row in csv.reader(f, delimiter="\t")}
    faults = []
    allowed = shared_headers(game, faults)
    used = set()
    for path, rel in routine_files(game):
        own = overlay_of(rel)
        with open(path, errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if m:
                    check_include(rel, number, m.group(1), allowed, used, faults)
                for m in DIRECT.finditer(line.split("//")[0]):
                    callee = overlay.get(m.group(2))
                    if callee not in (None, "main", own):
                        faults.append(f"game/{rel}:{number}: {m.group(1)}({m.group(2)}) calls into overlay "
                                      f"{callee} from {'the main program' if own == 'main' else 'overlay ' + own}:"
                                      " use FEN_CALL_OVERLAY")
    for header, overlays in sorted(allowed.items()):
        for overlay in sorted(overlays - {o for h, o in used if h == header}, key=int):
            faults.append(f"game/{SHARED}: no file of overlay {overlay} includes game/{header} any more: drop it from "
                          "the row")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
