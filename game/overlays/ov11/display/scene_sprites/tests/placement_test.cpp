// Scene sprite placement: hand-worked screen positions, clipping, depths and
// parking; blink and animation-speed sequences; the attached effect's command
// machine against overlay-10 doubles; shadows; the manager's frame.
#include "game/overlays/ov11/display/scene_sprites/tests/sprite_test.h"

namespace placement_test {
namespace {
using namespace spritetest;

constexpr u32 kPos = 0x021B2000, kOut = 0x021B2010, kOffset = 0x021B2020;
constexpr u32 kFxTemplate = 0x021B2040, kShadowTemplates = 0x021B2060;
constexpr s32 kOriginBX = 0x103E8, kOriginBY = 0x207D0;

class SpritePlacementTest : public SceneSpriteTest {
protected:
    void SetUp() override {
        SceneSpriteTest::SetUp();
        for (u32 a : {ObjRecSubUpdate_routine.address, ObjRecSetParams6_routine.address, ObjRecTick_routine.address,
                      AnimObjSetBit15_routine.address})
            Spy(a);
        for (u32 a : {Ov10Fn2bf35c_routine.address, Ov10Fn2bf394_routine.address, Ov10FxHalt_routine.address,
                      Ov10FxRelease_routine.address, Ov10EffectMove_routine.address})
            Ov10Double(a);
        Alive(1);
        Ov10Double(Ov10Fn2bf444_routine.address, [](u32* r) { r[0] = 1; });
        Plant32(kOrigins, 40);
        Plant32(kOrigins + 4, 10);
        // The second screen's origin lies past a halfword in both axes.
        Plant32(kOrigins + 8, kOriginBX);
        Plant32(kOrigins + 12, kOriginBY);
        Plant32(kCounter, 0);
    }
    void Alive(u32 alive) {
        Ov10Double(Ov10Fn2bf964_routine.address, [alive](u32* r) { r[0] = alive; });
    }
    // A sprite with graphics from unit 0x180 on (past a byte, its low byte's top bit set), the given flags,
    // depth base and restart byte.
    u32 Drawable(u32 flags, u32 depthBase = 112, u32 restart = 0) {
        const u32 s = Sprite(0);
        BlankSprite(s);
        Put16(s + kSprFlags, flags);
        Put16(s + kSprFirstUnit, 0x180);
        Plant32(s + kSprDepthBase, depthBase);
        Put8(s + kSprRestart, restart);
        Put16(s + kSprSpeed, 0x100);
        return s;
    }
    u32 Place(u32 s, s32 x, s32 y, s32 height, u32 out = kOut) {
        Plant32(kPos, static_cast<u32>(x));
        Plant32(kPos + 4, static_cast<u32>(y));
        return Call(SceneSpritePlace_routine, {s, out, kPos, static_cast<u32>(height)}).r0;
    }
    size_t Count(u32 address) { return CallsTo(address).size(); }
};

TEST_F(SpritePlacementTest, PlacementGivesScreenPositionDepthAndOutput) {
    struct Case {
        const char* what;
        u32 flags, base;
        s32 x, y, height;
        u32 drawn;
        s32 sx, sy, depth, outY;
    };
    const Case cases[] = {
        {"the worked example", 0, 112, 100 * 256, 50 * 256, 16 * 256, 1, 60, 24, 154, 40},
        {"left edge", 0, 112, -24 * 256, 50 * 256, 0, 1, -64, 40, 154, 40},
        {"right edge", 0, 112, 360 * 256, 50 * 256, 0, 0, 0, 0, 0, 0},
        {"no clipping", 0x400, 112, 360 * 256, 50 * 256, 0, 1, 320, 40, 154, 40},
        {"drawn above the top", 0, 112, 100 * 256, 50 * 256, 57 * 256, 0, 0, 0, 0, 0},
        {"screen coordinates", 0x800, 112, 100 * 256, 50 * 256, 0, 1, 100, 50, 164, 50},
        {"second screen", 0x8000, 0, (kOriginBX + 100) * 256, (kOriginBY + 100) * 256, 0, 1, 100, 100, 102, 100},
        {"depth never below 2", 0, 0, 100 * 256, 5 * 256, 0, 1, 60, -5, 2, -5},
        {"a base below zero, a whole word", 0, 0xFFFFFF38, 100 * 256, 50 * 256, 0, 1, 60, 40, 2, 40},
        {"own depth", 0x2000, 7, 100 * 256, 50 * 256, 0, 1, 60, 40, 7, 40},
        {"truncation toward zero", 0x800, 112, -0x180, -0x180, -0x180, 1, -1, 0, 113, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetCalls();
        const u32 s = Drawable(c.flags, c.base);
        // The embedded object record and the output pair poisoned: every
        // store into them is seen with its width.
        Poison(s + kSprRec, kSprRes - kSprRec);
        Poison(kOut, 8);
        const u32 flags2 = Peek16(s + kSprRecFlags2);
        Plant32(kPos, static_cast<u32>(c.x)); // as Place plants it
        Plant32(kPos + 4, static_cast<u32>(c.y));
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Place(s, c.x, c.y, c.height), c.drawn);
        std::vector<ChangedBytes> want = {At32(s + kSprWorldX, static_cast<u32>(c.x)),
                                          At32(s + kSprWorldY, static_cast<u32>(c.y)), At32(s + kSprPlaced, 0)};
        if (c.drawn)
            want.insert(want.end(),
                        {At16(s + kSprRecX, static_cast<u32>(c.sx)), At16(s + kSprRecY, static_cast<u32>(c.sy)),
                         At16(s + kSprRecDepth, static_cast<u32>(c.depth)), At16(s + kSprRecFlags2, flags2 | 0x20),
                         At16(s + kSprStepAcc, 0), At8(s + kSprRestart, 0), At32(kOut, static_cast<u32>(c.sx)),
                         At32(kOut + 4, static_cast<u32>(c.outY))});
        diff.ExpectChanges(want);
        CheckStoreWidths(diff);
        EXPECT_EQ(Count(ObjRecTick_routine.address), c.drawn);
        if (!c.drawn) continue;
        // One animation step, the attribute override, one tick: each on the sprite's own record.
        ExpectCallList({{ObjRecSubUpdate_routine.address, {s + kSprRec}},
                        {ObjRecSetParams6_routine.address, {s + kSprRec, s + kSprAttr}},
                        {ObjRecTick_routine.address, {s + kSprRec}}});
    }
}

TEST_F(SpritePlacementTest, SpritesOffTheScreenOrWithoutGraphicsAreParkedOrSkipped) {
    // Restart byte 0: not ticked at all.
    u32 s = Drawable(0);
    Put16(s + kSprRecX, 77);
    EXPECT_EQ(Place(s, 1000 * 256, 0, 0), 0u);
    EXPECT_TRUE(fentest::callLog.calls.empty());
    EXPECT_EQ(Peek16(s + kSprRecX), 77u);
    // Restart byte set: restarted once and parked.
    s = Drawable(0x4000, 112, 1);
    EXPECT_EQ(Place(s, 1000 * 256, 0, 0), 0u);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{ObjRecSubUpdate_routine.address, ObjRecSetParams6_routine.address,
                                             ObjRecTick_routine.address, AnimObjSetBit15_routine.address}));
    EXPECT_EQ(CallsTo(ObjRecSubUpdate_routine.address)[0].r1, 0u);
    EXPECT_EQ((std::vector<u32>{Peek16(s + kSprRecX), Peek16(s + kSprRecY), Peek16(s + kSprRecDepth)}),
              (std::vector<u32>{576, 304, 0}));
    EXPECT_EQ(Peek8(s + kSprRestart), 0u);
    // Not placed, or no graphics: nothing at all.
    for (bool noGraphics : {false, true}) {
        ForgetCalls();
        s = Drawable(noGraphics ? 0 : 0x80, 112, 1);
        if (noGraphics) Put16(s + kSprFirstUnit, kNone);
        EXPECT_EQ(Place(s, 0, 0, 0), 0u);
        EXPECT_TRUE(fentest::callLog.calls.empty());
    }
}

TEST_F(SpritePlacementTest, BlinkingAlternatesItsPeriods) {
    u32 s = Drawable(0x20);
    Put16(s + kSprBlinkShown, 3);
    Put16(s + kSprBlinkHidden, 2);
    std::string seen;
    for (int frame = 0; frame < 9; frame++) seen += Place(s, 100 * 256, 50 * 256, 0) ? 'V' : 'H';
    EXPECT_EQ(seen, "HVVVHHVVV");
    EXPECT_EQ(Count(ObjRecTick_routine.address), 9u) << "hidden frames are parked and ticked";
    // A hidden period of 0 follows the sprite frame counter.
    s = Drawable(0x20);
    Put16(s + kSprBlinkHidden, 0);
    seen.clear();
    for (u32 counter = 0; counter < 4; counter++) {
        Plant32(kCounter, counter);
        seen += Place(s, 100 * 256, 50 * 256, 0) ? 'V' : 'H';
    }
    EXPECT_EQ(seen, "VHVH");
}

TEST_F(SpritePlacementTest, LongBlinkPeriodsKeepTheirWholeHalfwords) {
    // Periods past a byte, and a counter with a high byte that is not the
    // low byte's sign: a frame counter of 1 would hide a sprite that took
    // the hidden period 0x100 for 0.
    struct Case {
        const char* what;
        s32 counter;
        bool visible;
        s32 counterAfter;
    };
    const Case cases[] = {
        {"the last visible frame starts the hidden phase", 1, true, -0x100},
        {"well inside the visible phase", 0x180, true, 0x17F},
        {"well inside the hidden phase", -0x180, false, -0x17F},
        {"the last hidden frame starts the visible phase", -1, false, 0x180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetCalls();
        const u32 s = Drawable(0x20);
        Put16(s + kSprBlinkShown, 0x180);
        Put16(s + kSprBlinkHidden, 0x100);
        Put16(s + kSprBlink, static_cast<u32>(c.counter));
        Plant32(kCounter, 1);
        Poison(kOut, 8);
        const u32 flags2 = Peek16(s + kSprRecFlags2);
        Plant32(kPos, 100 * 256);
        Plant32(kPos + 4, 50 * 256);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Place(s, 100 * 256, 50 * 256, 0), c.visible ? 1u : 0u);
        std::vector<ChangedBytes> want = {At32(s + kSprWorldX, 100 * 256),
                                          At32(s + kSprWorldY, 50 * 256),
                                          At32(s + kSprPlaced, 0),
                                          At16(s + kSprBlink, static_cast<u32>(c.counterAfter)),
                                          At16(s + kSprRecFlags2, flags2 | 0x20),
                                          At16(s + kSprStepAcc, 0),
                                          At8(s + kSprRestart, 0)};
        if (c.visible)
            want.insert(want.end(), {At16(s + kSprRecX, 60), At16(s + kSprRecY, 40), At16(s + kSprRecDepth, 154),
                                     At32(kOut, 60), At32(kOut + 4, 40)});
        else
            want.insert(want.end(), {At16(s + kSprRecX, 576), At16(s + kSprRecY, 304), At16(s + kSprRecDepth, 0)});
        diff.ExpectChanges(want);
        CheckStoreWidths(diff);
        // Speed 0x100 from an empty accumulator: one step with the accumulator back at 0.
        ExpectCallList({{ObjRecSubUpdate_routine.address, {s + kSprRec, 0}},
                        {ObjRecSetParams6_routine.address, {s + kSprRec, s + kSprAttr}},
                        {ObjRecTick_routine.address, {s + kSprRec}}});
    }
}

TEST_F(SpritePlacementTest, AnimationStepsAtTheSpritesSpeed) {
    struct Case {
        u32 speed;
        std::vector<u32> steps; // steps per placement over four placements
    };
    const Case cases[] = {
        {0x80, {0, 1, 0, 1}},  {0x100, {1, 1, 1, 1}}, {0x200, {2, 2, 2, 2}}, {0, {0, 0, 0, 0}},
        {0x180, {1, 2, 1, 2}}, {0xFF80, {0, 0, 0, 0}}}; // -0x80: the accumulator only falls, and it is signed
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        const u32 s = Drawable(0);
        Put16(s + kSprSpeed, c.speed);
        std::vector<u32> steps;
        for (int frame = 0; frame < 4; frame++) {
            ForgetCalls();
            const u32 acc = Peek16(s + kSprStepAcc) + c.speed;
            Place(s, 100 * 256, 50 * 256, 0);
            const auto calls = CallsTo(ObjRecSubUpdate_routine.address);
            steps.push_back(static_cast<u32>(calls.size()));
            // Each step gets the record and the accumulator left after it.
            for (size_t k = 0; k < calls.size(); k++) {
                EXPECT_EQ(calls[k].r0, s + kSprRec);
                EXPECT_EQ(calls[k].r1, acc - 0x100 * (k + 1));
            }
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_LT(static_cast<s16>(Peek16(s + kSprStepAcc)), 0x100);
        if (c.speed == 0xFF80) {
            EXPECT_EQ(Peek16(s + kSprStepAcc), 0xFE00u);
        }
    }
    // The restart byte restarts whatever the speed.
    ForgetCalls();
    const u32 s = Drawable(0, 112, 1);
    Put16(s + kSprSpeed, 0x200);
    Put16(s + kSprStepAcc, 0x80F0); // negative, as a speed past 0x7F10 leaves it
    Place(s, 100 * 256, 50 * 256, 0);
    ExpectCallsTo(ObjRecSubUpdate_routine, {{s + kSprRec}});
    EXPECT_EQ(CallsTo(ObjRecSubUpdate_routine.address)[0].r1, 0u);
    EXPECT_EQ(Peek16(s + kSprStepAcc), 0u);
}

TEST_F(SpritePlacementTest, EffectCommandsRunAtTheNextPlacement) {
    Plant32(0x022F58F0, 0xABCD1234);
    Plant32(0x022F58F4, kFxTemplate);
    for (u32 i = 0; i < 6; i++) Put16(kFxTemplate + 2 * i, 0x8A10 + i);
    std::vector<u8> record;
    Ov10Double(Ov10RecordFromTable28Raw_routine.address, [&record](u32* r) {
        record.clear();
        for (u32 i = 0; i < 44; i++) record.push_back(static_cast<u8>(RecompRead8(r[0] + i)));
        r[0] = 0x00010105; // a halfword handle, past a byte
    });
    const u32 s = Drawable(0x8200);
    Plant32(kOrigins + 8, 0);
    Plant32(kOrigins + 12, 0);
    // A command whose whole effect on the sprite is `rows` (the state only once the effect is busy).
    auto command = [&](u32 cmd, u32 id, const std::vector<ChangedBytes>& rows) {
        MemoryWatch watch = WatchMemory();
        Call(SpriteEffectCommand_routine, {s, cmd, id, 3}, {2});
        watch.ExpectChanges(rows);
        CheckStoreWidths(watch);
    };
    const std::vector<ChangedBytes> started = {At16(s + kSprFxId, 0x8107), At8(s + kSprFxByte, 3),
                                               At8(s + kSprFxAnchor, 2), At16(s + kSprFxState, 0)};
    const auto state = [&](u32 v) { return std::vector<ChangedBytes>{At16(s + kSprFxState, v)}; };
    // The record is built on the stack: poisoned first, so its zero fields show.
    auto place = [&] {
        ForgetCalls();
        Poison(kStackTop - 0x400, 0x400);
        Place(s, 0x123480, -0x380, 0);
    };

    command(0, 0x8107, started);
    place();
    ASSERT_EQ(record.size(), 44u);
    auto word = [&](u32 at) {
        return u32(record[at]) | u32(record[at + 1]) << 8 | u32(record[at + 2]) << 16 | u32(record[at + 3]) << 24;
    };
    auto half = [&](u32 at) { return u32(record[at]) | u32(record[at + 1]) << 8; };
    EXPECT_EQ(word(0x00), 0xFFFF8107u) << "the id sign-extended";
    EXPECT_EQ(word(0x04), 0u);
    EXPECT_EQ(word(0x08), 0u);
    EXPECT_EQ(half(0x10), 0u);
    EXPECT_EQ(half(0x12), 0u);
    for (u32 i = 1; i < 5; i++) EXPECT_EQ(half(0x1C + 2 * i), 0x8A10 + i) << i;
    EXPECT_EQ(half(0x0C), 0x1234u);
    EXPECT_EQ(half(0x0E), 0xFFFDu) << "-3.5 pixels: -3";
    EXPECT_EQ(record[0x14], 0xFFu);
    EXPECT_EQ(word(0x18), 0xABCD1234u);
    EXPECT_EQ(half(0x1C), 0x8A10u);
    EXPECT_EQ(half(0x26), 0x8A15u | 0x1C0u);
    // (the record on the stack, row 1: the second screen); then the handle it gave.
    const u32 params = kStackTop - 32 - 48; // (r3-r9, lr; the 44-byte record and a word)
    ExpectCallsTo(Ov10RecordFromTable28Raw_routine, {{params, 1}});
    ExpectCallsTo(Ov10Fn2bf35c_routine, {{0x105}});
    EXPECT_EQ(S16(s + kSprFxHandle), 0x105);
    EXPECT_EQ(S16(s + kSprFxState), -1);

    place(); // idle: the object is polled
    ExpectCallsTo(Ov10Fn2bf964_routine.address, {{0x105}});
    command(2, 7, {}); // another effect's command (the same low byte): ignored
    command(2, 0x8107, state(2));
    place();
    ExpectCallsTo(Ov10Fn2bf394_routine, {{0x105}});
    command(3, 0x8107, state(3));
    place();
    ExpectCallsTo(Ov10Fn2bf444_routine.address, {{0x105}});
    ExpectCallsTo(Ov10FxHalt_routine, {{0x105}});
    command(1, 0, state(1)); // a stop whatever the id
    place();
    ExpectCallsTo(Ov10FxRelease_routine, {{0x105}});
    ExpectCallsTo(Ov10Fn2bf964_routine, {}); // a stopped effect is not polled
    EXPECT_EQ(S16(s + kSprFxHandle), -1);
    EXPECT_EQ(S16(s + kSprFxId), 0);
    EXPECT_EQ(S16(s + kSprFxState), -1);

    // An object that ends by itself: handle and id go, the state the next frame.
    command(0, 0x8107, started);
    place();
    command(2, 0x8107, state(2));
    Alive(0);
    place();
    EXPECT_EQ(S16(s + kSprFxHandle), -1);
    EXPECT_EQ(S16(s + kSprFxId), 0);
    EXPECT_EQ(S16(s + kSprFxState), 2);
    EXPECT_TRUE(CallsTo(Ov10Fn2bf394_routine.address).empty());
    place(); // no effect id: nothing to poll, only the state reset
    EXPECT_EQ(S16(s + kSprFxState), -1);
    ExpectCallsTo(Ov10Fn2bf964_routine, {});

    // A stop while no object exists only resets the state and the id.
    Put16(s + kSprFxId, 7);
    Put16(s + kSprFxState, 1);
    place();
    ExpectCallsTo(Ov10FxRelease_routine, {});
    ExpectCallsTo(Ov10Fn2bf964_routine, {});
    EXPECT_EQ(S16(s + kSprFxId), 0);
    EXPECT_EQ(S16(s + kSprFxState), -1);

    // A create while the sprite still holds an object: the command is dropped, the object kept.
    command(0, 0x8107, started);
    place();
    ASSERT_EQ(S16(s + kSprFxHandle), 0x105);
    Put16(s + kSprFxState, 0);
    place();
    EXPECT_TRUE(CallsTo(Ov10RecordFromTable28Raw_routine.address).empty());
    EXPECT_EQ(S16(s + kSprFxHandle), 0x105);
    EXPECT_EQ(S16(s + kSprFxId), -0x7EF9);
    EXPECT_EQ(S16(s + kSprFxState), -1);

    // A sprite of the first screen creates its object in row 0.
    ASSERT_EQ(Drawable(0x0200), s);
    command(0, 0x8107, started);
    place();
    const u32 firstParams = CallsTo(Ov10RecordFromTable28Raw_routine.address).at(0).r0;
    ExpectCallsTo(Ov10RecordFromTable28Raw_routine, {{firstParams, 0}});

    // A handle below 0 other than -1 is an object: the poll and command 3 take it sign-extended.
    Alive(1);
    Put16(s + kSprFxId, 7);
    Put16(s + kSprFxState, 3);
    Put16(s + kSprFxHandle, 0xFFFE);
    place();
    ExpectCallsTo(Ov10Fn2bf964_routine, {{0xFFFFFFFE}});
    ExpectCallsTo(Ov10Fn2bf444_routine, {{0xFFFFFFFE}});
    ExpectCallsTo(Ov10FxHalt_routine, {{0xFFFFFFFE}});
    EXPECT_EQ(S16(s + kSprFxState), -1);
    // So do command 2 and the stop's release.
    Put16(s + kSprFxState, 2);
    place();
    ExpectCallsTo(Ov10Fn2bf394_routine, {{0xFFFFFFFE}});
    Put16(s + kSprFxState, 1);
    place();
    ExpectCallsTo(Ov10FxRelease_routine, {{0xFFFFFFFE}});
    EXPECT_EQ(S16(s + kSprFxHandle), -1);
    Put16(s + kSprFxId, 7);
    // Such a handle from the create, kept as its halfword, goes to the follow-up call the same way.
    Ov10Double(Ov10RecordFromTable28Raw_routine.address, [](u32* r) { r[0] = 0x0003FFFE; });
    Put16(s + kSprFxHandle, kNone);
    command(0, 0x8107, started);
    place();
    EXPECT_EQ(S16(s + kSprFxHandle), -2);
    ExpectCallsTo(Ov10Fn2bf35c_routine, {{0xFFFFFFFE}});
    // The state is a halfword: 0x102 is no command 2, only a poll.
    Put16(s + kSprFxState, 0x102);
    place();
    ExpectCallsTo(Ov10Fn2bf964_routine, {{0xFFFFFFFE}});
    EXPECT_TRUE(CallsTo(Ov10Fn2bf394_routine.address).empty());
    EXPECT_EQ(S16(s + kSprFxState), -1);
}

TEST_F(SpritePlacementTest, BusyAndCommandsFollowTheEffectsState) {
    struct Case {
        s32 id, state, handle;
        u32 alive, busy;
        s32 idAfter, handleAfter;
    };
    const Case cases[] = {
        {0, 0, 5, 1, 0, 0, 5},
        {7, 0, 5, 0, 1, 7, 5},
        {7, -1, -1, 0, 1, 7, -1},
        {7, -1, 5, 1, 1, 7, 5},
        {7, -1, 5, 0, 0, 0, -1},
        // A handle whose low byte is 0xFF is an object; one below 0 is polled sign-extended.
        {7, -1, 0x1FF, 0, 0, 0, -1},
        {7, -1, -0x7FFB, 1, 1, 7, -0x7FFB},
        {7, 0x1FF, 5, 1, 1, 7, 5}, // a pending command, whatever its low byte
    };
    const u32 s = Drawable(0x200);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.state << " " << c.handle << " " << c.alive);
        Alive(c.alive);
        Put16(s + kSprFxId, static_cast<u32>(c.id));
        Put16(s + kSprFxState, static_cast<u32>(c.state));
        Put16(s + kSprFxHandle, static_cast<u32>(c.handle));
        ForgetCalls();
        // An object that ended takes the handle and the id with it.
        const std::vector<ChangedBytes> ended = {At16(s + kSprFxHandle, static_cast<u32>(c.handleAfter)),
                                                 At16(s + kSprFxId, static_cast<u32>(c.idAfter))};
        EXPECT_EQ(CallChanging(SpriteEffectBusy_routine, {s},
                               c.handleAfter != c.handle ? ended : std::vector<ChangedBytes>{}),
                  c.busy);
        // Only an idle effect with an object asks whether it is alive, by its handle.
        const bool polled = c.id != 0 && c.state == -1 && c.handle != -1;
        ExpectCallsTo(Ov10Fn2bf964_routine, polled ? std::vector<fentest::ArgList>{{static_cast<u32>(c.handle)}}
                                                   : std::vector<fentest::ArgList>{});
    }
    // Without the effect flag commands do nothing; the extended form asks for the anchor.
    Put16(s + kSprFlags, 0);
    Put16(s + kSprFxId, 0);
    {
        MemoryWatch watch = WatchMemory();
        Call(SpriteEffectCommand_routine, {s, 0, 9, 1}, {1});
        watch.ExpectUnchanged();
    }
    // An effect that is not busy (no id) takes neither a stop nor a matching command.
    Put16(s + kSprFlags, 0x200);
    Put16(s + kSprFxState, 0x8123);
    for (const auto& [command, id] : std::vector<std::pair<u32, u32>>{{1, 9}, {5, 0}}) {
        SCOPED_TRACE(command);
        MemoryWatch watch = WatchMemory();
        Call(SpriteEffectCommand_routine, {s, command, id, 1}, {1});
        watch.ExpectUnchanged();
    }
    Put16(s + kSprFxState, kNone);
    Put16(s + kSprFxHandle, kNone);
    Ov10Double(Ov10Fn2bf00c_routine.address, [](u32* r) { r[0] = 3; });
    ForgetCalls();
    // A negative anchor is asked of the effect id; the start then arms the state as the command does.
    for (const auto& [anchor, got] : std::vector<std::pair<u32, u32>>{{kNone, 3}, {1, 1}}) {
        SCOPED_TRACE(anchor);
        Put8(s + kSprFxAnchor, 0x5A);
        Put16(s + kSprFxState, kNone);
        MemoryWatch watch = WatchMemory();
        Call(SpriteEffectCommandEx_routine, {s, 0, 9, 1}, {anchor});
        watch.ExpectChanges(
            {At16(s + kSprFxId, 9), At8(s + kSprFxByte, 1), At8(s + kSprFxAnchor, got), At16(s + kSprFxState, 0)});
        CheckStoreWidths(watch);
    }
    ExpectCallsTo(Ov10Fn2bf00c_routine, {{9}});
}

TEST_F(SpritePlacementTest, EffectObjectsMoveWithTheSprite) {
    std::vector<s32> moved;
    Ov10Double(Ov10EffectMove_routine.address, [&moved](u32* r) {
        moved = {static_cast<s16>(RecompRead16(r[1])), static_cast<s16>(RecompRead16(r[1] + 2))};
    });
    struct Case {
        u32 flags, base;
        bool offset;
        s32 x, y, depth;
        u32 handle, movedHandle; // the handle is a signed halfword
    };
    const Case cases[] = {
        {0x0200, 112, false, 100, 34, 156, 6, 6}, // y 50 - 10 + 112 + 4; drawn 16 pixels up
        {0x2200, 112, false, 100, 34, 116, 6, 6}, // own depth + 4
        {0x0200, 0, true, 103, 29, 44, 6, 6},     // offset (3, -5)
        {0x0200, 0, false, 100, 34, 44, 6, 6},    {0x0200, 0, false, 100, 34, 44, 0x8006, 0xFFFF8006},
    };
    Plant32(kOffset, 3);
    Plant32(kOffset + 4, static_cast<u32>(-5));
    // Below r4 and lr, 8 bytes of locals, then 8 for the stack word; the pair above that word.
    constexpr u32 kPairAt = kStackTop - 2 * 4 - 8 - 8 + 8;
    Plant32(kPos, 100 * 256);
    Plant32(kPos + 4, 50 * 256);
    for (const Case& c : cases) {
        ForgetCalls();
        const u32 s = Drawable(c.flags, c.base);
        Put16(s + kSprFxHandle, c.handle);
        EXPECT_EQ(CallChanging(SpriteEffectPlace_routine, {s, kPos, c.offset ? kOffset : 0, 16 * 256}, {}), 1u);
        // (handle, the position pair at the bottom of its own locals, 0, depth; the sprite)
        ExpectCallsTo(Ov10EffectMove_routine, {{c.movedHandle, kPairAt, 0, static_cast<u32>(c.depth), s}});
        EXPECT_EQ(moved, (std::vector<s32>{c.x, c.y}));
    }
    ForgetCalls();
    const u32 s = Drawable(0x200);
    EXPECT_EQ(CallChanging(SpriteEffectPlace_routine, {s, kPos, 0, 0}, {}), 0u) << "no object";
    Put16(s + kSprFlags, 0);
    Put16(s + kSprFxHandle, 6);
    EXPECT_EQ(CallChanging(SpriteEffectPlace_routine, {s, kPos, 0, 0}, {}), 0u) << "no effect flag";
    EXPECT_TRUE(CallsTo(Ov10EffectMove_routine.address).empty());
}

TEST_F(SpritePlacementTest, ShadowsUseTheTemplateOfTheFlags) {
    Plant32(0x022F5B6C, kShadowTemplates);
    for (u32 i = 0; i < 5; i++) Plant32(kShadowTemplates + 4 * i, 0x100 + i);
    std::vector<s32> at;
    Fake(KindSpriteQueue_routine.address, [&at](u32* r) {
        at = {static_cast<s16>(RecompRead16(r[1])), static_cast<s16>(RecompRead16(r[1] + 2))};
        return 0x33u;
    });
    struct Case {
        u32 flags, tmpl, bit;
        s32 x, y;
    };
    const Case cases[] = {
        {0x0110, 0x101, 0, 60, 40}, {0x0108, 0x102, 0, 60, 40},  {0x8100, 0x104, 0, -900, -1950},
        {0x0100, 0x103, 0, 60, 40}, {0x0940, 0x103, 1, 100, 50},
    };
    Plant32(kPos, 100 * 256);
    Plant32(kPos + 4, 50 * 256);
    // Below r4 and lr, 16 bytes: the two stack words, then the pair.
    constexpr u32 kPairAt = kStackTop - 2 * 4 - 0x10 + 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ForgetCalls();
        const u32 s = Drawable(c.flags);
        EXPECT_EQ(CallChanging(SpriteShadowDraw_routine, {s, kPos, 0x31}, {}), 0x33u);
        ExpectCallsTo(KindSpriteQueue_routine, {{0x31, kPairAt, s + kSprRec, 1, c.tmpl, c.bit}});
        EXPECT_EQ(at, (std::vector<s32>{c.x, c.y}));
    }
    ForgetCalls();
    const u32 plain = Drawable(0);
    EXPECT_EQ(CallChanging(SpriteShadowDraw_routine, {plain, kPos, 0x31}, {}), 0u);
    EXPECT_TRUE(CallsTo(KindSpriteQueue_routine.address).empty());
}

TEST_F(SpritePlacementTest, DrawPlacesMovesTheEffectToItsAnchorAndDrawsTheShadow) {
    // An anchor offset past a signed byte in both axes: (-0x104, 0x109).
    Fake(ObjRecFn1cf90_routine.address, [](u32* r) {
        RecompWrite16(r[0], static_cast<u32>(-0x104));
        RecompWrite16(r[0] + 2, 0x109);
    });
    std::vector<u32> offset;
    Ov10Double(Ov10EffectMove_routine.address, [&offset](u32* r) {
        offset = {RecompRead16(r[1]), RecompRead16(r[1] + 2)};
    });
    std::vector<s32> shadowAt;
    Fake(KindSpriteQueue_routine.address, [&shadowAt](u32* r) {
        shadowAt = {static_cast<s16>(RecompRead16(r[1])), static_cast<s16>(RecompRead16(r[1] + 2))};
        return 0u;
    });
    Plant32(0x022F5B6C, kShadowTemplates);
    for (u32 i = 0; i < 5; i++) Plant32(kShadowTemplates + 4 * i, 0x100 + i);
    Plant32(kPos, 100 * 256);
    Plant32(kPos + 4, 50 * 256);
    struct Case {
        u32 anchor, handle;
    };
    // A handle whose low byte reads as none is still an effect; -1 is none.
    for (const Case& c : {Case{2, 6}, Case{0xFF, 6}, Case{2, 0x1FF}, Case{2, kNone}}) {
        SCOPED_TRACE(testing::Message() << c.anchor << " " << c.handle);
        ForgetCalls();
        offset.clear();
        const bool effect = c.handle != kNone, anchored = effect && c.anchor <= 3;
        const u32 s = Drawable(0x0300);
        Put16(s + kSprFxHandle, c.handle);
        Put8(s + kSprFxAnchor, c.anchor);
        // Only the sprite changes, as its placement leaves it (the placement's tests check it).
        MemoryWatch watch = WatchMemory();
        Call(SceneSpriteDraw_routine, {s, 0x31, kPos, 0});
        watch.ExpectChanges(watch.AsLeftWithin({{s, s + kSprSize}}));
        CheckStoreWidths(watch);
        // The draw pushes r4-r7 and lr and takes 0x14 bytes; the placement and the shadow each keep their
        // pair 16 bytes below that.
        constexpr u32 kDrawFrame = kStackTop - 5 * 4 - 0x14, kPairAt = kDrawFrame - 0x10;
        // (the pair at the bottom of the frame, the record, the anchor)
        ExpectCallsTo(ObjRecFn1cf90_routine.address,
                      std::vector<fentest::ArgList>(anchored ? 1 : 0, {kDrawFrame, s + kSprRec, 2}));
        const std::vector<u32> moved = !effect    ? std::vector<u32>{}
                                       : anchored ? std::vector<u32>{u16(100 - 0x104), 50 + 0x109}
                                                  : std::vector<u32>{100, 50};
        EXPECT_EQ(offset, moved);
        // This sprite's effect at its depth.
        ExpectCallsTo(Ov10EffectMove_routine,
                      std::vector<fentest::ArgList>(effect ? 1 : 0, {c.handle, kPairAt, 0, 156, s}));
        // The shadow of the position argument, less the screen's origin.
        ExpectCallsTo(KindSpriteQueue_routine, {{0x31, kPairAt, s + kSprRec, 1, 0x103, 0}});
        EXPECT_EQ(shadowAt, (std::vector<s32>{60, 40}));
    }
    // A sprite that is not drawn moves no effect and draws no shadow.
    ForgetCalls();
    const u32 s = Drawable(0x0380);
    Put16(s + kSprFxHandle, 6);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SceneSpriteDraw_routine, {s, 0x31, kPos, 0}).r0, 0u);
        watch.ExpectChanges(watch.AsLeftWithin({{s, s + kSprSize}}));
        CheckStoreWidths(watch);
    }
    EXPECT_TRUE(CallsTo(Ov10EffectMove_routine.address).empty());
    EXPECT_TRUE(CallsTo(KindSpriteQueue_routine.address).empty());
    // The same code at three addresses: place, then the effect, no shadow.
    for (u32 address : {SceneSpritePlaceWithEffect_routine.address, 0x022F6FA8u, 0x022F7064u}) {
        ForgetCalls();
        const u32 t = Drawable(0x0300);
        Put16(t + kSprFxHandle, 6);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallAt(address, {t, kPos, 16 * 256}).r0, 1u);
        watch.ExpectChanges(watch.AsLeftWithin({{t, t + kSprSize}}));
        CheckStoreWidths(watch);
        EXPECT_EQ(offset, (std::vector<u32>{100, 34})) << "drawn 16 pixels up";
        // The effect of this sprite, at its depth (50 - 10 + 112 + 4).
        const auto moves = CallsTo(Ov10EffectMove_routine.address);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ((std::vector<u32>{moves[0].r0, moves[0].r2, moves[0].r3, moves[0].stack[0]}),
                  (std::vector<u32>{6, 0, 156, t}));
        ExpectCallsTo(ObjRecTick_routine.address, {{t + kSprRec}});
        EXPECT_TRUE(CallsTo(KindSpriteQueue_routine.address).empty());
    }
}

TEST_F(SpritePlacementTest, TheFrameSetsTheViewOriginsThenRunsTheDisplayPasses) {
    constexpr u32 kViews = 0x021B3000, kBlock = 0x021B3100;
    Plant32(0x022EB3EC, kViews);
    Plant32(kViews + 0x48, 5);
    Plant32(kViews + 0x4C, static_cast<u32>(-6));
    Put8(kViews + 0x50, 1);
    Plant32(kViews + 84 + 0x48, 0x10077); // past a halfword: only whole-word clears undo it
    Plant32(kViews + 84 + 0x4C, 0x20088);
    Put8(kViews + 84 + 0x50, 0);
    Plant32(0x022F52E4, kBlock);
    Plant32(kBlock + 0x2C, 0x12);
    Plant32(kBlock + 0x30, 0x34);
    std::vector<u32> pair;
    Ov10Double(Ov10Fn2bf7e0_routine.address, [&pair](u32* r) {
        pair = {RecompRead16(r[0]), RecompRead16(r[0] + 2)};
    });
    for (u32 a : {EntityKind1DisplaySync_routine.address, EntityKind2DisplaySync_routine.address,
                  EntityKind3DisplaySync_routine.address})
        Ov11Double(a);
    // View 0's origin, view 1's none: its pair is cleared, whole words.
    Plant32(kOrigins + 8, 0x5A5A5A5A), Plant32(kOrigins + 12, 0x5B5B5B5B);
    CallChanging(SpriteMgrFrame_routine, {},
                 {At32(kOrigins, 5), At32(kOrigins + 4, static_cast<u32>(-6)), ZerosAt(kOrigins + 8, 8)});
    ExpectCallList({{EntityKind1DisplaySync_routine.address, {}},
                    {EntityKind2DisplaySync_routine.address, {}},
                    {EntityKind3DisplaySync_routine.address, {}},
                    // the pair at the bottom of the frame: below three saved words and two halfwords of locals
                    {Ov10Fn2bf7e0_routine.address, {kStackTop - 3 * 4 - 8}}});
    EXPECT_EQ(pair, (std::vector<u32>{0x12, 0x34}));
}

} // namespace
} // namespace placement_test
