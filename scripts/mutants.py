#!/usr/bin/env python3
"""Mutation testing of the translated game code: one small change to a
routine file, an incremental build of that object and the game test
executable, the tests of the file's library or overlay. Usage in
scripts/README.md."""

import argparse, difflib, fcntl, functools, json, os, random, re, shutil, subprocess, sys, tempfile, threading, time
from pathlib import Path

from flowlib import defines, mask, match_back, match_fwd, next_ns, split_args
from flowstmt import falls_seq, parse_seq, tails, walk

ROOT = Path(__file__).resolve().parent.parent
WORK = ROOT / "build-mutants"
OPS = ("cmp", "cond", "sign", "const", "logic", "minmax", "drop", "arg", "reg", "width", "swap", "push", "neighbour", "early")
OPTIONAL_OPS = ("cycles",)
SKIP_DIRS = {"tests", "bench", "guest", "fuzz", "tools"}
TEST_BINARY = "fen_game_tests"
# The program (an optimised, link-time-optimised link) is not relinked for every mutant.
WORKER_OPTION = "FEN_GAME_TESTS_AFTER_PROGRAM:BOOL=OFF"
# The workers' trees sit at other paths than the checkout: with paths taken
# relative to the tree, the compiler cache serves each worker's first build
# from the others' (and the checkout's) objects instead of compiling it anew.
os.environ.setdefault("CCACHE_BASEDIR", str(ROOT))

# ---------------------------------------------------------------- source text


def match_close(s, i):
    """Index of the bracket closing the one at s[i]."""
    return match_fwd(s, i, s[i], {"(": ")", "[": "]", "{": "}"}[s[i]])


FUNC_MACRO = re.compile(r"\bFEN_FUNC\w*\s*\(\s*(\w+)[^()]*\)\s*$")
FUNC_HEAD = re.compile(r"\)\s*(?:const|noexcept|override|final|mutable|\s)*(?:->\s*[\w:<>,\s*&]+)?\s*$")


@functools.lru_cache(maxsize=8)
def scopes(m):
    """('code', start, end, name, path) of every function body at namespace
    scope and ('decl', head, end, path) of every declaration there that ends
    in ';', in text order; path: the enclosing namespaces ('' for an anonymous
    one)."""
    found, i, head, open_ns = [], 0, 0, []  # open_ns: (name or None, closing brace)

    def path():
        return tuple(p for n, _ in open_ns if n is not None for p in n.split("::"))
    while i < len(m):
        c = m[i]
        if c == "{":
            h = m[head:i]
            close = match_close(m, i)
            ns = re.search(r"\bnamespace\b\s*([\w:]*)\s*$", h)
            if ns or re.search(r'\bextern\s*"\s*"\s*$', h):
                open_ns.append((ns.group(1) if ns else None, close))
                i = head = i + 1
                continue
            fm = FUNC_MACRO.search(h)
            if fm or FUNC_HEAD.search(h):
                if fm:
                    name = fm.group(1)
                else:
                    k = match_back(h, h.rstrip().rfind(")"), ")", "(")  # the parameter list's
                    nm = re.search(r"([\w:~]+)\s*$", h[: max(k, 0)])
                    name = nm.group(1).split("::")[-1] if nm else "?"
                found.append(("code", i + 1, close, name, path()))
                i = head = close + 1
                continue
            i = close + 1  # a struct, an enum or an initializer: the declaration goes on to its ';'
            continue
        if c == "}":
            if open_ns and open_ns[-1][1] == i:
                open_ns.pop()
            i = head = i + 1
            continue
        if c == ";":
            found.append(("decl", head, i, path()))
            i = head = i + 1
            continue
        i += 1
    return found


def regions(m):
    """(start, end, name, kind) of every function body at namespace scope
    ('code': routine bodies and the file's helpers) and every namespace-scope
    constant's initializer ('data')."""
    found = []
    for sc in scopes(m):
        if sc[0] == "code":
            found.append((sc[1], sc[2], sc[3], "code"))
            continue
        h = m[sc[1] : sc[2]]
        if re.match(r"\s*(?:(?:static|inline)\s+)*(?:constexpr|const)\b", h):
            eq = re.search(r"=|\{", h)
            nm = re.search(r"(\w+)\s*(?:\[[^\]]*\]\s*)?(?:=|\{)", h)
            if eq:
                found.append((sc[1] + eq.start(), sc[2], nm.group(1) if nm else "?", "data"))
    return found


# Spans inside a body that are not the guest's: cycle counts, the fatal report of
# a jump table, static checks, and the call-site index and return address that
# select the link register of a call.
NOT_GUEST = re.compile(r"\b(FEN_CYCLES|FEN_BAD_JUMP|static_assert|[A-Z][A-Z0-9_]*_NTH|FEN_CALL_WITH_LR)\s*\(")
# A call macro, a file's or its headers', that hands a parameter on as the call-site
# index of a _NTH macro (`#define CALL(callee, nth) OV11_HELPER_CALL_NTH(callee, nth)`),
# on one line or in a body continued over several (`do { ... FEN_CALL_NTH(X, nth); ... } while (0)`).
NTH_MACRO = re.compile(r"^[ \t]*#[ \t]*define[ \t]+(\w+)\(([^)]*)\)((?:[^\n]*\\\n)*[^\n]*)", re.M)
NTH_CALL = re.compile(r"[A-Z][A-Z0-9_]*_NTH\s*\(([^()]*)\)")


def nth_macro_params(text):
    """{macro name: positions of its parameters that its body hands on as a _NTH
    macro's call-site index, or that are named as indices (nth...) as a helper's
    are, for a body handing them to such a helper}, of the macros in `text` (a
    file and its headers)."""
    found = {}
    for d in NTH_MACRO.finditer(text):
        params = [x.strip() for x in d.group(2).split(",")]
        handed = {call.group(1).split(",")[-1].strip() for call in NTH_CALL.finditer(d.group(3))}
        pos = [k for k, p in enumerate(params) if p and (p in handed or re.fullmatch(r"nth\w*", p))]
        if pos:
            found[d.group(1)] = pos
    return found


# A file's own helper that takes call-site indices as parameters (`Step(f, r, u32 nthOpen, u32 nthStep)`):
# what its callers pass in those places, or add to such an index (`nthOpen + 2`), picks return addresses.
NTH_PARAMS_HEAD = re.compile(r"\b(\w+)\s*\(([^(){};]*\bnth\w*[^(){};]*)\)\s*(?:const\s*)?\{")
NTH_OFFSET = re.compile(r"\bnth\w*\s*[-+]\s*(?=\w)")


def nth_params(text):
    """{helper name: positions of its call-site index parameters} of the file's helpers."""
    found = {}
    for d in NTH_PARAMS_HEAD.finditer(text):
        names = [re.sub(r"\[.*", "", x).strip().split()[-1:] for x in d.group(2).split(",")]
        pos = [k for k, n in enumerate(names) if n and re.fullmatch(r"[*&]*nth\w*", n[0])]
        if pos and d.group(1) not in ("if", "while", "for", "switch", "return"):
            found[d.group(1)] = pos
    return found


TEMPLATE = re.compile(r"<\s*(?:(?:typename|class)\s+)?[\w:.]+(?:\s*[*&]+)?(?:\s*,\s*[\w:.]+(?:\s*[*&]+)?)*\s*>")
LITERAL = re.compile(r"(?<![\w.'])(0[xX][0-9A-Fa-f]+|[0-9]+)([uUlL]*)(?![\w.'])")
CMP = re.compile(r"(?<![<>=!\-])(<=|>=|==|!=|<|>)(?![<>=])")
CMP_FLIP = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
COND = re.compile(r"\bfen::(EQ|NE|CS|CC|MI|PL|HI|LS|GE|LT|GT|LE)\s*\(")
COND_FLIP = {"EQ": ["NE"], "NE": ["EQ"], "MI": ["PL"], "PL": ["MI"], "LT": ["LE", "CC"], "LE": ["LT", "LS"],
             "GT": ["GE", "HI"], "GE": ["GT", "CS"], "CC": ["LS", "LT"], "LS": ["CC", "LE"],
             "HI": ["CS", "GT"], "CS": ["HI", "GE"]}
SIGN = re.compile(r"(?:_cast|InArg)\s*<\s*([su](?:8|16|32|64))\s*>|\(\s*([su](?:8|16|32|64))\s*\)(?=\s*[\w(])"
                  r"|\bfen::(LdS8|Ld8|LdS16|Ld16|Asrs?|Lsrs?|SMull|UMull|SMlal|UMlal|SMulHi|UMulHi|DivS32|DivU32)\b")
SIGN_FLIP = {"LdS8": "Ld8", "LdS16": "Ld16", "Asr": "Lsr", "Asrs": "Lsrs", "SMull": "UMull", "SMlal": "UMlal",
             "SMulHi": "UMulHi", "DivS32": "DivU32"}
SIGN_FLIP.update({v: k for k, v in SIGN_FLIP.items()})
LOGIC = re.compile(r"(?<=\s)(&&|\|\|)(?=\s)")
MINMAX = re.compile(r"\b(min|max|Min|Max)\s*(?:<[^<>;]*>)?\s*\(")
REG = re.compile(r"\br\[(\d+)\](?!\s*(?:=(?!=)|[-+*/%&|^]=|<<=|>>=|\+\+|--))")
LABEL = re.compile(r"\b(?:case\b[^;{}]*?|default\s*)(?<!:):(?!:)")
CONTROL = re.compile(r"\s*(?:(?:if|while|for|switch)\s*(?=\()|else\b|do\b)")
LEAVES = re.compile(r"(return|goto|case|default|FEN_RETURN\w*|FEN_POP_RETURN|FEN_TAIL|FEN_JUMP|FEN_BAD_JUMP|FEN_CYCLES)\b")
DROPPABLE = re.compile(r"r\[[^\]]+\]\s*(?:[-+*/%&|^]|<<|>>)?=(?!=)|(?:\+\+|--)\s*\w|fen::\w+\s*\(|FEN_(?:CALL\w*|DO|SYNCED)\s*\("
                       r"|[A-Za-z_][\w.]*(?:\[[^\]]*\])?\s*(?:(?:[-+*/%&|^]|<<|>>)?=(?!=)|\+\+|--)|[A-Za-z_][\w:]*\s*\(|break\b|continue\b")
CALLS = re.compile(r"\bFEN_(?:CALL\w*|TAIL|DO|VALUE|JUMP)\s*\(")


def fmt_literal(text, value):
    if text[:2] in ("0x", "0X"):
        digits = format(value, "X" if any(ch in "ABCDEF" for ch in text[2:]) else "x")
        return text[:2] + digits.rjust(len(text) - 2, "0")
    return str(value)


def statements(m, s, e):
    """(start, end) of each statement in m[s:e] (end at its ';'), control heads
    stripped, so that 'if (c) x = 1;' gives 'x = 1'."""
    bounds = {k.end() - 1 for k in LABEL.finditer(m, s, e)}
    found, start, depth, stack = [], s, 0, []
    for k in range(s, e):
        c = m[k]
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        elif c == "{":
            stack.append(depth)
            depth, start = 0, k + 1
        elif c == "}":
            depth, start = (stack.pop() if stack else 0), k + 1
        elif (c == ";" and depth == 0) or k in bounds:
            a = start
            while True:
                cm = CONTROL.match(m, a, k)
                if not cm:
                    break
                a = cm.end()
                if m[a : a + 1] == "(":
                    a = match_close(m, a) + 1
            while a < k and m[a].isspace():
                a += 1
            if c == ";" and a < k:
                found.append((a, k))
            start = k + 1
    return found


class Mutant:
    FIELDS = ("id", "unit", "file", "line", "start", "end", "routine", "op", "orig", "repl", "before", "after")

    def __init__(self, **kw):
        for f in self.FIELDS:
            setattr(self, f, kw.get(f))

    def dict(self):
        return {f: getattr(self, f) for f in self.FIELDS}

    def key(self):
        return (self.file, self.routine, self.op, norm(self.before), norm(self.after))


def norm(s):
    return " ".join(s.split())


def feeds_call(m, stmts, n, reg, calls=None):
    """Whether statement n's register is an argument: a call follows before
    the register is written again or its block ends."""
    calls = calls or CALLS
    end, depth = stmts[n][1], 0
    for a, b in stmts[n + 1 : n + 9]:
        depth += m.count("{", end, a) - m.count("}", end, a)
        if depth < 0 or re.match(r"r\[%s\]\s*(?:[-+*/%%&|^]|<<|>>)?=(?!=)" % reg, m[a:b]):
            return False
        if calls.search(m, a, b):
            return True
        end = b
    return False


def needless_jump(m, st, semicolon):
    """Whether st is a break that ends a switch or a continue that ends a loop
    body: dropping it changes nothing."""
    k = next_ns(m, semicolon + 1)
    if st not in ("break", "continue") or m[k : k + 1] != "}":
        return False
    o = match_back(m, k, "}", "{")
    head = r"\bswitch\s*\(.*\)\s*$" if st == "break" else r"(\b(for|while)\s*\(.*\)|\bdo)\s*$"
    return bool(re.search(head, m[max(0, o - 200) : o], re.S))


# ---------------------------------------------------------------- the fault shapes: widths, swaps, stacks, neighbours, leaves

ADDRESS = 0x01000000  # at and above: an address or a pool word, never a size
WIDTH = re.compile(r"\bfen::(Ld|LdS|St)(8|16|32)\s*\(")
WIDTH_NEXT = {("Ld", "32"): ["16"], ("Ld", "16"): ["32", "8"], ("Ld", "8"): ["16"], ("LdS", "16"): ["8"],
              ("LdS", "8"): ["16"], ("St", "32"): ["16"], ("St", "16"): ["32", "8"], ("St", "8"): ["16"]}
POOL_WORD = re.compile(r"\s*(?:0[xX][0-9A-Fa-f]+[uU]?|[\w:]*[Pp]ool\w*)(?:\s*[-+]\s*(?:0[xX][0-9A-Fa-f]+|\d+)[uU]?)?\s*")


def stored_bits(m, start, close):
    """The bits a byte or halfword store keeps of the value loaded by the call
    m[start:close + 1], where the value it stores is worked out from it with
    operations whose low bits come from low bits only (+ - * & | ^ ~ <<); None
    for any other use."""
    k, depth = start - 1, 0
    while k >= 0 and not (m[k] == "(" and depth == 0):
        depth += (m[k] == ")") - (m[k] == "(") if m[k] in "()" else 0
        if m[k] in ";{}":
            return None
        k -= 1
    st = re.search(r"\bfen::St(8|16)\s*$", m[max(0, k - 20) : k])
    args = split_args(m, k + 1, match_close(m, k)) if st else []
    if len(args) != 3 or not args[2][0] <= start < args[2][1]:
        return None
    rest = m[args[2][0] : start] + m[close + 1 : args[2][1]]
    calls = [c for c in re.findall(r"([A-Za-z_][\w:]*)\s*(?:<[^<>]*>\s*)?\(", rest) if not re.match(r"fen::Ld|static_cast$", c)]
    if calls or re.search(r">>|&&|\|\||[/%<>=!?:]", re.sub(r"<<|::|static_cast\s*<[^<>]*>", " ", rest)):
        return None
    return (1 << int(st.group(1))) - 1


def masked_bits(m, start, close, env):
    """The bits of the value loaded by the call m[start:close + 1] that its use
    keeps, when it only masks them (`& C`, after `>> K` or `fen::Lsr`, a cast
    to a byte or halfword, a byte or halfword store); None for any other use."""
    stored = stored_bits(m, start, close)
    if stored is not None:
        return stored
    before, after, shift = m[max(0, start - 40) : start], m[close + 1 : close + 120], 0
    cast = re.search(r"static_cast\s*<\s*[us](8|16)\s*>\s*\(\s*$", before)
    if cast and re.match(r"\s*\)", after):
        return (1 << int(cast.group(1))) - 1
    lsr = re.search(r"\bfen::Lsr\s*\(\s*$", before)
    sh = re.match(r"\s*,\s*(\d+)\s*\)" if lsr else r"\s*>>\s*(\d+)", after)
    if sh:
        shift, after = int(sh.group(1)), after[sh.end() :]
        before = before[: lsr.start()] if lsr else before
    if re.match(r"\s*\)", after) and re.search(r"(?:^|[^\w\s)\]])\s*\(\s*$", before):
        after = after[after.index(")") + 1 :]  # (load >> K) & C
    mask_ = re.match(r"\s*&(?!&)\s*(0[xX][0-9A-Fa-f]+|\d+|[A-Za-z_][\w:]*)", after)
    value = evaluate(mask_.group(1), env) if mask_ else None
    return None if value is None or shift > 31 else value << shift


LOAD_BITS = {"Ld8": 8, "LdS8": 8, "Ld16": 16, "LdS16": 16}
OPERAND = r"(0[xX][0-9A-Fa-f]+|\d+|[A-Za-z_][\w:]*)[uUlL]*"
# Tokens that bind less tightly than == on the side of a comparison.
LOOSE = r"(?:^|[(,?:;{}]|&&|\|\||(?<![=!<>])=|(?<!&)&|(?<!\|)\||\^|\breturn)"
LOOSE_BEFORE = LOOSE + r"\s*$"
LOOSE_AFTER = r"(?=\)|&&|\|\||[;,?:]|&|\||\^)"
EQ_AFTER = re.compile(r"\s*(?:==|!=)\s*" + OPERAND + r"\s*" + LOOSE_AFTER)
EQ_BEFORE = re.compile(LOOSE + r"\s*" + OPERAND + r"\s*(?:==|!=)\s*$")
TRUTH_BEFORE = re.compile(r"(?:&&|\|\||\b(?:if|while)\s*\()\s*$")
TRUTH_AFTER = re.compile(r"\s*(?:&&|\|\||\)|\?)")


CAST_TARGET = re.compile(r"(?:\br\[[^\[\]]+\]|\b\w+)\s*=\s*$")
WORD_DECL = re.compile(r"^\s*(?:const\s+)?[su]32\s")


def cast_bits_alike(m, start):
    """Whether the 32-bit cast whose `_cast` is at m[start:] hands its value
    straight to a 32-bit integer (a register, or a variable declared u32 or
    s32, by a plain `=` ending at `;` or `,`): s32 and u32 then give the same
    bits, whatever the operand."""
    if m[start - 6 : start] != "static":
        return False
    paren = m.find("(", start)
    close = match_close(m, paren)
    if close < 0 or m[close + 1 :].lstrip()[:1] not in (";", ","):
        return False
    head = m[max(m.rfind(";", 0, start), m.rfind("{", 0, start), m.rfind("}", 0, start)) + 1 : start - 6]
    target = CAST_TARGET.search(head)
    if not target or head[: target.start()].rstrip().endswith(("=", "!", "<", ">")):
        return False
    return target.group(0).startswith("r[") or bool(WORD_DECL.match(head))


def sign_alike(m, start, name, env):
    """Whether the sign mutant of the kit call m[start:] (a load or right shift
    named name) can never change a result: the use keeps only bits below the
    load's width, tests it only for zero, or compares it for equality with a
    constant below its sign bit; a right shift of a value loaded unsigned."""
    paren = m.find("(", start)
    if m[start + len(name) + 5 : paren].strip():
        return False
    close = match_close(m, paren)
    if name in ("Asr", "Lsr"):
        args = split_args(m, paren + 1, close)
        ld = re.match(r"\s*fen::Ld(?:8|16)\s*\(", m[slice(*args[0])]) if args else None
        return bool(ld) and match_close(m, args[0][0] + ld.end() - 1) == len(m[: args[0][1]].rstrip()) - 1
    bits = LOAD_BITS.get(name)
    if bits is None:
        return False
    kept = masked_bits(m, start, close, env)
    if kept is not None and kept >> bits == 0:
        return True
    before, after = m[max(0, start - 80) : start], m[close + 1 : close + 80]
    if re.search(r"(?<![!=<>])!\s*$", before):  # !x
        return True
    if TRUTH_BEFORE.search(before) and TRUTH_AFTER.match(after):
        return True
    if re.search(r"(?:&&|\|\|)\s*$", before) and re.match(r"\s*[;,:]", after):  # x = a && load;
        return True
    if re.match(r"\s*\?", after) and re.search(r"(?:[(,?:]|&&|\|\||(?<![=!<>])=|\breturn)\s*$", before):
        return True
    eq = EQ_AFTER.match(after) if re.search(LOOSE_BEFORE, before) else None
    eq = eq or (EQ_BEFORE.search(before) if re.match(r"\s*" + LOOSE_AFTER, after) else None)
    value = evaluate(eq.group(1), env) if eq else None
    return value is not None and value < 1 << (bits - 1)


STORE_NEXT = re.compile(r"\s*[,;]\s*fen::St(8|16|32)\s*\(")


def base_offset(m, a, b, env):
    """(base text, offset) of an address argument 'base + constant'; anything
    else is its own base at offset 0."""
    e = " ".join(m[a:b].split())
    mo = re.fullmatch(r"(r\[\w+\]|[A-Za-z_]\w*)\s*\+\s*([^()]+)", e)
    off = evaluate(mo.group(2), env) if mo else None
    return (mo.group(1), off) if off is not None else (e, 0)


def stored_over(m, close, args, width, env):
    """Whether the bytes a store of twice `width` bytes would add past the one
    ending at m[close] (its address args[1]) are stored over by the stores that
    follow it at once, with nothing read in between."""
    at = base_offset(m, *args[1], env)
    if evaluate(at[0], env) is not None:
        return False  # a fixed address may be a device's, which sees the width
    want = set(range(at[1] + width, at[1] + 2 * width))
    k = close + 1
    while want and (st := STORE_NEXT.match(m, k)):
        end = match_close(m, st.end() - 1)
        nargs = split_args(m, st.end(), end)
        if len(nargs) != 3 or "(" in m[slice(*nargs[2])] or "(" in m[slice(*nargs[1])]:
            return False  # a load or call in it could read the bytes first
        base, off = base_offset(m, *nargs[1], env)
        if base != at[0]:
            return False
        want -= set(range(off, off + int(st.group(1)) // 8))
        k = end + 1
    return not want


def kit_values(root=ROOT):
    """The register masks of fen::regs (the runs read from the kit) and the
    register numbers SP, LR and PC."""
    values = {f"kR{n}": 1 << n for n in range(13)}
    values.update(kLr=1 << 14, kPc=1 << 15, SP=13, LR=14, PC=15)
    kit = root / "runtime/kit.h"
    for name, a, b in re.findall(r"\b(kR(\d+)ToR(\d+))\s*=", kit.read_text() if kit.exists() else ""):
        values[name] = sum(1 << n for n in range(int(a), int(b) + 1))
    return values


KIT = kit_values()
RUN = re.compile(r"kR(\d+)ToR(\d+)")


def evaluate(expr, env):
    """The 32-bit value of an integer constant expression over env's names, or
    None when it holds anything else."""
    e = re.sub(r"\b(?:static_cast\s*<[^<>]*>|(?:fen|Tessarin|regs)::)", "", expr)
    parts = []
    for t in re.finditer(r"(0[xX][0-9A-Fa-f]+|\d+)[uUlL]*|[A-Za-z_]\w*|<<|>>|\S", e):
        s = t.group(0)
        if t.group(1):
            parts.append(str(int(t.group(1), 0)))
        elif s[0].isalpha() or s[0] == "_":
            if env.get(s) is None:
                return None
            parts.append(str(env[s]))
        elif s in ("+", "-", "*", "/", "%", "<<", ">>", "|", "&", "^", "~", "(", ")"):
            parts.append("//" if s == "/" else s)
        else:
            return None
    try:
        v = eval(" ".join(parts), {"__builtins__": {}}) if parts else None
    except (ArithmeticError, SyntaxError, ValueError):
        return None
    return v & 0xFFFFFFFF if isinstance(v, int) else None


class Const:
    __slots__ = ("name", "pos", "value", "path", "decl")

    def __init__(self, name, pos, value, path, decl):
        self.name, self.pos, self.value, self.path, self.decl = name, pos, value, path, decl


INT_DECL = re.compile(r"\s*(?:(?:static|inline|constexpr|const)\s+)+(?:(?:unsigned|signed)\s+)?(?:(?:fen|Tessarin|std)::)?"
                      r"(?:[us](?:8|16|32|64)|u?int(?:8|16|32|64)_t|int|unsigned|long|short|size_t)\s+(?!\s*[*&])")


def constants(m, known=None):
    """The integer constants declared at namespace scope, in text order, each
    with its value where the names it is made of are known."""
    env, found = {**KIT, **(known or {})}, []
    for sc in scopes(m):
        d = INT_DECL.match(m, sc[1], sc[2]) if sc[0] == "decl" else None
        if not d or not re.search(r"\bconst(?:expr)?\b", m[sc[1] : d.end()]):
            continue
        for x, y in split_args(m, d.end(), sc[2]):
            dm = re.match(r"\s*([A-Za-z_]\w*)\s*(=|\{)", m[x:y])
            if not dm:
                continue
            e = m[x + dm.end() : y].strip()
            v = evaluate(e[:-1] if dm.group(2) == "{" and e.endswith("}") else e, env)
            env[dm.group(1)] = v
            found.append(Const(dm.group(1), x + dm.start(1), v, sc[3], sc[1]))
    return found


@functools.lru_cache(maxsize=None)
def header_constants(text):
    return constants(mask(text))


def reg_mask_terms(m, text, a, b, env):
    """(text, start, end, kind, registers) of each '|' term of a register mask
    in m[a:b]; None when a term's registers are not known."""
    terms, start, depth = [], a, 0
    for k in range(a, b + 1):
        c = m[k] if k < b else "|"
        depth += (c in "([{") - (c in ")]}")
        if k == b or (c == "|" and depth == 0 and m[k - 1] != "|" and m[k + 1 : k + 2] != "|"):
            t = text[start:k].strip()
            ts = start + len(text[start:k]) - len(text[start:k].lstrip())
            bare = re.sub(r"^(?:fen::)?regs::", "", t)
            shift = re.fullmatch(r"1[uU]?\s*<<\s*(?:fen::)?(\d+|SP|LR|PC)", bare)
            lit = re.fullmatch(r"(0[xX][0-9A-Fa-f]+|\d+)([uU]?)", bare)
            if bare in KIT and not RUN.fullmatch(bare):
                kind, regs = "reg", KIT[bare]
            elif RUN.fullmatch(bare):
                kind, regs = "run", KIT.get(bare)
            elif shift:
                kind, regs = "reg", 1 << (int(shift.group(1)) if shift.group(1).isdigit() else KIT[shift.group(1)])
            elif lit:
                kind, regs = "lit", int(lit.group(1), 0)
            else:
                kind, regs = "named", evaluate(bare, env)
            if regs is None or not t:
                return None
            terms.append((t, ts, ts + len(t), kind, regs & 0xFFFF))
            start = k + 1
    return terms


def push_masks(m, text, a, b, env, kit_style):
    """A register mask with one register fewer (each lone register, the top
    of a run or of a literal) or one more (the one above its highest)."""
    terms = reg_mask_terms(m, text, a, b, env)
    if not terms:
        return []
    def new(i, t):
        return " | ".join([x[0] for x in terms[:i]] + ([t] if t else []) + [x[0] for x in terms[i + 1 :]])
    whole = sum(t[4] for t in terms)
    low = whole & 0x1FFF
    out = []
    for i, (t, _, _, kind, regs) in enumerate(terms):
        if kind == "reg" and len(terms) > 1:
            out.append(new(i, ""))
        elif kind == "run" and RUN.fullmatch(t):
            lo, hi = map(int, RUN.fullmatch(t).groups())
            shorter = f"kR{lo}ToR{hi - 1}" if f"kR{lo}ToR{hi - 1}" in KIT else f"kR{lo}" if hi - 1 == lo else None
            if shorter:
                out.append(new(i, shorter))
        elif kind == "lit" and bin(regs & 0x1FFF).count("1") > 1:
            top = (regs & 0x1FFF).bit_length() - 1
            lm = re.fullmatch(r"(0[xX][0-9A-Fa-f]+|\d+)([uU]?)", t)
            out.append(new(i, fmt_literal(lm.group(1), regs & ~(1 << top)) + lm.group(2)))
    above = low.bit_length() if low else 4
    if above <= 12:  # written as the mask writes its registers
        kit_style = any(x[3] in ("reg", "run") and x[0].startswith("k") for x in terms) or (
            kit_style and not any(x[0].startswith("1") for x in terms))
        reg = f"kR{above}" if kit_style else f"1u << {above}"
        holder = next((i for i, x in enumerate(terms) if low and x[4] & (1 << (above - 1))), None)
        if holder is None:
            out.append(" | ".join([reg] + [x[0] for x in terms]))
        else:
            t, kind = terms[holder][0], terms[holder][3]
            run = RUN.fullmatch(t)
            lm = re.fullmatch(r"(0[xX][0-9A-Fa-f]+|\d+)([uU]?)", t)
            if run and f"kR{run.group(1)}ToR{above}" in KIT:
                out.append(new(holder, f"kR{run.group(1)}ToR{above}"))
            elif kind == "lit" and lm:
                out.append(new(holder, fmt_literal(lm.group(1), terms[holder][4] | 1 << above) + lm.group(2)))
            else:
                out.append(new(holder, t + " | " + reg))
    return list(dict.fromkeys(x for x in out if x != text[a:b].strip()))


SP_ADJUST = re.compile(r"r\[\s*(?:fen::)?SP\s*\]\s*[-+]=\s*")


def frame_sizes(text, e):
    """A local frame's size 4 or 8 bytes off."""
    lm = LITERAL.fullmatch(e)
    if lm:
        v = int(lm.group(1), 0)
        return [fmt_literal(lm.group(1), v + d) + lm.group(2) for d in (4, -4, 8, -8) if v + d > 0]
    e = e if re.fullmatch(r"[\w:]+", e) else f"({e})"
    return [f"{e} + 4", f"{e} - 4", f"{e} + 8", f"{e} - 8"]


# The macros that call: the kit's and the ones a file or layout header defines
# over them (CALL, OV11_HELPER_CALL_NTH ..), with the tail calls and jumps.
CALL_MACRO = re.compile(r"\b(?:[A-Z][A-Z0-9_]*)?CALL[A-Z0-9_]*\s*\(|FEN_(?:TAIL|JUMP)\s*\(")
FLAG_READ = re.compile(r"\bfen::(?:EQ|NE|CS|CC|MI|PL|HI|LS|GE|LT|GT|LE|VS|VC|Flags)\s*\(")
FLAG_WRITE = re.compile(r"fen::(?:Subs|Adds|Adcs|Sbcs|SetNZ|SetFlags?)\s*\(")
# Calls a value may make: loads, the shifter and the pure arithmetic of the kit, casts.
PURE_CALL = re.compile(r"fen::(?:Ld\w*|Lsl|Lsr|Asr|Ror|Rrx|Clz|UMulHi|SMulHi|InArg)$|\w+_cast$")


def reg_no(s):
    return {"fen::SP": 13, "SP": 13, "fen::LR": 14, "LR": 14}.get(s) if not s.isdigit() else int(s)


def value_facts(m, a, b):
    """(registers read, reads memory, reads flags) of an expression; None when
    it does more than compute (a call, a macro, an assignment)."""
    seg = m[a:b]
    for c in re.finditer(r"([A-Za-z_][\w:]*)\s*(?:<[^<>;()]*>\s*)?\(", seg):
        name = c.group(1)
        if name.startswith("FEN_") or (name.startswith("fen::") and not PURE_CALL.match(name) and not FLAG_READ.match(c.group(0))):
            return None
    if re.search(r"(?<![=!<>])=(?!=)|\+\+|--", seg):
        return None
    regs = set()
    for rr in re.finditer(r"\br\[([^\]]*)\]", seg):
        n = reg_no(rr.group(1).strip())
        if n is None:
            return None
        regs.add(n)
    loads = bool(re.search(r"\bfen::Ld|\b(?!fen::)[A-Za-z_]\w*\s*\(\s*r\b", seg))  # a helper given r reads guest memory
    return regs, loads, bool(FLAG_READ.search(seg))


def call_window(m, seq, idx):
    """The parts of the straight-line statements before seq[idx] (a call), in
    order: ('set', register or 'outN', value span, facts) for an argument put
    in place, ('other', written registers, reads, stores, sets flags) for
    what the values may not move across."""
    parts = []
    for s in reversed(seq[:idx]):
        if s.kind == "empty":
            continue
        if s.kind != "expr" or CALL_MACRO.match(m, s.start):
            break
        end = s.end - 1 if m[s.end - 1] == ";" else s.end
        mine = []
        for a, b in split_args(m, s.start, end):
            a = next_ns(m, a)
            asg = re.match(r"r\[\s*(\d+|fen::SP|fen::LR)\s*\]\s*((?:[-+*/%&|^]|<<|>>)?=)(?!=)\s*", m[a:b])
            out = re.match(r"fen::OutArg\s*\(\s*r\s*,\s*(\d+)\s*,\s*", m[a:b])
            if asg:
                reg, facts = reg_no(asg.group(1)), value_facts(m, a + asg.end(), b)
                if facts is None:
                    return parts
                if asg.group(2) == "=":
                    mine.append(("set", reg, (a + asg.end(), b), facts))
                else:
                    mine.append(("other", {reg}, facts[0] | {reg}, False, False))
            elif out:
                close = match_close(m, m.index("(", a))
                facts = value_facts(m, a + out.end(), close)
                if facts is None:
                    return parts
                mine.append(("set", "out" + out.group(1), (a + out.end(), close), facts))
            elif re.match(r"FEN_CYCLES\s*\(", m[a:b]):
                continue
            else:  # a store or a compare: what it reads
                store, compare = re.match(r"fen::St(?:8|16|32)\s*\(", m[a:b]), FLAG_WRITE.match(m, a)
                facts = value_facts(m, m.index("(", a) + 1, match_close(m, m.index("(", a))) if store or compare else None
                if facts is None:
                    return parts
                mine.append(("other", set(), facts[0], bool(store), bool(compare)))
        parts[:0] = mine
    return parts


def swaps(m, text, seq, idx):
    """(start, end, [(start, end, rewrite)]) exchanging the values of two of
    the arguments a call is given in the straight-line code before it: each
    pair whose values stay what they were when put in the other's place."""
    parts = call_window(m, seq, idx)
    last = {}
    for i, p in enumerate(parts):
        if p[0] == "set":
            last[p[1]] = i
        else:
            for reg in p[1]:
                last.pop(reg, None)
    slots = sorted(i for slot, i in last.items() if slot in (0, 1, 2, 3) or isinstance(slot, str))
    pairs = []
    for x, i in enumerate(slots):
        for j in slots[x + 1 :]:
            (_, si, (xa, xb), (xr, xl, xf)), (_, sj, (ya, yb), (yr, yl, yf)) = parts[i], parts[j]
            xb, yb = xa + len(text[xa:xb].rstrip()), ya + len(text[ya:yb].rstrip())
            if norm(text[xa:xb]) == norm(text[ya:yb]):
                continue
            between = parts[i + 1 : j]
            later = [p for k, p in enumerate(parts) if k > i and k != j]
            if si in {r for p in later for r in (p[2] if p[0] == "other" else p[3][0])}:
                continue  # a value worked out from the argument would change with it
            if sj in {r for p in parts[j + 1 :] for r in (p[2] if p[0] == "other" else p[3][0])}:
                continue
            wrote = {r for p in between for r in (p[1] if p[0] == "other" else {p[1]})}
            read = {r for p in between for r in (p[2] if p[0] == "other" else p[3][0])}
            stores = any(p[3] if p[0] == "other" else isinstance(p[1], str) for p in between)
            flags = any(p[0] == "other" and p[4] for p in between)
            loads = xl or yl
            if (si in xr | yr or (xr | yr) & wrote or si in read or (loads and stores) or ((xf or yf) and flags)
                    or (loads and (isinstance(si, str) or isinstance(sj, str)))):
                continue
            pairs.append((xa, xb, ya, yb))
    if not pairs:
        return None
    a, b = min(p[0] for p in pairs), max(p[3] for p in pairs)
    return a, b, [(xa, yb, text[ya:yb] + text[xb:ya] + text[xa:xb]) for xa, xb, ya, yb in pairs]


LEAVE = r"FEN_RETURN\w*|FEN_POP_RETURN|FEN_TAIL|FEN_JUMP"


def leaving_macros(text):
    """The kit's macros that leave and the file's own whose body ends in one
    (or in a return)."""
    names = [LEAVE]
    for name, (_, body, _) in defines(text).items():
        body = re.sub(r"^\s*do\s*\{|\}\s*while\s*\(\s*(?:0|false)\s*\)\s*$", "", body).strip().rstrip(";")
        if re.match(r"(?:%s)\s*\(|return\b" % LEAVE, body.split(";")[-1].strip()):
            names.append(re.escape(name))
    return re.compile(r"(?:%s)\s*\(" % "|".join(names))


def early_leaves(m, seq, leaves, returns_value):
    """(start, end) of each leaving statement that ends a branch of an if and
    can go without the function falling off its end (which would not build):
    control then runs on past the if."""
    def ends(s, gone=None):
        return s is not gone and (bool(leaves.match(m, s.start)) or bool(re.match(r"FEN_BAD_JUMP\s*\(", m[s.start : s.end])))
    if returns_value and falls_seq(seq, ends):
        return []  # the model does not see how this function ends: leave it alone
    last_ones = set(map(id, tails(seq, [])))
    found = []
    for s, _, _ in walk(seq):
        if s.kind != "if" or id(s) in last_ones:
            continue
        for branch in (s.then, s.other):
            real = [x for x in branch.children if x.kind != "empty"] if branch is not None and branch.kind == "block" else [branch]
            leave = real[-1] if real and real[-1] is not None else None
            if leave is None or not (leave.kind == "return" or (leave.kind == "expr" and ends(leave))):
                continue
            if leave.kind == "return" and re.search(r"[\w>]\s*\(", m[leave.start + 6 : leave.end]):
                continue  # a return that calls: dropping it drops the call too
            kind, leave.kind = leave.kind, "expr"
            ok = not returns_value or not falls_seq(seq, lambda x: ends(x, leave))
            leave.kind = kind
            if ok:
                found.append((leave.start, leave.end - (m[leave.end - 1] == ";")))
    return found


# Where a constant counts as a size, count or bound: an operand of a
# comparison, a value an argument register or OutArg gets before a call, an
# argument of a helper; Subs and Adds compare.
TOKEN = re.compile(r"(?:0[xX][0-9A-Fa-f]+|\d+)[uUlL]*|[A-Za-z_]\w*(?:\s*::\s*[A-Za-z_]\w*)*|<<=|>>=|<<|>>|<=|>=|==|!="
                   r"|&&|\|\||->|::|[-+*/%&|^]=|\+\+|--|\S")
CMPS = {"<", "<=", ">", ">=", "==", "!="}
STOPS = CMPS | {",", ";", "{", "}", "?", ":", "&&", "||", "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=",
                "return", "case"}
COMPARES = {"fen::Subs", "fen::Adds", "fen::Sbcs", "fen::Adcs"}
NOT_CALLEES = {"if", "for", "while", "switch", "return", "sizeof", "alignof", "decltype", "u8", "u16", "u32", "u64", "s8",
               "s16", "s32", "s64", "int", "unsigned"}


def tokens(m, a, b, templ):
    """(text, start) of m[a:b]'s tokens; a template's brackets join the name before them."""
    out = []
    for t in TOKEN.finditer(m, a, b):
        if out and any(x <= t.start() < y for x, y in templ):
            out[-1] = (m[out[-1][1] : t.end()], out[-1][1])
        else:
            out.append((t.group(0), t.start()))
    return out


def operand_uses(m, a, b, templ, stmts):
    """(token start, token, context) of each name or literal that is a whole
    operand of its own: 'cmp' (a comparison, 'bound' in a for head), 'arg'
    (an argument's value)."""
    toks = tokens(m, a, b, templ)
    words = [t for t, _ in toks]
    parent, stack = [None] * len(toks), []
    for i, w in enumerate(words):
        parent[i] = stack[-1] if stack else None
        if w in ("(", "[", "{"):
            stack.append(i)
        elif w in (")", "]", "}") and stack:
            stack.pop()
    found = []
    for i, (w, pos) in enumerate(toks):
        if (not re.match(r"[A-Za-z_0-9]", w) or "<" in w or words[i + 1 : i + 2] in (["("], ["["])
                or words[i - 1 : i] in (["."], ["->"])):
            continue
        lo, hi, depth = i - 1, i + 1, 0
        while lo >= 0 and (depth or words[lo] not in STOPS) and not (depth == 0 and words[lo] in ("(", "[")):
            depth += (words[lo] in (")", "]")) - (words[lo] in ("(", "["))
            lo -= 1
        depth = 0
        while hi < len(toks) and (depth or words[hi] not in STOPS) and not (depth == 0 and words[hi] in (")", "]")):
            depth += (words[hi] in ("(", "[")) - (words[hi] in (")", "]"))
            hi += 1
        operand = words[lo + 1 : hi]
        calls = (re.match(r"[A-Za-z_]", x) and operand[k + 1 : k + 2] == ["("] and not x.endswith(">") for k, x in enumerate(operand))
        if any(calls) or any(x in ("[", ".", "->", "{", "}") for x in operand):
            continue  # not a constant expression
        left, right = (words[lo] if lo >= 0 else None), (words[hi] if hi < len(toks) else None)
        p = parent[i]
        if left in CMPS or right in CMPS:
            head = p is not None and words[p - 1 : p] == ["for"]
            semis = sum(1 for k in range(p + 1, i) if words[k] == ";" and parent[k] == p) if head else 0
            found.append((pos, w, "bound" if semis == 1 else "cmp"))
        elif left in ("(", ",") and right in (")", ",") and p is not None and p > 0 and words[p] == "(":
            callee = words[p - 1]
            index = sum(1 for k in range(p + 1, i) if words[k] == "," and parent[k] == p)
            if callee in COMPARES and index == 2:
                found.append((pos, w, "cmp"))
            elif callee == "fen::OutArg" and index == 2:
                found.append((pos, w, "arg"))
            elif (re.match(r"[A-Za-z_]", callee) and callee not in NOT_CALLEES and not callee.startswith(("fen::", "FEN_"))
                  and not re.fullmatch(r"[A-Z0-9_]+", callee) and "_cast<" not in callee):
                found.append((pos, w, "arg"))
        elif left == "=" and right in (";", ",") and lo >= 4 and words[lo - 4 : lo - 2] == ["r", "["] and words[lo - 1] == "]" \
                and words[lo - 2] in ("0", "1", "2", "3"):
            n = next((k for k, (x, y) in enumerate(stmts) if x <= pos < y), None)
            if n is not None and feeds_call(m, stmts, n, words[lo - 2], CALL_MACRO):
                found.append((pos, w, "arg"))
    return found


def nearest(lst, k, before=None):
    """The names of lst nearest to lst[k] in it, in its namespace and with
    another value that is no address (the one before and the one after when
    they are as near), of its own declaration where it has one there;
    before: only those declared before that offset."""
    e = lst[k]
    near = [(c.decl != e.decl, abs(j - k), j) for j, c in enumerate(lst) if c.value is not None and c.value != e.value
            and c.value < ADDRESS and c.path == e.path and (before is None or c.pos < before)]
    d = min(near)[:2] if near else None
    return list(dict.fromkeys(lst[j].name for *dd, j in sorted(near) if tuple(dd) == d))


def visible(c, path, usings):
    """Whether constant c can be named bare in code of namespace path."""
    cp, kp = tuple(x for x in c.path if x), tuple(x for x in path if x)
    return kp[: len(cp)] == cp or "::".join(cp) in usings


SIZE_NAME = re.compile(r"(?:Size|Bytes|Count|Len|Length|Words|Max|Entries|Capacity|Limit|Frame|Slots|Rows|Lines)(?=[A-Z0-9_]|$)")


def neighbours(uses, path, consts, headers, usings):
    """(start, end, [names]) of each size, count or bound with a neighbour: a
    constant of the file (declared before the use) or of its header, the
    nearest one beside it there with another value; a literal argument or loop
    bound that is the value of one named size or count, that one's neighbour."""
    found = []
    for pos, w, ctx in uses:
        lit = re.fullmatch(r"(0[xX][0-9A-Fa-f]+|\d+)[uUlL]*", w)
        if lit:
            v = int(lit.group(1), 0)
            if ctx == "cmp" or not 2 <= v < ADDRESS:
                continue
            named = [(lst, k, before) for lst, before in [(consts, pos)] + [(h, None) for h in headers] for k, c in enumerate(lst)
                     if c.value == v and SIZE_NAME.search(c.name) and (before is None or c.pos < before) and visible(c, path, usings)]
            if v < 4 or len(named) != 1:
                continue  # a small number, or the value of several: no telling which size it is
            names = nearest(*named[0])
        else:
            bare = w.split("::")[-1].strip()
            k = max((i for i, c in enumerate(consts) if c.name == bare and c.pos < pos), default=None)
            lst, before = (consts, pos) if k is not None else (None, None)
            for h in headers if k is None else ():
                k = next((i for i, c in enumerate(h) if c.name == bare), None)
                if k is not None:
                    lst = h
                    break
            if k is None or lst[k].value is None or lst[k].value >= ADDRESS:
                continue
            names = [w[: len(w) - len(bare)] + n for n in nearest(lst, k, before)]
        if names:
            found.append((pos, pos + len(w), names))
    return found


def unit_headers(text, unit_dir, root=ROOT):
    """The texts of the headers of the file's own library or overlay that it
    includes (its layout header)."""
    found = []
    for inc in re.findall(r'^\s*#\s*include\s+"([^"]+\.h)"', text, re.M):
        p = root / inc
        if p.is_file() and Path(unit_dir) in p.parents:
            found.append(p.read_text(errors="replace"))
    return found


def sites(text, ops=OPS, headers=()):
    """Every mutation site of a routine file: (op, start, end, routine,
    [replacements]) in text order, a replacement either text for the whole
    site or (start, end, text) of a part of it; headers: the texts of its library's or
    overlay's headers it includes, whose constants are neighbours too."""
    m = mask(text)
    found = []
    if {"push", "neighbour", "width", "sign"} & set(ops):
        hconsts = [header_constants(h) for h in headers]
        known = {c.name: c.value for h in hconsts for c in h if c.value is not None}
        consts = constants(m, known)
        env = {**KIT, **known, **{c.name: c.value for c in consts if c.value is not None}}
        usings = set(re.findall(r"\busing\s+namespace\s+([\w:]+)\s*;", m))
        kit_style = bool(re.search(r"\bkR\d+\b|\bkLr\b", m + "".join(headers)))
        paths = {sc[1]: sc[4] for sc in scopes(m) if sc[0] == "code"}
    leaves = leaving_macros(text) if "early" in ops else None
    nth_sites = nth_params(m)
    # Macros, the file's or its headers', with a call-site index in any place.
    for name, pos in nth_macro_params(text + "".join(headers)).items():
        nth_sites.setdefault(name, pos)
    for rs, re_, name, kind in regions(m):
        excl = []
        for g in NOT_GUEST.finditer(m, rs, re_):
            close = match_close(m, g.end() - 1)
            a = g.end()
            if g.group(1).endswith("_NTH") or g.group(1) == "FEN_CALL_WITH_LR":
                a = m.rfind(",", g.end(), close) + 1 or close
            excl.append((a, close))
        for helper, pos in nth_sites.items():
            for c in re.finditer(r"(?<![\w:.])%s\s*\(" % re.escape(helper), m[rs:re_]):
                o = rs + c.end() - 1
                args = split_args(m, o + 1, match_close(m, o))
                excl.extend(args[k] for k in pos if k < len(args))
        for c in NTH_OFFSET.finditer(m, rs, re_):
            lit = LITERAL.match(m, c.end())
            if lit:
                excl.append((c.start(), lit.end()))
        templ = []
        for t in TEMPLATE.finditer(m, rs, re_):
            if re.search(r"\w\s*$", m[max(rs, t.start() - 40) : t.start()]):
                templ.append((t.start(), t.end()))
        def out(a, spans=excl):
            return any(x <= a < y for x, y in spans)
        def add(op, a, b, repls):
            if op in ops and not out(a) and repls:
                found.append((op, a, b, name, repls))

        for lit in LITERAL.finditer(m, rs, re_):
            a, b = lit.span(1)
            if out(a, templ) or (re.search(r"\br\[\s*$", m[max(rs, a - 8) : a]) and m[b : b + 1] == "]"):
                continue
            v = int(lit.group(1), 0)
            deltas = (4, -4) if v >= 0x01000000 else (1, -1, 2, -2, 4, -4)  # an address: the next word
            add("const", a, b, [fmt_literal(lit.group(1), v + d) for d in deltas if v + d >= 0])
        if kind == "data":
            continue
        for c in CMP.finditer(m, rs, re_):
            if not any(x == c.start() or y - 1 == c.start() for x, y in templ):
                add("cmp", c.start(), c.end(), [CMP_FLIP[c.group(1)]])
        for c in COND.finditer(m, rs, re_):
            add("cond", *c.span(1), COND_FLIP[c.group(1)])
        for c in SIGN.finditer(m, rs, re_) if "sign" in ops else ():
            g = 1 if c.group(1) else 2 if c.group(2) else 3
            t = c.group(g)
            if g == 3 and sign_alike(m, c.start(), t, env):
                continue  # no value the test could plant would tell the two apart
            if g == 1 and t in ("s32", "u32") and cast_bits_alike(m, c.start()):
                continue  # the same 32 bits land either way
            add("sign", *c.span(g), [SIGN_FLIP[t]] if g == 3 else [("u" if t[0] == "s" else "s") + t[1:]])
        for c in LOGIC.finditer(m, rs, re_):
            add("logic", *c.span(1), ["||" if c.group(1) == "&&" else "&&"])
        for c in MINMAX.finditer(m, rs, re_):
            other = {"min": "max", "max": "min", "Min": "Max", "Max": "Min"}[c.group(1)]
            if m[c.start() - 5 : c.start()] == "std::" or re.search(r"\b%s\s*[(<]" % other, m):
                add("minmax", *c.span(1), [other])
        for c in REG.finditer(m, rs, re_):
            v = int(c.group(1))
            if v <= 12:
                add("reg", *c.span(1), [str(x) for x in (v + 1, v - 1) if 0 <= x <= 12])
        for c in re.finditer(r"\bFEN_CYCLES\s*\(\s*(\d+)\s*\)", m[rs:re_]):
            v = int(c.group(1))
            if "cycles" in ops:
                found.append(("cycles", rs + c.start(1), rs + c.end(1), name, [str(v + 1)] + ([str(v - 1)] if v else [])))
        stmts = statements(m, rs, re_)
        for n, (a, b) in enumerate(stmts):
            st = m[a:b]
            if DROPPABLE.match(st) and not LEAVES.match(st) and not needless_jump(m, st, b):
                add("drop", a, b, ["(void)0"])
            ra = re.match(r"r\[([0-3])\]\s*=(?!=)\s*", st)
            oa = re.match(r"fen::OutArg\s*\(\s*r\s*,\s*[^,()]+,\s*", st)
            if ra and feeds_call(m, stmts, n, ra.group(1)):
                va = a + ra.end()
                vb = split_args(m, va, b)[0][1]  # 'r[0] = x, r[1] = y': the first value only
            elif oa:
                va, vb = a + oa.end(), match_close(m, a + st.index("("))
            else:
                continue
            value = text[va:vb].strip()
            vb = va + len(text[va:vb].rstrip())
            lm = LITERAL.fullmatch(value)
            add("arg", va, vb, [fmt_literal(lm.group(1), int(lm.group(1), 0) ^ 1) + lm.group(2)] if lm else ["(%s) ^ 1" % value])
        for c in WIDTH.finditer(m, rs, re_) if "width" in ops else ():
            close = match_close(m, c.end() - 1)
            if c.group(1, 2) == ("Ld", "32"):
                args = split_args(m, c.end(), close)
                if args and POOL_WORD.fullmatch(m[slice(*args[-1])]):
                    continue  # a pool word is a word
            kept = masked_bits(m, c.start(), close, env) if c.group(1) != "St" else None
            widths = [w for w in WIDTH_NEXT.get(c.group(1, 2), [])  # not where only bits both widths load alike count
                      if kept is None or kept >> min(int(w), int(c.group(2))) != 0]
            if c.group(1) == "St" and c.group(2) != "32" and (args := split_args(m, c.end(), close)) and len(args) == 3:
                w = int(c.group(2)) // 8  # not a wider store whose extra bytes the next stores write
                widths = [x for x in widths if int(x) < 8 * w or not stored_over(m, close, args, w, env)]
            add("width", c.start(1), c.end(2), [c.group(1) + w for w in widths])
        if "push" in ops:
            for c in re.finditer(r"\bfen::Push\s*\(\s*r\s*,\s*", m[rs:re_]):
                a = rs + c.end()
                b = match_close(m, m.index("(", rs + c.start()))
                b = a + len(text[a:b].rstrip())
                add("push", a, b, push_masks(m, text, a, b, env, kit_style))
            for a, b in stmts:
                sp = SP_ADJUST.match(m, a, b)
                if sp and len(split_args(m, a, b)) == 1:
                    eb = sp.end() + len(text[sp.end() : b].rstrip())
                    add("push", sp.end(), eb, frame_sizes(text, text[sp.end() : eb]))
        body = parse_seq(m, rs, re_) if {"swap", "early"} & set(ops) else []
        for s, seq, n in walk(body) if "swap" in ops else ():
            sw = swaps(m, text, seq, n) if s.kind == "expr" and CALL_MACRO.match(m, s.start) else None
            if sw:
                add("swap", *sw)
        if "early" in ops:
            head = re.split(r"[;{}]", m[max(0, rs - 400) : rs - 1])[-1]
            void = re.search(r"\bvoid\s+[\w:~]+\s*\([^;{}]*\)[\w\s]*$", head)
            for a, b in early_leaves(m, body, leaves, not void):
                add("early", a, b, ["(void)0"])
        if "neighbour" in ops:
            for a, b, names in neighbours(operand_uses(m, rs, re_, templ, stmts), paths.get(rs, ()), consts, hconsts, usings):
                add("neighbour", a, b, names)
    found.sort(key=lambda s: (s[1], OPS.index(s[0]) if s[0] in OPS else 99))
    return found


def make_mutant(text, rel, unit, site, repl):
    op, a, b, name, _ = site
    if isinstance(repl, tuple):  # a change of its own part of the site
        a, b, repl = repl
    ls = text.rfind("\n", 0, a) + 1
    le = text.find("\n", b)
    le = len(text) if le < 0 else le
    return Mutant(unit=unit, file=rel, line=text.count("\n", 0, a) + 1, start=a, end=b, routine=name, op=op,
                  orig=text[a:b], repl=repl, before=norm(text[ls:le]), after=norm(text[ls:a] + repl + text[b:le]))


def apply(text, mu):
    """The mutated text, after checking that the tree still holds what was sampled."""
    if text[mu.start : mu.end] != mu.orig:
        sys.exit(f"mutant {mu.id}: {mu.file} no longer has {mu.orig!r} at line {mu.line}: sample again")
    return text[: mu.start] + mu.repl + text[mu.end :]


# ---------------------------------------------------------------- units and sampling


def units(root=ROOT):
    """{name: directory} of game/main/<library> and game/overlays/ovNN."""
    found = {}
    for parent in (root / "game/main", root / "game/overlays"):
        for d in sorted(parent.iterdir()) if parent.is_dir() else []:
            if d.is_dir() and d.name not in SKIP_DIRS:
                found[d.name] = d
    return found


def routine_files(d):
    return sorted(p for p in d.rglob("*.cpp") if not SKIP_DIRS & set(p.relative_to(d).parts[:-1]))


def test_filter(d):
    """The GoogleTest filter of the suites defined in a unit's tests."""
    pats = set()
    for p in sorted(d.rglob("*.cpp")):
        if "tests" not in p.relative_to(d).parts[:-1]:
            continue
        # Not masked: a test file's own macros may define its tests.
        m = p.read_text(errors="replace")
        for kind, suite in re.findall(r"\b(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\s*\(\s*(\w+)\s*,", m):
            pats.add({"TEST": "%s.*", "TEST_F": "%s.*", "TEST_P": "*/%s.*", "TYPED_TEST": "%s/*",
                      "TYPED_TEST_P": "*/%s/*"}[kind] % suite)
    return ":".join(sorted(pats))


@functools.lru_cache(maxsize=None)
def near_filter(unit_dir, file):
    """The filter of the suites in the folder the file sits in below its unit
    (a subsystem or module folder); empty for a file at the unit's top."""
    parts = (ROOT / file).relative_to(unit_dir).parts
    return test_filter(unit_dir / parts[0]) if len(parts) > 1 else ""


def sample(seed, count, names, ops, root=ROOT):
    """The mutants of a run, ids in run order: each unit gets a share of count
    in proportion to its routine-file lines (at least one); within a unit the
    operators take turns, each drawing one of its sites at random."""
    all_units = units(root)
    for n in names:
        if n not in all_units:
            sys.exit(f"no unit {n}: one of {' '.join(all_units)}")
    chosen = {n: all_units[n] for n in (names or all_units)}
    files = {u: [(p, p.read_text()) for p in routine_files(d)] for u, d in chosen.items()}
    lines = {u: sum(t.count("\n") for _, t in fs) for u, fs in files.items()}
    total = sum(lines.values()) or 1
    quota = {u: count * lines[u] / total for u in chosen}
    share = {u: max(1, int(q)) for u, q in quota.items()}
    for u in sorted(chosen, key=lambda u: (-(quota[u] - int(quota[u])), u)):
        if sum(share.values()) >= count:
            break
        share[u] += 1
    picked = []
    for u in sorted(chosen):
        by_op = {}
        for p, text in files[u]:
            rel = p.relative_to(root).as_posix()
            for s in sites(text, ops, unit_headers(text, chosen[u], root)):
                by_op.setdefault(s[0], []).append((rel, text, s))
        rng, rounds = random.Random(f"{seed}:{u}"), []
        for _ in range(share[u]):
            if not rounds:  # a round draws once from each operator with sites left, in a shuffled order
                rounds = sorted(op for op, l in by_op.items() if l)
                rng.shuffle(rounds)
            if not rounds:
                break
            op = rounds.pop()
            rel, text, s = by_op[op].pop(rng.randrange(len(by_op[op])))
            picked.append(make_mutant(text, rel, u, s, rng.choice(s[4])))
    random.Random(f"{seed}:order").shuffle(picked)
    for i, mu in enumerate(picked, 1):
        mu.id = i
    return picked


# ---------------------------------------------------------------- workers


# A mutant can make a test allocate or print without end; past these the
# command is stopped as killed rather than let it take the machine down.
MEMORY_CAP = 4 << 30
OUTPUT_CAP = 64 << 20
KEEP_OUTPUT = 1 << 20


def resident_bytes(pid):
    try:
        return int(Path(f"/proc/{pid}/statm").read_text().split()[1]) * os.sysconf("SC_PAGE_SIZE")
    except (OSError, ValueError, IndexError):
        return 0


def read_capped(f):
    """The command's output, its first and last KEEP_OUTPUT bytes when longer."""
    size = f.seek(0, os.SEEK_END)
    f.seek(0)
    if size <= 2 * KEEP_OUTPUT:
        return f.read().decode(errors="replace")
    head = f.read(KEEP_OUTPUT)
    f.seek(size - KEEP_OUTPUT)
    tail = f.read()
    return (head + f"\n[... {size - 2 * KEEP_OUTPUT} bytes left out ...]\n".encode() + tail).decode(errors="replace")


def run(cmd, cwd=None, timeout=None, log=None):
    """(exit code or 'timeout', output, seconds) of a command in its own process group."""
    t0 = time.monotonic()
    with tempfile.TemporaryFile() as f:
        p = subprocess.Popen(cmd, cwd=cwd, stdout=f, stderr=subprocess.STDOUT, start_new_session=True)
        stopped = None
        while True:
            try:
                rc = p.wait(timeout=0.2)
                break
            except subprocess.TimeoutExpired:
                pass
            if timeout is not None and time.monotonic() - t0 > timeout:
                stopped = "timeout"
            elif resident_bytes(p.pid) > MEMORY_CAP:
                stopped = f"stopped past {MEMORY_CAP >> 20} MiB resident"
            elif os.fstat(f.fileno()).st_size > OUTPUT_CAP:
                stopped = f"stopped past {OUTPUT_CAP >> 20} MiB of output"
            if stopped:
                try:
                    os.killpg(p.pid, 9)
                except ProcessLookupError:
                    pass
                p.wait()
                break
        outp = read_capped(f)
    if stopped == "timeout":
        rc = "timeout"
    elif stopped:
        rc = -9
        outp += f"\n{stopped}\n"
    if log:
        Path(log).write_text(outp)
    return rc, outp, time.monotonic() - t0


def ninja_steps(outp):
    return [l.split("] ", 1)[1] for l in outp.splitlines() if re.match(r"\[\d+/\d+\] ", l)]


class Worker:
    def __init__(self, index):
        self.dir = WORK / f"w{index}"
        self.build = self.dir / "build"
        self.saved = WORK / f"w{index}-objects"
        self.journal = WORK / f"w{index}-pending.json"

    def lock(self):
        """Takes the worker for this process; False while another run has it."""
        WORK.mkdir(exist_ok=True)
        self.lock_file = open(WORK / f"{self.dir.name}.lock", "w")
        try:
            fcntl.flock(self.lock_file, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return True
        except OSError:
            return False

    def prepare(self, sha, jobs):
        """The worker's tree at sha, configured and its test executable built."""
        shutil.rmtree(self.saved, ignore_errors=True)
        git = ["git", "-C", str(ROOT)]
        if not (self.dir / ".git").exists():
            subprocess.run(git + ["worktree", "prune"], check=True)
            subprocess.run(git + ["worktree", "add", "--detach", "--quiet", str(self.dir), sha], check=True)
        subprocess.run(["git", "-C", str(self.dir), "checkout", "--quiet", "--force", "--detach", sha], check=True)
        if self.journal.exists():  # a run stopped inside a mutant: take the file from git, build its object anew
            rel = json.loads(self.journal.read_text())["file"]
            blob = subprocess.run(["git", "-C", str(self.dir), "show", f"{sha}:{rel}"], capture_output=True, check=True).stdout
            (self.dir / rel).write_bytes(blob)
            self.obj(rel).unlink(missing_ok=True)
            self.journal.unlink()
        cache = self.build / "CMakeCache.txt"
        if not (self.build / "build.ninja").exists() or WORKER_OPTION not in cache.read_text(errors="replace"):
            rc, outp, _ = run(["cmake", "--preset", "default", "-DFEN_BUILD_TESTS=ON", "-DFEN_BUILD_BENCHMARKS=OFF",
                               "-D" + WORKER_OPTION], cwd=self.dir)
            if rc:
                raise RuntimeError(f"configuring {self.dir} failed:\n{outp[-3000:]}")
        rc, outp, _ = run(["ninja", "-C", str(self.build), f"-j{jobs}", TEST_BINARY])
        if rc:
            raise RuntimeError(f"building {self.dir} failed:\n{outp[-3000:]}")
        self.saved.mkdir(parents=True)

    def obj(self, rel):
        return self.build / "game/CMakeFiles/fen_game.dir" / (Path(rel).relative_to("game").as_posix() + ".o")

    def tests(self, filt, timeout):
        # One failure decides a mutant: the rest of the run would only cost time.
        cmd = [str(self.build / "game" / TEST_BINARY), "--gtest_color=no", "--gtest_fail_fast"]
        cmd += [f"--gtest_filter={filt}"] if filt else []
        return run(cmd, cwd=self.build / "game", timeout=timeout, log=WORK / f"{self.dir.name}-test.log")

    def staged_tests(self, filt, near, timeout):
        """The unit's tests, those of the mutated file's own folder first: most
        mutants die there, and the whole unit runs only for the others."""
        if not filt or not near or near == filt:
            return self.tests(filt, timeout)
        rc, outp, secs = self.tests(near, timeout)
        if rc != 0:
            return rc, outp, secs
        rc, outp, more = self.tests(f"{filt}-{near}", timeout)
        return rc, outp, secs + more

    def mutant(self, mu, filt, timeout, near=""):
        """Applies, builds, tests and restores one mutant; its outcome."""
        src, obj = self.dir / mu.file, self.obj(mu.file)
        text, st = src.read_text(), src.stat()
        saved = self.saved / (mu.file.replace("/", "__") + ".o")
        if not saved.exists():
            shutil.copy2(obj, saved)
        res = {"outcome": None, "detail": "", "build": 0.0, "test": 0.0, "extra": []}
        self.journal.write_text(json.dumps({"file": mu.file}))
        try:
            src.write_text(apply(text, mu))
            later = max(time.time_ns(), obj.stat().st_mtime_ns + 1_000_000_000)
            os.utime(src, ns=(later, later))
            rel_obj = obj.relative_to(self.build).as_posix()
            # One object, the registry manifest (which reads every routine file
            # and stays the same), the library's archive and the test link.
            rc, outp, res["build"] = run(["ninja", "-C", str(self.build), TEST_BINARY])
            expected = ("Building CXX object " + rel_obj, "Re-checking globbed", "Generating registry_manifest",
                        "Linking CXX static library game/libfen_game.a", "Linking CXX executable game/" + TEST_BINARY)
            res["extra"] = [s for s in ninja_steps(outp) if not s.startswith(expected)]
            if rc:
                failed = "FAILED: " + rel_obj in outp
                res["outcome"] = "uncompiled" if failed else "error"
                res["detail"] = next((l for l in outp.splitlines() if "error:" in l), outp[-200:]).strip()[:200]
                return res
            rc, outp, res["test"] = self.staged_tests(filt, near, timeout)
            failed = re.findall(r"^\[  FAILED  \] (\S+?)(?:,| \(|$)", outp, re.M)
            res["outcome"] = "survived" if rc == 0 else "timeout" if rc == "timeout" else "killed"
            res["detail"] = failed[0] if failed else "" if rc in (0, "timeout") else f"exit {rc}"
            return res
        finally:
            # The unmutated object with its own time, which the build log's
            # entries are newer than, so ninja takes it as current; the source
            # with its own time; no archive, so the next build archives and
            # links again rather than keep the mutant's.
            shutil.copy2(saved, obj)
            src.write_text(text)
            os.utime(src, ns=(st.st_atime_ns, st.st_mtime_ns))
            (self.build / "game/libfen_game.a").unlink(missing_ok=True)
            self.journal.unlink()

    def finish(self):
        """Relinks the unmutated executable; anything but the archive and the
        link would mean a restored object did not look current to ninja."""
        rc, outp, _ = run(["ninja", "-C", str(self.build), TEST_BINARY])
        extra = [s for s in ninja_steps(outp) if not s.startswith(("Linking", "Re-checking"))]
        if rc or extra:
            print(f"{self.dir.name}: the unmutated rebuild did more than the link: {extra or outp[-500:]}", file=sys.stderr)


def head_sha():
    dirty = subprocess.run(["git", "-C", str(ROOT), "status", "--porcelain", "--", "game"], capture_output=True, text=True).stdout
    if dirty.strip():
        sys.exit("game/ has uncommitted changes: the workers build HEAD, so commit or stash them first")
    return subprocess.run(["git", "-C", str(ROOT), "rev-parse", "HEAD"], capture_output=True, text=True, check=True).stdout.strip()


def on_each(workers, fn):
    """fn(worker) in a thread a worker; the first error stops the run."""
    failed = []

    def call(w):
        try:
            fn(w)
        except Exception as e:
            failed.append(str(e))
    ts = [threading.Thread(target=call, args=(w,)) for w in workers]
    for t in ts:
        t.start()
    for t in ts:
        t.join()
    if failed:
        sys.exit(failed[0])


def baselines(workers, sha, filters, all_tests):
    """{unit: seconds} of the unmutated tests, cached per commit; a unit whose
    tests fail unmutated stops the run."""
    cache_file = WORK / "baselines.json"
    cache = json.loads(cache_file.read_text()) if cache_file.exists() else {}
    known = cache.setdefault(sha, {})
    todo = [u for u in sorted(filters) if ("ALL" if all_tests else u) not in known]
    lock = threading.Lock()

    def work(w):
        while True:
            with lock:
                if not todo:
                    return
                u = todo.pop(0)
            rc, outp, secs = w.tests("" if all_tests else filters[u], 3600)
            if rc != 0:
                raise RuntimeError(f"the tests of {u} fail unmutated (exit {rc}):\n{outp[-2000:]}")
            with lock:
                known["ALL" if all_tests else u] = round(secs, 2)
    on_each(workers, work)
    cache_file.write_text(json.dumps({sha: known}, indent=1))
    return {u: known["ALL" if all_tests else u] for u in filters}


# ---------------------------------------------------------------- commands


def load_results(paths):
    rows = []
    for p in paths:
        for l in Path(p).read_text().splitlines():
            if l.strip():
                r = json.loads(l)
                if "id" in r:
                    rows.append(r)
    return rows


def summary(rows, out=sys.stdout):
    for key in ("unit", "op"):
        by = {}
        for r in rows:
            by.setdefault(r[key], []).append(r["outcome"])
        name = {"unit": "unit", "op": "operator"}[key]
        print(("" if key == "unit" else "\n") + f"{name:14} {'mutants':>7} {'killed':>7} {'survived':>8} {'uncompiled':>10} {'timeout':>7}", file=out)
        tot = [0] * 5
        for u in sorted(by, key=lambda u: (OPS.index(u) if key == "op" and u in OPS else 99, u)):
            o = by[u]
            row = [len(o), sum(x in ("killed", "timeout") for x in o), o.count("survived"), o.count("uncompiled"), o.count("timeout")]
            tot = [a + b for a, b in zip(tot, row)]
            print(f"{u:14} {row[0]:7} {row[1]:7} {row[2]:8} {row[3]:10} {row[4]:7}", file=out)
        print(f"{'all':14} {tot[0]:7} {tot[1]:7} {tot[2]:8} {tot[3]:10} {tot[4]:7}", file=out)
    for r in rows:
        if r["outcome"] == "error":
            print(f"error: {r['id']} {r['file']}:{r['line']}: {r['detail']}", file=out)
    surv = [r for r in rows if r["outcome"] == "survived"]
    if surv:
        print("\nsurvivors:", file=out)
        for r in sorted(surv, key=lambda r: r["id"]):
            print(f"  {r['id']:4} {r['file']}:{r['line']} {r['routine']} {r['op']}: {r['orig']!r} -> {r['repl']!r}", file=out)


def cmd_sample(a):
    ops = tuple(a.ops.split(",")) if a.ops else OPS
    unknown = [op for op in ops if op not in OPS + OPTIONAL_OPS]
    if unknown:
        sys.exit(f"no operator {', '.join(unknown)}: of {','.join(OPS + OPTIONAL_OPS)}")
    muts = sample(a.seed, a.count, a.unit, ops)
    if a.list:
        for mu in muts:
            print(f"{mu.id:4} {mu.unit:8} {mu.file}:{mu.line} {mu.routine} {mu.op}: {mu.orig!r} -> {mu.repl!r}")
        return
    out = Path(a.out)
    done = {r["id"]: r for r in load_results([out])} if a.resume and out.exists() else {}
    meta = {"seed": a.seed, "count": a.count, "units": a.unit, "ops": ops}
    run_mutants(a, muts, done, meta, out, fresh_file=not a.resume or not out.exists())


def moved_on_edited_line(old, text, start, length):
    """Where old[start:start+length] went in text: its line paired through a
    line diff (a block of as many lines replaced), then its characters through
    a diff of that line; None when the span itself was touched."""
    def lines(s):
        out, pos = [], 0
        for l in s.splitlines(True):
            out.append((pos, l))
            pos += len(l)
        return out
    old_lines, new_lines = lines(old), lines(text)
    n = max(i for i, (pos, _) in enumerate(old_lines) if pos <= start)
    sm = difflib.SequenceMatcher(None, [l for _, l in old_lines], [l for _, l in new_lines], autojunk=False)
    for tag, i1, i2, j1, j2 in sm.get_opcodes():
        if i1 <= n < i2 and (tag == "equal" or (tag == "replace" and i2 - i1 == j2 - j1)):
            (opos, oline), (npos, nline) = old_lines[n], new_lines[j1 + n - i1]
            col = start - opos
            length = min(length, len(oline) - col)  # a span over several lines: its part on the first
            for ctag, c1, c2, d1, d2 in difflib.SequenceMatcher(None, oline, nline, autojunk=False).get_opcodes():
                if ctag == "equal" and c1 <= col and col + length <= c2:
                    return npos + d1 + col - c1
            return None
    return None


def relocate(mu, old, text):
    """The mutant in today's text of its file (old: the text it was sampled
    from): where it was, on the one line (or run of lines, for a change over
    several) that still reads as it did then at the same column, or followed
    through the diff of an edited line; None when the mutated text itself
    has changed."""
    ls = text.rfind("\n", 0, mu.start) + 1
    le = text.find("\n", mu.end)
    if text[mu.start : mu.end] == mu.orig and norm(text[ls : len(text) if le < 0 else le]) == norm(mu.before):
        return mu
    col = mu.start - (old.rfind("\n", 0, mu.start) + 1)
    span = mu.orig.count("\n") + 1
    lines = text.splitlines(True)
    found, pos = [], 0
    for i, line in enumerate(lines):
        block = "".join(lines[i : i + span])
        if norm(block) == norm(mu.before) and block[col : col + len(mu.orig)] == mu.orig:
            found.append(pos + col)
        pos += len(line)
    moved = Mutant(**mu.dict())
    if len(found) == 1:
        moved.start, moved.end = found[0], found[0] + len(mu.orig)
    else:  # the line itself was edited since (a rename elsewhere on it): follow it through the diff
        at = moved_on_edited_line(old, text, mu.start, len(mu.orig))
        if at is None or text[at : at + len(mu.orig)] != mu.orig:
            return None
        moved.start, moved.end = at, at + len(mu.orig)
    moved.line = text.count("\n", 0, moved.start) + 1
    return moved


def placed_at(row, meta):
    """The commit whose text a row's positions refer to: its own; in a file
    written before rows carried one, the run's for a row an earlier `again`
    placed anew, the first run's for one it carried over."""
    if "commit" in row:
        return row["commit"]
    if "first_outcome" in row or "first_commit" not in meta:
        return meta.get("commit", "HEAD")
    return meta["first_commit"]


def cmd_again(a):
    """The mutants a run left alive, run again on today's tree; the outcome
    file holds every row of the first run, the new outcomes in place."""
    src = Path(a.results)
    meta = next((json.loads(l)["meta"] for l in src.read_text().splitlines() if l.startswith('{"meta"')), {})
    rows = {r["id"]: r for r in load_results([src])}
    muts, done = [], {}
    equivalent = load_equivalent(ROOT / "scripts/mutants-equivalent.tsv")
    for i, r in sorted(rows.items()):
        r = dict(r, commit=placed_at(r, meta))
        listed = Mutant(**{k: r[k] for k in Mutant.FIELDS}).key() in equivalent  # stays alive, and needs no run to say so
        if listed or (r["outcome"] not in ("survived", "timeout") and not (a.killed and r["outcome"] == "killed")):
            done[i] = r
            continue
        path = ROOT / r["file"]
        then = subprocess.run(["git", "-C", str(ROOT), "show", f"{r['commit']}:{r['file']}"],
                              capture_output=True, text=True).stdout
        mu = relocate(Mutant(**{k: r[k] for k in Mutant.FIELDS}), then, path.read_text() if path.exists() else "")
        if mu is None:
            print(f"#{i} {r['file']}:{r['line']}: the line it mutated has changed; left as it was", file=sys.stderr)
            done[i] = r
            continue
        mu.first = r.get("first_outcome", r["outcome"])
        muts.append(mu)
    meta = dict(meta, again_of=str(src), first_commit=meta.get("first_commit", meta.get("commit")))
    run_mutants(a, muts, done, meta, Path(a.out), fresh_file=True, total=len(rows))


def run_mutants(a, todo, done, meta, out, fresh_file, total=None):
    sha = head_sha()
    todo = [mu for mu in todo if mu.id not in done]
    total = total or len(todo) + len(done)
    WORK.mkdir(exist_ok=True)
    cpus = len(os.sched_getaffinity(0))
    workers = [Worker(i) for i in range(a.jobs)]
    if not all(w.lock() for w in workers):
        sys.exit("another run is using the workers in build-mutants/")
    t0 = time.monotonic()
    # One tree builds first with every core; the others then mostly take its
    # objects from the compiler cache. Ten trees rebuilding at once with every
    # core each ran the machine out of memory.
    workers[0].prepare(sha, cpus)
    on_each(workers[1:], lambda w: w.prepare(sha, max(1, cpus // max(1, len(workers) - 1))))
    filters = {u: test_filter(units()[u]) for u in sorted({mu.unit for mu in todo})}
    base = baselines(workers, sha, filters, a.all_tests)
    t1 = time.monotonic()
    print(f"{len(workers)} workers ready in {t1 - t0:.0f} s; baselines (s): " + ", ".join(f"{u} {s}" for u, s in base.items()), flush=True)
    meta = json.dumps({"meta": dict(meta, jobs=a.jobs, cpus=cpus, commit=sha, all_tests=a.all_tests)}) + "\n"
    if fresh_file:
        out.write_text(meta + "".join(json.dumps(r) + "\n" for _, r in sorted(done.items())))
    queue, lock, stop, errors = list(todo), threading.Lock(), threading.Event(), []

    def work(w):
        while not stop.is_set():
            with lock:
                if not queue:
                    break
                mu = queue.pop(0)
            try:
                res = w.mutant(mu, "" if a.all_tests else filters[mu.unit], max(10.0, 5 * base[mu.unit]),
                               "" if a.all_tests else near_filter(units()[mu.unit], mu.file))
            except BaseException as e:  # a changed tree or a broken worker: stop them all
                errors.append(f"{w.dir.name} #{mu.id}: {e}")
                stop.set()
            if stop.is_set():
                break
            row = dict(mu.dict(), **{k: round(v, 2) if isinstance(v, float) else v for k, v in res.items()})
            row["seconds"] = round(res["build"] + res["test"], 2)
            row["commit"] = sha  # the text its positions refer to
            if getattr(mu, "first", None):
                row["first_outcome"] = mu.first
            with lock:
                with out.open("a") as fh:
                    fh.write(json.dumps(row) + "\n")
                done[mu.id] = row
                print(f"[{len(done)}/{total}] {w.dir.name} #{mu.id} {mu.file}:{mu.line} {mu.op} {mu.orig!r}->{mu.repl!r}: "
                      f"{row['outcome']} {row['seconds']}s {row['detail']}" + (f" EXTRA {res['extra']}" if res["extra"] else ""), flush=True)
        w.finish()
    ts = [threading.Thread(target=work, args=(w,)) for w in workers]
    for t in ts:
        t.start()
    try:
        for t in ts:
            while t.is_alive():
                t.join(0.5)
    except KeyboardInterrupt:
        stop.set()
        print("stopping after the mutants in flight", file=sys.stderr)
        for t in ts:
            t.join()
    t2 = time.monotonic()
    for e in errors:
        print(e, file=sys.stderr)
    rows = sorted(done.values(), key=lambda r: r["id"])
    with out.open("w") as fh:  # in id order, whatever the order they finished in
        fh.write(meta)
        for r in rows:
            fh.write(json.dumps(r) + "\n")
    print()
    summary(rows)
    n = len(todo) - len(queue)
    if n and t2 > t1:
        print(f"\n{n} mutants in {t2 - t1:.0f} s with {a.jobs} workers on {cpus} cores: {3600 * n / (t2 - t1):.0f} mutants an hour"
              f" (set-up {t1 - t0:.0f} s); results in {out}")


def find(a):
    rows = [r for r in load_results([a.results]) if r["id"] == a.id]
    if not rows:
        sys.exit(f"no mutant {a.id} in {a.results}")
    return Mutant(**{k: rows[0][k] for k in Mutant.FIELDS}), rows[0]


def cmd_show(a):
    mu, row = find(a)
    text = (ROOT / mu.file).read_text()
    diff = difflib.unified_diff(text.splitlines(True), apply(text, mu).splitlines(True), "a/" + mu.file, "b/" + mu.file)
    sys.stdout.writelines(diff)
    print(f"\n{row.get('outcome')} {row.get('detail', '')}\nequivalent-file line:\n" + "\t".join(mu.key()) + "\tREASON")


def cmd_run(a):
    mu, _ = find(a)
    sha = head_sha()
    WORK.mkdir(exist_ok=True)
    w = next(w for w in map(Worker, range(64)) if w.lock())  # the first free worker, built if new
    w.prepare(sha, len(os.sched_getaffinity(0)))
    filt = test_filter(units()[mu.unit])
    base = baselines([w], sha, {mu.unit: filt}, a.all_tests)[mu.unit]
    res = w.mutant(mu, "" if a.all_tests else filt, max(10.0, 5 * base),
                   "" if a.all_tests else near_filter(units()[mu.unit], mu.file))
    w.finish()
    print(f"#{mu.id} {mu.file}:{mu.line} {mu.op} {mu.orig!r} -> {mu.repl!r}: {res['outcome']} {res['detail']}"
          f" (tests {'all' if a.all_tests else mu.unit}, log {WORK / (w.dir.name + '-test.log')})")


def load_equivalent(path):
    """{mutant key: reason} of the equivalent list."""
    equivalent = {}
    if Path(path).exists():
        for l in Path(path).read_text().splitlines():
            if l.strip() and not l.startswith("#"):
                f = l.split("\t")
                if len(f) >= 6:
                    equivalent[(f[0], f[1], f[2], norm(f[3]), norm(f[4]))] = f[5]
    return equivalent


def percent(k, n):
    return f"{k} of {n} ({100 * k / n:.0f}%)" if n else f"{k} of 0"


def cmd_report(a):
    rows = load_results(a.results)
    equivalent = load_equivalent(a.equivalent)
    by, ops, eq = {}, {}, []
    for r in rows:
        if r["outcome"] in ("error", None):
            continue
        o = ops.setdefault(r["op"], [0, 0, 0, 0])  # sampled, compiled, killed, less the equivalent
        o[0] += 1
        if r["outcome"] == "uncompiled":
            continue
        o[1] += 1
        mu = Mutant(**{k: r[k] for k in Mutant.FIELDS})
        if mu.key() in equivalent:
            eq.append((r, equivalent[mu.key()]))
            continue
        k, n = by.get(r["unit"], (0, 0))
        by[r["unit"]] = (k + (r["outcome"] != "survived"), n + 1)
        o[2] += r["outcome"] != "survived"
        o[3] += 1
    lines = [f"{u} killed {k} of {n} ({100 * k / n:.0f}%)" for u, (k, n) in sorted(by.items())]
    lines += ["", "by operator (compiled of those sampled; killed of those that compiled, less the equivalent):"]
    lines += [f"  {op} compiled {percent(o[1], o[0])}, killed {percent(o[2], o[3])}"
              for op, o in sorted(ops.items(), key=lambda x: OPS.index(x[0]) if x[0] in OPS else 99)]
    if eq:
        lines += ["", "equivalent:"] + [f"  {r['file']}:{r['line']} {r['routine']} {r['op']}: {r['orig']!r} -> {r['repl']!r}: {why}"
                                        for r, why in sorted(eq, key=lambda x: x[0]["id"])]
    Path(a.out).write_text("\n".join(lines) + "\n")
    print("\n".join(lines))


def main(argv=None):
    p = argparse.ArgumentParser(prog="mutants.sh", description=__doc__)
    sub = p.add_subparsers(dest="cmd", required=True)
    s = sub.add_parser("sample", help="sample mutants and run them")
    s.add_argument("--seed", type=int, default=1)
    s.add_argument("--count", type=int, default=100)
    s.add_argument("--unit", action="append", default=[], help="a library or overlay (repeatable); default all")
    s.add_argument("--jobs", type=int, default=2, help="workers, each a worktree and a build of its own")
    s.add_argument("--ops", help="comma-separated operators, of " + ",".join(OPS + OPTIONAL_OPS))
    s.add_argument("--all-tests", action="store_true", help="run the whole test executable, not the unit's suites")
    s.add_argument("--list", action="store_true", help="only list the mutants")
    s.add_argument("--resume", action="store_true", help="keep the results file and run the mutants it lacks")
    s.add_argument("--out", default=str(WORK / "results.jsonl"))
    for name, f in (("show", cmd_show), ("run", cmd_run)):
        q = sub.add_parser(name, help="show a mutant's diff" if name == "show" else "run one mutant again")
        q.add_argument("id", type=int)
        q.add_argument("--results", default=str(WORK / "results.jsonl"))
        if name == "run":
            q.add_argument("--all-tests", action="store_true")
        q.set_defaults(func=f)
    g = sub.add_parser("again", help="run a results file's surviving mutants again on today's tree")
    g.add_argument("results")
    g.add_argument("--out", required=True)
    g.add_argument("--jobs", type=int, default=2)
    g.add_argument("--all-tests", action="store_true")
    g.add_argument("--killed", action="store_true", help="the killed ones too")
    g.set_defaults(func=cmd_again)
    r = sub.add_parser("report", help="write the kill-rate report")
    r.add_argument("results", nargs="+")
    r.add_argument("--equivalent", default=str(ROOT / "scripts/mutants-equivalent.tsv"))
    r.add_argument("--out", default=str(ROOT / "scripts/mutants-report.txt"))
    s.set_defaults(func=cmd_sample)
    r.set_defaults(func=cmd_report)
    a = p.parse_args(argv)
    a.func(a)


if __name__ == "__main__":
    main()
