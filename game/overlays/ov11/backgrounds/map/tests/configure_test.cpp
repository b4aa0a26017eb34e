// Per-map display set-up: the call sequence of each action, ids that move with
// their base words, the screen of set B and the scroll record reset.
#include "game/overlays/ov11/backgrounds/map/tests/map_test.h"

namespace configure_test {
namespace {

using namespace maptest;

constexpr u32 kRec = 0x02110000;

class ConfigureTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        Plant32(0x022F03B8, 0x113);
        Plant32(0x022F03BC, 0x123);
        Plant32(0x022F03C0, 0x195);
        for (u32 a :
             {MapLayerSetViewMode_routine.address, MapLayerStartPalAnim_routine.address, DecorLoad_routine.address})
            Ov11Double(a);
        for (u32 a : {DispScreenDefaults_routine.address, DispGridSet10_routine.address, DispPairSet_routine.address,
                      DispGridSet5_routine.address})
            Spy(a);
    }
    using Calls = std::vector<std::array<u32, 4>>;
    // The calls of a configure on a poisoned layer of map `id` in set
    // `set`; the record reset is its only store.
    Calls Configure(u32 id, u32 set) {
        Poison(kLayer, 0x300);
        Put16(kLayer + kLayerMapId, id);
        Put8(kLayer + 0x2BC, set);
        Poison(kRec, 28);
        fentest::callLog.calls.clear();
        MemoryWatch diff = WatchMemory();
        Call(MapLayerConfigure_routine, {kRec, kLayer, 0x1234});
        diff.ExpectChanges({At32(kRec, kLayer), ZerosAt(kRec + 4, 24)});
        Calls out;
        for (const fentest::Call& c : fentest::callLog.calls) out.push_back({c.address, c.r0, c.r1, c.r2});
        return out;
    }
};

TEST_F(ConfigureTest, ActionsRunTheirCallsInOrder) {
    const u32 view = MapLayerSetViewMode_routine.address, pal = MapLayerStartPalAnim_routine.address,
              defaults = DispScreenDefaults_routine.address, grid = DispGridSet10_routine.address,
              pair = DispPairSet_routine.address, grid5 = DispGridSet5_routine.address,
              decor = DecorLoad_routine.address;
    auto layering = [&](u32 first, u32 screen) {
        return Calls{{defaults, screen, 0, 0}, {grid, 2, first, screen}, {grid, 3, 2, screen}, {grid, 4, 2, screen}};
    };
    auto join = [](Calls a, const Calls& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Each call with the arguments its callee takes.
    auto rows = [&](const Calls& calls) {
        std::vector<fentest::CallRow> out;
        for (const auto& c : calls) {
            const u32 used = c[0] == defaults || c[0] == decor ? 1 : c[0] == view || c[0] == grid5 ? 2 : 3;
            out.push_back({c[0], fentest::ArgList(c.begin() + 1, c.begin() + 1 + used)});
        }
        return out;
    };
    struct Case {
        u32 id, set;
        Calls want;
    };
    const Case cases[] = {
        {0x157, 0, {{view, kLayer, 2, 0}}},
        {0x195, 0, {{pal, kLayer, 0, 0}}},
        {0x0F3, 1, join(join({{view, kLayer, 6, 0}}, layering(1, 1)), {{pair, 128, 128, 1}})},
        {0x0F3, 0x80, join(join({{view, kLayer, 6, 0}}, layering(1, 1)), {{pair, 128, 128, 1}})},
        {0x1B3, 0, {{pal, kLayer, 0, 0}, {grid5, 2, 0, 0}}},
        {0x125, 0, {{pal, kLayer, 0, 0}, {view, kLayer, 4, 0}}},
        {0x131, 1, join(join({{pal, kLayer, 1, 0}, {view, kLayer, 1, 0}}, layering(1, 1)), {{pair, 0, 128, 1}})},
        {0x1BA, 0, join(join({{view, kLayer, 0, 0}}, layering(2, 0)), {{pair, 90, 30, 0}, {decor, 3, 0, 0}})},
        {0x1B8, 0, {{view, kLayer, 0, 0}, {decor, 0, 0, 0}}},
        {0x122, 0, {{view, kLayer, 6, 0}}},
        {0x123, 0, {{view, kLayer, 4, 0}}},
        {0x0FFFF, 0, {}},
        {0x200, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id);
        Configure(c.id, c.set);
        ExpectCallList(rows(c.want));
    }
}

// Marked ids move with their base word; constants stay.
TEST_F(ConfigureTest, IdsFollowTheBaseWords) {
    Plant32(0x022F03C0, 0x196);
    EXPECT_TRUE(Configure(0x195, 0).empty());
    EXPECT_EQ(Configure(0x196, 0).size(), 1u);
    Plant32(0x022F03BC, 0x124);
    EXPECT_EQ(Configure(0x123, 0).at(0)[2], 6u) << "second base word minus one";
    EXPECT_EQ(Configure(0x124, 0).at(0)[2], 4u);
    Plant32(0x022F03B8, 0x114);
    EXPECT_EQ(Configure(0x008, 0).at(0)[2], 2u);
    EXPECT_EQ(Configure(0x157, 0).at(0)[2], 6u) << "0x156 moved by one";
    EXPECT_TRUE(Configure(0x156, 0).empty());
    EXPECT_EQ(Configure(0x158, 0).at(0)[2], 2u);
}

} // namespace
} // namespace configure_test
