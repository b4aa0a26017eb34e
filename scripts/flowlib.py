"""A small C++ source model for flow_convert.py: masked text (comments,
literals and preprocessor lines blanked, offsets kept), #define bodies, and
the brace structure with function definitions, routine bodies and lambdas."""
import re

IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
CONTROL = {"if", "for", "while", "switch", "catch", "else", "do", "try", "return", "sizeof", "alignof",
           "decltype", "noexcept", "static_assert", "requires", "constexpr"}
TRAILING = {"const", "noexcept", "mutable", "override", "final"}


def mask(text):
    """Comments, string and char literals and preprocessor lines as spaces
    (newlines kept), so that offsets in the result are offsets in `text`."""
    out = list(text)
    n = len(text)
    i = 0
    line_start = True

    def blank(a, b):
        for k in range(a, b):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = text[i]
        if line_start and c == "#":
            j = i
            while j < n:
                if text[j] == "\n" and text[j - 1] != "\\":
                    break
                if text.startswith("/*", j):
                    e = text.find("*/", j + 2)
                    j = n if e < 0 else e + 2
                    continue
                j += 1
            blank(i, j)
            i = j
            continue
        if c == "\n":
            line_start = True
            i += 1
            continue
        if c in " \t\r":
            i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            blank(i, j)
            i = j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            blank(i, j)
            i = j
            continue
        if c == '"':
            # raw string: R"delim( ... )delim"
            if i > 0 and text[i - 1] == "R" and (i < 2 or not (text[i - 2].isalnum() or text[i - 2] == "_")
                                                 or text[i - 2] in "uL8"):
                k = text.find("(", i)
                delim = text[i + 1:k]
                e = text.find(")" + delim + '"', k)
                e = n if e < 0 else e + len(delim) + 2
                blank(i + 1, e - 1)
                i = e
                continue
            j = i + 1
            while j < n and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            blank(i + 1, j)
            i = j + 1
            continue
        if c == "'":
            # digit separator: inside a number token
            k = i - 1
            while k >= 0 and (text[k].isalnum() or text[k] in "_'."):
                k -= 1
            if i > 0 and (text[i - 1].isalnum()) and text[k + 1].isdigit():
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            blank(i + 1, j)
            i = j + 1
            continue
        i += 1
    return "".join(out)


def defines(text):
    """#define NAME(params) body -> {name: (params or None, body)}, comments
    removed, continuations joined."""
    result = {}
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        start = i
        while line.endswith("\\") and i + 1 < len(lines):
            i += 1
            line = line[:-1] + " " + lines[i]
        i += 1
        m = re.match(r"\s*#\s*define\s+([A-Za-z_]\w*)(\(([^)]*)\))?(.*)$", line)
        if not m:
            continue
        body = re.sub(r"//.*$", "", re.sub(r"/\*.*?\*/", " ", m.group(4)))
        params = [p.strip() for p in m.group(3).split(",")] if m.group(2) else None
        result[m.group(1)] = (params, body.strip(), start)
    return result


def prev_ns(m, i):
    """Index of the last non-space character before i, or -1."""
    i -= 1
    while i >= 0 and m[i].isspace():
        i -= 1
    return i


def next_ns(m, i):
    n = len(m)
    while i < n and m[i].isspace():
        i += 1
    return i


def word_at_end(m, p):
    """(start, word) of the identifier ending at index p (inclusive), or (p+1, '')."""
    k = p
    while k >= 0 and (m[k].isalnum() or m[k] == "_"):
        k -= 1
    w = m[k + 1:p + 1]
    if w and not (w[0].isalpha() or w[0] == "_"):
        return p + 1, ""
    return k + 1, w


def match_back(m, p, close, open_):
    """Index of the bracket opening the one closed at p."""
    depth = 0
    while p >= 0:
        c = m[p]
        if c == close:
            depth += 1
        elif c == open_:
            depth -= 1
            if depth == 0:
                return p
        p -= 1
    return -1


def match_fwd(m, p, open_, close):
    depth = 0
    n = len(m)
    while p < n:
        c = m[p]
        if c == open_:
            depth += 1
        elif c == close:
            depth -= 1
            if depth == 0:
                return p
        p += 1
    return -1


def split_args(m, a, b):
    """Top-level comma-separated spans of m[a:b]."""
    spans = []
    depth = 0
    start = a
    for k in range(a, b):
        c = m[k]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "," and depth == 0:
            spans.append((start, k))
            start = k + 1
    if m[start:b].strip() or spans:
        spans.append((start, b))
    return spans


class Block:
    __slots__ = ("open", "close", "kind", "parent", "children", "func")

    def __init__(self, open_, kind, parent):
        self.open = open_
        self.close = None
        self.kind = kind  # file namespace anon class func body lambda control other
        self.parent = parent
        self.children = []
        self.func = None


class Func:
    """A function definition, routine body or lambda."""

    def __init__(self):
        self.kind = None  # 'helper' 'body' 'lambda'
        self.name = None  # helper/body name; lambda: the variable it is bound to, or None
        self.head = None  # (start, end) of the text before the name (return type, specifiers)
        self.type_span = None  # (start, end) of the return type token in the text
        self.type = None  # 'void' 'bool' 'fen::Flow' ... or None
        self.params = None  # (start, end) inside the parentheses
        self.open = None
        self.close = None
        self.block = None
        self.parent = None  # enclosing Func for lambdas
        self.local = False  # file-local: anonymous namespace or static
        self.path = None
        self.arrow = None  # lambda: (start, end) of an explicit `-> T`, else None
        self.lambda_start = None  # position of the lambda's `[`
        self.lambda_end = None  # position after the lambda's closing brace
        self.bound = None  # lambda: 'var' (auto x = [..]), 'arg' (passed directly), 'call' ([..]{..}()), None


class Source:
    def __init__(self, path, text, body_macros):
        self.path = path
        self.text = text
        self.m = mask(text)
        self.defs = defines(text)
        self.funcs = []
        self.root = None
        self._parse(body_macros)

    def _classify(self, o, parent, body_macros):
        m = self.m
        p = prev_ns(m, o)
        in_func = parent.kind in ("func", "body", "lambda", "control", "other") and self._enclosing_func(parent)
        # trailing specifiers and a trailing return type
        arrow = None
        seg = m[max(0, o - 300):o]
        t = re.search(r"\)\s*((?:(?:mutable|const|noexcept|override|final)\s*)*)(->\s*[\w:<>,\s\*&]+?)?\s*$", seg)
        if t and t.group(0).strip() != ")":
            if t.group(2):
                arrow = (o - len(seg) + t.start(2), o - len(seg) + t.end(2))
            p = o - len(seg) + t.start()
        if p < 0:
            return "other", None
        c = m[p]
        if c == ")":
            q = match_back(m, p, ")", "(")
            if q < 0:
                return "other", None
            rr = prev_ns(m, q)
            if rr >= 0 and m[rr] == "]":
                return self._lambda(rr, q, p, o, arrow)
            s, w = word_at_end(m, rr)
            if w in CONTROL:
                return "control", None
            if w in body_macros:
                f = Func()
                f.kind = "body"
                args = split_args(m, q + 1, p)
                f.name = m[args[0][0]:args[0][1]].strip() if args else "?"
                f.head = (s, s)
                f.params = (q + 1, p)
                return "body", f
            if not w or in_func:
                return "control", None
            # a constructor's member initializer list: `X() : a(1) {`
            f = Func()
            f.kind = "helper"
            f.name = w
            f.params = (q + 1, p)
            # qualified name
            ns = s
            while True:
                k = prev_ns(m, ns)
                if k >= 1 and m[k] == ":" and m[k - 1] == ":":
                    s2, w2 = word_at_end(m, prev_ns(m, k - 1))
                    if w2:
                        ns = s2
                        continue
                break
            # head: back to the previous `;`, `{`, `}` or access label
            k = ns - 1
            depth = 0
            while k >= 0:
                ch = m[k]
                if ch in ")]>":
                    depth += 1
                elif ch in "([<":
                    depth -= 1
                elif depth <= 0 and ch in ";{}":
                    break
                elif depth <= 0 and ch == ":" and m[k - 1] != ":" and (k + 1 >= len(m) or m[k + 1] != ":"):
                    break
                k -= 1
            f.head = (k + 1, ns)
            head = m[k + 1:ns]
            if re.search(r"[=,]", re.sub(r"<[^<>]*>", "", head)) or re.search(r"\)\s*$", head.strip()):
                return "control", None  # an initializer or a member initializer list
            ty = strip_specifiers(head)
            f.type = ty
            if ty:
                tm = list(re.finditer(re.escape(ty), m[k + 1:ns]))
                if tm:
                    f.type_span = (k + 1 + tm[-1].start(), k + 1 + tm[-1].end())
            if arrow:
                f.arrow = arrow
            return "func", f
        if c == "]":
            return self._lambda(p, None, None, o, arrow)
        s, w = word_at_end(m, p)
        if w in ("else", "do", "try"):
            return "control", None
        pre = m[max(0, o - 200):o]
        nm = re.search(r"\bnamespace\s*([\w:]*)\s*$", pre)
        if nm:
            return ("namespace" if nm.group(1) else "anon"), None
        if re.search(r"\b(struct|class|union)\s+[\w:]+(\s+final)?(\s*:[^;{}()]*)?\s*$", pre) or re.search(
                r"\b(struct|class|union)\s*$", pre):
            return "class", None
        if re.search(r'\bextern\s*"\s*"\s*$', pre):
            return "namespace", None
        return ("control" if in_func else "other"), None

    def _lambda(self, close_bracket, lparen, rparen, o, arrow):
        m = self.m
        ob = match_back(m, close_bracket, "]", "[")
        f = Func()
        f.kind = "lambda"
        f.lambda_start = ob
        f.params = (lparen + 1, rparen) if lparen is not None else None
        f.arrow = arrow
        # how the lambda is bound: `auto name = [..]`, an argument, or called at once
        k = prev_ns(m, ob)
        if k >= 0 and m[k] == "=":
            s, w = word_at_end(m, prev_ns(m, k))
            f.name = w or None
            f.bound = "var"
        elif k >= 0 and m[k] in "(,":
            f.bound = "arg"
        else:
            f.bound = "stmt"
        return "lambda", f

    def _enclosing_func(self, b):
        while b is not None:
            if b.kind in ("func", "body", "lambda"):
                return b
            b = b.parent
        return None

    def _parse(self, body_macros):
        m = self.m
        root = Block(-1, "file", None)
        root.close = len(m)
        self.root = root
        cur = root
        for i, c in enumerate(m):
            if c == "{":
                kind, f = self._classify(i, cur, body_macros)
                b = Block(i, kind, cur)
                cur.children.append(b)
                if f is not None:
                    f.open = i
                    f.block = b
                    f.path = self.path
                    eb = self._enclosing_func(cur)
                    f.parent = eb.func if eb is not None else None
                    anc = cur
                    while anc is not None:
                        if anc.kind == "anon":
                            f.local = True
                        anc = anc.parent
                    if f.kind == "helper" and f.head and re.search(r"\bstatic\b", m[f.head[0]:f.head[1]]):
                        f.local = True
                    if f.kind == "lambda":
                        f.local = True
                    b.func = f
                    self.funcs.append(f)
                cur = b
            elif c == "}":
                if cur.parent is None:
                    continue  # unbalanced: ignore
                cur.close = i
                if cur.func is not None:
                    cur.func.close = i
                    if cur.func.kind == "lambda":
                        cur.func.lambda_end = i + 1
                        k = next_ns(m, i + 1)
                        if k < len(m) and m[k] == "(" and cur.func.bound == "stmt":
                            cur.func.bound = "call"
                cur = cur.parent

    def own_spans(self, f):
        """Spans of f's body text that belong to f itself (nested lambdas cut out)."""
        spans = []
        start = f.open + 1
        for lam in self.nested_lambdas(f.block):
            spans.append((start, lam.lambda_start))
            start = lam.lambda_end
        spans.append((start, f.close))
        return [(a, b) for a, b in spans if b > a]

    def nested_lambdas(self, block):
        out = []
        for ch in block.children:
            if ch.func is not None and ch.func.kind == "lambda":
                out.append(ch.func)
            elif ch.func is None:
                out.extend(self.nested_lambdas(ch))
        out.sort(key=lambda x: x.lambda_start)
        # a lambda inside another's capture or parameters is the outer one's
        res = []
        end = -1
        for x in out:
            if x.lambda_start >= end:
                res.append(x)
                end = x.lambda_end
        return res


SPECIFIERS = re.compile(r"\b(static|inline|constexpr|consteval|extern|friend|virtual|explicit|FEN_INLINE)\b")


def strip_specifiers(head):
    h = re.sub(r"\[\[.*?\]\]", " ", head)
    h = re.sub(r"__attribute__\s*\(\(.*?\)\)", " ", h)
    # template <...> with nested angle brackets
    while True:
        t = re.search(r"\btemplate\s*<", h)
        if not t:
            break
        depth = 0
        k = t.end() - 1
        while k < len(h):
            if h[k] == "<":
                depth += 1
            elif h[k] == ">":
                depth -= 1
                if depth == 0:
                    break
            k += 1
        h = h[:t.start()] + " " + h[k + 1:]
    h = SPECIFIERS.sub(" ", h)
    h = re.sub(r"\b(public|private|protected)\s*:", " ", h)
    return " ".join(h.split())
