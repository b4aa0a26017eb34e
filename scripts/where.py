#!/usr/bin/env python3
"""Where a game routine lives: scripts/where.sh [--all] NAME|0xADDRESS [...]

For each routine (by its name, another name it is known by, or its ARM
address) prints its declaration, the file and line of the body that runs for
it, every address that body is registered at, and the test files that call
it: by its name (`Name_routine`), by its address (a literal or a constant of
the test file; for an overlay's routine only in tests that load it), or
through a helper of a fixture header the test includes. The test files that
only name it otherwise (its doubles, the records of its calls) are counted
after them.
--all lists every test file, not only the first twelve.
Reads the declarations table, the registration lines and the tests of game/;
builds nothing. --game DIR reads another tree laid out like game/.
"""
import os
import re
import sys

from gametree import address_of, file_constants, read_table

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

BODY = re.compile(r"^\s*FEN_FUNC(?:_GUARDED|_INSIDE|_UNREGISTERED)?\(\s*(\w+)")
# FEN_ALSO_AT(body, address, overlay, thumb) and FEN_REGISTER(native, address, overlay, ...)
ALSO = re.compile(r"FEN_(?:ALSO_AT|REGISTER)\(\s*([\w<>]+)\s*,\s*([^,]+?)\s*,\s*(\w+)\s*,")
SHOWN = 12

# What a test does with a routine: calls it (Call, CallAt, Run, a table of
# cases, a helper of its own ...), unless it only hands it to the fixture's
# doubles and records (these functions, with the routine as first argument).
DOUBLES = ("Double", "Fake", "Spy", "Stub", "Returns", "Answer", "CallsTo", "Calls", "Count", "CallCount",
           "Args", "ArgsOf", "LogCall", "To", "Of", "IdsTo", "MadeBy", "LastMade", "Only", "RemoveRow",
           "Through", "Real", "Ov29Through", "MainThrough", "MarkPassThrough")
DOUBLED = re.compile(r"\b(?:%s)\s*\(\s*&?\s*[\w.:]+" % "|".join(DOUBLES))
ROUTINE_CONSTANT = re.compile(r"\b(k\w+)\s*=\s*(\w+)_routine\.address\b")
CONSTANT = re.compile(r"constexpr\s+(?:fen::)?u32\s+k\w+\s*=\s*[^;]*;")
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
WORD = re.compile(r"\w+")
ADDRESS = re.compile(r"\b0x([0-9A-Fa-f]{7,8})u?\b")
# A function defined in a fixture header: NAME(...) [qualifiers] {
DEFINED = re.compile(r"\b([A-Za-z_]\w*)\s*\(")
QUALIFIERS = re.compile(r"\s*(?:const|override|final|noexcept|&|&&|->\s*[\w:<>,\s*&]+?)*\s*\{")
NOT_FUNCTIONS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "alignof", "decltype",
                 "static_assert", "SetUp", "TearDown", "SetUpTestSuite", "TearDownTestSuite"}


def matching(text, start, open_, close):
    """The index just past the bracket that closes the one at `start`."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == open_:
            depth += 1
        elif text[i] == close:
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def defined_functions(text):
    """{name: [bodies]} of the functions a fixture header defines (members too)."""
    found = {}
    for m in DEFINED.finditer(text):
        name = m.group(1)
        if name in NOT_FUNCTIONS:
            continue
        after = matching(text, m.end() - 1, "(", ")")
        q = QUALIFIERS.match(text, after)
        if not q:
            continue
        brace = q.end() - 1
        found.setdefault(name, []).append(text[brace:matching(text, brace, "{", "}")])
    return found


class TestFile:
    def __init__(self, rel, raw):
        text = COMMENT.sub("", raw)
        self.rel = rel
        self.header = rel.endswith(".h")
        self.words = set(WORD.findall(text))
        self.words |= {w[: -len("_routine")] for w in self.words if w.endswith("_routine")}
        self.addresses = {int(a, 16) & ~1 for a in ADDRESS.findall(text)}
        consts = file_constants(text)
        self.calls = self.called(text, consts)
        self.functions = {}
        if self.header:
            for name, bodies in defined_functions(text).items():
                self.functions[name] = set().union(*(self.called(b, consts) for b in bodies))
        m = re.search(r"/ov(\d\d)/", "/" + rel)
        self.overlays = {str(int(m.group(1)))} if m else set()
        self.overlays |= {str(int(n)) for n in re.findall(r"PlantOverlaySignature\(\s*(\d+)", text)}
        self.overlays |= {str(int(n)) for n in re.findall(r"game/(?:declarations/ov|overlays/ov)(\d\d)", raw)}

    @staticmethod
    def called(text, consts):
        """The routine names and addresses (ints) a piece of test code calls:
        everything it names but what it only doubles or records."""
        named = dict(ROUTINE_CONSTANT.findall(text))  # kX = Name_routine.address
        text = CONSTANT.sub("", DOUBLED.sub("", text))
        words = set(WORD.findall(text))
        out = words | {w[: -len("_routine")] for w in words if w.endswith("_routine")}
        out |= {int(a, 16) & ~1 for a in ADDRESS.findall(text)}
        out |= {consts[w] & ~1 for w in words if w in consts}
        out |= {named[w] for w in words if w in named}
        return out


class Tests:
    """The test sources of the tree (every file in a tests/ folder), read
    once; a query parses only the files that can bear on it: those that name
    the routine, and the fixture headers and tests that name a helper which
    reaches it."""

    def __init__(self, root, game):
        self.raw = {}       # path relative to root -> text
        for d, dirs, names in os.walk(game):
            dirs.sort()
            if "tests" not in os.path.relpath(d, game).split(os.sep):
                continue
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(d, name)
                    with open(path, errors="replace") as f:
                        self.raw[os.path.relpath(path, root)] = f.read()
        self.lower = {rel: text.lower() for rel, text in self.raw.items()}
        self.includes = {rel: [i for i in INCLUDE.findall(text) if i in self.raw] for rel, text in self.raw.items()}
        self.parsed = {}
        self.closure = {}

    def file(self, rel):
        if rel not in self.parsed:
            self.parsed[rel] = TestFile(rel, self.raw[rel])
        return self.parsed[rel]

    def included(self, rel):
        """The fixture headers a test file includes, directly or through others."""
        if rel not in self.closure:
            self.closure[rel] = seen = []
            for inc in self.includes[rel]:
                if inc not in seen:
                    seen.append(inc)
                    seen.extend(h for h in self.included(inc) if h not in seen)
        return self.closure[rel]

    def naming(self, words):
        return [rel for rel, text in self.raw.items() if any(w in text for w in words)]

    def helpers(self, names, hexes):
        """{header: {function}} of the fixture functions that call the routine
        (by one of `names` or its address), directly or through another such
        function of a header."""
        found = {}
        candidates = [rel for rel in self.raw if rel.endswith(".h")
                      and (any(n in self.raw[rel] for n in names) or any(x[1:] in self.lower[rel] for x in hexes))]
        tokens = set(names) | {int(x, 16) for x in hexes if len(x) == 8}
        while candidates:
            fresh = set()
            for rel in candidates:
                for fn, calls in self.file(rel).functions.items():
                    if calls & tokens and fn not in found.get(rel, ()):
                        found.setdefault(rel, set()).add(fn)
                        fresh.add(fn)
            tokens |= fresh
            candidates = [rel for rel in self.raw if rel.endswith(".h") and any(n in self.raw[rel] for n in fresh)]
        return found

    def of(self, names, address, overlay):
        """[(test file, how)] of the test sources calling the routine, and the
        other test sources that name it."""
        names = set(names)
        hexes = {f"{address:08x}", f"{address | 1:08x}"} if address is not None else set()
        helpers = self.helpers(names, hexes)
        helper_names = {n for fns in helpers.values() for n in fns}
        calling, naming = [], []
        direct = {rel for rel in self.raw if any(n in self.raw[rel] for n in names)
                  or any(x[1:] in self.lower[rel] for x in hexes)}
        through = set(self.naming(helper_names)) if helper_names else set()
        for rel in sorted(direct | through):
            if rel.endswith(".h"):
                continue
            f = self.file(rel)
            own_overlay = overlay == "main" or overlay in f.overlays
            if f.calls & names:
                calling.append((rel, ""))
            elif own_overlay and address in f.calls:
                calling.append((rel, f"by address 0x{address:08X}"))
            else:
                via = [(n, h) for h in self.included(rel) for n in sorted(helpers.get(h, ())) if n in f.words]
                if via:
                    calling.append((rel, "through " + ", ".join(f"{n} ({h})" for n, h in via[:2])))
                elif f.words & names or (own_overlay and address in f.addresses):
                    naming.append(rel)
        return calling, naming


def main(argv):
    show_all = "--all" in argv
    argv = [a for a in argv if a != "--all"]
    game = os.path.join(ROOT, "game")
    if len(argv) >= 2 and argv[0] == "--game":
        game, argv = os.path.abspath(argv[1]), argv[2:]
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if argv else 2
    root = os.path.dirname(game)
    decl = os.path.join(game, "declarations")
    hooks = os.path.join(root, "runtime", "hooks")

    routines = read_table(os.path.join(decl, "routines.tsv"))
    by_name = {r[0]: r for r in routines}
    by_address = {}
    for r in routines:
        by_address.setdefault(int(r[1], 16), []).append(r)
    aliases = {}
    alias_table = os.path.join(decl, "aliases.tsv")
    for name, _address, _overlay, others in read_table(alias_table) if os.path.exists(alias_table) else []:
        for other in others.split():
            aliases.setdefault(other, name)

    addresses = {name: int(r[1], 16) for name, r in by_name.items()}

    def sources(top):
        for d, dirs, files in os.walk(top):
            dirs[:] = sorted(x for x in dirs if x not in ("tests", "bench"))
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(d, name)

    bodies = {}     # name -> (file, line)
    also = []       # (body name, address, overlay, file, line)
    for path in list(sources(game)) + list(sources(hooks)):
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

    tests = None

    def rel(path):
        return os.path.relpath(path, root)

    def print_registration(a, overlay):
        body, path, n = copies[(a, overlay)]
        if body in bodies:
            print(f"  registered as a copy of {body}: {rel(path)}:{n}")
        else:
            print(f"  registered to the native {body}: {rel(path)}:{n}")
        return body

    def print_tests(names, address, overlay, near):
        nonlocal tests
        if tests is None:
            tests = Tests(root, game)
        calling, naming = tests.of(names, address, overlay)
        # The module's own tests first.
        own = os.path.relpath(near, root) + os.sep
        calling.sort(key=lambda t: (not t[0].startswith(own), t[1] != "", t[0]))
        if not calling:
            print("  tests: none call it")
        else:
            print(f"  tests: {len(calling)} call it")
            for f, how in calling if show_all else calling[:SHOWN]:
                print(f"    {f}" + (f"  ({how})" if how else ""))
            if len(calling) > SHOWN and not show_all:
                print(f"    and {len(calling) - SHOWN} more (--all lists them)")
        if naming:
            print(f"  named in {len(naming)} more test file{'s' if len(naming) > 1 else ''}"
                  " (doubles, expected calls)" + (":" if show_all else ""))
            if show_all:
                for f in naming:
                    print(f"    {f}")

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
                shown = ", ".join(f"0x{x:08X} ({'main' if o in ('main', 'kMainProgram') else 'ov' + o})"
                                  for x, o in rows_of_body if x is not None)
                print(f"  registered at: {shown}")
                print_tests(sorted({name, body} | set(known)), a, overlay, os.path.dirname(path))
            elif body == name:
                print("  not translated: runs on the interpreter"
                      " (game/declarations/untranslated.tsv says why)")
            else:  # a hook's native runs in its place
                print_tests(sorted({name, body} | set(known)), a, overlay, os.path.dirname(copies[(a, overlay)][1]))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
