// The mode's colour table blended frame by frame from a snapshot of itself
// toward a target table in 2^s steps.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kDisplayObjectPool = 0x022F0980, kObjectColours = 0x1E0;
constexpr u32 kEntries = 256, kEntryBytes = 4, kChannels = 3, kTableBytes = kEntries * kEntryBytes;
constexpr u32 kStepWaitTag = 37, kLargestShift = 31, kNoSteps = 32;
} // namespace

// The last step leaves (snapshot + (N - 1) target) / N: the caller writes the
// target itself when it wants it exact.
FEN_FUNC(PaletteFadeTo) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];                                     // target
    r[5] = r[1] & 0xFF;                              // s
    r[6] = r[5] >= kNoSteps ? 0 : fen::Lsl(1, r[5]); // N
    r[0] = kTableBytes;
    r[1] = 0;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(2);
    r[7] = r[0]; // snapshot
    // No snapshot, no fade: nothing to blend from and nothing to free.
    if (r[7] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    r[8] = fen::Ld32(r, fen::Ld32(r, kDisplayObjectPool)) + kObjectColours; // live
    for (u32 i = 0; i < kTableBytes; i++) {
        FEN_CYCLES(5);
        fen::St8(r, r[7] + i, fen::Ld8(r, r[8] + i));
    }
    const u32 shift = r[5] < kLargestShift ? r[5] : kLargestShift;
    for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(r[6]); r[9]++) {
        FEN_CYCLES(3);
        r[0] = kStepWaitTag;
        FEN_CALL(ModeWaitFrame);
        FEN_CYCLES(4);
        r[8] = fen::Ld32(r, fen::Ld32(r, kDisplayObjectPool)) + kObjectColours;
        const u32 a = fen::Lsl(r[6] - r[9], 8), b = fen::Lsl(r[9], 8);
        for (u32 j = 0; j < kEntries; j++) {
            FEN_CYCLES(30);
            for (u32 c = 0; c < kChannels; c++) {
                const u32 at = j * kEntryBytes + c;
                const u32 sum = b * fen::Ld8(r, r[4] + at) + a * fen::Ld8(r, r[7] + at);
                fen::St8(r, r[8] + at, fen::Asr(fen::Asr(sum, 8), shift));
            }
        }
        FEN_CALL(ModeFlag80Set);
    }
    FEN_CYCLES(2);
    r[0] = r[7];
    FEN_CALL(MemFree);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
