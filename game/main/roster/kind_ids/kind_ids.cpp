// Kind ids: the +600 form pairs, classes by range, the fold chains that map
// variant kinds onto one representative, and the family tests.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
// A fold chain: the first row whose value equals the kind gives the result.
struct FoldRow {
    u32 value, result;
};
template <size_t N>
u32 Fold(u32* r, const FoldRow (&rows)[N], u32 kind) {
    for (const FoldRow& row : rows) {
        FEN_CYCLES(2);
        if (kind == row.value) return row.result;
    }
    return kind;
}
// The low 16 bits of kind + addend at most `span`: an id range held in 16 bits.
inline bool InRange16(u32 kind, u32 addend, u32 span) { return ((kind + addend) & 0xFFFF) <= span; }
} // namespace

// Kind ids at or below 0 and at or above the table's bound are refused.
FEN_FUNC(KindIdOutOfRange) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, 0x02053B5C);
    r[0] = (S(r[0]) <= 0 || S(r[0]) >= S(r[1])) ? 1 : 0;
    FEN_RETURN_LR();
}

// Folds variant kind ids onto their representative (the full chain).
FEN_FUNC(KindFoldA) {
    FEN_CYCLES(6);
    const u32 p0 = fen::Ld32(r, 0x02054244), p1 = fen::Ld32(r, 0x02054248), p2 = fen::Ld32(r, 0x0205424C);
    const FoldRow head[] = {{380, p0},        {p1, p1 - 2},          {p1 + 1, p1 - 2},
                            {980, 1360 - p1}, {p1 + 600, 1360 - p1}, {p2, p2 - 3}};
    const FoldRow tail[] = {{p1 + 38, p2 - 564}, {420, p2 - 564},      {p1 + 40, p2 - 564},
                            {460, 460},          {p1 + 80, 460},       {p2 + 78, p2 + 78},
                            {p2 + 79, p2 + 78},  {p1 + 154, p2 - 448}, {536, p1 + 148}};
    for (const FoldRow& row : head)
        if (r[0] == row.value) {
            r[0] = row.result;
            FEN_RETURN_LR();
        }
    for (u32 id = 202; id <= 228; id++) {
        FEN_CYCLES(2);
        if (r[0] == id) {
            r[0] = 201;
            FEN_RETURN_LR();
        }
    }
    r[0] = Fold(r, tail, r[0]);
    FEN_RETURN_LR();
}

// Folds kind ids by the second rule set.
FEN_FUNC(KindFoldB) {
    FEN_CYCLES(6);
    const u32 q1 = fen::Ld32(r, 0x02054390), q2 = fen::Ld32(r, 0x02054394);
    const FoldRow rows[] = {{q1, q1},           {448, q1},          {q1 + 2, q1},       {q1 + 600, q1},
                            {q2, q1},           {q2 + 1, q1},       {q1 + 3, q1 + 3},   {q1 + 4, q1 + 3},
                            {452, q1 + 3},      {q1 + 15, q1 + 15}, {q1 + 16, q1 + 15}, {q2 + 14, q1 + 15},
                            {q2 + 15, q1 + 15}, {464, 464},         {q1 + 18, 464},     {q2 + 16, 464},
                            {q2 + 17, 464},     {460, 460},         {q1 + 14, 460},     {q2 + 12, q2 + 12},
                            {q2 + 13, q2 + 12}};
    r[0] = Fold(r, rows, r[0]);
    FEN_RETURN_LR();
}

// The first fold chain without the 201 group and its last two rows.
FEN_FUNC(KindFoldAShort) {
    FEN_CYCLES(6);
    const u32 p0 = fen::Ld32(r, 0x02054458), p1 = fen::Ld32(r, 0x0205445C), p2 = fen::Ld32(r, 0x02054460);
    const FoldRow rows[] = {
        {380, p0},           {p1, p1 - 2},    {p1 + 1, p1 - 2},   {980, 1360 - p1},   {p1 + 600, 1360 - p1},
        {p2, p2 - 3},        {460, 460},      {p1 + 80, 460},     {p2 + 78, p2 + 78}, {p2 + 79, p2 + 78},
        {p1 + 38, p2 - 564}, {420, p2 - 564}, {p1 + 40, p2 - 564}};
    r[0] = Fold(r, rows, r[0]);
    FEN_RETURN_LR();
}

// Both fold chains, A then B.
FEN_FUNC(KindFoldAB) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(KindFoldA);
    FEN_CALL(KindFoldB);
    FEN_POP_RETURN(0);
}

// A usable kind: 1 <= k < B, outside A..600, and above 599 only as a +600 form.
FEN_FUNC(KindIdValid) {
    FEN_CYCLES(6);
    const s32 k = S(r[0]);
    if (k <= 0 || (k >= S(fen::Ld32(r, 0x020547C0)) && k <= 600) || k >= S(fen::Ld32(r, 0x020547C4))) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    if (k < 600) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(KindDefByte18);
    r[0] = r[0] == 2 ? 1 : 0;
    FEN_POP_RETURN(0);
}

FEN_FUNC(KindIdIs201To228) {
    FEN_CYCLES(4);
    r[0] = (S(r[0]) > 200 && S(r[0]) <= 228) ? 1 : 0;
    FEN_RETURN_LR();
}

FEN_FUNC(KindIdInPoolPair) {
    FEN_CYCLES(4);
    r[0] = InRange16(r[0], fen::Ld32(r, 0x02054AD0), 1) ? 1 : 0;
    FEN_RETURN_LR();
}

FEN_FUNC(KindIdInSetA) {
    FEN_CYCLES(8);
    const u32 k = fen::Ld32(r, 0x02054B24);
    r[0] =
        (r[0] == k || r[0] == 380 || r[0] == k + 2 || r[0] == k + 3 || InRange16(r[0], fen::Ld32(r, 0x02054B28), 3))
            ? 1
            : 0;
    FEN_RETURN_LR();
}

FEN_FUNC(KindIdInSetB) {
    FEN_CYCLES(7);
    r[0] = (r[0] == 460 || r[0] == fen::Ld32(r, 0x02054B6C) || InRange16(r[0], fen::Ld32(r, 0x02054B70), 1)) ? 1 : 0;
    FEN_RETURN_LR();
}

FEN_FUNC(KindIdInPoolQuad) {
    FEN_CYCLES(4);
    r[0] = InRange16(r[0], fen::Ld32(r, 0x02054BA0), 3) ? 1 : 0;
    FEN_RETURN_LR();
}

// The +600 form of a base kind whose pair is complete, else the kind.
FEN_FUNC(KindAltForm) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL_NTH(KindDefByte18, 1);
    if (r[0] != 1) {
        r[0] = r[4];
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    r[0] = fen::Sext16(r[4] + kKindFold);
    FEN_CALL_NTH(KindDefByte18, 2);
    r[0] = r[0] == 2 ? fen::Sext16(r[4] + kKindFold) : r[4];
    FEN_POP_RETURN(kR4);
}

// The base form of a +600 kind whose pair is complete, else the kind.
FEN_FUNC(KindBaseForm) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL_NTH(KindDefByte18, 1);
    if (r[0] != 2 || S(r[4]) < S(kKindFold)) {
        r[0] = r[4];
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    r[0] = fen::Sext16(r[4] - kKindFold);
    FEN_CALL_NTH(KindDefByte18, 2);
    r[0] = r[0] == 1 ? fen::Sext16(r[4] - kKindFold) : r[4];
    FEN_POP_RETURN(kR4);
}

// The first id of the kind's group for a few grouped ranges, else the kind.
FEN_FUNC(KindGroupFirst) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(KindIdInPoolQuad);
    FEN_CYCLES(8);
    const u32 c2 = fen::Ld32(r, 0x02054CD0), c3 = fen::Ld32(r, 0x02054CD4);
    if (r[0] == 1)
        r[0] = fen::Ld32(r, 0x02054CCC);
    else if (InRange16(r[4], c2, 3))
        r[0] = 0 - c2;
    else if (InRange16(r[4], c2 + 0xFDA8, 3))
        r[0] = kKindFold - c2;
    else if (InRange16(r[4], 0xFE34, 1))
        r[0] = 460;
    else if (InRange16(r[4], c3, 1))
        r[0] = 0 - c3;
    else
        r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Steps shared by the two family tests: base forms, then group firsts, into
// r4 and r5; equal kinds answer 1, two kinds of 201..228 answer 0.
#define KINDS_FAMILY_HEAD()                  \
    fen::Push(r, kR4 | kR5 | kR6 | kLr);     \
    r[5] = r[1];                             \
    FEN_CALL_NTH(KindBaseForm, 1);           \
    r[4] = r[0];                             \
    r[0] = r[5];                             \
    FEN_CALL_NTH(KindBaseForm, 2);           \
    r[5] = r[0];                             \
    r[0] = r[4];                             \
    FEN_CALL_NTH(KindGroupFirst, 1);         \
    r[4] = r[0];                             \
    r[0] = r[5];                             \
    FEN_CALL_NTH(KindGroupFirst, 2);         \
    r[5] = r[0];                             \
    FEN_CYCLES(3);                           \
    if (r[4] == r[5]) {                      \
        r[0] = 1;                            \
        FEN_POP_RETURN(kR4 | kR5 | kR6);     \
    }                                        \
    r[0] = r[4];                             \
    FEN_CALL_NTH(KindIdIs201To228, 1);       \
    if (r[0] == 1) {                         \
        r[0] = r[5];                         \
        FEN_CALL_NTH(KindIdIs201To228, 2);   \
        if (r[0] == 1) {                     \
            r[0] = 0;                        \
            FEN_POP_RETURN(kR4 | kR5 | kR6); \
        }                                    \
    }
// The last step: the +4 halfwords of the two folded kinds compared.
#define KINDS_FAMILY_TAIL()        \
    FEN_CYCLES(3);                 \
    r[0] = r[4];                   \
    FEN_CALL_NTH(KindDefHalf4, 1); \
    r[6] = r[0];                   \
    r[0] = r[5];                   \
    FEN_CALL_NTH(KindDefHalf4, 2); \
    r[0] = r[6] == r[0] ? 1 : 0;   \
    FEN_POP_RETURN(kR4 | kR5 | kR6)

// Family test that also keeps apart the kinds of four second-fold groups.
FEN_FUNC(KindsRelatedStrict) {
    FEN_CYCLES(4);
    KINDS_FAMILY_HEAD();
    FEN_CYCLES(3);
    r[0] = r[4];
    FEN_CALL_NTH(KindFoldB, 1);
    r[6] = r[0];
    r[0] = r[5];
    FEN_CALL_NTH(KindFoldB, 2);
    FEN_CYCLES(8);
    const u32 groups[] = {fen::Ld32(r, 0x02054DB8), fen::Ld32(r, 0x02054DBC), fen::Ld32(r, 0x02054DC0), 464};
    for (u32 g : groups)
        if (r[6] == g && r[0] == g) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    KINDS_FAMILY_TAIL();
}

// Whether two kinds are of one family.
FEN_FUNC(KindsRelated) {
    FEN_CYCLES(4);
    KINDS_FAMILY_HEAD();
    KINDS_FAMILY_TAIL();
}
#undef KINDS_FAMILY_HEAD
#undef KINDS_FAMILY_TAIL

// Compares the class bytes of two kinds; `test` decides on the pair.
#define KIND_CLASS_PAIR(exclude3, test) \
    fen::Push(r, kR4 | kR5 | kLr);      \
    r[4] = r[0];                        \
    r[5] = r[1];                        \
    if (exclude3) {                     \
        FEN_CYCLES(3);                  \
        FEN_CALL_NTH(KindDefByte18, 1); \
        if (r[0] == 3) {                \
            r[0] = 0;                   \
            FEN_POP_RETURN(kR4 | kR5);  \
        }                               \
        r[0] = r[5];                    \
        FEN_CALL_NTH(KindDefByte18, 2); \
        if (r[0] == 3) {                \
            r[0] = 0;                   \
            FEN_POP_RETURN(kR4 | kR5);  \
        }                               \
    }                                   \
    FEN_CYCLES(4);                      \
    r[0] = r[4];                        \
    FEN_CALL_NTH(KindDefByte18, 3);     \
    r[4] = r[0];                        \
    r[0] = r[5];                        \
    FEN_CALL_NTH(KindDefByte18, 4);     \
    r[0] = (test) ? 1 : 0;              \
    FEN_POP_RETURN(kR4 | kR5)

FEN_FUNC(KindTypeSame) { KIND_CLASS_PAIR(false, r[4] == r[0]); }
FEN_FUNC(KindTypeAny3) { KIND_CLASS_PAIR(true, r[4] == r[0]); }
FEN_FUNC(KindTypeAny3B) { KIND_CLASS_PAIR(true, r[4] != r[0]); }
#undef KIND_CLASS_PAIR

FEN_FUNC(KindIdIs534To536) {
    FEN_CYCLES(4);
    r[0] = InRange16(r[0], 0xFDEA, 2) ? 1 : 0;
    FEN_RETURN_LR();
}
