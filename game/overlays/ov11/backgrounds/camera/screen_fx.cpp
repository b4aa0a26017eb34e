// The screen-effect manager's record: creation, release and reset, the
// script's request and its two busy queries, and the command bookkeeping.
#include "game/declarations/ov10.h"
#include "game/overlays/ov11/backgrounds/map/map_records.h"

using namespace ov11map;

namespace {
// gScreenFx, through the effect loader's pool word (the only one known).
constexpr u32 kScreenFxPool = 0x022F3E48;
// ScreenFxMgr (856 bytes).
constexpr u32 kFxSize = 856, kFxKind = 1;
constexpr u32 kFxState = 0x000, kFxCommand = 0x004, kFxStarted = 0x006, kFxTaskOpen = 0x010, kFxLoadedA = 0x011,
              kFxLoadedB = 0x012, kFxLoadedC = 0x013, kFxLoadedD = 0x014, kFxCleared = 0x015, kFxSlotHeld = 0x016,
              kFxPending = 0x338, kFxPending1 = 0x33C, kFxPending2 = 0x340, kFxCopies = 0x344, kFxPersistent = 0x354;
constexpr u32 kFxCopiesSize = 16;
constexpr u32 kCreateFlags[] = {kFxTaskOpen, kFxLoadedA, kFxLoadedB, kFxLoadedC, kFxLoadedD, kFxSlotHeld, kFxCleared};
constexpr u32 kStateLoading = 1, kStateRunning = 2;
constexpr u32 kFxSlotId = 0x328;
// The four display objects by loaded flag, in release order (A, B, C, D), and the effect array.
constexpr u32 kFxObjects[4][2] = {{kFxLoadedA, 0x1A0}, {kFxLoadedB, 0x264}, {kFxLoadedC, 0x018}, {kFxLoadedD, 0x0DC}};
constexpr u32 kGlobalArray = 4, kArrayObjects = 64, kObjectSize = 196;

u32 Manager(u32* r) { return fen::Ld32(r, fen::Ld32(r, kScreenFxPool)); }
} // namespace

// Creates the idle screen-effect manager.
FEN_FUNC(ScreenFxCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[0] = kFxSize;
    r[1] = kFxKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(16);
    fen::St32(r, fen::Ld32(r, kScreenFxPool), r[0]);
    r[4] = r[0];
    fen::St32(r, r[4] + kFxState, 0);
    fen::St16(r, r[4] + kFxCommand, 0);
    fen::St16(r, r[4] + kFxStarted, 0);
    fen::St16(r, r[4] + kFxPending, 0);
    for (const u32 flag : kCreateFlags) fen::St8(r, r[4] + flag, 0);
    FEN_CALL(ScreenFxReset);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kFxPersistent, 0);
    FEN_POP_RETURN(kR4);
}

// Stops any effect and frees the manager.
FEN_FUNC(ScreenFxRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(ScreenFxReset);
    FEN_CYCLES(5);
    r[4] = fen::Ld32(r, kScreenFxPool);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// Stops any effect and forgets the current and pending commands.
FEN_FUNC(ScreenFxReset) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(ScreenFxStop);
    FEN_CYCLES(8);
    r[4] = Manager(r);
    fen::St32(r, r[4] + kFxState, 0);
    fen::St16(r, r[4] + kFxCommand, 0);
    fen::St16(r, r[4] + kFxPending, 0);
    r[0] = r[4] + kFxCopies;
    r[1] = kFxCopiesSize;
    FEN_CALL(MemZero8);
    FEN_POP_RETURN(kR4);
}

// 1 while a command is pending or running.
FEN_FUNC(ScreenFxBusy) {
    FEN_CYCLES(6);
    r[1] = Manager(r);
    r[0] = fen::Ld16(r, r[1] + kFxPending) != 0 || fen::Ld16(r, r[1] + kFxCommand) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// 1 while a command is pending or still loading.
FEN_FUNC(ScreenFxBusyLoading) {
    FEN_CYCLES(7);
    r[1] = Manager(r);
    const u32 state = fen::Ld32(r, r[1] + kFxState);
    r[0] = fen::Ld16(r, r[1] + kFxPending) != 0 ||
                   (fen::Ld16(r, r[1] + kFxCommand) != 0 && (state == kStateLoading || state == kStateRunning))
               ? 1
               : 0;
    FEN_RETURN_LR();
}

// Queues a command of the script; it replaces one still pending.
FEN_FUNC(ScreenFxRequest) {
    FEN_CYCLES(6);
    r[3] = Manager(r);
    fen::St16(r, r[3] + kFxPending, r[0]);
    fen::St32(r, r[3] + kFxPending1, r[1]);
    fen::St32(r, r[3] + kFxPending2, r[2]);
    FEN_RETURN_LR();
}

// Releases the display objects an effect loaded, the overlay-10 slot object
// it holds and the object array.
FEN_FUNC(ScreenFxFreeObjects) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = Manager(r);
    for (r[5] = 0; r[5] < 4; r[5]++) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[4] + kFxObjects[r[5]][0]) != 0) {
            FEN_CYCLES(4);
            fen::St8(r, r[4] + kFxObjects[r[5]][0], 0);
            r[0] = r[4] + kFxObjects[r[5]][1];
            FEN_CALL_NTH(Ov11Veneer6efc, 1);
        }
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[4] + kFxSlotHeld) != 0) {
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kFxSlotHeld, 0);
        r[0] = fen::LdS16(r, r[4] + kFxSlotId);
        FEN_CALL_OVERLAY(Ov10FxRelease);
    }
    FEN_CYCLES(4);
    r[6] = fen::Ld32(r, kScreenFxPool);
    if (fen::Ld32(r, r[6] + kGlobalArray) != 0) {
        for (r[5] = 0; r[5] < kArrayObjects; r[5]++) {
            FEN_CYCLES(5);
            r[0] = fen::Ld32(r, r[6] + kGlobalArray) + r[5] * kObjectSize;
            FEN_CALL_NTH(Ov11Veneer6efc, 2);
        }
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[6] + kGlobalArray);
        FEN_CALL(MemFree);
        fen::St32(r, r[6] + kGlobalArray, 0);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Records the current command as started, ending it at once when asked.
FEN_FUNC(ScreenFxMarkStarted) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[1] = Manager(r);
    fen::St16(r, r[1] + kFxStarted, fen::Ld16(r, r[1] + kFxCommand));
    if (r[0] != 0) FEN_CALL(ScreenFxEndCommand);
    FEN_POP_RETURN(0);
}

// Ends the current command.
FEN_FUNC(ScreenFxEndCommand) {
    FEN_CYCLES(5);
    r[0] = Manager(r);
    r[1] = 0;
    fen::St16(r, r[0] + kFxCommand, r[1]);
    fen::St32(r, r[0] + kFxState, r[1]);
    FEN_RETURN_LR();
}
