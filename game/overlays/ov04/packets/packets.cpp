// The list header check overlay 1 runs on a received header packet, the
// handler of the partner's one-byte answer on link channel 1, and the
// sender's replacement of kind-180 items by a weighted random kind.
#include "game/overlays/ov04/layout.h"

using namespace ov04;

// The header is checked whatever the mode; its kind before its sum.
FEN_FUNC(Ov4CheckHeaderPacket) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[4] + kPkBody;
    r[1] = kHeaderPacketSummed;
    FEN_CALL_OVERLAY(Ov1ByteSum8);
    FEN_CYCLES(6);
    r[1] = fen::Ld8(r, r[4] + kPkKind);
    if (r[1] != kHeaderPacketKind) {
        r[0] = kCheckWrongKind;
        FEN_POP_RETURN(kR4);
    }
    r[1] = fen::Ld8(r, r[4] + kPkSum);
    r[0] = r[0] == r[1] ? kCheckValid : kCheckWrongSum;
    FEN_POP_RETURN(kR4);
}

// (r0, r1 = the received bytes): keeps the partner's answer and moves the
// scene to the state that acts on it.
FEN_FUNC(Ov4AnswerReceived) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL_OVERLAY(Ov1LinkHandlerAck);
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, fen::Ld32(r, kAnswerPtrPool));
    fen::St8(r, r[1] + kWbAnswer, fen::Ld8(r, r[4]));
    fen::St32(r, r[1] + kWbState, fen::Ld32(r, kAnswerStatePool));
    FEN_POP_RETURN(kR4);
}

// (GameRec): gives the record a kind drawn from the kind table's cumulative
// weights; a single item is drawn again until its kind passes the flag test.
FEN_FUNC(Ov4RandomKindPick) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    for (;;) {
        FEN_CYCLES(3);
        r[0] = kKindRandomRange;
        FEN_CALL(Rand16Below);
        FEN_CYCLES(7);
        r[1] = fen::Ld32(r, fen::Ld32(r, kRandomKindPtrPool));
        r[3] = fen::Ld32(r, r[1] + kWbKindTable);
        r[2] = static_cast<u32>(fen::LdS16(r, r[3])); // entries left
        r[3] += kKindTableWeights;
        while (static_cast<s32>(r[2]) > 1 && static_cast<s32>(r[0]) >= static_cast<s32>(fen::LdS16(r, r[3]))) {
            FEN_CYCLES(6);
            r[3] += kKindEntryBytes;
            r[2] -= 1;
        }
        FEN_CYCLES(5);
        r[1] = static_cast<u32>(fen::LdS16(r, r[3] + kKindEntryKind));
        r[0] = r[4];
        r[2] = 0;
        FEN_CALL(GameStateVeneerB);
        FEN_CALL(Ov4GetVariant);
        FEN_CYCLES(3);
        if (r[0] != 0) break;
        r[0] = static_cast<u32>(fen::LdS16(r, r[4] + kGameRecId));
        FEN_CALL(Rec16Flag2);
        FEN_CYCLES(3);
        if (r[0] != 0) break;
    }
    FEN_POP_RETURN(kR4);
}

// Once per kind replaced before a completed send.
FEN_FUNC(Ov4CounterAdvance) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = 0;
    for (;;) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, fen::Ld32(r, kCounterPtrPool));
        r[0] = fen::Ld32(r, r[0] + kWbReplacedCount);
        if (static_cast<s32>(r[4]) >= static_cast<s32>(r[0])) break;
        FEN_CALL(ForwardCounterPlus1);
        r[4] += 1;
    }
    FEN_POP_RETURN(kR4);
}
