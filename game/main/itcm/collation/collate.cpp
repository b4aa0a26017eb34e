// Name collation and the packed id tables of the kind and roster code, kept in
// ITCM because the name sort and the per-id loops call them thousands of times.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {

using fen::s32;
using fen::u32;

inline bool Below(u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); }

// Ids from 600 on name the second bank of the same table.
inline u32 FoldSecondBank(u32 id) { return static_cast<s32>(id) >= 600 ? fen::Sext16(id - 600) : id; }

// Entry `id` of a packed table: two halfwords per word, odd ids in the high half.
inline u32 PackedEntry(u32* r, u32 table, u32 id) {
    const u32 word = fen::Ld32(r, table + fen::Lsl(fen::Asr(id, 1), 2));
    return fen::Asr(word, (id & 1) << 4);
}

constexpr u32 kTableA = 20, kTableB = 28;

} // namespace

// Three-level name comparison: primary weight decides at once, then the first
// secondary difference, then the first tertiary one.
FEN_FUNC(ItcmCollateCompare) {
    FEN_CYCLES(10);
    fen::Push(r, 0x4FF0);
    const u32 table = fen::Ld32(r, 0x01FF9054);
    const u32 mask = fen::Ld32(r, 0x01FF9058) & 0xFFFF;
    u32 secondary = 0, secondaryLess = 0, tertiary = 0, tertiaryLess = 0;
    u32 i = 0;
    for (;;) {
        FEN_CYCLES(20);
        const u32 ca = fen::Ld8(r, r[0] + i), cb = fen::Ld8(r, r[1] + i);
        i++;
        const u32 wa = fen::Ld16(r, table + 2 * ca), wb = fen::Ld16(r, table + 2 * cb);
        if ((wa & 0xFF00) != (wb & 0xFF00)) {
            r[0] = (wa & 0xFF00) > (wb & 0xFF00) ? 1 : 0xFFFFFFFF;
            FEN_POP_RETURN(0x0FF0);
        }
        if (!secondary) {
            const u32 la = wa & 0xF, lb = wb & 0xF;
            if ((la & mask) != (lb & mask)) {
                secondary = 1, secondaryLess = la < lb;
            } else if (!tertiary && (la & 1) != (lb & 1)) {
                tertiary = 1, tertiaryLess = (la & 1) < (lb & 1);
            }
        }
        if (ca == 0 || !Below(i, r[2])) break;
    }
    FEN_CYCLES(6);
    if (secondary)
        r[0] = secondaryLess ? 0xFFFFFFFF : 1;
    else if (tertiary)
        r[0] = tertiaryLess ? 0xFFFFFFFF : 1;
    else
        r[0] = 0;
    FEN_POP_RETURN(0x0FF0);
}

// Runs one of two id routines chosen by the selector in r1.
FEN_FUNC(ItcmIdCallA) {
    FEN_CYCLES(9);
    fen::Push(r, 1u << 14);
    r[fen::SP] -= 12;
    r[2] = fen::Ld32(r, 0x01FF9464);
    fen::St32(r, r[fen::SP], fen::Ld32(r, r[2]));
    fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[2] + 4));
    r[1] = fen::Ld32(r, r[fen::SP] + fen::Lsl(r[1], 2));
    FEN_CALL_ADDRESS(r[1]);
    FEN_CYCLES(3);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// Table A entry of an id, 0 when the id or the entry is out of range.
FEN_FUNC(ItcmIdLookupA) {
    FEN_CYCLES(12);
    u32 id = FoldSecondBank(r[0]);
    const u32 limit = fen::Ld32(r, 0x01FF94CC);
    if (static_cast<s32>(id) < 0 || !Below(id, limit)) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(8);
    const u32 table = fen::Ld32(r, fen::Ld32(r, 0x01FF94D0) + kTableA);
    const u32 e = PackedEntry(r, table, id) & (limit + 468);
    r[0] = Below(limit - 1, e) ? 0 : fen::Sext16(e);
    FEN_RETURN_LR();
}
FEN_ALSO_AT(ItcmIdLookupA, 0x020B47E8, kMainProgram, 0); // the load image in main RAM, never run

// Table A lookup followed by the roster's id conversion.
FEN_FUNC(ItcmIdConvertA) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 14);
    if (static_cast<s32>(r[0]) < 0 || !Below(r[0], fen::Ld32(r, 0x01FF9508))) {
        r[0] = 0;
        FEN_POP_RETURN(0);
    }
    FEN_CYCLES(4);
    r[0] = fen::Sext16(r[0]);
    FEN_CALL(ItcmIdLookupA);
    FEN_CALL(KindFoldAB);
    FEN_POP_RETURN(0);
}

// The second selector pair, same shape as ItcmIdCallA.
FEN_FUNC(ItcmIdCallB) {
    FEN_CYCLES(9);
    fen::Push(r, 1u << 14);
    r[fen::SP] -= 12;
    r[2] = fen::Ld32(r, 0x01FF953C);
    fen::St32(r, r[fen::SP], fen::Ld32(r, r[2] + 8));
    fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[2] + 12));
    r[1] = fen::Ld32(r, r[fen::SP] + fen::Lsl(r[1], 2));
    FEN_CALL_ADDRESS(r[1]);
    FEN_CYCLES(3);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// Table B entry of an id; an out-of-range id reads entry 0 instead.
FEN_FUNC(ItcmIdLookupB) {
    FEN_CYCLES(12);
    u32 id = FoldSecondBank(r[0]);
    if (static_cast<s32>(id) < 0 || !Below(id, fen::Ld32(r, 0x01FF95A0))) id = 0;
    FEN_CYCLES(8);
    const u32 table = fen::Ld32(r, fen::Ld32(r, 0x01FF95A4) + kTableB);
    const u32 mask = fen::Ld32(r, 0x01FF95A8);
    const u32 e = PackedEntry(r, table, id) & mask;
    r[0] = Below(e, mask - 468) ? fen::Sext16(e) : 0;
    FEN_RETURN_LR();
}
FEN_ALSO_AT(ItcmIdLookupB, 0x020B48C0, kMainProgram, 0); // the load image in main RAM, never run

// The roster's id conversion followed by a table B lookup.
FEN_FUNC(ItcmIdConvertB) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 14);
    r[0] = FoldSecondBank(r[0]);
    if (static_cast<s32>(r[0]) < 0 || !Below(r[0], fen::Ld32(r, 0x01FF95E4))) r[0] = 0;
    FEN_CALL(KindFoldAB);
    FEN_CALL(ItcmIdLookupB);
    FEN_POP_RETURN(0);
}
