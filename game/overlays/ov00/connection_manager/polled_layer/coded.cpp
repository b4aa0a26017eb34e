// Coded network names: a 32-character base64 name that decodes and
// unscrambles to a 24-byte record with a marker and an access-point
// identifier, the network key derived from that record with MD5, the marker
// of the other recognised kind, and an unused 13-byte unscrambler of the
// same family. Keys, markers and tables are the game's data.
#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"

using namespace ov00;

namespace {
constexpr u32 kMd5DigestBytes = 16, kDigestKeyStart = 3;

void XorKey(u32* r, u32 out, u32 key, u32 n) {
    for (r[3] = 0; r[3] < n; r[3]++) {
        FEN_CYCLES(5);
        fen::St8(r, out + r[3], fen::Ld8(r, out + r[3]) ^ fen::Ld8(r, key + r[3]));
    }
}

// Unscrambles `text` into the 24-byte record on the stack (SP), then
// compares its marker with the one behind `markerPool`; r0 = the compare.
fen::Flow RecordMarker(fen::Frame& f, u32* r, u32 markerPool) {
    r[1] = r[fen::SP];
    FEN_CALL(ConnMgrUnscramble24);
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, markerPool);
    r[2] = kCmMarkerBytes;
    FEN_CALL(MemCompare);
    return fen::Flow::Next;
}
} // namespace

// Decodes a coded name and undoes its two keys and its byte permutation.
FEN_FUNC(ConnMgrUnscramble24) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kCmCodedRecordBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[2] = fen::Ld32(r, kCmP24Pool);
    for (r[3] = 0; r[3] < kCmCodedRecordBytes; r[3] += 2) {
        FEN_CYCLES(5);
        fen::St16(r, r[fen::SP] + r[3], fen::Ld16(r, r[2] + r[3]));
    }
    r[0] = r[4];
    r[1] = r[5];
    r[2] = kCmCodedNameChars;
    r[3] = kCmCodedRecordBytes;
    FEN_CALL(Base64Decode);
    FEN_CYCLES(4);
    r[6] = fen::Ld32(r, kCmT24Pool);
    XorKey(r, r[5], fen::Ld32(r, r[6] + kCmT24KeyA), kCmCodedRecordBytes);
    // Each cycle of the permutation is walked once; a visited entry becomes 255.
    for (r[4] = 0; r[4] < kCmCodedRecordBytes; r[4]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        r[1] = fen::Ld8(r, r[5] + r[4]);
        for (;;) {
            FEN_CYCLES(9);
            r[2] = fen::Ld8(r, r[fen::SP] + r[0]);
            if (r[2] == 0xFF) break;
            r[3] = fen::Ld8(r, r[5] + r[2]);
            fen::St8(r, r[5] + r[2], r[1]);
            fen::St8(r, r[fen::SP] + r[0], 0xFF);
            r[1] = r[3];
            r[0] = r[2];
        }
    }
    XorKey(r, r[5], fen::Ld32(r, r[6] + kCmT24KeyB), kCmCodedRecordBytes);
    r[fen::SP] += kCmCodedRecordBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The network key of a coded record: bytes 3 to 15 of its MD5 digest.
FEN_FUNC(ConnMgrDigest13) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kMd5DigestBytes + kMd5ContextBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[fen::SP] + kMd5DigestBytes;
    FEN_CALL(SysMd5Init);
    r[0] = r[fen::SP] + kMd5DigestBytes;
    r[1] = r[4];
    r[2] = kCmCodedRecordBytes;
    FEN_CALL(SysMd5Update);
    r[0] = r[fen::SP];
    r[1] = r[fen::SP] + kMd5DigestBytes;
    FEN_CALL(SysMd5Final);
    r[0] = r[fen::SP] + kDigestKeyStart;
    r[1] = r[5];
    r[2] = kCmCodedKeyBytes;
    FEN_CALL(SysByteCopy);
    r[fen::SP] += kMd5DigestBytes + kMd5ContextBytes;
    FEN_POP_RETURN(kR4 | kR5);
}

// The 13-byte key of a coded network name.
FEN_FUNC(ConnMgrCodedKey) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kCmCodedRecordBytes;
    r[4] = r[1];
    r[1] = r[fen::SP];
    FEN_CALL(ConnMgrUnscramble24);
    r[0] = r[fen::SP];
    r[1] = r[4];
    FEN_CALL(ConnMgrDigest13);
    r[fen::SP] += kCmCodedRecordBytes;
    FEN_POP_RETURN(kR4);
}

// 1 when a name is a coded name of kind 7.
FEN_FUNC(ConnMgrCodedMarkerMatches) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= kCmCodedRecordBytes;
    FEN_DO(RecordMarker(f, r, kCmKind7MarkerPool));
    r[0] = r[0] == 0 ? 1 : 0;
    r[fen::SP] += kCmCodedRecordBytes;
    FEN_POP_RETURN(kR3);
}

// Copies the access-point identifier out of a coded name that carries one.
FEN_FUNC(ConnMgrCodedIdentifier) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kCmCodedRecordBytes;
    r[4] = r[1];
    FEN_DO(RecordMarker(f, r, kCmIdentMarkerPool));
    if (r[0] == 0) {
        r[0] = r[fen::SP] + kCmCodedIdent;
        r[1] = r[4];
        r[2] = kCmApIdentBytes;
        FEN_CALL(SysByteCopy);
    }
    r[fen::SP] += kCmCodedRecordBytes;
    FEN_POP_RETURN(kR4);
}

// 1 when the 8 bytes are the marker of kind-6 names.
FEN_FUNC(ConnMgrMarkerMatches) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, kCmKind6MarkerPool);
    r[2] = kCmMarkerBytes;
    FEN_CALL(MemCompare);
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_POP_RETURN(kR3);
}

// Enters the kind-6 key routine with the name from its thirteenth byte on.
FEN_FUNC(ConnMgrForwardAt12) {
    FEN_CYCLES(3);
    r[0] += 12;
    FEN_JUMP(fen::Ld32(r, kCmKind6KeyRoutinePool));
}

// Unscrambles 13 data bytes with their 7 mixing bytes: mixing, key C, the
// permutation, key D, the nibble substitution and three cross mixes.
FEN_FUNC(ConnMgrUnscramble13) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[2] = 0; // i mod 7
    for (r[3] = 0; r[3] < kCmCodedKeyBytes; r[3]++) {
        FEN_CYCLES(7);
        fen::St8(r, r[5] + r[3], fen::Ld8(r, r[4] + r[3]) ^ fen::Ld8(r, r[4] + 13 + r[2]));
        r[2] = r[2] == 6 ? 0 : r[2] + 1;
    }
    for (r[3] = 0; r[3] < 7; r[3]++) {
        FEN_CYCLES(6);
        fen::St8(r, r[5] + 3 + r[3], fen::Ld8(r, r[5] + 3 + r[3]) ^ fen::Ld8(r, r[4] + 13 + r[3]));
    }
    r[6] = fen::Ld32(r, kCmT13Pool);
    XorKey(r, r[5], fen::Ld32(r, r[6] + kCmT13KeyC), kCmCodedKeyBytes);
    for (r[3] = 0; r[3] < kCmCodedKeyBytes; r[3]++) {
        FEN_CYCLES(5);
        fen::St8(r, r[fen::SP] + r[3], fen::Ld8(r, r[5] + r[3]));
    }
    r[7] = fen::Ld32(r, kCmP13Pool);
    for (r[3] = 0; r[3] < kCmCodedKeyBytes; r[3]++) {
        FEN_CYCLES(6);
        fen::St8(r, r[5] + fen::Ld8(r, r[7] + r[3]), fen::Ld8(r, r[fen::SP] + r[3]));
    }
    XorKey(r, r[5], fen::Ld32(r, r[6] + kCmT13KeyD), kCmCodedKeyBytes);
    r[7] = fen::Ld32(r, kCmNibblePool);
    for (r[3] = 0; r[3] < kCmCodedKeyBytes; r[3]++) {
        FEN_CYCLES(8);
        r[0] = fen::Ld8(r, r[5] + r[3]);
        r[1] = fen::Ld8(r, r[7] + fen::Lsr(r[0], 4));
        r[2] = fen::Ld8(r, r[7] + (r[0] & 0xF));
        fen::St8(r, r[5] + r[3], fen::Lsl(r[1], 4) | r[2]);
    }
    const auto mix = [&](u32 to, u32 from) {
        fen::St8(r, r[5] + to, fen::Ld8(r, r[5] + to) ^ fen::Ld8(r, r[5] + from));
    };
    for (r[3] = 0; r[3] < 3; r[3]++) {
        FEN_CYCLES(20);
        mix(r[3], r[3] + 6);
        mix(r[3] + 3, r[3] + 9);
        mix(r[3] + 6, r[3] + 3);
        mix(r[3] + 9, r[3]);
        mix(12, r[3]);
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
