// One use of an effect by an entity: usability, the substitutions of two ids,
// the use message, the passes (target list, take-over by a listening entity,
// announcement, dispatch or the thrown object, the wait for the display, the
// repeat under condition 44) and the follow-ups the handlers asked for; the
// slot table's linked uses with the queued follow-up ids, and an effect the
// entity in front supplies. Beside them the small tests the drivers share.
#include "game/declarations/ov10.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// EffectRunState, the record the effect routines leave their requests in.
constexpr u32 kRunStatePool = 0x02322D44;
constexpr u32 kErsD0Request = 0x00, kErsStopA = 0x01, kErsD0FollowUp = 0x02, kErsByte3 = 0x03, kErsStopB = 0x04,
              kErsClearC4 = 0x05, kErsWord8 = 0x08, kErsWordC = 0x0C, kErsPasses = 0x10, kErsWord14 = 0x14,
              kErsRepeats = 0x18;
constexpr u32 kSecondaryEntityPool = 0x02322D58;

constexpr u32 kRandomIdPool = 0x02322D18, kRandomIndexPool = 0x02322D1C, kRandomTablePool = 0x02322D20,
              kRandomTextPool = 0x02322D24, kRandomChoices = 168;
constexpr u32 kKindIdSubstituted = 119, kKindTablePool = 0x02322D28, kKindTextPool = 0x02322D2C;
constexpr u32 kStateTextPool = 0x02322D30, kValueTextPool = 0x02322D34, kBlockedTextPool = 0x02322D38,
              kFailedTextPool = 0x02322D3C, kFailedValueTextPool = 0x02322D40, kTakeOverTextPool = 0x02322D5C;
constexpr u32 kDoublePassIdPool = 0x02322D48, kDoublePassChancePool = 0x02322D4C, kTakeOverChancePool = 0x02322D50;
constexpr u32 kSpecialIdPool = 0x02322D54, kHiddenDrawIdPool = 0x02322D60;
constexpr u32 kSubstituteEntryBytes = 8, kFailWaitFrames = 10, kFailWaitArg = 0x3F, kDisplayWaits = 100,
              kDisplayFrameTag = 74;
constexpr u32 kCondDoubleSure = 43, kCondDoubleChance = 40, kCondPassesByDef = 91, kCondRepeat = 44,
              kCondListening = 36, kCondNoTakeOver = 31, kCondBypass = 83, kDefaultPassesByDef = 5;
constexpr u32 kIdRelaxedA = 25, kIdRelaxedB = 227, kIdRandomFacing = 9, kIdAmbient = 151;
constexpr u32 kSpecialIds[] = {204, 205, 206, 153, 254};
constexpr u32 kUseCounterMax = 3;

// The driver's frame: the two stacked arguments of its calls, the target
// list of 65 words, the two substitute instances and the spilled arguments.
constexpr u32 kMidFrame = 0x13C, kMidList = 0x08, kMidSub1 = 0x10C, kMidSub2 = 0x114, kMidMarkUsed = 0x11C,
              kMidMsgValue = 0x120, kMidRelaxed = 0x124, kMidCountUse = 0x128, kMidStepK = 0x12C, kMidChance = 0x130,
              kMidDouble = 0x134, kMidAnnounced = 0x138;
constexpr u32 kMidSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

u32 Slot(u32* r, u32 offset) { return fen::Ld32(r, r[fen::SP] + offset); }
u32 DataOf(u32* r, u32 entity) { return fen::Ld32(r, entity + kEntData); }
u32 IdOf(u32* r, u32 inst) { return fen::Ld16(r, inst + kEeEffectId); }

// FormatCreatureName(SecondStateBase(), 0, data of r4, 0; stacked 0).
fen::Flow NameUser(fen::Frame& f, u32* r, u32 nthSecondStateBase, u32 nthFormatCreatureName) {
    FEN_CALL_NTH(SecondStateBase, nthSecondStateBase);
    FEN_CYCLES(5);
    r[1] = 0;
    r[2] = DataOf(r, r[4]);
    r[3] = 0;
    fen::OutArg(r, 0, 0);
    FEN_CALL_NTH(FormatCreatureName, nthFormatCreatureName);
    return fen::Flow::Next;
}
// DefInstNameToSlot(SecondStateBase(), 0, inst, 0).
fen::Flow NameInstance(fen::Frame& f, u32* r, u32 inst, u32 nthSecondStateBase, u32 nthDefInstNameToSlot) {
    FEN_CALL_NTH(SecondStateBase, nthSecondStateBase);
    FEN_CYCLES(3);
    r[1] = 0;
    r[2] = inst;
    r[3] = 0;
    FEN_CALL_NTH(DefInstNameToSlot, nthDefInstNameToSlot);
    return fen::Flow::Next;
}
// The usability test of instance `inst` for r4: without the count when the
// user's state makes the effect special for it.
fen::Flow Usable(fen::Frame& f, u32* r, u32 inst, bool noCount, u32 nthEntryUsableNoCount, u32 nthEntryUsable) {
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = inst;
    r[2] = 1;
    if (noCount)
        FEN_CALL_NTH(EntryUsableNoCount, nthEntryUsableNoCount);
    else
        FEN_CALL_NTH(EntryUsable, nthEntryUsable);
    return fen::Flow::Next;
}

// A substitute instance at `sub` for the id read from `table` + 8k, taking
// byte +0 and the flags of D (r11); announced with D and a wait.
fen::Flow Substitute(fen::Frame& f, u32* r, u32 sub, u32 table, u32 textPool, u32 nthDefInstInit,
                     u32 nthTextByIdToScratch, u32 nthAnnounceEffect, u32 nthWaitEffectsDone) {
    FEN_CYCLES(5);
    r[0] = r[fen::SP] + sub;
    r[1] = fen::Ld16(r, table);
    FEN_CALL_NTH(DefInstInit, nthDefInstInit);
    FEN_CYCLES(6);
    fen::St8(r, r[fen::SP] + sub + kEeFlags, fen::Ld8(r, r[11] + kEeFlags));
    fen::St16(r, r[fen::SP] + sub + kEeState, fen::Ld16(r, r[11] + kEeState));
    r[0] = fen::Ld32(r, textPool);
    FEN_CALL_NTH(TextByIdToScratch, nthTextByIdToScratch);
    FEN_CYCLES(6);
    r[2] = r[0];
    fen::OutArg(r, 0, Slot(r, kMidMsgValue));
    fen::OutArg(r, 1, 1);
    r[0] = r[4];
    r[1] = r[11];
    r[3] = r[fen::SP] + kMidList;
    FEN_CALL_NTH(AnnounceEffect, nthAnnounceEffect);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_CALL_NTH(WaitEffectsDone, nthWaitEffectsDone);
    r[5] = r[fen::SP] + sub;
    return fen::Flow::Next;
}

// The text of a failed or blocked use after a wait, for entity r4.
fen::Flow FailMessage(fen::Frame& f, u32* r, u32 textPool, u32 nthLogTextIfSeen, u32 nthModeWaitFrames,
                      u32 nthLogMessageIfSeen) {
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[7];
    FEN_CALL_NTH(LogTextIfSeen, nthLogTextIfSeen);
    FEN_CYCLES(2);
    r[0] = kFailWaitFrames;
    r[1] = kFailWaitArg;
    FEN_CALL_NTH(ModeWaitFrames, nthModeWaitFrames);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::Ld32(r, textPool);
    FEN_CALL_NTH(LogMessageIfSeen, nthLogMessageIfSeen);
    return fen::Flow::Next;
}

// The status test before a pass or a slot use: 1 when the user may not act.
fen::Flow StatusStops(fen::Frame& f, u32* r, bool relaxed, bool& stops) {
    FEN_CYCLES(3);
    stops = false;
    r[0] = r[4];
    if (relaxed) {
        FEN_CALL(EntityStatusBDIs);
        FEN_CYCLES(2);
        if (r[0] != 0) return fen::Flow::Next;
        r[0] = r[4];
        r[1] = 1;
    } else {
        r[1] = 0;
    }
    FEN_CALL(EntityStatusC4Check);
    stops = r[0] != 0;
    return fen::Flow::Next;
}

// The take-over scan of the list at sp + kMidList: a listening entity beside
// the user that wins the draw takes the effect over. 1 when one did.
fen::Flow TakeOver(fen::Frame& f, u32* r, bool& took) {
    took = false;
    for (u32 k = 0;; k = fen::Sext16(k + 1)) {
        FEN_CYCLES(4);
        const u32 x = fen::Ld32(r, r[fen::SP] + kMidList + 4 * k);
        if (x == 0) return fen::Flow::Next;
        r[0] = x;
        FEN_CALL(EntityExists_at_02321438);
        FEN_CYCLES(3);
        if (r[0] != 1 || fen::Ld32(r, x + kEntKind) != kKindActor) continue;
        r[0] = x;
        r[1] = kCondListening;
        FEN_CALL(EntityHasConditionB);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = x;
        r[1] = r[4];
        r[2] = kCondNoTakeOver;
        r[3] = 0;
        FEN_CALL(GuardedConditionCheck);
        FEN_CYCLES(2);
        if (r[0] != 0) continue;
        r[0] = r[4];
        r[1] = x;
        FEN_CALL(EntityAdjacentTo);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[4];
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL_NTH(DefInstTargetCode, 1);
        FEN_CYCLES(3);
        const u32 hi = r[0] & 0xF0;
        r[0] = r[4];
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL_NTH(DefInstTargetCode, 2);
        FEN_CYCLES(6);
        const u32 lo = r[0] & 0x0F;
        const bool qualifies = (hi == 0x60 && lo == 0) || hi == 0x00 || hi == 0x10 || hi == 0x20 || hi == 0x40 ||
                               hi == 0x50 || hi == 0x70 || hi == 0x80 || hi == 0x90;
        if (!qualifies) continue;
        r[0] = 100;
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(3);
        if (static_cast<s32>(r[0]) >= static_cast<s32>(Slot(r, kMidChance))) continue;
        r[0] = x;
        FEN_CALL(EntityEffect5864);
        FEN_CYCLES(4);
        r[0] = 0;
        r[1] = x;
        r[2] = 0;
        FEN_CALL_NTH(FormatEntityName, 1);
        FEN_CYCLES(4);
        r[0] = 1;
        r[1] = r[4];
        r[2] = 0;
        FEN_CALL_NTH(FormatEntityName, 2);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kTakeOverTextPool);
        FEN_CALL(LogMessageIfSeen);
        took = true;
        return fen::Flow::Next;
    }
}

// The display wait after a pass: a kind-1 user's busy display object, at most
// 100 frames. 0 when the user vanished.
fen::Flow AwaitDisplay(fen::Frame& f, u32* r, bool& alive) {
    FEN_CYCLES(2);
    alive = true;
    r[0] = r[4];
    FEN_CALL(EntityIsKind1_at_02322DB8);
    FEN_CYCLES(2);
    if (r[0] == 0 || fen::Ld8(r, r[4] + kEntAnimStep) == 0) return fen::Flow::Next;
    for (u32 w = 0; static_cast<s32>(w) < static_cast<s32>(kDisplayWaits); w = fen::Sext16(w + 1)) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL_NTH(EntityExists_at_02321438, 5);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        r[0] = r[4] + kEntObject;
        FEN_CALL(ObjRecIsRunning);
        FEN_CYCLES(3);
        if (r[0] == 0 || fen::Ld8(r, r[4] + kEntAnimStep) == 0) break;
        r[0] = kDisplayFrameTag;
        FEN_CALL(ModeWaitFrame);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_NTH(EntityExists_at_02321438, 6);
    alive = r[0] != 0;
    return fen::Flow::Next;
}
} // namespace

// Entity r0 uses the instance of stack word 1: r1 marks it last used, r2 a
// value for the messages (0 none), r3 and stack word 0 the relaxed status
// test and the use counter. 1 when the effect ran (or the user vanished or
// the mode ends during it), 0 when the use failed or was blocked.
FEN_FUNC(ResolveEffectMid) {
    FEN_CYCLES(10);
    fen::Push(r, kMidSaved | kLr);
    r[fen::SP] -= kMidFrame;
    r[4] = r[0];
    fen::St32(r, r[fen::SP] + kMidMarkUsed, r[1]);
    fen::St32(r, r[fen::SP] + kMidMsgValue, fen::Sext16(r[2]));
    fen::St32(r, r[fen::SP] + kMidRelaxed, r[3]);
    fen::St32(r, r[fen::SP] + kMidCountUse, fen::InArg(r, f, 0));
    fen::St32(r, r[fen::SP] + kMidDouble, 0);
    fen::St32(r, r[fen::SP] + kMidList, 0);
    r[11] = fen::InArg(r, f, 1); // D
    r[5] = r[11];                // E
    r[0] = 1;
    FEN_CALL_NTH(WaitEffectsDone, 1);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[11];
    FEN_CALL_NTH(EffectTargetCheckB, 1);
    FEN_DO(Usable(f, r, r[11], r[0] != 0, 1, 1));
    r[6] = r[0];

    // The substitutions: a random id from the table, or the grid kind's id.
    FEN_CYCLES(4);
    if (r[6] != 0) {
        r[0] = IdOf(r, r[11]);
        if (r[0] == fen::Ld32(r, kRandomIdPool)) {
            FEN_CYCLES(2);
            r[0] = kRandomChoices;
            FEN_CALL_NTH(StreamRandBelow, 1);
            FEN_CYCLES(3);
            r[8] = r[0];
            fen::St32(r, fen::Ld32(r, kRandomIndexPool), r[8]);
            FEN_DO(Substitute(f, r, kMidSub1, fen::Ld32(r, kRandomTablePool) + kSubstituteEntryBytes * r[8],
                              kRandomTextPool, 1, 1, 1, 2));
        } else if (r[0] == kKindIdSubstituted) {
            FEN_CALL(EffectPickIndex);
            FEN_CYCLES(3);
            r[8] = r[0];
            FEN_DO(Substitute(f, r, kMidSub2, fen::Ld32(r, kKindTablePool) + kSubstituteEntryBytes * r[8],
                              kKindTextPool, 2, 2, 2, 3));
        }
    }

    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 1;
    FEN_CALL_NTH(EffectResolveMode, 1);
    r[8] = r[0] & 0xFF; // mode
    FEN_DO(NameUser(f, r, 1, 1));
    FEN_DO(NameInstance(f, r, r[5], 2, 1));

    // The use message, and the usability of a substitute.
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL_NTH(EffectTargetCheckB, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = fen::Ld32(r, kStateTextPool);
        FEN_CALL_NTH(TextByIdToScratch, 3);
        FEN_CYCLES(3);
        r[7] = r[0];
        fen::St8(r, DataOf(r, r[4]) + kDataLiftMode, 0);
        if (r[6] != 0 && r[5] != r[11]) {
            FEN_DO(Usable(f, r, r[5], true, 2, 2));
            r[6] = r[0];
        }
    } else {
        if (Slot(r, kMidMsgValue) == 0) {
            r[0] = IdOf(r, r[5]);
            FEN_CALL(DefIdText24);
        } else {
            r[0] = fen::Ld32(r, kValueTextPool);
            FEN_CALL_NTH(TextByIdToScratch, 4);
        }
        FEN_CYCLES(2);
        r[7] = r[0];
        if (r[6] != 0 && r[5] != r[11]) {
            FEN_DO(Usable(f, r, r[5], false, 3, 2));
            r[6] = r[0];
        }
    }
    FEN_CYCLES(3);
    if (r[6] != 0 && Slot(r, kMidMarkUsed) != 0) {
        r[0] = IdOf(r, r[11]);
        r[1] = r[0] == fen::Ld32(r, kRandomIdPool) || r[0] == kKindIdSubstituted ? r[11] : r[5];
        r[0] = r[4];
        FEN_CALL(MarkActionRecord);
    }

    // Blocked: status +0xF3 1 against an effect whose definition byte 18 is set.
    FEN_CYCLES(3);
    if (fen::Ld8(r, DataOf(r, r[4]) + kDataStatusF3) == 1) {
        r[0] = IdOf(r, r[5]);
        FEN_CALL(DefIdByte18);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            r[1] = r[4];
            r[2] = 0;
            FEN_CALL(FormatEntityName);
            FEN_DO(FailMessage(f, r, kBlockedTextPool, 1, 1, 2));
            r[0] = 0;
            r[fen::SP] += kMidFrame;
            FEN_POP_RETURN(kMidSaved);
        }
    }
    if (r[6] == 0) {
        FEN_DO(NameUser(f, r, 3, 2));
        FEN_CYCLES(2);
        if (Slot(r, kMidMsgValue) == 0) {
            FEN_DO(NameInstance(f, r, r[5], 4, 2));
            FEN_DO(FailMessage(f, r, kFailedTextPool, 2, 2, 3));
        } else {
            r[0] = 0;
            r[1] = Slot(r, kMidMsgValue);
            FEN_CALL(SetSecondWordCAC);
            FEN_DO(FailMessage(f, r, kFailedValueTextPool, 3, 3, 4));
        }
        r[0] = 0;
        r[fen::SP] += kMidFrame;
        FEN_POP_RETURN(kMidSaved);
    }

    // The run state cleared for the passes; the use counter and the double pass.
    FEN_CYCLES(14);
    r[0] = fen::Ld32(r, kRunStatePool);
    for (u32 b : {kErsStopA, kErsD0FollowUp, kErsByte3, kErsClearC4}) fen::St8(r, r[0] + b, 0);
    for (u32 w : {kErsWord8, kErsWordC, kErsPasses, kErsWord14}) fen::St32(r, r[0] + w, 0);
    r[1] = DataOf(r, r[4]) + kDataUseCounter;
    if (Slot(r, kMidCountUse) != 0 && fen::Ld8(r, r[1]) <= kUseCounterMax) fen::St8(r, r[1], fen::Ld8(r, r[1]) + 1);
    if (IdOf(r, r[5]) == fen::Ld32(r, kDoublePassIdPool)) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kCondDoubleSure;
        FEN_CALL_NTH(EntityHasConditionB, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            fen::St32(r, r[fen::SP] + kMidDouble, 1);
        } else {
            r[0] = r[4];
            r[1] = kCondDoubleChance;
            FEN_CALL_NTH(EntityHasConditionB, 3);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = 100;
                FEN_CALL_NTH(StreamRandBelow, 2);
                FEN_CYCLES(3);
                if (static_cast<s32>(r[0]) < static_cast<s32>(fen::LdS16(r, fen::Ld32(r, kDoublePassChancePool))))
                    fen::St32(r, r[fen::SP] + kMidDouble, 1);
            }
        }
    }

    // The number of passes.
    FEN_CYCLES(3);
    if (Slot(r, kMidDouble) != 0) {
        r[10] = 2;
    } else {
        r[0] = r[4];
        r[1] = kCondPassesByDef;
        FEN_CALL(EntityHasCondition);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[5];
            FEN_CALL(DefInstByte13);
            FEN_CYCLES(2);
            r[10] = r[0] != 0 ? r[0] : kDefaultPassesByDef;
        } else {
            r[0] = r[5];
            FEN_CALL(EffectRepeatCount);
            r[10] = r[0];
        }
    }

    FEN_CYCLES(4);
    fen::St32(r, r[fen::SP] + kMidChance, fen::LdS16(r, fen::Ld32(r, kTakeOverChancePool)));
    for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(r[10]);) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, kRunStatePool);
        if (fen::Ld8(r, r[0] + kErsStopA) != 0 || fen::Ld8(r, r[0] + kErsStopB) != 0) break;
        r[0] = r[4];
        FEN_CALL_NTH(EntityExists_at_02321438, 1);
        FEN_CYCLES(2);
        bool gone = r[0] == 0;
        if (!gone) {
            FEN_CALL(CheckLeaderStateChange);
            FEN_CYCLES(2);
            gone = r[0] != 0;
        }
        if (gone) {
            r[0] = 1;
            r[fen::SP] += kMidFrame;
            FEN_POP_RETURN(kMidSaved);
        }
        FEN_CYCLES(3);
        r[0] = IdOf(r, r[5]);
        bool stops = false;
        FEN_DO(StatusStops(f, r, Slot(r, kMidRelaxed) != 0 || r[0] == kIdRelaxedA || r[0] == kIdRelaxedB, stops));
        if (stops) break;
        FEN_CYCLES(3);
        fen::St8(r, DataOf(r, r[4]) + kDataNoD2Clear, 0);
        FEN_CALL(ModeByte12AFC);
        FEN_CYCLES(4);
        if (r[0] != 0) {
            r[0] = IdOf(r, r[5]);
            bool special = r[0] == fen::Ld32(r, kSpecialIdPool);
            for (u32 id : kSpecialIds) special = special || r[0] == id;
            if (special) {
                r[0] = r[4];
                FEN_CALL(ForwardWithConstant);
                break;
            }
        }
        FEN_CYCLES(3);
        fen::St32(r, r[fen::SP] + kMidStepK, 1);
        if (IdOf(r, r[5]) == kIdRandomFacing) {
            FEN_CYCLES(2);
            r[0] = 8;
            FEN_CALL_NTH(StreamRandBelow, 3);
            FEN_CYCLES(3);
            fen::St8(r, DataOf(r, r[4]) + kDataDirection, r[0]);
            r[0] = r[4];
            FEN_CALL(ComputeFrontTile);
            fen::St32(r, r[fen::SP] + kMidStepK, 0);
        }
        FEN_CYCLES(4);
        fen::St32(r, fen::Ld32(r, kSecondaryEntityPool), 0);
        fen::St32(r, r[fen::SP] + kMidList, 0);
        if (r[8] <= 1) {
            FEN_CYCLES(4);
            r[0] = r[fen::SP] + kMidList;
            r[1] = r[4];
            r[2] = r[5];
            FEN_CALL(BuildEffectTargetList);
            FEN_CYCLES(3);
            r[0] = r[fen::SP] + kMidList;
            r[1] = r[4];
            FEN_CALL(MoveEntityToListEnd);
            FEN_CYCLES(3);
            if (static_cast<s32>(r[9]) > 0 && Slot(r, kMidStepK) == 1 && Slot(r, kMidList) == 0) break;
        }
        bool took = false;
        FEN_DO(TakeOver(f, r, took));
        if (took) break;

        // The announcement (the use message only with the first), the
        // secondary entity, the front tile kept only under +0xD0 2 or 4.
        FEN_CYCLES(7);
        fen::OutArg(r, 0, Slot(r, kMidMsgValue));
        fen::OutArg(r, 1, r[9] == 0 ? 1 : 0);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[7];
        r[3] = r[fen::SP] + kMidList;
        FEN_CALL_NTH(AnnounceEffect, 3);
        FEN_CYCLES(4);
        fen::St32(r, r[fen::SP] + kMidAnnounced, r[0]);
        r[7] = 0;
        r[0] = fen::Ld32(r, fen::Ld32(r, kSecondaryEntityPool));
        if (r[0] != 0) FEN_CALL(FocusViewIfUnseen);
        FEN_CYCLES(6);
        r[1] = DataOf(r, r[4]);
        r[0] = fen::Ld8(r, r[1] + kDataStatusD0);
        if (r[0] != 2 && r[0] != 4) {
            fen::St16(r, r[1] + kDataFrontX, 0);
            fen::St16(r, r[1] + kDataFrontY, 0);
        }
        r[0] = fen::Ld32(r, kRunStatePool);
        fen::St32(r, r[0] + kErsPasses, fen::Ld32(r, r[0] + kErsPasses) + 1);

        // The dispatch: the thrown object for every mode but 0.
        if (r[8] != 0) {
            FEN_CYCLES(3);
            r[0] = IdOf(r, r[5]);
            FEN_CALL_OVERLAY(Ov10EffectWord);
            FEN_CYCLES(8);
            r[fen::SP] -= 8;
            fen::OutArg(r, 0, Slot(r, 8 + kMidMsgValue));
            fen::OutArg(r, 1, Slot(r, 8 + kMidCountUse));
            fen::OutArg(r, 2, r[0]);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = r[8];
            r[3] = Slot(r, 8 + kMidAnnounced);
            FEN_CALL(ThrownObjectEffect);
            r[fen::SP] += 8;
        } else {
            FEN_CYCLES(4);
            if (IdOf(r, r[5]) == fen::Ld32(r, kHiddenDrawIdPool)) fen::St8(r, DataOf(r, r[4]) + kDataByte170, 1);
            FEN_CYCLES(6);
            fen::OutArg(r, 0, Slot(r, kMidCountUse));
            r[0] = r[fen::SP] + kMidList;
            r[1] = r[4];
            r[2] = r[5];
            r[3] = Slot(r, kMidMsgValue);
            FEN_CALL(DispatchEffectById);
        }
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL_NTH(EntityExists_at_02321438, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        r[0] = r[4];
        FEN_CALL(WaitEntityAnimation);
        bool alive = true;
        FEN_DO(AwaitDisplay(f, r, alive));
        if (!alive) break;

        // The repeat under condition 44 when the pass came to something.
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kCondRepeat;
        FEN_CALL_NTH(EntityHasConditionB, 4);
        FEN_CYCLES(6);
        r[1] = DataOf(r, r[4]);
        r[2] = fen::Ld8(r, r[1] + kDataStatusD2);
        if (r[0] != 0 && fen::Ld8(r, r[1] + kDataNoD2Clear) != 0 && r[2] != 1 && r[2] != 11) {
            FEN_CYCLES(10);
            fen::St8(r, r[1] + kDataCounterD3, 0);
            fen::St8(r, r[1] + kDataNoD2Clear, 0);
            fen::St8(r, r[1] + kDataLiftMode, 0);
            r[0] = fen::Ld32(r, kRunStatePool);
            fen::St32(r, r[0] + kErsRepeats, fen::Ld32(r, r[0] + kErsRepeats) - 1);
            if (fen::Ld8(r, r[5] + kEeUses) != 0) fen::St8(r, r[5] + kEeUses, fen::Ld8(r, r[5] + kEeUses) - 1);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = 0;
            FEN_CALL_NTH(EffectResolveMode, 2);
            r[8] = r[0] & 0xFF;
            continue;
        }
        if (fen::Ld8(r, r[1] + kDataNoD2Clear) == 0) {
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = 0;
            FEN_CALL(ClearStatusD2);
        }
        r[9]++;
    }

    // The follow-ups the effect routines asked for.
    FEN_CYCLES(4);
    if (fen::Ld8(r, fen::Ld32(r, kRunStatePool) + kErsClearC4) != 0) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[4];
        r[2] = 1;
        FEN_CALL(ClearStatusC4);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[4];
        FEN_CALL(ClearStatusE0);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, fen::Ld32(r, kRunStatePool) + kErsD0FollowUp) != 0) {
        r[0] = r[4];
        FEN_CALL_NTH(EntityExists_at_02321438, 3);
        FEN_CYCLES(2);
        if (r[0] == 1) {
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[4];
            r[2] = 0;
            r[3] = 0;
            FEN_CALL(SetStatusD0_D);
            FEN_CYCLES(3);
            r[1] = DataOf(r, r[4]) + kDataUseMark;
            if (fen::Ld8(r, r[1]) == 0) fen::St8(r, r[1], 1);
        }
    }
    FEN_CYCLES(2);
    r[0] = 1;
    r[fen::SP] += kMidFrame;
    FEN_POP_RETURN(kMidSaved);
}

// The resolution mode of instance r1 for entity r0: 10 for a target class
// 0x50, 1 for 0x80, 2 for 0x90 (0 when r2 asks and the id's class map calls
// for the dispatcher), 0 otherwise.
FEN_FUNC(EffectResolveMode) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[2] = 1;
    FEN_CALL_NTH(DefInstTargetCode, 1);
    FEN_CYCLES(6);
    r[7] = (r[0] & 0xF0) == 0x50 ? 10 : 0;
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 1;
    FEN_CALL_NTH(DefInstTargetCode, 2);
    FEN_CYCLES(2);
    if ((r[0] & 0xF0) != 0x80) {
        r[0] = r[4];
        r[1] = r[5];
        r[2] = 1;
        FEN_CALL_NTH(DefInstTargetCode, 3);
        FEN_CYCLES(2);
        if ((r[0] & 0xF0) != 0x90) {
            r[0] = r[7];
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 1;
    FEN_CALL_NTH(DefInstTargetCode, 4);
    FEN_CYCLES(3);
    r[7] = (r[0] & 0xF0) == 0x90 ? 2 : 1;
    if (fen::Ld16(r, r[5] + kEeEffectId) == kIdAmbient) {
        r[0] = r[4];
        FEN_CALL(AmbientIndexFor);
        FEN_CYCLES(2);
        if (r[0] == 1) {
            r[0] = r[7];
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
    FEN_CYCLES(2);
    if (r[6] != 0) {
        r[0] = fen::Ld16(r, r[5] + kEeEffectId);
        FEN_CALL(DefIdInSetA);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(EffectTargetCheckB);
            FEN_CYCLES(2);
            if (r[0] == 0) r[7] = 0;
        }
    }
    r[0] = r[7];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// EntityHasCondition(r1, r2), or 0 when r3 asks and the kind-1 entity r0,
// another than r1, has condition 83.
FEN_FUNC(GuardedConditionCheck) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (r[4] != r[5]) {
        FEN_CALL(EntityIsKind1_at_02322DB8);
        FEN_CYCLES(2);
        if (r[0] == 1 && r[7] != 0) {
            r[0] = r[4];
            r[1] = kCondBypass;
            FEN_CALL_NTH(EntityHasCondition, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = 0;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
            }
        }
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL_NTH(EntityHasCondition, 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Veneers through their words with entity r0 and r1 = 0 or 1, r2 = 0.
FEN_FUNC(CallLiteralEntity0) {
    FEN_CYCLES(4);
    r[1] = 0;
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, 0x02321270));
}
FEN_FUNC(CallLiteralEntity1) {
    FEN_CYCLES(4);
    r[1] = 1;
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, 0x02321284));
}

namespace {
// The slot drivers' words: the run state as the slot driver reads it, and
// their texts and ids.
constexpr u32 kSlotRunStatePool = 0x02321A54;
constexpr u32 kHeldTextPools[] = {0x02321A48, 0x02321A4C, 0x02321A50};
constexpr u32 kRefusedIdTextPool = 0x02321A58, kEmptyEntryTextPool = 0x02321A5C,
              kNoEntryTextPools[] = {0x02321A60, 0x02321A64};
constexpr u32 kUnchangedTextPools[] = {0x02321A6C, 0x02321A70};
constexpr u32 kFrontSwapIdPool = 0x02321A68, kD0RatePool = 0x02321A74;
constexpr u32 kNoSuppliedTextPool = 0x02321430, kSuppliedTextPool = 0x02321434;
constexpr u32 kRandomEntryId = 229, kRandomEntryText = 3712;
constexpr u32 kFollowUpIds = 0x194, kFollowUps = 4;
constexpr u32 kEntryPresent = 0x01, kEntryLinked = 0x02, kStateConsumedFree = 0x04, kStateConsumed = 0x08;

// The slot driver's frame: stacked arguments, three instances, spills.
constexpr u32 kSlotFrame = 0x38, kSlotCopy = 0x08, kSlotInitB = 0x10, kSlotRandomCopy = 0x18, kSlotMarkUsed = 0x20,
              kSlotMsgValue = 0x24, kSlotRelaxed = 0x28, kSlotChain = 0x2C, kSlotConsume = 0x30, kSlotSaved = 0x34;

// ResolveEffectMid or ResolveEffectFrontSwap (r4 user) on instance r1 with
// the spilled arguments, markUsed given.
fen::Flow ResolveWith(fen::Frame& f, u32* r, bool frontSwap, u32 markUsed, u32 nthResolveEffectFrontSwap,
                      u32 nthResolveEffectMid) {
    FEN_CYCLES(8);
    fen::OutArg(r, 0, fen::Ld32(r, r[fen::SP] + kSlotChain));
    fen::OutArg(r, 1, r[1]);
    r[0] = r[4];
    r[1] = markUsed;
    r[2] = fen::Ld32(r, r[fen::SP] + kSlotMsgValue);
    r[3] = fen::Ld32(r, r[fen::SP] + kSlotRelaxed);
    if (frontSwap)
        FEN_CALL_NTH(ResolveEffectFrontSwap, nthResolveEffectFrontSwap);
    else
        FEN_CALL_NTH(ResolveEffectMid, nthResolveEffectMid);
    return fen::Flow::Next;
}

// A copy of instance r1 at sp + `copy` with an id drawn from the third list's
// entries, named in slot 0 and announced.
fen::Flow RandomEntryCopy(fen::Frame& f, u32* r, u32 copy, u32 nthPickRandomThirdListEntryId, u32 nthSecondStateBase,
                          u32 nthDefInstNameToSlot, u32 nthLogMessageIfSeen) {
    FEN_CYCLES(6);
    for (u32 b = 0; b < kObjectEntryBytes; b += 2) fen::St16(r, r[fen::SP] + copy + b, fen::Ld16(r, r[1] + b));
    r[0] = r[4];
    FEN_CALL_NTH(PickRandomThirdListEntryId, nthPickRandomThirdListEntryId);
    FEN_CYCLES(2);
    fen::St16(r, r[fen::SP] + copy + kEeEffectId, r[0]);
    FEN_CALL_NTH(SecondStateBase, nthSecondStateBase);
    FEN_CYCLES(3);
    r[1] = 0;
    r[2] = r[fen::SP] + copy;
    r[3] = 0;
    FEN_CALL_NTH(DefInstNameToSlot, nthDefInstNameToSlot);
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = kRandomEntryText;
    FEN_CALL_NTH(LogMessageIfSeen, nthLogMessageIfSeen);
    return fen::Flow::Next;
}

// 1 when the user r4 is gone or the mode must end.
fen::Flow UserGone(fen::Frame& f, u32* r, bool& gone, u32 nthEntityExists_at_02321438,
                   u32 nthCheckLeaderStateChange) {
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_NTH(EntityExists_at_02321438, nthEntityExists_at_02321438);
    FEN_CYCLES(2);
    gone = r[0] == 0;
    if (gone) return fen::Flow::Next;
    FEN_CALL_NTH(CheckLeaderStateChange, nthCheckLeaderStateChange);
    gone = r[0] != 0;
    return fen::Flow::Next;
}

// D (r11) marked used with its flag bit 3, the user's slot flags updated.
fen::Flow NothingSupplied(fen::Frame& f, u32* r, u32 nthMarkActionRecord, u32 nthEffectHandlerHelperA) {
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[11];
    FEN_CALL_NTH(MarkActionRecord, nthMarkActionRecord);
    FEN_CYCLES(4);
    fen::St16(r, r[11] + kEeState, fen::Ld16(r, r[11] + kEeState) | kStateConsumed);
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL_NTH(EffectHandlerHelperA, nthEffectHandlerHelperA);
    return fen::Flow::Next;
}
} // namespace

// Entity r0 uses slot r1 (0-3) of its slot table and the linked slots after
// it, then the follow-up ids the effects queued: r2 and r3 as for
// ResolveEffectMid, stack word 0 the relaxed status test. 0 for a slot out of
// range, a holding status or an id the grid kind refuses, else 1.
FEN_FUNC(ResolveSlotEffect) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kSlotFrame;
    r[4] = r[0];
    r[5] = r[1];
    fen::St32(r, r[fen::SP] + kSlotMarkUsed, r[2]);
    fen::St32(r, r[fen::SP] + kSlotMsgValue, r[3]);
    fen::St32(r, r[fen::SP] + kSlotRelaxed, fen::InArg(r, f, 0));
    if (static_cast<s32>(r[5]) >= static_cast<s32>(kObjectEntries)) {
        r[0] = 0;
        r[fen::SP] += kSlotFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[0] = r[4];
    FEN_CALL(ClearEntityWords18C);
    FEN_CYCLES(6);
    r[6] = DataOf(r, r[4]);
    fen::St8(r, r[6] + kDataStopA, 0);
    r[0] = fen::Ld8(r, r[6] + kDataStatusD0);
    r[1] = r[0] == 1 ? 0 : r[0] == 7 ? 1 : fen::Ld8(r, r[6] + kDataStatusBF) == 4 ? 2 : 3;
    if (r[1] != 3) {
        r[7] = kHeldTextPools[r[1]];
        FEN_CYCLES(4);
        r[0] = 0;
        r[1] = r[4];
        r[2] = 0;
        FEN_CALL(FormatEntityName);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[7]);
        FEN_CALL_NTH(LogMessageIfSeen, 1);
        r[0] = 0;
        r[fen::SP] += kSlotFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, kSlotRunStatePool);
    fen::St8(r, r[0] + kErsD0Request, 0);
    fen::St32(r, r[0] + kErsRepeats, 0);
    fen::St8(r, r[0] + kErsStopB, 0);
    for (u32 k = 0; k < kFollowUps; k++) fen::St16(r, r[6] + kFollowUpIds + 2 * k, 0);
    fen::St32(r, r[fen::SP] + kSlotChain,
              static_cast<s32>(r[5]) < 3 &&
                      (fen::Ld8(r, r[6] + kDataObjects + kObjectEntryBytes * (r[5] + 1)) & kEntryLinked)
                  ? 1
                  : 0);

    for (;;) {
        FEN_CYCLES(4);
        r[7] = r[6] + kDataObjects + kObjectEntryBytes * r[5]; // P
        bool gone = false;
        FEN_DO(UserGone(f, r, gone, 1, 1));
        if (gone) break;
        FEN_CALL(GridKindDispatchB);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = fen::Ld16(r, r[7] + kEeEffectId);
            FEN_CALL(DefIdInSetD);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = r[4];
                r[1] = fen::Ld32(r, kRefusedIdTextPool);
                FEN_CALL_NTH(LogMessageIfSeen, 2);
                r[0] = 0;
                r[fen::SP] += kSlotFrame;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
            }
        }
        FEN_CYCLES(3);
        r[0] = fen::Ld16(r, r[7] + kEeEffectId);
        bool stops = false;
        FEN_DO(StatusStops(f, r, r[0] == kIdRelaxedA || r[0] == kIdRelaxedB, stops));
        if (stops) break;
        FEN_CYCLES(3);
        if (fen::Ld8(r, fen::Ld32(r, kSlotRunStatePool) + kErsStopB) != 0) break;

        if (fen::Ld8(r, r[7] + kEeFlags) & kEntryPresent) {
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = r[7];
            FEN_CALL(EffectTargetCheckB);
            FEN_CYCLES(4);
            r[8] = r[0]; // t
            fen::St32(r, r[fen::SP] + kSlotConsume, 0);
            bool use = true;
            if (r[8] == 0) {
                if (fen::Ld8(r, r[7] + kEeUses) == 0) {
                    FEN_CYCLES(3);
                    r[0] = 0;
                    r[1] = fen::Ld16(r, r[7] + kEeEffectId);
                    FEN_CALL(SetSecondWordCAC);
                    FEN_CYCLES(2);
                    r[0] = r[4];
                    r[1] = fen::Ld32(r, kEmptyEntryTextPool);
                    FEN_CALL_NTH(LogMessageIfSeen, 3);
                    use = false;
                } else {
                    fen::St32(r, r[fen::SP] + kSlotConsume, 1);
                }
            }
            if (use) {
                FEN_CYCLES(6);
                fen::St32(r, r[fen::SP] + kSlotSaved, fen::Ld32(r, fen::Ld32(r, kSlotRunStatePool) + kErsRepeats));
                fen::St8(r, r[6] + kDataStopA, r[8]);
                r[9] = 0; // result
                r[0] = fen::Ld16(r, r[7] + kEeEffectId);
                if (r[0] == kRandomEntryId) {
                    FEN_CYCLES(4);
                    r[0] = r[4];
                    r[1] = r[7];
                    r[2] = 1;
                    FEN_CALL(EntryUsable);
                    FEN_CYCLES(2);
                    if (r[0] == 0) {
                        r[0] = r[4];
                        r[1] = fen::Ld32(r, kNoEntryTextPools[0]);
                        FEN_CALL_NTH(LogMessageIfSeen, 4);
                        FEN_CYCLES(2);
                        r[0] = r[4];
                        r[1] = fen::Ld32(r, kNoEntryTextPools[1]);
                        FEN_CALL_NTH(LogMessageIfSeen, 5);
                    } else {
                        r[1] = r[7];
                        FEN_DO(RandomEntryCopy(f, r, kSlotRandomCopy, 1, 1, 1, 7));
                        r[1] = r[fen::SP] + kSlotRandomCopy;
                        FEN_DO(ResolveWith(f, r, false, fen::Ld32(r, r[fen::SP] + kSlotMarkUsed), 1, 1));
                        r[9] = r[0];
                    }
                    FEN_CYCLES(2);
                    r[0] = r[4];
                    FEN_CALL_NTH(EntityExists_at_02321438, 2);
                    FEN_CYCLES(2);
                    if (r[0] == 1) {
                        r[0] = r[4];
                        r[1] = r[7];
                        FEN_CALL(MarkActionRecord);
                    }
                } else {
                    r[1] = r[7];
                    FEN_DO(ResolveWith(f, r, r[0] == fen::Ld32(r, kFrontSwapIdPool),
                                       fen::Ld32(r, r[fen::SP] + kSlotMarkUsed), 1, 2));
                    r[9] = r[0];
                }
                FEN_CYCLES(5);
                if (fen::Ld32(r, r[fen::SP] + kSlotConsume) == 1 && r[9] != 0) {
                    r[0] = fen::Ld16(r, r[7] + kEeState);
                    fen::St16(r, r[7] + kEeState,
                              (r[0] & kStateConsumedFree) ? r[0] & ~kStateConsumedFree : r[0] | kStateConsumed);
                }
                if (fen::Ld32(r, fen::Ld32(r, kSlotRunStatePool) + kErsRepeats) ==
                    fen::Ld32(r, r[fen::SP] + kSlotSaved)) {
                    FEN_CYCLES(3);
                    r[0] = r[4];
                    r[1] = fen::Ld32(r, kUnchangedTextPools[fen::Ld32(r, r[fen::SP] + kSlotMsgValue) == 0 ? 0 : 1]);
                    FEN_CALL_NTH(LogMessageIfSeen, 6);
                }
            }
        }

        FEN_CYCLES(2);
        r[0] = 1;
        FEN_CALL_NTH(WaitEffectsDone, 1);
        FEN_DO(UserGone(f, r, gone, 3, 2));
        if (gone) break;
        FEN_CYCLES(4);
        r[0] = r[5];
        r[5] += 1;
        if (static_cast<s32>(r[0]) >= 3) break;
        if ((fen::Ld8(r, r[6] + kDataObjects + kObjectEntryBytes * r[5]) & kEntryLinked) == 0) break;
    }

    // The follow-up ids the effects queued.
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_NTH(EntityExists_at_02321438, 4);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        for (r[5] = 0; r[5] < kFollowUps; r[5]++) {
            FEN_CYCLES(4);
            r[1] = fen::Ld16(r, r[6] + kFollowUpIds + 2 * r[5]);
            if (r[1] == 0) continue;
            r[0] = r[fen::SP] + kSlotInitB;
            FEN_CALL(DefInstInitB);
            FEN_CYCLES(3);
            if ((fen::Ld8(r, r[fen::SP] + kSlotInitB + kEeFlags) & kEntryPresent) == 0) continue;
            r[0] = fen::Ld16(r, r[fen::SP] + kSlotInitB + kEeEffectId);
            if (r[0] == kRandomEntryId) {
                r[1] = r[fen::SP] + kSlotInitB;
                FEN_DO(RandomEntryCopy(f, r, kSlotCopy, 2, 2, 2, 8));
                r[1] = r[fen::SP] + kSlotCopy;
                FEN_DO(ResolveWith(f, r, false, 0, 2, 3));
            } else if (r[0] == fen::Ld32(r, kFrontSwapIdPool)) {
                r[1] = r[fen::SP] + kSlotInitB;
                FEN_DO(ResolveWith(f, r, true, fen::Ld32(r, r[fen::SP] + kSlotMarkUsed), 2, 4));
            } else {
                r[1] = r[fen::SP] + kSlotInitB;
                FEN_DO(ResolveWith(f, r, false, 0, 3, 4));
            }
            FEN_CYCLES(2);
            r[0] = 1;
            FEN_CALL_NTH(WaitEffectsDone, 2);
        }
    }

    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_NTH(EntityExists_at_02321438, 5);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4];
        FEN_CALL(ApplyPendingPoints);
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL_NTH(EntityExists_at_02321438, 6);
    }
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[1] = fen::Ld32(r, kSlotRunStatePool);
        if (fen::Ld8(r, r[1] + kErsD0Request) != 0) {
            FEN_CYCLES(3);
            fen::St8(r, r[1] + kErsD0Request, 0);
            r[0] = r[4];
            FEN_CALL_NTH(EntityExists_at_02321438, 7);
            FEN_CYCLES(2);
            if (r[0] == 1) {
                r[0] = r[4];
                r[1] = fen::Ld32(r, kD0RatePool);
                r[2] = 1;
                FEN_CALL(StreamRandChance);
                FEN_CYCLES(7);
                fen::OutArg(r, 0, 0);
                fen::OutArg(r, 1, 0);
                r[3] = r[0];
                r[0] = r[4];
                r[1] = r[4];
                r[2] = 1;
                FEN_CALL(SetStatusD0_A);
                FEN_CYCLES(3);
                r[1] = r[6] + kDataUseMark;
                if (fen::Ld8(r, r[1]) == 0) fen::St8(r, r[1], 1);
            }
        }
    }
    r[0] = 1;
    r[fen::SP] += kSlotFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Entity r0 carries out an effect drawn from the slot table of the entity in
// front of it, with the instance of stack word 1 standing for it; r1-r3 and
// stack word 0 as for ResolveEffectMid. 0 when nothing was supplied.
FEN_FUNC(ResolveEffectFrontSwap) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 0x10;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[10] = fen::InArg(r, f, 0);
    r[11] = fen::InArg(r, f, 1);
    FEN_CALL(FrontTileTest);
    FEN_CYCLES(2);
    r[8] = r[0]; // F
    if (r[8] == 0) {
        FEN_DO(NothingSupplied(f, r, 1, 1));
        r[0] = 0;
        r[fen::SP] += 0x10;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(6);
    for (u32 b = 0; b < kObjectEntryBytes; b += 2) fen::St16(r, r[fen::SP] + 8 + b, fen::Ld16(r, r[11] + b));
    r[0] = r[8];
    FEN_CALL(PickRandomSlotEntryId);
    FEN_CYCLES(3);
    fen::St16(r, r[fen::SP] + 8 + kEeEffectId, r[0]);
    if (fen::Ld16(r, r[fen::SP] + 8 + kEeEffectId) == 0) {
        FEN_CYCLES(4);
        r[0] = 0;
        r[1] = r[8];
        r[2] = 0;
        FEN_CALL_NTH(FormatEntityName, 1);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[8];
        r[2] = fen::Ld32(r, kNoSuppliedTextPool);
        FEN_CALL_NTH(LogMessageIfSeen2, 1);
        FEN_DO(NothingSupplied(f, r, 2, 2));
        r[0] = 0;
        r[fen::SP] += 0x10;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[11];
    r[2] = 1;
    FEN_CALL(EntryUsable);
    FEN_CYCLES(2);
    r[9] = r[0] == 0 ? r[11] : r[fen::SP] + 8;
    if (r[0] != 0) {
        r[0] = r[8];
        FEN_CALL(EntityEffect4C84);
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(EntityEffect4CD4);
        FEN_CYCLES(6);
        fen::St8(r, DataOf(r, r[4]) + kDataSupplied, 1);
        r[0] = 0;
        r[1] = r[4];
        r[2] = 0;
        FEN_CALL_NTH(FormatEntityName, 2);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[8];
        r[2] = fen::Ld32(r, kSuppliedTextPool);
        FEN_CALL_NTH(LogMessageIfSeen2, 2);
    }
    FEN_CYCLES(7);
    fen::OutArg(r, 0, r[10]);
    fen::OutArg(r, 1, r[9]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[7];
    FEN_CALL(ResolveEffectMid);
    FEN_CYCLES(3);
    r[5] = r[0]; // result
    if (r[9] != r[11]) fen::St8(r, DataOf(r, r[4]) + kDataSupplied, 0);
    r[0] = r[4];
    FEN_CALL(EntityExists_at_02321438);
    FEN_CYCLES(2);
    if (r[0] == 1) {
        r[0] = r[4];
        r[1] = r[11];
        FEN_CALL_NTH(MarkActionRecord, 3);
    }
    r[0] = r[5];
    r[fen::SP] += 0x10;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
