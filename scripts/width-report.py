#!/usr/bin/env python3
# The loads, stores and right shifts of the game code whose width or sign
# mutants (scripts/mutants.py) no game test could catch: the tests never ran
# the site, or never with a value the other width or signedness treats apart.
#   cmake --preset default -B build-width -DFEN_BUILD_TESTS=ON -DFEN_WIDTH_REPORT=ON
#   FEN_WIDTH_REPORT=/tmp/w.txt build-width/game/fen_game_tests   (shards may share the file)
#   scripts/width-report.py /tmp/w.txt [unit ...]
# Prints a count per unit, then one line per site and replacement:
# file:line: original -> replacement: not run | ran N times, never told apart.
import functools, re, sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import mutants as M  # noqa: E402
from gametree import tree_path  # noqa: E402

# The width report's kinds, and the bit of each replacement in its record.
BITS = {"8": 2, "16": 4, "32": 8}
SIGN_BIT = 16
KIND = {"Asrs": "Asr", "Lsrs": "Lsr"}
NOTED = {"Ld8", "Ld16", "Ld32", "LdS8", "LdS16", "St8", "St16", "St32", "Asr", "Lsr"}


def load(paths):
    """{(file, line, column, kind): (count, bits)} over every report file."""
    seen = {}
    for path in paths:
        with open(path) as f:
            text = f.read()
        for line in text.splitlines():
            p = line.split()
            if len(p) != 4:
                continue
            file, ln, col = p[0].rsplit(":", 2)
            rel = tree_path(file)
            if rel is None:
                continue
            k = (rel, int(ln), int(col), p[1])
            n, bits = seen.get(k, (0, 0))
            seen[k] = (n + int(p[2]), bits | int(p[3]))
    return seen


def where(text, i):
    """(line, column) of offset i, both from 1."""
    return text.count("\n", 0, i) + 1, i - (text.rfind("\n", 0, i) + 1) + 1


MACRO = re.compile(r"\b[A-Z][A-Z0-9_]*\s*\(")


@functools.lru_cache(maxsize=4)
def macro_spans(text):
    """(name start, open paren, close paren) of every call of an upper-case name."""
    m = M.mask(text)
    return [(c.start(), c.end() - 1, M.match_close(m, c.end() - 1)) for c in MACRO.finditer(m)]


def outer_macro(text, i):
    """The start of the name of the outermost macro (an upper-case name) whose
    arguments hold offset i (a block among them too); None outside any."""
    return next((a for a, op, cl in macro_spans(text) if op < i < cl), None)


def outside_form(text, b, kind):
    """Whether the load or store ending its name at b is the kit's form for
    code outside a routine body (no register copy), which notes nothing."""
    if kind in ("Asr", "Lsr"):
        return False
    paren = text.find("(", b)
    return len(M.split_args(text, paren + 1, M.match_close(text, paren))) < (3 if kind.startswith("St") else 2)


def noted(text, headers):
    """(operator, start, end, original, kind, replacements) of each width or
    sign site of a file that the kit notes."""
    for op, a, b, _, reps in M.sites(text, ("width", "sign"), headers):
        orig = text[a:b]
        kind = KIND.get(orig, orig)
        reps = [rep for rep in reps if not isinstance(rep, tuple)]
        if kind in NOTED and reps and not outside_form(text, b, kind):
            yield op, a, b, orig, kind, reps


def rows(text, rel, headers, seen, found=None):
    """(line, original, replacement, verdict) of each width or sign site of a
    file that no test told apart; found: the file's noted sites, if known."""
    out = []
    for op, a, b, orig, kind, reps in noted(text, headers) if found is None else found:
        paren = text.find("(", b)
        line, col = where(text, paren)
        n, bits = seen.get((rel, line, col, kind), (0, 0))
        if not n and (outer := outer_macro(text, a)) is not None:
            # Inside a macro's arguments the kit notes the macro's place, one
            # record for every site of the kind there.
            n, bits = seen.get((rel, *where(text, outer), kind), (0, 0))
        for rep in reps:
            bit = SIGN_BIT if op == "sign" else BITS[rep.lstrip("LdSt")]
            if not n:
                out.append((line, orig, rep, "not run"))
            elif not bits & bit:
                out.append((line, orig, rep, f"ran {n} times, never told apart"))
    return out


def main(argv):
    if not argv:
        sys.exit("usage: width-report.py REPORT... [unit ...]")
    reports = [a for a in argv if Path(a).is_file()]
    names = [a for a in argv if a not in reports]
    seen = load(reports)
    units = M.units()
    lines, totals = [], []
    for u in names or sorted(units):
        if u not in units:
            sys.exit(f"no unit {u}")
        total = missed = unrun = 0
        for p in M.routine_files(units[u]):
            text = p.read_text()
            rel = p.relative_to(M.ROOT).as_posix()
            headers = M.unit_headers(text, units[u])
            found = list(noted(text, headers))
            total += sum(len(site[5]) for site in found)
            for line, orig, rep, verdict in rows(text, rel, headers, seen, found):
                lines.append(f"{rel}:{line}: {orig} -> {rep}: {verdict}")
                missed += 1
                unrun += verdict == "not run"
        totals.append(f"# {u}: {total} width and sign mutants; {missed} no test can catch ({unrun} not run)")
    print("\n".join(totals + lines))


if __name__ == "__main__":
    main(sys.argv[1:])
