// The second-slot cartridge: which cartridge sat in the slot at start-up, whether
// it is still there, the ARM7's pull-out report on FIFO tag 13, region 3's data
// permission and the module's task thread.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

// CartState, through the word naming its upper part.
constexpr u32 kGuard = 8, kPulledOutReported = 12, kUserCallback = 24;
constexpr u32 kLockIdHalf = 6; // through the words naming its lock part
// CartInfo
constexpr u32 kInfoId = 0, kInfoHeaderBytes = 2, kInfoFlags = 5, kInfoMaker = 6, kInfoGameCode = 8;
constexpr u32 kFlagCompareGameCode = 1, kFlagRemoved = 2, kNoCartridge = 0xFFFF;
// Save areas: bus (A) and timing (S).
constexpr u32 kSavedOwnerBit = 0, kSavedIrq = 4, kSavedRomTime = 0, kSavedRomTime2 = 4;
// CartTask and the task thread record.
constexpr u32 kTaskRoutine = 0, kTaskCallback = 4, kTaskResult = 8, kTaskSize = 36, kThreadPosted = 192,
              kThreadTask = 196;
constexpr u32 kSlotRom = 0x08000000, kSlotFixedByte = 0x080000B2, kFixedValue = 0x96;
constexpr u32 kHeaderId = 0xBE, kHeaderGameCode = 0xAC, kHeaderMaker = 0xB0;
constexpr u32 kTag = 13, kAcknowledge = 1, kTerminateMessage = 2, kPulledOutMessage = 17, kBiosWaitByLoop = 0x03;
constexpr u32 kArm9OwnerBit = 0x40;

constexpr u32 kResetDstPool = 0x02084760, kResetLenPool = 0x02084764, kLockReset = 0x02084768,
              kInfoFlagGet = 0x020847A8, kInfoCheck = 0x020848AC, kLockCheck = 0x020848B0, kOtherIdPool = 0x020848B4,
              kControlSave = 0x020848FC, kControlRestore = 0x02084930, kSlotLockPool = 0x0208498C,
              kModeWordPool = 0x02084A48, kStateInit = 0x02084AEC, kHandshakeCallbackPool = 0x02084AF0,
              kFifoCallbackPool = 0x02084AF4, kTaskThreadPool = 0x02084AF8, kTag17CallbackPool = 0x02084AFC,
              kHandshakeCallbackHalf = 0x02084D1C, kStateFifo = 0x02084D78, kStateWordPool = 0x02084DA0,
              kThreadCellPool = 0x02084E20, kSecondTaskPool = 0x02084E24, kThreadEntryPool = 0x02084E28,
              kThreadStackPool = 0x02084E2C, kRecordClearPool = 0x02084E40, kThreadRecordPool = 0x02084F30;
constexpr u32 kCaptureGuardPool = 0x02084CC8, kCaptureEnablePool = 0x02084CCC, kCaptureHalfPool = 0x02084CD0,
              kHandshakePool = 0x02084CD4, kHeaderBufferPool = 0x02084CDC, kSlotHeaderPool = 0x02084CE0,
              kCaptureFlagPool = 0x02084CE4, kInfoCapture = 0x02084CE8, kHandOverSourcePool = 0x02084CEC,
              kHandOverDestPool = 0x02084CF0;
constexpr u32 kHandshakeDone = 0, kHandshakeLockId = 2;
constexpr u32 kFifoReceiveIrq = 0x40000, kHandOverBytes = 156, kHeaderPart = 0x80, kHeaderPartBytes = 64;
constexpr u32 kSlotAccessBit = 0x8000;
constexpr u32 kTaskThreadStack = 1024, kTaskThreadPriority = 20, kThreadBusyByte = 38;
} // namespace

// Clears the module's block with a BIOS fill and takes a new lock id.
FEN_FUNC(CartStateReset) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[13] -= 8; // the zero word the fill reads
    fen::St32(r, r[13], 0);
    r[0] = r[13];
    r[1] = fen::Ld32(r, kResetDstPool);
    r[2] = fen::Ld32(r, kResetLenPool);
    FEN_SYNCED(RecompSwi(0x0B));
    FEN_CALL(SysLockIdAlloc);
    FEN_CYCLES(4);
    fen::St16(r, fen::Ld32(r, kLockReset) + kLockIdHalf, r[0]);
    r[13] += 8;
    FEN_POP_RETURN(1u << 3);
}

// 1 when the recorded cartridge is present and its game code is not compared.
FEN_FUNC(CartPresentAndFlagClear) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 3 | 1u << 14);
    FEN_CALL(CartPullOutCheck);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        FEN_CALL(CartInfoFlagGet);
        r[0] = r[0] == 0 ? 1 : 0;
    }
    FEN_POP_RETURN(1u << 3);
}

// Whether the game code is compared too.
FEN_FUNC(CartInfoFlagGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, kInfoFlagGet) + kInfoFlags) & kFlagCompareGameCode;
    FEN_RETURN_LR();
}

// 1 while the cartridge recorded at start-up is still in the slot.
FEN_FUNC(CartPullOutCheck) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[13] -= 16; // save areas: bus at sp, timing at sp + 8
    r[4] = fen::Ld32(r, kInfoCheck);
    if (fen::Ld16(r, r[4] + kInfoId) == kNoCartridge || (fen::Ld8(r, r[4] + kInfoFlags) & kFlagRemoved)) {
        r[0] = 0;
        r[13] += 16;
        FEN_POP_RETURN(1u << 4 | 1u << 5);
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld16(r, fen::Ld32(r, kLockCheck) + kLockIdHalf);
    r[1] = r[13];
    FEN_CALL(CartBusAcquire);
    r[0] = r[13] + 8;
    FEN_CALL(CartTimingSave);
    FEN_CYCLES(10);
    r[5] = 1;
    bool mismatch;
    if (fen::Ld8(r, kSlotFixedByte) == kFixedValue) {
        mismatch = fen::Ld16(r, kSlotRom + kHeaderId) != fen::Ld16(r, r[4] + kInfoId);
    } else {
        mismatch = fen::Ld16(r, fen::Ld32(r, kOtherIdPool)) != fen::Ld16(r, r[4] + kInfoId);
    }
    if (!mismatch && fen::Ld32(r, kSlotRom + kHeaderGameCode) != fen::Ld32(r, r[4] + kInfoGameCode) &&
        (fen::Ld8(r, r[4] + kInfoFlags) & kFlagCompareGameCode))
        mismatch = true;
    if (mismatch) {
        r[5] = 0;
        fen::St8(r, r[4] + kInfoFlags, fen::Ld8(r, r[4] + kInfoFlags) | kFlagRemoved);
    }
    r[0] = r[13] + 8;
    FEN_CALL(CartTimingRestore);
    r[0] = fen::Ld16(r, fen::Ld32(r, kLockCheck) + kLockIdHalf);
    r[1] = r[13];
    FEN_CALL(CartBusRelease);
    r[0] = r[5];
    r[13] += 16;
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// One-time set-up: the recorded cartridge, the tag-13 callbacks, the task thread, region 3.
FEN_FUNC(CartPullOutInit) {
    FEN_CYCLES(5);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, kStateInit);
    if (fen::Ld32(r, r[4] + kGuard) != 0) FEN_POP_RETURN(1u << 4);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kGuard, 1);
    FEN_CALL(CartStateReset);
    fen::St32(r, r[4] + kPulledOutReported, 0);
    FEN_CALL(SysFifoInitForward);
    for (;;) {
        FEN_CYCLES(4);
        r[0] = kTag, r[1] = 1;
        FEN_CALL(SysFifoIsRemoteTagReady);
        if (r[0] != 0) break;
    }
    FEN_CYCLES(4);
    r[0] = kTag, r[1] = fen::Ld32(r, kHandshakeCallbackPool);
    FEN_CALL_NTH(SysFifoSetCallback, 1);
    FEN_CALL(CartInfoCapture);
    r[0] = kTag, r[1] = 0;
    FEN_CALL_NTH(SysFifoSetCallback, 2);
    r[0] = kTag, r[1] = fen::Ld32(r, kFifoCallbackPool);
    FEN_CALL_NTH(SysFifoSetCallback, 3);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kUserCallback, 0);
    r[0] = fen::Ld32(r, kTaskThreadPool);
    FEN_CALL(CartTaskThreadStart);
    r[0] = 17, r[1] = fen::Ld32(r, kTag17CallbackPool);
    FEN_CALL_NTH(SysFifoSetCallback, 4);
    r[0] = 0;
    FEN_CALL(CartAccessModeSet);
    FEN_POP_RETURN(1u << 4);
}

// One-time capture of the slot's header and hand-over of the record to the ARM7.
FEN_FUNC(CartInfoCapture) {
    FEN_CYCLES(6);
    fen::Push(r, 0xFF0u | 1u << 14); // r4-r11
    r[13] -= 16;                     // save areas: bus at sp, timing at sp + 8
    r[0] = fen::Ld32(r, kCaptureGuardPool);
    if (fen::Ld32(r, r[0]) != 0) {
        r[13] += 16;
        FEN_POP_RETURN(0xFF0u);
    }
    r[1] = fen::Ld16(r, fen::Ld32(r, kCaptureEnablePool));
    fen::St32(r, r[0], 1);
    if ((r[1] & 1) == 0) {
        r[13] += 16;
        FEN_POP_RETURN(0xFF0u);
    }
    FEN_CYCLES(6);
    r[0] = kFifoReceiveIrq;
    FEN_CALL_NTH(SysIrqSetMask, 1);
    r[10] = r[0]; // the previous interrupt enables
    r[11] = fen::Ld16(r, fen::Ld32(r, kCaptureHalfPool));
    fen::St16(r, fen::Ld32(r, kCaptureHalfPool), 1);
    r[4] = fen::Ld32(r, kHeaderBufferPool);
    r[9] = fen::Ld32(r, kHandshakePool);

    r[0] = fen::Ld16(r, r[9] + kHandshakeLockId), r[1] = r[13];
    FEN_CALL(CartBusAcquire);
    FEN_CYCLES(6);
    // The external memory control halfword, through CartTimingSave's pool word
    // for it: this routine's own word is not known.
    r[5] = fen::Ld32(r, kControlSave);
    r[6] = fen::Ld16(r, r[5]) & kSlotAccessBit;
    r[0] = r[13] + 8;
    FEN_CALL(CartTimingSave);
    fen::St16(r, r[5], fen::Ld16(r, r[5]) & ~kSlotAccessBit);
    r[0] = r[4] + kHeaderPart, r[1] = kHeaderPartBytes;
    FEN_CALL(SysDCacheInvalidateRange);
    r[0] = 1, r[1] = fen::Ld32(r, kSlotHeaderPool), r[2] = r[4] + kHeaderPart, r[3] = kHeaderPartBytes;
    FEN_CALL(SysDmaCopy16);
    FEN_CYCLES(6);
    fen::St16(r, r[5], (fen::Ld16(r, r[5]) & ~kSlotAccessBit) | r[6]);
    r[0] = r[13] + 8;
    FEN_CALL(CartTimingRestore);
    r[0] = fen::Ld16(r, r[9] + kHandshakeLockId), r[1] = r[13];
    FEN_CALL(CartBusRelease);

    FEN_CYCLES(10);
    r[7] = fen::Ld32(r, kCaptureFlagPool);
    if (fen::Ld8(r, r[7]) != 0 || fen::Ld8(r, r[7] - 1) == 0) {
        FEN_CYCLES(16);
        r[8] = fen::Ld32(r, kInfoCapture);
        fen::St16(r, r[8] + kInfoId, fen::Ld16(r, r[4] + kHeaderId));
        for (u32 i = 0; i < 3; i++) fen::St8(r, r[8] + kInfoHeaderBytes + i, fen::Ld8(r, r[4] + 0xB5 + i));
        fen::St16(r, r[8] + kInfoMaker, fen::Ld16(r, r[4] + kHeaderMaker));
        fen::St32(r, r[8] + kInfoGameCode, fen::Ld32(r, r[4] + kHeaderGameCode));
        FEN_CALL(CartPullOutCheck);
        fen::St8(r, r[7], r[0] != 0 ? 1 : 0);
        fen::St8(r, r[7] - 1, 1);
    }
    r[0] = fen::Ld32(r, kHandOverSourcePool), r[1] = fen::Ld32(r, kHandOverDestPool), r[2] = kHandOverBytes;
    FEN_CALL(SysCpuCopy32);
    FEN_CALL(SysDCacheFlushAll);
    FEN_CYCLES(4);
    r[0] = ((r[4] & ~31u) - 0x02000000) * 2 + 1;
    FEN_CALL(CartFifoSend);
    for (;;) {
        FEN_CYCLES(4);
        if (fen::Ld16(r, r[9] + kHandshakeDone) == 1) break;
        r[0] = 1;
        FEN_CALL(BiosWaitByLoop);
    }
    fen::St16(r, fen::Ld32(r, kCaptureHalfPool), r[11]);
    r[0] = r[10];
    FEN_CALL_NTH(SysIrqSetMask, 2);
    r[13] += 16;
    FEN_POP_RETURN(0xFF0u);
}

// Saves the slot's ROM access times and sets the slowest.
FEN_FUNC(CartTimingSave) {
    FEN_CYCLES(12);
    r[1] = fen::Ld32(r, kControlSave);
    r[2] = fen::Ld16(r, r[1]);
    fen::St32(r, r[0] + kSavedRomTime, (r[2] >> 2) & 3);
    fen::St32(r, r[0] + kSavedRomTime2, (r[2] >> 4) & 1);
    fen::St16(r, r[1], fen::Ld16(r, r[1]) | 0xC);
    fen::St16(r, r[1], fen::Ld16(r, r[1]) & ~0x10u);
    FEN_RETURN_LR();
}

// Restores the slot's ROM access times.
FEN_FUNC(CartTimingRestore) {
    FEN_CYCLES(12);
    r[1] = fen::Ld32(r, kControlRestore);
    fen::St16(r, r[1], (fen::Ld16(r, r[1]) & ~0xCu) | fen::Lsl(fen::Ld32(r, r[0] + kSavedRomTime), 2));
    fen::St16(r, r[1], (fen::Ld16(r, r[1]) & ~0x10u) | fen::Lsl(fen::Ld32(r, r[0] + kSavedRomTime2), 4));
    FEN_RETURN_LR();
}

// Takes the slot's bus lock unless an ARM9 owner holds it; returns with IRQs off.
FEN_FUNC(CartBusAcquire) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[5] = r[0], r[4] = r[1];
    for (;;) {
        FEN_CYCLES(6);
        FEN_CALL(SysIrqDisable);
        fen::St32(r, r[4] + kSavedIrq, r[0]);
        r[6] = fen::Ld16(r, fen::Ld32(r, kSlotLockPool) + 4) & kArm9OwnerBit;
        fen::St32(r, r[4] + kSavedOwnerBit, r[6]);
        if (r[6] != 0) break;
        r[0] = r[5];
        FEN_CALL(SysCardTryLockRaw);
        if (r[0] == 0) break;
        r[0] = fen::Ld32(r, r[4] + kSavedIrq);
        FEN_CALL(SysIrqRestore);
        r[0] = 1;
        FEN_SYNCED(RecompSwi(kBiosWaitByLoop));
    }
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
}

// Gives the slot back (when this module took it) and restores IRQs.
FEN_FUNC(CartBusRelease) {
    FEN_CYCLES(5);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[1];
    if (fen::Ld32(r, r[4] + kSavedOwnerBit) == 0) FEN_CALL(SysBusLockAlias);
    r[0] = fen::Ld32(r, r[4] + kSavedIrq);
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(1u << 4);
}

// Sends a word on tag 13, waiting and retrying while the FIFO refuses it.
FEN_FUNC(CartFifoSend) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[0];
    for (;;) {
        FEN_CYCLES(6);
        r[0] = kTag, r[1] = r[4], r[2] = 0;
        FEN_CALL(SysFifoSend);
        if (r[0] == 0) break;
        r[0] = 1;
        FEN_SYNCED(RecompSwi(kBiosWaitByLoop));
    }
    FEN_POP_RETURN(1u << 4);
}

// Records the access mode and sets region 3's permission unless the recorded cartridge is there.
FEN_FUNC(CartAccessModeSet) {
    FEN_CYCLES(5);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    fen::St32(r, fen::Ld32(r, kModeWordPool), r[4]);
    FEN_CALL(CartPresentAndFlagClear);
    FEN_CYCLES(4);
    if (r[0] == 0) {
        r[0] = 0xF000;
        r[1] = r[4] != 0 ? 0x1000 : 0x5000;
        FEN_CALL(SysDataPermissionSet);
    }
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Temporary tag-13 callback: the ARM7's acknowledgement of the hand-over.
FEN_FUNC(CartHandshakeCallback) {
    FEN_CYCLES(4);
    if ((r[1] & 0x3F) != kAcknowledge) FEN_TAIL(SysHaltForever);
    fen::St16(r, fen::Ld32(r, kHandshakeCallbackHalf), 1);
    FEN_RETURN_LR();
}

// Tag-13 callback: the ARM7's pull-out report, handled once.
FEN_FUNC(CartFifoCallback) {
    FEN_CYCLES(5);
    fen::Push(r, 1u << 4 | 1u << 14);
    if ((r[1] & 0x3F) != kPulledOutMessage) FEN_CALL(SysHaltForever);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, kStateFifo);
    if (fen::Ld32(r, r[4] + kPulledOutReported) == 0) {
        r[0] = 0;
        r[12] = fen::Ld32(r, r[4] + kUserCallback);
        if (r[12] != 0) {
            r[0] = 0;
            FEN_CALL_ADDRESS(r[12]);
        }
        if (r[0] != 0) FEN_CALL(CartTerminate);
        fen::St32(r, r[4] + kPulledOutReported, 1);
    }
    FEN_POP_RETURN(1u << 4);
}

// Tells the ARM7 to end and halts.
FEN_FUNC(CartTerminate) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[0] = kTerminateMessage;
    FEN_CALL(CartFifoSend);
    FEN_CALL(SysHaltForever);
    FEN_POP_RETURN(1u << 3);
}

// Clears the word at +4 of the module's record.
FEN_FUNC(CartStateWordClear) {
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kStateWordPool) + 4, 0);
    FEN_RETURN_LR();
}

// Starts the module's task thread once.
FEN_FUNC(CartTaskThreadStart) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[13] -= 8;
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    r[6] = fen::Ld32(r, kThreadCellPool);
    if (fen::Ld32(r, r[6]) == 0) {
        FEN_CYCLES(6);
        fen::St32(r, r[6], r[4]);
        r[0] = r[4] + kThreadTask;
        FEN_CALL_NTH(CartTaskRecordClear, 1);
        r[0] = fen::Ld32(r, kSecondTaskPool);
        FEN_CALL_NTH(CartTaskRecordClear, 2);
        FEN_CYCLES(8);
        fen::St32(r, r[4] + kThreadPosted, 0);
        fen::OutArg(r, 0, kTaskThreadStack);
        fen::OutArg(r, 1, kTaskThreadPriority);
        r[0] = r[4], r[1] = fen::Ld32(r, kThreadEntryPool), r[2] = r[4], r[3] = fen::Ld32(r, kThreadStackPool);
        FEN_CALL(SysThreadCreate);
        r[0] = r[4];
        FEN_CALL(SysThreadWakeupDirect);
    }
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    r[13] += 8;
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
}

// Clears a 36-byte task record through the fill routine of its pool word.
FEN_FUNC(CartTaskRecordClear) {
    FEN_CYCLES(3);
    r[1] = 0;
    r[2] = kTaskSize;
    FEN_JUMP(fen::Ld32(r, kRecordClearPool));
}

// Body of the task thread: runs each posted task and its completion callback.
FEN_FUNC(CartTaskThreadMain) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[13] -= 40; // the local copy of the task
    r[4] = r[0];
    for (;;) {
        FEN_CYCLES(6);
        r[0] = r[13], r[1] = 0, r[2] = kTaskSize;
        FEN_CALL(SysByteFill);
        FEN_CALL_NTH(SysIrqDisable, 1);
        r[5] = r[0];
        for (;;) {
            FEN_CYCLES(4);
            if (fen::Ld32(r, r[4] + kThreadPosted) != 0) break;
            r[0] = 0;
            FEN_CALL(SysThreadSleepOn);
        }
        FEN_CYCLES(20);
        r[1] = fen::Ld32(r, r[4] + kThreadPosted);
        for (u32 i = 0; i < kTaskSize; i += 4) fen::St32(r, r[13] + i, fen::Ld32(r, r[1] + i));
        r[0] = r[5];
        FEN_CALL_NTH(SysIrqRestore, 1);
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[13] + kTaskRoutine) != 0) {
            r[0] = r[13];
            FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[13] + kTaskRoutine), 1);
            fen::St32(r, r[13] + kTaskResult, r[0]);
        }
        FEN_CALL_NTH(SysIrqDisable, 2);
        r[5] = r[0];
        r[6] = fen::Ld32(r, kThreadRecordPool);
        fen::St8(r, r[6] + kThreadBusyByte, 0);
        if (fen::Ld32(r, r[13] + kTaskCallback) != 0) {
            r[0] = r[13];
            FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[13] + kTaskCallback), 2);
        }
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[6]) == 0) FEN_CALL(SysThreadExit);
        fen::St32(r, r[4] + kThreadPosted, 0);
        r[0] = r[5];
        FEN_CALL_NTH(SysIrqRestore, 2);
    }
}
