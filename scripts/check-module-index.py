#!/usr/bin/env python3
"""Fails when a README map of game/ and its folders disagree:
scripts/check-module-index.py [GAME_DIR]

The maps a newcomer follows to a routine are tables: game/README.md has a row
per main-program library (`main/<library>/`), game/overlays/README.md a row per
overlay whose modules cell lists its module folders (or its folders of
modules), and the README of a library, an overlay or a folder of modules has a
table (first column `module` or `folder`) with a row per folder it holds. Each
folder must have its row, and each row must name a folder that is there.
tests/ and bench/ folders are fixtures, not modules; an overlay needs no README
of its own (its index row lists its modules), a library and a folder of modules
do.
"""
import os
import re
import sys

ROW_NAME = re.compile(r"`([\w./-]+?)/`")
SKIP = ("tests", "bench")


def folders(path):
    return sorted(d for d in os.listdir(path) if os.path.isdir(os.path.join(path, d)) and d not in SKIP)


def tables(text):
    """[(header cells, [row cells])] of the markdown tables in `text`."""
    found, rows = [], None
    for line in text.splitlines():
        if line.startswith("|"):
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if rows is None:
                rows = []
                found.append((cells, rows))
            elif not all(set(c) <= set("-: ") for c in cells):
                rows.append(cells)
        else:
            rows = None
    return found


def named(cell):
    return ROW_NAME.findall(cell)


class Index:
    def __init__(self, game):
        self.game = game
        self.faults = []

    def rel(self, *parts):
        return os.path.relpath(os.path.join(self.game, *parts), os.path.dirname(self.game))

    def fault(self, readme, text):
        self.faults.append(f"{self.rel(readme)}: {text}")

    def compare(self, readme, where, listed, present, what):
        """Each folder of `where` has a row of `readme`, each row a folder."""
        for name in sorted(set(present) - set(listed)):
            self.fault(readme, f"no row for {what} {name}/ ({self.rel(where, name)}/)")
        for name in sorted(set(listed) - set(present)):
            if name in SKIP and os.path.isdir(os.path.join(self.game, where, name)):
                continue  # a row for the fixtures
            self.fault(readme, f"a row names {name}/, which {self.rel(where)}/ does not hold")

    def read(self, readme):
        path = os.path.join(self.game, readme)
        if not os.path.isfile(path):
            return None
        with open(path, encoding="utf-8") as f:
            return f.read()

    def folder_readme(self, folder, required):
        """A library's, an overlay's or a folder's README against its folders."""
        readme = os.path.join(folder, "README.md")
        text = self.read(readme)
        if text is None:
            if required:
                self.fault(readme, "missing: the folder's modules have no map")
            return
        listed = [n for head, rows in tables(text) if head and head[0].lower() in ("module", "folder")
                  for row in rows for n in named(row[0])]
        self.compare(readme, folder, listed, folders(os.path.join(self.game, folder)), "the folder")

    def check(self):
        main = os.path.join(self.game, "main")
        libraries = folders(main) if os.path.isdir(main) else []
        text = self.read("README.md")
        if text is not None:
            listed = [n[len("main/"):] for _, rows in tables(text) for row in rows
                      for n in named(row[0]) if n.startswith("main/")]
            self.compare("README.md", "main", listed, libraries, "the library")
        for library in libraries:
            self.folder_readme(os.path.join("main", library), required=True)

        overlays_dir = os.path.join(self.game, "overlays")
        overlays = sorted(d for d in folders(overlays_dir) if re.fullmatch(r"ov\d\d", d)) \
            if os.path.isdir(overlays_dir) else []
        index = os.path.join("overlays", "README.md")
        text = self.read(index) or ""
        rows = {}
        for head, body in tables(text):
            if head[:2] != ["overlay", "modules"]:
                continue
            for row in body:
                overlay = (named(row[0]) or [row[0]])[0]
                if overlay in rows:
                    self.fault(index, f"two rows for {overlay}/")
                rows[overlay] = named(row[1]) if len(row) > 1 else []
        self.compare(index, "overlays", list(rows), overlays, "the overlay")
        for overlay in overlays:
            where = os.path.join("overlays", overlay)
            if overlay in rows:
                present = folders(os.path.join(self.game, where))
                for name in sorted(set(present) - set(rows[overlay])):
                    self.fault(index, f"{overlay}/'s row lacks {name}/ ({self.rel(where, name)}/)")
                for name in sorted(set(rows[overlay]) - set(present)):
                    self.fault(index, f"{overlay}/'s row names {name}/, which {self.rel(where)}/ does not hold")
            self.folder_readme(where, required=False)
            for name in folders(os.path.join(self.game, where)):
                inner = os.path.join(where, name)
                if folders(os.path.join(self.game, inner)):  # a folder of modules
                    self.folder_readme(inner, required=True)
        return self.faults


def main(argv):
    game = os.path.abspath(argv[0] if argv else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "game"))
    faults = Index(game).check()
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
