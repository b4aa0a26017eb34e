// The worker's messages: type-length-value records (padded to 8 bytes)
// written and walked, the fixed type-2 frame built, a type-1 frame checked,
// and a message's records handed to the case code of their types.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kType2ValuePool = 0x02331E94, kType2RecordsPool = 0x02331E98, kType2FlagBlockPool = 0x02331E9C,
              kType2AddressPool = 0x02331EA0, kType2MessagePool = 0x02331EA4, kDispatchBasePool = 0x02332168;
constexpr u32 kDispatchTable = 0x02332006, kDispatchTarget = 0x02332008, kDispatchCases = 10;
constexpr u32 kNextReturnFirst = 0x02331FEB, kNextReturnLater = 0x0233215B;
constexpr u32 kFlagWord = 80, kMessageHeader = 8;

u32 Swap16(u32 x) { return (fen::Lsl(x, 8) & 0xFF00) | (fen::Lsr(x, 8) & 0xFF); }
u32 Be16(u32* r, u32 at) { return Swap16(fen::Ld16(r, at)); }
// The space a record of value length v takes: 4 + v rounded up to 8.
u32 Padded(u32 v) { return (v + 11) & ~7u; }

// TlibRecordPut(dst, type, value, v) into r0.
fen::Flow Put(fen::Frame& f, u32* r, u32 dst, u32 type, u32 value, u32 v, u32 nth) {
    r[0] = dst;
    r[1] = type;
    r[2] = value;
    r[3] = v;
    FEN_CALL_NTH(TlibRecordPut, nth);
    return fen::Flow::Next;
}
} // namespace

// The value of the record at the cursor (type and length stored), the cursor
// moved past it; 0 once the cursor has reached the end.
FEN_FUNC(TlibRecordNext) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, r[0]);
    if (r[4] >= r[1]) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(12);
    fen::St32(r, r[2], Be16(r, r[4]));
    r[1] = Be16(r, r[4] + 2);
    fen::St32(r, r[3], r[1]);
    fen::St32(r, r[0], r[4] + Padded(r[1]));
    r[0] = r[4] + 4;
    FEN_POP_RETURN(kR4);
}

// The first record of a message.
FEN_FUNC(TlibRecordFirst) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    r[3] = r[2];
    r[2] = r[1];
    fen::St32(r, r[fen::SP], r[0] + kMessageHeader);
    r[1] = r[0] + kMessageHeader + Be16(r, r[0]);
    r[0] = r[fen::SP];
    FEN_CALL(TlibRecordNext);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// Writes one record with its zero padding; the address just past it.
FEN_FUNC(TlibRecordPut) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[6] = r[3];
    fen::St16(r, r[4], 0);
    fen::St16(r, r[4] + 2, 0);
    fen::St16(r, r[4], Swap16(r[1] & 0xFFFF));
    fen::St16(r, r[4] + 2, Swap16(r[6] & 0xFFFF));
    r[7] = Padded(r[6]) - 4;
    r[0] = r[4] + 4;
    r[1] = 0;
    r[2] = r[7];
    FEN_CALL(MemSet);
    r[0] = r[4] + 4;
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(MemCopy);
    FEN_CYCLES(2);
    r[0] = r[4] + 4 + r[7];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// A message of one record; its header length in guest byte order.
FEN_FUNC(TlibMessageStart) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    for (u32 k = 0; k < kMessageHeader; k += 2) fen::St16(r, r[4] + k, 0);
    r[0] = r[4] + kMessageHeader;
    FEN_CALL(TlibRecordPut);
    FEN_CYCLES(4);
    r[0] -= r[4];
    fen::St16(r, r[4], r[0] - kMessageHeader);
    FEN_POP_RETURN(kR4);
}

// Accepts a type-1 frame whose records 1 and 2 hold 1; the flag tells whether record 5 is set.
FEN_FUNC(TlibType1FrameCheck) {
    constexpr u32 kType = 0, kLength = 4, kCursor = 8, kRecType = 12, kRecLength = 16, kFrame = 24;
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[1];
    r[1] = r[fen::SP] + kType;
    r[2] = r[fen::SP] + kLength;
    FEN_CALL(TlibFrameCheck);
    FEN_CYCLES(4);
    if (r[0] == 0 || fen::Ld32(r, r[fen::SP] + kType) != 1) {
        r[0] = 0;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    fen::St32(r, r[fen::SP] + kCursor, r[0] + kMessageHeader);
    r[5] = r[0] + fen::Ld32(r, r[fen::SP] + kLength); // the walk's end
    r[6] = 0, r[7] = 0;
    u32 c = 0;
    for (;;) {
        FEN_CYCLES(8);
        r[0] = r[fen::SP] + kCursor;
        r[1] = r[5];
        r[2] = r[fen::SP] + kRecType;
        r[3] = r[fen::SP] + kRecLength;
        FEN_CALL(TlibRecordNext);
        if (r[0] == 0) break;
        const u32 type = fen::Ld32(r, r[fen::SP] + kRecType);
        if (type == 1)
            r[6] = Be16(r, r[0]);
        else if (type == 2)
            r[7] = Be16(r, r[0]);
        else if (type == 5)
            c = Be16(r, r[0]);
    }
    FEN_CYCLES(5);
    if (r[6] == 1 && r[7] == 1) {
        fen::St32(r, r[4], c >= 1 ? 1 : 0);
        r[0] = 1;
    } else {
        r[0] = 0;
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The library's fixed type-2 frame: records 1, 2, (5), 3, (4) in the message
// buffer, framed without a key.
FEN_FUNC(TlibType2FrameBuild) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    fen::St16(r, r[fen::SP] + 4, Swap16(1));
    r[0] = fen::Ld32(r, kType2ValuePool);
    for (u32 k = 0; k < 7; k++) fen::St8(r, r[fen::SP] + 6 + k, fen::Ld8(r, r[0] + k));
    r[6] = fen::Ld32(r, fen::Ld32(r, kType2FlagBlockPool) + kFlagWord);
    FEN_DO(Put(f, r, fen::Ld32(r, fen::Ld32(r, kType2RecordsPool)), 1, r[fen::SP] + 4, 2, 1));
    FEN_DO(Put(f, r, r[0], 2, r[fen::SP] + 4, 2, 2));
    if (fen::Ld32(r, fen::Ld32(r, kType2FlagBlockPool) + kFlagWord) != 0)
        FEN_DO(Put(f, r, r[0], 5, r[fen::SP] + 4, 2, 3));
    FEN_DO(Put(f, r, r[0], 3, r[fen::SP] + 6, 7, 4));
    if (fen::Ld32(r, fen::Ld32(r, kType2FlagBlockPool) + kFlagWord) != 0)
        FEN_DO(Put(f, r, r[0], 4, fen::Ld32(r, kType2AddressPool), 6, 5));
    FEN_CYCLES(8);
    r[3] = r[0] - fen::Ld32(r, fen::Ld32(r, kType2RecordsPool)) + kMessageHeader;
    fen::OutArg(r, 0, 0);
    r[0] = r[4];
    r[1] = 2;
    r[2] = fen::Ld32(r, kType2MessagePool);
    FEN_CALL(TlibFrameBuild);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Walks a message's records; the first whose type has a case goes to the
// interpreted case code, which finishes the walk.
FEN_FUNC(TlibRecordDispatch) {
    constexpr u32 kResult = 0, kRecords = 4, kLength = 8, kRecLength = 12, kRecType = 16, kCursor = 20, kFrame = 24;
    FEN_CYCLES(12);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrame;
    fen::St32(r, r[fen::SP] + kResult, 0);
    fen::St32(r, r[fen::SP] + kRecords, r[0] + kMessageHeader);
    fen::St32(r, r[fen::SP] + kLength, Be16(r, r[0]));
    fen::St32(r, r[fen::SP] + kCursor, r[0] + kMessageHeader);
    for (bool first = true;; first = false) {
        FEN_CYCLES(8);
        r[0] = r[fen::SP] + kCursor;
        r[1] = fen::Ld32(r, r[fen::SP] + kRecords) + fen::Ld32(r, r[fen::SP] + kLength);
        r[2] = r[fen::SP] + kRecType;
        r[3] = r[fen::SP] + kRecLength;
        if (first)
            FEN_CALL_NTH(TlibRecordNext, 1);
        else
            FEN_CALL_NTH(TlibRecordNext, 2);
        r[5] = r[0];
        if (r[5] == 0) break;
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, kDispatchBasePool);
        r[2] = fen::Ld32(r, r[fen::SP] + kRecType);
        if (r[2] - r[0] < kDispatchCases) {
            r[1] = fen::LdS16(r, kDispatchTable + 2 * (r[2] - r[0]));
            r[3] = r[fen::SP] + kRecLength;
            r[fen::LR] = first ? kNextReturnFirst : kNextReturnLater;
            FEN_JUMP((kDispatchTarget + r[1]) | 1);
        }
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[fen::SP] + kResult);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}
