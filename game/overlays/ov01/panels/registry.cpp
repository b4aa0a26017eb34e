// The panel registry (the panel that is showing and at most one asked for
// next) and the host wait step that waits for overlay 0's game-side host
// before it raises two display flags. The frame driver that moves a pending
// record into place is interpreted code; it reads the same record.
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
// The words the registry compares, in its order; +12 and +16 are left out.
constexpr u32 kComparedWords[] = {0, 4, 8, 24, 20, 28, 32};

// Ov1HostWait: one state word; its pointer variable through each routine's literal word.
constexpr u32 kHostWaitCreatePool = 0x0232EDE8, kHostWaitFreePool = 0x0232EE30, kHostWaitUpdatePool = 0x0232EF24,
              kHostWaitShowPool = 0x0232EFA4;
constexpr u32 kHostWaitBytes = 4;
constexpr u32 kHostReadyTwice = 0x100, kHostWaitOther = 0xFFFFFF00;

// Copies the default record's 36 bytes to `dst`.
void CopyHandlers(u32* r, u32 dst, u32 src) {
    for (u32 i = 0; i < kPanelHandlersBytes; i += 4) fen::St32(r, dst + i, fen::Ld32(r, src + i));
}
} // namespace

// Resets the registry: a current panel gets its forced release first.
FEN_FUNC(Ov1PanelRegistryReset) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kRegistryResetPool));
    r[5] = fen::Ld32(r, kDefaultHandlersResetPool);
    if (fen::Ld32(r, r[4] + kPrState) == 2) {
        FEN_CYCLES(4);
        r[0] = r[4] + kPrCurrent;
        r[1] = r[5];
        FEN_CALL(Ov1PanelHandlersEqual);
        FEN_CYCLES(3);
        if (r[0] == 0) {
            r[1] = fen::Ld32(r, r[4] + kPrCurrent + kPhRelease);
            if (r[1] != 0) {
                FEN_CYCLES(3);
                r[0] = 1;
                FEN_CALL_ADDRESS(r[1]);
            }
        }
    }
    FEN_CYCLES(30);
    fen::St8(r, r[4] + kPrPending, 0);
    CopyHandlers(r, r[4] + kPrPendingRec, r[5]);
    CopyHandlers(r, r[4] + kPrCurrent, r[5]);
    fen::St8(r, r[4] + kPrBusy, 0);
    fen::St32(r, r[4] + kPrState, 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// Whether two handler records name the same panel; 0 stands for the default record.
FEN_FUNC(Ov1PanelHandlersEqual) {
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, kDefaultHandlersEqualPool);
    if (r[0] == 0) r[0] = r[2];
    if (r[1] == 0) r[1] = r[2];
    for (u32 offset : kComparedWords) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[0] + offset) != fen::Ld32(r, r[1] + offset)) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
    }
    r[0] = 1;
    FEN_RETURN_LR();
}

// The busy poll: a pending record, the driver's flag or state 1; in state 2
// the current panel's status routine answers.
FEN_FUNC(Ov1PanelRegistryBusy) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[1] = fen::Ld32(r, fen::Ld32(r, kRegistryBusyPool));
    r[2] = fen::Ld32(r, r[1] + kPrState);
    if (fen::Ld8(r, r[1] + kPrPending) != 0 || fen::Ld8(r, r[1] + kPrBusy) != 0 || r[2] == 1) {
        r[0] = 1;
        FEN_POP_RETURN(0);
    }
    if (r[2] == 2) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[1] + kPrCurrent + kPhStatus);
        FEN_CALL_ADDRESS(r[0]);
        FEN_POP_RETURN(0);
    }
    r[0] = 0;
    FEN_POP_RETURN(0);
}

// Asks for a panel: taken as the pending record unless it is current or another waits.
FEN_FUNC(Ov1PanelRegister) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, fen::Ld32(r, kRegistryRegisterPool));
    r[1] = r[5] + kPrCurrent;
    FEN_CALL(Ov1PanelHandlersEqual);
    FEN_CYCLES(3);
    if (r[0] != 0 || fen::Ld8(r, r[5] + kPrPending) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(24);
    fen::St8(r, r[5] + kPrPending, 1);
    fen::St8(r, r[5] + kPrBusy, 0);
    CopyHandlers(r, r[5] + kPrPendingRec, r[4]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(Ov1PanelVeneerW) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, 0x0232EDBC);
    FEN_JUMP(fen::Ld32(r, 0x0232EDB8));
}

FEN_FUNC(Ov1HostWaitCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[0] = kHostWaitBytes;
    r[1] = kPanelHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kHostWaitCreatePool);
    fen::St32(r, r[1], r[0]);
    fen::St32(r, r[0], 0);
    r[0] = 1;
    FEN_POP_RETURN(0);
}

// Released at once when forced, else only once the wait has ended.
FEN_FUNC(Ov1HostWaitFree) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kHostWaitFreePool);
    if (r[0] == 0 && fen::Ld32(r, fen::Ld32(r, r[4])) != 6) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[4], 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// One frame of the wait; 1 on the frame it ends.
FEN_FUNC(Ov1HostWaitUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kHostWaitUpdatePool));
    const u32 state = fen::Ld32(r, r[4]);
    if (state == 0) {
        FEN_CYCLES(2);
        FEN_CALL_OVERLAY_NTH(HostForwardB, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_CALL_AT_NTH(0x022BE6C0, 1);
            FEN_CYCLES(3);
            if (r[0] == kHostReadyTwice) {
                fen::St32(r, r[4], 4);
            } else {
                FEN_CALL_AT_NTH(0x022BE6C0, 2);
                FEN_CYCLES(3);
                if (r[0] == kHostWaitOther) {
                    fen::St32(r, r[4], 2);
                } else {
                    r[0] = kHostPanelCode;
                    FEN_CALL_OVERLAY(HostForwardA);
                    FEN_CYCLES(2);
                    fen::St32(r, r[4], 1);
                }
            }
        }
    } else if (state == 1) {
        FEN_CYCLES(2);
        FEN_CALL_OVERLAY_NTH(HostForwardB, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) fen::St32(r, r[4], 2);
    } else if (state == 3 || state == 5) {
        FEN_CYCLES(3);
        fen::St32(r, r[4], 6);
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Raises the two display flags once the host is ready (states 2 and 4).
FEN_FUNC(Ov1HostWaitShow) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kHostWaitShowPool));
    const u32 state = fen::Ld32(r, r[4]);
    if (state != 2 && state != 4) FEN_POP_RETURN(kR4);
    FEN_CYCLES(3);
    r[0] = 1;
    r[1] = 2;
    FEN_CALL_NTH(DispSettingSetMaskBit, 1);
    FEN_CYCLES(3);
    r[0] = 1;
    r[1] = 3;
    FEN_CALL_NTH(DispSettingSetMaskBit, 2);
    FEN_CYCLES(3);
    fen::St32(r, r[4], fen::Ld32(r, r[4]) + 1);
    FEN_POP_RETURN(kR4);
}
