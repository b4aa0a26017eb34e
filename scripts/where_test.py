#!/usr/bin/env python3
"""where.sh on a small game tree: it finds the tests that call a routine by
`Name_routine`, by its address and through a fixture helper, and keeps apart
the tests that only double it."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "where.py")
TABLE = (
    "name\taddress\toverlay\tthumb\n"
    "ByName\t0x02001000\tmain\t0\n"
    "InTable\t0x02001100\tmain\t0\n"
    "ViaHelper\t0x02001200\tmain\t0\n"
    "ViaOuterHelper\t0x02001300\tmain\t0\n"
    "OnlyDoubled\t0x02001400\tmain\t0\n"
    "Ov3Mode\t0x0233CAA8\t3\t0\n"
    "Ov4Mode\t0x0233CAA8\t4\t0\n"
    "Untested\t0x02001500\tmain\t0\n"
)
BODIES = "".join(f"FEN_FUNC({n}) {{\n    FEN_RETURN_LR();\n}}\n"
                 for n in ("ByName", "InTable", "ViaHelper", "ViaOuterHelper", "OnlyDoubled", "Untested"))
FILES = {
    "game/declarations/routines.tsv": TABLE,
    "game/declarations/aliases.tsv": "name\taddress\toverlay\talso\n",
    "game/main/lib/mod/mod.cpp": BODIES,
    "game/overlays/ov03/globals/globals.cpp": "FEN_FUNC(Ov3Mode) {\n    FEN_RETURN_LR();\n}\n",
    "game/overlays/ov04/globals/globals.cpp": "FEN_FUNC(Ov4Mode) {\n    FEN_RETURN_LR();\n}\n",
    "game/main/lib/mod/tests/mod_test.cpp": (
        "TEST_F(ModTest, Calls) { EXPECT_EQ(Call(ByName_routine, {1}).r0, 2u); }\n"
        "struct Case { const char* what; const RoutineInfo& routine; };\n"
        "constexpr Case kCases[] = {{\"a\", InTable_routine}};\n"
        "TEST_F(ModTest, Table) { for (const Case& c : kCases) Call(c.routine, {}); }\n"),
    "game/main/lib/tests/lib_fixture.h": (
        "#pragma once\n"
        "// OnlyDoubled is doubled below; ByName named in a comment only.\n"
        "class LibFixture : public GameTest {\n"
        "  protected:\n"
        "    void SetUp() override { Call(ByName_routine, {}); }\n"
        "    u32 OpenThing(u32 x) { return Call(ViaHelper_routine, {x}).r0; }\n"
        "    void PlantDoubles() { Double(OnlyDoubled_routine.address, [](u32*) {}); }\n"
        "};\n"),
    "game/main/lib/tests/outer_fixture.h": (
        "#pragma once\n#include \"game/main/lib/tests/lib_fixture.h\"\n"
        "constexpr u32 kOuter = 0x02001300;\n"
        "class OuterFixture : public LibFixture {\n"
        "  protected:\n"
        "    u32 OpenTwice() const { return OpenThing(1) + CallAt(kOuter, {}).r0; }\n"
        "};\n"),
    "game/main/lib/other/tests/other_test.cpp": (
        "#include \"game/main/lib/tests/lib_fixture.h\"\n"
        "TEST_F(LibFixture, Opens) { PlantDoubles(); EXPECT_EQ(OpenThing(3), 0u); }\n"),
    "game/main/lib/outer/tests/outer_test.cpp": (
        "#include \"game/main/lib/tests/outer_fixture.h\"\n"
        "TEST_F(OuterFixture, Twice) { EXPECT_EQ(OpenTwice(), 0u); }\n"),
    "game/main/lib/unrelated/tests/unrelated_test.cpp": (
        "// A helper of the same name that is not the fixture's.\n"
        "u32 OpenThing(u32) { return 0; }\n"
        "TEST(Unrelated, Own) { EXPECT_EQ(OpenThing(3), 0u); }\n"),
    "game/overlays/ov03/globals/tests/globals_test.cpp": (
        "TEST_F(Ov3Test, Mode) { PlantOverlaySignature(3); EXPECT_EQ(CallAt(0x0233CAA8, {7}).r0, 7u); }\n"),
}


def where(*queries):
    with tempfile.TemporaryDirectory() as root:
        for name, text in FILES.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, "--game", os.path.join(root, "game"), *queries],
                              capture_output=True, text=True)
        return done.returncode, done.stdout


def tests_of(out, name):
    """The test lines printed under `name`'s entry."""
    entry = out.split(f"{name}  0x", 1)[1].split("\n")
    lines = []
    for line in entry[1:]:
        if not line.startswith("  "):
            break
        lines.append(line.strip())
    return lines


class Where(unittest.TestCase):
    def test_tests_of_each_kind(self):
        status, out = where("ByName", "InTable", "ViaHelper", "ViaOuterHelper", "OnlyDoubled", "0x0233CAA8",
                            "Untested")
        self.assertEqual(status, 0, out)
        cases = [
            ("by Name_routine; a fixture's SetUp and a comment are no call of the tests",
             "ByName", ["tests: 1 call it", "game/main/lib/mod/tests/mod_test.cpp"]),
            ("through a table of cases", "InTable", ["tests: 1 call it", "game/main/lib/mod/tests/mod_test.cpp"]),
            ("through a fixture helper, also by a test of a fixture built on it; not by a test that only has a "
             "helper of the same name",
             "ViaHelper", ["tests: 2 call it",
                           "game/main/lib/other/tests/other_test.cpp  (through OpenThing (game/main/lib/tests/lib_fixture.h))",
                           "game/main/lib/outer/tests/outer_test.cpp  (through OpenTwice (game/main/lib/tests/outer_fixture.h))"]),
            ("through a helper that calls it by a constant address", "ViaOuterHelper",
             ["tests: 1 call it",
              "game/main/lib/outer/tests/outer_test.cpp  (through OpenTwice (game/main/lib/tests/outer_fixture.h))"]),
            ("only doubled through a helper", "OnlyDoubled", ["tests: none call it"]),
            ("by address in the overlay's own test", "Ov3Mode",
             ["tests: 1 call it", "game/overlays/ov03/globals/tests/globals_test.cpp  (by address 0x0233CAA8)"]),
            ("an address another overlay's test calls is not this overlay's", "Ov4Mode", ["tests: none call it"]),
            ("no test at all", "Untested", ["tests: none call it"]),
        ]
        for what, name, expected in cases:
            with self.subTest(what):
                self.assertEqual([l for l in tests_of(out, name) if not l.startswith(("body:", "registered"))],
                                 expected)


if __name__ == "__main__":
    unittest.main()
