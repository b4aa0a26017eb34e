// The upper SSL client's record MAC (SSL 3.0 over MD5) and sequence numbers,
// shared by its record layer and its handshake processor.
#pragma once

#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

namespace ov00::upssl {

// One MAC: secret (secretLength bytes), the pads behind two literal words,
// the 8-byte sequence number at seq, the type byte at type, the content.
struct RecordMac {
    u32 secret, secretLength, seq, type, content, length, out, pad1Pool, pad2Pool;
};

// MD5(secret || pad_2 || MD5(secret || pad_1 || seq || type || length || content))
// into m.out; the MD5 context, the inner digest and the length field sit on
// the guest stack.
inline fen::Flow ComputeRecordMac(fen::Frame& f, u32* r, const RecordMac& m) {
    constexpr u32 kInner = kSccMd5ContextBytes, kLength = kInner + kSccMacBytes, kArea = kLength + 4;
    FEN_CYCLES(12);
    r[fen::SP] -= kArea;
    const u32 ctx = r[fen::SP];
    fen::St8(r, ctx + kLength, m.length >> 8 & 0xFF);
    fen::St8(r, ctx + kLength + 1, m.length & 0xFF);
    const auto update = [&](u32 data, u32 n) {
        r[0] = ctx;
        r[1] = data;
        r[2] = n;
    };
    r[0] = ctx;
    FEN_CALL_NTH(Md5InitForward, 1);
    update(m.secret, m.secretLength);
    FEN_CALL_NTH(Md5UpdateForward, 1);
    update(fen::Ld32(r, m.pad1Pool), 48);
    FEN_CALL_NTH(Md5UpdateForward, 2);
    update(m.seq, 8);
    FEN_CALL_NTH(Md5UpdateForward, 3);
    update(m.type, 1);
    FEN_CALL_NTH(Md5UpdateForward, 4);
    update(ctx + kLength, 2);
    FEN_CALL_NTH(Md5UpdateForward, 5);
    update(m.content, m.length);
    FEN_CALL_NTH(Md5UpdateForward, 6);
    r[0] = ctx + kInner;
    r[1] = ctx;
    FEN_CALL_NTH(Md5FinalForward, 1);
    FEN_CYCLES(10);
    r[0] = ctx;
    FEN_CALL_NTH(Md5InitForward, 2);
    update(m.secret, m.secretLength);
    FEN_CALL_NTH(Md5UpdateForward, 7);
    update(fen::Ld32(r, m.pad2Pool), 48);
    FEN_CALL_NTH(Md5UpdateForward, 8);
    update(ctx + kInner, kSccMacBytes);
    FEN_CALL_NTH(Md5UpdateForward, 9);
    r[0] = m.out;
    r[1] = ctx;
    FEN_CALL_NTH(Md5FinalForward, 2);
    r[fen::SP] += kArea;
    return fen::Flow::Next;
}

// Adds 1 to the 8-byte big-endian sequence number at seq.
inline void IncrementSeq(u32* r, u32 seq) {
    for (u32 i = 8; i-- > 0;) {
        const u32 b = fen::Ld8(r, seq + i);
        if (b != 0xFF) {
            fen::St8(r, seq + i, b + 1);
            return;
        }
        fen::St8(r, seq + i, 0);
    }
}

} // namespace ov00::upssl
