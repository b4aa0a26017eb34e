// The fixture of the effect handlers: the status setter fixture (the mode's
// real random generator, the real message log, names, status mask, effect
// wrappers and conditions as effective bits behind the condition veneer's
// word) with the effect records (effect_records.h: the planted grid behind
// the real tile lookups and more) and
// - a user (party slot 0, the party leader) and a target (second list, slot
//   4) standing side by side, both present with 40 points, the target marked
//   as aimed at (data +0x162 = 1) as the dispatcher leaves it for a handler;
//   the grid of fixed-layout kind 1, whose fixed-kind entry refuses warps;
// - the real shared hit (EffectHandlerCommon, the type, strength and
//   definition readers, the outcome and its hit roll over planted ROM
//   tables): the entry's definition gives a sure hit while `hit`, else a
//   sure miss (which logs kMissText); ResolveOutcomeLarge (no translation)
//   fills the outcome record with `amount` scaled by the power over 256 and
//   ApplyEffectRecord (no translation) applies it unless `notApplied`,
//   taking it off the target's points with `lowersPoints`; the typed and the
//   small hit run for real too (FixedCountOutcome, no translation, gives the
//   count times `matchup`); `resolves`, `applies`, `typedHits`, `smallHits`
//   record them, `records` the other applications;
// - the real chance tests; ChanceDraw plants a seed whose next two percent
//   draws are a given value (a hit roll before the chance takes the first),
//   ChanceDraws counts the draws of a run besides its hit rolls;
// - the real protection source (StatusCheck5E) over the player's class-15
//   records (none unless a test puts one, class15_records.h);
// - the real points change with its popup record, the real outcome id, the
//   existence copy and bypassed condition test behind recorders, the real
//   record fill behind CallLiteralWith0 over the ROM routine's contract, the
//   party's real record sync and redraw (UsePartySync);
// - the routines without a translation that the handlers and their
//   follow-ups reach, answering by their contracts and recorded: the +0xBF
//   setters (BF_A value 2, BF_B value 1, BF_C value 4, BF_D value 3),
//   SetStatusC4_C (+0xC4 value 1) and SetStatusD0_A (+0xD0 value 3, turns
//   plus one) write their value unless the target holds it already;
//   SetStatusBD_Turns sets +0xBD value 1 for its turns unless the target
//   holds value 2 or 5; SetStatus119 and SetStatusC4_Link only record; the
//   stage lowerings of +0x24, +0x28 and +0x2C lower the indexed halfword by
//   the amount (+0x2C by 1), never below 0; the user's points loss
//   (`losses`); the ROM routines behind the status display veneers;
// - the placement of a record near a tile (`placed`), translated but
//   doubled: it flies the record and queues its sprite in the tile graphics
//   (view offsets, templates, the object queue), display state these tests
//   do not plant.
// Run a handler with RunHandler(routine, pass-through[, stack words]) or Run
// (no log or call reset, a pass-through whose low half is 0); read back what
// it did from the data blocks, Logged() or Texts(), `effects` and the
// recorded calls.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game/overlays/ov29/effects/tests/effect_records.h"
#include "game/overlays/ov29/tests/status_setter_fixture.h"
#include "game/overlays/ov29/tests/class15_records.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace effect_fixture {
using namespace status_setter_fixture;
using effect_records::AmountOutcome;

template <class Self>
class EffectFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kPopupRecord = 0x02284100;
    static constexpr u32 kResolve = ResolveOutcomeLarge_routine.address, kApply = EffectOutcomeFinish_routine.address,
                         kPresent = EntityExists_at_02321438_routine.address,
                         kBypassed = GuardedConditionCheck_routine.address;
    static constexpr u32 kUserSlot = 0, kTargetSlot = 4;
    static constexpr s32 kUserX = 10, kUserY = 10;
    // Where the status display veneers lead: a test address.
    static constexpr u32 kStatusDisplay = 0x02300100;
    // A pass-through value whose low halfword is 0: the outcome keeps the
    // entry's own id.
    static constexpr u32 kPassKeepsId = 0x5A5A0000;
    static constexpr u32 kRecordFill = 0xA5;
    static constexpr u32 kBFA = SetStatusBF_A_routine.address, kBFB = SetStatusBF_B_routine.address,
                         kBFC = SetStatusBF_C_routine.address, kBFD = SetStatusBF_D_routine.address,
                         kC4C = SetStatusC4_C_routine.address, kD0A = SetStatusD0_A_routine.address,
                         kLower24 = AdjustTargetHalfword24_routine.address,
                         kLower28 = AdjustTargetHalfword28_routine.address,
                         kLower2C = LowerTargetHalfword2C_routine.address, kTurns = SetStatusBD_Turns_routine.address,
                         k119 = SetStatus119_routine.address, kLink = SetStatusC4_Link_routine.address,
                         kStateTest = EffectTargetCheckB_routine.address, kLoss = ApplyAmountToSelf_routine.address,
                         kRecordApply = ApplyEffectRecord_routine.address,
                         kTypedHit = ResolveOutcomeAndFinishC_routine.address,
                         kSmallHit = ResolveOutcomeSmallAndFinish_routine.address,
                         kEventScript = AmbientTurnUpdate_routine.address,
                         kTileTest = TileTerrainCheck_routine.address, kFill = CallLiteralWith0_routine.address,
                         kPlace = PlaceObjectNearTile_routine.address;

    struct Resolve {
        u32 user, target, type, strength, byte15, record, power, effectId, flag;
    };
    struct Apply {
        u32 user, target, entry, record, outcomeId, result;
    };
    // What a double saw: r0..r3 and the stacked words it reads.
    struct Seen {
        std::vector<u32> args;
    };
    struct Placed {
        u32 user, carrier, record, flag, fifth, sixth;
        s32 x, y;             // the carrier's tile
        std::vector<u8> held; // the record it carries
    };

    // EffectFixture's set-up: StatusSetterFixture's, then its own.
    void SetUpEffectFixture() {
        self().SetUpStatusSetterFixture();
        // Both message forms recorded on their way, for ExpectLogCalls.
        self().Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
        self().UseEffectRecords();
        // The points change's popup record, free, and its threshold.
        self().Plant32(0x022EA800, kPopupRecord);
        self().Fill(kPopupRecord, 0x40, 0);
        self().Plant32(0x022EA808, static_cast<u32>(-10));
        // Its caps on the maximum, and no boost under condition 0x34.
        for (u32 pool : {0x023155F4u, 0x023152E0u, 0x02318454u}) self().Plant32(pool, 999);
        self().PlantPool(0x023155F0, 4);

        // ResolveOutcomeLarge(user, target, type, strength; stacked byte 15,
        // record, power, effect id, flag): the short path's record with the
        // amount scaled by power / 256.
        self().Ov29Fake(kResolve, [this](u32* r) {
            const Resolve c{r[0],
                            r[1],
                            r[2],
                            r[3],
                            fen::StackArg(0),
                            fen::StackArg(1),
                            fen::StackArg(2),
                            fen::StackArg(3),
                            fen::StackArg(4)};
            resolves.push_back(c);
            const int64_t scaled = static_cast<int64_t>(amount) * static_cast<s32>(c.power);
            RecompWrite32(c.record + kOrAmount, static_cast<u32>(static_cast<s32>(scaled / 256)));
            RecompWrite32(c.record + kOrKind, 0);
            RecompWrite32(c.record + kOrClass, 2);
            RecompWrite8(c.record + kOrType, c.type);
            RecompWrite8(c.record + kOrCategory, RecompRead8(self().Def(c.effectId & 0xFFFF) + 3));
            RecompWrite8(c.record + kOrCritical, 0);
            RecompWrite8(c.record + kOrNoEffect, 0);
            RecompWrite8(c.record + kOrBlocked, 0);
            return 0u;
        });
        // EffectOutcomeFinish runs for real, its hit roll over the ROM's
        // tables: the entry's definition gives a sure hit (accuracy above 100)
        // while `hit`, else accuracy 0 (a sure miss); each call recorded with
        // its result (`applies`).
        UseHitRoll();
        self().Plant32(0x0230D118, 999); // FixedCountOutcome's largest count
        self().MarkPassThrough(kApply);
        self().Ov29Double(kApply, [this](u32* r) {
            RecompWrite8(self().Def(RecompRead16(r[2] + kEeEffectId)) + kDefAccuracy, hit ? 0xFF : 0);
            Apply a{r[0], r[1], r[2], r[3], fen::Sext16(fen::StackArg(0)), 0};
            const size_t before = records.size();
            EffectOutcomeFinish();
            records.resize(before); // `records` keeps the applications outside the hit
            hitRolls++;
            a.result = r[0];
            applies.push_back(a);
        });
        // The protection source runs for real over the player's class-15
        // records, none of which names a status unless a test puts one.
        self().UseClass15();
        self().OverlayThrough(29, Self::kSource, &StatusCheck5E);
        // The existence copy and the bypassed condition test run for real,
        // their calls recorded.
        self().Ov29Through(kPresent, &EntityExists);
        self().Ov29Through(kBypassed, &GuardedConditionCheck);
        // The outcome id runs for real (a value whose low halfword is 0 keeps
        // the entry's own id), its calls recorded.
        self().Real(EffectOutcomeId_routine, &EffectOutcomeId);
        // The ROM routines behind the status display veneers: (entity, a fixed
        // argument), no result used.
        for (u32 pool : {0x022E41D8u, 0x022E41ECu, 0x022E45C4u, 0x022E46CCu, 0x022E4710u, 0x022E564Cu, 0x022E66D4u,
                         0x022E6780u, 0x022E6794u, 0x022E68ECu, 0x022E6904u, 0x022E6920u})
            self().Plant32(pool, kStatusDisplay);
        self().Ov29Double(kStatusDisplay);
        // The grid is of fixed-layout kind 1, whose fixed-kind entry refuses
        // warps.
        self().SetMs8(kMsGridKind, 1);
        self().Plant32(0x02344108, kFixedKinds);
        self().Fill(kFixedKinds, 24, 0);
        UsePartySync();
        UseSetterContracts();

        // The floor lets them act (no blocked turn, no floor end, no area
        // that hides conditions), and neither holds a status, protecting bit
        // or effective condition but those a test gives.
        for (u32 field : {kMsTurnsBlocked, kMsFloorFlag00F, kMsAreaProperty012}) self().SetMs8(field, 0);
        user = self().Stand(kUserSlot, kUserX, kUserY);
        target = self().Stand(kTargetSlot, kUserX + 1, kUserY);
        for (u32 e : {user, target}) {
            const u32 data = self().Data(e);
            self().Fill(data + kDataStatusBD, 1, 0);
            self().Fill(data + kDataByte104, 1, 0);
            self().Fill(data + kDataStatsBits, 16, 0);
            self().Fill(data + kDataCondEffective, 16, 0);
            self().Fill(data + kDataUseMark, 1, 0); // not marked by a use yet
        }
        self().Actor(kUserSlot);
        self().Actor(kTargetSlot);
        for (u32 e : {user, target}) {
            self().Put16(self().Data(e) + kDataPoints, 40);
            self().Put16(self().Data(e) + kDataBaseMax, 40);
        }
        self().Put8(self().Data(target) + kDataAimed, 1);
        // The entry's effect prepares the user's states 1 to 15.
        for (u32 v = 1; v <= 15; v++) self().PairState(self().EffectId(), v);
        u = self().Data(user);
        t = self().Data(target);
        self().CacheLeader(user);
        self().Forget();
    }

    // Writes `value` into the entity's status byte unless it holds it; 1 when written.
    static u32 SetByte(u32 entity, u32 field, u32 value) {
        const u32 at = Self::Data(entity) + field;
        if (RecompRead8(at) == value) return 0;
        RecompWrite8(at, value);
        return 1;
    }
    // The mode reset and end (ModeResetViaOv10, PartyPanelsRefresh) for real
    // over the real panel release and fill: the control block behind its
    // word with the mode's byte +2 at 0 (the end resets again); the entry
    // release's byte fill (destination, count, byte), overlay 10's panel
    // routine and the shown panels' routine behind ForwardToLiteralOne's word
    // (none translated) by their contracts; `panels` the (panel entry, kind
    // id) each party panel was filled with.
    static constexpr u32 kControlCell = 0x02284D90, kControl = 0x02289000, kGlobalBytes = 0x02284DA0;
    static constexpr u32 kPanels = kControl + 0xB8, kPanelBytes = 92, kPanelsShown = kControl + 0x228;
    void UseModeReset() {
        // Test routines behind the entry release's and the shown panels' words.
        constexpr u32 kByteFill = 0x0228FF00, kShownRoutine = 0x0228FF10, kPanelFill = 0x022C1DE0;
        self().PlantOverlaySignature(10);
        self().Plant32(0x022E8CE4, kControlCell);
        self().Plant32(0x022E8E5C, kControlCell);
        self().Plant32(kControlCell, kControl);
        self().Fill(kControl, 0x240, 0);
        self().Plant32(0x0204AF74, kGlobalBytes);
        self().Fill(kGlobalBytes, 8, 0);
        self().Plant32(0x022E8E58, kModeStatePointerWord);
        self().Plant32(0x022E8E54, 999);
        self().Plant32(0x022C1D74, kByteFill);
        self().Ov29Fake(kByteFill, [](u32* r) {
            for (u32 i = 0; i < r[1]; i++) RecompWrite8(r[0] + i, r[2]);
        });
        // (panel entry, +0xB0, name, kind id; level, points, maximum, image,
        // animation): the entry in use.
        self().OverlayDouble(10, kPanelFill, [this](u32* r) {
            RecompWrite8(r[0], 1);
            panels.push_back({r[0], r[3]});
        });
        self().Plant32(ForwardToLiteralOne_routine.address + 12, kShownRoutine);
        self().Ov29Fake(kShownRoutine, [](u32* r) { EXPECT_EQ(r[0], kPanels) << "the shown panels"; });
        for (auto [address, native] : std::initializer_list<std::pair<u32, void (*)()>>{
                 {ModeResetViaOv10_routine.address, &ModeResetViaOv10},
                 {PartyPanelsRefresh_routine.address, &PartyPanelsRefresh},
                 {FillPartyPanels_routine.address, &FillPartyPanels}})
            self().Ov29Through(address, native);
        self().OverlayThrough(10, TeamPanelEntriesClearAll_routine.address, &TeamPanelEntriesClearAll);
    }

    // The hit roll's ROM data: no sure-hit or ambient id, no penalties,
    // neutral multipliers at every stage, no stage bit; the kind classifier
    // behind ForwardKindA's word (no id of class 2); the outcome's words: no
    // id of its own, the miss text (its low halfword) and the number shown.
    static constexpr u32 kHitTables = 0x02287400, kKindClassifier = 0x02287300, kDefAccuracy = 11;
    static constexpr u32 kRecordRoutine = 0x02287310; // the ROM routine behind CallLiteralWith0's word
    static constexpr u32 kMissText = 0x2F14;
    void UseHitRoll() {
        self().Plant32(0x02324010, 0x7600);
        self().Plant32(0x0232401C, 0x7601);
        self().PlantVariable(0x02324014, 0);
        self().PlantVariable(0x02324018, 0);
        self().Plant32(0x02324020, 999);
        self().Plant32(0x02324024, kHitTables);
        self().Fill(kHitTables, 0x20, 0);
        for (u32 i = 0; i < 2 * 42; i++) self().Plant32(kHitTables + 0x20 + 4 * i, 256); // two rows of 168 bytes
        self().Plant32(0x02324028, kHitTables + 0x20);
        self().Plant32(0x0232402C, kHitTables + 0x20);
        self().Plant32(0x02054768, kKindClassifier);
        self().Fake(kKindClassifier, [](u32*) { return 0u; });
        self().Plant32(0x02332F04, 0x7602);
        self().Plant32(0x02332F08, kModeStatePointerWord);
        self().Plant32(0x02332F0C, 0);
        self().Plant32(0x02332F10, 0x2F10);
        self().Plant32(0x02332F14, kMissText);
    }

    // The party's record sync and redraw run for real: party slot i's holder
    // byte is i + 1; the game state's id test behind ProgressMarkId's veneer
    // and the routine GameRecsCall hands the array to are the ROM's (the
    // test accepts no id, so no progress is noted); MemberBonusRefresh has
    // no translation: (entity), the bonus it rebuilds left as it is.
    static constexpr u32 kHolders = 0x02284E00, kStateIdTest = 0x02284E10, kRecordsHandedOn = 0x02284E20;
    static constexpr u32 kFixedKinds = 0x02284E50; // the fixed-kind entries of kinds 0 and 1
    void UsePartySync() {
        self().Plant32(0x02346F10, kHolders);
        for (u32 i = 0; i < kPartySlots; i++) self().Put8(kHolders + i, i + 1);
        self().Plant32(0x0200E39C, 0); // IdGroupOf3Base's K
        self().Plant32(0x0200EB60, kStateIdTest);
        self().Returns(kStateIdTest, 0);
        self().Plant32(0x0200F38C, kRecordsHandedOn);
        self().Fake(kRecordsHandedOn, [](u32* r) {
            EXPECT_EQ(r[0], Self::kGsRecords) << "the current array";
            EXPECT_EQ(r[1], 50u) << "its length";
        });
        self().Plant32(0x022FB838, 999); // RecomputeEntityBonus's cap
        self().Ov29Fake(MemberBonusRefresh_routine.address,
                        [](u32* r) { EXPECT_EQ(RecompRead32(r[0] + kEntKind), kKindActor) << "a party entity"; });
    }

    // The game's 50 shared records (the game state's record array, UseClass15's)
    // and a data block's held record: flags, holder, parameter, id.
    static constexpr u32 kGameRecords = Self::kGsRecords;
    void GameRec(u32 i, u32 flags, u32 holder, u32 param, u32 id) {
        const u32 rec = kGameRecords + 6 * i;
        self().Put8(rec, flags);
        self().Put8(rec + 1, holder);
        self().Put16(rec + 2, param);
        self().Put16(rec + 4, id);
    }
    void Held(u32 data, u32 flags, u32 holder, u32 param, u32 id) {
        self().Put8(data + kDataHeldItem + kGameRecFlags, flags);
        self().Put8(data + kDataHeldItem + kGameRecOwner, holder);
        self().Put16(data + kDataHeldItem + kGameRecValue, param);
        self().Put16(data + kDataHeldItem + kGameRecId, id);
    }
    std::vector<u32> Record(u32 data) {
        return {
            self().Peek8(data + kDataHeldItem + kGameRecFlags), self().Peek8(data + kDataHeldItem + kGameRecOwner),
            self().Peek16(data + kDataHeldItem + kGameRecValue), self().Peek16(data + kDataHeldItem + kGameRecId)};
    }
    // FormatEntityName's (slot, entity, flag) of each call.
    static std::vector<std::vector<u32>> Named() {
        std::vector<std::vector<u32>> out;
        for (const auto& c : Self::CallsTo(Self::kName)) out.push_back({c.r0, c.r1, c.r2});
        return out;
    }
    // The next two percent draws of the main sequence: a chance of p passes
    // when the draw is below p; a hit roll before the chance takes the first.
    void ChanceDraw(u32 draw) { self().PlantDraws({{100, draw}, {100, draw}}); }
    // The hit roll's draw where a sequence plants one: any value does.
    static constexpr ov29generator::Draw kHitRollDraw{100, 0, 99};
    // The draws the last run took besides its hit rolls (one in each
    // EffectOutcomeFinish).
    u32 ChanceDraws() { return self().DrawsTaken() - drawsBefore - (hitRolls - rollsBefore); }

    // Runs a handler with the handler arguments (user, target, entry, value).
    // Every shared hit it makes takes the pass-through value (r3, unless
    // `passThroughInR3` is cleared for a handler that takes it stacked) as its
    // fifth argument, the word EffectOutcomeId turns into the outcome's id.
    u32 RunHandler(const fen::Routine& handler, u32 passThrough = 0, const std::vector<u32>& stack = {}) {
        self().Forget();
        resolves.clear();
        applies.clear();
        Before();
        self().Ov29Through(EffectHandlerCommon_routine.address, &EffectHandlerCommon);
        const u32 result = self().CallWith(handler.address, {user, target, self().entry, passThrough}, stack).r0;
        if (passThroughInR3) {
            for (const fentest::Call& c : self().CallsTo(EffectHandlerCommon_routine.address)) {
                EXPECT_EQ(c.stack[0], passThrough) << "the shared hit's pass-through value";
                EXPECT_EQ((std::vector<u32>{c.r0, c.r1, c.r2}), (std::vector<u32>{user, target, self().entry}))
                    << "the shared hit's user, target and entry";
            }
        }
        return result;
    }
    bool passThroughInR3 = true;
    // The handler called as the dispatcher calls it, nothing forgotten; its r0.
    u32 Run(const fen::Routine& handler, u32 pass = kPassKeepsId) {
        Before();
        return self().CallWith(handler.address, {user, target, Self::kEntry, pass}).r0;
    }
    u32 RunAs(const fen::Routine& handler, u32 a, u32 b, u32 pass = kPassKeepsId) {
        Before();
        return self().CallWith(handler.address, {a, b, Self::kEntry, pass}).r0;
    }
    // Where the draws and hit rolls stood before a run.
    void Before() {
        drawsBefore = self().DrawsTaken();
        rollsBefore = hitRolls;
    }
    // The message calls since the calls were last forgotten: LogMessageIfSeen
    // for the user (or `alone`), LogMessageIfSeen2 for the user and the target
    // (or `on`), their ids in the order of `ids` (the texts logged, some of
    // which come by other routines).
    void ExpectLogCalls(const std::vector<u32>& ids, u32 on = 0, u32 alone = 0) {
        ov29log::ExpectLogCallsAmong(ids, alone != 0 ? alone : user, user, on != 0 ? on : target);
    }
    // Every text of `ids` went through LogMessageIfSeen2 for the user and the
    // target (or `on`), in order, and nothing through LogMessageIfSeen: the
    // message calls whole.
    void ExpectLoggedForTarget(const std::vector<u32>& ids, u32 on = 0) {
        ov29log::ExpectLog2Calls(ids, user, on != 0 ? on : target);
        fentest::ExpectCallsTo(LogMessageIfSeen_routine.address, {});
    }
    // The text ids logged since the last call, the log's row ring emptied.
    std::vector<u32> Texts() {
        std::vector<u32> out = self().Logged();
        self().Put16(kSecond + ov29::kSsWrite, 0);
        self().Put16(kSecond + ov29::kSsRead, 0);
        self().lines.clear();
        return out;
    }

    static std::string Hex(u32 v) {
        char text[12];
        std::snprintf(text, sizeof text, "%08X", v);
        return text;
    }

    u32 user = 0, target = 0, u = 0, t = 0;
    // What the hit's neighbours answer.
    bool hit = true, notApplied = false, lowersPoints = false;
    s32 matchup = 1; // the matchup multiplier of the small hit's outcome
    s32 amount = 10;
    std::vector<Resolve> resolves;
    std::vector<Apply> applies;
    u32 hitRolls = 0, drawsBefore = 0, rollsBefore = 0;
    // What the contract doubles answer and saw.
    std::vector<Seen> losses, records, typedHits, smallHits;
    std::vector<Placed> placed;
    std::vector<std::pair<u32, u32>> panels;

private:
    void UseSetterContracts() {
        // The +0xBF setters (user, target, two flags; BF_B a stacked byte),
        // SetStatusC4_C (user, target, report flag) and SetStatusD0_A (user,
        // target, check flag, turns; stacked blocking value, test-only flag).
        for (auto [address, value] : {std::pair{kBFA, 2u}, {kBFB, 1u}, {kBFC, 4u}, {kBFD, 3u}})
            self().Ov29Fake(address, [value](u32* r) { return SetByte(r[1], kDataStatusBF, value); });
        self().Ov29Fake(kC4C, [](u32* r) { return SetByte(r[1], kDataStatusC4, 1); });
        self().Ov29Fake(kD0A, [](u32* r) {
            if (SetByte(r[1], kDataStatusD0, 3)) RecompWrite8(Self::Data(r[1]) + kDataCounterD1, r[3] + 1);
            return 1u;
        });
        // The stage lowerings (user, target, index 0 or 1, amount; stacked
        // check flag and argument for +0x24 and +0x28): signed, never below 0.
        for (auto [address, base] : {std::pair{kLower24, 0x24u}, {kLower28, 0x28u}, {kLower2C, 0x2Cu}})
            self().Ov29Fake(address, [base, address](u32* r) {
                if (r[2] > 1) return;
                const u32 at = Self::Data(r[1]) + base + 2 * r[2];
                const s32 by = address == kLower2C ? 1 : static_cast<s32>(r[3]);
                const s32 now = static_cast<s16>(RecompRead16(at)) - by;
                RecompWrite16(at, static_cast<u32>(now < 0 ? 0 : now));
            });
        // SetStatusBD_Turns (user, target, turns, log flag): +0xBD value 1
        // with the turns, unless the target holds value 2 or 5.
        self().Ov29Fake(kTurns, [](u32* r) {
            const u32 d = Self::Data(r[1]), held = RecompRead8(d + kDataStatusBD);
            if (held == 2 || held == 5) return;
            RecompWrite8(d + kDataStatusBD, 1);
            RecompWrite8(d + kDataStatusBE, r[2]);
        });
        for (u32 a : {k119, kLink}) self().Ov29Returns(a, 1);
        // ApplyAmountToSelf(entity, amount, word, word; effect id, word, text
        // id, kind, two words): the loss with its ten arguments.
        self().Ov29Fake(kLoss, [this](u32* r) {
            std::vector<u32> a{r[0], r[1], r[2], r[3]};
            for (u32 i = 0; i < 6; i++) a.push_back(fen::StackArg(i));
            losses.push_back({a});
        });
        // ApplyEffectRecord(acting, entity, record, keep-one-point flag; award
        // flag, action id, after-effects flag, display flag): the record's
        // blocked byte cleared before it works and set again when
        // `notApplied`; with `lowersPoints` the amount taken off the entity's
        // points, never below 0; `records` the (entity, amount, kind, action
        // id) of each.
        self().Ov29Fake(kRecordApply, [this](u32* r) {
            const u32 entity = r[1], record = r[2];
            const s32 amount = static_cast<s32>(RecompRead32(record + kOrAmount));
            records.push_back({{entity, static_cast<u32>(amount), RecompRead32(record + kOrKind), fen::StackArg(1)}});
            RecompWrite8(record + kOrBlocked, notApplied ? 1 : 0);
            if (lowersPoints && !notApplied) {
                const u32 points = self().Data(entity) + kDataPoints;
                const s32 left = static_cast<s16>(RecompRead16(points)) - amount;
                RecompWrite16(points, static_cast<u32>(left < 0 ? 0 : left));
            }
            return 0u;
        });
        // The typed hit (user, target, type, entry; power, pass-through) and
        // the small one (user, target, entry, power; pass-through) run for
        // real, their arguments recorded: the typed one through
        // ResolveOutcomeLarge's contract and the real outcome, the small one
        // through FixedCountOutcome (no translation), whose record carries
        // the count (its power, at least 1) times `matchup`.
        self().Ov29Through(kTypedHit, &ResolveOutcomeAndFinishC, [this](u32* r) {
            typedHits.push_back({{r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1)}});
        });
        self().Ov29Through(kSmallHit, &ResolveOutcomeSmallAndFinish, [this](u32* r) {
            smallHits.push_back({{r[0], r[1], r[2], r[3], fen::StackArg(0)}});
        });
        self().Ov29Fake(FixedCountOutcome_routine.address, [this](u32* r) {
            const u32 record = fen::StackArg(1);
            const s32 most = static_cast<s32>(RecompRead32(0x0230D118));
            const s32 count = std::min(std::max(static_cast<s32>(fen::StackArg(0)), 1), most);
            RecompWrite8(record + kOrType, r[2]);
            RecompWrite8(record + kOrCategory, r[3]);
            RecompWrite32(record + kOrAmount, static_cast<u32>(count * matchup));
            RecompWrite32(record + kOrKind, 0);
            RecompWrite32(record + kOrClass, 2);
            return 0u;
        });
        // CallLiteralWith0(record, id, value) runs for real, its calls
        // recorded; the ROM's record routine behind its word (record, id, 0,
        // value) fills the six-byte GameRec.
        self().Ov29Through(kFill, &CallLiteralWith0);
        self().Plant32(0x02344BE0, kRecordRoutine);
        self().Ov29Fake(kRecordRoutine, [](u32* r) {
            EXPECT_EQ(r[2], 0u);
            RecompWrite8(r[0], kRecordFill);
            RecompWrite8(r[0] + 1, 0);
            RecompWrite16(r[0] + 2, r[3]);
            RecompWrite16(r[0] + 4, r[1]);
        });
        // PlaceObjectNearTile(user, carrier, record, flag; stacked pixel
        // offset pair or 0, a byte passed on) puts the record at or near the
        // carrier's tile: doubled, its flight and sprite need display state
        // not planted here.
        self().Ov29Fake(kPlace, [this](u32* r) {
            const u32 carrier = r[1];
            placed.push_back({r[0], carrier, r[2], r[3], fen::StackArg(0), fen::StackArg(1),
                              static_cast<s16>(RecompRead16(carrier + kEntTileX)),
                              static_cast<s16>(RecompRead16(carrier + kEntTileY)),
                              self().Bytes(RecompRead32(carrier + kEntData), 6)});
            return 0u;
        });
    }
};

class EffectFixture : public ov29test::ModeStateTest,
                      public EntityFixturePart<EffectFixture>,
                      public EntityGridFixturePart<EffectFixture>,
                      public ov29generator::WithGenerator<EffectFixture>,
                      public fentest::ClibFormat<EffectFixture>,
                      public ov29services::MainServices<EffectFixture>,
                      public AnimationFixturePart<EffectFixture>,
                      public class15_records::WithClass15<EffectFixture>,
                      public StatusSetterFixturePart<EffectFixture>,
                      public ov29fade::WithAmbientFade<EffectFixture>,
                      public ov29waits::WithEffectWaits<EffectFixture>,
                      public effect_records::WithEffectRecords<EffectFixture>,
                      public EffectFixturePart<EffectFixture> {
public:
    using EffectFixturePart<EffectFixture>::Record, EffectFixturePart<EffectFixture>::Run;
    using effect_records::WithEffectRecords<EffectFixture>::OrderOf;
    using StatusSetterFixturePart<EffectFixture>::Actor;
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpEffectFixture();
        // An entity argument gone wrong on its way to the log fails the test.
        this->shownOfRecordsOnly = true;
    }
};

} // namespace effect_fixture
