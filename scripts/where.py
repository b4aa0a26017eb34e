#!/usr/bin/env python3
"""Where a game routine lives: scripts/where.sh NAME|0xADDRESS [...]

For each routine (by its name, another name it is known by, or its ARM
address) prints its declaration, the file and line of the body that runs for
it, every address that body is registered at, and the test files that name it.
Reads the declarations table and the registration lines of game/; builds
nothing.
"""
import os
import re
import sys

from gametree import address_of, file_constants, read_table

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GAME = os.path.join(ROOT, "game")
DECL = os.path.join(GAME, "declarations")
HOOKS = os.path.join(ROOT, "runtime", "hooks")

BODY = re.compile(r"^\s*FEN_FUNC(?:_GUARDED|_INSIDE|_UNREGISTERED)?\(\s*(\w+)")
# FEN_ALSO_AT(body, address, overlay, thumb) and FEN_REGISTER(native, address, overlay, ...)
ALSO = re.compile(r"FEN_(?:ALSO_AT|REGISTER)\(\s*([\w<>]+)\s*,\s*([^,]+?)\s*,\s*(\w+)\s*,")


def overlay_of(path):
    m = re.search(r"/ov(\d\d)/", "/" + os.path.relpath(path, ROOT))
    return str(int(m.group(1))) if m else "main"


def sources(top, tests):
    for d, dirs, files in os.walk(top):
        dirs.sort()
        in_tests = "/tests" in d[len(top):] or d.endswith("/tests")
        if in_tests != tests or "/bench" in d[len(top):]:
            continue
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                yield os.path.join(d, name)


def main(argv):
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if argv else 2

    routines = read_table(os.path.join(DECL, "routines.tsv"))
    by_name = {r[0]: r for r in routines}
    by_address = {}
    for r in routines:
        by_address.setdefault(int(r[1], 16), []).append(r)
    aliases = {}
    for name, _address, _overlay, others in read_table(os.path.join(DECL, "aliases.tsv")):
        for other in others.split():
            aliases.setdefault(other, name)

    addresses = {name: int(r[1], 16) for name, r in by_name.items()}

    bodies = {}     # name -> (file, line)
    also = []       # (body name, address, overlay, file, line)
    for path in list(sources(GAME, False)) + list(sources(HOOKS, False)):
        with open(path, errors="replace") as f:
            lines = f.readlines()
        consts = file_constants("".join(lines))
        for n, line in enumerate(lines, 1):
            code = line.split("//")[0]
            m = BODY.match(code)
            if m:
                bodies.setdefault(m.group(1), (path, n))
            if "#define" in code:
                continue
            for m in ALSO.finditer(code):
                address = address_of(m.group(2), consts, addresses)
                if "FEN_REGISTER" in m.group(0) and address == int(by_name.get(m.group(1), ["", "-1"])[1], 16):
                    bodies.setdefault(m.group(1), (path, n))   # a hook or entry at its own address
                    continue
                also.append((m.group(1), address, m.group(3), path, n))


    copies = {}     # (address, overlay) -> (body, file, line)
    for body, a, overlay, path, n in also:
        if a is not None:
            copies[(a, "main" if overlay == "kMainProgram" else overlay)] = (body, path, n)

    test_words = None

    def tests_naming(names):
        nonlocal test_words
        if test_words is None:
            test_words = []
            for path in sources(GAME, True):
                with open(path, errors="replace") as f:
                    test_words.append((path, set(re.findall(r"\w+", f.read()))))
        return [path for path, words in test_words if any(n in words for n in names)]

    def rel(path):
        return os.path.relpath(path, ROOT)

    def print_registration(a, overlay):
        body, path, n = copies[(a, overlay)]
        if body in bodies:
            print(f"  registered as a copy of {body}: {rel(path)}:{n}")
        else:
            print(f"  registered to the native {body}: {rel(path)}:{n}")
        return body

    def print_tests(names, near):
        tests = tests_naming(names)
        # The module's own tests first.
        tests.sort(key=lambda t: (not t.startswith(near), t))
        shown = ", ".join(rel(t) for t in tests[:6])
        more = f" and {len(tests) - 6} more" if len(tests) > 6 else ""
        print("  tests: " + (shown + more if tests else "none name it"))

    status = 0
    for query in argv:
        if re.fullmatch(r"(0x)?[0-9A-Fa-f]{7,8}", query):
            a = int(query, 16) & ~1
            rows = by_address.get(a, [])
            if not rows:
                hooked = [o for (x, o) in copies if x == a]
                for overlay in hooked:
                    print(f"0x{a:08X}  overlay {overlay}: not in the declarations table")
                    print_registration(a, overlay)
                if hooked:
                    continue
        else:
            name = query if query in by_name else aliases.get(query)
            rows = [by_name[name]] if name in by_name else []
        if not rows:
            natives = [(a, o) for (a, o), (b, _p, _n) in copies.items() if b == query]
            if natives:
                print(f"{query}: a native, not in the declarations table")
                for a, o in sorted(natives):
                    print(f"  at 0x{a:08X} ({'main' if o == 'main' else 'ov' + o}):"
                          f" {', '.join(r[0] for r in by_address.get(a, []) if r[2] == o) or 'no routine name'}")
                print_registration(*sorted(natives)[0])
                continue
            print(f"{query}: not in the declarations table")
            status = 1
            continue
        for name, address, overlay, thumb in rows:
            a = int(address, 16)
            known = [x for x, n in aliases.items() if n == name]
            print(f"{name}  {address}  overlay {overlay}{'  Thumb' if thumb == '1' else ''}"
                  + (f"  (also called {', '.join(sorted(known))})" if known else ""))
            body = name
            if (a, overlay) in copies:
                body = print_registration(a, overlay)
            if body in bodies:
                path, n = bodies[body]
                print(f"  body: {rel(path)}:{n}")
                rows_of_body = [(int(by_name[body][1], 16), by_name[body][2])] if body in by_name else []
                rows_of_body += [(ad, ov) for b, ad, ov, _p, _n in also if b == body]
                addresses = ", ".join(f"0x{x:08X} ({'main' if o in ('main', 'kMainProgram') else 'ov' + o})"
                                      for x, o in rows_of_body if x is not None)
                print(f"  registered at: {addresses}")
                print_tests(sorted({name, body}), os.path.dirname(path))
            elif body == name:
                print("  not translated: runs on the interpreter"
                      " (game/declarations/untranslated.tsv says why)")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
