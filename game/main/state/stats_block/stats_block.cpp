// The stats block: what the fitting class-15 records of the current list add
// for a kind (four capped bonus bytes and one flag bit per record group), and
// the word bit sets it keeps its flags in.
#include "game/main/state/layout.h"

using namespace gamestate;

namespace {
constexpr u32 kFlagTablePool = 0x02011390;
constexpr u32 kBonusRowPool = 0x02010F6C;
constexpr u32 kContributionPools[4] = {0x02010F70, 0x02010F74, 0x02010F78, 0x02010F7C};
constexpr u32 kSum76FactorPool = 0x0201141C;
constexpr u32 kBlockBytes = 24, kBlockFlags = 4;
// The game sizes its list of fitting records for 48 indices; a list of 50 holds
// one per record of an array, so distinct ids can never run past it.
constexpr u32 kListEntries = 50, kRecListBytes = 2 * kListEntries;
} // namespace

// Fills the 24-byte block for kind r1 and bytes r2, r3 from the current list.
FEN_FUNC(GameStatsBlock) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kRecListBytes;
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    FEN_CALL(GameRecCapacity);
    FEN_CYCLES(4);
    r[8] = r[0];
    r[0] = r[4];
    r[1] = kBlockBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(3);
    r[10] = 0; // listed records
    for (r[9] = 0; S(fen::Sext16(r[9])) < S(r[8]); r[9] = fen::Sext16(r[9] + 1)) {
        FEN_CYCLES(8);
        // The current list's address is read for every record.
        r[11] = fen::Ld32(r, GameStateVia(r, gamestate::kGameStatePool) + gamestate::kCurrentArray) +
                r[9] * kGameRecBytes;
        r[0] = r[11], r[1] = r[5], r[2] = r[6], r[3] = r[7];
        FEN_CALL(GameRecKind15Match);
        FEN_CYCLES(3);
        if (r[0] == 0) continue;
        const u32 id = fen::LdS16(r, r[11] + kGameRecId);
        bool seen = false;
        for (u32 k = 0; k < r[10] && !seen; k++) {
            FEN_CYCLES(6);
            const u32 other = fen::Ld32(r, GameStateVia(r, gamestate::kGameStatePool) + gamestate::kCurrentArray) +
                              fen::LdS16(r, r[fen::SP] + 2 * k) * kGameRecBytes;
            seen = fen::LdS16(r, other + kGameRecId) == id;
        }
        if (!seen && r[10] < kListEntries) {
            FEN_CYCLES(3);
            fen::St16(r, r[fen::SP] + 2 * r[10], r[9]);
            r[10]++;
        }
    }
    for (r[9] = 0; r[9] < r[10]; r[9]++) {
        FEN_CYCLES(8);
        r[11] = fen::LdS16(r, fen::Ld32(r, GameStateVia(r, gamestate::kGameStatePool) + gamestate::kCurrentArray) +
                                  fen::LdS16(r, r[fen::SP] + 2 * r[9]) * kGameRecBytes + kGameRecId);
        r[0] = r[11];
        FEN_CALL(Rec16Kind15Index);
        FEN_CYCLES(5);
        r[1] = fen::Ld8(r, fen::Ld32(r, kFlagTablePool) + fen::Lsl(r[0], 1));
        r[0] = r[4] + kBlockFlags;
        FEN_CALL(WordBitsSet);
        FEN_CYCLES(6);
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, r[4] + 3);
        r[0] = r[11], r[1] = r[4] + 0, r[2] = r[4] + 1, r[3] = r[4] + 2;
        FEN_CALL(GameBonusAdd);
        r[fen::SP] += 8;
    }
    FEN_CYCLES(2);
    r[fen::SP] += kRecListBytes;
    FEN_POP_RETURN(kR4ToR11);
}

// Adds the id's four contributions to the bytes at p0..p3: bonuses 0 and 1 are
// capped as unsigned halfwords (so a negative sum also becomes 255), bonuses 2
// and 3 as signed ones (a negative sum keeps its low byte).
FEN_FUNC(GameBonusAdd) {
    FEN_CYCLES(7);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = r[1], r[5] = r[2], r[6] = r[3];
    r[7] = fen::InArg(r, f, 0);
    FEN_CALL(Rec16Kind15Index);
    FEN_CYCLES(20);
    r[8] = fen::Lsl(fen::Ld8(r, fen::Ld32(r, kBonusRowPool) + fen::Lsl(r[0], 1)), 2);
    const u32 targets[4] = {r[4], r[5], r[6], r[7]};
    for (u32 i = 0; i < 4; i++) {
        const u32 d = fen::LdS8(r, fen::Ld32(r, kContributionPools[i]) + r[8]);
        u32 s = fen::Ld8(r, targets[i]) + d;
        if (i < 2) {
            s &= 0xFFFF;
            if (s > 255) s = 255;
        } else {
            s = fen::Sext16(s);
            if (S(s) > 255) s = 255;
        }
        fen::St8(r, targets[i], s);
    }
    FEN_POP_RETURN(kR4ToR8);
}

// Sets bit n of a word bit set; bit 0 is never set.
FEN_FUNC(WordBitsSet) {
    FEN_CYCLES(4);
    if (r[1] == 0) FEN_RETURN_LR();
    FEN_CYCLES(6);
    r[2] = r[0] + fen::Lsl(fen::Lsr(r[1], 5), 2);
    fen::St32(r, r[2], fen::Ld32(r, r[2]) | fen::Lsl(1, r[1] & 31));
    FEN_RETURN_LR();
}

// 1 when bit n of a word bit set is set.
FEN_FUNC(WordBitsTest) {
    FEN_CYCLES(6);
    r[0] = fen::Lsr(fen::Ld32(r, r[0] + fen::Lsl(fen::Lsr(r[1], 5), 2)), r[1] & 31) & 1;
    FEN_RETURN_LR();
}

// (f76 + 2 f77 + 3 f78) times the game's factor, as a signed halfword.
FEN_FUNC(GameStatsBlockSum76) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0] + kBlockFlags;
    r[4] = 0;
    r[0] = r[5], r[1] = 76;
    FEN_CALL_NTH(WordBitsTest, 1);
    FEN_CYCLES(3);
    if (r[0] == 1) r[4] = fen::Sext16(r[4] + fen::LdS16(r, fen::Ld32(r, kSum76FactorPool)));
    r[0] = r[5], r[1] = 77;
    FEN_CALL_NTH(WordBitsTest, 2);
    FEN_CYCLES(3);
    if (r[0] == 1) r[4] = fen::Sext16(r[4] + 2 * fen::LdS16(r, fen::Ld32(r, kSum76FactorPool)));
    r[0] = r[5], r[1] = 78;
    FEN_CALL_NTH(WordBitsTest, 3);
    FEN_CYCLES(3);
    if (r[0] == 1) r[4] = fen::Sext16(r[4] + 3 * fen::LdS16(r, fen::Ld32(r, kSum76FactorPool)));
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5);
}
