#!/usr/bin/env python3
"""The width report: which width and sign mutants of a routine file no test
run told apart, from the sites the kit noted."""
import importlib.util
import os
import tempfile
import unittest

spec = importlib.util.spec_from_file_location(
    "width_report", os.path.join(os.path.dirname(os.path.abspath(__file__)), "width-report.py"))
W = importlib.util.module_from_spec(spec)
spec.loader.exec_module(W)

TEXT = """#include "runtime/kit.h"

FEN_FUNC(Body) {
    r[0] = fen::Ld16(r, r[1]);
    fen::St8(r, r[2], r[0]);
    r[3] = fen::Asr(r[0], 2);
    FEN_DO(Note(r,
                fen::Ld32(r, r[3])));
    HANDLER({
        r[1] = fen::Ld8(r, r[2]);
    });
    r[2] = fen::Ld32(0x02000000); // the outside form notes nothing
    FEN_RETURN();
}
"""
REL = "game/main/x/x.cpp"


class WidthReport(unittest.TestCase):
    def test_each_replacement_the_runs_never_told_apart(self):
        # Ld16 at line 4 (paren at column 21), St8 at line 5 (column 13), Asr at line 6 (column 20),
        # Ld32 on line 8 in the arguments of FEN_DO at line 7, column 5.
        seen = {(REL, 4, 21, "Ld16"): (3, 1 | 8), (REL, 6, 20, "Asr"): (1, 1)}
        self.assertEqual(W.rows(TEXT, REL, (), seen), [
            (4, "Ld16", "LdS16", "ran 3 times, never told apart"),
            (4, "Ld16", "Ld8", "ran 3 times, never told apart"),
            (5, "St8", "St16", "not run"),
            (6, "Asr", "Lsr", "ran 1 times, never told apart"),
            (8, "Ld32", "Ld16", "not run"),
            (10, "Ld8", "LdS8", "not run"),
            (10, "Ld8", "Ld16", "not run"),
        ])
        seen[(REL, 4, 21, "Ld16")] = (3, 1 | 2 | 4 | 8 | 16)
        seen[(REL, 5, 13, "St8")] = (1, 1 | 4)
        seen[(REL, 6, 20, "Asr")] = (1, 1 | 16)
        seen[(REL, 7, 5, "Ld32")] = (2, 1 | 4)  # inside a macro's arguments: noted at the macro
        seen[(REL, 9, 5, "Ld8")] = (1, 1 | 4 | 16)  # a block among them too
        self.assertEqual(W.rows(TEXT, REL, (), seen), [])

    def test_shards_add_their_counts_and_bits(self):
        path = os.path.join(str(W.M.ROOT), REL)
        with tempfile.TemporaryDirectory() as d:
            files = [os.path.join(d, n) for n in ("a", "b")]
            for f, line in zip(files, (f"{path}:4:21 Ld16 2 9\n", f"../{REL}:4:21 Ld16 1 3\n/elsewhere.cpp:1:1 Ld8 1 1\n")):
                with open(f, "w") as out:
                    out.write(line)
            self.assertEqual(W.load(files), {(REL, 4, 21, "Ld16"): (3, 11)})


if __name__ == "__main__":
    unittest.main()
