// Asking whether an entity of a slot is to leave and, on yes, taking it off
// the grid and ending the mode, with a closing message that names it from a
// copy taken before the mode's reset.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kEmptySlotMessagePool = 0x022F5F0C, kQuestionBasePool = 0x022F5F10, kSecondClosingPool = 0x022F5F14;
constexpr u32 kQuestionA = 0, kQuestionB = 1, kQuestionC = 2, kQuestionD = 3, kClosingA = 4, kClosingD = 6;
constexpr u32 kRecordId = 8, kRemovalKind = 604;
// Frame: one outgoing stack word, then the 64-byte copy of the name.
constexpr u32 kNameCopy = 8, kNameBytes = 64, kRemoveFrame = 72;
} // namespace

FEN_FUNC(RemoveSlotEntityAndEndMode) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld8(r, r[0] + 4);
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + fen::Lsl(r[4], 2));
    r[2] = 0;
    FEN_CALL(RemoveEntityAndEndMode);
    FEN_POP_RETURN(kR4);
}

// r0 (the leader) is not used.
FEN_FUNC(RemoveEntityAndEndMode) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kRemoveFrame;
    r[4] = r[1];
    if (r[4] == 0) {
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = fen::Ld32(r, kEmptySlotMessagePool);
        r[2] = 1;
        FEN_CALL(OpenMessageBoxA);
        r[fen::SP] += kRemoveFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = 0;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_CYCLES(6);
    r[7] = fen::Ld32(r, kQuestionBasePool);
    r[5] = r[7] + kQuestionA; // question
    r[6] = r[7] + kClosingA;  // closing message
    r[0] = fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kDataMember);
    if (static_cast<s32>(r[0]) >= 0) {
        FEN_CALL(StateRecord104At);
        FEN_CYCLES(3);
        const u32 id = fen::LdS16(r, r[0] + kRecordId);
        r[0] = id;
        FEN_CALL(PoolVeneer9C40);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[5] = r[7] + kQuestionD;
            r[6] = r[7] + kClosingD;
        } else {
            r[0] = id;
            FEN_CALL(PoolVeneer9C68);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[6] = fen::Ld32(r, kSecondClosingPool);
                FEN_CALL(AreaIn180To190);
                FEN_CYCLES(2);
                r[5] = r[7] + (r[0] != 0 ? kQuestionC : kQuestionB);
            }
        }
    }
    FEN_CYCLES(5);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 1;
    r[3] = 1;
    fen::OutArg(r, 0, 1);
    FEN_CALL(ShowMessageBoxById);
    FEN_CYCLES(2);
    if (r[0] != 1) {
        r[fen::SP] += kRemoveFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = 0;
    FEN_CALL(GridDrawFlagsSet);
    r[0] = 0;
    FEN_CALL(TextBuffer128At);
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = r[fen::SP] + kNameCopy;
    r[2] = kNameBytes;
    FEN_CALL(StrCopyN);
    // A name of 64 characters or more is cut to 63 so the copy stays a string.
    FEN_CYCLES(2);
    fen::St8(r, r[fen::SP] + kNameCopy + kNameBytes - 1, 0);
    r[0] = r[4];
    FEN_CALL(EffectVeneer690C);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = kRemovalKind;
    r[2] = 0;
    FEN_CALL(RemoveEntityFromGrid);
    FEN_CALL(UpdatePartyCondition65);
    FEN_CALL(ModeResetViaOv10);
    FEN_CALL(PartyPanelsRefresh);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[fen::SP] + kNameCopy;
    FEN_CALL(SetSecondWordCD4);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[6];
    r[2] = 1;
    FEN_CALL(OpenMessageBoxB);
    r[fen::SP] += kRemoveFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
