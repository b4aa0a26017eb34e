// The side icon row's opening over the real step control record; building and
// restyling run in the interpreter and are doubles per their contracts (r0 kind).
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace side_icons_test {
namespace {
using namespace ov02test;

class Ov2SideIconsTest : public Ov2Test {};

TEST_F(Ov2SideIconsTest, HandOverWordChoosesBuildRestyleOrNothing) {
    std::vector<std::pair<u32, u32>> calls;
    Ov2Fake(Ov2SideIconsCreate_routine.address, [&](u32* r) { calls.push_back({1, r[0]}); });
    Ov2Fake(Ov2SideIconsRestyle_routine.address, [&](u32* r) { calls.push_back({2, r[0]}); });
    Plant32(kStepControl + kStepPairA + 4, 1); // the second word does not count
    const std::pair<u32, std::vector<std::pair<u32, u32>>> cases[] = {
        {0, {}}, {3, {}}, {1, {{1, 4}}}, {2, {{2, 4}}}, {0xFFFFFFFF, {}}, {0x101, {}}}; // the whole word counts
    for (const auto& [word, expected] : cases) {
        SCOPED_TRACE(word);
        calls.clear();
        Plant32(kStepControl + kStepPairA, word);
        MemoryWatch watch = WatchMemory();
        Call(Ov2SideIconsOpenIfMode_routine, {4});
        EXPECT_EQ(calls, expected);
        watch.ExpectUnchanged();
    }
}

} // namespace
} // namespace side_icons_test
