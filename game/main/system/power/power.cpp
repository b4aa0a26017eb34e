// Power-management requests to the ARM7 on FIFO tag 8: LCD power, backlights,
// the power LED, device registers, a parameter byte and the shutdown request;
// and sleep mode built on them, with its callback lists. One request is in
// flight at a time; replies arrive in the FIFO callback.
#include "game/declarations/routines.h"
#include "game/main/display/records.h"
#include "runtime/kit.h"

namespace {
using display::kDispCntA;
using display::kDispCntB;
using fen::u32;

// SysPmState
constexpr u32 kInit = 0, kHandshake = 4, kWake = 8, kLcdOffCount = 16, kReg2Value = 20, kBusy = 28, kCallback = 32,
              kCallbackArg = 36, kParamResult = 40;
constexpr u32 kTag = 8;
constexpr u32 kOneWord = 0x03000000, kFirstOfTwo = 0x02000000;
constexpr u32 kCmdSleep = 0x6100, kCmdUtility = 0x6300, kCmdRegWrite = 0x6400, kCmdRegRead = 0x6500,
              kCmdSetParam = 0x6600;
constexpr u32 kReplyHandshake = 0x60, kReplyWake = 0x62, kReplyParam = 0x67, kReplyRegRead = 0x70;
constexpr u32 kResultError = 2, kUtilityShutdown = 14, kLcdEnable = 1, kLcdMinOff = 7;

// Each routine has a pool word of its own for SysPmState, but those words are
// not known; they all read sleep mode's word, which holds the same address.
constexpr u32 kPoolPmState = 0x0208230C;

// SysPmState: the callback lists of sleep mode.
constexpr u32 kPreSleep = 12, kPostSleep = 24;
// SysPmCallbackNode
constexpr u32 kNodeRoutine = 0, kNodeArgument = 4, kNodeNext = 8;
constexpr u32 kWakeIrqs = 0x40000, kTimer0Irq = 0x8, kTriggerCard = 1u << 3, kTriggerCartridge = 1u << 4;
constexpr u32 kCardRemoved = 0x100000;

constexpr u32 kAsyncFrame = 0xF0u | 1u << 14;
} // namespace

// Takes the request slot: 1 when it was free, 0 while a request is in flight.
FEN_FUNC(SysPmTryLock) {
    FEN_CYCLES(6);
    fen::Push(r, 0x10u | 1u << 14);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kPoolPmState);
    r[4] = 0;
    if (fen::Ld32(r, r[1] + kBusy) == 0) {
        fen::St32(r, r[1] + kBusy, 1);
        r[4] = 1;
    }
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(0x10u);
}

// Waits for the reply; with IRQs masked it takes the reply from the FIFO itself.
FEN_FUNC(SysArm7RequestWait) {
    FEN_CYCLES(4);
    fen::Push(r, 0x10u | 1u << 14);
    r[4] = fen::Ld32(r, kPoolPmState);
    for (;;) {
        FEN_CYCLES(6);
        if (fen::Ld32(r, r[4] + kBusy) == 0) break;
        if (fen::ReadPsr(r, 0) & 0x80) FEN_CALL(SysFifoReceiveIrq);
    }
    FEN_POP_RETURN(0x10u);
}

// Completion callback of the synchronous forms: stores the result.
FEN_FUNC(SysPmStoreResult) {
    FEN_CYCLES(3);
    fen::St32(r, r[1], r[0]);
    FEN_RETURN_LR();
}

// Ends the request in flight and reports its result to its callback.
FEN_FUNC(SysPmComplete) {
    FEN_CYCLES(10);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[3] = fen::Ld32(r, kPoolPmState);
    r[12] = fen::Ld32(r, r[3] + kCallback);
    r[1] = fen::Ld32(r, r[3] + kCallbackArg);
    if (fen::Ld32(r, r[3] + kBusy) != 0) fen::St32(r, r[3] + kBusy, 0);
    if (r[12] != 0) {
        fen::St32(r, r[3] + kCallback, 0);
        FEN_CALL_ADDRESS(r[12]);
    }
    FEN_POP_RETURN(1u << 3);
}

// One-time set-up: FIFO tag 8, register-read table, lock and LCD-off count.
FEN_FUNC(SysPmInit) {
    FEN_CYCLES(6);
    fen::Push(r, 0x10u | 1u << 14);
    r[4] = fen::Ld32(r, kPoolPmState);
    if (fen::Ld16(r, r[4] + kInit) != 0) FEN_POP_RETURN(0x10u);
    fen::St16(r, r[4] + kInit, 1);
    fen::St32(r, r[4] + kBusy, 0);
    fen::St32(r, r[4] + kCallback, 0);
    FEN_CALL(SysFifoInitForward);
    for (;;) {
        FEN_CYCLES(4);
        r[0] = kTag, r[1] = 1;
        FEN_CALL(SysFifoIsRemoteTagReady);
        if (r[0] != 0) break;
    }
    r[0] = kTag, r[1] = fen::Ld32(r, 0x02081B58);
    FEN_CALL(SysFifoSetCallback);
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r, 0x02081B5C);
    for (r[2] = 0; r[2] < 5; r[2]++) fen::St16(r, r[1] + 8 * r[2], 0);
    r[0] = fen::Ld32(r, 0x02081B60);
    FEN_CALL(SysMutexInit);
    fen::St32(r, r[4] + kLcdOffCount, fen::Ld32(r, fen::Ld32(r, 0x02081B64)));
    FEN_POP_RETURN(0x10u);
}

// Tag-8 receive callback: a reply of the ARM7.
FEN_FUNC(SysPmFifoCallback) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 3 | 1u << 14);
    if (r[2] != 0) {
        r[0] = kResultError;
        FEN_CALL_NTH(SysPmComplete, 1);
        FEN_POP_RETURN(1u << 3);
    }
    r[3] = fen::Ld32(r, kPoolPmState);
    r[2] = fen::Lsr(r[1], 8) & 0x7F; // command
    r[0] = r[1] & 0xFF;              // value
    if (r[2] >= kReplyRegRead && r[2] <= kReplyRegRead + 4) {
        FEN_CYCLES(8);
        r[2] -= kReplyRegRead;
        r[12] = fen::Ld32(r, fen::Ld32(r, 0x02081C24) + 8 * r[2]);
        if (r[12] != 0) fen::St16(r, r[12], r[0]);
        fen::St16(r, fen::Ld32(r, 0x02081C28) + 8 * r[2], 1);
        r[0] = 0;
    } else if (r[2] == kReplyHandshake) {
        fen::St32(r, r[3] + kHandshake, 1);
    } else if (r[2] == kReplyWake) {
        fen::St32(r, r[3] + kWake, 1);
    } else if (r[2] == kReplyParam) {
        r[12] = fen::Ld32(r, r[3] + kParamResult);
        if (r[12] != 0) fen::St32(r, r[12], r[0]);
        r[0] = 0;
    }
    FEN_CALL_NTH(SysPmComplete, 2);
    FEN_POP_RETURN(1u << 3);
}

// Sleep request: handshake with the ARM7, LCDs off (LED 2), then the sleep
// bits and key word; 1 when another request is in flight.
FEN_FUNC(SysPmSleepStart) {
    FEN_CYCLES(6);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0], r[5] = r[1];
    FEN_CALL(SysPmTryLock);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(0x70u);
    }
    r[6] = fen::Ld32(r, 0x02081CB8);
    fen::St32(r, r[6] + kHandshake, 0);
    r[0] = fen::Ld32(r, 0x02081CBC);
    FEN_CALL_NTH(SysPmSendWord, 1);
    for (;;) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[6] + kHandshake) != 0) break;
    }
    fen::St32(r, r[6] + kHandshake, 0);
    fen::St32(r, r[6] + kWake, 0);
    r[0] = 0, r[1] = 2, r[2] = 0, r[3] = 1;
    FEN_CALL(SysPmSetLcdPower);
    r[0] = kFirstOfTwo | kCmdSleep | (r[4] & 0xFF);
    FEN_CALL_NTH(SysPmSendWord, 2);
    r[0] = fen::Ld32(r, 0x02081CC0) | (r[5] & 0xFFFF);
    FEN_CALL_NTH(SysPmSendWord, 3);
    r[0] = 0;
    FEN_POP_RETURN(0x70u);
}

// Utility request (LEDs, backlights, shutdown): 0 sent, 1 busy.
FEN_FUNC(SysPmUtilityAsync) {
    FEN_CYCLES(6);
    fen::Push(r, kAsyncFrame);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SysPmTryLock);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(0xF0u);
    }
    FEN_CYCLES(8);
    r[7] = fen::Ld32(r, kPoolPmState);
    fen::St32(r, r[7] + kCallback, r[5]);
    fen::St32(r, r[7] + kCallbackArg, r[6]);
    r[0] = kFirstOfTwo | kCmdUtility | (fen::Lsr(r[4], 16) & 0xFF);
    FEN_CALL_NTH(SysPmSendWord, 1);
    r[0] = fen::Ld32(r, 0x02081D20) | (r[4] & 0xFFFF);
    FEN_CALL_NTH(SysPmSendWord, 2);
    r[0] = 0;
    FEN_POP_RETURN(0xF0u);
}

// Reads a power-management register (0-4) into a halfword: 0 sent, 1 busy.
FEN_FUNC(SysPmRegReadAsync) {
    FEN_CYCLES(6);
    fen::Push(r, kAsyncFrame);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    FEN_CALL(SysPmTryLock);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(0xF0u);
    }
    FEN_CYCLES(12);
    r[1] = fen::Ld32(r, kPoolPmState);
    fen::St32(r, r[1] + kCallback, r[6]);
    fen::St32(r, r[1] + kCallbackArg, r[7]);
    fen::St16(r, fen::Ld32(r, 0x02081D8C) + 8 * r[4], 0);
    fen::St32(r, fen::Ld32(r, 0x02081D88) + 8 * r[4], r[5]);
    r[0] = kOneWord | kCmdRegRead | (r[4] & 0xFF);
    FEN_CALL(SysPmSendWord);
    r[0] = 0;
    FEN_POP_RETURN(0xF0u);
}

// Reads a power-management register and waits for the value.
FEN_FUNC(SysPmRegRead) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[fen::SP] -= 8;
    r[2] = fen::Ld32(r, 0x02081DB4), r[3] = r[fen::SP];
    FEN_CALL(SysPmRegReadAsync);
    if (r[0] == 0) {
        FEN_CALL(SysArm7RequestWait);
        r[0] = fen::Ld32(r, r[fen::SP]);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(1u << 3);
}

// Writes a power-management register: 0 sent, 1 busy.
FEN_FUNC(SysPmRegWriteAsync) {
    FEN_CYCLES(6);
    fen::Push(r, kAsyncFrame);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    FEN_CALL(SysPmTryLock);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(0xF0u);
    }
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, kPoolPmState);
    fen::St32(r, r[1] + kCallback, r[6]);
    fen::St32(r, r[1] + kCallbackArg, r[7]);
    r[0] = kFirstOfTwo | kCmdRegWrite | (r[4] & 0xFF);
    FEN_CALL_NTH(SysPmSendWord, 1);
    r[0] = fen::Ld32(r, 0x02081E14) | (r[5] & 0xFFFF);
    FEN_CALL_NTH(SysPmSendWord, 2);
    r[0] = 0;
    FEN_POP_RETURN(0xF0u);
}

// Writes a power-management register and waits for the reply.
FEN_FUNC(SysPmRegWrite) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[fen::SP] -= 8;
    r[2] = fen::Ld32(r, 0x02081E3C), r[3] = r[fen::SP];
    FEN_CALL(SysPmRegWriteAsync);
    if (r[0] == 0) {
        FEN_CALL(SysArm7RequestWait);
        r[0] = fen::Ld32(r, r[fen::SP]);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(1u << 3);
}

// Power LED state 1, 2 or 3; else the pool's error word.
FEN_FUNC(SysPmSetLedAsync) {
    FEN_CYCLES(6);
    switch (r[0]) {
    case 1: r[0] = 1; break;
    case 2: r[0] = 3; break;
    case 3: r[0] = 2; break;
    default: r[0] = fen::Ld32(r, 0x02081E90); FEN_RETURN_LR();
    }
    FEN_TAIL(SysPmUtilityAsync);
}

// Power LED state, waiting for the reply.
FEN_FUNC(SysPmSetLed) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[fen::SP] -= 8;
    r[1] = fen::Ld32(r, 0x02081EB8), r[2] = r[fen::SP];
    FEN_CALL(SysPmSetLedAsync);
    if (r[0] == 0) {
        FEN_CALL(SysArm7RequestWait);
        r[0] = fen::Ld32(r, r[fen::SP]);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(1u << 3);
}

// Backlight of screen 0, 1 or both (2) on or off; else the pool's error word.
FEN_FUNC(SysPmSetBacklightAsync) {
    FEN_CYCLES(8);
    if (r[0] > 2 || r[1] > 1) {
        r[0] = fen::Ld32(r, 0x02081F34);
        FEN_RETURN_LR();
    }
    static constexpr u32 kOn[3] = {6, 4, 8};
    r[0] = kOn[r[0]] + (r[1] == 0 ? 1 : 0); // index checked above
    r[1] = r[2], r[2] = r[3];
    FEN_TAIL(SysPmUtilityAsync);
}

// Backlight switch, waiting for the reply.
FEN_FUNC(SysPmSetBacklight) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[fen::SP] -= 8;
    r[2] = fen::Ld32(r, 0x02081F5C), r[3] = r[fen::SP];
    FEN_CALL(SysPmSetBacklightAsync);
    if (r[0] == 0) {
        FEN_CALL(SysArm7RequestWait);
        r[0] = fen::Ld32(r, r[fen::SP]);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(1u << 3);
}

// Shutdown request, with the LCDs powered (backlights off) first.
FEN_FUNC(SysPmRequestAsync) {
    FEN_CYCLES(6);
    fen::Push(r, 0x30u | 1u << 14);
    r[fen::SP] -= 8;
    r[4] = r[0], r[5] = r[1];
    r[0] = fen::Ld32(r, 0x02082008);
    FEN_CALL_NTH(SysSpinWait, 1);
    FEN_CALL(SysPmIsLcdPowered);
    if (r[0] != 1) {
        r[0] = r[fen::SP], r[1] = r[fen::SP] + 4;
        FEN_CALL(SysPmGetBacklight);
        if (fen::Ld32(r, r[fen::SP]) != 0) {
            r[0] = 0, r[1] = 0;
            FEN_CALL_NTH(SysPmSetBacklight, 1);
        }
        if (fen::Ld32(r, r[fen::SP] + 4) != 0) {
            r[0] = 1, r[1] = 0;
            FEN_CALL_NTH(SysPmSetBacklight, 2);
        }
        r[0] = 1;
        FEN_CALL_NTH(SysPmSwitchRequest, 1);
        for (;;) {
            FEN_CYCLES(4);
            if (r[0] != 0) break;
            r[0] = fen::Ld32(r, 0x02082008);
            FEN_CALL_NTH(SysSpinWait, 2);
            r[0] = 1;
            FEN_CALL_NTH(SysPmSwitchRequest, 2);
        }
    }
    r[0] = kUtilityShutdown, r[1] = r[4], r[2] = r[5];
    FEN_CALL(SysPmUtilityAsync);
    r[fen::SP] += 8;
    FEN_POP_RETURN(0x30u);
}

// Shutdown request, waiting for the reply.
FEN_FUNC(SysPmRequestSync) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[fen::SP] -= 8;
    r[0] = fen::Ld32(r, 0x02082030), r[1] = r[fen::SP];
    FEN_CALL(SysPmRequestAsync);
    if (r[0] == 0) {
        FEN_CALL(SysArm7RequestWait);
        r[0] = fen::Ld32(r, r[fen::SP]);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(1u << 3);
}

// Writes power-management register 2 while the LCDs are powered.
FEN_FUNC(SysPmWriteReg2IfLcd) {
    FEN_CYCLES(4);
    fen::Push(r, 0x10u | 1u << 14);
    r[4] = r[0];
    FEN_CALL(SysPmIsLcdPowered);
    if (r[0] == 0) FEN_POP_RETURN(0x10u);
    r[0] = 2, r[1] = r[4];
    FEN_CALL(SysPmRegWrite);
    FEN_POP_RETURN(0x10u);
}

// Backlight states of both screens from register 0.
FEN_FUNC(SysPmGetBacklight) {
    FEN_CYCLES(6);
    fen::Push(r, 0x30u | 1u << 14);
    r[fen::SP] -= 8;
    r[4] = r[0], r[5] = r[1];
    r[0] = 0, r[1] = r[fen::SP];
    FEN_CALL(SysPmRegRead);
    if (r[0] == 0) {
        FEN_CYCLES(6);
        r[1] = fen::Ld16(r, r[fen::SP]);
        if (r[4] != 0) fen::St32(r, r[4], fen::Lsr(r[1], 3) & 1);
        if (r[5] != 0) fen::St32(r, r[5], fen::Lsr(r[1], 2) & 1);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(0x30u);
}

// Sends one request word on tag 8, retrying until the FIFO takes it.
FEN_FUNC(SysPmSendWord) {
    FEN_CYCLES(4);
    fen::Push(r, 0x10u | 1u << 14);
    r[4] = r[0];
    for (;;) {
        FEN_CYCLES(4);
        r[0] = kTag, r[1] = r[4], r[2] = 0;
        FEN_CALL(SysFifoSend);
        if (r[0] == 0) break;
    }
    FEN_POP_RETURN(0x10u);
}

// The sleep sequence: pre-sleep callbacks, wake-up interrupts only, displays
// and backlights off, sleep request, halt; then displays, LCD power and
// interrupts back (or shutdown after a failed card check), post-sleep callbacks.
FEN_FUNC(SysSleepMode) {
    FEN_CYCLES(10);
    fen::Push(r, 0xFF0u | 1u << 14);
    r[fen::SP] -= 16; // +0 backlight 0, +4 backlight 1, +8 engine A control, +12 engine B control
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[11] = fen::Ld32(r, 0x0208230C); // state
    r[0] = fen::Ld32(r, r[11] + kPreSleep);
    FEN_CALL_NTH(SysPmRunCallbacks, 1);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, 0x02082310);
    r[7] = fen::Ld16(r, r[1]); // master enable
    fen::St16(r, r[1], 0);
    FEN_CYCLES(2);
    FEN_CALL_NTH(SysIrqDisable, 1);
    r[8] = r[0];
    r[0] = fen::Ld32(r, 0x02082314);
    FEN_CALL(SysIrqDisableMask);
    r[9] = r[0]; // saved IE
    FEN_CALL(SysRegRead16A);
    r[0] = r[0] == 0 ? kWakeIrqs : kWakeIrqs | kTimer0Irq;
    FEN_CALL_NTH(SysIrqSetMask, 1);
    r[0] = r[8];
    FEN_CALL_NTH(SysIrqRestore, 1);
    fen::St16(r, fen::Ld32(r, 0x02082310), 1);
    FEN_CYCLES(6);
    if ((r[4] & kTriggerCard) && fen::Ld16(r, fen::Ld32(r, 0x02082318)) == 2) r[4] &= ~kTriggerCard;
    if (r[4] & kTriggerCartridge) {
        FEN_CALL(CartPullOutCheck);
        if (r[0] == 0) r[4] &= ~kTriggerCartridge;
    }
    FEN_CYCLES(6);
    fen::St32(r, r[fen::SP] + 8, fen::Ld32(r, kDispCntA));
    fen::St32(r, r[fen::SP] + 12, fen::Ld32(r, kDispCntB));
    FEN_CALL(SysPmIsLcdPowered);
    r[10] = r[0]; // LCD state
    r[0] = r[fen::SP], r[1] = r[fen::SP] + 4;
    FEN_CALL(SysPmGetBacklight);
    r[0] = 2, r[1] = 0;
    FEN_CALL(SysPmSetBacklight);
    // Display mode 0 between two counter steps, then two more steps.
    r[2] = fen::Ld32(r, 0x0208231C);
    r[3] = fen::Ld32(r, r[2]);
    for (;;) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[2]) != r[3]) break;
    }
    FEN_CYCLES(10);
    r[3] = fen::Ld32(r, r[2]);
    fen::St32(r, kDispCntA, fen::Ld32(r, kDispCntA) & ~0x30000u);
    fen::St32(r, kDispCntB, fen::Ld32(r, kDispCntB) & ~0x10000u);
    for (;;) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[2]) != r[3]) break;
    }
    r[3] = fen::Ld32(r, r[2]);
    for (;;) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[2]) != r[3]) break;
    }
    // Sleep until the ARM7 wakes the console.
    for (;;) {
        FEN_CYCLES(8);
        r[0] = (fen::Lsl(fen::Ld32(r, r[fen::SP] + 4), 6) | fen::Lsl(fen::Ld32(r, r[fen::SP]), 5) | r[4]) & 0xFFFF;
        r[1] = (r[5] | r[6]) & 0xFFFF;
        FEN_CALL(SysPmSleepStart);
        if (r[0] == 0) break;
    }
    FEN_CALL(SysHalt);
    FEN_CYCLES(6);
    r[5] = 0; // shutdown
    if ((r[4] & kTriggerCard) && (fen::Ld32(r, fen::Ld32(r, 0x02082320)) & kCardRemoved)) r[5] = 1;
    if (r[5] == 0) {
        if (r[10] == 1) {
            r[0] = 1, r[1] = 1, r[2] = 1, r[3] = 1;
            FEN_CALL(SysPmSetLcdPower);
        } else {
            r[0] = 1;
            FEN_CALL(SysPmSetLed);
        }
        FEN_CYCLES(4);
        fen::St32(r, kDispCntA, fen::Ld32(r, r[fen::SP] + 8));
        fen::St32(r, kDispCntB, fen::Ld32(r, r[fen::SP] + 12));
    }
    r[0] = fen::Ld32(r, 0x02082324);
    FEN_CALL(SysSpinWait);
    FEN_CALL_NTH(SysIrqDisable, 2);
    r[0] = r[9];
    FEN_CALL_NTH(SysIrqSetMask, 2);
    r[0] = r[8];
    FEN_CALL_NTH(SysIrqRestore, 2);
    FEN_CYCLES(4);
    fen::St16(r, fen::Ld32(r, 0x02082310), r[7]);
    if (r[5] == 1) FEN_CALL(SysPmRequestSync);
    r[0] = fen::Ld32(r, r[11] + kPostSleep);
    FEN_CALL_NTH(SysPmRunCallbacks, 2);
    r[fen::SP] += 16;
    FEN_POP_RETURN(0xFF0u);
}

// Switches the LCDs off or on (on refused within 8 counter steps of off).
FEN_FUNC(SysPmSetLcdPower) {
    FEN_CYCLES(8);
    fen::Push(r, 0xF8u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[3] = fen::Ld32(r, kPoolPmState);
    if (r[4] == 0) {
        r[0] = 0;
        FEN_CALL_NTH(SysPmWriteReg2IfLcd, 1);
        FEN_CYCLES(8);
        r[1] = fen::Ld32(r, 0x0208241C);
        fen::St16(r, r[1], fen::Ld16(r, r[1]) & ~kLcdEnable);
        fen::St32(r, fen::Ld32(r, kPoolPmState) + kLcdOffCount, fen::Ld32(r, fen::Ld32(r, 0x02082414)));
        if (r[5] != 0) {
            r[0] = r[5];
            if (r[7] != 0) {
                FEN_CALL_NTH(SysPmSetLed, 1);
            } else {
                r[1] = 0, r[2] = 0;
                FEN_CALL_NTH(SysPmSetLedAsync, 1);
            }
        }
    } else if (r[4] == 1) {
        if (r[6] == 0 && fen::Ld32(r, fen::Ld32(r, 0x02082414)) - fen::Ld32(r, r[3] + kLcdOffCount) <= kLcdMinOff) {
            r[0] = 0;
            FEN_POP_RETURN(0xF8u);
        }
        if (r[5] != 0) {
            r[0] = r[5];
            if (r[7] != 0) {
                FEN_CALL_NTH(SysPmSetLed, 2);
            } else {
                r[1] = 0, r[2] = 0;
                FEN_CALL_NTH(SysPmSetLedAsync, 2);
            }
        }
        FEN_CYCLES(8);
        r[1] = fen::Ld32(r, 0x0208241C);
        fen::St16(r, r[1], fen::Ld16(r, r[1]) | kLcdEnable);
        r[0] = fen::Ld32(r, fen::Ld32(r, kPoolPmState) + kReg2Value);
        FEN_CALL_NTH(SysPmWriteReg2IfLcd, 2);
    }
    r[0] = 1;
    FEN_POP_RETURN(0xF8u);
}

// Veneer: LCDs on (1) or off, with the off-time check, synchronous.
FEN_FUNC(SysPmSwitchRequest) {
    FEN_CYCLES(5);
    r[0] = r[0] == 1 ? 1 : 0;
    r[1] = 0, r[2] = 0, r[3] = 1;
    FEN_JUMP(fen::Ld32(r, 0x0208243C));
}

// LCD enable bit of the power-control register.
FEN_FUNC(SysPmIsLcdPowered) {
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, fen::Ld32(r, 0x02082458)) & kLcdEnable;
    FEN_RETURN_LR();
}

// Sets the ARM7's parameter byte: 0 sent, 1 busy.
FEN_FUNC(SysPmSetParamAsync) {
    FEN_CYCLES(6);
    fen::Push(r, kAsyncFrame);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SysPmTryLock);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(0xF0u);
    }
    r[1] = fen::Ld32(r, kPoolPmState);
    fen::St32(r, r[1] + kCallback, r[5]);
    fen::St32(r, r[1] + kCallbackArg, r[6]);
    r[0] = kOneWord | kCmdSetParam | (r[4] & 0xFF);
    FEN_CALL(SysPmSendWord);
    r[0] = 0;
    FEN_POP_RETURN(0xF0u);
}

// Sets the ARM7's parameter byte and waits for the reply.
FEN_FUNC(SysPmValueSet) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[fen::SP] -= 8;
    r[1] = fen::Ld32(r, 0x020824C8), r[2] = r[fen::SP];
    FEN_CALL(SysPmSetParamAsync);
    if (r[0] == 0) {
        FEN_CALL(SysArm7RequestWait);
        r[0] = fen::Ld32(r, r[fen::SP]);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(1u << 3);
}

// Asks the ARM7 for its parameter byte, stored as a word: 0 sent, 1 busy.
FEN_FUNC(SysPmGetParamAsync) {
    FEN_CYCLES(6);
    fen::Push(r, kAsyncFrame);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SysPmTryLock);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(0xF0u);
    }
    r[1] = fen::Ld32(r, kPoolPmState);
    fen::St32(r, r[1] + kCallback, r[5]);
    fen::St32(r, r[1] + kCallbackArg, r[6]);
    fen::St32(r, r[1] + kParamResult, r[4]);
    r[0] = fen::Ld32(r, 0x02082510);
    FEN_CALL(SysPmSendWord);
    r[0] = 0;
    FEN_POP_RETURN(0xF0u);
}

// Reads the ARM7's parameter byte, waiting for the reply.
FEN_FUNC(SysPmValueGet) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[fen::SP] -= 8;
    r[1] = fen::Ld32(r, 0x02082538), r[2] = r[fen::SP];
    FEN_CALL(SysPmGetParamAsync);
    if (r[0] == 0) {
        FEN_CALL(SysArm7RequestWait);
        r[0] = fen::Ld32(r, r[fen::SP]);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(1u << 3);
}

// Calls each node's routine with its argument; the next node is read after
// the call, so a routine may unlink its own node.
FEN_FUNC(SysPmRunCallbacks) {
    FEN_CYCLES(4);
    fen::Push(r, 0x10u | 1u << 14);
    for (r[4] = r[0]; r[4] != 0; r[4] = fen::Ld32(r, r[4] + kNodeNext)) {
        FEN_CYCLES(6);
        r[1] = fen::Ld32(r, r[4] + kNodeRoutine);
        r[0] = fen::Ld32(r, r[4] + kNodeArgument);
        FEN_CALL_ADDRESS(r[1]);
    }
    FEN_POP_RETURN(0x10u);
}

// Puts a node at the front of a callback list.
FEN_FUNC(SysPmListPrepend) {
    FEN_CYCLES(4);
    if (r[0] != 0) {
        fen::St32(r, r[1] + kNodeNext, fen::Ld32(r, r[0]));
        fen::St32(r, r[0], r[1]);
    }
    FEN_RETURN_LR();
}

// Puts a node at the end of a callback list.
FEN_FUNC(SysPmListAppend) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    r[2] = fen::Ld32(r, r[0]);
    if (r[2] == 0) {
        fen::St32(r, r[1] + kNodeNext, 0);
        fen::St32(r, r[0], r[1]);
        FEN_RETURN_LR();
    }
    for (;;) {
        FEN_CYCLES(4);
        r[3] = fen::Ld32(r, r[2] + kNodeNext);
        if (r[3] == 0) break;
        r[2] = r[3];
    }
    fen::St32(r, r[1] + kNodeNext, 0);
    fen::St32(r, r[2] + kNodeNext, r[1]);
    FEN_RETURN_LR();
}

// Unlinks a node from a callback list (the node keeps its next word).
FEN_FUNC(SysPmListRemove) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    r[3] = 0; // previous
    for (r[2] = fen::Ld32(r, r[0]); r[2] != 0; r[3] = r[2], r[2] = fen::Ld32(r, r[2] + kNodeNext)) {
        FEN_CYCLES(5);
        if (r[2] != r[1]) continue;
        if (r[3] == 0)
            fen::St32(r, r[0], fen::Ld32(r, r[1] + kNodeNext));
        else
            fen::St32(r, r[3] + kNodeNext, fen::Ld32(r, r[1] + kNodeNext));
        break;
    }
    FEN_RETURN_LR();
}

// Veneer: adds a node to the pool's list with the pool's list routine.
FEN_FUNC(SysPmCallbackAddA) {
    FEN_CYCLES(4);
    r[1] = r[0], r[0] = fen::Ld32(r, 0x02082620);
    FEN_JUMP(fen::Ld32(r, 0x0208261C));
}

// Veneer: adds a node to the pool's list with the pool's list routine.
FEN_FUNC(SysPmCallbackAddB) {
    FEN_CYCLES(4);
    r[1] = r[0], r[0] = fen::Ld32(r, 0x02082638);
    FEN_JUMP(fen::Ld32(r, 0x02082634));
}

// Veneer: removes a node from the pool's list.
FEN_FUNC(SysPmCallbackRemoveA) {
    FEN_CYCLES(4);
    r[1] = r[0], r[0] = fen::Ld32(r, 0x02082650);
    FEN_JUMP(fen::Ld32(r, 0x0208264C));
}

// Veneer: removes a node from the pool's list.
FEN_FUNC(SysPmCallbackRemoveB) {
    FEN_CYCLES(4);
    r[1] = r[0], r[0] = fen::Ld32(r, 0x02082668);
    FEN_JUMP(fen::Ld32(r, 0x02082664));
}
