// The turn countdown's stages, the stage messages of both situation types,
// the view shake frame by frame against a host walk of its table row (the
// real frame wait, its co-task yield doubled), and the small accessors of the stretch. The leader and
// the end test are the mode's own routines over the ModeState block; the
// stage messages go through the real message log, the kind-1 name through the
// real naming; the view's focus on the leader is the real one (recorded).
// The stage's particle sweep runs for real over planted effect records of
// overlay 10 (its effect start, moves and settling answer by their
// contracts: they load the effect's resources from the game's packs), its
// heap block, its sound and the grid's colour set. At the end the leader
// leaves the grid through the real removal: its tile and kind word cleared,
// its member record marked, the log muted and the party panels refreshed;
// the removal's untranslated callees (the mode's word 20, the report, the
// blocks' release) answer by their contracts.
#include <string>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/tests/fixture/display_effects.h"
#include "game/tests/fixture/grid_entities.h"
#include "game/overlays/ov29/tests/grid_colours.h"
#include "game/overlays/ov29/tests/log_services.h"
#include "game/overlays/ov29/tests/party_panels.h"

namespace countdown_test {
namespace {
using namespace entity_fixture;

constexpr u32 kSituations = 0x02243000, kShakeTable = 0x02244000, kMusicWords = 0x02243500;
constexpr u32 kLayout = 0x102;
constexpr u32 kShakeFlag = 0x02243600, kRecordB = 0x02243610, kGlobalB = 0x02243620, kShakeRecord = 0x02243640;
constexpr u32 kStoredTarget = 0x020F0000, kFrameFlags = 0x02243700;
// The action routine's tile-changed byte and speed word, the grid-mode bytes.
constexpr u32 kTileChanged = 0x02245000, kSpeedWord = 0x02245010, kGlobalBytes = 0x02245020;
constexpr u32 kLogSeen = LogMessageIfSeen_routine.address;
constexpr u32 kNormalSpeed = 1; // the step speed while the grid-mode byte 4 is 0
constexpr u32 kToward = FocusViewOnEntity_routine.address, kAction = EntityActionRoutine_routine.address,
              kSweep = ParticleSweepSequence_routine.address, kRemove = RemoveEntityFromGrid_routine.address,
              kWait = ModeWaitFrame_routine.address;
constexpr u32 kDefaultTrack = 0x2CAF8 + 14;
// The sweep's anchor record, parameters, particle table, generator seed and
// sound table; the routine behind the level sound's word.
constexpr u32 kSweepAnchor = 0x02246000, kSweepParams = 0x02246010, kParticles = 0x02246100, kRand = 0x02246200,
              kSweepSounds = 0x02246210, kPlayAltTarget = 0x020F0010;
constexpr u32 kSweepDepth = 0x5A5, kSweepSound = 0x700, kParticleId = 21, kColourSet = 9;
constexpr u32 kFxStart = Ov10RecordFromTable28_routine.address;
// The removal's words: the removal word, and causes A to D (none of them the
// cause the countdown's leader leaves with); its untranslated callees.
constexpr u32 kRemovalWord = 0x02247000, kCauseA = 0x250;
// The default tile with its word and the cell lookup's scratch record; the
// leader's tile.
constexpr u32 kDefaultTile = 0x02247100, kDefaultTileWord = 0x02247140, kTileScratch = 0x02247160;
constexpr s32 kLeaderX = 5, kLeaderY = 6;
constexpr u32 kWord20 = ModeGlobalWord20_routine.address, kReport = EndRecordFill_routine.address,
              kBlocks = ReleaseEntityBlocks_routine.address;
constexpr u32 kMemberLeaderLeft = 8;

// The line the log shows for message `id` about `key`.
ov29real::Logged Line(u32 key, u32 id) { return {key, "T" + std::to_string(id)}; }

class CountdownTest : public EntityFixture,
                      public fentest::ClibFormat<CountdownTest>,
                      public ov29services::MainServices<CountdownTest>,
                      public ov29real::WithMessageLog<CountdownTest>,
                      public ov29colours::WithGridColours<CountdownTest>,
                      public ov29panels::WithPartyPanels<CountdownTest> {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        // Fresh actors in a plain view: no status, lift or condition but a
        // test's, no display flag set, the turns running.
        PlantZero(Ms(kMsEntityData), 20 * kDataBytes);
        PlantZero(Ms(kMsViewFields), 0x3C);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsRestoredNoTurns, 0);
        SetMs8(kMsAreaProperty012, 0); // the party's conditions show
        UseMessageLog();
        // The log's text lookup keeps a halfword id: the call shows the whole word.
        Ov29Through(kLogSeen, &LogMessageIfSeen);
        Plant32(0x022ECAD8, kSituations);
        Fill(kSituations, 12 * 4, 0);
        Put8(kSituations + 12 * 1, 2); // row 1: type 2
        Put8(kSituations + 12 * 2, 5); // row 2: the shake type
        // The floor's row: a layout id beyond a byte, its low byte row 2's.
        Fill(kSituations + 12 * kLayout, 12, 0);
        Put8(kSituations + 12 * kLayout, 2);
        // The byte after each type its own: the type is the byte alone.
        for (u32 row : {1u, 2u, static_cast<u32>(kLayout)}) Put8(kSituations + 12 * row + 1, 0x5A);
        // The stage messages' ids past a halfword: each pool word is taken whole.
        for (u32 i = 0; i < 4; i++) Plant32(0x022ECAE8 + 4 * i, 0x10500 + i);
        for (u32 i = 0; i < 3; i++) Plant32(0x022ECADC + 4 * i, 0x10400 + i);
        Plant32(0x022ECAF8, kMusicWords);
        for (u32 i = 0; i < 4; i++) Plant32(kMusicWords + 4 * i, 0xABC00060 + i);
        Plant32(0x022EC8A4, kShakeFlag);
        Plant32(0x022EC9A0, kShakeFlag);
        Plant32(0x022EC998, kShakeTable);
        for (u32 i = 0; i < 6 * 48; i++) Plant32(kShakeTable + 4 * i, static_cast<u32>(ShakeWord(i)));
        Plant32(0x022EAE3C, kDefaultTrack); // SetTable16Pair's offset
        Plant32(0x022EAEF8, kStoredTarget); // StoredRoutineVeneer's target
        Spy(kStoredTarget, fentest::ReturnsValue(0x10044));
        leader = PutActor(0);
        Put8(ActorData(0) + kDataLeader, 1);
        CacheLeader(leader);
        // Each wait one plain frame step: what a frame shows at its yield.
        // The shake waits with tag 99, the sweep with its step's result, 1.
        Ov29Through(kWait, &ModeWaitFrame, [this](u32* r) { EXPECT_EQ(r[0], Sweeping() ? 1u : 99u); });
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu}) Plant32(pool, kFrameFlags);
        Fill(kFrameFlags, 8, 0);
        Ov29Fake(CoTaskYield_routine.address, [this](u32*) {
            if (Sweeping()) {
                sweepFrames++;
                return;
            }
            offsets.push_back(static_cast<s32>(Ms32(kMsViewOffsetY)));
            tracksInShake.push_back(Ms16(kDefaultTrack));
        });
        // The view already follows the leader: the real focus has nothing to do.
        SetMs32(kMsFollowed, leader);
        Ov29Through(kToward, &FocusViewOnEntity);
        // The leader's action for real (recorded): no entity has steps to
        // play, so it only sets its speed word and clears the tile-changed
        // byte.
        Ov29Through(kAction, &EntityActionRoutine);
        Plant32(0x02305580, kTileChanged);
        Plant32(0x02305584, kSpeedWord);
        Plant32(0x0204AEEC, kGlobalBytes);
        Fill(kGlobalBytes, 16, 0);
        UseRemoval();
        UseCreatureNames();
        SetMs16(kMsLayoutId, kLayout);
        shown = {leader, Actor(1)};
        UseSweep();
    }
    // The sweep: every effect record of overlay 10 free, kind 2's one
    // particle at speed base 100, the level sounds of table A.
    void UseSweep() {
        Ov29Through(kSweep, &ParticleSweepSequence);
        UseGameHeap();
        PlantOverlaySignature(10);
        for (u32 pool : fxtest::kSystemPools) Plant32(pool, fxtest::kSystemVar);
        Plant32(fxtest::kSystemVar, fxtest::kSystem);
        for (u32 pool : fxtest::kRefPools) Plant32(pool, fxtest::kRefVar);
        Plant32(fxtest::kRefVar, fxtest::kRefTable);
        for (u32 i = 0; i < 32; i++) Plant32(fxtest::RecAt(i) + 12, ~0u);
        for (u32 pool : {0x022E6BF8u, 0x022E6CDCu, 0x022E6D64u}) Plant32(pool, kSweepAnchor);
        Fill(kSweepAnchor, 8, 0);
        Plant32(0x022E6BFC, kSweepParams);
        Fill(kSweepParams, 12, 0);
        Plant32(0x022E6C00, kParticles);
        Fill(kParticles, 24 * 3, 0);
        Put16(kParticles + 24 * 2, kParticleId);
        Plant32(kParticles + 24 * 2 + 4, 100);
        Plant32(0x022E6C04, kSweepDepth);
        Plant32(0x02002270, kRand);
        Put16(kRand, 0x1234);
        Plant32(0x022E5E7C, kSweepSounds);
        for (u32 i = 0; i < 4; i++) Put16(kSweepSounds + 2 * i, kSweepSound + i);
        Plant32(0x02017C50 + 8, kPlayAltTarget);
        Plant32(0x022EACFC, 0x3F00);
        Spy(kPlayAltTarget);
        // Ov10RecordFromTable28 (request): a handle whose low half counts.
        OverlayDouble(10, kFxStart, [this](u32* r) {
            EXPECT_EQ(static_cast<fen::s32>(RecompRead32(r[0])), static_cast<fen::s32>(kParticleId));
            r[0] = 0x30000 + ++sweepStarts;
        });
        // Ov10EffectMove (handle, 0, offset, 0; stacked 0).
        OverlayDouble(10, Ov10EffectMove_routine.address, [](u32* r) {
            EXPECT_EQ(r[0] >> 16, 0u) << "a handle's low half";
            EXPECT_EQ(r[1], 0u);
            EXPECT_EQ(r[3], 0u);
        });
        OverlayThrough(10, Ov10FxRelease_routine.address, &Ov10FxRelease);
        OverlayDouble(10, Ov10EffectsSettle_routine.address);
        UseGridColours(kColourSet);
    }
    // The stage message stores nothing of its own: what changes is its real
    // callees' (their tests check it): the message log's, the sweep's over
    // the heap, its random state and colour set, the view and the music pair.
    std::vector<fentest::ChangedBytes> StageCalleesAsLeft(fentest::MemoryWatch& watch) {
        std::vector<std::pair<u32, u32>> ranges = ov29msg::LogOwnRanges(kLogHolder, kLogSecond, kModeStateBlock);
        for (const auto& r : ov29services::TextScratchRanges()) ranges.push_back(r);
        ranges.insert(ranges.end(),
                      {{ov29services::kHeapRecord, ov29services::kHeapEntries + 24 * ov29services::kHeapCapacity},
                       {ov29services::kHeapRegion, ov29services::kHeapRegion + ov29services::kHeapBytes},
                       {kSweepAnchor, kSweepAnchor + 8},
                       {kRand, kRand + 2},
                       {kGcPalettes, kGcPalettes + 0x40},
                       {Ms(kMsViewOffsetY), Ms(kMsViewOffsetY) + 4},
                       {Ms(kDefaultTrack - 14), Ms(kDefaultTrack + 2)}});
        return watch.AsLeftWithin(ranges);
    }
    // The removal for real (recorded). The run asks for no waits (+0x75F)
    // and no question (+0x790): the leader's ending goes straight to the
    // report. ModeGlobalWord20 answers 0; EndRecordFill (cause, other,
    // entity, record) and ReleaseEntityBlocks (entity, 1) are recorded.
    void UseRemoval() {
        Ov29Through(kRemove, &RemoveEntityFromGrid);
        Fill(kDefaultTile, kTileBytes, 0);
        UseRealTileLookups(kDefaultTile, kDefaultTileWord, kTileScratch);
        Plant32(0x022E163C, GetTilePtr_routine.address); // behind CallWithEntityXY
        Put16(leader + kEntTileX, static_cast<u32>(kLeaderX));
        Put16(leader + kEntTileY, static_cast<u32>(kLeaderY));
        Plant32(0x022F85D4, kRemovalWord);
        Plant32(kRemovalWord, 0xAAAA5555);
        for (u32 i = 0; i < 6; i++) Plant32(0x022F85D8 + 4 * i, i == 1 || i == 2 ? 0xE01 + i : kCauseA + i);
        SetMs8(kMsRunParam0C, 1);
        SetMs8(kMsExtraFloorEnd, 1);
        // Area 0 of a run that writes members back, no floor clear pending.
        SetMs8(kMsAreaId, 0);
        SetMs8(kMsRunKind, 0);
        SetMs8(kMsFloorClearPending, 0);
        SetMs8(kMsByte40CA, 0);
        Ov29Returns(kWord20, 0);
        for (u32 a : {kReport, kBlocks}) Ov29Double(a);
        UsePartyPanels();
    }
    // What the removal leaves: the leader off its tile, its kind word free,
    // its member record marked, the report about it, the log muted and the
    // panels refreshed.
    void ExpectLeaderRemoved() {
        EXPECT_EQ(Peek32(leader + kEntKind), kKindFree);
        EXPECT_EQ(Peek8(leader + kEntActive), 0u);
        EXPECT_EQ(Peek32(LeaderTile() + kTrOccupant), 0u) << "off its tile";
        EXPECT_EQ(Peek32(kRemovalWord), 0u);
        EXPECT_EQ(Peek8(kNameMembers) & kMemberLeaderLeft, kMemberLeaderLeft);
        ASSERT_EQ(CallsTo(kReport).size(), 1u);
        EXPECT_EQ(CallsTo(kReport)[0].r2, leader);
        ASSERT_EQ(CallsTo(kBlocks).size(), 1u);
        EXPECT_EQ(CallsTo(kBlocks)[0].r0, leader);
        EXPECT_EQ(CallsTo(kBlocks)[0].r1, 1u);
        EXPECT_EQ(Peek8(kLogSecond + kSsMuteB), 1u);
        EXPECT_TRUE(PanelsShown());
    }
    static constexpr u32 LeaderTile() {
        return Ms(kMsTiles) + static_cast<u32>(kLeaderY) * kTileRowBytes + static_cast<u32>(kLeaderX) * kTileBytes;
    }
    bool Sweeping() { return Peek32(kSweepAnchor + 4) != 0; }
    // One level-0 sweep of kind 2 since the last step, and nothing left of it.
    void ExpectOneSweep() {
        const auto sounds = CallsTo(kPlayAltTarget);
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0].r0, kSweepSound) << "level 0's sound";
        EXPECT_EQ(sweepStarts, 4u) << "four particles at level 0";
        // 128 frames of wrapping, then at most three to leave at 200 or 201 pixels a frame.
        EXPECT_GE(sweepFrames, 128u);
        EXPECT_LE(sweepFrames, 131u);
        EXPECT_EQ(GridColourSetsLoaded(), std::vector<u32>{kColourSet});
        EXPECT_EQ(Peek32(kSweepAnchor + 4), 0u);
        EXPECT_TRUE(ov29services::strayFrees.empty());
    }
    void ForgetSweep() {
        sweepStarts = sweepFrames = 0;
        ForgetGridColours();
    }
    // The leader on its tile again (after a removal), the log unmuted.
    void Reinstate() {
        Plant32(leader + kEntKind, kKindActor);
        Put8(leader + kEntActive, 1);
        Plant32(LeaderTile() + kTrOccupant, leader);
        Put8(kLogSecond + kSsMuteB, 0);
        Put8(kNameMembers, 0);
    }
    // With `whole`, the step's whole effect is those rows.
    void Step(s32 turns, u32 stage, const std::vector<fentest::ChangedBytes>* whole = nullptr) {
        ForgetCalls();
        ForgetSweep();
        logged.clear();
        // A run flag pending, so that the leader-flag reset shows.
        SetMs8(kMsByte78B, 1);
        SetMs8(kMsByte78C, 0);
        SetMs16(kMsAreaHalf784, static_cast<u32>(turns));
        SetMs8(kMsByte79A, stage);
        Put8(kTileChanged, 0xAA);
        Plant32(kSpeedWord, 0);
        fentest::MemoryWatch watch = WatchMemory();
        Call(LeaderCountdownStep_routine, {});
        if (whole) watch.ExpectChanges(*whole);
    }
    // Word i of the shake table: odd ones negative, the rows after the first
    // past a halfword.
    static s32 ShakeWord(u32 i) { return (i % 2 ? -1 : 1) * static_cast<s32>(70000 * (i / 48) + i % 48); }
    // The shake's offsets as the table walk gives them.
    static std::vector<s32> ShakeModel(u32 row, s32 strength, u32 framesLess2) {
        s32 m = strength % 48;
        u32 pos = static_cast<u32>(m * 2) & 0xFF, phases = (pos >> 1) + 1, alt = 0;
        std::vector<s32> out;
        for (; phases != 0; phases--) {
            for (u32 n = (framesLess2 + 2) & 0xFF; n != 0; n--) {
                alt ^= 1;
                const u32 i = row * 48 + pos + alt; // may run into the next row
                out.push_back(ShakeWord(i));
            }
            if (pos != 0) pos -= 2;
            alt = 0;
        }
        return out;
    }
    u32 leader = 0, sweepStarts = 0, sweepFrames = 0;
    std::vector<s32> offsets;
    std::vector<u32> tracksInShake;
};

TEST_F(CountdownTest, StagesAndEvents) {
    struct Case {
        s32 turns;
        u32 stage;
        s32 turnsAfter;
        u32 stageAfter;
        s32 message; // -1: no event
        bool removed;
    };
    // clang-format off
    const Case cases[] = {
        {251, 0, 250, 0, -1,    false},   // 250 is not below 250
        {0x300, 0, 0x2FF, 0, -1,  false},   // a count of two bytes
        {250, 0, 249, 1, 0x10400, false},
        {200, 1, 199, 1, -1,    false},
        {151, 1, 150, 1, -1,    false},   // 150 is not below 150
        {150, 1, 149, 2, 0x10401, false},
        {51,  2, 50,  2, -1,    false},   // nor 50 below 50
        {50,  2, 49,  3, 0x10402, false},
        {2,   2, 1,   3, 0x10402, false},   // one turn left is not yet out of turns
        {10,  3, 9,   3, -1,    false},
        {2,   3, 1,   3, -1,    false},   // one turn left: no final event yet
        {1,   3, 0,   4, 3072,  true},
        {0,   0, 0,   4, 3072,  true},    // out of turns: stage 3 forced, final event
        {0,   4, 0,   4, 3072,  true},    // and again on every later turn
        {-5,  1, -5,  4, 3072,  true},
    };
    // clang-format on
    for (const Case& c : cases) {
        Reinstate();
        // Without an event: the count and the stage alone.
        const std::vector<fentest::ChangedBytes> counted = {
            fentest::At16(Ms(kMsAreaHalf784), static_cast<u32>(c.turnsAfter)),
            fentest::At8(Ms(kMsByte79A), c.stageAfter)};
        Step(c.turns, c.stage, c.message < 0 ? &counted : nullptr);
        EXPECT_EQ(static_cast<s16>(Ms16(kMsAreaHalf784)), c.turnsAfter) << c.turns;
        EXPECT_EQ(Ms8(kMsByte79A), c.stageAfter) << c.turns;
        if (c.message < 0) {
            EXPECT_TRUE(logged.empty()) << c.turns;
            EXPECT_EQ(Ms8(kMsByte78B), 1u) << "the leader's flags untouched";
            continue;
        }
        EXPECT_EQ(logged, std::vector<ov29real::Logged>{Line(leader, static_cast<u32>(c.message) & 0xFFFF)})
            << c.turns;
        ExpectCallsTo(kLogSeen, {{leader, static_cast<u32>(c.message)}}); // (entity, text id)
        EXPECT_EQ(Ms8(kMsByte78C), 1u) << "the leader stopped";
        ExpectCallsTo(kToward, {{leader, 1, 1}});
        ExpectCallsTo(kAction, {{leader}});
        EXPECT_EQ(Peek8(kTileChanged), 0u);
        EXPECT_EQ(Peek32(kSpeedWord), kNormalSpeed);
        ExpectCallsTo(kSweep, {{2, 0}}); // the row's type, level 0
        ExpectOneSweep();
        ExpectCallsTo(kRemove, c.removed ? std::vector<fentest::ArgList>{{leader}} : std::vector<fentest::ArgList>{});
        if (c.removed) {
            ExpectLeaderRemoved();
        } else {
            EXPECT_EQ(Peek32(leader + kEntKind), kKindActor) << c.turns;
        }
    }
}

TEST_F(CountdownTest, NoLeaderOrAStateChange) {
    // No member is marked leader.
    CacheLeader(0);
    Put8(ActorData(0) + kDataLeader, 0);
    const std::vector<fentest::ChangedBytes> nothing;
    Step(250, 0, &nothing); // no leader: not even counted
    Put8(ActorData(0) + kDataLeader, 1);
    CacheLeader(leader);
    Free(leader);
    Step(250, 0, &nothing);
    // A kind word whose low half alone is 0 is no free slot: counted.
    Plant32(leader + kEntKind, 0x10000);
    const std::vector<fentest::ChangedBytes> counted = {fentest::At16(Ms(kMsAreaHalf784), 250)};
    Step(251, 0, &counted);

    Plant32(leader + kEntKind, kKindActor);
    SetMs8(kMsRestoredNoTurns, 1); // the leader state that ends the floor
    Step(250, 0);
    EXPECT_EQ(Ms8(kMsEndRequest), 2u);
    EXPECT_EQ(Ms16(kMsAreaHalf784), 249u);
    EXPECT_EQ(Ms8(kMsByte79A), 0u) << "tried again next turn";
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(Ms8(kMsByte78B), 0u) << "the leader stopped before the state test";
    EXPECT_EQ(Ms8(kMsByte78C), 1u);
    EXPECT_EQ(CallsTo(kAction).size(), 1u);
    Step(0, 3);
    EXPECT_TRUE(CallsTo(kRemove).empty());
    EXPECT_EQ(Ms8(kMsByte79A), 3u);
}

TEST_F(CountdownTest, StageMessagesOfTheOtherTypes) {
    const u32 e = Actor(1);
    struct Case {
        u32 stage;
        s32 message;
    };
    for (const Case& c : {Case{0, 0x10400}, Case{2, 0x10402}, Case{3, 3072}, Case{4, -1}, Case{7, -1}}) {
        SCOPED_TRACE(c.stage);
        ForgetCalls();
        ForgetSweep();
        fentest::MemoryWatch watch = WatchMemory();
        Call(CountdownStageMessage_routine, {e, 0x10001, c.stage}); // the row is a signed halfword
        watch.ExpectChanges(StageCalleesAsLeft(watch));
        const auto want = c.message < 0 ? std::vector<ov29real::Logged>{}
                                        : std::vector{Line(e, static_cast<u32>(c.message) & 0xFFFF)};
        EXPECT_EQ(TakeLogged(), want) << c.stage;
        ExpectCallsTo(kLogSeen, c.message < 0 ? std::vector<std::vector<u32>>{}
                                              : std::vector<std::vector<u32>>{{e, static_cast<u32>(c.message)}});
        ExpectCallsTo(kSweep, {{2, 0}}); // (the row's type, level 0)
        ExpectOneSweep();
        EXPECT_TRUE(CallsTo(kStoredTarget).empty());
        EXPECT_TRUE(offsets.empty());
    }
}

TEST_F(CountdownTest, ShakeTypeShakesWithTheStageMusic) {
    const u32 e = Actor(1);
    SetMs16(kDefaultTrack, 0x77);
    fentest::MemoryWatch watch = WatchMemory();
    Call(CountdownStageMessage_routine, {e, 2, 1});
    // The shake's flag down, the view back at 0, the stored routine's track.
    watch.ExpectChanges(StageCalleesAsLeft(watch) +
                        std::vector<fentest::ChangedBytes>{fentest::At8(kShakeFlag, 0),
                                                           fentest::At32(Ms(kMsViewOffsetY), 0),
                                                           fentest::At16(Ms(kDefaultTrack), 0x44)});
    EXPECT_EQ(CallsTo(kStoredTarget)[0].r0, e);
    EXPECT_EQ(TakeLogged(), std::vector{Line(e, 0x0501)});
    ExpectCallsTo(kLogSeen, {{e, 0x10501}});
    EXPECT_TRUE(CallsTo(kSweep).empty());
    EXPECT_EQ(sweepStarts, 0u);
    // Stage 1: row 1, strength 12, 18 frames a phase.
    EXPECT_EQ(offsets, ShakeModel(1, 12, 16));
    EXPECT_EQ(offsets.size(), 13u * 18u);
    EXPECT_EQ(tracksInShake.front(), 0x61u) << "the stage's music word, low half";
    EXPECT_EQ(Ms16(kDefaultTrack), 0x44u) << "then what the stored routine gave";
    EXPECT_EQ(Ms32(kMsViewOffsetY), 0u);
    EXPECT_EQ(Peek8(kShakeFlag), 0u);

    // Stage 4: no message, still a shake.
    ForgetCalls();
    offsets.clear();
    Plant32(kMusicWords + 16, 0x99);
    Call(CountdownStageMessage_routine, {e, 2, 4});
    EXPECT_TRUE(TakeLogged().empty());
    ExpectCallsTo(kLogSeen, {});
    EXPECT_FALSE(offsets.empty());
    // Stage 3, the last with a message, reads its own pool word.
    ForgetCalls();
    offsets.clear();
    Call(CountdownStageMessage_routine, {e, 2, 3});
    EXPECT_EQ(TakeLogged(), std::vector{Line(e, 0x0503)});
    ExpectCallsTo(kLogSeen, {{e, 0x10503}});
    EXPECT_FALSE(offsets.empty());
}

TEST_F(CountdownTest, ShakeWalksTheTableRow) {
    struct Case {
        u32 row;
        s32 strength;
        u32 framesLess2;
    };
    // A strength below zero leaves a negative remainder: its doubled low byte
    // (0xFE for -1, 0xA2 for -47) is the position, 128 or 82 phases from
    // far along the table.
    for (const Case& c :
         {Case{0, 8, 16}, Case{3, 47, 0}, Case{2, 48, 3}, Case{1, 100, 1}, Case{0, -1, ~0u}, Case{1, -47, 0}}) {
        offsets.clear();
        Fill(kShakeRecord, 8, 0xCC);
        Put8(kShakeFlag, 0);
        CallChanging(ResetShakeRecord_routine, {kShakeRecord},
                     {fentest::ZerosAt(kShakeRecord, 6), fentest::At8(kShakeFlag, 1)});
        SetMs32(kMsViewOffsetY, 0x81828384);
        fentest::MemoryWatch watch = WatchMemory();
        Call(ViewShake_routine, {kShakeRecord, c.row, static_cast<u32>(c.strength), c.framesLess2});
        // The view back at 0, the flag down, the record's counters run out
        // (the position left at the last phase's, 0); the frame waits' own bytes.
        watch.ExpectChanges(std::vector<fentest::ChangedBytes>{fentest::At32(Ms(kMsViewOffsetY), 0),
                                                               fentest::At8(kShakeFlag, 0),
                                                               fentest::ZerosAt(kShakeRecord + 2, 4)} +
                            watch.AsLeftWithin({{kFrameFlags, kFrameFlags + 8}}));
        EXPECT_EQ(offsets, ShakeModel(c.row, c.strength, c.framesLess2)) << c.strength;
        // The record is six bytes: a wider store to one of them runs into its neighbour.
        watch.ExpectFieldWidths([](u32 at) { return at - kShakeRecord < 6 ? 1u : 0u; });
    }
    // A record whose alternation bit is already set starts on the even word of
    // the pair; the position store must leave that bit alone.
    offsets.clear();
    CallChanging(ResetShakeRecord_routine, {kShakeRecord},
                 {fentest::ZerosAt(kShakeRecord, 6), fentest::At8(kShakeFlag, 1)});
    Put8(kShakeRecord + 5, 1);
    Call(ViewShake_routine, {kShakeRecord, 0, 2, 0});
    EXPECT_EQ(offsets,
              (std::vector<s32>{ShakeWord(4), ShakeWord(5), ShakeWord(3), ShakeWord(2), ShakeWord(1), ShakeWord(0)}));
    offsets.clear();
    Call(ViewShake_routine, {kShakeRecord, 0, 8, 16});
    EXPECT_EQ(offsets.size(), 162u) << "9 phases of 18 frames";

    // By index: strength 4 r0 | 2, ten frames a phase.
    offsets.clear();
    SetMs32(kMsViewOffsetY, 0x81828384);
    fentest::MemoryWatch watch = WatchMemory();
    Call(ShakeViewByIndex_routine, {1});
    // The shake's record is the routine's own, on the stack: the view back
    // at 0 and the flag down are all it leaves, with the frame waits' bytes.
    watch.ExpectChanges(
        std::vector<fentest::ChangedBytes>{fentest::At32(Ms(kMsViewOffsetY), 0), fentest::At8(kShakeFlag, 0)} +
        watch.AsLeftWithin({{kFrameFlags, kFrameFlags + 8}}));
    EXPECT_EQ(offsets, ShakeModel(1, 6, 8));
    EXPECT_EQ(offsets.size(), 70u);
}

TEST_F(CountdownTest, SmallAccessors) {
    Plant32(0x022ED0D0, kRecordB);
    Plant32(0x022ED0F0, kRecordB);
    Fill(kRecordB, 8, 0xEE);
    struct Case {
        s32 value;
        u32 stored;
    };
    for (const Case& c : {Case{-5, 0}, Case{300, 255}, Case{255, 255}, Case{0, 0}, Case{17, 17},
                          Case{static_cast<s32>(0x80000000), 0}, Case{0x7FFFFFFF, 255}}) {
        SCOPED_TRACE(c.value);
        CallChanging(ModeRecordByte4SetClamped_routine, {static_cast<u32>(c.value)},
                     {fentest::At8(kRecordB + 4, c.stored)});
        EXPECT_EQ(CallChanging(ModeRecordByte4Get_routine, {}, {}), c.stored);
    }

    Plant32(0x022ECB44, kGlobalB);
    Plant32(kGlobalB, 0x000001F3);
    EXPECT_EQ(CallChanging(ModeGlobalByteB_routine, {}, {}), 0xF3u);

    // A kind-1 name only for a full actor in use with a data block, into the
    // buffer of the routine's word.
    constexpr u32 kBuffer = 0x02243800;
    Plant32(0x022ECDBC, kBuffer);
    const u32 e = Actor(2);
    PutActor(2);
    Put16(ActorData(2) + kDataMember, 2);
    MemberName(2, "Ayla");
    struct NameCase {
        u32 entity, kind, data;
        bool named;
    };
    for (const NameCase& c : {NameCase{0, 1, 1, false}, NameCase{e, 2, ActorData(2), false}, NameCase{e, 1, 0, false},
                              NameCase{e, 0x10001, ActorData(2), false}, // the kind is a whole word
                              NameCase{e, 1, ActorData(2), true}}) {
        Put8(kBuffer, 0);
        Plant32(e + kEntKind, c.kind);
        Plant32(e + kEntData, c.data);
        fentest::MemoryWatch watch = WatchMemory();
        Call(FormatEntityKind1Name_routine, {c.entity});
        // The name and its ending 0 in the buffer, the naming's own bytes; else nothing.
        if (c.named)
            watch.ExpectChanges(std::vector<fentest::ChangedBytes>{{kBuffer, {'A', 'y', 'l', 'a', 0}}} +
                                watch.AsLeftWithin(ov29services::TextScratchRanges()));
        else
            watch.ExpectUnchanged();
        EXPECT_EQ(String(kBuffer), c.named ? "Ayla" : "") << c.kind << " " << c.data;
    }
}

} // namespace
} // namespace countdown_test
