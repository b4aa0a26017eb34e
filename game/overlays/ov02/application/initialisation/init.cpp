// Pieces of overlay 2's set-up and teardown: the saved VRAM bank assignment,
// the heap over the work area, touch sampling into the input record, the
// range and sprite pools, and their release at the end.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kSavedBanksPool = 0x0234F6C0;
constexpr u32 kArenaBytes = 0x40000;
constexpr u32 kSamplingFrequency = 4, kSamplingBuffer = 5, kTouchBusyStart = 2;
constexpr u32 kRangeKeyFirst = 0x300, kRangeKeyLast = 0x400;
constexpr u32 kSlotArm7 = 11;
} // namespace

// Releases every purpose's VRAM banks, keeping each assignment in its slot;
// the ARM7 gets its banks back at once; then all VRAM, OAM and palettes clear.
FEN_FUNC(Ov2VramBanksRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kSavedBanksPool);
#define OV2_RELEASE(slot, routine)             \
    do {                                       \
        FEN_CALL(routine);                     \
        FEN_CYCLES(2);                         \
        fen::St32(r, r[4] + 4 * (slot), r[0]); \
    } while (0)
    OV2_RELEASE(0, SysVramDisableBg);
    OV2_RELEASE(1, SysVramDisableObj);
    OV2_RELEASE(2, SysVramDisableBgExtPal);
    OV2_RELEASE(3, SysVramDisableObjExtPal);
    OV2_RELEASE(4, SysVramDisableTex);
    OV2_RELEASE(5, SysVramDisableTexPal);
    OV2_RELEASE(6, SysVramDisableClearImage);
    OV2_RELEASE(7, SysVramDisableSubBg);
    OV2_RELEASE(8, SysVramDisableSubObj);
    OV2_RELEASE(9, SysVramDisableSubBgExtPal);
    OV2_RELEASE(10, SysVramDisableSubObjExtPal);
    OV2_RELEASE(11, SysVramDisableArm7);
    OV2_RELEASE(12, SysVramDisableLcdc);
#undef OV2_RELEASE
    r[0] = fen::Ld32(r, r[4] + 4 * kSlotArm7);
    FEN_CALL(SysVramSetArm7);
    FEN_CALL(Ov2DisplayClear);
    FEN_POP_RETURN(kR4);
}

// The overlay's heap over the cleared 256 KiB of the work area; no heap stops the system.
FEN_FUNC(Ov2HeapSetUp) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = 0;
    r[2] = kArenaBytes;
    FEN_CALL(SysByteFill);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = kArenaBytes;
    r[2] = 0;
    FEN_CALL(Ov2HeapCreate);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kHeapHandleStartPool), r[0]);
    if (r[0] == 0) FEN_CALL(SysHaltForever);
    FEN_POP_RETURN(kR4);
}

// Hands the heap on through the veneer and forgets it.
FEN_FUNC(Ov2HeapForward) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kHeapHandleStartPool);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(Ov2JumpStubA);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// The input record, the stored calibration and periodic touch sampling into
// the record; a calibration that cannot be read or a sampling start that
// fails stops the system. Polls the input once.
FEN_FUNC(Ov2TouchSetUp) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8; // the calibration record
    r[0] = kInputRecordBytes;
    r[1] = 4;
    FEN_CALL(Ov2AllocZero);
    FEN_CYCLES(4);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kInputHolderPool) + kHolderRecord, r[4]);
    r[0] = r[fen::SP];
    FEN_CALL(TpCalibrationLoad);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_CALL_NTH(SysHaltForever, 1);
    r[0] = r[fen::SP];
    FEN_CALL(TpCalibrationSet);
    FEN_CYCLES(5);
    r[0] = 0;
    r[1] = kSamplingFrequency;
    r[2] = r[4];
    r[3] = kSamplingBuffer;
    FEN_CALL(TpAutoSamplingStart);
    r[0] = kTouchBusyStart;
    FEN_CALL(TpWaitBusy);
    r[0] = kTouchBusyStart;
    FEN_CALL(TpStatusGet);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_CALL_NTH(SysHaltForever, 2);
    FEN_CALL(Ov2InputPoll);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Stops the sampling (asking again while the stop is refused) and frees the record.
FEN_FUNC(Ov2TouchShutdown) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    do {
        FEN_CYCLES(4);
        FEN_CALL(TpAutoSamplingStop);
        r[0] = 4;
        FEN_CALL(TpWaitBusy);
        r[0] = 4;
        FEN_CALL(TpStatusGet);
    } while (r[0] != 0);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kInputHolderPool) + kHolderRecord;
    FEN_CALL(Ov2FreeAndClear);
    FEN_POP_RETURN(kR3);
}

// Two range pools of OBJ character memory: 32 records each between the
// sentinel keys 0x300 and 0x400.
FEN_FUNC(Ov2RangePoolsCreate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[0] = 2 * kRangePoolBytes;
    r[1] = 4;
    FEN_CALL(Ov2AllocZero);
    FEN_CYCLES(3);
    r[5] = r[0];
    fen::St32(r, fen::Ld32(r, kRangePoolsPool), r[5]);
    for (r[6] = 0; r[6] < 2; r[6]++) {
        FEN_CYCLES(6);
        r[4] = r[5] + r[6] * kRangePoolBytes;
        r[0] = 32;
        r[1] = r[4];
        r[2] = kRangeRecordBytes;
        FEN_CALL(Ov2RingCreateFilled);
        fen::St32(r, r[4] + kRangeRing, r[0]);
        FEN_CALL(Ov2AllocRecord);
        FEN_CYCLES(6);
        fen::St32(r, r[4] + kRangeList, r[0]);
        fen::St16(r, r[4] + kRangeHead + kRangeKey, kRangeKeyFirst);
        fen::St16(r, r[4] + kRangeTail + kRangeKey, kRangeKeyLast);
        r[1] = r[4] + kRangeHead;
        FEN_CALL(Ov2ForwardC);
        r[0] = fen::Ld32(r, r[4] + kRangeList);
        r[1] = r[4] + kRangeTail;
        FEN_CALL(Ov2ForwardD);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The two sprite pools: 32 group records each, the head sentinel at entry
// 64 of its screen and the tail sentinel at the end of entry 127.
FEN_FUNC(Ov2SpritePoolsCreate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[0] = 2 * kPoolBytes;
    r[1] = 4;
    FEN_CALL(Ov2AllocZero);
    FEN_CYCLES(3);
    r[5] = r[0];
    fen::St32(r, fen::Ld32(r, kSpritePoolsPool), r[5]);
    for (r[6] = 0; r[6] < 2; r[6]++) {
        FEN_CYCLES(6);
        r[4] = r[5] + r[6] * kPoolBytes;
        r[0] = 32;
        r[1] = r[4];
        r[2] = 16;
        FEN_CALL(Ov2RingCreateFilled);
        fen::St32(r, r[4] + kPoolRing, r[0]);
        FEN_CALL(Ov2AllocRecord);
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kPoolRecord, r[0]);
        r[0] = r[6];
        r[1] = 64;
        FEN_CALL_NTH(Ov2TableEntryAddr, 1);
        fen::St32(r, r[4] + kPoolHead + kGroupEntries, r[0]);
        r[0] = r[6];
        r[1] = 127;
        FEN_CALL_NTH(Ov2TableEntryAddr, 2);
        FEN_CYCLES(6);
        fen::St32(r, r[4] + kPoolTail + kGroupEntries, r[0] + kSpriteEntryBytes);
        r[0] = fen::Ld32(r, r[4] + kPoolRecord);
        r[1] = r[4] + kPoolHead;
        FEN_CALL(Ov2ForwardC);
        r[0] = fen::Ld32(r, r[4] + kPoolRecord);
        r[1] = r[4] + kPoolTail;
        FEN_CALL(Ov2ForwardD);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Both pools' list records and rings, then the block.
FEN_FUNC(Ov2SpritePoolsFree) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = fen::Ld32(r, kSpritePoolsPool);
    for (r[6] = 0; r[6] < 2; r[6]++) {
        FEN_CYCLES(6);
        r[4] = fen::Ld32(r, r[5]) + r[6] * kPoolBytes;
        r[0] = fen::Ld32(r, r[4] + kPoolRecord);
        FEN_CALL(Ov2MaskedCallB_at_0234F0EC);
        r[0] = fen::Ld32(r, r[4] + kPoolRing);
        FEN_CALL(Ov2MaskedCallB);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(Ov2FreeAndClear);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Ends the sprite task of queue 1 and frees the entry block.
FEN_FUNC(Ov2SpriteEntriesFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kSpriteEntriesPool);
    r[0] = 1;
    r[1] = fen::Ld32(r, fen::Ld32(r, r[4]) + kEntrySpriteTask);
    FEN_CALL(Ov2ForwardA);
    r[0] = r[4];
    FEN_CALL(Ov2FreeAndClear);
    FEN_POP_RETURN(kR4);
}

// Ends the sound task of queue 0 and frees the sound block.
FEN_FUNC(Ov2SoundShutdown) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kSoundBlockPool);
    r[0] = 0;
    r[1] = fen::Ld32(r, fen::Ld32(r, r[4]) + kSoundTaskNode);
    FEN_CALL(Ov2TaskRemove);
    r[0] = r[4];
    FEN_CALL(Ov2FreeAndClear);
    FEN_POP_RETURN(kR4);
}
