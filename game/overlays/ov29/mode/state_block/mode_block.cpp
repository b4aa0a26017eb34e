// The ModeState block's allocation and release with the mode's buffer pair,
// two initialisers of its words, the mode's single display object kept by
// handle and key, the head of an effect result record, and the kind-value
// sum over the two kind groups.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kModeStateSizePool = 0x022F6ED8;
constexpr u32 kAllocBufferPairPool = 0x022F6EE0, kFreeBufferPairPool = 0x022F6F64;
constexpr u32 kHalfPairDefaultPool = 0x022F6F08, kHalfPairPool = 0x022F6F0C;
// Key of the loaded object: u16 +0 the second value, u16 +2 the first.
constexpr u32 kObjectKeyPool = 0x022F6FFC, kKeySecond = 0, kKeyFirst = 2;
constexpr u32 kEnsureResourceBasePool = 0x022F7004, kReleaseResourceBasePool = 0x022F704C;
constexpr u32 kFloorListADefault = 1024, kFloorListBDefault = 10;
// Group A: three kinds of the pool with 380 second; group B: 460 and one of the pool.
constexpr u32 kGroupAKindPools[] = {0x022F70F4, 0x022F70F8, 0x022F70FC};
constexpr u32 kGroupAKind = 380, kGroupBKind = 460, kGroupBKindPool = 0x022F7100;
} // namespace

FEN_FUNC(AllocModeState) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, kModeStateSizePool);
    r[1] = 0;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    fen::St32(r, kModeStatePointerWord, r[0]);
    r[1] = fen::Ld32(r, kModeStateSizePool);
    FEN_CALL(MemZero8);
    FEN_CYCLES(4);
    fen::St16(r, ModeState(r) + kMsModeObject, 0);
    FEN_CALL(ClearModeByte3E3C);
    FEN_CYCLES(6);
    r[4] = fen::Ld32(r, kAllocBufferPairPool);
    fen::St32(r, r[4], 0);
    fen::St32(r, r[4] + 4, 0);
    fen::St32(r, ModeState(r) + kMsWord3E1C, 0);
    FEN_POP_RETURN(kR4);
}

// Both halfwords of the pair to the default, +2 first.
FEN_FUNC(InitHalfwordPairDefault) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kHalfPairPool);
    r[1] = fen::Ld32(r, kHalfPairDefaultPool);
    fen::St16(r, r[0] + 2, r[1]);
    fen::St16(r, r[0], r[1]);
    FEN_RETURN_LR();
}

// The display object released, the block and whichever buffers are held freed.
FEN_FUNC(FreeModeState) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    FEN_CALL(ReleaseModeObject);
    FEN_CYCLES(2);
    r[0] = ModeState(r);
    FEN_CALL_NTH(MemFree, 1);
    r[5] = fen::Ld32(r, kFreeBufferPairPool);
    for (r[4] = 0; r[4] < 2; r[4]++) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[5] + fen::Lsl(r[4], 2));
        if (r[0] == 0) continue;
        FEN_CALL_NTH(MemFree, 2);
        FEN_CYCLES(2);
        fen::St32(r, r[5] + fen::Lsl(r[4], 2), 0);
    }
    FEN_CYCLES(3);
    fen::St32(r, kModeStatePointerWord, 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// The display object of key (r0, r1), created when another key or none is
// loaded; its handle.
FEN_FUNC(EnsureModeObject) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, kObjectKeyPool);
    if (fen::Ld16(r, r[6] + kKeyFirst) != (r[4] & 0xFFFF) || fen::Ld16(r, r[6] + kKeySecond) != (r[5] & 0xFFFF)) {
        FEN_CYCLES(4);
        if (fen::LdS16(r, ModeState(r) + kMsModeObject) != 0) FEN_CALL(ReleaseModeObject);
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, fen::Ld32(r, kEnsureResourceBasePool));
        r[1] = r[4];
        r[2] = r[5];
        r[3] = ModeState(r);
        fen::OutArg(r, 0, 1);
        FEN_CALL(Res56LoadIntoBuffer);
        FEN_CYCLES(5);
        fen::St16(r, ModeState(r) + kMsModeObject, r[0]);
        fen::St16(r, r[6] + kKeyFirst, r[4]);
        fen::St16(r, r[6] + kKeySecond, r[5]);
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, ModeState(r) + kMsModeObject);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The key is kept: asking for it again after a release finds it "loaded".
FEN_FUNC(ReleaseModeObject) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    if (fen::LdS16(r, ModeState(r) + kMsModeObject) == 0) FEN_POP_RETURN(0);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kReleaseResourceBasePool));
    FEN_CALL(ObjRecVeneer1d72c);
    FEN_CYCLES(3);
    fen::St16(r, ModeState(r) + kMsModeObject, 0);
    FEN_POP_RETURN(0);
}

FEN_FUNC(GetModeObjectHandle) {
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, ModeState(r) + kMsModeObject);
    FEN_RETURN_LR();
}

FEN_FUNC(ClearEffectRecordHead) {
    FEN_CYCLES(9);
    r[1] = 0;
    fen::St32(r, r[0], r[1]);
    fen::St32(r, r[0] + 4, r[1]);
    fen::St32(r, r[0] + 8, r[1]);
    for (u32 i = 12; i <= 16; i++) fen::St8(r, r[0] + i, r[1]);
    FEN_RETURN_LR();
}

// A kind of group A or B counts the pair bytes of all its group's kinds.
FEN_FUNC(KindGroupPairByteSum) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_CALL(KindIdInSetA);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kGroupAKindPools[0]);
        FEN_CALL_NTH(KindDefPairByte, 1);
        FEN_CYCLES(2);
        r[5] = r[0];
        r[0] = kGroupAKind;
        FEN_CALL_NTH(KindDefPairByte, 2);
        FEN_CYCLES(3);
        r[5] += r[0];
        r[0] = fen::Ld32(r, kGroupAKindPools[1]);
        FEN_CALL_NTH(KindDefPairByte, 3);
        FEN_CYCLES(3);
        r[5] += r[0];
        r[0] = fen::Ld32(r, kGroupAKindPools[2]);
        FEN_CALL_NTH(KindDefPairByte, 4);
        FEN_CYCLES(2);
        r[5] += r[0];
        r[0] = r[5];
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(KindIdInSetB);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = kGroupBKind;
        FEN_CALL_NTH(KindDefPairByte, 5);
        FEN_CYCLES(3);
        r[5] = r[0];
        r[0] = fen::Ld32(r, kGroupBKindPool);
        FEN_CALL_NTH(KindDefPairByte, 6);
        r[0] += r[5];
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_NTH(KindDefPairByte, 7);
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(InitModeWords3E2C) {
    FEN_CYCLES(6);
    r[0] = ModeState(r);
    fen::St32(r, r[0] + kMsFloorListA, kFloorListADefault);
    fen::St32(r, r[0] + kMsFloorListB, kFloorListBDefault);
    FEN_RETURN_LR();
}
