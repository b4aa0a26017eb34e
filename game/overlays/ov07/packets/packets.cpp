// The identity record both consoles exchange in sub-scene A: its check on
// reception, the answer handler that rebuilds the sent record as an empty one
// after a refusal and moves the sub-scene on, the veneer that opens a text
// prompt with text parameters, and a routine that returns its argument.
#include "game/overlays/ov07/layout.h"

using namespace ov07;

namespace {
constexpr u32 kValid = 1, kBadKind = 2, kBadSum = 3;
constexpr u32 kAnswerYes = 1;
} // namespace

// (record) -> 1 valid, 2 sum right but not the record's kind, 3 sum wrong.
FEN_FUNC(Ov7PacketCheck) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[4] + kIdRecordPayload;
    r[1] = kIdRecordPayloadBytes;
    FEN_CALL_OVERLAY(Ov1ByteSum8);
    FEN_CYCLES(6);
    if (r[0] != fen::Ld8(r, r[4] + kIrSum)) {
        r[0] = kBadSum;
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::Ld8(r, r[4] + kIrKind) == kIdRecordKindValue ? kValid : kBadKind;
    FEN_POP_RETURN(kR4);
}

// (unused, address of the answer byte): any answer but yes sends an empty identity.
FEN_FUNC(Ov7PacketPrepare) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = fen::Ld8(r, r[1]);
    r[4] = fen::Ld32(r, kAnswerHandlerPool);
    if (r[5] != kAnswerYes) {
        FEN_CYCLES(4);
        r[6] = fen::Ld32(r, r[4]) + kXaSentIdRecord;
        r[0] = r[6];
        r[1] = kIdRecordBytes;
        FEN_CALL(MemZero8);
        FEN_CYCLES(3);
        fen::St8(r, r[6] + kIrKind, kIdRecordKindValue);
        FEN_CALL(TextGlobalByte1);
        FEN_CYCLES(4);
        fen::St8(r, r[6] + kIrLanguage, r[0]);
        r[0] = r[6] + kIdRecordPayload;
        r[1] = kIdRecordPayloadBytes;
        FEN_CALL_OVERLAY(Ov1ByteSum8);
        FEN_CYCLES(2);
        fen::St8(r, r[6] + kIrSum, r[0]);
    }
    FEN_CYCLES(2);
    FEN_CALL_OVERLAY(Ov1LinkHandlerAck);
    FEN_CYCLES(7);
    r[0] = fen::Ld32(r, r[4]);
    fen::St8(r, r[0] + kXaAccepted, r[5] == kAnswerYes ? 1 : 0);
    fen::St32(r, r[0] + kXaState, fen::Ld32(r, kAnswerHandlerStatePool));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (flags, text id, TextParamBlock): every register as the caller left it.
FEN_FUNC(Ov7MessageOpenWithParams) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kMessageWithParamsPool));
}

FEN_FUNC(Ov7Identity) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}
