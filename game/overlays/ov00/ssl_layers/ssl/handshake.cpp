// The receiving half of the layer (records off an SSL connection, checked
// and dispatched by content type, handshake messages walked one by one into
// the running hashes), the non-blocking record assembly for the pending-data
// query, and the SSL 3.0 client handshake with its messages.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"

using namespace ov00;

namespace {

u32 Header16(u32* r, u32 at) { return fen::Ld8(r, at) << 8 | fen::Ld8(r, at + 1); }
u32 Be24(u32* r, u32 at) { return fen::Ld8(r, at) << 16 | fen::Ld8(r, at + 1) << 8 | fen::Ld8(r, at + 2); }
void PutBe16(u32* r, u32 at, u32 v) {
    fen::St8(r, at, fen::Lsr(v, 8));
    fen::St8(r, at + 1, v);
}
void PutBe24(u32* r, u32 at, u32 v) {
    fen::St8(r, at, fen::Lsr(v, 16));
    PutBe16(r, at + 1, v);
}
void SetState(u32* r, u32 context, u32 state) { fen::St8(r, context + kSslState, state); }
u32 State(u32* r, u32 context) { return fen::Ld8(r, context + kSslState); }
// The routine in the hook word that `pool` names.
u32 Hook(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }

// IpConnTransmit(data, length, 0, 0; connection r4 on the stack).
fen::Flow Transmit(fen::Frame& f, u32* r, u32 data, u32 length, u32 nth) {
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, r[4]);
    r[0] = data;
    r[1] = length;
    r[2] = 0;
    r[3] = 0;
    if (nth == 1)
        FEN_CALL_NTH(IpConnTransmit, 1);
    else
        FEN_CALL_NTH(IpConnTransmit, 2);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}

// One Finished half of `context` into `out` (peer 0: this side's, 1: the
// peer's) over a saved copy of its running hash, which the half consumes.
template <bool kSha1>
fen::Flow FinishedHalfSaved(fen::Frame& f, u32* r, u32 context, u32 out, u32 peer) {
    const u32 running = context + (kSha1 ? kSslHandshakeSha1 : kSslHandshakeMd5),
              saved = context + (kSha1 ? kSslScratchSha1 : kSslScratchMd5),
              bytes = kSha1 ? kSha1ContextBytes : kMd5ContextBytes;
    r[0] = running;
    r[1] = saved;
    r[2] = bytes;
    FEN_CALL_NTH(SysByteCopy, kSha1 ? 3 : 1);
    r[0] = context;
    r[1] = out;
    r[2] = peer;
    if constexpr (kSha1)
        FEN_CALL(SslFinishedSha1);
    else
        FEN_CALL(SslFinishedMd5);
    r[0] = saved;
    r[1] = running;
    r[2] = bytes;
    FEN_CALL_NTH(SysByteCopy, kSha1 ? 4 : 2);
    return fen::Flow::Next;
}

} // namespace

// (context, data, length): both running handshake hashes, SHA-1 first.
FEN_FUNC(SslHandshakeHash) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[4] + kSslHandshakeSha1;
    FEN_CALL(SslSha1Update);
    r[0] = r[4] + kSslHandshakeMd5;
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(SslMd5Update);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (destination, length, connection) -> 0 once length bytes are copied out of
// the connection's receive buffer, -1 when it delivers nothing more first.
FEN_FUNC(SslReadRaw) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    do {
        FEN_CYCLES(10);
        r[0] = r[fen::SP];
        r[1] = r[6];
        FEN_CALL(IpConnWaitData);
        const u32 count = fen::Ld32(r, r[fen::SP]);
        if (count == 0) {
            r[0] = static_cast<u32>(-1);
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        r[7] = count > r[5] ? r[5] : count;
        r[1] = r[4];
        r[2] = r[7];
        FEN_CALL(SysByteCopy);
        r[0] = r[7];
        r[1] = r[6];
        FEN_CALL(IpConnReadCopy);
        r[5] -= r[7];
        r[4] += r[7];
    } while (static_cast<s32>(r[5]) > 0);
    r[0] = 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (connection) -> the state after one record: waits for a header, reads the
// whole record (SSL 3.0, or the SSLv2-compatible hello in the server role)
// into a fresh buffer and processes it; 9 when the connection failed.
FEN_FUNC(SslReadRecord) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kIcSslSession);
    const auto fail = [&]() -> fen::Flow {
        SetState(r, r[5], kSslStateFailed);
        r[0] = kSslStateFailed;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    };
    for (;;) {
        FEN_CYCLES(8);
        r[0] = r[fen::SP];
        r[1] = r[4];
        FEN_CALL_NTH(IpConnWaitData, 1);
        r[6] = r[0];
        if (fen::Ld32(r, r[fen::SP]) == 0) return fail();
        if (fen::Ld32(r, r[fen::SP]) >= kSslRecordHeader) break;
    }
    if (fen::Ld8(r, r[6]) == 0x80) {
        if (fen::Ld8(r, r[5] + kSslRole) == 0 || State(r, r[5]) != 0) return fail();
        r[7] = fen::Ld8(r, r[6] + 1);
        r[0] = 2;
        r[1] = r[4];
        FEN_CALL(IpConnReadCopy);
        // (An empty SSLv2 body has no message type to look at: refused.)
        if (r[7] == 0) return fail();
        r[0] = r[7];
        FEN_CALL_ADDRESS_NTH(Hook(r, kSslReadAllocPool), 1);
        if (r[0] == 0) return fail();
        r[6] = r[0];
        r[1] = r[7];
        r[2] = r[4];
        FEN_CALL_NTH(SslReadRaw, 1);
        if (r[0] != 0 || fen::Ld8(r, r[6]) != 1) {
            SetState(r, r[5], kSslStateFailed);
        } else {
            r[0] = r[5];
            r[1] = r[6] + 1;
            FEN_CALL(SslProcessClientHelloV2);
        }
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[7];
        FEN_CALL(SslHandshakeHash);
        r[0] = r[6];
        FEN_CALL_ADDRESS_NTH(Hook(r, kSslReadReleasePool), 2);
        r[0] = State(r, r[5]);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[7] = Header16(r, r[6] + 3) + kSslRecordHeader;
    if (r[7] > fen::Ld32(r, fen::Ld32(r, kSslReadMaxRecordPool))) return fail();
    r[0] = r[7];
    FEN_CALL_ADDRESS_NTH(Hook(r, kSslReadAllocPool), 3);
    if (r[0] == 0) return fail();
    r[6] = r[0];
    r[1] = r[7];
    r[2] = r[4];
    FEN_CALL_NTH(SslReadRaw, 2);
    if (r[0] != 0) {
        r[0] = r[6];
        FEN_CALL_ADDRESS_NTH(Hook(r, kSslReadReleasePool), 4);
        return fail();
    }
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(SslProcessRecord);
    r[0] = State(r, r[5]);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (context, record): decrypts and checks the record when the state asks for
// it and dispatches it by content type; takes the buffer, which becomes the
// context's record buffer for application data and is released otherwise.
FEN_FUNC(SslProcessRecord) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    const auto release = [&](u32 nth) -> fen::Flow {
        r[0] = r[5];
        FEN_CALL_ADDRESS_NTH(Hook(r, kSslProcessReleasePool), nth);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    };
    if (State(r, r[4]) == kSslStateFailed) return release(1);
    r[6] = Header16(r, r[5] + 3) + kSslRecordHeader; // total
    const u32 type = fen::Ld8(r, r[5]);
    const u32 state = State(r, r[4]);
    if (((state == 7 || state == 8) && type != 21) || (type == 21 && r[6] > 7)) {
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(SslRecordUnprotect);
        r[6] = r[0];
        if (State(r, r[4]) == kSslStateFailed) return release(2);
    }
    FEN_CYCLES(8);
    switch (fen::Ld8(r, r[5])) {
    case 20: // ChangeCipherSpec: the read side takes the negotiated keys
        if (fen::Ld32(r, r[4] + kSslReadMacSecret) == 0) {
            SetState(r, r[4], kSslStateFailed);
        } else {
            for (u32 i = 0; i < kSslSeqBytes; i++) fen::St8(r, r[4] + kSslReadSeq + i, 0);
            SetState(r, r[4], 7);
        }
        break;
    case 21: // alert: only a fatal one ends the connection
        if (fen::Ld8(r, r[5] + kSslRecordHeader) == 2) SetState(r, r[4], kSslStateFailed);
        break;
    case 22:                            // handshake: the messages one after the other
        r[7] = r[6] - kSslRecordHeader; // remaining
        r[8] = r[5] + kSslRecordHeader; // message
        for (;;) {
            FEN_CYCLES(12);
            // (A message running past the record's end is refused.)
            if (static_cast<s32>(r[7]) < 4 || Be24(r, r[8] + 1) > r[7] - 4) {
                SetState(r, r[4], kSslStateFailed);
                break;
            }
            const u32 kind = fen::Ld8(r, r[8]);
            r[0] = r[4];
            r[1] = r[8] + 4;
            switch (kind) {
            case 1:
                if (fen::Ld8(r, r[4] + kSslRole) != 0 && State(r, r[4]) == 0) FEN_CALL(SslProcessClientHello);
                break;
            case 2:
                FEN_CALL(SslProcessServerHello);
                // (A suite without a MAC and key sizes is refused here.)
                if (fen::Ld16(r, r[4] + kSslSuite) != kSslSuiteMd5 && fen::Ld16(r, r[4] + kSslSuite) != kSslSuiteSha1)
                    SetState(r, r[4], kSslStateFailed);
                break;
            case 11:
                FEN_CALL(SslProcessCertificate);
                fen::St8(r, r[4] + kSslCertNamePart, 0);
                break;
            case 13: fen::St8(r, r[4] + kSslCertNamePart, 1); break;
            case 14: SetState(r, r[4], 4); break;
            case 16: FEN_CALL(SslProcessClientKeyExchange); break;
            case 20:
                // (A Finished of any other length than 36 is refused.)
                if (Be24(r, r[8] + 1) != 36)
                    SetState(r, r[4], kSslStateFailed);
                else
                    FEN_CALL(SslProcessFinished);
                break;
            default: SetState(r, r[4], kSslStateFailed); break;
            }
            r[0] = r[4];
            r[1] = r[8];
            r[2] = Be24(r, r[8] + 1) + 4;
            FEN_CALL(SslHandshakeHash);
            r[7] -= Be24(r, r[8] + 1) + 4;
            r[8] += Be24(r, r[8] + 1) + 4;
            if (r[7] == 0 || State(r, r[4]) == kSslStateFailed) break;
        }
        break;
    case 23: // application data: handed to the connection, not released
        fen::St32(r, r[4] + kSslRecordBuffer, r[5]);
        fen::St32(r, r[4] + kSslRecordRead, kSslRecordHeader);
        fen::St32(r, r[4] + kSslRecordEnd, r[6]);
        fen::St8(r, r[4] + kSslDataReady, 1);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    default: SetState(r, r[4], kSslStateFailed); break;
    }
    return release(3);
}

// (connection): the pending-data query's record assembly: whatever bytes
// have arrived go into the record being collected, without ever waiting.
FEN_FUNC(SslReadApplicationData) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kIcSslSession);
    const auto done = [&]() -> fen::Flow {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    };
    if (fen::Ld32(r, r[5] + kSslRecordBuffer) == 0) {
        if (fen::Ld32(r, r[4] + kIcRxCount) < kSslRecordHeader) return done();
        r[0] = r[fen::SP];
        r[1] = r[4];
        FEN_CALL_NTH(IpConnWaitData, 1);
        r[6] = Header16(r, r[0] + 3) + kSslRecordHeader;
        if (r[6] > fen::Ld32(r, fen::Ld32(r, kSslAssemblyMaxRecordPool))) {
            SetState(r, r[5], kSslStateFailed);
            return done();
        }
        r[0] = r[6];
        FEN_CALL_ADDRESS(Hook(r, kSslAssemblyAllocPool));
        if (r[0] == 0) {
            SetState(r, r[5], kSslStateFailed);
            return done();
        }
        fen::St32(r, r[5] + kSslRecordBuffer, r[0]);
        fen::St32(r, r[5] + kSslRecordEnd, r[6]);
        fen::St32(r, r[5] + kSslRecordRead, 0);
        fen::St8(r, r[5] + kSslDataReady, 0);
    } else if (fen::Ld32(r, r[4] + kIcRxCount) == 0) {
        return done();
    }
    r[0] = r[fen::SP];
    r[1] = r[4];
    FEN_CALL_NTH(IpConnWaitData, 2);
    r[6] = fen::Ld32(r, r[5] + kSslRecordEnd) - fen::Ld32(r, r[5] + kSslRecordRead); // remaining
    r[7] = fen::Ld32(r, r[fen::SP]) >= r[6] ? r[6] : fen::Ld32(r, r[fen::SP]);
    r[1] = fen::Ld32(r, r[5] + kSslRecordBuffer) + fen::Ld32(r, r[5] + kSslRecordRead);
    r[2] = r[7];
    FEN_CALL(SysByteCopy);
    r[0] = r[7];
    r[1] = r[4];
    FEN_CALL(IpConnReadCopy);
    if (r[7] == r[6]) {
        r[0] = r[5];
        r[1] = fen::Ld32(r, r[5] + kSslRecordBuffer);
        FEN_CALL(SslProcessRecord);
        if (fen::Ld8(r, r[5] + kSslDataReady) == 0) fen::St32(r, r[5] + kSslRecordBuffer, 0);
        return done();
    }
    fen::St32(r, r[5] + kSslRecordRead, fen::Ld32(r, r[5] + kSslRecordRead) + r[7]);
    return done();
}

// (connection): the ClientHello, offering the session cached for this server.
FEN_FUNC(SslSendClientHello) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kIcSslSession);
    r[0] = kSslHelloBytes;
    FEN_CALL_ADDRESS_NTH(Hook(r, kSslHelloAllocPool), 1);
    if (r[0] == 0) {
        SetState(r, r[5], kSslStateFailed);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[6] = r[0];
    fen::St8(r, r[6] + 9, 3);
    fen::St8(r, r[6] + 10, 0);
    FEN_CALL(SslTimeNow);
    fen::St8(r, r[5] + kSslClientRandom, fen::Lsr(r[0], 24));
    PutBe24(r, r[5] + kSslClientRandom + 1, r[0]);
    r[0] = r[5] + kSslClientRandom + 4;
    r[1] = 28;
    FEN_CALL(SslRandomBytes);
    for (u32 i = 0; i < kSslRandomBytes; i++) fen::St8(r, r[6] + 11 + i, fen::Ld8(r, r[5] + kSslClientRandom + i));
    r[0] = r[5];
    r[1] = fen::Ld32(r, r[4] + kIcRemoteAddr);
    r[2] = fen::Ld16(r, r[4] + kIcRemotePort);
    FEN_CALL(SslSessionFindByPeer);
    FEN_CYCLES(12);
    u32 at = 44;
    if (fen::Ld8(r, r[5] + kSslSessionHeld) != 0) {
        fen::St8(r, r[6] + 43, kSslSessionIdBytes);
        for (u32 i = 0; i < kSslSessionIdBytes; i++) fen::St8(r, r[6] + 44 + i, fen::Ld8(r, r[5] + kSslKeyBlock + i));
        at += kSslSessionIdBytes;
    } else {
        fen::St8(r, r[6] + 43, 0);
    }
    PutBe16(r, r[6] + at, 4);
    PutBe16(r, r[6] + at + 2, fen::Ld16(r, fen::Ld32(r, kSslHelloSuitesPool)));
    PutBe16(r, r[6] + at + 4, fen::Ld16(r, fen::Ld32(r, kSslHelloSuitesPool) + 2));
    fen::St8(r, r[6] + at + 6, 1);
    fen::St8(r, r[6] + at + 7, 0);
    r[7] = at + 8; // total
    fen::St8(r, r[6], 22);
    fen::St8(r, r[6] + 1, 3);
    fen::St8(r, r[6] + 2, 0);
    PutBe16(r, r[6] + 3, r[7] - 5);
    fen::St8(r, r[6] + 5, 1);
    PutBe24(r, r[6] + 6, r[7] - 9);
    FEN_DO(Transmit(f, r, r[6], r[7], 1));
    r[0] = r[5];
    r[1] = r[6] + 5;
    r[2] = r[7] - 5;
    FEN_CALL(SslHandshakeHash);
    r[0] = r[6];
    FEN_CALL_ADDRESS_NTH(Hook(r, kSslHelloReleasePool), 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (connection): the fixed record when a certificate was asked for, then the
// ClientKeyExchange: the pre-master secret in a PKCS #1 v1.5 type-2 block,
// raised to the server's exponent modulo its modulus.
FEN_FUNC(SslSendClientKeyExchange) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kIcSslSession);
    const auto fail = [&]() -> fen::Flow {
        SetState(r, r[5], kSslStateFailed);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    };
    if (fen::Ld8(r, r[5] + kSslCertNamePart) != 0) FEN_DO(Transmit(f, r, fen::Ld32(r, kSslNoCertRecordPool), 7, 1));
    fen::St8(r, r[5] + kSslSecret, 3);
    fen::St8(r, r[5] + kSslSecret + 1, 0);
    r[0] = r[5] + kSslSecret + 2;
    r[1] = 46;
    FEN_CALL_NTH(SslRandomBytes, 1);
    r[6] = fen::Ld32(r, r[5] + kSslServerModulusBytes); // k
    // (A key too short for eight padding bytes is refused.)
    if (r[6] < 59) return fail();
    r[0] = r[6];
    FEN_CALL_ADDRESS_NTH(Hook(r, kSslKeyExchangeAllocPool), 1);
    if (r[0] == 0) return fail();
    r[7] = r[0]; // block
    fen::St8(r, r[7], 0);
    fen::St8(r, r[7] + 1, 2);
    r[0] = r[7] + 2;
    r[1] = r[6] - 51;
    FEN_CALL_NTH(SslRandomBytes, 2);
    fen::St8(r, r[7] + r[6] - 49, 0);
    r[0] = r[5] + kSslSecret;
    r[1] = r[7] + r[6] - 48;
    r[2] = kSslSecretBytes;
    FEN_CALL(SysByteCopy);
    r[0] = 8 * r[6];
    FEN_CALL_ADDRESS_NTH(Hook(r, kSslKeyExchangeAllocPool), 2);
    if (r[0] == 0) {
        r[0] = r[7];
        FEN_CALL_ADDRESS_NTH(Hook(r, kSslKeyExchangeReleasePool), 3);
        return fail();
    }
    r[8] = r[0]; // R, M, E, N
    const auto number = [&](u32 k) { return r[8] + 2 * r[6] * k; };
    r[0] = number(1);
    r[1] = r[7];
    r[2] = r[6];
    r[3] = r[6];
    FEN_CALL_NTH(BnFromBytes, 1);
    r[0] = number(2);
    r[1] = r[5] + kSslServerExponent;
    r[2] = fen::Ld32(r, r[5] + kSslServerExponentBytes);
    r[3] = r[6];
    FEN_CALL_NTH(BnFromBytes, 2);
    r[0] = number(3);
    r[1] = r[5] + kSslServerModulus;
    r[2] = r[6];
    r[3] = r[6];
    FEN_CALL_NTH(BnFromBytes, 3);
    FEN_CALL(SslPriorityRaise);
    r[9] = r[0];
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, number(3));
    r[0] = number(0);
    r[1] = number(1);
    r[2] = number(2);
    r[3] = r[6];
    FEN_CALL(BnModExp);
    r[fen::SP] += 8;
    r[0] = r[9];
    FEN_CALL(SslPriorityRestore);
    r[0] = r[6] + 73;
    FEN_CALL_ADDRESS_NTH(Hook(r, kSslKeyExchangeAllocPool), 4);
    if (r[0] == 0) {
        r[0] = r[8];
        FEN_CALL_ADDRESS_NTH(Hook(r, kSslKeyExchangeReleasePool), 5);
        r[0] = r[7];
        FEN_CALL_ADDRESS_NTH(Hook(r, kSslKeyExchangeReleasePool), 6);
        return fail();
    }
    r[9] = r[0]; // record
    fen::St8(r, r[9], 22);
    fen::St8(r, r[9] + 1, 3);
    fen::St8(r, r[9] + 2, 0);
    PutBe16(r, r[9] + 3, r[6] + 4);
    fen::St8(r, r[9] + 5, 16);
    PutBe24(r, r[9] + 6, r[6]);
    r[0] = r[9] + 9;
    r[1] = number(0);
    r[2] = r[6];
    FEN_CALL(BnToBytes);
    FEN_DO(Transmit(f, r, r[9], r[6] + 9, 2));
    r[0] = r[5];
    r[1] = r[9] + 5;
    r[2] = r[6] + 4;
    FEN_CALL(SslHandshakeHash);
    r[0] = r[9];
    FEN_CALL_ADDRESS_NTH(Hook(r, kSslKeyExchangeReleasePool), 7);
    r[0] = r[8];
    FEN_CALL_ADDRESS_NTH(Hook(r, kSslKeyExchangeReleasePool), 8);
    r[0] = r[7];
    FEN_CALL_ADDRESS_NTH(Hook(r, kSslKeyExchangeReleasePool), 9);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// (connection): ChangeCipherSpec and our protected Finished in one send; our
// Finished joins the running hashes before the peer's is checked.
FEN_FUNC(SslSendFinished) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kIcSslSession);
    r[0] = kSslFinishedBytes;
    FEN_CALL_ADDRESS_NTH(Hook(r, kSslFinishedAllocPool), 1);
    if (r[0] == 0) {
        SetState(r, r[5], kSslStateFailed);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[6] = r[0];
    const u8 head[15] = {20, 3, 0, 0, 1, 1, 22, 3, 0, 0, 40, 20, 0, 0, 36};
    for (u32 i = 0; i < 15; i++) fen::St8(r, r[6] + i, head[i]);
    for (u32 i = 0; i < kSslSeqBytes; i++) fen::St8(r, r[5] + kSslWriteSeq + i, 0);
    FEN_DO(FinishedHalfSaved<false>(f, r, r[5], r[6] + 15, 0));
    FEN_DO(FinishedHalfSaved<true>(f, r, r[5], r[6] + 31, 0));
    r[0] = r[5];
    r[1] = r[6] + 11;
    r[2] = 40;
    FEN_CALL(SslHandshakeHash);
    r[0] = r[5];
    r[1] = r[6] + 6;
    FEN_CALL(SslRecordMac);
    FEN_DO(Transmit(f, r, r[6], r[0] + 6, 1));
    r[0] = r[6];
    FEN_CALL_ADDRESS_NTH(Hook(r, kSslFinishedReleasePool), 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (connection) -> 0 when the peer's ChangeCipherSpec and Finished came.
FEN_FUNC(SslAwaitPeerFinished) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL_NTH(SslReadRecord, 1);
    if (r[0] != 7) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    r[0] = r[4];
    FEN_CALL_NTH(SslReadRecord, 2);
    r[0] = r[0] == 6 ? 0 : 1;
    FEN_POP_RETURN(kR4);
}

// (context, body): the peer's Finished against both halves; state 6 or 9.
FEN_FUNC(SslProcessFinished) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 24;
    r[4] = r[0];
    r[5] = r[1];
    const auto end = [&](u32 state) -> fen::Flow {
        SetState(r, r[4], state);
        r[fen::SP] += 24;
        FEN_POP_RETURN(kR4 | kR5);
    };
    FEN_DO(FinishedHalfSaved<false>(f, r, r[4], r[fen::SP], 1));
    r[0] = r[fen::SP];
    r[1] = r[5];
    r[2] = 16;
    FEN_CALL_NTH(MemCompare, 1);
    if (r[0] != 0) return end(kSslStateFailed);
    FEN_DO(FinishedHalfSaved<true>(f, r, r[4], r[fen::SP], 1));
    r[0] = r[fen::SP];
    r[1] = r[5] + 16;
    r[2] = 20;
    FEN_CALL_NTH(MemCompare, 2);
    return end(r[0] != 0 ? kSslStateFailed : 6);
}

// (context, body): server role; the client's pre-master secret, the master
// secret, the session stored, the keys derived; state 5.
FEN_FUNC(SslProcessClientKeyExchange) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[2] = fen::Ld32(r, r[4] + kSslPrivateKey);
    FEN_CALL(SslRsaDecryptPremaster);
    r[0] = r[4];
    FEN_CALL(SslComputeMasterSecret);
    r[0] = r[4];
    r[1] = 0;
    r[2] = 0;
    FEN_CALL(SslSessionStore);
    r[0] = r[4];
    FEN_CALL(SslDeriveKeys);
    SetState(r, r[4], 5);
    FEN_POP_RETURN(kR4);
}

// (connection) -> 0 with the handshake complete (state 8), 1 on failure.
FEN_FUNC(SslHandshakeRun) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kIcSslSession);
    const auto failed = [&]() -> fen::Flow {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    };
    FEN_CALL(SslSendClientHello);
    for (;;) {
        FEN_CYCLES(6);
        r[0] = r[4];
        FEN_CALL(SslReadRecord);
        if (r[0] == kSslStateFailed) return failed();
        if (r[0] == 4 || fen::Ld8(r, r[5] + kSslResumed) != 0) break;
    }
    if (fen::Ld8(r, r[5] + kSslResumed) != 0) {
        r[0] = r[5];
        FEN_CALL_NTH(SslDeriveKeys, 1);
        r[0] = r[4];
        FEN_CALL_NTH(SslAwaitPeerFinished, 1);
        if (r[0] != 0) return failed();
        r[0] = r[4];
        FEN_CALL_NTH(SslSendFinished, 1);
    } else {
        r[0] = r[4];
        FEN_CALL(SslSendClientKeyExchange);
        r[0] = r[5];
        FEN_CALL(SslComputeMasterSecret);
        if (fen::Ld8(r, r[5] + kSslSessionHeld) != 0) {
            r[0] = r[5];
            r[1] = fen::Ld32(r, r[4] + kIcRemoteAddr);
            r[2] = fen::Ld16(r, r[4] + kIcRemotePort);
            FEN_CALL(SslSessionStore);
        }
        r[0] = r[5];
        FEN_CALL_NTH(SslDeriveKeys, 2);
        r[0] = r[4];
        FEN_CALL_NTH(SslSendFinished, 2);
        r[0] = r[4];
        FEN_CALL_NTH(SslAwaitPeerFinished, 2);
        if (r[0] != 0) return failed();
    }
    SetState(r, r[5], 8);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}
