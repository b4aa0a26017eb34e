// The tile swap: both protection rules with their exemption, the refusal
// message naming the protected entity (through the real name routine, its
// name source doubled), and the swap's calls (tile moves doubled, the pixel
// positions the real routine's).
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "game/overlays/ov29/messages/messages_layout.h"
#include "game/overlays/ov29/tests/entity_fixture.h"

namespace position_swap_test {
namespace {
using namespace entity_fixture;

constexpr u32 kHasCondition = EntityHasCondition_routine.address, kName = FormatCreatureName_routine.address,
              kLog = LogMessageIfSeen2_routine.address, kMove = MoveEntityToTile_routine.address,
              kRefresh = CallLiteralEntity0_routine.address;
constexpr u32 kMessage = 0x0BAD;
// The message state whose argument block starts at kArgs.
constexpr u32 kHolder = 0x02200000, kArgs = 0x02201000;

class PositionSwapTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        Plant32(0x022EB2C4, kMessage);
        Plant32(ov29::kHolderPool, kHolder);
        Plant32(kHolder + ov29::kHolderState, kArgs - ov29::kSsParams);
        Ov29Fake(kHasCondition, [this](u32* r) { return conditions.count({r[0], r[1]}) ? 1u : 0u; });
        for (u32 a : {kName, kLog, kRefresh}) Ov29Double(a);
        // The tile move puts the entity on the tile it is given.
        Ov29Fake(kMove, [this](u32* r) {
            EXPECT_EQ(r[3], 1u);
            Put16(r[0] + kEntTileX, r[1]);
            Put16(r[0] + kEntTileY, r[2]);
        });
        a = PutActor(0);
        b = PutActor(5);
        Place(a, 3, 4);
        Place(b, 10, 0xFFFF);
    }
    void Place(u32 e, u32 x, u32 y) {
        Put16(e + kEntTileX, x);
        Put16(e + kEntTileY, y);
        Plant32(e + kEntPixelX, 0x11111111);
        Plant32(e + kEntPixelY, 0x22222222);
    }
    std::pair<s32, s32> Tile(u32 e) { return {S16(e + kEntTileX), S16(e + kEntTileY)}; }
    std::set<std::pair<u32, u32>> conditions;
    u32 a = 0, b = 0;
};

TEST_F(PositionSwapTest, ProtectionAndItsExemption) {
    struct Case {
        u32 kindA;
        std::set<std::pair<u32, u32>> conditions;
        u32 refusedName; // 0: swapped
        bool bTested;
    };
    const u32 A = Actor(0), B = Actor(5);
    // clang-format off
    const Case cases[] = {
        {1, {},                    0, true},
        {1, {{A, 14}},             A, false},   // B's condition is not even asked
        {1, {{A, 14}, {A, 83}},    A, false},
        {1, {{B, 14}},             B, true},
        {1, {{B, 14}, {A, 83}},    0, false},   // a full actor with 83 moves a protected B
        {2, {{B, 14}, {A, 83}},    B, true},    // but not as another kind
        {2, {{A, 83}},             0, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        ForgetCalls();
        Place(a, 3, 4);
        Place(b, 10, 0xFFFF);
        Plant32(a + kEntKind, c.kindA);
        conditions = c.conditions;
        Call(SwapEntityPositions_routine, {a, b});
        std::vector<std::pair<u32, u32>> asked;
        for (const auto& call : CallsTo(kHasCondition)) asked.emplace_back(call.r0, call.r1);
        EXPECT_EQ(std::count(asked.begin(), asked.end(), std::pair<u32, u32>{B, 14}), c.bTested ? 1 : 0)
            << c.kindA << " " << c.refusedName;
        if (c.refusedName != 0) {
            // The protected actor's name into argument slot 0, style 0.
            ASSERT_EQ(CallsTo(kName).size(), 1u);
            EXPECT_EQ(CallsTo(kName)[0].r0, kArgs);
            EXPECT_EQ(CallsTo(kName)[0].r1, 0u);
            EXPECT_EQ(CallsTo(kName)[0].r2, Peek32(c.refusedName + kEntData));
            EXPECT_EQ(CallsTo(kName)[0].r3, 0u);
            ASSERT_EQ(CallsTo(kLog).size(), 1u);
            EXPECT_EQ(CallsTo(kLog)[0].r0, a);
            EXPECT_EQ(CallsTo(kLog)[0].r1, b);
            EXPECT_EQ(CallsTo(kLog)[0].r2, kMessage);
            EXPECT_TRUE(CallsTo(kMove).empty());
            EXPECT_EQ(Tile(a), (std::pair<s32, s32>{3, 4}));
        } else {
            EXPECT_TRUE(CallsTo(kLog).empty());
            EXPECT_EQ(Tile(a), (std::pair<s32, s32>{10, -1}));
            EXPECT_EQ(Tile(b), (std::pair<s32, s32>{3, 4}));
            EXPECT_EQ(S32(a + kEntPixelX), 10 * 6144 + 3072);
            EXPECT_EQ(S32(a + kEntPixelY), -1 * 6144 + 4096);
            EXPECT_EQ(S32(b + kEntPixelX), 3 * 6144 + 3072);
            const auto refresh = CallsTo(kRefresh);
            ASSERT_EQ(refresh.size(), 2u);
            EXPECT_EQ(refresh[0].r0, a);
            EXPECT_EQ(refresh[1].r0, b);
        }
    }
}

TEST_F(PositionSwapTest, MovesUseTheOldTilesAndSelfSwapRecentres) {
    Call(SwapEntityPositions_routine, {a, b});
    const auto moves = CallsTo(kMove);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].r0, a);
    EXPECT_EQ(moves[0].r1, 10u);
    EXPECT_EQ(moves[0].r2, 0xFFFFFFFFu);
    EXPECT_EQ(moves[1].r0, b);
    EXPECT_EQ(moves[1].r1, 3u) << "B goes to A's tile from before the first move";
    EXPECT_EQ(moves[1].r2, 4u);
    EXPECT_EQ(CallOrder().back(), kRefresh);

    // A with itself: two moves onto its own tile, the pixel position reset.
    ForgetCalls();
    Place(a, 7, 2);
    Call(SwapEntityPositions_routine, {a, a});
    EXPECT_EQ(CallsTo(kMove).size(), 2u);
    EXPECT_EQ(Tile(a), (std::pair<s32, s32>{7, 2}));
    EXPECT_EQ(S32(a + kEntPixelX), 7 * 6144 + 3072);
    EXPECT_EQ(S32(a + kEntPixelY), 2 * 6144 + 4096);
}

} // namespace
} // namespace position_swap_test
