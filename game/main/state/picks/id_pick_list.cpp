// Picking an id from one of the game's pick lists: 16 class thresholds and 364
// id thresholds, run-length encoded in the game data.
#include "game/main/state/layout.h"

using namespace gamestate;

namespace {
constexpr u32 kListTablePool = 0x0200E1F0, kRunBiasPool = 0x0200E1F4;
constexpr u32 kEntries = 380, kClasses = 16, kIds = 364, kBufferBytes = 2 * kEntries;
constexpr u32 kFallbackId = 85;

} // namespace

// The first id of the first class whose threshold reaches a whose own threshold
// reaches b; 85 when there is none.
FEN_FUNC(GameIdListPick) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR11 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = kBufferBytes;
    r[1] = 0;
    FEN_CALL_NTH(MemAlloc, 1);
    FEN_CYCLES(3);
    r[7] = r[0]; // D, the decoded list
    r[0] = kBufferBytes;
    r[1] = 0;
    FEN_CALL_NTH(MemAlloc, 2);
    FEN_CYCLES(8);
    r[8] = r[0]; // E, its copy
    r[0] = r[4] <= 1 ? 0 : r[4] - 1;
    r[9] = fen::Ld32(r, fen::Ld32(r, kListTablePool) + fen::Lsl(r[0], 2)); // source halfwords
    r[11] = fen::Ld32(r, kRunBiasPool);                                    // K; runs are the halfwords from -K up

    // A run never carries the decoded count past the 380 entries of the buffers.
    r[10] = 0;
    for (r[3] = 0; r[10] < kEntries; r[3]++) {
        FEN_CYCLES(6);
        r[0] = fen::Ld16(r, r[9] + fen::Lsl(r[3], 1));
        if (r[0] < 0u - r[11]) {
            fen::St16(r, r[7] + fen::Lsl(r[10], 1), r[0]);
            r[10]++;
            continue;
        }
        for (r[1] = r[0] + r[11]; r[1] != 0 && r[10] < kEntries; r[1]--) {
            FEN_CYCLES(4);
            fen::St16(r, r[7] + fen::Lsl(r[10], 1), 0);
            r[10]++;
        }
    }
    for (r[0] = 0; r[0] < kClasses; r[0]++) {
        FEN_CYCLES(4);
        fen::St16(r, r[8] + fen::Lsl(r[0], 1), fen::Ld16(r, r[7] + fen::Lsl(r[0], 1)));
    }
    for (r[0] = kClasses; r[0] < kEntries; r[0]++) {
        FEN_CYCLES(4);
        fen::St16(r, r[8] + fen::Lsl(r[0], 1), fen::Ld16(r, r[7] + fen::Lsl(r[0], 1)));
    }

    FEN_CYCLES(2);
    for (r[9] = 0; r[9] < kClasses; r[9]++) {
        FEN_CYCLES(5);
        r[0] = fen::LdS16(r, r[8] + fen::Lsl(r[9], 1));
        if (r[0] != 0 && static_cast<s32>(r[0]) >= static_cast<s32>(r[5])) break;
    }
    r[11] = kFallbackId;
    if (r[9] < kClasses) {
        for (r[10] = 0; r[10] < kIds; r[10]++) {
            FEN_CYCLES(5);
            if (fen::LdS16(r, r[8] + fen::Lsl(kClasses + r[10], 1)) == 0) continue;
            r[0] = r[10];
            FEN_CALL(Rec16Byte4Cur);
            FEN_CYCLES(5);
            if (r[0] != r[9]) continue;
            if (static_cast<s32>(fen::LdS16(r, r[8] + fen::Lsl(kClasses + r[10], 1))) < static_cast<s32>(r[6]))
                continue;
            r[11] = fen::Sext16(r[10]);
            break;
        }
    }
    FEN_CYCLES(2);
    r[0] = r[8];
    FEN_CALL_NTH(MemFree, 1);
    FEN_CYCLES(2);
    r[0] = r[7];
    FEN_CALL_NTH(MemFree, 2);
    FEN_CYCLES(2);
    r[0] = r[11];
    FEN_POP_RETURN(kR4ToR11);
}
