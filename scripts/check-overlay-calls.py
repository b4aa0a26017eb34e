#!/usr/bin/env python3
"""Fails on a call by name from translated code into another overlay that does
not go through the registry: scripts/check-overlay-calls.py [GAME_DIR]

Overlays share addresses, so a routine of overlay B is only there while B is
loaded: overlay A (or the main program) reaches it with FEN_CALL_OVERLAY, which
asks the registry what is loaded. FEN_CALL, FEN_CALL_NTH and FEN_TAIL call the
native body straight away, which is right only for the caller's own overlay
and the main program. Tests and benchmarks are not checked: they plant what is
loaded themselves.
"""
import csv
import os
import re
import sys

from gametree import routine_files

DIRECT = re.compile(r"\b(FEN_CALL|FEN_CALL_NTH|FEN_TAIL)\(\s*([A-Za-z_]\w*)")


def overlay_of(rel):
    m = re.search(r"/ov(\d\d)/", "/" + rel)
    return str(int(m.group(1))) if m else "main"


def main(argv):
    game = argv[0] if argv else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "game")
    with open(os.path.join(game, "declarations", "routines.tsv"), newline="") as f:
        overlay = {row[0]: row[2] for row in csv.reader(f, delimiter="\t")}
    faults = []
    for path, rel in routine_files(game):
        own = overlay_of(rel)
        with open(path, errors="replace") as f:
            for number, line in enumerate(f, 1):
                for m in DIRECT.finditer(line.split("//")[0]):
                    callee = overlay.get(m.group(2))
                    if callee not in (None, "main", own):
                        faults.append(f"game/{rel}:{number}: {m.group(1)}({m.group(2)}) calls into overlay "
                                      f"{callee} from {'the main program' if own == 'main' else 'overlay ' + own}:"
                                      " use FEN_CALL_OVERLAY")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
