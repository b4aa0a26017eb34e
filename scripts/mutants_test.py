"""Self-tests of scripts/mutants.py: where its operators find sites, what they
make of them, and the sampling. python3 -m unittest discover -s scripts -p 'mutants_test.py'"""

import contextlib, io, json, sys, tempfile, unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import mutants as M

ROUTINE = """// FEN_FUNC(Commented) { r[0] = 1; }
#include "runtime/kit.h"
namespace {
constexpr u32 kField = 0x1C, kPool = 0x02010054;
struct Row { u32 a = 7; };
fen::Flow Helper(fen::Frame& f, u32* r) {
    r[1] = r[2] + 3;
    return fen::Flow::Next;
}
} // namespace

FEN_FUNC(Body) {
    FEN_CYCLES(9);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, r[0] + kField);
    fen::Subs(r, r[4], 0);
    if (fen::LT(r) && r[5] != 2) r[6] = static_cast<s32>(r[4]) >> 1;
    u32 count = std::min<u32>(r[4], 8);
    const char* text = "r[0] == 5";
    r[0] = r[4];
    r[1] = 1;
    fen::OutArg(r, 0, kPool);
    FEN_CALL_NTH(Callee, 2);
    switch (r[0]) {
    case 3: r[2] = fen::LdS8(r, r[1]); break;
    default: FEN_BAD_JUMP(r[0], "table 0x020A1230");
    }
    FEN_POP_RETURN(1u << 4);
}
FEN_ALSO_AT(Body, 0x02010100, kMainProgram, 0);
"""


def changes(text, ops=M.OPS):
    """(op, line, original, replacements) of every site."""
    return [(op, text.count("\n", 0, a) + 1, text[a:b], reps) for op, a, b, _, reps in M.sites(text, ops)]


class Sites(unittest.TestCase):
    def setUp(self):
        self.found = changes(ROUTINE)

    def test_each_operator_makes_its_change(self):
        rows = [
            ("cmp", 17, "!=", ["=="]),
            ("cond", 17, "LT", ["LE", "CC"]),
            ("sign", 17, "s32", ["u32"]),
            ("sign", 25, "LdS8", ["Ld8"]),
            ("logic", 17, "&&", ["||"]),
            ("minmax", 18, "min", ["max"]),
            ("reg", 15, "0", ["1"]),
            ("const", 4, "0x1C", ["0x1D", "0x1B", "0x1E", "0x1A", "0x20", "0x18"]),
            ("const", 4, "0x02010054", ["0x02010058", "0x02010050"]),
            ("const", 7, "3", ["4", "2", "5", "1", "7"]),
            ("drop", 17, "r[6] = static_cast<s32>(r[4]) >> 1", ["(void)0"]),
            ("drop", 25, "break", ["(void)0"]),
            ("drop", 23, "FEN_CALL_NTH(Callee, 2)", ["(void)0"]),
            ("arg", 20, "r[4]", ["(r[4]) ^ 1"]),
            ("arg", 21, "1", ["0"]),
            ("arg", 22, "kPool", ["(kPool) ^ 1"]),
        ]
        for row in rows:
            self.assertIn(row, self.found)

    def test_what_is_not_the_guests_is_left_alone(self):
        lines = {line for _, line, _, _ in self.found}
        # The comment, the include, the struct, the cycle count, the string, the
        # call-site index, the jump table's report and the registration.
        for line in (1, 2, 5, 13, 19, 26, 30):
            self.assertNotIn(line, lines, line)
        self.assertFalse([f for f in self.found if f[0] == "const" and f[2] == "2" and f[1] == 23])
        self.assertNotIn("cycles", {f[0] for f in self.found})
        self.assertIn(("cycles", 13, "9", ["10", "8"]), changes(ROUTINE, M.OPS + ("cycles",)))

    def test_no_false_comparisons_or_statements(self):
        # Template brackets, shifts and declarations are not comparisons or droppable statements.
        self.assertFalse([f for f in self.found if f[0] == "cmp" and f[1] in (14, 17, 18) and f[2] != "!="])
        drops = {f[2] for f in self.found if f[0] == "drop"}
        self.assertFalse({"return fen::Flow::Next", "u32 count = std::min<u32>(r[4], 8)", "FEN_POP_RETURN(1u << 4)"} & drops)
        # Only register reads change register: never the one written.
        self.assertFalse([f for f in self.found if f[0] == "reg" and f[1] == 15 and f[2] == "4"])

    def test_only_a_break_that_leaves_early_is_dropped(self):
        text = ("FEN_FUNC(A) {\n switch (r[0]) {\n case 1: r[1] = 2; break;\n case 2: { r[1] = 3; break; }\n default: r[1] = 4; break;\n }\n"
                " for (;;) {\n if (r[2]) continue;\n r[2] = 1;\n continue;\n }\n}\n")
        self.assertEqual([line for op, line, orig, _ in changes(text) if orig in ("break", "continue")], [3, 4, 8])

    def test_an_argument_feeds_a_call_in_the_same_block(self):
        text = ("FEN_FUNC(A) {\n r[0] = 5;\n r[0] = 6;\n if (r[1]) {\n r[1] = 2;\n }\n r[2] = 1, r[3] = 4;\n FEN_CALL(B);\n"
                " if (r[0]) {\n r[3] = 7;\n }\n FEN_CALL(C);\n}\n")
        args = [(line, orig) for op, line, orig, _ in changes(text) if op == "arg"]
        self.assertEqual(args, [(3, "6"), (7, "1")])


class Sampling(unittest.TestCase):
    def tree(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        root = Path(tmp.name)
        for rel, body in (("game/main/big/x/x.cpp", ROUTINE * 3), ("game/overlays/ov01/y/y.cpp", ROUTINE),
                          ("game/main/big/x/tests/x_test.cpp", "TEST_F(XTest, A) {}\nTEST_P(PTest, B) {}\n")):
            (root / rel).parent.mkdir(parents=True, exist_ok=True)
            (root / rel).write_text(body)
        return root

    def test_the_same_seed_gives_the_same_mutants(self):
        root = self.tree()
        a = [m.dict() for m in M.sample(3, 12, [], M.OPS, root)]
        b = [m.dict() for m in M.sample(3, 12, [], M.OPS, root)]
        self.assertEqual(a, b)
        self.assertNotEqual(a, [m.dict() for m in M.sample(4, 12, [], M.OPS, root)])
        self.assertEqual([m["id"] for m in a], list(range(1, 13)))
        by_unit = [m["unit"] for m in a]
        self.assertEqual((by_unit.count("big"), by_unit.count("ov01")), (9, 3))
        for m in a:
            text = (root / m["file"]).read_text()
            self.assertNotEqual(M.apply(text, M.Mutant(**m)), text)

    def test_filter_and_report(self):
        root = self.tree()
        self.assertEqual(M.test_filter(root / "game/main/big"), "*/PTest.*:XTest.*")
        muts = M.sample(3, 4, ["ov01"], M.OPS, root)
        rows = [dict(m.dict(), outcome=o) for m, o in zip(muts, ("killed", "survived", "survived", "uncompiled"))]
        res, eq, out = root / "r.jsonl", root / "eq.tsv", root / "report.txt"
        res.write_text("\n".join(json.dumps(r) for r in [{"meta": {}}] + rows))
        eq.write_text("# file\troutine\top\tbefore\tafter\treason\n" + "\t".join(muts[1].key()) + "\tno guest change\n")
        with contextlib.redirect_stdout(io.StringIO()):
            M.main(["report", str(res), "--equivalent", str(eq), "--out", str(out)])
        lines = out.read_text().splitlines()
        self.assertEqual(lines[0], "ov01 killed 1 of 2 (50%)")
        self.assertTrue(lines[-1].endswith(": no guest change"))

    def test_a_mutant_follows_its_line_or_gives_up(self):
        old = ROUTINE
        mu = next(m for m in M.sample(5, 6, [], M.OPS, self.tree()) if m.unit == "ov01")
        line_start = old.rfind("\n", 0, mu.start) + 1
        cases = {  # today's text -> where the mutated text must be found (None: given up)
            "same": (old, mu.start),
            "lines above": ("// a\n// b\n" + old, mu.start + 10),
            "its line changed": (old[:line_start] + "/*x*/" + old[line_start:], mu.start + 5),
            "the whole routine gone": ("// nothing\n", None),
            "the mutated text itself renamed": (old[: mu.start] + "#" + old[mu.start + 1 :], None),
            "moved, its line twice: the diff tells": ("// a\n" + old + old, mu.start + 5),
        }
        for name, (text, at) in cases.items():
            got = M.relocate(mu, old, text)
            self.assertEqual(None if got is None else got.start, at, name)
            if got is not None:
                self.assertEqual(M.apply(text, got), text[:at] + mu.repl + text[at + len(mu.orig) :], name)
                self.assertEqual(text.count("\n", 0, got.start) + 1, got.line, name)

    def test_a_row_is_placed_in_the_text_of_its_last_run(self):
        first = {"commit": "B", "first_commit": "A"}
        cases = {  # row, meta -> the commit its positions refer to
            "its own": ({"commit": "C", "first_outcome": "survived"}, first, "C"),
            "placed anew by an earlier again": ({"first_outcome": "survived"}, first, "B"),
            "carried over by it": ({"outcome": "killed"}, first, "A"),
            "a first run": ({"outcome": "killed"}, {"commit": "A"}, "A"),
        }
        for name, (row, meta, want) in cases.items():
            self.assertEqual(M.placed_at(row, meta), want, name)


if __name__ == "__main__":
    unittest.main()
