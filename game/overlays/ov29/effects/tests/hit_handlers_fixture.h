// The hit follow-up fixture (the real shared hit over its neighbours'
// contracts, the real chance tests, the translated follow-ups run for real
// behind recorders with their messages and one-value rates) with what the
// remaining hit handlers need of the routines they call after or instead of
// the hit, answering by their contracts and recorded:
// - the +0xBF setters (BF_A value 2, BF_B value 1, BF_C value 4, BF_D value
//   3), SetStatusC4_C (+0xC4 value 1) and SetStatusD0_A (+0xD0 value 3,
//   turns plus one) write their value unless the target holds it already;
//   the stage lowerings of +0x24, +0x28 and +0x2C lower the indexed halfword
//   by the amount, never below 0; SetStatusBD_Turns, SetStatus119 and
//   SetStatusC4_Link only record;
// - the preparation test EffectTargetCheckB answers whether the entity's
//   +0xD2 holds `preparedValue`; the tile test answers `tileMarked`;
//   ResolveOutcomeSmallAndFinish answers `outcome`;
// - CallLiteralWith0 fills a six-byte record (kRecordFill, id, value); the
//   placement on the grid behind the real DropRecordNearTarget records the
//   carrier's tile and record (`placed`), and the record's name in a message
//   slot is the slot's word slot | 0x40000;
// - the slot-level veneer's routine and the redraws doubled as in the no-hit
//   fixture.
// Args(routine) gives each recorded call's r0..r3 and stacked words,
// OrderOf the order of the recorded calls to some routines.
#pragma once

#include <vector>

#include "game/overlays/ov29/effects/tests/hit_followup_fixture.h"

namespace hit_handlers_fixture {
using namespace hit_followup_fixture;

class HitHandlersFixture : public HitFollowupFixture {
protected:
    static constexpr u32 kRecordFill = 0xA5;
    static constexpr u32 kSlotLevel = 0x02300110;
    static constexpr u32 kBFA = SetStatusBF_A_routine.address, kBFB = SetStatusBF_B_routine.address,
                         kBFC = SetStatusBF_C_routine.address, kBFD = SetStatusBF_D_routine.address,
                         kC4C = SetStatusC4_C_routine.address, kD0A = SetStatusD0_A_routine.address,
                         kLower24 = AdjustTargetHalfword24_routine.address,
                         kLower28 = AdjustTargetHalfword28_routine.address,
                         kLower2C = LowerTargetHalfword2C_routine.address, kTurns = SetStatusBD_Turns_routine.address,
                         k119 = SetStatus119_routine.address, kLink = SetStatusC4_Link_routine.address,
                         kPrepared = EffectTargetCheckB_routine.address, kTileTest = TileTerrainCheck_routine.address,
                         kOutcome = ResolveOutcomeSmallAndFinish_routine.address,
                         kFill = CallLiteralWith0_routine.address, kPlace = PlaceObjectNearTile_routine.address,
                         kRecordName = SetMessageArgRecord_routine.address;

    struct Placed {
        u32 user, carrier, record, flag, fifth, sixth;
        s32 x, y;             // the carrier's tile
        std::vector<u8> held; // the record it carries
    };

    void SetUp() override {
        HitFollowupFixture::SetUp();
        // The +0xBF setters (user, target, two flags; BF_B a stacked byte),
        // SetStatusC4_C (user, target, report flag) and SetStatusD0_A (user,
        // target, check flag, turns; stacked blocking value, test-only flag).
        for (auto [address, value] : {std::pair{kBFA, 2u}, {kBFB, 1u}, {kBFC, 4u}, {kBFD, 3u}})
            Ov29Fake(address, [value](u32* r) { return SetByte(r[1], kDataStatusBF, value); });
        Ov29Fake(kC4C, [](u32* r) { return SetByte(r[1], kDataStatusC4, 1); });
        Ov29Fake(kD0A, [](u32* r) {
            if (SetByte(r[1], kDataStatusD0, 3)) RecompWrite8(Data(r[1]) + kDataCounterD1, r[3] + 1);
            return 1u;
        });
        // The stage lowerings (user, target, index, amount; stacked check
        // flag and argument for +0x24 and +0x28): signed, never below 0.
        for (auto [address, base] : {std::pair{kLower24, 0x24u}, {kLower28, 0x28u}, {kLower2C, 0x2Cu}})
            Ov29Fake(address, [base, address](u32* r) {
                EXPECT_LE(r[2], 1u) << std::hex << address << ": a stage index";
                const u32 at = Data(r[1]) + base + 2 * (r[2] & 1);
                const s32 amount = address == kLower2C ? 1 : static_cast<s32>(r[3]);
                const s32 now = static_cast<s16>(RecompRead16(at)) - amount;
                RecompWrite16(at, static_cast<u32>(now < 0 ? 0 : now));
            });
        for (u32 a : {kTurns, k119, kLink}) Ov29Double(a);
        // EffectTargetCheckB(entity, entry): the entity already in the
        // preparation state the table gives for the entry's effect.
        Ov29Fake(kPrepared, [this](u32* r) {
            EXPECT_EQ(r[1], entry);
            return RecompRead8(Data(r[0]) + kDataStatusD2) == preparedValue ? 1u : 0u;
        });
        Ov29Fake(kTileTest, [this](u32*) { return tileMarked; });
        // ResolveOutcomeSmallAndFinish(user, target, entry, power; stacked
        // pass-through value) -> the amount, 0 when it did not apply.
        Ov29Fake(kOutcome, [this](u32*) { return outcome; });
        // CallLiteralWith0(record, id, value): the record routine fills the
        // six-byte GameRec.
        Ov29Fake(kFill, [](u32* r) {
            RecompWrite8(r[0], kRecordFill);
            RecompWrite8(r[0] + 1, 0);
            RecompWrite16(r[0] + 2, r[2]);
            RecompWrite16(r[0] + 4, r[1]);
        });
        // PlaceObjectNearTile(user, carrier, record, flag; stacked pixel
        // offset pair or 0, a byte passed on) puts the record at or near the
        // carrier's tile; SetMessageArgRecord(block, slot, record) names it.
        Ov29Fake(kPlace, [this](u32* r) {
            const u32 carrier = r[1];
            placed.push_back({r[0], carrier, r[2], r[3], fen::StackArg(0), fen::StackArg(1),
                              static_cast<s16>(RecompRead16(carrier + kEntTileX)),
                              static_cast<s16>(RecompRead16(carrier + kEntTileY)),
                              Bytes(RecompRead32(carrier + kEntData), 6)});
            return 0u;
        });
        Ov29Fake(kRecordName, [](u32* r) { RecompWrite32(r[0] + 0x10 + 4 * r[1], r[1] | 0x40000); });
        // The routine behind the slot-level veneer: (entity, weight) -> the
        // slot level, 0 here.
        Plant32(0x022FFF58, kSlotLevel);
        Ov29Returns(kSlotLevel, 0);
        for (u32 a :
             {RedrawGridArea_routine.address, UpdateViewDisplay_routine.address, DrawGridView_routine.address})
            Ov29Double(a);
    }

    // Writes `value` into the entity's status byte unless it holds it; 1 when written.
    static u32 SetByte(u32 entity, u32 field, u32 value) {
        const u32 at = Data(entity) + field;
        if (RecompRead8(at) == value) return 0;
        RecompWrite8(at, value);
        return 1;
    }

    // The registers and first stacked words of each recorded call to `routine`.
    static std::vector<std::vector<u32>> Args(const fen::Routine& routine, u32 stackWords = 0) {
        std::vector<std::vector<u32>> out;
        for (const fentest::Call& c : CallsTo(routine.address)) {
            out.push_back({c.r0, c.r1, c.r2, c.r3});
            for (u32 i = 0; i < stackWords && i < 3; i++) out.back().push_back(c.stack[i]);
        }
        return out;
    }
    // The recorded calls to the given addresses, in order.
    static std::vector<u32> OrderOf(std::initializer_list<u32> addresses) {
        std::vector<u32> out;
        for (u32 a : CallOrder())
            for (u32 want : addresses)
                if (a == want) out.push_back(a);
        return out;
    }
    static u32 Count(const fen::Routine& routine) { return static_cast<u32>(CallsTo(routine.address).size()); }

    u32 preparedValue = 0xFF, tileMarked = 0, outcome = 1;
    std::vector<Placed> placed;
};

} // namespace hit_handlers_fixture
