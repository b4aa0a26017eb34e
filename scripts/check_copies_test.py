#!/usr/bin/env python3
"""The copies check on small game trees: it passes the right shape and names
each wrong one."""
import os
import unittest

from gametree import assert_outcome, run_on_tree

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-copies.py")
TABLE = (
    "name\taddress\toverlay\tthumb\n"
    "Probe\t0x02300000\t29\t0\n"
    "Probe_at_02300100\t0x02300100\t29\t0\n"
    "ProbeB\t0x02300200\t29\t0\n"
    "Other\t0x02300300\t29\t0\n"
)
BODY = "FEN_FUNC(Probe) {\n    FEN_RETURN_LR();\n}\n"


class CheckCopies(unittest.TestCase):
    def run_on(self, files):
        return run_on_tree(SCRIPT, {"declarations/routines.tsv": TABLE, **files})

    def test_shapes(self):
        cases = [
            ("a copy beside its body, named by the rule",
             {"ov29/a/a.cpp": BODY + "FEN_ALSO_AT(Probe, 0x02300100, 29, 0);\n"}, None),
            ("a copy the table does not name, by a routine's address",
             {"ov29/a/a.cpp": "constexpr u32 kImage = 0x02300400;\n" + BODY + "FEN_ALSO_AT(Probe, kImage, 29, 0);\n"},
             None),
            ("tests may register what they like",
             {"ov29/a/a.cpp": BODY, "ov29/a/tests/t.cpp": "FEN_ALSO_AT(Probe, 0x02300200, 29, 0);\n"}, None),
            ("a copy in another file",
             {"ov29/a/a.cpp": BODY, "ov29/b/b.cpp": "FEN_ALSO_AT(Probe, 0x02300100, 29, 0);\n"}, "stands away"),
            ("a copy with a letter",
             {"ov29/a/a.cpp": BODY + "FEN_ALSO_AT(Probe, ProbeB_routine.address, 29, 0);\n"}, "the rule Probe_at_02300200"),
            ("a copy named after another routine",
             {"ov29/a/a.cpp": BODY + "FEN_ALSO_AT(Probe, 0x02300300, 29, 0); // Other\n"}, "names 0x02300300 Other"),
            ("a copy of a routine without a body", {"ov29/a/a.cpp": "FEN_ALSO_AT(Other, 0x02300100, 29, 0);\n"},
             "no body Other"),
        ]
        for what, files, fault in cases:
            with self.subTest(what):
                assert_outcome(self, self.run_on(files), fault)


if __name__ == "__main__":
    unittest.main()
