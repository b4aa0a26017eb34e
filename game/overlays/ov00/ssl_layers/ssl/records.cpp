// Record protection once the keys are in force: the SSL 3.0 record MAC (the
// 0x36/0x5c pad construction over MD5 for suite 4 or SHA-1 for suite 5) and
// RC4 over data and MAC together, in place in the record buffer.
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"

using namespace ov00;

namespace {

u32 RecordLength(u32* r, u32 record) { return fen::Ld8(r, record + 3) << 8 | fen::Ld8(r, record + 4); }

void SetRecordLength(u32* r, u32 record, u32 length) {
    fen::St8(r, record + 3, fen::Lsr(length, 8));
    fen::St8(r, record + 4, length);
}

u32 MacBytes(u32 suite) { return suite == kSslSuiteMd5 ? 16 : suite == kSslSuiteSha1 ? 20 : 0; }

// A call to the suite's hash routine, the n-th of its kind.
#define SSL_SUITE_HASH(md5, sha1, nth) \
    do {                               \
        if constexpr (kSha1)           \
            FEN_CALL_NTH(sha1, nth);   \
        else                           \
            FEN_CALL_NTH(md5, nth);    \
    } while (0)

// The MAC of the record at r[5] (plaintext length in its header) with the
// secret at r[6] and the sequence number at r[7], written to r[8]; the
// context is in r[4]. Inner and outer hash run in the suite's scratch
// context; the 48-byte pad is built on the guest stack.
template <bool kSha1>
fen::Flow RecordMacInto(fen::Frame& f, u32* r) {
    constexpr u32 macBytes = kSha1 ? 20 : 16, padBytes = kSha1 ? 40 : 48;
    const u32 context = r[4] + (kSha1 ? kSslScratchSha1 : kSslScratchMd5);
    r[fen::SP] -= 48;
    const u32 pad = r[fen::SP];
    const auto update = [&](u32 data, u32 length) {
        r[0] = context;
        r[1] = data;
        r[2] = length;
    };
    r[0] = pad;
    r[1] = 0x36;
    r[2] = 48;
    FEN_CALL_NTH(SysByteFill, 1);
    r[0] = context;
    SSL_SUITE_HASH(SslMd5Init, SslSha1Init, 1);
    update(r[6], macBytes);
    SSL_SUITE_HASH(SslMd5Update, SslSha1Update, 1);
    update(pad, padBytes);
    SSL_SUITE_HASH(SslMd5Update, SslSha1Update, 2);
    update(r[7], kSslSeqBytes);
    SSL_SUITE_HASH(SslMd5Update, SslSha1Update, 3);
    update(r[5], 1);
    SSL_SUITE_HASH(SslMd5Update, SslSha1Update, 4);
    update(r[5] + 3, RecordLength(r, r[5]) + 2);
    SSL_SUITE_HASH(SslMd5Update, SslSha1Update, 5);
    update(r[8], 0);
    SSL_SUITE_HASH(SslMd5Final, SslSha1Final, 1);
    r[0] = pad;
    r[1] = 0x5C;
    r[2] = 48;
    FEN_CALL_NTH(SysByteFill, 2);
    r[0] = context;
    SSL_SUITE_HASH(SslMd5Init, SslSha1Init, 2);
    update(r[6], macBytes);
    SSL_SUITE_HASH(SslMd5Update, SslSha1Update, 6);
    update(pad, padBytes);
    SSL_SUITE_HASH(SslMd5Update, SslSha1Update, 7);
    update(r[8], macBytes);
    SSL_SUITE_HASH(SslMd5Update, SslSha1Update, 8);
    update(r[8], 0);
    SSL_SUITE_HASH(SslMd5Final, SslSha1Final, 2);
    r[fen::SP] += 48;
    return fen::Flow::Next;
}

fen::Flow RecordMacInto(fen::Frame& f, u32* r, u32 suite) {
    return suite == kSslSuiteSha1 ? RecordMacInto<true>(f, r) : RecordMacInto<false>(f, r);
}

} // namespace

// (context, record) -> header + data + MAC: appends the MAC, encrypts data
// and MAC, advances the write sequence number.
FEN_FUNC(SslRecordMac) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[9] = RecordLength(r, r[5]);
    const u32 macBytes = MacBytes(fen::Ld16(r, r[4] + kSslSuite));
    if (macBytes != 0) {
        r[6] = fen::Ld32(r, r[4] + kSslWriteMacSecret);
        r[7] = r[4] + kSslWriteSeq;
        r[8] = r[5] + kSslRecordHeader + r[9];
        FEN_DO(RecordMacInto(f, r, fen::Ld16(r, r[4] + kSslSuite)));
        r[9] += macBytes;
    }
    FEN_CYCLES(8);
    SetRecordLength(r, r[5], r[9]);
    r[0] = r[4] + kSslWriteRc4;
    r[1] = r[5] + kSslRecordHeader;
    r[2] = r[9];
    FEN_CALL(SslRc4Crypt);
    r[0] = r[4] + kSslWriteSeq + kSslSeqBytes;
    FEN_CALL(SslSeqIncrement);
    r[0] = r[9] + kSslRecordHeader;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// (context, record) -> header + plaintext: decrypts, strips and checks the
// MAC (a mismatch, or no read secret yet, fails the connection with state 9)
// and advances the read sequence number either way.
FEN_FUNC(SslRecordUnprotect) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 24;
    r[4] = r[0];
    r[5] = r[1];
    r[9] = RecordLength(r, r[5]);
    r[0] = r[4];
    r[1] = r[5] + kSslRecordHeader;
    r[2] = r[9];
    FEN_CALL(SslRecordDecrypt);
    const u32 macBytes = MacBytes(fen::Ld16(r, r[4] + kSslSuite));
    FEN_CYCLES(6);
    if (macBytes != 0) {
        if (r[9] < macBytes) {
            // Too short to hold a MAC: refused as a failed check, length kept.
            fen::St8(r, r[4] + kSslState, kSslStateFailed);
        } else {
            r[9] -= macBytes;
            SetRecordLength(r, r[5], r[9]);
            r[6] = fen::Ld32(r, r[4] + kSslReadMacSecret);
            if (r[6] == 0) {
                fen::St8(r, r[4] + kSslState, kSslStateFailed);
            } else {
                r[7] = r[4] + kSslReadSeq;
                r[8] = r[fen::SP];
                FEN_DO(RecordMacInto(f, r, fen::Ld16(r, r[4] + kSslSuite)));
                r[0] = r[fen::SP];
                r[1] = r[5] + kSslRecordHeader + r[9];
                r[2] = macBytes;
                FEN_CALL(MemCompare);
                if (r[0] != 0) fen::St8(r, r[4] + kSslState, kSslStateFailed);
            }
        }
    }
    FEN_CYCLES(6);
    r[0] = r[4] + kSslReadSeq + kSslSeqBytes;
    FEN_CALL(SslSeqIncrement);
    r[0] = r[9] + kSslRecordHeader;
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// (context, data, length) -> length: RC4 with the read state.
FEN_FUNC(SslRecordDecrypt) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[2];
    r[0] += kSslReadRc4;
    FEN_CALL(SslRc4Crypt);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// (state, data, length): XORs the keystream in place; length <= 0 does nothing.
FEN_FUNC(SslRc4Crypt) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = fen::Ld8(r, r[0]);
    r[5] = fen::Ld8(r, r[0] + 1);
    for (; static_cast<s32>(r[2]) > 0; r[2]--) {
        FEN_CYCLES(16);
        r[4] = (r[4] + 1) & 0xFF;
        r[6] = fen::Ld8(r, r[0] + kSslRc4S + r[4]);
        r[5] = (r[5] + r[6]) & 0xFF;
        r[7] = fen::Ld8(r, r[0] + kSslRc4S + r[5]);
        fen::St8(r, r[0] + kSslRc4S + r[4], r[7]);
        fen::St8(r, r[0] + kSslRc4S + r[5], r[6]);
        r[3] = fen::Ld8(r, r[0] + kSslRc4S + ((r[6] + r[7]) & 0xFF));
        fen::St8(r, r[1], fen::Ld8(r, r[1]) ^ r[3]);
        r[1] += 1;
    }
    fen::St8(r, r[0], r[4]);
    fen::St8(r, r[0] + 1, r[5]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (state, key, key length): the RC4 key schedule; i and j stay 0.
FEN_FUNC(SslRc4Init) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    fen::St8(r, r[0], 0);
    fen::St8(r, r[0] + 1, 0);
    for (r[3] = 0; r[3] < 256; r[3]++) {
        FEN_CYCLES(4);
        fen::St8(r, r[0] + kSslRc4S + r[3], r[3]);
    }
    r[4] = 0; // j
    r[5] = 0; // key index
    for (r[3] = 0; r[3] < 256; r[3]++) {
        FEN_CYCLES(14);
        r[6] = fen::Ld8(r, r[0] + kSslRc4S + r[3]);
        r[4] = (r[4] + r[6] + fen::Ld8(r, r[1] + r[5])) & 0xFF;
        r[5] += 1;
        if (r[5] == r[2]) r[5] = 0;
        fen::St8(r, r[0] + kSslRc4S + r[3], fen::Ld8(r, r[0] + kSslRc4S + r[4]));
        fen::St8(r, r[0] + kSslRc4S + r[4], r[6]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (end): adds 1 to the 8-byte big-endian number that ends just before end.
FEN_FUNC(SslSeqIncrement) {
    FEN_CYCLES(3);
    for (r[1] = 1; r[1] <= kSslSeqBytes; r[1]++) {
        FEN_CYCLES(6);
        r[2] = (fen::Ld8(r, r[0] - r[1]) + 1) & 0xFF;
        fen::St8(r, r[0] - r[1], r[2]);
        if (r[2] != 0) break;
    }
    FEN_RETURN_LR();
}
