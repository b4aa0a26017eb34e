// Small services: counters that count down to 0 unless permanent, the tile
// an entity aims at, the one-time set-up of the sprite entry groups, and the
// cue record's two accessors.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kBytePermanent = 127, kHalfPermanentPool = 0x022E9A98;
} // namespace

// The byte at r0 counted down; 127 and 0 stay.
FEN_FUNC(DecrementCounterByte) {
    FEN_CYCLES(4);
    r[1] = fen::Ld8(r, r[0]);
    if (r[1] == kBytePermanent || r[1] == 0) {
        r[0] = r[1];
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    r[1] -= 1;
    fen::St8(r, r[0], r[1]);
    r[0] = r[1];
    FEN_RETURN_LR();
}

// The halfword at r0 counted down; the permanent value and 0 stay.
FEN_FUNC(DecrementCounterHalf) {
    FEN_CYCLES(5);
    r[1] = fen::Ld16(r, r[0]);
    if (r[1] == fen::Ld32(r, kHalfPermanentPool) || r[1] == 0) {
        r[0] = r[1];
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    fen::St16(r, r[0], r[1] - 1);
    r[0] = fen::Ld16(r, r[0]);
    FEN_RETURN_LR();
}

namespace {
constexpr u32 kStepXPool = 0x022E9CA0, kStepYPool = 0x022E9CA4, kAimStatePool = 0x022E9CA8;
constexpr u32 kAimListPool = 0x022E9CAC, kAimFxPool = 0x022E9CB0, kAimFyPool = 0x022E9CB4;
constexpr u32 kTargetX = 0x5A, kTargetY = 0x5C, kNoTarget = 0xFFFFFFFF, kListEnd = 99, kAimEntryBytes = 8;
constexpr u32 kAimSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
// The frame: output, the step (sx, sy), the list's first slot and count, fx, fy, the pair walk.
constexpr u32 kAoOut = 0, kAoSx = 4, kAoSy = 8, kAoFirst = 12, kAoCount = 16, kAoFx = 20, kAoFy = 24, kAoPair = 28,
              kAoFrame = 32;

inline u32 Local(u32* r, u32 at) { return fen::Ld32(r, fen::Sp(r, at)); }
} // namespace

// The tile entity r1 aims at, into r0: three steps ahead under its status
// gate; its stored target; the first tile of its direction's search list
// that holds an entity it may act on; else two steps ahead.
FEN_FUNC(EntityAimTile) {
    FEN_CYCLES(12);
    fen::Push(r, kAimSaved | kLr);
    r[fen::SP] -= kAoFrame;
    fen::St32(r, fen::Sp(r, kAoOut), r[0]);
    r[4] = r[1];
    r[5] = fen::LdS16(r, r[4] + kEntTileX);
    r[6] = fen::LdS16(r, r[4] + kEntTileY);
    r[7] = fen::Ld32(r, r[4] + kEntData);
    r[8] = fen::Ld8(r, r[7] + kDataDirection);
    fen::St32(r, fen::Sp(r, kAoSx), fen::LdS16(r, fen::Ld32(r, kStepXPool) + 4 * r[8]));
    fen::St32(r, fen::Sp(r, kAoSy), fen::LdS16(r, fen::Ld32(r, kStepYPool) + 4 * r[8]));
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL(EntityStatusGate);
    FEN_CYCLES(4);
    u32 steps = 2;
    if (r[0] != 0) {
        steps = 3;
    } else if (fen::LdS16(r, r[7] + kTargetX) != kNoTarget || fen::LdS16(r, r[7] + kTargetY) != kNoTarget) {
        FEN_CYCLES(6);
        r[0] = Local(r, kAoOut);
        fen::St16(r, r[0], fen::Ld16(r, r[7] + kTargetX));
        fen::St16(r, r[0] + 2, fen::Ld16(r, r[7] + kTargetY));
        r[fen::SP] += kAoFrame;
        FEN_POP_RETURN(kAimSaved);
    } else {
        FEN_CYCLES(12);
        r[9] = fen::Ld32(r, fen::Ld32(r, kAimStatePool));
        if (fen::Ld8(r, r[9] + kMsByte3E38) != 0) {
            fen::St32(r, fen::Sp(r, kAoFirst), kThirdListFirst);
            fen::St32(r, fen::Sp(r, kAoCount), kThirdListSlots);
        } else if (fen::Ld8(r, r[7] + kDataSide) != 0) {
            fen::St32(r, fen::Sp(r, kAoFirst), 0);
            fen::St32(r, fen::Sp(r, kAoCount), kPartySlots);
        } else {
            fen::St32(r, fen::Sp(r, kAoFirst), kPartySlots);
            fen::St32(r, fen::Sp(r, kAoCount), kSecondListSlots);
        }
        fen::St32(r, fen::Sp(r, kAoFx), fen::LdS16(r, fen::Ld32(r, kAimFxPool) + kAimEntryBytes * r[8]));
        fen::St32(r, fen::Sp(r, kAoFy), fen::LdS16(r, fen::Ld32(r, kAimFyPool) + kAimEntryBytes * r[8]));
        for (fen::St32(r, fen::Sp(r, kAoPair), fen::Ld32(r, fen::Ld32(r, kAimListPool) + kAimEntryBytes * r[8]));;
             fen::St32(r, fen::Sp(r, kAoPair), Local(r, kAoPair) + 4)) {
            FEN_CYCLES(10);
            r[0] = Local(r, kAoPair);
            if (fen::LdS16(r, r[0]) == kListEnd) break;
            r[10] = r[5] + Local(r, kAoFx) * fen::LdS16(r, r[0]);     // target x
            r[11] = r[6] + Local(r, kAoFy) * fen::LdS16(r, r[0] + 2); // target y
            for (r[8] = 0; r[8] < Local(r, kAoCount); r[8]++) {
                FEN_CYCLES(6);
                r[9] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kAimStatePool)) + kMsEntityPtrTable +
                                        4 * (Local(r, kAoFirst) + r[8]));
                r[0] = r[9];
                FEN_CALL(EntityExists_at_022E95F4);
                FEN_CYCLES(6);
                if (r[0] != 1) continue;
                if (fen::LdS16(r, r[9] + kEntTileX) != r[10] || fen::LdS16(r, r[9] + kEntTileY) != r[11]) continue;
                r[0] = r[4];
                r[1] = r[9];
                r[2] = 0;
                FEN_CALL(EntityConditionState);
                FEN_CYCLES(3);
                if (r[0] != 1) continue;
                r[0] = Local(r, kAoOut);
                fen::St16(r, r[0], r[10]);
                fen::St16(r, r[0] + 2, r[11]);
                r[fen::SP] += kAoFrame;
                FEN_POP_RETURN(kAimSaved);
            }
        }
    }
    FEN_CYCLES(8);
    r[0] = Local(r, kAoOut);
    fen::St16(r, r[0], r[5] + steps * Local(r, kAoSx));
    fen::St16(r, r[0] + 2, r[6] + steps * Local(r, kAoSy));
    r[fen::SP] += kAoFrame;
    FEN_POP_RETURN(kAimSaved);
}

namespace {
constexpr u32 kHeaderPool = 0x022E9F04, kMaskPool = 0x022E9F08, kGroupsPool = 0x022E9F0C, kPositionsPool = 0x022E9F10,
              kSourcesPool = 0x022E9F14;
constexpr u32 kHdAttr0 = 20, kHdAttr1 = 22, kHdAttr2 = 24, kHdFlags = 26;
constexpr u32 kGroups = 2, kGroupEntries = 6, kGroupStride = 72, kEntryStride = 12, kPosGroupStride = 24,
              kPosStride = 4;

inline void Modify16(u32* r, u32 a, u32 andMask, u32 orMask) {
    fen::St16(r, a, (fen::Ld16(r, a) & andMask) | orMask);
}
} // namespace

// The header entry and the two groups of six sprite entries: attribute bits
// cleared and set as the display expects, shape, size and tile from the
// source records, positions from the position pairs.
FEN_FUNC(InitSpriteEntryGroups) {
    FEN_CYCLES(40);
    r[0] = fen::Ld32(r, kHeaderPool);
    r[1] = fen::Ld32(r, kMaskPool);
    Modify16(r, r[0] + kHdFlags, r[1], 0);
    Modify16(r, r[0] + kHdAttr0, ~0x3F00u, 0);
    Modify16(r, r[0] + kHdAttr0, ~0u, 0x2000);
    Modify16(r, r[0] + kHdAttr0, ~0xC000u, 0);
    Modify16(r, r[0] + kHdAttr1, fen::Asr(r[1], 7), 0);
    Modify16(r, r[0] + kHdAttr1, ~0x3E00u, 0);
    Modify16(r, r[0] + kHdAttr1, ~0xC000u, 0);
    Modify16(r, r[0] + kHdAttr1, ~0u, 0x4000);
    Modify16(r, r[0] + kHdAttr2, fen::Asr(r[1], 6), 0);
    Modify16(r, r[0] + kHdAttr2, ~0x0C00u, 0);
    Modify16(r, r[0] + kHdAttr2, ~0xF000u, 0);
    Modify16(r, r[0] + kHdFlags, ~7u, 0);
    for (r[2] = 0; r[2] < kGroups; r[2]++) {
        for (r[3] = 0; r[3] < kGroupEntries; r[3]++) {
            FEN_CYCLES(40);
            r[0] = fen::Ld32(r, kGroupsPool) + kGroupStride * r[2] + kEntryStride * r[3];
            r[1] = fen::Ld32(r, kSourcesPool) + kGroupStride * r[2] + kEntryStride * r[3];
            r[12] = fen::Ld32(r, kPositionsPool) + kPosGroupStride * r[2] + kPosStride * r[3];
            Modify16(r, r[0], ~0x1F00u, 0x2000);
            Modify16(r, r[0], ~0xC000u, (fen::Ld32(r, r[1]) & 3) << 14);
            Modify16(r, r[0] + 2, ~0x3E00u & ~0xC000u, 0);
            Modify16(r, r[0] + 2, ~0u, (fen::Ld32(r, r[1] + 4) & 3) << 14);
            Modify16(r, r[0] + 4, ~0x3FFu, fen::Ld32(r, r[1] + 8) & 0x3FF);
            Modify16(r, r[0] + 4, ~0x0C00u, 0x0400);
            Modify16(r, r[0] + 4, ~0xF000u, 0);
            Modify16(r, r[0] + 6, ~1u, 0);
            Modify16(r, r[0] + 6, ~2u, 0);
            fen::St16(r, r[0] + 8, fen::Ld16(r, r[12]));
            fen::St16(r, r[0] + 10, fen::Ld16(r, r[12] + 2));
        }
    }
    FEN_RETURN_LR();
}

namespace {
constexpr u32 kCueStorePool = 0x022E9F98, kCueCommitPool = 0x022E9FBC;
constexpr u32 kCueByte = 0, kCuePending = 1, kCueNext = 5, kCueCommitted = 6, kCueWord = 8, kCueWord12 = 12;
} // namespace

// Cue byte r0 with word r1; word +12 cleared.
FEN_FUNC(StoreCueRecord) {
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, kCueStorePool);
    fen::St8(r, r[2] + kCueByte, r[0]);
    fen::St32(r, r[2] + kCueWord, r[1]);
    fen::St32(r, r[2] + kCueWord12, 0);
    FEN_RETURN_LR();
}

// A pending next value becomes the committed one.
FEN_FUNC(CommitCueByte) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kCueCommitPool);
    if (fen::Ld8(r, r[0] + kCuePending) == 0) FEN_RETURN_LR();
    FEN_CYCLES(4);
    fen::St8(r, r[0] + kCueCommitted, fen::Ld8(r, r[0] + kCueNext));
    fen::St8(r, r[0] + kCuePending, 0);
    FEN_RETURN_LR();
}
