// The plain status setters of groups +0xD5, +0xEC, +0xEF and +0xF1: a value
// written with a rolled counter beside it, the status routine of the value,
// the set or already text, the mask rebuilt. No blocking tests run here.
#include "game/overlays/ov29/status/setter_steps.h"

using namespace ov29;
using namespace setter_steps;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8;

enum class Gates : u8 { A, B, UserAndTargetA };
// The setter's state after its head: refused (nothing more), already (the
// mask still rebuilt) or set (status routine and set text follow).
constexpr u32 kRefused = 0, kAlready = 1, kSet = 2;
constexpr u32 kNoClear = 0xFF;

struct Row {
    u32 field, value, rate, flag, setText, alreadyText;
    Gates gates;
    bool lateName;    // the name is formatted right before each branch's text
    u32 clearEFQuiet; // ClearStatusEF's quiet flag before the write, kNoClear none
};

// Text ids built into the routines.
constexpr u32 kTextEC3Already = 0xD40, kTextEF3Set = 0xD70, kTextD5To17Already = 0xD80, kTextD5To14Set = 0xCF0,
              kTextD5To8Already = 0xD50;

constexpr Row kECTo3 = {kDataStatusEC, 3, 0x02315D7C, 0, 0x02315D80, kTextEC3Already, Gates::A, false, kNoClear};
constexpr Row kECTo4 = {kDataStatusEC, 4, 0x02315E18, 0, 0x02315E1C, 0x02315E20, Gates::A, false, kNoClear};
constexpr Row kEFTo1 = {kDataHidden, 1, 0x02316620, 0, 0x02316624, 0x02316628, Gates::A, false, 0};
constexpr Row kEFTo3 = {kDataHidden, 3, 0x023174C0, 0, kTextEF3Set, 0x023174C4, Gates::A, true, 1};
constexpr Row kF1To3 = {kDataByteF1, 3, 0x02317A00, 0, 0x02317A04, 0x02317A08, Gates::A, false, kNoClear};
constexpr Row kEFTo4 = {kDataHidden, 4, 0x02317AE8, 1, 0x02317AEC, 0x02317AF0, Gates::A, true, 0};
constexpr Row kD5To16 = {kDataStatusD5,         16,    0x023184FC, 0, 0x02318500, 0x02318504,
                         Gates::UserAndTargetA, false, kNoClear};
constexpr Row kD5To17 = {kDataStatusD5,         17,    0x023185A0, 0, 0x023185A4, kTextD5To17Already,
                         Gates::UserAndTargetA, false, kNoClear};
constexpr Row kD5To2 = {kDataStatusD5, 2, 0x02318F04, 0, 0x02318F08, 0x02318F0C, Gates::B, false, kNoClear};
constexpr Row kD5To14 = {kDataStatusD5, 14, 0x02318FA4, 0, kTextD5To14Set, 0x02318FA8, Gates::B, false, kNoClear};
constexpr Row kD5To6 = {kDataStatusD5, 6, 0x02319040, 0, 0x02319044, 0x02319048, Gates::B, false, kNoClear};
constexpr Row kD5To5 = {kDataStatusD5, 5, 0x023190E0, 0, 0x023190E4, 0x023190E8, Gates::B, false, kNoClear};
constexpr Row kD5To3 = {kDataStatusD5, 3, 0x02319180, 0, 0x02319184, 0x02319188, Gates::B, false, kNoClear};
constexpr Row kD5To1 = {kDataStatusD5, 1, 0x02319220, 0, 0x02319224, 0x02319228, Gates::B, false, kNoClear};
constexpr Row kD5To7 = {kDataStatusD5, 7, 0x023192D0, 0, 0x023192D4, 0x023192D8, Gates::B, true, kNoClear};
constexpr Row kD5To8 = {kDataStatusD5, 8, 0x02319370, 0, 0x02319374, kTextD5To8Already, Gates::B, false, kNoClear};
constexpr Row kD5To9 = {kDataStatusD5, 9, 0x0231940C, 0, 0x02319410, 0x02319414, Gates::B, false, kNoClear};
constexpr Row kD5To11 = {kDataStatusD5, 11, 0x023194AC, 0, 0x023194B0, 0x023194B4, Gates::B, false, kNoClear};
constexpr Row kD5To12 = {kDataStatusD5, 12, 0x02319578, 0, 0x0231957C, 0x02319580, Gates::B, false, kNoClear};
constexpr Row kD5To13 = {kDataStatusD5, 13, 0x02319618, 0, 0x0231961C, 0x02319620, Gates::B, false, kNoClear};

// SetStatusD5To12 refuses a target with condition 37.
constexpr u32 kD5To12Condition = 37, kD5To12RefusedText = 0x02319574;
// SetStatusEFTo4 serves kinds whose definition byte +22 is 0 or 4.
constexpr u32 kEFTo4KindA = 0, kEFTo4KindB = 4;
constexpr u32 kF1To3WaitTag = 49;

// Gate(s), name and the already test; r8 tells what follows. Keeps the user
// in r4, the target in r5, its data block in r6. A routine that ran its gate
// and its own tests before (`gated`) has r4 and r5 set already.
fen::Flow PlainOpen(fen::Frame& f, u32* r, const Row& row, bool gated = false) {
    FEN_CYCLES(4);
    if (!gated) {
        r[4] = r[0];
        r[5] = r[1];
    }
    r[8] = kRefused;
    if (gated) {
        r[0] = 1;
    } else if (row.gates == Gates::UserAndTargetA) {
        r[0] = r[4];
        FEN_CALL_NTH(EntityExists_at_02315118, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) return fen::Flow::Next;
        r[0] = r[5];
        FEN_CALL_NTH(EntityExists_at_02315118, 2);
    } else {
        r[0] = r[5];
        FEN_DO(Gate(f, r, row.gates == Gates::B));
    }
    FEN_CYCLES(2);
    if (r[0] == 0) return fen::Flow::Next;
    r[6] = fen::Ld32(r, r[5] + kEntData);
    if (!row.lateName) FEN_DO(NameTarget(f, r));
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[6] + row.field) == row.value) {
        if (row.lateName) FEN_DO(NameTarget(f, r));
        FEN_DO(LogPair(f, r, row.alreadyText));
        r[8] = kAlready;
        return fen::Flow::Next;
    }
    if (row.clearEFQuiet != kNoClear) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = row.clearEFQuiet;
        FEN_CALL(ClearStatusEF);
    }
    FEN_CYCLES(2);
    fen::St8(r, r[6] + row.field, row.value);
    FEN_DO(RollCounter(f, r, 6, row.field + 1, row.rate, row.flag));
    r[7] = (r[0] + 1) & 0xFF;
    r[8] = kSet;
    return fen::Flow::Next;
}

// The status routine's arguments: (target, counter).
void StatusArgs(u32* r) {
    r[0] = r[5];
    r[1] = r[7];
}

// The set text after the status routine (named first where the row says).
fen::Flow PlainSetText(fen::Frame& f, u32* r, const Row& row) {
    if (row.lateName) FEN_DO(NameTarget(f, r));
    return LogPair(f, r, row.setText);
}

// The entry of a setter of the family: its frame saved, then its head.
fen::Flow PlainHead(fen::Frame& f, u32* r, const Row& row) {
    FEN_CYCLES(3);
    fen::Push(r, kSaved | kLr);
    return PlainOpen(f, r, row);
}

} // namespace

// Each routine below sets its value on target r1 for user r0.
FEN_FUNC(SetStatusECTo3) {
    FEN_DO(PlainHead(f, r, kECTo3));
    if (r[8] == kRefused) FEN_POP_RETURN(kSaved);
    if (r[8] == kSet) {
        StatusArgs(r);
        FEN_CALL(EffectHookStub3F20_at_022E466C);
        FEN_DO(PlainSetText(f, r, kECTo3));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(SetStatusECTo4) {
    FEN_DO(PlainHead(f, r, kECTo4));
    if (r[8] == kRefused) FEN_POP_RETURN(kSaved);
    if (r[8] == kSet) {
        StatusArgs(r);
        FEN_CALL(EffectHookStub3F20_at_022E4670);
        FEN_DO(PlainSetText(f, r, kECTo4));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(SetStatusEFTo1) {
    FEN_DO(PlainHead(f, r, kEFTo1));
    if (r[8] == kRefused) FEN_POP_RETURN(kSaved);
    if (r[8] == kSet) {
        StatusArgs(r);
        FEN_CALL(EffectVeneer4704);
        FEN_DO(PlainSetText(f, r, kEFTo1));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(SetStatusEFTo3) {
    FEN_DO(PlainHead(f, r, kEFTo3));
    if (r[8] == kRefused) FEN_POP_RETURN(kSaved);
    if (r[8] == kSet) {
        StatusArgs(r);
        FEN_CALL(EffectHookStub47C8);
        FEN_DO(PlainSetText(f, r, kEFTo3));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(SetStatusD5To16) {
    FEN_DO(PlainHead(f, r, kD5To16));
    if (r[8] == kRefused) FEN_POP_RETURN(kSaved);
    if (r[8] == kSet) {
        StatusArgs(r);
        FEN_CALL(SetDataD7FromGlobal);
        FEN_DO(PlainSetText(f, r, kD5To16));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(SetStatusD5To2) {
    FEN_DO(PlainHead(f, r, kD5To2));
    if (r[8] == kRefused) FEN_POP_RETURN(kSaved);
    if (r[8] == kSet) {
        StatusArgs(r);
        FEN_CALL(EffectHookStub3F20_at_022E3F74);
        FEN_DO(PlainSetText(f, r, kD5To2));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(SetStatusD5To14) {
    FEN_DO(PlainHead(f, r, kD5To14));
    if (r[8] == kRefused) FEN_POP_RETURN(kSaved);
    if (r[8] == kSet) {
        StatusArgs(r);
        FEN_CALL(EffectHookStub3F20_at_022E3F78);
        FEN_DO(PlainSetText(f, r, kD5To14));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(SetStatusD5To6) {
    FEN_DO(PlainHead(f, r, kD5To6));
    if (r[8] == kRefused) FEN_POP_RETURN(kSaved);
    if (r[8] == kSet) {
        StatusArgs(r);
        FEN_CALL(PlayEffect7);
        FEN_DO(PlainSetText(f, r, kD5To6));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(SetStatusD5To5) {
    FEN_DO(PlainHead(f, r, kD5To5));
    if (r[8] == kRefused) FEN_POP_RETURN(kSaved);
    if (r[8] == kSet) {
        StatusArgs(r);
        FEN_CALL(EffectHookStub3F20_at_022E3FC8);
        FEN_DO(PlainSetText(f, r, kD5To5));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(SetStatusD5To3) {
    FEN_DO(PlainHead(f, r, kD5To3));
    if (r[8] == kRefused) FEN_POP_RETURN(kSaved);
    if (r[8] == kSet) {
        StatusArgs(r);
        FEN_CALL(EffectHookStub3F20_at_022E4014);
        FEN_DO(PlainSetText(f, r, kD5To3));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(SetStatusD5To1) {
    FEN_DO(PlainHead(f, r, kD5To1));
    if (r[8] == kRefused) FEN_POP_RETURN(kSaved);
    if (r[8] == kSet) {
        StatusArgs(r);
        FEN_CALL(EffectHookStub3F20_at_022E4068);
        FEN_DO(PlainSetText(f, r, kD5To1));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(SetStatusD5To8) {
    FEN_DO(PlainHead(f, r, kD5To8));
    if (r[8] == kRefused) FEN_POP_RETURN(kSaved);
    if (r[8] == kSet) {
        StatusArgs(r);
        FEN_CALL(EffectHookStub3F20_at_022E40BC);
        FEN_DO(PlainSetText(f, r, kD5To8));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(SetStatusD5To9) {
    FEN_DO(PlainHead(f, r, kD5To9));
    if (r[8] == kRefused) FEN_POP_RETURN(kSaved);
    if (r[8] == kSet) {
        StatusArgs(r);
        FEN_CALL(EffectHookStub3F20_at_022E4108);
        FEN_DO(PlainSetText(f, r, kD5To9));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(SetStatusD5To11) {
    FEN_DO(PlainHead(f, r, kD5To11));
    if (r[8] == kRefused) FEN_POP_RETURN(kSaved);
    if (r[8] == kSet) {
        StatusArgs(r);
        FEN_CALL(EffectHookStub3F20_at_022E410C);
        FEN_DO(PlainSetText(f, r, kD5To11));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(SetStatusD5To13) {
    FEN_DO(PlainHead(f, r, kD5To13));
    if (r[8] == kRefused) FEN_POP_RETURN(kSaved);
    if (r[8] == kSet) {
        StatusArgs(r);
        FEN_CALL(EffectHookStub3F20_at_022E41AC);
        FEN_DO(PlainSetText(f, r, kD5To13));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(SetStatusD5To17) {
    FEN_DO(PlainHead(f, r, kD5To17));
    if (r[8] == kRefused) FEN_POP_RETURN(kSaved);
    if (r[8] == kSet) FEN_DO(PlainSetText(f, r, kD5To17));
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(SetStatusD5To7) {
    FEN_DO(PlainHead(f, r, kD5To7));
    if (r[8] == kRefused) FEN_POP_RETURN(kSaved);
    if (r[8] == kSet) FEN_DO(PlainSetText(f, r, kD5To7));
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}


// Refused with its own text, and no name or mask, for a target with condition 37.
FEN_FUNC(SetStatusD5To12) {
    FEN_CYCLES(3);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02318E4C);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    r[0] = r[5];
    r[1] = kD5To12Condition;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_DO(LogPair(f, r, kD5To12RefusedText));
        FEN_POP_RETURN(kSaved);
    }
    FEN_DO(PlainOpen(f, r, kD5To12, true));
    if (r[8] == kSet) {
        StatusArgs(r);
        FEN_CALL(EffectHookStub3F20_at_022E415C);
        FEN_DO(PlainSetText(f, r, kD5To12));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

// After the set text the grid is drawn again before the mask.
FEN_FUNC(SetStatusF1To3) {
    FEN_CYCLES(3);
    fen::Push(r, kSaved | kLr);
    FEN_DO(PlainOpen(f, r, kF1To3));
    if (r[8] == kRefused) FEN_POP_RETURN(kSaved);
    if (r[8] == kSet) {
        StatusArgs(r);
        FEN_CALL(EntityEffect4914);
        FEN_DO(PlainSetText(f, r, kF1To3));
        FEN_CYCLES(3);
        r[0] = kF1To3WaitTag;
        FEN_CALL(ModeWaitFrame);
        FEN_CALL(DrawGridView);
        FEN_CALL(RedrawGridArea);
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

// Only for kinds whose definition byte is 0 or 4; 1 when it ran to the end.
FEN_FUNC(SetStatusEFTo4) {
    FEN_CYCLES(3);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02315118);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, fen::Ld32(r, r[5] + kEntData) + kDataId);
    FEN_CALL(KindDefByte22);
    FEN_CYCLES(3);
    if (r[0] != kEFTo4KindA && r[0] != kEFTo4KindB) {
        r[0] = 0;
        FEN_POP_RETURN(kSaved);
    }
    FEN_DO(PlainOpen(f, r, kEFTo4, true));
    if (r[8] == kSet) FEN_DO(PlainSetText(f, r, kEFTo4));
    FEN_DO(Refresh(f, r, r[5]));
    r[0] = 1;
    FEN_POP_RETURN(kSaved);
}
