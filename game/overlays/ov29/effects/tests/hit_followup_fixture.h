// The fixture of the handlers that hit and then run a follow-up: the effect
// fixture (user and target side by side, the real shared hit over its two
// neighbours' contracts, the real chance tests with ChanceDraw, the
// untranslated setters answering by their contracts) with the translated
// follow-ups running for real behind recorders (Real): the status setters
// of +0xD0, +0xC4 value 7, +0xD2 and the +0x114 stack, the clears of +0xC4
// value 1, +0xD2, +0xD5 and +0xBF, the stage and factor routines, the points
// change and the anonymous effect record; their message pool words hold their
// own low halfwords as ids, their rate records give one value each.
// Changed() tells whether a chance-gated follow-up made its change.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "game/overlays/ov29/effects/tests/effect_fixture.h"

namespace hit_followup_fixture {
using namespace effect_fixture;

// The changes a chance-gated follow-up makes on the target (or user).
enum class Change : u8 {
    kD0Value1,     // SetStatusD0_C(user, target, 0, 0): +0xD0 value 1, counter 3
    kD0Value2,     // SetStatusD0_D(user, target, 0, 0): +0xD0 value 2, counter 5
    kStack119,     // SetStatus119(user, target, 1, 0)
    kC4Value7,     // SetStatusC4_B(user, target, 59, 0): +0xC4 value 7, counter 4, word 59
    kC4Set,        // SetStatusC4_C(user, target, 0)
    kBFValue1,     // SetStatusBF_B(user, target, 0, 0; 0)
    kBFValue2,     // SetStatusBF_A(user, target, 0, 0)
    kBFValue4,     // SetStatusBF_C(user, target, 0, 0)
    kFactorHalved, // ScaleTargetWord34(user, target, 1, 0x80; 0): factor 1 from 256 to 128
    kStage2CDown,  // LowerTargetHalfword2C(user, target, 1, 0)
    kStage28Down,  // AdjustTargetHalfword28(user, target, 0, 1; 1, 0): index 0, apart from the amount
    kUserByte15F,  // the user's +0x15F set
};

class HitFollowupFixture : public EffectFixture {
public:
    static constexpr u32 kLevelTexts = 0x02284300;

    void SetUp() override {
        EffectFixture::SetUp();
        for (auto [routine, native] : std::initializer_list<std::pair<fen::Routine, void (*)()>>{
                 {SetStatusD0_C_routine, &SetStatusD0_C},
                 {SetStatusD0_D_routine, &SetStatusD0_D},
                 {SetStatusC4_B_routine, &SetStatusC4_B},
                 {SetStatusD2_routine, &SetStatusD2},
                 {ClearStatusD2_routine, &ClearStatusD2},
                 {ClearStatusC4One_routine, &ClearStatusC4One},
                 {ClearStatusD5_routine, &ClearStatusD5},
                 {ClearStatusBF_routine, &ClearStatusBF},
                 {ScaleTargetWord34_routine, &ScaleTargetWord34},
                 {RaiseTargetHalfword24_routine, &RaiseTargetHalfword24},
                 {RaiseTargetHalfword28_routine, &RaiseTargetHalfword28},
                 {StatusSetterForward_routine, &StatusSetterForward},
                 {AdjustEntityPoints_routine, &AdjustEntityPoints},
                 {BuildEffectRecord_routine, &BuildEffectRecord},
                 {EntityStatusBDIs_routine, &EntityStatusBDIs},
                 {TargetHalfword30Test_routine, &TargetHalfword30Test},
                 {EffectChanceOnUser_routine, &EffectChanceOnUser},
                 {EffectChanceOnTarget_routine, &EffectChanceOnTarget}})
            Real(routine, native);

        // The real follow-ups' messages and rate records.
        PlantIds({0x02314534, 0x0231453C, 0x02314540,                         // SetStatusD0_C
                  0x02315100, 0x02315104, 0x02315108, 0x02315110, 0x02315114, // SetStatusD0_D
                  0x02312F68, 0x02312F70, 0x02312F74,                         // SetStatusC4_B
                  0x02307CDC,                                                 // ClearStatusC4One
                  0x0230669C, 0x023066A4,                                     // ClearStatusD5 values 1, 3
                  0x0230624C, 0x02306250, 0x02306254,                         // ClearStatusBF values 1 to 4
                  0x02313AF0, 0x02313AF4, 0x02313AF8, 0x02313AFC, 0x02313B00, 0x02313B04, // raise 24
                  0x02313C5C, 0x02313C60, 0x02313C64, 0x02313C68, 0x02313C6C, 0x02313C70, // raise 28
                  0x02313F48, 0x02313F4C, 0x02313F50, 0x02313F54, 0x02313F5C, 0x02313F60, // scale 34
                  0x02314930, 0x02314934});                                               // stack +0x114
        Plant32(0x02313F58, 999);         // the attack factor's maximum
        OneValueRate(0x02314538, 0, 2);   // +0xD0 value 1: a counter of 3
        OneValueRate(0x0231510C, 1, 4);   // +0xD0 value 2: 5
        OneValueRate(0x02312F6C, 2, 3);   // +0xC4 value 7: 4
        OneValueRate(0x0231492C, 3, 6);   // the +0x114 stack: 6
        Plant32(0x02314938, kLevelTexts); // the stack's level texts, "T0x4940 + level"
        for (u32 level = 0; level < 5; level++) Put16(kLevelTexts + 2 * level, 0x4940 + level);
        // A stored message ends the leader's run, which reads the pad's held
        // buttons: none held, so it does not wait.
        Put16(PlantPool(0x022F3088, 4), 0);
        // Both at a maximum of their base (no bonus), neither in a +0xD2 state.
        for (u32 data : {u, t}) {
            Put16(data + kDataBonusMax, 0);
            Put8(data + kDataStatusD2, 0);
        }
        Forget();
    }

    // The target's (and user's) fields these changes touch, back to none.
    void ClearChanges() {
        const u32 t = Data(target);
        for (u32 field : {kDataStatusD0, kDataCounterD1, kDataStatusC4, kDataC4Counter}) Put8(t + field, 0);
        Plant32(t + kDataC4Word, 0);
        Plant32(t + kDataFactors + 4, 256);
        Put8(Data(user) + kDataStageRequest, 0);
    }
    // Whether `c` happened (once, with its contract's arguments when it did).
    bool Changed(Change c) {
        const u32 t = Data(target);
        // `want` holds r0-r3 and the stacked words the callee takes.
        auto called = [&](u32 address, std::vector<u32> want, u32 stackWords = 0) {
            if (Args(address, stackWords).empty()) return false;
            ExpectCallsTo(address, {want});
            return true;
        };
        switch (c) {
        case Change::kD0Value1:
            if (Peek8(t + kDataStatusD0) == 0) return false;
            EXPECT_EQ(Peek8(t + kDataStatusD0), 1u);
            EXPECT_EQ(Peek8(t + kDataCounterD1), 3u);
            ExpectCallsTo(SetStatusD0_C_routine.address, {{user, target, 0, 0}});
            return true;
        case Change::kD0Value2:
            if (Peek8(t + kDataStatusD0) == 0) return false;
            EXPECT_EQ(Peek8(t + kDataStatusD0), 2u);
            EXPECT_EQ(Peek8(t + kDataCounterD1), 5u);
            ExpectCallsTo(SetStatusD0_D_routine.address, {{user, target, 0, 0}});
            return true;
        case Change::kStack119: return called(k119, {user, target, 1, 0});
        case Change::kC4Value7:
            if (Peek8(t + kDataStatusC4) == 0) return false;
            EXPECT_EQ(Peek8(t + kDataStatusC4), 7u);
            EXPECT_EQ(Peek8(t + kDataC4Counter), 4u);
            EXPECT_EQ(Peek32(t + kDataC4Word), 59u);
            ExpectCallsTo(SetStatusC4_B_routine.address, {{user, target, 59, 0}});
            return true;
        case Change::kC4Set: {
            if (CallsTo(kC4C).empty()) return false;
            ExpectCallsTo(kC4C, {{user, target, 0}}); // r3 is not among its arguments
            return true;
        }
        case Change::kBFValue1: return called(kBFB, {user, target, 0, 0, 0}, 1);
        case Change::kBFValue2: return called(kBFA, {user, target, 0, 0});
        case Change::kBFValue4: return called(kBFC, {user, target, 0, 0});
        case Change::kFactorHalved:
            if (Peek32(t + kDataFactors + 4) == 256) return false;
            EXPECT_EQ(Peek32(t + kDataFactors + 4), 128u);
            EXPECT_EQ(Peek32(t + kDataFactors), 256u) << "the other factor";
            ExpectCallsTo(ScaleTargetWord34_routine.address, {{user, target, 1, 0x80, 0}});
            return true;
        case Change::kStage2CDown: return called(kLower2C, {user, target, 1, 0});
        case Change::kStage28Down: return called(kLower28, {user, target, 0, 1, 1, 0}, 2);
        case Change::kUserByte15F: return Peek8(Data(user) + kDataStageRequest) != 0;
        }
        return false;
    }

    // The bytes `c` leaves in the data blocks when it happens, the setters
    // answering by their contracts included; taken before the run (a
    // lowered stage from its value then).
    std::vector<fentest::ChangedBytes> ChangeRows(Change c) {
        const u32 t = Data(target);
        const auto lowered = [&](u32 at, s32 by) {
            const s32 now = S16(at) - by;
            return std::vector{fentest::At16(at, static_cast<u32>(now < 0 ? 0 : now))};
        };
        switch (c) {
        case Change::kC4Set: return {fentest::At8(t + kDataStatusC4, 1)};
        case Change::kBFValue1: return {fentest::At8(t + kDataStatusBF, 1)};
        case Change::kBFValue2: return {fentest::At8(t + kDataStatusBF, 2)};
        case Change::kBFValue4: return {fentest::At8(t + kDataStatusBF, 4)};
        case Change::kStage2CDown: return lowered(t + 0x2E, 1);
        case Change::kStage28Down: return lowered(t + 0x28, 1);
        case Change::kD0Value1: return {fentest::At8(t + kDataStatusD0, 1), fentest::At8(t + kDataCounterD1, 3)};
        case Change::kD0Value2: return {fentest::At8(t + kDataStatusD0, 2), fentest::At8(t + kDataCounterD1, 5)};
        case Change::kC4Value7:
            return {fentest::At8(t + kDataStatusC4, 7), fentest::At8(t + kDataC4Counter, 4),
                    fentest::At8(t + kDataC4Counter2, 0), fentest::At32(t + kDataC4Word, 59)};
        case Change::kFactorHalved: return {fentest::At32(t + kDataFactors + 4, 128)};
        case Change::kUserByte15F: return {fentest::At8(Data(user) + kDataStageRequest, 1)};
        default: return {};
        }
    }
    // The shared hit's marks, planted apart from what it leaves: the user's
    // refusal and its note, the target's hit mark.
    void PlantHitMarks() {
        Put8(Data(user) + kDataRefusedUse, 0x5A);
        Put8(Data(user) + kDataRefusedNote, 0x5C);
        Put8(Data(target) + kDataKindRequest, 0x5B);
    }
    // What the shared hit leaves there: refused on a miss, the target marked on a hit.
    std::vector<fentest::ChangedBytes> HitMarks(bool landed) {
        if (!landed) return {fentest::At8(Data(user) + kDataRefusedUse, 1)};
        return {fentest::At8(Data(user) + kDataRefusedUse, 0), fentest::At8(Data(user) + kDataRefusedNote, 0),
                fentest::At8(Data(target) + kDataKindRequest, 1)};
    }
    // The whole change of both data blocks but their status masks, which the
    // real setters' rebuild writes (its tests see them).
    void ExpectBlocks(fentest::MemoryWatch& watch, const std::vector<fentest::ChangedBytes>& rows) {
        watch.ExpectChangesWithin(BlocksButMasks({Data(user), Data(target)}), rows);
    }

    // No load or store through a pointer the test never planted (the bus
    // reads 0 there and drops a store); the watch's other checks see the rest.
    static void ExpectNoUnplantedPointer(fentest::MemoryWatch& watch) {
        watch.ExpectChanges(watch.AsLeftWithin({{0, 0xFFFFFFFF}}));
    }

    // Handle, under a watch: both data blocks keep everything but the shared
    // hit's marks (none when the hit did not run).
    u32 HandleOnlyHit(const fen::Routine& handler, u32 passThrough = 0, const std::vector<u32>& stack = {}) {
        PlantHitMarks();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Handle(handler, passThrough, stack);
        ExpectBlocks(watch, resolves.empty() ? std::vector<fentest::ChangedBytes>{} : HitMarks(hit));
        return result;
    }

    // The bytes that go with a +0xD2 state, planted apart from what the real
    // setter and clear leave there.
    void PlantD2Companions(u32 data) {
        Put8(data + kDataNoD2Clear, 0x5A);
        Put8(data + kDataLiftMode, 0x5C);
    }
    // What ClearStatusD2 leaves on a state it ends.
    static std::vector<fentest::ChangedBytes> D2EndedRows(u32 data) {
        return {fentest::At8(data + kDataStatusD2, 0), fentest::At8(data + kDataNoD2Clear, 0),
                fentest::At8(data + kDataLiftMode, 0)};
    }
    // What SetStatusD2 leaves for a value without a counter (not 1 or 12):
    // the lift mode of the rising and shown values.
    static std::vector<fentest::ChangedBytes> D2SetRows(u32 data, u32 value) {
        std::vector<fentest::ChangedBytes> rows{fentest::At8(data + kDataStatusD2, value),
                                                fentest::At8(data + kDataNoD2Clear, 1)};
        if (value == 7 || value == 8) rows.push_back(fentest::At8(data + kDataLiftMode, 1));
        if (value == 9 || value == 10 || value == 13) rows.push_back(fentest::At8(data + kDataLiftMode, 2));
        return rows;
    }

    // A rate record [v, v] behind `pool`: the roll gives v.
    void OneValueRate(u32 pool, u32 index, s32 v) { Rate(pool, index, v, v); }

    // Runs the handler and forgets what the doubles saw before.
    u32 Handle(const fen::Routine& handler, u32 passThrough = 0, const std::vector<u32>& stack = {}) {
        losses.clear();
        records.clear();
        typedHits.clear();
        smallHits.clear();
        return RunHandler(handler, passThrough, stack);
    }
};

} // namespace hit_followup_fixture
