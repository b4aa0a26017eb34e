// The fixture of the effect handlers: the status setter fixture (planted
// grid, the mode's real random generator, the real message log, names, status
// mask, effect wrappers and conditions as effective bits behind the condition
// veneer's word) with
// - a user (party slot 0, the party leader) and a target (second list, slot
//   4) standing side by side, both present with 40 points, the target marked
//   as aimed at (data +0x162 = 1) as the dispatcher leaves it for a handler;
// - an EffectEntry built as a driver builds one (Entry), over a definition
//   table for every effect id behind the definition readers' pool words
//   (Def: the type +2, the strength s16 +0 and the byte +15 of an id);
// - the real shared hit (EffectHandlerCommon and the real type, strength and
//   definition readers), whose two untranslated neighbours answer by their
//   contracts: ResolveOutcomeLarge fills the outcome record with `amount`
//   scaled by the power over 256, EffectOutcomeFinish lands or misses as
//   `hit` says (a miss sets the record's not-applied byte and the user's
//   refusal note, a hit clears the note, marks the target's +0x164 and
//   returns the amount; `notApplied` makes a hit apply nothing,
//   `lowersPoints` takes the amount off the target's points); both are
//   recorded (`resolves`, `applies`);
// - the real chance tests, with the existence copy, the bypassed condition
//   test and the action-tile code (ModeState +0xCD38, 0 for an entity with
//   condition 0x6F or the held flag 0x34) by their contracts;
//   ChanceDraw plants the seed whose next percent draw is a given value, so
//   that a chance passes (a draw below the percent) or fails;
// - the real protection source (StatusCheck5E) over the player's class-15
//   records (none unless a test puts one, upk_class15.h);
// - the real points change with its popup record, and OutcomeIdSelect's
//   class routine answering `outcomeClass` with the two fixed ids 0x7A1 (class
//   9) and 0x7A2 behind its pool words.
// Run a handler with RunHandler(routine, pass-through[, stack words]); read
// back what its follow-up did from the data blocks, Logged(), `effects` and
// the recorded calls.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game/overlays/ov29/tests/stset_fixture.h"
#include "game/overlays/ov29/tests/upk_class15.h"

namespace effect_fixture {
using namespace stset_fixture;

class EffectFixture : public upk_class15::WithClass15<StatusSetterFixture> {
protected:
    static constexpr u32 kDefDesc = 0x02280000, kDefs = 0x02280010, kDefBytes = 26, kDefIds = 520;
    static constexpr u32 kEntry = 0x02284000, kPopupRecord = 0x02284100;
    // The test routine behind OutcomeIdSelect's class pool word.
    static constexpr u32 kOutcomeClass = 0x02301400;
    static constexpr u32 kOutcomeIdClass9 = 0x7A1, kOutcomeIdOther = 0x7A2;
    static constexpr u32 kResolve = ResolveOutcomeLarge_routine.address, kApply = EffectOutcomeFinish_routine.address,
                         kPresent = EntityExistsB_at_02321438_routine.address,
                         kBypassed = GuardedConditionCheck_routine.address;
    static constexpr u32 kUserSlot = 0, kTargetSlot = 4;
    static constexpr s32 kUserX = 10, kUserY = 10;

    struct Resolve {
        u32 user, target, type, strength, byte15, record, power, effectId, flag;
    };
    struct Apply {
        u32 user, target, entry, record, outcomeId, result;
    };

    void SetUp() override {
        WithClass15::SetUp();
        for (u32 pool : {0x020139E8u, 0x02013860u, 0x02013B2Cu, 0x02013B6Cu}) Plant32(pool, kDefDesc);
        Plant32(kDefDesc + 8, kDefs);
        Fill(kDefs, kDefBytes * kDefIds, 0);
        // Ids of the definition predicates that no test uses.
        Plant32(0x02014D14, 0x7000); // the pair of ids that keep their type
        Plant32(0x02302318, 0x7100); // the id whose type the held record gives
        Plant32(0x02014CE8, 0x7200); // the variant group's id from the game data
        Plant32(0x02014D80, 0x7300); // the pair of ids a user does not aim at itself
        Plant32(0x0200CAF8, kOutcomeClass);
        Plant32(0x0200CA84, kOutcomeIdClass9);
        Plant32(0x0200CA88, kOutcomeIdOther);
        Ov29Fake(kOutcomeClass, [this](u32*) { return outcomeClass; });
        // The points change's popup record, free, and its threshold.
        Plant32(0x022EA800, kPopupRecord);
        Fill(kPopupRecord, 0x40, 0);
        Plant32(0x022EA808, static_cast<u32>(-10));
        // Its caps on the maximum, and no boost under condition 0x34.
        for (u32 pool : {0x023155F4u, 0x023152E0u, 0x02318454u}) Plant32(pool, 999);
        PlantPool(0x023155F0, 4);

        // ResolveOutcomeLarge(user, target, type, strength; stacked byte 15,
        // record, power, effect id, flag): the short path's record with the
        // amount scaled by power / 256.
        Ov29Fake(kResolve, [this](u32* r) {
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
            RecompWrite8(c.record + kOrCategory, RecompRead8(kDefs + kDefBytes * (c.effectId & 0xFFFF) + 3));
            RecompWrite8(c.record + kOrCritical, 0);
            RecompWrite8(c.record + kOrNoEffect, 0);
            RecompWrite8(c.record + kOrBlocked, 0);
            return 0u;
        });
        // EffectOutcomeFinish(user, target, entry, record; stacked outcome id).
        Ov29Fake(kApply, [this](u32* r) {
            const u32 user = r[0], target = r[1], entry = r[2], record = r[3];
            const u32 effectId = RecompRead16(entry + kEeEffectId);
            const u32 userData = Data(user);
            u32 result = 0;
            if (!hit) {
                RecompWrite8(record + kOrBlocked, 1);
                if (effectId != 355) RecompWrite8(userData + kDataRefusedUse, 1);
            } else {
                RecompWrite8(record + kOrBlocked, notApplied ? 1 : 0);
                RecompWrite8(userData + kDataRefusedUse, 0);
                RecompWrite8(userData + kDataRefusedNote, 0);
                const s32 dealt = static_cast<s32>(RecompRead32(record + kOrAmount));
                if (lowersPoints && !notApplied) {
                    const u32 points = Data(target) + kDataPoints;
                    const s32 left = static_cast<s16>(RecompRead16(points)) - dealt;
                    RecompWrite16(points, static_cast<u32>(left < 0 ? 0 : left));
                }
                if (!notApplied && Present(target)) RecompWrite8(Data(target) + kDataEffectHit, 1);
                result = notApplied ? 0 : static_cast<u32>(dealt);
            }
            applies.push_back({user, target, entry, record, fen::Sext16(fen::StackArg(0)), result});
            return result;
        });
        // The protection source runs for real over the player's class-15
        // records, none of which names a status unless a test puts one.
        UseClass15();
        OverlayThrough(29, kSource, &StatusCheck5E);
        // EntityRecordPresent(entity): a pointer with a nonzero kind word.
        Ov29Fake(kPresent, [](u32* r) { return Present(r[0]) ? 1u : 0u; });
        // The target's condition unless a kind-1 user other than the target
        // with the flag set has condition 0x53.
        Ov29Fake(kBypassed, [](u32* r) {
            const u32 user = r[0], target = r[1];
            if (user != target && user != 0 && RecompRead32(user + kEntKind) == kKindActor && r[3] != 0 &&
                HasCondition(user, 0x53))
                return 0u;
            return HasCondition(target, r[2]) ? 1u : 0u;
        });
        // The action-tile code: ModeState +0xCD38, 0 for an entity with
        // condition 0x6F or the held flag 0x34.
        Ov29Fake(kTileClass, [this](u32* r) {
            if (r[0] != 0 && (HasCondition(r[0], 0x6F) || HeldFlag(r[0], 0x34))) return 0u;
            return Ms8(kMsEventByteCD38);
        });

        user = Stand(kUserSlot, kUserX, kUserY);
        target = Stand(kTargetSlot, kUserX + 1, kUserY);
        Actor(kUserSlot);
        Actor(kTargetSlot);
        for (u32 e : {user, target}) {
            Put16(Data(e) + kDataPoints, 40);
            Put16(Data(e) + kDataBaseMax, 40);
        }
        Put8(Data(target) + kDataAimed, 1);
        CacheLeader(user);
        entry = Entry(1);
        Forget();
    }

    static bool Present(u32 e) { return e != 0 && RecompRead32(e + kEntKind) != 0; }
    static bool HasCondition(u32 e, u32 n) {
        return (RecompRead32(Data(e) + kDataCondEffective + 4 * (n / 32)) >> (n % 32) & 1) != 0;
    }
    // EntityFlags62's contract: a held record with bit 0, without bit 3, of id n.
    static bool HeldFlag(u32 e, u32 n) {
        const u32 d = Data(e), flags = RecompRead8(d + kDataHeldFlags);
        return (flags & 1) != 0 && (flags & 8) == 0 && RecompRead16(d + kDataHeldId) == n;
    }

    // The entry a driver builds for a one-off use of `effectId`.
    u32 Entry(u32 effectId, u32 at = kEntry) {
        Put8(at + kEeFlags, 1);
        Put8(at + 1, 0);
        Put16(at + kEeState, 0);
        Put16(at + kEeEffectId, effectId);
        Put8(at + kEeUses, 1);
        Put8(at + kEeBonus, 0);
        return at;
    }
    static constexpr u32 Def(u32 effectId) { return kDefs + kDefBytes * effectId; }
    // The type (+2), strength (s16 +0) and byte +15 of an id's definition.
    void Define(u32 effectId, u32 type, s32 strength, u32 byte15 = 0) {
        Put8(Def(effectId) + 2, type);
        Put16(Def(effectId), static_cast<u32>(strength));
        Put8(Def(effectId) + 15, byte15);
    }
    // The next percent draw of the main sequence: a chance of p passes when
    // the draw is below p.
    void ChanceDraw(u32 draw) { PlantDraws({{100, draw}}); }

    // Runs a handler with the handler arguments (user, target, entry, value).
    u32 RunHandler(const fen::Routine& handler, u32 passThrough = 0, const std::vector<u32>& stack = {}) {
        Forget();
        resolves.clear();
        applies.clear();
        return CallWith(handler.address, {user, target, entry, passThrough}, stack).r0;
    }

    static std::string Hex(u32 v) {
        char text[12];
        std::snprintf(text, sizeof text, "%08X", v);
        return text;
    }

    u32 user = 0, target = 0, entry = 0;
    // What the hit's neighbours answer.
    bool hit = true, notApplied = false, lowersPoints = false;
    s32 amount = 10;
    u32 outcomeClass = 0;
    std::vector<Resolve> resolves;
    std::vector<Apply> applies;
};

} // namespace effect_fixture
