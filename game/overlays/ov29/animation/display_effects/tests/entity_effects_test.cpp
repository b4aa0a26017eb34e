// Effect animations: every per-case routine makes the standard call with
// its id, wait flag and anchor record; the wait for running effects with
// its limits and the level ramp; the tile centre; the veneers and the sound
// and number routines around them. Overlay 10's effect records and the
// effect player are doubled by their contracts; overlay 10's anchor lookup
// reads a planted definition table; the frame waits and steps, the sound test
// and entry, the shown check's veneer, the number slot, the shown levels, the
// level restore and the record reset are the real routines, the frame steps'
// co-task yield doubled.
#include <vector>

#include "game/declarations/ov10.h"
#include "game/tests/fixture/grid_entities.h"

namespace entity_effects_test {
namespace {
using namespace entity_fixture;
using fentest::At16, fentest::At32, fentest::At8, fentest::ChangedBytes, fentest::MemoryWatch;

constexpr u32 kPlay = PlayEntityEffect_routine.address, kAnchor = Ov10RecordByte25_routine.address,
              kRunning = Ov10EffectsRunning_routine.address, kSettle = Ov10EffectsSettle_routine.address,
              kLevelAt = ModeTable16At_routine.address, kLevelSet = ShownValueSet_routine.address,
              kPlain = ModeFrameStepPlain_routine.address, kSound = PlaySoundId_routine.address,
              kShownCheck = EntityShownCheck_routine.address, kAtPos = PlayEffectAtPos_routine.address,
              kLevelByteSet = ModeRecordByte4SetClamped_routine.address;
constexpr u32 kHandle = 0x0777, kFlags = 0x02200000, kFlagByte = 0x02200010, kLevelRecord = 0x02200020,
              kSlot = 0x02200040, kTarget = 0x02012000;
constexpr u32 kDefTable = 0x02160000, kShownTest = 0x02012100, kSoundTarget = 0x02012200, kShownVar = 0x02200080,
              kShown = 0x022000C0;

// What the effect player was handed.
struct Play {
    u32 entity, id, wait, anchor, stack[4];
    bool operator==(const Play&) const = default;
};

class EntityEffectsTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        // Overlay 10's definition table: each id's signed anchor byte +25
        // negative, so that the anchor shows the byte taken from the word.
        PlantOverlaySignature(10);
        Plant32(0x022BFEB0, kDefTable);
        for (u32 id = 0; id < 0x800; id++) Put8(kDefTable + 28 * id + 25, 0x80 | (id & 0x7F));
        OverlayThrough(10, kAnchor, &Ov10RecordByte25, [this](u32* r) { anchorIds.push_back(r[0]); });
        Ov29Fake(kPlay, [this](u32* r) {
            plays.push_back(
                {r[0], r[1], r[2], r[3], {fen::StackArg(0), fen::StackArg(1), fen::StackArg(2), fen::StackArg(3)}});
            return kHandle;
        });
        Plant32(0x022EA004, kFlags);
        Fill(kFlags, 8, 0);
        for (u32 pool : {0x022EA368u, 0x022EA36Cu}) Plant32(pool, kFlags);
        Ov29Through(kPlain, &ModeFrameStepPlain);
        Ov29Fake(CoTaskYield_routine.address, [this](u32*) {
            frames++;
            if (onFrame) onFrame();
        });
        Ov29Through(kShownCheck, &EntityShownCheck);
        Plant32(0x022E2738, kShownTest);
        Returns(kShownTest, 1);
        PlantZero(kModeStateBlock + kMsDisplay1A23E, 1); // not only the followed entity is shown
        Ov29Through(kSound, &PlaySoundId);
        Plant32(0x02017C74 + 8, kSoundTarget);
        Spy(kSoundTarget);
    }
    std::vector<u32> anchorIds;
    std::vector<Play> plays;
    u32 frames = 0;
    std::function<void()> onFrame;

    static Play Standard(u32 entity, u32 id, u32 wait, u32 anchorId) {
        return {entity, id, wait, 0x80 | (anchorId & 0x7F), {2, 0, 0xFFFFFFFF, 0}};
    }
};

TEST_F(EntityEffectsTest, EachCaseMakesTheStandardCall) {
    const struct {
        const fen::Routine& routine;
        u32 pool, id, wait, anchorPool;
    } cases[] = {
        {PlayEffect324_routine, 0, 324, 1, 0},
        {PlayEffectLitA_routine, 0x022E3E70, 0x301, 1, 0},
        {PlayEffectLitB_routine, 0x022E3F1C, 0x302, 1, 0},
        {PlayEffectLitC_routine, 0x022E3F70, 0x303, 1, 0},
        {PlayEffect7_routine, 0, 7, 1, 0},
        {PlayEffect4NoWait_routine, 0, 4, 0, 0},
        {PlayEffect428NoWait_routine, 0, 428, 0, 0},
        {PlayEffect4_routine, 0, 4, 1, 0},
        {PlayEffect424_routine, 0, 424, 1, 0},
        {PlayEffectLitE_routine, 0x022E423C, 0x305, 1, 0},
        {PlayEffectLitF_routine, 0x022E428C, 0x306, 1, 0},
        {PlayEffect76_routine, 0, 76, 1, 0},
        {PlayEffectLitG_routine, 0x022E4384, 0x307, 1, 0},
        {PlayEffect314_routine, 0, 314, 1, 0x022E43D4},
        {PlayEffect314B_routine, 0, 314, 1, 0x022E4424},
        {PlayEffectLitH_routine, 0x022E447C, 0x308, 1, 0},
        {PlayEffect7B_routine, 0, 7, 1, 0},
        {PlayEffectLitI_routine, 0x022E4518, 0x309, 1, 0},
        {PlayEffect394_routine, 0, 394, 1, 0x022E4568},
        {PlayEffect5_routine, 0, 5, 1, 0},
        {PlayEffect33_routine, 0, 33, 1, 0},
    };
    const u32 e = PutActor(5);
    for (const auto& c : cases) {
        if (c.pool) Plant32(c.pool, c.id);
        const u32 anchorId = c.anchorPool ? 0x3A0 + (c.anchorPool & 0xF) : c.id;
        if (c.anchorPool) Plant32(c.anchorPool, anchorId);
        anchorIds.clear();
        plays.clear();
        // The standard call is its whole effect: nothing stored.
        EXPECT_EQ(CallChanging(c.routine, {e}, {}), kHandle) << std::hex << c.routine.address;
        EXPECT_EQ(anchorIds, std::vector<u32>{anchorId}) << std::hex << c.routine.address;
        EXPECT_EQ(plays, std::vector<Play>{Standard(e, c.id, c.wait, anchorId)}) << std::hex << c.routine.address;
    }
}

TEST_F(EntityEffectsTest, GenericFormsTakeTheIdAndWaitGiven) {
    const u32 e = PutActor(1);
    CallChanging(PlayEntityEffectById_routine, {e, 0x2C, 0}, {});
    CallChanging(PlayEntityEffectById_routine, {e, 0x2D, 5}, {});
    CallChanging(PlayEntityEffectWait_routine, {e, 0x2E, 0}, {});
    EXPECT_EQ(plays, (std::vector<Play>{Standard(e, 0x2C, 0, 0x2C), Standard(e, 0x2D, 5, 0x2D),
                                        Standard(e, 0x2E, 1, 0x2E)}));
}

TEST_F(EntityEffectsTest, PairPlaysOnTheSecondEntityFirst) {
    const u32 a = PutActor(0), b = PutActor(6);
    CallChanging(PlayEffectPair47And48_routine, {a, b}, {});
    EXPECT_EQ(plays, (std::vector<Play>{Standard(b, 47, 1, 47), Standard(a, 48, 1, 48)}));
}

TEST_F(EntityEffectsTest, SoundAfterEffect37AndSoundOnFlag) {
    const u32 e = PutActor(7);
    Plant32(0x022E3ECC, 0x20C);
    Plant32(0x022E41C8, 0x20D);
    Ov29Through(PlaySoundIfSet_routine.address, &PlaySoundIfSet); // its entity and id compared
    CallChanging(PlayEffect37Sound_routine, {e}, {});
    EXPECT_EQ(plays, std::vector<Play>{Standard(e, 37, 1, 37)});
    ExpectCallsTo(PlaySoundIfSet_routine.address, {{e, 0x20C}}); // (entity, sound id)
    EXPECT_EQ(fentest::callLog.calls.back().address, kSoundTarget);
    EXPECT_EQ(fentest::callLog.calls.back().r0, 0x20Cu);
    EXPECT_EQ(fentest::callLog.calls.back().r1, 256u);

    ForgetCalls();
    CallChanging(SoundIfFlag_routine, {e, 0}, {});
    ExpectCallList({}); // flag 0: the sound path is not entered at all
    // The flag is the whole word: a flag only in its second byte, and one of
    // its low bit, both play.
    for (u32 flag : {0x100u, 1u}) {
        ForgetCalls();
        CallChanging(SoundIfFlag_routine, {e, flag}, {});
        ExpectCallsTo(kSound, {{0x20D}});            // (sound id)
        ExpectCallsTo(kSoundTarget, {{0x20D, 256}}); // (sound id, volume)
    }
    Put8(e + kEntActive, 0); // not shown: no sound
    ForgetCalls();
    CallChanging(SoundIfFlag_routine, {e, 1}, {});
    ExpectCallsTo(kSound, {});
    ExpectCallsTo(kSoundTarget, {});
}

TEST_F(EntityEffectsTest, VeneersKeepTheEntityAndSetTheirArguments) {
    Fake(kTarget, [](u32* r) { return r[0] ^ 0xF0; });
    const struct {
        const fen::Routine& routine;
        u32 pool, r1, r2;
    } cases[] = {
        {TailCall784_routine, 0x022E41D8, 784, 0x22},
        {TailCall10And8_routine, 0x022E41EC, 10, 8},
        {TailCallLit_routine, 0x022E45C4, 0x4321, 0x22},
        {TailCall780_routine, 0x022E46CC, 780, 0x22},
    };
    Plant32(0x022E45C8, 0x4321);
    for (const auto& c : cases) {
        Plant32(c.pool, kTarget);
        ForgetCalls();
        EXPECT_EQ(CallChanging(c.routine, {0x0F, 0x11, 0x22}, {}), 0xFFu);
        const auto call = fentest::callLog.calls.at(0);
        EXPECT_EQ(call.r0, 0x0Fu);
        EXPECT_EQ(call.r1, c.r1);
        EXPECT_EQ(call.r2, c.r2);
    }
}

TEST_F(EntityEffectsTest, StatusNumberOnlyOverAShownEntity) {
    Plant32(0x022EA800, kSlot);
    Plant32(0x022EA808, 0);
    PlantDistinct(kSlot, 64, 0x61);
    const u32 e = PutActor(3);
    Put8(ActorData(3) + 0x11E, 0xC3);
    Put8(e + kEntActive, 0);
    CallChanging(ShowStatusNumber_routine, {e}, {});
    Put8(e + kEntActive, 1);
    // The number slot filled for the entity: style 11, the number, flag 1
    // and the entity; its place and timers are the slot routine's own.
    MemoryWatch watch = WatchMemory();
    Call(ShowStatusNumber_routine, {e});
    watch.ExpectChanges(std::vector<ChangedBytes>{At16(kSlot + 30, 11), At32(kSlot + 32, 0xC3), At8(kSlot + 36, 1),
                                                  At32(kSlot + 40, e)} +
                        watch.AsLeftWithin({{kSlot + 28, kSlot + 30}, {kSlot + 44, kSlot + 56}}));
}

TEST_F(EntityEffectsTest, TileEffectPlaysAtTheTileCentre) {
    std::vector<s32> points;
    Ov29Fake(kAtPos, [this, &points](u32* r) {
        points.push_back(static_cast<s32>(Peek32(r[0])));
        points.push_back(static_cast<s32>(Peek32(r[0] + 4)));
        return 0x55u;
    });
    // Whole signed halves: each of column and row past a byte, and below
    // zero past one.
    const struct {
        u32 x, y;
        s32 px, py;
    } cases[] = {{0x103, 0xFEFF, 0x103 * 6144 + 3072, -257 * 6144 + 4096},
                 {0xFEFF, 0x103, -257 * 6144 + 3072, 0x103 * 6144 + 4096}};
    for (const auto& c : cases) {
        points.clear();
        Put16(kScratch, c.x);
        Put16(kScratch + 2, c.y);
        EXPECT_EQ(CallChanging(PlayEffectAtTile_routine, {kScratch, 0x33, 1}, {}), 0x55u);
        EXPECT_EQ(points, (std::vector<s32>{c.px, c.py}));
        const auto call = fentest::callLog.calls.back();
        EXPECT_EQ(call.r0, call.sp) << "the pixel pair at the routine's SP";
        EXPECT_EQ(call.r1, 0x33u);
        EXPECT_EQ(call.r2, 1u);
    }
}

class WaitEffectsTest : public EntityEffectsTest {
protected:
    void SetUp() override {
        EntityEffectsTest::SetUp();
        Plant32(0x022E3A3C, kFlagByte);
        Put8(kFlagByte, 0);
        Plant32(0x022ED0D0, kLevelRecord);
        Put8(kLevelRecord + 4, 128);
        Fake(kRunning, [this](u32* r) { return runningUntil > frames && r[1] == runningKind ? 1u : 0u; });
        Spy(kSettle);
        // The shown levels' block: level 1 at +4 (level 0 marked).
        for (u32 pool : {0x022DE5ECu, 0x022DE604u}) Plant32(pool, kShownVar);
        Plant32(kShownVar, kShown);
        Fill(kShown, 16, 0);
        Put16(kShown + 2, 0xDEAD);
        SetLevel(256);
        Ov29Through(kLevelAt, &ModeTable16At);
        Ov29Through(kLevelSet, &ShownValueSet, [this](u32* r) { levels.push_back(static_cast<s32>(r[0])); });
        Plant32(0x022ED0F0, kLevelRecord);
        Ov29Through(kLevelByteSet, &ModeRecordByte4SetClamped);
        SetMs32(kMsWord1A238, 0x0C0C0C0C); // every byte non-zero: a narrower clear shows
        for (u32 i = 0; i < 3; i++) {
            SetMs32(kMsRecords618 + 16 * i, 0x05050505);
            SetMs32(kMsRecords618 + 16 * i + 4, 0x06060606);
            SetMs32(kMsRecords618 + 16 * i + 8, 0x07070707);
            SetMs32(kMsRecords618 + 16 * i + 12, 0x08080808);
        }
    }
    void SetLevel(u32 v) { Put16(kShown + 4, v); }
    u32 runningUntil = 0, runningKind = 0;
    std::vector<s32> levels;
};

TEST_F(WaitEffectsTest, NothingRunningNothingWaited) {
    // The word cleared, each of the three records' words 0, 1 and 3 reset.
    std::vector<ChangedBytes> rows{At32(Ms(kMsWord1A238), 0)};
    for (u32 i = 0; i < 3; i++) {
        rows.push_back(At32(Ms(kMsRecords618 + 16 * i), 0xFFFFFFFF));
        rows.push_back(At32(Ms(kMsRecords618 + 16 * i + 4), 0));
        rows.push_back(At32(Ms(kMsRecords618 + 16 * i + 12), 0));
    }
    CallChanging(WaitEffectsDone_routine, {0}, rows);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(fentest::callLog.Count(kSettle), 0u);
    ExpectCallsTo(kRunning, {{0, 0}, {0, 1}}); // (group, kind)
    ExpectCallsTo(kLevelAt, {{1}});            // the level is at 256: no ramp
    EXPECT_TRUE(levels.empty());
}

TEST_F(WaitEffectsTest, WaitsWhileRunningThenTwoFramesMore) {
    const struct {
        u32 group, kind, until, frames;
        bool settle;
    } cases[] = {
        {0, 0, 3, 5, false},      {0, 1, 3, 5, false},
        {1, 0, 3, 5, true},       {0, 0, 999, 1001, false}, // done on the last pass the wait allows
        {0, 0, 1000, 1002, true},                           // still running after the 1000th frame: abandoned
        {0, 0, 5000, 1002, true},                           // abandoned after 1000 frames
    };
    for (const auto& c : cases) {
        frames = 0;
        runningUntil = c.until;
        runningKind = c.kind;
        ForgetCalls();
        Call(WaitEffectsDone_routine, {c.group});
        EXPECT_EQ(frames, c.frames) << c.group << " " << c.kind << " " << c.until;
        EXPECT_EQ(fentest::callLog.Count(kSettle), c.settle ? 1u : 0u);
        for (const auto& t : fentest::callLog.To(kRunning)) EXPECT_EQ(t.r0, c.group);
        for (const auto& s : fentest::callLog.To(kPlain)) EXPECT_EQ(s.r0, 74u);
    }
}

TEST_F(WaitEffectsTest, LevelRampsBackToFullFourAFrame) {
    SetLevel(240);
    Call(WaitEffectsDone_routine, {0});
    EXPECT_EQ(levels, (std::vector<s32>{244, 248, 252, 256, 256}));
    EXPECT_EQ(frames, 5u);
    ExpectCallsTo(kPlain, std::vector<fentest::ArgList>(5, {74})); // each ramp frame under the effects' tag
    for (const auto& s : fentest::callLog.To(kLevelSet)) EXPECT_EQ(s.r1, 1u);

    EXPECT_EQ(Peek16(kShown + 4), 256u);
    EXPECT_EQ(Peek16(kShown + 2), 0xDEADu) << "level 0 untouched";
    SetLevel(255);
    levels.clear();
    frames = 0;
    Call(WaitEffectsDone_routine, {0});
    EXPECT_EQ(levels, (std::vector<s32>{259, 256})) << "one step past 256, then held there";
    EXPECT_EQ(frames, 2u);

    // The level is a signed halfword: one below zero ramps up from there.
    SetLevel(0xFFF8);
    levels.clear();
    frames = 0;
    Call(WaitEffectsDone_routine, {0});
    std::vector<s32> ramp;
    for (s32 v = -4; v <= 256; v += 4) ramp.push_back(v);
    ramp.push_back(256);
    EXPECT_EQ(levels, ramp);
    EXPECT_EQ(frames, 67u);

    // From the lowest level the ramp gives up after 1000 frames and keeps
    // where it got to.
    SetLevel(0x8000);
    levels.clear();
    frames = 0;
    Call(WaitEffectsDone_routine, {0});
    ASSERT_EQ(levels.size(), 1001u);
    EXPECT_EQ(levels.front(), -32764);
    EXPECT_EQ(levels[999], -32768 + 4000);
    EXPECT_EQ(levels.back(), -32768 + 4000);
    EXPECT_EQ(frames, 1000u);
    EXPECT_EQ(static_cast<s16>(Peek16(kShown + 4)), -32768 + 4000);
}

TEST_F(WaitEffectsTest, RaisedEffectLevelIsEasedBackAndItsFlagCleared) {
    Put8(kFlagByte, 1);
    Put8(kLevelRecord + 4, 160);
    Call(WaitEffectsDone_routine, {0});
    EXPECT_EQ(Peek8(kFlagByte), 0u);
    EXPECT_EQ(Peek8(kLevelRecord + 4), 128u);
    ExpectCallsTo(kLevelByteSet, {{144}, {128}}); // (level): 16 a frame down to 128
    ExpectCallsTo(kPlain, {{104}, {104}});        // the restore's own frame tag
    EXPECT_EQ(frames, 2u);
}

} // namespace
} // namespace entity_effects_test
