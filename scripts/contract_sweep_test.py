"""The contract sweep over small document folders: a callee whose contract one
addressed routine states, one that two routines state, one that none does,
and a name the alias table already gives."""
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
    0x022BE700\t0\tHostLength\tcallee-without-address\tHttpStrLen; SpinRound\tname,address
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


if __name__ == "__main__":
    unittest.main()
