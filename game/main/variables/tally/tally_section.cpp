// The tally block's recount of its derived tallies before saving, the kind-list
// flags it sets, and its section of the save image.
#include "game/declarations/main.h"
#include "game/main/variables/shared_layout.h"

namespace {
using namespace smalltables;
constexpr u32 kMemberSize = 68, kMemberSlots = 34, kSlotSize = 6, kSlotNumber = 2, kKindsPerMember = 600;
constexpr u32 kListAny = 201, kListAnyLast = 228, kListFlagBase = 36;

u32 WordOf(u32 array, u32 n) { return array + 4 * fen::DivS32(n, 32); }
u32 MaskOf(u32 n) { return fen::Lsl(1, n - 32 * fen::DivS32(n, 32)); }
bool BitSet(u32* r, u32 array, u32 n) { return (fen::Ld32(r, WordOf(array, n)) & MaskOf(n)) != 0; }

// The save section's fields in order: offset and bit count (the pair last).
struct Field {
    u32 offset, bits;
};
constexpr Field kSection[] = {{16, 20},    {20, 20},   {24, 20},    {0, 128},  {44, 14},  {48, 14}, {52, 9},
                              {40, 20},    {36, 20},   {28, 20},    {56, 20},  {60, 20},  {64, 20}, {68, 1184},
                              {216, 1184}, {364, 544}, {432, 1408}, {608, 32}, {612, 160}};
} // namespace

// Rebuilds the derived tallies from the member table and the seen-bit arrays.
FEN_FUNC(TallyRecount) {
    FEN_CYCLES(10);
    fen::Push(r, kR3ToR11 | kLr);
    r[10] = fen::Ld32(r, fen::Ld32(r, 0x02050230)); // the tally block
    r[11] = fen::Ld32(r, 0x02050234);               // member entries
    // Phase 1: numbers of the used slots of used members into array C.
    const u32 roster = fen::Ld32(r, fen::Ld32(r, 0x0205022C));
    for (u32 i = 0; static_cast<s32>(i) < static_cast<s32>(r[11]); i++) {
        FEN_CYCLES(5);
        const u32 m = roster + kMemberSize * i;
        if ((fen::Ld8(r, m) & 1) == 0) continue;
        for (u32 s = 0; s < 4; s++) {
            FEN_CYCLES(6);
            const u32 slot = m + kMemberSlots + kSlotSize * s;
            if ((fen::Ld8(r, slot) & 1) == 0) continue;
            const u32 n = fen::Ld16(r, slot + kSlotNumber);
            const u32 word = WordOf(r[10] + kTallyArrayC, n);
            fen::St32(r, word, fen::Ld32(r, word) | MaskOf(n));
        }
    }
    // Phase 2: the kind routine over every member and kind index, for its effects.
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(r[11] + kKindsPerMember); r[4]++) {
        FEN_CYCLES(5);
        r[0] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[4])));
        FEN_CALL_NTH(ForwardKindB, 1);
    }
    // Phase 3: ids that pass the definition test and are marked in array C.
    r[5] = 0;
    r[6] = fen::Ld32(r, 0x02050238);
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(r[6]); r[4]++) {
        FEN_CYCLES(5);
        r[0] = r[4] & 0xFFFF;
        FEN_CALL(DefIdValidA);
        FEN_CYCLES(6);
        if (r[0] != 0 && BitSet(r, r[10] + kTallyArrayC, r[4])) r[5]++;
    }
    FEN_CYCLES(4);
    if (static_cast<s32>(r[5]) > 0) {
        fen::St32(r, r[10] + 52, r[5]);
        fen::St32(r, r[10] + kTallyFlags, fen::Ld32(r, r[10] + kTallyFlags) | 0x4);
    }
    // Phase 4: kinds seen in array A mark their entry of the kind list.
    r[6] = fen::Ld32(r, 0x0205023C);
    for (r[4] = 1; static_cast<s32>(r[4]) < static_cast<s32>(r[6]); r[4]++) {
        FEN_CYCLES(4);
        r[0] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[4])));
        FEN_CALL(KindFoldAShort);
        FEN_CYCLES(3);
        r[7] = r[0];
        FEN_CALL_NTH(ForwardKindB, 2);
        FEN_CYCLES(6);
        if (r[0] != 0 && BitSet(r, r[10] + kTallyArrayA, r[0])) {
            r[0] = r[7];
            FEN_CALL(TallyKindListMark);
        }
    }
    // Phase 5: the seen counts of arrays A and B, bit 0 not counted.
    r[6] = fen::Ld32(r, 0x02050240);
    r[8] = 0, r[9] = 0;
    for (u32 i = 1; static_cast<s32>(i) < static_cast<s32>(r[6]); i++) {
        FEN_CYCLES(10);
        if (BitSet(r, r[10] + kTallyArrayA, i)) r[8]++;
        if (BitSet(r, r[10] + kTallyArrayB, i)) r[9]++;
    }
    FEN_CYCLES(4);
    fen::St32(r, r[10] + 44, r[8]);
    fen::St32(r, r[10] + 48, r[9]);
    FEN_POP_RETURN(kR3ToR11);
}

// Sets the flag of the kind list's entry that a kind matches (201 stands for 201 to 228).
FEN_FUNC(TallyKindListMark) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    s32 k = static_cast<s32>(r[0]);
    if (k >= static_cast<s32>(kKindsPerMember)) k = static_cast<s16>(k - static_cast<s32>(kKindsPerMember));
    const u32 list = fen::Ld32(r, 0x020502AC);
    for (u32 j = 0;; j++) {
        FEN_CYCLES(6);
        const s32 entry = static_cast<s32>(fen::LdS16(r, list + 2 * j));
        if (entry == 0) break;
        const bool match = entry == static_cast<s32>(kListAny)
                               ? k >= static_cast<s32>(kListAny) && k <= static_cast<s32>(kListAnyLast)
                               : entry == k;
        if (match) {
            r[0] = (j + kListFlagBase) & 0xFF;
            FEN_CALL(FlagBitSet);
            break;
        }
    }
    FEN_POP_RETURN(kR3);
}

// Recounts, then writes the block's section of the save image.
FEN_FUNC(TallySectionWrite) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(TallyRecount);
    const u32 block = fen::Ld32(r, fen::Ld32(r, 0x02050734));
    for (const Field& field : kSection) {
        FEN_CYCLES(4);
        r[0] = r[4], r[1] = fen::Ld32(r, fen::Ld32(r, 0x02050734)) + field.offset, r[2] = field.bits;
        FEN_CALL(BitStreamWriteBits);
    }
    FEN_CYCLES(3);
    r[0] = r[4], r[1] = block + kTallyPair;
    FEN_CALL(BitStreamWritePair);
    FEN_POP_RETURN(kR4);
}

// Reads the block's section of the save image.
FEN_FUNC(TallySectionRead) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    for (const Field& field : kSection) {
        FEN_CYCLES(4);
        r[0] = r[4], r[1] = fen::Ld32(r, fen::Ld32(r, 0x02050918)) + field.offset, r[2] = field.bits;
        FEN_CALL(BitStreamReadBits);
    }
    FEN_CYCLES(3);
    r[0] = r[4], r[1] = fen::Ld32(r, fen::Ld32(r, 0x02050918)) + kTallyPair;
    FEN_CALL(BitStreamReadPair);
    FEN_POP_RETURN(kR4);
}
