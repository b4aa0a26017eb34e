// OAM buffers: object entries submitted during a frame with a priority level,
// ordered by level into a shadow of the object attribute memory whose unused
// slots are hidden, and copied to OAM when marked dirty.
#include "game/declarations/main.h"
#include "game/main/display/records.h"
#include "runtime/kit.h"

using namespace display;

namespace {
// OamBuffer
constexpr u32 kOamCapacity = 0, kOamLevels = 4, kOamUsed = 8, kOamHeads = 12, kOamEntries = 16, kOamDirty = 20,
              kOamDestination = 24, kOamShadow = 28;
// Submitted entry: three attributes and the next entry of the same level.
constexpr u32 kEntryBytes = 8, kEntryNext = 6;
constexpr u32 kEmptyLevel = 0xFFFF;
// Attribute 0 with bit 9 set and bit 8 clear: the object is not drawn.
constexpr u32 kHiddenAttr0 = 0x200;

inline void HideSlot(u32* r, u32 slot) {
    fen::St16(r, slot + 0, kHiddenAttr0);
    fen::St16(r, slot + 2, 0);
    fen::St16(r, slot + 4, 0);
}
} // namespace

// Sets up a buffer of n slots and m levels with its blocks from the game heap.
FEN_FUNC(OamBufferInit) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::InArg(r, f, 0);
    fen::St32(r, r[4] + kOamCapacity, r[5]);
    fen::St32(r, r[4] + kOamLevels, r[2]);
    fen::St8(r, r[4] + kOamDirty, 0);
    fen::St32(r, r[4] + kOamDestination, r[3]);
    if (static_cast<s32>(r[2]) > 0) {
        FEN_CYCLES(4);
        r[0] = fen::Lsl(r[2], 1);
        r[1] = r[6];
        FEN_CALL_NTH(MemAlloc, 1);
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kOamHeads, r[0]);
        r[0] = fen::Lsl(r[5], 3);
        r[1] = r[6];
        FEN_CALL_NTH(MemAlloc, 2);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kOamEntries, r[0]);
    } else {
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kOamHeads, 0);
        fen::St32(r, r[4] + kOamEntries, 0);
    }
    FEN_CYCLES(4);
    r[0] = fen::Lsl(r[5], 3);
    r[1] = r[6];
    FEN_CALL_NTH(MemAlloc, 3);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kOamShadow, r[0]);
    r[0] = r[4];
    FEN_CALL(OamBufferClear);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Asks for the shadow to be copied at the next upload.
FEN_FUNC(OamBufferMarkDirty) {
    FEN_CYCLES(4);
    r[1] = 1;
    fen::St8(r, r[0] + kOamDirty, r[1]);
    FEN_RETURN_LR();
}

// Writes the queued entries into the shadow by level, from the last slot
// down: hidden slots first, then level 0, 1, ... each in its chain's order
// (most recent first), so level 0 ends up highest and the first submitted
// entry of a level lowest.
FEN_FUNC(OamBufferOrder) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    const u32 used = fen::Ld32(r, r[4] + kOamUsed);
    if (static_cast<s32>(used) <= 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(8);
    const u32 capacity = fen::Ld32(r, r[4] + kOamCapacity);
    r[5] = fen::Ld32(r, r[4] + kOamShadow) + fen::Lsl(capacity, 3); // one past the next slot to fill
    for (r[6] = capacity - used; static_cast<s32>(r[6]) > 0; r[6] -= 1) {
        FEN_CYCLES(7);
        r[5] -= kEntryBytes;
        HideSlot(r, r[5]);
    }
    const u32 heads = fen::Ld32(r, r[4] + kOamHeads), entries = fen::Ld32(r, r[4] + kOamEntries);
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(fen::Ld32(r, r[4] + kOamLevels)); r[6] += 1) {
        FEN_CYCLES(7);
        const u32 head = heads + fen::Lsl(r[6], 1);
        r[7] = fen::LdS16(r, head);
        fen::St16(r, head, kEmptyLevel);
        while (static_cast<s32>(r[7]) >= 0) {
            FEN_CYCLES(12);
            const u32 entry = entries + fen::Lsl(r[7], 3);
            r[5] -= kEntryBytes;
            fen::St16(r, r[5] + 0, fen::Ld16(r, entry + 0));
            fen::St16(r, r[5] + 2, fen::Ld16(r, entry + 2));
            fen::St16(r, r[5] + 4, fen::Ld16(r, entry + 4));
            r[7] = fen::LdS16(r, entry + kEntryNext);
        }
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kOamUsed, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Copies a dirty shadow whole to OAM.
FEN_FUNC(OamBufferUpload) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + kOamDirty) == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(5);
    // The copy reads memory, not the data cache.
    r[0] = fen::Ld32(r, r[4] + kOamShadow);
    r[1] = fen::Lsl(fen::Ld32(r, r[4] + kOamCapacity), 3);
    FEN_CALL(SysDCacheFlushRange);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[4] + kOamDestination);
    r[1] = fen::Ld32(r, r[4] + kOamShadow);
    r[2] = fen::Lsl(fen::Ld32(r, r[4] + kOamCapacity), 3);
    FEN_CALL(MemCopy32);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kOamDirty, 0);
    FEN_POP_RETURN(kR4);
}

// Empties the queue and hides every slot of the shadow.
FEN_FUNC(OamBufferClear) {
    FEN_CYCLES(6);
    fen::St32(r, r[0] + kOamUsed, 0);
    r[2] = fen::Ld32(r, r[0] + kOamShadow);
    for (r[1] = 0; static_cast<s32>(r[1]) < static_cast<s32>(fen::Ld32(r, r[0] + kOamCapacity)); r[1] += 1) {
        FEN_CYCLES(9);
        HideSlot(r, r[2]);
        fen::St16(r, r[2] + 6, 0);
        r[2] += kEntryBytes;
    }
    FEN_CYCLES(3);
    if (static_cast<s32>(fen::Ld32(r, r[0] + kOamLevels)) > 0) {
        r[2] = fen::Ld32(r, r[0] + kOamHeads);
        for (r[1] = 0; static_cast<s32>(r[1]) < static_cast<s32>(fen::Ld32(r, r[0] + kOamLevels)); r[1] += 1) {
            FEN_CYCLES(6);
            fen::St16(r, r[2] + fen::Lsl(r[1], 1), kEmptyLevel);
        }
    }
    FEN_RETURN_LR();
}

// Queues one entry at a level (clamped to the buffer's levels); dropped when
// the buffer is full.
FEN_FUNC(OamBufferAdd) {
    FEN_CYCLES(8);
    const u32 used = fen::Ld32(r, r[0] + kOamUsed);
    if (static_cast<s32>(used) >= static_cast<s32>(fen::Ld32(r, r[0] + kOamCapacity))) FEN_RETURN_LR();
    FEN_CYCLES(16);
    const u32 levels = fen::Ld32(r, r[0] + kOamLevels);
    u32 level = r[2];
    if (static_cast<s32>(level) < 0) level = 0;
    if (static_cast<s32>(level) >= static_cast<s32>(levels)) level = levels - 1;
    const u32 head = fen::Ld32(r, r[0] + kOamHeads) + fen::Lsl(level, 1);
    const u32 entry = fen::Ld32(r, r[0] + kOamEntries) + fen::Lsl(used, 3);
    fen::St16(r, entry + 0, fen::Ld16(r, r[1] + 0));
    fen::St16(r, entry + 2, fen::Ld16(r, r[1] + 2));
    fen::St16(r, entry + 4, fen::Ld16(r, r[1] + 4));
    fen::St16(r, entry + kEntryNext, fen::Ld16(r, head));
    fen::St16(r, head, used);
    fen::St32(r, r[0] + kOamUsed, used + 1);
    FEN_RETURN_LR();
}
