// Overlay 0's entry block for the scenes that use the network suite: the
// parameter record the first start-up recorded (a CRC-checked header with
// two system-glue handles and an identifier, and 16 slots of a 10-byte
// record, a 12-byte handle entry and a byte), and forwarders into routines
// the overlay image names.
#include "game/overlays/ov00/layout.h"

using namespace ov00;

namespace {
constexpr u32 kOsParams = 12;
// Ovl0Params.
constexpr u32 kOpHandleA = 4, kOpHandleB = 16, kOpId = 28, kOpDigestB = 36, kOpCrc = 60, kOpRecords = 64,
              kOpEntries = 224, kOpBytes = 416, kOpArea = 432, kOpConstA = 486, kOpConstB = 488, kOpFlags = 490,
              kOpFlagClear = 493;
constexpr u32 kCrcBytes = 60, kRecordBytes = 10, kEntryBytes = 12, kSlotCount = 16, kAreaBytes = 54;
constexpr u32 kEntryCallAStatePool = 0x022BCC88, kForwardAArgPool = 0x022BCC8C, kSequenceStatePool = 0x022BCDA0,
              kCopyStatePool = 0x022BCFCC, kIndexAStatePool = 0x022BD0D0, kIndexBStatePool = 0x022BD19C,
              kSetByteStatePool = 0x022BD2BC, kScanStatePool = 0x022BD334, kClearStatePool = 0x022BD3F0,
              kClearUsedStatePool = 0x022BD438, kResetStatePool = 0x022BD570, kResetConstPool = 0x022BD574,
              kEntryForwardStatePool = 0x022BD790, kEntryForwardTargetPool = 0x022BD794, kPolynomialPool = 0x022DB7FC,
              kForwardATargetPool = 0x022DB7B8, kForwardBTargetPool = 0x022DB25C;
constexpr u32 kKindStub = 2, kKindId = 3;

inline u32 Params(u32* r, u32 statePool) { return fen::Ld32(r, fen::Ld32(r, statePool) + kOsParams); }
inline u32 Entry(u32 params, u32 slot) { return params + kOpEntries + kEntryBytes * slot; }
} // namespace

// Checks the header (unless forced), else hands the record on; the handles
// are released either way. 1 when the header was valid.
FEN_FUNC(Ovl0EntryCallA) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = Params(r, kEntryCallAStatePool);
    r[5] = 0;
    if (r[0] == 0) {
        r[0] = r[4];
        FEN_CALL(Ovl0ParamCrcValid);
        r[5] = r[0] == 1 ? 1 : 0;
    }
    if (r[5] == 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kForwardAArgPool);
        FEN_CALL(Ovl0ForwardA);
    }
    r[0] = r[4];
    FEN_CALL(Ovl0ParamRelease);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Identifies the scene to the glue: a handle made from the digest of the
// identifier, or a copy of the record's own handle.
FEN_FUNC(Ovl0EntrySequence) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = Params(r, kSequenceStatePool);
    r[0] = r[5];
    FEN_CALL(Ovl0ParamHasId);
    FEN_CYCLES(3);
    if ((r[0] & 0xFF) != 0) {
        r[0] = r[5];
        FEN_CALL(Ovl0ParamDigest);
        r[2] = r[1];
        r[1] = r[0];
        r[0] = r[4];
        FEN_CALL(Ovl0HandleMake);
    } else {
        r[0] = r[5];
        r[1] = r[4];
        FEN_CALL(Ovl0ParamCopyHandle);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Puts a 12-byte handle and a 10-byte record into a slot; 0 for a bad slot
// or a missing source.
FEN_FUNC(Ovl0CopyRecord16) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    if (r[0] >= kSlotCount || r[1] == 0 || r[2] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(10);
    r[4] = r[0];
    r[6] = r[2];
    r[5] = Params(r, kCopyStatePool);
    r[3] = Entry(r[5], r[4]);
    for (u32 i = 0; i < kEntryBytes; i += 4) fen::St32(r, r[3] + i, fen::Ld32(r, r[1] + i));
    r[0] = r[5] + kOpRecords + kRecordBytes * r[4];
    r[1] = r[6];
    r[2] = kRecordBytes;
    FEN_CALL(MemCopy8);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// 1 while a slot's handle entry is in use.
FEN_FUNC(Ovl0IndexCallA) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    if (r[0] > 15) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[0] = Entry(Params(r, kIndexAStatePool), r[0]);
    FEN_CALL(Ovl0EntryInUse);
    r[0] &= 0xFF;
    FEN_POP_RETURN(kR4);
}

// A slot's handle entry, its size and the first entry, handed on.
FEN_FUNC(Ovl0IndexCallB) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    if (r[0] > 15) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[2] = Params(r, kIndexBStatePool) + kOpEntries;
    r[0] = r[2] + kEntryBytes * r[0];
    r[1] = kEntryBytes;
    FEN_CALL(Ovl0ForwardB);
    FEN_POP_RETURN(kR4);
}

// Sets a slot's byte.
FEN_FUNC(Ovl0SlotSetByte) {
    FEN_CYCLES(4);
    if (r[0] < kSlotCount) fen::St8(r, Params(r, kSetByteStatePool) + kOpBytes + r[0], r[1] & 0xFF);
    FEN_RETURN_LR();
}

// The number of slots whose handle entry is in use.
FEN_FUNC(Ovl0IndexScan) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = Params(r, kScanStatePool);
    r[5] = 0;
    for (r[4] = 0; r[4] < kSlotCount; r[4]++) {
        FEN_CYCLES(4);
        r[0] = Entry(r[6], r[4]);
        FEN_CALL(Ovl0EntryInUse);
        if (r[0] == 1) r[5]++;
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Clears a slot's record and closes its handle entry (no bound check).
FEN_FUNC(Ovl0SlotClear) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = Params(r, kClearStatePool);
    r[0] = r[5] + kOpRecords + kRecordBytes * r[4];
    r[1] = kRecordBytes;
    FEN_CALL(MemZero8);
    r[0] = Entry(r[5], r[4]);
    FEN_CALL(Ovl0HandleClose);
    FEN_POP_RETURN(kR4 | kR5);
}

// Clears every slot in use.
FEN_FUNC(Ovl0SlotsClearUsed) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = Params(r, kClearUsedStatePool);
    for (r[4] = 0; r[4] < kSlotCount; r[4]++) {
        FEN_CYCLES(4);
        r[0] = Entry(r[5], r[4]);
        FEN_CALL(Ovl0EntryInUse);
        if (r[0] == 0) continue;
        r[0] = r[4];
        FEN_CALL(Ovl0SlotClear);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Resets the slot area, its constants and flags, and every slot's byte.
FEN_FUNC(Ovl0SlotsReset) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = Params(r, kResetStatePool);
    r[0] = r[5] + kOpArea;
    r[1] = kAreaBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, kResetConstPool) & 0xFFFF;
    fen::St16(r, r[5] + kOpConstA, r[0]);
    fen::St16(r, r[5] + kOpConstB, r[0]);
    for (u32 i = 0; i < 3; i++) fen::St8(r, r[5] + kOpFlags + i, 1);
    fen::St8(r, r[5] + kOpFlagClear, 0);
    for (r[4] = 0; r[4] < kSlotCount; r[4]++) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = 0;
        FEN_CALL(Ovl0SlotSetByte);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// The parameter record in r0, on to the routine the overlay image names.
FEN_FUNC(Ovl0EntryForward) {
    FEN_CYCLES(4);
    r[0] = Params(r, kEntryForwardStatePool);
    FEN_JUMP(fen::Ld32(r, kEntryForwardTargetPool));
}

// A veneer to the routine the overlay image names, registers unchanged.
FEN_FUNC(Ovl0ForwardB) {
    FEN_CYCLES(2);
    FEN_JUMP(fen::Ld32(r, kForwardBTargetPool));
}

// A veneer to the routine the overlay image names, registers unchanged.
FEN_FUNC(Ovl0ForwardA) {
    FEN_CYCLES(2);
    FEN_JUMP(fen::Ld32(r, kForwardATargetPool));
}

// 1 when the header's CRC-32 over its first 60 bytes matches +60.
FEN_FUNC(Ovl0ParamCrcValid) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 1024;
    r[4] = r[0];
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, kPolynomialPool);
    FEN_CALL(Crc32TableBuild);
    r[0] = r[fen::SP];
    r[1] = r[4];
    r[2] = kCrcBytes;
    FEN_CALL(Crc32Calc);
    FEN_CYCLES(3);
    r[0] = r[0] == fen::Ld32(r, r[4] + kOpCrc) ? 1 : 0;
    r[fen::SP] += 1024;
    FEN_POP_RETURN(kR4);
}

// 1 when the entry's handle has a kind.
FEN_FUNC(Ovl0EntryInUse) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SysgHandleKind);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// 1 when the second handle is of kind 1 and the identifier word is set.
FEN_FUNC(Ovl0ParamHasId) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[4] + kOpHandleB;
    FEN_CALL(SysgHandleIsKind1);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 && static_cast<s32>(fen::Ld32(r, r[4] + kOpId)) > 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// The digest of the identifier word and +36 (r0 and r1), 0 and 0 without one.
FEN_FUNC(Ovl0ParamDigest) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[1] = fen::Ld32(r, r[0] + kOpDigestB);
    r[0] = fen::Ld32(r, r[0] + kOpId);
    if (r[0] == 0) {
        r[1] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[2] = 0;
    FEN_CALL(SysgIdDigest);
    FEN_POP_RETURN(kR4);
}

// A fresh kind-2 handle holding two words.
FEN_FUNC(Ovl0HandleMake) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[1] = 0;
    r[2] = kEntryBytes;
    FEN_CALL(SysByteFill);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(SysgStubStore);
    r[0] = r[4];
    r[1] = kKindStub;
    FEN_CALL(SysgHandleForward);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The record's own handle, or a kind-3 handle holding the identifier word.
FEN_FUNC(Ovl0ParamCopyHandle) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    r[1] = 0;
    r[2] = kEntryBytes;
    FEN_CALL(SysByteFill);
    r[0] = r[4];
    FEN_CALL(SysgForward6B);
    FEN_CYCLES(6);
    if (r[0] == 0) {
        for (u32 i = 0; i < kEntryBytes; i += 4) fen::St32(r, r[5] + i, fen::Ld32(r, r[4] + kOpHandleA + i));
        FEN_POP_RETURN(kR4 | kR5);
    }
    fen::St32(r, r[5] + 4, fen::Ld32(r, r[4] + kOpId));
    r[0] = r[5];
    r[1] = kKindId;
    FEN_CALL(SysgHandleForward);
    FEN_POP_RETURN(kR4 | kR5);
}
