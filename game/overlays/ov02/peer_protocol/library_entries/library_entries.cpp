// The overlay's entries into its Thumb protocol library: the message
// exchange (request, step, end) and the set-up worker (start, poll, import,
// wait), each ending in a record of connection settings imported into the
// settings work record.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kStartGlobalPool = 0x023387D8, kNamePool = 0x023387DC, kAllocRoutinePool = 0x023387E0,
              kReleaseRoutinePool = 0x023387E4, kEndGlobalPool = 0x02338830, kEndRequestWordPool = 0x02338834,
              kStepGlobalPool = 0x02338894;
constexpr u32 kWorkerStartGlobalPool = 0x0233943C, kWorkerReleasePool = 0x02339440, kWorkerCallbackPool = 0x02339444,
              kWorkerAllocPool = 0x02339448, kWorkerWaitGlobalPool = 0x0233946C, kWorkerPollGlobalPool = 0x02339528;
constexpr u32 kImportBSettingsPool = 0x02347C08, kImportASettingsPool = 0x02347D18;
constexpr u32 kIdentityKind = 5, kIdentityNameBytes = 12, kRequestKind = 3;
constexpr u32 kWorkerPriority = 15, kWorkerMode = 4, kWorkerStack = 2048, kWorkerSleep = 10;
constexpr u32 kShortKey = 5, kLongKey = 13, kNameBytes = 32;
// Where the exchange result keeps its fields.
constexpr u32 kResultShortKeys = 0, kResultShortStride = 6, kResultNameB = 24, kResultLongKeys = 57,
              kResultLongStride = 14, kResultName = 113;

// SysByteCopy(source, destination, count).
fen::Flow Copy(fen::Frame& f, u32* r, u32 source, u32 destination, u32 count, u32 nth) {
    r[0] = source;
    r[1] = destination;
    r[2] = count;
    FEN_CALL_NTH(SysByteCopy, nth);
    return fen::Flow::Next;
}
// The settings work record's closing fields and the hand-over to the settings builder.
fen::Flow FinishImport(fen::Frame& f, u32* r) {
    r[0] = r[4] + kWorkReserved;
    r[1] = 0;
    r[2] = 4;
    FEN_CALL_NTH(SysByteFill, 2);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kWorkFlagA, 1);
    fen::St8(r, r[4] + kWorkFlagB, 1);
    FEN_CALL(Ov2StepSettingsBuild);
    return fen::Flow::Next;
}
} // namespace

// Builds the 0x26C-byte request (kind 3, the identity block, the parameters and
// the console's hardware address) and starts the library; a refusal stops the system.
FEN_FUNC(Ov2TlibRequestStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kTlibIdentityBytes + 4;
    r[0] = kTlibRequestBytes;
    r[1] = 4;
    FEN_CALL(Ov2AllocZero);
    FEN_CYCLES(6);
    r[4] = r[0];
    r[5] = fen::Ld32(r, kStartGlobalPool);
    fen::St32(r, r[5] + kTlibRequest, r[4]);
    fen::St8(r, r[5] + kTlibDone, 0);
    r[0] = 0;
    r[1] = r[fen::SP];
    r[2] = kTlibIdentityBytes;
    FEN_CALL(SysCpuFill16);
    FEN_CYCLES(5);
    fen::St8(r, r[fen::SP], kIdentityKind);
    fen::St16(r, r[fen::SP] + 2, kIdentityNameBytes);
    FEN_DO(Copy(f, r, fen::Ld32(r, kNamePool), r[fen::SP] + 4, kIdentityNameBytes, 1));
    FEN_CYCLES(4);
    fen::St16(r, r[4] + kTlibKind, kRequestKind);
    for (r[0] = 0; r[0] < kTlibIdentityBytes; r[0] += 4) {
        FEN_CYCLES(6);
        fen::St16(r, r[4] + kTlibIdentity + r[0], fen::Ld16(r, r[fen::SP] + r[0]));
        fen::St16(r, r[4] + kTlibIdentity + r[0] + 2, fen::Ld16(r, r[fen::SP] + r[0] + 2));
    }
    FEN_CYCLES(8);
    const u16 params[] = {1, 0xFFFF, 1, 0xFFFF, 0xFFFF};
    for (u32 i = 0; i < 5; i++) fen::St16(r, r[4] + kTlibParams + 2 * i, params[i]);
    r[0] = r[4] + kTlibHardwareAddress;
    FEN_CALL(SysFixedBytes6Copy);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kAllocRoutinePool);
    r[1] = fen::Ld32(r, kReleaseRoutinePool);
    FEN_CALL(TlibSessionStartA);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_CALL(SysHaltForever);
    r[fen::SP] += kTlibIdentityBytes + 4;
    FEN_POP_RETURN(kR4 | kR5);
}

// One step of the exchange: 1 once it finished, 0 while it runs (library
// states 1, 3, 4 and 5), 2 when it stopped in any other state.
FEN_FUNC(Ov2TlibStep) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kStepGlobalPool);
    r[0] = fen::Ld32(r, r[4] + kTlibRequest);
    FEN_CALL(TlibMessageStep);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        fen::St8(r, r[4] + kTlibDone, 1);
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(6);
    r[1] = fen::Ld8(r, fen::Ld32(r, r[4] + kTlibRequest) + kTlibState);
    r[0] = r[1] == 1 || ((r[1] - 3) & 0xFF) <= 2 ? 0 : 2;
    FEN_POP_RETURN(kR4);
}

// Ends the exchange; imports its result when asked and the exchange
// finished cleanly; frees the request.
FEN_FUNC(Ov2TlibRequestEnd) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(TlibSessionClose);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kEndGlobalPool);
    r[0] = fen::Ld32(r, r[1] + kTlibRequest);
    if (r[4] != 0 && fen::Ld8(r, r[0] + kTlibState) == 0 && fen::Ld8(r, r[1] + kTlibDone) == 1) {
        r[0] += kTlibResult;
        FEN_CALL(Ov2SettingsImportA);
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kEndRequestWordPool);
    FEN_CALL(Ov2FreeAndClear);
    FEN_POP_RETURN(kR4);
}

// The exchange result into the settings work record: four 5-byte keys, two
// names and four 13-byte keys, key kind 2, status 1.
FEN_FUNC(Ov2SettingsImportA) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = fen::Ld32(r, fen::Ld32(r, kImportASettingsPool)) + kSettingsWork;
    r[0] = r[4];
    r[1] = 0;
    r[2] = kWorkCleared;
    FEN_CALL_NTH(SysByteFill, 1);
    for (r[6] = 0; r[6] < 4; r[6]++) {
        FEN_CYCLES(4);
        FEN_DO(Copy(f, r, r[5] + kResultShortKeys + r[6] * kResultShortStride,
                    r[4] + kWorkShortKeys + r[6] * kWorkShortKeyStride, kShortKey, 1));
    }
    FEN_DO(Copy(f, r, r[5] + kResultNameB, r[4] + kWorkNameB, kNameBytes, 2));
    for (r[6] = 0; r[6] < 4; r[6]++) {
        FEN_CYCLES(4);
        FEN_DO(Copy(f, r, r[5] + kResultLongKeys + r[6] * kResultLongStride, r[4] + kWorkKeys + r[6] * kWorkKeyStride,
                    kLongKey, 3));
    }
    FEN_DO(Copy(f, r, r[5] + kResultName, r[4] + kWorkName, kNameBytes, 4));
    FEN_CYCLES(8);
    r[0] = (fen::Ld8(r, r[4] + kWorkKeyKind) & ~3u) | 2;
    fen::St8(r, r[4] + kWorkKeyKind, r[0]);
    fen::St8(r, r[4] + kWorkKeyKind, fen::Ld8(r, r[4] + kWorkKeyKind) & 3);
    fen::St8(r, r[4] + kWorkStatus, 1);
    FEN_DO(FinishImport(f, r));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The worker result into the settings work record: the name and up to four
// keys of the result's key length, status 2.
FEN_FUNC(Ov2SettingsImportB) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[0];
    r[4] = fen::Ld32(r, fen::Ld32(r, kImportBSettingsPool)) + kSettingsWork;
    r[0] = r[4];
    r[1] = 0;
    r[2] = kWorkCleared;
    FEN_CALL_NTH(SysByteFill, 1);
    FEN_DO(Copy(f, r, r[5] + kSetupName, r[4] + kWorkName, kNameBytes, 1));
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[5] + kSetupKeyCode);
    r[1] = r[0] >= 1 && r[0] <= 3 ? r[0] : 0;
    fen::St8(r, r[4] + kWorkKeyKind, (fen::Ld8(r, r[4] + kWorkKeyKind) & ~3u) | r[1]);
    fen::St8(r, r[4] + kWorkKeyKind, fen::Ld8(r, r[4] + kWorkKeyKind) & 3);
    r[7] = r[0] == 1 ? kShortKey : r[0] == 2 ? kLongKey : r[0] == 3 ? 16 : 0;
    for (r[6] = 0; r[6] < 4; r[6]++) {
        FEN_CYCLES(4);
        FEN_DO(
            Copy(f, r, r[5] + kSetupKeys + r[6] * kSetupKeyBytes, r[4] + kWorkKeys + r[6] * kWorkKeyStride, r[7], 2));
    }
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kWorkStatus, 2);
    FEN_DO(FinishImport(f, r));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The worker block from the heap's high end and the worker thread (priority
// 15, a 2048-byte stack); a start the library refuses stops the system.
FEN_FUNC(Ov2SetupWorkerStart) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = 12;
    r[1] = static_cast<u32>(-4);
    FEN_CALL(Ov2AllocZero);
    FEN_CYCLES(10);
    fen::St32(r, fen::Ld32(r, kWorkerStartGlobalPool), r[0]);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, fen::Ld32(r, kWorkerReleasePool));
    fen::OutArg(r, 1, kWorkerStack);
    r[0] = kWorkerPriority;
    r[1] = kWorkerMode;
    r[2] = fen::Ld32(r, kWorkerCallbackPool);
    r[3] = fen::Ld32(r, kWorkerAllocPool);
    FEN_CALL(TlibWorkerStart);
    r[fen::SP] += 8;
    FEN_CYCLES(2);
    if (r[0] != 1) FEN_CALL(SysHaltForever);
    r[0] = kWorkerSleep;
    FEN_CALL(SysThreadSleep);
    FEN_POP_RETURN(kR3);
}

// Waits for the worker thread to end and frees its block.
FEN_FUNC(Ov2SetupWorkerWait) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(TlibWorkerStop);
    FEN_CYCLES(2);
    if (r[0] != 1) FEN_CALL(SysHaltForever);
    r[0] = fen::Ld32(r, kWorkerWaitGlobalPool);
    FEN_CALL(Ov2FreeAndClear);
    FEN_POP_RETURN(kR3);
}

// The worker's progress: 0 running, 1 and 2 its intermediate stages, 3 a
// usable result, 4 its failure, 5 a result that cannot be used.
FEN_FUNC(Ov2SetupWorkerPoll) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kSetupResultBytes;
    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kWorkerPollGlobalPool)));
    switch (r[0]) {
    case 0:
    case 1:
    case 3:
    case 5: r[0] = 0; break;
    case 2: r[0] = 1; break;
    case 4: r[0] = 2; break;
    case 7: r[0] = 4; break;
    case 6:
        FEN_CYCLES(3);
        r[0] = r[fen::SP];
        FEN_CALL(TlibWorkerResultCopy);
        if (r[0] != 1) FEN_CALL(SysHaltForever);
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[fen::SP] + kSetupKeyCode) <= 3 && fen::Ld32(r, r[fen::SP] + kSetupStatus) == 1 ? 3 : 5;
        break;
    default: FEN_BAD_JUMP(r[0]);
    }
    r[fen::SP] += kSetupResultBytes;
    FEN_POP_RETURN(kR4);
}

// Copies the worker's result and imports it.
FEN_FUNC(Ov2SetupWorkerImport) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[fen::SP] -= kSetupResultBytes + 4;
    r[0] = r[fen::SP];
    FEN_CALL(TlibWorkerResultCopy);
    FEN_CYCLES(2);
    if (r[0] != 1) FEN_CALL(SysHaltForever);
    r[0] = r[fen::SP];
    FEN_CALL(Ov2SettingsImportB);
    r[fen::SP] += kSetupResultBytes + 4;
    FEN_POP_RETURN(0);
}
