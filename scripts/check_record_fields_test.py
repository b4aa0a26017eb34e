"""Self-tests of scripts/check-record-fields.py on a tiny game tree.
python3 -m unittest discover -s scripts -p 'check_record_fields_test.py'"""

import contextlib, importlib.util, io, tempfile, unittest
from pathlib import Path

_spec = importlib.util.spec_from_file_location("check_record_fields",
                                               Path(__file__).resolve().parent / "check-record-fields.py")
C = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(C)

LAYOUT = """#pragma once
#include "runtime/kit.h"
constexpr u32 kRecBytes = 0x10;
// fields Rec (kRec, 0x10 bytes)
constexpr u32 kRecFlags = 0x00; // u16: bit 0 in use
constexpr u32 kRecSide = 0x02;  // u8 (also u16): copied with +0x03 as one halfword
constexpr u32 kRecPair = 0x04;  // s16 x 2
constexpr u32 kRecSub = 0x08;   // Sub
constexpr u32 kRecTail = kRecSub + 4; // u32
// end fields
// fields Sub (kSub, 4 bytes)
constexpr u32 kSubKind = 0; // u8
// end fields
"""

USER = """#include "game/overlays/ov1/layout.h"
FEN_FUNC(User) {
    r[1] = fen::Ld16(r, r[0] + kRecFlags);
    r[2] = fen::Ld8(r, r[0] + kRecSide);
    r[2] = fen::Ld16(r, r[0] + kRecSide);
    fen::St32(r, r[0] + kRecPair, r[2]);
    r[3] = fen::LdS16(r, r[0] + kRecPair + 2);
    r[3] = fen::Ld8(r, r[0] + kRecSub + kSubKind);
    r[3] = fen::Ld16(r, fen::Ld32(r, r[0] + kRecTail) + kRecFlags);
    FEN_RETURN();
}
"""


def run(files):
    with tempfile.TemporaryDirectory() as tmp:
        for rel, text in files.items():
            path = Path(tmp, rel)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            rc = C.main([tmp])
        return rc, out.getvalue()


class CheckRecordFields(unittest.TestCase):
    def test_clean_tree_passes(self):
        # Covers the sanctioned forms: an "also" width, whole array elements,
        # a nested record, an offset built from another field, a field inside
        # a nested access.
        self.assertEqual(run({"overlays/ov1/layout.h": LAYOUT, "overlays/ov1/user.cpp": USER}), (0, ""))

    def test_faults(self):
        cases = [
            ("second name in the table",
             LAYOUT.replace("// end fields\n// fields Sub", "constexpr u32 kRecHalf = 0x02; // u16\n"
                            "// end fields\n// fields Sub"), {}, "Rec +0x2 has a second name: kRecHalf besides kRecSide"),
            ("second name on one line",
             LAYOUT.replace("constexpr u32 kRecFlags = 0x00; // u16", "constexpr u32 kRecFlags = 0x00, kRecBits = 0; // u16"),
             {}, "Rec +0x0 has a second name: kRecBits besides kRecFlags"),
            ("field without a width",
             LAYOUT.replace("// s16 x 2", "// two values"), {}, "Rec field kRecPair has no width"),
            ("field past the record", LAYOUT.replace("kRecTail = kRecSub + 4", "kRecTail = kRecSub + 8"), {},
             "Rec field kRecTail at +0x10 lies past its 16 bytes"),
            ("table never closed", LAYOUT[:LAYOUT.rindex("// end fields")], {}, "fields Sub has no end line"),
            ("second name in a user",
             LAYOUT, {"overlays/ov1/other.cpp": '#include "game/overlays/ov1/layout.h"\n'
                                                "constexpr u32 kRecInUse = 0x00;\n"
                                                "u32 F(u32* r) { return fen::Ld16(r, r[0] + kRecInUse); }\n"},
             "other.cpp:2: kRecInUse = 0x00 names Rec +0x0 (the field kRecFlags) outside"),
            ("byte access of a halfword", LAYOUT, {"overlays/ov1/other.cpp": USER.replace(
                "fen::Ld16(r, r[0] + kRecFlags)", "fen::Ld8(r, r[0] + kRecFlags)")},
             "other.cpp:3: kRecFlags (Rec +0x0) is 16-bit, accessed 8-bit"),
            ("word access past an \"also\"", LAYOUT, {"overlays/ov1/other.cpp": USER.replace(
                "fen::Ld16(r, r[0] + kRecSide)", "fen::Ld32(r, r[0] + kRecSide)")},
             "kRecSide (Rec +0x2) is 8-bit, accessed 32-bit"),
            ("halfword access of a nested record's byte", LAYOUT, {"overlays/ov1/other.cpp": USER.replace(
                "fen::Ld8(r, r[0] + kRecSub + kSubKind)", "fen::Ld16(r, r[0] + kRecSub + kSubKind)")},
             "kSubKind (Sub +0x0) is 8-bit, accessed 16-bit"),
        ]
        for name, layout, extra, fault in cases:
            with self.subTest(name):
                rc, out = run({"overlays/ov1/layout.h": layout, **extra})
                self.assertEqual(rc, 1, out)
                self.assertIn(fault, out)

    def test_union_marks_a_deliberate_second_name(self):
        layout = LAYOUT.replace("// end fields\n// fields Sub",
                                "constexpr u32 kRecWhole = 0x04; // u32, union: both halves at once\n"
                                "// end fields\n// fields Sub")
        self.assertEqual(run({"overlays/ov1/layout.h": layout}), (0, ""))

    def test_other_prefixes_values_and_unrelated_files_are_left_alone(self):
        # A constant that only shares the prefix's letters, a value with the
        # prefix that no address adds, and a file that does not see the
        # header, name nothing of the record.
        files = {"overlays/ov1/layout.h": LAYOUT,
                 "overlays/ov1/more.cpp": '#include "game/overlays/ov1/layout.h"\nconstexpr u32 kRecord = 2;\n'
                                          "constexpr u32 kRecOpen = 1;\n"
                                          "u32 F(u32* r) { return fen::Ld16(r, r[0] + kRecFlags) == kRecOpen; }\n",
                 "overlays/ov2/own.cpp": "constexpr u32 kRecFlags2 = 0x00;\nu32 F(u32* r) { return fen::Ld8(r, kRecFlags); }\n"}
        self.assertEqual(run(files), (0, ""))

    def test_not_names_another_records_longer_prefix(self):
        buf = '#include "game/overlays/ov1/layout.h"\nconstexpr u32 kRecBufCount = 4;\n' \
              "u32 F(u32* r) { return fen::Ld32(r, r[0] + kRecBufCount); }\n"
        plain = {"overlays/ov1/layout.h": LAYOUT, "overlays/ov1/buf.cpp": buf}
        self.assertEqual(run(plain)[0], 1)
        marked = LAYOUT.replace("(kRec, 0x10 bytes)", "(kRec, 0x10 bytes; not kRecBuf, kRecMsg)")
        self.assertEqual(run({**plain, "overlays/ov1/layout.h": marked}), (0, ""))


if __name__ == "__main__":
    unittest.main()
