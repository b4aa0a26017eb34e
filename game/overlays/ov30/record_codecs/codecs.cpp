// The grid-state record's cursor and value codecs: every section writes its
// values through a write cursor and reads them back through a read cursor of
// the same shape, each encoder with exactly one decoder that consumes what it
// produced. Nothing is checked: the cursor's end word is never compared.
#include "game/overlays/ov30/layout.h"

using namespace ov30;

namespace {
// The routines the veneers jump to, words of the game image.
constexpr u32 kMarkerTargetPool = 0x02385CEC, kPutFarTargetPool = 0x02385EC0, kGetFarTargetPool = 0x0238607C;

// STMFD SP!, {r0-r3}; STMFD SP!, {r3, lr}; the pushed r1 at SP + 12 is the
// value's bytes, little-endian, appended `n` at a time.
fen::Flow PutLowBytes(fen::Frame& f, u32* r, u32 n) {
    FEN_CYCLES(6);
    fen::Push(r, kR0 | kR1 | kR2 | kR3);
    fen::Push(r, kR3 | kLr);
    r[1] = r[fen::SP] + 12;
    r[2] = n;
    FEN_CALL(RecPutBytes);
    FEN_CYCLES(4);
    fen::Pop(r, kR3 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

// PUSH {r3, lr}: `n` bytes into the pushed r3's slot, loaded back as the
// kind of value the decoder returns.
enum class Load { U8, U16, S16, U32 };
fen::Flow GetToSlot(fen::Frame& f, u32* r, u32 n, Load load) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[1] = r[fen::SP];
    r[2] = n;
    FEN_CALL(RecGetBytes);
    FEN_CYCLES(4);
    switch (load) {
    case Load::U8: r[0] = fen::Ld8(r, r[fen::SP]); break;
    case Load::U16: r[0] = fen::Ld16(r, r[fen::SP]); break;
    case Load::S16: r[0] = fen::LdS16(r, r[fen::SP]); break;
    case Load::U32: r[0] = fen::Ld32(r, r[fen::SP]); break;
    }
    FEN_POP_RETURN(kR3);
}

// The bytes at the record offsets `parts` (one `width` each), appended in order.
template <size_t N>
fen::Flow PutParts(fen::Frame& f, u32* r, const u32 (&parts)[N][2]) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    for (size_t i = 0; i < N; i++) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = r[4] + parts[i][0];
        r[2] = parts[i][1];
        FEN_CALL(RecPutBytes);
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// The mirror: the fields cleared (`clear` halfwords or words), then one byte
// or halfword consumed into each part.
template <size_t N>
fen::Flow GetParts(fen::Frame& f, u32* r, const u32 (&parts)[N][2], u32 clearWidth) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[0] = 0;
    for (size_t i = 0; i < N; i++) {
        FEN_CYCLES(1);
        if (clearWidth == 4)
            fen::St32(r, r[4] + parts[i][0], r[0]);
        else
            fen::St16(r, r[4] + parts[i][0], r[0]);
    }
    for (size_t i = 0; i < N; i++) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = r[4] + parts[i][0];
        r[2] = parts[i][1];
        FEN_CALL(RecGetBytes);
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

constexpr u32 kBytePair[2][2] = {{0, 1}, {2, 1}};
constexpr u32 kHalfPair[2][2] = {{0, 2}, {2, 2}};
constexpr u32 kByteQuad[4][2] = {{0, 1}, {4, 1}, {8, 1}, {12, 1}};
constexpr u32 kRec6[4][2] = {{0, 1}, {1, 1}, {2, 2}, {4, 2}};
constexpr u32 kRec6Bytes = 6;
} // namespace

// Six bytes of a record in address order.
FEN_FUNC(RecPutRec6) { return PutParts(f, r, kRec6); }

// A tile's flag and mark halfwords, then its room index before its code byte.
FEN_FUNC(RecPutTile) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[1] = fen::Ld16(r, r[4] + kTrFlags);
    FEN_CALL(RecPutU16_at_02385D14);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = fen::Ld16(r, r[4] + kTrDisplay);
    FEN_CALL_NTH(RecPutU16_at_02385D14, 2);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[4] + kTrRoom;
    r[2] = 1;
    FEN_CALL(RecPutBytes);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[4] + kTrFeatureCode;
    r[2] = 1;
    FEN_CALL_NTH(RecPutBytes, 2);
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// The whole tile cleared, then its four carried fields; the entity and object
// words stay 0 until the entity sections link their entities back.
FEN_FUNC(RecGetTile) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[0] = r[4];
    r[1] = 0;
    r[2] = kTileBytes;
    FEN_CALL(MemSet);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(RecGetU16);
    FEN_CYCLES(3);
    fen::St16(r, r[4] + kTrFlags, r[0]);
    r[0] = r[5];
    FEN_CALL_NTH(RecGetU16, 2);
    FEN_CYCLES(5);
    fen::St16(r, r[4] + kTrDisplay, r[0]);
    r[0] = r[5];
    r[1] = r[4] + kTrRoom;
    r[2] = 1;
    FEN_CALL(RecGetBytes);
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[4] + kTrFeatureCode;
    r[2] = 1;
    FEN_CALL_NTH(RecGetBytes, 2);
    FEN_CYCLES(3);
    r[0] = 0;
    fen::St32(r, r[4] + kTrOccupant, r[0]);
    fen::St32(r, r[4] + kTrObject, r[0]);
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// The six bytes cleared, then read back in the writer's pieces.
FEN_FUNC(RecGetRec6) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[0] = r[4];
    r[1] = 0;
    r[2] = kRec6Bytes;
    FEN_CALL(MemSet);
    for (const auto& part : kRec6) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = r[4] + part[0];
        r[2] = part[1];
        FEN_CALL(RecGetBytes);
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// A write cursor over `capacity` bytes from `buffer`.
FEN_FUNC(RecWriterInit) {
    FEN_CYCLES(6);
    fen::St32(r, r[0] + kCursorNext, r[1]);
    r[3] = 0;
    fen::St32(r, r[0] + kCursorMoved, r[3]);
    r[1] = r[1] + r[2];
    fen::St32(r, r[0] + kCursorEnd, r[1]);
    FEN_RETURN_LR();
}
FEN_ALSO_AT(RecWriterInit, 0x02385C8C, 30, 0); // the reader's cursor

// Appends `count` bytes from r1; a count of 0 moves nothing.
FEN_FUNC(RecPutBytes) {
    FEN_CYCLES(2);
    while (r[2] != 0) {
        FEN_CYCLES(12);
        r[3] = fen::Ld8(r, r[1]);
        r[1] += 1;
        r[2] -= 1;
        r[12] = fen::Ld32(r, r[0] + kCursorNext);
        fen::St8(r, r[12], r[3]);
        fen::St32(r, r[0] + kCursorNext, r[12] + 1);
        r[12] = fen::Ld32(r, r[0] + kCursorMoved);
        fen::St32(r, r[0] + kCursorMoved, r[12] + 1);
    }
    FEN_RETURN_LR();
}

// Consumes `count` bytes into r1.
FEN_FUNC(RecGetBytes) {
    FEN_CYCLES(2);
    while (r[2] != 0) {
        FEN_CYCLES(12);
        r[2] -= 1;
        r[12] = fen::Ld32(r, r[0] + kCursorNext);
        r[3] = fen::Ld8(r, r[12]);
        fen::St8(r, r[1], r[3]);
        r[1] += 1;
        fen::St32(r, r[0] + kCursorNext, r[12] + 1);
        r[12] = fen::Ld32(r, r[0] + kCursorMoved);
        fen::St32(r, r[0] + kCursorMoved, r[12] + 1);
    }
    FEN_RETURN_LR();
}

// The writer's last call, after the end marker.
FEN_FUNC(Ov30Nop) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// The 8 bytes of the marker at r1, through the routine the pool names.
FEN_FUNC(RecPutMarker) {
    FEN_CYCLES(5);
    r[2] = kMarkerBytes;
    r[12] = fen::Ld32(r, kMarkerTargetPool);
    FEN_JUMP(r[12]);
}

// Skips a marker: its 8 bytes land in a stack buffer, ended by a zero byte,
// and are compared with nothing.
FEN_FUNC(RecGetMarker) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    r[1] = r[fen::SP];
    r[2] = kMarkerBytes;
    FEN_CALL(RecGetBytes);
    FEN_CYCLES(5);
    r[0] = 0;
    fen::St8(r, r[fen::SP] + kMarkerBytes, r[0]);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// A 16-bit value, low byte first.
FEN_FUNC(RecPutU16) { return PutLowBytes(f, r, 2); }
FEN_ALSO_AT(RecPutU16, 0x02385D14, 30, 0); // the copy unsigned fields use

// The value's low byte.
FEN_FUNC(RecPutU8) { return PutLowBytes(f, r, 1); }

// A word, low byte first (two more copies follow).
FEN_FUNC(RecPutU32) { return PutLowBytes(f, r, 4); }
FEN_ALSO_AT(RecPutU32, 0x02385D94, 30, 0);
FEN_ALSO_AT(RecPutU32, 0x02385DB4, 30, 0);

// 0xFF for any nonzero value, else 0x00.
FEN_FUNC(RecPutBool) {
    FEN_CYCLES(7);
    fen::Push(r, kR3 | kLr);
    r[1] = r[1] != 0 ? 0xFF : 0;
    fen::St8(r, r[fen::SP], r[1]);
    r[1] = r[fen::SP];
    r[2] = 1;
    FEN_CALL(RecPutBytes);
    FEN_POP_RETURN(kR3);
}

// The low bytes of the halfwords at +0 and +2.
FEN_FUNC(RecPutBytePair) { return PutParts(f, r, kBytePair); }
FEN_ALSO_AT(RecPutBytePair, 0x02385E90, 30, 0);

// The halfwords at +0 and +2.
FEN_FUNC(RecPutHalfPair) { return PutParts(f, r, kHalfPair); }

// The low bytes of the words at +0, +4, +8 and +12.
FEN_FUNC(RecPutByteQuad) { return PutParts(f, r, kByteQuad); }

// r2 raw bytes, through the routine the pool names.
FEN_FUNC(RecPutBytesFar) {
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, kPutFarTargetPool);
    FEN_JUMP(r[12]);
}

// A halfword, zero-extended.
FEN_FUNC(RecGetU16) { return GetToSlot(f, r, 2, Load::U16); }

// A halfword, sign-extended.
FEN_FUNC(RecGetS16) { return GetToSlot(f, r, 2, Load::S16); }

// A byte.
FEN_FUNC(RecGetU8) { return GetToSlot(f, r, 1, Load::U8); }

// A word (two more copies follow).
FEN_FUNC(RecGetU32) { return GetToSlot(f, r, 4, Load::U32); }
FEN_ALSO_AT(RecGetU32, 0x02385F24, 30, 0);
FEN_ALSO_AT(RecGetU32, 0x02385F3C, 30, 0);

// 1 for any nonzero byte, else 0.
FEN_FUNC(RecGetBool) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[1] = r[fen::SP];
    r[2] = 1;
    FEN_CALL(RecGetBytes);
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[fen::SP]) != 0 ? 1 : 0;
    FEN_POP_RETURN(kR3);
}

// Both halfwords cleared, then one byte into the low byte of each: -1 comes
// back as 255.
FEN_FUNC(RecGetBytePair) { return GetParts(f, r, kBytePair, 2); }
FEN_ALSO_AT(RecGetBytePair, 0x02386040, 30, 0);

// Both halfwords cleared, then both read back.
FEN_FUNC(RecGetHalfPair) { return GetParts(f, r, kHalfPair, 2); }

// The four words cleared, then one byte into the low byte of each.
FEN_FUNC(RecGetByteQuad) { return GetParts(f, r, kByteQuad, 4); }

// r2 raw bytes into r1, through the routine the pool names.
FEN_FUNC(RecGetBytesFar) {
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, kGetFarTargetPool);
    FEN_JUMP(r[12]);
}
