// The effect system's tables and small readers: effect definitions, the
// lookup tables overlay 29 reads, and finding an effect record by its handle.
#include "game/declarations/hooks.h"
#include "game/declarations/ov10.h"
#include "game/overlays/ov10/layout.h"

namespace {
using namespace ov10;

constexpr u32 kDefTablePool = 0x022BFEB0, kRec24Pool = 0x022BFEC4, kRec6Pool = 0x022BFED8, kTable2Pool = 0x022BFEEC,
              kTable4Pool = 0x022BFF00, kTable4BPool = 0x022BFF14, kRec24BPool = 0x022BFF2C,
              kSpecialIdPool = 0x022BFE08;
constexpr u32 kModeSystemPool = 0x022BD758, kRowByteSystemPool = 0x022BF900, kIndexSystemPool = 0x022BE9E4,
              kPosModeSystemPool = 0x022BF008, kGetSystemPool = 0x022BF358, kSlotSystemPool = 0x022BF960;
constexpr u32 kRefTablePool = 0x022C07E4, kRefInUsePool = 0x022C0810;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kKeyPeriod = 600;

// The system block through a routine's pointer-variable word.
inline u32 FxSystem(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
inline u32 FxRecord(u32* r, u32 pool, u32 index) { return FxSystem(r, pool) + index * kFxRecordBytes; }
} // namespace

// The mode the effect system was started in: 0 grid mode, 1 scene mode.
FEN_FUNC(Ov10FxModeGet) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, FxSystem(r, kModeSystemPool) + kFxMode);
    FEN_RETURN_LR();
}

// The row number as the reference table and request queue use it.
FEN_FUNC(Ov10FxRowMap) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// The position mode byte of effect definition r0 (the anchor point overlay 29 draws it at).
FEN_FUNC(Ov10RecordByte25) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kDefTablePool);
    r[0] = fen::LdS8(r, r[1] + r[0] * kFxDefBytes + kDefPosMode);
    FEN_RETURN_LR();
}

// The index of the effect record holding handle r0, or -1.
FEN_FUNC(Ov10FxIndexOf) {
    FEN_CYCLES(3);
    if (r[0] == kNone) {
        r[0] = kNone;
        FEN_RETURN_LR();
    }
    for (r[1] = 0; r[1] < kFxRecords; r[1]++) {
        FEN_CYCLES(6);
        if (fen::Ld32(r, FxRecord(r, kIndexSystemPool, r[1]) + kFxHandle) == r[0]) {
            r[0] = r[1];
            FEN_RETURN_LR();
        }
    }
    FEN_CYCLES(2);
    r[0] = kNone;
    FEN_RETURN_LR();
}

// The position mode of effect r0's creation record, -1 for no such effect.
FEN_FUNC(Ov10FxPosModeGet) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov10FxIndexOf);
    FEN_CYCLES(3);
    if (r[0] != kNone) r[0] = fen::LdS8(r, FxRecord(r, kPosModeSystemPool, r[0]) + kFxParams + kPrmPosMode);
    FEN_POP_RETURN(kR4);
}

// Reads value r0's entry in the 600-step table of Ov10Rec24 record r1.
FEN_FUNC(Ov10Rec24Lookup) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = fen::Ld32(r, kRec24Pool) + r[1] * kRec24Bytes;
    r[1] = kKeyPeriod;
    FEN_CALL(HookDivS32);
    FEN_CYCLES(6);
    r[5] = static_cast<u32>(static_cast<s32>(static_cast<fen::s16>(r[1])));
    r[3] = fen::Ld32(r, kRec6Pool);
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(fen::LdS16(r, r[4] + kRec24Count));
         r[6] = static_cast<u32>(static_cast<s32>(static_cast<fen::s16>(r[6] + 1)))) {
        FEN_CYCLES(8);
        r[2] = r[3] + (fen::Ld16(r, r[4] + kRec24First) + r[6]) * kRec6Bytes;
        if (fen::LdS16(r, r[2] + kRec6Key) == r[5]) {
            r[0] = fen::LdS8(r, r[2] + kRec6Value);
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[4] + kRec24Default);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The record of effect r0, or 0 when no visible effect holds the handle.
FEN_FUNC(Ov10FxGet) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Ov10FxIndexOf);
    FEN_CYCLES(3);
    if (r[0] == kNone) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(5);
    r[0] = FxRecord(r, kGetSystemPool, r[0]);
    if (fen::Ld32(r, r[0] + kFxOwner) == 0 || fen::Ld32(r, r[0] + kFxHandle) == kNone) r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// The row byte of row r0 (set by file animations of kind 5).
FEN_FUNC(Ov10FxRowByteGet) {
    FEN_CYCLES(6);
    r[0] = fen::Ld8(r, FxSystem(r, kRowByteSystemPool) + kFxRowBytes + r[0]);
    FEN_RETURN_LR();
}

// 1 while effect r0 is alive and is one to wait for; callers wait frame by frame.
FEN_FUNC(Ov10SlotLookup) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov10FxIndexOf);
    FEN_CYCLES(4);
    if (r[0] == kNone) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::Ld8(r, FxRecord(r, kSlotSystemPool, r[0]) + kFxNoWait) == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// 1 for the definition numbers overlay 29 treats apart.
FEN_FUNC(Ov10FxIdIsSpecial) {
    FEN_CYCLES(6);
    r[0] = r[0] == 101 || r[0] == 444 || r[0] == fen::Ld32(r, kSpecialIdPool) ? 1 : 0;
    FEN_RETURN_LR();
}

// A file number as a halfword.
FEN_FUNC(Ov10Low16) {
    FEN_CYCLES(3);
    r[0] &= 0xFFFF;
    FEN_RETURN_LR();
}

// The pack-3 file of a kind 5 definition's file number.
FEN_FUNC(Ov10FileNumberA) {
    FEN_CYCLES(4);
    r[0] = (r[0] + 268) & 0xFFFF;
    FEN_RETURN_LR();
}

// The pack-3 file of a kind 6 definition's file number.
FEN_FUNC(Ov10FileNumberB) {
    FEN_CYCLES(4);
    r[0] = (r[0] + 290) & 0xFFFF;
    FEN_RETURN_LR();
}

// 1 for the kinds shown as a display object (1 to 4).
FEN_FUNC(Ov10FxKindIsSprite) {
    FEN_CYCLES(4);
    r[0] = r[0] - 1 < 4 ? 1 : 0;
    FEN_RETURN_LR();
}

// 1 for the kinds shown as a file animation (5 and 6).
FEN_FUNC(Ov10FxKindIsFile) {
    FEN_CYCLES(4);
    r[0] = r[0] - 5 < 2 ? 1 : 0;
    FEN_RETURN_LR();
}

// The address of effect definition r0.
FEN_FUNC(Ov10FxDefAt) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kDefTablePool) + r[0] * kFxDefBytes;
    FEN_RETURN_LR();
}

// The address of Ov10Rec24 record r0.
FEN_FUNC(Ov10Rec24At) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kRec24Pool) + r[0] * kRec24Bytes;
    FEN_RETURN_LR();
}

// The address of Ov10Rec6 record r0.
FEN_FUNC(Ov10Rec6At) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kRec6Pool) + r[0] * kRec6Bytes;
    FEN_RETURN_LR();
}

// Entry r0 of the table of signed halfwords.
FEN_FUNC(Ov10Table2At) {
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, fen::Ld32(r, kTable2Pool) + r[0] * 2);
    FEN_RETURN_LR();
}

// Entry r0 of the first table of signed halfwords four bytes apart.
FEN_FUNC(Ov10Table4At) {
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, fen::Ld32(r, kTable4Pool) + r[0] * 4);
    FEN_RETURN_LR();
}

// Entry r0 of the second table of signed halfwords four bytes apart.
FEN_FUNC(Ov10Table4BAt) {
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, fen::Ld32(r, kTable4BPool) + r[0] * 4);
    FEN_RETURN_LR();
}

// Word +0 of record r0 of the second table of 24-byte records.
FEN_FUNC(Ov10Rec24Word0) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kRec24BPool) + r[0] * kRec24Bytes);
    FEN_RETURN_LR();
}

// The address of the reference entry of column r0 in row r1.
FEN_FUNC(Ov10FxRefEntry) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, kRefTablePool)) + r[1] * kRefRowBytes + r[0] * kRefEntryBytes;
    FEN_RETURN_LR();
}

// 1 while the reference entry of column r0 in row r1 is used.
FEN_FUNC(Ov10FxRefInUse) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kRefInUsePool)) + r[1] * kRefRowBytes + r[0] * kRefEntryBytes +
                            kRefCount) != 0
               ? 1
               : 0;
    FEN_RETURN_LR();
}
