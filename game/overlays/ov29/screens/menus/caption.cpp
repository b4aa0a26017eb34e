// The caption window's close and content routine, the overlay-31 call that
// loads its overlay only when it is absent, and the eligibility test overlay
// 31 asks about a party member.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// The words that name the global word holding the CaptionRecord (one in the
// opener's pool, one in the closer's).
constexpr u32 kCaptionOpenPool = 0x0234FC9C, kCaptionClosePool = 0x0234FCF8;
// CaptionRecord: 4 bytes.
constexpr u32 kCaptionWindow = 0x0, kCaptionText = 0x2;
constexpr u32 kCaptionX = 4, kCaptionY = 0;
// Overlay 31's entry-choice screen, which has no translation.
constexpr u32 kOv31ChoiceScreen = 0x0238647C;
constexpr u32 kStatusGateAll = 1;
} // namespace

// Takes the caption down; 1 when one was shown.
FEN_FUNC(CaptionWindowClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kCaptionClosePool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[0] + kCaptionWindow);
    FEN_CALL(WinKindHSetA);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, fen::Ld32(r, r[4]) + kCaptionWindow);
    FEN_CALL(WinKindHClose);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[4], 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Content routine of the caption window: its text on one line.
FEN_FUNC(CaptionWindowDraw) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld16(r, fen::Ld32(r, fen::Ld32(r, kCaptionOpenPool)) + kCaptionText);
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(4);
    r[3] = r[0];
    r[0] = r[4];
    r[1] = kCaptionX;
    r[2] = kCaptionY;
    FEN_CALL(TextDrawString);
    FEN_POP_RETURN(kR4);
}

// Overlay 31's entry-choice screen with r0-r3; its overlay is loaded and
// released around the call only when it was not there.
FEN_FUNC(Ov31CallKeepLoaded) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[8] = r[0], r[7] = r[1], r[6] = r[2], r[5] = r[3];
    FEN_CALL(CallWithConst34B);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CALL(CallWithConst34A);
        FEN_CYCLES(5);
        r[0] = r[8], r[1] = r[7], r[2] = r[6], r[3] = r[5];
        FEN_CALL_AT_NTH(kOv31ChoiceScreen, 1);
        FEN_CYCLES(2);
        r[4] = r[0];
        FEN_CALL(IdDispatch34Pair);
        r[0] = r[4];
    } else {
        FEN_CYCLES(5);
        r[0] = r[8], r[1] = r[7], r[2] = r[6], r[3] = r[5];
        FEN_CALL_AT_NTH(kOv31ChoiceScreen, 2);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Whether the entity at r0 is an ordinary party member free to act: not the
// leader, not of the other side, without the status 250 and the gated statuses.
FEN_FUNC(EntityAvailableCheck) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[4] == 0 || fen::Ld32(r, r[4] + kEntKind) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[4] + kEntData);
    if (fen::Ld8(r, r[0] + kDataLeader) != 0 || fen::Ld8(r, r[0] + kDataSide) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(EntityHasStatus250);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[0] = r[4];
    r[1] = kStatusGateAll;
    FEN_CALL(EntityStatusGate);
    FEN_CYCLES(3);
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}
