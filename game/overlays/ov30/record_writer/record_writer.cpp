// The grid-state record's writer: the whole state in one pass through a
// cursor on the guest stack, from offset 0 of the caller's buffer. The
// record has a fixed size, so the buffer's last bytes stay as they were.
#include "game/overlays/ov30/layout.h"

using namespace ov30;

namespace {
constexpr u32 kMarkerAPool = 0x02382D6C, kEndMarkerPool = 0x02382D7C;
// ModeState offsets of the header's halfword and of its sixteen halfwords.
constexpr u32 kHeaderHalfPool = 0x02382D74, kHeaderHalvesPool = 0x02382D78;
// The frame: the zero word at SP, the cursor after it.
constexpr u32 kZeroWord = 0, kCursor = 4, kFrameBytes = 16;
} // namespace

// Writes the whole record into r0 (r1 = its capacity, 0x5800).
FEN_FUNC(Ov30Head) {
    FEN_CYCLES(10);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[2] = r[1];
    r[1] = r[0];
    fen::St32(r, r[fen::SP] + kZeroWord, 0);
    r[0] = r[fen::SP] + kCursor;
    FEN_CALL(RecWriterInit);
    r[4] = r[fen::SP] + kCursor;
    r[0] = r[4];
    r[1] = r[fen::SP] + kZeroWord;
    r[2] = 4;
    FEN_CALL(RecPutBytes);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kMarkerAPool);
    FEN_CALL(RecPutMarker);
    FEN_CYCLES(4);
    r[5] = ModeState(r);
    r[0] = r[4];
    r[1] = r[5] + kMsFloorBlock;
    r[2] = kFloorBlockBytes;
    FEN_CALL_NTH(RecPutBytes, 2);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kMarkerAPool);
    FEN_CALL_NTH(RecPutMarker, 2);
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = fen::LdS16(r, r[5] + fen::Ld32(r, kHeaderHalfPool));
    FEN_CALL(RecPutU16);
    for (r[6] = 0; r[6] < kHeaderHalves; r[6]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        r[1] = fen::Ld16(r, ModeState(r) + fen::Ld32(r, kHeaderHalvesPool) + 2 * r[6]);
        FEN_CALL(RecPutU16_at_02385D14);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(SaveGridSection);
    r[0] = r[4];
    FEN_CALL(SaveModeFlagSection);
    r[0] = r[4];
    FEN_CALL(SaveModeHalfwords);
    r[0] = r[4];
    FEN_CALL(SaveKind3List);
    r[0] = r[4];
    FEN_CALL(SaveKind2List);
    r[0] = r[4];
    FEN_CALL(SaveKind5Entity);
    r[0] = r[4];
    FEN_CALL(SaveKind1Lists);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kEndMarkerPool);
    FEN_CALL_NTH(RecPutMarker, 3);
    r[0] = r[4];
    FEN_CALL(Ov30Nop);
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}
