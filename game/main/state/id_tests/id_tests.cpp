// Id predicates (fixed id numbers and ranges, or the class byte of the id's
// record), record-level tests, a record's value from its id's two value
// halfwords, and three lookups over small game tables.
#include "game/declarations/main.h"
#include "game/main/state/layout.h"

namespace {
using namespace gamestate;
using fen::s32;
using fen::u32;
// A 16-bit window test: (id - start) taken modulo 65,536.
inline bool InWindow16(u32 id, u32 start, u32 width) { return ((id - start) & 0xFFFF) <= width; }
} // namespace

// An id's signed halfword +8 read back as unsigned.
FEN_FUNC(Rec16Half8CurU) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Rec16Half8Cur);
    FEN_CYCLES(3);
    r[0] &= 0xFFFF;
    FEN_POP_RETURN(0);
}

// Ids whose records count (class 0 or 1).
FEN_FUNC(Rec16IsClass0or1) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Rec16Byte4Cur);
    FEN_CYCLES(3);
    r[0] = r[0] <= 1 ? 1 : 0;
    FEN_POP_RETURN(0);
}

FEN_FUNC(IdNot0Or183) {
    FEN_CYCLES(4);
    r[0] = (r[0] != 0 && r[0] != kIdSettled) ? 1 : 0;
    FEN_RETURN_LR();
}

// Classes 2 and 3.
FEN_FUNC(Rec16IsClass2or3) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Rec16Byte4Cur);
    FEN_CYCLES(3);
    r[0] = ((r[0] - 2) & 0xFF) <= 1 ? 1 : 0;
    FEN_POP_RETURN(0);
}

// The first list of fixed ids, partly relative to a base id from the pool.
FEN_FUNC(IdInListA) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, 0x0200CBF0);
    const u32 list[] = {r[1], r[1] + 1, r[1] + 2, 288, r[1] + 5, r[1] + 6, 292, r[1] + 4};
    for (u32 entry : list) {
        FEN_CYCLES(2);
        if (r[0] == entry) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

FEN_FUNC(IdIn119To136) {
    FEN_CYCLES(4);
    r[0] = (S(r[0]) >= 119 && S(r[0]) <= 136) ? 1 : 0;
    FEN_RETURN_LR();
}

// Ids from 428 up to a limit from the pool.
FEN_FUNC(IdIn428ToLimit) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, 0x0200CC34);
    r[0] = (S(r[0]) >= 428 && S(r[0]) <= S(r[1])) ? 1 : 0;
    FEN_RETURN_LR();
}

// A used record of an id in the 428 range that carries bit 1.
FEN_FUNC(GameRecMarkedInRange) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (!(fen::Ld8(r, r[4] + kGameRecFlags) & kRecUsed)) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[0] = fen::LdS16(r, r[4] + kGameRecId);
    FEN_CALL(IdIn428ToLimit);
    FEN_CYCLES(4);
    r[0] = (r[0] != 0 && (fen::Ld8(r, r[4] + kGameRecFlags) & kRecApart)) ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Classes 12 to 14: ids whose records carry a given value.
FEN_FUNC(Rec16IsClass12to14) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Rec16Byte4Cur);
    FEN_CYCLES(3);
    r[0] = ((r[0] - 12) & 0xFF) <= 2 ? 1 : 0;
    FEN_POP_RETURN(0);
}

FEN_FUNC(IdNotIn178_183_187) {
    FEN_CYCLES(6);
    r[0] = (r[0] != 0 && r[0] != kIdSettled && r[0] != 187 && r[0] != 178) ? 1 : 0;
    FEN_RETURN_LR();
}

// Ids that have both value halfwords, except a fixed list of ids.
FEN_FUNC(IdHasBothValues) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    static constexpr u32 kExcluded[] = {0, 183, 9, 57, 58, 115, 136, 185, 173, 174, 10, 176, 93};
    for (u32 excluded : kExcluded) {
        FEN_CYCLES(2);
        if (r[4] == excluded) {
            r[0] = 0;
            FEN_POP_RETURN(kR4);
        }
    }
    FEN_CALL(Rec16Half2Cur);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[0] = r[4];
    FEN_CALL(Rec16Half0Cur);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Ids from 364 on, or ids in a pool list ended by a pool end value.
FEN_FUNC(IdAtLeast364OrListed) {
    FEN_CYCLES(4);
    if (S(r[0]) >= 364) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, 0x0200CDF0);
    r[2] = fen::Ld32(r, 0x0200CDF4);
    for (;; r[1] += 2) {
        FEN_CYCLES(5);
        r[3] = fen::LdS16(r, r[1]);
        if (r[3] == r[2]) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
        if (r[3] == r[0]) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
}

// A record without bit 1 is always allowed; with it, some ids and class 5 are not.
FEN_FUNC(GameRecBit1Allowed) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    if (!(fen::Ld8(r, r[0] + kGameRecFlags) & kRecApart)) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[4] = fen::LdS16(r, r[0] + kGameRecId);
    r[0] = r[4];
    FEN_CALL(Rec16Byte4Cur);
    FEN_CYCLES(2);
    if (r[0] == 5) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    static constexpr u32 kBarred[] = {71, 77, 88, 89, 93, 100, 101, 102, 103, 108};
    for (u32 id : kBarred) {
        FEN_CYCLES(2);
        if (r[4] == id) {
            r[0] = 0;
            FEN_POP_RETURN(kR4);
        }
    }
    FEN_CYCLES(3);
    r[0] = InWindow16(r[4], 119, 17) ? 0 : 1;
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(IdIn169To172) {
    FEN_CYCLES(4);
    r[0] = InWindow16(r[0], 169, 3) ? 1 : 0;
    FEN_RETURN_LR();
}

// A record's value over value A: the id-183 amount, count x value for
// stacking ids, else the value itself.
FEN_FUNC(GameRecValueA) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::LdS16(r, r[4] + kGameRecId);
    if (r[5] == kIdSettled) {
        FEN_CALL(GameRecCalc);
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(Rec16IsClass0or1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[5];
        FEN_CALL_NTH(Rec16Half0Cur, 1);
        FEN_CYCLES(3);
        r[0] = r[0] * fen::Ld16(r, r[4] + kGameRecValue);
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[5];
    FEN_CALL_NTH(Rec16Half0Cur, 2);
    FEN_POP_RETURN(kR4 | kR5);
}

// The same over value B.
FEN_FUNC(GameRecValueB) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::LdS16(r, r[4] + kGameRecId);
    if (r[5] == kIdSettled) {
        FEN_CALL(GameRecCalc);
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(Rec16IsClass0or1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[5];
        FEN_CALL_NTH(Rec16Half2Cur, 1);
        FEN_CYCLES(3);
        r[0] = r[0] * fen::Ld16(r, r[4] + kGameRecValue);
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[5];
    FEN_CALL_NTH(Rec16Half2Cur, 2);
    FEN_POP_RETURN(kR4 | kR5);
}

// The same, 0 for ids that lack either value (id 183 among them).
FEN_FUNC(GameRecValueUsableA) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::LdS16(r, r[4] + kGameRecId);
    r[0] = r[5];
    FEN_CALL(IdHasBothValues);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = r[5];
    FEN_CALL(Rec16IsClass0or1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[5];
        FEN_CALL_NTH(Rec16Half0Cur, 1);
        FEN_CYCLES(3);
        r[0] = r[0] * fen::Ld16(r, r[4] + kGameRecValue);
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[5];
    FEN_CALL_NTH(Rec16Half0Cur, 2);
    FEN_POP_RETURN(kR4 | kR5);
}

// The same over value B.
FEN_FUNC(GameRecValueUsableB) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::LdS16(r, r[4] + kGameRecId);
    r[0] = r[5];
    FEN_CALL(IdHasBothValues);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = r[5];
    FEN_CALL(Rec16IsClass0or1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[5];
        FEN_CALL_NTH(Rec16Half2Cur, 1);
        FEN_CYCLES(3);
        r[0] = r[0] * fen::Ld16(r, r[4] + kGameRecValue);
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[5];
    FEN_CALL_NTH(Rec16Half2Cur, 2);
    FEN_POP_RETURN(kR4 | kR5);
}

// The amount of an id-183 record: a word of an amount table by the record's
// value, scaled by an 8.8 factor when bit 5 is set.
FEN_FUNC(GameRecCalc) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, 0x0200D8DC);
    r[0] = fen::Ld32(r, r[1] + 4 * fen::Ld16(r, r[4] + kGameRecValue));
    if (fen::Ld8(r, r[4] + kGameRecFlags) & kRecDivided) {
        FEN_CYCLES(3);
        r[0] = fen::Lsl(r[0], 8);
        r[1] = fen::Ld32(r, 0x0200D8E0);
        FEN_CALL(Fixed8Mul);
        FEN_CYCLES(2);
        r[0] = fen::Asr(r[0], 8);
    }
    FEN_POP_RETURN(kR4);
}

// The id that follows a class-15 id in a pool list of {first, second} pairs;
// a first-half match moves the id on by one for the rest of the scan.
FEN_FUNC(Rec16Kind15Next) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_CALL(Rec16Byte4Cur);
    FEN_CYCLES(2);
    if (r[0] != 15) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    for (r[5] = fen::Ld32(r, 0x0200D958);; r[5] += 4) {
        FEN_CYCLES(3);
        if (fen::LdS16(r, r[5]) == 0) break;
        r[0] = r[4];
        FEN_CALL_NTH(Rec16HighByte0, 1);
        FEN_CYCLES(3);
        if (r[0] == fen::LdS16(r, r[5])) r[4] = static_cast<u32>(static_cast<s32>(static_cast<fen::s16>(r[4] + 1)));
        r[0] = r[4];
        FEN_CALL_NTH(Rec16HighByte0, 2);
        FEN_CYCLES(3);
        if (r[0] == fen::LdS16(r, r[5] + 2)) {
            r[0] = r[4];
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Bit n of the 1024-bit flag block that a key's table byte names (blocks 0 to 99).
FEN_FUNC(FlagBlockBitTest) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL(DefId180ByteB);
    FEN_CYCLES(2);
    if (r[0] > 99) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r, 0x0200E050) + r[0] * 128;
    r[2] = fen::DivPow2(r[4], 3); // n / 8
    r[0] = fen::Ld8(r, r[1] + r[2]);
    r[0] = fen::Lsr(r[0], r[4] & 7) & 1;
    FEN_POP_RETURN(kR4);
}

// The first id of the three-id window an id falls in (twelve windows, partly
// relative to a pool constant K); other ids come back unchanged.
FEN_FUNC(IdGroupOf3Base) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, 0x0200E39C);
    const u32 k = r[1];
    struct Window {
        u32 start, result;
    };
    const Window windows[] = {{364, 364}, {0 - k, 0 - k},   {3 - k, 3 - k},   {6 - k, k + 740},
                              {376, 376}, {12 - k, 12 - k}, {15 - k, 15 - k}, {18 - k, k + 752},
                              {388, 388}, {24 - k, 24 - k}, {27 - k, 27 - k}, {30 - k, k + 764}};
    for (const Window& w : windows) {
        FEN_CYCLES(3);
        if (InWindow16(r[0], w.start, 2)) {
            r[0] = w.result;
            FEN_RETURN_LR();
        }
    }
    FEN_RETURN_LR();
}
