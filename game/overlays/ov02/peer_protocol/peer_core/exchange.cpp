// What the peer dispatcher judges and fills between its steps: the next host
// address of a network, the composed result, the scan list's count of peers
// with the library's name, the join parameters, the nonce records and the
// acceptance of a received datagram.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kMaxScanEntries = 64, kJoinKeyMax = 13, kMarker = 17;

// One kind of the result: its values (L bytes each, 64 bytes apart in the
// source block) at the given offsets of the result, then its name text.
struct ResultKind {
    u32 bit, sourcePool, values[4], valueCount, nameOffset;
    bool valueIsText;
};
constexpr ResultKind kResultKinds[] = {
    {1, kResultKind0Pool, {0, 6, 12, 18}, 4, 24, false},
    {2, kResultKind1Pool, {57, 71, 85, 99}, 4, 113, false},
    {4, kResultKind2Pool, {146}, 1, 210, true},
    {8, kResultKind3Pool, {243}, 1, 0, true},
};

// TlibPrintableCheck(r1 = bytes, r2 = count) into r0; `failed` when it refuses.
fen::Flow Printable(fen::Frame& f, u32* r, u32 bytes, u32 count, bool& failed, u32 nth) {
    r[0] = bytes;
    r[1] = count;
    FEN_CALL_NTH(TlibPrintableCheck, nth);
    failed = r[0] != 0;
    return fen::Flow::Next;
}

// Copies one kind into the result (r4 = request, r5 = result area); `failed`
// when a text of it is not printable.
fen::Flow ComposeKind(fen::Frame& f, u32* r, const ResultKind& kind, bool& failed, u32 nth) {
    FEN_CYCLES(6);
    r[6] = fen::Ld32(r, kind.sourcePool);
    r[7] = fen::Ld32(r, r[6] + kResultSourceLength);
    if (kind.valueIsText) {
        FEN_DO(Printable(f, r, r[6] + kResultSourceValue, r[7] - 1, failed, nth));
        if (failed) return fen::Flow::Next;
    }
    for (u32 i = 0; i < kind.valueCount; i++) {
        FEN_CYCLES(6);
        r[0] = r[5] + kind.values[i];
        r[1] = r[6] + kResultSourceValue + kResultSourceValueStride * i;
        r[2] = r[7];
        FEN_CALL_NTH(TlibMemCopy, 1);
    }
    FEN_CYCLES(4);
    r[0] = r[6] + kResultSourceName;
    FEN_CALL_NTH(TlibStrLen, 1);
    FEN_DO(Printable(f, r, r[6] + kResultSourceName, r[0], failed, nth + 1));
    if (failed) return fen::Flow::Next;
    r[0] = r[6] + kResultSourceName;
    FEN_CALL_NTH(TlibStrLen, 2);
    FEN_CYCLES(5);
    r[2] = r[0];
    r[0] = r[5] + (kind.nameOffset != 0 ? kind.nameOffset : fen::Ld32(r, kResultKind3NameOffsetPool));
    r[1] = r[6] + kResultSourceName;
    FEN_CALL_NTH(TlibMemCopy, 2);
    return fen::Flow::Next;
}
} // namespace

// The next host address of a network: the part outside the mask counts
// 1, 2, ... below its all-ones value, then starts at 1 again.
FEN_FUNC(TlibNextHostAddress) {
    FEN_CYCLES(10);
    r[2] = ((r[0] & ~r[1]) + 1) | (r[0] & r[1]);
    r[3] = r[0] | ~r[1];
    r[0] = r[2] < r[3] ? r[2] : (r[0] & r[1]) | 1;
    FEN_RETURN_LR();
}

// Fills the request's result area with the granted kinds' values and names;
// a text that is not printable clears the area and gives -1.
FEN_FUNC(TlibResultCompose) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[4] + fen::Ld32(r, kResultOffsetPool);
    if (r[5] == 0) {
        r[0] = ~0u;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r, kResultCorePool);
    fen::St16(r, r[4] + kTlibReqKinds, fen::Ld32(r, r[1] + kCoreRequested) & fen::Ld32(r, r[1] + kCoreOffered));
    r[0] = r[5];
    r[1] = 0;
    r[2] = fen::Ld32(r, kResultOffsetPool) + kResultFillExtra;
    FEN_CALL_NTH(TlibMemFill, 1);
    bool failed = false;
    for (const ResultKind& kind : kResultKinds) {
        FEN_CYCLES(4);
        if ((fen::Ld16(r, r[4] + kTlibReqKinds) & kind.bit) == 0) continue;
        FEN_DO(ComposeKind(f, r, kind, failed, 1));
        if (failed) {
            r[0] = r[5];
            r[1] = 0;
            r[2] = kTlibResultAreaBytes;
            FEN_CALL_NTH(TlibMemFill, 2);
            r[0] = ~0u;
            FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
        }
    }
    FEN_CYCLES(5);
    fen::St8(r, r[4] + fen::Ld32(r, kResultEndByteOffsetPool), 0);
    r[0] = 0;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// 0 when every byte lies in 0x20..0x7F, else -1.
FEN_FUNC(TlibPrintableCheck) {
    FEN_CYCLES(3);
    for (r[2] = 0; static_cast<s32>(r[2]) < static_cast<s32>(r[1]); r[2]++) {
        FEN_CYCLES(7);
        r[3] = fen::Ld8(r, r[0] + r[2]);
        if (r[3] < 0x20 || r[3] > 0x7F) {
            r[0] = ~0u;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// Counts the scan list's entries that carry the library's network name in
// the right mode: 0 for exactly one, 4 for several, 5 for none.
FEN_FUNC(TlibPeerCount) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = fen::Ld32(r, r[0]);
    if (r[5] == 0) {
        r[0] = 5;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    if (r[5] > kMaxScanEntries) r[5] = kMaxScanEntries;
    r[4] = r[0] + 4;
    r[6] = 0;
    for (r[7] = 0; r[7] < r[5]; r[7]++, r[4] += kApEntryBytes) {
        FEN_CYCLES(6);
        if ((fen::Ld32(r, r[4] + kApMode) & 1) == 0) continue;
        r[0] = fen::Ld32(r, kPeerCountNamePool);
        FEN_CALL_NTH(TlibStrLen, 1);
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[4] + kApNameLength) != r[0]) continue;
        r[0] = fen::Ld32(r, kPeerCountNamePool);
        FEN_CALL_NTH(TlibStrLen, 2);
        FEN_CYCLES(4);
        r[2] = r[0];
        r[0] = r[4] + kApName;
        r[1] = fen::Ld32(r, kPeerCountNamePool);
        FEN_CALL(TlibMemCompare);
        FEN_CYCLES(2);
        if (r[0] == 0) r[6]++;
    }
    FEN_CYCLES(4);
    r[0] = r[6] >= 2 ? 4 : r[6] == 0 ? 5 : 0;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// The join parameters: the library's network name, mode 1 and the key text
// (refused above 13 bytes, its length already stored).
FEN_FUNC(TlibJoinParamsFill) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, kJoinNamePool);
    r[0] = r[5];
    FEN_CALL_NTH(TlibStrLen, 1);
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kJoinNameLength, r[0]);
    r[2] = r[0];
    r[0] = r[4] + kJoinName;
    r[1] = r[5];
    FEN_CALL_NTH(TlibMemCopy, 1);
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kJoinMode, 1);
    r[6] = fen::Ld32(r, kJoinKeyPool);
    r[0] = r[6];
    FEN_CALL_NTH(TlibStrLen, 2);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kJoinKeyLength, r[0]);
    if (r[0] > kJoinKeyMax) {
        r[0] = ~0u;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[2] = r[0];
    r[0] = r[4] + kJoinKey;
    r[1] = r[6];
    FEN_CALL_NTH(TlibMemCopy, 2);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// n nonce records: the 6 source bytes and a random sequence number, big-endian.
FEN_FUNC(TlibNonceRecordsFill) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[6] = r[2];
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(r[5]); r[7]++, r[4] += kNonceBytes) {
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[6];
        r[2] = 6;
        FEN_CALL(TlibMemCopy);
        FEN_CALL(TlibRandom16);
        FEN_CYCLES(3);
        fen::St16(r, r[4] + kNonceSequence, r[0]);
        r[0] = fen::Ld16(r, r[4] + kNonceSequence);
        FEN_CALL(TlibSwap16);
        FEN_CYCLES(3);
        fen::St16(r, r[4] + kNonceSequence, r[0]);
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// Accepts a received datagram: a bad version, marker or identity counts a
// rejection; a known reply type goes to the handler of its step.
FEN_FUNC(TlibPacketAccept) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = fen::Ld16(r, r[5] + kRecvDatagram + kPeerVersion);
    FEN_CALL_NTH(TlibSwap16_at_0232FF08, 1);
    FEN_CYCLES(4);
    bool rejected = r[0] == 0 || fen::Ld8(r, r[5] + kRecvDatagram + kPeerMarker) != kMarker;
    if (!rejected) {
        r[0] = r[5] + kRecvDatagram;
        FEN_CALL(TlibPacketCheck);
        FEN_CYCLES(2);
        rejected = static_cast<s32>(r[0]) > 0;
    }
    if (rejected) {
        FEN_CYCLES(5);
        fen::St32(r, r[6], fen::Ld32(r, r[6]) + 1);
        r[0] = r[4];
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    r[0] = fen::Ld16(r, r[5] + kRecvDatagram + kPeerType);
    FEN_CALL_NTH(TlibSwap16_at_0232FF08, 2);
    FEN_CYCLES(8);
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[7];
    if (r[0] == fen::Ld32(r, kAcceptType0Pool)) {
        r[0] = r[4];
        FEN_CALL(TlibReplyState0);
    } else if (r[0] == fen::Ld32(r, kAcceptType1Pool)) {
        r[0] = r[4];
        FEN_CALL(TlibReplyState1);
    } else if (r[0] == fen::Ld32(r, kAcceptType2Pool)) {
        r[0] = r[4];
        FEN_CALL(TlibReplyState2);
    } else {
        r[0] = r[4];
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}
