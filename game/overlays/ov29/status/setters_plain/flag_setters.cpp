// The plain setters outside the rolled family: group +0xEC value 1 with the
// caller's duration, group +0xEE without a gate or counter, the flag bytes
// +0xF9, +0xFA and +0xFB with the view redrawn, the mode-wide byte +0x78D,
// and group +0xD5 set to a given value.
#include "game/overlays/ov29/status/setter_steps.h"

using namespace ov29;
using namespace setter_steps;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7;

constexpr u32 kECTo1SetText = 0x02315BF8, kECTo1AlreadyText = 0x02315BFC;
constexpr u32 kEETo1SetText = 0x02318208, kEETo1AlreadyText = 0x0231820C;
constexpr u32 kEETo2SetText = 0x02318278, kEETo2AlreadyText = 0xDE0;
// The name of the +0xEE setters goes into message slot 1.
constexpr u32 kEESlot = 1;
constexpr u32 kFAAlreadyText = 0x02315698, kFASetText = 0x0231569C;
constexpr u32 kF9AlreadyText = 0x023157E4, kF9SetText = 0x023157E8;
constexpr u32 kFBRefusedText = 0x02315750, kFBAlreadyText = 0x02315754, kFBSetText = 0x02315758;
constexpr u32 kFlag78DModeStatePool = 0x023176C0, kFlag78DSetText = 0x023176C4, kFlag78DAlreadyText = 0x023176C8;
constexpr u32 kD5ValueAlreadyText = 0x02318E40, kD5ValueRate = 0x02318E44, kD5ValueSetText = 0x02318E48;
// Between these +0xD5 values the remaining count carries over.
constexpr u32 kD5KeptA = 4, kD5KeptB = 10, kD5KeptC = 15;

// Group +0xEE to `value` on target r1 (no gate: the callers pass a live
// target), the status routine's counter argument 1. r7 = 0 when set.
fen::Flow EEOpen(fen::Frame& f, u32* r, u32 value, u32 alreadyText) {
    FEN_CYCLES(4);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(NameTarget(f, r, kEESlot));
    FEN_CYCLES(3);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    r[7] = 1;
    if (fen::Ld8(r, r[6] + kDataStatusEE) == value) {
        return LogPair(f, r, alreadyText);
    }
    fen::St8(r, r[6] + kDataStatusEE, value);
    r[0] = r[5];
    r[1] = 1;
    r[7] = 0;
    return fen::Flow::Next;
}

// The flag byte's head: gate A on target r1; r7 = 1 when the byte is to be
// set, after the already text otherwise.
fen::Flow FlagOpen(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = 0;
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02315118);
    FEN_CYCLES(2);
    if (r[0] == 0) return fen::Flow::Next;
    r[6] = fen::Ld32(r, r[5] + kEntData);
    r[7] = 1;
    return fen::Flow::Next;
}

fen::Flow FlagCheck(fen::Frame& f, u32* r, u32 field, u32 alreadyText) {
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[6] + field) != 0) {
        FEN_DO(LogPair(f, r, alreadyText));
        r[7] = 0;
        return fen::Flow::Next;
    }
    fen::St8(r, r[6] + field, 1);
    return fen::Flow::Next;
}

// The name, the set text and the view redrawn before the mask.
fen::Flow FlagClose(fen::Frame& f, u32* r, u32 setText) {
    FEN_DO(NameTarget(f, r));
    FEN_DO(LogPair(f, r, setText));
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(UpdateViewDisplay);
    FEN_CALL(RedrawGridArea);
    return Refresh(f, r, r[5]);
}

} // namespace

// Group +0xEC to 1 on target r1 for user r0, its counter r2 + 1 as the caller gives it.
FEN_FUNC(SetStatusECTo1) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02315118);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(3);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[6] + kDataStatusEC) == 1) {
        FEN_DO(LogPair(f, r, kECTo1AlreadyText));
    } else {
        FEN_CYCLES(5);
        fen::St8(r, r[6] + kDataStatusEC, 1);
        r[1] = r[7] + 1;
        fen::St8(r, r[6] + kDataStatusEC + 1, r[1]);
        r[0] = r[5];
        FEN_CALL(PlayEffect5);
        FEN_DO(LogPair(f, r, kECTo1SetText));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(SetStatusEETo1) {
    FEN_CYCLES(3);
    fen::Push(r, kSaved | kLr);
    FEN_DO(EEOpen(f, r, 1, kEETo1AlreadyText));
    if (r[7] == 0) {
        FEN_CALL(EntityEffect4AF0);
        FEN_DO(LogPair(f, r, kEETo1SetText));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(SetStatusEETo2) {
    FEN_CYCLES(3);
    fen::Push(r, kSaved | kLr);
    FEN_DO(EEOpen(f, r, 2, kEETo2AlreadyText));
    if (r[7] == 0) {
        FEN_CALL(EntityEffect4B3C);
        FEN_DO(LogPair(f, r, kEETo2SetText));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

// The already paths of the flag setters leave the mask as it was.
FEN_FUNC(SetStatusFA) {
    FEN_CYCLES(3);
    fen::Push(r, kSaved | kLr);
    FEN_DO(FlagOpen(f, r));
    if (r[7] == 0) FEN_POP_RETURN(kSaved);
    FEN_DO(FlagCheck(f, r, kDataFlagFA, kFAAlreadyText));
    if (r[7] == 0) FEN_POP_RETURN(kSaved);
    FEN_DO(FlagClose(f, r, kFASetText));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(SetStatusF9) {
    FEN_CYCLES(3);
    fen::Push(r, kSaved | kLr);
    FEN_DO(FlagOpen(f, r));
    if (r[7] == 0) FEN_POP_RETURN(kSaved);
    FEN_DO(FlagCheck(f, r, kDataFlagF9, kF9AlreadyText));
    if (r[7] == 0) FEN_POP_RETURN(kSaved);
    FEN_DO(FlagClose(f, r, kF9SetText));
    FEN_POP_RETURN(kSaved);
}

// Refused in the modes where ModeGridModeCheck holds; marks the leader's cell shown.
FEN_FUNC(SetStatusFB) {
    FEN_CYCLES(3);
    fen::Push(r, kSaved | kLr);
    FEN_DO(FlagOpen(f, r));
    if (r[7] == 0) FEN_POP_RETURN(kSaved);
    FEN_CALL(ModeGridModeCheck);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_DO(LogPair(f, r, kFBRefusedText));
        FEN_POP_RETURN(kSaved);
    }
    FEN_DO(FlagCheck(f, r, kDataFlagFB, kFBAlreadyText));
    if (r[7] == 0) FEN_POP_RETURN(kSaved);
    r[0] = 0;
    FEN_CALL(ShowKeyPos2Object);
    FEN_DO(FlagClose(f, r, kFBSetText));
    FEN_POP_RETURN(kSaved);
}

// The mode-wide byte +0x78D; no name is formatted.
FEN_FUNC(SetModeFlag78D) {
    FEN_CYCLES(3);
    fen::Push(r, kSaved | kLr);
    FEN_DO(FlagOpen(f, r));
    if (r[7] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(4);
    r[6] = fen::Ld32(r, fen::Ld32(r, kFlag78DModeStatePool)) + kMsByte78D;
    if (fen::Ld8(r, r[6]) != 0) {
        FEN_DO(LogPair(f, r, kFlag78DAlreadyText));
        FEN_POP_RETURN(kSaved);
    }
    fen::St8(r, r[6], 1);
    FEN_DO(Refresh(f, r, r[5]));
    FEN_DO(LogPair(f, r, kFlag78DSetText));
    FEN_POP_RETURN(kSaved);
}

// Group +0xD5 to r2 on target r1; a change between 4, 10 and 15 keeps the
// remaining count, any other change rolls it anew.
FEN_FUNC(SetStatusD5ToValue) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02318E4C);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(3);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    const u32 present = fen::Ld8(r, r[6] + kDataStatusD5);
    if (present == r[7]) {
        FEN_DO(LogPair(f, r, kD5ValueAlreadyText));
        FEN_POP_RETURN(kSaved);
    }
    if (present != kD5KeptA && present != kD5KeptB && present != kD5KeptC) {
        const u32 value = r[7];
        FEN_DO(RollCounter(f, r, 6, kDataStatusD5 + 1, kD5ValueRate, 0));
        r[7] = (r[0] + 1) & 0xFF;
        r[7] = value;
    }
    FEN_CYCLES(2);
    fen::St8(r, r[6] + kDataStatusD5, r[7]);
    FEN_DO(LogPair(f, r, kD5ValueSetText));
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}
