"""Tests of check-call-sites.py on tiny game trees."""
import importlib.util
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("check_call_sites", os.path.join(HERE, "check-call-sites.py"))
ccs = importlib.util.module_from_spec(spec)
spec.loader.exec_module(ccs)

LEAVE = "fen::Flow Leave(fen::Frame& f, u32* r) {\n    FEN_CALL(SysIrqRestore);\n    return fen::Flow::Next;\n}\n"
LEAVE_NTH = ("fen::Flow Leave(fen::Frame& f, u32* r, u32 nth) {\n    FEN_CALL_NTH(SysIrqRestore, nth);\n"
             "    return fen::Flow::Next;\n}\n")


def routine(body):
    return "FEN_FUNC(Routine) {\n" + body + "\n}\n"


# (what, {file: text}, the helpers named in the faults)
CASES = [
    ("a fixed helper used twice", {"a.cpp": LEAVE + routine("FEN_DO(Leave(f, r));\nreturn Leave(f, r);")},
     ["Leave"]),
    ("each use passes its own n-th", {"a.cpp": LEAVE_NTH + routine("FEN_DO(Leave(f, r, 1));\nreturn Leave(f, r, 2);")},
     []),
    ("two uses pass the same n-th", {"a.cpp": LEAVE_NTH + routine("FEN_DO(Leave(f, r, 1));\nreturn Leave(f, r, 1);")},
     ["Leave"]),
    ("used once by each of two routines",
     {"a.cpp": LEAVE + routine("return Leave(f, r);") + "FEN_FUNC(Other) {\n    return Leave(f, r);\n}\n"}, []),
    ("a helper using a fixed helper, used twice",
     {"a.cpp": LEAVE + "fen::Flow Fail(fen::Frame& f, u32* r) {\n    r[4] = 7;\n    return Leave(f, r);\n}\n"
      + routine("if (r[0]) return Fail(f, r);\nreturn Fail(f, r);")}, ["Fail"]),
    ("a helper and the helper it uses, once each",
     {"a.cpp": LEAVE + "fen::Flow Fail(fen::Frame& f, u32* r) {\n    return Leave(f, r);\n}\n"
      + routine("if (r[0]) return Fail(f, r);\nreturn Leave(f, r);")}, ["Leave"]),
    ("a lambda bound to a variable, used twice",
     {"a.cpp": routine("const auto leave = [&] {\n    FEN_CALL(SysIrqRestore);\n    return fen::Flow::Next;\n};\n"
                       "FEN_DO(leave());\nreturn leave();")}, ["leave"]),
    ("lambdas passed as arguments are their routine's own text",
     {"a.cpp": "fen::Flow Each(fen::Frame& f, u32* r, Fn fn) {\n    return fn(1);\n}\n"
      + routine("FEN_DO(Each(f, r, [&](u32 c) {\n    FEN_CALL(A);\n    return fen::Flow::Next;\n}));\n"
                "return Each(f, r, [&](u32 c) {\n    FEN_CALL_NTH(A, 2);\n    return fen::Flow::Next;\n});")}, []),
    ("a header's inline helper used twice by a .cpp routine",
     {"h/leave.h": "inline " + LEAVE, "a.cpp": '#include "h/leave.h"\n' + routine("FEN_DO(Leave(f, r));\nreturn Leave(f, r);")},
     ["Leave"]),
    ("a header named from the tree's root, as the game's own includes are",
     {"h/leave.h": "inline " + LEAVE,
      "a.cpp": '#include "game/h/leave.h"\n' + routine("FEN_DO(Leave(f, r));\nreturn Leave(f, r);")}, ["Leave"]),
    ("a macro standing for a call macro",
     {"a.cpp": "#define MY_CALL(callee) FEN_CALL(callee)\nfen::Flow Put(fen::Frame& f, u32* r) {\n    MY_CALL(A);\n"
      "    return fen::Flow::Next;\n}\n" + routine("FEN_DO(Put(f, r));\nreturn Put(f, r);")}, ["Put"]),
    ("a helper that dispatches on its n-th",
     {"a.cpp": "fen::Flow Put(fen::Frame& f, u32* r, u32 nth, bool back) {\n    switch (nth) {\n"
      "    case 1: FEN_CALL_NTH(A, 1); break;\n    default: FEN_CALL_NTH(A, 2); break;\n    }\n"
      "    if (back)\n        FEN_CALL_NTH(B, 2);\n    else\n        FEN_CALL_NTH(B, 1);\n"
      "    if (nth == 1) {\n        FEN_CALL_NTH(C, 1);\n    } else {\n        FEN_CALL_NTH(C, 2);\n    }\n"
      "    return fen::Flow::Next;\n}\n" + routine("FEN_DO(Put(f, r, 1, false));\nreturn Put(f, r, 2, true);")}, []),
    ("an else-if chain on the n-th",
     {"a.cpp": "fen::Flow Spawn(fen::Frame& f, u32* r, u32 nth) {\n    if (nth == 1)\n        FEN_CALL_NTH(A, 1);\n"
      "    else if (nth == 2)\n        FEN_CALL_NTH(A, 2);\n    else\n        FEN_CALL_NTH(A, 3);\n"
      "    return fen::Flow::Next;\n}\n" + routine("FEN_DO(Spawn(f, r, 1));\nFEN_DO(Spawn(f, r, 2));\nreturn Spawn(f, r, 3);")},
     []),
    ("a template helper dispatching on its parameter",
     {"a.cpp": "template <bool Begin>\nfen::Flow Timer(fen::Frame& f, u32* r) {\n    if constexpr (Begin) {\n"
      "        FEN_CALL(A);\n    } else {\n        FEN_CALL(B);\n    }\n    return fen::Flow::Next;\n}\n"
      + routine("FEN_DO(Timer<true>(f, r));\nreturn Timer<false>(f, r);")}, []),
    ("a template n-th used twice",
     {"a.cpp": "template <u32 N>\nfen::Flow Put(fen::Frame& f, u32* r) {\n    FEN_CALL_NTH(A, N);\n"
      "    return fen::Flow::Next;\n}\n" + routine("FEN_DO(Put<1>(f, r));\nFEN_DO(Put<2>(f, r));\nreturn Put<1>(f, r);")},
     ["Put"]),
    ("n-ths passed down through a helper",
     {"a.cpp": LEAVE_NTH + "fen::Flow Fail(fen::Frame& f, u32* r, u32 nth) {\n    return Leave(f, r, nth + 1);\n}\n"
      + routine("FEN_DO(Leave(f, r, 1));\nFEN_DO(Fail(f, r, 1));\nreturn Fail(f, r, 2);")}, []),
    ("a helper passing down an n-th that a use of its own callee has",
     {"a.cpp": LEAVE_NTH + "fen::Flow Fail(fen::Frame& f, u32* r, u32 nth) {\n    return Leave(f, r, nth + 1);\n}\n"
      + routine("FEN_DO(Leave(f, r, 2));\nreturn Fail(f, r, 1);")}, ["Fail"]),
]


class CheckCallSitesTest(unittest.TestCase):
    def run_case(self, files):
        with tempfile.TemporaryDirectory() as root:
            game = os.path.join(root, "game")
            for name, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(game, name)), exist_ok=True)
                with open(os.path.join(game, name), "w") as fh:
                    fh.write(text)
            return ccs.check(ccs.Unit(os.path.join(game, "a.cpp"), game, {}), "a.cpp")

    def test_cases(self):
        for what, files, helpers in CASES:
            with self.subTest(what):
                faults = self.run_case(files)
                self.assertEqual(sorted({f.split(" through ")[1].split(":")[0] for f in faults}), helpers, faults)

    def test_fault_names_the_routine_and_the_second_use(self):
        faults = self.run_case({"a.cpp": LEAVE + routine("FEN_DO(Leave(f, r));\nreturn Leave(f, r);")})
        self.assertEqual(len(faults), 1)
        self.assertTrue(faults[0].startswith("game/a.cpp:7: Routine reaches the call to SysIrqRestore at a.cpp:2"),
                        faults[0])

    def test_exit_status(self):
        with tempfile.TemporaryDirectory() as game:
            os.makedirs(os.path.join(game, "tests"))
            with open(os.path.join(game, "tests", "t.cpp"), "w") as fh:
                fh.write(LEAVE + routine("FEN_DO(Leave(f, r));\nreturn Leave(f, r);"))
            self.assertEqual(ccs.main([game]), 0, "tests are not checked")
            with open(os.path.join(game, "a.cpp"), "w") as fh:
                fh.write(LEAVE + routine("FEN_DO(Leave(f, r));\nreturn Leave(f, r);"))
            self.assertEqual(ccs.main([game]), 1)

    def test_known_sites(self):
        fault = LEAVE + routine("FEN_DO(Leave(f, r));\nreturn Leave(f, r);")
        with tempfile.TemporaryDirectory() as game:
            known = os.path.join(game, "known.txt")
            line = "game/a.cpp: Routine reaches the call to SysIrqRestore at a.cpp (n-th 1) again through Leave: " \
                   "pass the n-th call as an argument"
            with open(known, "w") as fh:
                fh.write("# sites to mend\n" + line + "\n")
            with open(os.path.join(game, "a.cpp"), "w") as fh:
                fh.write(fault)
            self.assertEqual(ccs.main([game, "--known", known]), 0, "a listed site passes")
            with open(os.path.join(game, "b.cpp"), "w") as fh:
                fh.write(fault)
            self.assertEqual(ccs.main([game, "--known", known]), 1, "a new one fails")
            os.remove(os.path.join(game, "b.cpp"))
            with open(os.path.join(game, "a.cpp"), "w") as fh:
                fh.write(LEAVE_NTH + routine("FEN_DO(Leave(f, r, 1));\nreturn Leave(f, r, 2);"))
            self.assertEqual(ccs.main([game, "--known", known]), 1, "a mended one left listed fails")


if __name__ == "__main__":
    unittest.main()
