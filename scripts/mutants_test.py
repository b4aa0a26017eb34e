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


def changes(text, ops=M.OPS, headers=()):
    """(op, line, original, replacements) of every site; a replacement of a
    part of the site as (that part, its new text), spaces folded."""
    def shown(rep):
        return (M.norm(text[rep[0] : rep[1]]), M.norm(rep[2])) if isinstance(rep, tuple) else rep
    return [(op, text.count("\n", 0, a) + 1, text[a:b], [shown(x) for x in reps]) for op, a, b, _, reps in M.sites(text, ops, headers)]


def in_body(code, head=""):
    """A routine file with one body holding code, after head at namespace scope."""
    return f'#include "runtime/kit.h"\nnamespace {{\n{head}\n}} // namespace\n\nFEN_FUNC(Body) {{\n{code}\n}}\n'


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
        # Each operator asked for alone: its own sites of the whole list, the others' set-up not needed.
        for op in M.OPS:
            self.assertEqual(changes(ROUTINE, (op,)), [f for f in self.found if f[0] == op], op)

    def test_what_is_not_the_guests_is_left_alone(self):
        lines = {line for _, line, _, _ in self.found}
        # The comment, the include, the struct, the cycle count, the string, the
        # call-site index, the jump table's report and the registration.
        for line in (1, 2, 5, 13, 19, 26, 30):
            self.assertNotIn(line, lines, line)
        self.assertFalse([f for f in self.found if f[0] == "const" and f[2] == "2" and f[1] == 23])
        self.assertNotIn("cycles", {f[0] for f in self.found})
        self.assertIn(("cycles", 13, "9", ["10", "8"]), changes(ROUTINE, M.OPS + ("cycles",)))

    def test_a_local_call_macros_site_index_is_left_alone(self):
        # The index picks the call site's return address: not a value of the guest.
        text = in_body(" CALL(Callee, 2);\n OV11_HELPER_CALL_NTH(Other, 3);\n r[0] = 4;",
                       "#define CALL(callee, nth) OV11_HELPER_CALL_NTH(callee, nth)")
        consts = [orig for op, _, orig, _ in changes(text) if op == "const"]
        self.assertEqual(consts, ["4"])
        # The same for a macro whose body runs over several lines.
        text = in_body(" WAIT(7, 2);\n r[0] = 4;",
                       "#define WAIT(value, nth)         \\\n    do {                         \\\n"
                       "        r[0] = (value);          \\\n        FEN_CALL_NTH(Step, nth); \\\n    } while (0)")
        consts = [orig for op, _, orig, _ in changes(text) if op == "const"]
        self.assertEqual(consts, ["7", "4"])
        # A header's macro whose index comes first.
        header = ("#define PRINT(nth, pool, arg)  \\\n    do {                     \\\n"
                  "        r[1] = fen::Ld32(r, pool); \\\n        FEN_CALL_NTH(Fmt, nth); \\\n    } while (0)\n")
        text = in_body(" PRINT(3, 0x02001000, 5);\n r[0] = 4;")
        consts = [orig for op, _, orig, _ in changes(text, headers=(header,)) if op == "const"]
        self.assertEqual(consts, ["0x02001000", "5", "4"])
        # A macro handing its index on to a helper of the file, whose own index parameter it is.
        text = in_body(" SEND(7, 2);\n r[0] = 4;",
                       "#define SEND(data, nth)                  \\\n    do {                                 \\\n"
                       "        FEN_DO(Send(f, r, (data), nth)); \\\n    } while (0)")
        consts = [orig for op, _, orig, _ in changes(text) if op == "const"]
        self.assertEqual(consts, ["7", "4"])

    def test_a_local_helpers_site_indices_are_left_alone(self):
        # What callers pass for a helper's call-site index parameters, or add to such an index.
        head = ("fen::Flow Step(fen::Frame& f, u32* r, u32 value, u32 nthOpen, u32 nthStep) {\n"
                " r[0] = value + 9;\n FEN_CALL_NTH(Open, nthOpen + 1);\n FEN_CALL_NTH(Next, nthStep);\n"
                " return Message(f, r, 6, nthStep + 2);\n}")
        text = in_body(" FEN_DO(Step(f, r, 5, 3, 2));\n if (nth) {\n r[1] = 8;\n }", head)
        consts = [orig for op, _, orig, _ in changes(text) if op == "const"]
        self.assertEqual(consts, ["9", "6", "5", "8"])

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


class FaultShapes(unittest.TestCase):
    """The operators of the faults tests tend to miss: a load or store of the
    wrong width, two arguments swapped, an unbalanced stack, a neighbour's
    size, an early leave dropped."""

    def test_width_takes_the_neighbour_width_and_never_a_pool_word(self):
        text = in_body(
            "    r[0] = fen::Ld32(r, kTablePool);\n    r[1] = fen::Ld32(r, 0x02010054);\n    r[2] = fen::Ld32(r, r[0] + 4);\n"
            "    fen::St16(r, r[1], fen::LdS8(r, r[2])); // fen::St32(r, 0, 0)\n    fen::St8(r, r[1], fen::Ld16(r, r[2]) >> 1);\n"
            "    fen::St32(r, r[1], fen::LdS16(r, r[2]) + fen::Ld8(r, r[3]));\n    FEN_BAD_JUMP(fen::Ld8(r, r[3]), \"fen::Ld8\");")
        self.assertEqual([(line, orig, reps) for op, line, orig, reps in changes(text, ("width",))], [
            (9, "Ld32", ["Ld16"]), (10, "St16", ["St32", "St8"]), (10, "LdS8", ["LdS16"]), (11, "St8", ["St16"]),
            (11, "Ld16", ["Ld32", "Ld8"]), (12, "St32", ["St16"]), (12, "LdS16", ["LdS8"]), (12, "Ld8", ["Ld16"])])

    def test_no_width_where_only_bits_both_widths_load_alike_are_kept(self):
        rows = [  # a use of the load -> its widths
            ("fen::Ld32(r, r[1] + 4) >> 7 & 7", None),
            ("(fen::Ld32(r, r[1]) >> 4) & 0xF", None),
            ("fen::Lsr(fen::Ld32(r, r[1]), 8) & kLow", None),
            ("fen::Ld32(r, r[1]) >> 12 & 0x1F", ["Ld16"]),  # bit 16 is the word's only
            ("fen::Ld8(r, r[1]) & 1", None),
            ("fen::Ld16(r, r[1]) & 0x1FF", ["Ld8"]),
            ("static_cast<u8>(fen::Ld16(r, r[1]))", None),
            ("fen::LdS8(r, r[1]) & kLow", None),
            ("fen::LdS8(r, r[1]) & 0x1FF", ["LdS16"]),  # bit 8: the byte's sign or the next byte's bit
            ("fen::Ld8(r, r[1]) && r[2]", ["Ld16"]),
            ("fen::Ld8(r, r[1]) == 0", ["Ld16"]),
            # a store keeps its own width of what it is given
            ("0;\n    fen::St8(r, r[4], fen::Ld8(r, r[4]) | kLow)", None),
            ("0;\n    fen::St16(r, r[4], ~fen::Ld16(r, r[5]) + 1)", ["Ld8"]),
            ("0;\n    fen::St8(r, r[4], fen::Ld8(r, r[4]) >> 1)", ["Ld16"]),
            ("0;\n    fen::St8(r, fen::Ld32(r, r[4]), 0)", ["Ld16"]),  # the address is no value
        ]
        for use, want in rows:
            got = [reps for op, _, _, reps in changes(in_body(f"    r[0] = {use};", "constexpr u32 kLow = 0xFF;"), ("width",))
                   if reps not in (["St16"], ["St32", "St8"])]  # the store's own width
            self.assertEqual(got, [want] if want else [], use)

    def test_no_sign_where_no_value_tells_the_two_apart(self):
        rows = [  # a use of the load or shift -> whether it keeps its sign mutant
            ("fen::Ld8(r, r[1])", True),
            ("fen::Ld8(r, r[1]) & 0x7F", False),
            ("fen::Ld16(r, r[1]) & 0x1FFFF", True),  # bit 16: the sign's
            ("fen::LdS16(r, r[1]) >> 12 & 0xF", False),
            ("fen::Ld8(r, r[1]) == 0", False),
            ("0;\n    for (r[0] = r[4]; fen::Ld16(r, r[0]) != 0; r[0] += 2) r[1]++", False),
            ("fen::Ld8(r, r[1]) != kLow", True),  # 0xFF: a byte with its top bit set
            ("fen::Ld8(r, r[1]) == kSmall", False),
            ("fen::LdS16(r, r[1]) == 0x7FFF ? 1 : 2", False),
            ("fen::LdS16(r, r[1]) == 0x8000", True),
            ("fen::Ld8(r, r[1]) == -1", True),
            ("fen::Ld8(r, r[1]) == 5 + r[2]", True),  # compared with a sum, not a constant
            ("r[2] + fen::Ld8(r, r[1]) == 5", True),  # the sum is compared
            ("5 != fen::LdS8(r, r[1])", False),
            ("5 != fen::LdS8(r, r[1]) + 1", True),
            ("!fen::Ld16(r, r[1])", False),
            ("r[2] && fen::LdS8(r, r[1])", False),
            ("fen::LdS8(r, r[1]) ? 1 : 2", False),
            ("r[2] + fen::LdS8(r, r[1]) ? 1 : 2", True),
            ("r[2] & fen::LdS8(r, r[1])", True),
            ("0;\n    fen::St8(r, r[4], fen::Ld8(r, r[5]) + 1)", False),
            ("0;\n    fen::St16(r, r[4], fen::LdS8(r, r[5]))", True),  # the high byte is the sign
            ("0;\n    fen::St8(r, r[4], fen::LdS16(r, r[5]) >> 1)", True),
            ("0;\n    fen::St8(r, r[4], fen::Ld8(r, r[4]) - fen::Ld8(r, r[5]))", False),
            ("fen::Lsr(fen::Ld16(r, r[1]), 4)", False),
            ("fen::Asr(fen::Ld8(r, r[1]) + r[2], 4)", True),
            ("fen::Asr(fen::LdS8(r, r[1]), 4)", True),
        ]
        for use, kept in rows:
            text = in_body(f"    if (r[3]) r[0] = {use};", "constexpr u32 kLow = 0xFF, kSmall = 0x7F;")
            shift = use.startswith(("fen::Lsr", "fen::Asr"))
            got = [orig for op, _, orig, reps in changes(text, ("sign",)) if orig.startswith("Ld") != shift]
            self.assertEqual(bool(got), kept, use)

    def test_no_sign_for_a_cast_whose_bits_land_alike(self):
        rows = [  # statement -> whether its cast keeps its sign mutant
            ("r[6] = static_cast<u32>(-76);", False),  # a register takes the same 32 bits
            ("const s32 day = static_cast<s32>(r[0]), month = static_cast<s32>(r[1]);", False),
            ("if (r[3]) r[0] = static_cast<u32>(static_cast<s16>(r[1]));", False),
            ("r[0] = static_cast<s32>(r[1]) < 5;", True),  # compared: the sign decides
            ("r[0] = static_cast<s32>(r[1]) >> 3;", True),
            ("r[0] = r[1] / static_cast<s32>(r[2]);", True),
            ("s64 v = static_cast<s32>(r[1]);", True),  # widened: sign or zero extension
            ("r[0] = Fn(static_cast<s32>(r[1]));", True),  # the parameter's type is not seen
            ("r[0] == static_cast<s32>(r[1]);", True),
            ("r[0] += static_cast<s32>(r[1]);", True),
            ("v = static_cast<s32>(r[1]);", True),  # a variable of a type not declared here
            ("for (r[0] = 0; r[0] < 3; r[0] = static_cast<u32>(r[0] + 1)) r[1]++;", True),
        ]
        for code, kept in rows:
            got = [x for x in changes(in_body("    " + code), ("sign",)) if x[2] in ("s32", "u32")]
            self.assertEqual(bool(got), kept, code)

    def test_no_wider_store_where_the_next_stores_write_its_extra_bytes(self):
        rows = [  # stores -> the wider widths the first keeps
            ("fen::St8(r, r[4] + kA, 0);\n    fen::St8(r, r[4] + kA + 1, r[2]);", []),
            ("fen::St8(r, r[4] + 3, 0), fen::St16(r, r[4] + 4, 1);", []),
            ("fen::St16(r, r[4], 0);\n    fen::St8(r, r[4] + 2, 0);\n    fen::St8(r, r[4] + 3, 0);", []),
            ("fen::St16(r, r[4], 0);\n    fen::St8(r, r[4] + 2, 0);", ["St32"]),  # byte 3 is left
            ("fen::St8(r, r[4], 0);\n    fen::St8(r, r[5] + 1, 0);", ["St16"]),  # another base
            ("fen::St8(r, r[4], 0);\n    fen::St8(r, r[4] + 1, fen::Ld8(r, r[4] + 1) | 1);", ["St16"]),  # read first
            ("fen::St8(r, r[4], 0);\n    r[0] = 1;\n    fen::St8(r, r[4] + 1, 0);", ["St16"]),
            ("fen::St8(r, r[4], 0);\n    }\n    {\n    fen::St8(r, r[4] + 1, 0);", ["St16"]),
            ("fen::St8(r, 0x04000208, 0);\n    fen::St8(r, 0x04000208 + 1, 0);", ["St16"]),  # a device's port
        ]
        for code, want in rows:
            text = in_body("    " + code, "constexpr u32 kA = 0x1C;")
            at = text.index("fen::St") + len("fen::")  # the first store
            got = [rep for op, a, b, _, reps in M.sites(text, ("width",)) if a == at for rep in reps if rep != "St8"]
            self.assertEqual(got, want, code)

    def test_push_unbalances_the_stack_by_one_register_or_a_frame_off(self):
        head = "constexpr u32 kSaved = kR4 | kR5 | kR6, kFrame = 0x20;"
        rows = [  # statement -> its masks or frame sizes
            ("fen::Push(r, kR4 | kR5 | kLr);", ["kR5 | kLr", "kR4 | kLr", "kR4 | kR5", "kR4 | kR5 | kR6 | kLr"]),
            ("fen::Push(r, kR4ToR7 | kLr);", ["kR4ToR6 | kLr", "kR4ToR7", "kR4ToR8 | kLr"]),
            ("fen::Push(r, kR3ToR5);", ["kR3ToR5 | kR6"]),  # the kit has no kR3ToR4 nor kR3ToR6
            ("fen::Push(r, 0x70u | 1u << 14);", ["0x30u | 1u << 14", "0x70u", "0xf0u | 1u << 14"]),
            ("fen::Push(r, 1u << 4 | 1u << fen::LR);", ["1u << fen::LR", "1u << 4", "1u << 4 | 1u << 5 | 1u << fen::LR"]),
            ("fen::Push(r, kSaved | kLr);", ["kSaved", "kSaved | kR7 | kLr"]),
            ("fen::Push(r, kLr);", ["kR4 | kLr"]),
            ("fen::Push(r, kR3 | kUnknown);", None),  # which registers it holds is not known
            ("r[fen::SP] -= kFrame;", ["kFrame + 4", "kFrame - 4", "kFrame + 8", "kFrame - 8"]),
            ("r[fen::SP] += 0x10;", ["0x14", "0x0c", "0x18", "0x08"]),
            ("r[fen::SP] -= 4;", ["8", "12"]),
            ("fen::Pop(r, kR4 | kLr);", None),
            ("FEN_POP_RETURN(kR4 | kR5);", None),
        ]
        for statement, want in rows:
            got = [reps for op, _, _, reps in changes(in_body("    " + statement, head), ("push",))]
            self.assertEqual(got, [want] if want else [], statement)

    def test_swap_exchanges_two_arguments_that_keep_their_values(self):
        rows = [  # straight-line code before a call -> (the part rewritten, its rewrite) of each pair
            ("r[0] = r[4];\nr[1] = kCount;\nFEN_CALL(A);", [("r[4]; r[1] = kCount", "kCount; r[1] = r[4]")]),
            ("fen::OutArg(r, 0, r[6]);\nr[0] = 1, r[1] = r[7];\nCALL(B, 2);",
             [("r[6]); r[0] = 1", "1); r[0] = r[6]"), ("r[6]); r[0] = 1, r[1] = r[7]", "r[7]); r[0] = 1, r[1] = r[6]"),
              ("1, r[1] = r[7]", "r[7], r[1] = 1")]),
            ("r[1] = r[0];\nr[0] = r[fen::SP];\nFEN_TAIL(A);", [("r[0]; r[0] = r[fen::SP]", "r[fen::SP]; r[0] = r[0]")]),
            ("r[0] = 0;\nr[1] = 0;\nFEN_CALL(A);", None),  # the same value
            ("r[0] = r[4];\nr[1] = r[0] + 4;\nFEN_CALL(A);", None),  # worked out from the other
            # r0 feeds r2's value, so only r1 and r2 change places
            ("r[0] = r[4];\nr[1] = 2;\nr[2] = r[0] + 4;\nFEN_CALL(A);", [("2; r[2] = r[0] + 4", "r[0] + 4; r[2] = 2")]),
            ("r[0] = r[5];\nr[5] += 1;\nr[1] = r[6];\nFEN_CALL(A);", None),  # what it reads changes between
            ("r[0] = fen::Ld32(r, r[4]);\nfen::St32(r, r[4], 0);\nr[1] = 2;\nFEN_CALL(A);", None),  # a load across a store
            ("r[0] = 1;\nFEN_DO(Helper(f, r));\nr[1] = 2;\nFEN_CALL(A);", None),  # a helper ends the run
            ("if (r[5]) r[0] = 1;\nr[1] = 2;\nFEN_CALL(A);", None),  # so does a branch
            ("r[0] = 1;\nr[1] = 2;\nr[0] += r[2];\nFEN_CALL(A);", None),  # r0 is not given as it was set
            ("r[0] = 1;\nr[1] = 2;\nr[4] = r[0];", None),  # no call
        ]
        for code, want in rows:
            got = [reps for op, _, _, reps in changes(in_body(code), ("swap",))]
            self.assertEqual(got, [want] if want else [], code)

    def test_early_drops_a_leave_that_ends_a_branch_where_the_code_goes_on(self):
        text = """#include "runtime/kit.h"
#define LEAVE_WITH(v) do { r[0] = v; FEN_POP_RETURN(kR4); } while (0)
#define MAYBE(v) do { if (v) FEN_RETURN_LR(); } while (0)
fen::Flow Step(fen::Frame& f, u32* r) {
    if (r[0] == 0) return fen::Flow::Next;
    if (r[1]) return Other(f, r);
    FEN_CALL(A);
    return fen::Flow::Next;
}
FEN_FUNC(Body) {
    fen::Push(r, kR4 | kLr);
    if (fen::EQ(r)) FEN_POP_RETURN(kR4);
    if (r[1] == 0) {
        r[0] = 1;
        FEN_RETURN_LR();
    } else {
        FEN_TAIL(Other);
    }
    for (r[2] = 0; r[2] < 4; r[2]++) {
        if (r[3]) LEAVE_WITH(3);
    }
    switch (r[2]) {
    case 1:
        FEN_RETURN_LR();
    default:
        break;
    }
    if (r[4]) MAYBE(r[5]);
    if (r[3] == 2) FEN_RETURN_LR();
    else FEN_JUMP(r[4]);
}
u32 Value(u32* r) {
    if (r[0]) return 1;
    return 2;
}
void Plain(u32* r) {
    if (r[0]) return;
    r[1] = 0;
}
void Tail(u32* r) {
    r[1] = 0;
    if (r[0]) return;
}
fen::Flow Fatal(fen::Frame& f, u32* r) {
    if (r[0]) return fen::Flow::Next;
    RecompFatal("unseen end");
}
"""
        # Not: a return that calls (6), a case's leave (24), a macro that may not leave (28), the last
        # statement, which would fall off the end (29, 30) or change nothing (42), a function whose
        # end the model does not see (45).
        self.assertEqual([(line, orig) for op, line, orig, _ in changes(text, ("early",))], [
            (5, "return fen::Flow::Next"), (12, "FEN_POP_RETURN(kR4)"), (15, "FEN_RETURN_LR()"), (17, "FEN_TAIL(Other)"),
            (20, "LEAVE_WITH(3)"), (33, "return 1"), (37, "return")])
        self.assertTrue(all(reps == ["(void)0"] for _, _, _, reps in changes(text, ("early",))))

    def test_neighbour_takes_the_constant_beside_a_size_count_or_bound(self):
        header = "namespace lay {\nconstexpr u32 kModeIdle = 0, kModeRun = 1, kModeStop = 2;\n}\n"
        text = """#include "runtime/kit.h"
using namespace lay;
namespace {
constexpr u32 kReadEnd = 2, kReadError = 1;
constexpr u32 kStateIdle = 0;
constexpr u32 kHeaderBytes = 0x20, kRecordBytes = 0x40, kRecordCount = 8;
constexpr u32 kTablePool = 0x02010054;
constexpr u32 kMask = 0x40;
constexpr u32 kEntryBytes = 12;
} // namespace
FEN_FUNC(Body) {
    r[0] = r[4];
    r[1] = kRecordBytes;
    FEN_CALL(MemClear);
    for (r[2] = 0; r[2] < kRecordCount; r[2]++) {
        r[5] = fen::Ld32(r, r[4] + kRecordBytes);
        fen::St32(r, r[5], kEntryBytes);
    }
    fen::Subs(r, r[0], kEntryBytes);
    if (r[0] == kModeRun) r[0] = 0;
    r[0] = 0x40;
    r[1] = 8;
    FEN_CALL(MemFill);
    FEN_DO(Helper(f, r, kHeaderBytes));
    if (r[0] < 0x40) r[3] = 12;
    r[3] = kTablePool;
    FEN_CALL(MemFill);
    if (r[0] == kReadError) r[0] = 0;
}
namespace {
constexpr u32 kLater = 4;
}
"""
        # Not: an offset added to a register (16), a stored value (17), a literal in a comparison and a
        # value no call takes (25), an address (26).
        self.assertEqual([(line, orig, reps) for op, line, orig, reps in changes(text, ("neighbour",), [header])], [
            (13, "kRecordBytes", ["kHeaderBytes", "kRecordCount"]),
            (15, "kRecordCount", ["kRecordBytes"]),  # the pool address beside it is no size
            (19, "kEntryBytes", ["kMask"]),  # kLater comes after the routine
            (20, "kModeRun", ["kModeIdle", "kModeStop"]),  # the layout header's
            (21, "0x40", ["kHeaderBytes", "kRecordCount"]),  # the size it is the value of (kMask is none)
            (22, "8", ["kRecordBytes"]),
            (24, "kHeaderBytes", ["kRecordBytes"]),
            (28, "kReadError", ["kReadEnd"])])  # of its own declaration, though kStateIdle is as near

    def test_the_default_operators_include_them_and_ops_selects_them(self):
        for op in ("width", "swap", "push", "neighbour", "early"):
            self.assertIn(op, M.OPS)
        text = in_body("    fen::Push(r, kR4 | kLr);\n    r[0] = fen::Ld8(r, r[4]);\n    r[1] = 2;\n    FEN_CALL(A);\n"
                       "    if (r[0]) FEN_POP_RETURN(kR4);\n    FEN_POP_RETURN(kR4);")
        self.assertEqual({op for op, *_ in changes(text)} & {"width", "swap", "push", "early"}, {"width", "swap", "push", "early"})
        self.assertEqual({op for op, *_ in changes(text, ("width", "early"))}, {"width", "early"})
        with self.assertRaises(SystemExit), contextlib.redirect_stderr(io.StringIO()):
            M.main(["sample", "--ops", "width,swapp", "--list"])  # a misspelt one would sample nothing of it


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
        muts = M.sample(3, 5, ["ov01"], M.OPS, root)
        outcomes = ("killed", "survived", "survived", "uncompiled", "timeout")
        rows = [dict(m.dict(), outcome=o, op="width" if i < 4 else "swap") for i, (m, o) in enumerate(zip(muts, outcomes))]
        res, eq, out = root / "r.jsonl", root / "eq.tsv", root / "report.txt"
        res.write_text("\n".join(json.dumps(r) for r in [{"meta": {}}] + rows))
        listed = M.Mutant(**{k: rows[1][k] for k in M.Mutant.FIELDS}).key()
        eq.write_text("# file\troutine\top\tbefore\tafter\treason\n" + "\t".join(listed) + "\tno guest change\n")
        with contextlib.redirect_stdout(io.StringIO()):
            M.main(["report", str(res), "--equivalent", str(eq), "--out", str(out)])
        lines = out.read_text().splitlines()
        self.assertEqual(lines[0], "ov01 killed 2 of 3 (67%)")
        # By operator: the uncompiled one counts as sampled only, the equivalent one as compiled only.
        width, swap = "  width compiled 3 of 4 (75%), killed 1 of 2 (50%)", "  swap compiled 1 of 1 (100%), killed 1 of 1 (100%)"
        self.assertLess(lines.index(width), lines.index(swap))  # in the operators' order
        self.assertTrue(lines[-1].endswith(": no guest change"))

    def test_a_mutant_follows_its_line_or_gives_up(self):
        old = ROUTINE
        muts = M.sample(5, 40, ["ov01"], M.OPS, self.tree())
        for mu in (next(m for m in muts if "\n" not in m.orig), next(m for m in muts if "\n" in m.orig)):  # a swap spans lines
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
                self.assertEqual(None if got is None else got.start, at, (mu.op, name))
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


class Commands(unittest.TestCase):
    """A mutant's test that prints or allocates without end is stopped, not waited for."""

    def test_a_command_is_stopped_at_its_limit(self):
        py = sys.executable
        cases = [
            ("normal", [py, "-c", "print('done')"], {}, None, 0, "done"),
            ("timeout", [py, "-c", "import time; time.sleep(30)"], {}, 0.5, "timeout", ""),
            ("output", [py, "-c", "while True: print('x' * 4096)"], {"OUTPUT_CAP": 4 << 20, "KEEP_OUTPUT": 1 << 16}, 60, -9,
             "stopped past 4 MiB of output"),
            ("memory", [py, "-c", "a = []\nwhile True: a.append(bytearray(1 << 24))"], {"MEMORY_CAP": 256 << 20}, 60, -9,
             "stopped past 256 MiB resident"),
        ]
        for name, cmd, caps, timeout, rc, text in cases:
            with self.subTest(name), _Caps(caps):
                got, outp, secs = M.run(cmd, timeout=timeout)
                self.assertEqual(got, rc)
                self.assertIn(text, outp)
                self.assertLess(secs, 30)
                self.assertLess(len(outp), 2 * M.KEEP_OUTPUT + 200)


class _Caps:
    def __init__(self, caps):
        self.caps, self.saved = caps, {}

    def __enter__(self):
        for k, v in self.caps.items():
            self.saved[k] = getattr(M, k)
            setattr(M, k, v)

    def __exit__(self, *exc):
        for k, v in self.saved.items():
            setattr(M, k, v)


if __name__ == "__main__":
    unittest.main()
