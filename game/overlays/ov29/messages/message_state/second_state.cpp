// The grid mode's message state: the SecondState block's allocation, reset
// and release, the argument slots and flags of its text parameter block, the
// log mutes, the row reset and the two waits a message box makes before it
// opens (the row display idle, then a short reading pause).
#include "game/overlays/ov29/messages/messages_layout.h"

using namespace ov29;

namespace {
constexpr u32 kGlobalBytePool = 0x0234B030;
// The key words of input channel 0, as WaitMessageBoxFree's pool names them.
constexpr u32 kKeyStatePool = 0x0234BABC;
constexpr u32 kKeysHeld = 0, kKeysRepeat = 2;
constexpr u32 kReadingPasses = 240, kReadingSettled = 180;
constexpr u32 kKindNameStyle = 78;
constexpr u32 kRowsClosedTag = 11;

inline u32 HolderAt(u32* r, u32 pool) { return fen::Ld32(r, pool); }
} // namespace

// Allocates and zeroes the block, then resets it.
FEN_FUNC(SecondStateAlloc) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = kSecondBytes;
    r[1] = 0;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(5);
    r[4] = r[0];
    fen::St32(r, HolderAt(r, kHolderPool) + kHolderState, r[4]);
    r[0] = r[4];
    r[1] = kSecondBytes;
    FEN_CALL(MemZero8);
    FEN_CALL(SecondStateInit);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

// Frees the block when there is one.
FEN_FUNC(SecondStateFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = HolderAt(r, kHolderPool);
    r[0] = fen::Ld32(r, r[4] + kHolderState);
    if (r[0] != 0) {
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kHolderState, 0);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

// Mute A: set around an operation whose messages are to be dropped.
FEN_FUNC(SetLogMuteA) {
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, HolderAt(r, kMuteAHolderPool) + kHolderState) + kSsMuteA, r[0]);
    FEN_RETURN_LR();
}
FEN_FUNC(SetLogMuteB) {
    FEN_CYCLES(4);
    fen::St8(r, SecondStateOf(r) + kSsMuteB, r[0]);
    FEN_RETURN_LR();
}

// A byte of the overlay outside the message state.
FEN_FUNC(SetGlobalByte) {
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, kGlobalBytePool), r[0]);
    FEN_RETURN_LR();
}

// The text parameter block of the mode's messages.
FEN_FUNC(SecondStateBase) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, HolderAt(r, kHolderPool) + kHolderState) + kSsParams;
    FEN_RETURN_LR();
}

// The argument slots: one word of a table per slot, no range check.
FEN_FUNC(SetSecondWordC9C) {
    FEN_CYCLES(5);
    fen::St32(r, SecondStateOf(r) + kSsWordsC9C + fen::Lsl(r[0], 2), r[1]);
    FEN_RETURN_LR();
}
FEN_FUNC(SetSecondWordCAC) {
    FEN_CYCLES(5);
    fen::St32(r, SecondStateOf(r) + kSsWordsCAC + fen::Lsl(r[0], 2), r[1]);
    FEN_RETURN_LR();
}
FEN_FUNC(SetSecondWordCC0) {
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, HolderAt(r, kWordsCC0HolderPool) + kHolderState) + kSsWordsCC0 + fen::Lsl(r[0], 2),
              r[1]);
    FEN_RETURN_LR();
}
FEN_FUNC(SetSecondWordCD4) {
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, HolderAt(r, kWordsCD4HolderPool) + kHolderState) + kSsWordsCD4 + fen::Lsl(r[0], 2),
              r[1]);
    FEN_RETURN_LR();
}

// Writes a kind's name into slot r0's text buffer and points the slot's
// string argument at it.
FEN_FUNC(SetArgKindName) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(TextBuffer128At);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[1] = r[5];
    r[2] = kKindNameStyle;
    FEN_CALL(KindNameFormatArg);
    FEN_CYCLES(5);
    fen::St32(r, SecondStateOf(r) + kSsWordsCD4 + fen::Lsl(r[4], 2), r[6]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The parameter block's flags word.
FEN_FUNC(SetParamFlags) {
    FEN_CYCLES(4);
    fen::St32(r, SecondStateOf(r) + kSsParamFlags, r[0]);
    FEN_RETURN_LR();
}
FEN_FUNC(SetParamFlagsOr30000) {
    FEN_CYCLES(5);
    fen::St32(r, SecondStateOf(r) + kSsParamFlags, r[0] | 0x30000);
    FEN_RETURN_LR();
}

// Resets the block: no row window, no mutes, no last key, a fresh parameter
// block; the first message starts a group.
FEN_FUNC(SecondStateInit) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = HolderAt(r, kHolderPool);
    r[1] = fen::Ld32(r, r[4] + kHolderState);
    for (r[0] = 0; r[0] < kRows; r[0]++) {
        FEN_CYCLES(4);
        fen::St8(r, r[1] + kSsGroupFlags + r[0], 0);
    }
    FEN_CYCLES(9);
    fen::St8(r, r[1] + kSsRowWindow, kNoWindowWord);
    fen::St8(r, r[1] + kSsMuteB, 0);
    fen::St8(r, r[1] + kSsMuteA, 0);
    fen::St32(r, r[4] + kHolderKey, 0);
    fen::St8(r, r[4] + kHolderGroup, 1);
    r[0] = 0;
    FEN_CALL(ResetMessageRows);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kHolderState) + kSsParams;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

// Empties the rows and returns the display to idle, only while the grid is on
// screen; with r0 set, a row window that was open also brings screen mode 0
// back and lets a frame pass.
FEN_FUNC(ResetMessageRows) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_CALL(ModeRedrawFlagGet);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[5] = SecondStateOf(r);
    for (r[0] = 0; r[0] < kRows; r[0]++) {
        FEN_CYCLES(4);
        fen::St8(r, r[5] + r[0] * kRowBytes, 0);
    }
    FEN_CYCLES(8);
    fen::St8(r, r[5] + kSsByteC8B, 0);
    fen::St16(r, r[5] + kSsWrite, 0);
    fen::St16(r, r[5] + kSsRead, 0);
    fen::St16(r, r[5] + kSsCountdown, 0);
    fen::St16(r, r[5] + kSsHalfC92, 4);
    fen::St32(r, r[5] + kSsRowState, kRowsIdle);
    FEN_CALL(MessageRowsClose);
    FEN_CYCLES(3);
    if (r[0] != 0 && r[4] != 0) {
        r[0] = 0;
        FEN_CALL(SetScreenMode);
        r[0] = kRowsClosedTag;
        FEN_CALL(ModeWaitFrame);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(SetSecondByteC8A) {
    FEN_CYCLES(4);
    fen::St8(r, SecondStateOf(r) + kSsRowsHeld, r[0]);
    FEN_RETURN_LR();
}
FEN_FUNC(GetSecondByteC8B) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, SecondStateOf(r) + kSsByteC8B);
    FEN_RETURN_LR();
}
FEN_FUNC(GetRowState) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, SecondStateOf(r) + kSsRowState);
    FEN_RETURN_LR();
}

// Waits frame by frame (tag r0) until the row display is idle and its window
// has printed everything.
FEN_FUNC(WaitMessageRowsIdle) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = SecondStateOf(r);
    for (;;) {
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[5] + kSsRowState) == kRowsIdle) {
            FEN_CALL(MessageRowsBusy);
            FEN_CYCLES(2);
            if (r[0] == 0) break;
        }
        r[0] = r[4];
        FEN_CALL(ModeWaitFrame);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5);
}

// Before a box opens: the row display idle, then up to 240 frames for the
// player to read the last lines, cut short once they have been up for 60
// frames or by a key.
FEN_FUNC(WaitMessageBoxFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    FEN_CALL(WaitMessageRowsIdle);
    FEN_CYCLES(4);
    r[5] = SecondStateOf(r);
    r[6] = fen::Ld32(r, kKeyStatePool);
    for (r[7] = 0; r[7] < kReadingPasses; r[7]++) {
        FEN_CYCLES(9);
        if (static_cast<s32>(fen::LdS16(r, r[5] + kSsCountdown)) < static_cast<s32>(kReadingSettled)) break;
        if ((fen::Ld16(r, r[6] + kKeysHeld) & 3) == 3) break;
        if ((fen::Ld16(r, r[6] + kKeysRepeat) & 0xF0) != 0) break;
        r[0] = r[4];
        FEN_CALL(ModeWaitFrame);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
