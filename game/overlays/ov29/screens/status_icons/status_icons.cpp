// The entities' status icons: the IconOverlay record with its 22 elements
// (one per entity that shows icons, keyed by the entity's owner id), the
// element operations entity code calls, and the per-frame pass that uploads
// a quarter of the animated icon tiles and steps every element's two slots.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// The word that names the record's global is IconOverlaySetEnabled's; the
// other routines read the same global through it.
constexpr u32 kOverlayPool = 0x022DD838;
inline u32 OverlayVar(u32* r) { return fen::Ld32(r, kOverlayPool); }
inline u32 Overlay(u32* r) { return fen::Ld32(r, OverlayVar(r)); }

// IconOverlay.
constexpr u32 kIoCounter = 0, kIoElements = 4, kIoWord1764 = 1764, kIoEnabled = 1768, kIoCleared1772 = 1772,
              kIoContainer = 1780, kIoWord1784 = 1784;
constexpr u32 kElements = 22, kElementBytes = 80;
// IconElement.
constexpr u32 kElUsed = 0, kElOwner = 4, kElValue = 8, kElMaskLow = 12, kElMaskHigh = 16, kElShow = 20,
              kElPriority = 21, kElWorldX = 22, kElWorldY = 24, kElOffset0 = 26, kElOffset1 = 30, kElPanelRedraw = 68;
// The offset record whose halfwords +0/+2 and +12/+14 give the two slots' offsets.
constexpr u32 kOffsetSlot0 = 0, kOffsetSlot1 = 12;
// Animated icons uploaded per frame: a quarter of the sixteen.
constexpr u32 kUploadsPerFrame = 4;
} // namespace

// The used element whose owner id is r0, first in slot order; 0 when none.
FEN_FUNC(IconElementFind) {
    FEN_CYCLES(4);
    r[2] = Overlay(r) + kIoElements;
    for (r[3] = 0; r[3] < kElements; r[3]++) {
        FEN_CYCLES(6);
        r[1] = r[2] + kElementBytes * r[3];
        if (fen::Ld8(r, r[1] + kElUsed) != 0 && fen::Ld32(r, r[1] + kElOwner) == r[0]) {
            r[0] = r[1];
            FEN_RETURN_LR();
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_RETURN_LR();
}

// How many logical right shifts take the 64-bit value r1:r0 to 0: the number
// of a single set bit plus one.
FEN_FUNC(BitLength64) {
    FEN_CYCLES(3);
    r[2] = 0;
    while ((r[0] | r[1]) != 0) {
        FEN_CYCLES(6);
        r[0] = fen::Lsr(r[0], 1) | fen::Lsl(r[1], 31);
        r[1] = fen::Lsr(r[1], 1);
        r[2]++;
    }
    FEN_CYCLES(2);
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Forgets the graphics container and the words beside it.
FEN_FUNC(IconOverlayClear) {
    FEN_CYCLES(8);
    r[1] = Overlay(r);
    fen::St32(r, r[1] + kIoCleared1772, 0);
    fen::St32(r, r[1] + kIoCleared1772 + 4, 0);
    fen::St32(r, r[1] + kIoContainer, 0);
    fen::St32(r, r[1] + kIoWord1784, 0);
    FEN_RETURN_LR();
}

// Lets the record go at a floor's end; it is found again at the next set-up.
FEN_FUNC(IconOverlayRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = OverlayVar(r);
    if (fen::Ld32(r, r[4]) == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(IconOverlayClear);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// Gives an entity's element a new status mask (r3:r2), value and show flag;
// the slots keep their current icons until their next advance.
FEN_FUNC(IconElementSetMask) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[1];
    r[5] = r[2];
    r[6] = r[3];
    if (Overlay(r) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CALL(IconElementFind);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(6);
    fen::St16(r, r[0] + kElValue, r[4]);
    fen::St32(r, r[0] + kElMaskLow, r[5]);
    fen::St32(r, r[0] + kElMaskHigh, r[6]);
    fen::St8(r, r[0] + kElShow, fen::InArg<u8>(r, f, 0));
    fen::St8(r, r[0] + kElPanelRedraw, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Turns the world icons on or off; only valid once the record is set up.
FEN_FUNC(IconOverlaySetEnabled) {
    FEN_CYCLES(4);
    fen::St8(r, Overlay(r) + kIoEnabled, r[0]);
    FEN_RETURN_LR();
}

// One frame: a quarter of the animated icon tiles, then both slots of every
// used element, whose panel request lasts only this frame.
FEN_FUNC(IconOverlayUpdate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    r[4] = Overlay(r);
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[4] + kIoCounter);
    r[5] = (r[0] - fen::Lsl(fen::DivPow2(r[0], 2), 2)) * kUploadsPerFrame; // 4 x (counter mod 4)
    for (r[6] = 1; r[6] <= kUploadsPerFrame; r[6]++) {
        FEN_CYCLES(3);
        r[0] = r[5] + r[6];
        FEN_CALL(IconAnimUpload);
    }
    for (r[6] = 0; r[6] < kElements; r[6]++) {
        FEN_CYCLES(4);
        r[5] = r[4] + kIoElements + kElementBytes * r[6];
        if (fen::Ld8(r, r[5] + kElUsed) == 0) continue;
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = 0;
        r[2] = r[7];
        FEN_CALL_NTH(IconElementSlotStep, 1);
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = 1;
        r[2] = r[7];
        FEN_CALL_NTH(IconElementSlotStep, 2);
        FEN_CYCLES(2);
        fen::St8(r, r[5] + kElPanelRedraw, 0);
    }
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kIoWord1764, 0);
    fen::St32(r, r[4] + kIoCounter, fen::Ld32(r, r[4] + kIoCounter) + 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Empties an entity's element, all 80 bytes.
FEN_FUNC(IconElementRemove) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    if (Overlay(r) == 0) FEN_POP_RETURN(kR3);
    FEN_CALL(IconElementFind);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR3);
    for (r[1] = 0; r[1] < kElementBytes; r[1] += 4) {
        FEN_CYCLES(3);
        fen::St32(r, r[0] + r[1], 0);
    }
    FEN_POP_RETURN(kR3);
}

// Moves an entity's element: world position, sprite priority and the two
// slots' icon offsets from the offset record.
FEN_FUNC(IconElementSetPosition) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[1];
    r[5] = r[2];
    r[6] = r[3];
    if (Overlay(r) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CALL(IconElementFind);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(12);
    fen::St16(r, r[0] + kElWorldX, fen::Ld16(r, r[4]));
    fen::St16(r, r[0] + kElWorldY, fen::Ld16(r, r[4] + 2));
    fen::St8(r, r[0] + kElPriority, r[6]);
    fen::St16(r, r[0] + kElOffset0, fen::Ld16(r, r[5] + kOffsetSlot0));
    fen::St16(r, r[0] + kElOffset0 + 2, fen::Ld16(r, r[5] + kOffsetSlot0 + 2));
    fen::St16(r, r[0] + kElOffset1, fen::Ld16(r, r[5] + kOffsetSlot1));
    fen::St16(r, r[0] + kElOffset1 + 2, fen::Ld16(r, r[5] + kOffsetSlot1 + 2));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
