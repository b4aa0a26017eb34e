// The 16-byte id records (DefRec16): selecting an id's record (record 85 for
// any id out of range or not valid), reading its fields, the 4-byte high table
// of the ids from 444 on, and the record's name text.
#include "game/declarations/main.h"
#include "game/main/state/layout.h"

namespace {
using namespace gamestate;
using fen::u32;
constexpr u32 kCountPool = 0x0200E860, kHighBoundPool = 0x0200E7BC;
constexpr u32 kNameTextBase = 0x1A76;
constexpr u32 kClassNamed15 = 15;
constexpr u32 kHighEntryBytes = 4;

// Byte +14 bits.
constexpr u32 kValidBit = 0x01, kFlag2Bit = 0x02;

inline u32 Rec16Table(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool) + kRec16TableInBlock); }
} // namespace

// The high-table entry of an id from 444 on (entry 85 for any other).
FEN_FUNC(Rec16HighByte0) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Rec16HighIndex);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, fen::Ld32(r, 0x0200E778));
    r[0] = fen::Ld8(r, r[1] + r[0] * kHighEntryBytes);
    FEN_POP_RETURN(0);
}

// Index into the high table: id - 444 for a valid id in range, else 85.
FEN_FUNC(Rec16HighIndex) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, kHighBoundPool);
    if (static_cast<fen::s32>(r[4]) < static_cast<fen::s32>(kRec16HighFirstId) ||
        static_cast<fen::s32>(r[4]) >= static_cast<fen::s32>(r[1])) {
        FEN_CYCLES(2);
        r[0] = kRec16Fallback;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(Rec16Valid);
    FEN_CYCLES(4);
    if (r[0] == 0) {
        r[0] = kRec16Fallback;
        FEN_POP_RETURN(kR4);
    }
    r[0] = static_cast<u32>(static_cast<fen::s32>(static_cast<fen::s16>(r[4] - kRec16HighFirstId)));
    FEN_POP_RETURN(kR4);
}

// Whether record n is marked valid; n is not range-checked.
FEN_FUNC(Rec16Valid) {
    FEN_CYCLES(7);
    r[1] = Rec16Table(r, 0x0200E7E4);
    r[0] = fen::Ld8(r, r[1] + r[0] * kRec16Bytes + kRec16Flags) & kValidBit;
    FEN_RETURN_LR();
}

// The signed halfword +2 of an id's high-table entry.
FEN_FUNC(Rec16HighHalf2) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Rec16HighIndex);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, fen::Ld32(r, 0x0200E804));
    r[0] = fen::LdS16(r, r[1] + r[0] * kHighEntryBytes + 2);
    FEN_POP_RETURN(0);
}

// The class byte: 0 and 1 count, 12 to 15 change the name format.
FEN_FUNC(Rec16Byte4Cur) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Rec16Select);
    FEN_CYCLES(7);
    r[1] = Rec16Table(r, 0x0200E824);
    r[0] = fen::Ld8(r, r[1] + r[0] * kRec16Bytes + kRec16Class);
    FEN_POP_RETURN(0);
}

// The id itself when it names a valid record, else record 85.
FEN_FUNC(Rec16Select) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (static_cast<fen::s32>(r[4]) <= 0) {
        FEN_CYCLES(2);
        r[0] = kRec16Fallback;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, kCountPool);
    if (static_cast<fen::s32>(r[4]) >= static_cast<fen::s32>(r[1])) {
        FEN_CYCLES(2);
        r[0] = kRec16Fallback;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(Rec16Valid);
    FEN_CYCLES(3);
    r[0] = r[0] == 0 ? kRec16Fallback : r[4];
    FEN_POP_RETURN(kR4);
}

// The record's name, copied into the next text scratch buffer.
FEN_FUNC(Rec16NameText) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Rec16Select);
    FEN_CYCLES(4);
    r[0] = (r[0] + kNameTextBase) & 0xFFFF;
    FEN_CALL(TextByIdToScratch);
    FEN_POP_RETURN(0);
}

// The record's name into dst, decorated by one of four format strings unless
// plain is asked for (or the class shows a value of its own, 12 to 14).
FEN_FUNC(Rec16NameFormat) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[0] = r[5];
    FEN_CALL(Rec16Select);
    FEN_CYCLES(3);
    r[0] = (r[0] + kNameTextBase) & 0xFFFF;
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(2);
    r[8] = r[0];
    r[0] = r[5];
    FEN_CALL(Rec16Byte4Cur);
    FEN_CYCLES(5);
    if (r[7] == 0 && ((r[0] - 12) & 0xFF) > 2) {
        if (r[0] == kClassNamed15)
            r[1] = fen::Ld32(r, r[6] != 0 ? 0x0200E984 : 0x0200E988);
        else
            r[1] = fen::Ld32(r, r[6] != 0 ? 0x0200E98C : 0x0200E988);
        r[0] = r[4], r[2] = r[8];
        FEN_CALL_NTH(StrPrintFormatB, 1);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(2);
    if (r[6] != 0) {
        FEN_CYCLES(3);
        r[0] = r[4], r[1] = fen::Ld32(r, 0x0200E980), r[2] = r[8];
        FEN_CALL_NTH(StrPrintFormatB, 2);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(2);
    r[0] = r[4], r[1] = r[8];
    FEN_CALL(StrCopy);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Variadic formatted print with no size limit: the register arguments are
// spilled next to the caller's stack arguments so the walk runs on into them.
FEN_FUNC(StrPrintFormatB) {
    FEN_CYCLES(8);
    fen::Push(r, kR0ToR3);
    fen::Push(r, kR3 | kLr);
    r[2] = r[fen::SP] + 16; // the saved r2: the first variable argument
    FEN_CALL(StrPrintFormatV);
    FEN_CYCLES(4);
    fen::Pop(r, kR3 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

// Value halfword A.
FEN_FUNC(Rec16Half0Cur) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Rec16Select);
    FEN_CYCLES(7);
    r[1] = Rec16Table(r, 0x0200E9D4);
    r[0] = fen::Ld16(r, r[1] + r[0] * kRec16Bytes + kRec16HalfA);
    FEN_POP_RETURN(0);
}

// Value halfword B.
FEN_FUNC(Rec16Half2Cur) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Rec16Select);
    FEN_CYCLES(7);
    r[1] = Rec16Table(r, 0x0200E9F4);
    r[0] = fen::Ld16(r, r[1] + r[0] * kRec16Bytes + kRec16HalfB);
    FEN_POP_RETURN(0);
}

// Byte +5.
FEN_FUNC(Rec16Byte5Cur) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Rec16Select);
    FEN_CYCLES(7);
    r[1] = Rec16Table(r, 0x0200EA14);
    r[0] = fen::Ld8(r, r[1] + r[0] * kRec16Bytes + kRec16Byte5);
    FEN_POP_RETURN(0);
}

// Byte +12.
FEN_FUNC(Rec16Byte12Cur) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Rec16Select);
    FEN_CYCLES(7);
    r[1] = Rec16Table(r, 0x0200EA34);
    r[0] = fen::Ld8(r, r[1] + r[0] * kRec16Bytes + kRec16Byte12);
    FEN_POP_RETURN(0);
}

// Byte +13.
FEN_FUNC(Rec16Byte13Cur) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Rec16Select);
    FEN_CYCLES(7);
    r[1] = Rec16Table(r, 0x0200EA54);
    r[0] = fen::Ld8(r, r[1] + r[0] * kRec16Bytes + kRec16Byte13);
    FEN_POP_RETURN(0);
}

// One of the two range bytes +10 and +11 (k is not checked).
FEN_FUNC(Rec16Byte10Cur) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL(Rec16Select);
    FEN_CYCLES(8);
    r[1] = Rec16Table(r, 0x0200EA7C);
    r[0] = fen::Ld8(r, r[1] + r[0] * kRec16Bytes + kRec16Range + r[4]);
    FEN_POP_RETURN(kR4);
}

// The signed halfword +8.
FEN_FUNC(Rec16Half8Cur) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Rec16Select);
    FEN_CYCLES(7);
    r[1] = Rec16Table(r, 0x0200EA9C);
    r[0] = fen::LdS16(r, r[1] + r[0] * kRec16Bytes + kRec16Half8);
    FEN_POP_RETURN(0);
}

// One of the high flag bits of +14: bit 7 for w = 0, bit 6 for w = 1, else bit 5.
FEN_FUNC(Rec16FlagHighCur) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL(Rec16Select);
    FEN_CYCLES(9);
    r[1] = Rec16Table(r, 0x0200EB2C);
    r[0] = fen::Ld8(r, r[1] + r[0] * kRec16Bytes + kRec16Flags);
    r[1] = r[4] == 0 ? 7 : r[4] == 1 ? 6 : 5;
    r[0] = (r[0] >> r[1]) & 1; // the count is one of three constants
    FEN_POP_RETURN(kR4);
}

// Bit 1 of +14 of record n itself (no selection, no range check).
FEN_FUNC(Rec16Flag2) {
    FEN_CYCLES(7);
    r[1] = Rec16Table(r, 0x0200EB54);
    r[0] = (fen::Ld8(r, r[1] + r[0] * kRec16Bytes + kRec16Flags) & kFlag2Bit) ? 1 : 0;
    FEN_RETURN_LR();
}
