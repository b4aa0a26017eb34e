// The one way layer R sends a message to a peer: a kind and up to 32 number
// words, as a binary datagram over the upper link or as a text through the
// session's text object by role; kinds 2, 6, 8 and 9 are remembered for the
// driver's re-sends.
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/common.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

using namespace ov00;
using namespace ov00::svcr;
using namespace fen::regs;

namespace {

bool Remembered(u32 kind) { return kind == kSvcrKind2 || kind == kSvcrKind6 || kind == kSvcrKind8 || kind == 9; }

// The frame of SvcrPeerSend: stack arguments, the port, the 16-byte piece, the text.
constexpr u32 kPort = 8, kPiece = 12, kText = kPiece + kSvcrArgPieceBytes, kSendFrame = kText + kSvcrTextBytes;

// The argument text into the frame's buffer: the first word, then each next
// one while it fits in 511 characters. r4 kind, r8 words, r9 count.
fen::Flow ArgumentText(fen::Frame& f, u32* r) {
    r[10] = 0;
    if (r[8] != 0 && r[9] != 0) {
        FEN_CYCLES(8);
        fen::OutArg(r, 0, fen::Ld32(r, r[8]));
        r[0] = r[fen::SP] + kText;
        r[1] = kSvcrTextBytes;
        r[2] = fen::Ld32(r, kSvcrPeerSendFirstFormatPool);
        r[3] = fen::Ld32(r, r[8]);
        FEN_CALL_NTH(SysVariadicForwardB, 1);
        r[10] = r[0];
        for (r[11] = 1; r[11] < r[9]; r[11]++) {
            FEN_CYCLES(12);
            r[0] = r[fen::SP] + kPiece;
            r[1] = kSvcrArgPieceBytes;
            r[2] = fen::Ld32(r, kSvcrPeerSendNextFormatPool);
            r[3] = fen::Ld32(r, r[8] + 4 * r[11]);
            FEN_CALL_NTH(SysVariadicForwardB, 2);
            r[2] = r[0];
            if (r[10] + r[2] > kSvcrTextBytes - 1) break;
            r[0] = r[fen::SP] + kPiece;
            r[1] = r[fen::SP] + kText + r[10];
            r[7] = r[2];
            FEN_CALL(SysByteCopy);
            r[10] += r[7];
        }
    }
    fen::St8(r, r[fen::SP] + kText + r[10], 0);
    return fen::Flow::Next;
}

} // namespace

// r0 kind, r1 peer id, r2 address, r3 port; stack: words (may be 0), count.
// r0 = 0 when sent, else the code of the path taken.
FEN_FUNC(SvcrPeerSend) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kSendFrame;
    r[4] = r[0] & 0xFF;
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3] & 0xFFFF;
    r[8] = fen::InArg(r, f, 0);
    r[9] = fen::InArg(r, f, 1);
    const u32 ctx = Context(r);
    const u32 role = fen::Ld8(r, ctx + kSvcContextRole);
    if (role == kSvcRole0 ||
        (r[4] == kSvcrKind6 && (role == kSvcRole3 || fen::Ld8(r, ctx + kSvcContextFlag422) != 0))) {
        FEN_CYCLES(6);
        fen::OutArg(r, 0, r[9]);
        r[0] = r[4];
        r[1] = r[6];
        r[2] = r[7];
        r[3] = r[8];
        FEN_CALL(SvcrPeerSendBinary);
    } else {
        FEN_CYCLES(6);
        fen::St32(r, r[fen::SP] + kPort, r[7]);
        FEN_DO(ArgumentText(f, r));
        r[7] = fen::Ld32(r, r[fen::SP] + kPort);
        r[0] = fen::Ld32(r, Context(r) + kSvcContextHolder);
        r[1] = r[4];
        r[2] = r[5];
        r[3] = r[fen::SP] + kText;
        FEN_CALL(SvcrPeerSendText);
    }
    r[10] = r[0];
    if (Remembered(r[4])) {
        FEN_CYCLES(14);
        r[11] = Context(r);
        fen::St8(r, r[11] + kSvcrLastSentKind, r[4]);
        fen::St16(r, r[11] + kSvcrLastSentPort, r[7]);
        fen::St32(r, r[11] + kSvcrLastSentAddress, r[6]);
        fen::St32(r, r[11] + kSvcrLastSentPeerId, r[5]);
        fen::St32(r, r[11] + kSvcrLastSentArgCount, r[9]);
        FEN_CALL(SysTickGet);
        fen::St32(r, r[11] + kSvcrLastSentTick, r[0]);
        fen::St32(r, r[11] + kSvcrLastSentTick + 4, r[1]);
        if (r[8] != 0 && r[9] != 0) {
            r[0] = r[8];
            r[1] = r[11] + kSvcrLastSentArgs;
            r[2] = r[9] << 2;
            FEN_CALL(SysCpuCopy32);
        }
    }
    r[0] = r[10];
    r[fen::SP] += kSendFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// The binary datagram: signature, version, kind, payload length, own port,
// address and id, then at most 32 words; sent again while the link is busy,
// five attempts at most.
FEN_FUNC(SvcrPeerSendBinary) {
    FEN_CYCLES(16);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 8 + kSvcrDatagramHeaderBytes + 4 * kSvcrMaxArgs + 4;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[9] = fen::InArg(r, f, 0);
    if (r[9] > kSvcrMaxArgs) r[9] = kSvcrMaxArgs;
    if (r[3] == 0) r[9] = 0;
    const u32 dg = r[fen::SP] + 8;
    for (u32 i = 0; i < r[9]; i++) {
        FEN_CYCLES(4);
        fen::St32(r, dg + kSvcrDatagramArgs + 4 * i, fen::Ld32(r, r[3] + 4 * i));
    }
    FEN_CYCLES(16);
    const u32 signature = fen::Ld32(r, kSvcrBinarySignaturePool);
    for (u32 i = 0; i < kSvcrDatagramSignatureBytes; i++)
        fen::St8(r, dg + kSvcrDatagramSignature + i, fen::Ld8(r, signature + i));
    const u32 ctx = Context(r);
    fen::St32(r, dg + kSvcrDatagramVersion, kSvcrFormatVersion);
    fen::St8(r, dg + kSvcrDatagramKind, r[4]);
    fen::St8(r, dg + kSvcrDatagramLength, r[9] << 2);
    fen::St16(r, dg + kSvcrDatagramPort, fen::Ld16(r, ctx + kSvcContextOwnPort));
    fen::St32(r, dg + kSvcrDatagramAddress, fen::Ld32(r, ctx + kSvcContextOwnAddress));
    fen::St32(r, dg + kSvcrDatagramPeerId, fen::Ld32(r, ctx + kSvcContextOwnId));
    for (r[7] = 0;; r[7]++) {
        FEN_CYCLES(10);
        r[0] = r[5];
        r[1] = 0;
        r[2] = 0;
        FEN_CALL(SvcqAddrPortText);
        r[1] = r[0];
        fen::OutArg(r, 0, kSvcrDatagramHeaderBytes + (r[9] << 2));
        r[0] = fen::Ld32(r, Context(r) + kSvcContextLinkRecord);
        r[2] = r[6];
        r[3] = r[fen::SP] + 8;
        FEN_CALL(SvcrLinkSendTo);
        if (r[0] != kSvcrSendBusy || r[7] >= kSvcrSendRetries) break;
    }
    r[fen::SP] += 8 + kSvcrDatagramHeaderBytes + 4 * kSvcrMaxArgs + 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// r0 link record, r1 address text, r2 port, r3 data; stack: length. The
// link's flush with the address parsed and the port in network order.
FEN_FUNC(SvcrLinkSendTo) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[2];
    r[6] = r[3];
    r[0] = r[1];
    FEN_CALL(ULibInetAton);
    r[1] = r[0];
    r[2] = NetSwap16(r[5]);
    r[3] = r[6];
    r[0] = r[4] + kSvcLinkRecordConnection;
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    FEN_CALL(UpLinkForward);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// r0 text object handle, r1 kind, r2 peer id, r3 argument text (may be 0):
// the header, the kind byte and the text, cut to the buffer.
FEN_FUNC(SvcrPeerSendText) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8 + kSvcrTextBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    const u32 buffer = r[fen::SP] + 8;
    fen::OutArg(r, 0, kSvcrFormatVersion);
    fen::OutArg(r, 1, fen::Ld32(r, kSvcrTextHeaderWordBPool));
    r[0] = buffer;
    r[1] = kSvcrTextBytes;
    r[2] = fen::Ld32(r, kSvcrTextHeaderFormatPool);
    r[3] = fen::Ld32(r, kSvcrTextHeaderWordAPool);
    FEN_CALL(SysVariadicForwardB);
    r[8] = r[0];
    fen::St8(r, buffer + r[8], r[5]);
    fen::St8(r, buffer + r[8] + 1, 0);
    if (r[7] != 0) {
        FEN_CYCLES(10);
        r[0] = r[7];
        FEN_CALL(StrLength);
        r[2] = r[0];
        if (r[8] + r[2] > kSvcrTextBytes - 2) r[2] = fen::Ld32(r, kSvcrTextCutPool) - r[8] - 1;
        r[5] = r[2];
        r[0] = r[7];
        r[1] = buffer + r[8] + 1;
        FEN_CALL(SysByteCopy);
        fen::St8(r, buffer + r[8] + 1 + r[5], 0);
    }
    r[0] = r[4];
    r[1] = r[6];
    r[2] = buffer;
    FEN_CALL(SvcrSessionSendText);
    r[fen::SP] += 8 + kSvcrTextBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// r0 text object handle, r1 peer id, r2 text: handed to the session, 2 when
// it cannot be, 0 when the object swallows it.
FEN_FUNC(SvcrSessionSendText) {
    FEN_CYCLES(8);
    if (r[0] == 0 || fen::Ld32(r, r[0]) == 0) {
        r[0] = kSvcrSendBusy;
        FEN_RETURN_LR();
    }
    r[3] = fen::Ld32(r, r[0]);
    if (fen::Ld32(r, r[3] + kDocSessionIdle) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    const bool closed = fen::Ld32(r, r[3] + kDocSessionState) == kDocSessionRefusing;
    if (closed || r[2] == 0) {
        FEN_CYCLES(5);
        r[1] = fen::Ld32(r, closed ? kSvcrSessionTextStatePool : kSvcrSessionTextMissingPool);
        r[0] = r[4];
        FEN_CALL(DocSetStatusText);
        r[0] = kSvcrSendBusy;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(6);
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    r[3] = r[2];
    r[2] = 1;
    FEN_CALL(DocParseKindCodes);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}
