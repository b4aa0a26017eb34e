"""Statements of a C++ function body (on masked text, see flowlib.mask): enough
structure for flow_convert.py to find statement calls, returns, tail
positions and whether control can reach a body's end."""
import re

from flowlib import match_fwd

KEYWORD = re.compile(r"[A-Za-z_]\w*")


class Stmt:
    __slots__ = ("kind", "start", "end", "cond", "then", "other", "body", "children", "label", "infinite")

    def __init__(self, kind, start, end):
        self.kind = kind  # block if loop switch return break continue goto label expr empty
        self.start = start
        self.end = end  # exclusive
        self.cond = None  # (a, b) of an if/switch/loop head inside its parentheses
        self.then = None
        self.other = None
        self.body = None
        self.children = []
        self.label = None
        self.infinite = False

    def __repr__(self):
        return f"<{self.kind} {self.start}-{self.end}>"


def skip_ws(m, i, b):
    while i < b and m[i].isspace():
        i += 1
    return i


def scan_to_semicolon(m, i, b):
    """End (exclusive) of an expression statement: after its `;` at depth 0, or
    at the region's end / the enclosing block's `}`."""
    depth = 0
    while i < b:
        c = m[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return i
            depth -= 1
        elif c == ";" and depth == 0:
            return i + 1
        i += 1
    return b


def parse_seq(m, a, b):
    out = []
    i = skip_ws(m, a, b)
    while i < b:
        if m[i] == "}":  # stray: the region ends here
            break
        s = parse_stmt(m, i, b)
        if s.end <= i:
            break
        out.append(s)
        i = skip_ws(m, s.end, b)
    return out


def paren_after(m, i, b):
    """(open, close) of the parenthesised head starting at or after i."""
    i = skip_ws(m, i, b)
    if i >= b or m[i] != "(":
        return None
    c = match_fwd(m, i, "(", ")")
    if c < 0 or c >= b:
        return None
    return i, c


def parse_stmt(m, i, b):
    i = skip_ws(m, i, b)
    if i >= b:
        return Stmt("empty", i, i)
    c = m[i]
    if c == "{":
        e = match_fwd(m, i, "{", "}")
        if e < 0 or e >= b:
            e = b - 1
        s = Stmt("block", i, e + 1)
        s.children = parse_seq(m, i + 1, e)
        return s
    if c == ";":
        return Stmt("empty", i, i + 1)
    w = KEYWORD.match(m, i)
    word = w.group(0) if w else ""
    after = w.end() if w else i
    if word == "if":
        j = skip_ws(m, after, b)
        if m.startswith("constexpr", j):
            j += len("constexpr")
        if m.startswith("consteval", j):
            j += len("consteval")
        p = paren_after(m, j, b)
        if p:
            s = Stmt("if", i, 0)
            s.cond = (p[0] + 1, p[1])
            s.then = parse_stmt(m, p[1] + 1, b)
            k = skip_ws(m, s.then.end, b)
            if m.startswith("else", k) and not (k + 4 < len(m) and (m[k + 4].isalnum() or m[k + 4] == "_")):
                s.other = parse_stmt(m, k + 4, b)
                s.end = s.other.end
            else:
                s.end = s.then.end
            return s
    if word in ("for", "while", "switch"):
        p = paren_after(m, after, b)
        if p:
            s = Stmt("switch" if word == "switch" else "loop", i, 0)
            s.cond = (p[0] + 1, p[1])
            s.body = parse_stmt(m, p[1] + 1, b)
            s.end = s.body.end
            head = " ".join(m[p[0] + 1:p[1]].split())
            if word == "for":
                parts = head.split(";")
                s.infinite = len(parts) == 3 and parts[1].strip() in ("", "true", "1")
            elif word == "while":
                s.infinite = head in ("true", "1")
            s.label = word
            return s
    if word == "do":
        s = Stmt("loop", i, 0)
        s.label = "do"
        s.body = parse_stmt(m, after, b)
        k = skip_ws(m, s.body.end, b)
        if m.startswith("while", k):
            p = paren_after(m, k + 5, b)
            if p:
                s.cond = (p[0] + 1, p[1])
                s.infinite = " ".join(m[p[0] + 1:p[1]].split()) in ("true", "1")
                k = skip_ws(m, p[1] + 1, b)
                s.end = k + 1 if k < b and m[k] == ";" else p[1] + 1
                return s
        s.end = s.body.end
        return s
    if word in ("return", "break", "continue", "goto"):
        e = scan_to_semicolon(m, after, b)
        return Stmt(word, i, e)
    if word in ("case", "default"):
        k = after
        depth = 0
        while k < b:
            ch = m[k]
            if ch in "([":
                depth += 1
            elif ch in ")]":
                depth -= 1
            elif ch == ":" and depth == 0 and not m.startswith("::", k) and m[k - 1] != ":":
                break
            k += 1
        s = Stmt("label", i, min(k + 1, b))
        s.label = word
        return s
    if word and word not in ("else", "try", "const", "constexpr", "static", "auto", "return"):
        k = skip_ws(m, after, b)
        if k < b and m[k] == ":" and not m.startswith("::", k):
            s = Stmt("label", i, k + 1)
            s.label = "goto"
            return s
    e = scan_to_semicolon(m, i, b)
    if e <= i:
        e = i + 1
    return Stmt("expr", i, e)


def walk(stmts):
    """Every statement, depth first, with its sequence and index."""
    for idx, s in enumerate(stmts):
        yield s, stmts, idx
        for sub in children(s):
            yield from walk(sub)


def children(s):
    """Sub-sequences of s (each a list)."""
    out = []
    if s.kind == "block":
        out.append(s.children)
    elif s.kind == "if":
        out.append([s.then])
        if s.other is not None:
            out.append([s.other])
    elif s.kind in ("loop", "switch") and s.body is not None:
        out.append([s.body])
    return out


def has_break(s):
    """A `break` that leaves s itself (not one of an inner loop or switch)."""
    if s.kind == "break":
        return True
    if s.kind in ("loop", "switch"):
        return False
    for seq in children(s):
        for x in seq:
            if has_break(x):
                return True
    return False


def top_labels(s):
    """The case labels directly in a switch's body."""
    if s.kind == "label":
        return [s]
    if s.kind == "block":
        out = []
        for x in s.children:
            if x.kind == "label":
                out.append(x)
            elif x.kind in ("block", "if"):
                out.extend(top_labels(x))
        return out
    return []


def falls(s, ends):
    """Whether control can run past the end of s. `ends(stmt)` says whether an
    expression statement never completes (a macro that leaves, a tail call)."""
    k = s.kind
    if k == "block":
        return falls_seq(s.children, ends)
    if k == "if":
        if s.other is None:
            return True
        return falls(s.then, ends) or falls(s.other, ends)
    if k == "loop":
        if s.infinite:
            return has_break(s.body)
        return True
    if k == "switch":
        body = s.body
        if any(x.label == "default" for x in top_labels(body)) and not any(has_break(x) for x in [body]):
            return falls(body, ends)
        return True
    if k in ("return", "break", "continue", "goto"):
        return False
    if k == "expr":
        return not ends(s)
    return True


def falls_seq(seq, ends):
    real = [x for x in seq if x.kind != "empty"]
    if not real:
        return True
    if real[-1].kind == "label":
        return True
    return falls(real[-1], ends)


def tails(seq, out):
    """Statements in tail position of a sequence that ends its function."""
    real = [x for x in seq if x.kind != "empty"]
    if not real:
        return out
    last = real[-1]
    out.append(last)
    if last.kind == "block":
        tails(last.children, out)
    elif last.kind == "if" and last.other is not None:
        # both branches end the function; a lone `if` falls through to the end
        tails([last.then], out)
        tails([last.other], out)
    return out
