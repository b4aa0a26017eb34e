// Read-only tests over an entity's status bytes: one per status group (the
// ones ClearAllStatusGroups runs before each group's clear), the combined
// test of everything such a clear would touch, the low-points quarter, a bit
// of the derived stat block, and two veneers.
#include "game/declarations/main.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kShownCheckPool = 0x022FFF58, kTailPool = 0x02300DC8;
constexpr u32 kQuarterCapPool = 0x02300814;
constexpr u32 kMarks119 = 5;

// The status byte at `field` of entity r0's data block.
inline u32 Status(u32* r, u32 field) { return fen::Ld8(r, fen::Ld32(r, r[0] + kEntData) + field); }
inline u32 In(u32 v, std::initializer_list<u32> set) {
    for (u32 s : set)
        if (v == s) return 1;
    return 0;
}
// BD not 0, 2 or 4; else C4 1 or 6; else D2 1.
inline u32 BdC4Test(u32* r) {
    const u32 d = fen::Ld32(r, r[0] + kEntData);
    if (!In(fen::Ld8(r, d + kDataStatusBD), {0, 2, 4})) return 1;
    if (In(fen::Ld8(r, d + kDataStatusC4), {1, 6})) return 1;
    return fen::Ld8(r, d + kDataStatusD2) == 1 ? 1 : 0;
}
} // namespace

// clang-format off
FEN_FUNC(EntityStatusBDActive) { FEN_CYCLES(8); r[0] = In(Status(r, kDataStatusBD), {1, 3, 4}); FEN_RETURN_LR(); }
FEN_FUNC(EntityStatusBFActive) { FEN_CYCLES(5); r[0] = Status(r, kDataStatusBF) != 0 ? 1 : 0; FEN_RETURN_LR(); }
FEN_FUNC(EntityStatusC4Active) { FEN_CYCLES(7); r[0] = In(Status(r, kDataStatusC4), {0, 3, 5}) ^ 1; FEN_RETURN_LR(); }
FEN_FUNC(EntityStatusD0Active) { FEN_CYCLES(5); r[0] = Status(r, kDataStatusD0) != 0 ? 1 : 0; FEN_RETURN_LR(); }
FEN_FUNC(EntityStatusD8Active) { FEN_CYCLES(10); r[0] = In(Status(r, kDataByteD8), {1, 2, 4, 5, 6}); FEN_RETURN_LR(); }
FEN_FUNC(EntityStatusE0Active) { FEN_CYCLES(5); r[0] = Status(r, kDataStatusE0) == 1 ? 1 : 0; FEN_RETURN_LR(); }
FEN_FUNC(EntityStatusECActive) { FEN_CYCLES(5); r[0] = Status(r, kDataStatusEC) == 2 ? 1 : 0; FEN_RETURN_LR(); }
FEN_FUNC(EntityStatusF3Active) { FEN_CYCLES(5); r[0] = Status(r, kDataStatusF3) == 1 ? 1 : 0; FEN_RETURN_LR(); }
FEN_FUNC(EntityStatusF5Active) { FEN_CYCLES(5); r[0] = Status(r, kDataStatusF5) == 1 ? 1 : 0; FEN_RETURN_LR(); }
FEN_FUNC(EntityStatusBDIs) { FEN_CYCLES(8); r[0] = In(Status(r, kDataStatusBD), {1, 5, 3}); FEN_RETURN_LR(); }
FEN_FUNC(EntityStatusBDC4Test) { FEN_CYCLES(10); r[0] = BdC4Test(r); FEN_RETURN_LR(); }
FEN_ALSO_AT(EntityStatusBDC4Test, 0x02300D00, 29, 0);

// clang-format on

// +0xF1 of 2 or 4, or the leader test of r0 with flag r1.
FEN_FUNC(EntityStatusF1Active) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityKind1LeaderTest);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(5);
    r[0] = r[4];
    r[0] = In(Status(r, kDataByteF1), {2, 4});
    FEN_POP_RETURN(kR4);
}

// BD not 1, 5 or 3, and C4 outside 1..7.
FEN_FUNC(EntityStatusBDC4Free) {
    FEN_CYCLES(9);
    r[1] = fen::Ld32(r, r[0] + kEntData);
    r[0] = !In(fen::Ld8(r, r[1] + kDataStatusBD), {1, 5, 3}) && ((fen::Ld8(r, r[1] + kDataStatusC4) - 1) & 0xFF) > 6
               ? 1
               : 0;
    FEN_RETURN_LR();
}

// C4 3 or 4, D0 7 or 3, BF 4, C4 6, D0 1; else EntityStatusBDC4Test.
FEN_FUNC(EntityStatusC4D0Test) {
    FEN_CYCLES(14);
    r[1] = fen::Ld32(r, r[0] + kEntData);
    r[2] = fen::Ld8(r, r[1] + kDataStatusC4);
    r[3] = fen::Ld8(r, r[1] + kDataStatusD0);
    if (In(r[2], {3, 4}) || In(r[3], {7, 3}) || fen::Ld8(r, r[1] + kDataStatusBF) == 4 || r[2] == 6 || r[3] == 1) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(1);
    FEN_TAIL(EntityStatusBDC4Test);
}

// Points +0x10 at most a quarter of maximum + bonus (capped by the pool word).
FEN_FUNC(EntityPointsAtMostQuarter) {
    FEN_CYCLES(12);
    r[1] = fen::Ld32(r, r[0] + kEntData);
    r[2] = fen::LdS16(r, r[1] + kDataBonusMax) + fen::LdS16(r, r[1] + kDataBaseMax);
    r[3] = fen::Ld32(r, kQuarterCapPool);
    if (static_cast<s32>(r[2]) > static_cast<s32>(r[3])) r[2] = r[3];
    r[2] = fen::DivPow2(r[2], 2);
    r[0] = static_cast<s32>(fen::LdS16(r, r[1] + kDataPoints)) <= static_cast<s32>(r[2]) ? 1 : 0;
    FEN_RETURN_LR();
}

// Bit r1 of the derived stat block's bits, 0 for a second-side entity.
FEN_FUNC(EntityBit228Test) {
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, r[0] + kEntData);
    if (fen::Ld8(r, r[2] + kDataSide) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(2);
    r[0] = r[2] + kDataStatsBits;
    FEN_TAIL(WordBitsTest);
}
FEN_ALSO_AT(EntityBit228Test, 0x022FAC98, 29, 0);
FEN_ALSO_AT(EntityBit228Test, 0x0230A9B8, 29, 0);
FEN_ALSO_AT(EntityBit228Test, 0x0230F8AC, 29, 0);
FEN_ALSO_AT(EntityBit228Test, 0x02311064, 29, 0);
FEN_ALSO_AT(EntityBit228Test, 0x023147EC, 29, 0);
FEN_ALSO_AT(EntityBit228Test, 0x0231A87C, 29, 0);
FEN_ALSO_AT(EntityBit228Test, 0x02323918, 29, 0);
FEN_ALSO_AT(EntityBit228Test, 0x02347B80, 29, 0);

// EntityByteA8Is(r0, 3), counted only when r1 is set.
FEN_FUNC(EntityByteA8Is3IfSet) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    r[1] = 3;
    FEN_CALL(EntityByteA8Is);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 && r[4] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// 1 when entity r0 carries anything a clear of all status groups would touch;
// r1 goes to the F1 group's test.
FEN_FUNC(EntityAnyStatusActive) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
#define GROUP_TEST(test)                 \
    r[0] = r[4];                         \
    FEN_CALL(test);                      \
    FEN_CYCLES(3);                       \
    if (r[0] != 0) {                     \
        r[0] = 1;                        \
        FEN_POP_RETURN(kR4 | kR5 | kR6); \
    }
    GROUP_TEST(EntityStatusBDActive)
    GROUP_TEST(EntityStatusBFActive)
    GROUP_TEST(EntityStatusC4Active)
    GROUP_TEST(EntityStatusD0Active)
    GROUP_TEST(EntityStatusD8Active)
    GROUP_TEST(EntityStatusE0Active)
    GROUP_TEST(EntityStatusECActive)
    r[1] = r[5];
    GROUP_TEST(EntityStatusF1Active)
    GROUP_TEST(EntityStatusF3Active)
    GROUP_TEST(EntityStatusF5Active)
#undef GROUP_TEST
    FEN_CYCLES(6);
    r[6] = fen::Ld32(r, r[4] + kEntData);
    if (fen::Ld8(r, r[6] + kDataFlagFE) != 0 || fen::Ld8(r, r[6] + kDataByte106) != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    for (r[1] = 0; r[1] < kObjectEntries; r[1]++) {
        FEN_CYCLES(6);
        r[2] = r[6] + kDataObjects + kObjectEntryBytes * r[1];
        if ((fen::Ld8(r, r[2]) & 1) != 0 && (fen::Ld16(r, r[2] + 2) & 1) != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    for (r[1] = 0; r[1] < kMarks119; r[1]++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[6] + kDataBytes119 + r[1]) != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Veneer: the routine of its pool word with r1 = 1.
FEN_FUNC(EntityShownCheck1) {
    FEN_CYCLES(4);
    r[1] = 1;
    r[12] = fen::Ld32(r, kShownCheckPool);
    FEN_JUMP(r[12]);
}

// Veneer: the routine of its pool word, every argument unchanged.
FEN_FUNC(TailCallPoolRoutine) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kTailPool);
    FEN_JUMP(r[12]);
}
