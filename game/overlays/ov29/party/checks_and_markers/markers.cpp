// Entity markers: the id exception set that keeps an entity from being
// marked, the marking and clearing of one entity, of the third list and of a
// pair; and the marking of kind-2 objects in the area around an entity or
// within the view radius.
#include <cstdint>

#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kExceptionAPool = 0x022F04E4, kExceptionBPool = 0x022F04E8, kExceptionCPool = 0x022F04EC;
constexpr u32 kMarkerReleasePool = 0x022F0530;
using s64 = std::int64_t;

// The excepted ids besides A, B and those around C, as inclusive ranges.
struct IdRange {
    s16 first, last;
};
constexpr IdRange kExceptedIds[] = {
    {12, 12},   {15, 15},   {22, 22},   {41, 42},   {49, 49},   {65, 65},   {72, 74},   {81, 82},   {91, 93},
    {109, 110}, {116, 119}, {129, 130}, {133, 133}, {137, 137}, {142, 142}, {144, 146}, {150, 151}, {165, 166},
    {169, 171}, {187, 191}, {193, 193}, {200, 228}, {232, 232}, {234, 234}, {238, 238}, {250, 250}, {253, 253},
    {257, 257}, {260, 260}, {277, 279}, {295, 295}, {297, 297}, {306, 307}, {312, 312}, {319, 320}, {335, 335},
    {346, 349}, {353, 353}, {358, 358}, {361, 361}, {365, 368}, {371, 372}, {377, 377}, {379, 382}, {385, 385},
    {387, 387}, {394, 394}, {399, 402}, {406, 407}, {410, 410}, {412, 414}, {416, 421}, {453, 455}, {466, 468},
    {471, 471}, {478, 479}, {484, 484}, {498, 500}, {504, 504}, {511, 511}, {514, 514}, {516, 516}, {521, 521},
    {531, 533}, {665, 665},
};
constexpr s32 kAroundC[] = {-166, -165, -130, -129, 0, 90, 106, 159, 171, 203, 204};

// Kind-2 marking.
constexpr u32 kMarkedMessagePool = 0x022EF6F8, kNothingMarkedMessagePool = 0x022EF6FC;
constexpr u32 kMsAreaRects = 0xEEE8, kAreaRectBytes = 28;
constexpr u32 kRectX0 = 2, kRectY0 = 4, kRectX1 = 6, kRectY1 = 8;
constexpr u32 kNoArea = 0xFF;
constexpr u32 kTileEntity = 0x10;

bool Excepted(s32 id, s32 a, s32 b, s32 c) {
    if (id == a || id == b) return true;
    for (const IdRange& range : kExceptedIds)
        if (id >= range.first && id <= range.last) return true;
    for (s32 offset : kAroundC)
        if (static_cast<s64>(id) == static_cast<s64>(c) + offset) return true;
    return false;
}
} // namespace

// 0 for an id of the exception set, 1 for any other.
FEN_FUNC(MarkIdAllowed) {
    FEN_CYCLES(12);
    const s32 a = static_cast<s32>(fen::Ld32(r, kExceptionAPool));
    const s32 b = static_cast<s32>(fen::Ld32(r, kExceptionBPool));
    const s32 c = static_cast<s32>(fen::Ld32(r, kExceptionCPool));
    r[0] = Excepted(static_cast<s32>(r[0]), a, b, c) ? 0 : 1;
    FEN_RETURN_LR();
}

FEN_FUNC(MarkEntityIfAllowed) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    r[0] = fen::LdS16(r, r[5] + kDataKindId);
    FEN_CALL(MarkIdAllowed);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(4);
    r[0] = 1;
    fen::St8(r, r[4] + kEntAnimFlag, r[0]);
    fen::St8(r, r[5] + kDataByte171, r[0]);
    FEN_POP_RETURN(kR4 | kR5);
}

// The entity byte stays; the display object goes to the routine of the pool.
FEN_FUNC(ResetDataByte171) {
    FEN_CYCLES(7);
    r[2] = fen::Ld32(r, r[0] + kEntData);
    r[1] = 0;
    fen::St8(r, r[2] + kDataByte171, r[1]);
    r[0] += kEntObject;
    r[12] = fen::Ld32(r, kMarkerReleasePool);
    FEN_JUMP(r[12]);
}

FEN_FUNC(MarkThirdListEntities) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(5);
        r[4] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + fen::Lsl(r[5], 2));
        r[0] = r[4];
        FEN_CALL(EntityExists_at_022F0590);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[4];
        if (r[6] != 0)
            FEN_CALL(MarkEntityIfAllowed);
        else
            FEN_CALL(ResetDataByte171);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Neither entity is tested for existence.
FEN_FUNC(MarkEntityPair) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    if (r[2] != 0) {
        FEN_CALL_NTH(MarkEntityIfAllowed, 1);
        r[0] = r[4];
        FEN_CALL_NTH(MarkEntityIfAllowed, 2);
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL_NTH(ResetDataByte171, 1);
    r[0] = r[4];
    FEN_CALL_NTH(ResetDataByte171, 2);
    FEN_POP_RETURN(kR4);
}

// 1 when the tile's kind-2 object was unmarked and now is marked.
FEN_FUNC(MarkKind2AtTile) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[0] + kTileEntity);
    if (r[1] == 0 || fen::Ld32(r, r[1] + kEntKind) != kKindObject2 || fen::Ld8(r, r[1] + kEntActive) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(0);
    }
    FEN_CYCLES(3);
    r[0] = 1;
    fen::St8(r, r[1] + kEntActive, r[0]);
    FEN_POP_RETURN(0);
}

// The area's rectangle grown by a tile, or the view-radius square when the
// entity is in no area or its byte +0xF1 test holds.
FEN_FUNC(MarkKind2AroundEntity) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[8] = r[0];
    r[7] = 0; // changed
    FEN_CALL(ModeStateByte1A23D);
    FEN_CYCLES(3);
    r[6] = r[0]; // radius
    r[0] = fen::Ld8(r, r[8] + kEntArea);
    bool areaPass = false;
    if (r[0] != kNoArea) {
        r[0] = r[8];
        FEN_CALL(EntityByteF1Is4);
        FEN_CYCLES(2);
        areaPass = r[0] == 0;
    }
    if (areaPass) {
        const u32 rect = ModeState(r) + kMsAreaRects + fen::Ld8(r, r[8] + kEntArea) * kAreaRectBytes;
        for (r[4] = fen::LdS16(r, rect + kRectY0) - 1;
             static_cast<s32>(r[4]) <= static_cast<s32>(fen::LdS16(r, rect + kRectY1)) + 1; r[4]++) {
            FEN_CYCLES(4);
            for (r[5] = fen::LdS16(r, rect + kRectX0) - 1;
                 static_cast<s32>(r[5]) <= static_cast<s32>(fen::LdS16(r, rect + kRectX1)) + 1; r[5]++) {
                FEN_CYCLES(6);
                r[0] = r[5];
                r[1] = r[4];
                FEN_CALL_NTH(MarkKind2AtTile, 1);
                r[7] |= r[0];
            }
        }
    } else {
        const s32 radius = static_cast<s32>(r[6]);
        for (r[4] = fen::LdS16(r, r[8] + kEntTileY) - r[6];
             static_cast<s64>(static_cast<s32>(r[4])) <= s64{fen::LdS16(r, r[8] + kEntTileY)} + radius; r[4]++) {
            FEN_CYCLES(4);
            for (r[5] = fen::LdS16(r, r[8] + kEntTileX) - r[6];
                 static_cast<s64>(static_cast<s32>(r[5])) <= s64{fen::LdS16(r, r[8] + kEntTileX)} + radius; r[5]++) {
                FEN_CYCLES(6);
                r[0] = r[5];
                r[1] = r[4];
                FEN_CALL_NTH(MarkKind2AtTile, 2);
                r[7] |= r[0];
            }
        }
    }
    FEN_CYCLES(3);
    r[0] = r[8];
    if (r[7] != 0) {
        r[1] = fen::Ld32(r, kMarkedMessagePool);
        FEN_CALL_NTH(LogMessageIfSeen, 1);
        FEN_CALL(RedrawGridArea);
        FEN_CALL(DrawGridView);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[1] = fen::Ld32(r, kNothingMarkedMessagePool);
    FEN_CALL_NTH(LogMessageIfSeen, 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
