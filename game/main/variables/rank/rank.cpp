// Rank points and the 16-byte rows of the rank table: the rank is the number
// of leading rows whose threshold the points reach (at most 8 until query 22
// opens the higher ranks), and it selects the game-state arrays' capacity.
#include "game/main/variables/layout.h"

using namespace gamevars;

namespace {
constexpr u32 kPoints = 12, kRowThreshold = 4, kRowCapacity = 8, kRowBytes = 16;
constexpr u32 kLastScannedRow = 11, kClosedRankCap = 8, kClosedCapRow = 7, kHighRanksQuery = 22;
inline s32 S(u32 v) { return static_cast<s32>(v); }
} // namespace

// Adds to the points and caps them: at the pool limit once the high ranks are
// open, else at row 7's threshold. There is no floor.
FEN_FUNC(RankPointsAdd) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[1] = fen::Ld32(r, 0x02050C6C);
    r[4] = fen::Ld32(r, r[1] + kPoints) + r[0];
    r[0] = kHighRanksQuery;
    FEN_CALL(GameVarQuery8);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = fen::Ld32(r, 0x02050C70);
        if (S(r[4]) > S(r[0])) r[4] = r[0];
    } else {
        r[0] = kClosedCapRow;
        FEN_CALL(RankRowAddr);
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[0] + kRowThreshold);
        if (S(r[4]) > S(r[0])) r[4] = r[0];
    }
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, 0x02050C6C) + kPoints, r[4]);
    FEN_POP_RETURN(kR4);
}

// The rank the points reach, 0 to 12 (8 at most while the high ranks are closed).
FEN_FUNC(RankTableScan) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = fen::Ld32(r, fen::Ld32(r, 0x02050CCC) + kPoints);
    for (r[4] = 0; r[4] <= kLastScannedRow; r[4]++) {
        FEN_CYCLES(5);
        r[0] = r[4];
        FEN_CALL(RankRowAddr);
        FEN_CYCLES(3);
        if (S(r[5]) < S(fen::Ld32(r, r[0] + kRowThreshold))) break;
    }
    FEN_CYCLES(3);
    r[0] = kHighRanksQuery;
    FEN_CALL(GameVarQuery8);
    FEN_CYCLES(3);
    if (r[0] == 0 && r[4] > kClosedRankCap) r[4] = kClosedRankCap;
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5);
}

// The game-state arrays' capacity: word +8 of the current rank's row.
FEN_FUNC(GameVarArrCapacity) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(RankTableScan);
    FEN_CALL(RankRowAddr);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[0] + kRowCapacity);
    FEN_POP_RETURN(0);
}

// The address of rank row n.
FEN_FUNC(RankRowAddr) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, 0x02051800) + r[0] * kRowBytes;
    FEN_RETURN_LR();
}
