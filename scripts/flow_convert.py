#!/usr/bin/env python3
"""Converts translated code to the kit's flow rule (runtime/kit.h, fen::Flow):
routine bodies and every helper that calls or leaves return fen::Flow, and
callers pass a helper's Left on at once.

    flow_convert.py [--dry-run] [--no-format] [--verbose] REPO

What it does, over game/ and runtime/ (kit.h excepted):
  - helpers (functions and lambdas) that call or leave, directly, through a
    macro, or through another such helper, return fen::Flow: `void` and the
    old `bool` convention (false: the routine has left) become fen::Flow, in
    definitions and declarations; `return;` and `return true;` become
    `return fen::Flow::Next;`, and one `return fen::Flow::Next;` goes where
    the helper can fall off its end;
  - statement calls of such helpers become `FEN_DO(Helper(..));`, or
    `return Helper(..);` where the call ends its function; the old
    conventions `if (!Helper(..)) return [false];` and the `bool& left`
    out-parameter (`Helper(.., left); if (left) return;`) become FEN_DO;
  - a comma expression `(Helper(..), value)` becomes a FEN_DO before its
    statement where it runs first, and `FEN_VALUE(Helper(..), value)` where
    it runs on one side of `&&`, `||` or `?:`, in a loop's condition or in an
    expression macro;
  - function-pointer parameters that receive such helpers return fen::Flow,
    and their calls are passed on like any helper's;
  - `fen::ReturnTo(x);` inside a routine's code becomes `FEN_RETURN(x);`;
  - the overlays' helper-call macros (a lambda and `fenWent`) become plain
    aliases of the kit's call macros, with their comment; macro bodies get
    the same statement rewrites.
It then formats the files it changed (scripts/format.sh) and lists what it
could not convert (a helper that returns a value computed after a call, a
body that can reach its end); the compiler (-Werror=return-type,
-Werror=unused-result) lists the rest. Re-running it changes nothing more,
so it is run again over the whole tree whenever unconverted code lands.
"""
import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import flowlib  # noqa: E402
from flowlib import match_fwd, next_ns, prev_ns, split_args, word_at_end  # noqa: E402
import flowstmt  # noqa: E402

KIT_CALLS = {"FEN_CALL", "FEN_CALL_NTH", "FEN_CALL_ADDRESS", "FEN_CALL_ADDRESS_NTH", "FEN_CALL_OVERLAY",
             "FEN_CALL_OVERLAY_NTH", "FEN_CALL_AT_NTH", "FEN_CALL_WITH_LR", "FEN_CHECK_RETURN", "FEN_DO", "FEN_VALUE"}
KIT_ENDS = {"FEN_RETURN", "FEN_RETURN_LR", "FEN_POP_RETURN", "FEN_JUMP", "FEN_TAIL", "FEN_BAD_JUMP"}
KIT_LEAVE = KIT_CALLS | KIT_ENDS
NORETURN = {"RecompBadJump", "abort", "std::abort", "__builtin_trap", "__builtin_unreachable", "exit", "std::exit",
            "_Exit", "std::terminate", "RecompFatal"}
BODY_MACROS = {"FEN_FUNC", "FEN_FUNC_GUARDED", "FEN_FUNC_INSIDE", "FEN_FUNC_UNREGISTERED"}
FLOW_TYPES = {"fen::Flow", "Flow"}
ROOTS = ("game", "runtime")
SKIP = ("runtime/kit.h",)
# Callees that run a lambda as a routine body runs (and ignore its flow).
BODY_RUNNERS = {"InBody"}

NEXT = "fen::Flow::Next"
LEFT = "fen::Flow::Left"


def rel(repo, p):
    return os.path.relpath(p, repo)


class Report:
    def __init__(self):
        self.items = []

    def add(self, src, pos, msg):
        line = src.text.count("\n", 0, pos) + 1 if pos is not None else 0
        self.items.append((src.rel, line, msg))


class Edits:
    """Non-overlapping text replacements of one file."""

    def __init__(self):
        self.list = []

    def add(self, a, b, text):
        self.list.append((a, b, text))

    def apply(self, text):
        """The text with every edit made; overlapping ones are left out and listed."""
        out = text
        last = None
        self.conflicts = []
        seen = set()
        for a, b, t in sorted(self.list, key=lambda e: (e[0], e[1]), reverse=True):
            if (a, b, t) in seen:
                continue
            seen.add((a, b, t))
            if last is not None and b > last:
                self.conflicts.append(a)
                continue
            out = out[:a] + t + out[b:]
            last = a
        return out


class Prototype:
    def __init__(self, src, name, type_span, type_, params):
        self.src = src
        self.name = name
        self.type_span = type_span
        self.type = type_
        self.params = params


def call_at(m, i):
    """(name start, name, open paren, close paren) of a call whose callee name
    starts at i (qualified names and template arguments allowed), or None."""
    k = i
    mm = re.compile(r"(?:[A-Za-z_]\w*\s*::\s*)*([A-Za-z_]\w*)").match(m, i)
    if not mm:
        return None
    name = re.sub(r"\s+", "", mm.group(0))
    k = next_ns(m, mm.end())
    if k < len(m) and m[k] == "<":
        depth = 0
        j = k
        while j < len(m):
            if m[j] == "<":
                depth += 1
            elif m[j] == ">":
                depth -= 1
                if depth == 0:
                    break
            elif m[j] in ";{}":
                return None
            j += 1
        k = next_ns(m, j + 1)
    if k >= len(m) or m[k] != "(":
        return None
    e = match_fwd(m, k, "(", ")")
    if e < 0:
        return None
    return i, name, k, e


def exact_call(m, a, b):
    """The call filling m[a:b] exactly (after stripping a trailing `;`)."""
    a = next_ns(m, a)
    t = b
    while t > a and m[t - 1].isspace():
        t -= 1
    if t > a and m[t - 1] == ";":
        t -= 1
    while t > a and m[t - 1].isspace():
        t -= 1
    c = call_at(m, a)
    if c and c[3] + 1 == t:
        return c
    return None


def base_name(name):
    return name.split("::")[-1]


class Converter:
    def __init__(self, repo, verbose=False):
        self.repo = repo
        self.verbose = verbose
        self.report = Report()
        self.sources = {}
        self.includes = {}
        self._load()

    # ---- loading -----------------------------------------------------------
    def _load(self):
        paths = []
        for root in ROOTS:
            for dp, dn, fn in os.walk(os.path.join(self.repo, root)):
                dn[:] = [d for d in dn if not d.startswith("build")]
                for x in sorted(fn):
                    if x.endswith((".cpp", ".h")):
                        p = os.path.join(dp, x)
                        if rel(self.repo, p) not in SKIP:
                            paths.append(p)
        texts = {p: open(p, encoding="utf-8").read() for p in paths}
        # macros that define routine bodies
        self.body_macros = set(BODY_MACROS)
        for p, t in texts.items():
            for name, (params, body, _) in flowlib.defines(t).items():
                if re.match(r"\s*(FEN_FUNC\w*)\s*\(", body):
                    self.body_macros.add(name)
        for p, t in texts.items():
            s = flowlib.Source(p, t, self.body_macros)
            s.rel = rel(self.repo, p)
            self.sources[p] = s
        for p, s in self.sources.items():
            inc = []
            for mm in re.finditer(r'^\s*#\s*include\s*"([^"]+)"', s.text, re.M):
                for cand in (os.path.join(self.repo, mm.group(1)), os.path.join(os.path.dirname(p), mm.group(1))):
                    cand = os.path.normpath(cand)
                    if cand in self.sources:
                        inc.append(cand)
                        break
            self.includes[p] = inc
        self.closure = {}
        for p in self.sources:
            seen = []
            stack = list(self.includes[p])
            while stack:
                q = stack.pop()
                if q in seen:
                    continue
                seen.append(q)
                stack.extend(self.includes[q])
            self.closure[p] = seen
        self._index()

    def _index(self):
        # functions by name: file-local ones per file, the rest globally
        self.funcs = []
        self.local = {}
        self.header = {}
        self.globals = {}
        self.lambdas = {}
        for p, s in self.sources.items():
            for f in s.funcs:
                f.src = s
                self.funcs.append(f)
                if f.kind == "helper":
                    if p.endswith(".h"):
                        self.header.setdefault(p, {}).setdefault(f.name, []).append(f)
                    elif f.local:
                        self.local.setdefault(p, {}).setdefault(f.name, []).append(f)
                    else:
                        self.globals.setdefault(f.name, []).append(f)
                elif f.kind == "lambda" and f.name:
                    top = f
                    while top.parent is not None:
                        top = top.parent
                    self.lambdas.setdefault(id(top), {}).setdefault(f.name, []).append(f)
        self.protos = {}
        for p, s in self.sources.items():
            self.protos[p] = self._prototypes(s)
        # macros visible per file
        self.macros = {}
        for p, s in self.sources.items():
            vis = {}
            for q in reversed(self.closure[p]):
                for k, v in self.sources[q].defs.items():
                    vis[k] = (q, v)
            for k, v in s.defs.items():
                vis[k] = (p, v)
            self.macros[p] = vis

    def _prototypes(self, s):
        """Function declarations without a body at namespace or class scope."""
        out = []
        m = s.m
        spans = []

        def scope_spans(block):
            if block.kind in ("file", "namespace", "anon", "class", "other"):
                start = block.open + 1
                for ch in block.children:
                    spans.append((start, ch.open))
                    start = ch.close + 1 if ch.close is not None else ch.open + 1
                    scope_spans(ch)
                spans.append((start, block.close if block.close is not None else len(m)))

        scope_spans(s.root)
        for a, b in spans:
            for mm in re.finditer(r"\b([A-Za-z_]\w*)\s*\(", m[a:b]):
                name = mm.group(1)
                if name in flowlib.CONTROL:
                    continue
                o = a + mm.end() - 1
                e = match_fwd(m, o, "(", ")")
                if e < 0 or e >= b:
                    continue
                k = next_ns(m, e + 1)
                while True:
                    w = re.compile(r"(const|noexcept|override|final)\b").match(m, k)
                    if not w:
                        break
                    k = next_ns(m, w.end())
                if k >= len(m) or m[k] != ";":
                    continue
                # the head back to the previous statement end
                ns = a + mm.start()
                j = ns - 1
                while j >= a and m[j] not in ";{}":
                    j -= 1
                head = m[j + 1:ns]
                if "=" in head or "(" in head or not head.strip():
                    continue
                ty = flowlib.strip_specifiers(head)
                if not ty or ty in ("return", "typedef", "using", "new", "delete", "else"):
                    continue
                tm = list(re.finditer(re.escape(ty), head))
                ts = (j + 1 + tm[-1].start(), j + 1 + tm[-1].end()) if tm else None
                out.append(Prototype(s, name, ts, ty, (o + 1, e)))
        return out

    # ---- resolution ----------------------------------------------------------
    def resolve(self, src, name, at):
        """The helpers or lambdas a call named `name` in function `at` may reach."""
        b = base_name(name)
        if name.startswith("fen::") or name.startswith("std::"):
            return []
        top = at
        while top is not None and top.parent is not None:
            top = top.parent
        if top is not None and "::" not in name:
            lam = self.lambdas.get(id(top), {}).get(b)
            if lam:
                return lam
        p = src.path
        if b in self.local.get(p, {}):
            return self.local[p][b]
        if p.endswith(".h") and b in self.header.get(p, {}):
            return self.header[p][b]
        for q in self.closure[p]:
            if b in self.header.get(q, {}):
                return self.header[q][b]
        if b in self.globals:
            return self.globals[b]
        return []

    def is_flow_name(self, src, name, at):
        return any(id(f) in self.flow for f in self.resolve(src, name, at))

    # ---- classification -------------------------------------------------------
    def leave_macros(self, p):
        """Macros visible in p whose use calls or leaves."""
        key = ("leave", p)
        if key in self.cache:
            return self.cache[key]
        vis = self.macros[p]
        res = set(KIT_LEAVE)
        changed = True
        while changed:
            changed = False
            for k, (q, (params, body, _)) in vis.items():
                if k in res:
                    continue
                names = set(re.findall(r"\b([A-Za-z_]\w*)\s*(?:<[^;{}()]*>)?\s*\(", body))
                hit = names & res
                if not hit:
                    qsrc = self.sources[q]
                    hit = {n for n in names if n not in vis and self._flow_name_anywhere(qsrc, n)}
                if not hit and re.search(r"\breturn\b", body):
                    hit = {"return"}
                if hit:
                    res.add(k)
                    changed = True
        self.cache[key] = res
        return res

    def end_macros(self, p):
        """Macros visible in p whose use always leaves (their last statement leaves)."""
        key = ("end", p)
        if key in self.cache:
            return self.cache[key]
        vis = self.macros[p]
        res = set(KIT_ENDS)
        parsed = {}
        for k, (q, (params, body, _)) in vis.items():
            if re.search(r"\b(return|FEN_\w+|[A-Z][A-Z0-9_]+)\b", body):
                mb = flowlib.mask(body)
                parsed[k] = (mb, flowstmt.parse_seq(mb, 0, len(mb)))

        def ends(mb):
            def fn(st):
                return stmt_ends(mb, st, res)
            return fn

        changed = True
        while changed:
            changed = False
            for k, (mb, seq) in parsed.items():
                if k in res:
                    continue
                # a do { .. } while (0) wrapper runs its body once
                real = [x for x in seq if x.kind != "empty"]
                if len(real) == 1 and real[0].kind == "loop" and real[0].label == "do" and \
                        " ".join(mb[real[0].cond[0]:real[0].cond[1]].split()) in ("0", "false"):
                    falls = flowstmt.falls(real[0].body, ends(mb))
                else:
                    falls = flowstmt.falls_seq(seq, ends(mb))
                if not falls:
                    res.add(k)
                    changed = True
        self.cache[key] = res
        return res

    def _flow_name_anywhere(self, src, name):
        return any(id(f) in self.flow for f in self.resolve(src, name, None))

    def own_text_calls(self, s, f):
        """(position, call tuple) of every call in f's own text."""
        out = []
        m = s.m
        for a, b in s.own_spans(f):
            for mm in re.finditer(r"(?<![\w.>:])(?:[A-Za-z_]\w*\s*::\s*)*[A-Za-z_]\w*\s*(?:<|\()", m[a:b]):
                i = a + mm.start()
                if i > 0 and (m[i - 1] == "." or (m[i - 1] == ">" and i > 1 and m[i - 2] == "-")):
                    continue
                c = call_at(m, i)
                if c:
                    out.append(c)
        return out

    def classify(self):
        self.cache = {}
        self.flow = set()
        self.flow_params = {}
        for f in self.funcs:
            if f.kind == "body" or (f.kind == "helper" and f.type in FLOW_TYPES):
                self.flow.add(id(f))
        changed = True
        rounds = 0
        while changed:
            rounds += 1
            changed = False
            self.cache = {}
            for f in self.funcs:
                if id(f) in self.flow:
                    continue
                s = f.src
                leave = self.leave_macros(s.path)
                for c in self.own_text_calls(s, f):
                    name = c[1]
                    if name in leave or self.is_flow_name(s, name, f):
                        self.flow.add(id(f))
                        changed = True
                        break
                else:
                    if f.kind == "helper" and self._left_param(f) is not None:
                        self.flow.add(id(f))
                        changed = True
            # a flow lambda passed to a helper: the parameter it arrives in is flow there
            for f in self.funcs:
                s = f.src
                for c in self.own_text_calls(s, f):
                    if base_name(c[1]) in BODY_RUNNERS:
                        continue
                    targets = [g for g in self.resolve(s, c[1], f) if g.kind == "helper" and g.params]
                    if not targets:
                        continue
                    args = split_args(s.m, c[2] + 1, c[3])
                    for idx, (a, b) in enumerate(args):
                        if not self._flow_lambda_arg(s, f, a, b):
                            continue
                        for g in targets:
                            gp = split_args(g.src.m, g.params[0], g.params[1])
                            if idx >= len(gp):
                                continue
                            pn = param_name(g.src.m[gp[idx][0]:gp[idx][1]])
                            if not pn:
                                continue
                            fp = self.flow_params.setdefault(id(g), set())
                            if pn not in fp:
                                fp.add(pn)
                                self.flow.add(id(g))
                                changed = True

    def _flow_lambda_arg(self, s, f, a, b):
        """Whether the argument m[a:b] is a flow lambda (written there or named)."""
        for lam in s.nested_lambdas(f.block):
            if a <= lam.lambda_start < b and id(lam) in self.flow:
                return True
        w = s.m[a:b].strip().lstrip("&").strip()
        if re.fullmatch(r"(?:[A-Za-z_]\w*::)*[A-Za-z_]\w*", w):
            # a named lambda, or a helper passed by its address
            return any(x.kind in ("lambda", "helper") and id(x) in self.flow for x in self.resolve(s, w, f))
        return False

    def _flow_param_types(self, s, params, g, edits):
        """Function-pointer parameters of g that receive flow helpers return
        fen::Flow, in g's definition or a declaration of it (`params`)."""
        names = self.flow_params.get(id(g))
        if not names or params is None or g.params is None:
            return
        own = [param_name(g.src.m[a:b]) for a, b in split_args(g.src.m, g.params[0], g.params[1])]
        for idx, (a, b) in enumerate(split_args(s.m, params[0], params[1])):
            if idx >= len(own) or own[idx] not in names:
                continue
            mm = re.compile(r"\s*(?:const\s+)?(void|bool)\s*\(\s*\*").match(s.m, a, b)
            if mm:
                edits.add(mm.start(1), mm.end(1), "fen::Flow")

    def _left_param(self, f):
        """Index of a `bool& name` out-parameter set true on entry and false at
        the end (the old way of reporting that the routine had left), or None."""
        s = f.src
        if f.params is None:
            return None
        args = split_args(s.m, f.params[0], f.params[1])
        for idx, (a, b) in enumerate(args):
            mm = re.fullmatch(r"\s*bool\s*&\s*([A-Za-z_]\w*)\s*", s.m[a:b])
            if not mm:
                continue
            v = mm.group(1)
            seq = flowstmt.parse_seq(s.m, f.open + 1, f.close)
            real = [x for x in seq if x.kind != "empty"]
            if len(real) >= 2 and self._is_assign(s, real[0], v, "true") and self._is_assign(s, real[-1], v, "false"):
                return idx, v
        return None

    @staticmethod
    def _is_assign(s, st, v, value):
        return st.kind == "expr" and re.fullmatch(r"\s*%s\s*=\s*%s\s*;\s*" % (re.escape(v), value),
                                                  s.m[st.start:st.end]) is not None

    # ---- conversion -----------------------------------------------------------
    def convert(self):
        self.classify()
        self.left_params = {}
        for f in self.funcs:
            if id(f) in self.flow and f.kind == "helper":
                lp = self._left_param(f)
                if lp is not None:
                    self.left_params[id(f)] = lp
        changed = []
        for p, s in self.sources.items():
            edits = Edits()
            self._convert_file(s, edits)
            if edits.list:
                new = edits.apply(s.text)
                for a in edits.conflicts:
                    self.report.add(s, a, "overlapping rewrites: this one was left out, convert by hand")
                if new != s.text:
                    changed.append((p, new))
        return changed

    def _convert_file(self, s, edits):
        m = s.m
        for f in s.funcs:
            if id(f) not in self.flow:
                self._check_non_flow(s, f)
                continue
            self._convert_func(s, f, edits)
        # declarations of flow helpers
        for pr in self.protos[s.path]:
            cands = self.resolve(s, pr.name, None)
            cands = [c for c in cands if c.kind == "helper" and self._same_arity(c, pr)]
            if not cands or not any(id(c) in self.flow for c in cands):
                continue
            for c in cands:
                self._flow_param_types(s, pr.params, c, edits)
            if pr.type in FLOW_TYPES:
                continue
            if pr.type in ("void", "bool") and pr.type_span:
                edits.add(pr.type_span[0], pr.type_span[1], "fen::Flow")
                for c in cands:
                    lp = self.left_params.get(id(c))
                    if lp is not None:
                        self._drop_param(s, pr.params, lp[0], edits)
            else:
                self.report.add(s, pr.type_span[0] if pr.type_span else None,
                                f"declaration of {pr.name} returns {pr.type}: a helper that calls or leaves "
                                "returns fen::Flow")
        self._convert_macros(s, edits)

    @staticmethod
    def _same_arity(f, pr):
        fa = split_args(f.src.m, f.params[0], f.params[1]) if f.params else []
        pa = split_args(pr.src.m, pr.params[0], pr.params[1])
        return len(fa) == len(pa)

    def _drop_param(self, s, params, idx, edits):
        args = split_args(s.m, params[0], params[1])
        a, b = args[idx]
        if len(args) == 1:
            edits.add(a, b, "")
        elif idx + 1 < len(args):
            edits.add(a, args[idx + 1][0], "")
            # keep the following argument's leading space out
        else:
            edits.add(args[idx - 1][1], b, "")

    def _check_non_flow(self, s, f):
        pass

    def _ends(self, s, f, tail_calls):
        ends = self.end_macros(s.path)

        def fn(st):
            return st.start in tail_calls or stmt_ends(s.m, st, ends)

        return fn

    def _convert_func(self, s, f, edits):
        m = s.m
        text = s.text
        seq = flowstmt.parse_seq(m, f.open + 1, f.close)
        is_bool = f.kind == "helper" and f.type == "bool"
        lp = self.left_params.get(id(f))
        # return type
        if f.kind == "helper":
            if f.type in ("void", "bool"):
                if f.type_span:
                    edits.add(f.type_span[0], f.type_span[1], "fen::Flow")
            elif f.type not in FLOW_TYPES:
                self.report.add(s, f.open, f"{f.name} returns {f.type} but calls or leaves: it must return "
                                           "fen::Flow (and pass its value another way)")
                return
            if lp is not None:
                self._drop_param(s, f.params, lp[0], edits)
            self._flow_param_types(s, f.params, f, edits)
        elif f.kind == "lambda":
            if f.arrow:
                ty = m[f.arrow[0]:f.arrow[1]].replace("->", "").strip()
                if ty in ("void", "bool"):
                    edits.add(f.arrow[0], f.arrow[1], "-> fen::Flow ")
                    is_bool = ty == "bool"
                elif ty not in FLOW_TYPES:
                    self.report.add(s, f.open, f"lambda returns {ty} but calls or leaves")
                    return
            else:
                rets = [st for st, _, _ in flowstmt.walk(seq) if st.kind == "return"]
                vals = {" ".join(m[st.start + 6:st.end].rstrip(";").split()) for st in rets}
                if vals & {"true", "false"}:
                    is_bool = True
            if f.bound == "arg":
                callee = self._lambda_callee(s, f)
                handled = any(id(g) in self.flow_params for g in self.resolve(s, callee or "", f.parent))
                if base_name(callee or "") not in BODY_RUNNERS and not handled:
                    self.report.add(s, f.lambda_start, f"lambda passed to {callee or '?'} calls or leaves: the "
                                                       "callee must pass its fen::Flow on")
        # statements
        tail_set = {st.start for st in flowstmt.tails(seq, [])}
        tail_calls = set()
        ctx = dict(s=s, f=f, is_bool=is_bool, edits=edits, tail_set=tail_set, tail_calls=tail_calls,
                   in_macro=False, region=(f.open + 1, f.close), dropped=set())
        self._rewrite_seq(seq, ctx)
        # left-param pattern: drop `v = true;` and the final `v = false;`
        if lp is not None:
            real = [x for x in seq if x.kind != "empty"]
            for st in (real[0], real[-1]):
                a = st.start
                while a > 0 and text[a - 1] in " \t":
                    a -= 1
                b = st.end
                while b < len(text) and text[b] in " \t":
                    b += 1
                if b < len(text) and text[b] == "\n":
                    b += 1
                edits.add(a, b, "")
            seq_for_falls = real[1:-1]
        else:
            seq_for_falls = seq
        ends = self._ends(s, f, tail_calls)
        if flowstmt.falls_seq(seq_for_falls, ends):
            if f.kind == "body":
                self.report.add(s, f.close, f"body of {f.name} can reach its end without leaving")
            else:
                self._append_next(s, f, seq_for_falls, edits)

    def _lambda_callee(self, s, f):
        m = s.m
        k = prev_ns(m, f.lambda_start)
        depth = 0
        while k >= 0:
            c = m[k]
            if c == ")":
                depth += 1
            elif c == "(":
                if depth == 0:
                    st, w = word_at_end(m, prev_ns(m, k))
                    j = st
                    while j >= 2 and m[j - 2:j] == "::":
                        st2, w2 = word_at_end(m, j - 3)
                        if not w2:
                            break
                        w = w2 + "::" + w
                        j = st2
                    return w
                depth -= 1
            elif c in ";{}":
                return None
            k -= 1
        return None

    def _append_next(self, s, f, seq, edits):
        text = s.text
        close = f.close
        real = [x for x in seq if x.kind != "empty"]
        # the line of the closing brace
        ls = text.rfind("\n", 0, close) + 1
        if text[ls:close].strip() == "" and real:
            # `}` on its own line: a new line before it, indented as the last statement
            last = real[-1]
            lls = text.rfind("\n", 0, last.start) + 1
            indent = re.match(r"[ \t]*", text[lls:]).group(0)
            edits.add(ls, ls, f"{indent}return {NEXT};\n")
        elif text[ls:close].strip() == "":
            indent = re.match(r"[ \t]*", text[ls:]).group(0) + "    "
            edits.add(ls, ls, f"{indent}return {NEXT};\n")
        else:
            edits.add(close, close, f" return {NEXT}; ")

    # ---- statements -----------------------------------------------------------
    def _rewrite_seq(self, seq, ctx, sole=False):
        for idx, st in enumerate(seq):
            self._rewrite_stmt(st, seq, idx, ctx, sole)

    def _rewrite_stmt(self, st, seq, idx, ctx, sole=False):
        s, f, edits = ctx["s"], ctx["f"], ctx["edits"]
        m = s.m
        if any(a <= st.start < b for a, b in ctx["dropped"]):
            return
        k = st.kind
        if k in ("loop", "switch") and st.cond:
            self._check_values(st.cond[0], st.cond[1], ctx)
        if k == "block":
            self._rewrite_seq(st.children, ctx)
            return
        if k in ("loop", "switch"):
            if st.body is not None:
                self._rewrite_stmt(st.body, [st.body], 0, ctx, True)
            return
        if k == "if":
            if self._rewrite_if_guard(st, seq, idx, ctx, sole):
                return
            if not self._hoist(st, st.cond[0], st.cond[1], ctx, sole):
                self._check_values(st.cond[0], st.cond[1], ctx)
            self._rewrite_stmt(st.then, [st.then], 0, ctx, True)
            if st.other is not None:
                self._rewrite_stmt(st.other, [st.other], 0, ctx, True)
            return
        if k == "return":
            self._rewrite_return(st, seq, idx, ctx, sole)
            return
        if k == "expr":
            self._rewrite_expr(st, seq, idx, ctx, sole)

    def _flow_call(self, ctx, c):
        s, f = ctx["s"], ctx["f"]
        if c is None:
            return False
        if ctx["in_macro"] and c[1] in ctx.get("params", ()):
            return True
        if c[1] in self.flow_params.get(id(f), ()):
            return True
        return self.is_flow_name(s, c[1], f)

    def _call_text(self, ctx, c):
        """The call's text with a left-flag argument dropped."""
        s = ctx["s"]
        text = s.text
        cands = self.resolve(s, c[1], ctx["f"])
        lp = None
        for cand in cands:
            if id(cand) in self.left_params:
                lp = self.left_params[id(cand)]
        if lp is None:
            return text[c[0]:c[3] + 1], None
        args = split_args(s.m, c[2] + 1, c[3])
        if lp[0] >= len(args):
            return text[c[0]:c[3] + 1], None
        var = s.m[args[lp[0]][0]:args[lp[0]][1]].strip()
        parts = [text[a:b].strip() for i, (a, b) in enumerate(args) if i != lp[0]]
        return text[c[0]:c[2] + 1] + ", ".join(parts) + ")", var

    def _left_var(self, ctx, c):
        """For a call of a helper with a left-flag parameter: drops that argument
        (an edit) and returns the flag variable's name."""
        s = ctx["s"]
        lp = None
        for cand in self.resolve(s, c[1], ctx["f"]):
            if id(cand) in self.left_params:
                lp = self.left_params[id(cand)]
        if lp is None:
            return None
        args = split_args(s.m, c[2] + 1, c[3])
        k = lp[0]
        if k >= len(args):
            return None
        var = s.m[args[k][0]:args[k][1]].strip()
        if k > 0:
            ctx["edits"].add(args[k - 1][1], args[k][1], "")
        elif len(args) > 1:
            ctx["edits"].add(args[0][0], args[1][0], "")
        else:
            ctx["edits"].add(args[0][0], args[0][1], "")
        return var

    def _wrap(self, ctx, c, before, after):
        """Text before and after the call (insertions, so that edits inside its
        arguments stay); returns the left-flag variable, if any."""
        ctx["edits"].add(c[0], c[0], before)
        ctx["edits"].add(c[3] + 1, c[3] + 1, after)
        if before.startswith("FEN_"):
            self._template_parens(ctx, c)
        return self._left_var(ctx, c)

    @staticmethod
    def _template_span(m, c):
        """(open, close) of the call's template argument list, or None."""
        t = m.find("<", c[0], c[2])
        if t < 0:
            return None
        e = match_fwd(m, t, "<", ">")
        return (t, e) if 0 <= e < c[2] else None

    def _template_comma(self, ctx, c):
        span = self._template_span(ctx["s"].m, c)
        return span is not None and len(split_args(ctx["s"].m, span[0] + 1, span[1])) > 1

    def _template_parens(self, ctx, c, force=False):
        """Inside a macro's argument a template argument with `?:` reads as
        comparisons to the formatter (and one with a comma splits the macro's
        arguments): parentheses around the argument, or the whole call."""
        s = ctx["s"]
        if force:
            ctx["edits"].add(c[0], c[0], "(")
            ctx["edits"].add(c[3] + 1, c[3] + 1, ")")
            return
        span = self._template_span(s.m, c)
        if span is None:
            return
        for a, b in split_args(s.m, span[0] + 1, span[1]):
            if bare_conditional(s.m, a, b):
                ctx["edits"].add(next_ns(s.m, a), next_ns(s.m, a), "(")
                ctx["edits"].add(prev_ns(s.m, b) + 1, prev_ns(s.m, b) + 1, ")")

    @staticmethod
    def _paren_template_text(call):
        """_template_parens on a call's text."""
        m = flowlib.mask(call)
        o = m.find("(")
        t = m.find("<", 0, o)
        if t < 0:
            return call
        e = match_fwd(m, t, "<", ">")
        if e < 0 or e > o:
            return call
        out = call
        for a, b in reversed(split_args(m, t + 1, e)):
            if bare_conditional(m, a, b):
                aa, bb = next_ns(m, a), prev_ns(m, b) + 1
                out = out[:aa] + "(" + out[aa:bb] + ")" + out[bb:]
        return out

    def _bare_return_after(self, seq, idx, ctx):
        """The bare `return;` right after seq[idx], or None."""
        m = ctx["s"].m
        if idx + 1 < len(seq) and seq[idx + 1].kind == "return" and \
                "".join(m[seq[idx + 1].start:seq[idx + 1].end].split()) == "return;":
            return seq[idx + 1]
        return None

    def _drop(self, st, ctx):
        self._drop_span(ctx, st.start, st.end)

    def _rewrite_expr(self, st, seq, idx, ctx, sole=False):
        s, f, edits = ctx["s"], ctx["f"], ctx["edits"]
        m = s.m
        if self._rewrite_flag(st, ctx):
            return
        c = exact_call(m, st.start, st.end)
        if c is None or not (self._flow_call(ctx, c) or c[1] in ("fen::ReturnTo", "fen::ReturnToLr")):
            if stmt_ends(m, st, self.end_macros(s.path)) and not ctx["in_macro"]:
                nx = self._bare_return_after(seq, idx, ctx)
                if nx is not None:
                    self._drop(nx, ctx)  # unreachable: the macro has left
                return
            if not self._hoist(st, st.start, st.end, ctx, sole):
                self._check_values(st.start, st.end, ctx)
            return
        name = c[1]
        if name == "fen::ReturnTo" and not ctx["in_macro"]:
            arg = s.text[c[2] + 1:c[3]].strip()
            edits.add(st.start, st.end, f"FEN_RETURN({arg});")
            # a `return;` right after is the macro's own
            nx = self._bare_return_after(seq, idx, ctx)
            if nx is not None:
                self._drop(nx, ctx)
            ctx["tail_calls"].add(st.start)
            return
        if name == "fen::ReturnToLr" and not ctx["in_macro"]:
            self.report.add(s, st.start, "fen::ReturnToLr() reads the ARM9's LR, not the routine's: FEN_RETURN_LR()")
            return
        nx = self._bare_return_after(seq, idx, ctx) if not ctx["in_macro"] else None
        if nx is not None:
            # the helper ends the routine where the old code returned
            self._drop(nx, ctx)
            var = self._wrap(ctx, c, "return ", "")
            ctx["tail_calls"].add(st.start)
        elif st.start in ctx["tail_set"] and not ctx["in_macro"]:
            var = self._wrap(ctx, c, "return ", "")
            ctx["tail_calls"].add(st.start)
        else:
            var = self._wrap(ctx, c, "FEN_DO(", ")")
        if var is not None:
            self._drop_left_checks(seq, idx, var, ctx)

    def _rewrite_flag(self, st, ctx):
        """`[const] bool v = Helper(..);` or `v = Helper(..);`, checked later by
        `if (!v) return[ false];`: FEN_DO, without the flag."""
        s, edits = ctx["s"], ctx["edits"]
        m = s.m
        text = s.text
        mm = re.compile(r"\s*(?:(?:const\s+)?bool\s+)?([A-Za-z_]\w*)\s*=(?!=)\s*").match(m, st.start)
        if not mm:
            return False
        c = exact_call(m, mm.end(), st.end)
        if c is None or not self._flow_call(ctx, c):
            return False
        v = mm.group(1)
        a, b = ctx["region"]
        guard = re.compile(r"if\s*\(\s*!\s*%s\s*\)\s*return(?:\s+false)?\s*;" % re.escape(v))
        decl = re.compile(r"\bbool\s+%s(?:\s*=\s*(?:false|true))?\s*;" % re.escape(v))
        guards = list(guard.finditer(m, a, b))
        if not guards:
            return False
        spans = [(g.start(), g.end()) for g in guards] + [(d.start(), d.end()) for d in decl.finditer(m, a, b)]
        for other in re.compile(r"\b%s\s*=(?!=)\s*" % re.escape(v)).finditer(m, a, b):
            oc = call_at(m, other.end())
            if oc and self._flow_call(ctx, oc):
                e = next_ns(m, oc[3] + 1)
                if e < b and m[e] == ";":
                    spans.append((other.start(), e + 1))
        uses = [u.start() for u in re.finditer(r"\b%s\b" % re.escape(v), m[a:b])]
        covered = [u for u in uses if any(x <= a + u < y for x, y in spans) or st.start <= a + u < st.end]
        if len(covered) != len(uses):
            self.report.add(s, st.start, f"flag {v} of {c[1]} is used besides `if (!{v}) return`: convert by hand")
            return True
        edits.add(st.start, c[0], "FEN_DO(")
        edits.add(c[3] + 1, c[3] + 1, ")")
        self._left_var(ctx, c)
        for x, y in spans:
            if x <= st.start < y or m[x:y].lstrip().startswith(v):
                continue  # the assignments: each rewritten as its own statement
            self._drop_span(ctx, x, y)
        return True

    def _drop_span(self, ctx, x, y):
        """Deletes text[x:y], and its line when nothing else is on it (a macro
        line with its continuation too)."""
        text = ctx["s"].text
        ctx["dropped"].add((x, y))
        xx = x
        while xx > 0 and text[xx - 1] in " \t":
            xx -= 1
        yy = y
        while yy < len(text) and text[yy] in " \t":
            yy += 1
        if yy + 1 < len(text) and text[yy] == "\\" and text[yy + 1] == "\n":
            yy += 1
        if (xx == 0 or text[xx - 1] == "\n") and yy < len(text) and text[yy] == "\n":
            ctx["edits"].add(xx, yy + 1, "")
        else:
            ctx["edits"].add(x, y, "")

    def _drop_left_checks(self, seq, idx, var, ctx):
        """After `Helper(.., var);`: the `if (var) return;` that follows (possibly
        after an else branch holding the same call), and `bool var;`."""
        s, edits = ctx["s"], ctx["edits"]
        m = s.m
        text = s.text
        f = ctx["f"]
        # search the enclosing function (or macro) text for the check and the declaration
        a, b = ctx["region"]
        pat_if = re.compile(r"if\s*\(\s*%s\s*\)\s*return\s*;" % re.escape(var))
        pat_decl = re.compile(r"\bbool\s+%s\s*;" % re.escape(var))
        for pat in (pat_if, pat_decl):
            for mm in pat.finditer(m, a, b):
                self._drop_span(ctx, mm.start(), mm.end())

    def _rewrite_if_guard(self, st, seq, idx, ctx, sole=False):
        """`if (!Helper(..)) return[ false];` and `if (c && !Helper(..)) ..`."""
        s, edits = ctx["s"], ctx["edits"]
        m = s.m
        if st.other is not None:
            return False
        then = st.then
        if then.kind == "block" and len([x for x in then.children if x.kind != "empty"]) == 1:
            then = [x for x in then.children if x.kind != "empty"][0]
        if then.kind != "return":
            return False
        rv = " ".join(m[then.start + 6:then.end].rstrip(";").split())
        if rv not in ("", "false"):
            return False
        a, b = st.cond
        # the last conjunct: !Helper(..)
        parts = split_and(m, a, b)
        x, y = parts[-1]
        xx = next_ns(m, x)
        if xx >= y or m[xx] != "!":
            return False
        c = exact_call(m, xx + 1, y)
        if c is None or not self._flow_call(ctx, c):
            return False
        # a macro's own statement may end without `;` (its users add it)
        semi = ";" if m[st.start:st.end].rstrip()[-1:] in (";", "}") else ""
        braced = st.then.kind == "block"
        if len(parts) == 1:
            braced = braced and sole
            edits.add(st.start, c[0], "{ FEN_DO(" if braced else "FEN_DO(")
        else:
            k = parts[-2][1]
            while k > a and m[k - 1].isspace():
                k -= 1
            edits.add(k, c[0], ") { FEN_DO(" if braced else ") FEN_DO(")
        edits.add(c[3] + 1, st.end, "); }" if braced else ")" + semi)
        self._left_var(ctx, c)
        return True

    def _comma_calls(self, a, b, ctx):
        """`(Helper(..), value)` in m[a:b]: (open, close, call, value text) of
        each comma expression whose first operand is a flow helper's call."""
        s = ctx["s"]
        m = s.m
        found = []
        for mm in re.finditer(r"\(", m[a:b]):
            o = a + mm.start()
            p = prev_ns(m, o)
            if p >= 0 and (m[p].isalnum() or m[p] in "_)]>"):
                _, w = word_at_end(m, p)
                if w not in ("return", "case"):
                    continue  # a call's or a cast's parenthesis, not a comma expression
            i = next_ns(m, o + 1)
            c = call_at(m, i)
            if not c or not self._flow_call(ctx, c):
                continue
            k = next_ns(m, c[3] + 1)
            if k >= b or m[k] != ",":
                continue
            e = match_fwd(m, o, "(", ")")
            if e < 0 or e > b:
                continue
            found.append((o, e, c, s.text[k + 1:e].strip()))
        return found

    def _value_commas(self, found, ctx):
        """Each `(Helper(..), value)` becomes FEN_VALUE(Helper(..), value): the
        helper runs where the expression has it run, and Left passes on."""
        edits = ctx["edits"]
        for o, e, c, value in found:
            edits.add(o, o, "FEN_VALUE")
            self._template_parens(ctx, c, force=self._template_comma(ctx, c))
            self._left_var(ctx, c)
        return bool(found)

    def _hoist(self, st, a, b, ctx, sole):
        """`(Helper(..), r[n])` evaluated first in m[a:b] (a condition or an
        expression statement): the call goes before the statement as FEN_DO,
        and r[n] stays. Anywhere else the comma expression becomes FEN_VALUE."""
        s, edits = ctx["s"], ctx["edits"]
        m = s.m
        found = self._comma_calls(a, b, ctx)
        if not found:
            return False
        o, e, c, value = found[0]
        # evaluated first and unconditionally: no &&, || or ?: before it
        conditional = re.search(r"&&|\|\||\?", m[a:o]) is not None
        if len(found) > 1 or conditional or "(" in value or "," in value or ctx["in_macro"]:
            return self._value_commas(found, ctx)
        call, var = self._call_text(ctx, c)
        lead = f"FEN_DO({self._paren_template_text(call)}); "
        edits.add(o, e + 1, value)
        if sole:
            edits.add(st.start, st.start, "{ " + lead)
            edits.add(st.end, st.end, " }")
        else:
            edits.add(st.start, st.start, lead)
        return True

    def _rewrite_return(self, st, seq, idx, ctx, sole=False):
        s, f, edits = ctx["s"], ctx["f"], ctx["edits"]
        m = s.m
        val = m[st.start + 6:st.end]
        v = " ".join(val.rstrip().rstrip(";").split())
        semi = ";" if val.rstrip().endswith(";") else ""
        if v == "":
            if ctx["in_macro"]:
                self.report.add(s, st.start, "`return;` in a macro: what it means depends on its users")
            elif f.kind == "body":
                self.report.add(s, st.start, f"`return;` in the body of {f.name}: leave with a kit macro")
            else:
                edits.add(st.start, st.end, f"return {NEXT}{semi}")
            return
        if v in (NEXT, LEFT):
            return
        if ctx["is_bool"] or ctx["in_macro"]:
            if v == "true":
                edits.add(st.start, st.end, f"return {NEXT}{semi}")
                return
            if v == "false":
                edits.add(st.start, st.end, f"return {LEFT}{semi}")
                self.report.add(s, st.start, "`return false;` of the old convention became Left: check that the "
                                             "routine has left there")
                return
            cm = re.fullmatch(r"(.*),\s*true", v)
            if cm:
                # keep the original spelling up to the comma
                body = s.text[st.start + 6:st.end]
                k = body.rfind("true")
                edits.add(st.start + 6 + k, st.start + 6 + k + 4, NEXT)
                return
        if ctx["is_bool"]:
            parts = split_and(m, st.start + 6, st.end - (1 if semi else 0))
            calls = [exact_call(m, x, y) for x, y in parts]
            if len(parts) > 1 and all(cc is not None and self._flow_call(ctx, cc) for cc in calls):
                texts = [self._call_text(ctx, cc)[0] for cc in calls]
                new = " ".join(f"FEN_DO({t});" for t in texts[:-1]) + f" return {texts[-1]};"
                edits.add(st.start, st.end, "{ " + new + " }" if sole else new)
                return
        c = exact_call(m, st.start + 6, st.end)
        if c is not None and (self._flow_call(ctx, c) or c[1] in self.leave_macros(s.path)):
            self._left_var(ctx, c)
            return
        if re.fullmatch(r".*,\s*fen::Flow::(Next|Left)", v):
            return
        if ctx["in_macro"]:
            return
        self.report.add(s, st.start, f"`return {v}` in {f.name or 'a lambda'}, which calls or leaves: its value "
                                     "must go another way")

    def _check_values(self, a, b, ctx, guard=False):
        """Flow helpers used as values in m[a:b] (other than FEN_DO's and
        return's own, and an if guard rewritten already)."""
        s, f = ctx["s"], ctx["f"]
        m = s.m
        lambdas = s.nested_lambdas(f.block) if getattr(f, "block", None) is not None else []
        found = [x for x in self._comma_calls(a, b, ctx)
                 if not any(lam.lambda_start <= x[0] < lam.lambda_end for lam in lambdas)]
        self._value_commas(found, ctx)
        done = {x[2][0] for x in found}
        for mm in re.finditer(r"(?<![\w.>:])(?:[A-Za-z_]\w*\s*::\s*)*[A-Za-z_]\w*\s*(?:<|\()", m[a:b]):
            i = a + mm.start()
            c = call_at(m, i)
            if not c or c[1] in KIT_LEAVE or c[1] in self.leave_macros(s.path) or i in done:
                continue
            if any(lam.lambda_start <= i < lam.lambda_end for lam in lambdas):
                continue  # a nested lambda's own concern
            k = prev_ns(m, i)
            if k >= 0 and m[k] == "(":
                st, w = word_at_end(m, prev_ns(m, k))
                if w in ("FEN_DO", "FEN_VALUE"):
                    continue
                if re.search(r"static_cast\s*<\s*void\s*>\s*$", m[max(0, k - 40):k]):
                    continue  # dropped on purpose
            if re.search(r"\(\s*void\s*\)\s*$", m[max(0, i - 20):i]):
                continue
            if self._flow_call(ctx, c):
                self.report.add(s, i, f"result of {c[1]} used as a value: pass its fen::Flow on")

    # ---- macros ---------------------------------------------------------------
    def _convert_macros(self, s, edits):
        text = s.text
        for mm in re.finditer(r"^[ \t]*#[ \t]*define[ \t]+([A-Za-z_]\w*)(\([^)]*\))?", text, re.M):
            name = mm.group(1)
            # the logical line
            e = mm.end()
            while True:
                nl = text.find("\n", e)
                if nl < 0:
                    nl = len(text)
                    break
                if text[nl - 1] == "\\":
                    e = nl + 1
                    continue
                break
            a, b = mm.end(), nl
            body = text[a:b]
            params = [x.strip() for x in mm.group(2)[1:-1].split(",")] if mm.group(2) else []
            # the old helper-call macros: a lambda that calls, and `fenWent`
            if "fenWent" in body:
                inner = re.search(r"\[&\]\s*\{\s*\\?\s*([A-Z_][A-Z0-9_]*)\s*\(([^;]*)\)\s*;", body)
                if inner:
                    edits.add(a, b, f" {inner.group(1)}({inner.group(2).strip()})")
                    self._helper_call_comment(s, mm.start(), edits)
                else:
                    self.report.add(s, mm.start(), f"macro {name}: unrecognised helper-call form")
                continue
            masked = mask_macro(body)
            sub = MacroSource(s, a, masked)
            fake = flowlib.Func()
            fake.kind = "macro"
            fake.name = name
            ctx = dict(s=sub, f=fake, is_bool=False, edits=edits, tail_set=set(), tail_calls=set(), in_macro=True,
                       params=set(params), region=(a, b), dropped=set())
            if not re.search(r"\breturn\b|\bif\s*\(", masked):
                # an expression macro: its comma expressions only
                self._value_commas(self._comma_calls(a, b, ctx), ctx)
                continue
            seq = flowstmt.parse_seq(sub.m, a, b)
            self._rewrite_seq(seq, ctx)

    def _helper_call_comment(self, s, at, edits):
        """The comment above an old helper-call macro ("A call ..: the helper
        returns false when the call diverted, ..") says what it is now."""
        text = s.text
        start = text.rfind("\n", 0, at) + 1  # the macro's line
        lines = []
        k = start
        while k > 0:
            ls = text.rfind("\n", 0, k - 1) + 1
            line = text[ls:k - 1]
            if not line.lstrip().startswith("//"):
                break
            lines.insert(0, line)
            k = ls
        if not lines:
            return
        indent = re.match(r"[ \t]*", lines[0]).group(0)
        prose = " ".join(x.strip()[2:].strip() for x in lines)
        mm = re.fullmatch(r"(A call\b.*?)(?::\s*the helper| that) returns false when the call diverted\b.*", prose)
        if mm:
            edits.add(k, start, f"{indent}// {mm.group(1).strip()} (which returns fen::Flow).\n")

    def write(self, changed, fmt=True):
        for p, new in changed:
            with open(p, "w", encoding="utf-8") as fh:
                fh.write(new)
        if fmt and changed:
            files = [rel(self.repo, p) for p, _ in changed]
            for i in range(0, len(files), 200):
                subprocess.run([os.path.join(self.repo, "scripts", "format.sh")] + files[i:i + 200], check=True,
                               cwd=self.repo)


def stmt_ends(m, st, ends):
    """Whether an expression statement never completes: a macro that always
    leaves, or a call that does not return."""
    c = exact_call(m, st.start, st.end)
    if c:
        return c[1] in ends or c[1] in NORETURN
    w = m[st.start:st.end].strip().rstrip(";").strip()
    return w in ends


def param_name(p):
    """The name a parameter declaration introduces (a function pointer's too)."""
    p = re.sub(r"=[^,]*$", "", p).strip()
    fp = re.search(r"\(\s*\*\s*(?:const\s+)?([A-Za-z_]\w*)\s*\)\s*\(", p)
    if fp:
        return fp.group(1)
    mm = re.search(r"([A-Za-z_]\w*)\s*(?:\[[^\]]*\])?$", p)
    return mm.group(1) if mm else None


def bare_conditional(m, a, b):
    """Whether m[a:b] holds `?:` outside parentheses of its own."""
    x, y = next_ns(m, a), prev_ns(m, b)
    if x > y or "?" not in m[x:y + 1]:
        return False
    return not (m[x] == "(" and match_fwd(m, x, "(", ")") == y)


def split_and(m, a, b):
    """Top-level `&&` conjuncts of m[a:b]."""
    parts = []
    depth = 0
    start = a
    k = a
    while k < b:
        c = m[k]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif depth == 0 and m.startswith("&&", k):
            parts.append((start, k))
            start = k + 2
            k += 2
            continue
        elif depth == 0 and m.startswith("||", k):
            return [(a, b)]
        k += 1
    parts.append((start, b))
    return parts


def mask_macro(body):
    """A macro body as code: comments blanked, line continuations as spaces."""
    out = flowlib.mask(body.replace("\\\n", "  "))
    return out


class MacroSource:
    """A Source-like view of one macro body (offsets into the file's text)."""

    def __init__(self, s, a, masked):
        self.path = s.path
        self.rel = s.rel
        self.text = s.text
        self.m = " " * a + masked + " " * (len(s.text) - a - len(masked))
        self.funcs = []
        self.real = s

    def nested_lambdas(self, block):
        return []


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("repo")
    ap.add_argument("--dry-run", action="store_true", help="change nothing; list the files it would change")
    ap.add_argument("--no-format", action="store_true", help="leave formatting to the caller")
    ap.add_argument("--verbose", action="store_true")
    args = ap.parse_args()
    repo = os.path.abspath(args.repo)
    conv = Converter(repo, args.verbose)
    changed = conv.convert()
    if args.dry_run:
        for p, _ in changed:
            print("would change", rel(repo, p))
    else:
        conv.write(changed, not args.no_format)
    print(f"flow_convert: {len(changed)} files changed", file=sys.stderr)
    items = sorted(set(conv.report.items))
    if items:
        print(f"flow_convert: {len(items)} places to finish by hand:", file=sys.stderr)
        for path, line, msg in items:
            print(f"{path}:{line}: {msg}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
