// Session messages that arrive as texts through the text-protocol session:
// the header check, the body's kind and '/'-separated numbers, one field.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {

constexpr u32 kVersionChar = 'v', kFieldSeparator = '/';

// r0 = whether the text at `text` begins with the marker whose address is at
// `pool`; `Nth` is the marker's place in the routine (each its own call sites).
template <u32 Nth>
fen::Flow BeginsWithMarker(fen::Frame& f, u32* r, u32 text, u32 pool) {
    r[6] = fen::Ld32(r, pool);
    r[0] = r[6];
    FEN_CALL_NTH(StrLength, Nth);
    r[7] = r[0];
    r[2] = r[0];
    r[0] = text;
    r[1] = r[6];
    FEN_CALL_NTH(MemCompare, Nth);
    r[0] = r[0] == 0 ? 1 : 0;
    return fen::Flow::Next;
}

} // namespace

// The receive side's routine for a session text: (passed on, received text
// record: +0 sender's peer id, +8 the text). Texts with a wrong header, or that
// arrive while layer Q is not in a peer session, are dropped.
FEN_FUNC(SvcrTextMessageEntry) {
    constexpr u32 kVersion = 0, kFrame = 16;
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kFrame;
    r[8] = r[0];
    r[4] = r[1];
    r[5] = fen::Ld32(r, r[4] + kSvcrTextRecordText);
    auto leave = [&] {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    };
    FEN_DO(BeginsWithMarker<1>(f, r, r[5], kSvcrTextMarker1Pool));
    if (r[0] == 0) return leave();
    FEN_CYCLES(10);
    r[5] += r[7];
    r[0] = r[5];
    r[1] = kVersionChar;
    FEN_CALL(StrFindChar);
    if (r[0] == 0 || r[0] - r[5] > kSvcrVersionDigits) return leave();
    r[6] = r[0];
    for (u32 i = 0; i < kFrame; i += 4) fen::St32(r, r[fen::SP] + kVersion + i, 0);
    r[0] = r[fen::SP] + kVersion;
    r[1] = r[5];
    r[2] = r[6] - r[5];
    FEN_CALL(StrCopyN);
    r[0] = r[fen::SP] + kVersion;
    r[1] = 0;
    r[2] = 10;
    FEN_CALL(StrToLong);
    if (r[0] != kSvcrFormatVersion) return leave();
    FEN_CYCLES(8);
    r[5] = r[6] + 1;
    FEN_DO(BeginsWithMarker<2>(f, r, r[5], kSvcrTextMarker2Pool));
    if (r[0] == 0) return leave();
    FEN_CYCLES(10);
    const u32 work = fen::Ld32(r, fen::Ld32(r, kSvcrTextWorkAreaPool));
    const u32 qState = fen::Ld32(r, work + kSvcWorkAreaQState);
    const u32 mode = fen::Ld8(r, work + kSvcWorkAreaContext + kSvcContextRole);
    if (qState != kSvcqQState5 && !(qState == kSvcqQState6 && (mode == kSvcRole2 || mode == kSvcRole3)))
        return leave();
    r[0] = r[8];
    r[1] = fen::Ld32(r, r[4] + kSvcrTextRecordSender);
    r[2] = r[5] + r[7];
    FEN_CALL(SvcrTextMessageParse);
    return leave();
}

// (unused, sender's peer id, body): the body's kind byte and up to 128 numbers
// to the session message step, without an address or port.
FEN_FUNC(SvcrTextMessageParse) {
    constexpr u32 kField = 8, kNumbers = kField + kSvcrFieldBytes, kFrame = kNumbers + 4 * kSvcrTextMaxNumbers;
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[1];
    r[5] = r[2];
    for (r[6] = 0; r[6] < kSvcrTextMaxNumbers; r[6]++) {
        FEN_CYCLES(8);
        r[0] = r[fen::SP] + kField;
        r[1] = r[5] + 1;
        r[2] = r[6];
        FEN_CALL(SvcrTextFieldsCopy);
        if (r[0] == ~0u) break;
        r[0] = r[fen::SP] + kField;
        r[1] = 0;
        r[2] = 10;
        FEN_CALL(StrToLong);
        fen::St32(r, r[fen::SP] + kNumbers + 4 * r[6], r[0]);
    }
    FEN_CYCLES(8);
    fen::OutArg(r, 0, r[fen::SP] + kNumbers);
    fen::OutArg(r, 1, r[6]);
    r[0] = fen::Ld8(r, r[5]);
    r[1] = r[4];
    r[2] = 0;
    r[3] = 0;
    FEN_CALL(SvcSessionStep);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (output, text, field index): field i of the '/'-separated text with a zero
// behind it, and its length; -1 when the text has no field i or it is empty.
// A field longer than the callers' 16-byte buffer is cut to fit it: the
// fields come from a peer's text.
FEN_FUNC(SvcrTextFieldsCopy) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[5];
    r[1] = 0;
    FEN_CALL_NTH(StrFindChar, 1);
    r[7] = r[0];
    for (; r[6] != 0; r[6]--) {
        FEN_CYCLES(6);
        r[0] = r[5];
        r[1] = kFieldSeparator;
        FEN_CALL_NTH(StrFindChar, 2);
        if (r[0] == 0) {
            r[0] = ~0u;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        r[5] = r[0] + 1;
    }
    FEN_CYCLES(8);
    r[0] = r[5];
    r[1] = kFieldSeparator;
    FEN_CALL_NTH(StrFindChar, 3);
    if (r[0] == 0) r[0] = r[7];
    if (r[0] == r[5]) {
        r[0] = ~0u;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[6] = r[0] - r[5];
    r[2] = r[6] < kSvcrFieldBytes - 1 ? r[6] : kSvcrFieldBytes - 1;
    r[7] = r[2];
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL(SysByteCopy);
    fen::St8(r, r[4] + r[7], 0);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
