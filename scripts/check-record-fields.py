#!/usr/bin/env python3
"""Checks the field tables of the guest records that several modules read:
scripts/check-record-fields.py [GAME_DIR]

A layout header declares such a record's fields between two comment lines,

    // fields GridEntityData (kData, 0x240 bytes)
    constexpr u32 kDataFlags = 0x00; // u16: bit 15 follow-up pending
    constexpr u32 kDataStatsA = 0x1A; // u8 x 2: first stat pair
    constexpr u32 kDataObjects = 0x124; // EffectEntry x 4
    // end fields

each constant with the record's prefix a field (a "; not kPrefixA, ..." before
the closing parenthesis names the longer prefixes of other records), each statement's comment
opening with the field's width: u8, s8, u16, s16, u32, s32 (with "x N" for an
array of them; "(also u8)" and the like for a narrower or wider access the
routines make on purpose), "N bytes", "block" or a record's name (a block,
which the accesses index into). Constants without the prefix may stand among
the fields; a record's table may come in several spans of one header, and may
sit inside another's. The check refuses
- a second name for an offset of the record (a comment with "union" after the
  width marks a deliberate one, and says why);
- a field without a width;
- a field constant used in a width-typed access (Ld8 LdS8 St8 Zero8 Peek8
  Plant8 Put8 Poke8 = 1 byte, the 16s 2, the 32s 4) of another width: the
  last field constant added into the address decides;
- outside the header, in a file that includes it, a constant with the
  record's prefix whose value lies in the record and that some file adds to
  an address (a "+" beside it): a field named twice, or named outside its
  table. Values that share the prefix (states, counts) are left alone.
"""
import bisect
import os
import re
import sys

FIELDS = re.compile(r"^\s*// fields (\w+) \((k\w*), (0x[0-9A-Fa-f]+|\d+) bytes(?:; not ((?:k\w+)(?:, k\w+)*))?\)\s*$")
END = re.compile(r"^\s*// end fields\s*$")
DEF = re.compile(r"(?:(?:static|inline)\s+)*constexpr\s+(?:fen::)?(?:u32|s32|u16|s16|u8|s8|int|unsigned)\s+"
                 r"(?![A-Za-z_]\w*\s*\()")
WIDTH = re.compile(r"^(?:(?P<scalar>[us](?:8|16|32))(?:\s+x\s+\d+)?|\d+(?:\s+x\s+\d+)?\s+bytes|block|(?P<rec>[A-Z]\w*)"
                   r"(?:\s+x\s+\d+)?)\b")
ACCESS = re.compile(r"\b(?:fen::)?(?:Ld|LdS|St|Zero|Peek|Plant|Put|Poke|RecompRead|RecompWrite)(8|16|32)\s*\(")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
NUMBER = re.compile(r"\b(0x[0-9A-Fa-f]+|\d+)[uUlL]*\b")


def strip_comments(text):
    def blank(m):
        return re.sub(r"[^\n]", " ", m.group(0))
    return re.sub(r"//[^\n]*|/\*.*?\*/|\"(?:\\.|[^\"\\\n])*\"", blank, text, flags=re.S)


def split_top(s, sep=","):
    out, depth, cur = [], 0, ""
    for ch in s:
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        if ch == sep and depth == 0:
            out.append(cur)
            cur = ""
        else:
            cur += ch
    out.append(cur)
    return out


def evaluate(expr, env):
    expr = NUMBER.sub(r"\1", expr)
    for name in re.findall(r"\b[A-Za-z_]\w*", expr):
        if name not in env:
            return None
    try:
        value = eval(expr, {"__builtins__": {}}, env)
    except Exception:
        return None
    return value if isinstance(value, int) else None


def definitions(raw, text, line_of):
    """(name, expression, line, comment of the statement) for each constexpr integer."""
    lines = raw.split("\n")
    for m in DEF.finditer(text):
        end = text.find(";", m.end())
        if end < 0:
            continue
        body = text[m.end():end]
        first = line_of(m.start()) - 1
        last = line_of(end) - 1
        comment = None
        for line in lines[first:last + 1]:
            if "//" in line:
                comment = line.split("//", 1)[1].strip()
                break
        for part in split_top(body):
            if "=" not in part:
                continue
            name, expr = part.split("=", 1)
            name = name.strip()
            if re.fullmatch(r"[A-Za-z_]\w*", name):
                yield name, " ".join(expr.split()), first + 1, comment


class Source:
    def __init__(self, game, rel):
        self.rel = rel
        with open(os.path.join(game, rel), errors="replace") as f:
            self.raw = f.read()
        self.text = strip_comments(self.raw)
        self.includes = [i[len("game/"):] for i in INCLUDE.findall(self.raw) if i.startswith("game/")]
        self.newlines = [i for i, ch in enumerate(self.text) if ch == "\n"]
        self.defs = list(definitions(self.raw, self.text, self.line_of))

    def line_of(self, pos):
        """The 1-based line of a position in the text."""
        return bisect.bisect_left(self.newlines, pos) + 1


def main(argv):
    game = os.path.abspath(argv[0] if argv else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "game"))
    sources = {}
    for d, dirs, files in os.walk(game):
        dirs.sort()
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                rel = os.path.relpath(os.path.join(d, name), game)
                sources[rel] = Source(game, rel)
    faults = []

    # The constants every header defines, for the values of the fields.
    envs = {}

    def header_env(rel, seen):
        if rel in envs:
            return envs[rel]
        if rel in seen or rel not in sources:
            return {}
        seen.add(rel)
        env = {}
        for inc in sources[rel].includes:
            env.update(header_env(inc, seen))
        for name, expr, _, _ in sources[rel].defs:
            v = evaluate(expr, env)
            if v is not None:
                env[name] = v
        envs[rel] = env
        return env

    records = []  # (record, prefix, size, header, {name: (offset, width or None)})
    others = {}  # record: the longer prefixes of other records, "; not kA, kB" on its fields line
    for rel, src in sources.items():
        if not rel.endswith(".h") or "// fields " not in src.raw:
            continue
        env = header_env(rel, set())
        lines = src.raw.split("\n")
        # Blocks may nest (a record inside another's span); a line belongs to
        # the innermost one.
        open_blocks, spans, owner = [], [], {}
        for number, line in enumerate(lines, 1):
            m = FIELDS.match(line)
            if m:
                open_blocks.append(len(spans))
                spans.append([m.group(1), m.group(2), int(m.group(3), 0), number, None])
                others[m.group(1)] = tuple(m.group(4).split(", ")) if m.group(4) else ()
            elif END.match(line):
                if not open_blocks:
                    faults.append(f"game/{rel}:{number}: end fields without its fields line")
                    continue
                spans[open_blocks.pop()][4] = number
            elif open_blocks:
                owner[number] = open_blocks[-1]
        for i in open_blocks:
            faults.append(f"game/{rel}:{spans[i][3]}: fields {spans[i][0]} has no end line")
        defs = src.defs
        tables = {}
        for index, (record, prefix, size, first, last) in enumerate(spans):
            if record not in tables:
                tables[record] = ({}, {})
                records.append((record, prefix, size, rel, tables[record][0]))
            fields, by_offset = tables[record]
            for name, expr, line, comment in defs:
                # Constants without the record's prefix may stand among its
                # fields (sizes, values, another record's fields).
                if owner.get(line) != index or not name.startswith(prefix) or not name[len(prefix):][:1].isupper():
                    continue
                where = f"game/{rel}:{line}"
                offset = env.get(name)
                if offset is None:
                    faults.append(f"{where}: {record} field {name} = {expr} has no value the check can work out")
                    continue
                w = WIDTH.match(comment or "")
                if not w:
                    faults.append(f"{where}: {record} field {name} has no width (u8, s16 x 2, 6 bytes, a record...)")
                    continue
                width = int(w.group("scalar")[1:]) // 8 if w.group("scalar") else None
                count = int(re.search(r"x\s+(\d+)", w.group(0)).group(1)) if width and "x" in w.group(0) else 1
                also = re.match(r"\s*\(also ([us](?:8|16|32)(?:(?:, | and )[us](?:8|16|32))*)", comment[w.end():])
                widths = {width} | ({int(t[1:]) // 8 for t in re.findall(r"[us]\d+", also.group(1))} if also else set())
                union = re.match(r"\s*(?:\(also [^)]*\))?,?\s*union\b", comment[w.end():]) is not None
                if offset >= size:
                    faults.append(f"{where}: {record} field {name} at +0x{offset:X} lies past its {size} bytes")
                if offset in by_offset and not union:
                    faults.append(f"{where}: {record} +0x{offset:X} has a second name: {name} besides "
                                  f"{by_offset[offset]}")
                by_offset.setdefault(offset, name)
                fields[name] = (offset, width, count, frozenset(widths))

    # Which files see which record: the headers each includes, followed through.
    closure = {}

    def sees(rel):
        if rel in closure:
            return closure[rel]
        closure[rel] = set()
        out = {rel}
        for inc in sources[rel].includes:
            if inc in sources:
                out |= sees(inc)
        closure[rel] = out
        return out

    # The constants some file adds to an address: offsets, not values.
    added = set()
    for src in sources.values():
        added.update(re.findall(r"\+\s*(?:\w+::)*(k\w+)\b", src.text))
        added.update(re.findall(r"\b(k\w+)\s*\+(?![+=])", src.text))

    for rel, src in sources.items():
        visible = sees(rel)
        mine = [r for r in records if r[3] in visible]
        if not mine:
            continue
        field_of = {}
        for record, _, _, header, fields in mine:
            for name, (offset, width, count, widths) in fields.items():
                field_of.setdefault(name, []).append((record, offset, width, count, widths))
        # Second names outside the table.
        if not any(r[3] == rel for r in mine):
            local = header_env(rel, set())
            for name, expr, line, _ in src.defs:
                if name in field_of or name not in added:
                    continue
                for record, prefix, size, header, fields in mine:
                    if not name.startswith(prefix) or len(name) == len(prefix) or not name[len(prefix)].isupper():
                        continue
                    if name.startswith(others[record]):
                        continue
                    v = local.get(name)
                    if v is None or v >= size:
                        continue
                    same = [n for n, f in fields.items() if f[0] == v]
                    also = f" (the field {same[0]})" if same else ""
                    faults.append(f"game/{rel}:{line}: {name} = {expr} names {record} +0x{v:X}{also} outside "
                                  f"game/{header}")
        # Widths of the accesses.
        text = src.text
        for m in ACCESS.finditer(text):
            bytes_ = int(m.group(1)) // 8
            depth, i = 1, m.end()
            while i < len(text) and depth:
                depth += {"(": 1, ")": -1}.get(text[i], 0)
                i += 1
            args = [a.strip() for a in split_top(text[m.end():i - 1])]
            if args and args[0] == "r":
                args = args[1:]
            if not args:
                continue
            # The terms added at the top of the address: a field inside a
            # nested call or index belongs to another access.
            top, depth = "", 0
            for ch in args[0]:
                depth += {"(": 1, "[": 1, ")": -1, "]": -1}.get(ch, 0)
                top += ch if depth == 0 and ch not in ")]" else " "
            last = None
            for term in re.findall(r"(?:\b\w+::)*\b(k\w+)\b", top):
                if term in field_of and len({f[1:] for f in field_of[term]}) == 1:
                    last = term
            if not last:
                continue
            record, offset, width, count, widths = field_of[last][0]
            # An access may take whole elements of an array at once.
            if width is not None and bytes_ not in widths and (bytes_ % width or bytes_ > width * count):
                line = src.line_of(m.start())
                faults.append(f"game/{rel}:{line}: {last} ({record} +0x{offset:X}) is {width * 8}-bit, "
                              f"accessed {bytes_ * 8}-bit")
    for fault in dict.fromkeys(faults):
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
