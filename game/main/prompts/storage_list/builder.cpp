// The storage list's builder: the used slots a mode admits, kept by the
// categories of the chosen order or by one kind; the mark array's life and the
// reset of the remembered order.
#include "game/main/prompts/layout.h"
#include "game/main/state/layout.h"

using namespace prompts;

namespace {
constexpr u32 kGlobalsBuild = 0x0204408c, kGlobalsAlloc = 0x020440b4, kGlobalsFree = 0x020440d8,
              kGlobalsReset = 0x020440f4, kGlobalsKind = 0x020441b4, kGlobalsRebuild = 0x0204420c;
// Each holds the address of the word that holds the GameState address.
constexpr u32 kStateBuild = 0x02044090, kStateKind = 0x020441b8;
constexpr u32 kFilteredModeFirst = 5, kPartnerMode = 7;
constexpr u32 kAlwaysCategory = 7;
constexpr u32 kIdAlways = 92, kIdAlwaysFirst = 400, kIdAlwaysLast = 427;

// Categories kept by orders 0 to 7, one bit per category; 8 and any other
// value keep every category.
// clang-format off
constexpr u16 kOrderCategories[8] = {
    1u << 0 | 1u << 1,  1u << 2 | 1u << 3, 1u << 4,  1u << 5 | 1u << 11,
    1u << 9,            1u << 15,          1u << 12 | 1u << 13 | 1u << 14,
    1u << 6 | 1u << 7 | 1u << 8 | 1u << 10,
};
// clang-format on
bool OrderKeeps(u32 order, u32 category) {
    if (order >= 8) return true;
    return category < 16 && (kOrderCategories[order] >> category & 1);
}
} // namespace

// Rebuilds the whole slot list in an order; re-packs the storage first, its
// marks moving along, when asked. Returns the count, or -1 when none.
FEN_FUNC(G01ListBuild) {
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 8;
    fen::St32(r, r[fen::SP] + 0, r[0]); // order
    r[4] = r[1];                        // flag
    r[10] = fen::Ld32(r, kGlobalsBuild);
    r[11] = fen::Ld32(r, r[10] + kG01Work);
    r[9] = fen::Ld32(r, fen::Ld32(r, kStateBuild)); // GameState
    r[5] = fen::Ld32(r, r[11] + kWorkMode);
    FEN_CALL_NTH(GameStateVeneerE, 1);
    FEN_CYCLES(3);
    r[6] = r[0]; // capacity
    fen::St32(r, r[fen::SP] + 4, r[5] >= kFilteredModeFirst && r[5] <= kPartnerMode ? 1 : 0);

    if (r[4] != 0) {
        FEN_CYCLES(3);
        r[0] = kSlots, r[1] = kWorkHeapKind;
        FEN_CALL(MemAlloc);
        FEN_CYCLES(3);
        r[7] = r[0];
        r[8] = fen::Ld32(r, r[10] + kG01Marks);
        for (r[1] = 0; r[1] < kSlots; r[1]++) {
            FEN_CYCLES(5);
            fen::St8(r, r[7] + r[1], fen::Ld8(r, r[8] + r[1]) == 1 ? 1 : 0);
        }
        FEN_CALL_NTH(GameStateVeneerE, 2);
        FEN_CYCLES(3);
        r[1] = r[0], r[0] = r[7];
        FEN_CALL(GameStoreNormalize);
        FEN_CYCLES(3);
        r[8] = fen::Ld32(r, r[10] + kG01Marks);
        for (r[1] = 0; r[1] < kSlots; r[1]++) {
            FEN_CYCLES(5);
            fen::St8(r, r[8] + r[1], fen::Ld8(r, r[7] + r[1]) != 0 ? 1 : 0);
        }
        r[0] = r[7];
        FEN_CALL(MemFree);
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[11] + kWorkPanelH);
        if (r[0] != kNoWindowWord) {
            FEN_CALL_NTH(WinKindHSetB, 1);
            FEN_CYCLES(2);
        }
        r[0] = fen::LdS8(r, r[11] + kWorkPanelH2);
        if (r[0] != kNoWindowWord) {
            FEN_CALL_NTH(WinKindHSetB, 2);
            FEN_CYCLES(2);
        }
    }

    FEN_CYCLES(3);
    r[7] = 0; // n
    for (r[8] = 0; S(r[8]) < S(r[6]); r[8] = fen::Sext16(r[8] + 1)) {
        FEN_CYCLES(5);
        r[4] = fen::LdS16(r, r[9] + gamestate::kStoreIds + 2 * r[8]); // id
        if (r[4] == 0) break;
        if (fen::Ld32(r, r[fen::SP] + 4) != 0) {
            FEN_CYCLES(2);
            r[0] = r[4];
            FEN_CALL(GameStateVeneerC);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
            if (r[5] == kPartnerMode) {
                FEN_CYCLES(2);
                r[0] = r[4];
                FEN_CALL_NTH(Rec16Flag2, 1);
                FEN_CYCLES(2);
                if (r[0] == 0) continue;
                r[0] = r[4];
                FEN_CALL(Rec16IsClass12to14);
                FEN_CYCLES(2);
                if (r[0] != 0) {
                    FEN_CYCLES(3);
                    r[0] = fen::LdS16(r, r[9] + gamestate::kStoreValues + 2 * r[8]);
                    FEN_CALL_NTH(Rec16Flag2, 2);
                    FEN_CYCLES(2);
                    if (r[0] == 0) continue;
                }
            }
        }
        FEN_CYCLES(3);
        fen::St16(r, r[11] + kWorkList + 2 * r[7], r[8]);
        r[7] = fen::Sext16(r[7] + 1);
    }
    // The game fills up to the capacity, past the 1000 entries when the
    // capacity is larger; such writes land in guest memory as they would.
    for (r[1] = r[7]; S(r[1]) < S(r[6]); r[1] = fen::Sext16(r[1] + 1)) {
        FEN_CYCLES(3);
        fen::St16(r, r[11] + kWorkList + 2 * r[1], 0xFFFF);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[fen::SP] + 0);
    fen::St32(r, r[10] + kG01Order, r[0]);
    if (r[7] == 0) {
        FEN_CYCLES(2);
        fen::St32(r, r[10] + kG01Order, kOrderAll);
        r[0] = 0xFFFFFFFF;
    } else if (r[0] == kOrderAll) {
        r[0] = r[7];
    } else {
        r[5] = 0; // kept
        for (r[8] = 0; S(r[8]) < S(r[7]); r[8] = fen::Sext16(r[8] + 1)) {
            FEN_CYCLES(6);
            r[1] = fen::LdS16(r, r[11] + kWorkList + 2 * r[8]);
            r[4] = fen::LdS16(r, r[9] + gamestate::kStoreIds + 2 * r[1]);
            r[0] = r[4];
            FEN_CALL(GameStateVeneerA);
            FEN_CYCLES(4);
            if (r[4] == kIdAlways || (S(r[4]) >= S(kIdAlwaysFirst) && S(r[4]) <= S(kIdAlwaysLast)))
                r[0] = kAlwaysCategory;
            if (OrderKeeps(fen::Ld32(r, r[fen::SP] + 0), r[0])) {
                FEN_CYCLES(6);
                r[2] = fen::Ld16(r, r[11] + kWorkList + 2 * r[5]);
                r[3] = fen::Ld16(r, r[11] + kWorkList + 2 * r[8]);
                fen::St16(r, r[11] + kWorkList + 2 * r[5], r[3]);
                fen::St16(r, r[11] + kWorkList + 2 * r[8], r[2]);
                r[5] = fen::Sext16(r[5] + 1);
            }
        }
        FEN_CYCLES(2);
        r[0] = S(r[5]) > 0 ? r[5] : 0xFFFFFFFF;
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR11);
}

// Allocates the mark array and clears it.
FEN_FUNC(G01SubAlloc1000) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[0] = kSlots, r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kGlobalsAlloc) + kG01Marks, r[0]);
    FEN_CALL(G01MarksClear);
    FEN_CYCLES(2);
    FEN_POP_RETURN(0);
}

// Frees the mark array.
FEN_FUNC(G01SubFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kGlobalsFree);
    r[0] = fen::Ld32(r, r[4] + kG01Marks);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kG01Marks, 0);
    FEN_POP_RETURN(kR4);
}

// Resets the remembered order to 9 and the chosen kind to none.
FEN_FUNC(Counter9Init) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kGlobalsReset);
    fen::St32(r, r[1] + kG01Order, kOrderAll);
    fen::St16(r, r[1] + kG01Kind, 0);
    FEN_RETURN_LR();
}

// Moves the listed slots whose id fits a kind to the front; returns how many.
FEN_FUNC(G01ListBuildKind) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR9 | kLr);
    r[4] = r[0];
    r[1] = 0;
    FEN_CALL(KindDefByte20At);
    FEN_CYCLES(5);
    r[5] = r[0];
    r[6] = fen::Ld32(r, fen::Ld32(r, kGlobalsKind) + kG01Work);
    r[7] = fen::Ld32(r, fen::Ld32(r, kStateKind));
    r[8] = 0; // kept
    for (r[9] = 0; S(r[9]) < S(fen::LdS16(r, r[6] + kWorkCount)); r[9] = fen::Sext16(r[9] + 1)) {
        FEN_CYCLES(6);
        r[1] = fen::LdS16(r, r[6] + kWorkList + 2 * r[9]);
        r[0] = fen::LdS16(r, r[7] + gamestate::kStoreIds + 2 * r[1]);
        r[1] = r[4], r[2] = r[5];
        FEN_CALL(Rec16Kind15Match);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(6);
            r[2] = fen::Ld16(r, r[6] + kWorkList + 2 * r[8]);
            r[3] = fen::Ld16(r, r[6] + kWorkList + 2 * r[9]);
            fen::St16(r, r[6] + kWorkList + 2 * r[8], r[3]);
            fen::St16(r, r[6] + kWorkList + 2 * r[9], r[2]);
            r[8] = fen::Sext16(r[8] + 1);
        }
    }
    FEN_CYCLES(2);
    r[0] = r[8];
    FEN_POP_RETURN(kR4ToR9);
}

// The list rebuild reached through a stored routine address: the same steps
// as the list window's own rebuild.
FEN_FUNC(G01ListRebuildB) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = fen::Ld32(r, kGlobalsRebuild);
    r[5] = fen::Ld32(r, r[4] + kG01Work);
    r[0] = fen::Ld32(r, r[4] + kG01Order), r[1] = 1;
    FEN_CALL(G01ListBuild);
    FEN_CYCLES(6);
    fen::St16(r, r[5] + kWorkCount, r[0]);
    r[0] = fen::LdS8(r, r[5] + kWorkListWindow);
    r[1] = fen::LdS16(r, r[5] + kWorkCount);
    r[2] = fen::Ld32(r, r[5] + kWorkListParam);
    r[3] = 0;
    FEN_CALL(MenuDRelist);
    FEN_CYCLES(2);
    FEN_CALL(G01PanelInfoRefresh);
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4ToR5);
}
