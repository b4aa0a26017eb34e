// Backup memory (the save chip) requests: the ARM7 drives the chip; the ARM9
// describes the device in the shared command block, moves data through a
// 256-byte bounce buffer and sends numbered commands on FIFO tag 11.
#include "game/declarations/routines.h"
#include "game/main/system/card/card_request.h"
#include "runtime/kit.h"

namespace {
using fen::u32;
using namespace card;

// CardState
constexpr u32 kCommandInFlight = 4, kCommand = 44, kTries = 48, kMode = 52, kBounce = 288;
constexpr u32 kFlagChannelOpen = 0x2, kFlagAwaitingReply = 0x20, kFlagCancel = 0x40;
// CardCommandBlock
constexpr u32 kResult = 0, kType = 4, kCmdSource = 12, kCmdDestination = 16, kCmdLength = 20, kSize = 24,
              kSectorSize = 28, kChunk15 = 32, kPageSize = 36, kAddressWidth = 40, kParam = 44, kByteParam = 84,
              kCommandMask = 88;
constexpr u32 kBlockSize = 96, kDevicePartSize = 72, kBounceSize = 256;
constexpr u32 kResultUnknownDevice = 3, kResultRetry = 4, kResultCancelled = 7;
constexpr u32 kCmdOpen = 0, kCmdIdentify = 2, kCmdRead = 6, kCmdVerify = 9, kCmdSectorChunks = 11, kCmdChunks15 = 15;
constexpr u32 kTag = 11, kReadySpin = 100;
constexpr u32 kEeprom = 1, kFlash = 2, kFram = 3;

constexpr u32 kStateParams = 0x02083808, kStartMaskPool = 0x0208380C, kW1 = 0x02083810, kW2 = 0x02083814,
              kW3 = 0x02083818, kW4 = 0x0208381C, kW5 = 0x02083820, kW6 = 0x02083824, kStateExecute = 0x02083A14,
              kStateRequest = 0x02083AF0, kTaskPool = 0x02083AF8, kThreadInfoRequest = 0x02083AFC,
              kStateType = 0x02083B10, kStateSize = 0x02083B24, kStateSector = 0x02083B38,
              kStateIdentify = 0x02083C6C, kThreadInfoIdentify = 0x02083C70, kStateFifo = 0x020843B0;

// The request start that every card request opens with: one request at a time.
#define CARD_REQUEST_START(state, callback, argument)                                  \
    do {                                                                               \
        FEN_CALL(SysIrqDisable);                                                       \
        r[7] = r[0];                                                                   \
        for (;;) {                                                                     \
            FEN_CYCLES(4);                                                             \
            if ((fen::Ld32(r, (state) + kFlags) & kFlagRunning) == 0) break;           \
            r[0] = (state) + kRequestQueue;                                            \
            FEN_CALL(SysThreadSleepOn);                                                \
        }                                                                              \
        fen::St32(r, (state) + kFlags, fen::Ld32(r, (state) + kFlags) | kFlagRunning); \
        fen::St32(r, (state) + kCallback, (callback));                                 \
        fen::St32(r, (state) + kCallbackArg, (argument));                              \
        r[0] = r[7];                                                                   \
        FEN_CALL(SysIrqRestore);                                                       \
    } while (0)
} // namespace

// Describes the backup device named by a type word in the command block.
FEN_FUNC(CardBackupParamsSet) {
    FEN_CYCLES(10);
    fen::Push(r, 0xF0u | 1u << 14);
    r[6] = r[0];
    r[4] = fen::Ld32(r, fen::Ld32(r, kStateParams) + kCommandBlock);
    r[0] = r[4] + kSize, r[1] = 0, r[2] = kDevicePartSize;
    FEN_CALL(SysByteFill);
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kType, r[6]);
    fen::St32(r, r[4] + kCommandMask, fen::Ld32(r, kStartMaskPool));
    if (r[6] == 0) FEN_POP_RETURN(0xF0u);
    FEN_CYCLES(12);
    const u32 exponent = (r[6] >> 8) & 0xFF;
    const u32 size = fen::Lsl(1, exponent);
    const u32 kind = r[6] & 0xFF, vendor = (r[6] >> 16) & 0xFF;
    const u32 b = r[4];
    fen::St32(r, b + kSize, size);
    fen::St8(r, b + kByteParam, 0xFF);
    auto set = [r, b](u32 offset, u32 value) { fen::St32(r, b + offset, value); };
    auto orMask = [r, b](u32 bits) { fen::St32(r, b + kCommandMask, fen::Ld32(r, b + kCommandMask) | bits); };
    auto eeprom = [&](u32 page, u32 width, u32 param, u32 byteParam) {
        set(kSectorSize, page), set(kPageSize, page), set(kAddressWidth, width), set(kParam, param);
        fen::St8(r, b + kByteParam, byteParam);
        orMask(0x4340);
    };
    auto flash = [&](u32 byteParam) {
        set(kSectorSize, 65536), set(kPageSize, 256), set(kAddressWidth, 3), set(kParam, 5);
        fen::St8(r, b + kByteParam, byteParam);
    };
    bool known = true;
    if (kind == kEeprom && size == 512) {
        eeprom(16, 1, 5, 0xF0);
    } else if (kind == kEeprom && size == 8192) {
        eeprom(32, 2, 5, 0);
    } else if (kind == kEeprom && size == 65536) {
        eeprom(128, 2, 10, 0);
    } else if (kind == kEeprom && size == 131072) {
        eeprom(256, 3, 5, 0);
    } else if (kind == kFlash && (size == 0x40000 || size == 0x80000 || size == 0x100000)) {
        flash(0xFF);
        set(kParam + 4, 25), set(kParam + 8, 300), set(kParam + 20, fen::Ld32(r, kW1)), set(kParam + 36, 300);
        orMask(0x480), orMask(0xB40);
    } else if (kind == kFlash && size == 0x200000) {
        flash(0);
        set(kParam + 4, 23), set(kParam + 8, 300), set(kParam + 12, 2 * fen::Ld32(r, kW1)),
            set(kParam + 16, fen::Ld32(r, kW2));
        set(kParam + 20, 500), set(kParam + 24, fen::Ld32(r, kW1));
        orMask(0x5480), orMask(0xB40);
    } else if (kind == kFlash && size == 0x400000) {
        flash(0);
        set(kChunk15, 4096);
        set(kParam + 12, fen::Ld32(r, kW3)), set(kParam + 16, fen::Ld32(r, kW4)), set(kParam + 20, 600);
        set(kParam + 24, 3000), set(kParam + 28, 70), set(kParam + 32, 150);
        orMask(0xD000), orMask(0xB40);
    } else if (kind == kFlash && size == 0x800000) {
        if (vendor == 0 || vendor == 1) {
            flash(vendor == 0 ? 0 : 0x84);
            set(kParam + 12, fen::Ld32(r, kW5)), set(kParam + 16, fen::Ld32(r, kW6)), set(kParam + 20, 1000);
            set(kParam + 24, 3000);
            orMask(0x5000);
        } else {
            flash(0xFF);
        }
        orMask(0xB40);
    } else if (kind == kFram && (size == 8192 || size == 32768)) {
        set(kSectorSize, size), set(kPageSize, size), set(kAddressWidth, 2);
        fen::St8(r, b + kByteParam, 0);
        orMask(0x4340);
    } else {
        known = false;
    }
    if (!known) {
        set(kType, 0), set(kSize, 0), set(kResult, kResultUnknownDevice);
    }
    FEN_POP_RETURN(0xF0u);
}

// Runs the backup request in chunks through the bounce buffer, then completes it.
FEN_FUNC(CardBackupExecute) {
    FEN_CYCLES(8);
    fen::Push(r, 0xFF0u | 1u << 14); // r4-r11
    r[4] = r[0];
    r[8] = fen::Ld32(r, r[4] + kCommandBlock);
    r[9] = kBounceSize;
    if (fen::Ld32(r, r[4] + kCommand) == kCmdSectorChunks) {
        FEN_CALL(CardBackupSectorSizeGet);
        r[9] = r[0];
    } else if (fen::Ld32(r, r[4] + kCommand) == kCmdChunks15) {
        r[9] = fen::Ld32(r, r[8] + kChunk15);
    }
    r[10] = r[4] + kBounce;
    for (;;) {
        FEN_CYCLES(10);
        r[11] = fen::Ld32(r, r[4] + kRemaining);
        if (r[11] > r[9]) r[11] = r[9];
        fen::St32(r, r[8] + kCmdLength, r[11]);
        if (fen::Ld32(r, r[4] + kFlags) & kFlagCancel) {
            fen::St32(r, r[4] + kFlags, fen::Ld32(r, r[4] + kFlags) & ~kFlagCancel);
            fen::St32(r, r[8] + kResult, kResultCancelled);
            break;
        }
        const u32 mode = fen::Ld32(r, r[4] + kMode);
        if (mode == 0) {
            r[0] = r[10], r[1] = r[11];
            FEN_CALL(SysDCacheInvalidateRange);
            fen::St32(r, r[8] + kCmdSource, fen::Ld32(r, r[4] + kSource));
            fen::St32(r, r[8] + kCmdDestination, r[10]);
        } else if (mode == 1 || mode == 2) {
            r[0] = fen::Ld32(r, r[4] + kSource), r[1] = r[10], r[2] = r[11];
            FEN_CALL_NTH(SysByteCopy, 1);
            r[0] = r[10], r[1] = r[11];
            FEN_CALL(SysDCacheFlushRange);
            FEN_CALL(SysWriteBufferDrain);
            fen::St32(r, r[8] + kCmdSource, r[10]);
            fen::St32(r, r[8] + kCmdDestination, fen::Ld32(r, r[4] + kDestination));
        } else if (mode == 3) {
            fen::St32(r, r[8] + kCmdSource, fen::Ld32(r, r[4] + kSource));
            fen::St32(r, r[8] + kCmdDestination, fen::Ld32(r, r[4] + kDestination));
        }
        FEN_CYCLES(4);
        r[0] = r[4], r[1] = fen::Ld32(r, r[4] + kCommand), r[2] = fen::Ld32(r, r[4] + kTries);
        FEN_CALL_NTH(CardBackupCommand, 1);
        if (r[0] == 0) break;
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[4] + kMode) == 2) {
            r[0] = r[4], r[1] = kCmdVerify, r[2] = 1;
            FEN_CALL_NTH(CardBackupCommand, 2);
            if (r[0] == 0) break;
        } else if (fen::Ld32(r, r[4] + kMode) == 0) {
            r[0] = r[10], r[1] = fen::Ld32(r, r[4] + kDestination), r[2] = r[11];
            FEN_CALL_NTH(SysByteCopy, 2);
        }
        FEN_CYCLES(8);
        fen::St32(r, r[4] + kSource, fen::Ld32(r, r[4] + kSource) + r[11]);
        fen::St32(r, r[4] + kDestination, fen::Ld32(r, r[4] + kDestination) + r[11]);
        fen::St32(r, r[4] + kRemaining, fen::Ld32(r, r[4] + kRemaining) - r[11]);
        if (fen::Ld32(r, r[4] + kRemaining) == 0) break;
    }
    CARD_REQUEST_COMPLETE(r[4]);
    FEN_POP_RETURN(0xFF0u);
}

// Runs one backup request, now on the caller's thread or on the card thread.
FEN_FUNC(CardBackupRequest) {
    FEN_CYCLES(10);
    fen::Push(r, 0x3F0u | 1u << 14); // r4-r9
    r[5] = r[0], r[6] = r[1], r[8] = r[2], r[9] = r[3];
    r[4] = fen::Ld32(r, kStateRequest);
    CARD_REQUEST_START(r[4], r[9], fen::InArg(r, f, 0));
    FEN_CYCLES(10);
    fen::St32(r, r[4] + kSource, r[5]);
    fen::St32(r, r[4] + kDestination, r[6]);
    fen::St32(r, r[4] + kRemaining, r[8]);
    fen::St32(r, r[4] + kCommand, fen::InArg(r, f, 2));
    fen::St32(r, r[4] + kTries, fen::InArg(r, f, 3));
    fen::St32(r, r[4] + kMode, fen::InArg(r, f, 4));
    if (fen::InArg(r, f, 1) != 0) {
        r[0] = fen::Ld32(r, kTaskPool);
        FEN_CALL(CardRequestSubmit);
        r[0] = 1;
        FEN_POP_RETURN(0x3F0u);
    }
    fen::St32(r, r[4] + kRequestThread, fen::Ld32(r, fen::Ld32(r, kThreadInfoRequest) + 4));
    r[0] = r[4];
    FEN_CALL(CardBackupExecute);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kCommandBlock) + kResult) == 0 ? 1 : 0;
    FEN_POP_RETURN(0x3F0u);
}

// The backup type word.
FEN_FUNC(CardBackupTypeGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kStateType) + kCommandBlock) + kType);
    FEN_RETURN_LR();
}

// The backup device's size in bytes.
FEN_FUNC(CardBackupSizeGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kStateSize) + kCommandBlock) + kSize);
    FEN_RETURN_LR();
}

// The backup device's sector size.
FEN_FUNC(CardBackupSectorSizeGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kStateSector) + kCommandBlock) + kSectorSize);
    FEN_RETURN_LR();
}

// Describes the backup device and has the ARM7 identify it; 1 when that succeeded.
FEN_FUNC(CardBackupIdentify) {
    FEN_CYCLES(6);
    fen::Push(r, 0xF0u | 1u << 14);
    r[6] = r[0];
    if (r[6] == 0) FEN_CALL(SysHaltForever);
    FEN_CALL(CardAccessCheck);
    r[4] = fen::Ld32(r, kStateIdentify);
    CARD_REQUEST_START(r[4], 0, 0);
    r[0] = r[6];
    FEN_CALL(CardBackupParamsSet);
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kRequestThread, fen::Ld32(r, fen::Ld32(r, kThreadInfoIdentify) + 4));
    r[0] = r[4], r[1] = kCmdIdentify, r[2] = 1;
    FEN_CALL_NTH(CardBackupCommand, 1);
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, r[4] + kCommandBlock);
    fen::St32(r, r[1] + kCmdSource, 0);
    fen::St32(r, r[1] + kCmdDestination, r[4] + kBounce);
    fen::St32(r, r[1] + kCmdLength, 1);
    r[0] = r[4], r[1] = kCmdRead, r[2] = 1;
    FEN_CALL_NTH(CardBackupCommand, 2);
    CARD_REQUEST_COMPLETE(r[4]);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kCommandBlock) + kResult) == 0 ? 1 : 0;
    FEN_POP_RETURN(0xF0u);
}

// Tag 11 receive: the ARM7 has answered the backup command; wake the request's thread.
FEN_FUNC(CardFifoCallback) {
    FEN_CYCLES(6);
    if (r[0] == kTag && r[2] != 0) {
        r[0] = fen::Ld32(r, kStateFifo);
        fen::St32(r, r[0] + kFlags, fen::Ld32(r, r[0] + kFlags) & ~kFlagAwaitingReply);
        r[0] = fen::Ld32(r, r[0] + kRequestThread);
        FEN_TAIL(SysThreadWakeupDirect);
    }
    FEN_RETURN_LR();
}

// Sends one command to the ARM7 and sleeps until it answers, repeating on a retry answer.
FEN_FUNC(CardBackupCommand) {
    FEN_CYCLES(8);
    fen::Push(r, 0x1F0u | 1u << 14); // r4-r8
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    if ((fen::Ld32(r, r[4] + kFlags) & kFlagChannelOpen) == 0) {
        fen::St32(r, r[4] + kFlags, fen::Ld32(r, r[4] + kFlags) | kFlagChannelOpen);
        for (;;) {
            FEN_CYCLES(5);
            r[0] = kTag, r[1] = 1;
            FEN_CALL(SysFifoIsRemoteTagReady);
            if (r[0] != 0) break;
            r[0] = kReadySpin;
            FEN_CALL(SysSpinWait);
        }
        r[0] = r[4], r[1] = kCmdOpen, r[2] = 1;
        FEN_CALL(CardBackupCommand);
    }
    FEN_CYCLES(4);
    r[7] = fen::Ld32(r, r[4] + kCommandBlock);
    r[0] = r[7], r[1] = kBlockSize;
    FEN_CALL(SysDCacheFlushRange);
    FEN_CALL(SysWriteBufferDrain);
    for (;;) {
        FEN_CYCLES(6);
        fen::St32(r, r[4] + kCommandInFlight, r[5]);
        fen::St32(r, r[4] + kFlags, fen::Ld32(r, r[4] + kFlags) | kFlagAwaitingReply);
        do {
            FEN_CYCLES(5);
            r[0] = kTag, r[1] = r[5], r[2] = 1;
            FEN_CALL_NTH(SysFifoSend, 1);
        } while (r[0] & 0x80000000u);
        if (r[5] == kCmdOpen) {
            do {
                FEN_CYCLES(5);
                r[0] = kTag, r[1] = r[7], r[2] = 1;
                FEN_CALL_NTH(SysFifoSend, 2);
            } while (r[0] & 0x80000000u);
        }
        FEN_CALL(SysIrqDisable);
        r[8] = r[0];
        for (;;) {
            FEN_CYCLES(4);
            if ((fen::Ld32(r, r[4] + kFlags) & kFlagAwaitingReply) == 0) break;
            r[0] = 0;
            FEN_CALL(SysThreadSleepOn);
        }
        r[0] = r[8];
        FEN_CALL(SysIrqRestore);
        r[0] = r[7], r[1] = kBlockSize;
        FEN_CALL(SysDCacheInvalidateRange);
        FEN_CYCLES(5);
        if (fen::Ld32(r, r[7] + kResult) != kResultRetry) break;
        r[6] -= 1;
        if (static_cast<fen::s32>(r[6]) <= 0) break;
    }
    r[0] = fen::Ld32(r, r[7] + kResult) == 0 ? 1 : 0;
    FEN_POP_RETURN(0x1F0u);
}
