// The wire side of a session's direct links: bytes go to the link's connection
// of the extension block while it has room (always a reserve below its free
// space), the rest waits in the link's send buffer; buffers drop what is
// consumed from their front.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/ulink_layout.h"
#include "game/overlays/ov00/upper_protocols/session_extension/upext_layout.h"

using namespace ov00;

namespace {

// DocExtSend (address r8, port r9, the session's service name, bytes r0,
// count r1, delivery flag 1); r4 the handle. Its result is left in r0.
fen::Flow SendOnConnection(fen::Frame& f, u32* r, u32 nth) {
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, r[1]);
    fen::OutArg(r, 1, 1);
    r[3] = r[0];
    r[2] = fen::Ld32(r, r[4]) + kDocSessionServiceName;
    r[0] = r[8];
    r[1] = r[9];
    FEN_CALL_NTH(DocExtSend, nth);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}

// DocExtSendSpace of the connection (address r8, port r9), in r0.
fen::Flow SendSpace(fen::Frame& f, u32* r, u32 nth) {
    r[0] = r[8];
    r[1] = r[9];
    FEN_CALL_NTH(DocExtSendSpace, nth);
    return fen::Flow::Next;
}

} // namespace

// (handle, link, value) -> 0.
FEN_FUNC(DocLinkNop) {
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_RETURN_LR();
}

// (handle, link, bytes, n) -> 0, or 1 when the buffered rest found no memory.
// Nothing overtakes bytes already buffered or queued on the link.
FEN_FUNC(DocLinkSendBytes) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (r[7] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[10] = 0;
    r[8] = fen::Ld32(r, r[5] + kDocLinkAddress);
    r[9] = fen::Ld16(r, r[5] + kDocLinkPort);
    if (fen::Ld32(r, r[5] + kDocLinkSend + kDocTextLength) ==
            fen::Ld32(r, r[5] + kDocLinkSend + kDocLinkBufConsumed) &&
        fen::Ld32(r, fen::Ld32(r, r[5] + kDocLinkQueue) + kUlaCount) == 0) {
        FEN_CYCLES(6);
        FEN_DO(SendSpace(f, r, 1));
        if (static_cast<s32>(r[7]) <= static_cast<s32>(r[0] - kDocLinkSendReserve)) {
            FEN_CYCLES(6);
            r[0] = r[6];
            r[1] = r[7];
            FEN_DO(SendOnConnection(f, r, 1));
            r[10] = r[7];
        } else {
            FEN_CYCLES(4);
            FEN_DO(SendSpace(f, r, 2));
            if (r[0] > kDocLinkSendReserve) {
                FEN_CYCLES(6);
                r[10] = r[0] - kDocLinkSendReserve;
                if (r[10] > r[7]) r[10] = r[7];
                r[0] = r[6];
                r[1] = r[10];
                FEN_DO(SendOnConnection(f, r, 2));
            }
        }
    }
    FEN_CYCLES(4);
    r[3] = r[7] - r[10];
    if (r[3] != 0) {
        r[0] = r[4];
        r[1] = r[5] + kDocLinkSend;
        r[2] = r[6] + r[10];
        FEN_CALL(DocTextAppendBytes);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// (handle, link, text): DocLinkSendBytes of the text without its zero.
FEN_FUNC(DocLinkSendText) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[2];
    FEN_CALL(StrLength);
    r[3] = r[0];
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(DocLinkSendBytes);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (handle, address, port, buffer; &gone, compact) -> 0. Sends what is pending,
// in one piece when it fits, else in chunks while the connection has room
// and takes them; compacts the buffer or advances its consumed count, and
// tells whether the connection is gone.
FEN_FUNC(DocLinkFlush) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[8] = r[1];
    r[9] = r[2];
    r[5] = r[3];
    r[6] = fen::Ld32(r, r[5] + kDocTextLength) - fen::Ld32(r, r[5] + kDocLinkBufConsumed); // pending
    if (r[6] == 0) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[7] = 0; // sent
    r[10] = fen::Ld32(r, r[5] + kDocTextData) + fen::Ld32(r, r[5] + kDocLinkBufConsumed);
    FEN_DO(SendSpace(f, r, 1));
    if (static_cast<s32>(r[6]) <= static_cast<s32>(r[0] - kDocLinkSendReserve)) {
        FEN_CYCLES(5);
        r[0] = r[10];
        r[1] = r[6];
        FEN_DO(SendOnConnection(f, r, 1));
        r[7] = r[6];
        r[6] = 0;
    } else {
        do {
            FEN_CYCLES(10);
            FEN_DO(SendSpace(f, r, 2));
            if (static_cast<s32>(r[0]) <= static_cast<s32>(2 * kDocLinkSendReserve)) break;
            r[11] = r[0] - kDocLinkSendReserve;
            if (r[11] > r[6]) r[11] = r[6];
            r[0] = r[10] + r[7];
            r[1] = r[11];
            FEN_DO(SendOnConnection(f, r, 2));
            if (r[0] == 8) break;
            r[7] += r[11];
            r[6] -= r[11];
        } while (r[6] != 0);
    }
    FEN_CYCLES(6);
    r[10] = fen::Ld32(r, r[5] + kDocTextLength);
    r[11] = fen::Ld32(r, r[5] + kDocLinkBufConsumed);
    if (fen::InArg(r, f, 1) != 0) {
        if (r[7] != 0) {
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, r[5] + kDocTextData);
            r[1] = r[0] + r[7];
            r[2] = r[6] + 1;
            FEN_CALL(MemMove);
            r[10] -= r[7];
        }
    } else {
        r[11] += r[7];
    }
    FEN_CYCLES(8);
    fen::St32(r, r[5] + kDocTextLength, r[10]);
    fen::St32(r, r[5] + kDocLinkBufConsumed, r[11]);
    r[0] = r[8];
    r[1] = r[9];
    r[2] = r[fen::SP];
    FEN_CALL(DocExtLookupEntry);
    fen::St32(r, fen::InArg(r, f, 0), fen::Ld32(r, r[fen::SP]) == kUpPeerStatusGone ? 1 : 0);
    r[0] = 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// (handle, buffer) -> 0: moves the unconsumed bytes to the front.
FEN_FUNC(DocLinkBufferCompact) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[1];
    if (r[4] == 0 || fen::Ld32(r, r[4] + kDocTextData) == 0 || fen::Ld32(r, r[4] + kDocLinkBufConsumed) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[5] = fen::Ld32(r, r[4] + kDocLinkBufConsumed);
    r[6] = fen::Ld32(r, r[4] + kDocTextLength) - r[5];
    if (r[6] != 0) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[4] + kDocTextData);
        r[1] = r[0] + r[5];
        r[2] = r[6];
        FEN_CALL(MemMove);
    }
    FEN_CYCLES(6);
    fen::St8(r, fen::Ld32(r, r[4] + kDocTextData) + r[6], 0);
    fen::St32(r, r[4] + kDocLinkBufConsumed, 0);
    fen::St32(r, r[4] + kDocTextLength, r[6]);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
