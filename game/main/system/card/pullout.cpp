// Game-card pull-out: the ARM7 reports a removed card with message 17 on FIFO
// tag 14; the game may stop at once or carry on and stop later on its own.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

constexpr u32 kTag = 14, kPulledOutMessage = 17, kStopNotice = 1;
// CardPullOutState, through each routine's own pool word.
constexpr u32 kStateSetup = 0x02084580, kStateCallback = 0x020845D4, kStateCallbackSet = 0x020845E4,
              kStateIsPulledOut = 0x020845F4;
constexpr u32 kPulledOut = 0, kUserCallback = 4;
constexpr u32 kFifoCallbackPool = 0x0208457C, kPowerFlagsPool = 0x0208467C, kSpinCountPool = 0x02084680;
constexpr u32 kPmBusy = 4, kBiosWaitByLoop = 0x03;
} // namespace

// Registers the tag-14 callback and clears the game's callback.
FEN_FUNC(CardPullOutSetup) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 3 | 1u << 14);
    FEN_CALL(SysFifoInitForward);
    FEN_CYCLES(5);
    r[0] = kTag;
    r[1] = fen::Ld32(r, kFifoCallbackPool);
    FEN_CALL(SysFifoSetCallback);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kStateSetup);
    fen::St32(r, r[0] + kUserCallback, 0);
    FEN_POP_RETURN(1u << 3);
}

// Tag 14 receive: records the first pull-out report and asks the game whether to stop now.
FEN_FUNC(CardPullOutFifoCallback) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    if ((r[1] & 0x3F) != kPulledOutMessage) {
        FEN_CALL(SysHaltForever);
    }
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kStateCallback);
    if (fen::Ld32(r, r[1] + kPulledOut) == 0) {
        FEN_CYCLES(6);
        fen::St32(r, r[1] + kPulledOut, 1);
        r[4] = 1;
        r[12] = fen::Ld32(r, r[1] + kUserCallback);
        if (r[12] != 0) {
            r[0] = 1;
            FEN_CALL_ADDRESS(r[12]);
            r[4] = r[0];
        }
        if (r[4] != 0) {
            FEN_CALL(CardRemovedTerminate);
        }
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(1u << 4);
}

// Installs the game's pull-out callback.
FEN_FUNC(CardPullOutCallbackSet) {
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, kStateCallbackSet);
    fen::St32(r, r[1] + kUserCallback, r[0]);
    FEN_RETURN_LR();
}

// Whether the card has been reported pulled out.
FEN_FUNC(CardIsPulledOut) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kStateIsPulledOut);
    r[0] = fen::Ld32(r, r[0] + kPulledOut);
    FEN_RETURN_LR();
}

// Stops every DMA channel, asks the ARM7 to power down or tells it of the stop, and halts.
FEN_FUNC(CardRemovedTerminate) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[0] = 0;
    FEN_CALL_NTH(SysDmaStopChannel, 1);
    r[0] = 1;
    FEN_CALL_NTH(SysDmaStopChannel, 2);
    r[0] = 2;
    FEN_CALL_NTH(SysDmaStopChannel, 3);
    r[0] = 3;
    FEN_CALL_NTH(SysDmaStopChannel, 4);
    FEN_CYCLES(6);
    r[4] = 1;
    r[0] = fen::Ld32(r, kPowerFlagsPool);
    if (fen::Ld16(r, r[0]) & 0x8000) {
        FEN_CALL_NTH(SysPmRequestSync, 1);
        while (r[0] == kPmBusy) {
            FEN_CYCLES(5);
            r[0] = fen::Ld32(r, kSpinCountPool);
            FEN_CALL(SysSpinWait);
            FEN_CALL_NTH(SysPmRequestSync, 2);
        }
        if (r[0] == 0) r[4] = 0;
    }
    FEN_CYCLES(3);
    if (r[4] != 0) {
        r[0] = kStopNotice;
        r[1] = 1;
        FEN_CALL(CardPullOutNotify);
    }
    FEN_CALL(SysHaltForever);
    FEN_POP_RETURN(1u << 4);
}

// Sends a word on tag 14, waiting and retrying while the FIFO refuses it.
FEN_FUNC(CardPullOutNotify) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[5] = r[0];
    r[4] = r[1];
    for (;;) {
        FEN_CYCLES(6);
        r[0] = kTag;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(SysFifoSend);
        if (r[0] == 0) break;
        r[0] = r[4];
        FEN_SYNCED(RecompSwi(kBiosWaitByLoop));
    }
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
}
