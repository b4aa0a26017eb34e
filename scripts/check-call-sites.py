#!/usr/bin/env python3
"""Fails on a call site that serves two calls of one routine:
scripts/check-call-sites.py [GAME_DIR] [--known FILE]

A call macro keeps one return address per call site and routine, found as the
n-th BL to the callee in the routine's code. A helper (or a lambda) holding a
call whose n-th is fixed serves every use its routine makes of it with the
same BL: used twice, the second call's LR is the first call's return address.
Such a helper takes the n-th as an argument (FEN_CALL_NTH(callee, nth)) and
each use passes its own. The check expands each routine's helper and lambda
uses in place (helpers of the file and of the headers it includes, helpers
using helpers, lambdas bound to variables), works out each site's n-th where
it is a constant or an argument passed down as one, and reports a site that
one routine reaches twice with the same n-th. Tests and benchmarks are not
checked. Includes are looked up beside the file, under GAME_DIR and under
the folder above it (the tree's own "game/..." paths).

--known FILE lists sites already reported and not yet mended, one fault line
a line without its line numbers: those pass, a new one fails, and so does a
listed one that no longer occurs (mended: take its line out).
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import flowlib  # noqa: E402

BODY_MACROS = {"FEN_FUNC", "FEN_FUNC_GUARDED", "FEN_FUNC_INSIDE", "FEN_FUNC_UNREGISTERED"}
CALL_MACROS = {"FEN_CALL", "FEN_CALL_OVERLAY", "FEN_CALL_ADDRESS", "FEN_CALL_AT"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
NUMBER = re.compile(r"(0x[0-9A-Fa-f]+|\d+)[uU]?")
MAX_DEPTH = 24


def call_macros(defs):
    """{macro: (position of the callee argument, position of the n-th argument or None, fixed n-th or None)}
    for the kit's call macros and the #defines that stand for one."""
    out = {}
    for name in CALL_MACROS:
        out[name] = (0, None, 1)
        out[name + "_NTH"] = (0, 1, None)
    for name, (params, body, _) in defs.items():
        if params is None or name in out:
            continue
        m = re.fullmatch(r"(\w+)\s*\((.*)\)\s*;?", body)
        if not m or m.group(1) not in out:
            continue
        inner = out[m.group(1)]
        args = [a.strip() for a in m.group(2).split(",")]
        if inner[0] >= len(args) or args[inner[0]] not in params:
            continue
        callee = params.index(args[inner[0]])
        if inner[1] is None:
            out[name] = (callee, None, inner[2])
        elif inner[1] < len(args) and args[inner[1]] in params:
            out[name] = (callee, params.index(args[inner[1]]), None)
        elif inner[1] < len(args) and NUMBER.fullmatch(args[inner[1]]):
            out[name] = (callee, None, int(NUMBER.fullmatch(args[inner[1]]).group(1), 0))
    return out


def evaluate(expr, env):
    """The value of a sum of integers and bound names, or None."""
    expr = expr.replace("(", " ").replace(")", " ").strip()
    if not expr:
        return None
    total = 0
    for sign, term in re.findall(r"([+-]?)\s*([^+-]+)", expr.replace(" ", "")):
        n = NUMBER.fullmatch(term)
        if n:
            v = int(n.group(1), 0)
        elif term in ("true", "false"):
            v = int(term == "true")
        elif term in env and env[term] is not None:
            v = env[term]
        else:
            return None
        total += -v if sign == "-" else v
    return total


class Event:
    """A call site or a use in a source's text, with the argument tests it is under."""

    def __init__(self, src, pos):
        self.src = src
        self.pos = pos
        self.guard = None

    def line(self):
        return self.src.text.count("\n", 0, self.pos) + 1


class Site(Event):
    """A call macro: the callee, and the n-th's text and span (None: fixed)."""

    def __init__(self, src, pos, macro, callee, nth_span, fixed):
        super().__init__(src, pos)
        self.macro = macro
        self.callee = callee
        self.nth_span = nth_span
        self.fixed = fixed

    def nth_text(self):
        return self.src.m[self.nth_span[0]:self.nth_span[1]].strip() if self.nth_span else None


class Use(Event):
    """A use of a helper or a lambda: its arguments' spans (and template arguments')."""

    def __init__(self, src, pos, name, args, close):
        super().__init__(src, pos)
        self.name = name
        self.args = args
        self.close = close
        self.targs = []


class Unit:
    """A .cpp file with the headers it includes from the game tree."""

    def __init__(self, path, game, cache):
        self.path = path
        self.sources = []
        seen = set()
        self._load(path, game, cache, seen)
        self.macros = {}
        for src in self.sources:
            self.macros.update(call_macros(src.defs))
        self.call = re.compile(r"\b(%s)\s*\(" % "|".join(sorted(self.macros, key=len, reverse=True)))
        self.helpers = {}
        for src in self.sources:
            for f in src.funcs:
                if f.kind == "helper" and f.name and f.name not in self.helpers:
                    self.helpers[f.name] = (src, f)
        for src in self.sources:
            for f in self.macro_helpers(src):
                self.helpers.setdefault(f.name, (src, f))
        self.main = self.sources[0]
        self._events = {}

    def macro_helpers(self, src):
        """The function-like #defines that hold something other than one call macro, as helpers: their
        parameter lists and bodies are unmasked in src.m (once) so that their calls and uses are seen."""
        if hasattr(src, "macro_funcs"):
            return src.macro_funcs
        src.macro_funcs = []
        text = src.text
        m = list(src.m)
        for d in re.finditer(r"^[ \t]*#[ \t]*define[ \t]+(\w+)\(", text, re.M):
            if d.group(1) in self.macros:
                continue
            close = text.find(")", d.end())
            end = d.end()
            while True:
                nl = text.find("\n", end)
                if nl < 0:
                    nl = len(text)
                if text[nl - 1:nl] != "\\":
                    break
                end = nl + 1
            body = flowlib.mask(text[d.end() - 1:nl].replace("\\\n", " \n"))
            for k, c in enumerate(body):
                m[d.end() - 1 + k] = c
            f = flowlib.Func()
            f.kind = "helper"
            f.name = d.group(1)
            f.params = (d.end(), close)
            f.open = close
            f.close = nl
            f.path = src.path
            f.macro = True
            src.macro_funcs.append(f)
        src.m = "".join(m)
        return src.macro_funcs

    def _load(self, path, game, cache, seen):
        path = os.path.normpath(path)
        if path in seen or not os.path.isfile(path):
            return
        seen.add(path)
        if path not in cache:
            with open(path, errors="replace") as fh:
                cache[path] = flowlib.Source(path, fh.read(), BODY_MACROS)
        src = cache[path]
        self.sources.append(src)
        for inc in INCLUDE.findall(src.text):
            for base in (os.path.dirname(path), game, os.path.dirname(os.path.normpath(game))):
                cand = os.path.join(base, inc)
                if os.path.isfile(cand):
                    self._load(cand, game, cache, seen)
                    break

    def lambdas_in(self, src, f):
        """The lambdas bound to a variable inside f, outermost first."""
        out = []
        end = -1
        for g in sorted(src.funcs, key=lambda g: g.lambda_start or 0):
            if g.kind == "lambda" and g.bound == "var" and g.name and f.open < g.lambda_start < f.close:
                if g.lambda_start >= end:
                    out.append(g)
                    end = g.lambda_end
        return out

    def top(self, f):
        while f.parent is not None:
            f = f.parent
        return f

    def events(self, src, f):
        """f's call sites and helper/lambda uses in source order."""
        key = (src.path, f.open)
        if key in self._events:
            return self._events[key]
        m = src.m
        cut = [(g.lambda_start, g.lambda_end) for g in self.lambdas_in(src, f)]
        cut += [(g.params[0], g.close) for g in src.macro_funcs if g is not f and f.open < g.open < f.close]
        spans = []
        start = f.open + 1
        for a, b in sorted(cut):
            spans.append((start, a))
            start = b
        spans.append((start, f.close))
        scope = self.top(f)
        local = {g.name: g for g in src.funcs
                 if g.kind == "lambda" and g.bound == "var" and g.name and scope.open < g.lambda_start < scope.close}
        names = set(self.helpers) | set(local)
        names.discard(None)
        # a use, with template arguments or without
        use_re = re.compile(r"(?<![\w.>:~])(%s)\s*(<[^;{}()<>]*(?:<[^;{}()<>]*>[^;{}()<>]*)*>)?\s*\(" % "|".join(
            sorted(map(re.escape, names), key=len, reverse=True))) if names else None
        out = []
        for a, b in spans:
            for c in self.call.finditer(m, a, b):
                macro = c.group(1)
                close = flowlib.match_fwd(m, c.end() - 1, "(", ")")
                args = flowlib.split_args(m, c.end(), close)
                ci, ni, fixed = self.macros[macro]
                if ci >= len(args):
                    continue
                callee = m[args[ci][0]:args[ci][1]].strip()
                nth = args[ni] if ni is not None and ni < len(args) else None
                out.append(Site(src, c.start(), macro, callee, nth, fixed))
            if use_re is None:
                continue
            for u in use_re.finditer(m, a, b):
                name = u.group(1)
                if name in CALL_MACROS or name in self.macros:
                    continue
                close = flowlib.match_fwd(m, u.end() - 1, "(", ")")
                if close < 0:
                    continue
                # a declaration or a definition, not a use
                if name in self.helpers and self.helpers[name][1].open == flowlib.next_ns(m, close + 1):
                    continue
                use = Use(src, u.start(), name, flowlib.split_args(m, u.end(), close), close)
                if u.group(2):
                    t = u.start(2)
                    use.targs = flowlib.split_args(m, t + 1, t + len(u.group(2)) - 1)
                out.append(use)
        out.sort(key=lambda e: e.pos)
        for e in out:
            e.guard = self.guard(src, e.pos, f.open)
        self._events[key] = out
        return out

    def guard(self, src, pos, start):
        """[(name, test)] for the tests of a helper's argument that pos is under (`switch (name)`'s cases,
        `if (name == k)` and its else), so that a helper dispatching on its n-th counts one branch."""
        m = src.m
        out = []
        depth = 0
        k = pos - 1
        while k > start:
            c = m[k]
            if c == "}":
                depth += 1
            elif c == "{":
                if depth == 0:
                    close = flowlib.match_fwd(m, k, "{", "}")
                    out += self._switch(m, k, close, pos) + self._if(m, k)
                else:
                    depth -= 1
            k -= 1
        # an unbraced branch: `if (name == k) CALL;` or `... else CALL;`
        k = flowlib.prev_ns(m, pos)
        stmt = m[max(0, k - 200):k + 1]
        out += self._if(m, pos, stmt)
        return out

    def _switch(self, m, open_, close, pos):
        sw = re.search(r"\bswitch\s*\(\s*(\w+)\s*\)\s*$", m[max(0, open_ - 80):open_])
        if not sw:
            return []
        labels = []
        depth = 0
        for t in re.finditer(r"[{}]|\bcase\s+([^:]+):|\bdefault\s*:", m[open_ + 1:close]):
            if t.group(0) == "{":
                depth += 1
            elif t.group(0) == "}":
                depth -= 1
            elif depth == 0:
                labels.append((open_ + 1 + t.start(), t.group(1)))
        values = [evaluate(v, {}) for _, v in labels if v is not None]
        mine = [v for at, v in labels if at < pos]
        if not mine or None in values:
            return []
        if mine[-1] is None:
            return [(sw.group(1), lambda x, vs=values: x not in vs)]
        value = evaluate(mine[-1], {})
        return [(sw.group(1), lambda x, v=value: x == v)]

    IF = re.compile(r"\bif\s*(?:constexpr\s*)?\(\s*(?:(\w+)\s*(==|!=)\s*(0x[0-9A-Fa-f]+|\d+)u?|(!?)\s*(\w+))\s*\)\s*$")

    def _if(self, m, at, before=None, chain=False):
        """The tests on an argument that the statement or block at `at` is the branch of."""
        before = m[max(0, at - 200):at] if before is None else before
        t = None if chain else self.IF.search(before)
        if t:
            return [self._test(t, True)]
        if not re.search(r"\belse\s*$", before):
            return []
        e = flowlib.prev_ns(m, at)
        while e >= 0 and m[e] != "e":
            e -= 1
        e -= 3  # the `else`
        p = flowlib.prev_ns(m, e)
        if p < 0:
            return []
        if m[p] == "}":
            q = flowlib.match_back(m, p, "}", "{")
            t = self.IF.search(m[max(0, q - 200):q])
            at_if = max(0, q - 200) + t.start() if t else None
        else:
            # the then-statement of an unbraced if: back to its `if (...)`
            q = m.rfind("if", max(0, p - 300), p)
            c = m.find(")", q)
            t = self.IF.search(m[q:c + 1]) if q >= 0 and m[q - 1:q].isspace() else None
            at_if = q + t.start() if t else None
        if not t:
            return []
        # an `else if` chain: the earlier tests failed too
        return [self._test(t, False)] + self._if(m, at_if, None, chain=True)

    @staticmethod
    def _test(t, then):
        if t.group(5):  # `if (name)`, `if (!name)`
            name, op, k = t.group(5), "!=" if not t.group(4) else "==", 0
        else:
            name, op, k = t.group(1), t.group(2), int(t.group(3), 0)
        if (op == "==") == then:
            return name, lambda x: x == k
        return name, lambda x: x != k

    def resolve(self, src, f, name):
        scope = self.top(f)
        for g in src.funcs:
            if (g.kind == "lambda" and g.bound == "var" and g.name == name
                    and scope.open < g.lambda_start < scope.close):
                return src, g
        return self.helpers.get(name)

    def template_params(self, src, f):
        """The names of f's template parameters."""
        if f.kind != "helper" or not f.head:
            return []
        t = re.search(r"\btemplate\s*<(.*)>\s*[^<>]*$", src.m[f.head[0]:f.head[1]], re.S)
        if not t:
            return []
        return [w.group(1) for a in t.group(1).split(",") for w in [re.search(r"(\w+)\s*(=.*)?$", a.strip())] if w]

    def params(self, src, f):
        """f's parameter names."""
        if not f.params:
            return []
        names = []
        for a, b in flowlib.split_args(src.m, f.params[0], f.params[1]):
            t = src.m[a:b].split("=")[0].strip()
            w = re.search(r"(\w+)\s*(\[[^\]]*\])?$", t)
            names.append(w.group(1) if w else "")
        return names

    def expand(self, src, f, env=None, depth=0, stack=(), out=None, texts=None):
        """[(site, n-th or None, (use, helper, its source) leading to it, callee)] for f, helper and lambda
        uses expanded in order; a macro's parameters name the callees its use passes."""
        if out is None:
            out = []
        env = env or {}
        texts = texts or {}
        if depth > MAX_DEPTH:
            return out
        for e in self.events(src, f):
            if any(env.get(name) is not None and not test(env[name]) for name, test in e.guard):
                continue
            if isinstance(e, Site):
                nth = e.fixed if e.nth_span is None else evaluate(e.nth_text(), env)
                out.append((e, nth, stack, texts.get(e.callee, e.callee)))
                continue
            target = self.resolve(src, f, e.name)
            if target is None or target[1] is f or any(t[1] is target[1] for t in stack):
                continue
            tsrc, g = target
            inner = {}
            names = {}
            for name, (a, b) in zip(self.template_params(tsrc, g), e.targs):
                inner[name] = evaluate(e.src.m[a:b], env)
            for name, (a, b) in zip(self.params(tsrc, g), e.args):
                arg = e.src.m[a:b].strip()
                inner[name] = evaluate(arg, env)
                if getattr(g, "macro", False):
                    names[name] = texts.get(arg, arg)
            self.expand(tsrc, g, inner, depth + 1, stack + ((e, g, tsrc),), out, names)
        return out

    def routines(self):
        return [f for f in self.main.funcs if f.kind == "body"]


def check(unit, rel):
    faults = []
    for r in unit.routines():
        seen = {}
        for site, nth, stack, callee in unit.expand(unit.main, r):
            if nth is None or not stack:
                continue
            key = (site.src.path, site.pos, callee, nth)
            if key in seen:
                first = seen[key]
                if first is None:
                    continue
                seen[key] = None
                via = stack[0][0]
                faults.append(f"game/{rel}:{via.line()}: {r.name} reaches the call to {callee} at "
                              f"{os.path.basename(site.src.path)}:{site.line()} (n-th {nth}) again through "
                              f"{via.name}: pass the n-th call as an argument")
            else:
                seen[key] = stack
    return faults


def without_lines(fault):
    """A fault line without its line numbers, as the known list holds it."""
    return re.sub(r":\d+", "", fault)


def main(argv):
    argv = list(argv)
    known_path = None
    if "--known" in argv:
        i = argv.index("--known")
        known_path = argv[i + 1]
        del argv[i:i + 2]
    game = argv[0] if argv else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "game")
    known = set()
    if known_path:
        with open(known_path) as fh:
            known = {l.strip() for l in fh if l.strip() and not l.startswith("#")}
    faults = []
    cache = {}
    for d, dirs, files in os.walk(game):
        dirs[:] = sorted(x for x in dirs if x not in ("tests", "bench"))
        for name in sorted(files):
            if name.endswith(".cpp"):
                path = os.path.join(d, name)
                faults += check(Unit(path, game, cache), os.path.relpath(path, game))
    found = {without_lines(f) for f in faults}
    new = [f for f in faults if without_lines(f) not in known]
    gone = sorted(known - found)
    for fault in new:
        print(fault)
    for line in gone:
        print(f"{known_path}: no longer reported (mended? take the line out): {line}")
    if known:
        print(f"{len(found & known)} known sites of {known_path} still to mend")
    return 1 if new or gone else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
