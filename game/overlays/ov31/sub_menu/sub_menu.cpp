// The grid mode's sub-screen menu: its entry, which requests the menu's
// process and takes its state block, the per-frame update behind the
// runtime's menu hook, and the exit routine. The chosen action goes back to
// overlay 29 through the result word of the global record.
#include "game/overlays/ov31/layout.h"

using namespace ov31;

namespace {
constexpr u32 kDescriptorPool = 0x0238285C;
constexpr u32 kTemplatePool = 0x02382D90, kFlagsPool = 0x02382D94, kItemTablePool = 0x02382D98,
              kFirstDrawPool = 0x02382D9C, kFirstTemplatePool = 0x02382DA0, kSecondDrawPool = 0x02382DA4,
              kSecondTemplatePool = 0x02382DA8;
constexpr u32 kCursorSlot = 5;
// Items the leader's tile interaction greys: 0, 1, 2 and 4.
constexpr u32 kGreyedItems[] = {0, 1, 2, 4};
constexpr u32 kParams = 0x04, kMask = 0x00, kFrame = 0x9C;
constexpr u32 kStateCreated = 0, kStateBuild = 1, kStateRunning = 2, kStateFinished = 3;
} // namespace

// Requests the menu's process; a taken request gets a fresh state block and
// the running result 10, a refused one changes nothing and returns 0.
FEN_FUNC(Ov31Head) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, kDescriptorPool);
    FEN_CALL(ProcRequest);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR3);
    r[0] = kSmBytes;
    r[1] = 8;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(6);
    fen::St32(r, kMenuGlobals + kMgState, r[0]);
    fen::St32(r, r[0] + kSmState, kStateCreated);
    r[0] = kMenuRunning;
    fen::St32(r, kMenuGlobals + kMgResult, r[0]);
    FEN_POP_RETURN(kR3);
}

// One frame of the menu process: build the menu and its two side windows,
// run it until it closes or X takes item 0, then publish the chosen action.
// The runtime's hook stands at this address and runs the body unless the
// in-game options entry was chosen.
FEN_FUNC_UNREGISTERED(Ov31MenuUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = fen::Ld32(r, kMenuGlobals + kMgState);
    r[0] = fen::Ld32(r, r[4] + kSmState);
    fen::Subs(r, r[0], kStateFinished);
    if (fen::HI(r)) {
        r[0] = kProcRunning;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5);
    }
    switch (r[0]) {
    case kStateCreated:
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kSmState, kStateBuild);
        r[0] = kProcRunning;
        break;
    case kStateBuild:
        for (r[0] = 0; r[0] < kSmFlagCount; r[0]++) {
            FEN_CYCLES(3);
            fen::St8(r, r[4] + kSmFlags + r[0], 0);
        }
        FEN_CALL_OVERLAY_NTH(GetPartyLeader, 1);
        r[1] = 1;
        FEN_CALL_OVERLAY_NTH(EntityStatus104Notice, 1);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            FEN_CYCLES(4);
            for (u32 item : kGreyedItems) fen::St8(r, r[4] + kSmFlags + item, kItemGreyed);
        }
        r[0] = kCursorSlot;
        FEN_CALL(MenuCursorMemoryGet);
        FEN_CYCLES(8);
        fen::St32(r, r[fen::SP] + kParams + kParInitial, r[0]);
        fen::St32(r, r[fen::SP] + kParams + kParAttributes, r[4] + kSmFlags);
        r[0] = fen::Ld32(r, kTemplatePool);
        r[1] = fen::Ld32(r, kFlagsPool);
        r[2] = r[fen::SP] + kParams;
        r[3] = fen::Ld32(r, kItemTablePool);
        FEN_CALL(MenuAOpenTextIds);
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kSmMenu, r[0]);
        r[0] = fen::Ld32(r, kFirstTemplatePool);
        r[1] = fen::Ld32(r, kFirstDrawPool);
        FEN_CALL_NTH(WinKindHOpen, 1);
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kSmFirstWindow, r[0]);
        r[0] = fen::Ld32(r, kSecondTemplatePool);
        r[1] = fen::Ld32(r, kSecondDrawPool);
        FEN_CALL_NTH(WinKindHOpen, 2);
        FEN_CYCLES(5);
        fen::St8(r, r[4] + kSmSecondWindow, r[0]);
        fen::St32(r, r[4] + kSmState, fen::Ld32(r, r[4] + kSmState) + 1);
        r[0] = kProcRunning;
        break;
    case kStateRunning:
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[4] + kSmMenu);
        FEN_CALL(MenuAIsOpen);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            // Closed by a choice or a cancel.
            FEN_CYCLES(3);
            r[0] = fen::LdS8(r, r[4] + kSmSecondWindow);
            FEN_CALL_NTH(WinKindHSetA, 1);
            r[0] = fen::LdS8(r, r[4] + kSmFirstWindow);
            FEN_CALL_NTH(WinKindHSetA, 2);
            FEN_CYCLES(4);
            fen::St32(r, r[4] + kSmState, fen::Ld32(r, r[4] + kSmState) + 1);
            r[0] = kProcRunning;
            break;
        }
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[4] + kSmMenu);
        FEN_CALL(MenuACursor);
        r[1] = r[0];
        r[0] = kCursorSlot;
        FEN_CALL(MenuCursorMemorySet);
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = r[fen::SP] + kMask;
        FEN_CALL(MaskRecordStep);
        FEN_CYCLES(3);
        if ((fen::Ld16(r, r[fen::SP] + kMask) & kKeyX) == 0) {
            r[0] = kProcRunning;
            break;
        }
        FEN_CALL_OVERLAY_NTH(GetPartyLeader, 2);
        r[1] = 1;
        FEN_CALL_OVERLAY_NTH(EntityStatus104Notice, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = kProcRunning;
            break;
        }
        // X: the menu finishes on item 0 as a choice of it would.
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[4] + kSmMenu);
        r[1] = 0;
        FEN_CALL(MenuASetIndex);
        r[0] = fen::LdS8(r, r[4] + kSmMenu);
        FEN_CALL(MenuBChooseCurrent);
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[4] + kSmSecondWindow);
        FEN_CALL_NTH(WinKindHSetA, 3);
        r[0] = fen::LdS8(r, r[4] + kSmFirstWindow);
        FEN_CALL_NTH(WinKindHSetA, 4);
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kSmState, fen::Ld32(r, r[4] + kSmState) + 1);
        r[0] = kProcRunning;
        break;
    case kStateFinished:
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[4] + kSmMenu);
        FEN_CALL(MenuASelectedItem);
        FEN_CYCLES(6);
        fen::St32(r, kMenuGlobals + kMgResult, r[0]);
        fen::St32(r, r[4] + kSmState, fen::Ld32(r, r[4] + kSmState) + 1);
        r[0] = kProcDone;
        break;
    default: FEN_BAD_JUMP(r[0]);
    }
    FEN_CYCLES(2);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5);
}

// Exit routine of the menu process: both side windows, the menu, the block.
// The result word stays for overlay 29 to read.
FEN_FUNC(Ov31MenuRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kMenuGlobals + kMgState);
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[4] + kSmSecondWindow);
    FEN_CALL_NTH(WinKindHClose, 1);
    r[0] = fen::LdS8(r, r[4] + kSmFirstWindow);
    FEN_CALL_NTH(WinKindHClose, 2);
    r[0] = fen::LdS8(r, r[4] + kSmMenu);
    FEN_CALL(MenuAClose);
    r[0] = r[4];
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, kMenuGlobals + kMgState, 0);
    FEN_POP_RETURN(kR4);
}
