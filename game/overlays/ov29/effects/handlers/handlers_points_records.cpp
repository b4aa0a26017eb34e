// Effect handlers with logic of their own: a value posted into the mode's
// event counters with the event script run, the points of user and target
// averaged, the flags of the records a target carries turned or its counts
// emptied, a status or a mark chosen by a test of the target, and a hit that
// returns half its amount to the user (or, turned back, takes it).
#include "game/overlays/ov29/effects/handlers/hit_chance.h"

using namespace ov29hits;

namespace {
// What tells EffectHandler12 and EffectHandler14 apart: the value's
// variable, the word that leads to the ModeState pointer, the counter, the
// message when the script changed nothing.
struct EventPost {
    u32 valuePool, modeStatePool, textPool, counter;
};
constexpr EventPost kPost12{0x02326120, 0x02326124, 0x02326128, kMsEventValueCD42};
constexpr EventPost kPost14{0x0232617C, 0x02326180, 0x02326184, kMsEventValueCD44};
constexpr u32 kScriptFlag = 1;

constexpr u32 kCapPool21 = 0x02326400, kTextPool21 = 0x02326404;
// EffectHandler22's messages: a record turned, nothing turned.
constexpr u32 kTurnedTextPool22 = 0x02326548, kNoneTextPool22 = 0x0232654C;
constexpr u32 kFifthRecordId22 = 352;
constexpr u32 kRecPresent = 0x01, kRecBit4 = 0x10, kRecBit5 = 0x20, kRecCount = 6;
constexpr u32 kD2Ended22 = 1;
constexpr u32 kChangedTextPool35 = 0x023268B4, kNoneTextPool35 = 0x023268B8;
constexpr u32 kClass1TextPool47 = 0x02326BB8, kClass2TextPool47 = 0x02326BBC;
// EffectHandler76: the user's condition that overrides, the target's that
// turns the return back, the turned-back record's kind and text, the stat
// bit that doubles a party member's return.
constexpr u32 kBypassCondition = 83, kTurnBackCondition = 58;
constexpr u32 kTurnedKind = 13, kTurnedText = 569, kDoublingStatBit = 87;

// The event counter set to the game's value and the event script run; its
// message when nothing changed. 1.
fen::Flow PostEvent(fen::Frame& f, u32* r, const EventPost& p) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 4;
    r[4] = r[0];
    r[5] = r[1];
    r[12] = fen::Ld32(r, fen::Ld32(r, p.modeStatePool));
    fen::St16(r, r[12] + p.counter, VariableS16(r, p.valuePool));
    r[0] = kScriptFlag;
    r[1] = 0;
    r[2] = r[12] + kMsEventBlock;
    FEN_CALL(AmbientTurnUpdate);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, p.textPool);
        FEN_CALL(LogMessageIfSeen2);
    }
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5);
}

// Current points of data block `data` down to its maximum within the cap.
void LimitPoints(u32* r, u32 data, u32 cap) {
    FEN_CYCLES(9);
    u32 limit = fen::LdS16(r, data + kDataBonusMax) + fen::LdS16(r, data + kDataBaseMax);
    if (static_cast<s32>(limit) > static_cast<s32>(cap)) limit = cap;
    if (static_cast<s32>(fen::LdS16(r, data + kDataPoints)) > static_cast<s32>(limit))
        fen::St16(r, data + kDataPoints, limit);
}

// A record's flags with bit 4 but not bit 5 are turned; bit 5 without bit 4
// is dropped.
bool ToTurn(u32 flags) { return (flags & kRecBit5) == 0 && (flags & kRecBit4) != 0; }
bool ToDrop(u32 flags) { return (flags & kRecBit5) != 0 && (flags & kRecBit4) == 0; }

// DefInstNameToSlot(SecondStateBase(), 0, record, 0), then the turned message.
fen::Flow NameTurned(fen::Frame& f, u32* r, u32 record, u32 nth) {
    FEN_CYCLES(2);
    FEN_CALL_NTH(SecondStateBase, nth);
    FEN_CYCLES(4);
    r[1] = 0;
    r[2] = record;
    r[3] = 0;
    FEN_CALL_NTH(DefInstNameToSlot, nth);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, kTurnedTextPool22);
    FEN_CALL_NTH(LogMessageIfSeen2, nth);
    return fen::Flow::Next;
}
} // namespace

// Id 12: the game's value posted into event counter +0xCD42.
FEN_FUNC(EffectHandler12) { return PostEvent(f, r, kPost12); }

// Id 14: the game's value posted into event counter +0xCD44.
FEN_FUNC(EffectHandler14) { return PostEvent(f, r, kPost14); }

// Id 21: user and target share their points evenly, each within its maximum.
FEN_FUNC(EffectHandler21) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[2] = fen::Ld32(r, r[4] + kEntData);
    r[3] = fen::Ld32(r, r[5] + kEntData);
    r[6] = fen::DivPow2(fen::LdS16(r, r[2] + kDataPoints) + fen::LdS16(r, r[3] + kDataPoints), 1);
    fen::St16(r, r[2] + kDataPoints, r[6]);
    fen::St16(r, r[3] + kDataPoints, r[6]);
    LimitPoints(r, r[2], fen::Ld32(r, kCapPool21));
    LimitPoints(r, r[3], fen::Ld32(r, kCapPool21));
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 1);
    FEN_CYCLES(4);
    r[0] = 1;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 2);
    MarkUser(r, r[4]);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, kTextPool21);
    FEN_CALL(LogMessageIfSeen2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Id 22: the target's carried records with bit 4 get bit 5 (each named in a
// message), those with bit 5 alone lose it, and the fifth flag byte alike;
// 1 when one was turned (the target's +0xD2 value 1 then ends), else 0.
FEN_FUNC(EffectHandler22) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kObjectEntryBytes; // the fifth record's stand-in
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[5] + kEntData);
    r[8] = 0;
    for (r[7] = 0; r[7] < kObjectEntries; r[7]++) {
        FEN_CYCLES(6);
        const u32 record = r[6] + kDataObjects + kObjectEntryBytes * r[7];
        const u32 flags = fen::Ld8(r, record);
        if ((flags & kRecPresent) == 0) continue;
        if (ToTurn(flags)) {
            FEN_DO(NameTurned(f, r, record, 1));
            FEN_CYCLES(4);
            fen::St8(r, record, fen::Ld8(r, record) | kRecBit5);
            r[8] = 1;
        } else if (ToDrop(flags)) {
            FEN_CYCLES(2);
            fen::St8(r, record, flags & ~kRecBit5);
        }
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[6] + kDataFifthAction);
    if (ToTurn(r[0])) {
        FEN_CYCLES(3);
        r[0] = r[fen::SP];
        r[1] = kFifthRecordId22;
        FEN_CALL(DefInstInit);
        FEN_CYCLES(4);
        fen::St8(r, r[6] + kDataFifthAction, fen::Ld8(r, r[6] + kDataFifthAction) | kRecBit5);
        r[8] = 1;
        FEN_DO(NameTurned(f, r, r[fen::SP], 2));
    } else if (ToDrop(r[0])) {
        FEN_CYCLES(2);
        fen::St8(r, r[6] + kDataFifthAction, r[0] & ~kRecBit5);
    }
    FEN_CYCLES(2);
    if (r[8] == 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, kNoneTextPool22);
        FEN_CALL_NTH(LogMessageIfSeen2, 3);
    } else if (fen::Ld8(r, r[6] + kDataStatusD2) == kD2Ended22) {
        FEN_CYCLES(2);
        fen::St8(r, r[6] + kDataStatusD2, 0);
    }
    FEN_CYCLES(3);
    r[0] = r[8];
    r[fen::SP] += kObjectEntryBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Id 35: the uses of the target's carried records with bit 4 emptied; 1 when
// one was, else 0, with a message either way.
FEN_FUNC(EffectHandler35) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = 0;
    r[2] = fen::Ld32(r, r[5] + kEntData) + kDataObjects;
    for (r[3] = 0; r[3] < kObjectEntries; r[3]++) {
        FEN_CYCLES(6);
        const u32 record = r[2] + kObjectEntryBytes * r[3];
        const u32 flags = fen::Ld8(r, record);
        if ((flags & kRecPresent) != 0 && (flags & kRecBit4) != 0) {
            fen::St8(r, record + kRecCount, 0);
            r[6] = 1;
        }
    }
    FEN_CYCLES(4);
    r[0] = 1;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, r[6] != 0 ? kChangedTextPool35 : kNoneTextPool35);
    FEN_CALL(LogMessageIfSeen2);
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Id 47: +0xBF value 1 when the target's +0x30 test does not apply; otherwise
// the target marked once, with the message of the test's answer. 1.
FEN_FUNC(EffectHandler47) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(TargetHalfword30Test);
    FEN_CYCLES(2);
    r[6] = r[0];
    if (r[6] == 0) {
        FEN_CYCLES(6);
        fen::OutArg(r, 0, 0);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = 0;
        r[3] = 1;
        FEN_CALL(SetStatusBF_B);
    } else {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[5] + kEntData) + kDataQueuedMark;
        if (fen::Ld8(r, r[0]) == 0) {
            FEN_CYCLES(5);
            fen::St8(r, r[0], 1);
            r[0] = 1;
            r[1] = r[5];
            r[2] = 0;
            FEN_CALL(FormatEntityName);
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = fen::Ld32(r, r[6] == 1 ? kClass1TextPool47 : kClass2TextPool47);
            FEN_CALL(LogMessageIfSeen2);
        }
    }
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Ids 76, 80, 320 and 500: a hit whose half the user gets back (doubled for a
// party member with stat bit 87), or, turned back by the target's condition
// 58, suffers; 1 on a hit, else 0.
FEN_FUNC(EffectHandler76) {
    FEN_CYCLES(8);
    fen::Push(r, kHandlerSaved | kLr);
    r[fen::SP] -= kHitOutBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = 0;
    FEN_CYCLES(4);
    if (r[4] != r[5] && r[4] != 0 && fen::Ld32(r, r[4] + kEntKind) == kKindActor) {
        FEN_CYCLES(2);
        r[0] = r[4];
        r[1] = kBypassCondition;
        FEN_CALL_NTH(EntityHasCondition, 1);
        r[8] = r[0];
    }
    FEN_CYCLES(2);
    if (r[8] == 0) {
        FEN_CYCLES(2);
        r[0] = r[5];
        r[1] = kTurnBackCondition;
        FEN_CALL_NTH(EntityHasCondition, 2);
        r[8] = r[0];
    }
    HitArgs(r, kPlainPower);
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    r[6] = r[0];
    if (r[6] == 0) {
        r[fen::SP] += kHitOutBytes;
        FEN_POP_RETURN(kHandlerSaved);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(EffectChanceOnUser);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[6] = fen::DivPow2(r[6], 1);
        if (static_cast<s32>(r[6]) < 1) r[6] = 1;
        MarkUser(r, r[4]);
        FEN_CYCLES(2);
        if (r[8] != 0) {
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[6];
            r[2] = kTurnedKind;
            r[3] = kTurnedText;
            FEN_CALL(BuildEffectRecord);
        } else {
            FEN_CYCLES(3);
            r[7] = fen::Ld32(r, r[4] + kEntData);
            if (fen::Ld8(r, r[7] + kDataSide) == 0) {
                FEN_CYCLES(2);
                r[0] = r[7] + kDataStatsBits;
                r[1] = kDoublingStatBit;
                FEN_CALL(WordBitsTest);
                FEN_CYCLES(2);
                if (r[0] != 0) r[6] = fen::Lsl(r[6], 1);
            }
            FEN_CYCLES(6);
            fen::OutArg(r, 0, 1);
            r[0] = r[4];
            r[1] = r[4];
            r[2] = r[6];
            r[3] = 0;
            FEN_CALL(AdjustEntityPoints);
        }
    }
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += kHitOutBytes;
    FEN_POP_RETURN(kHandlerSaved);
}
