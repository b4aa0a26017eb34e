// The upper SSL client's record layer: big-endian fields, the release hook,
// the write hook that protects application data and the read hook that
// splits, decrypts and dispatches received records.
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/ssl_mac.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

using namespace ov00;
using namespace ov00::upssl;

namespace {

// A received record's body under the read cipher: decrypted in place, its
// last 16 bytes checked against the MAC of the rest (into mac); ok is false
// for a body too short to carry one or a mismatch.
fen::Flow UnprotectRecord(fen::Frame& f, u32* r, u32 ctx, u32 header, u32 length, u32 mac, bool& ok) {
    FEN_CYCLES(8);
    ok = false;
    if (static_cast<s32>(length) < static_cast<s32>(kSccMacBytes)) return fen::Flow::Next;
    r[0] = ctx + kSccRc4Read;
    r[1] = header + kSslRecordHeader;
    r[2] = header + kSslRecordHeader;
    r[3] = length;
    FEN_CALL(ULibRc4Crypt);
    const u32 content = length - kSccMacBytes;
    FEN_DO(
        ComputeRecordMac(f, r,
                         {ctx + kSccServerMacSecret, fen::Ld32(r, ctx + kSccServerMacSecretLength), ctx + kSccReadSeq,
                          header, header + kSslRecordHeader, content, mac, kSslRecordPad1Pool, kSslRecordPad2Pool}));
    FEN_CYCLES(6);
    for (u32 i = 0; i < kSccMacBytes; i++)
        if (fen::Ld8(r, mac + i) != fen::Ld8(r, header + kSslRecordHeader + content + i)) return fen::Flow::Next;
    IncrementSeq(r, ctx + kSccReadSeq);
    ok = true;
    return fen::Flow::Next;
}

} // namespace

// (dst, value, n): the n low bytes of value, most significant first; nothing for n above 4.
FEN_FUNC(SslPutUintBE) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 4;
    if (r[2] > 4) {
        r[fen::SP] += 4;
        FEN_POP_RETURN(kR4);
    }
    // The value's bytes in wire order, then the last n of them.
    fen::St32(r, r[fen::SP], r[1] << 24 | (r[1] & 0xFF00) << 8 | (r[1] >> 8 & 0xFF00) | r[1] >> 24);
    r[1] = r[fen::SP] + 4 - r[2];
    FEN_CALL(MemCopy);
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4);
}

// (view, dst, n) -> 1 with the n-byte big-endian number read into the word at
// dst (set to 0 by the caller), 0 for n above 4 or a view too short.
FEN_FUNC(SslGetUintBE) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    if (r[2] > 4) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[1] = r[4] + 4 - r[2];
    FEN_CALL(UpBufRead);
    FEN_CYCLES(6);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[1] = fen::Ld32(r, r[4]);
    fen::St32(r, r[4], r[1] << 24 | (r[1] & 0xFF00) << 8 | (r[1] >> 8 & 0xFF00) | r[1] >> 24);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// (request, slot) -> 1: the release hook frees the context and clears the slot's state.
FEN_FUNC(SslContextFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    if (r[4] != 0) {
        r[0] = fen::Ld32(r, r[4] + kSslSlotContext);
        if (r[0] != 0) FEN_CALL(ULibFree);
        fen::St32(r, r[4] + kSslSlotContext, 0);
        fen::St32(r, r[4] + kSslSlotStarted, 0);
        fen::St32(r, r[4] + kSslSlotCipherOn, 0);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// (request, slot, data, length, out, freeSpace) -> 1 with one protected
// application-data record at out and the free count lowered, 2 when it does
// not fit (nothing written).
FEN_FUNC(SslAppDataWrite) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kSccMacBytes;
    r[4] = fen::Ld32(r, r[1] + kSslSlotContext);
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[9] = fen::InArg(r, f, 1);
    const s64 recordBytes = s64{static_cast<s32>(r[7])} + kSslRecordHeader + kSccMacBytes;
    if (s64{static_cast<s32>(fen::Ld32(r, r[9]))} < recordBytes) {
        r[0] = 2;
        r[fen::SP] += kSccMacBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    fen::St8(r, r[8], kSslTypeAppData);
    fen::St8(r, r[8] + 1, 3);
    fen::St8(r, r[8] + 2, 0);
    FEN_DO(ComputeRecordMac(f, r,
                            {r[4] + kSccClientMacSecret, fen::Ld32(r, r[4] + kSccClientMacSecretLength),
                             r[4] + kSccWriteSeq, fen::Ld32(r, kSslAppDataTypePool), r[6], r[7], r[fen::SP],
                             kSslRecordPad1Pool, kSslRecordPad2Pool}));
    // One keystream over the data, then the MAC.
    FEN_CYCLES(8);
    r[0] = r[4] + kSccRc4Write;
    r[1] = r[6];
    r[2] = r[8] + kSslRecordHeader;
    r[3] = r[7];
    FEN_CALL_NTH(ULibRc4Crypt, 1);
    r[0] = r[4] + kSccRc4Write;
    r[1] = r[fen::SP];
    r[2] = r[8] + kSslRecordHeader + r[7];
    r[3] = kSccMacBytes;
    FEN_CALL_NTH(ULibRc4Crypt, 2);
    r[0] = r[8] + 3;
    r[1] = r[7] + kSccMacBytes;
    r[2] = 2;
    FEN_CALL(SslPutUintBE);
    FEN_CYCLES(20);
    fen::St32(r, r[9], fen::Ld32(r, r[9]) - (r[7] + kSslRecordHeader + kSccMacBytes));
    IncrementSeq(r, r[4] + kSccWriteSeq);
    r[0] = 1;
    r[fen::SP] += kSccMacBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// (request, slot, in, inLength, out, outCount) -> 1 progress, 2 no room for
// the next record with nothing produced, 3 protocol error. Whole records
// only: inLength comes back as the bytes consumed, outCount as the
// plaintext bytes written.
FEN_FUNC(SslRecordDispatch) {
    constexpr u32 kView = 0, kMac = kUpBufBytes, kArea = kMac + kSccMacBytes;
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kArea;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[9] = fen::InArg(r, f, 1);
    const u32 ctx = fen::Ld32(r, r[5] + kSslSlotContext);
    const s32 inLength = static_cast<s32>(fen::Ld32(r, r[7]));
    const s32 room = static_cast<s32>(fen::Ld32(r, r[9]));
    const auto leave = [&](u32 result) {
        r[0] = result;
        r[fen::SP] += kArea;
    };
    if (ctx == 0) {
        // Without a context the bytes pass through, when they fit.
        if (inLength > room) {
            leave(2);
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
        r[0] = r[8];
        r[1] = r[6];
        r[2] = static_cast<u32>(inLength);
        FEN_CALL_NTH(MemCopy, 1);
        fen::St32(r, r[9], static_cast<u32>(inLength));
        leave(1);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[10] = 0; // consumed
    r[11] = 0; // produced
    bool noRoom = false;
    while (static_cast<s32>(r[10]) < inLength) {
        FEN_CYCLES(14);
        if (inLength - static_cast<s32>(r[10]) < static_cast<s32>(kSslRecordHeader)) break;
        const u32 header = r[6] + r[10];
        const u32 length = fen::Ld8(r, header + 3) << 8 | fen::Ld8(r, header + 4);
        if (s64{static_cast<s32>(r[10])} + kSslRecordHeader + length > inLength) break;
        const bool cipher = fen::Ld32(r, ctx + kSccReadCipherOn) == 1;
        if (cipher && s64{room} - static_cast<s32>(r[11]) < length) {
            noRoom = true;
            break;
        }
        const u32 type = fen::Ld8(r, header);
        bool ok = true;
        u32 content = length;
        if (cipher && (type == kSslTypeAlert || type == kSslTypeHandshake || type == kSslTypeAppData)) {
            FEN_DO(UnprotectRecord(f, r, ctx, header, length, r[fen::SP] + kMac, ok));
            content = length - kSccMacBytes;
        }
        // Application data before the server's cipher is on carries no MAC to strip.
        if (!ok || (type == kSslTypeAppData && !cipher) ||
            (type != kSslTypeChangeCipher && type != kSslTypeAlert && type != kSslTypeHandshake &&
             type != kSslTypeAppData)) {
            leave(3);
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
        FEN_CYCLES(6);
        if (type == kSslTypeChangeCipher) {
            fen::St32(r, ctx + kSccReadCipherOn, 1);
        } else if (type == kSslTypeHandshake && content != 0) {
            r[0] = r[4];
            r[1] = r[fen::SP] + kView;
            r[2] = header + kSslRecordHeader;
            r[3] = content;
            FEN_CALL(UpBufView);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = r[fen::SP] + kView;
            FEN_CALL(SslClientHandshake);
            if (r[0] != 1) {
                r[fen::SP] += kArea;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
            }
        } else if (type == kSslTypeAppData) {
            r[0] = r[8] + r[11];
            r[1] = header + kSslRecordHeader;
            r[2] = content;
            FEN_CALL_NTH(MemCopy, 2);
            r[11] += content;
        }
        r[10] += kSslRecordHeader + length;
    }
    FEN_CYCLES(6);
    fen::St32(r, r[7], r[10]);
    fen::St32(r, r[9], r[11]);
    leave(noRoom && r[11] == 0 ? 2 : 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
