// Fading rectangles: up to eight rectangles whose fourth colour byte drops by
// a step each frame; the frame's live ones are copied into a snapshot that the
// drawing pass hands to the renderer.
#include "game/main/windows/layout.h"

using namespace windows;

namespace {
constexpr u32 kCreateSizePool = 0x0202A144, kCreatePointerPool = 0x0202A148;
constexpr u32 kInitPointerPool = 0x0202A1D0, kAddPointerPool = 0x0202A2A0, kStepPointerPool = 0x0202A384,
              kDrawPointerPool = 0x0202A3E0;
// FadeBoxEntry (72 bytes): live byte, a GfxParams64 at +4, the step at +68.
constexpr u32 kBoxSize = 72, kBoxLive = 0, kBoxParams = 4, kBoxIntensity = kBoxParams + kGfxAlpha, kBoxStep = 68,
              kBoxCount = 8;
constexpr u32 kBoxPriority = 8, kBoxMode = 2;
// FadeBoxTable: the eight entries, the last index used, the snapshot and its count.
constexpr u32 kTableLast = 576, kTableSnapshot = 580, kTableSnapshotCount = 1156;

inline void CopyBox(u32* r, u32 to, u32 from) {
    for (u32 i = 0; i < kBoxSize; i += 4) fen::St32(r, to + i, fen::Ld32(r, from + i));
}
} // namespace

// Allocates the table and resets it.
FEN_FUNC(FadeBoxTableCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[0] = fen::Ld32(r, kCreateSizePool);
    r[1] = 0;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kCreatePointerPool), r[0]);
    FEN_CALL(FadeBoxTableInit);
    FEN_POP_RETURN(0);
}

// Every entry free with fresh parameters, the snapshot empty.
FEN_FUNC(FadeBoxTableInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kInitPointerPool));
    for (r[5] = 0; r[5] < kBoxCount; r[5]++) {
        FEN_CYCLES(4);
        r[6] = r[4] + r[5] * kBoxSize;
        r[0] = r[6] + kBoxParams;
        FEN_CALL(GfxParams64Init);
        FEN_CYCLES(20);
        fen::St8(r, r[6] + kBoxLive, 0);
        CopyBox(r, r[4] + kTableSnapshot + r[5] * kBoxSize, r[6]);
    }
    FEN_CYCLES(3);
    fen::St16(r, r[4] + kTableLast, 0);
    fen::St16(r, r[4] + kTableSnapshotCount, 0);
    FEN_POP_RETURN(kR4ToR6);
}

// Fills the next entry in turn, live or not.
FEN_FUNC(FadeBoxAddWorker) {
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::Ld32(r, fen::Ld32(r, kAddPointerPool));
    r[0] = fen::Ld16(r, r[8] + kTableLast) + 1;
    if (r[0] > kBoxCount - 1) r[0] = 0;
    fen::St16(r, r[8] + kTableLast, r[0]);
    r[9] = r[8] + r[0] * kBoxSize;
    fen::St8(r, r[9] + kBoxLive, 1);
    r[0] = r[9] + kBoxParams;
    FEN_CALL(GfxParams64Init);
    FEN_CYCLES(16);
    fen::St8(r, r[9] + kBoxParams + kGfxMode, kBoxMode);
    r[1] = fen::InArg(r, f, 0);
    for (u32 i = 0; i < 4; i++) fen::St8(r, r[9] + kBoxParams + kGfxColour + i, fen::Ld8(r, r[1] + i));
    fen::St16(r, r[9] + kBoxParams + kGfxX, r[4]);
    fen::St16(r, r[9] + kBoxParams + kGfxY, r[5]);
    fen::St16(r, r[9] + kBoxParams + kGfxWidth, r[6]);
    fen::St16(r, r[9] + kBoxParams + kGfxHeight, r[7]);
    fen::St16(r, r[9] + kBoxParams + kGfxPriority, kBoxPriority);
    fen::St16(r, r[9] + kBoxStep, fen::InArg(r, f, 1));
    FEN_POP_RETURN(kR4ToR9);
}

// Adds a fading rectangle; the step is a signed halfword.
FEN_FUNC(FadeBoxAdd) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, static_cast<u32>(fen::InArg<s16>(r, f, 1)));
    FEN_CALL(FadeBoxAddWorker);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// One frame: the live entries go into the snapshot, then fade; an entry whose
// intensity is used up dies after this last drawn frame.
FEN_FUNC(FadeBoxTableStep) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, kStepPointerPool));
    if (r[0] == 0) FEN_RETURN_LR();
    fen::St16(r, r[0] + kTableSnapshotCount, 0);
    for (r[1] = 0; r[1] < kBoxCount && fen::Ld16(r, r[0] + kTableSnapshotCount) != kBoxCount; r[1]++) {
        FEN_CYCLES(5);
        r[2] = r[0] + r[1] * kBoxSize;
        if (fen::Ld8(r, r[2] + kBoxLive) == 0) continue;
        FEN_CYCLES(24);
        r[3] = fen::Ld16(r, r[0] + kTableSnapshotCount);
        CopyBox(r, r[0] + kTableSnapshot + r[3] * kBoxSize, r[2]);
        fen::St16(r, r[0] + kTableSnapshotCount, r[3] + 1);
        r[12] = fen::LdS16(r, r[2] + kBoxStep);
        r[12] = static_cast<u32>(static_cast<s32>(static_cast<s16>(fen::Ld8(r, r[2] + kBoxIntensity) - r[12])));
        if (static_cast<s32>(r[12]) <= 0)
            fen::St8(r, r[2] + kBoxLive, 0);
        else
            fen::St8(r, r[2] + kBoxIntensity, r[12]);
    }
    FEN_RETURN_LR();
}

// Hands the snapshot's rectangles to the renderer.
FEN_FUNC(FadeBoxTableDraw) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kDrawPointerPool));
    for (r[5] = 0; r[5] < fen::Ld16(r, r[4] + kTableSnapshotCount); r[5]++) {
        FEN_CYCLES(5);
        r[0] = r[4] + kTableSnapshot + r[5] * kBoxSize + kBoxParams;
        FEN_CALL(ObjRecVeneer1f2a0);
    }
    FEN_POP_RETURN(kR4ToR5);
}
