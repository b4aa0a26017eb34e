// An entity using the record its action record refers to, and an entity's
// repeated slot uses. The record list, the reference resolver and the
// removals, the definition instance, the direction choice with its candidate
// routines, the front tile, the entity gates, the leader-state check, the
// pending points, the condition-42 follow-up, the tile event count, the
// effect roll, the chain message, the slot upkeep, the names, the message
// log, the tile lookup, the record argument, the fixed-kind bytes, the
// entity veneer, the action-tile code and the held-record test are the real
// ones, and so are the slot uses and the effect resolution, over
// self-effects whose dispatch answers by its contract (effect_use.h). The
// routine behind the entity veneer's word and the redraw after a party change
// (the party's bonus rebuild over the member records) answer by their
// contracts.
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "game/overlays/ov29/tests/aiming_message_fixture.h"
#include "game/overlays/ov29/tests/effect_use.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace record_use_test {
namespace {
using namespace aiming_message_fixture;

constexpr u32 kStateCell = 0x02240F00, kState = 0x02241000, kArray = 0x02242000;
constexpr u32 kDesc = 0x02230000, kRecords = 0x02230100, kRec16Block = 0x02238000, kRec16Table = 0x02238100;
constexpr u32 kTaken = 0x02238800, kDirs = 0x02238810, kWeights = 0x02238820, kTargets = 0x02238840;
constexpr u32 kSteps = 0x02238900, kDirectionTable = 0x02238940, kTile = 0x02238A00, kShieldBits = 0x02238B00,
              kRate = 0x02238C00, kVeneerTarget = 0x02238D00;
constexpr u32 kMarkedText = 0x621, kKindText = 0x622, kD0Text = 0x623, kD0SevenText = 0x624, kBFText = 0x625,
              kRepeatText = 0x626, kChainText = 0x627;
// The two routines' own text pool words hold their id with a high halfword
// the text lookup leaves out: only the log's argument shows a halfword read.
constexpr u32 kIdHigh = 0x00010000;
constexpr u32 Sent(u32 text) { return text >= kMarkedText && text <= kRepeatText ? kIdHigh | text : text; }
constexpr u32 kSpecialId = 0x140, kRecordId = 77, kDefId = 41;
// The resolution's use text for a use with a value (the record's id).
constexpr u32 kValueUseText = ov29effectuse::TextIdOf(0x02322D34);
constexpr u32 kResolve = ResolveEffectMid_routine.address, kShowArg = ShowMessageArg_routine.address,
              kKindFlag = FixedKindFlagA_routine.address, kKindByte = FixedKindByteE_routine.address,
              kVeneer = CallLiteralEntity1_routine.address, kRedraw = RedrawAfterPartyChange_routine.address,
              kSlotUse = ResolveSlotEffect_routine.address, kHelper = EffectHandlerHelperA_routine.address,
              kConsume = ConsumeItemByRef_routine.address, kRelease = ReleaseItemByRef_routine.address,
              kPending = ApplyPendingPoints_routine.address, kCond42 = ApplyCondition42Status_routine.address,
              kChain = SlotChainMessage_routine.address, kTileEvent = ApplyTileEvent_routine.address,
              kRoll = RollPreActionEffect_routine.address;
static const s32 kStepX[8] = {0, 1, 1, 1, 0, -1, -1, -1}, kStepY[8] = {1, 1, 0, -1, -1, -1, 0, 1};

class AimRecordUseTest : public AimingMessageFixture,
                         public ov29steps::WithStepTests<AimRecordUseTest>,
                         public ov29waits::WithEffectWaits<AimRecordUseTest>,
                         public ov29effectuse::WithEffectUse<AimRecordUseTest> {
protected:
    void SetUp() override {
        AimingMessageFixture::SetUp();
        // The effect resolution runs for real; a dispatch shows the instance
        // it resolved and the record list then.
        UseIdleEffects();
        UseSlotEffects(0);
        onDispatch = [this](u32* r) {
            inst.clear();
            for (u32 i = 0; i < 8; i++) inst.push_back(Peek8(r[2] + i));
            recordAtEffect = Peek8(kArray);
            if (vanish) { // gone, and no longer the cached leader
                Plant32(r[1] + kEntKind, 0);
                CacheLeader(0);
            }
        };
        // The front tile the use turned to, as the resolution finds it (its
        // announcement clears it).
        Ov29Through(kResolve, &ResolveEffectMid, [this](u32* r) {
            frontAtEffect = {S16(Data(r[0]) + kDataFrontX), S16(Data(r[0]) + kDataFrontY)};
        });
        // The record list of the game state.
        Plant32(0x0200D30C, kStateCell);
        Plant32(kStateCell, kState);
        Plant32(kState + 900, kArray);
        Fill(kArray, 300, 0);
        // Definitions, and HalfOf630 giving definition kDefId for every id.
        for (u32 pool : {0x020139E8u, 0x02013860u, 0x02013B6Cu, 0x02013AC0u}) Plant32(pool, kDesc);
        Plant32(kDesc + 8, kRecords);
        Fill(kRecords, 26 * 100, 0);
        Put8(kRecords + 26 * kDefId + 8, 3); // its count
        // One pass of each effect, on the user itself (target code 0x72).
        for (u32 id : {kDefId, 312u, kSpecialId}) {
            Put8(kRecords + 26 * id + 13, 1);
            Put16(kRecords + 26 * id + 4, 0x72);
        }
        Plant32(0x0200E860, 0);
        Plant32(0x0200EA9C, kRec16Block);
        Plant32(kRec16Block + 4, kRec16Table);
        Put16(kRec16Table + 16 * 85 + 8, kDefId);
        Plant32(0x02014D14, 0x7000);
        Plant32(0x02302318, 0x7100);
        // The direction choice's tables.
        for (u32 pool : {0x0231987Cu, 0x02319F70u, 0x0231A094u}) Plant32(pool, kTaken);
        for (u32 pool : {0x02319F74u, 0x0231A098u}) Plant32(pool, kDirs);
        for (u32 pool : {0x02319F78u, 0x02319F84u, 0x0231A09Cu}) Plant32(pool, kWeights);
        for (u32 pool : {0x02319F88u, 0x0231A0A0u}) Plant32(pool, kTargets);
        Plant32(0x02319F7C, kSteps);
        Plant32(0x022F918C, kSteps);
        Plant32(0x022F9190, kSteps + 2);
        for (u32 d = 0; d < 8; d++) {
            Put16(kSteps + 4 * d, static_cast<u32>(kStepX[d]));
            Put16(kSteps + 4 * d + 2, static_cast<u32>(kStepY[d]));
        }
        const u32 directions[9] = {5, 4, 3, 6, 0, 2, 7, 0, 1};
        Plant32(0x022E9088, kDirectionTable);
        for (u32 i = 0; i < 9; i++) Plant32(kDirectionTable + 4 * i, directions[i]);
        Plant32(0x02319F6C, 0x7200);
        Fill(kTile, 20, 0);
        PlantTileLookups(Ms(kMsTiles), kTile, kTile + 0x20, kTile + 0x40);
        // Texts and words of the two routines.
        Plant32(0x0231AC90, kIdHigh | kMarkedText);
        Plant32(0x0231AC98, kIdHigh | kKindText);
        Plant32(0x0231AC9C, kIdHigh | kD0Text);
        Plant32(0x0231ACA0, kIdHigh | kD0SevenText);
        Plant32(0x0231ACA4, kIdHigh | kBFText);
        Plant32(0x0231ACA8, kSpecialId);
        Plant32(0x0231A9D0, kIdHigh | kRepeatText);
        for (u32 pool : {0x0231AC94u, 0x0231A9CCu}) Plant32(pool, kModeStatePointerWord);
        for (u32 pool : {0x022FA5E4u, 0x022FA5E8u, 0x022FA5ECu}) Plant32(pool, kChainText);
        Plant32(0x023000DC, kShieldBits);
        Fill(kShieldBits, 64, 0);
        Plant32(0x0231A870, kRate); // rate 0: the roll never fires
        Put16(kRate, 0);
        // A grid kind past 0x7F, still one the table answers for (1 to 164).
        SetMs8(kMsGridKind, 140);
        SetMs8(kMsFloorFlag00F, 0); // no amounts queued for the pending points to settle
        SetMs8(kMsTurnsBlocked, 0); // the floor goes on: the leader-state check ends nothing
        SetMs8(kMsRestoredNoTurns, 0);
        SetMs8(kMsAreaProperty012, 0); // an area that hides none of the party's conditions

        UseTextEntries();
        Ov29Through(kShowArg, &ShowMessageArg);
        Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
        Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
        // The fixed-kind table: grid kind 140 allows the use (KindAllows).
        UseFixedKindTable(0);
        KindAllows(1);
        Ov29Through(kKindFlag, &FixedKindFlagA);
        Ov29Through(kKindByte, &FixedKindByteE);
        // The entity veneer runs for real; the ROM routine behind its word
        // takes (entity, 1, 0).
        Plant32(0x02321284, kVeneerTarget);
        Ov29Fake(kVeneerTarget, [](u32* r) {
            EXPECT_EQ(r[1], 1u);
            EXPECT_EQ(r[2], 0u);
        });
        Ov29Through(kVeneer, &CallLiteralEntity1);
        Ov29Double(kRedraw); // ()
        Ov29Through(kHelper, &EffectHandlerHelperA);
        Ov29Through(kRelease, &ReleaseItemByRef, [this](u32* r) {
            releasedCode = Peek8(r[0] + 4);
            released.clear();
            for (u32 i = 0; i < 20; i++) released.push_back(Peek8(r[0] + i));
        });
        for (auto [a, fn] : {std::pair{kConsume, &ConsumeItemByRef},
                             {kPending, &ApplyPendingPoints},
                             {kCond42, &ApplyCondition42Status},
                             {kChain, &SlotChainMessage},
                             {kTileEvent, &ApplyTileEvent},
                             {kRoll, &RollPreActionEffect}})
            Ov29Through(a, fn);
        CacheLeader(0);
        e = Healthy(0);
        // Under no status or condition but those a test gives, holding no record.
        PlantZero(Data(e) + kDataStatusBD, kDataBytes119 - kDataStatusBD);
        PlantZero(Data(e) + kDataCondEffective, 12);
        PlantZero(Data(e) + kDataHeldItem, kGameRecBytes);
        Put8(Data(e) + kDataLeader, 1);
        Put16(e + kEntTileX, 10);
        Put16(e + kEntTileY, 8);
        // Reference 0: record 0 of the list.
        Put8(Data(e) + kDataRef0, 1);
        Record(0x01, kRecordId);
        Forget();
    }
    void Record(u32 flags, u32 id) {
        Put8(kArray, flags);
        Put8(kArray + 1, 0);
        Put16(kArray + 2, 0x55);
        Put16(kArray + 4, id);
    }
    // Every use sees its frame under the five saved words stored at its
    // fields' widths (a test watching the use itself checks it there).
    void Use() {
        std::optional<fentest::MemoryWatch> watch;
        if (nds->openWatches == 0) watch.emplace(*nds);
        Call(UseReferencedRec_routine, {e});
        if (watch) ExpectFrameWidths(*watch);
    }
    // The record's copy and the action record's copy in halfwords, the
    // instance as its initialiser lays it out, the decision's flag and
    // direction bytes and its word.
    void ExpectFrameWidths(fentest::MemoryWatch& watch) {
        constexpr u32 kFrame = kStackTop - 5 * 4 - 0x30;
        constexpr u32 kInstance[8] = {1, 0, 2, 0, 2, 0, 1, 1};
        const auto widthOf = [&](u32 off) -> u32 {
            if (off < 0x1C) return 2;
            if (off < 0x24) return kInstance[off - 0x1C];
            return off < 0x26 ? 1 : off == 0x28 ? 4 : 0;
        };
        for (const fentest::BusStore& st : watch.StackStores()) {
            if (st.address < kFrame || st.address >= kFrame + 0x30) continue;
            const u32 off = st.address - kFrame;
            EXPECT_EQ(st.width, widthOf(off)) << "a store at the frame's +0x" << std::hex << off;
        }
    }
    // The use's whole effect on the entity, its data and the record list.
    void UseChanging(const std::vector<fentest::ChangedBytes>& rows) {
        fentest::MemoryWatch watch = WatchMemory();
        Use();
        ExpectFrameWidths(watch);
        watch.ExpectChangesWithin(
            {{e, e + kGridEntityBytes}, {Data(e), Data(e) + kDataBytes}, {kArray, kArray + 300}}, rows);
    }
    // The request words cleared before any use.
    std::vector<fentest::ChangedBytes> Cleared() {
        return {fentest::At32(Data(e) + kDataFlags18C, 0), fentest::At16(Data(e) + kDataFlags192, 0)};
    }
    static fentest::ChangedBytes Removed() { return fentest::ZerosAt(kArray, 6); }
    // What a resolution of the effect leaves on the data besides: the front
    // tile its announcement clears, the status bytes its upkeep rewrites
    // (+0xD2 and the lift mode stored as they were).
    std::vector<fentest::ChangedBytes> Resolved() {
        const u32 d = Data(e);
        return Cleared() +
               std::vector<fentest::ChangedBytes>{fentest::At16(d + kDataFrontX, 0),
                                                  fentest::At16(d + kDataFrontY, 0),
                                                  fentest::At8(d + kDataNoD2Clear, 0),
                                                  fentest::ZerosAt(d + kDataStatusMask, 8),
                                                  fentest::At8(d + kDataStatusD2, Peek8(d + kDataStatusD2)),
                                                  fentest::At8(d + kDataLiftMode, Peek8(d + kDataLiftMode))};
    }
    // Grid kind 140's fixed-kind flag A and byte E.
    void KindAllows(u32 allows) {
        FixedKind(140, kFixedFlagA, allows);
        FixedKind(140, kFixedByteE, allows);
    }
    static constexpr u32 TileAt(u32 x, u32 y) { return Ms(kMsTiles) + y * kTileRowBytes + x * kTileBytes; }
    void Traits(u32 entity, u32 trait) { Put8(Data(entity) + kDataTraits, trait); }
    std::vector<u32> Path() { return OrderOf({kResolve, kConsume, kRelease, kPending, kVeneer, kCond42}); }

    // Each text logged handed whole to the log, about the user.
    void ExpectLogArgs(const std::vector<u32>& texts) {
        std::vector<u32> sent;
        for (u32 t : texts) sent.push_back(Sent(t));
        ov29log::ExpectLogCalls(sent, e, e);
    }
    u32 e = 0, stopAfter = 0, stopField = 0;
    bool vanish = false;
    std::vector<u32> inst, released;
    u32 recordAtEffect = 0, releasedCode = 0;
    std::pair<s32, s32> frontAtEffect;
};

TEST_F(AimRecordUseTest, FullTeamControlRunsTheGamesOwnCode) {
    FEN_REQUIRE_INTERPRETER();
    for (const fen::Routine* routine : {&UseReferencedRec_routine}) {
        EXPECT_EQ(RunAsOwnCode(kTeamControl, routine->address, [&] { return Call(*routine, {e}).r0; }),
                  kOwnCodeResult)
            << routine->address;
    }
}

TEST_F(AimRecordUseTest, MarkedRecordIsNotUsed) {
    Record(0x09, kRecordId);
    Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
    UseChanging({});
    EXPECT_EQ(Logged(), std::vector<u32>{kMarkedText});
    ExpectLogArgs(std::vector<u32>{kMarkedText});
    ExpectCallsTo(LogMessageIfSeen_routine, {{e, Sent(kMarkedText)}}); // logged for the user
    ExpectCallsTo(kShowArg, {{0, kArray}});
    ExpectCallsTo(kKindFlag, {});
    EXPECT_TRUE(Path().empty());
    EXPECT_EQ(Peek8(kArray), 0x09u);
}

TEST_F(AimRecordUseTest, UsedRecordIsRemovedAfterTheEffect) {
    UseChanging(Resolved() + std::vector<fentest::ChangedBytes>{Removed()});
    EXPECT_EQ(Path(), (std::vector<u32>{kResolve, kConsume, kPending, kVeneer, kCond42}));
    ExpectCallsTo(kKindFlag, {{140}}); // the floor's grid kind
    // (user, 0, the record's id, 0, 0, the instance in the caller's frame).
    const auto resolve = CallsTo(kResolve)[0];
    EXPECT_EQ((std::vector<u32>{resolve.r0, resolve.r1, resolve.r2, resolve.r3, resolve.stack[0]}),
              (std::vector<u32>{e, 0, kRecordId, 0, 0}));
    EXPECT_GE(resolve.stack[1], resolve.sp);
    EXPECT_LT(resolve.stack[1], kStackTop);
    ASSERT_EQ(inst.size(), 8u);
    EXPECT_EQ(inst[0], 0x05u) << "DefInstInit's instance of the id's definition";
    EXPECT_EQ(inst[4], kDefId);
    EXPECT_EQ(inst[6], 3u) << "the definition's count";
    EXPECT_EQ(recordAtEffect, 0x01u);
    EXPECT_EQ(Peek8(kArray), 0u) << "removed";
    // Removed through (entity, reference 0, kind 122); the veneer for the user.
    ExpectCallsTo(kConsume, {{e, 0, 122}});
    ExpectCallsTo(kVeneer, {{e}});
    // The pending points and the condition-42 status, each for the user.
    ExpectCallsTo(kPending, {{e}});
    ExpectCallsTo(kCond42, {{e}});
    EXPECT_EQ(Logged(), std::vector<u32>{kValueUseText}) << "the resolution's use text alone";
    // No effect (a definition without uses fails): the record stays.
    Forget();
    Record(0x01, kRecordId);
    Put8(kRecords + 26 * kDefId + 8, 0);
    Use();
    EXPECT_EQ(Path(), (std::vector<u32>{kResolve, kPending, kVeneer, kCond42}));
    EXPECT_EQ(Peek8(kArray), 0x01u);
}

TEST_F(AimRecordUseTest, SpecialIdsAreRemovedBeforeTheEffect) {
    for (u32 id : {312u, kSpecialId}) {
        Forget();
        Record(0x01, id);
        PlantDistinct(Data(e) + kDataFlags18C, 8, 7);
        PlantDistinct(Data(e) + kDataFrontX, 4, 8);
        UseChanging(Resolved() + std::vector<fentest::ChangedBytes>{Removed()});
        EXPECT_EQ(Path(), (std::vector<u32>{kConsume, kResolve, kPending, kVeneer, kCond42})) << id;
        ExpectCallsTo(kConsume, {{e, 0, 122}});
        ExpectCallsTo(kResolve, {{e, 0, id, 0, 0}});
        EXPECT_GE(CallsTo(kResolve).at(0).stack[1], CallsTo(kResolve).at(0).sp + 8) << "above its stacked words";
        EXPECT_EQ(recordAtEffect, 0u);
        ASSERT_EQ(inst.size(), 8u);
        EXPECT_EQ(inst[0], 0x0Du) << "kind bits 2 and 3 set";
        EXPECT_EQ(inst[6], 10u) << "count 10";
    }
}

TEST_F(AimRecordUseTest, GridKindForbidsTheUseButTheRecordGoes) {
    KindAllows(0);
    UseChanging(Cleared() + std::vector<fentest::ChangedBytes>{Removed()});
    EXPECT_EQ(Logged(), std::vector<u32>{kKindText});
    ExpectLogArgs(std::vector<u32>{kKindText});
    EXPECT_EQ(Path(), (std::vector<u32>{kConsume, kPending, kVeneer, kCond42}));
    ExpectCallsTo(kKindFlag, {{140}});
    ExpectCallsTo(kConsume, {{e, 0, 122}});
    ExpectCallsTo(kPending, {{e}});
    ExpectCallsTo(kVeneer, {{e}});
    ExpectCallsTo(kCond42, {{e}});
    EXPECT_EQ(Peek8(kArray), 0u);
}

TEST_F(AimRecordUseTest, StatusRefusalsKeepTheRecord) {
    const struct {
        u32 field, value, text;
    } cases[] = {{kDataStatusD0, 1, kD0Text}, {kDataStatusD0, 7, kD0SevenText}, {kDataStatusBF, 4, kBFText}};
    // Each status's next byte holds a value of its own: the status is read alone.
    Put8(Data(e) + kDataStatusD0 + 1, 0x5A);
    Put8(Data(e) + kDataStatusBF + 1, 0x3C);
    for (const auto& c : cases) {
        Forget();
        Put8(Data(e) + c.field, c.value);
        UseChanging(Cleared());
        EXPECT_EQ(Logged(), std::vector<u32>{c.text});
        ExpectLogArgs(std::vector<u32>{c.text});
        EXPECT_EQ(Path(), (std::vector<u32>{kPending, kVeneer, kCond42}));
        EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, Data(e)}})) << "the user named into slot 0";
        ExpectCallsTo(kPending, {{e}});
        ExpectCallsTo(kVeneer, {{e}});
        ExpectCallsTo(kCond42, {{e}});
        EXPECT_EQ(Peek8(kArray), 0x01u);
        Put8(Data(e) + c.field, 0);
    }
    // +0xD0 first: 1 with +0xBF 4 gives the +0xD0 text.
    Forget();
    Put8(Data(e) + kDataStatusD0, 1);
    Put8(Data(e) + kDataStatusBF, 4);
    Use();
    EXPECT_EQ(Logged(), std::vector<u32>{kD0Text});
    ExpectLogArgs(std::vector<u32>{kD0Text});
}

TEST_F(AimRecordUseTest, EntityGoneDuringTheEffect) {
    vanish = true;
    // The action record's bytes outside reference 0 all differ, so that the
    // copy the release reads is seen whole, not one byte of it.
    const u32 rec = Data(e) + kDataAction;
    PlantDistinct(rec, 4, 21);
    PlantDistinct(rec + 10, 10, 22);
    std::vector<u32> saved;
    for (u32 i = 0; i < 20; i++) saved.push_back(Peek8(rec + i));
    Use();
    // With its only party entity gone the leader-state check ends the turn.
    EXPECT_EQ(Path(), (std::vector<u32>{kResolve, kRelease}));
    ASSERT_EQ(CallsTo(kRelease).size(), 1u);
    const auto release = CallsTo(kRelease)[0];
    // (the action record copy in the caller's frame, reference 0).
    ExpectCallsTo(kRelease, {{release.r0, 0}});
    EXPECT_GE(release.r0, release.sp);
    EXPECT_LT(release.r0, kStackTop);
    EXPECT_EQ(released, saved) << "the copy saved before the use";
    EXPECT_EQ(releasedCode, 1u) << "the saved action record's reference 0";
    EXPECT_EQ(Peek8(kArray), 0u);
}

TEST_F(AimRecordUseTest, LeaderStateChangeSkipsTheFollowUp) {
    SetMs8(kMsTurnsBlocked, 1);
    Use();
    EXPECT_EQ(Path(), (std::vector<u32>{kResolve, kConsume, kPending, kVeneer}));
}

TEST_F(AimRecordUseTest, NonLeaderTurnsTowardTheChosenTarget) {
    // The first slot's definition: area 0x20, relation 3; a kind-1 entity at the user's right.
    const u32 slot = Data(e) + kDataObjects;
    Put16(slot + 4, 50);
    Put16(kRecords + 26 * 50 + 6, 0x23);
    const u32 other = Healthy(5);
    Plant32(TileAt(11, 8) + kTrOccupant, other);
    Put16(other + kEntTileX, 11);
    Put16(other + kEntTileY, 8);
    Put8(Data(e) + kDataDirection, 6);
    Use();
    EXPECT_EQ(Peek8(Data(e) + kDataDirection), 6u) << "a leader keeps its direction";
    Put8(Data(e) + kDataLeader, 0);
    Record(0x01, kRecordId);
    PlantDistinct(Data(e) + kDataFlags18C, 8, 7); // the first use cleared them
    PlantDistinct(Data(e) + kDataFrontX, 4, 8);
    UseChanging(Resolved() +
                std::vector<fentest::ChangedBytes>{fentest::At8(Data(e) + kDataDirection, 2), Removed()});
    EXPECT_EQ(Peek8(Data(e) + kDataDirection), 2u);
    EXPECT_EQ(frontAtEffect, (std::pair<s32, s32>{11, 8}));
}

// The slot uses run for real on slot 2, a usable self-effect; the stop byte
// `stopField`, where given, is set during use `stopAfter`.
class AimRepeatsTest : public AimRecordUseTest {
protected:
    void SetUp() override {
        AimRecordUseTest::SetUp();
        Ov29Through(kSlotUse, &ResolveSlotEffect);
        SlotReady();
        onDispatch = [this](u32* r) {
            if (stopAfter != 0 && CallsTo(kSlotUse).size() == stopAfter) Put8(Data(r[1]) + stopField, 1);
            if (vanish) Plant32(r[1] + kEntKind, 0);
        };
        Forget();
    }
    void Run() { Call(RunEntityActionRepeats_routine, {e}); }
    // Slot 2 in use with three uses.
    void SlotReady() {
        const u32 slot2 = Data(e) + kDataObjects + 8 * 2;
        Put8(slot2, 0x01);
        Put16(slot2 + 4, kDefId);
        Put8(slot2 + 6, 3);
    }
};

TEST_F(AimRepeatsTest, OneUsePerTileStepUntilAStop) {
    Put8(Data(e) + kDataRef0, 2); // the slot index
    Put8(Data(e) + kDataEntryMoved, 1);
    Put8(Data(e) + kDataPreRollFired, 1);
    // Slot 3 in use, marked used and costing two: the upkeep takes its uses.
    const u32 slot3 = Data(e) + kDataObjects + 8 * 3;
    Put8(slot3, 0x01);
    Put16(slot3 + 2, 0x08 | 0x10);
    Put8(slot3 + 6, 5);
    Run();
    EXPECT_EQ(Peek8(slot3 + 6), 3u) << "two uses taken";
    EXPECT_EQ(Peek16(slot3 + 2), 0u) << "the marks cleared";
    ASSERT_EQ(CallsTo(kSlotUse).size(), 1u) << "an exposed entity: one step";
    // (entity, slot = reference 0's first byte, 1, 0, stacked 0).
    ExpectCallsTo(kSlotUse, {{e, 2, 1, 0, 0}});
    ExpectCallsTo(kTileEvent, {{e, 1}, {e, 1}});
    ExpectCallsTo(kRoll, {{e}});
    ExpectCallsTo(kHelper, {{e, 1}});
    ExpectCallsTo(kChain, {{e, 2}});
    ExpectCallsTo(kCond42, {{e}});
    EXPECT_EQ(Peek8(Data(e) + kDataEntryMoved), 0u) << "cleared first";
    EXPECT_EQ(Peek8(Data(e) + kDataPreRollFired), 0u) << "the roll did not fire";
    ASSERT_EQ(CallsTo(kHelper).size(), 1u);
    EXPECT_EQ(CallsTo(kHelper)[0].r1, 1u);
    EXPECT_EQ(CallsTo(kChain)[0].r1, 2u);
    EXPECT_EQ(OrderOf({kRoll, kTileEvent, kSlotUse, kHelper, kChain, kCond42}),
              (std::vector<u32>{kRoll, kTileEvent, kSlotUse, kTileEvent, kHelper, kChain, kCond42}));
    // A shielded entity gets two steps unless a stop byte is set after the first.
    Traits(e, 84);
    for (auto [field, after, uses] : {std::tuple{0u, 0u, 2u}, {kDataEntryMoved, 1u, 1u}, {kDataStopA, 1u, 1u}}) {
        Forget();
        SlotReady();
        Put8(Data(e) + kDataStopA, 0);
        stopField = field;
        stopAfter = after;
        Run();
        EXPECT_EQ(CallsTo(kSlotUse).size(), uses) << field;
        ExpectCallsTo(kSlotUse, std::vector<fentest::ArgList>(uses, {e, 2, 1, 0, 0}));
    }
}

TEST_F(AimRepeatsTest, RollFiredAndTheKindThatForbids) {
    Put16(kRate, 100);
    Cond(e, 31);
    Run();
    EXPECT_EQ(Peek8(Data(e) + kDataPreRollFired), 1u);
    ExpectCallsTo(kHelper, {{e, 0}});
    // Fired with two steps to take (shielded): the fired flag beside the
    // moved byte stops neither.
    Forget();
    Traits(e, 84);
    SlotReady();
    Run();
    EXPECT_EQ(Peek8(Data(e) + kDataPreRollFired), 1u);
    EXPECT_EQ(CallsTo(kSlotUse).size(), 2u);
    Traits(e, 0);
    Forget();
    KindAllows(0);
    Put8(Data(e) + kDataPreRollFired, 7);
    fentest::MemoryWatch watch = WatchMemory();
    Run();
    // Refused by its kind: nothing of the entity stored (the refusal's line is the log's).
    watch.ExpectChangesWithin({{e, e + kGridEntityBytes}, {Data(e), Data(e) + kDataBytes}}, {});
    EXPECT_EQ(Logged(), std::vector<u32>{kRepeatText});
    ExpectLogArgs(std::vector<u32>{kRepeatText});
    EXPECT_EQ(CallsTo(kSlotUse).size(), 0u);
    ExpectCallsTo(kKindByte, {{140}}); // the floor's grid kind
    EXPECT_EQ(Peek8(Data(e) + kDataPreRollFired), 7u);
}

TEST_F(AimRepeatsTest, EntityGoneOrLeaderStateEndsTheRepeats) {
    Put8(Data(e) + kDataRef0, 2); // the slot index
    Traits(e, 84);
    vanish = true; // during the first use
    Run();
    EXPECT_EQ(CallsTo(kSlotUse).size(), 1u);
    EXPECT_EQ(CallsTo(kHelper).size(), 0u) << "no upkeep for a gone entity";
    EXPECT_EQ(CallsTo(kCond42).size(), 1u);
    ExpectCallsTo(kSlotUse, {{e, 2, 1, 0, 0}});
    ExpectCallsTo(kChain, {});
    ExpectCallsTo(kCond42, {{e}});
    Forget();
    Plant32(e + kEntKind, kKindActor);
    vanish = false;
    SetMs8(kMsTurnsBlocked, 1);
    Run();
    EXPECT_EQ(CallsTo(kSlotUse).size(), 1u);
    EXPECT_EQ(CallsTo(kHelper).size(), 1u);
    // One use and its upkeep, the second step not taken.
    ExpectCallsTo(kSlotUse, {{e, 2, 1, 0, 0}});
    ExpectCallsTo(kHelper, {{e, 1}});
    ExpectCallsTo(kChain, {{e, 2}});
    ExpectCallsTo(kCond42, {{e}});
}

} // namespace
} // namespace record_use_test
