// The raising and lowering slot rows that move an entity's small level,
// filled and reported by the level before and after, the forwarder to the
// first and the coin toss between the two rows; and the marking of one of
// the target's four records, picked at random among the present, unmarked
// ones.
#include "game/overlays/ov29/status/setter_steps.h"

using namespace setter_steps;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9;

// SetStatus114's pool.
constexpr u32 kRaiseRate = 0x0231492C, kRaiseTextTop = 0x02314930, kRaiseTextUnchanged = 0x02314934,
              kRaiseTextByLevel = 0x02314938;
constexpr u32 kLevelTop = 4, kSlots = 5;

// MarkRandomRecord124's pool.
constexpr u32 kMarkTextBit = 0x02314C20, kMarkTextMarked = 0x02314C24, kMarkTextNone = 0x02314C28;
constexpr u32 kMarkBit = 8, kRecordMarked = 1, kRecordPresent = 1, kRecordId = 4, kRecordMark = 2;
constexpr u32 kCandidatesBytes = 16;
} // namespace

// Fills the first free slot of target r1's raising row with r3 turns (drawn
// when 0) and reports the level by weight r2 before and after, for user r0;
// the top-level message under the stacked log byte.
FEN_FUNC(SetStatus114) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg<u8>(r, f, 0);
    r[0] = r[5];
    FEN_CALL(EntityExists_at_023118B4);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    if (r[7] == 0) {
        FEN_DO(DrawCounter(f, r, kRaiseRate, 0));
        r[7] = r[0];
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL_NTH(UpdateEntityLevel110, 1);
    r[9] = r[0];
    FEN_CYCLES(2);
    if (r[9] == kLevelTop) {
        if (r[8] != 0) FEN_DO(LogPair(f, r, fen::Ld32(r, kRaiseTextTop)));
        FEN_DO(Refresh(f, r, r[5]));
        FEN_POP_RETURN(kSaved);
    }
    const u32 data = fen::Ld32(r, r[5] + kEntData);
    for (u32 i = 0; i < kSlots; i++) {
        FEN_CYCLES(3);
        if (fen::Ld8(r, data + kDataBytes114 + i) != 0) continue;
        fen::St8(r, data + kDataBytes114 + i, r[7]);
        break;
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL_NTH(UpdateEntityLevel110, 2);
    FEN_CYCLES(2);
    if (r[0] == r[9]) {
        FEN_DO(LogPair(f, r, fen::Ld32(r, kRaiseTextUnchanged)));
    } else {
        r[9] = r[0];
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(PlayEffectLitI);
        FEN_DO(LogPair(f, r, fen::Ld16(r, fen::Ld32(r, kRaiseTextByLevel) + 2 * r[9])));
        FEN_CYCLES(4);
        fen::St8(r, data + kDataMoreActions, 1);
        fen::St8(r, data + kDataTurnBlocked, 0);
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

// SetStatus114(user r0, target r1, 1, turns r2, log flag r3).
FEN_FUNC(StatusSetterForward) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    fen::OutArg(r, 0, r[3]);
    r[3] = r[2];
    r[2] = 1;
    FEN_CALL(SetStatus114);
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// One slot of either row on target r1 by user r0, by an even draw. r0 = 0
// when the target does not exist, else 1.
FEN_FUNC(SetStatus114Or119) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_023118B4);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(2);
        r[0] = 50;
        FEN_CALL(StreamRandPercent);
        FEN_CYCLES(5);
        r[1] = r[5];
        r[2] = 1;
        if (r[0] != 0) {
            r[0] = r[4];
            r[3] = 1;
            FEN_CALL(SetStatus119);
        } else {
            FEN_CYCLES(2);
            fen::OutArg(r, 0, 1);
            r[0] = r[4];
            r[3] = 0;
            FEN_CALL(SetStatus114);
        }
        r[0] = 1;
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// Marks one of target r1's present, unmarked records at +0x124 at random
// and names its id in the message, for user r0; with r2 only answers
// whether one qualifies. r0 = 0 refused (or, with r2, none qualifies), else 1.
FEN_FUNC(MarkRandomRecord124) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kCandidatesBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[8] = r[2];
    r[9] = 0; // marked
    if (r[5] == 0 || FEN_VALUE(GuardGates(f, r, 1), r[0]) != 0) {
        r[0] = 0;
        r[fen::SP] += kCandidatesBytes;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(3);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    r[7] = 0; // candidates
    for (u32 i = 0; i < kObjectEntries; i++) {
        FEN_CYCLES(6);
        const u32 record = r[6] + kDataObjects + kObjectEntryBytes * i;
        if ((fen::Ld8(r, record) & kRecordPresent) != 0 &&
            (fen::Ld16(r, record + kRecordMark) & kRecordMarked) == 0) {
            fen::St32(r, r[fen::SP] + 4 * r[7], record);
            r[7]++;
        }
    }
    FEN_CYCLES(2);
    if (r[8] != 0 && r[7] == 0) {
        r[0] = 0;
        r[fen::SP] += kCandidatesBytes;
        FEN_POP_RETURN(kSaved);
    }
    if (r[7] != 0) {
        FEN_CYCLES(8);
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, kMarkBit);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = 1;
        r[3] = fen::Ld32(r, kMarkTextBit);
        FEN_CALL(TargetBlockCheckBit);
        r[fen::SP] += 8;
        FEN_CYCLES(2);
        if (r[0] != 0 || r[8] != 0) {
            r[0] = r[0] != 0 ? 0 : 1;
            r[fen::SP] += kCandidatesBytes;
            FEN_POP_RETURN(kSaved);
        }
        FEN_CYCLES(2);
        r[0] = r[7];
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(7);
        const u32 record = fen::Ld32(r, r[fen::SP] + 4 * r[0]);
        fen::St16(r, record + kRecordMark, fen::Ld16(r, record + kRecordMark) | kRecordMarked);
        r[0] = 0;
        r[1] = fen::Ld16(r, record + kRecordId);
        FEN_CALL(SetSecondWordCAC);
        FEN_DO(FollowUp(f, r));
        r[9] = 1;
    }
    FEN_DO(LogPair(f, r, fen::Ld32(r, r[9] != 0 ? kMarkTextMarked : kMarkTextNone)));
    r[0] = 1;
    r[fen::SP] += kCandidatesBytes;
    FEN_POP_RETURN(kSaved);
}

namespace {
// SetStatus119's pool.
constexpr u32 kLowerTextBottom = 0x02314AAC, kLowerRate = 0x02314AB0, kLowerTextUnchanged = 0x02314AB4,
              kLowerTextByLevel = 0x02314AB8;
constexpr u32 kLevelBottom = 0;
} // namespace

// Fills r2 free slots of target r1's lowering row, each with a drawn count
// of turns, and reports the level before and after for user r0; r3 is the
// log flag of the guard gates and of the messages that need it.
FEN_FUNC(SetStatus119) {
    FEN_CYCLES(7);
    fen::Push(r, kSaved | kR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_023118B4);
    FEN_CYCLES(2);
    if (r[0] == 0 || FEN_VALUE(GuardGates(f, r, r[7]), r[0]) != 0) FEN_POP_RETURN(kSaved | kR10);
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    r[0] = r[5];
    FEN_CALL_NTH(EntityShownCheck1, 1);
    r[9] = r[0];
    FEN_CYCLES(2);
    if (r[9] == kLevelBottom) {
        if (r[7] != 0) FEN_DO(LogPair(f, r, fen::Ld32(r, kLowerTextBottom)));
        FEN_DO(Refresh(f, r, r[5]));
        FEN_POP_RETURN(kSaved | kR10);
    }
    for (r[10] = 0; S(r[10]) < S(r[6]); r[10]++) {
        FEN_CYCLES(3);
        for (u32 i = 0; i < kSlots; i++) {
            FEN_CYCLES(3);
            if (fen::Ld8(r, r[8] + kDataBytes119 + i) != 0) continue;
            FEN_DO(DrawCounter(f, r, kLowerRate, 1));
            FEN_CYCLES(2);
            fen::St8(r, r[8] + kDataBytes119 + i, r[0]);
            break;
        }
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    FEN_CALL_NTH(EntityShownCheck1, 2);
    FEN_CYCLES(2);
    if (r[0] == r[9]) {
        if (r[7] != 0) FEN_DO(LogPair(f, r, fen::Ld32(r, kLowerTextUnchanged)));
    } else {
        r[9] = r[0];
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(PlayEffect394);
        FEN_DO(LogPair(f, r, fen::Ld16(r, fen::Ld32(r, kLowerTextByLevel) + 2 * r[9])));
        FEN_CYCLES(2);
        if (r[9] == kLevelBottom) FEN_DO(FollowUp(f, r));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved | kR10);
}
