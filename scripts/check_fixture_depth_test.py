#!/usr/bin/env python3
"""The fixture depth check on small game trees: mixins count the levels they
add, and a fixture past four levels is named."""
import os
import unittest

from gametree import assert_outcome, run_on_tree

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-fixture-depth.py")
SHARED = "class RegistryTest : public RuntimeTest {};\nclass GameTest : public RegistryTest {};\n"
MIXIN = "template <class Base>\nclass WithA : public Base {};\n"
TWO = "template <class Base>\nclass WithB : public ns::WithA<Base> {}; // two levels\n"


class CheckFixtureDepth(unittest.TestCase):
    def run_on(self, text, name="overlays/ov29/x/tests/t.cpp"):
        return run_on_tree(SCRIPT, {"tests/fixture/game_test.h": SHARED, name: text})

    def test_depths(self):
        cases = [
            ("four plain levels",
             "class A : public fentest::GameTest {};\nclass B : public A {};\nclass C : public B {};\n"
             "class D final : public C {\n};\n", None),
            ("a mixin chain of four", MIXIN + TWO + "class A : public GameTest {};\nclass T : public WithB<A> {};\n",
             None),
            ("five plain levels",
             "class A : public GameTest {};\nclass B : public A {};\nclass C : public B {};\nclass D : public C {};\n"
             "class E : public D {};\n", "E is 5 levels deep"),
            ("a mixin's own bases count",
             MIXIN + TWO + "class A : public GameTest {};\nclass T : public WithA<WithB<A>> {};\n",
             "T is 5 levels deep"),
            ("the deepest of several bases",
             MIXIN + "class A : public GameTest {};\nclass P : public GameTest {};\n"
             "struct T : P, WithA<WithA<WithA<WithA<A>>>> {};\n", "T is 6 levels deep"),
            ("a part over its fixture counts its own bases",
             "template <class Self>\nclass WithP {};\ntemplate <class Self>\nclass WithQ : public WithP<Self> {};\n"
             "class A : public GameTest {};\nclass B : public A {};\nclass C : public B, public WithQ<C> {};\n"
             "class D : public C {};\nclass E : public GameTest, public WithQ<E> {};\nclass F : public E {};\n"
             "class G : public F {};\nclass H : public G {};\n", "H is 5 levels deep"),
            ("a commented base counts nothing",
             "class A : public GameTest {};\n// class B : public A, C : B, D : C, E : D {}\n", None),
        ]
        for what, text, fault in cases:
            with self.subTest(what):
                assert_outcome(self, self.run_on(text), fault)

    def test_only_overlay_29_tests(self):
        deep = "class A : public GameTest {};\nclass B : public A {};\nclass C : public B {};\n" \
               "class D : public C {};\nclass E : public D {};\n"
        self.assertEqual(self.run_on(deep, "overlays/ov29/x/deep.h"), (0, ""))
        self.assertEqual(self.run_on(deep, "overlays/ov10/tests/deep.h"), (0, ""))


if __name__ == "__main__":
    unittest.main()
