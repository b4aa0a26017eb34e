// The grid overview's key handling and restore, the object box and the two
// entries of the facing input, and the facing input itself, with the display
// services doubled and the pad scripted frame by frame. The frame waits run
// for real (their co-task yield is the frame that plays the script), and so
// do the global bytes, the sounds up to their request routines, the hold
// counters, the leader's run flags and the direction markers.
#include <functional>
#include <vector>

#include "game/main/objects/layout.h"
#include "game/overlays/ov29/tests/leader_command_fixture.h"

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
              kPick = PickEntityAnimation_routine.address, kSetAnim = SetEntityAnimDirect_routine.address,
              kClose = CaptionWindowClose_routine.address;
constexpr u32 kDisplayByte = 0x02247000, kPad = 0x02247010, kFacingRecord = 0x02247020, kPointFlags = 0x02247030;
constexpr u32 kGlobalBytes = 0x02247040, kFrameFlags = 0x02247060, kHold = 0x02247080, kMarkerInput = 0x022470A0;
constexpr u32 kSoundIds = 0x022470C0, kHeld = 0x022470E0;
// The sound request routines behind the two sound entries' target words.
constexpr u32 kVolumeRequest = 0x02247800, kIdRequest = 0x02247900;
constexpr u32 kEntryFrames = 8; // the overview's two waits of four frames before its loop
constexpr u32 kA = 0x1, kB = 0x2, kSelect = 0x4, kRight = 0x10, kUp = 0x40, kR = 0x100, kX = 0x400;

class CmdScreensTest : public LeaderCommandFixture {
protected:
    void SetUp() override {
        LeaderCommandFixture::SetUp();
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
        Spy(kByte1Get, [](u32*) { GlobalByte1Get(); });
        Spy(kByte2Set, [](u32*) { GlobalByte2Set(); });
        // The sound entries' request routines: (id, volume).
        Plant32(0x02017C8C, kVolumeRequest);
        for (u32 i = 0; i < 8; i++) Put16(kSoundIds + 2 * i, 0x200 + i);
        Plant32(0x02017CE4, kSoundIds), Plant32(0x02017CE8, kIdRequest);
        Spy(kVolumeRequest), Spy(kIdRequest);
        // The hold counters' value and record.
        Plant32(0x022E0B58, 0x1E), Plant32(0x022E0B5C, kHold), Fill(kHold, 16, 0);
        for (u32 a : {kRedraw, kTouchClear, kMode, kArrange, kDrawMode, kApply, Veneer2e0dd8_routine.address,
                      Veneer2e0df0_routine.address, ResetMessageRows_routine.address,
                      OverviewByte1Set_routine.address, TouchReset_routine.address})
            Ov29Double(a);
        Ov29Returns(kEntry, 0x1234);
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
        ForgetCalls();
        Call(GridOverviewLoop_routine, {flag});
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
        const auto apply = CallsTo(kApply);
        ASSERT_EQ(apply.size(), 2u);
        EXPECT_EQ(apply[0].r0, 0u);
        EXPECT_EQ(apply[1].r0, 0x1234u) << "the saved colour set back";
        EXPECT_EQ(CallsTo(kArrange).size(), 1u);
        EXPECT_EQ(CallsTo(kDrawMode).size(), 1u);
        EXPECT_TRUE(CallsTo(kMode).empty());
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
    EXPECT_TRUE(CallsTo(kByte1Get).empty()) << "the flag skips the byte test";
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
    Spy(kObjPoint, [](u32*) { ObjRecFn1cf90(); });
    point(0, 0);
    const u32 box = kScratch;
    Call(ObjectPointBox_routine, {leader, box});
    EXPECT_EQ(Bytes(box, 16), (std::vector<u8>{38, 0, 0, 0, 62, 0, 0, 0, 88, 0, 0, 0, 112, 0, 0, 0}));
    ASSERT_EQ(CallsTo(kObjPoint).size(), 1u);
    EXPECT_EQ(CallsTo(kObjPoint)[0].r2, 3u) << "reference point 3";
    point(-120, 5);
    Call(ObjectPointBox_routine, {leader, box});
    EXPECT_EQ(S32(box + 0), 43);
    EXPECT_EQ(S32(box + 8), -32);
    EXPECT_EQ(S32(box + 12), -8);

    // The entries: nothing for no entity; the facing input with the data block and an instance.
    std::vector<u8> seen;
    Ov29Fake(kFacing, [&](u32* r) {
        EXPECT_EQ(r[0], leader);
        EXPECT_EQ(r[1], LeaderData());
        seen = r[2] ? Bytes(r[2], 8) : std::vector<u8>{};
        if (r[2]) Put8(r[2], 0xEE); // the routine's changes stay in the copy
        return 5u;
    });
    EXPECT_EQ(Call(EntityActionNoInst_routine, {0}).r0, 0u);
    EXPECT_EQ(Call(EntityActionWithInst_routine, {0, 0}).r0, 0u);
    EXPECT_TRUE(CallsTo(kFacing).empty());
    EXPECT_EQ(Call(EntityActionNoInst_routine, {leader}).r0, 5u);
    EXPECT_TRUE(seen.empty());
    const u32 inst = kScratch + 0x40;
    PlantBytes(inst, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(Call(EntityActionWithInst_routine, {leader, inst}).r0, 5u);
    EXPECT_EQ(seen, (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Peek8(inst), 1u);
    Fake(kDefInit, [this](u32* r) {
        EXPECT_EQ(r[1], 352u);
        for (u32 i = 0; i < 8; i++) Put8(r[0] + i, 0x30 + i);
    });
    EXPECT_EQ(Call(EntityActionWithInst_routine, {leader, 0}).r0, 5u);
    EXPECT_EQ(seen, (std::vector<u8>{0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37}));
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
        // The run flags and the direction markers run for real: R not held,
        // no marker mode.
        Plant32(0x022F3088, kHeld), Put16(kHeld, 0);
        Plant32(0x022F2FC0, kMarkerInput), Fill(kMarkerInput, 8, 0);
        Ov29Through(kReset, &ResetLeaderFlags);
        Ov29Through(kMarkers, &LeaderDirectionMarkers);
        for (u32 a : {SetSecondByteC8A_routine.address, CaptionWindowOpen_routine.address}) Ov29Double(a);
        Ov29Fake(kClose, [](u32*) { return 1u; });
        Ov29Fake(kPick, [](u32* r) { return 0x40 + r[1]; });
        Ov29Double(kSetAnim);
        Put8(leader + kEntFacingRequest, 6);
        Face(LeaderData(), 2);
    }
    u32 Input(u32 offer = 0) {
        frame = 0, entryFrames = 0, skipFrames = 0;
        Put8(kGlobalBytes + 8, byte8);
        SetMs8(kMsByte78B, 1), SetMs16(kMsHalf1D8, 5);
        ForgetCalls();
        return Call(LeaderFacingInput_routine, {leader, LeaderData(), offer}).r0;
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
        {{{kR | kUp | kRight, 0}}, 1, 3, 0},                // with R held it is taken as held
        {{{kR | kUp, kUp}, {0, kB}}, 0, 6, 1},              // a straight key is refused with R; B cancels
        {{{kUp, 0}, {0, kA}}, 1, 2, 0},                     // out of R only new presses count
    };
    for (const Case& c : cases) {
        script = c.script;
        Face(LeaderData(), 2);
        EXPECT_EQ(Input(), c.want);
        EXPECT_EQ(Peek8(LeaderData() + kDataDirection), c.facing);
        EXPECT_EQ(Volume(kIdRequest), c.sound ? (std::vector<u32>{0x201, 256}) : std::vector<u32>{});
        EXPECT_EQ(Peek8(kFacingRecord + 1), 0u);
        EXPECT_EQ(Peek16(kFacingRecord + 4), 0u);
        if (c.want) {
            const auto anim = CallsTo(kSetAnim);
            ASSERT_EQ(anim.size(), 1u);
            EXPECT_EQ(anim[0].r1, 0x40 + c.facing);
            EXPECT_EQ(anim[0].r2, c.facing);
        }
    }
    byte8 = 0;
    EXPECT_EQ(Input(), 0u);
    EXPECT_TRUE(CallsTo(kReset).empty()) << "input off: nothing opens";
    EXPECT_EQ(Ms8(kMsByte78B), 1u);
    byte8 = 1;
    script = {{0, kA}};
    Input();
    EXPECT_EQ(Ms8(kMsByte78B), 0u) << "the run flags are reset when the input opens";
    EXPECT_EQ(Ms16(kMsHalf1D8), 0xFFFFu);
}

TEST_F(FacingInputTest, PointAndOffer) {
    // A point on the entity's own tile cancels; elsewhere its direction is taken.
    u32 pointDir = 5;
    s32 px = 10, py = 10;
    Ov29Fake(kPoint, [&](u32* r) {
        EXPECT_EQ(r[0], leader);
        EXPECT_EQ(r[2], 100u);
        EXPECT_EQ(r[3], 0u);
        Put16(r[1], static_cast<u32>(px)), Put16(r[1] + 2, static_cast<u32>(py));
        return pointDir;
    });
    Put16(kPointFlags, 0x42);
    EXPECT_EQ(Input(), 0u);
    EXPECT_EQ(Peek8(LeaderData() + kDataDirection), 6u) << "the saved facing request";
    px = 9, py = 9;
    EXPECT_EQ(Input(), 1u);
    EXPECT_EQ(Peek8(LeaderData() + kDataDirection), 5u);
    Put16(kPointFlags, 0x40);

    // The offer record: not offered -> 1 at once.
    const u32 offer = kScratch + 0x80;
    Put16(offer + 4, 0);
    struct Case {
        u32 first, second, id;
        bool offered;
    };
    for (const Case& c : {Case{0x20, 0x03, 0, false}, Case{0x50, 0x00, 0, true}, Case{0x20, 0x04, 0, true},
                          Case{0x20, 0x04, 128, false}, Case{0xA0, 0x94, 5, true}}) {
        std::vector<u32> results = {c.first, c.second};
        u32 n = 0;
        Ov29Fake(kOffer, [&](u32* r) {
            EXPECT_EQ(r[0], leader);
            EXPECT_EQ(r[1], offer);
            EXPECT_EQ(r[2], 0u);
            return results[n++ % 2];
        });
        Put16(offer + 4, c.id);
        script = {{0, kA}};
        Face(LeaderData(), 2);
        EXPECT_EQ(Input(offer), 1u);
        EXPECT_EQ(CallsTo(kReset).size(), c.offered ? 1u : 0u) << std::hex << c.first << " " << c.second;
    }
}

} // namespace
} // namespace cmd_screens_test
