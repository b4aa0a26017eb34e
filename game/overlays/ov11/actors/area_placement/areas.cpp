// The scene's trigger areas: placed from a placement entry into a named or the
// lowest free slot, freed by slot, and freed or unbound by layer and group.
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
// Each routine's pool words: the area manager's global and its diagnostic format.
constexpr u32 kPlacePool = 0x022FEBF4, kPlaceFormatPool = 0x022FEBF8, kFreeGroupPool = 0x022FEC64,
              kFreeSlotPool = 0x022FEC94, kFreeSlotFormatPool = 0x022FEC98, kUnbindFormatPool = 0x022FED68,
              kUnbindPool = 0x022FED6C, kUnbindSlotFormatPool = 0x022FED70;
constexpr u32 kSlots = 32, kSlotShift = 5;
constexpr u32 kDebugLevel = 2;
// AreaRecord (32 bytes).
constexpr u32 kAIndex = 0x00, kAId = 0x02, kALayer = 0x04, kAGroup = 0x06, kAParam = 0x08, kAFlags = 0x0C,
              kAX0 = 0x10, kAY0 = 0x14, kAX1 = 0x18, kAY1 = 0x1C;
// Area placement entry (10 bytes).
constexpr u32 kEId = 0x00, kEWidth = 0x02, kEHeight = 0x03, kECellX = 0x04, kECellY = 0x05, kEOptX = 0x06,
              kEOptY = 0x07, kEParam = 0x08;
constexpr u32 kOptHalfCell = 0x02, kOptKeep = 0x04;
constexpr u32 kCellShift = 11, kHalfCell = 0x400;
constexpr u32 kTypeKind = 2;
constexpr u32 kFlagsReported = 0x800, kFlagsBlocking = 0x1800;
constexpr u32 kNone = 0xFFFFFFFF, kAllFree = 0xFFFFFFFF, kAllUnbind = 0xFFFFFFFE;

bool Less(u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); }
u32 Block(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
// One axis of the box: the cell's position (and half a cell), or the corner the record keeps.
u32 Corner(u32* r, u32 entry, u32 cell, u32 options, u32 kept) {
    const u32 opt = fen::Ld8(r, entry + options);
    if (opt & kOptKeep) return kept;
    u32 v = fen::Lsl(fen::Ld8(r, entry + cell), kCellShift);
    if (opt & kOptHalfCell) v += kHalfCell;
    return v;
}
} // namespace

// Places an area from its entry into `slot` or, for a negative slot, the
// lowest free one; returns the slot, -1 when none is free.
FEN_FUNC(AreaPlace) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = Block(r, kPlacePool);
    if (Less(r[4], 0)) {
        r[4] = kNone;
        for (r[0] = 0; Less(r[0], kSlots); r[0] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[0] + 1)))) {
            FEN_CYCLES(5);
            if (fen::LdS16(r, r[8] + fen::Lsl(r[0], kSlotShift) + kAId) == kNone) {
                r[4] = r[0];
                break;
            }
        }
        FEN_CYCLES(2);
        if (r[4] == kNone) {
            r[0] = kNone;
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[6]);
    fen::OutArg(r, 1, r[7]);
    r[0] = kDebugLevel;
    r[1] = fen::Ld32(r, kPlaceFormatPool);
    r[2] = r[4];
    r[3] = fen::LdS16(r, r[5] + kEId);
    FEN_CALL(DebugPrintStub);
    FEN_CYCLES(2);
    r[0] = fen::LdS16(r, r[5] + kEId);
    FEN_CALL(Ov11Table8EntryAt);
    FEN_CYCLES(30);
    r[8] = r[8] + fen::Lsl(r[4], kSlotShift);
    fen::St16(r, r[8] + kAIndex, r[4]);
    fen::St16(r, r[8] + kAId, fen::Ld16(r, r[5] + kEId));
    fen::St16(r, r[8] + kALayer, r[6]);
    fen::St8(r, r[8] + kAGroup, r[7]);
    fen::St16(r, r[8] + kAParam, fen::Ld16(r, r[5] + kEParam));
    r[1] = fen::LdS16(r, r[0] + kTypeKind);
    fen::St32(r, r[8] + kAFlags, r[1] == 1 || r[1] == 2 ? kFlagsBlocking : kFlagsReported);
    r[2] = fen::Lsl(fen::Ld8(r, r[5] + kEWidth), kCellShift);
    r[3] = fen::Lsl(fen::Ld8(r, r[5] + kEHeight), kCellShift);
    r[0] = Corner(r, r[5], kECellX, kEOptX, fen::Ld32(r, r[8] + kAX0));
    r[1] = Corner(r, r[5], kECellY, kEOptY, fen::Ld32(r, r[8] + kAY0));
    fen::St32(r, r[8] + kAX0, r[0]);
    fen::St32(r, r[8] + kAX1, r[0] + r[2]);
    fen::St32(r, r[8] + kAY0, r[1]);
    fen::St32(r, r[8] + kAY1, r[1] + r[3]);
    r[0] = r[4];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

namespace {
// The selection loop of the two group routines over the block at r6: r4 =
// layer, r5 = group, `all` the group value that takes every group.
template <u32 All, bool Debug>
fen::Flow FreeSelected(fen::Frame& f, u32* r) {
    for (r[7] = 0; Less(r[7], kSlots); r[7] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[7] + 1)))) {
        FEN_CYCLES(6);
        r[8] = r[6] + fen::Lsl(r[7], kSlotShift);
        if (fen::LdS16(r, r[8] + kAId) == kNone) continue;
        if constexpr (Debug) {
            FEN_CYCLES(8);
            fen::OutArg(r, 0, fen::LdS16(r, r[8] + kALayer));
            fen::OutArg(r, 1, fen::LdS8(r, r[8] + kAGroup));
            r[0] = kDebugLevel;
            r[1] = fen::Ld32(r, kUnbindSlotFormatPool);
            r[2] = r[7];
            r[3] = fen::LdS16(r, r[8] + kAId);
            FEN_CALL_NTH(DebugPrintStub, 2);
        }
        FEN_CYCLES(6);
        if (fen::LdS16(r, r[8] + kALayer) != r[4]) continue;
        if (r[5] != All && fen::LdS8(r, r[8] + kAGroup) != r[5]) continue;
        FEN_CYCLES(2);
        r[0] = r[7];
        FEN_CALL(AreaFreeSlot);
    }
    FEN_CYCLES(3);
    r[fen::SP] += 8;
    FEN_RETURN(fen::Pop(r, kR4 | kR5 | kR6 | kR7 | kR8 | 0x8000u));
}
} // namespace

// Frees the areas of a layer, of one group or of all (-1).
FEN_FUNC(AreaFreeGroup) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = Block(r, kFreeGroupPool);
    return FreeSelected<kAllFree, false>(f, r);
}

// Frees an area's slot; returns -1.
FEN_FUNC(AreaFreeSlot) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Block(r, kFreeSlotPool) + fen::Lsl(r[0], kSlotShift);
    r[2] = r[0];
    r[0] = kDebugLevel;
    r[1] = fen::Ld32(r, kFreeSlotFormatPool);
    FEN_CALL(DebugPrintStub);
    FEN_CYCLES(3);
    fen::St16(r, r[4] + kAId, kNone);
    r[0] = kNone;
    FEN_POP_RETURN(kR4);
}

// Unbinds the areas of layer 1 or 2, of one group or of all (-2): areas have
// nothing else to unbind, so they are freed.
FEN_FUNC(AreaUnbindGroup) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[2] = r[4];
    r[3] = r[5];
    r[0] = kDebugLevel;
    r[1] = fen::Ld32(r, kUnbindFormatPool);
    FEN_CALL_NTH(DebugPrintStub, 1);
    FEN_CYCLES(4);
    r[0] = r[4] & 0xFFFF;
    if (r[0] != 1 && r[0] != 2) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[6] = Block(r, kUnbindPool);
    return FreeSelected<kAllUnbind, true>(f, r);
}
