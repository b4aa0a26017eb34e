// The scene's message and dialog flow object: a text box beside a kind-G
// window, its creation for a pending state-table entry, and its release.
#include "game/main/windows/layout.h"
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
using windows::kNoWindow;
constexpr u32 kCreatePool = 0x022E83F0, kDescriptorIdPool = 0x022E83F4, kReleasePool = 0x022E84E0,
              kOpenBoxPool = 0x022E86A0, kOpenWindowPool = 0x022E86E0, kClosePool = 0x022E8744,
              kBoxBusyPool = 0x022E8770;
// MsgFlow (408 bytes).
constexpr u32 kFlowSize = 0x198, kFlowHeap = 8;
constexpr u32 kFlowBox = 0x004, kFlowWindow = 0x005, kFlowEntry = 0x006, kFlowDescriptor = 0x008,
              kFlowTextParam = 0x064;
constexpr u32 kNoEntry = 0xFF, kTextParamValue = 0x133, kDescriptorEntry = 0x12;
constexpr u32 kWindowTemplate = 0, kWindowKind = 3, kWindowFlag = 1;

inline u32 Flow(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
} // namespace

// Creates the flow; it starts (1) only while a state-table entry waits for it.
FEN_FUNC(MsgFlowCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = kFlowSize;
    r[1] = kFlowHeap;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kCreatePool), r[4]);
    r[1] = 0;
    r[2] = kFlowSize;
    FEN_CALL(MemFill8);
    FEN_CYCLES(6);
    fen::St8(r, r[4] + kFlowEntry, kNoEntry);
    fen::St8(r, r[4] + kFlowBox, kNoWindow);
    fen::St8(r, r[4] + kFlowWindow, kNoWindow);
    fen::St32(r, r[4] + kFlowTextParam, kTextParamValue);
    r[0] = r[4] + kFlowDescriptor;
    FEN_CALL(Rec16Init);
    r[0] = r[4] + kFlowDescriptor;
    r[1] = fen::Ld32(r, kDescriptorIdPool);
    FEN_CALL(Rec16InitId);
    r[0] = r[4] + kFlowDescriptor;
    r[1] = kDescriptorEntry;
    FEN_CALL(Rec16SetEntry);
    r[0] = r[4] + kFlowEntry;
    FEN_CALL(GameVarReadPair);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[0] = 0;
    FEN_CALL(MsgFlowEnter);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Closes the flow's windows and frees it.
FEN_FUNC(MsgFlowRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kReleasePool);
    if (fen::Ld32(r, r[4]) == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(MsgFlowCloseWindows);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// Opens the text box unless it is open.
FEN_FUNC(MsgFlowOpenBox) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Flow(r, kOpenBoxPool);
    if (fen::Ld8(r, r[4] + kFlowBox) == kNoWindow) {
        r[0] = 0;
        FEN_CALL(TextBoxCreate);
        fen::St8(r, r[4] + kFlowBox, r[0]);
    }
    FEN_POP_RETURN(kR4);
}

// Opens the kind-G window unless it is open.
FEN_FUNC(MsgFlowOpenWindow) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Flow(r, kOpenWindowPool);
    if (fen::Ld8(r, r[4] + kFlowWindow) == kNoWindow) {
        r[0] = kWindowTemplate;
        r[1] = kWindowKind;
        r[2] = kWindowFlag;
        FEN_CALL(WinKindGCreate);
        fen::St8(r, r[4] + kFlowWindow, r[0]);
    }
    FEN_POP_RETURN(kR4);
}

// Closes whichever of the two windows is open.
FEN_FUNC(MsgFlowCloseWindows) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Flow(r, kClosePool);
    r[0] = static_cast<u32>(fen::LdS8(r, r[4] + kFlowBox));
    if ((r[0] & 0xFF) != kNoWindow) {
        FEN_CALL(TextBoxClose);
        fen::St8(r, r[4] + kFlowBox, kNoWindow);
    }
    FEN_CYCLES(3);
    r[0] = static_cast<u32>(fen::LdS8(r, r[4] + kFlowWindow));
    if ((r[0] & 0xFF) != kNoWindow) {
        FEN_CALL(WinKindGClose);
        fen::St8(r, r[4] + kFlowWindow, kNoWindow);
    }
    FEN_POP_RETURN(kR4);
}

// Whether the text box still prints; 0 without a box.
FEN_FUNC(MsgFlowBoxBusy) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = static_cast<u32>(fen::LdS8(r, Flow(r, kBoxBusyPool) + kFlowBox));
    if ((r[0] & 0xFF) == kNoWindow) {
        r[0] = 0;
        FEN_POP_RETURN(kR3);
    }
    FEN_CALL(TextBoxBusy);
    FEN_POP_RETURN(kR3);
}
