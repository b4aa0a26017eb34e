// Grid mode: whether an entity uses one of its four skills or a plain attack
// this turn, drawn by weight; otherwise the move decision runs.
#include "game/declarations/main.h"
#include "game/declarations/ov29.h"
#include "runtime/kit.h"

namespace {

using fen::s32;
using fen::u32;

// Literal-pool words, the last words of the routine.
constexpr u32 kPoolModeState = 0x01FFBD14, kPoolSkipPercent = 0x01FFBD18, kPoolAttackWeights = 0x01FFBD1C;

constexpr u32 kEntityData = 0xB4;
constexpr u32 kDataAction = 0x4A, kDataDirection = 0x4C, kDataBehaviour = 0xBC, kDataSkipChance = 0xD0,
              kDataLock = 0xD2, kDataLockedSlot = 0xD4, kDataSlots = 0x124;
constexpr u32 kSlotHasSkill = 1, kSlotLinked = 2, kSlotChoosable = 4;
constexpr u32 kSlotUses = 6, kSlotSkillId = 4;
constexpr u32 kGridKind = 0x40DA;
constexpr u32 kLockWeighsByKind = 11, kUnweightedSkill = 0x80, kFallbackSkill = 352;
// Stack frame: five choice records, the fallback definition instance, the attack direction.
constexpr u32 kChoices = 0, kChoiceSize = 8, kInstance = 40, kAttackDir = 48, kFrame = 56;

inline u32 Slot(u32 data, u32 i) { return data + kDataSlots + 8 * i; }
// Walks back over linked slots to the first slot of the group.
inline u32 GroupFirst(u32 data, u32 i) {
    while (i >= 1 && (fen::Ld8(Slot(data, i)) & kSlotLinked)) i--;
    return i;
}

} // namespace

// Chooses a skill or plain attack by weighted draw and writes the action record.
FEN_FUNC(EntityDecideSkill) {
    FEN_CYCLES(10);
    fen::Push(r, 0x4FF0); // r4-r11, LR
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r[4] + kEntityData);
    r[6] = r[5] + kDataAction;
    const u32 sp = r[fen::SP];
#define SKILL_LEAVE()                \
    do {                             \
        r[fen::SP] += kFrame;        \
        FEN_POP_RETURN(0x0FF0);      \
    } while (0)

    // Entities that may not use skills now.
    r[0] = fen::Ld8(fen::Ld32(fen::Ld32(kPoolModeState)) + kGridKind);
    FEN_CALL_OVERLAY(FixedKindByteE);
    if (r[0] == 0) SKILL_LEAVE();
    r[0] = r[4], r[1] = 0;
    FEN_CALL_OVERLAY(EntityStatusC4Check);
    if (r[0] != 0) SKILL_LEAVE();
    r[0] = r[4], r[1] = 1;
    FEN_CALL_OVERLAY(EntityStatus104Notice);
    if (r[0] != 0) SKILL_LEAVE();
    if (fen::Ld8(r[5] + kDataBehaviour) == 3) {
        r[0] = r[4];
        FEN_CALL_OVERLAY(AnyNeighbourOpen);
        if (r[0] != 0) SKILL_LEAVE();
    }
    r[0] = r[4], r[1] = 8;
    FEN_CALL_OVERLAY(EntityByteA8Is);
    if (r[0] != 0) SKILL_LEAVE();
    if (fen::Ld8(r[5] + kDataSkipChance) == 2) {
        r[0] = fen::LdS16(fen::Ld32(kPoolSkipPercent));
        FEN_CALL_OVERLAY(StreamRandPercent);
        if (r[0] != 0) SKILL_LEAVE();
    }

    // A locked entity uses its locked slot while the slot still finds a target.
    if (fen::Ld8(r[5] + kDataLock) != 0) {
        for (r[7] = 0; r[7] < 4; r[7]++) {
            FEN_CYCLES(10);
            if (!(fen::Ld8(Slot(r[5], r[7])) & kSlotHasSkill)) continue;
            r[0] = r[4], r[1] = Slot(r[5], r[7]);
            FEN_CALL_OVERLAY(EffectTargetCheckB);
            if (r[7] == fen::Ld8(r[5] + kDataLockedSlot) && r[0] != 0) {
                r[0] = r[6], r[1] = GroupFirst(r[5], r[7]), r[2] = fen::Ld8(r[5] + kDataDirection);
                FEN_CALL_OVERLAY_NTH(PresetAction21, 1);
                r[0] = r[4];
                FEN_CALL_OVERLAY_NTH(ComputeFrontTile, 1);
                SKILL_LEAVE();
            }
        }
    }

    // Choosable slots and the uses left over all slots.
    FEN_CYCLES(30);
    u32 choosable = 0, uses = 0;
    for (u32 i = 0; i < 4; i++) {
        const u32 flags = fen::Ld8(Slot(r[5], i));
        if ((flags & (kSlotHasSkill | kSlotChoosable)) == (kSlotHasSkill | kSlotChoosable)) choosable++;
        if (flags & kSlotHasSkill) uses += fen::Ld8(Slot(r[5], i) + kSlotUses);
    }
    if (uses == 0) {
        // Nothing left: only the fallback skill, never the plain attack.
        r[0] = sp + kInstance, r[1] = kFallbackSkill;
        FEN_CALL(DefInstInit);
        r[0] = sp + kChoices, r[1] = r[4], r[2] = sp + kInstance;
        FEN_CALL_OVERLAY_NTH(ChooseActionDirection, 1);
        if (fen::Ld8(sp + kChoices) != 0) {
            r[0] = r[6], r[1] = fen::Ld8(sp + kChoices + 1);
            FEN_CALL_OVERLAY(PresetAction23);
            r[0] = r[4];
            FEN_CALL_OVERLAY_NTH(ComputeFrontTile, 2);
        }
        SKILL_LEAVE();
    }

    r[0] = r[4], r[1] = 11;
    FEN_CALL_OVERLAY_NTH(EntityHasConditionB, 1);
    r[8] = r[0] != 0; // condition 11: only the heaviest choices remain
    r[0] = r[4], r[1] = 23;
    FEN_CALL_OVERLAY_NTH(EntityHasConditionB, 2);
    r[9] = r[0] != 0; // condition 23: groups need two uses, no plain attack

    bool enabled[4] = {true, true, true, true};
    if (r[9]) {
        u32 i = 0;
        while (i < 4 && (fen::Ld8(Slot(r[5], i)) & kSlotHasSkill)) {
            FEN_CYCLES(8);
            const u32 start = i;
            u32 least = 99;
            do {
                const u32 left = fen::Ld8(Slot(r[5], i) + kSlotUses);
                if (left < least) least = left;
                i++;
            } while (i < 4 && (fen::Ld8(Slot(r[5], i)) & (kSlotHasSkill | kSlotLinked)) == (kSlotHasSkill | kSlotLinked));
            if (i - start >= 2 && least < 2)
                for (u32 k = start; k < i; k++) enabled[k] = false;
        }
    }

    const u32 lock = fen::Ld8(r[5] + kDataLock);
    r[10] = 0; // total weight
    for (r[7] = 0; r[7] < 4; r[7]++) {
        FEN_CYCLES(12);
        const u32 choice = sp + kChoices + kChoiceSize * r[7];
        const u32 slot = Slot(r[5], r[7]);
        fen::St8(choice, 0);
        fen::St32(choice + 4, 0);
        if (!(fen::Ld8(slot) & kSlotHasSkill) || !enabled[r[7]]) continue;
        r[0] = r[4], r[1] = r[7], r[2] = r[9];
        FEN_CALL_OVERLAY(EntrySlotUsable);
        if (r[0] == 0 || !(fen::Ld8(slot) & kSlotChoosable)) continue;
        fen::St8(choice, 1);
        if (lock == kLockWeighsByKind) {
            if (fen::Ld16(slot + kSlotSkillId) == kUnweightedSkill) {
                r[0] = 0;
            } else {
                r[0] = r[4], r[1] = slot;
                FEN_CALL_OVERLAY(ActionDefByte2);
                if (r[0] == 5) {
                    r[0] = slot;
                    FEN_CALL_NTH(DefInstByte9, 1);
                } else {
                    r[0] = 1;
                }
            }
        } else if (r[8]) {
            r[0] = choice, r[1] = r[4], r[2] = slot;
            FEN_CALL_OVERLAY_NTH(ChooseActionDirection, 2);
        } else {
            r[0] = slot;
            FEN_CALL_NTH(DefInstByte9, 2);
        }
        fen::St32(choice + 4, r[0]);
        r[10] += r[0];
    }

    // The plain attack.
    FEN_CYCLES(12);
    const u32 attack = sp + kChoices + kChoiceSize * 4;
    fen::St8(attack, 0);
    fen::St32(attack + 4, 0);
    if (!r[9] && lock != kLockWeighsByKind) {
        fen::St8(attack, 1);
        const u32 w = r[8] ? 2 : fen::Ld16(fen::Ld32(kPoolAttackWeights) + 2 * choosable);
        fen::St32(attack + 4, w);
        r[10] += w;
    }

    if (r[8]) {
        FEN_CYCLES(40);
        u32 heaviest = 0;
        for (u32 k = 0; k < 5; k++) {
            const u32 c = sp + kChoices + kChoiceSize * k;
            if (fen::Ld8(c) == 0) fen::St32(c + 4, 0);
            else if (static_cast<s32>(fen::Ld32(c + 4)) > static_cast<s32>(heaviest)) heaviest = fen::Ld32(c + 4);
        }
        r[10] = 0;
        for (u32 k = 0; k < 5; k++) {
            const u32 c = sp + kChoices + kChoiceSize * k;
            if (fen::Ld8(c) != 0 && static_cast<s32>(fen::Ld32(c + 4)) < static_cast<s32>(heaviest)) fen::St32(c + 4, 0);
            r[10] += fen::Ld32(c + 4);
        }
    }
    if (r[10] == 0) SKILL_LEAVE();

    r[0] = r[10];
    FEN_CALL_OVERLAY(StreamRandBelow);
    r[11] = r[0]; // the draw

    // A forced plain attack, else an attack direction unless condition 23 rules it out.
    r[0] = r[4], r[1] = 78;
    FEN_CALL_OVERLAY(EntityHasCondition);
    bool forced = false;
    if (r[0] != 0) {
        r[0] = r[4];
        FEN_CALL_OVERLAY(HasAdjacentOpponent);
        forced = r[0] == 0;
    }
    u32 attackFound = 0;
    if (forced || !r[9]) {
        r[0] = r[4], r[1] = sp + kAttackDir, r[2] = 1;
        FEN_CALL_OVERLAY(ChooseAdjacentTargetDirection);
        attackFound = r[0];
    }

    FEN_CYCLES(20);
    u32 chosen = 5, running = 0;
    for (u32 k = 0; k < 5; k++) {
        const u32 c = sp + kChoices + kChoiceSize * k;
        const u32 w = fen::Ld32(c + 4);
        if (fen::Ld8(c) == 0 || w == 0) continue;
        running += w;
        if (running >= r[11]) {
            chosen = k;
            break;
        }
    }
    if (chosen < 4 && !forced) {
        const u32 choice = sp + kChoices + kChoiceSize * chosen;
        r[7] = chosen;
        r[0] = choice, r[1] = r[4], r[2] = Slot(r[5], chosen);
        FEN_CALL_OVERLAY_NTH(ChooseActionDirection, 3);
        if (fen::Ld8(choice) != 0) {
            r[0] = r[6], r[1] = GroupFirst(r[5], r[7]), r[2] = fen::Ld8(choice + 1);
            FEN_CALL_OVERLAY_NTH(PresetAction21, 2);
            r[0] = r[4];
            FEN_CALL_OVERLAY_NTH(ComputeFrontTile, 3);
            SKILL_LEAVE();
        }
    }
    if (attackFound != 0) {
        r[0] = r[6], r[1] = fen::Ld32(sp + kAttackDir) & 0xFF;
        FEN_CALL_OVERLAY(PresetAction50);
        r[0] = r[4];
        FEN_CALL_OVERLAY_NTH(ComputeFrontTile, 4);
    }
    SKILL_LEAVE();
#undef SKILL_LEAVE
}
