// One-time hints of the grid mode (a text shown once per game, guarded by a
// state flag), the window screen flag chosen by the game's mode, and a small
// service of the menu routines: the release of overlay group 34 (overlay 31).
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// HintRecord.
constexpr u32 kHintFlag = 0, kHintText = 4;
constexpr u32 kModeBothScreens = 3, kByteKindSingle = 1;
constexpr u32 kScreenFlagBoth = 2, kScreenFlagSingle = 0, kScreenFlagOther = 1;
constexpr u32 kOverlay31Group = 34;
} // namespace

// Shows hint r0 in a box, and with r1 set logs it for the party leader, when
// its flag is clear and its text not empty; sets the flag. 1 when shown.
FEN_FUNC(ShowHintOnce) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::Ld32(r, r[4] + kHintFlag);
    FEN_CALL(KindFlagBit94Test);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = fen::Ld16(r, r[4] + kHintText);
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[0]) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = fen::Ld32(r, r[4] + kHintFlag);
    FEN_CALL(KindFlagBit94Set);
    FEN_CALL(FixedArgVeneer7B);
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = fen::Ld16(r, r[4] + kHintText);
    r[2] = 1;
    FEN_CALL(OpenMessageBoxA);
    FEN_CYCLES(2);
    if (r[5] != 0) {
        FEN_CALL(GetPartyLeader);
        FEN_CYCLES(2);
        r[1] = fen::Ld16(r, r[4] + kHintText);
        FEN_CALL(LogTextById);
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// The window screen flag of both screens: 2 in the game's mode 3, else 0 or 1
// by the kind of that mode.
FEN_FUNC(SetWindowScreenFlagByMode) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(2);
    if (r[0] == kModeBothScreens) {
        r[0] = kScreenFlagBoth;
        FEN_CALL_NTH(WindowScreenFlagSetBoth, 1);
    } else {
        FEN_CALL(FlaggedRecordKindQuery);
        FEN_CYCLES(3);
        r[0] = r[0] == kByteKindSingle ? kScreenFlagSingle : kScreenFlagOther;
        FEN_CALL_NTH(WindowScreenFlagSetBoth, 2);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(0);
}

// Releases overlay group 34 when it is loaded.
FEN_FUNC(IdDispatch34Pair) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[0] = kOverlay31Group;
    FEN_CALL(IdDispatch37A);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = kOverlay31Group;
        FEN_CALL(IdDispatch37B);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(0);
}
