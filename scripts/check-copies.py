#!/usr/bin/env python3
"""Fails on a copy of a routine registered away from its body or named against
the rule: scripts/check-copies.py [GAME_DIR]

A routine the game holds at several addresses is one body: FEN_ALSO_AT
registers it at the others, right beside the body in its file, and the
declarations table names each such address NAME_at_XXXXXXXX after the body
(runtime/README.md, "Copies of a routine"). Tests and benchmarks are not
checked.
"""
import os
import re
import sys

from gametree import address_of, file_constants, read_table, routine_files

BODY = re.compile(r"^\s*FEN_FUNC(?:_GUARDED|_INSIDE|_UNREGISTERED)?\(\s*(\w+)")
ALSO = re.compile(r"\bFEN_ALSO_AT\(\s*(\w+)\s*,\s*([^,]+?)\s*,\s*(\w+)\s*,")


def main(argv):
    game = argv[0] if argv else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "game")
    rows = read_table(os.path.join(game, "declarations", "routines.tsv"))
    address = {r[0]: int(r[1], 16) for r in rows}
    name_at = {(int(r[1], 16), r[2]): r[0] for r in rows}

    bodies = {}  # name -> file
    copies = []  # (body, address text, overlay, file, line, consts)
    for path, rel in routine_files(game):
        with open(path, errors="replace") as f:
            text = f.read()
        consts = file_constants(text)
        for number, line in enumerate(text.split("\n"), 1):
            code = line.split("//")[0]
            if "#define" in code:
                continue
            m = BODY.match(code)
            if m:
                bodies.setdefault(m.group(1), rel)
            for m in ALSO.finditer(code):
                copies.append((m.group(1), m.group(2), m.group(3), rel, number, consts))

    faults = []
    for body, text, overlay, rel, number, consts in copies:
        where = f"game/{rel}:{number}: FEN_ALSO_AT({body}, {text}, ...)"
        if body not in bodies:
            faults.append(f"{where}: no body {body} in game/")
            continue
        if bodies[body] != rel:
            faults.append(f"{where} stands away from the body in game/{bodies[body]}: put it right after the body")
        a = address_of(text, consts, address)
        if a is None:
            faults.append(f"{where}: the address is not a literal, a file constant or a routine's address")
            continue
        declared = name_at.get((a, "main" if overlay == "kMainProgram" else overlay))
        want = f"{body}_at_{a:08X}"
        if declared is not None and declared != want:
            faults.append(f"{where}: the table names 0x{a:08X} {declared}, the rule {want}"
                          " (the old name goes to aliases.tsv)")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
