#!/usr/bin/env python3
"""The README maps check on small game trees: a tree whose maps match passes,
and each way a map and its folders part is named."""
import os
import unittest

from gametree import assert_outcome, run_on_tree

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-module-index.py")
GAME_README = "| directory | what it holds |\n|---|---|\n| `main/text/` | texts |\n| `overlays/` | overlays |\n"
TEXT_README = "| module | what it holds |\n|---|---|\n| `fonts/` | fonts |\n"
INDEX = (
    "| overlay | modules | what it holds |\n|---|---|---|\n"
    "| `ov03/` | `globals/`, `blocks/` | the exchange |\n"
    "| `ov29/` | `mode/`, `tiles/` (folders of modules) | the grid mode |\n"
)
OV29_README = "| folder | what it holds |\n|---|---|\n| [`mode/`](mode/README.md) | the mode |\n| [`tiles/`](tiles/README.md) | tiles |\n"
MODE_README = "| module | what it holds |\n|---|---|\n| `entry/` | entry |\n"
TILES_README = "| module | what it holds |\n|---|---|\n| `grid/`, `objects/` | the grid and its objects |\n"
SOURCE = "// a module\n"


def tree():
    return {
        "README.md": GAME_README,
        "main/text/README.md": TEXT_README,
        "main/text/fonts/fonts.cpp": SOURCE,
        "main/text/tests/text_fixture.h": SOURCE,
        "overlays/README.md": INDEX,
        "overlays/ov03/globals/globals.cpp": SOURCE,
        "overlays/ov03/blocks/blocks.cpp": SOURCE,
        "overlays/ov03/tests/exchange_fixture.h": SOURCE,
        "overlays/ov29/README.md": OV29_README,
        "overlays/ov29/mode/README.md": MODE_README,
        "overlays/ov29/mode/entry/entry.cpp": SOURCE,
        "overlays/ov29/tiles/README.md": TILES_README,
        "overlays/ov29/tiles/grid/grid.cpp": SOURCE,
        "overlays/ov29/tiles/objects/objects.cpp": SOURCE,
        "overlays/ov29/tiles/objects/tests/objects_test.cpp": SOURCE,
    }


class CheckModuleIndex(unittest.TestCase):
    def test_maps(self):
        cases = [
            ("every folder in its map (tests/ folders are no modules)", {}, None),
            ("an overlay needs no README of its own",
             {"overlays/ov03/README.md": "| module | what it holds |\n|---|---|\n| `globals/` | g |\n| `blocks/` | b |\n"},
             None),
            ("an overlay's module missing from its index row",
             {"overlays/ov03/topics/topics.cpp": SOURCE}, "ov03/'s row lacks topics/"),
            ("an index row naming a module that is gone",
             {"overlays/README.md": INDEX.replace("`blocks/` |", "`blocks/`, `pick_step/` |")},
             "ov03/'s row names pick_step/"),
            ("an overlay without an index row",
             {"overlays/ov05/globals/globals.cpp": SOURCE}, "no row for the overlay ov05/"),
            ("an index row for an overlay that is gone",
             {"overlays/README.md": INDEX + "| `ov07/` | `scenes/` | peers |\n"}, "a row names ov07/"),
            ("an overlay's own README missing a module",
             {"overlays/ov03/README.md": "| module | what it holds |\n|---|---|\n| `globals/` | g |\n"},
             "overlays/ov03/README.md: no row for the folder blocks/"),
            ("a folder of modules without its README",
             {"overlays/ov29/tiles/README.md": None}, "overlays/ov29/tiles/README.md: missing"),
            ("a folder's module missing from the folder's README, two to a row elsewhere",
             {"overlays/ov29/tiles/view/view.cpp": SOURCE}, "no row for the folder view/"),
            ("a folder missing from the overlay's folder map",
             {"overlays/ov29/README.md": OV29_README.replace("| [`tiles/`](tiles/README.md) | tiles |\n", "")},
             "overlays/ov29/README.md: no row for the folder tiles/"),
            ("a library missing from game/README.md",
             {"main/state/README.md": "| module | what it holds |\n|---|---|\n| `store/` | s |\n",
              "main/state/store/store.cpp": SOURCE}, "no row for the library state/"),
            ("a library's module missing from its README",
             {"main/text/printer/printer.cpp": SOURCE}, "main/text/README.md: no row for the folder printer/"),
            ("a library's README naming a module that is gone",
             {"main/text/README.md": TEXT_README + "| `layout/` | layout |\n"}, "a row names layout/"),
        ]
        for what, changes, fault in cases:
            with self.subTest(what):
                files = tree()
                for name, text in changes.items():
                    if text is None:
                        del files[name]
                    else:
                        files[name] = text
                assert_outcome(self, run_on_tree(SCRIPT, files), fault)


if __name__ == "__main__":
    unittest.main()
