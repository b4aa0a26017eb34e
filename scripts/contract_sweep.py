#!/usr/bin/env python3
"""Contract sweep: for every callee that the ledger of untranslated routines
names as having no address, lists the addressed routines whose descriptions
in the design documents state a matching contract (arguments, result,
effect), best first.

    contract_sweep.py DOCUMENTS [--ledger FILE] [--routines FILE] [--aliases FILE]
                      [--top N] [--only NAME ...]

DOCUMENTS is the folder of design documents (*.md). The ledger, routine and
alias tables default to the repository's game/declarations/ files.

What it reads in the documents:
  - descriptions of routines: table rows under a header that has a name or an
    address column (the other columns taken as arguments, result and effect by
    their headers), bullet lines that start with a routine's name in
    backticks, and lines that open an algorithm with `Name`(...):;
  - how the waiting routines use a callee: every other line that names it.
A routine counts as addressed when its description gives an ARM address or
its name is in the routine or alias table.

For each missing callee it builds one profile from its descriptions and uses,
scores every addressed routine's descriptions against it (shared record
offsets, constants, routines named, words, the number of arguments, whether
a result is given, the name's parts, a description naming the waiting
routine), keeps each routine's best row, and prints the candidates best first
with the evidence. The verdict is "one fit" when exactly one routine scores
above the threshold and clear of the rest, "several fit" when more than one
does, "none" otherwise. A callee named only by its effect (no name of its
own) is scored on the ledger's words for it and the waiting routine's own
description. The verdicts propose; a match counts only once a reader has
confirmed that the two state the same contract.
"""
import argparse
import functools
import math
import os
import re
import sys
from collections import Counter, defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)

NAME = r"[A-Za-z_][A-Za-z0-9_]*"
TICKED = re.compile(r"`(" + NAME + r")`")
ADDRESS = re.compile(r"\b0x([0-9A-Fa-f]{8})\b")
ARM_ADDRESS = re.compile(r"(?:\(ARM|\bat ARM|\bARM)\s+0x([0-9A-Fa-f]{8})\b")
OFFSET = re.compile(r"\+\s?(0x[0-9A-Fa-f]+|\d+)\b")
NUMBER = re.compile(r"(?<![+\w.])(0x[0-9A-Fa-f]{1,6}|\d+)\b")
WORD = re.compile(r"[A-Za-z][a-z]{2,}")
PHRASE = re.compile(r"[A-Za-z][a-z]+|\b\d{1,3}\b")
ARTICLES = {"the", "a", "an", "its", "of", "is", "are", "to"}
REGISTER = re.compile(r"\br([0-9]|1[0-5])\b")
BULLET = re.compile(r"^\s*(?:[-*]|\d+\.)\s+((?:`" + NAME + r"`(?:\s*(?:,|/|and|or)\s*)?)+)(.*)$")
ALGORITHM = re.compile(r"^\s*`(" + NAME + r")`\s*(\([^)]*\))?\s*:(.*)$")
SEPARATOR = re.compile(r"^\|[\s:|-]+\|\s*$")
# A numbered section heading: "## <word> 12.345: title".
SECTION = re.compile(r"^#+\s*\w+\s+([0-9]+\.[0-9A-Za-z]+)")

STOP = set("""
the and for with that this from into when then else otherwise while each its their which than there here
are was were been being has have had not but any all one two three also only once until upon onto over
under after before between below above same other such does done what where who whom whose how why can
may must shall should will would could them they these those his her him itself itself' returns return
returned result results value values routine routines function functions address addresses argument
arguments caller callers called calls call given gives give takes take taken used uses use using none
word words byte bytes halfword halfwords bit bits non zero part parts see below above first second
third next last number numbers none zero true false yes set sets passed passes pass keeps kept left
held holds hold read reads write writes written per via back still just own instead both either neither
""".split())

ROLE_CALLERS = ("caller", "called by", "used by")


SYNONYMS = {
    "forward": "forward", "forwards": "forward", "forwarded": "forward", "continues": "forward",
    "continue": "forward", "tail": "forward", "jumps": "forward", "jump": "forward", "veneer": "forward",
    "literal": "pool", "pool": "pool", "nonzero": "nonzero", "non": "nonzero", "frees": "free",
    "releases": "free", "release": "free", "freed": "free", "allocates": "alloc", "allocate": "alloc",
    "allocated": "alloc", "length": "length", "len": "length", "chosen": "choice", "choose": "choice",
    "choosing": "choice", "decided": "choice", "finished": "finish", "done": "finish",
}


@functools.lru_cache(maxsize=None)
def stem(w):
    w = w.lower()
    if w in SYNONYMS:
        return SYNONYMS[w]
    for suffix in ("ings", "ing", "ied", "ies", "ed", "es", "s"):
        if len(w) > len(suffix) + 3 and w.endswith(suffix):
            return w[: -len(suffix)] + ("y" if suffix in ("ied", "ies") else "")
    return w


def camel_parts(name):
    return {p.lower() for p in re.findall(r"[A-Z]+(?![a-z])|[A-Z]?[a-z]+|\d+", name) if len(p) > 1 or p.isupper()}


def to_int(text):
    try:
        return int(text, 16) if text.lower().startswith("0x") else int(text)
    except ValueError:
        return None


def split_items(text):
    """The ledger's missing items: separated by "; " outside parentheses."""
    items, depth, cur = [], 0, ""
    for ch in text:
        depth += ch == "("
        depth -= ch == ")"
        if ch == ";" and depth == 0:
            items.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        items.append(cur.strip())
    return items


def read_tsv(path):
    with open(path, encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    return rows[0], rows[1:]


class Tables:
    """The routine and alias tables: every name to its table row."""

    def __init__(self, routines, aliases):
        _, rows = read_tsv(routines)
        self.rows = {}  # table name -> (address, overlay)
        self.at = defaultdict(list)  # address -> table names
        for row in rows:
            name, address, overlay = row[0], int(row[1], 16), row[2]
            self.rows[name] = (address, overlay)
            self.at[address].append(name)
        self.canon = {n: n for n in self.rows}
        self._parts = None
        self._others = None
        self._family = None
        if aliases and os.path.exists(aliases):
            _, rows = read_tsv(aliases)
            for row in rows:
                if len(row) >= 4 and row[0] in self.rows:
                    for other in row[3].split():
                        self.canon.setdefault(other, row[0])

    def parts(self, key):
        """The name parts of a table name and of its other names."""
        if self._parts is None:
            self._parts = defaultdict(set)
            for other, name in self.canon.items():
                self._parts[name] |= camel_parts(other)
        return self._parts.get(key) or camel_parts(key)

    def family(self, callee):
        """Table names that share the callee's first two name parts (its family)."""
        if self._family is None:
            self._family = defaultdict(set)
            for other, name in self.canon.items():
                parts = ordered_parts(other)
                if len(parts) >= 2:
                    self._family[tuple(parts[:2])].add(name)
        parts = ordered_parts(callee)
        return self._family.get(tuple(parts[:2]), set()) if len(parts) >= 2 else set()

    def others(self, key):
        """The other names of a table name."""
        if self._others is None:
            self._others = defaultdict(list)
            for other, name in self.canon.items():
                if other != name:
                    self._others[name].append(other)
        return self._others.get(key, [])

    def resolve(self, name, address=None):
        """The table name a described routine goes by, or None."""
        if name in self.canon:
            return self.canon[name]
        if address is not None:
            names = self.at.get(address, [])
            if len(names) == 1:
                return names[0]
            if names:
                return "/".join(sorted(names))
        return None


class Entry:
    __slots__ = ("doc", "line", "part", "names", "address", "args", "result", "text", "callers", "kind")

    def __init__(self, doc, line, part, names, address, args, result, text, callers="", kind="row"):
        self.doc, self.line, self.part = doc, line, part
        self.names, self.address = names, address
        self.args, self.result, self.text, self.callers, self.kind = args, result, text, callers, kind


def count_args(text):
    """The number of arguments a description gives, or None."""
    if text is None:
        return None
    t = text.strip()
    if not t:
        return None
    low = t.lower()
    if low in ("none", "-", "—", "()", "no arguments", "nothing") or low.startswith(("none", "no argument", "()")):
        return 0
    regs = {int(m.group(1)) for m in REGISTER.finditer(t.split("->")[0].split("→")[0])}
    regs = {x for x in regs if x <= 3}
    if regs:
        n = max(regs) + 1
        if re.search(r"\bstack\b|\.\.\.", low):
            n += 1
        return n
    inner = t
    m = re.match(r"^\(([^()]*(?:\([^()]*\)[^()]*)*)\)", t)
    if m:
        inner = m.group(1)
        if not inner.strip():
            return 0
    elif len(t) > 80:
        return None
    depth, parts, cur = 0, [], ""
    for ch in inner:
        depth += ch in "([{"
        depth -= ch in ")]}"
        if ch == "," and depth == 0:
            parts.append(cur)
            cur = ""
        else:
            cur += ch
    parts.append(cur)
    return len([p for p in parts if p.strip()])


def entry_result(e):
    """The result kind of one description: a table's result cell, else its words."""
    if e.kind == "row" and e.result is not None:
        low = e.result.strip().lower()
        if not low or low in ("-", "—"):
            return None
        if re.match(r"^(none|no result|nothing|-)\b", low) or "none" == low.split(";")[0].strip():
            return "none"
        return "value"
    return result_kind(e.result if e.result is not None else e.text)


def result_kind(text):
    """'none' when a description says no result is given or used, 'value' when it gives one, else None."""
    if text is None:
        return None
    low = text.lower()
    if re.search(r"\bno result\b|\bresult:? none\b|\bnothing (?:is )?returned\b|^\s*none\b|\bno visible\b", low):
        return "none"
    if re.search(r"\breturns?\b|->|→|\bresult\b|\br0 =|\bgives\b|\b1 when\b|\b1 while\b", low):
        return "value"
    return None


def header_roles(cells):
    roles = []
    for c in cells:
        low = c.lower().strip()
        role = set()
        if "address" in low or low in ("arm", "arm address"):
            role.add("address")
        if low.startswith(("name", "routine", "function", "member", "setter")) or low == "(no name)":
            role.add("name")
        if re.search(r"\(arm( address)?\)", low):
            role.add("address")
        if "argument" in low or low in ("in", "args"):
            role.add("args")
        if "result" in low or low.startswith(("out", "returns")) or "->" in low:
            role.add("result")
        if any(k in low for k in ROLE_CALLERS):
            role.add("callers")
        if not role or any(k in low for k in ("effect", "does", "role", "meaning", "then")):
            role.add("effect")
        roles.append(role)
    return roles


def split_row(line):
    cells = line.strip().strip("|").split("|")
    return [c.strip() for c in cells]


def parse_documents(folder):
    entries, mentions = [], defaultdict(list)
    files = sorted(f for f in os.listdir(folder) if f.endswith(".md"))
    if not files:
        sys.exit("contract_sweep: no documents (*.md) in %s" % folder)
    for fn in files:
        with open(os.path.join(folder, fn), encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
        part = ""
        roles = None
        i = 0
        while i < len(lines):
            line = lines[i]
            n = i + 1
            m = SECTION.match(line)
            if m:
                part = m.group(1)
            for name in set(TICKED.findall(line)):
                mentions[name].append((fn, n, line))
            if line.startswith("|"):
                if i + 1 < len(lines) and SEPARATOR.match(lines[i + 1]) and not SEPARATOR.match(line):
                    roles = header_roles(split_row(line))
                    if not any("name" in r or "address" in r for r in roles):
                        roles = None
                    i += 2
                    continue
                if roles and not SEPARATOR.match(line):
                    entries.extend(table_entries(fn, n, part, split_row(line), roles))
            else:
                roles = None
                entry = bullet_entry(fn, n, part, line, lines, i)
                if entry:
                    entries.append(entry)
            i += 1
    return entries, mentions


def table_entries(fn, n, part, cells, roles):
    names, address, args, result, effect, callers = [], None, None, None, [], []
    for cell, role in zip(cells, roles):
        if "name" in role:
            names = TICKED.findall(cell) or re.findall(r"\b[A-Z][A-Za-z0-9_]{3,}\b", cell)[:1]
        if "address" in role and address is None:
            m = ADDRESS.search(cell)
            if m:
                address = int(m.group(1), 16)
        if "args" in role:
            args = cell
        if "result" in role:
            result = cell if result is None else result + " " + cell
        if "callers" in role:
            callers.append(cell)
        if "effect" in role and not ({"name", "address", "args", "result"} & role):
            effect.append(cell)
    if "args" not in set().union(*roles) and args is None:
        args = None
    if not names and address is None:
        return []
    if not names:
        names = []
    if args is not None and "->" in args and result is None:
        args, result = args.split("->", 1)
    text = " ".join(x for x in [args or "", result or ""] + effect if x)
    return [Entry(fn, n, part, names[:1] if names else [], address, args, result, text, " ".join(callers))]


def bullet_entry(fn, n, part, line, lines, i):
    m = ALGORITHM.match(line)
    if m:
        body = [m.group(3)]
        k = i + 1
        while k < len(lines) and lines[k].strip() and k - i < 12 and not lines[k].startswith(("#", "|", "**")):
            if ALGORITHM.match(lines[k]):
                break
            body.append(lines[k])
            k += 1
        args = m.group(2)
        return Entry(fn, n, part, [m.group(1)], None, args, " ".join(body), " ".join(body), kind="algorithm")
    m = BULLET.match(line)
    if not m:
        return None
    names = TICKED.findall(m.group(1))
    rest = m.group(2)
    address = None
    head = rest[:90]
    am = ARM_ADDRESS.search(head)
    # A pool word's address ("the pool word at ARM 0x...") is not the routine's own.
    if am and re.search(r"(?:pool|literal)(?: word)?\s+(?:at\s+)?$", head[: am.start()].rstrip() + " ", re.I):
        am = None
    if am:
        address = int(am.group(1), 16)
        if len(names) > 1:
            names = names[:1]
    rest_noaddr = re.sub(r"^\s*\(ARM 0x[0-9A-Fa-f]{8}[^)]*\)", "", rest)
    rest_noaddr = re.sub(r"^\s*at ARM 0x[0-9A-Fa-f]{8}", "", rest_noaddr)
    args = None
    am = re.match(r"^\s*:?\s*(\([^()]*(?:\([^()]*\)[^()]*)*\))", rest_noaddr)
    if am:
        args = am.group(1)
    else:
        am = re.match(r"^\s*:\s*((?:r[0-3]\s*(?:,\s*r[0-3]\s*)*=[^;]*;?\s*)+)", rest_noaddr)
        if am:
            args = am.group(1)
        elif re.match(r"^\s*:\s*no arguments", rest_noaddr):
            args = "none"
    result = None
    rm = re.search(r"(?:->|→|\breturns?\b)(.*)", rest_noaddr)
    if rm:
        result = rm.group(1)
    elif re.search(r"\bno result\b", rest_noaddr):
        result = "no result"
    return Entry(fn, n, part, names, address, args, result, rest_noaddr, kind="bullet")


class Index:
    """Features of every description, weighed by how rare they are, and one
    profile per addressed routine: its descriptions across all documents."""

    WEIGHT = {"n": 2.0, "o": 1.6, "a": 1.6, "c": 1.0, "w": 1.0, "b": 0.6}

    def __init__(self, entries, tables):
        self.tables = tables
        self.entries = entries
        features = [self.feats(e.text, e.names) for e in entries]
        df = Counter()
        for fs in features:
            df.update(fs.keys())
        total = len(entries) + 1
        self.idf = {k: math.log(total / (1 + v)) for k, v in df.items()}
        self.vectors = [self.weigh(fs) for fs in features]
        self.norms = [norm(v) for v in self.vectors]
        # Routine profiles.
        self.members = defaultdict(list)
        for i, e in enumerate(entries):
            for key in self.keys(e):
                self.members[key].append(i)
        self.profile, self.pnorm = {}, {}
        self.postings = defaultdict(list)
        self.entry_postings = defaultdict(list)
        self.entry_keys = {}
        for i, e in enumerate(entries):
            keys = self.keys(e)
            if keys:
                self.entry_keys[i] = keys
                for k, x in self.vectors[i].items():
                    self.entry_postings[k].append((i, x))
        self.facts = {}
        self.writes = None
        self.by_part = defaultdict(list)
        for e in entries:
            self.by_part[(e.doc, e.part)].append(e)
        self.called_from = defaultdict(set)
        for i, e in enumerate(entries):
            for key in self.entry_keys.get(i, ()):
                for name in TICKED.findall(e.callers):
                    self.called_from[name].add(key)
                for m in re.finditer(r"\boverlay (\d+)\b", e.callers):
                    self.called_from["overlay " + m.group(1)].add(key)
        for key, idx in self.members.items():
            v = Counter()
            for i in idx:
                for k, x in self.vectors[i].items():
                    v[k] += x
            self.profile[key] = v
            self.pnorm[key] = norm(v)
            for k, x in v.items():
                self.postings[k].append((key, x))

    def keys(self, e):
        """The table names (or addresses) of the addressed routines an entry describes."""
        if e.address is None and not any(nm in self.tables.canon for nm in e.names):
            return set()
        keys = {self.tables.resolve(nm, e.address) for nm in e.names} if e.names else {self.tables.resolve("", e.address)}
        keys.discard(None)
        return keys

    def canon(self, name):
        return self.tables.canon.get(name, name)

    def feats(self, text, own=()):
        own = {self.canon(x) for x in own} | set(own)
        fs = Counter()
        for name in TICKED.findall(text):
            c = self.canon(name)
            if c not in own and name not in own:
                fs["n:" + c] += 1
        plain = TICKED.sub(" ", text)
        for m in OFFSET.finditer(plain):
            v = to_int(m.group(1))
            if v is not None:
                fs["o:%d" % v] += 1
        for m in ADDRESS.finditer(plain):
            fs["a:%08X" % int(m.group(1), 16)] += 1
        plain = ADDRESS.sub(" ", OFFSET.sub(" ", plain))
        for m in NUMBER.finditer(plain):
            v = to_int(m.group(1))
            if v is not None and v >= 2:
                fs["c:%d" % v] += 1
        prev = None
        for m in PHRASE.finditer(plain):
            w = m.group(0)
            if w[0].isdigit():
                tok = w
            else:
                if w.lower() in ARTICLES:
                    continue
                tok = stem(w)
                if w.lower() not in STOP and tok not in STOP and len(w) > 2:
                    fs["w:" + tok] += 1
            if prev is not None:
                fs["b:%s_%s" % (prev, tok)] += 1
            prev = tok
        return fs

    def weigh(self, fs, scale=1.0):
        return {k: scale * (1 + math.log(c)) * self.idf.get(k, 1.0) * self.WEIGHT[k[0]] for k, c in fs.items()}


def norm(v):
    return math.sqrt(sum(x * x for x in v.values())) or 1.0


def sentences_with(line, name, reach=80):
    """The sentences of a line that name `name`, cut to `reach` characters either side of it."""
    parts = re.split(r"(?<=[.;])\s+", line)
    keep = []
    for p in parts:
        k = p.find(name)
        if k >= 0:
            keep.append(p[max(0, k - reach): k + len(name) + reach])
    return " ".join(keep) if keep else line


def callee_name(item):
    """The callee's name when the ledger gives one, else None (described by its effect)."""
    m = re.match(r"^(" + NAME + r")(?:\s*\(.*\))?\s*$", item)
    return m.group(1) if m and item[0].isupper() else None


def build_query(index, item, waiting, entries_by_name, mentions):
    """The callee's profile: its own descriptions, then how its callers use it."""
    callee = callee_name(item)
    vec = Counter()
    defs, uses = [], []

    def add(features, scale, kinds="nocawb"):
        for k, x in index.weigh(features, scale).items():
            if k[0] in kinds:
                vec[k] += x

    if callee:
        for e in entries_by_name.get(callee, []):
            defs.append(e)
            add(index.feats(e.text, [callee]), 1.0)
        seen = {(e.doc, e.line) for e in defs}
        for fn, n, line in mentions.get(callee, []):
            if (fn, n) not in seen:
                uses.append((fn, n, line))
                add(index.feats(sentences_with(line, callee), [callee]), 0.25, "wb")
    else:
        add(index.feats(re.sub(r"\([^)]*\)", " ", item)), 1.0)
        for w in waiting:
            for e in entries_by_name.get(w[2], []):
                defs.append(e)
                add(index.feats(e.text, [w[2]]), 0.1, "w")
    args, results = Counter(), Counter()
    if callee:
        for e in defs:
            c = count_args(e.args)
            if c is not None:
                args[c] += 1
            r = entry_result(e)
            if r:
                results[r] += 1
        if not args:
            for fn, n, line in uses:
                pattern = r"`" + re.escape(callee) + r"`\s*(\([^()]*(?:\([^()]*\)[^()]*)*\))"
                for am in re.finditer(pattern, line):
                    c = count_args(am.group(1))
                    if c is not None:
                        args[c] += 1
    said = set()
    for e in defs if callee else []:
        said |= {stem(w) for w in WORD.findall(TICKED.sub(" ", e.text)) if w.lower() not in ARTICLES}
    said -= {stem(p) for p in camel_parts(callee)} if callee else set()
    # Routines the callee's own sections describe beside it under their own names are other routines.
    parts = {(e.doc, e.part) for e in defs} if callee else set()
    beside = set()
    for (doc, part) in parts:
        for e in index.by_part.get((doc, part), []):
            beside.update(n for n in e.names if n != callee)
    return {
        "callee": callee,
        "beside": beside,
        "said": said,
        "vector": vec,
        "norm": norm(vec),
        "args": args.most_common(1)[0][0] if args else None,
        "result": results.most_common(1)[0][0] if results else None,
        "defs": defs if callee else [],
        "context": defs if not callee else [],
        "uses": uses,
    }


def ordered_parts(name):
    return [p.lower() for p in re.findall(r"[A-Z]+(?![a-z])|[A-Z]?[a-z]+|\d+", name)]


def name_bonus(callee, key, tables):
    """Pieces of the name in common: the same family (leading parts) counts most."""
    mine = ordered_parts(callee)
    best, why = 0.0, ""
    for other in [key] + tables.others(key):
        theirs = ordered_parts(other)
        lead = 0
        while lead < min(len(mine), len(theirs)) - 1 and mine[lead] == theirs[lead]:
            lead += 1
        common = set(mine) & set(theirs)
        b = 6.0 * lead + 10.0 * len(common) / len(set(mine) | set(theirs))
        if mine and theirs and mine[-1] == theirs[-1] and len(mine) > 1:
            b += 6.0
        # A number in both names (a bit, a state, an offset) must be the same number.
        na, nb = {p for p in mine if p.isdigit()}, {p for p in theirs if p.isdigit()}
        if na and nb:
            if na - nb and nb - na:
                b -= 8.0
            elif na <= nb:
                b += 8.0
        if b > best:
            best, why = b, "name parts " + "+".join(p for p in mine if p in common)
    return best, why


def routine_facts(index, key):
    """Arguments, result, callers and text as the routine's descriptions give them (the most frequent reading)."""
    if key in index.facts:
        return index.facts[key]
    args, results, callers = Counter(), Counter(), []
    for i in index.members[key]:
        e = index.entries[i]
        c = count_args(e.args)
        if c is not None:
            args[c] += 1
        r = entry_result(e)
        if r:
            results[r] += 1
        if e.callers:
            callers.append(e.callers)
    index.facts[key] = (args.most_common(1)[0][0] if args else None,
                        results.most_common(1)[0][0] if results else None,
                        " ".join(callers),
                        " ".join(index.entries[i].text for i in index.members[key]))
    return index.facts[key]


def co_mention(index, tables, key, names, addresses):
    """A document line that names the candidate together with a waiting routine (by name or address)."""
    for nm in [key] + tables.others(key):
        for fn, n, line in index.mentions.get(nm, []):
            low = line.lower()
            for w in names:
                if "`%s`" % w in line:
                    return (w, "%s:%d" % (fn, n))
            for a in addresses:
                if a in low:
                    return (a, "%s:%d" % (fn, n))
    return None


def score_candidates(index, q, waiting, tables, exclude, top):
    vec, qnorm = q["vector"], q["norm"]
    limit = max(50, len(index.members) // 20)
    dots = defaultdict(float)
    for k, x in vec.items():
        post = index.postings.get(k)
        if post and len(post) <= limit:
            for key, y in post:
                dots[key] += x * y
    entry_dots = defaultdict(float)
    for k, x in vec.items():
        post = index.entry_postings.get(k)
        if post and len(post) <= 4 * limit:
            for i, y in post:
                entry_dots[i] += x * y
    best_entry = {}
    for i, d in entry_dots.items():
        c = d / (qnorm * index.norms[i])
        for key in index.entry_keys[i]:
            if key not in best_entry or best_entry[key][1] < c:
                best_entry[key] = (i, c)
    names = {w[2] for w in waiting}
    overlays = {w[1] for w in waiting if w[1] != "main"}
    addresses = {w[0].lower() for w in waiting}
    # Routines whose descriptions name a waiting routine or its overlay among their callers, and
    # routines of the callee's name family, are scored even when they share only common words.
    extra = set()
    for n in names:
        extra |= index.called_from.get(n, set())
    for o in overlays:
        extra |= index.called_from.get("overlay " + o, set())
    if q["callee"]:
        extra |= tables.family(q["callee"])
    for key in extra:
        if key not in dots and key in index.profile:
            v = index.profile[key]
            dots[key] = sum(x * v[k] for k, x in vec.items() if k in v)
    scored = []
    for key, dot in dots.items():
        if key in exclude:
            continue
        # The whole profile, or the one description that matches best.
        cos = dot / (qnorm * index.pnorm[key])
        best_i, best_cos = best_entry.get(key, (index.members[key][0], 0.0))
        score = 100.0 * max(cos, best_cos)
        notes = []
        args, result, callers, texts = routine_facts(index, key)
        if q["args"] is not None and args is not None:
            if args == q["args"]:
                score += 8
                notes.append("%d argument%s" % (args, "" if args == 1 else "s"))
            else:
                score -= 20
                notes.append("arguments %d vs %d" % (args, q["args"]))
        if q["result"] and result:
            if result == q["result"]:
                score += 3
            else:
                score -= 20
                notes.append("result %s vs %s" % (result, q["result"]))
        named = [n for n in names if "`%s`" % n in texts or "`%s`" % n in callers]
        seen_with = co_mention(index, tables, key, names, addresses)
        over_called = [o for o in overlays if re.search(r"\boverlay %s\b" % o, callers)]
        if named:
            score += 10
            notes.append("names " + named[0])
        elif seen_with:
            score += 15
            notes.append("named with %s at %s" % seen_with)
        elif over_called:
            score += 18
            notes.append("called from overlay " + over_called[0])
        elif any(re.search(r"\boverlay %s\b" % o, texts) for o in overlays):
            score += 3
            notes.append("names overlay")
        # What the names add ranks the candidates but decides no verdict: two routines that
        # state the same contract both fit, whatever they are called.
        contract = score
        if q["callee"]:
            b, why = name_bonus(q["callee"], key, tables)
            if b:
                score += b
                notes.append(why)
        said = q["said"] & {stem(p) for p in tables.parts(key)}
        if said:
            score += min(8.0, 4.0 * len(said))
            notes.append("its name says " + "+".join(sorted(said)))
        beside = q["beside"] & ({key} | set(tables.others(key)))
        if beside:
            score -= 40
            contract -= 40
            notes.append("named %s beside it" % "/".join(sorted(beside)))
        over = tables.rows[key][1] if key in tables.rows else None
        if over not in {None, "main"} | overlays and not (over_called or seen_with or named):
            score -= 10
            contract -= 10
            notes.append("in overlay " + over)
        scored.append((score, key, best_i, notes, contract))
    scored.sort(key=lambda t: -t[0])
    out = []
    for score, key, i, notes, contract in scored[: max(top, 1) + 1]:
        v = index.profile[key]
        shared = sorted((k for k in vec if k in v and k[0] in "noac"), key=lambda k: -vec[k] * v[k])[:6]
        evidence = (["shares " + ", ".join(pretty(k) for k in shared)] if shared else []) + notes
        out.append((key, (score, index.entries[i], evidence, contract)))
    return out


def pretty(k):
    kind, v = k[0], k[2:]
    if kind == "o":
        return "+0x%X" % int(v)
    if kind == "a":
        return "0x" + v
    if kind == "c":
        return v
    return "`%s`" % v


# "the pool word at ARM 0x022e43d4", "literal word at ARM 0x...", "literal at ARM 0x...",
# followed by further addresses of the same list ("0x..., 0x... and 0x... respectively").
POOL = re.compile(r"\b(?:literal(?:-pool)?|pool)(?: words?)?\s+(?:at\s+)?(?:ARM\s+)?"
                  r"(0x[0-9A-Fa-f]{8}(?:\s*(?:,|and|or)\s*(?:ARM\s+)?0x[0-9A-Fa-f]{8})*)", re.I)
MAIN_END = 0x022B0000  # words below lie in the main program (and ITCM)
# A written field: "+0xD0 = 4", "+0xD8 := 2", "+0xD0 value 4", "byte +0xF1 to 1".
WRITE = re.compile(r"\+\s?(0x[0-9A-Fa-f]+|\d+)\b[^;,.|()]{0,12}?(?::=|(?<![<>!=])=(?!=)|\bvalue\b|\bto\b)\s*"
                   r"(-?(?:0x[0-9A-Fa-f]+|\d+))\b(?!\s*[x*-]\s*\w)(?!\s*\+\s+\w)")


def pool_words(callee, defs):
    """The pool words the callee's own descriptions say it reads, with the description each comes from.

    A description of several routines at once that lists as many words "respectively" gives each
    routine its own word."""
    found = []
    for e in defs:
        words = [int(w, 16) for m in POOL.finditer(e.text) for w in re.findall(r"0x[0-9A-Fa-f]{8}", m.group(1))]
        if not words:
            continue
        if len(e.names) > 1 and callee in e.names and "respectively" in e.text and len(words) == len(e.names):
            words = [words[e.names.index(callee)]]
        for w in words:
            if w not in [f[0] for f in found]:
                found.append((w, e))
    return found


def overlay_spans(tables):
    spans = defaultdict(list)
    for name, (address, overlay) in tables.rows.items():
        spans[overlay].append((address, name))
    for v in spans.values():
        v.sort()
    return spans


def pool_holder(word, overlay, spans):
    """(name, start, next start or None) of the declared routine of the overlay whose range holds the word."""
    rows = spans.get(overlay, [])
    lo, hi = 0, len(rows)
    while lo < hi:
        mid = (lo + hi) // 2
        if rows[mid][0] <= word:
            lo = mid + 1
        else:
            hi = mid
    if lo == 0:
        return None
    start, name = rows[lo - 1]
    nxt = rows[lo][0] if lo < len(rows) else None
    return name, start, nxt


def pool_word_method(q, waits, tables, spans):
    """Lines of the pool-word method and its verdict: the routines whose ranges hold the callee's pool words."""
    if not q["callee"]:
        return [], None
    # A description that gives its own ARM address is of an addressed routine (the table's
    # holder of the name), not of the callee.
    words = pool_words(q["callee"], [e for e in q["defs"] if e.address is None])
    if not words:
        return [], None
    waiting = {w[2] for w in waits}
    overlays = sorted({w[1] for w in waits})
    lines, holders = [], set()
    for word, e in words:
        where = ["main"] if word < MAIN_END else [o for o in overlays if o != "main"]
        for o in where:
            h = pool_holder(word, o, spans)
            if h is None:
                lines.append("   pool word 0x%08X (%s:%d): before every declared routine of overlay %s"
                             % (word, e.doc, e.line, o))
                continue
            name, start, nxt = h
            if start == word:
                lines.append("   pool word 0x%08X (%s:%d): the entry of %s, not a pool word" % (word, e.doc, e.line, name))
                continue
            if name in waiting:
                lines.append("   pool word 0x%08X (%s:%d): in the waiting routine %s itself" % (word, e.doc, e.line, name))
                continue
            end = "the end of overlay %s" % o if nxt is None else "0x%08X" % nxt
            lines.append("   pool word 0x%08X (%s:%d): in %s 0x%08X (overlay %s), which runs up to %s"
                         % (word, e.doc, e.line, name, start, o, end))
            if nxt is not None:
                holders.add(name)
    v = "one fit" if len(holders) == 1 else "several fit" if holders else "none"
    return lines, v


# Words that make "+0xD0 = 4" a test of the field rather than a write.
TESTED = re.compile(r"\b(?:when|if|unless|while|whose|equals?|is|are|holds?|has|with|tests?|tested|"
                    r"compares?|compared|until|once|for|makes?|blocks?|refuses?)\b", re.I)


def field_writes(text):
    """(field offset, value) pairs that a description writes (tests of a field's value are left out)."""
    pairs = set()
    plain = TICKED.sub(" ", text)
    for m in WRITE.finditer(plain):
        before = re.split(r"[:;.|]", plain[max(0, m.start() - 40): m.start()])[-1]
        if TESTED.search(before):
            continue
        off, val = to_int(m.group(1)), to_int(m.group(2).lstrip("-"))
        if off is not None and val is not None:
            pairs.add((off, -val if m.group(2).startswith("-") else val))
    return pairs


def field_method(index, q, exclude, overlays, tables, top):
    """Lines of the field method and its verdict: addressed routines that write the callee's field values."""
    if not q["callee"]:
        return [], None
    wanted = set()
    for e in q["defs"]:
        if e.address is None:
            wanted |= field_writes(e.text)
    if not wanted:
        return [], None
    if index.writes is None:
        index.writes = defaultdict(lambda: defaultdict(list))
        for i, e in enumerate(index.entries):
            pairs = field_writes(e.text)
            for key in index.entry_keys.get(i, ()):
                for pair in pairs:
                    index.writes[key][pair].append(i)
    own = {(e.doc, e.line) for e in q["defs"]}
    scored = []
    for key, all_pairs in index.writes.items():
        if key in exclude:
            continue
        # The callee's own descriptions go with the table's holder of its name; they are no evidence.
        pairs = {p: [i for i in ids if (index.entries[i].doc, index.entries[i].line) not in own]
                 for p, ids in all_pairs.items()}
        pairs = {p: ids for p, ids in pairs.items() if ids}
        shared = wanted & set(pairs)
        if shared:
            scored.append((len(shared), key, sorted(shared), pairs[min(shared)][0]))
    # The callee lies in a waiting routine's overlay or in the main program: those come first, the
    # waiting overlay's own before the main program's.
    def reach(key):
        over = tables.rows.get(key, (0, None))[1]
        return 0 if over in overlays else 1 if over == "main" else 2
    scored.sort(key=lambda t: (-t[0], reach(t[1]), t[1]))
    lines = ["   writes wanted: " + ", ".join("+0x%X = %d" % p for p in sorted(wanted))]
    for n, key, shared, i in scored[:top]:
        e = index.entries[i]
        address = tables.rows[key][0] if key in tables.rows else e.address
        holder = " (the table gives it the callee's name)" if q["callee"] in tables.others(key) else ""
        lines.append("   field fit: %s %s writes %s (%s:%d)%s" % (
            "0x%08X" % address if address is not None else "?", key,
            ", ".join("+0x%X = %d" % p for p in shared), e.doc, e.line, holder))
    best = [t for t in scored if t[0] == scored[0][0] and reach(t[1]) == reach(scored[0][1])]
    v = "none" if not scored else "one fit" if len(best) == 1 else "several fit"
    return lines, v


THRESHOLD = 40.0  # below it no candidate fits
MARGIN = 10.0  # a candidate this far ahead of the next fits alone


def verdict(ranked):
    """By the scores, the first candidate must also lead the next one on the contract alone."""
    above = [kv for kv in ranked if kv[1][0] >= THRESHOLD]
    if not above:
        return "none"
    if len(above) == 1 or (above[0][1][0] - above[1][1][0] >= MARGIN
                           and above[0][1][3] - above[1][1][3] >= MARGIN / 2):
        return "one fit"
    return "several fit"


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("documents", help="the folder of design documents (*.md)")
    decl = os.path.join(REPO, "game", "declarations")
    ap.add_argument("--ledger", default=os.path.join(decl, "untranslated.tsv"))
    ap.add_argument("--routines", default=os.path.join(decl, "routines.tsv"))
    ap.add_argument("--aliases", default=os.path.join(decl, "aliases.tsv"))
    ap.add_argument("--top", type=int, default=5, help="candidates shown per callee")
    ap.add_argument("--only", nargs="*", default=None, help="only these callees (names or ledger words)")
    a = ap.parse_args(argv)
    if not os.path.isdir(a.documents):
        sys.exit("contract_sweep: %s is not a folder" % a.documents)

    tables = Tables(a.routines, a.aliases)
    entries, mentions = parse_documents(a.documents)
    index = Index(entries, tables)
    index.mentions = mentions
    by_name = defaultdict(list)
    for e in entries:
        for nm in e.names:
            by_name[nm].append(e)

    header, rows = read_tsv(a.ledger)
    col = {h: k for k, h in enumerate(header)}
    waiting_on = defaultdict(list)  # item -> [(address, overlay, name)]
    order = []
    for row in rows:
        if row[col["reason"]] != "callee-without-address":
            continue
        for item in split_items(row[col["missing"]]):
            if item.startswith("found:"):  # what the row already knows, not a missing callee
                continue
            key = item
            if key not in waiting_on:
                order.append(key)
            waiting_on[key].append((row[col["address"]], row[col["overlay"]], row[col["name"]]))

    counts = Counter()
    method_counts = {"pool word": Counter(), "field": Counter()}
    spans = overlay_spans(tables)
    out = []
    for item in order:
        if a.only is not None and not any(o in item for o in a.only):
            continue
        waits = waiting_on[item]
        q = build_query(index, item, waits, by_name, mentions)
        exclude = {w[2] for w in waits}
        if q["callee"]:
            exclude.add(q["callee"])
        ranked = score_candidates(index, q, waits, tables, exclude, a.top)
        v = verdict(ranked) if q["defs"] or q["uses"] or not q["callee"] else "none"
        counts[v] += 1
        out.append("== %s" % item)
        out.append(
            "   waiting: " + ", ".join("%s (%s, overlay %s)" % (w[2], w[0], w[1]) for w in waits)
        )
        if q["callee"] and q["callee"] in tables.canon:
            nm = tables.canon[q["callee"]]
            out.append("   note: the table names 0x%08X %s so; the ledger holds that it is another routine"
                       % (tables.rows[nm][0], nm))
        desc = (q["defs"] or q["context"])[:3]
        for e in desc:
            out.append("   described: %s:%d %s" % (e.doc, e.line, clip(e.text)))
        if not q["defs"]:
            for fn, n, line in q["uses"][:2]:
                out.append("   used: %s:%d %s" % (fn, n, clip(sentences_with(line, q["callee"] or ""))))
        out.append("   profile: arguments %s, result %s" % (
            "?" if q["args"] is None else q["args"], q["result"] or "?"))
        out.append("   verdict: " + v)
        for rank, (key, (score, e, evidence, _)) in enumerate(ranked[: a.top], 1):
            address = tables.rows[key][0] if key in tables.rows else e.address
            over = tables.rows[key][1] if key in tables.rows else "?"
            out.append("   %d. %5.1f  %s  %s (overlay %s)  %s:%d" % (
                rank, score, "0x%08X" % address if address is not None else "?", key, over, e.doc, e.line))
            out.append("          " + "; ".join(evidence))
            out.append("          " + clip(e.text, 160))
        for method, (lines, mv) in (("pool word", pool_word_method(q, waits, tables, spans)),
                                    ("field", field_method(index, q, exclude, {w[1] for w in waits}, tables, a.top))):
            if mv is not None:
                method_counts[method][mv] += 1
                out.extend(lines)
                out.append("   by %s: %s" % (method, mv))
        out.append("")
    total = sum(counts.values())
    print("contract sweep: %d missing callees of %d ledger rows; one fit %d, several fit %d, none %d"
          % (total, sum(1 for r in rows if r[col["reason"]] == "callee-without-address"),
             counts["one fit"], counts["several fit"], counts["none"]))
    for method, c in method_counts.items():
        print("by %s: %d callees with one, one fit %d, several fit %d, none %d"
              % (method, sum(c.values()), c["one fit"], c["several fit"], c["none"]))
    print("descriptions read: %d from %s\n" % (len(entries), a.documents))
    print("\n".join(out))
    return 0


def clip(text, n=140):
    text = " ".join(text.split())
    return text if len(text) <= n else text[: n - 3] + "..."


if __name__ == "__main__":
    sys.exit(main())
