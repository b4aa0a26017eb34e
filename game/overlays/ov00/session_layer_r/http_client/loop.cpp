// The HTTP client's worker: takes the queued requests one at a time, keeps
// one connection open for the next request to the same endpoint, writes each
// request through the transfer buffer, reads the response header byte by
// byte into the response block and the body by its length, until the peer
// closes or in chunks, and completes every request it took exactly once.
#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"

using namespace ov00;

namespace {
// The loop's literal words.
constexpr u32 kRingPool = 0x022F3DFC, kPollTimeoutPool = 0x022F3E08, kMethodTextPool = 0x022F3E0C,
              kNoPathPool = 0x022F3E18, kAfterPathPool = 0x022F3E1C, kHostStartPool = 0x022F3E20,
              kLineEndPool = 0x022F3E24, kHeaderSeparatorPool = 0x022F3E28, kMultipartTypePool = 0x022F3E30,
              kFormTypePool = 0x022F3E34, kBodyLengthStartPool = 0x022F3E38, kPartStartPool = 0x022F3E3C,
              kAfterPartNamePool = 0x022F3E40, kFlaggedPartPool = 0x022F3E44, kClosingPool = 0x022F3E48,
              kNameSeparatorPool = 0x022F3E4C, kFieldSeparatorPool = 0x022F3E50, kSegmentMaskPool = 0x022F3E58,
              kProtocolPool = 0x022F3E60, kStatusCodePool = 0x022F3E64, kBodyLengthNamePool = 0x022F3E68,
              kConnectionNamePool = 0x022F3E6C, kKeepValuePool = 0x022F3E70, kCodingNamePool = 0x022F3E74,
              kChunkedValuePool = 0x022F3E78;
// Lengths of the texts behind them.
constexpr u32 kMethod0Bytes = 4, kMethod12Bytes = 5, kAfterPathBytes = 11, kHostStartBytes = 6, kLineEndBytes = 2,
              kHeaderSeparatorBytes = 2, kMultipartTypeBytes = 44, kTokenBytes = 18, kFormTypeBytes = 49,
              kBodyLengthStartBytes = 16, kBoundaryLineBytes = 20, kPartStartBytes = 38, kAfterPartNameBytes = 3,
              kFlaggedPartBytes = 75, kClosingBytes = 4, kProtocolBytes = 5, kStatusPrefixCopy = 14;
// Announced multipart length: the fixed bytes of a part and of the closing line.
constexpr u32 kPartFixedBytes = 67, kClosingFixedBytes = 24;
constexpr u32 kPollEvents = 9, kPollErrorBits = 0xE0, kSegmentBytes = 516, kStatusLineStart = 12;
constexpr u32 kPollTimeoutHigh = 0, kVersionKeeps = 11;
constexpr u32 kResultNoSocket = 3, kResultNoAddress = 4, kResultNoConnect = 5, kResultTooLong = 6, kResultBad = 7,
              kResultNoMemory = 1, kResultLost = 10;
// Frame slots.
constexpr u32 kArg0 = 0, kCount = 4, kLastAddress = 8, kLastPort = 12, kLastSecure = 16, kConnBlock = 20,
              kAddress = 24, kPoll = 28, kUrlLength = 36, kScheme = 40, kBodyLength = 44, kScratch = 48,
              kValueStart = 64, kRing = 68, kSegment = 72, kChunked = 76, kMultipart = 80, kReuse = 88, kField = 92,
              kScratchWord = 96, kFrame = 100;

u32 Slot(u32* r, u32 slot) { return fen::Ld32(r, r[fen::SP] + slot); }
void SetSlot(u32* r, u32 slot, u32 v) { fen::St32(r, r[fen::SP] + slot, v); }
bool Cancelled(u32* r) { return fen::Ld32(r, r[4] + kHreqCancel) != 0; }
u32 Text(u32* r, u32 pool) { return fen::Ld32(r, pool); }
u32 TransferBuffer(u32* r) { return fen::Ld32(r, kHttpLoopTransferBufferPool); }

// One piece of the request into the transfer buffer; r0 the send result.
fen::Flow Send(fen::Frame& f, u32* r, u32 data, u32 length, u32 nth) {
    FEN_CYCLES(6);
    fen::OutArg(r, 0, length);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[fen::SP] + kCount;
    r[3] = data;
    FEN_CALL_NTH(HttpSendBuffered, nth);
    return fen::Flow::Next;
}

// A 1-byte receive on the open socket; r0 its result.
fen::Flow ReceiveByte(fen::Frame& f, u32* r, u32 destination, u32 nth) {
    FEN_CYCLES(6);
    fen::OutArg(r, 0, 0);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = destination;
    r[3] = 1;
    FEN_CALL_NTH(HttpSockRecv, nth);
    return fen::Flow::Next;
}

// Reads the response header field `namePool`: r0 the value length, the
// value start in its slot.
fen::Flow FindField(fen::Frame& f, u32* r, u32 namePool, u32 nth) {
    FEN_CYCLES(5);
    r[0] = r[9];
    r[1] = Text(r, namePool);
    r[2] = r[fen::SP] + kValueStart;
    FEN_CALL_NTH(HttpResponseFindField, nth);
    return fen::Flow::Next;
}

// Whether the value found matches a text up to `stop`; r0 0 on a match.
fen::Flow MatchValue(fen::Frame& f, u32* r, u32 length, u32 textPool, u32 stop, u32 nth) {
    FEN_CYCLES(6);
    fen::OutArg(r, 0, stop);
    r[0] = r[9];
    r[1] = Slot(r, kValueStart);
    r[2] = r[1] + length;
    r[3] = Text(r, textPool);
    FEN_CALL_NTH(HttpResponseMatchName, nth);
    return fen::Flow::Next;
}

fen::Flow BufferFull(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(3);
    r[0] = r[9];
    r[1] = fen::Ld32(r, r[9] + kHrespBodyLength);
    FEN_CALL_NTH(HttpBodyBufferFull, nth);
    return fen::Flow::Next;
}

fen::Flow ReceiveUpTo(fen::Frame& f, u32* r, u32 count, u32 nth) {
    FEN_CYCLES(6);
    fen::OutArg(r, 0, 0);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, r[9] + kHrespBodyLength);
    r[3] = count;
    FEN_CALL_NTH(HttpBodyReceiveUpTo, nth);
    return fen::Flow::Next;
}

fen::Flow StrLen(fen::Frame& f, u32* r, u32 text, u32 nth) {
    r[0] = text;
    FEN_CALL_NTH(HttpStrLenB, nth);
    return fen::Flow::Next;
}

// Closes the open connection and parks its secure block; r0 the close result.
fen::Flow CloseAndPark(fen::Frame& f, u32* r, u32 nthHttpSockClose, u32 nthHttpConnPark) {
    FEN_CYCLES(6);
    r[1] = r[5];
    FEN_CALL_NTH(HttpSockClose, nthHttpSockClose);
    r[11] = r[0];
    r[0] = r[5];
    r[1] = r[fen::SP] + kConnBlock;
    FEN_CALL_NTH(HttpConnPark, nthHttpConnPark);
    r[0] = r[11];
    return fen::Flow::Next;
}

// Form-encodes a text character by character into the request; r0 the last
// send result (1 when the text is empty).
fen::Flow SendEncoded(fen::Frame& f, u32* r, u32 text, u32 nthHttpFormEncodeChar, u32 nthHttpSendBuffered) {
    r[0] = 1;
    for (r[10] = text; fen::Ld8(r, r[10]) != 0; r[10] += 1) {
        FEN_CYCLES(6);
        r[0] = r[fen::SP] + kScratch;
        r[1] = fen::Ld8(r, r[10]);
        FEN_CALL_NTH(HttpFormEncodeChar, nthHttpFormEncodeChar);
        FEN_DO(Send(f, r, r[fen::SP] + kScratch, r[0], nthHttpSendBuffered));
        if (static_cast<s32>(r[0]) <= 0) break;
    }
    return fen::Flow::Next;
}
} // namespace

// Every request step goes on only while its send took the data: a failure
// completes the request, a 0 (the socket layer's -56) starts a new attempt.
#define FEN_HTTP_SEND(data, length, nth)               \
    do {                                               \
        FEN_DO(Send(f, r, (data), (length), nth));     \
        if (static_cast<s32>(r[0]) < 0) goto complete; \
        if (r[0] == 0) goto attempt;                   \
    } while (0)

// The worker thread's body; returns when the stop word is set.
FEN_FUNC(HttpConnectionLoop) {
    FEN_CYCLES(16);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kFrame;
    r[0] = Text(r, kRingPool);
    fen::St32(r, r[0], 0);
    fen::St32(r, r[0] + 4, 0);
    r[5] = 0xFFFFFFFF; // the open connection's socket
    r[6] = 0;          // keep word
    SetSlot(r, kLastSecure, 0);
    SetSlot(r, kLastAddress, 0xFFFFFFFF);
    SetSlot(r, kLastPort, 0xFFFFFFFF);
    SetSlot(r, kConnBlock, 0);
    if (fen::Ld32(r, Text(r, kHttpLoopStopWordPool)) != 0) goto stop;

take:
    FEN_CYCLES(8);
    FEN_CALL_NTH(HttpQueueLock, 1);
    FEN_CALL(HttpQueueTakeFirst);
    r[8] = r[0];
    if (r[8] != 0) {
        r[4] = fen::Ld32(r, r[8] + kHqeRequest);
        fen::St32(r, Text(r, kHttpLoopCurrentEntryPool), r[8]);
    }
    FEN_CALL_NTH(HttpQueueUnlock, 1);
    if (r[8] == 0) {
        FEN_CALL(HttpWorkerWait);
        goto next;
    }
    r[9] = fen::Ld32(r, r[4] + kHreqResponse);

    // Prepare: the endpoint, and whether the open connection serves it.
    r[7] = 0;
    if (Cancelled(r)) goto complete;
    r[0] = r[4];
    FEN_CALL(HttpRequestResolveHost);
    SetSlot(r, kAddress, r[0]);
    if (r[0] == 0) {
        r[7] = kResultNoAddress;
        goto complete;
    }
    FEN_CYCLES(12);
    r[1] = fen::Ld32(r, r[4] + kHreqPort);
    r[2] = fen::Ld32(r, r[4] + kHreqSecure);
    r[3] = r[0] == Slot(r, kLastAddress) && r[1] == Slot(r, kLastPort) && r[2] == Slot(r, kLastSecure) ? 1 : 0;
    SetSlot(r, kLastPort, r[1]);
    SetSlot(r, kLastSecure, r[2]);
    SetSlot(r, kLastAddress, r[0]);
    r[6] &= r[3];

attempt:
    FEN_CYCLES(8);
    r[7] = 0;
    if (static_cast<s32>(r[5]) >= 0) {
        SetSlot(r, kPoll, r[5]);
        fen::St16(r, r[fen::SP] + kPoll + 4, kPollEvents);
        fen::St16(r, r[fen::SP] + kPoll + 6, 0);
        r[0] = r[fen::SP] + kPoll;
        r[1] = 1;
        r[2] = Text(r, kPollTimeoutPool);
        r[3] = kPollTimeoutHigh;
        FEN_CALL(SockPoll);
        if (static_cast<s32>(r[0]) <= 0 || (fen::Ld16(r, r[fen::SP] + kPoll + 6) & kPollErrorBits) != 0) r[6] = 0;
    }
    if (r[6] != 0) {
        FEN_CYCLES(6);
        SetSlot(r, kReuse, 1);
        if (fen::Ld32(r, r[4] + kHreqSecure) != 0 && fen::Ld32(r, r[4] + kHreqSecureBlock) != 0) {
            r[0] = fen::Ld32(r, r[4] + kHreqSecureBlock);
            FEN_CALL(HttpSecureBlockFree);
            fen::St32(r, r[4] + kHreqSecureBlock, 0);
        }
        FEN_CALL(HttpSslSeedRandom);
    } else {
        FEN_CYCLES(8);
        SetSlot(r, kReuse, 0);
        if (static_cast<s32>(r[5]) >= 0) {
            FEN_DO(CloseAndPark(f, r, 1, 1));
            r[5] = 0xFFFFFFFF;
            if (static_cast<s32>(r[0]) < 0) {
                r[7] = kResultLost;
                goto complete;
            }
        }
        r[0] = r[4];
        FEN_CALL(HttpSockOpen);
        r[5] = r[0];
        if (static_cast<s32>(r[5]) < 0) {
            r[7] = kResultNoSocket;
            goto complete;
        }
        if (fen::Ld32(r, r[4] + kHreqSecure) != 0) {
            SetSlot(r, kConnBlock, fen::Ld32(r, r[4] + kHreqSecureBlock));
            fen::St32(r, r[4] + kHreqSecureBlock, 0);
        }
    }
    // Publish the socket, so that a cancel can shut it down.
    FEN_CALL_NTH(HttpQueueLock, 2);
    fen::St32(r, fen::Ld32(r, Text(r, kHttpLoopCurrentEntryPool)) + kHqeSocket, r[5]);
    FEN_CALL_NTH(HttpQueueUnlock, 2);
    if (Slot(r, kReuse) == 0) {
        if (Cancelled(r)) goto complete;
        r[0] = r[4];
        r[1] = r[5];
        r[2] = Slot(r, kAddress);
        r[3] = fen::Ld32(r, r[4] + kHreqPort);
        FEN_CALL(HttpSockConnect);
        r[6] = static_cast<s32>(r[0]) >= 0 ? 1 : 0;
    }

    // Send.
    if (Cancelled(r)) goto complete;
    if (r[6] == 0) {
        r[7] = kResultNoConnect;
        goto complete;
    }
    FEN_CYCLES(10);
    SetSlot(r, kCount, 0);
    r[6] = 0;
    FEN_DO(StrLen(f, r, fen::Ld32(r, r[4] + kHreqUrlCopy), 1));
    SetSlot(r, kUrlLength, r[0]);
    r[7] = kResultLost;
    SetSlot(r, kScheme, kHttpPlainSchemeBytes + fen::Ld32(r, r[4] + kHreqSecure));
    r[8] = fen::Ld32(r, r[4] + kHreqMethod);
    if (r[8] <= 2) FEN_HTTP_SEND(Text(r, kMethodTextPool + 4 * r[8]), r[8] == 0 ? kMethod0Bytes : kMethod12Bytes, 1);
    r[1] = fen::Ld32(r, r[4] + kHreqPathStart);
    if (static_cast<s32>(Slot(r, kUrlLength)) <= static_cast<s32>(r[1]))
        FEN_HTTP_SEND(Text(r, kNoPathPool), 1, 2);
    else
        FEN_HTTP_SEND(fen::Ld32(r, r[4] + kHreqUrlCopy) + r[1], Slot(r, kUrlLength) - r[1], 3);
    FEN_HTTP_SEND(Text(r, kAfterPathPool), kAfterPathBytes, 4);
    FEN_HTTP_SEND(Text(r, kHostStartPool), kHostStartBytes, 5);
    r[1] = fen::Ld32(r, r[4] + kHreqHostEnd);
    if (r[1] != Slot(r, kScheme))
        FEN_HTTP_SEND(fen::Ld32(r, r[4] + kHreqUrlCopy) + Slot(r, kScheme), r[1] - Slot(r, kScheme), 6);
    FEN_HTTP_SEND(Text(r, kLineEndPool), kLineEndBytes, 7);
    for (;;) {
        FEN_CYCLES(6);
        r[0] = r[4] + kHreqHeaderFields;
        FEN_CALL(HttpFieldListPopFirst);
        if (r[0] == 0) break;
        SetSlot(r, kField, r[0]);
        FEN_DO(StrLen(f, r, fen::Ld32(r, r[0] + kHfldName), 2));
        if (static_cast<s32>(r[0]) > 0) FEN_HTTP_SEND(fen::Ld32(r, Slot(r, kField) + kHfldName), r[0], 8);
        FEN_HTTP_SEND(Text(r, kHeaderSeparatorPool), kHeaderSeparatorBytes, 9);
        FEN_DO(StrLen(f, r, fen::Ld32(r, Slot(r, kField) + kHfldValue), 3));
        if (static_cast<s32>(r[0]) > 0) FEN_HTTP_SEND(fen::Ld32(r, Slot(r, kField) + kHfldValue), r[0], 10);
        FEN_HTTP_SEND(Text(r, kLineEndPool), kLineEndBytes, 11);
        r[0] = Slot(r, kField);
        r[12] = fen::Ld32(r, Text(r, kHttpLoopFreeHookWordPool));
        FEN_CALL_ADDRESS_NTH(r[12], 1);
    }
    if (r[8] == 1) {
        // Multipart when any form field is flagged.
        FEN_CYCLES(6);
        SetSlot(r, kMultipart, 0);
        r[10] = fen::Ld32(r, r[4] + kHreqFormFields);
        if (r[10] != 0) {
            do {
                FEN_CYCLES(4);
                if (fen::Ld32(r, r[10] + kHfldFlags) != 0) {
                    SetSlot(r, kMultipart, 1);
                    break;
                }
                r[10] = fen::Ld32(r, r[10] + kHfldNext);
            } while (r[10] != fen::Ld32(r, r[4] + kHreqFormFields));
        }
        // The announced body length.
        SetSlot(r, kBodyLength, Slot(r, kMultipart) != 0 ? kClosingFixedBytes : 0);
        r[11] = fen::Ld32(r, r[4] + kHreqFormFields);
        if (r[11] != 0) {
            do {
                FEN_CYCLES(10);
                if (Slot(r, kMultipart) != 0) {
                    FEN_DO(StrLen(f, r, fen::Ld32(r, r[11] + kHfldName), 4));
                    r[0] += kPartFixedBytes + fen::Ld32(r, r[11] + kHfldValueLength);
                    if (fen::Ld32(r, r[11] + kHfldFlags) != 0) r[0] += kFlaggedPartBytes;
                    SetSlot(r, kBodyLength, Slot(r, kBodyLength) + r[0]);
                } else {
                    r[0] = fen::Ld32(r, r[11] + kHfldName);
                    FEN_CALL_NTH(HttpFormEncodedLength, 1);
                    SetSlot(r, kBodyLength, Slot(r, kBodyLength) + r[0] + 1);
                    r[0] = fen::Ld32(r, r[11] + kHfldValue);
                    FEN_CALL_NTH(HttpFormEncodedLength, 2);
                    SetSlot(r, kBodyLength, Slot(r, kBodyLength) + r[0]);
                    if (fen::Ld32(r, r[11] + kHfldNext) != fen::Ld32(r, r[4] + kHreqFormFields))
                        SetSlot(r, kBodyLength, Slot(r, kBodyLength) + 1);
                }
                r[11] = fen::Ld32(r, r[11] + kHfldNext);
            } while (r[11] != fen::Ld32(r, r[4] + kHreqFormFields));
        }
        if (Slot(r, kMultipart) != 0) {
            FEN_HTTP_SEND(Text(r, kMultipartTypePool), kMultipartTypeBytes, 12);
            FEN_HTTP_SEND(r[4] + kHreqBoundary + 2, kTokenBytes, 13);
            FEN_HTTP_SEND(Text(r, kLineEndPool), kLineEndBytes, 14);
        } else {
            FEN_HTTP_SEND(Text(r, kFormTypePool), kFormTypeBytes, 15);
        }
        FEN_HTTP_SEND(Text(r, kBodyLengthStartPool), kBodyLengthStartBytes, 16);
        r[0] = r[fen::SP] + kScratch;
        r[1] = Slot(r, kBodyLength);
        FEN_CALL(HttpFormatDecimal);
        FEN_HTTP_SEND(r[fen::SP] + kScratch, r[0], 17);
        FEN_HTTP_SEND(Text(r, kLineEndPool), kLineEndBytes, 18);
    }
    FEN_HTTP_SEND(Text(r, kLineEndPool), kLineEndBytes, 19);
    if (r[8] == 1 && fen::Ld32(r, r[4] + kHreqFormFields) != 0) {
        r[11] = fen::Ld32(r, r[4] + kHreqFormFields);
        do {
            FEN_CYCLES(10);
            if (Slot(r, kMultipart) != 0) {
                FEN_HTTP_SEND(r[4] + kHreqBoundary, kBoundaryLineBytes, 20);
                FEN_HTTP_SEND(Text(r, kLineEndPool), kLineEndBytes, 21);
                FEN_HTTP_SEND(Text(r, kPartStartPool), kPartStartBytes, 22);
                FEN_DO(StrLen(f, r, fen::Ld32(r, r[11] + kHfldName), 5));
                if (static_cast<s32>(r[0]) > 0) FEN_HTTP_SEND(fen::Ld32(r, r[11] + kHfldName), r[0], 23);
                FEN_HTTP_SEND(Text(r, kAfterPartNamePool), kAfterPartNameBytes, 24);
                if (fen::Ld32(r, r[11] + kHfldFlags) != 0)
                    FEN_HTTP_SEND(Text(r, kFlaggedPartPool), kFlaggedPartBytes, 25);
                FEN_HTTP_SEND(Text(r, kLineEndPool), kLineEndBytes, 26);
                r[0] = fen::Ld32(r, r[11] + kHfldValueLength);
                if (static_cast<s32>(r[0]) > 0) FEN_HTTP_SEND(fen::Ld32(r, r[11] + kHfldValue), r[0], 27);
                FEN_HTTP_SEND(Text(r, kLineEndPool), kLineEndBytes, 28);
            } else {
                FEN_DO(SendEncoded(f, r, fen::Ld32(r, r[11] + kHfldName), 1, 29));
                if (static_cast<s32>(r[0]) < 0) goto complete;
                if (r[0] == 0) goto attempt;
                FEN_HTTP_SEND(Text(r, kNameSeparatorPool), 1, 30);
                FEN_DO(SendEncoded(f, r, fen::Ld32(r, r[11] + kHfldValue), 2, 31));
                if (static_cast<s32>(r[0]) < 0) goto complete;
                if (r[0] == 0) goto attempt;
                if (fen::Ld32(r, r[11] + kHfldNext) != fen::Ld32(r, r[4] + kHreqFormFields))
                    FEN_HTTP_SEND(Text(r, kFieldSeparatorPool), 1, 32);
            }
            r[11] = fen::Ld32(r, r[11] + kHfldNext);
        } while (r[11] != fen::Ld32(r, r[4] + kHreqFormFields));
        if (Slot(r, kMultipart) != 0) {
            FEN_HTTP_SEND(r[4] + kHreqBoundary, kBoundaryLineBytes, 33);
            FEN_HTTP_SEND(Text(r, kClosingPool), kClosingBytes, 34);
        }
    }
    if (static_cast<s32>(Slot(r, kCount)) > 0) {
        FEN_CYCLES(6);
        fen::OutArg(r, 0, 0);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = TransferBuffer(r);
        r[3] = Slot(r, kCount);
        FEN_CALL(HttpSockSend);
        if (static_cast<s32>(r[0]) < 0) goto complete;
        if (r[0] == 0) goto attempt;
    }

    // Receive: the header byte by byte, ended by CR LF CR LF.
    FEN_CYCLES(8);
    fen::St32(r, r[9] + kHrespHeaderLength, 0);
    r[10] = 0; // header count
    SetSlot(r, kRing, 0);
    SetSlot(r, kSegment, 0);
    r[7] = kResultBad;
    for (;;) {
        FEN_CYCLES(14);
        if (Cancelled(r)) goto complete;
        if (static_cast<s32>(r[10]) < static_cast<s32>(kHrespInlineBytes)) {
            r[11] = r[9] + kHrespInline + r[10];
        } else {
            r[0] = r[10] & Text(r, kSegmentMaskPool);
            if (r[0] == 0) {
                r[0] = kSegmentBytes;
                r[1] = 4;
                r[12] = fen::Ld32(r, Text(r, kHttpLoopAllocHookWordPool));
                FEN_CALL_ADDRESS_NTH(r[12], 2);
                if (r[0] == 0) {
                    r[7] = kResultNoMemory;
                    goto complete;
                }
                fen::St32(r, Slot(r, kSegment) == 0 ? r[9] + kHrespFirstSegment : Slot(r, kSegment) + kHsegNext,
                          r[0]);
                fen::St32(r, r[0] + kHsegNext, 0);
                SetSlot(r, kSegment, r[0]);
            }
            r[11] = Slot(r, kSegment) + kHsegData + (r[10] & Text(r, kSegmentMaskPool));
        }
        FEN_DO(ReceiveByte(f, r, r[11], 1));
        fen::St8(r, r[fen::SP] + kRing + (r[10] & 3), fen::Ld8(r, r[11]));
        if (static_cast<s32>(r[0]) <= 0) {
            r[7] = kResultLost;
            goto complete;
        }
        r[10] += r[0];
        if (fen::Ld8(r, r[fen::SP] + kRing + (r[10] & 3)) == '\r' &&
            fen::Ld8(r, r[fen::SP] + kRing + ((r[10] + 1) & 3)) == '\n' &&
            fen::Ld8(r, r[fen::SP] + kRing + ((r[10] + 2) & 3)) == '\r' &&
            fen::Ld8(r, r[fen::SP] + kRing + ((r[10] + 3) & 3)) == '\n')
            break;
    }

    // The status line.
    FEN_CYCLES(10);
    fen::St32(r, r[9] + kHrespHeaderLength, r[10]);
    if (r[10] == 0) goto complete;
    r[0] = r[9];
    r[1] = TransferBuffer(r);
    r[2] = 0;
    r[3] = kStatusPrefixCopy;
    FEN_CALL_NTH(HttpResponseCopy, 1);
    if (r[0] == 0) goto complete;
    r[0] = TransferBuffer(r);
    r[1] = Text(r, kProtocolPool);
    r[2] = kProtocolBytes;
    FEN_CALL(HttpTextEqualNoCase);
    if (r[0] != 0 || fen::Ld8(r, TransferBuffer(r) + 8) != ' ') goto complete;
    r[0] = Text(r, kStatusCodePool);
    r[1] = 3;
    FEN_CALL_NTH(HttpParseNumber, 1);
    if (static_cast<s32>(r[0]) < 0) goto complete;
    r[0] = r[9];
    r[1] = kStatusLineStart;
    r[2] = r[10];
    r[3] = r[fen::SP] + kScratchWord;
    FEN_CALL(HttpParseHeaderLine);
    if (static_cast<s32>(r[0]) < 0) goto complete;

    // The body length.
    FEN_DO(FindField(f, r, kBodyLengthNamePool, 1));
    if (r[0] == 0) {
        r[7] = 0;
        goto complete;
    }
    if (static_cast<s32>(r[0]) > static_cast<s32>(kHrespInlineBytes)) goto complete;
    if (static_cast<s32>(r[0]) < 0) {
        r[8] = 0xFFFFFFFF;
    } else {
        FEN_CYCLES(8);
        r[10] = r[0];
        r[0] = r[9];
        r[1] = TransferBuffer(r);
        r[2] = Slot(r, kValueStart);
        r[3] = r[10];
        FEN_CALL_NTH(HttpResponseCopy, 2);
        if (r[0] == 0) goto complete;
        r[0] = TransferBuffer(r);
        r[1] = r[10];
        FEN_CALL_NTH(HttpParseNumber, 2);
        if (static_cast<s32>(r[0]) < 0) goto complete;
        r[8] = r[0];
    }
    fen::St32(r, r[4] + kHreqBodyLength, r[8]);

    // The connection: kept by its field, or by the protocol version.
    FEN_DO(FindField(f, r, kConnectionNamePool, 2));
    r[6] = r[0];
    if (r[0] == 0) goto complete;
    if (static_cast<s32>(r[0]) < 0) {
        FEN_CYCLES(6);
        fen::St8(r, r[fen::SP] + kScratch, fen::Ld8(r, r[9] + kHrespInline + 5));
        fen::St8(r, r[fen::SP] + kScratch + 1, fen::Ld8(r, r[9] + kHrespInline + 7));
        r[0] = r[fen::SP] + kScratch;
        r[1] = 2;
        FEN_CALL_NTH(HttpParseNumber, 3);
        r[6] = static_cast<s32>(r[0]) >= static_cast<s32>(kVersionKeeps) ? 1 : 0;
    } else if (static_cast<s32>(r[0]) > static_cast<s32>(kHrespInlineBytes)) {
        r[6] = 0;
    } else {
        FEN_DO(MatchValue(f, r, r[0], kKeepValuePool, 0, 1));
        r[6] = r[0] == 0 ? 1 : 0;
    }

    // The transfer coding.
    FEN_DO(FindField(f, r, kCodingNamePool, 3));
    if (r[0] == 0) goto complete;
    SetSlot(r, kChunked, 0);
    if (static_cast<s32>(r[0]) > 0 && static_cast<s32>(r[0]) <= static_cast<s32>(kHrespInlineBytes)) {
        FEN_DO(MatchValue(f, r, r[0], kChunkedValuePool, ';', 2));
        SetSlot(r, kChunked, r[0] == 0 ? 1 : 0);
    }
    if (fen::Ld32(r, r[4] + kHreqMethod) == 2) goto complete;

    if (static_cast<s32>(r[8]) >= 0) {
        // Length-delimited body.
        while (static_cast<s32>(r[8]) > 0) {
            FEN_CYCLES(8);
            FEN_DO(BufferFull(f, r, 1));
            if (r[0] != 0) break;
            FEN_DO(ReceiveUpTo(f, r, r[8], 1));
            if (static_cast<s32>(r[0]) < 0) goto complete;
            if (r[0] == 0) break;
            fen::St32(r, r[9] + kHrespBodyLength, fen::Ld32(r, r[9] + kHrespBodyLength) + r[0]);
            r[8] -= r[0];
        }
        if (r[8] == 0) {
            r[7] = 0;
        } else {
            FEN_DO(BufferFull(f, r, 2));
            r[7] = r[0] != 0 ? kResultTooLong : kResultLost;
        }
        goto complete;
    }
    r[7] = kResultLost;
    if (Slot(r, kChunked) == 0) {
        // Until the peer closes.
        FEN_DO(BufferFull(f, r, 3));
        if (r[0] != 0) goto complete;
        for (;;) {
            FEN_CYCLES(10);
            fen::OutArg(r, 0, 0);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = fen::Ld32(r, r[9] + kHrespBodyLength);
            r[3] = 0;
            FEN_CALL(HttpBodyReceive);
            if (static_cast<s32>(r[0]) < 0) goto complete;
            if (r[0] == 0) {
                r[7] = 0;
                goto complete;
            }
            fen::St32(r, r[9] + kHrespBodyLength, fen::Ld32(r, r[9] + kHrespBodyLength) + r[0]);
            FEN_DO(BufferFull(f, r, 4));
            if (r[0] != 0) {
                FEN_DO(ReceiveByte(f, r, TransferBuffer(r), 2));
                if (static_cast<s32>(r[0]) < 0) goto complete;
                if (r[0] != 0) {
                    r[7] = kResultTooLong;
                    goto complete;
                }
            }
            FEN_DO(BufferFull(f, r, 5));
            if (r[0] != 0) goto complete;
        }
    }
    // Chunked body.
    for (;;) {
        FEN_CYCLES(8);
        fen::St16(r, r[fen::SP] + kRing, 0);
        for (r[10] = 0;; r[10] += 1) {
            FEN_CYCLES(12);
            if (r[10] == kHttpTransferBufferBytes) {
                r[7] = kResultBad;
                goto complete;
            }
            FEN_DO(ReceiveByte(f, r, TransferBuffer(r) + r[10], 3));
            if (static_cast<s32>(r[0]) < 0) goto complete;
            r[1] = fen::Ld8(r, TransferBuffer(r) + r[10]);
            fen::St8(r, r[fen::SP] + kRing + (r[10] & 1), r[1]);
            if (r[1] == ';') {
                r[0] = r[4];
                r[1] = r[5];
                FEN_CALL_NTH(HttpSkipLine, 1);
                if (static_cast<s32>(r[0]) < 1) goto complete;
                break;
            }
            if (r[1] == '\n' && fen::Ld8(r, r[fen::SP] + kRing + ((r[10] + 1) & 1)) == '\r') {
                r[10] -= 1;
                break;
            }
        }
        if (r[10] == 0) goto complete;
        r[0] = TransferBuffer(r);
        r[1] = r[10];
        FEN_CALL(HttpParseHex);
        r[8] = r[0];
        if (static_cast<s32>(r[8]) < 0) goto complete;
        if (r[8] == 0) {
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL_NTH(HttpSkipLine, 2);
            r[7] = 0;
            goto complete;
        }
        while (r[8] != 0) {
            FEN_CYCLES(8);
            FEN_DO(ReceiveUpTo(f, r, r[8], 2));
            if (static_cast<s32>(r[0]) < 1) goto complete;
            fen::St32(r, r[9] + kHrespBodyLength, fen::Ld32(r, r[9] + kHrespBodyLength) + r[0]);
            r[8] -= r[0];
        }
        FEN_DO(ReceiveByte(f, r, TransferBuffer(r), 4));
        if (static_cast<s32>(r[0]) < 1) goto complete;
        FEN_DO(ReceiveByte(f, r, TransferBuffer(r), 5));
        if (static_cast<s32>(r[0]) < 1) goto complete;
    }

complete:
    FEN_CYCLES(12);
    FEN_CALL_NTH(HttpQueueLock, 3);
    r[0] = fen::Ld32(r, Text(r, kHttpLoopCurrentEntryPool));
    r[12] = fen::Ld32(r, Text(r, kHttpLoopFreeHookWordPool));
    FEN_CALL_ADDRESS_NTH(r[12], 3);
    fen::St32(r, Text(r, kHttpLoopCurrentEntryPool), 0);
    FEN_CALL_NTH(HttpQueueUnlock, 3);
    if (Cancelled(r)) r[7] = kHttpResultCancelled;
    if (static_cast<s32>(r[5]) >= 0 && (r[6] == 0 || r[7] != 0)) {
        FEN_DO(CloseAndPark(f, r, 2, 2));
        if (static_cast<s32>(r[0]) < 0) r[7] = kResultLost;
        r[5] = 0xFFFFFFFF;
        r[6] = 0;
    }
    if (r[7] == 0) {
        fen::St32(r, r[9] + kHrespCompleted, 1);
    } else {
        fen::St32(r, r[9] + kHrespCompleted, 0);
        fen::St32(r, Text(r, kHttpClientErrorWordPool), r[7]);
    }
    r[10] = fen::Ld32(r, r[4] + kHreqUserWord);
    r[11] = fen::Ld32(r, r[4] + kHreqCompletion);
    r[0] = r[4];
    FEN_CALL(HttpRequestFreeRecord);
    r[0] = r[7];
    r[1] = r[9];
    r[2] = r[10];
    FEN_CALL_ADDRESS_NTH(r[11], 4);

next:
    FEN_CYCLES(4);
    if (fen::Ld32(r, Text(r, kHttpLoopStopWordPool)) == 0) goto take;

stop:
    FEN_CYCLES(6);
    if (static_cast<s32>(r[5]) >= 0) FEN_DO(CloseAndPark(f, r, 3, 3));
    FEN_CALL(HttpConnParkedCloseAll);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
#undef FEN_HTTP_SEND
