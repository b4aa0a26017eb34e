#!/usr/bin/env python3
"""Mutation testing of the translated game code: one small change to a
routine file, an incremental build of that object and the game test
executable, the tests of the file's library or overlay. Usage in
scripts/README.md."""

import argparse, difflib, fcntl, functools, json, os, random, re, shutil, subprocess, sys, threading, time
from pathlib import Path

from flowlib import mask, match_back, match_fwd, next_ns, split_args

ROOT = Path(__file__).resolve().parent.parent
WORK = ROOT / "build-mutants"
OPS = ("cmp", "cond", "sign", "const", "logic", "minmax", "drop", "arg", "reg")
OPTIONAL_OPS = ("cycles",)
SKIP_DIRS = {"tests", "bench", "guest", "fuzz", "tools"}
TEST_BINARY = "fen_game_tests"
# The program (an optimised, link-time-optimised link) is not relinked for every mutant.
WORKER_OPTION = "FEN_GAME_TESTS_AFTER_PROGRAM:BOOL=OFF"

# ---------------------------------------------------------------- source text


def match_close(s, i):
    """Index of the bracket closing the one at s[i]."""
    return match_fwd(s, i, s[i], {"(": ")", "[": "]", "{": "}"}[s[i]])


FUNC_MACRO = re.compile(r"\bFEN_FUNC\w*\s*\(\s*(\w+)[^()]*\)\s*$")
FUNC_HEAD = re.compile(r"\)\s*(?:const|noexcept|override|final|mutable|\s)*(?:->\s*[\w:<>,\s*&]+)?\s*$")


def regions(m):
    """(start, end, name, kind) of every function body at namespace scope
    ('code': routine bodies and the file's helpers) and every namespace-scope
    constant's initializer ('data')."""
    found, i, head = [], 0, 0
    while i < len(m):
        c = m[i]
        if c == "{":
            h = m[head:i]
            close = match_close(m, i)
            if re.search(r'\b(namespace\b[\w\s:]*|extern\s*"\s*"\s*)$', h):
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
                found.append((i + 1, close, name, "code"))
                i = head = close + 1
                continue
            i = close + 1  # a struct, an enum or an initializer: the declaration goes on to its ';'
            continue
        if c == "}":
            i = head = i + 1
            continue
        if c == ";":
            h = m[head:i]
            if re.match(r"\s*(?:(?:static|inline)\s+)*(?:constexpr|const)\b", h):
                eq = re.search(r"=|\{", h)
                nm = re.search(r"(\w+)\s*(?:\[[^\]]*\]\s*)?(?:=|\{)", h)
                if eq:
                    found.append((head + eq.start(), i, nm.group(1) if nm else "?", "data"))
            i = head = i + 1
            continue
        i += 1
    return found


# Spans inside a body that are not the guest's: cycle counts, the fatal report of
# a jump table, static checks, and the call-site index and return address that
# select the link register of a call.
NOT_GUEST = re.compile(r"\b(FEN_CYCLES|FEN_BAD_JUMP|static_assert|FEN_\w*_NTH|FEN_CALL_WITH_LR)\s*\(")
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


def feeds_call(m, stmts, n, reg):
    """Whether statement n's register is an argument: a call follows before
    the register is written again or its block ends."""
    end, depth = stmts[n][1], 0
    for a, b in stmts[n + 1 : n + 9]:
        depth += m.count("{", end, a) - m.count("}", end, a)
        if depth < 0 or re.match(r"r\[%s\]\s*(?:[-+*/%%&|^]|<<|>>)?=(?!=)" % reg, m[a:b]):
            return False
        if CALLS.search(m, a, b):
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


def sites(text, ops=OPS):
    """Every mutation site of a routine file: (op, start, end, routine,
    [replacements]) in text order."""
    m = mask(text)
    found = []
    for rs, re_, name, kind in regions(m):
        excl = []
        for g in NOT_GUEST.finditer(m, rs, re_):
            close = match_close(m, g.end() - 1)
            a = g.end()
            if g.group(1).endswith("_NTH") or g.group(1) == "FEN_CALL_WITH_LR":
                a = m.rfind(",", g.end(), close) + 1 or close
            excl.append((a, close))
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
        for c in SIGN.finditer(m, rs, re_):
            g = 1 if c.group(1) else 2 if c.group(2) else 3
            t = c.group(g)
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
    found.sort(key=lambda s: (s[1], OPS.index(s[0]) if s[0] in OPS else 99))
    return found


def make_mutant(text, rel, unit, site, repl):
    op, a, b, name, _ = site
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
            for s in sites(text, ops):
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


def run(cmd, cwd=None, timeout=None, log=None):
    """(exit code or 'timeout', output, seconds) of a command in its own process group."""
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         errors="replace", start_new_session=True)
    try:
        outp, rc = p.communicate(timeout=timeout)[0], p.returncode
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, 9)
        outp, rc = p.communicate()[0], "timeout"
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
    by = {}
    for r in rows:
        by.setdefault(r["unit"], []).append(r["outcome"])
    print(f"{'unit':14} {'mutants':>7} {'killed':>7} {'survived':>8} {'uncompiled':>10} {'timeout':>7}", file=out)
    tot = [0] * 5
    for u in sorted(by):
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
            for ctag, c1, c2, d1, d2 in difflib.SequenceMatcher(None, oline, nline, autojunk=False).get_opcodes():
                if ctag == "equal" and c1 <= col and col + length <= c2:
                    return npos + d1 + col - c1
            return None
    return None


def relocate(mu, old, text):
    """The mutant in today's text of its file (old: the text it was sampled
    from): where it was, on the one line that still reads as it did then at
    the same column, or followed through the diff of an edited line; None
    when the mutated text itself has changed."""
    if text[mu.start : mu.end] == mu.orig and norm(text[text.rfind("\n", 0, mu.start) + 1 :].split("\n", 1)[0]) == norm(mu.before):
        return mu
    col = mu.start - (old.rfind("\n", 0, mu.start) + 1)
    found, pos = [], 0
    for line in text.splitlines(True):
        if norm(line) == norm(mu.before) and line[col : col + len(mu.orig)] == mu.orig:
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
    total = total or len(todo) + len(done)
    todo = [mu for mu in todo if mu.id not in done]
    WORK.mkdir(exist_ok=True)
    cpus = len(os.sched_getaffinity(0))
    workers = [Worker(i) for i in range(a.jobs)]
    if not all(w.lock() for w in workers):
        sys.exit("another run is using the workers in build-mutants/")
    t0 = time.monotonic()
    fresh = sum(not (w.build / "build.ninja").exists() for w in workers)  # the cores go to the full builds
    on_each(workers, lambda w: w.prepare(sha, max(1, cpus // max(1, fresh))))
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


def cmd_report(a):
    rows = load_results(a.results)
    equivalent = load_equivalent(a.equivalent)
    by, eq = {}, []
    for r in rows:
        if r["outcome"] in ("uncompiled", "error", None):
            continue
        mu = Mutant(**{k: r[k] for k in Mutant.FIELDS})
        if mu.key() in equivalent:
            eq.append((r, equivalent[mu.key()]))
            continue
        k, n = by.get(r["unit"], (0, 0))
        by[r["unit"]] = (k + (r["outcome"] != "survived"), n + 1)
    lines = [f"{u} killed {k} of {n} ({100 * k / n:.0f}%)" for u, (k, n) in sorted(by.items())]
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
