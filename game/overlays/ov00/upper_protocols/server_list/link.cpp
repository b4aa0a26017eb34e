// The connection to the master server: the resend with one reopen, the
// reply cipher's key from the challenges, the dispatch by link state with the
// stream receive pump, close and release, and forwarding to a game host.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {
constexpr u32 kBareOptions = 0x02, kForwardType = 2, kForwardHeaderBytes = 9;
// The fixed-form forward: a 32-bit value behind this signature.
constexpr u8 kForwardValueSignature[6] = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2};
constexpr u32 kForwardValueBytes = 10;
} // namespace

// (connection, data, length): a send that fails before any reply byte came in
// reopens the connection once with a bare request and tries again.
FEN_FUNC(UpLinkSendRetry) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = 1;
    for (;;) {
        FEN_CYCLES(9);
        r[7] -= 1;
        r[0] = fen::Ld32(r, r[4] + kUlcSocket);
        r[1] = r[5];
        r[2] = r[6];
        r[3] = 0;
        FEN_CALL(ULibSockSend);
        if (static_cast<s32>(r[0]) > 0) {
            r[0] = 0;
            break;
        }
        if (static_cast<s32>(r[7]) < 0 || static_cast<s32>(fen::Ld32(r, r[4] + kUlcRecvCount)) > 0) {
            r[0] = 3;
            break;
        }
        FEN_CYCLES(10);
        r[0] = r[4];
        FEN_CALL(UpLinkConnClose);
        fen::OutArg(r, 0, 0);
        r[0] = r[4];
        r[1] = 0;
        r[2] = 0;
        r[3] = kBareOptions;
        FEN_CALL(UpLinkComposeRequest);
        if (r[0] != 0) {
            r[8] = r[0];
            r[0] = r[4];
            FEN_CALL(UpLinkFail);
            r[0] = r[8];
            break;
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

FEN_FUNC(UpLinkErrorTextSet) {
    FEN_CYCLES(3);
    fen::St32(r, r[0] + kUlcErrorText, r[1]);
    FEN_RETURN_LR();
}

// (connection, server challenge, its length): the challenge and the key text
// mixed into the client challenge, which then keys the reply cipher.
FEN_FUNC(UpLinkCipherKeyMix) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[4] + kUlcKeyText;
    FEN_CALL(StrLength);
    r[7] = r[0];
    for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(r[6]); r[8]++) {
        FEN_CYCLES(22);
        r[0] = r[8];
        r[1] = r[7];
        FEN_CALL(HookDivS32);
        r[9] = fen::LdS8(r, r[4] + kUlcKeyText + r[1]); // the key byte, signed
        r[10] = fen::Ld8(r, r[5] + r[8]) ^ fen::Ld8(r, r[4] + kUlcChallenge + (r[8] & 7));
        r[0] = r[9] * r[8];
        r[0] = r[0] - fen::Lsl(fen::DivPow2(r[0], 3), 3); // signed remainder by 8
        r[1] = r[4] + kUlcChallenge + r[0];
        fen::St8(r, r[1], fen::Ld8(r, r[1]) ^ r[10]);
    }
    r[0] = r[4] + kUlcCipher;
    r[1] = r[4] + kUlcChallenge;
    r[2] = 8;
    FEN_CALL(UpLinkCipherInit);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// (connection): retired records are freed, then the state's own step runs;
// closed connections do nothing.
FEN_FUNC(UpLinkDispatch) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(UpLinkServerFreeRetired);
    r[1] = fen::Ld32(r, r[4] + kUlcState);
    r[0] = r[4];
    if (r[1] == kUlcDatagrams) {
        FEN_CALL(UpLinkDatagramCollect);
    } else if (r[1] == kUlcMessages || r[1] == kUlcAwaiting) {
        FEN_CALL(UpLinkStreamReceive);
    } else {
        r[0] = 0;
    }
    FEN_POP_RETURN(kR4);
}

// (connection): what the socket holds goes behind the buffered bytes, is
// deciphered once the handshake is past, and feeds the reply processor or the
// message loop.
FEN_FUNC(UpLinkStreamReceive) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kUlcSocket);
    FEN_CALL(ULibSockCanRead);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(10);
    r[5] = fen::Ld32(r, r[4] + kUlcRecvCount);
    r[0] = fen::Ld32(r, r[4] + kUlcSocket);
    r[1] = fen::Ld32(r, r[4] + kUlcRecvBuffer) + r[5];
    r[2] = kUlcRecvBytes - r[5];
    r[3] = 0;
    FEN_CALL(ULibSockRecv);
    r[6] = r[0];
    if (r[6] == 0 || r[6] == ~0u) {
        r[0] = r[4];
        FEN_CALL(UpLinkFail);
        r[0] = 3;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kUlcRecvCount, r[5] + r[6]);
    if (fen::Ld32(r, r[4] + kUlcState) == kUlcMessages || static_cast<s32>(fen::Ld32(r, r[4] + kUlcParseState)) > 0) {
        r[0] = r[4] + kUlcCipher;
        r[1] = fen::Ld32(r, r[4] + kUlcRecvBuffer) + r[5];
        r[2] = r[6];
        FEN_CALL(UpLinkCipherDecrypt);
    }
    if (fen::Ld32(r, r[4] + kUlcState) == kUlcAwaiting) {
        FEN_CYCLES(4);
        r[0] = r[4];
        FEN_CALL(UpLinkReplyProcess);
        if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (fen::Ld32(r, r[4] + kUlcState) == kUlcMessages && static_cast<s32>(fen::Ld32(r, r[4] + kUlcRecvCount)) > 0) {
        r[0] = r[4];
        FEN_CALL(UpLinkMsgLoop);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (connection): buffer and socket go, the state becomes closed, the field
// list and the value table give back their texts.
FEN_FUNC(UpLinkConnClose) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kUlcRecvBuffer);
    if (r[0] != 0) FEN_CALL(ULibFree);
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kUlcRecvBuffer, 0);
    fen::St32(r, r[4] + kUlcRecvCount, 0);
    r[0] = fen::Ld32(r, r[4] + kUlcSocket);
    if (r[0] != ~0u) FEN_CALL(ULibSockClose);
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kUlcSocket, ~0u);
    fen::St32(r, r[4] + kUlcState, kUlcClosed);
    r[0] = r[4];
    FEN_CALL(UpLinkFieldListFree);
    fen::St32(r, r[4] + kUlcExpected, ~0u);
    r[0] = r[4];
    FEN_CALL(UpLinkValueTableClear);
    FEN_POP_RETURN(kR4);
}

// (connection): every server record freed, the interned-text table dropped
// when nothing holds a text any more, the record array destroyed.
FEN_FUNC(UpLinkConnRelease) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(UpLinkConnClose);
    r[0] = r[4];
    FEN_CALL(UpLinkServerListClear);
    FEN_CALL(UpLinkInternTableDrop);
    r[0] = fen::Ld32(r, r[4] + kUlcRecords);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        FEN_CALL(ULibArrayDestroy);
        fen::St32(r, r[4] + kUlcRecords, 0);
    }
    FEN_POP_RETURN(kR4);
}

// (connection): each descriptor's name loses its reference, then the list.
FEN_FUNC(UpLinkFieldListFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    if (fen::Ld32(r, r[4] + kUlcFields) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    for (r[5] = 0;; r[5]++) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[4] + kUlcFields);
        FEN_CALL(ULibArrayCount);
        if (static_cast<s32>(r[5]) >= static_cast<s32>(r[0])) break;
        r[0] = fen::Ld32(r, r[4] + kUlcFields);
        r[1] = r[5];
        FEN_CALL(ULibArrayAt);
        r[1] = fen::Ld32(r, r[0] + kUfdName);
        r[0] = r[4];
        FEN_CALL(UpLinkInternRelease);
    }
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[4] + kUlcFields);
    FEN_CALL(ULibArrayDestroy);
    fen::St32(r, r[4] + kUlcFields, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (connection): each text of the value table loses its reference.
FEN_FUNC(UpLinkValueTableClear) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(fen::Ld32(r, r[4] + kUlcValueCount)); r[5]++) {
        FEN_CYCLES(7);
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[4] + kUlcValues + fen::Lsl(r[5], 2));
        FEN_CALL(UpLinkInternRelease);
    }
    fen::St32(r, r[4] + kUlcValueCount, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (connection, host address, host port, payload; stack: payload length): a
// closed connection is reopened with a bare request first; the payload goes
// behind a 9-byte header naming the host.
FEN_FUNC(UpLinkForward) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 16; // the composer's stack word, then the header
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    if (fen::Ld32(r, r[4] + kUlcState) == kUlcClosed) {
        FEN_CYCLES(8);
        fen::OutArg(r, 0, 0);
        r[0] = r[4];
        r[1] = 0;
        r[2] = 0;
        r[3] = kBareOptions;
        FEN_CALL(UpLinkComposeRequest);
        if (fen::Ld32(r, r[4] + kUlcState) == kUlcClosed) {
            r[0] = 3;
            r[fen::SP] += 16;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    FEN_CYCLES(16);
    r[1] = r[fen::SP] + 4;
    r[2] = r[8] + kForwardHeaderBytes;
    fen::St8(r, r[1], fen::Lsr(r[2], 8));
    fen::St8(r, r[1] + 1, r[2]);
    fen::St8(r, r[1] + 2, kForwardType);
    for (u32 i = 0; i < 4; i++) fen::St8(r, r[1] + 3 + i, fen::Lsr(r[5], 8 * i));
    fen::St8(r, r[1] + 7, r[6]);
    fen::St8(r, r[1] + 8, fen::Lsr(r[6], 8));
    r[0] = r[4];
    r[2] = kForwardHeaderBytes;
    FEN_CALL(UpLinkSendRetry);
    if (r[0] == 0) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[4] + kUlcSocket);
        r[1] = r[7];
        r[2] = r[8];
        r[3] = 0;
        FEN_CALL(ULibSockSend);
        r[0] = static_cast<s32>(r[0]) < 0 ? 3 : 0;
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (connection, host address, host port, value): the value, big-endian, goes
// to the host behind the signature.
FEN_FUNC(UpLinkForwardValue) {
    FEN_CYCLES(20);
    fen::Push(r, kLr);
    r[fen::SP] -= 20; // the payload length word, then the payload
    const u32 payload = r[fen::SP] + 4;
    for (u32 i = 0; i < 6; i++) fen::St8(r, payload + i, kForwardValueSignature[i]);
    for (u32 i = 0; i < 4; i++) fen::St8(r, payload + 6 + i, fen::Lsr(r[3], 24 - 8 * i));
    fen::OutArg(r, 0, kForwardValueBytes);
    r[3] = payload;
    FEN_CALL(UpLinkForward);
    r[fen::SP] += 20;
    FEN_POP_RETURN(0);
}
