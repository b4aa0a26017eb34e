// The parameter kind and parameter of a generated entry: fixed for a few
// kinds, otherwise drawn by weight and filled for the kind drawn.
#include "game/main/scene/layout.h"

using namespace scene;

namespace {
constexpr u32 kWeights = 7, kTemplateBytes = 14, kParamBase = 503;
}

// A kind's definition halfword (one of two, chosen evenly when both are set); 0 when none.
FEN_FUNC(KindHalf52Pick) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1];
    r[1] = 0;
    FEN_CALL_NTH(KindDefHalf52At, 1);
    r[6] = r[0];
    r[0] = r[4], r[1] = 1;
    FEN_CALL_NTH(KindDefHalf52At, 2);
    r[7] = r[0];
    if (r[6] == 0 && r[7] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR7);
    }
    if (r[6] == 0) {
        fen::St16(r, r[5], r[7]);
    } else if (r[7] == 0) {
        fen::St16(r, r[5], r[6]);
    } else {
        r[0] = 2;
        FEN_CALL(Rand16Below);
        fen::St16(r, r[5], r[0] != 0 ? r[6] : r[7]);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR7);
}

// Sets a generated entry's parameter by its kind and variant, drawing it where not fixed.
FEN_FUNC(EntryParamPrepare) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    const u32 k = fen::Ld8(r, r[4] + kEntryKind), d = fen::Ld8(r, r[4] + kEntryVariant);
    u32 source = 0;
    if (k == 10) {
        source = fen::Ld32(r, 0x02063230);
    } else if (k == 11 && d - 1 <= 4) {
        fen::St8(r, r[4] + kEntryParamKind, 6);
        fen::St16(r, r[4] + kEntryParam, fen::Ld16(r, r[4] + kEntryIdA));
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4);
    } else if ((k == 6 || k == 11) && d == 4) {
        fen::St8(r, r[4] + kEntryParamKind, 4);
        fen::St16(r, r[4] + kEntryParam, fen::Ld32(r, 0x02063234));
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4);
    } else {
        source = fen::Ld32(r, r[1] != 0 ? 0x0206323C : 0x02063238);
    }
    FEN_CYCLES(10);
    for (u32 i = 0; i < kTemplateBytes; i += 2) fen::St16(r, r[fen::SP] + i, fen::Ld16(r, source + i));
    if (k == 10) fen::St16(r, r[fen::SP] + 12, 0);
    r[0] = r[4];
    r[1] = r[fen::SP];
    r[2] = fen::LdS16(r, r[4] + (k == 10 ? kEntryIdB : kEntryIdA));
    FEN_CALL(EntryParamChoose);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

// Draws the parameter kind by the weights (some zeroed by progress) and fills the parameter.
FEN_FUNC(EntryParamChoose) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[0] = 3, r[1] = 12, r[2] = 0;
    FEN_CALL_NTH(GameVarPairLess, 1);
    if (r[0] != 0) fen::St16(r, r[5] + 10, 0);
    r[0] = 3, r[1] = 6, r[2] = 0;
    FEN_CALL_NTH(GameVarPairLess, 2);
    if (r[0] != 0) fen::St16(r, r[5] + 12, 0);
    r[0] = 3, r[1] = 8, r[2] = 0;
    FEN_CALL_NTH(GameVarPairLess, 3);
    bool noKind4 = r[0] != 0;
    if (!noKind4) {
        r[0] = r[4] + kEntryKey;
        r[1] = fen::Ld8(r, r[4] + kEntryKind);
        FEN_CALL(EntryGradeClamped);
        noKind4 = r[0] <= 10;
    }
    if (noKind4) fen::St16(r, r[5] + 8, 0);
    r[0] = kWeights, r[1] = r[5];
    FEN_CALL(WeightedPick);
    r[7] = r[0];
    fen::St8(r, r[4] + kEntryParamKind, r[7]);
    if (r[7] == 6) {
        fen::St16(r, r[4] + kEntryParam, fen::Ld16(r, r[4] + kEntryIdA));
    } else if (r[7] == 4) {
        r[0] = r[6];
        r[1] = r[fen::SP];
        FEN_CALL(KindHalf52Pick);
        if (r[0] == 0) {
            r[0] = r[6], r[1] = 0;
            FEN_CALL_NTH(KindDefByte20At, 1);
            r[7] = r[0]; // a
            r[0] = r[6], r[1] = 1;
            FEN_CALL_NTH(KindDefByte20At, 2);
            u32 n = r[7];
            if (r[0] != 0) {
                r[6] = r[0]; // b
                r[0] = 2;
                FEN_CALL(Rand16Below);
                n = r[0] != 0 ? r[7] : r[6];
            }
            fen::St16(r, r[fen::SP], kParamBase + 4 * n);
        }
        fen::St16(r, r[4] + kEntryParam, fen::Ld16(r, r[fen::SP]));
    } else {
        do {
            FEN_CYCLES(8);
            r[0] = r[4] + kEntryKey;
            r[1] = fen::Ld8(r, r[4] + kEntryKind);
            r[2] = r[4] + kEntryParam;
            FEN_CALL(EntryParamRoll);
        } while (fen::LdS16(r, r[4] + kEntryParam) == fen::LdS16(r, r[4] + kEntryIdD));
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR7);
}
