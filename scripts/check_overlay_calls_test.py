#!/usr/bin/env python3
"""The overlay-calls check on small game trees: calls and includes that stay
within an overlay, or go through the registry or a listed shared header, pass;
each other kind is named."""
import os
import unittest

from gametree import assert_outcome, run_on_tree

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-overlay-calls.py")
TABLE = (
    "name\taddress\toverlay\tthumb\n"
    "MemAlloc\t0x02001170\tmain\t0\n"
    "GridStep\t0x022E0000\t29\t0\n"
    "SaveGrid\t0x02382000\t30\t0\n"
)
SHARED = (
    "header\toverlays\trecords\n"
    "# a comment row\n"
    "overlays/ov29/layout.h\t30\tModeState\n"
    "overlays/shared/socket_records.h\t0 2\tSockAddr\n"
)
OV29_LAYOUT = "#pragma once\n// ModeState: the grid mode's state block.\nconstexpr u32 kMsFloor = 0;\n"
SOCKETS = "#pragma once\n// fields SockAddr (kSa, 8 bytes)\nconstexpr u32 kSaLength = 0; // u8\n// end fields\n"
INCLUDE_OV29 = '#include "game/overlays/ov29/layout.h"\n'
INCLUDE_SOCKETS = '#include "game/overlays/shared/socket_records.h"\n'


def tree(**extra):
    files = {
        "declarations/routines.tsv": TABLE,
        "overlays/shared_headers.tsv": SHARED,
        "overlays/ov29/layout.h": OV29_LAYOUT,
        "overlays/shared/socket_records.h": SOCKETS,
        "overlays/ov29/mode/mode.cpp": INCLUDE_OV29 + "FEN_FUNC(GridStep) { FEN_CALL(MemAlloc); FEN_RETURN_LR(); }\n",
        "overlays/ov30/writer/writer.cpp": INCLUDE_OV29 + "FEN_FUNC(SaveGrid) { FEN_CALL_OVERLAY(GridStep); }\n",
        "overlays/ov00/ip_stack/socket/api.cpp": INCLUDE_SOCKETS,
        "overlays/ov02/peer/peer.cpp": INCLUDE_SOCKETS,
    }
    files.update(extra)
    return files


class CheckOverlayCalls(unittest.TestCase):
    def test_calls_and_includes(self):
        cases = [
            ("own overlay, the main program, the registry, listed shared headers", tree(), None),
            ("tests include and call what they plant",
             tree(**{"overlays/ov31/menu/tests/menu_test.cpp": INCLUDE_OV29 + "FEN_CALL(GridStep);\n",
                     "main/heap/tests/heap_test.cpp": INCLUDE_OV29}), None),
            ("a direct call into another overlay",
             tree(**{"overlays/ov30/writer/writer.cpp": INCLUDE_OV29 + "FEN_CALL(GridStep);\n"}),
             "FEN_CALL(GridStep) calls into overlay 29 from overlay 30"),
            ("a direct call from the main program",
             tree(**{"main/heap/heap.cpp": "FEN_TAIL(GridStep);\n"}), "from the main program"),
            ("the main program includes an overlay's header",
             tree(**{"main/sound/streams.cpp": '#include "game/overlays/ov29/layout.h"\n'}),
             "game/main/sound/streams.cpp:1: the main program includes game/overlays/ov29/layout.h"),
            ("the main program includes a header the overlays share",
             tree(**{"main/sound/streams.cpp": INCLUDE_SOCKETS}), "the main program includes"),
            ("an overlay includes another's header the table does not list for it",
             tree(**{"overlays/ov31/menu/menu.cpp": INCLUDE_OV29}),
             "overlay 31 includes overlay 29's header game/overlays/ov29/layout.h"),
            ("an overlay includes a shared header the table does not list for it",
             tree(**{"overlays/ov01/link/link.cpp": INCLUDE_SOCKETS}),
             "overlay 1 includes a header no overlay owns game/overlays/shared/socket_records.h"),
            ("a row names a record its header does not hold",
             tree(**{"overlays/shared_headers.tsv": SHARED.replace("\tModeState", "\tModeState FloorGoal")}),
             "holds no record FloorGoal"),
            ("a row no file needs any more",
             tree(**{"overlays/ov02/peer/peer.cpp": "// the copies of its own\n"}),
             "no file of overlay 2 includes game/overlays/shared/socket_records.h"),
            ("a row for a header that is gone",
             tree(**{"overlays/shared_headers.tsv": SHARED + "overlays/ov09/layout.h\t1\tOv9TrackPlayer\n"}),
             "overlays/ov09/layout.h is not there"),
        ]
        for what, files, fault in cases:
            with self.subTest(what):
                assert_outcome(self, run_on_tree(SCRIPT, files), fault)


if __name__ == "__main__":
    unittest.main()
