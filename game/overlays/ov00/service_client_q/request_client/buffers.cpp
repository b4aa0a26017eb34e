// Session buffers (base, cursor, end, size) over the session's allocation
// routines, and the URL splitter that fills the session's host, path, port
// and secure words.
#include "game/overlays/ov00/service_client_q/request_client/svcclient.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"

using namespace ov00;

// (value) -> value without bit 15; Z set when the bit was clear already.
FEN_FUNC(SvcqClearBit15) {
    FEN_CYCLES(3);
    fen::SetNZ(r, r[0] & 0x8000);
    fen::SetFlag(r, fen::kFlagC, false);
    if (fen::NE(r)) r[0] &= ~0x8000u;
    FEN_RETURN_LR();
}

// (session, buffer, size) -> 1 with a block of size bytes; 0 for size 0 or no memory.
FEN_FUNC(SvcqBufferAlloc) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[1];
    r[5] = r[2];
    if (r[5] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_DO(svcq::Allocate(f, r, fen::Ld32(r, r[0] + kSqsAlloc), kSvcqBufferAllocTagPool, r[5]));
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kSqbBase, r[0]);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    fen::St32(r, r[4] + kSqbCursor, r[0]);
    fen::St32(r, r[4] + kSqbSize, r[5]);
    fen::St32(r, r[4] + kSqbEnd, r[0] + r[5]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// (session, buffer) releases the block, when there is one, and zeroes the record.
FEN_FUNC(SvcqBufferFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    r[1] = fen::Ld32(r, r[4] + kSqbBase);
    if (r[1] != 0) FEN_DO(svcq::Release(f, r, fen::Ld32(r, r[0] + kSqsRelease), kSvcqBufferFreeTagPool, r[1]));
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = 0;
    r[2] = kSvcqBufferBytes;
    FEN_CALL(SysByteFill);
    FEN_POP_RETURN(kR4);
}

// (session, buffer, extra) -> 1 with the content moved into a block extra bytes
// larger; 0 leaves the buffer as it was.
FEN_FUNC(SvcqBufferGrow) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    r[4] = r[1];
    r[5] = r[2];
    if (static_cast<s32>(r[5]) <= 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_DO(svcq::Allocate(f, r, fen::Ld32(r, r[7] + kSqsAlloc), kSvcqBufferGrowTagPool,
                          fen::Ld32(r, r[4] + kSqbSize) + r[5]));
    FEN_CYCLES(5);
    r[6] = r[0];
    if (r[6] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    r[0] = fen::Ld32(r, r[4] + kSqbBase);
    r[1] = r[6];
    r[2] = fen::Ld32(r, r[4] + kSqbSize);
    FEN_CALL(SysByteCopy);
    FEN_CYCLES(3);
    FEN_DO(svcq::Release(f, r, fen::Ld32(r, r[7] + kSqsRelease), kSvcqBufferGrowFreeTagPool,
                         fen::Ld32(r, r[4] + kSqbBase)));
    FEN_CYCLES(10);
    fen::St32(r, r[4] + kSqbCursor, r[6] + (fen::Ld32(r, r[4] + kSqbCursor) - fen::Ld32(r, r[4] + kSqbBase)));
    r[0] = fen::Ld32(r, r[4] + kSqbSize) + r[5];
    fen::St32(r, r[4] + kSqbSize, r[0]);
    fen::St32(r, r[4] + kSqbBase, r[6]);
    fen::St32(r, r[4] + kSqbEnd, r[6] + r[0]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (session, text) -> 0 with the text written at the request buffer's cursor; 1 when
// the buffer cannot grow or the write came out short.
FEN_FUNC(SvcqRequestAppendText) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[6] + kSqsRequest;
    r[0] = r[5];
    FEN_CALL(StrLength);
    FEN_CYCLES(5);
    r[3] = fen::Ld32(r, r[4] + kSqbEnd) - fen::Ld32(r, r[4] + kSqbCursor);
    if (static_cast<s32>(r[0]) > static_cast<s32>(r[3])) {
        fen::Push(r, kR0);
        r[2] = r[0] - r[3] + 1;
        r[0] = r[6];
        r[1] = r[4];
        FEN_CALL(SvcqBufferGrow);
        FEN_CYCLES(3);
        r[1] = r[0];
        fen::Pop(r, kR0);
        if (r[1] == 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    r[6] = r[0];
    r[0] = fen::Ld32(r, r[4] + kSqbCursor);
    r[1] = fen::Ld32(r, r[4] + kSqbEnd) - r[0];
    r[2] = fen::Ld32(r, kSvcqAppendFormatPool);
    r[3] = r[5];
    FEN_CALL(SysVariadicForwardB);
    FEN_CYCLES(4);
    if (r[0] != r[6]) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    fen::St32(r, r[4] + kSqbCursor, fen::Ld32(r, r[4] + kSqbCursor) + r[0]);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (session, url) -> 1 with the URL copied and split into host, port, path and
// the secure flag; 0 for 256 characters or more, or neither scheme.
FEN_FUNC(SvcqUrlParse) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    FEN_CALL(StrLength);
    FEN_CYCLES(3);
    r[6] = r[0];
    if (r[6] >= kSvcqUrlBytes) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[4] + kSqsUrl;
    r[1] = r[5];
    r[2] = kSvcqUrlBytes;
    FEN_CALL(StrCopyN);
    r[0] = r[4] + kSqsUrl;
    FEN_CALL_NTH(StrLength, 2);
    FEN_CYCLES(3);
    if (r[0] != r[6]) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[4] + kSqsUrl;
    r[1] = fen::Ld32(r, kSvcqPlainSchemePool);
    FEN_CALL(StrFindSubstring);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        fen::St32(r, r[4] + kSqsHost, r[4] + kSqsUrl + kSvcqPlainHostSkip);
        fen::St32(r, r[4] + kSqsSecure, 0);
        fen::St16(r, r[4] + kSqsPort, kSvcqPlainPort);
    } else {
        r[0] = r[4] + kSqsUrl;
        r[1] = fen::Ld32(r, kSvcqSecureSchemePool);
        FEN_CALL_NTH(StrFindSubstring, 2);
        FEN_CYCLES(4);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        fen::St32(r, r[4] + kSqsHost, r[0] + kSvcqSecureHostSkip);
        fen::St32(r, r[4] + kSqsSecure, 1);
        fen::St16(r, r[4] + kSqsPort, kSvcqSecurePort);
    }
    r[0] = fen::Ld32(r, r[4] + kSqsHost);
    r[1] = fen::Ld32(r, kSvcqPortSeparatorPool);
    FEN_CALL_NTH(StrFindSubstring, 3);
    FEN_CYCLES(4);
    r[7] = 0; // the port text
    if (r[0] != 0) {
        fen::St8(r, r[0], 0);
        r[7] = r[0] + 1;
    }
    r[0] = fen::Ld32(r, r[4] + kSqsHost);
    r[1] = fen::Ld32(r, kSvcqPathSeparatorPool);
    FEN_CALL_NTH(StrFindSubstring, 4);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        fen::St8(r, r[0], 0);
        r[0] += 1;
    }
    fen::St32(r, r[4] + kSqsPath, r[0]);
    if (r[7] != 0) {
        r[0] = r[7];
        FEN_CALL(StrToInt);
        fen::St16(r, r[4] + kSqsPort, r[0]);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
