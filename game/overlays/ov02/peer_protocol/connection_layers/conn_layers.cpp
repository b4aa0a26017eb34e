// The two thin layers between the peer library and overlay 0's connection
// manager: A for the session side, B for the worker's link tasks. Each carves
// its work buffer into the manager's areas and sends a request only in the
// state that allows it, with interrupts off, turning the manager's answer 3
// (accepted) into its next state. The layers differ only in their block's
// offsets and words, so each routine is one body over the layer's table.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kAccepted = 3, kDescriptionBytes = 192, kNameBytes = 32, kAddressBytes = 6;

// Where one layer keeps its fields and which words of the image it reads.
struct Layer {
    u32 managerArea, scanParameter, openDescriptor, joinArgument, addressFilter, nameFilter, state, descriptionArea,
        workBuffer;
    u32 notifyField;   // in the block (A), or 0 when a separate word holds it (B)
    u32 settingsBytes; // the join settings at the work buffer's start
    u32 nameLimit;     // longest name copied into the name filter
    bool scanPassesAddressBuffer;
    u32 openPool, closePool, leavePool, scanPool, joinPool, scanEndPool;
    u32 managerSizePool, driverOpenValuePool, notifyWordPool;
    u32 addressBufferPool, addressFilledPool, nameBufferPool, nameFilledPool;
};
constexpr Layer kLayerA{0x00,       0x04,       0x08,       0x0C,       0x10,       0x14,       0x18,
                        0x20,       0x24,       0x1C,       80,         32,         false,      0x02330BE8,
                        0x02330AB4, 0x02330A5C, 0x023309D8, 0x02330B38, 0x02330A24, 0x02330BEC, 0x02330BF0,
                        0,          0x023309DC, 0x023309E0, 0x023309E4, 0x023309E8};
constexpr Layer kLayerB{0x3C,       0x60,       0x08,       0x58,       0x44,      0x48,       0x2C,
                        0x4C,       0x28,       0,          96,         31,        true,       0x02331254,
                        0x02331120, 0x023310C8, 0x02331080, 0x023311A4, 0,         0x02331258, 0x02331260,
                        0x0233125C, 0x02331084, 0x02331088, 0x0233108C, 0x02331090};

// The layer's state word; r4 holds its block.
u32 State(u32* r, const Layer& l) { return fen::Ld32(r, r[4] + l.state); }
void SetState(u32* r, const Layer& l, u32 v) { fen::St32(r, r[4] + l.state, v); }

// Interrupts off for the request; the previous I bit in r7.
fen::Flow IrqOff(fen::Frame& f, u32* r) {
    FEN_CALL(SysIrqDisable);
    r[7] = r[0];
    return fen::Flow::Next;
}
// Interrupts back as they were, then r0 = the request's answer (in r6).
fen::Flow IrqBack(fen::Frame& f, u32* r, u32 nth) {
    r[0] = r[7];
    FEN_CALL_NTH(SysIrqRestore, nth);
    r[0] = r[6];
    return fen::Flow::Next;
}

// The layer's state step (interpreted case code behind its table); r0 its answer.
fen::Flow StateStep(fen::Frame& f, u32* r, const Layer& l) {
    if (&l == &kLayerA)
        FEN_CALL(TlibConnAStateStep);
    else
        FEN_CALL(TlibConnBStateStep);
    return fen::Flow::Next;
}

fen::Flow Open(fen::Frame& f, u32* r, const Layer& l, u32 nth) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[1];
    r[6] = r[2];
    r[3] = r[0];
    fen::Push(r, kR3);
    FEN_DO(IrqOff(f, r));
    fen::Pop(r, kR3);
    FEN_CYCLES(30);
    r[4] = fen::Ld32(r, l.openPool);
    fen::St32(r, r[4] + l.workBuffer, r[5]);
    r[0] = (r[5] + l.settingsBytes + 3) & ~3u;                // open descriptor
    r[1] = (r[0] + 0x2F) & ~0x1Fu;                            // manager area
    r[2] = (r[1] + fen::Ld32(r, l.managerSizePool)) & ~0x1Fu; // description area
    fen::St32(r, r[4] + l.openDescriptor, r[0]);
    fen::St32(r, r[4] + l.managerArea, r[1]);
    fen::St32(r, r[4] + l.descriptionArea, r[2]);
    fen::St32(r, r[0] + 4, (r[2] + 0xDF) & ~0x1Fu);
    fen::St32(r, r[0] + 8, r[5] + r[6] - fen::Ld32(r, r[0] + 4));
    fen::St32(r, r[0] + 12, 0);
    fen::St32(r, r[0], 3);
    if (l.notifyField != 0)
        fen::St32(r, r[4] + l.notifyField, r[3]);
    else
        fen::St32(r, fen::Ld32(r, l.notifyWordPool), r[3]);
    r[6] = 0;
    if (State(r, l) == 0) {
        r[0] = fen::Ld32(r, r[4] + l.managerArea);
        r[1] = fen::Ld32(r, l.managerSizePool) - 31;
        FEN_CALL_OVERLAY(ConnMgrInit);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            FEN_DO(IrqBack(f, r, nth));
            FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
        }
        SetState(r, l, 1);
    }
    if (State(r, l) == 1) {
        r[0] = fen::Ld32(r, r[4] + l.openDescriptor);
        r[1] = fen::Ld32(r, l.driverOpenValuePool);
        FEN_CALL_OVERLAY(ConnMgrDriverOpen);
        FEN_CYCLES(3);
        if (r[0] == kAccepted) {
            SetState(r, l, 4);
            r[6] = 1;
        }
    }
    FEN_DO(IrqBack(f, r, nth + 1));
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

fen::Flow Close(fen::Frame& f, u32* r, const Layer& l, u32 nth) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    FEN_DO(IrqOff(f, r));
    r[4] = fen::Ld32(r, l.closePool);
    r[6] = 0;
    if (State(r, l) == 3) {
        FEN_CALL_OVERLAY(ConnMgrSendCmd6);
        FEN_CYCLES(3);
        r[0] = r[0] == kAccepted ? 1 : 0;
    } else {
        FEN_DO(StateStep(f, r, l));
        FEN_CYCLES(3);
    }
    if (r[0] == 1) {
        SetState(r, l, 2);
        r[6] = 1;
    }
    FEN_DO(IrqBack(f, r, nth));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

fen::Flow Leave(fen::Frame& f, u32* r, const Layer& l, u32 nth) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    FEN_DO(IrqOff(f, r));
    r[4] = fen::Ld32(r, l.leavePool);
    r[6] = 0;
    if (State(r, l) == 7) {
        FEN_CALL_OVERLAY(ConnMgrSendCmd19);
        FEN_CYCLES(3);
        if (r[0] == kAccepted) {
            SetState(r, l, 4);
            r[6] = 1;
        }
    }
    FEN_DO(IrqBack(f, r, nth));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

fen::Flow Scan(fen::Frame& f, u32* r, const Layer& l, u32 nth) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    fen::St32(r, r[fen::SP], r[0]);
    fen::St32(r, r[fen::SP] + 4, r[1]);
    r[5] = r[2];
    r[6] = r[3];
    FEN_DO(IrqOff(f, r));
    r[4] = fen::Ld32(r, l.scanPool);
    fen::St32(r, r[4] + l.scanParameter, r[6]);
    // The address filter: the given address, or all ones.
    r[1] = fen::Ld32(r, r[fen::SP]);
    if (r[1] == 0) {
        r[0] = fen::Ld32(r, l.addressBufferPool);
        r[1] = 0xFF;
        r[2] = kAddressBytes;
        FEN_CALL_NTH(SysByteFill, 1);
        fen::St32(r, r[4] + l.addressFilter, fen::Ld32(r, l.addressFilledPool));
    } else {
        r[0] = fen::Ld32(r, l.addressBufferPool);
        for (r[2] = 0; r[2] < kAddressBytes; r[2]++) {
            FEN_CYCLES(5);
            fen::St8(r, r[0] + r[2], fen::Ld8(r, r[1] + r[2]));
        }
        fen::St32(r, r[4] + l.addressFilter, r[0]);
    }
    // The name filter: a usable name zero-filled to 32 bytes, or all ones.
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[fen::SP] + 4);
    if (r[1] != 0 && static_cast<s32>(r[5]) >= 1 && r[5] <= l.nameLimit) {
        r[0] = fen::Ld32(r, l.nameBufferPool);
        for (r[2] = 0; r[2] < kNameBytes; r[2]++) {
            FEN_CYCLES(6);
            fen::St8(r, r[0] + r[2], r[2] < r[5] ? fen::Ld8(r, r[1] + r[2]) : 0);
        }
        fen::St32(r, r[4] + l.nameFilter, r[0]);
    } else {
        r[0] = fen::Ld32(r, l.nameBufferPool);
        r[1] = 0xFF;
        r[2] = kNameBytes;
        FEN_CALL_NTH(SysByteFill, 2);
        fen::St32(r, r[4] + l.nameFilter, fen::Ld32(r, l.nameFilledPool));
    }
    FEN_CYCLES(5);
    if (State(r, l) == 3) {
        r[0] = l.scanPassesAddressBuffer ? fen::Ld32(r, l.addressBufferPool) : fen::Ld32(r, r[4] + l.addressFilter);
        r[1] = fen::Ld32(r, r[4] + l.nameFilter);
        r[2] = fen::Ld32(r, r[4] + l.scanParameter);
        FEN_CALL_OVERLAY(ConnMgrScanControl);
        FEN_CYCLES(3);
        r[0] = r[0] == kAccepted ? 1 : 0;
    } else {
        FEN_DO(StateStep(f, r, l));
        FEN_CYCLES(3);
    }
    r[6] = 0;
    if (r[0] == 1) {
        SetState(r, l, 6);
        r[6] = 1;
    }
    FEN_DO(IrqBack(f, r, nth));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

fen::Flow Join(fen::Frame& f, u32* r, const Layer& l, u32 nth) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[3] = r[2];
    fen::Push(r, kR3);
    FEN_DO(IrqOff(f, r));
    fen::Pop(r, kR3);
    r[4] = fen::Ld32(r, l.joinPool);
    fen::St32(r, r[4] + l.joinArgument, r[3]);
    if (r[6] != 0) {
        r[0] = r[6];
        r[1] = fen::Ld32(r, r[4] + l.workBuffer);
        r[2] = l.settingsBytes;
        FEN_CALL(SysByteCopy);
    } else {
        r[0] = fen::Ld32(r, r[4] + l.workBuffer);
        r[1] = 0;
        r[2] = l.settingsBytes;
        FEN_CALL(SysByteFill);
    }
    FEN_CYCLES(5);
    r[0] = r[5];
    r[1] = fen::Ld32(r, r[4] + l.descriptionArea);
    r[2] = kDescriptionBytes;
    FEN_CALL(SysCpuCopy32);
    FEN_DO(StateStep(f, r, l));
    FEN_CYCLES(4);
    r[6] = 0;
    if (r[0] == 1) {
        SetState(r, l, 8);
        r[6] = 1;
    } else if (State(r, l) == 3) {
        r[0] = fen::Ld32(r, r[4] + l.descriptionArea);
        r[1] = fen::Ld32(r, r[4] + l.workBuffer);
        r[2] = fen::Ld32(r, r[4] + l.joinArgument);
        FEN_CALL_OVERLAY(ConnMgrApConfigure);
        FEN_CYCLES(3);
        if (r[0] == kAccepted) {
            SetState(r, l, 8);
            r[6] = 1;
        }
    }
    FEN_DO(IrqBack(f, r, nth));
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// Copies up to max 192-byte network descriptions of the manager's scan list
// (held while it is read); the manager's count, which may exceed max.
fen::Flow ScanList(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = 1;
    FEN_CALL_OVERLAY_NTH(ConnMgrApListFreeze, 1);
    FEN_CALL_OVERLAY(ConnMgrApListCount);
    FEN_CYCLES(3);
    r[6] = r[0];
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(r[5]) && static_cast<s32>(r[7]) < static_cast<s32>(r[6]);
         r[7]++) {
        FEN_CYCLES(8);
        r[0] = r[7] & 0xFFFF;
        FEN_CALL_OVERLAY(ConnMgrApListGet);
        r[1] = r[4] + kDescriptionBytes * r[7];
        r[2] = kDescriptionBytes;
        FEN_CALL(SysCpuCopy32);
    }
    r[0] = 0;
    FEN_CALL_OVERLAY_NTH(ConnMgrApListFreeze, 2);
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}
} // namespace

// Layer A: its scan list copy.
FEN_FUNC(TlibConnAScanList) { return ScanList(f, r); }
// Layer A: a scan for an address and a name.
FEN_FUNC(TlibConnAScan) { return Scan(f, r, kLayerA, 1); }

// Layer A: the end of a scan (state 5 only).
FEN_FUNC(TlibConnAScanEnd) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    FEN_DO(IrqOff(f, r));
    r[4] = fen::Ld32(r, kLayerA.scanEndPool);
    r[6] = 0;
    if (State(r, kLayerA) == 5) {
        r[0] = 0;
        r[1] = 0;
        r[2] = 0;
        FEN_CALL_OVERLAY(ConnMgrScanControl);
        FEN_CYCLES(3);
        if (r[0] == kAccepted) {
            SetState(r, kLayerA, 4);
            r[6] = 1;
        }
    }
    FEN_DO(IrqBack(f, r, 1));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Layer A: leaves the network (state 7 only).
FEN_FUNC(TlibConnALeave) { return Leave(f, r, kLayerA, 1); }
// Layer A: closes the driver.
FEN_FUNC(TlibConnAClose) { return Close(f, r, kLayerA, 1); }
// Layer A: joins a network with the given settings.
FEN_FUNC(TlibConnAJoin) { return Join(f, r, kLayerA, 1); }
// Layer A: carves the work buffer and opens the manager and the driver.
FEN_FUNC(TlibConnAOpen) { return Open(f, r, kLayerA, 1); }

// Layer B: its scan list copy.
FEN_FUNC(TlibConnBScanList) { return ScanList(f, r); }
// Layer B: a scan (the manager always gets the address buffer).
FEN_FUNC(TlibConnBScan) { return Scan(f, r, kLayerB, 1); }
// Layer B: leaves the network (state 7 only).
FEN_FUNC(TlibConnBLeave) { return Leave(f, r, kLayerB, 1); }
// Layer B: closes the driver.
FEN_FUNC(TlibConnBClose) { return Close(f, r, kLayerB, 1); }
// Layer B: joins a network with the given settings.
FEN_FUNC(TlibConnBJoin) { return Join(f, r, kLayerB, 1); }
// Layer B: carves the work buffer and opens the manager and the driver.
FEN_FUNC(TlibConnBOpen) { return Open(f, r, kLayerB, 1); }

// Layer B's state word.
FEN_FUNC(TlibConnBState) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x0233126C) + kLayerB.state);
    FEN_RETURN_LR();
}
