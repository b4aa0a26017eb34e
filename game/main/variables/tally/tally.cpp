// The tally block: saturating counters, clamped values, the five best values,
// seen-bit arrays and the flag set recording which tallies were ever touched.
#include "game/declarations/main.h"
#include "game/main/variables/shared_layout.h"

namespace {
using namespace smalltables;
constexpr u32 kBestCount = 5, kBitsD = 1408;

u32 Block(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
void SetFlag(u32* r, u32 block, u32 mask) {
    fen::St32(r, block + kTallyFlags, fen::Ld32(r, block + kTallyFlags) | mask);
}
// Counters that clamp after adding (Inc16 sets its flag first, Inc20 and Inc24 after).
void IncClamped(u32* r, u32 pointerPool, u32 limitPool, u32 field, u32 flag, bool flagFirst) {
    const u32 block = Block(r, pointerPool);
    fen::St32(r, block + field, fen::Ld32(r, block + field) + 1);
    if (flagFirst) SetFlag(r, block, flag);
    const u32 limit = fen::Ld32(r, limitPool);
    if (static_cast<s32>(fen::Ld32(r, block + field)) > static_cast<s32>(limit)) fen::St32(r, block + field, limit);
    if (!flagFirst) SetFlag(r, block, flag);
}
// Counters that add only while below their limit.
void IncBelow(u32* r, u32 pointerPool, u32 limitPool, u32 field, u32 flag) {
    const u32 block = Block(r, pointerPool);
    const u32 v = fen::Ld32(r, block + field);
    if (static_cast<s32>(v) < static_cast<s32>(fen::Ld32(r, limitPool))) fen::St32(r, block + field, v + 1);
    SetFlag(r, block, flag);
}
void SetClamped(u32* r, u32 pointerPool, u32 limitPool, u32 field, u32 flag, u32 value) {
    const u32 block = Block(r, pointerPool);
    const u32 limit = fen::Ld32(r, limitPool);
    fen::St32(r, block + field, static_cast<s32>(value) > static_cast<s32>(limit) ? limit : value);
    SetFlag(r, block, flag);
}
// Bit n of an array of words, the word index by signed division.
u32 WordOf(u32 array, u32 n) { return array + 4 * fen::DivS32(n, 32); }
u32 MaskOf(u32 n) { return fen::Lsl(1, n - 32 * fen::DivS32(n, 32)); }
} // namespace

// Stores an id-level pair.
FEN_FUNC(TallyPairStore) {
    FEN_CYCLES(5);
    const u32 block = Block(r, 0x0204FA58);
    fen::St8(r, block + kTallyPair, fen::Ld8(r, r[0]));
    fen::St8(r, block + kTallyPair + 1, fen::Ld8(r, r[0] + 1));
    FEN_RETURN_LR();
}

// Sets bit n of the flag set; returns the word's new value.
FEN_FUNC(FlagBitSet) {
    FEN_CYCLES(6);
    const u32 word = Block(r, 0x0204FBC0) + 4 * fen::Asr(r[0], 5);
    r[0] = fen::Ld32(r, word) | fen::Lsl(1, r[0] & 31);
    fen::St32(r, word, r[0]);
    FEN_RETURN_LR();
}

// Whether any of the 128 flags is set.
FEN_FUNC(FlagBitsAny128) {
    FEN_CYCLES(3);
    const u32 set = Block(r, 0x0204FBF8);
    for (u32 i = 0; i < 4; i++) {
        FEN_CYCLES(3);
        if (fen::Ld32(r, set + 4 * i) != 0) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// Whether flag n is set.
FEN_FUNC(FlagBitTest) {
    FEN_CYCLES(6);
    const u32 word = Block(r, 0x0204FC24) + 4 * fen::Asr(r[0], 5);
    r[0] = (fen::Ld32(r, word) & fen::Lsl(1, r[0] & 31)) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Counter +16, held at its limit.
FEN_FUNC(TallyInc16) {
    FEN_CYCLES(9);
    IncClamped(r, 0x0204FC64, 0x0204FC68, 16, 1u << 4, true);
    FEN_RETURN_LR();
}

// Counter +16.
FEN_FUNC(TallyGet16) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, Block(r, 0x0204FC7C) + 16);
    FEN_RETURN_LR();
}

// Counter +20, held at its limit.
FEN_FUNC(TallyInc20) {
    FEN_CYCLES(9);
    IncClamped(r, 0x0204FCC0, 0x0204FCC4, 20, 1u << 6, false);
    FEN_RETURN_LR();
}

// Counter +20.
FEN_FUNC(TallyGet20) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, Block(r, 0x0204FCD8) + 20);
    FEN_RETURN_LR();
}

// Counter +24, held at its limit.
FEN_FUNC(TallyInc24) {
    FEN_CYCLES(9);
    IncClamped(r, 0x0204FD1C, 0x0204FD20, 24, 1u << 7, false);
    FEN_RETURN_LR();
}

// Counter +24.
FEN_FUNC(TallyGet24) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, Block(r, 0x0204FD34) + 24);
    FEN_RETURN_LR();
}

// Counter +28, counting only below its limit.
FEN_FUNC(TallyInc28) {
    FEN_CYCLES(8);
    IncBelow(r, 0x0204FD70, 0x0204FD74, 28, 1u << 8);
    FEN_RETURN_LR();
}

// Counter +28.
FEN_FUNC(TallyGet28) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, Block(r, 0x0204FD88) + 28);
    FEN_RETURN_LR();
}

// The recounted seen-bit count of array A.
FEN_FUNC(TallyGet44) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, Block(r, 0x0204FD9C) + 44);
    FEN_RETURN_LR();
}

// The recounted count of phase 3.
FEN_FUNC(TallyGet52) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, Block(r, 0x0204FDB0) + 52);
    FEN_RETURN_LR();
}

// Value +40, clamped to its limit.
FEN_FUNC(TallySet40) {
    FEN_CYCLES(7);
    SetClamped(r, 0x0204FDE4, 0x0204FDE0, 40, 1u << 9, r[0]);
    FEN_RETURN_LR();
}

// Value +40.
FEN_FUNC(TallyGet40) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, Block(r, 0x0204FDF8) + 40);
    FEN_RETURN_LR();
}

// Marks a kind seen in array A when the kind routine names a bit.
FEN_FUNC(SeenBitSet) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(ForwardKindB);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        FEN_CYCLES(8);
        const u32 block = Block(r, 0x0204FE54);
        SetFlag(r, block, 1u << 0);
        const u32 word = WordOf(block + kTallyArrayA, r[0]);
        fen::St32(r, word, fen::Ld32(r, word) | MaskOf(r[0]));
    }
    FEN_POP_RETURN(kR3);
}

// Marks a kind seen in array B when the kind routine names a bit.
FEN_FUNC(SeenBitSetB) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(ForwardKindB);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        FEN_CYCLES(8);
        const u32 block = Block(r, 0x0204FEB0);
        SetFlag(r, block, 1u << 1);
        const u32 word = WordOf(block + kTallyArrayB, r[0]);
        fen::St32(r, word, fen::Ld32(r, word) | MaskOf(r[0]));
    }
    FEN_POP_RETURN(kR3);
}

// The recounted seen-bit count of array B.
FEN_FUNC(TallyGet48) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, Block(r, 0x0204FEC4) + 48);
    FEN_RETURN_LR();
}

// Jumps to the pool routine with value +56 plus one.
FEN_FUNC(ForwardTally56Plus1) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, Block(r, 0x0204FEE0) + 56) + 1;
    FEN_JUMP(fen::Ld32(r, 0x0204FEE4));
}

// Value +56, clamped to its limit.
FEN_FUNC(TallySet56) {
    FEN_CYCLES(7);
    SetClamped(r, 0x0204FF18, 0x0204FF1C, 56, 1u << 10, r[0]);
    FEN_RETURN_LR();
}

// Value +56.
FEN_FUNC(TallyGet56) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, Block(r, 0x0204FF30) + 56);
    FEN_RETURN_LR();
}

// Value +60.
FEN_FUNC(TallyGet60) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, Block(r, 0x0204FF7C) + 60);
    FEN_RETURN_LR();
}

// Jumps to the pool routine with value +64 plus one.
FEN_FUNC(ForwardCounterPlus1) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, Block(r, 0x0204FF98) + 64) + 1;
    FEN_JUMP(fen::Ld32(r, 0x0204FF9C));
}

// Value +64, clamped to its limit.
FEN_FUNC(TallySet64) {
    FEN_CYCLES(7);
    SetClamped(r, 0x0204FFD0, 0x0204FFD4, 64, 1u << 12, r[0]);
    FEN_RETURN_LR();
}

// Value +64.
FEN_FUNC(TallyGet64) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, Block(r, 0x0204FFE8) + 64);
    FEN_RETURN_LR();
}

// Counter +36, counting only below its limit.
FEN_FUNC(TallyInc36) {
    FEN_CYCLES(8);
    IncBelow(r, 0x020502E4, 0x020502E8, 36, 1u << 5);
    FEN_RETURN_LR();
}

// Counter +36.
FEN_FUNC(TallyGet36) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, Block(r, 0x020502FC) + 36);
    FEN_RETURN_LR();
}

// The number of set bits of array D.
FEN_FUNC(TallyBits432Count) {
    FEN_CYCLES(4);
    const u32 array = Block(r, 0x0205041C) + kTallyArrayD;
    u32 n = 0;
    for (u32 i = 0; i < kBitsD; i++) {
        FEN_CYCLES(7);
        if (fen::Ld32(r, WordOf(array, i)) & MaskOf(i)) n++;
    }
    r[0] = n;
    FEN_RETURN_LR();
}

// Sets bit n of word E; once bits 1 to 5 are all set, flag 34 is set.
FEN_FUNC(TallyBit608Set) {
    FEN_CYCLES(6);
    const u32 block = Block(r, 0x020504A0);
    const u32 word = fen::Ld32(r, block + kTallyWordE) | fen::Lsl(1, r[0]);
    fen::St32(r, block + kTallyWordE, word);
    for (u32 bit = 1; bit <= 5; bit++) {
        FEN_CYCLES(3);
        if ((word & (1u << bit)) == 0) FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    fen::St32(r, block + 4, fen::Ld32(r, block + 4) | 0x4);
    FEN_RETURN_LR();
}

// Best value of a rank.
FEN_FUNC(TallyBestGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, Block(r, 0x020504B8) + kTallyBest + 4 * r[0]);
    FEN_RETURN_LR();
}

// Inserts a value among the five best (unsigned, descending); returns its rank or -1.
FEN_FUNC(TallyBestInsert) {
    FEN_CYCLES(4);
    const u32 best = Block(r, 0x02050548) + kTallyBest;
    s32 rank = 0;
    while (rank <= 4) {
        FEN_CYCLES(5);
        if (r[0] > fen::Ld32(r, best + 4 * static_cast<u32>(rank))) break;
        rank = static_cast<s16>(rank + 1);
    }
    if (rank == static_cast<s32>(kBestCount)) {
        r[0] = static_cast<u32>(-1);
        FEN_RETURN_LR();
    }
    for (s32 j = 4; j > rank; j--) {
        FEN_CYCLES(4);
        fen::St32(r, best + 4 * static_cast<u32>(j), fen::Ld32(r, best + 4 * static_cast<u32>(j - 1)));
    }
    FEN_CYCLES(3);
    fen::St32(r, best + 4 * static_cast<u32>(rank), r[0]);
    r[0] = static_cast<u32>(rank);
    FEN_RETURN_LR();
}
