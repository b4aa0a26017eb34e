// A request's body: the caller's body set, one entry per part with stream
// parts measured, the length the request head announces for a form,
// multipart or DIME body, the content type, and the release of both.
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

using namespace ov00;

namespace {

// pad(x): the zero fill of x to a multiple of 4.
u32 Pad(u32 x) { return (4 - (x & 3)) & 3; }

// StrLength (text) into r0.
fen::Flow TextLength(fen::Frame& f, u32* r, u32 text, u32 nth) {
    r[0] = text;
    FEN_CALL_NTH(StrLength, nth);
    return fen::Flow::Next;
}

} // namespace

// (set) -> the set's owned flag.
FEN_FUNC(UpHttpsBodySetIsOwned) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kUbsOwned);
    FEN_RETURN_LR();
}

// (set): destroys the part array, then frees the set.
FEN_FUNC(UpHttpsBodySetFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kUbsParts);
    FEN_CALL(ULibArrayDestroy);
    r[0] = r[4];
    FEN_CALL(ULibFree);
    FEN_POP_RETURN(kR4);
}

// (request) -> the content-type text for the request's body.
FEN_FUNC(UpHttpsBodyContentType) {
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, r[0] + kUhrBodySet);
    if (r[1] == 0)
        r[0] = fen::Ld32(r, kUpHttpsContentTypeNonePool);
    else if (fen::Ld32(r, r[1] + kUbsDime) != 0)
        r[0] = fen::Ld32(r, kUpHttpsContentTypeDimePool);
    else if (fen::Ld32(r, r[1] + kUbsMultipart) != 0)
        r[0] = fen::Ld32(r, kUpHttpsContentTypeMultipartPool);
    else if (fen::Ld32(r, r[1] + kUbsHeaderMode) != 0)
        r[0] = fen::Ld32(r, kUpHttpsContentTypeHeaderModePool);
    else
        r[0] = fen::Ld32(r, kUpHttpsContentTypeFormPool);
    FEN_RETURN_LR();
}

// (request) -> the length of the parts as a URL-encoded form.
FEN_FUNC(UpHttpsFormLength) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, r[0] + kUhrBodySet) + kUbsParts);
    r[0] = r[4];
    FEN_CALL(ULibArrayCount);
    r[7] = r[0];
    r[6] = 0;
    for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(r[7]); r[5]++) {
        FEN_CYCLES(8);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(ULibArrayAt);
        r[8] = r[0];
        r[0] = fen::Ld32(r, r[8] + kUbpKind);
        if (r[0] == kUbpKindText) {
            FEN_DO(TextLength(f, r, fen::Ld32(r, r[8] + kUbpName), 1));
            r[6] += r[0] + fen::Ld32(r, r[8] + kUbpTextLength) + 2 * fen::Ld32(r, r[8] + kUbpTextWidened) + 1;
        } else if (r[0] == kUbpKindRecord) {
            r[0] = fen::Ld32(r, r[8] + kUbpSource);
            FEN_CALL(UpHttpsWord4);
            r[6] += r[0];
        }
    }
    FEN_CYCLES(4);
    // One separator between parts.
    r[0] = r[7] == 0 ? 0 : r[6] + r[7] - 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (request) -> the length of the parts as a multipart body or DIME records.
FEN_FUNC(UpHttpsPartsLength) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 8; // [sp] = the boundary's length, [sp + 4] = the part count
    r[9] = r[0];
    r[10] = fen::Ld32(r, r[9] + kUhrBodySet);
    r[11] = fen::Ld32(r, r[10] + kUbsDime);
    FEN_DO(TextLength(f, r, fen::Ld32(r, kUpHttpsBoundaryPool), 1));
    fen::St32(r, r[fen::SP], r[0]);
    r[4] = fen::Ld32(r, r[10] + kUbsParts);
    r[0] = r[4];
    FEN_CALL(ULibArrayCount);
    fen::St32(r, r[fen::SP] + 4, r[0]);
    r[6] = 0;
    for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(fen::Ld32(r, r[fen::SP] + 4)); r[5]++) {
        FEN_CYCLES(8);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL_NTH(ULibArrayAt, 1);
        r[8] = r[0];
        const u32 boundary = fen::Ld32(r, r[fen::SP]);
        r[0] = fen::Ld32(r, r[8] + kUbpKind);
        if (r[0] == kUbpKindText) {
            FEN_DO(TextLength(f, r, fen::Ld32(r, r[8] + kUbpName), 2));
            r[6] += (r[11] != 0 ? 12 : boundary + 47) + r[0] + fen::Ld32(r, r[8] + kUbpTextLength);
        } else if (r[0] == kUbpKindStream || r[0] == kUbpKindMemory) {
            const bool stream = r[0] == kUbpKindStream;
            // r7: the data size, from the entry of the same index or the part.
            if (stream) {
                r[0] = fen::Ld32(r, r[9] + kUhrBodyEntries);
                r[1] = r[5];
                FEN_CALL_NTH(ULibArrayAt, 2);
                r[7] = fen::Ld32(r, r[0] + kUbeSize);
            } else {
                r[7] = fen::Ld32(r, r[8] + kUbpMemorySize);
            }
            r[6] += (r[11] != 0 ? 12 : boundary + 76) + r[7];
            if (r[11] != 0) r[6] += Pad(r[7]);
            FEN_DO(TextLength(f, r, fen::Ld32(r, r[8] + kUbpName), 3));
            r[6] += r[0];
            if (r[11] != 0) r[6] += Pad(r[0]);
            FEN_DO(TextLength(f, r, fen::Ld32(r, r[8] + (stream ? kUbpStreamType : kUbpMemoryType)), 4));
            r[6] += r[0];
            if (r[11] != 0) r[6] += Pad(r[0]);
            if (r[11] == 0) {
                FEN_DO(TextLength(f, r, fen::Ld32(r, r[8] + (stream ? kUbpStreamFile : kUbpMemoryFile)), 5));
                r[6] += r[0];
            }
        } else if (r[0] == kUbpKindRecord) {
            r[0] = fen::Ld32(r, r[8] + kUbpSource);
            FEN_CALL(UpHttpsWord4);
            r[6] += (r[11] != 0 ? 12 : 0) + r[0] + Pad(r[0]);
            FEN_DO(TextLength(f, r, fen::Ld32(r, kUpHttpsDimeIdPool), 6));
            r[6] += r[0] + Pad(r[0]);
            FEN_DO(TextLength(f, r, fen::Ld32(r, kUpHttpsDimeTypePool), 7));
            r[6] += r[0] + Pad(r[0]);
        } else {
            r[0] = 0;
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
    }
    FEN_CYCLES(4);
    r[0] = (r[11] != 0 ? 0 : fen::Ld32(r, r[fen::SP]) + 4) + r[6];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// (request) -> the body's length: 0 without a body set.
FEN_FUNC(UpHttpsBodyLength) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[0] + kUhrBodySet);
    if (r[1] == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    if (fen::Ld32(r, r[1] + kUbsMultipart) != 0) FEN_TAIL(UpHttpsPartsLength);
    FEN_TAIL(UpHttpsFormLength);
}

// (entry) -> 1 when the part can be sent: progress -1, a stream part measured.
FEN_FUNC(UpHttpsBodyEntrySize) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4] + kUbeProgress, ~0u);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kUbePart) + kUbpKind);
    if (r[0] == kUbpKindText || r[0] == kUbpKindMemory || r[0] == kUbpKindRecord) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (r[0] != kUbpKindStream) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[5] = fen::Ld32(r, r[4] + kUbeStream);
    if (r[5] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[5];
    r[1] = 0;
    r[2] = 2; // from the end
    FEN_CALL(StreamSeek);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[5];
    FEN_CALL(StreamTell);
    fen::St32(r, r[4] + kUbeSize, r[0]);
    if (r[0] == ~0u) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[5];
    FEN_CALL(StreamRewind);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// (request): lets go of the entries and, when the set is owned, of the set.
FEN_FUNC(UpHttpsBodyRelease) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[6] = fen::Ld32(r, r[4] + kUhrBodyEntries);
    if (r[6] != 0) {
        for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(fen::Ld32(r, r[6] + kUlaCount)); r[5]++) {
            FEN_CYCLES(6);
            r[0] = r[6];
            r[1] = r[5];
            FEN_CALL(ULibArrayAt);
            FEN_CALL(UpHttpsBodyEntryRelease);
        }
        r[0] = r[6];
        FEN_CALL(ULibArrayDestroy);
        fen::St32(r, r[4] + kUhrBodyEntries, 0);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kUhrBodySet);
    if (r[0] != 0 && fen::Ld32(r, r[0] + kUbsOwned) != 0) {
        FEN_CALL(UpHttpsBodySetFree);
        fen::St32(r, r[4] + kUhrBodySet, 0);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (request) -> 1 with one entry per part and the body's length, 0 when a
// part cannot be sent (what was built is let go again).
FEN_FUNC(UpHttpsBodyPrepare) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kUpHttpsBodyEntryBytes;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kUhrBodySet);
    if (r[5] == 0) {
        r[0] = 0;
        r[fen::SP] += kUpHttpsBodyEntryBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    fen::St32(r, r[4] + kUhrBodyEntryIndex, 0);
    fen::St32(r, r[4] + kUhrBodySent, 0);
    fen::St32(r, r[4] + kUhrBodyLength, 0);
    fen::St32(r, r[4] + kUhrBodyDone, 0);
    fen::St32(r, r[4] + kUhrBodyProgressCallback, fen::Ld32(r, r[5] + kUbsProgressCallback));
    fen::St32(r, r[4] + kUhrBodySetArg, fen::Ld32(r, r[5] + kUbsArg));
    r[0] = fen::Ld32(r, r[5] + kUbsParts);
    FEN_CALL(ULibArrayCount);
    r[7] = r[0];
    r[1] = r[0];
    r[0] = kUpHttpsBodyEntryBytes;
    r[2] = 0;
    FEN_CALL(ULibArrayCreate);
    fen::St32(r, r[4] + kUhrBodyEntries, r[0]);
    if (r[0] == 0) {
        r[fen::SP] += kUpHttpsBodyEntryBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(r[7]); r[6]++) {
        FEN_CYCLES(10);
        r[0] = fen::Ld32(r, r[5] + kUbsParts);
        r[1] = r[6];
        FEN_CALL_NTH(ULibArrayAt, 1);
        fen::St32(r, r[fen::SP] + kUbePart, r[0]);
        fen::St32(r, r[fen::SP] + kUbeProgress, 0);
        // A stream part's stream is its +8 word, where the other kinds keep their source.
        fen::St32(r, r[fen::SP] + kUbeStream,
                  fen::Ld32(r, r[0] + kUbpKind) == kUbpKindStream ? fen::Ld32(r, r[0] + kUbpSource) : 0);
        fen::St32(r, r[fen::SP] + kUbeSize, 0);
        r[0] = r[fen::SP];
        FEN_CALL(UpHttpsBodyEntrySize);
        if (r[0] == 0) {
            for (r[8] = r[6] - 1; static_cast<s32>(r[8]) >= 0; r[8]--) {
                FEN_CYCLES(6);
                r[0] = fen::Ld32(r, r[4] + kUhrBodyEntries);
                r[1] = r[8];
                FEN_CALL_NTH(ULibArrayAt, 2);
                FEN_CALL(UpHttpsBodyEntryRelease);
            }
            r[0] = fen::Ld32(r, r[4] + kUhrBodyEntries);
            FEN_CALL(ULibArrayDestroy);
            fen::St32(r, r[4] + kUhrBodyEntries, 0);
            r[0] = 0;
            r[fen::SP] += kUpHttpsBodyEntryBytes;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
        r[0] = fen::Ld32(r, r[4] + kUhrBodyEntries);
        r[1] = r[fen::SP];
        FEN_CALL(ULibArrayAppend);
    }
    FEN_CYCLES(6);
    r[0] = r[4];
    FEN_CALL(UpHttpsBodyLength);
    fen::St32(r, r[4] + kUhrBodyLength, r[0]);
    fen::St32(r, r[4] + kUhrExpectContinue, fen::Ld32(r, r[5] + kUbsHeaderMode) == 1 ? 1 : 0);
    r[0] = 1;
    r[fen::SP] += kUpHttpsBodyEntryBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
