// The message panel: a framed window of one message of the message archive
// over the main screen, answered and closed by its own V-blank routines; the
// steps wait for its answer, switch it to its closing routine and wait until
// it is gone.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kAllPlanes = 0x1F, kFrameX = 0x100, kPanelTextWidth = 0x20, kPanelTextHeight = 0xC, kTextColour = 2;
constexpr u32 kGlyphBase = 0x100, kPanelLayoutHeight = 192, kPostPriority = 120, kWindowBits = 0xE000,
              kWindows01 = 0x6000;
constexpr u32 kMainDisplayControl = 0x04000000;
constexpr u32 kEffects = 0, kSizeWord = 8, kLocals = 16; // the local effect bytes and entry count word
constexpr u32 kNoAnswer = 0xFE;

// Puts a sprite group of the panel at the panel's place, in front.
fen::Flow PlaceGroup(fen::Frame& f, u32* r, u32 group, u32 nthOv2GroupSetPos, u32 nthOv2GroupSetPriority) {
    r[0] = group;
    r[1] = ~0u;
    r[2] = kFrameX;
    r[3] = 0;
    FEN_CALL_NTH(Ov2GroupSetPos, nthOv2GroupSetPos);
    FEN_CYCLES(4);
    r[0] = group;
    r[1] = ~0u;
    r[2] = 0;
    FEN_CALL_NTH(Ov2GroupSetPriority, nthOv2GroupSetPriority);
    return fen::Flow::Next;
}
} // namespace

// Opens message r0 (digit r1 at 16-bit position r3 when r3 >= 0, the digit
// value on the stack) as a panel of kind r1 in mode r2.
FEN_FUNC(Ov2MessagePanelOpen) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kLocals + 16;
    r[5] = r[1];
    r[6] = r[2];
    r[12] = fen::Ld32(r, kMsgPanelEffectTablePool);
    for (r[7] = 0; r[7] < 6; r[7]++) fen::St8(r, r[fen::SP] + 16 + kEffects + r[7], fen::Ld8(r, r[12] + 4 + r[7]));
    r[2] = r[3];
    r[3] = fen::InArg(r, f, 0);
    r[1] = r[0];
    r[0] = fen::Ld32(r, fen::Ld32(r, kMsgPanelMessagesPool));
    FEN_CALL(Ov2ArchiveItemDigit);
    FEN_CYCLES(5);
    r[7] = r[0];
    r[0] = kMsgPanelBytes;
    r[1] = 4;
    FEN_CALL(Ov2AllocZero);
    FEN_CYCLES(10);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kMsgPanelOpenPool), r[4]);
    fen::St8(r, r[4] + kMsgPanelKind, r[5]);
    fen::St8(r, r[4] + kMsgPanelAnswer, kNoAnswer);
    fen::St8(r, r[4] + kMsgPanelMode, r[6]);
    r[0] = fen::Ld32(r, kMsgPanelBlendRegisterPool);
    r[1] = kAllPlanes;
    r[2] = 0;
    FEN_CALL(SysBlendSetBrightness);
    FEN_CYCLES(6);
    r[0] = 0;
    r[1] = fen::Ld8(r, fen::Ld32(r, kMsgPanelFrameEntryPool) + r[5]);
    r[2] = 0;
    FEN_CALL_NTH(Ov2GroupNew, 1);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kMsgPanelFrame, r[0]);
    FEN_DO(PlaceGroup(f, r, r[0], 1, 1));
    for (r[8] = 0; r[8] < fen::Ld8(r, fen::Ld32(r, kMsgPanelExtraCountPool) + r[5]); r[8]++) {
        FEN_CYCLES(9);
        r[0] = 0;
        r[1] = fen::Ld8(r, fen::Ld32(r, kMsgPanelExtraEntriesPool) + fen::Lsl(r[5], 1) + r[8]);
        r[2] = 0;
        FEN_CALL_NTH(Ov2GroupNew, 2);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kMsgPanelExtras + fen::Lsl(r[8], 2), r[0]);
        FEN_DO(PlaceGroup(f, r, r[0], 2, 2));
    }
    FEN_CYCLES(8);
    fen::OutArg(r, 0, r[fen::SP] + 16 + kSizeWord);
    fen::OutArg(r, 1, 0);
    r[0] = 0;
    r[1] = kPanelTextWidth;
    r[2] = kPanelTextHeight;
    r[3] = 1;
    FEN_CALL(Ov2ObjCanvasOpen);
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kMsgPanelCanvas, r[0]);
    r[0] = 0;
    r[1] = fen::Ld32(r, r[fen::SP] + 16 + kSizeWord);
    r[2] = 0;
    FEN_CALL(Ov2BlockAlloc);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kMsgPanelEntries, r[0]);
    FEN_CALL(Ov2ModeTextFlags);
    FEN_CYCLES(12);
    fen::OutArg(r, 0, fen::Ld16(r, fen::Ld32(r, kMsgPanelLayoutHeightPool) + fen::Lsl(r[5], 2)));
    fen::OutArg(r, 1, kTextColour);
    fen::OutArg(r, 2, r[0]);
    fen::OutArg(r, 3, r[7]);
    r[0] = fen::Ld32(r, r[4] + kMsgPanelCanvas);
    r[1] = 0;
    r[2] = 0;
    r[3] = fen::Ld16(r, fen::Ld32(r, kMsgPanelLayoutWidthPool) + fen::Lsl(r[5], 2));
    FEN_CALL(Ov2CanvasTextInRect);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, 0);
    r[0] = fen::Ld32(r, r[4] + kMsgPanelCanvas);
    r[1] = kGlyphBase;
    r[2] = 0;
    r[3] = fen::Ld32(r, r[4] + kMsgPanelEntries);
    FEN_CALL(Ov2GroupSetupRect);
    FEN_CYCLES(5);
    r[0] = 0;
    r[1] = 0;
    r[2] = kAllPlanes;
    r[3] = 0;
    FEN_CALL_NTH(Ov2WindowLayersSet, 1);
    FEN_CYCLES(5);
    r[0] = 0;
    r[1] = 1;
    r[2] = kAllPlanes;
    r[3] = fen::Ld8(r, r[fen::SP] + 16 + kEffects + r[5]);
    FEN_CALL_NTH(Ov2WindowLayersSet, 2);
    FEN_CYCLES(5);
    r[0] = 0;
    r[1] = 3;
    r[2] = kAllPlanes;
    r[3] = 1;
    FEN_CALL_NTH(Ov2WindowLayersSet, 3);
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = 1;
    r[2] = fen::Ld32(r, kMsgPanelWindowRectPool);
    FEN_CALL(Ov2WindowRectSet);
    FEN_CYCLES(2);
    r[0] = kPanelLayoutHeight;
    FEN_CALL(Ov2PanelPlace);
    FEN_CYCLES(10);
    r[0] = fen::Ld32(r, kMainDisplayControl);
    fen::St32(r, kMainDisplayControl, (r[0] & ~kWindowBits) | kWindows01);
    r[0] = 1;
    r[1] = fen::Ld32(r, r[6] == 0 ? kMsgPanelRoutineMode0Pool : kMsgPanelRoutinePool);
    r[2] = 0;
    r[3] = kPostPriority;
    FEN_CALL(Ov2TaskPost);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kMsgPanelTask, r[0]);
    r[fen::SP] += kLocals + 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Switches the open panel from its answering routine to its closing routine.
// The answering routine was posted to the V-blank queue, so its removal goes
// through that queue's release ring and its node back to that queue's stock.
FEN_FUNC(Ov2StepSlotCall) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kMsgPanelSlotCallPool));
    r[0] = 1;
    r[1] = fen::Ld32(r, r[4] + kMsgPanelTask);
    FEN_CALL(Ov2TaskRemove);
    FEN_CYCLES(5);
    r[0] = 1;
    r[1] = fen::Ld32(r, kMsgPanelCloseRoutinePool);
    r[2] = 0;
    r[3] = kPostPriority;
    FEN_CALL(Ov2TaskPost);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kMsgPanelTask, r[0]);
    FEN_POP_RETURN(kR4);
}

// The panel's answer: -2 until its routine writes one.
FEN_FUNC(Ov2StepWordGet) {
    FEN_CYCLES(6);
    r[0] = fen::LdS8(r, fen::Ld32(r, fen::Ld32(r, kMsgPanelWordGetPool)) + kMsgPanelAnswer);
    FEN_RETURN_LR();
}

// 1 while a panel exists (its closing routine clears the pointer).
FEN_FUNC(Ov2StepWordGetB) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, fen::Ld32(r, kMsgPanelWordGetBPool)) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}
