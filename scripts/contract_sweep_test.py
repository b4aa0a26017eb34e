"""The contract sweep over small document folders: a callee whose contract one
addressed routine states, one that two routines state, one that none does,
and a name the alias table already gives; the pool-word method (the routine
whose range holds the word) and the field method (the routine that writes the
same value into the same field)."""
import contextlib
import io
import os
import re
import tempfile
import textwrap
import unittest

import contract_sweep

DOCUMENT = textwrap.dedent("""\
    # Section 1.101: Fades and strings

    **Interfaces**

    | ARM address | Name | Arguments | Result | Effect |
    |---|---|---|---|---|
    | 0x0200BD14 | `FadeIsActive` | r0 = fade | 1 when word +4 is nonzero | none |
    | 0x0200BD40 | `FadeStart` | r0 = fade, r1 = frames | none | word +4 = 1, word +8 = frames |
    | 0x02020868 | `StrLength` | r0 = string | the number of bytes before its terminator | none |
    | 0x02020900 | `StrLen` | r0 = string | the number of bytes before its terminator | none |
    | 0x02030000 | `TileClear` | r0 = tile | none | halfword +2 of the tile = 0 |

    # Section 2.101: The host

    `HostFadeBusy`(): calls `FadeBusyWord`(the fade) and returns its result.

    - `FadeBusyWord` (fade): returns 1 while word +4 of the fade is nonzero.
    - `HttpStrLen` (string): returns the number of bytes before its terminator.
    - `SpinRound` (angle, speed): turns the sprite by the angle at the speed, 64 steps a turn.
    - `FadeWordFour` (fade): returns 1 while word +4 of the fade is nonzero.
    """)

LEDGER = textwrap.dedent("""\
    address\toverlay\tname\treason\tmissing\tsearched
    0x022BE680\t0\tHostFadeBusy\tcallee-without-address\tFadeBusyWord\tname,address
    0x022BE700\t0\tHostLength\tcallee-without-address\tHttpStrLen; SpinRound; found: StrLen is StrLength\tname,address
    0x022BE800\t0\tHostFadeTwo\tcallee-without-address\tFadeWordFour\tname,address
    0x022BE900\t0\tHostOther\tpool-cell-not-given\tthe table word\tname,address
    """)

ROUTINES = textwrap.dedent("""\
    name\taddress\toverlay\tthumb
    FadeIsActive\t0x0200BD14\tmain\t0
    FadeStart\t0x0200BD40\tmain\t0
    StrLength\t0x02020868\tmain\t0
    StrLen\t0x02020900\tmain\t0
    TileClear\t0x02030000\tmain\t0
    HostFadeBusy\t0x022BE680\t0\t0
    HostLength\t0x022BE700\t0\t0
    HostFadeTwo\t0x022BE800\t0\t0
    HostOther\t0x022BE900\t0\t0
    """)

ALIASES = "name\taddress\toverlay\tother names\nFadeIsActive\t0x0200BD14\tmain\tFadeWordFour\n"


class ContractSweepTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        root = cls.tmp.name
        os.mkdir(os.path.join(root, "docs"))
        files = {"docs/notes-01.md": DOCUMENT, "ledger.tsv": LEDGER, "routines.tsv": ROUTINES,
                 "aliases.tsv": ALIASES}
        for name, text in files.items():
            with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                f.write(text)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            contract_sweep.main([os.path.join(root, "docs"), "--ledger", os.path.join(root, "ledger.tsv"),
                                 "--routines", os.path.join(root, "routines.tsv"),
                                 "--aliases", os.path.join(root, "aliases.tsv")])
        cls.output = out.getvalue()
        cls.blocks = {}
        for block in cls.output.split("\n== ")[1:]:
            cls.blocks[block.split("\n")[0].strip()] = block

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def verdict(self, callee):
        return re.search(r"verdict: (.*)", self.blocks[callee]).group(1)

    def first(self, callee):
        m = re.search(r"^   1\.\s+\S+\s+(\S+)\s+(\S+)", self.blocks[callee], re.M)
        return m and (m.group(1), m.group(2))

    def test_the_summary_counts_every_missing_callee_of_the_callee_rows_only(self):
        # A row's "found:" note names no missing callee.
        self.assertIn("contract sweep: 4 missing callees of 3 ledger rows; one fit 2, several fit 1, none 1",
                      self.output)
        self.assertEqual(set(self.blocks), {"FadeBusyWord", "HttpStrLen", "SpinRound", "FadeWordFour"})

    def test_one_routine_stating_the_contract_is_one_fit_with_its_address_and_evidence(self):
        self.assertEqual(self.verdict("FadeBusyWord"), "one fit")
        self.assertEqual(self.first("FadeBusyWord"), ("0x0200BD14", "FadeIsActive"))
        self.assertIn("waiting: HostFadeBusy (0x022BE680, overlay 0)", self.blocks["FadeBusyWord"])
        self.assertIn("shares +0x4", self.blocks["FadeBusyWord"])

    def test_two_routines_stating_the_contract_are_several_fit(self):
        self.assertEqual(self.verdict("HttpStrLen"), "several fit")
        names = re.findall(r"^   [12]\.\s+\S+\s+\S+\s+(\S+)", self.blocks["HttpStrLen"], re.M)
        self.assertEqual(sorted(names), ["StrLen", "StrLength"])

    def test_a_contract_no_routine_states_is_none(self):
        self.assertEqual(self.verdict("SpinRound"), "none")

    def test_a_name_the_alias_table_gives_is_noted(self):
        self.assertIn("note: the table names 0x0200BD14 FadeIsActive so", self.blocks["FadeWordFour"])

    def test_a_missing_folder_is_refused(self):
        with self.assertRaises(SystemExit):
            contract_sweep.main([os.path.join(self.tmp.name, "nowhere")])


EFFECTS = textwrap.dedent("""\
    # Section 3.101: Effects

    **Interfaces**

    | ARM address | Name | Arguments | Result | Effect |
    |---|---|---|---|---|
    | 0x022E4388 | `PlayLitA` | r0 = entity | none | plays the effect of its literal word |
    | 0x022E43D8 | `PlayLitB` | r0 = entity | none | plays the effect of its literal word |
    | 0x022E4428 | `EmptyHook` | none | none | returns at once |
    | 0x02314000 | `SetD0To4` | r0 user, r1 target | 1 | +0xD0 = 4, +0xD1 = 0 |
    | 0x02314100 | `SetD0To2` | r0 user, r1 target | 1 | +0xD0 = 2 |
    | 0x02314200 | `D0Is4` | r0 entity | 1 when +0xD0 = 4 | none |

    # Section 3.102: The waiting routines

    - `ShowFirst`, `ShowSecond`: (r0 = entity): show the effect whose id is the pool word at ARM 0x022e43d4 and 0x022e4424 respectively.
    - `ShowOwn`: (r0 = entity): shows the effect whose id is the pool word at ARM 0x02314350.
    - `PassD0Four`: (user, target, check-only flag): +0xD0 value 4.
    - `PassD0Nine`: (user, target): +0xD0 value 9.
    """)

EFFECTS_LEDGER = textwrap.dedent("""\
    address\toverlay\tname\treason\tmissing\tsearched
    0x02314300\t29\tHostA\tcallee-without-address\tShowFirst; ShowSecond; ShowOwn\tname,address
    0x02314400\t29\tHostB\tcallee-without-address\tPassD0Four; PassD0Nine\tname,address
    """)

EFFECTS_ROUTINES = "name\taddress\toverlay\tthumb\n" + "".join(
    "%s\t0x%08X\t29\t0\n" % row for row in [
        ("PlayLitA", 0x022E4388), ("PlayLitB", 0x022E43D8), ("EmptyHook", 0x022E4428), ("SetD0To4", 0x02314000),
        ("SetD0To2", 0x02314100), ("D0Is4", 0x02314200), ("HostA", 0x02314300), ("HostB", 0x02314400)])


class PoolWordAndFieldTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        root = cls.tmp.name
        os.mkdir(os.path.join(root, "docs"))
        files = {"docs/notes-03.md": EFFECTS, "ledger.tsv": EFFECTS_LEDGER, "routines.tsv": EFFECTS_ROUTINES,
                 "aliases.tsv": "name\taddress\toverlay\tother names\n"}
        for name, text in files.items():
            with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                f.write(text)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            contract_sweep.main([os.path.join(root, "docs"), "--ledger", os.path.join(root, "ledger.tsv"),
                                 "--routines", os.path.join(root, "routines.tsv"),
                                 "--aliases", os.path.join(root, "aliases.tsv")])
        cls.output = out.getvalue()
        cls.blocks = {b.split("\n")[0].strip(): b for b in cls.output.split("\n== ")[1:]}

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def by(self, method, callee):
        m = re.search(r"by %s: (.*)" % method, self.blocks[callee])
        return m and m.group(1)

    def test_a_pool_word_is_read_by_the_routine_whose_range_holds_it(self):
        # One description of two routines gives each its own word ("respectively"); each word lies
        # below the next declared routine's address.
        cases = [("ShowFirst", "0x022E43D4", "PlayLitA 0x022E4388 (overlay 29), which runs up to 0x022E43D8"),
                 ("ShowSecond", "0x022E4424", "PlayLitB 0x022E43D8 (overlay 29), which runs up to 0x022E4428")]
        for callee, word, holder in cases:
            with self.subTest(callee):
                self.assertEqual(self.by("pool word", callee), "one fit")
                self.assertIn("pool word %s (notes-03.md:16): in %s" % (word, holder), self.blocks[callee])
                self.assertEqual(self.blocks[callee].count("pool word 0x"), 1)

    def test_a_pool_word_of_the_waiting_routine_itself_names_no_callee(self):
        self.assertIn("pool word 0x02314350 (notes-03.md:17): in the waiting routine HostA itself",
                      self.blocks["ShowOwn"])
        self.assertEqual(self.by("pool word", "ShowOwn"), "none")

    def test_the_field_method_takes_a_write_of_the_same_value_and_not_a_test_of_it(self):
        self.assertEqual(self.by("field", "PassD0Four"), "one fit")
        self.assertIn("field fit: 0x02314000 SetD0To4 writes +0xD0 = 4", self.blocks["PassD0Four"])
        self.assertNotIn("D0Is4", self.blocks["PassD0Four"].split("writes wanted")[1])
        self.assertNotIn("SetD0To2", self.blocks["PassD0Four"].split("writes wanted")[1])
        self.assertIn("writes wanted: +0xD0 = 9", self.blocks["PassD0Nine"])
        self.assertEqual(self.by("field", "PassD0Nine"), "none")

    def test_the_summary_counts_each_method(self):
        self.assertIn("by pool word: 3 callees with one, one fit 2, several fit 0, none 1", self.output)
        self.assertIn("by field: 2 callees with one, one fit 1, several fit 0, none 1", self.output)


if __name__ == "__main__":
    unittest.main()
