// Animation setters, the wait for an animation, the spin and the table
// sprite. The frame waits, the pair check, the sight test, the sprite queue
// with the existence copy and the animation setters are the real routines.
#include <array>

#include "game/overlays/ov29/tests/entity_step_fixture.h"

namespace entity_anim_test {
namespace {
using namespace entity_step_fixture;

constexpr u32 kSetAnim = SetEntityAnimation_routine.address;
constexpr u32 kWaitTable = 0x02244000, kPairList = 0x02244100;
constexpr u32 kSprites = 0x02245000, kQueueWord = 0x02245810, kPanel = 0x02245900, kOamHeads = 0x02246000,
              kOamEntries = 0x02246400;

// A kind id past a byte: the waitable pairs match on the whole halfword.
constexpr u32 kKindId = 0x14D;

class EntityAnimTest : public EntityStepFixture {
protected:
    void SetUp() override {
        EntityStepFixture::SetUp();
        Ov29Through(kSetAnim, &SetEntityAnimation);
        e = PutActor(2, kKindId);
    }
    u32 e = 0;
};

TEST_F(EntityAnimTest, AnimSixSetsTheRequestAndOnlyRealDirections) {
    const struct {
        u32 kind, dir, anim, step, facing;
    } cases[] = {{kKindActor, 3, 6, 0, 3},
                 {kKindActor, 7, 6, 0, 7},
                 {kKindActor, 8, 6, 0, 0x55},
                 {kKindActor, ~0u, 6, 0, 0x55},
                 {kKindObject2, 3, 0x44, 9, 0x55},
                 {kKindObject3, 3, 0x44, 9, 0x55},
                 {0x10000 | kKindActor, 3, 0x44, 9, 0x55}}; // kind 1 in the low half only
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.dir);
        Plant32(e + kEntKind, c.kind);
        Put8(e + kEntAnimRequest, 0x44);
        Put8(e + kEntAnimStep, 9);
        Put8(e + kEntFacingRequest, 0x55);
        // The stored bytes' neighbours hold values of their own.
        for (u32 at : {kEntAnimStep - 1, kEntAnimStep + 1, kEntAnimRequest - 1, kEntAnim, kEntFacing})
            Put8(e + at, 0x60 + at % 32);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SetEntityAnim6_routine, {e, c.dir});
        watch.ExpectChanges({fentest::At8(e + kEntAnimRequest, c.anim), fentest::At8(e + kEntAnimStep, c.step),
                             fentest::At8(e + kEntFacingRequest, c.facing)});
    }
}

TEST_F(EntityAnimTest, IfChangedSkipsTheShownPairAndOtherKinds) {
    const struct {
        u32 kind, anim, dir, called;
        u32 shown = 5;  // the animation running
        u32 facing = 2; // and its direction
    } cases[] = {{kKindActor, 5, 2, 0},
                 {kKindActor, 5, 3, 1},
                 {kKindActor, 4, 2, 1},
                 {kKindActor, 0x105, 2, 1},
                 {kKindObject3, 4, 3, 0},
                 {0x10000 | kKindActor, 4, 3, 0},
                 {kKindActor, 0x85, 2, 0, 0x85},     // the shown pair with an id past 0x7F
                 {kKindActor, 5, 0x8A, 0, 5, 0x8A}}; // and with a direction byte past 0x7F
    Ov29Through(SetEntityAnimDirect_routine.address, &SetEntityAnimDirect);
    for (const auto& c : cases) {
        ForgetCalls();
        Plant32(e + kEntKind, c.kind);
        Put8(e + kEntAnim, c.shown);
        Put8(e + kEntFacing, c.facing);
        Put8(e + kEntAnimRequest, 0x44);
        Put8(e + kEntAnimStep, 9);
        Put8(e + kEntFacingRequest, 0x55);
        SCOPED_TRACE(testing::Message() << c.anim << " " << c.dir);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SetEntityAnimIfChanged_routine, {e, c.anim, c.dir});
        // The animation set asks for the id's low byte from its first step.
        watch.ExpectChanges(c.called ? std::vector<fentest::ChangedBytes>{fentest::At8(e + kEntAnimRequest, c.anim),
                                                                          fentest::At8(e + kEntAnimStep, 0),
                                                                          fentest::At8(e + kEntFacingRequest, c.dir)}
                                     : std::vector<fentest::ChangedBytes>{});
        // (entity, animation id, direction), as handed in.
        ExpectCallsTo(SetEntityAnimDirect_routine.address,
                      c.called ? std::vector<fentest::ArgList>{{e, c.anim, c.dir}} : std::vector<fentest::ArgList>{});
    }
}

TEST_F(EntityAnimTest, WaitEndsWhenTheAnimationCannotBeWaitedFor) {
    Plant32(0x020530D0, kWaitTable);
    Plant32(0x020530CC, kPairList);
    Fill(kWaitTable, 13, 0);
    Put8(kWaitTable + 9, 1);
    Fill(kPairList, 72, 0);
    Put16(kPairList, kKindId); // the kind may be waited for in animation 40
    Plant32(kPairList + 4, 40);
    const struct {
        u32 anim, changeAt, frames;
    } cases[] = {{0, 0, 1}, {9, 3, 3}, {9, 0, 100}, {40, 5, 5}, {41, 0, 1}};
    for (const auto& c : cases) {
        ForgetCalls();
        frames = 0;
        Put8(e + kEntAnim, c.anim);
        onFrame = [this, at = c.changeAt] {
            if (frames == at) Put8(e + kEntAnim, 2);
        };
        fentest::MemoryWatch watch = WatchMemory();
        Call(WaitEntityAnimation_routine, {e});
        // Only what the frames did: the wait stores nothing.
        watch.ExpectChanges(c.changeAt ? std::vector<fentest::ChangedBytes>{fentest::At8(e + kEntAnim, 2)}
                                       : std::vector<fentest::ChangedBytes>{});
        EXPECT_EQ(frames, c.frames) << c.anim;
        EXPECT_EQ(FrameTags(), std::vector<u32>(c.frames, 33)) << c.anim;
    }
    ForgetCalls();
    frames = 0;
    onFrame = nullptr;
    Free(e);
    CallChanging(WaitEntityAnimation_routine, {e}, {});
    CallChanging(WaitEntityAnimation_routine, {0}, {});
    EXPECT_EQ(frames, 0u);
}

TEST_F(EntityAnimTest, SpinTurnsThroughEveryDirectionAndBack) {
    shown.insert(e);
    // Spins from `start`; each turn is (entity, direction), in the order of `dirs`.
    const auto spin = [&](u32 start, u32 turns, const std::vector<u32>& dirs) {
        ForgetCalls();
        frames = 0;
        Put8(ActorData(2) + kDataDirection, start);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SpinEntity_routine, {e, turns});
        watch.ExpectStores({}); // every turn through the animation setter
        std::vector<fentest::ArgList> want;
        for (u32 d : dirs) want.push_back({e, d});
        ExpectCallsTo(kSetAnim, want);
    };
    spin(5, 1, {5, 6, 7, 0, 1, 2, 3, 4, 5});
    EXPECT_EQ(Peek8(e + kEntFacingRequest), 5u) << "facing where it started";
    EXPECT_EQ(frames, 18u);
    EXPECT_EQ(FrameTags(), std::vector<u32>(18, 67));
    ExpectCallsTo(ModeWaitFrames_routine, std::vector<fentest::ArgList>(9, {2, 67})); // (frames, tag) a step
    // Two turns: sixteen steps, already back at the start, then it once more.
    spin(2, 2, {2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2});
    EXPECT_EQ(frames, 34u);
    for (u32 turns : {0u, ~0u, 0x80000000u}) {
        SCOPED_TRACE(turns);
        spin(3, turns, {3});
        EXPECT_EQ(frames, 2u);
    }
    // Not shown, another kind, or gone: no turn at all.
    shown.clear();
    spin(3, 1, {});
    shown.insert(e);
    Plant32(e + kEntKind, kKindObject2);
    spin(3, 1, {});
    Plant32(e + kEntKind, 0x10000 | kKindActor); // kind 1 in its low half only
    spin(3, 1, {});
    Free(e);
    spin(3, 1, {});
    EXPECT_EQ(frames, 0u);
    // No entity, though the null record's kind word (the ITCM at 0) reads
    // as kind 1: nothing read through it, no call.
    Plant32(kEntKind, kKindActor);
    shown.insert(0);
    CallDoingNothing(SpinEntity_routine, {0, 1});
}

class TableSpriteTest : public EntityAnimTest {
protected:
    void SetUp() override {
        EntityAnimTest::SetUp();
        Plant32(0x02303F0C, kSprites);
        Plant32(0x02303F10, 0x000F); // the mask itself
        Plant32(0x02303F14, kQueueWord);
        Plant32(kQueueWord, kPanel);
        Plant32(0x0201BA98, 0xFF); // the queue's y mask
        Fill(kPanel, 112, 0);
        Plant32(kPanel + 32, 128); // its OAM buffer: capacity, 320 levels, heads, entries
        Plant32(kPanel + 36, 320);
        Plant32(kPanel + 44, kOamHeads);
        Plant32(kPanel + 48, kOamEntries);
        Fill(kOamHeads, 640, 0xFF);
        // Row 3, frame 2: x offset -5, y offset 7, other bits to keep.
        sprite = kSprites + 3 * 72 + 2 * 12;
        Put16(sprite + 0, 0xAB00);
        Put16(sprite + 2, 0xC1FF);
        Put16(sprite + 4, 0x1234);
        Put16(sprite + 6, 0xFFF9);
        Put16(sprite + 8, static_cast<u32>(-5));
        Put16(sprite + 10, 7);
    }
    u32 Queued() { return Peek32(kPanel + 64); }
    void Queue(u32 enable, u32 frame, u32 row, s32 x, s32 y) {
        Call(QueueTableSprite_routine, {enable, frame, row, static_cast<u32>(x)}, {static_cast<u32>(y)});
    }
    u32 sprite = 0;
};

TEST_F(TableSpriteTest, QueuesTheFrameAtTheSpot) {
    Queue(1, 2, 3, 100, 50);
    ASSERT_EQ(Queued(), 1u);
    EXPECT_EQ(Peek16(sprite + 2), 0xC000u | 95u);
    EXPECT_EQ(Peek16(sprite + 6), 0x0009u | (57u << 4));
    // The queue's entry: y in attribute 0's low byte, the new x halfword.
    EXPECT_EQ(Peek16(kOamEntries + 0), 0xAB00u | 57u);
    EXPECT_EQ(Peek16(kOamEntries + 2), 0xC000u | 95u);
    EXPECT_EQ(Peek16(kOamEntries + 4), 0x1234u);
}

TEST_F(TableSpriteTest, WrapsThePositionIntoItsBits) {
    Queue(1, 2, 3, 2, -20);
    EXPECT_EQ(Peek16(sprite + 2), 0xC000u | 0x1FDu) << "2 - 5 in nine bits";
    EXPECT_EQ(Peek16(sprite + 6), 0x0009u | (0xFF3u << 4)) << "-13 in twelve bits";
    // Offsets past a signed byte count whole: -261 in x, 291 in y.
    Put16(sprite + 8, static_cast<u32>(-261));
    Put16(sprite + 10, 291);
    Queue(1, 2, 3, 2, -20);
    EXPECT_EQ(Peek16(sprite + 2), 0xC000u | 0x0FDu) << "2 - 261 in nine bits";
    EXPECT_EQ(Peek16(sprite + 6), 0x0009u | (0x10Fu << 4)) << "271 in twelve bits";
}

TEST_F(TableSpriteTest, OnlyWithinThirtyTwoPixelsOfTheScreen) {
    const struct {
        s32 x, y;
        u32 frame, queued;
    } cases[] = {{-32, 10, 2, 0},          {10, -32, 2, 0},  {287, 10, 2, 0}, {10, 224, 2, 0},
                 {-31, -31, 2, 1},         {286, 223, 2, 1}, {10, 10, 6, 0},  {0x7FFFFFFF, 10, 2, 0},
                 {0x10000 + 10, 10, 2, 0}, {10, 10, 5, 1},   {10, 10, 7, 1}}; // only frame 6 itself is none
    // Frames 5 and 7 of the row as frame 2.
    for (u32 frame : {5u, 7u})
        for (u32 i = 0; i < 12; i += 2) Put16(kSprites + 3 * 72 + frame * 12 + i, Peek16(sprite + i));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Plant32(kPanel + 64, 0);
        Plant32(kPanel + 40, 0);
        fentest::MemoryWatch watch = WatchMemory();
        Queue(1, c.frame, 3, c.x, c.y);
        EXPECT_EQ(Queued(), c.queued);
        if (!c.queued) watch.ExpectUnchanged(); // off the screen: the frame not even placed
    }
    // y is the halfword of its word.
    Plant32(kPanel + 64, 0);
    Queue(1, 2, 3, 10, 0x10000 + 10);
    EXPECT_EQ(Queued(), 1u);
}

TEST_F(TableSpriteTest, DisabledChangesNothing) {
    fentest::MemoryWatch watch = WatchMemory();
    Queue(0, 2, 3, 100, 50);
    watch.ExpectUnchanged();
}

TEST_F(TableSpriteTest, RowIsSigned) {
    const u32 above = kSprites - 72 + 12;
    Put16(above + 2, 0);
    Put16(above + 8, 0);
    Put16(above + 10, 0);
    Queue(1, 1, 0xFFFF, 40, 20);
    EXPECT_EQ(Peek16(above + 2), 40u);
}

} // namespace
} // namespace entity_anim_test
