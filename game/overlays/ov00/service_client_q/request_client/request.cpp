// A session's begin, the HTTP request text built in its request buffer
// (request line, header lines inserted before the blank line, encoded body
// fields) and the clear that gives every block back.
#include "game/overlays/ov00/service_client_q/request_client/svcclient.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"

using namespace ov00;

namespace {

constexpr u32 kSessionSizeBeginPool = 0x022DD1E4, kSessionSizeClearPool = 0x022DD940;
constexpr u32 kWorkATagPool = 0x022DD1E8, kWorkASizePool = 0x022DD1EC, kWorkBTagPool = 0x022DD1F0,
              kWorkBSizePool = 0x022DD1F4;
constexpr u32 kWorkAReleaseTagPool = 0x022DD938, kWorkBReleaseTagPool = 0x022DD93C;
constexpr u32 kLineFormatAPool = 0x022DD9FC, kLineFormatBPool = 0x022DDA00;
constexpr u32 kHeaderFormatPool = 0x022DDAD8, kHeaderMarkerPool = 0x022DDADC;
constexpr u32 kFirstFieldFormatPool = 0x022DDBE4, kNextFieldFormatPool = 0x022DDBE8;
constexpr u32 kFinishNamePool = 0x022DD27C, kFinishValuePool = 0x022DD280, kLengthFormatPool = 0x022DD288,
              kBodyMarkerPool = 0x022DD284, kLengthNamePool = 0x022DD28C;
// The line room the request buffer starts with beyond the request line's texts.
constexpr u32 kRequestSlack = 1020;
// Header lines go 2 characters into the blank-line marker; the body starts after its 4.
constexpr u32 kHeaderInsert = 2, kBodySkip = 4;

// Status 1 for a failed begin.
fen::Flow BeginFailed(fen::Frame& f, u32* r) {
    fen::St32(r, r[4] + kSqsStatus, kSvcqBeginFailed);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

} // namespace

// (session, params) -> the session status: 0 begun, 1 failed.
FEN_FUNC(SvcqSessionBegin) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = 0;
    r[2] = fen::Ld32(r, kSessionSizeBeginPool);
    FEN_CALL(SysByteFill);
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kSqsAnnounced, ~0u);
    fen::St32(r, r[4] + kSqsReceived, ~0u);
    for (u32 i = 0; i < kSvcqSessionParamsWords; i++)
        fen::St32(r, r[4] + kSqsParams + 4 * i, fen::Ld32(r, r[5] + 4 * i));
    FEN_DO(svcq::Allocate(f, r, fen::Ld32(r, r[4] + kSqsAlloc), kWorkATagPool, fen::Ld32(r, kWorkASizePool)));
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kSqsWorkA, r[0]);
    if (r[0] == 0) return BeginFailed(f, r);
    FEN_DO(svcq::Allocate(f, r, fen::Ld32(r, r[4] + kSqsAlloc), kWorkBTagPool, fen::Ld32(r, kWorkBSizePool)));
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kSqsWorkB, r[0]);
    if (r[0] == 0) return BeginFailed(f, r);
    r[0] = r[4];
    r[1] = r[4] + kSqsReceive;
    r[2] = fen::Ld32(r, r[4] + kSqsReceiveSize);
    FEN_CALL(SvcqBufferAlloc);
    FEN_CYCLES(3);
    if (r[0] == 0) return BeginFailed(f, r);
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[4] + kSqsUrlText);
    FEN_CALL(SvcqUrlParse);
    FEN_CYCLES(3);
    if (r[0] == 0) return BeginFailed(f, r);
    r[0] = r[4];
    FEN_CALL(SvcqRequestLineBuild);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kSqsStatus, r[0]);
    if (r[0] == 0) fen::St8(r, r[4] + kSqsBegun, kSvcqBegunMarker);
    FEN_POP_RETURN(kR4 | kR5);
}

// (session) -> 0 with the request line and first header lines written; 1 no memory.
FEN_FUNC(SvcqRequestLineBuild) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, fen::Ld32(r, r[4] + kSqsLineChoice) == 0 ? kLineFormatAPool : kLineFormatBPool);
    r[0] = fen::Ld32(r, r[4] + kSqsHost);
    FEN_CALL(StrLength);
    r[6] = r[0];
    // A URL without a path asks for the empty path: the host text's terminator.
    r[7] = fen::Ld32(r, r[4] + kSqsPath);
    if (r[7] == 0) r[7] = fen::Ld32(r, r[4] + kSqsHost) + r[6];
    r[0] = r[5];
    FEN_CALL_NTH(StrLength, 2);
    r[6] += r[0];
    r[0] = r[7];
    FEN_CALL_NTH(StrLength, 3);
    FEN_CYCLES(5);
    r[2] = r[6] + r[0] + kRequestSlack;
    r[0] = r[4];
    r[1] = r[4] + kSqsRequest;
    FEN_CALL(SvcqBufferAlloc);
    FEN_CYCLES(3);
    if (r[0] != 1) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, fen::Ld32(r, r[4] + kSqsHost));
    r[0] = fen::Ld32(r, r[4] + kSqsRequest + kSqbCursor);
    r[1] = fen::Ld32(r, r[4] + kSqsRequest + kSqbSize);
    r[2] = r[5];
    r[3] = r[7];
    FEN_CALL(SysVariadicForwardB);
    FEN_CYCLES(4);
    r[fen::SP] += 8;
    fen::St32(r, r[4] + kSqsRequest + kSqbCursor, fen::Ld32(r, r[4] + kSqsRequest + kSqbCursor) + r[0]);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (session, name, value) -> 0 with one header line inserted before the blank
// line; 1 when the buffer cannot grow or holds no blank line.
FEN_FUNC(SvcqRequestHeaderAdd) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[9] = r[4] + kSqsRequest;
    r[0] = r[6];
    FEN_CALL(StrLength);
    r[7] = r[0];
    r[0] = fen::Ld32(r, kHeaderFormatPool);
    FEN_CALL_NTH(StrLength, 2);
    r[7] += r[0] - 4;
    r[0] = r[5];
    FEN_CALL_NTH(StrLength, 3);
    FEN_CYCLES(6);
    r[7] += r[0]; // n: the line's exact length
    r[3] = fen::Ld32(r, r[9] + kSqbEnd) - fen::Ld32(r, r[9] + kSqbCursor);
    if (static_cast<s32>(r[7] + 1) > static_cast<s32>(r[3])) {
        r[0] = r[4];
        r[1] = r[9];
        r[2] = r[7] + 1 - r[3];
        FEN_CALL(SvcqBufferGrow);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
    }
    r[0] = fen::Ld32(r, r[9] + kSqbBase);
    r[1] = fen::Ld32(r, kHeaderMarkerPool);
    FEN_CALL(StrFindSubstring);
    FEN_CYCLES(4);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    r[8] = r[0] + kHeaderInsert;
    r[0] = r[8];
    FEN_CALL_NTH(StrLength, 4);
    FEN_CYCLES(4);
    r[2] = r[0] + 1;
    r[0] = r[8] + r[7];
    r[1] = r[8];
    r[9] = fen::Ld8(r, r[8]); // the character the line's terminator lands on
    FEN_CALL(MemMove);
    FEN_CYCLES(6);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, r[6]);
    r[0] = r[8];
    r[1] = r[7] + 1;
    r[2] = fen::Ld32(r, kHeaderFormatPool);
    r[3] = r[5];
    FEN_CALL(SysVariadicForwardB);
    FEN_CYCLES(6);
    r[fen::SP] += 8;
    fen::St8(r, r[8] + r[7], r[9]);
    fen::St32(r, r[4] + kSqsRequest + kSqbCursor, fen::Ld32(r, r[4] + kSqsRequest + kSqbCursor) + r[7]);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// (session, name, value, length) -> 0 with one body field appended, its value
// encoded; 1 when the buffer cannot grow or the value does not encode.
FEN_FUNC(SvcqRequestField) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[9] = r[4] + kSqsRequest;
    r[0] = fen::Ld32(r, r[4] + kSqsFieldCount);
    r[8] = fen::Ld32(r, r[0] == 0 ? kFirstFieldFormatPool : kNextFieldFormatPool);
    fen::St32(r, r[4] + kSqsFieldCount, r[0] + 1);
    r[0] = r[6];
    r[1] = r[7];
    r[2] = 0;
    r[3] = 0;
    FEN_CALL(SvcqFieldEncode);
    FEN_CYCLES(3);
    fen::Push(r, kR0); // e: the encoded length
    r[0] = r[8];
    FEN_CALL(StrLength);
    r[1] = r[0];
    r[0] = r[5];
    fen::Push(r, kR1);
    FEN_CALL_NTH(StrLength, 2);
    FEN_CYCLES(8);
    fen::Pop(r, kR1);
    r[2] = fen::Ld32(r, r[fen::SP]) + r[1] - 2 + r[0]; // need
    r[3] = fen::Ld32(r, r[9] + kSqbEnd) - fen::Ld32(r, r[9] + kSqbCursor);
    if (static_cast<s32>(r[2]) > static_cast<s32>(r[3])) {
        r[2] = r[2] - r[3] + 1;
        r[0] = r[4];
        r[1] = r[9];
        FEN_CALL(SvcqBufferGrow);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            fen::Pop(r, kR0);
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
    }
    r[0] = fen::Ld32(r, r[9] + kSqbCursor);
    r[1] = fen::Ld32(r, r[9] + kSqbEnd) - r[0];
    r[2] = r[8];
    r[3] = r[5];
    FEN_CALL(SysVariadicForwardB);
    FEN_CYCLES(6);
    fen::St32(r, r[9] + kSqbCursor, fen::Ld32(r, r[9] + kSqbCursor) + r[0]);
    r[2] = fen::Ld32(r, r[9] + kSqbCursor);
    r[3] = fen::Ld32(r, r[9] + kSqbEnd) - r[2] - 1;
    r[0] = r[6];
    r[1] = r[7];
    FEN_CALL_NTH(SvcqFieldEncode, 2);
    FEN_CYCLES(5);
    fen::Pop(r, kR1);
    if (static_cast<s32>(r[0]) < 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    r[0] = fen::Ld32(r, r[9] + kSqbCursor) + r[1];
    fen::St32(r, r[9] + kSqbCursor, r[0]);
    fen::St8(r, r[0], 0);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// (session) -> 0 with the finishing header and, for a body, its length header.
FEN_FUNC(SvcqRequestFinish) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8; // the length text
    r[4] = r[0];
    r[1] = fen::Ld32(r, kFinishNamePool);
    r[2] = fen::Ld32(r, kFinishValuePool);
    FEN_CALL(SvcqRequestHeaderAdd);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = 1;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::Ld32(r, r[4] + kSqsRequest + kSqbBase);
    r[1] = fen::Ld32(r, kBodyMarkerPool);
    FEN_CALL(StrFindSubstring);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[0] = 1;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    r[0] += kBodySkip;
    FEN_CALL(StrLength);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[3] = r[0];
        r[0] = r[fen::SP];
        r[1] = 7;
        r[2] = fen::Ld32(r, kLengthFormatPool);
        FEN_CALL(SysVariadicForwardB);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kLengthNamePool);
        r[2] = r[fen::SP];
        FEN_CALL_NTH(SvcqRequestHeaderAdd, 2);
        FEN_CYCLES(3);
        if (r[0] != 0) r[0] = 1;
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// (session or 0) gives back the pairs, both buffers and the work blocks, then
// zero-fills the record.
FEN_FUNC(SvcqSessionClear) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[5] = fen::Ld32(r, r[4] + kSqsRelease);
    r[1] = r[4] + kSqsPairs;
    r[2] = kSvcqPairCount;
    FEN_CALL(SvcqPairsRelease);
    r[0] = r[4];
    r[1] = r[4] + kSqsReceive;
    FEN_CALL(SvcqBufferFree);
    r[0] = r[4];
    r[1] = r[4] + kSqsRequest;
    FEN_CALL_NTH(SvcqBufferFree, 2);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[4] + kSqsWorkA);
    if (r[1] != 0) {
        FEN_DO(svcq::Release(f, r, r[5], kWorkAReleaseTagPool, r[1]));
        fen::St32(r, r[4] + kSqsWorkA, 0);
    }
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, r[4] + kSqsWorkB);
    if (r[1] != 0) {
        FEN_DO(svcq::Release(f, r, r[5], kWorkBReleaseTagPool, r[1]));
        fen::St32(r, r[4] + kSqsWorkB, 0);
    }
    r[0] = r[4];
    r[1] = 0;
    r[2] = fen::Ld32(r, kSessionSizeClearPool);
    FEN_CALL(SysByteFill);
    FEN_POP_RETURN(kR4 | kR5);
}
