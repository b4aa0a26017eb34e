// The settings exchange's polled machine: driver start, repeated scans for a
// fixed time, command 11, the choice of the best received record and the
// close, with the driver's completions moving the state on. The state is
// written before each command goes out, so a prompt completion keeps its own.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/system_glue/exchange/exchange_layout.h"

using namespace ov00;

namespace {
constexpr u32 kInProgress = 1, kReceived = 2, kFailed = 3;
constexpr u32 kNoneChosen = 0xFFFFFFFF;
constexpr u32 kPrintableFirst = 32, kPrintableLast = 126;

u32 Globals(u32* r) { return fen::Ld32(r, kSysgExchangeGlobalsPool); }
void SetState(u32* r, u32 g, u32 state) { fen::St32(r, g + kSegState, state); }

// Copies `n` bytes from `from` to `to`.
void CopyBytes(u32* r, u32 to, u32 from, u32 n) {
    for (u32 i = 0; i < n; i++) fen::St8(r, to + i, fen::Ld8(r, from + i));
}

// State 4: scanning ends once the time since the first scan has reached the
// limit, else the next scan goes out. r4 = globals, r5 = context.
fen::Flow ScanTimeCheck(fen::Frame& f, u32* r) {
    FEN_CALL_NTH(SysTickGet, 2);
    FEN_CYCLES(12);
    const u32 lo = r[0] - fen::Ld32(r, r[5] + kSecStartTick);
    const u32 hi = r[1] - fen::Ld32(r, r[5] + kSecStartTick + 4) - (r[0] < fen::Ld32(r, r[5] + kSecStartTick));
    r[0] = lo << 6;
    r[1] = hi << 6 | lo >> 26;
    r[2] = fen::Ld32(r, kSysgScanTimeDivisorPool);
    r[3] = 0;
    FEN_CALL(HookDivU64);
    FEN_CYCLES(5);
    SetState(r, r[4], r[1] != 0 || r[0] >= fen::Ld32(r, kSysgScanTimeLimitPool) ? kSesScanOver : kSesReadyToScan);
    return fen::Flow::Next;
}

// State 7: the stored records as candidates, the best usable one chosen (the
// later of equal levels), then the close. r4 = globals, r5 = context.
fen::Flow ChooseAndClose(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    r[0] = r[5] + kSecCandidates;
    FEN_CALL(SysgExchangeEntriesCopy);
    r[6] = kNoneChosen;
    r[7] = 0; // best level so far
    for (r[8] = 0; r[8] < kSysgExchangeSlots; r[8]++) {
        FEN_CYCLES(10);
        r[9] = r[5] + kSecCandidates + r[8] * kSysgCandidateBytes;
        r[10] = r[9] + kScPayload;
        if (fen::Ld32(r, r[9] + kScValid) == 0 || (fen::Ld8(r, r[10] + kSpFlags) & kSpFlagUsable) == 0 ||
            fen::Ld8(r, r[10] + kSpType) > kSpMaxType)
            continue;
        r[0] = r[10] + kSpText;
        FEN_CALL(SysgPrintable10);
        FEN_CYCLES(4);
        if (r[0] != 1) continue;
        if (fen::Ld16(r, r[9] + kScLevel) >= r[7]) {
            r[6] = r[8];
            r[7] = fen::Ld16(r, r[9] + kScLevel);
        }
    }
    FEN_CYCLES(6);
    fen::St32(r, r[5] + kSecChosen, r[6]);
    SetState(r, r[4], kSesClosing);
    r[0] = fen::Ld32(r, kSysgStepClosedPool);
    FEN_CALL_NTH(SysgExchangeClose, 1);
    if (r[0] != 0) SetState(r, r[4], kSesFailed);
    return fen::Flow::Next;
}

// State 9: the chosen record's four fields into the owner's settings record.
void DeliverChosen(u32* r) {
    r[0] = fen::Ld32(r, r[5] + kSecOwner);
    r[1] = r[5] + kSecCandidates + fen::Ld32(r, r[5] + kSecChosen) * kSysgCandidateBytes + kScPayload;
    CopyBytes(r, r[0] + kSoFirst, r[1] + kSpFirst, kSpFieldBytes);
    CopyBytes(r, r[0] + kSoSecond, r[1] + kSpSecond, kSpFieldBytes);
    fen::St32(r, r[0] + kSoType, fen::Ld8(r, r[1] + kSpType));
    CopyBytes(r, r[0] + kSoText, r[1] + kSpText, kSpTextBytes);
}

// A completion that moves the machine to `state`, whatever its record says.
fen::Flow StepTo(fen::Frame& f, u32* r, u32 state) {
    FEN_CYCLES(4);
    SetState(r, Globals(r), state);
    FEN_RETURN_LR();
}

} // namespace

// Sets the exchange up for an owner: the block and the context from the
// glue's pool, the context cleared with the owner and the driver start's
// parameter; the block is cleared when the driver starts.
FEN_FUNC(SysgTaskInitFill) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = Globals(r);
    FEN_CALL(SysgExchangeBlockSize);
    r[1] = r[0];
    r[0] = kSysgExchangePool;
    FEN_CALL_NTH(SysgForward6, 1);
    fen::St32(r, r[6] + kSegBlock, r[0]);
    r[0] = kSysgExchangePool;
    r[1] = fen::Ld32(r, kSysgExchangeContextSizePool);
    FEN_CALL_NTH(SysgForward6, 2);
    FEN_CYCLES(4);
    fen::St32(r, r[6] + kSegContext, r[0]);
    if (r[0] != 0) {
        r[1] = 0;
        r[2] = fen::Ld32(r, kSysgExchangeContextSizePool);
        FEN_CALL(SysByteFill);
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[6] + kSegContext);
        fen::St32(r, r[0] + kSecOwner, r[4]);
        fen::St32(r, r[0] + kSecParameter, r[5]);
    }
    SetState(r, r[6], kSesSetUp);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// One step of the exchange: 1 in progress, 2 settings received, 3 failed
// (or not set up).
FEN_FUNC(SysgSettingsExchange) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = Globals(r);
    r[5] = fen::Ld32(r, r[4] + kSegContext);
    if (fen::Ld32(r, r[4] + kSegBlock) == 0 || r[5] == 0) {
        r[0] = kFailed;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[11] = kInProgress;
    FEN_CYCLES(4);
    switch (fen::Ld32(r, r[4] + kSegState)) {
    case kSesSetUp:
        FEN_CYCLES(6);
        SetState(r, r[4], kSesStarting);
        r[0] = fen::Ld32(r, r[4] + kSegBlock);
        r[1] = fen::Ld32(r, kSysgStepOpenPool);
        r[2] = 0;
        r[3] = fen::Ld32(r, r[5] + kSecParameter);
        FEN_CALL(SysgExchangeOpen);
        if (r[0] != 0) SetState(r, r[4], kSesFailed);
        break;
    case kSesReadyToScan:
        FEN_CYCLES(4);
        SetState(r, r[4], kSesScanning);
        r[0] = fen::Ld32(r, kSysgStepScanPool);
        FEN_CALL(SysgExchangeScan);
        FEN_CYCLES(4);
        if (r[0] != 0) {
            SetState(r, r[4], kSesFailing);
        } else if (fen::Ld32(r, r[5] + kSecStartTick) == 0 && fen::Ld32(r, r[5] + kSecStartTick + 4) == 0) {
            // The time-out runs from the first scan that went out.
            FEN_CALL_NTH(SysTickGet, 1);
            fen::St32(r, r[5] + kSecStartTick, r[0]);
            fen::St32(r, r[5] + kSecStartTick + 4, r[1]);
        }
        break;
    case kSesScanDone: FEN_DO(ScanTimeCheck(f, r)); break;
    case kSesScanOver:
        FEN_CYCLES(4);
        SetState(r, r[4], kSesCmd11);
        r[0] = fen::Ld32(r, kSysgStepCmd11Pool);
        FEN_CALL(SysgExchangeSendCmd11);
        if (r[0] != 0) SetState(r, r[4], kSesFailing);
        break;
    case kSesResults: FEN_DO(ChooseAndClose(f, r)); break;
    case kSesClosed:
        FEN_CYCLES(4);
        if (static_cast<s32>(fen::Ld32(r, r[5] + kSecChosen)) < 0) {
            SetState(r, r[4], kSesFailed);
        } else {
            FEN_CYCLES(40);
            DeliverChosen(r);
            r[11] = kReceived;
        }
        break;
    case kSesFailing:
        FEN_CYCLES(4);
        SetState(r, r[4], kSesClosing);
        r[0] = fen::Ld32(r, kSysgStepFailedPool);
        FEN_CALL_NTH(SysgExchangeClose, 2);
        if (r[0] != 0) SetState(r, r[4], kSesFailed);
        break;
    case kSesFailed: r[11] = kFailed; break;
    default: // waiting for a completion (1, 3, 6, 8), or never set
        break;
    }
    r[0] = r[11];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// The owner cuts the scanning short: a completed scan ends the scanning.
FEN_FUNC(SysgExchangeEndScan) {
    FEN_CYCLES(4);
    r[0] = Globals(r);
    if (fen::Ld32(r, r[0] + kSegState) == kSesScanDone) SetState(r, r[0], kSesScanOver);
    FEN_RETURN_LR();
}

// Releases the block, then the context.
FEN_FUNC(SysgForwardPair) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = Globals(r);
    r[1] = fen::Ld32(r, r[4] + kSegBlock);
    if (r[1] != 0) {
        FEN_CYCLES(4);
        r[0] = kSysgExchangePool;
        FEN_CALL_NTH(SysgCallHook, 1);
        fen::St32(r, r[4] + kSegBlock, 0);
    }
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, r[4] + kSegContext);
    if (r[1] != 0) {
        FEN_CYCLES(4);
        r[0] = kSysgExchangePool;
        FEN_CALL_NTH(SysgCallHook, 2);
        fen::St32(r, r[4] + kSegContext, 0);
    }
    FEN_POP_RETURN(kR4);
}

// 1 when each of the first 10 bytes of the text is printable.
FEN_FUNC(SysgPrintable10) {
    FEN_CYCLES(3);
    for (r[1] = 0; r[1] < kSpTextBytes; r[1]++) {
        FEN_CYCLES(6);
        r[2] = fen::Ld8(r, r[0] + r[1]);
        if (r[2] < kPrintableFirst || r[2] > kPrintableLast) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
    }
    r[0] = 1;
    FEN_RETURN_LR();
}

// The driver's completions of the open, the scan, command 11 and the two closes.
FEN_FUNC(SysgExchangeStepTo2) { return StepTo(f, r, kSesReadyToScan); }
FEN_FUNC(SysgExchangeStepTo4) { return StepTo(f, r, kSesScanDone); }
FEN_FUNC(SysgExchangeStepTo7) { return StepTo(f, r, kSesResults); }
FEN_FUNC(SysgExchangeStepTo9) { return StepTo(f, r, kSesClosed); }
FEN_FUNC(SysgExchangeStepTo11) { return StepTo(f, r, kSesFailed); }
