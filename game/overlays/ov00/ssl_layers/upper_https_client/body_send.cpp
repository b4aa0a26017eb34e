// State 6: the request body, part by part over a non-blocking socket, as a
// form, a multipart body or DIME records; a part left unfinished resumes at
// the next step from its entry's progress word.
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

using namespace ov00;

namespace {

// The body set's encoding: form without either header mode; DIME records
// only together with one of them.
bool FormMode(u32* r, u32 request) {
    const u32 set = fen::Ld32(r, request + kUhrBodySet);
    return fen::Ld32(r, set + kUbsMultipart) == 0 && fen::Ld32(r, set + kUbsHeaderMode) == 0;
}
bool DimeMode(u32* r, u32 request) {
    return !FormMode(r, request) && fen::Ld32(r, fen::Ld32(r, request + kUhrBodySet) + kUbsDime) != 0;
}
bool Secure(u32* r, u32 request) { return fen::Ld32(r, request + kUhrSslMode) != 0; }
bool AllSent(u32* r, u32 request) {
    return static_cast<s32>(fen::Ld32(r, request + kUhrSendBuf + kUbReadPos)) >=
           static_cast<s32>(fen::Ld32(r, request + kUhrSendBuf + kUbLength));
}
// DIME data is followed by zero bytes up to a multiple of 4.
u32 DimeFill(u32* r, u32 request, u32 length) { return DimeMode(r, request) ? (4 - (length & 3)) & 3 : 0; }

void FailPart(u32* r, u32 request) {
    fen::St32(r, request + kUhrFinished, 1);
    fen::St32(r, request + kUhrError, kUpHttpsErrorStreamPart);
}

// UpHttpsWrite (request, data, n) with its result in r0.
fen::Flow Write(fen::Frame& f, u32* r, u32 request, u32 data, u32 n, u32 nth) {
    r[0] = request;
    r[1] = data;
    r[2] = n;
    FEN_CALL_NTH(UpHttpsWrite, nth);
    return fen::Flow::Next;
}

// The zero fill after DIME data, from a zeroed word on the guest stack; r0
// is UpHttpsWrite's result, or 1 when there is none to write.
fen::Flow WriteFill(fen::Frame& f, u32* r, u32 request, u32 fill, u32 nth) {
    r[0] = 1;
    if (fill == 0) return fen::Flow::Next;
    r[fen::SP] -= 4;
    fen::St32(r, r[fen::SP], 0);
    FEN_DO(Write(f, r, request, r[fen::SP], fill, nth));
    r[fen::SP] += 4;
    return fen::Flow::Next;
}

// Sends what is queued; r0 = 0 on failure, else 1, with the queue emptied
// once all of it went out.
fen::Flow Flush(fen::Frame& f, u32* r, u32 request) {
    r[0] = request;
    FEN_CALL(UpHttpsSendPending);
    if (r[0] == 0) return fen::Flow::Next;
    if (AllSent(r, request)) {
        r[0] = request + kUhrSendBuf;
        FEN_CALL(UpBufClear);
    }
    r[0] = 1;
    return fen::Flow::Next;
}

} // namespace

// (entry, request) -> 1 with a text part's value written (percent-encoded
// for a form when the part asks for it), 0 on failure.
FEN_FUNC(UpHttpsPartWriteText) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[0] + kUbePart);
    if (fen::Ld32(r, r[6] + kUbpTextLength) == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[4] = fen::Ld32(r, r[6] + kUbpSource);
    if (!FormMode(r, r[5]) || fen::Ld32(r, r[6] + kUbpTextEncode) == 0) {
        r[0] = r[4];
        FEN_CALL(StrLength);
        FEN_DO(Write(f, r, r[5], r[4], r[0], 1));
        if (r[0] != 0) r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[7] = r[5] + (Secure(r, r[5]) ? kUhrPlainSendBuf : kUhrSendBuf);
    for (;; r[4]++) {
        FEN_CYCLES(10);
        const u32 c = fen::Ld8(r, r[4]);
        if (c == 0) break;
        const auto append = [&](u32 ch, u32 nth) -> fen::Flow {
            r[0] = r[7];
            r[1] = ch;
            FEN_CALL_NTH(UpBufAppendChar, nth);
            return fen::Flow::Next;
        };
        r[0] = fen::Ld32(r, kUpHttpsFormPlainCharsPool);
        r[1] = c;
        FEN_CALL(StrFindChar);
        if (r[0] != 0) {
            FEN_DO(append(c, 1));
        } else if (c == ' ') {
            FEN_DO(append('+', 2));
        } else {
            const u32 digits = fen::Ld32(r, kUpHttpsFormHexDigitsPool);
            FEN_DO(append(fen::Ld8(r, fen::Ld32(r, kUpHttpsFormEscapePool)), 3));
            FEN_DO(append(fen::Ld8(r, digits + (c >> 4)), 4));
            FEN_DO(append(fen::Ld8(r, digits + (c & 15)), 5));
        }
    }
    // A secure request protects the encoded text at once: left for the body's
    // end, it would follow the headers and data of the parts after it.
    if (Secure(r, r[5])) {
        r[0] = r[5] + kUhrSendBuf;
        r[1] = fen::Ld32(r, r[7] + kUbData);
        r[2] = fen::Ld32(r, r[7] + kUbLength);
        FEN_CALL(UpBufAppendEncrypted);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        r[0] = r[7];
        FEN_CALL(UpBufClear);
    }
    FEN_DO(Flush(f, r, r[5]));
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (entry, request) -> 1 with a data-record part written (and its DIME fill), 0 on failure.
FEN_FUNC(UpHttpsPartWriteRecord) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[1];
    r[6] = fen::Ld32(r, fen::Ld32(r, r[0] + kUbePart) + kUbpSource);
    r[4] = fen::Ld32(r, r[6]);
    r[0] = r[6];
    FEN_CALL(UpHttpsWord4);
    r[6] = r[0];
    r[7] = DimeFill(r, r[5], r[6]);
    if (!Secure(r, r[5])) {
        FEN_DO(Write(f, r, r[5], r[4], r[6], 1));
        if (r[0] != 0) FEN_DO(WriteFill(f, r, r[5], r[7], 2));
        if (r[0] != 0) r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(10);
    r[fen::SP] -= 4;
    fen::St32(r, r[fen::SP], 0);
    const u32 plain = r[5] + kUhrPlainSendBuf;
    // A count of 0 would append a text: empty pieces are not appended.
    r[0] = 1;
    if (r[6] != 0) {
        r[0] = plain;
        r[1] = r[4];
        r[2] = r[6];
        FEN_CALL_NTH(UpBufAppend, 1);
    }
    if (r[0] != 0 && r[7] != 0) {
        r[0] = plain;
        r[1] = r[fen::SP];
        r[2] = r[7];
        FEN_CALL_NTH(UpBufAppend, 2);
    }
    r[fen::SP] += 4;
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    r[0] = r[5] + kUhrSendBuf;
    r[1] = fen::Ld32(r, plain + kUbData);
    r[2] = fen::Ld32(r, plain + kUbLength);
    FEN_CALL(UpBufAppendEncrypted);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    r[0] = plain;
    FEN_CALL(UpBufClear);
    FEN_DO(Flush(f, r, r[5]));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (entry, request) -> 1 with a stream part written, 2 to resume later, 0 on
// failure (error 14 when the stream ends early or runs past its size).
FEN_FUNC(UpHttpsPartWriteFile) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kUpHttpsStreamAreaBytes;
    r[4] = r[0];
    r[5] = r[1];
    const auto leave = [&](u32 result) {
        r[0] = result;
        r[fen::SP] += kUpHttpsStreamAreaBytes;
    };
    for (;;) {
        FEN_CYCLES(12);
        r[0] = r[fen::SP];
        r[1] = 1;
        r[2] = kUpHttpsStreamAreaBytes;
        r[3] = fen::Ld32(r, r[4] + kUbeStream);
        FEN_CALL(StreamRead);
        r[6] = r[0];
        const s32 size = static_cast<s32>(fen::Ld32(r, r[4] + kUbeSize));
        const s64 progress = s64{static_cast<s32>(fen::Ld32(r, r[4] + kUbeProgress))} + static_cast<s32>(r[6]);
        if (static_cast<s32>(r[6]) < 1 || progress > size) {
            if (static_cast<s32>(r[6]) >= 1) fen::St32(r, r[4] + kUbeProgress, static_cast<u32>(progress));
            FailPart(r, r[5]);
            leave(0);
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        fen::St32(r, r[4] + kUbeProgress, static_cast<u32>(progress));
        FEN_DO(Write(f, r, r[5], r[fen::SP], r[6], 1));
        if (r[0] == 0) {
            leave(0);
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        if (progress == size) {
            FEN_DO(WriteFill(f, r, r[5], DimeFill(r, r[5], static_cast<u32>(size)), 2));
            leave(r[0] == 0 ? 0 : 1);
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        if (r[0] != 1) {
            leave(2);
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
}

// (entry, request) -> 1 with a memory part written, 2 to resume later, 0 on
// failure; secure requests send it in pieces of the chunk limit.
FEN_FUNC(UpHttpsPartWriteMemory) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[4] + kUbePart);
    r[7] = fen::Ld32(r, r[6] + kUbpMemorySize);
    if (r[7] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    const u32 data = fen::Ld32(r, r[6] + kUbpSource);
    for (;;) {
        FEN_CYCLES(12);
        const u32 progress = fen::Ld32(r, r[4] + kUbeProgress);
        u32 n = r[7] - progress;
        if (Secure(r, r[5])) {
            const u32 limit = fen::Ld32(r, kUpHttpsSslChunkPool);
            if (static_cast<s32>(limit) < static_cast<s32>(n)) n = limit;
            FEN_DO(Write(f, r, r[5], data + progress, n, 1));
            if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        } else {
            r[0] = r[5];
            r[1] = data + progress;
            r[2] = n;
            FEN_CALL(UpHttpsSendRaw);
            if (r[0] == ~0u) {
                r[0] = 0;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
            }
            n = r[0];
            r[0] = n == 0 ? 2 : 1;
        }
        fen::St32(r, r[4] + kUbeProgress, progress + n);
        if (progress + n == r[7]) {
            FEN_DO(WriteFill(f, r, r[5], DimeFill(r, r[5], r[7]), 2));
            if (r[0] != 0) r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        if (r[0] != 1) {
            r[0] = 2;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
}

namespace {

// The DIME record header at area for the part (r6) of an entry (r4); its
// length in r0.
fen::Flow DimeHeader(fen::Frame& f, u32* r, u32 area, u32 first, u32 last) {
    const u32 kind = fen::Ld32(r, r[6] + kUbpKind);
    u32 id = 0, type = 0, length = 0;
    if (kind == kUbpKindRecord) {
        id = fen::Ld32(r, kUpHttpsSendDimeIdPool);
        type = fen::Ld32(r, kUpHttpsSendDimeTypePool);
        r[0] = fen::Ld32(r, r[6] + kUbpSource);
        FEN_CALL(UpHttpsWord4);
        length = r[0];
    } else {
        id = fen::Ld32(r, r[6] + kUbpName);
        type = fen::Ld32(r, r[6] + (kind == kUbpKindStream ? kUbpStreamType : kUbpMemoryType));
        length = kind == kUbpKindStream ? fen::Ld32(r, r[4] + kUbeSize) : fen::Ld32(r, r[6] + kUbpMemorySize);
    }
    FEN_CYCLES(20);
    r[0] = id;
    FEN_CALL_NTH(StrLength, 1);
    const u32 idLength = r[0];
    r[0] = type;
    FEN_CALL_NTH(StrLength, 2);
    const u32 typeLength = r[0];
    const u32 head[12] = {0x08u | (first ? 0x04u : 0) | (last ? 0x02u : 0),
                          kind == kUbpKindRecord ? 0x20u : 0x10u,
                          0,
                          0,
                          idLength >> 8 & 0xFF,
                          idLength & 0xFF,
                          typeLength >> 8 & 0xFF,
                          typeLength & 0xFF,
                          length >> 24,
                          length >> 16 & 0xFF,
                          length >> 8 & 0xFF,
                          length & 0xFF};
    for (u32 i = 0; i < kUpHttpsDimeHeaderBytes; i++) fen::St8(r, area + i, head[i]);
    const u32 idArea = area + kUpHttpsDimeHeaderBytes, typeArea = idArea + ((idLength + 3) & ~3u);
    const u32 end = typeArea + ((typeLength + 3) & ~3u);
    for (u32 at = idArea; at < end; at++) fen::St8(r, at, 0);
    r[0] = idArea;
    r[1] = id;
    FEN_CALL_NTH(StrCopy, 1);
    r[0] = typeArea;
    r[1] = type;
    FEN_CALL_NTH(StrCopy, 2);
    // The copies' terminators fall into the fill, or past the header.
    for (u32 at = idArea + idLength; at < typeArea; at++) fen::St8(r, at, 0);
    for (u32 at = typeArea + typeLength; at < end; at++) fen::St8(r, at, 0);
    r[0] = end - area;
    return fen::Flow::Next;
}

} // namespace

// (entry, request, first, last) -> 1 part complete, 2 resume later, 0 on
// failure: the part's header once, then its data by kind.
FEN_FUNC(UpHttpsPartWrite) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8 + kUpHttpsPartHeaderBytes; // two outgoing words, then the header
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[4] + kUbePart);
    r[7] = r[2];
    r[8] = r[3];
    const u32 area = r[fen::SP] + 8;
    const auto leave = [&](u32 result) {
        r[0] = result;
        r[fen::SP] += 8 + kUpHttpsPartHeaderBytes;
    };
    if (fen::Ld32(r, r[4] + kUbeProgress) == ~0u) {
        FEN_CYCLES(12);
        fen::St32(r, r[4] + kUbeProgress, 0);
        const u32 kind = fen::Ld32(r, r[6] + kUbpKind);
        const u32 prefix = fen::Ld32(r, r[7] ? kUpHttpsPartFirstPrefixPool : kUpHttpsPartNextPrefixPool);
        bool formatted = true;
        if (FormMode(r, r[5])) {
            r[1] = fen::Ld32(r, r[7] ? kUpHttpsFormFirstFormatPool : kUpHttpsFormNextFormatPool);
            r[2] = fen::Ld32(r, r[6] + kUbpName);
        } else if (kind == kUbpKindText) {
            r[1] = fen::Ld32(r, kUpHttpsTextPartFormatPool);
            r[2] = prefix;
            r[3] = fen::Ld32(r, r[6] + kUbpName);
        } else if (DimeMode(r, r[5])) {
            formatted = false;
            FEN_DO(DimeHeader(f, r, area, r[7], r[8]));
        } else if (kind == kUbpKindRecord) {
            formatted = false;
            fen::St8(r, area, 0);
            r[0] = 0;
        } else {
            const bool stream = kind == kUbpKindStream;
            r[1] = fen::Ld32(r, kUpHttpsFilePartFormatPool);
            r[2] = prefix;
            r[3] = fen::Ld32(r, r[6] + kUbpName);
            fen::OutArg(r, 0, fen::Ld32(r, r[6] + (stream ? kUbpStreamFile : kUbpMemoryFile)));
            fen::OutArg(r, 1, fen::Ld32(r, r[6] + (stream ? kUbpStreamType : kUbpMemoryType)));
        }
        if (formatted) {
            r[0] = area;
            FEN_CALL(SysVariadicForwardA);
            r[0] = area;
            FEN_CALL(StrLength);
        }
        FEN_CYCLES(8);
        const u32 length = r[0];
        if (!Secure(r, r[5])) {
            FEN_DO(Write(f, r, r[5], area, length, 1));
            if (r[0] != 1) {
                leave(r[0]);
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
            }
            r[0] = r[5] + kUhrSendBuf;
            FEN_CALL_NTH(UpBufClear, 1);
        } else {
            r[0] = r[5] + kUhrSendBuf;
            r[1] = area;
            r[2] = length;
            FEN_CALL(UpBufAppendEncrypted);
            if (r[0] != 0) {
                r[0] = r[5];
                FEN_CALL(UpHttpsSendPending);
            }
            if (r[0] == 0 || !AllSent(r, r[5])) {
                leave(r[0] == 0 ? 0 : 2);
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
            }
            r[0] = r[5] + kUhrSendBuf;
            FEN_CALL_NTH(UpBufClear, 2);
        }
    }
    FEN_CYCLES(6);
    r[0] = r[4];
    r[1] = r[5];
    switch (fen::Ld32(r, r[6] + kUbpKind)) {
    case kUbpKindText: FEN_CALL(UpHttpsPartWriteText); break;
    case kUbpKindStream: FEN_CALL(UpHttpsPartWriteFile); break;
    case kUbpKindRecord: FEN_CALL(UpHttpsPartWriteRecord); break;
    default: FEN_CALL(UpHttpsPartWriteMemory); break;
    }
    r[fen::SP] += 8 + kUpHttpsPartHeaderBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (request) -> 0 failed, 1 body complete and sent, 2 more to send later, 3
// pause for a 100 response: the queue first, the expect-continue text, the
// parts in order, then the closing text of a multipart body.
FEN_FUNC(UpHttpsBodySendStep) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, fen::Ld32(r, r[4] + kUhrBodyEntries) + kUlaCount);
    if (!AllSent(r, r[4])) {
        r[0] = r[4];
        FEN_CALL(UpHttpsSendPending);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        if (!AllSent(r, r[4])) {
            r[0] = 2;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        r[0] = r[4] + kUhrSendBuf;
        FEN_CALL_NTH(UpBufClear, 1);
        if (fen::Ld32(r, r[4] + kUhrExpectContinue) != 0) {
            r[0] = 3;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        if (fen::Ld32(r, r[4] + kUhrBodyEntryIndex) == r[5]) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(8);
    if (fen::Ld32(r, r[4] + kUhrExpectContinue) != 0) {
        if (FormMode(r, r[4])) {
            fen::St32(r, r[4] + kUhrExpectContinue, 0);
        } else {
            r[6] = fen::Ld32(r, kUpHttpsExpectContinuePool);
            r[0] = r[6];
            FEN_CALL_NTH(StrLength, 1);
            FEN_DO(Write(f, r, r[4], r[6], r[0], 1));
            if (r[0] != 1) FEN_POP_RETURN(kR4 | kR5 | kR6);
            if (fen::Ld32(r, r[4] + kUhrExpectContinue) == 1) {
                r[0] = 3;
                FEN_POP_RETURN(kR4 | kR5 | kR6);
            }
        }
    }
    while (fen::Ld32(r, r[4] + kUhrBodyEntryIndex) < r[5]) {
        FEN_CYCLES(10);
        r[6] = fen::Ld32(r, r[4] + kUhrBodyEntryIndex);
        r[0] = fen::Ld32(r, r[4] + kUhrBodyEntries);
        r[1] = r[6];
        FEN_CALL(ULibArrayAt);
        r[1] = r[4];
        r[2] = r[6] == 0 ? 1 : 0;
        r[3] = r[6] == r[5] - 1 ? 1 : 0;
        FEN_CALL(UpHttpsPartWrite);
        if (r[0] != 1) FEN_POP_RETURN(kR4 | kR5 | kR6);
        fen::St32(r, r[4] + kUhrBodyEntryIndex, r[6] + 1);
    }
    FEN_CYCLES(8);
    if (Secure(r, r[4]) && fen::Ld32(r, r[4] + kUhrPlainSendBuf + kUbLength) != 0) {
        r[0] = r[4] + kUhrSendBuf;
        r[1] = fen::Ld32(r, r[4] + kUhrPlainSendBuf + kUbData);
        r[2] = fen::Ld32(r, r[4] + kUhrPlainSendBuf + kUbLength);
        FEN_CALL(UpBufAppendEncrypted);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        r[0] = r[4] + kUhrPlainSendBuf;
        FEN_CALL_NTH(UpBufClear, 2);
    }
    const u32 set = fen::Ld32(r, r[4] + kUhrBodySet);
    if (fen::Ld32(r, set + kUbsMultipart) != 0 && fen::Ld32(r, set + kUbsDime) == 0) {
        r[6] = fen::Ld32(r, kUpHttpsClosingTextPool);
        r[0] = r[6];
        FEN_CALL_NTH(StrLength, 2);
        FEN_DO(Write(f, r, r[4], r[6], r[0], 2));
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = AllSent(r, r[4]) ? 1 : 2;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (request): state 6, one send step of the body; on to state 7 once it is
// all sent, or to 8 when it failed and the server has answered already.
FEN_FUNC(UpHttpsStateSendBody) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 4; // the readable flag
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kUhrBodySent);
    FEN_CALL(UpHttpsBodySendStep);
    const auto notify = [&](u32 nth) -> fen::Flow {
        r[0] = r[4];
        r[1] = 0;
        r[2] = 0;
        FEN_CALL_NTH(UpHttpsNotify, nth);
        return fen::Flow::Next;
    };
    if (r[0] == 0) {
        r[0] = r[4];
        FEN_CALL_NTH(UpHttpsBodyRelease, 1);
        r[0] = fen::Ld32(r, r[4] + kUhrSocket);
        r[1] = r[fen::SP];
        r[2] = 0;
        r[3] = 0;
        FEN_CALL(ULibSockPoll);
        if (r[0] == 1 && fen::Ld32(r, r[fen::SP]) != 0) {
            fen::St32(r, r[4] + kUhrState, 8);
            FEN_DO(notify(1));
        }
    } else if (r[0] == 3) {
        fen::St32(r, r[4] + kUhrExpectContinue, 0);
    } else {
        const u32 result = r[0];
        if (fen::Ld32(r, r[4] + kUhrBodySent) != r[5]) {
            r[0] = r[4];
            FEN_CALL(UpHttpsNotifyBodyProgress);
        }
        if (result == 1) {
            r[0] = r[4];
            FEN_CALL_NTH(UpHttpsBodyRelease, 2);
            fen::St32(r, r[4] + kUhrBodyDone, 1);
            fen::St32(r, r[4] + kUhrState, 7);
            FEN_DO(notify(2));
        }
    }
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5);
}
