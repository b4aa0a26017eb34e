// A message about an entity in the message box: its name (or its id's) in
// message slot 1 and a number in the argument word, and, with a value, a
// choice whose answer 1 is the result; three entries with fixed last
// arguments, one of them closing the side window after the box.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kMenuHookPool = 0x022F0AA0;
constexpr u32 kNameSlot = 1, kAccepted = 1;
// Frame: one outgoing word, the 16-byte descriptor at SP + 8, the 8-byte
// choice record at SP + 24.
constexpr u32 kDescriptor = 8, kChoice = 24, kPromptFrame = 32;
} // namespace

// r2 is not read; the stack word is the flag byte.
FEN_FUNC(MessagePrompt) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kPromptFrame;
    r[4] = r[0]; // message id
    r[5] = r[1]; // entity
    r[6] = r[3]; // value
    r[8] = fen::InArg<u8>(r, f, 0);
    r[7] = fen::Ld32(r, r[5] + kEntData);
    r[0] = r[fen::SP] + kDescriptor;
    r[1] = fen::LdS16(r, r[7] + kDataId);
    FEN_CALL(InitRec16Default);
    FEN_CYCLES(2);
    bool byId = fen::Ld8(r, r[7] + kDataSide) != 0;
    if (!byId) {
        r[0] = r[5];
        FEN_CALL(StateRecordSpecialCheck);
        FEN_CYCLES(2);
        byId = r[0] != 0;
    }
    if (byId) {
        FEN_CYCLES(2);
        r[0] = kNameSlot;
        r[1] = fen::LdS16(r, r[7] + kDataId);
        FEN_CALL(SetArgKindName);
        FEN_CYCLES(1);
        r[0] = fen::LdS16(r, r[7] + kDataId);
        FEN_CALL(SetParamFlags);
    } else {
        FEN_CYCLES(3);
        r[0] = kNameSlot;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(FormatEntityName);
        FEN_CYCLES(1);
        r[0] = fen::LdS16(r, r[7] + kDataMember);
        FEN_CALL(SetParamFlagsOr30000);
    }
    FEN_CYCLES(2);
    if (r[6] == 0) {
        r[0] = r[fen::SP] + kDescriptor;
        FEN_CALL_NTH(Veneer34d65c, 1);
        FEN_CALL_NTH(SecondStateBase, 1);
        FEN_CYCLES(5);
        r[1] = r[0];
        r[0] = r[4];
        r[2] = 0;
        r[3] = 1;
        fen::OutArg(r, 0, 1);
        FEN_CALL_NTH(MessageBoxPrintById, 1);
        FEN_CALL_NTH(Veneer34d650, 1);
        FEN_CYCLES(2);
        r[0] = 1;
        r[fen::SP] += kPromptFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(5);
    r[0] = r[fen::SP] + kChoice;
    r[1] = 1;
    r[2] = r[6];
    r[3] = 1;
    fen::OutArg(r, 0, 1);
    FEN_CALL(ChoiceSpecFill);
    FEN_CYCLES(2);
    if (r[8] != 0) {
        r[0] = fen::Ld32(r, kMenuHookPool);
        FEN_CALL(MessageBoxSetMenuHook);
    }
    FEN_CYCLES(1);
    r[0] = r[fen::SP] + kDescriptor;
    FEN_CALL_NTH(Veneer34d65c, 2);
    FEN_CALL_NTH(SecondStateBase, 2);
    FEN_CYCLES(5);
    r[1] = r[0];
    r[0] = r[4];
    r[2] = r[fen::SP] + kChoice;
    r[3] = 1;
    fen::OutArg(r, 0, 0);
    FEN_CALL_NTH(MessageBoxPrintById, 2);
    FEN_CALL_NTH(Veneer34d650, 2);
    FEN_CALL(MessageBoxResult);
    FEN_CYCLES(3);
    r[0] = r[0] == kAccepted ? 1 : 0;
    r[fen::SP] += kPromptFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

FEN_FUNC(MessagePromptA) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    fen::OutArg(r, 0, 0);
    r[3] = 0;
    FEN_CALL(MessagePrompt);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

FEN_FUNC(MessagePromptB) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    fen::OutArg(r, 0, 0);
    FEN_CALL(MessagePrompt);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// Whatever the answer, the side window closes after the box.
FEN_FUNC(MessagePromptCloseSide) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 1);
    FEN_CALL(MessagePrompt);
    FEN_CYCLES(1);
    r[4] = r[0];
    FEN_CALL(SideWindowClose);
    FEN_CYCLES(1);
    r[0] = r[4];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}
