#!/usr/bin/env python3
"""Overlay 29's test fixtures stay shallow: every class in ov29's tests/
folders derives from the game's shared fixture (GameTest, RegistryTest) through
at most four levels. A mixin (template <class Base> class WithX : public ...)
counts as the levels it adds over its Base. Usage: check-fixture-depth.py GAME
[--list]"""
import os
import re
import sys

LIMIT = 4
ROOTS = {"GameTest", "RegistryTest"}

DEFINITION = re.compile(
    r"(template\s*<\s*(?:class|typename)\s+(\w+)\s*>\s*)?"
    r"\b(?:class|struct)\s+(\w+)(?:\s+final)?\s*:\s*([^{;()]+)\{")
ACCESS = re.compile(r"^\s*(?:public|protected|private|virtual)\s+")
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)


def parse_type(text):
    """'ns::A<B<C>, D>' -> ('A', [('B', [('C', [])]), ('D', [])])."""
    pos = 0

    def node():
        nonlocal pos
        start = pos
        while pos < len(text) and text[pos] not in "<>,":
            pos += 1
        name = text[start:pos].strip().split("::")[-1]
        args = []
        if pos < len(text) and text[pos] == "<":
            pos += 1
            while True:
                args.append(node())
                if pos >= len(text) or text[pos] == ">":
                    pos += 1
                    break
                pos += 1  # ','
        return (name, args)

    return node()


def split_bases(clause):
    bases, depth, start = [], 0, 0
    for i, c in enumerate(clause):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "," and depth == 0:
            bases.append(clause[start:i])
            start = i + 1
    bases.append(clause[start:])
    return [parse_type(ACCESS.sub("", b).strip()) for b in bases if b.strip()]


def read_definitions(paths):
    """name -> (param or None, [base types], file)."""
    found = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = COMMENT.sub("", f.read())
        for m in DEFINITION.finditer(text):
            param, name, clause = m.group(2), m.group(3), m.group(4)
            found.setdefault(name, (param, split_bases(clause), path))
    return found


def sources(root):
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(folder, name)


def depth_of(node, known, bindings=None, seen=()):
    """Levels from a root to the class `node` names (a root is level 0; a name
    known nowhere counts as a root, so that only our own chains count)."""
    name, args = node
    if bindings and name in bindings and not args:
        return bindings[name]
    if name in ROOTS or name not in known or name in seen:
        return 0
    param, bases, _ = known[name]
    inner = {}
    if param is not None:
        inner[param] = depth_of(args[0], known, bindings, seen) if args else 0
    seen = seen + (name,)
    return 1 + max((depth_of(b, known, inner, seen) for b in bases), default=0)


def main(argv):
    game = argv[1]
    listing = "--list" in argv
    shared = list(sources(os.path.join(game, "tests")))
    ov29 = os.path.join(game, "overlays", "ov29")
    own = [p for p in sources(ov29) if f"{os.sep}tests{os.sep}" in p]
    known = read_definitions(shared + own)
    faults = []
    for name, (param, _, path) in sorted(known.items()):
        if param is not None or path not in own:
            continue
        depth = depth_of((name, []), known)
        if listing:
            print(f"{depth}\t{name}\t{os.path.relpath(path, game)}")
        if depth > LIMIT:
            faults.append(f"{os.path.relpath(path, game)}: {name} is {depth} levels deep (at most {LIMIT})")
    if not listing:
        for fault in faults:
            print(fault)
    return 1 if faults and not listing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
