// Main-program globals that overlay 11 reads and writes: halfwords, an 8-byte
// block, a system-heap free that hands the block back, and the sound
// manager's parameter defaults.
#include "game/main/overlay_calls/layout.h"

using namespace ovcalls;

namespace {
constexpr u32 kBlockBytes = 8;
constexpr u32 kSoundRecordBytes = 64, kSoundGlobalFlag = 61;
constexpr u32 kNoRecord = 0xFFFFFF01; // -255
} // namespace

// The caller's halfword = halfword +0 of its global.
FEN_FUNC(HalfGet0CopyA) {
    FEN_CYCLES(5);
    fen::St16(r, r[0], fen::Ld16(r, fen::Ld32(r, 0x0206C0E8)));
    FEN_RETURN_LR();
}

// Halfword +0 of its global = r0.
FEN_FUNC(HalfSet0A) {
    FEN_CYCLES(4);
    fen::St16(r, fen::Ld32(r, 0x0206C0F8), r[0]);
    FEN_RETURN_LR();
}

// The caller's halfword = halfword +2 of its global.
FEN_FUNC(HalfGet2Copy) {
    FEN_CYCLES(5);
    fen::St16(r, r[0], fen::Ld16(r, fen::Ld32(r, 0x0206C10C) + 2));
    FEN_RETURN_LR();
}

// Halfword +2 of its global = r0.
FEN_FUNC(HalfSet2) {
    FEN_CYCLES(4);
    fen::St16(r, fen::Ld32(r, 0x0206C11C) + 2, r[0]);
    FEN_RETURN_LR();
}

// The caller's halfword = halfword +0 of its (second) global.
FEN_FUNC(HalfGet0CopyB) {
    FEN_CYCLES(5);
    fen::St16(r, r[0], fen::Ld16(r, fen::Ld32(r, 0x0206C130)));
    FEN_RETURN_LR();
}

// Halfword +0 of its (second) global = r0.
FEN_FUNC(HalfSet0B) {
    FEN_CYCLES(4);
    fen::St16(r, fen::Ld32(r, 0x0206C140), r[0]);
    FEN_RETURN_LR();
}

// The global's 8 bytes to r0, byte by byte.
FEN_FUNC(Bytes8CopyOut) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, 0x0206C160);
    for (r[2] = 0; r[2] < kBlockBytes; r[2]++) {
        FEN_CYCLES(4);
        fen::St8(r, r[0] + r[2], fen::Ld8(r, r[1] + r[2]));
    }
    FEN_RETURN_LR();
}

// 8 bytes from r0 into the global, byte by byte.
FEN_FUNC(Bytes8CopyIn) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, 0x0206C180);
    for (r[2] = 0; r[2] < kBlockBytes; r[2]++) {
        FEN_CYCLES(4);
        fen::St8(r, r[1] + r[2], fen::Ld8(r, r[0] + r[2]));
    }
    FEN_RETURN_LR();
}

// Frees a system-heap block and returns its address.
FEN_FUNC(SysHeapFreeReturn) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    r[2] = r[1];
    r[0] = 0;
    r[1] = 0xFFFFFFFF;
    FEN_CALL(SysHeapFree);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Fills the sound manager's 64-byte parameter record with its defaults.
FEN_FUNC(SndParamDefaults) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St8(r, fen::Ld32(r, 0x0206C248) + kSoundGlobalFlag, 1);
    if (r[4] == 0) {
        r[0] = kNoRecord;
        FEN_POP_RETURN(kR4);
    }
    r[0] = r[4];
    r[1] = kSoundRecordBytes;
    FEN_CALL(SndMemClear);
    FEN_CYCLES(20);
    fen::St32(r, r[4] + 4, 0);
    fen::St32(r, r[4] + 8, 0);
    fen::St32(r, r[4] + 12, 0);
    fen::St8(r, r[4] + 16, 8);
    fen::St8(r, r[4] + 17, 0);
    fen::St16(r, r[4] + 20, 0);
    fen::St16(r, r[4] + 22, 15);
    fen::St8(r, r[4] + 18, 20);
    fen::St16(r, r[4] + 24, 4);
    fen::St16(r, r[4] + 26, 4);
    fen::St32(r, r[4] + 28, fen::Ld32(r, 0x0206C24C));
    fen::St32(r, r[4] + 32, fen::Ld32(r, 0x0206C250));
    fen::St32(r, r[4] + 36, 0);
    fen::St32(r, r[4] + 40, fen::Ld32(r, 0x0206C254));
    fen::St32(r, r[4] + 44, fen::Ld32(r, 0x0206C254));
    fen::St32(r, r[4] + 48, 0);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}
