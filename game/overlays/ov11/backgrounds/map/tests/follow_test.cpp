// Camera follow against hand-worked positions: the scroll record's sub-pixel
// steps, each behaviour's view placement, ids that move with the base words,
// the folded strip and the decoration hand-over.
#include "game/overlays/ov11/backgrounds/map/tests/map_test.h"

namespace follow_test {
namespace {

using namespace maptest;

constexpr u32 kRec = 0x02110000, kTarget = 0x02110040, kDecorState = 0x02190000;
constexpr u32 kSentinel = 0x5555;
constexpr u32 kView1LimitX = 106, kView1LimitY = 66;

class FollowTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        Plant32(0x022F11D4, 0x16A);
        Plant32(0x022F11D8, 0x156);
        Plant32(0x022F2B24, kDecorState);
        Ov11Double(DecorPlace_routine.address);
    }
    // A layer of map `id` whose view 0 never clamps and whose view 1 pins
    // positions to x < 106, y < 66 (so a clamp with the wrong view shows), a
    // record at rest with offsets (ox, oy), and the target (tx, ty).
    void Setup(u32 id, s32 tx, s32 ty, s32 ox = 10, s32 oy = 20) {
        Poison(kLayer, 0x300);
        Put16(kLayer + kLayerMapId, id);
        for (u32 v = 0; v < 2; v++) {
            Put8(kLayer + kLayerView0 + v * kViewSize + kViewWrap, 0);
            Plant32(kLayer + kLayerView0 + v * kViewSize + kViewLimitX, v == 0 ? 1000 : kView1LimitX);
            Plant32(kLayer + kLayerView0 + v * kViewSize + kViewLimitY, v == 0 ? 1000 : kView1LimitY);
        }
        for (u32 i = 0; i < 4; i++) Plant32(kLayer + kLayerViewPos + 4 * i, kSentinel);
        Fill(kRec, 28, 0);
        Plant32(kRec, kLayer);
        Plant32(kRec + 20, static_cast<u32>(ox));
        Plant32(kRec + 24, static_cast<u32>(oy));
        Plant32(kTarget, static_cast<u32>(tx));
        Plant32(kTarget + 4, static_cast<u32>(ty));
        fentest::callLog.calls.clear();
    }
    u32 Follow() { return Call(MapLayerFollow_routine, {kRec, kTarget, 0x7777}).r0; }
    std::array<s32, 2> ViewPos(u32 v) {
        return {PeekS32(kLayer + kLayerViewPos + 8 * v), PeekS32(kLayer + kLayerViewPos + 8 * v + 4)};
    }
};

// Each behaviour's views, and every other byte as it was but the remainder
// the drifting maps step.
TEST_F(FollowTest, EachBehaviourPlacesItsViews) {
    constexpr s32 S = kSentinel;
    struct Case {
        u32 id;
        std::array<s32, 2> view0, view1;
        s32 remainderX = 0;
    };
    // clang-format off
    const Case cases[] = {
        {0x008, {110, 70}, {S, S}},   {0x157, {110, 70}, {S, S}},
        {0x0F3, {100, 50}, {105, 65}}, {0x16A, {100, 50}, {105, 65}}, {0x182, {100, 50}, {105, 65}},
        {0x156, {110, 70}, {100, 50}}, {0x170, {110, 70}, {100, 50}}, {0x190, {110, 70}, {100, 50}},
        {0x10C, {110, 70}, {S, S}},
        {0x111, {110, 50}, {90, 50}, 2},  {0x160, {110, 50}, {90, 50}, 2},
        {0x122, {110, 50}, {105, 50}}, {0x1AC, {110, 50}, {105, 50}},
        {0x125, {100, 60}, {100, 65}}, {0x129, {100, 60}, {100, 65}},
        {0x0F5, {110, 51}, {55, 50}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id);
        Setup(c.id, 100, 50);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Follow(), 0u);
        const u32 pos = kLayer + kLayerViewPos;
        diff.ExpectChanges({At32(pos, c.view0[0]), At32(pos + 4, c.view0[1]), At32(pos + 8, c.view1[0]),
                            At32(pos + 12, c.view1[1]), At32(kRec + 12, c.remainderX), At32(kRec + 16, 0),
                            At32(kRec + 20, 10), At32(kRec + 24, 20)});
    }
}

// Ids taken relative to a base word move with it; an id without a behaviour
// changes nothing and returns 1.
TEST_F(FollowTest, BaseWordsMoveTheirIdsAndOtherMapsAreLeftAlone) {
    Plant32(0x022F11D4, 0x16B);
    for (u32 id : {0x16Au, 0x200u, 0xFFFFu}) {
        Setup(id, 100, 50);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Follow(), 1u) << id;
        diff.ExpectUnchanged();
    }
    Setup(0x16B, 100, 50);
    EXPECT_EQ(Follow(), 0u);
    EXPECT_EQ(ViewPos(1), (std::array<s32, 2>{105, 65}));
    Setup(0x16C, 100, 50); // 0x16F moved by one
    EXPECT_EQ(Follow(), 1u);
    // The id is the layer's signed halfword and the base a whole word: an id past 0x7FFF matches its
    // sign-extended base, not its halfword.
    for (const auto& [base, result] : {std::pair<u32, u32>{0xFFFF9000, 0}, {0x9000, 1}}) {
        SCOPED_TRACE(testing::Message() << std::hex << base);
        Plant32(0x022F11D4, base);
        Setup(0x9000, 100, 50);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Follow(), result);
        if (result == 0) {
            EXPECT_EQ(ViewPos(1), (std::array<s32, 2>{105, 65}));
        } else {
            diff.ExpectUnchanged();
        }
    }
}

TEST_F(FollowTest, VelocitiesCarryEighthsIntoTheOffsets) {
    struct Case {
        s32 velocity;
        std::vector<s32> remainders, offsets;
    };
    const Case cases[] = {
        {3, {3, 6, 1}, {0, 0, 1}},
        {-3, {-3, -6, -1}, {0, 0, -1}},
        {17, {1, 2, 3}, {2, 4, 6}},
    };
    // The folded strip advances x without clamping the offset afterwards.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.velocity);
        Setup(0x0F5, 100, 50, 0, 0);
        Plant32(kRec + 4, static_cast<u32>(c.velocity));
        Plant32(kRec + 8, static_cast<u32>(c.velocity));
        for (size_t i = 0; i < c.remainders.size(); i++) {
            Follow();
            EXPECT_EQ(PeekS32(kRec + 12), c.remainders[i]) << i;
            EXPECT_EQ(PeekS32(kRec + 20), c.offsets[i]) << i;
            EXPECT_EQ(ViewPos(0)[0], 100 + c.offsets[i]) << i;
        }
        EXPECT_EQ(PeekS32(kRec + 16), 0) << "y is not advanced";
    }
    // A pinned view clamps a negative offset back to 0.
    Setup(0x008, 100, 50, 0, 0);
    Plant32(kRec + 4, static_cast<u32>(-9));
    Follow();
    EXPECT_EQ(PeekS32(kRec + 12), -1);
    EXPECT_EQ(PeekS32(kRec + 20), 0);
    // The held-remainder map keeps its offsets.
    Setup(0x190, 100, 50, 4, 4);
    Plant32(kRec + 4, 5);
    Plant32(kRec + 8, static_cast<u32>(-3));
    Follow();
    Follow();
    EXPECT_EQ(PeekS32(kRec + 12), 10);
    EXPECT_EQ(PeekS32(kRec + 16), -6);
    EXPECT_EQ(PeekS32(kRec + 20), 4);
    // The two views of the drifting map move apart one pixel every second update.
    Setup(0x111, 100, 50, 0, 0);
    std::vector<s32> apart;
    for (int i = 0; i < 4; i++) Follow(), apart.push_back(ViewPos(0)[0] - ViewPos(1)[0]);
    EXPECT_EQ(apart, (std::vector<s32>{0, 2, 2, 4}));
}

// The fold and the second view's halved position, divisions rounding toward
// zero; view 1 wraps here, so that its negative positions keep their value.
TEST_F(FollowTest, FoldedStripWrapsRowsUpward) {
    struct Case {
        s32 tx, ox;
        std::array<s32, 2> view0, view1;
    };
    const Case cases[] = {
        {600, 0, {88, 36}, {88, 34}},   {-1, 0, {255, 132}, {0, 34}},    {-256, 0, {256, 164}, {84, 34}},
        {255, 0, {255, 100}, {21, 34}}, {-257, 0, {255, 164}, {84, 34}}, {100, -17, {83, 98}, {41, 33}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tx);
        Setup(0x0F5, c.tx, 100, c.ox, 0);
        Put8(kLayer + kLayerView1 + kViewWrap, 1);
        Follow();
        EXPECT_EQ(ViewPos(0), c.view0);
        EXPECT_EQ(ViewPos(1), c.view1);
    }
}

// Decoration maps step fixed remainders (eighths or quarters, a negative
// remainder carrying toward zero and keeping its low bits), move no view and
// hand the position to the decoration state.
TEST_F(FollowTest, DecorationMapsPlaceTheDecorations) {
    struct Case {
        u32 id;
        s32 remX, remY;               // before the step
        s32 leftX, leftY, offX, offY; // after it
    };
    const Case cases[] = {
        {0x1B0, 6, 7, 0, 0, 11, 21}, {0x1BA, 6, 7, 0, 0, 11, 21},   {0x1B2, 2, 3, 0, 0, 11, 21},
        {0x1B4, 2, 3, 0, 0, 11, 21}, {0x1B0, -5, -9, 5, 0, 10, 19}, {0x1B4, -5, -9, 1, 0, 10, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << std::dec << " " << c.remX);
        Setup(c.id, 100, 50, 10, 20);
        Plant32(kRec + 12, static_cast<u32>(c.remX));
        Plant32(kRec + 16, static_cast<u32>(c.remY));
        u32 pair[2] = {};
        Ov11Double(DecorPlace_routine.address,
                   [&](u32* r) { pair[0] = fen::Ld32(r[1]), pair[1] = fen::Ld32(r[1] + 4); });
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Follow(), 0u);
        diff.ExpectChanges(
            {At32(kRec + 12, c.leftX), At32(kRec + 16, c.leftY), At32(kRec + 20, c.offX), At32(kRec + 24, c.offY)});
        const auto calls = CallsTo(DecorPlace_routine.address);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].r0, kDecorState);
        EXPECT_EQ(static_cast<s32>(pair[0]), 100 - c.offX);
        EXPECT_EQ(static_cast<s32>(pair[1]), 50 + c.offY);
    }
}

TEST_F(FollowTest, ScrollRecordCopyAndOffset) {
    constexpr u32 kCopy = 0x02110100;
    // Words past a halfword, the top bit set: a narrower copy shows.
    for (u32 i = 0; i < 7; i++) Plant32(kRec + 4 * i, 0x80C10100 + 0x10001 * i);
    Poison(kCopy, 28);
    {
        MemoryWatch diff = WatchMemory();
        Call(ScrollRecCopy_routine, {kCopy, kRec});
        std::vector<ChangedBytes> words;
        for (u32 i = 1; i < 7; i++) words.push_back(At32(kCopy + 4 * i, 0x80C10100 + 0x10001 * i));
        diff.ExpectChanges(words); // the layer word stays the destination's own
    }
    Plant32(kTarget, static_cast<u32>(-4));
    Plant32(kTarget + 4, 0x00012309);
    MemoryWatch diff = WatchMemory();
    Call(ScrollRecSetOffset_routine, {kRec, kTarget});
    diff.ExpectChanges(
        {At32(kRec + 12, 0), At32(kRec + 16, 0), At32(kRec + 20, static_cast<u32>(-4)), At32(kRec + 24, 0x00012309)});
}

} // namespace
} // namespace follow_test
