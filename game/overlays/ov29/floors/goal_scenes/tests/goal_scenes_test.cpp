// The goal scenes' shared steps: the leader gate, the partner check left to
// run after a scene (over a third-list partner), and the floor's tune taken
// up again.
#include "game/declarations/hooks.h"
#include "game/main/state/layout.h"
#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/effect_use.h"
#include "game/overlays/ov29/tests/messages_fixture.h"
#include "game/overlays/ov29/tests/planted_names.h"

namespace goal_scenes_test {
namespace {
using namespace ov29msgtest;
using Args = std::vector<std::vector<u32>>;

constexpr u32 kLeader = 0x021C8000, kPartner = 0x021C8100;

class Ov29GoalScenesTest : public Ov29MessagesTest,
                           public ov29conditions::WithConditions<Ov29GoalScenesTest>,
                           public ov29planted::WithPlantedNames<Ov29GoalScenesTest>,
                           public ov29steps::WithStepTests<Ov29GoalScenesTest>,
                           public ov29waits::WithEffectWaits<Ov29GoalScenesTest>,
                           public ov29effectuse::WithEffectUse<Ov29GoalScenesTest> {
protected:
    // The slot uses and the effect resolution for real (effect_use.h, the
    // dispatch by its contract): definition 187 one pass on its user, the
    // conditions from `held`, planted names, the log's lines at a sink, no
    // entity in sight, a leader so that the mode goes on.
    void UseSlotUses() {
        UseConditionTest();
        UseIdleEffects();
        UseSlotEffects(kPartner);
        Ov29Through(ResolveSlotEffect_routine.address, &ResolveSlotEffect);
        constexpr u32 kDefDesc = 0x021CC000, kDefRecords = 0x021CC100, kShownTest = 0x021CE000;
        for (u32 pool : {0x02013AC0u, 0x020139E8u, 0x02013860u, 0x02013B2Cu, 0x02013B6Cu}) Plant32(pool, kDefDesc);
        Fill(kDefDesc, 16, 0);
        Plant32(kDefDesc + 8, kDefRecords);
        Fill(kDefRecords, 26 * 200, 0);
        Put8(kDefRecords + 26 * 187 + 13, 1);
        Put16(kDefRecords + 26 * 187 + 4, 0x72);
        constexpr u32 kKindCell = 0x021D0000, kKinds = 0x021D0010;
        Plant32(kKindCell, kKinds);
        Fill(kKinds, 68 * 600, 0);
        UseFormatter();
        UsePlantedNames(kKindCell);
        constexpr u32 kTagWords = 0x021DA000, kSeparator = 0x021DA100, kLineSink = 0x021DA200;
        ov29msg::PlantLogTags(*nds, kTagWords, kSeparator);
        Plant32(0x0234BB4C, kLineSink);
        Fake(kLineSink, [](u32*) {});
        Plant32(0x022E2738, kShownTest);
        Fake(kShownTest, [](u32*) { return 0u; });
        Fill(kLeader, kGridEntityBytes, 0);
        Plant32(kLeader + kEntKind, kKindActor);
        CacheLeader(kLeader);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsRestoredNoTurns, 0);
        SetMs8(kMsFloorFlag00F, 0); // no points pending after the use
    }
};

TEST_F(Ov29GoalScenesTest, TheGateClosesWithoutALeaderOrOnceTheModeEnds) {
    struct Case {
        u32 leader, word20, closed;
        bool asked;
    } cases[] = {{0, 0, 1, false}, {kLeader, 0, 0, true}, {kLeader, 3, 1, true}, {kLeader, 0x80000000, 1, true}};
    u32 word20 = 0;
    Fake(ModeGlobalWord20_routine.address, [&](u32*) { return word20; });
    for (const Case& c : cases) {
        ForgetCalls();
        CacheLeader(c.leader); // none cached and none in the party slots: no leader
        word20 = c.word20;
        EXPECT_EQ(CallChanging(GoalLeaderGate_routine, {}, {}), c.closed) << c.leader << " " << c.word20;
        ExpectCallsTo(ModeGlobalWord20_routine,
                      c.asked ? std::vector<fentest::ArgList>{{}} : std::vector<fentest::ArgList>{});
    }
}

// The partner search, the anchor test with the pair relation (the partner
// is no rival of itself), the action-record test and the slot use are the
// real ones over a third-list partner, and so are the key position's area
// and the tile lookup over a planted grid, the slot use and its effect
// resolution.
TEST_F(Ov29GoalScenesTest, ThePartnerTakesCondition187OnlyWhenFreeAndValid) {
    constexpr u32 kPartnerData = 0x021CA000, kDefaultTile = 0x021CB000, kKeyArea = 4, kStartDistance = 99;
    struct Case {
        u32 idByte, area;
        bool hasAction, set;
    } cases[] = {
        {3, 5, true, true},
        {3, 5, false, false},
        {3, kKeyArea, true, false}, // in the key position's area, nearest to the anchor: left alone
        {2, 5, true, false},        // no partner with id byte 3
    };
    // The key position (the anchor) at (20, 10) in area 4, the partner at (0, 0).
    const u32 tiles = kModeStateBlock + kMsTiles;
    PlantTileLookups(tiles, kDefaultTile, kDefaultTile + 0x40, kDefaultTile + 0x60);
    SetMs16(kMsAnchorX, 20);
    SetMs16(kMsAnchorY, 10);
    Put8(tiles + 10 * kTileRowBytes + 20 * kTileBytes + kTrRoom, kKeyArea);
    Plant32(0x022FA520, kStartDistance);
    // ResolveSlotEffect(entity, slot 0..3, mark used, message value; stacked relaxed check).
    UseSlotUses();
    Fill(kPartner, kGridEntityBytes, 0);
    Plant32(kPartner + kEntKind, kKindActor);
    Plant32(kPartner + kEntData, kPartnerData);
    Plant32(kModeStateBlock + kMsThirdListPtrs, kPartner);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.idByte << " " << c.area << " " << c.hasAction);
        ForgetCalls();
        Fill(kPartnerData, kDataBytes, 0);
        Put8(kPartnerData + kDataByteBC, c.idByte);
        if (c.hasAction) {
            const u32 record = kPartnerData + kDataObjects + gamestate::kInstSize * 2; // the third one
            Put8(record + gamestate::kInstFlags, gamestate::kUsed);
            Put16(record + gamestate::kInstId, 187);
            Put8(record + gamestate::kInstCount, 1); // one use
        }
        Put8(tiles + kTrRoom, c.area);
        fentest::MemoryWatch watch = WatchMemory();
        Call(GoalPostEventCheck_routine, {});
        // Left alone, nothing changes; the slot use's effect (messages, the
        // record's count) is its own and its tests check it.
        if (!c.set) watch.ExpectUnchanged();
        // Record 187 is the partner's third slot.
        ExpectCallsTo(ResolveSlotEffect_routine.address, c.set ? Args{{kPartner, 2, 1, 0, 0}} : Args{});
        EXPECT_EQ(DispatchedIds(), (c.set ? std::vector<u32>{187} : std::vector<u32>{})) << "187 on the partner";
        dispatched.clear();
    }
}

TEST_F(Ov29GoalScenesTest, TheFloorsTuneIsRecordedUnlessTheFloorOrASceneHoldsIt) {
    struct Case {
        u32 noTune, clear;
        bool recorded;
    } cases[] = {{0, 1, true}, {0, 0, false}, {1, 1, false}};
    // The music block's real routines: the track table's entry for the
    // floor's s16 id -261 (no variant flag; the id's remainder by 170 keeps
    // its sign, so the entry lies 91 halfwords before the table; its low
    // byte alone would name the one 5 before), and the default track
    // halfword.
    constexpr u32 kTrackTable = kScratch + 0x100, kDefaultTrack = 0x300;
    Double(HookDivS32_routine.address, [] {
        fentest::SignedDivide(recomp.regs);
        fen::ReturnToLr();
    });
    Plant32(0x022EAD5C, kTrackTable);
    Plant32(0x022EAD60, 0x3FFF);
    Put16(kTrackTable - 182, 0x4123);
    Put16(kTrackTable - 10, 0x4456);
    Plant32(0x022EAE3C, kDefaultTrack);
    Put16(kModeStateBlock + kMsLayoutId2, 0xFEFB);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.noTune << " " << c.clear);
        Put8(kModeStateBlock + kMsExtraFloorEnd, c.noTune);
        SetMs8(kMsByte792, c.clear ? 0 : 5);
        SetMs16(kDefaultTrack, 0xAAAA);
        SetMs16(kDefaultTrack - 6, 0xBBBB);
        fentest::MemoryWatch watch = WatchMemory();
        Call(ResumeFloorMusic_routine, {});
        // The floor's track as the default, its companion cleared, and the
        // hold always released; nothing else.
        std::vector<fentest::ChangedBytes> rows{fentest::At8(kModeStateBlock + kMsByte792, 0)};
        if (c.recorded) {
            rows.push_back(fentest::At16(kModeStateBlock + kDefaultTrack, 0x123));
            rows.push_back(fentest::At16(kModeStateBlock + kDefaultTrack - 6, 0));
        }
        watch.ExpectChanges(rows);
    }
}

} // namespace
} // namespace goal_scenes_test
