// Backslash-delimited pairs, and the pair list peers exchange over a link: a
// count pair, then base64 keys and values.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/ulink_layout.h"

using namespace ov00;

namespace {

constexpr u8 kBackslash = 0x5C;

// Characters of the base64 form of n bytes.
u32 EncodedLength(u32 n) { return 4 * fen::DivU32(n + 2, 3); }

// DocSetError (handle r4, 1, the text behind `pool`), DocQueueResult (handle,
// 3, `code`); r0 = 3.
fen::Flow Malformed(fen::Frame& f, u32* r, u32 pool, u32 code) {
    r[0] = r[4];
    r[1] = 1;
    r[2] = fen::Ld32(r, pool);
    FEN_CALL(DocSetError);
    r[0] = r[4];
    r[1] = 3;
    r[2] = code;
    FEN_CALL(DocQueueResult);
    r[0] = 3;
    return fen::Flow::Next;
}

} // namespace

// (handle, text, &position, key; value) -> 0 with the pair at the position
// read and the position on the backslash after it (or the text's end); 3
// when the text holds no pair there, reported with result code 1.
FEN_FUNC(DocReadPair) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[9] = fen::Ld32(r, r[6]);
    r[10] = r[5] + r[9];
    r[11] = fen::Ld32(r, kDocReadPairMaxPool);
    bool malformed = fen::Ld8(r, r[10]) != kBackslash;
    if (!malformed) {
        for (r[2] = r[10] + 1, r[3] = 0; fen::Ld8(r, r[2]) != kBackslash; r[2]++, r[3]++) {
            FEN_CYCLES(8);
            r[1] = fen::Ld8(r, r[2]);
            if (r[1] == 0 || static_cast<s32>(r[3]) >= static_cast<s32>(r[11])) {
                malformed = true;
                break;
            }
            fen::St8(r, r[7] + r[3], r[1]);
        }
    }
    if (!malformed) {
        FEN_CYCLES(4);
        fen::St8(r, r[7] + r[3], 0);
        for (r[2]++, r[3] = 0;; r[2]++, r[3]++) {
            FEN_CYCLES(8);
            r[1] = fen::Ld8(r, r[2]);
            if (r[1] == kBackslash || r[1] == 0) break;
            if (static_cast<s32>(r[3]) >= static_cast<s32>(r[11])) {
                malformed = true;
                break;
            }
            fen::St8(r, r[8] + r[3], r[1]);
        }
    }
    if (malformed) {
        FEN_DO(Malformed(f, r, kDocReadPairErrorPool, 1));
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(5);
    fen::St8(r, r[8] + r[3], 0);
    fen::St32(r, r[6], r[9] + (r[2] - r[10]));
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

namespace {

// The separator at r11 (end), then the base64 form of the text r0 behind it;
// r11 moves past both.
fen::Flow AppendEncoded(fen::Frame& f, u32* r, u32 text, u32 nthStrConcat, u32 nthStrLength, u32 nthBase64Encode) {
    r[0] = r[11];
    r[1] = fen::Ld32(r, kDocPairListSeparatorPool);
    FEN_CALL_NTH(StrConcat, nthStrConcat);
    r[11] += 1;
    r[0] = text;
    FEN_CALL_NTH(StrLength, nthStrLength);
    r[2] = r[0];
    r[10] = r[0];
    r[0] = text;
    r[1] = r[11];
    r[3] = kDocPairBase64Variant;
    FEN_CALL_NTH(Base64Encode, nthBase64Encode);
    r[11] += EncodedLength(r[10]);
    return fen::Flow::Next;
}

// The base64 length of the text r0, added to r8.
fen::Flow AddEncodedLength(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_NTH(StrLength, nth);
    r[8] += EncodedLength(r[0]);
    return fen::Flow::Next;
}

} // namespace

// (handle, &text) -> 0 with the session's pair list in a new block through
// r1, 1 when out of memory (0 through r1).
FEN_FUNC(DocComposePairList) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 64;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, fen::Ld32(r, r[4]) + kDocSessionPairs);
    r[7] = fen::Ld32(r, r[6] + kUlaCount);
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, kDocPairListHeaderPool);
    r[2] = r[7];
    FEN_CALL_NTH(SysVariadicForwardA, 1);
    r[8] = 0;
    for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(r[7]); r[9]++) {
        FEN_CYCLES(10);
        r[0] = r[6];
        r[1] = r[9];
        FEN_CALL_NTH(ULibArrayAt, 1);
        r[10] = r[0];
        r[0] = fen::Ld32(r, r[10] + kDocPairKey);
        FEN_DO(AddEncodedLength(f, r, 1));
        r[0] = fen::Ld32(r, r[10] + kDocPairValue);
        FEN_DO(AddEncodedLength(f, r, 2));
        r[8] += 2;
    }
    FEN_CYCLES(6);
    r[0] = r[fen::SP];
    FEN_CALL_NTH(StrLength, 3);
    r[0] += r[8] + 1;
    FEN_CALL(ULibAlloc);
    fen::St32(r, r[5], r[0]);
    if (r[0] == 0) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kDocPairListNoMemoryPool);
        FEN_CALL(DocSetStatusText);
        r[0] = 1;
        r[fen::SP] += 64;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(5);
    r[11] = r[0];
    r[1] = r[fen::SP];
    FEN_CALL_NTH(SysVariadicForwardA, 2);
    r[11] += r[0];
    for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(r[7]); r[9]++) {
        FEN_CYCLES(12);
        r[0] = r[6];
        r[1] = r[9];
        FEN_CALL_NTH(ULibArrayAt, 2);
        r[8] = r[0];
        FEN_DO(AppendEncoded(f, r, fen::Ld32(r, r[8] + kDocPairKey), 1, 4, 1));
        FEN_DO(AppendEncoded(f, r, fen::Ld32(r, r[8] + kDocPairValue), 2, 5, 2));
    }
    r[0] = 0;
    r[fen::SP] += 64;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// (handle, link, body) -> 0 sent, else the composer's or the send's result:
// the session's pair list goes back to the link's peer as code 105, over the
// link only.
FEN_FUNC(DocAnswerPairRequest) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    fen::St32(r, r[fen::SP] + 8, 0);
    r[1] = r[fen::SP] + 8;
    FEN_CALL(DocComposePairList);
    if (r[0] != 0) {
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(9);
    fen::OutArg(r, 0, kDocSendLinkOnly);
    fen::OutArg(r, 1, 0);
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[5] + kDocLinkPeerId);
    r[2] = kDocCodePairList;
    r[3] = fen::Ld32(r, r[fen::SP] + 8);
    FEN_CALL(DocParseKindCodes);
    r[5] = r[0];
    r[0] = fen::Ld32(r, r[fen::SP] + 8);
    FEN_CALL(ULibFree);
    r[0] = r[5];
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5);
}

namespace {

// DocHandlePairList's frame: outgoing stack words, the entry, the read
// position, a decoded length, the found word, four 512-byte texts.
constexpr u32 kPlEntry = 8, kPlPosition = 12, kPlDecoded = 16, kPlFound = 20, kPlRawKey = 32,
              kPlRawValue = kPlRawKey + 512, kPlKey = kPlRawValue + 512, kPlValue = kPlKey + 512,
              kPlFrame = kPlValue + 512;

// DocReadPair (handle r4, body r6, the position, raw key, raw value).
fen::Flow ReadPair(fen::Frame& f, u32* r, u32 nth) {
    fen::OutArg(r, 0, fen::Sp(r, kPlRawValue));
    r[0] = r[4];
    r[1] = r[6];
    r[2] = fen::Sp(r, kPlPosition);
    r[3] = fen::Sp(r, kPlRawKey);
    FEN_CALL_NTH(DocReadPair, nth);
    return fen::Flow::Next;
}

// The base64 text at SP + raw decoded to SP + out and terminated.
fen::Flow Decode(fen::Frame& f, u32* r, u32 raw, u32 out, u32 nthStrLength, u32 nthULibBase64Decode) {
    r[0] = fen::Sp(r, raw);
    FEN_CALL_NTH(StrLength, nthStrLength);
    r[2] = r[0];
    fen::OutArg(r, 0, kDocPairBase64Variant);
    r[0] = fen::Sp(r, raw);
    r[1] = fen::Sp(r, out);
    r[3] = fen::Sp(r, kPlDecoded);
    FEN_CALL_NTH(ULibBase64Decode, nthULibBase64Decode);
    fen::St8(r, fen::Sp(r, out) + fen::Ld32(r, fen::Sp(r, kPlDecoded)), 0);
    return fen::Flow::Next;
}

// Frees the first `n` texts of the key (r8) and value (r9) arrays, then the
// arrays themselves.
fen::Flow ReleaseLists(fen::Frame& f, u32* r, u32 n, u32 nth) {
    for (u32 i = 0; r[8] != 0 && r[9] != 0 && static_cast<s32>(i) < static_cast<s32>(n); i++) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[8] + 4 * i);
        FEN_CALL_NTH(ULibFree, nth);
        r[0] = fen::Ld32(r, r[9] + 4 * i);
        FEN_CALL_NTH(ULibFree, nth + 1);
    }
    r[0] = r[8];
    FEN_CALL_NTH(ULibFree, nth + 2);
    r[0] = r[9];
    FEN_CALL_NTH(ULibFree, nth + 3);
    return fen::Flow::Next;
}

} // namespace

// (handle, link, body) -> 0, 2 when the session has no entry for the peer, 3
// for a malformed list, 1 when the lists found no memory. The pairs go into
// the peer's information record; the link's first record waiting for them
// gets them through its callback.
FEN_FUNC(DocHandlePairList) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kPlFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = 0;
    r[8] = 0;
    r[9] = 0;
    r[1] = fen::Ld32(r, r[5] + kDocLinkPeerId);
    r[2] = fen::Sp(r, kPlEntry);
    FEN_CALL(DocHashLookup);
    if (r[0] == 0) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kDocPairListNoEntryPool);
        FEN_CALL(DocSetStatusText);
        r[0] = 2;
        r[fen::SP] += kPlFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[0] = r[6];
    r[1] = fen::Ld32(r, kDocPairListEmptyPool);
    FEN_CALL_NTH(StrCompare, 1);
    if (r[0] != 0) {
        FEN_CYCLES(6);
        fen::St32(r, fen::Sp(r, kPlPosition), 0);
        FEN_DO(ReadPair(f, r, 1));
        if (r[0] != 0) {
            r[fen::SP] += kPlFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
        r[0] = fen::Sp(r, kPlRawKey);
        r[1] = fen::Ld32(r, kDocPairListCountKeyPool);
        FEN_CALL_NTH(StrCompare, 2);
        if (r[0] != 0) {
            FEN_DO(Malformed(f, r, kDocPairListCountErrorPool, 0));
            r[fen::SP] += kPlFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
        r[0] = fen::Sp(r, kPlRawValue);
        FEN_CALL(StrToInt);
        r[7] = r[0];
    }
    if (r[7] != 0) {
        FEN_CYCLES(8);
        r[0] = r[7] * 4;
        FEN_CALL_NTH(ULibAlloc, 1);
        r[8] = r[0];
        r[0] = r[7] * 4;
        FEN_CALL_NTH(ULibAlloc, 2);
        r[9] = r[0];
        if (r[8] == 0 || r[9] == 0) {
            // No lists to hand the pairs over in.
            FEN_DO(ReleaseLists(f, r, 0, 1));
            r[0] = 1;
            r[fen::SP] += kPlFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
        // The peer's pair array; an entry without an information record has none.
        r[11] = fen::Ld32(r, fen::Ld32(r, fen::Sp(r, kPlEntry)) + kDocEntryDetailB);
        if (r[11] != 0) r[11] = fen::Ld32(r, r[11] + kDocPeerInfoPairs);
        for (r[10] = 0; static_cast<s32>(r[10]) < static_cast<s32>(r[7]); r[10]++) {
            FEN_CYCLES(20);
            FEN_DO(ReadPair(f, r, 2));
            if (r[0] != 0) {
                // Keeps the lists read so far from leaking.
                r[7] = r[0];
                FEN_DO(ReleaseLists(f, r, r[10], 5));
                r[0] = r[7];
                r[fen::SP] += kPlFrame;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
            }
            FEN_DO(Decode(f, r, kPlRawKey, kPlKey, 1, 1));
            FEN_DO(Decode(f, r, kPlRawValue, kPlValue, 2, 2));
            r[0] = fen::Sp(r, kPlKey);
            FEN_CALL_NTH(ULibStrDup, 1);
            fen::St32(r, r[8] + 4 * r[10], r[0]);
            r[0] = fen::Sp(r, kPlValue);
            FEN_CALL_NTH(ULibStrDup, 2);
            fen::St32(r, r[9] + 4 * r[10], r[0]);
            if (r[11] == 0) continue;
            fen::St32(r, fen::Sp(r, kPlFound), 0);
            r[0] = r[4];
            r[1] = r[11];
            r[2] = fen::Sp(r, kPlKey);
            r[3] = fen::Sp(r, kPlFound);
            FEN_CALL(DocPeerPairFind);
            r[1] = r[11];
            r[2] = fen::Sp(r, kPlKey);
            r[3] = fen::Sp(r, kPlValue);
            if (r[0] == 0 && fen::Ld32(r, fen::Sp(r, kPlFound)) == 0) {
                r[0] = r[4];
                FEN_CALL(DocPeerPairInsert);
            } else {
                r[0] = r[4];
                FEN_CALL(DocPeerPairUpdate);
            }
        }
    }
    FEN_CYCLES(6);
    for (r[10] = fen::Ld32(r, r[5] + kDocLinkWaitWalk);
         r[10] != 0 && fen::Ld32(r, r[10] + kDocWaitState) != kDocWaitPending;
         r[10] = fen::Ld32(r, r[10] + kDocWaitNext)) {
        FEN_CYCLES(5);
    }
    if (r[10] == 0 || fen::Ld32(r, r[10] + kDocWaitCallback) == 0) {
        if (r[8] != 0) {
            FEN_DO(ReleaseLists(f, r, r[7], 9));
        }
        r[0] = 0;
        r[fen::SP] += kPlFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(6);
    r[0] = kDocPairListBytes;
    FEN_CALL_NTH(ULibAlloc, 3);
    if (r[0] == 0) {
        // Nothing to hand over: the record keeps waiting.
        if (r[8] != 0) {
            FEN_DO(ReleaseLists(f, r, r[7], 13));
        }
        r[0] = 1;
        r[fen::SP] += kPlFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(12);
    r[3] = r[0];
    fen::St32(r, r[3] + kDocPairListPeer, fen::Ld32(r, r[5] + kDocLinkPeerId));
    fen::St32(r, r[3] + kDocPairListKeys, r[8]);
    fen::St32(r, r[3] + kDocPairListValues, r[9]);
    fen::St32(r, r[3] + kDocPairListCount, r[8] != 0 ? r[7] : 0);
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, r[8] != 0 ? kDocPayloadPairList : kDocPayloadPlain);
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[10] + kDocWaitCallback);
    r[2] = fen::Ld32(r, r[10] + kDocWaitData);
    FEN_CALL(DocQueueCall);
    r[0] = r[5];
    r[1] = r[10];
    FEN_CALL(DocLinkWaitRemove);
    r[0] = 0;
    r[fen::SP] += kPlFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
