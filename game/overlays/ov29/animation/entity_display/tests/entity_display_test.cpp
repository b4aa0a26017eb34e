// One frame of an entity's display: the idle re-pick from the table, the
// repeat limit of animation 6, the restart with its sequence and arguments,
// the stillness count, the screen position with view, lift and shake, the
// drawn flag, the icon entries, the object's parameters with the blink
// rules, the wobble and ticks, the marker image and the sub-steps; and the
// lift. The animation choice, the object accessors, the sequence setter, the
// generator, the mode's bytes and handles, the status mask copy, the icon
// element routines over one element, the tracked effects (no slot in use)
// and the out-of-play test are the real routines, and so are the marker
// sprite and the object's sub-step; the object engine's start and per-frame
// tick are doubled (they play the animation records of the entity's
// resource, which come from the game's files), the layer test (not
// translated) answers 0, and the shown test and display query behind their
// pool words are test routines.
#include "game/main/objects/layout.h"
#include "game/overlays/ov29/tests/animation_fixture.h"
#include "game/overlays/ov29/tests/entity_display.h"

namespace entity_display_test {
namespace {
using namespace animation_fixture;

// GridEntity fields inside the animation object.
constexpr u32 kObjState = 0x2C, kObjFlags = 0x2E, kObjParams = 0x2C + 16, kObjSeq = 0x2C + 0x70;
constexpr u32 kScreenX = 0x48, kScreenY = 0x4A, kMarkerDX = 0x50, kMarkerDY = 0x52, kDepth = 0x64;
// IconElement fields.
constexpr u32 kElMaskLow = 12, kElShow = 20, kElPriority = 21, kElWorldX = 22, kElWorldY = 24;

class EntityDisplayTest : public AnimationFixture, public ov29display::WithEntityDisplay<EntityDisplayTest> {
protected:
    static constexpr u32 kKey = kDisplayKey;
    void SetUp() override {
        AnimationFixture::SetUp();
        UseSecondState();
        UseEntityDisplay();
        e = Stand(5, 10, 10);
        d = ActorData(5);
        // A plain entity: no lift, counts and switches of the display at 0,
        // under no status; a test plants what it means.
        for (u32 field : {kEntHeight, kEntLastPixelX, kEntLastPixelY}) PlantZero(e + field, 4);
        for (u32 field : {kEntDisplayed, kEntByte22, kEntByte23, kEntAnimStep, kEntAnimState, kEntAnimFlag})
            PlantZero(e + field, 1);
        for (u32 field : {kDataLiftMode, kDataByte156, kDataByte160, kDataByte170, kDataByte171, kDataByte172,
                          kDataByte173, kDataByte174, kDataByte23D, kDataByteBC, kDataStatusBF, kDataStatusC4,
                          kDataStatusD2, kDataByteD8, kDataHidden})
            PlantZero(d + field, 1);
        PlantZero(d + kDataProgress, 4);
        PlantZero(d + kDataLevel110, 4); // level 0: no extra sub-step
        // The mode's display switches off: one sub-step a frame, nobody
        // followed, no special sequence, hidden actors not drawn.
        for (u32 field : {kMsByte78B, kMsRestoreByte1A245, kMsHiddenDrawn}) SetMs8(field, 0);
        SetMs32(kMsFollowed, 0);
        Plant32(d + kDataRecordKey, kKey);
        Put8(d + kDataForcedAnim, 99);
        Put16(e + kEntGfxResource, 0x0123);
        Steady();
        // Translated since the fixture doubled them: the real ones answer.
        UseRealLookups();
    }
    // Requested and running agree, nothing pending, the object running
    // (and paused, so that its sub-step does nothing): no re-pick and no
    // restart.
    void Steady(u32 anim = 7, u32 dir = 2) {
        Put8(e + kEntAnimRequest, anim);
        Put8(e + kEntAnim, anim);
        Put8(e + kEntFacingRequest, dir);
        Put8(e + kEntFacing, dir);
        Put8(e + kEntAnimFlag, 0);
        Put16(e + kObjState, 0xC000);
        Put16(e + kObjState + objects::kObjImage, 0); // an image shown: the pause holds
    }
    void At(s32 px, s32 py, s32 vx = 0, s32 vy = 0) {
        Plant32(e + kEntPixelX, static_cast<u32>(px));
        Plant32(e + kEntPixelY, static_cast<u32>(py));
        SetMs16(kMsViewX, static_cast<u32>(vx));
        SetMs16(kMsViewY, static_cast<u32>(vy));
    }
    void Frame(u32 counter = 0) {
        Plant32(kFrameWord, counter);
        Call(UpdateEntityDisplay_routine, {e});
    }
    u32 e = 0, d = 0;
};

TEST_F(EntityDisplayTest, SteadyEntityIsNotRestartedEvenWhenItMoved) {
    Steady(0x85); // ids agree whatever their top bit
    At(100 * 256, 50 * 256);
    Frame();
    // A drawn second-side entity, its bytes past their sign bits where the
    // callees take them, pointers that all differ: every call with its own.
    At(101 * 256, 50 * 256);
    Put16(e + kMarkerDX, static_cast<u32>(-3));
    Put16(e + kMarkerDY, 7);
    Put8(d + kDataSide, 1);
    Put8(d + kDataStatus, 0);
    Put8(d + kDataByte160, 0x83);
    Put8(d + kDataTileClass, 0x91);
    ForgetCalls();
    Frame();
    ExpectCallList({{EntityShownCheckB_routine.address, {e}},
                    {kFollow, {e, 25}},
                    {kStatus250, {d}},
                    {kTick, {e + kEntObject}},
                    {kMarker, {0x83, 0x91, 0, 98, 57}},
                    {kSub, {e + kEntObject}}});
    EXPECT_EQ(CallsTo(kStart).size(), 0u);
    EXPECT_EQ(Peek8(e + kEntDisplayed), 0u) << "no re-pick while the object runs";
    EXPECT_EQ(Peek16(e + kObjFlags) & 0x10, 0x10u);
}

TEST_F(EntityDisplayTest, IdlePickFromTheTableRow) {
    const struct {
        u32 running, d2, still, forced, want;
        bool repick;
        u32 dir = 0x0A;
        u32 liftMode = 0; // the byte after the forced animation
    } cases[] = {
        {3, 0, 0, 99, 0x40 + 3, true},
        {3, 0, 3, 99, 0x40 + 13 + 3, true},
        {3, 1, 0, 99, 0x40 + 26 + 3, true},
        {12, 0, 9, 99, 0x40 + 25, true},
        {13, 0, 0, 99, 13, false},
        {3, 0, 0, 0x21, 0x21, true},
        {3, 0, 0, 99, 0x40 + 3, true, 0x8A},    // the facing bytes agree whatever their top bit
        {0x90, 0, 0, 0x21, 0x21, true},         // and so do the animation bytes
        {3, 0, 0, 99, 0x40 + 3, true, 0x0A, 1}, // "none" read as the byte it is
    };
    for (const auto& c : cases) {
        ForgetCalls();
        Steady(c.running, c.dir);
        Put16(e + kObjState, 0); // ended
        Put8(d + kDataStatusD2, c.d2);
        Put8(e + kEntByte23, c.still);
        Put8(d + kDataForcedAnim, c.forced);
        Put8(d + kDataLiftMode, c.liftMode);
        Put8(e + kEntDisplayed, 0);
        Put8(e + kEntAnimStep, 5);
        Frame();
        EXPECT_EQ(Peek8(e + kEntDisplayed), 1u);
        EXPECT_EQ(Peek8(e + kEntAnimRequest), c.want) << c.running << " " << c.d2 << " " << c.still;
        EXPECT_EQ(Peek8(e + kEntAnim), c.want);
        EXPECT_EQ(CallsTo(kStart).size(), c.repick ? 1u : 0u);
        if (c.repick) {
            EXPECT_EQ(Peek8(e + kEntFacingRequest), 2u) << "the running direction & 7";
            EXPECT_EQ(Peek8(e + kEntAnimStep), 0u);
        }
    }
    // Only an animation with nothing pending is picked again: a turn or a
    // restart still waiting keeps its request, whatever the object does.
    const struct { u32 facingRequest, flag; } pending[] = {{5, 0}, {0x0A, 1}};
    for (const auto& p : pending) {
        ForgetCalls();
        Steady(3, 0x0A);
        Put16(e + kObjState, 0); // ended
        Put8(e + kEntFacingRequest, p.facingRequest);
        Put8(e + kEntAnimFlag, p.flag);
        Put8(e + kEntDisplayed, 0);
        Put8(d + kDataForcedAnim, 99);
        Frame();
        EXPECT_EQ(Peek8(e + kEntDisplayed), 0u) << p.facingRequest << " " << p.flag << ": no re-pick";
        EXPECT_EQ(Peek8(e + kEntAnim), 3u);
        EXPECT_EQ(Peek8(e + kEntFacing), p.facingRequest) << "the pending turn taken as it was";
    }
}

TEST_F(EntityDisplayTest, TableSevenTakesThePickedAnimationAndSixGivesWayAfterSixteen) {
    Put8(kIdle + 4, 7);
    Steady(4);
    Put16(e + kObjState, 0);
    Put8(e + kEntByte23, 0);
    Put8(d + kDataStatusD2, 0);
    Put8(d + kDataStatusBD, 1); // picks 5
    Frame();
    EXPECT_EQ(Peek8(e + kEntAnimRequest), 5u);

    Put8(kIdle + 6, 6);
    Put8(d + kDataStatusBD, 0); // picks 7
    for (u32 n = 1; n <= 16; n++) {
        Steady(6);
        Put16(e + kObjState, 0);
        Put8(e + kEntByte23, 0); // row 0 each time
        Frame();
        EXPECT_EQ(Peek8(e + kEntAnimRequest), n < 16 ? 6u : 7u) << n;
        EXPECT_EQ(Peek8(e + kEntAnimState), n < 16 ? n : 0u) << "cleared by the restart of another animation";
    }
    Put8(d + kDataByte23D, 1);
    Put8(e + kEntAnimState, 15);
    Steady(6);
    Put16(e + kObjState, 0);
    Put8(e + kEntByte23, 0);
    Frame();
    EXPECT_EQ(Peek8(e + kEntAnimRequest), 6u) << "no limit while +0x23D is set";
    EXPECT_EQ(Peek8(e + kEntAnimState), 15u);
}

TEST_F(EntityDisplayTest, RestartArgumentsAndSequence) {
    const struct {
        u32 step, d8, modeSwitch, alloc;
        s32 param;
        u32 wantSeq, wantParam, wantByte;
    } cases[] = {
        {0, 0, 0, 0xC4, -16, 0x0123, static_cast<u32>(-16), 0xC4}, // the byte unsigned
        {0, 2, 0, 0x44, 5, kFixedSeq, 5, 0x44},
        {0, 0, 1, 0x44, 5, kFixedSeq, 5, 0x44},
        {1, 2, 1, 0xC4, 5, kModeSeq, 2, 0},
    };
    for (const auto& c : cases) {
        ForgetCalls();
        Steady(3, 4);
        Put8(e + kEntAnimRequest, 0x89);
        Put8(e + kEntFacingRequest, 6);
        Put8(e + kEntAnimStep, c.step);
        Put8(e + kEntAllocIndex, c.alloc);
        Put16(e + kEntFirstUnit, static_cast<u32>(c.param));
        Put8(e + kEntAnimState, 3);
        Put8(d + kDataByteD8, c.d8);
        SetMs8(kMsRestoreByte1A245, c.modeSwitch);
        const u32 phase = (Peek16(kRandCell) * 109u + 1021u) & 3;
        Frame();
        EXPECT_EQ(Peek8(e + kEntAnim), 0x89u);
        EXPECT_EQ(Peek8(e + kEntFacing), 6u);
        EXPECT_EQ(Peek8(e + kEntAnimState), 0u);
        EXPECT_EQ(Peek16(e + kObjSeq), c.wantSeq) << c.step << c.d8 << c.modeSwitch;
        const auto starts = CallsTo(kStart);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].r0, e + 0x2C);
        EXPECT_EQ(starts[0].r1, 0x89u) << "the id unsigned";
        EXPECT_EQ(starts[0].r2, 6u);
        EXPECT_EQ(starts[0].r3, c.wantParam);
        EXPECT_EQ(starts[0].stack[0], c.wantByte);
        EXPECT_EQ(starts[0].stack[1], phase);
        EXPECT_EQ(starts[0].stack[2], 0u);
        EXPECT_EQ(starts[0].stack[3], 0u);
    }
    // The focus entity keeps its own sequence under the mode switch; a
    // restart request alone restarts; +0x171 pauses a plain restart.
    ForgetCalls();
    Put8(d + kDataByteD8, 0);
    SetMs32(kMsFollowed, e);
    Steady(3, 4);
    Put8(e + kEntAnimFlag, 1);
    Put8(e + kEntAnimStep, 0);
    Put8(d + kDataByte171, 1);
    Put16(e + kObjState, 0x8000);
    Frame();
    EXPECT_EQ(Peek16(e + kObjSeq), 0x0123u);
    EXPECT_EQ(CallsTo(kStart).size(), 1u);
    EXPECT_EQ(Peek16(e + kObjState) & 0x4000, 0x4000u) << "paused";
    // Only that one: not a restart without +0x171, nor a special
    // sequence's, nor a restart by a step.
    SetMs32(kMsFollowed, 0);
    const struct { u32 byte171, d8, step; } unpaused[] = {{0, 0, 0}, {1, 2, 0}, {1, 0, 1}};
    for (const auto& c : unpaused) {
        SCOPED_TRACE(testing::Message() << c.byte171 << " " << c.d8 << " " << c.step);
        ForgetCalls();
        Steady(3, 4);
        Put8(e + kEntAnimFlag, 1);
        Put8(e + kEntAnimStep, c.step);
        Put8(d + kDataByte171, c.byte171);
        Put8(d + kDataByteD8, c.d8);
        Put16(e + kObjState, 0x8000);
        Frame();
        EXPECT_EQ(CallsTo(kStart).size(), 1u);
        EXPECT_EQ(Peek16(e + kObjState) & 0x4000, 0u) << "not paused";
    }
}

TEST_F(EntityDisplayTest, StillnessCountsToTen) {
    At(256, 256);
    for (u32 n = 1; n <= 12; n++) {
        Plant32(kFrameWord, 0);
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpdateEntityDisplay_routine, {e});
        // Once still, a frame changes only the count (to 10 at most): every
        // other byte of the entity, its data and its icons it stores is
        // stored as it was.
        if (n >= 3)
            watch.ExpectChanges({watch.Kept(e, kEntByte23), fentest::At8(e + kEntByte23, std::min(n - 1, 10u)),
                                 watch.Kept(e + kEntByte23 + 1, kGridEntityBytes - kEntByte23 - 1),
                                 watch.Kept(d, kDataBytes), watch.Kept(kIcons, 0x100)});
        EXPECT_EQ(Peek8(e + kEntByte23), n == 1 ? 0u : std::min(n - 1, 10u)) << n;
    }
    At(256, 257);
    Frame();
    EXPECT_EQ(Peek8(e + kEntByte23), 0u);
    EXPECT_EQ(Peek32(e + 0x18), 257u);
}

TEST_F(EntityDisplayTest, ScreenPositionDepthAndIcons) {
    At(100 * 256 + 200, 60 * 256, 30, 8);
    Plant32(e + kEntHeight, 4 * 256);
    Plant32(d + kDataProgress, 2 * 256);
    Put8(d + kDataByte160, 1);
    Put16(d + kDataKindId, 0x8177); // the element's value: the whole halfword
    Put8(d + kDataByte156, 1);
    Plant32(d + kDataStatusMask, 0x11);
    Plant32(d + kDataStatusMask + 4, 0x80002200);
    SetMs8(kMsIconPriority, 0x82);
    Ov29Through(IconElementSetPosition_routine.address, &IconElementSetPosition); // recorded
    // A key past a halfword, the element's own.
    Plant32(d + kDataRecordKey, 0x7A015005);
    Plant32(kIcons + 4 + 4, 0x7A015005);
    // The image's reference points 0 and 3 (with the object's offset) are
    // the element's two offsets; none equals an object halfword they sit
    // beside.
    const u32 obj = e + kEntObject, points = 0x02244000;
    Plant32(obj + objects::kObjPoints, points);
    Put16(obj + objects::kObjOffsetX, 0x0105);
    Put16(obj + objects::kObjOffsetY, 0x0207);
    Put16(obj + 12, 0x7422);
    Put16(obj + 14, 0x7533);
    const u32 refs[8] = {0x0011, 0xFFF0, 0x0021, 0x0022, 0x0031, 0x0032, 0xFF41, 0x0042};
    for (u32 i = 0; i < 8; i++) Put16(points + 2 * i, refs[i]);
    Frame();
    EXPECT_EQ(Peek16(kIcons + 4 + 26), 0x0116u) << "point 0's x";
    EXPECT_EQ(Peek16(kIcons + 4 + 28), 0x01F7u) << "point 0's y";
    EXPECT_EQ(Peek16(kIcons + 4 + 30), 0x0046u) << "point 3's x";
    EXPECT_EQ(Peek16(kIcons + 4 + 32), 0x0249u) << "point 3's y";
    EXPECT_EQ(S16(e + kScreenX), 70);
    EXPECT_EQ(S16(e + kScreenY), 60 - 6 - 8);
    EXPECT_EQ(S16(e + kDepth), 26) << "(60 - 8) / 2";
    EXPECT_EQ(S16(kIcons + 4 + kElWorldX), 100);
    EXPECT_EQ(S16(kIcons + 4 + kElWorldY), 54);
    EXPECT_EQ(Peek8(kIcons + 4 + kElPriority), 0x82u);
    ASSERT_EQ(CallsTo(IconElementSetPosition_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(IconElementSetPosition_routine.address)[0].r3, 0x82u) << "the priority byte unsigned";
    EXPECT_EQ(Peek32(kIcons + 4 + kElMaskLow), 0x11u);
    EXPECT_EQ(Peek32(kIcons + 4 + kElMaskLow + 4), 0x80002200u) << "the mask's high word";
    EXPECT_EQ(Peek16(kIcons + 4 + 8), 0x8177u);
    EXPECT_EQ(Peek8(kIcons + 4 + kElShow), 1u);
    EXPECT_EQ(CallsTo(kFollow).at(0).r0, e);
    EXPECT_EQ(CallsTo(kFollow).at(0).r1, 26u);
    // Negative offsets: arithmetic shifts and a depth truncated toward zero,
    // one nearer without the marker kind; a vertical offset of -256 pixels
    // lowers the image by all of them, a lift of -8 (a whole word) taken
    // with it.
    Put8(d + kDataByte160, 0);
    Plant32(e + kEntHeight, static_cast<u32>(-248 * 256));
    Plant32(d + kDataProgress, static_cast<u32>(-8 * 256));
    At(-3 * 256, -3 * 256, 0, 0);
    ForgetCalls();
    Frame();
    EXPECT_EQ(S16(e + kScreenX), -3);
    EXPECT_EQ(S16(e + kScreenY), 253);
    EXPECT_EQ(S16(e + kDepth), -2) << "-3 / 2 = -1, less 1";
}

TEST_F(EntityDisplayTest, ShakeWobbleAndTicks) {
    At(50 * 256, 50 * 256);
    Put8(kShake, 1);
    Frame(0);
    EXPECT_EQ(S16(e + kScreenX), 52);
    Frame(1);
    EXPECT_EQ(S16(e + kScreenX), 48);
    Put8(kShake, 0);
    Put8(d + kDataStatusC4, 2);
    Frame(2);
    EXPECT_EQ(S16(e + kScreenX), 52) << "wobble by the counter's bit 1";
    Frame(1);
    EXPECT_EQ(S16(e + kScreenX), 50);
    // The wobble carrying into the high byte: the x is stored whole.
    At(0xFE * 256, 50 * 256);
    Frame(2);
    EXPECT_EQ(S16(e + kScreenX), 0x100);
    At(50 * 256, 50 * 256);
    // Only +0xC4 values 2 and 6 and +0xBF value 4 wobble; their neighbours
    // do not.
    const struct {
        u32 c4, bf, x;
    } sources[] = {{1, 0, 50}, {2, 0, 52}, {3, 0, 50}, {5, 0, 50}, {6, 0, 52},
                   {7, 0, 50}, {0, 3, 50}, {0, 4, 52}, {0, 5, 50}};
    for (const auto& c : sources) {
        Put8(d + kDataStatusC4, c.c4);
        Put8(d + kDataStatusBF, c.bf);
        Frame(2);
        EXPECT_EQ(S16(e + kScreenX), static_cast<s32>(c.x)) << c.c4 << " " << c.bf;
    }
    Put8(d + kDataStatusBF, 0);
    Put8(d + kDataStatusC4, 0);
    ForgetCalls();
    const struct { u32 speed, counter, ticks; } cases[] = {{0, 0, 1}, {0, 1, 1}, {1, 0, 0}, {1, 1, 1}, {2, 1, 0}};
    for (const auto& c : cases) {
        ForgetCalls();
        Put8(e + kEntByte22, c.speed);
        Frame(c.counter);
        // (object): the entity's own display object.
        ExpectCallsTo(kTick, std::vector<fentest::ArgList>(c.ticks, {e + kEntObject}));
        EXPECT_EQ(CallsTo(kMarker).size(), c.speed == 0 ? 1u : 0u);
    }
    // Lift mode 2: no wobble, no tick, the marker still placed.
    ForgetCalls();
    Put8(e + kEntByte22, 0);
    Put8(d + kDataLiftMode, 2);
    Put8(d + kDataStatusBF, 4);
    Frame(2);
    EXPECT_EQ(S16(e + kScreenX), 50);
    EXPECT_EQ(CallsTo(kTick).size(), 0u);
    EXPECT_EQ(CallsTo(kMarker).size(), 1u);
}

TEST_F(EntityDisplayTest, DrawnFlagAndHeldImage) {
    At(50 * 256, 50 * 256);
    shown = 0;
    Put8(d + kDataByte156, 1);
    Frame();
    EXPECT_EQ(Peek8(kIcons + 4 + kElShow), 0u);
    EXPECT_EQ(CallsTo(kTick).size(), 0u) << "not drawn: no parameters, no tick";
    EXPECT_EQ(CallsTo(kMarker).size(), 0u);
    EXPECT_EQ(CallsTo(kSub).size(), 1u) << "the sub-step runs anyway";
    shown = 1;
    Put8(d + kDataByte170, 1);
    ForgetCalls();
    Frame();
    EXPECT_EQ(CallsTo(kTick).size(), 0u);
    // A held image: drawn unless +0x174, wobbling with +0x173, no shown test.
    Put8(d + kDataByte170, 0);
    Put8(d + kDataByte172, 1);
    Put8(d + kDataByte173, 1);
    Plant32(d + kDataProgress, 0x100);
    ForgetCalls();
    Frame(4);
    EXPECT_EQ(S16(e + kScreenX), 51);
    EXPECT_EQ(CallsTo(EntityShownCheckB_routine.address).size(), 0u);
    EXPECT_EQ(CallsTo(kTick).size(), 1u);
    EXPECT_EQ(Peek32(d + kDataProgress), 0x100u) << "the lift is held";
    Frame(0);
    EXPECT_EQ(S16(e + kScreenX), 49);
    Put8(d + kDataByte174, 1);
    ForgetCalls();
    Frame(0);
    EXPECT_EQ(CallsTo(kTick).size(), 0u);
}

TEST_F(EntityDisplayTest, ParametersBlinkAndMarker) {
    At(50 * 256, 40 * 256, 10, 5);
    Put16(e + kMarkerDX, static_cast<u32>(-4));
    Put16(e + kMarkerDY, 6);
    SetMs8(kMsIconPriority, 3);
    Put8(d + kDataByte160, 0x82);
    Put8(d + kDataTileClass, 9);
    Put16(e + kObjFlags, 0xC341); // flags of the object's own in both bytes
    fentest::MemoryWatch flags = WatchMemory();
    Frame();
    // The two bits set in turn, each time in the whole halfword.
    std::vector<fentest::BusStore> flagStores;
    for (const auto& st : flags.Stores())
        if (st.address == e + kObjFlags) flagStores.push_back(st);
    EXPECT_EQ(flagStores, (std::vector<fentest::BusStore>{{e + kObjFlags, 2, 0xC351}, {e + kObjFlags, 2, 0xC371}}));
    const std::vector<u32> plain = {kParamBase, kParamBase + 0xC00, kParamBase, 0, 0, 3u << 10};
    for (u32 k = 0; k < 6; k++) EXPECT_EQ(Peek16(e + kObjParams + 2 * k), plain[k]) << k;
    EXPECT_EQ(Peek16(e + kObjFlags), 0xC371u) << "the whole halfword kept";
    EXPECT_EQ(S16(d + kDataDisplayX), 46);
    EXPECT_EQ(S16(d + kDataDisplayY), 46);
    const auto marker = CallsTo(kMarker);
    ASSERT_EQ(marker.size(), 1u);
    EXPECT_EQ(marker[0].r0, 0x82u) << "the byte unsigned";
    EXPECT_EQ(marker[0].r1, 9u);
    EXPECT_EQ(marker[0].r2, 0u) << "a second-side entity without D8 2, 250 or BC 7";
    EXPECT_EQ(marker[0].r3, 36u);
    EXPECT_EQ(marker[0].stack[0], 41u);
    // Row 0's frame 9 sprite placed at (36, 41): x in the low 9 bits, y above
    // the four low bits.
    EXPECT_EQ(Peek16(kSprites + 9 * 12 + 2), 36u);
    EXPECT_EQ(Peek16(kSprites + 9 * 12 + 6), 41u << 4);
    // A view past a byte's reach: the whole halfwords are subtracted.
    ForgetCalls();
    At(400 * 256, 300 * 256, 300, 0x0123);
    Frame();
    // (byte +0x160, the second data byte, the marker flag, x; y): the
    // entity's pixel less the view, moved by the marker offset (-4, 6).
    ExpectCallsTo(kMarker, {{0x82, 9, 0, 400 - 300 - 4, 300 - 0x0123 + 6}});
    // The second data byte past its sign bit is handed on as the byte it is.
    ForgetCalls();
    Put8(d + kDataTileClass, 0x89);
    Frame();
    ExpectCallsTo(kMarker, {{0x82, 0x89, 0, 400 - 300 - 4, 300 - 0x0123 + 6}});
    Put8(d + kDataTileClass, 9);
    At(50 * 256, 40 * 256, 10, 5);
    SetMs8(kMsRestoreByte1A245, 0x5A); // the byte after the hidden switch is not its
    const struct {
        u32 side, bc, kindId, hidden, modeHidden, layer, queryResult, byteA, counter;
        u32 flags;
        bool drawn;
    } cases[] = {
        {1, 0, 100, 0, 0, 0, 0, 0, 0, 0x400, true},
        {1, 0, 102, 0, 0, 0, 0, 0, 0, 0x400, true},
        {1, 0, 103, 0, 0, 0, 0, 0, 0, 0, true},
        {1, 0, 99, 0, 0, 0, 0, 0, 0, 0, true},
        {1, 12, 100, 0, 0, 0, 0, 0, 0, 0, true},
        {0, 0, 100, 0, 0, 0, 0, 0, 0, 0, true},
        {0, 0, 5, 1, 1, 0, 0, 0, 0, 0x400, true},
        {0, 0, 5, 1, 0, 0, 0, 0, 0, 0, true},
        {1, 0, 100, 0, 0, 0, 1, 0, 0, 0, true},
        {1, 0, 100, 0, 0, 0, 0, 1, 0, 0, true},
        {1, 0, 100, 0, 0, 1, 0, 0, 0, 0, true},
        {1, 0, 100, 0, 0, 1, 0, 0, 1, 0, false},
        // The special states 11 to 14 spare the blink at both ends; a kind
        // id past a byte (0x164, low byte 100) is taken whole; only hidden
        // value 1 counts.
        {1, 11, 100, 0, 0, 0, 0, 0, 0, 0, true},
        {1, 14, 100, 0, 0, 0, 0, 0, 0, 0, true},
        {1, 10, 100, 0, 0, 0, 0, 0, 0, 0x400, true},
        {1, 15, 100, 0, 0, 0, 0, 0, 0, 0x400, true},
        {1, 0, 0x164, 0, 0, 0, 0, 0, 0, 0, true},
        {0, 0, 5, 2, 1, 0, 0, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        ForgetCalls();
        Put16(e + kObjParams + 6, 0x7777);
        Put8(d + kDataSide, c.side);
        Put8(d + kDataByteBC, c.bc);
        Put16(d + kDataKindId, c.kindId);
        Put8(d + kDataHidden, c.hidden);
        SetMs8(kMsHiddenDrawn, c.modeHidden);
        UseScrollLayersShown(c.layer != 0);
        query = c.queryResult;
        Put8(kByteA, c.byteA);
        Frame(c.counter);
        EXPECT_EQ(Peek16(e + kObjParams + 6), c.drawn ? c.flags : 0x7777u) << c.kindId << " " << c.side;
        EXPECT_EQ(CallsTo(kSub).size(), c.drawn ? 1u : 0u) << "a skipped frame ends the routine";
    }
}

TEST_F(EntityDisplayTest, MarkerFlagSources) {
    At(50 * 256, 40 * 256);
    // The marker's other arguments planted, each its own: byte +0x160, the
    // second data byte, and the offset (2, 3) from the pixel.
    Put8(d + kDataByte160, 0x83);
    Put8(d + kDataTileClass, 9);
    Put16(e + kMarkerDX, 2);
    Put16(e + kMarkerDY, 3);
    const struct {
        u32 side, d8, byte48, bc, want;
    } cases[] = {{1, 0, 0, 0, 0},   {0, 0, 0, 0, 1},   {1, 2, 0, 0, 1}, {1, 0, 250, 0, 1},
                 {1, 0, 217, 0, 1}, {1, 0, 228, 0, 0}, {1, 0, 0, 7, 1}};
    for (const auto& c : cases) {
        ForgetCalls();
        Put8(d + kDataSide, c.side);
        Put8(d + kDataByteD8, c.d8);
        Put8(d + kDataStatus, c.byte48);
        Put8(d + kDataByteBC, c.bc);
        Frame();
        ExpectCallsTo(kMarker, {{0x83, 9, c.want, 50 + 2, 40 + 3}});
        EXPECT_EQ(CallsTo(kStatus250)[0].r0, d);
    }
}

TEST_F(EntityDisplayTest, SubSteps) {
    const struct {
        u32 c4, fast, c8b, anim, level, steps;
    } cases[] = {
        {0, 0, 0, 3, 5, 1}, {0, 0, 0, 0, 2, 2},       {0, 0, 0, 7, 2, 2},          {0, 0, 0, 7, 1, 1},
        {0, 1, 0, 3, 0, 3}, {0, 1, 1, 7, 2, 2},       {1, 1, 0, 3, 0, 0},          {6, 0, 0, 0, 5, 0},
        {2, 0, 0, 3, 0, 1}, {0, 0, 0, 0, 0x10000, 2}, {0, 0, 0, 0, 0xFFFF0002, 1}, // the whole word, signed
    };
    for (const auto& c : cases) {
        ForgetCalls();
        Steady(c.anim);
        Put8(d + kDataStatusC4, c.c4);
        SetMs8(kMsByte78B, c.fast);
        Put8(kSecond + ov29::kSsByteC8B, c.c8b);
        Plant32(d + kDataLevel110, c.level);
        Frame();
        EXPECT_EQ(CallsTo(kSub).size(), c.steps) << c.c4 << c.fast << c.c8b << c.anim << c.level;
        for (const auto& s : CallsTo(kSub)) EXPECT_EQ(s.r0, e + 0x2C);
    }
}

TEST_F(EntityDisplayTest, LiftRisesFallsAndHolds) {
    const struct {
        u32 mode, held, lift, want;
    } cases[] = {
        {1, 0, 0, 2048},      {1, 0, 50000, 51200},  {1, 0, 51200, 51200},  {1, 0, 60000, 60000},
        {0, 0, 3000, 0},      {0, 0, 51200, 48128},  {2, 0, 3072, 0},       {1, 1, 100, 100},
        {0, 1, 100, 100},     {0, 0, 3073, 1},       {0, 0, 0xFFFFFFFB, 0}, {1, 0, 0xFFFFF000, 0xFFFFF800},
        {1, 0, 51199, 51200}, {1, 0, 0xFFFFF800, 0},
    };
    for (const auto& c : cases) {
        Put8(d + kDataLiftMode, c.mode);
        Put8(d + kDataByte172, c.held);
        Plant32(d + kDataProgress, c.lift);
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.held << " " << c.lift);
        // Held, or rising at or past the top: nothing stored.
        const bool stored = c.held == 0 && !(c.mode == 1 && static_cast<s32>(c.lift) >= 51200);
        CallChanging(StepEntityLift_routine, {e},
                     stored ? std::vector<fentest::ChangedBytes>{fentest::At32(d + kDataProgress, c.want)}
                            : std::vector<fentest::ChangedBytes>{});
    }
}

} // namespace
} // namespace entity_display_test
