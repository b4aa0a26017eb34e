"""What the game tree's checks and tools share: the declarations table, the
routine files of game/ (tests and benchmarks left out), the address terms of
a registration, and a small tree written for a check's own tests."""
import csv
import os
import re
import subprocess
import sys
import tempfile

CONST = re.compile(r"constexpr\s+(?:fen::)?u32\s+(k\w+)\s*=\s*(0x[0-9A-Fa-f]+|\d+)u?;")


def read_table(path):
    """The rows of a declarations table, its header left out."""
    with open(path, newline="") as f:
        return list(csv.reader(f, delimiter="\t"))[1:]


def tree_path(path, roots=("game/main/", "game/overlays/")):
    """The part of a source path from one of the tree's folders on (the path absolute, or relative to a build
    folder: a cached object of another checkout's build), or None outside them."""
    at = max(path.rfind(root) for root in roots)
    if at < 0 or (at and path[at - 1] != "/"):
        return None
    return path[at:]


def routine_files(game):
    """(path, path relative to game) of each .cpp and .h outside tests/ and bench/, in order."""
    for d, dirs, files in os.walk(game):
        dirs[:] = sorted(x for x in dirs if x not in ("tests", "bench"))
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                path = os.path.join(d, name)
                yield path, os.path.relpath(path, game)


def file_constants(text):
    return {m.group(1): int(m.group(2), 0) for m in CONST.finditer(text)}


def address_of(text, consts, addresses):
    """A literal, a file constant, another routine's address (`addresses`:
    name -> int), or a sum of them; None for anything else."""
    total = 0
    for term in text.split("+"):
        term = term.strip()
        m = re.fullmatch(r"(\w+)_routine\.address", term)
        if re.fullmatch(r"0x[0-9A-Fa-f]+|\d+", term):
            total += int(term, 0)
        elif m and m.group(1) in addresses:
            total += addresses[m.group(1)]
        elif term in consts:
            total += consts[term]
        else:
            return None
    return total


def run_on_tree(script, files):
    """Runs `script GAME_DIR` on a temporary tree of {relative path: text}: (exit status, output)."""
    with tempfile.TemporaryDirectory() as game:
        for name, text in files.items():
            path = os.path.join(game, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, script, game], capture_output=True, text=True)
        return done.returncode, done.stdout


def assert_outcome(test, result, fault):
    """A check's (status, output) on a tree: clean and silent for fault None,
    else failed and naming `fault`."""
    status, out = result
    if fault is None:
        test.assertEqual((status, out), (0, ""))
    else:
        test.assertEqual(status, 1)
        test.assertIn(fault, out)
