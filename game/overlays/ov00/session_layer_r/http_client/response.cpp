// The response block of an HTTP request: header bytes by position across the
// inline area and the overflow segments, the CR LF line parser, the field
// search, the copying out of stored bytes, the body receive and the release.
#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"

using namespace ov00;

namespace {
constexpr u32 kCursorSegment = 0, kCursorOffset = 4, kCursorFrame = 8;
constexpr u32 kStatusPrefixBytes = 12;
u32 Fold(u32 c) { return c - 'A' <= 'Z' - 'A' ? c + 32 : c; }
} // namespace

// Sets a cursor (segment word, offset word) for a header position; segment 0
// is the inline area.
FEN_FUNC(HttpResponseLocate) {
    FEN_CYCLES(5);
    if (static_cast<s32>(r[1]) < static_cast<s32>(kHrespInlineBytes)) {
        fen::St32(r, r[2], 0);
        fen::St32(r, r[3], r[1]);
        FEN_RETURN_LR();
    }
    r[1] -= kHrespInlineBytes;
    r[12] = fen::Ld32(r, r[0] + kHrespFirstSegment);
    for (r[0] = fen::Lsr(r[1], 9); r[0] != 0; r[0] -= 1) {
        FEN_CYCLES(4);
        r[12] = fen::Ld32(r, r[12] + kHsegNext);
    }
    fen::St32(r, r[2], r[12]);
    fen::St32(r, r[3], r[1] & (kHsegDataBytes - 1));
    FEN_RETURN_LR();
}

// The stored byte at a cursor, sign-extended; the cursor moves on, into the
// next segment at an area's end.
FEN_FUNC(HttpResponseNextByte) {
    FEN_CYCLES(6);
    r[3] = fen::Ld32(r, r[1]);
    r[12] = fen::Ld32(r, r[2]);
    if (r[3] == 0) {
        if (static_cast<s32>(r[12]) < static_cast<s32>(kHrespInlineBytes)) {
            r[0] = fen::LdS8(r, r[0] + kHrespInline + r[12]);
            fen::St32(r, r[2], r[12] + 1);
            FEN_RETURN_LR();
        }
        FEN_CYCLES(3);
        r[3] = fen::Ld32(r, r[0] + kHrespFirstSegment);
        r[12] = 0;
        fen::St32(r, r[1], r[3]);
        fen::St32(r, r[2], 0);
    }
    if (r[12] == kHsegDataBytes) {
        FEN_CYCLES(3);
        r[3] = fen::Ld32(r, r[3] + kHsegNext);
        r[12] = 0;
        fen::St32(r, r[1], r[3]);
    }
    r[0] = fen::LdS8(r, r[3] + kHsegData + r[12]);
    fen::St32(r, r[2], r[12] + 1);
    FEN_RETURN_LR();
}

// The end of one CR LF line in [start, end): the position after its LF, 0
// when that LF is the range's last byte, -1 without CR LF. The colon word,
// when given, receives the line's first ':' (else -1).
FEN_FUNC(HttpParseHeaderLine) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kCursorFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (r[7] != 0) fen::St32(r, r[7], 0xFFFFFFFF);
    if (static_cast<s32>(r[5]) >= static_cast<s32>(r[6])) {
        r[0] = 0xFFFFFFFF;
        r[fen::SP] += kCursorFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[fen::SP] + kCursorSegment;
    r[3] = r[fen::SP] + kCursorOffset;
    FEN_CALL(HttpResponseLocate);
    r[8] = 0; // the last byte was a CR
    for (; static_cast<s32>(r[5]) < static_cast<s32>(r[6]); r[5] += 1) {
        FEN_CYCLES(9);
        r[0] = r[4];
        r[1] = r[fen::SP] + kCursorSegment;
        r[2] = r[fen::SP] + kCursorOffset;
        FEN_CALL(HttpResponseNextByte);
        if (r[0] == ':' && r[7] != 0 && static_cast<s32>(fen::Ld32(r, r[7])) < 0) fen::St32(r, r[7], r[5]);
        if (r[8] != 0) {
            if (r[0] == '\n') {
                r[0] = r[5] == r[6] - 1 ? 0 : r[5] + 1;
                r[fen::SP] += kCursorFrame;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
            }
            r[8] = 0;
        } else if (r[0] == '\r') {
            r[8] = 1;
        }
    }
    r[0] = 0xFFFFFFFF;
    r[fen::SP] += kCursorFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The first position in [start, end) whose byte is not a space, or -1.
FEN_FUNC(HttpResponseSkipSpaces) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kCursorFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (static_cast<s32>(r[5]) < static_cast<s32>(r[6])) {
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[fen::SP] + kCursorSegment;
        r[3] = r[fen::SP] + kCursorOffset;
        FEN_CALL(HttpResponseLocate);
        for (; static_cast<s32>(r[5]) < static_cast<s32>(r[6]); r[5] += 1) {
            FEN_CYCLES(7);
            r[0] = r[4];
            r[1] = r[fen::SP] + kCursorSegment;
            r[2] = r[fen::SP] + kCursorOffset;
            FEN_CALL(HttpResponseNextByte);
            if (r[0] != ' ') {
                r[0] = r[5];
                r[fen::SP] += kCursorFrame;
                FEN_POP_RETURN(kR4 | kR5 | kR6);
            }
        }
    }
    r[0] = 0xFFFFFFFF;
    r[fen::SP] += kCursorFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// 0 when the stored bytes of [start, end) match a name ignoring case, up to
// the name's NUL, space or stop character or the range's last byte; else -1.
FEN_FUNC(HttpResponseMatchName) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kCursorFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    if (static_cast<s32>(r[5]) >= static_cast<s32>(r[6])) {
        r[0] = 0xFFFFFFFF;
        r[fen::SP] += kCursorFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[fen::SP] + kCursorSegment;
    r[3] = r[fen::SP] + kCursorOffset;
    FEN_CALL(HttpResponseLocate);
    r[0] = r[4];
    r[1] = r[fen::SP] + kCursorSegment;
    r[2] = r[fen::SP] + kCursorOffset;
    FEN_CALL_NTH(HttpResponseNextByte, 1);
    for (;;) {
        FEN_CYCLES(10);
        r[1] = fen::LdS8(r, r[7]);
        if (Fold(r[1]) != Fold(r[0])) {
            r[0] = 0xFFFFFFFF;
            break;
        }
        if (r[1] == 0 || r[1] == ' ' || r[1] == r[8] || r[5] == r[6] - 1) {
            r[0] = 0;
            break;
        }
        r[0] = r[4];
        r[1] = r[fen::SP] + kCursorSegment;
        r[2] = r[fen::SP] + kCursorOffset;
        FEN_CALL_NTH(HttpResponseNextByte, 2);
        r[7] += 1;
        r[5] += 1;
    }
    r[fen::SP] += kCursorFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Copies `length` stored header bytes from a position; 0 when the range runs
// past the stored header.
FEN_FUNC(HttpResponseCopy) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (static_cast<s32>(r[6] + r[7]) > static_cast<s32>(fen::Ld32(r, r[4] + kHrespHeaderLength))) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    if (static_cast<s32>(r[6]) < static_cast<s32>(kHrespInlineBytes)) {
        FEN_CYCLES(8);
        r[8] = kHrespInlineBytes - r[6];
        if (static_cast<s32>(r[7]) < static_cast<s32>(r[8])) r[8] = r[7];
        r[0] = r[5];
        r[1] = r[4] + kHrespInline + r[6];
        r[2] = r[8];
        FEN_CALL_NTH(HttpMemCopyB, 1);
        r[6] += r[8];
        r[5] += r[8];
        r[7] -= r[8];
    }
    if (static_cast<s32>(r[7]) > 0) {
        FEN_CYCLES(6);
        r[6] -= kHrespInlineBytes;
        r[4] = fen::Ld32(r, r[4] + kHrespFirstSegment);
        for (r[0] = fen::Lsr(r[6], 9); r[0] != 0; r[0] -= 1) {
            FEN_CYCLES(4);
            r[4] = fen::Ld32(r, r[4] + kHsegNext);
        }
        r[6] &= kHsegDataBytes - 1; // the offset in the segment
        do {
            FEN_CYCLES(12);
            r[8] = kHsegDataBytes - r[6];
            if (static_cast<s32>(r[7]) < static_cast<s32>(r[8])) r[8] = r[7];
            r[0] = r[5];
            r[1] = r[4] + kHsegData + r[6];
            r[2] = r[8];
            FEN_CALL_NTH(HttpMemCopyB, 2);
            r[5] += r[8];
            r[7] -= r[8];
            r[6] = (r[6] + r[8]) & (kHsegDataBytes - 1);
            r[4] = fen::Ld32(r, r[4] + kHsegNext);
        } while (static_cast<s32>(r[7]) > 0);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Frees the block's overflow segments, its pointer word and value string,
// then the block.
FEN_FUNC(HttpResponseFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    for (;;) {
        FEN_CYCLES(7);
        r[0] = fen::Ld32(r, r[4] + kHrespFirstSegment);
        if (r[0] == 0) break;
        fen::St32(r, r[4] + kHrespFirstSegment, fen::Ld32(r, r[0] + kHsegNext));
        r[12] = fen::Ld32(r, fen::Ld32(r, kHttpLoopFreeHookWordPool));
        FEN_CALL_ADDRESS_NTH(r[12], 1);
    }
    r[0] = fen::Ld32(r, r[4] + kHrespPointer);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[12] = fen::Ld32(r, fen::Ld32(r, kHttpLoopFreeHookWordPool));
        FEN_CALL_ADDRESS_NTH(r[12], 2);
    }
    r[0] = fen::Ld32(r, r[4] + kHrespValueString);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[12] = fen::Ld32(r, fen::Ld32(r, kHttpLoopFreeHookWordPool));
        FEN_CALL_ADDRESS_NTH(r[12], 3);
    }
    r[0] = r[4];
    r[12] = fen::Ld32(r, fen::Ld32(r, kHttpLoopFreeHookWordPool));
    FEN_CALL_ADDRESS_NTH(r[12], 4);
    FEN_POP_RETURN(kR4);
}

// The length and start of a header field's value; 0 when the value would
// start past the header, -1 when no line names the field.
FEN_FUNC(HttpResponseFindField) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8; // stack argument of the name match, then the colon word
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[1] = kStatusPrefixBytes;
    r[2] = fen::Ld32(r, r[4] + kHrespHeaderLength);
    r[3] = 0;
    FEN_CALL_NTH(HttpParseHeaderLine, 1);
    r[7] = r[0]; // the next line's start
    if (static_cast<s32>(r[7]) <= 0) {
        r[0] = 0xFFFFFFFF;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    for (;;) {
        FEN_CYCLES(10);
        r[0] = r[4];
        r[1] = r[7];
        r[2] = fen::Ld32(r, r[4] + kHrespHeaderLength);
        r[3] = r[fen::SP] + 4;
        FEN_CALL_NTH(HttpParseHeaderLine, 2);
        r[8] = r[0];
        r[2] = fen::Ld32(r, r[fen::SP] + 4);
        if (static_cast<s32>(r[2]) > 0) {
            fen::OutArg(r, 0, 0);
            r[0] = r[4];
            r[1] = r[7];
            r[3] = r[5];
            FEN_CALL(HttpResponseMatchName);
            if (r[0] == 0) break;
        }
        r[7] = r[8];
        if (static_cast<s32>(r[7]) <= 0) {
            r[0] = 0xFFFFFFFF;
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    FEN_CYCLES(8);
    r[7] = fen::Ld32(r, r[fen::SP] + 4) + 1; // the value's start
    r[1] = fen::Ld32(r, r[4] + kHrespHeaderLength);
    if (static_cast<s32>(r[7]) >= static_cast<s32>(r[1])) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = r[4];
    r[2] = r[1];
    r[1] = r[7];
    r[3] = 0;
    FEN_CALL_NTH(HttpParseHeaderLine, 3);
    r[8] = static_cast<s32>(r[0]) > 0 ? r[0] - 2 : fen::Ld32(r, r[4] + kHrespHeaderLength); // the value's end
    r[0] = r[4];
    r[1] = r[7];
    r[2] = r[8];
    FEN_CALL(HttpResponseSkipSpaces);
    if (r[0] == 0xFFFFFFFF) r[0] = r[8];
    fen::St32(r, r[6], r[0]);
    r[0] = r[8] - r[0];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// 1 when a position lies at or past the end of the body buffer.
FEN_FUNC(HttpBodyBufferFull) {
    FEN_CYCLES(3);
    r[0] = r[1] >= fen::Ld32(r, r[0] + kHrespBodySize) ? 1 : 0;
    FEN_RETURN_LR();
}

// Receives into the body buffer at a position, at most the room left.
FEN_FUNC(HttpBodyReceive) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, r[3]);
    r[12] = fen::Ld32(r, r[0] + kHreqResponse);
    r[3] = fen::Ld32(r, r[12] + kHrespBodySize) - r[2];
    r[2] = fen::Ld32(r, r[12] + kHrespBodyBuffer) + r[2];
    FEN_CALL(HttpSockRecv);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}
