#!/usr/bin/env python3
"""The calls report: which calls to recording doubles no test compared, per test
or per call site, from the lines the fixture appends."""
import importlib.util
import os
import unittest

spec = importlib.util.spec_from_file_location(
    "calls_report", os.path.join(os.path.dirname(os.path.abspath(__file__)), "calls-report.py"))
C = importlib.util.module_from_spec(spec)
spec.loader.exec_module(C)

NAMES = {0x02001170: ["MemAlloc"], 0x02001180: ["MemFree"]}
SITE = "/work/x/game/main/windows/a.cpp:31"
LINES = [
    # test, callee, calls, compared, fetched, site
    f"S.A\t0x02001170\t2\t0\t0\t{SITE}",
    f"S.B\t0x02001170\t1\t1\t0\t{SITE}",  # another test compares the site's call
    "S.A\t0x02001181\t1\t0\t1\t/w/game/overlays/ov29/b.cpp:7",  # Thumb bit: MemFree, only fetched
    "S.A\t0x02001180\t3\t0\t0\t/w/game/overlays/ov29/b.cpp:9",
    "S.A\t0x02001180\t1\t0\t0\t/w/game/overlays/ov29/b.cpp:9",  # a second shard's line for the same key
    "S.C\t0x02300000\t4\t0\t0\t-",  # a call the fixture made: no site
    "S.C\t0x02300000\t1\t0\t0",  # the older five-field line
    "S.D\tnot a line",
]


class CallsReport(unittest.TestCase):
    def test_per_test_and_per_site(self):
        counts = C.read_lines(LINES)
        head = "# (test, callee) pairs with calls: 4; compared 1, fetched only 1, never looked at 2"
        sites = ("# (call site, callee) pairs with calls: 3; compared 1, fetched only 1, never looked at 1;"
                 " calls without a site: 5")
        cases = [
            # per site, fetched too, expected lines
            (False, False, [head, "S.A\tMemAlloc\t2", "S.C\t0x02300000\t5"]),
            (False, True, [head, "S.A\tMemAlloc\t2", "S.A\tMemFree\t5\tfetched only", "S.C\t0x02300000\t5"]),
            (True, False, [sites, "game/overlays/ov29/b.cpp:9\tMemFree\t4"]),
            (True, True, [sites, "game/overlays/ov29/b.cpp:7\tMemFree\t1\tfetched only",
                          "game/overlays/ov29/b.cpp:9\tMemFree\t4"]),
        ]
        for sites, fetched, want in cases:
            with self.subTest(sites=sites, fetched=fetched):
                self.assertEqual(C.report(counts, NAMES, sites, fetched), want)


if __name__ == "__main__":
    unittest.main()
