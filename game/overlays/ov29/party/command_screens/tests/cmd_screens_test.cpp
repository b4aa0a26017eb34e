// The grid overview's key handling and restore, the object box and the two
// entries of the facing input, and the facing input itself, with the
// display services that are not translated doubled and the pad scripted
// frame by frame. The frame waits run for real (their co-task yield is the
// frame that plays the script), and so do the global bytes, the sounds up
// to their request routines, the hold counters, the touch resets, the
// message rows, the layer veneers up to their targets, the leader's run
// flags, the direction markers, the touch point, the offer codes over a
// definition table, the animations and the caption window's close over a
// hidden window of the main program's slot table.
#include <functional>
#include <vector>

#include "game/main/objects/layout.h"
#include "game/main/state/layout.h"
#include "game/main/windows/layout.h"
#include "game/overlays/ov29/tests/grid_layer_set.h"
#include "game/overlays/ov29/tests/leader_command_fixture.h"
#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov29/tests/message_state.h"
#include "game/tests/fixture/running_thread.h"

namespace cmd_screens_test {
namespace {
using namespace leader_command_fixture;

constexpr u32 kWait = ModeWaitFrame_routine.address, kWaits = ModeWaitFrames_routine.address,
              kRedraw = RedrawGridArea_routine.address, kTouchClear = ModeTouchReset_routine.address,
              kMode = SetScreenMode_routine.address, kArrange = OverviewArrange_routine.address,
              kDrawMode = GridDrawModeSelect_routine.address, kByte1Get = GlobalByte1Get_routine.address,
              kByte2Set = GlobalByte2Set_routine.address, kApply = GridColourSetApplyIf_routine.address,
              kEntry = GridColourSetEntry_routine.address, kFacing = LeaderFacingInput_routine.address,
              kObjPoint = ObjRecFn1cf90_routine.address, kDefInit = DefInstInit_routine.address,
              kOffer = DefInstTargetCode_routine.address, kReset = ResetLeaderFlags_routine.address,
              kMarkers = LeaderDirectionMarkers_routine.address, kPoint = PointTargetDirection_routine.address,
              kSetAnim = SetEntityAnimDirect_routine.address;
constexpr u32 kDisplayByte = 0x02247000, kPad = 0x02247010, kFacingRecord = 0x02247020, kPointFlags = 0x02247030;
constexpr u32 kGlobalBytes = 0x02247040, kFrameFlags = 0x02247060, kHold = 0x02247080;
constexpr u32 kSoundIds = 0x022470C0, kHeld = 0x022470E0;
constexpr u32 kHolder = 0x02247100, kSecond = 0x02247200, kThreads = 0x02248000, kTouchMutex = 0x02248300,
              kGestures = 0x02248340, kTouchState = 0x02248360, kTouchPoint = 0x022483A0, kTouchHistory = 0x022483C0,
              kLayerTarget = 0x02248400, kEndTarget = 0x02248440, kDefDesc = 0x02248480, kDefs = 0x02249000;
// The sound request routines behind the two sound entries' target words.
constexpr u32 kVolumeRequest = 0x02247800, kIdRequest = 0x02247900;
constexpr u32 kColourSets = 0x02248700; // the colour-set table behind GridColourSetEntry's word
constexpr u32 kEntryFrames = 8;         // the overview's two waits of four frames before its loop
constexpr u32 kA = 0x1, kB = 0x2, kSelect = 0x4, kRight = 0x10, kLeft = 0x20, kUp = 0x40, kDown = 0x80, kR = 0x100,
              kX = 0x400;

class CmdScreensTest : public LeaderCommandFixture,
                       public fentest::ClibFormat<CmdScreensTest>,
                       public ov29services::MainServices<CmdScreensTest>,
                       public ov29layers::WithGridLayerSet<CmdScreensTest> {
protected:
    void SetUp() override {
        LeaderCommandFixture::SetUp();
        PlainScene();
        Fill(kPad, 8, 0);
        Plant32(0x022F0ECC, kDisplayByte);
        Plant32(0x022F0ED0, kPad);
        Plant32(0x022F0ED4, kPad);
        Plant32(0x022F0ED8, 0x77);
        // The frame waits take the plain step; each loop frame plays the next
        // scripted pad state (held, pressed).
        Fill(kFrameFlags, 8, 0);
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu}) Plant32(pool, kFrameFlags);
        Ov29Through(kWait, &ModeWaitFrame);
        Ov29Through(kWaits, &ModeWaitFrames);
        Ov29Fake(CoTaskYield_routine.address, [this](u32*) { NextFrame(); });
        // The global byte record of the four accessors.
        Fill(kGlobalBytes, 16, 0);
        for (u32 pool : {0x0204AECCu, 0x0204AEACu, 0x0204AEBCu, 0x0204AF2Cu}) Plant32(pool, kGlobalBytes);
        Put8(kGlobalBytes + 2, 0x5A);
        OverlayThrough(kMainProgram, kByte1Get, &GlobalByte1Get);
        OverlayThrough(kMainProgram, kByte2Set, &GlobalByte2Set);
        // The sound entries' request routines: (id, volume).
        Plant32(0x02017C8C, kVolumeRequest);
        for (u32 i = 0; i < 8; i++) Put16(kSoundIds + 2 * i, 0x200 + i);
        Plant32(0x02017CE4, kSoundIds), Plant32(0x02017CE8, kIdRequest);
        Spy(kVolumeRequest), Spy(kIdRequest);
        // The hold counters' value and record.
        Plant32(0x022E0B58, 0x1E), Plant32(0x022E0B5C, kHold), Fill(kHold, 16, 0);
        // SetScreenMode (mode, argument) is not translated. OverviewArrange
        // (which, flag) and GridDrawModeSelect (a, mode) run for real over
        // the grid layers' set: with the overview's layer on they number its
        // blocks into the cells of the map layers and blank the layer's view
        // area. The grid's repaint, the palette rows' load and the overview's
        // switch run for real on the overview map without its glyphs (the
        // test's own grid-mode bytes kept), all recorded.
        Ov29Double(kMode);
        UseGridLayerSet();
        Ov29Through(kArrange, &OverviewArrange);
        Ov29Through(kDrawMode, &GridDrawModeSelect);
        UseOverviewWithoutGlyphs(false);
        for (auto [a, fn] : {std::pair{kRedraw, &RedrawGridArea},
                             {kApply, &GridColourSetApplyIf},
                             {OverviewByte1Set_routine.address, &OverviewByte1Set}})
            Ov29Through(a, fn);
        // The colour-set table behind GridColourSetEntry's word: word 0x1234
        // for the grid kind's entry (layout index 0).
        Plant32(0x023391E8, kColourSets);
        Fill(kColourSets, 12, 0);
        Plant32(kColourSets, 0x1234);
        SetMs16(kMsLayoutId, 0);
        Ov29Through(kEntry, &GridColourSetEntry);
        // The message state, its rows idle and the grid off screen, so that
        // the row reset has nothing to do.
        ov29msg::PlantMessageState(*nds, kHolder, kSecond);
        // The touch resets: the touch state, point and history records, and
        // the gesture record behind the lock over one running thread.
        Plant32(0x022E0C60, kTouchState), Fill(kTouchState, 0x30, 0xEE);
        Plant32(0x020065A4, kTouchPoint), Fill(kTouchPoint, 0x10, 0);
        Plant32(0x020065A8, kTouchHistory), Fill(kTouchHistory, 0x40, 0);
        Ov29Through(kTouchClear, &ModeTouchReset);
        ov29real::PlantRunningThread(*nds, kThreads);
        ov29real::PlantPrioMutex(*nds, 0x02006B90, kTouchMutex, 32);
        Plant32(0x02006B94, kGestures), Fill(kGestures, 16, 0xEE);
        // The routines the two layer veneers continue at: (r0, r1).
        Plant32(0x022E0DE0, kLayerTarget), Plant32(0x022E0DF8, kEndTarget);
        Spy(kLayerTarget), Spy(kEndTarget);
    }
    void NextFrame() {
        if (entryFrames < skipFrames) {
            entryFrames++;
            return;
        }
        seenDisplay.push_back(Peek8(kDisplayByte));
        // The overview's screen changes the global byte +2 in its first frame.
        if (frame == 0) Put8(kGlobalBytes + 2, 0x11);
        if (frame < script.size()) {
            Put16(kPad, script[frame].first);
            Put16(kPad + 2, script[frame].second);
        } else {
            Put16(kPad, 0);
            Put16(kPad + 2, kB); // ends a runaway loop
        }
        frame++;
    }
    void Overview(u32 flag) {
        frame = 0, entryFrames = 0, skipFrames = kEntryFrames;
        seenDisplay.clear();
        Put8(kGlobalBytes + 1, byte1);
        Put8(kGlobalBytes + 2, 0x5A);
        Put8(kDisplayByte + 1, 0x6C); // beside the display byte, not the loop's
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(GridOverviewLoop_routine, {flag});
        // Its own two bytes as it leaves them: the display byte back at 1 and
        // the overview's mode byte cleared (the screen's and the input's
        // bytes are their routines'); the byte after the display byte never stored.
        watch.ExpectChangesWithin({{kDisplayByte, kDisplayByte + 2}, {Ms(kMsDisplay1A249), Ms(kMsDisplay1A249) + 1}},
                                  {fentest::At8(kDisplayByte, 1), fentest::At8(Ms(kMsDisplay1A249), 0)});
        EXPECT_EQ(entryFrames, kEntryFrames);
    }
    std::vector<u32> Volume(u32 request) {
        std::vector<u32> out;
        for (const auto& c : CallsTo(request)) out.push_back(c.r0), out.push_back(c.r1);
        return out;
    }
    std::vector<std::pair<u32, u32>> script;
    std::vector<u32> seenDisplay;
    u32 frame = 0, byte1 = 0, entryFrames = 0, skipFrames = 0;
};

TEST_F(CmdScreensTest, OverviewLeavesOnBOrSelectAndRestores) {
    Ov29Through(ResetMessageRows_routine.address, &ResetMessageRows);
    for (u32 leave : {kB, kSelect}) {
        script = {{0, leave}};
        Overview(0);
        EXPECT_EQ(frame, 3u) << "one loop frame and the two after leaving";
        EXPECT_EQ(Volume(kVolumeRequest), (std::vector<u32>{0x77, 256}));
        EXPECT_TRUE(CallsTo(kTouchClear).empty());
        EXPECT_EQ(Peek8(kDisplayByte), 1u);
        EXPECT_EQ(Ms8(kMsDisplay1A249), 0u);
        ASSERT_EQ(CallsTo(kByte2Set).size(), 1u);
        EXPECT_EQ(Peek8(kGlobalBytes + 2), 0x5Au) << "the byte as it was before the overview";
        ExpectCallsTo(kByte2Set, {{0x5A}}); // the saved byte handed back
        // The entry's two waits of four frames, every frame with the overview's tag 47.
        ExpectCallsTo(kWaits, {{4, 47}, {4, 47}});
        ExpectCallsTo(kWait, std::vector<fentest::ArgList>(CallsTo(kWait).size(), {47}));
        // Colour set 0 (row 0) for the overview, then the saved one set back.
        ExpectCallsTo(kApply, {{0, 0}, {0x1234, 0}});
        ExpectCallsTo(kArrange, {{0, 0}});  // layer A with its blank rows
        ExpectCallsTo(kDrawMode, {{0, 0}}); // the grid's own draw mode on layer 0
        EXPECT_TRUE(CallsTo(kMode).empty());
        // The layers through the first veneer's routine, the end through the second's.
        std::vector<std::pair<u32, u32>> layers;
        for (const auto& c : CallsTo(kLayerTarget)) layers.emplace_back(c.r0, c.r1);
        EXPECT_EQ(layers, (std::vector<std::pair<u32, u32>>{{0, 0}, {2, 0}, {3, 0}, {4, 0}}));
        ASSERT_EQ(CallsTo(kEndTarget).size(), 1u);
        EXPECT_EQ(CallsTo(kEndTarget)[0].r0, 0u);
        // The overview's layer-A switch on for the loop and off again after it.
        ExpectCallsTo(OverviewByte1Set_routine.address, {{1}, {0}});
        ExpectCallsTo(ResetMessageRows_routine.address, {{1}}); // rows cleared, screen mode 0 restored
    }
    // Inside the loop the byte +0x1A249 is 1 and the display byte starts at 1.
    script = {{0, 0}, {0, kB}};
    Overview(0);
    EXPECT_EQ(seenDisplay[0], 1u);
}

TEST_F(CmdScreensTest, OverviewToggles) {
    // A and X together toggle once; Up+B held toggles while the byte is 1.
    script = {{0, kA | kX}, {0, 0}, {kUp | kB, 0}, {0, kB}};
    Overview(0);
    EXPECT_EQ((std::vector<u32>(seenDisplay.begin(), seenDisplay.begin() + 4)), (std::vector<u32>{1, 0, 0, 0}))
        << "Up+B while 0 latches instead of toggling";
    // The latch then lets a held (not pressed) Select leave without the sound.
    script = {{0, kX}, {kUp | kB, 0}, {kSelect, 0}};
    Overview(0);
    EXPECT_EQ(CallsTo(kTouchClear).size(), 1u);
    // The touch snapshot cleared: no flags, no points.
    EXPECT_EQ(Peek16(kTouchState), 0u);
    for (u32 w = 4; w <= 16; w += 4) EXPECT_EQ(Peek32(kTouchState + w), 0xFFFFFFFFu) << w;
    EXPECT_EQ(Peek32(kTouchPoint), 0xFFFFFFFFu) << "and the touch history";
    EXPECT_TRUE(CallsTo(kVolumeRequest).empty());
    EXPECT_EQ(Peek8(kDisplayByte), 1u);
    // Up+B while the byte is 1 toggles it to 0.
    script = {{kUp | kB, 0}, {0, kB}};
    Overview(0);
    EXPECT_EQ(seenDisplay[1], 0u);
    EXPECT_EQ(CallsTo(kRedraw).size(), 3u) << "entry, toggle and leaving";
}

TEST_F(CmdScreensTest, OverviewFlagAndByte1) {
    script = {{0, kB}};
    Overview(1);
    const auto modes = CallsTo(kMode);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].r0, 12u);
    EXPECT_EQ(modes[1].r0, 11u);
    EXPECT_EQ(CallsTo(kByte1Get).size(), CallsTo(kRedraw).size() + CallsTo(kDrawMode).size())
        << "the flag skips the byte test: only the grid's repaints and the draw mode's layer test ask it, once each";
    byte1 = 1;
    Overview(0);
    EXPECT_TRUE(CallsTo(kArrange).empty());
    EXPECT_TRUE(CallsTo(kDrawMode).empty());
    EXPECT_TRUE(CallsTo(kMode).empty());
}

TEST_F(CmdScreensTest, ObjectBoxAndEntries) {
    Put16(leader + 0x48, 100), Put16(leader + 0x4A, 50);
    // The leader's display object: live, image 0, its reference point 3 at
    // (dx, dy), read by the real point routine.
    const u32 object = leader + kEntObject, points = kScratch + 0x100;
    Put16(object + objects::kObjState, objects::kStateLive);
    Put16(object + objects::kObjImage, 0);
    Plant32(object + objects::kObjPoints, points);
    Put16(object + objects::kObjOffsetX, 0), Put16(object + objects::kObjOffsetY, 0);
    auto point = [&](s32 dx, s32 dy) {
        Put16(points + 3 * objects::kPointStride, static_cast<u32>(dx));
        Put16(points + 3 * objects::kPointStride + 2, static_cast<u32>(dy));
    };
    OverlayThrough(kMainProgram, kObjPoint, &ObjRecFn1cf90);
    point(0, 0);
    const u32 box = kScratch;
    PlantDistinct(box, 20, 4);
    // The box's four words, nothing past them.
    CallChanging(ObjectPointBox_routine, {leader, box},
                 {{box, {38, 0, 0, 0, 62, 0, 0, 0, 88, 0, 0, 0, 112, 0, 0, 0}}});
    // Reference point 3 of the leader's display object, into the routine's
    // 8-byte frame below its five saved registers.
    ExpectCallsTo(kObjPoint, {{kStackTop - 20 - 8, object, 3}});
    point(-120, 5);
    // Negative sides as whole words.
    CallChanging(ObjectPointBox_routine, {leader, box},
                 {fentest::At32(box, 43), fentest::At32(box + 4, 67), fentest::At32(box + 8, static_cast<u32>(-32)),
                  fentest::At32(box + 12, static_cast<u32>(-8))});
    EXPECT_EQ(S32(box + 0), 43);
    EXPECT_EQ(S32(box + 8), -32);
    EXPECT_EQ(S32(box + 12), -8);
    // A point's halfwords past a byte, one of them negative: read whole.
    point(-0x123, 0x145);
    CallChanging(ObjectPointBox_routine, {leader, box},
                 {fentest::At32(box, 363), fentest::At32(box + 4, 387),
                  fentest::At32(box + 8, static_cast<u32>(-203)), fentest::At32(box + 12, static_cast<u32>(-179))});
    // A display point left of and above the screen, halfwords past a byte: read signed.
    Put16(leader + 0x48, 0xFE9C), Put16(leader + 0x4A, 0xFF38);
    point(0, 0);
    CallChanging(ObjectPointBox_routine, {leader, box},
                 {fentest::At32(box, static_cast<u32>(-212)), fentest::At32(box + 4, static_cast<u32>(-188)),
                  fentest::At32(box + 8, static_cast<u32>(-368)), fentest::At32(box + 12, static_cast<u32>(-344))});
    Put16(leader + 0x48, 100), Put16(leader + 0x4A, 50);
    point(0, -70); // a point above the object: top and bottom negative
    CallChanging(ObjectPointBox_routine, {leader, box},
                 {fentest::At32(box, static_cast<u32>(-32)), fentest::At32(box + 4, static_cast<u32>(-8)),
                  fentest::At32(box + 8, 88), fentest::At32(box + 12, 112)});
}

class FacingInputTest : public CmdScreensTest {
protected:
    void SetUp() override {
        CmdScreensTest::SetUp();
        Fill(kFacingRecord, 8, 0);
        Plant32(0x022F3E90, kFacingRecord);
        Plant32(0x022F3E94, 0x31);
        Plant32(0x022F3E98, kPointFlags);
        Plant32(0x022F3E9C, kPad);
        Put16(kPointFlags, 0);
        // The run flags run for real, R not held. The direction markers are
        // not translated (r0 = the leader, no result).
        Plant32(0x022F3088, kHeld), Put16(kHeld, 0);
        Ov29Through(kReset, &ResetLeaderFlags);
        Ov29Through(SetSecondByteC8A_routine.address, &SetSecondByteC8A);
        Ov29Fake(kMarkers, [this](u32* r) { EXPECT_EQ(r[0], leader) << "the markers' leader"; });
        // The caption window: CaptionWindowOpen (text id) is not translated.
        // As its contract gives it, it puts a 4-byte record from the heap
        // (MemAlloc(4, 8)) in the caption word, with the text id at +2 and
        // the window of WinKindHOpen at +0: here a shown panel window
        // prepared in the slot table. The real close takes it down.
        UseGameHeap();
        UseWindowSlots();
        Plant32(0x0234FC9C, kCaptionWord), Plant32(0x0234FCF8, kCaptionWord), Plant32(kCaptionWord, 0);
        Ov29Fake(CaptionWindowOpen_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 0x31u) << "the caption's text id";
            if (Peek32(kCaptionWord) != 0) return;
            const u32 record = ov29services::GuestCall(MemAlloc_routine.address, {4, 8});
            Put8(record, kCaptionSlot);
            Put16(record + 2, r[0]);
            Plant32(kCaptionWord, record);
        });
        // The facings the entity is turned to, in order.
        Ov29Through(kSetAnim, &SetEntityAnimDirect);
        Put8(leader + kEntFacingRequest, 6);
        Face(LeaderData(), 2);
        // The touch point the point test reads (view origin 0, 0), the
        // direction table, and the definitions the offer codes read.
        for (u32 pool : {0x022E0C7Cu, 0x022E0C98u, 0x022E0CB4u}) Plant32(pool, kTouchState);
        Plant32(0x022F40B0, kMsViewX), Plant32(0x022F40B4, kMsViewY);
        SetMs16(kMsViewCentre, 10), SetMs16(kMsViewCentre + 2, 10);
        PlantDirectionTable(kDirections);
        for (u32 pool : {gamestate::kDefDescPool, 0x02013860u, 0x02013AC0u}) Plant32(pool, kDefDesc);
        Fill(kDefDesc, 16, 0);
        Plant32(kDefDesc + gamestate::kDefDescRecords, kDefs);
        Fill(kDefs, gamestate::kDefRecBytes * 400, 0);
    }
    // Touch point A in the middle of tile (x, y).
    void TouchTile(s32 x, s32 y) {
        Plant32(kTouchState + 4, static_cast<u32>(x * 24 + 12));
        Plant32(kTouchState + 8, static_cast<u32>(y * 24 + 12));
    }
    // Definition `id`'s target code (its halfword +4) and count (byte +8).
    void Definition(u32 id, u32 code, u32 count = 0) {
        Put16(kDefs + gamestate::kDefRecBytes * id + 4, code);
        Put8(kDefs + gamestate::kDefRecBytes * id + 8, count);
    }
    static constexpr u32 kDirections = 0x022484C0, kCaptionWord = 0x02248500, kCaptionSlot = 6;
    // A shown panel window in the caption's slot, for CaptionWindowOpen to hand out.
    void CaptionWindow() {
        if (!WindowClosed(kCaptionSlot)) return;
        Plant32(HiddenWindow(kCaptionSlot, windows::kPanObjectSize) + windows::kPanState, 3);
    }
    // The caption was shown and taken down again: its window closed, the
    // window's blocks and the caption record given back.
    void ExpectCaptionTakenDown() {
        EXPECT_TRUE(WindowClosed(kCaptionSlot));
        EXPECT_EQ(Peek32(kCaptionWord), 0u);
        EXPECT_TRUE(LiveBlocks().empty());
        EXPECT_TRUE(ov29services::strayFrees.empty());
    }
    // `opens`: the input opens (it is on and takes the offer), which clears its record.
    u32 Input(u32 offer = 0, bool opens = true) {
        CaptionWindow();
        frame = 0, entryFrames = 0, skipFrames = 0;
        Put8(kGlobalBytes + 8, byte8);
        SetMs8(kMsByte78B, 1), SetMs16(kMsHalf1D8, 5);
        // The diagonal flag and the frame count left over from an earlier
        // hold (the count past a byte), their neighbours values of their own.
        PlantDistinct(kFacingRecord, 8, 5);
        Put8(kFacingRecord + 1, 1), Put16(kFacingRecord + 4, 0x0123);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 r0 = Call(LeaderFacingInput_routine, {leader, LeaderData(), offer}).r0;
        // Its own record left with the diagonal flag and the frame count at 0,
        // each at its width, its other bytes never stored; untouched when the
        // input does not open.
        watch.ExpectChangesWithin({{kFacingRecord, kFacingRecord + 8}},
                                  opens ? std::vector<fentest::ChangedBytes>{fentest::At8(kFacingRecord + 1, 0),
                                                                             fentest::At16(kFacingRecord + 4, 0)}
                                        : std::vector<fentest::ChangedBytes>{});
        // Every frame the input lets go by is a wait with its own tag 98.
        ExpectCallsTo(kWait, std::vector<fentest::ArgList>(CallsTo(kWait).size(), {98}));
        // The message rows held while the input is open, let go as it ends.
        ExpectCallsTo(SetSecondByteC8A_routine.address,
                      opens ? std::vector<fentest::ArgList>{{1}, {0}} : std::vector<fentest::ArgList>{});
        return r0;
    }
    u32 byte8 = 1;
};

TEST_F(FacingInputTest, KeysTurnTheEntity) {
    struct Case {
        std::vector<std::pair<u32, u32>> script;
        u32 want, facing, sound;
    };
    const Case cases[] = {
        {{{kUp, kUp}}, 1, 4, 0},
        {{{kUp | kRight, kUp | kRight}, {0, kA}}, 1, 2, 0}, // a diagonal is refused without R; A keeps the facing
        {{{kUp | kRight, kUp | kRight | kA}}, 1, 2, 0},     // also with A in the refused diagonal's pass
        {{{kR | kUp | kRight, 0}}, 1, 3, 0},                // with R held it is taken as held
        {{{kR | kUp, kUp}, {0, kB}}, 0, 6, 1},              // a straight key is refused with R; B cancels
        {{{kUp, 0}, {0, kA}}, 1, 2, 0},                     // out of R only new presses count
        {{{kR, 0}, {0, kB}}, 0, 6, 1},                      // R alone names no direction; B cancels
        // The other keys and pairs, each to its direction.
        {{{kDown, kDown}}, 1, 0, 0},
        {{{kLeft, kLeft}}, 1, 6, 0},
        {{{kR | kUp | kLeft, 0}}, 1, 5, 0},
        {{{kR | kDown | kRight, 0}}, 1, 1, 0},
        {{{kR | kDown | kLeft, 0}}, 1, 7, 0},
    };
    for (const Case& c : cases) {
        script = c.script;
        Face(LeaderData(), 2);
        Put8(leader + kEntFacingRequest, 6);
        Put8(LeaderData() + kDataDirection + 1, 0x6D); // the byte after the facing: a turn is a byte store
        EXPECT_EQ(Input(), c.want);
        // A wait a pass, two after the caption is taken down, one after a new facing.
        EXPECT_EQ(CallsTo(kWait).size(), c.script.size() + 2 + c.want);
        EXPECT_EQ(Peek8(LeaderData() + kDataDirection), c.facing);
        EXPECT_EQ(Peek8(LeaderData() + kDataDirection + 1), 0x6Du);
        EXPECT_EQ(Volume(kIdRequest), c.sound ? (std::vector<u32>{0x201, 256}) : std::vector<u32>{});
        EXPECT_EQ(Peek8(kFacingRecord + 1), 0u);
        EXPECT_EQ(Peek16(kFacingRecord + 4), 0u);
        if (c.want) {
            // Turned in the animation its statuses ask for (7, plain).
            const auto anim = CallsTo(kSetAnim);
            ASSERT_EQ(anim.size(), 1u);
            EXPECT_EQ((std::vector<u32>{anim[0].r0, anim[0].r1, anim[0].r2}),
                      (std::vector<u32>{leader, 7, c.facing}));
            EXPECT_EQ(Peek8(leader + kEntAnimRequest), 7u);
            EXPECT_EQ(Peek8(leader + kEntFacingRequest), c.facing);
        } else {
            EXPECT_TRUE(CallsTo(kSetAnim).empty());
        }
        // The touch gestures are reset and the caption taken down when the input ends.
        EXPECT_EQ(Peek16(kGestures), 6u);
        Put16(kGestures, 0xEEEE);
        ExpectCaptionTakenDown();
    }
    byte8 = 0;
    EXPECT_EQ(Input(0, false), 0u);
    EXPECT_TRUE(CallsTo(kReset).empty()) << "input off: nothing opens";
    EXPECT_EQ(Ms8(kMsByte78B), 1u);
    byte8 = 1;
    script = {{0, kA}};
    Input();
    EXPECT_EQ(Ms8(kMsByte78B), 0u) << "the run flags are reset when the input opens";
    EXPECT_EQ(Ms16(kMsHalf1D8), 0xFFFFu);
}

TEST_F(FacingInputTest, PointAndOffer) {
    // A point on the entity's own tile (10, 10) cancels; elsewhere its
    // direction is taken.
    Put16(kPointFlags, 0x42);
    TouchTile(10, 10);
    EXPECT_EQ(Input(), 0u);
    EXPECT_EQ(Peek8(LeaderData() + kDataDirection), 6u) << "the saved facing request";
    TouchTile(9, 9);
    EXPECT_EQ(Input(), 1u);
    EXPECT_EQ(Peek8(LeaderData() + kDataDirection), 5u);
    // Off the diagonal the own tile is x with x and y with y.
    Place(leader, 10, 12);
    TouchTile(12, 10);
    EXPECT_EQ(Input(), 1u);
    EXPECT_EQ(Peek8(LeaderData() + kDataDirection), 3u);
    TouchTile(10, 12);
    EXPECT_EQ(Input(), 0u);
    // Its column alone, or its row alone, is not its tile.
    TouchTile(10, 10);
    EXPECT_EQ(Input(), 1u);
    EXPECT_EQ(Peek8(LeaderData() + kDataDirection), 4u);
    TouchTile(12, 12);
    EXPECT_EQ(Input(), 1u);
    EXPECT_EQ(Peek8(LeaderData() + kDataDirection), 2u);
    Place(leader, 10, 10);
    Put16(kPointFlags, 0x40);

    // The offer record: the target code of its definition; a code the input
    // does not take -> 1 at once.
    const u32 offer = kScratch + 0x80;
    Fill(offer, 8, 0);
    struct Case {
        u32 code, id;
        bool offered;
    };
    for (const Case& c : {Case{0x23, 0, false}, Case{0x50, 0, true}, Case{0x24, 0, true}, Case{0x24, 128, false},
                          Case{0xA4, 5, true}, Case{0x94, 6, true}}) {
        Definition(c.id, c.code);
        Put16(offer + 4, c.id);
        script = {{0, kA}};
        Face(LeaderData(), 2);
        EXPECT_EQ(Input(offer, c.offered), 1u);
        EXPECT_EQ(CallsTo(kReset).size(), c.offered ? 1u : 0u) << std::hex << c.code << " " << c.id;
    }
}

TEST_F(FacingInputTest, EntriesWithAndWithoutAnInstance) {
    // Nothing for no entity.
    Put8(kGlobalBytes + 8, 1);
    ForgetCalls();
    EXPECT_EQ(CallChanging(EntityActionNoInst_routine, {0}, {}), 0u);
    EXPECT_EQ(CallChanging(EntityActionWithInst_routine, {0, 0}, {}), 0u);
    EXPECT_TRUE(CallsTo(kReset).empty()) << "no input opened";
    // The facing input with the data block and no instance: A confirms.
    CaptionWindow();
    // Up turns the entity's own data block, and no offer is asked of it.
    script = {{kUp, kUp}};
    SetMs8(kMsByte78B, 1);
    Face(LeaderData(), 2);
    EXPECT_EQ(Call(EntityActionNoInst_routine, {leader}).r0, 1u);
    EXPECT_EQ(Ms8(kMsByte78B), 0u) << "the input opened";
    EXPECT_EQ(Peek8(LeaderData() + kDataDirection), 4u);
    EXPECT_TRUE(CallsTo(kOffer).empty());
    // With a copy of an instance: the offer codes read the copy, whose
    // changes do not reach the original.
    std::vector<std::vector<u8>> seen;
    Ov29Through(kOffer, &DefInstTargetCode, [&](u32* r) {
        EXPECT_EQ(r[0], leader) << "the entity, not its data block";
        EXPECT_EQ(r[2], 0u) << "code 0";
        seen.push_back(Bytes(r[1], 8));
        Put8(r[1], 0xEE);
    });
    const u32 inst = kScratch + 0x40;
    PlantBytes(inst, {1, 2, 3, 4, 5, 0, 7, 8});
    Definition(5, 0x23); // not offered: 1 at once
    EXPECT_EQ(Call(EntityActionWithInst_routine, {leader, inst}).r0, 1u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::vector<u8>{1, 2, 3, 4, 5, 0, 7, 8}));
    EXPECT_EQ(seen[1][0], 0xEEu) << "both codes read the same copy";
    EXPECT_EQ(Peek8(inst), 1u);
    // Without one: a fresh instance of definition 352 (flags: used, group
    // B; no second flags; its count; byte 1 is not part of the record).
    Definition(352, 0x23, 9);
    seen.clear();
    EXPECT_EQ(Call(EntityActionWithInst_routine, {leader, 0}).r0, 1u);
    ASSERT_EQ(seen.size(), 2u);
    seen[0][1] = 0;
    EXPECT_EQ(seen[0], (std::vector<u8>{0x05, 0, 0, 0, 0x60, 0x01, 9, 0}));
}

} // namespace
} // namespace cmd_screens_test
