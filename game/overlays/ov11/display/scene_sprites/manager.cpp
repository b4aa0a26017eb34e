// The scene sprite manager: its block of span tables and slot pools, created,
// reset and released with the scene mode; the two priority overrides; the
// graphics allocator that gives a sprite a run of slots and a span of units;
// the sprite frame counter.
#include "game/overlays/ov11/display/scene_sprites/sprite_layout.h"

using namespace ov11sprite;

namespace {
// Pool words naming the manager's pointer word.
constexpr u32 kMgrPoolCreate = 0x022F467C, kMgrPoolRelease = 0x022F4818, kMgrPoolAlloc = 0x022F508C,
              kMgrPoolFree = 0x022F5270;
// The two attribute overrides and the block holding their priority words.
constexpr u32 kOverride1PoolCreate = 0x022F4680, kOverride2PoolCreate = 0x022F4684, kOverride1Pool = 0x022F472C,
              kOverride2Pool = 0x022F47B4, kPrio1Pool = 0x022F4730, kPrio2Pool = 0x022F47B8,
              kCopySourcePool = 0x022F47E8, kCopyDestPool = 0x022F47EC, kCopyPrioPool = 0x022F47F0;
constexpr u32 kPrio1 = 12, kPrio2 = 16;
constexpr u32 kPrioMask = 0xC00, kPrioShift = 10, kAttrH2 = 4, kAttrH5 = 10;
// The display settings block and the word the reset clears.
constexpr u32 kSettingsPool = 0x022F4688, kResetWordPool = 0x022F46B0;
constexpr u32 kSettingsHalves[] = {0x18, 0x1E, 0x24, 0x2A};
// The fatal reports: location records and formats.
constexpr u32 kDiagLocationPool = 0x022F5090, kNoSpanFormatPool = 0x022F5098, kFullFormatPool = 0x022F5094;
constexpr u32 kNoSpanLocation = 0x10, kFullLocation = 0x18, kBestFitMode = 3;
constexpr u32 kFrameCounterPool = 0x022F5B84;
constexpr u32 kWideSlotId = 16;

u32 SpanEntry(u32* r, u32 table, u32 i) { return fen::Ld32(r, table + kTabEntries) + i * kSpanSize; }
// Moves entries [from, used) one place up.
void SpansOpen(u32* r, u32 table, u32 from, u32 used) {
    for (u32 i = used; Less(from, i); i--) {
        const u32 dst = SpanEntry(r, table, i), src = SpanEntry(r, table, i - 1);
        fen::St32(r, dst + kSpanState, fen::Ld32(r, src + kSpanState));
        fen::St16(r, dst + kSpanFirst, fen::Ld16(r, src + kSpanFirst));
        fen::St16(r, dst + kSpanCount, fen::Ld16(r, src + kSpanCount));
    }
}
// Removes entry `at`: the entries behind it move down one place.
void SpansClose(u32* r, u32 table, u32 at) {
    const u32 used = fen::Ld32(r, table + kTabUsed);
    for (u32 i = at; Less(i + 1, used); i++) {
        const u32 dst = SpanEntry(r, table, i), src = SpanEntry(r, table, i + 1);
        fen::St32(r, dst + kSpanState, fen::Ld32(r, src + kSpanState));
        fen::St16(r, dst + kSpanFirst, fen::Ld16(r, src + kSpanFirst));
        fen::St16(r, dst + kSpanCount, fen::Ld16(r, src + kSpanCount));
    }
    fen::St32(r, table + kTabUsed, used - 1);
}
// Entry `into` takes over entry `from`'s units; `from` goes.
void SpansMerge(u32* r, u32 table, u32 into, u32 from) {
    const u32 a = SpanEntry(r, table, into);
    fen::St16(r, a + kSpanCount, fen::Ld16(r, a + kSpanCount) + fen::Ld16(r, SpanEntry(r, table, from) + kSpanCount));
    SpansClose(r, table, from);
}
} // namespace

// Creates the manager with both kinds' span tables and slot pools, and sets up
// the shadow graphics, the overrides and the display settings.
FEN_FUNC(SpriteMgrCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[0] = kMgrSize;
    r[1] = kMgrKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(8);
    fen::St32(r, fen::Ld32(r, kMgrPoolCreate), r[0]);
    r[4] = r[0];
    r[0] = 0x2C0;
    r[1] = 0x1C0;
    r[2] = 0;
    FEN_CALL_OVERLAY(Ov10Fn2bda84);
    FEN_CYCLES(3);
    r[0] = 0x8000;
    r[1] = 0xB;
    FEN_CALL_OVERLAY(Ov10Fn2bdb80);
    FEN_CYCLES(2);
    r[0] = 0x3C0;
    FEN_CALL(KindSpriteSetup);
    FEN_CYCLES(6);
    r[0] = r[4] + kMgrSpansA;
    r[1] = 0;
    r[2] = kUnitsA;
    r[3] = r[4] + kMgrEntriesA;
    fen::OutArg(r, 0, kSpanCapA);
    FEN_CALL_NTH(GfxSpanTableInit, 1);
    FEN_CYCLES(6);
    r[0] = r[4] + kMgrSpansB;
    r[1] = 0;
    r[2] = kUnitsB;
    r[3] = r[4] + kMgrEntriesB;
    fen::OutArg(r, 0, kSpanCapB);
    FEN_CALL_NTH(GfxSpanTableInit, 2);
    for (r[5] = 0; r[5] < kSlotsA; r[5]++) {
        FEN_CYCLES(6);
        r[6] = r[4] + kMgrSlotsA + r[5] * kSlotSize;
        fen::St32(r, r[6] + kSlotState, kSlotFree);
        fen::St32(r, r[6] + kSlotId, r[5] + kFirstIdA);
        fen::St32(r, r[6] + kSlotOwner, 0);
    }
    for (r[5] = 0; r[5] < kSlotsB; r[5]++) {
        FEN_CYCLES(6);
        r[6] = r[4] + kMgrSlotsB + r[5] * kSlotSize;
        fen::St32(r, r[6] + kSlotState, kSlotFree);
        fen::St32(r, r[6] + kSlotId, r[5]);
        fen::St32(r, r[6] + kSlotOwner, 0);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kOverride1PoolCreate);
    FEN_CALL_NTH(GfxAttrMaskInit, 1);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kOverride2PoolCreate);
    FEN_CALL_NTH(GfxAttrMaskInit, 2);
    FEN_CYCLES(16);
    r[0] = fen::Ld32(r, kSettingsPool);
    for (const u32 half : kSettingsHalves) fen::St16(r, r[0] + half, fen::Ld16(r, r[0] + half) & 0xF3FF);
    fen::St16(r, r[0] + 0x2A, fen::Ld16(r, r[0] + 0x2A) | 0x800);
    fen::St32(r, r[0] + 4, 0);
    fen::St32(r, r[0] + 8, 2);
    fen::St32(r, r[0] + 0, 0);
    r[0] = kNone;
    FEN_CALL(SpritePrioOverride1Set);
    FEN_CYCLES(2);
    r[0] = kNone;
    FEN_CALL(SpritePrioOverride2Set);
    FEN_CYCLES(3);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Scene reset: both overrides back to no id; the allocations stay.
FEN_FUNC(SpriteMgrReset) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    fen::St32(r, fen::Ld32(r, kResetWordPool), 0);
    r[0] = kNone;
    FEN_CALL(SpritePrioOverride1Set);
    FEN_CYCLES(2);
    r[0] = kNone;
    FEN_CALL(SpritePrioOverride2Set);
    FEN_POP_RETURN(kR3);
}

namespace {
// The body of both priority setters: the override rebuilt with the id's
// priority, 2 for an id of class 5, 6 or 8 and 3 otherwise.
template <u32 OverridePool, u32 PrioPool, u32 PrioWord>
fen::Flow PrioOverrideSet(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, OverridePool);
    FEN_CALL(GfxAttrMaskInit);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(Rec12KindPlain);
    FEN_CYCLES(12);
    r[1] = r[0] == 0 ? 2 : 3;
    r[0] = fen::Ld32(r, OverridePool);
    fen::St16(r, r[0] + kAttrH5, (fen::Ld16(r, r[0] + kAttrH5) & ~kPrioMask) | r[1] << kPrioShift);
    fen::St16(r, r[0] + kAttrH2, fen::Ld16(r, r[0] + kAttrH2) & ~kPrioMask);
    fen::St32(r, fen::Ld32(r, PrioPool) + PrioWord, r[1]);
    FEN_POP_RETURN(kR4);
}
} // namespace

// Sets the first override's priority for a script's id (-1 = none).
FEN_FUNC(SpritePrioOverride1Set) { return PrioOverrideSet<kOverride1Pool, kPrio1Pool, kPrio1>(f, r); }

// Sets the second override's priority for an id (-1 = none).
FEN_FUNC(SpritePrioOverride2Set) { return PrioOverrideSet<kOverride2Pool, kPrio2Pool, kPrio2>(f, r); }

// The second override and priority become copies of the first.
FEN_FUNC(SpritePrioOverrideCopy) {
    FEN_CYCLES(14);
    r[1] = fen::Ld32(r, kCopySourcePool);
    r[2] = fen::Ld32(r, kCopyDestPool);
    for (r[3] = 0; r[3] < 12; r[3] += 2) fen::St16(r, r[2] + r[3], fen::Ld16(r, r[1] + r[3]));
    r[0] = fen::Ld32(r, kCopyPrioPool);
    fen::St32(r, r[0] + kPrio2, fen::Ld32(r, r[0] + kPrio1));
    FEN_RETURN_LR();
}

// Mode end: overlay 10's graphics go first, then the block.
FEN_FUNC(SpriteMgrRelease) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL_OVERLAY(Ov10FxSystemFree);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, kMgrPoolRelease);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// Gives a sprite the first free run of its request's slot count and the
// smallest free span of units that holds its unit count (twice that for slot
// ids from 16 on). Returns 0, changing nothing, when no run is free.
FEN_FUNC(SpriteGfxAlloc) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[10] = fen::Ld32(r, fen::Ld32(r, kMgrPoolAlloc));
    const bool kindB = fen::Ld8(r, r[4] + kSprRequest) != 0;
    r[5] = r[10] + (kindB ? kMgrSlotsB : kMgrSlotsA);
    const u32 poolSize = kindB ? kSlotsB : kSlotsA;
    r[6] = fen::LdS16(r, r[1] + 4); // slots wanted
    r[7] = fen::LdS16(r, r[1] + 2); // units wanted
    // First fit over the pool; a zero count takes the first free slot.
    r[8] = kNone; // first slot of the run
    r[9] = 0;     // free slots counted
    r[2] = kNone;
    for (r[3] = 0; r[3] < poolSize; r[3]++) {
        FEN_CYCLES(6);
        if (fen::Ld32(r, r[5] + r[3] * kSlotSize + kSlotState) != kSlotFree) {
            r[9] = 0;
            continue;
        }
        if (r[9] == 0) r[8] = r[3];
        r[9]++;
        if (!Less(r[9], r[6])) {
            r[2] = r[8];
            break;
        }
    }
    if (r[2] == kNone) {
        FEN_CYCLES(3);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    FEN_CYCLES(12);
    r[8] = r[5] + r[2] * kSlotSize;
    fen::St16(r, r[4] + kSprFirstSlot, r[2]);
    fen::St8(r, r[4] + kSprSlotId, fen::Ld32(r, r[8] + kSlotId));
    fen::St16(r, r[4] + kSprSlots, r[6]);
    fen::St32(r, r[8] + kSlotState, kSlotRunHead);
    fen::St32(r, r[8] + kSlotOwner, r[4]);
    for (r[3] = 1; Less(r[3], r[6]); r[3]++) {
        FEN_CYCLES(4);
        fen::St32(r, r[8] + r[3] * kSlotSize + kSlotState, kSlotRunTail);
    }
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[8] + kSlotId) >= kWideSlotId) r[7] = fen::Lsl(r[7], 1);
    // Best fit over the span table: the first of the smallest free spans.
    r[5] = r[10] + (kindB ? kMgrSpansB : kMgrSpansA);
    r[8] = kNone;
    for (r[3] = 0; Less(r[3], fen::Ld32(r, r[5] + kTabUsed)); r[3]++) {
        FEN_CYCLES(8);
        const u32 e = SpanEntry(r, r[5], r[3]);
        if (fen::Ld32(r, e + kSpanState) & 1) continue;
        const u32 count = fen::LdS16(r, e + kSpanCount);
        if (Less(count, r[7])) continue;
        if (r[8] == kNone || Less(count, fen::LdS16(r, SpanEntry(r, r[5], r[8]) + kSpanCount))) r[8] = r[3];
    }
    if (r[8] == kNone) {
        // Fatal: the game stops in the report.
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, kDiagLocationPool) + kNoSpanLocation;
        r[1] = fen::Ld32(r, kNoSpanFormatPool);
        r[2] = r[5];
        r[3] = r[7];
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, kBestFitMode);
        FEN_CALL_NTH(DiagnosticFormat, 1);
        r[fen::SP] += 8;
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    FEN_CYCLES(6);
    r[9] = SpanEntry(r, r[5], r[8]);
    r[6] = fen::LdS16(r, r[9] + kSpanCount);
    if (Less(r[7], r[6])) {
        FEN_CYCLES(8);
        r[2] = fen::Ld32(r, r[5] + kTabUsed);
        if (r[2] == fen::Ld32(r, r[5] + kTabCapacity)) {
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, kDiagLocationPool) + kFullLocation;
            r[1] = fen::Ld32(r, kFullFormatPool);
            r[2] = r[2] + 1;
            r[3] = fen::Ld32(r, r[5] + kTabCapacity);
            FEN_CALL_NTH(DiagnosticFormat, 2);
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
        }
        SpansOpen(r, r[5], r[8] + 1, r[2]);
        fen::St32(r, r[5] + kTabUsed, r[2] + 1);
        const u32 behind = SpanEntry(r, r[5], r[8] + 1);
        fen::St32(r, behind + kSpanState, kSpanFree);
        fen::St16(r, behind + kSpanFirst, fen::Ld16(r, r[9] + kSpanFirst) + r[7]);
        fen::St16(r, behind + kSpanCount, r[6] - r[7]);
        fen::St16(r, r[9] + kSpanCount, r[7]);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[9] + kSpanState, kSpanTaken);
    r[0] = fen::LdS16(r, r[9] + kSpanFirst);
    if (Less(r[0], 0)) {
        FEN_CYCLES(10);
        fen::St32(r, r[4] + kSprPlaced, kNone);
        fen::St8(r, r[4] + kSprRestart, 0);
        fen::St16(r, r[4] + kSprFirstUnit, kNone);
        fen::St16(r, r[4] + kSprUnits, 0);
        fen::St16(r, r[4] + kSprSpeed, 0);
        fen::St16(r, r[4] + kSprStepAcc, 0);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    FEN_CYCLES(4);
    fen::St16(r, r[4] + kSprUnits, r[7]);
    fen::St16(r, r[4] + kSprFirstUnit, r[0]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Gives a sprite's span back, merged with free neighbours, and frees its slot run.
FEN_FUNC(SpriteGfxFree) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[7] = fen::Ld32(r, fen::Ld32(r, kMgrPoolFree));
    const bool kindB = fen::Ld8(r, r[4] + kSprRequest) != 0;
    r[1] = fen::LdS16(r, r[4] + kSprFirstUnit);
    if (!Less(r[1], 0)) {
        FEN_CYCLES(4);
        r[5] = r[7] + (kindB ? kMgrSpansB : kMgrSpansA);
        r[6] = kNone;
        for (r[3] = 0; Less(r[3], fen::Ld32(r, r[5] + kTabUsed)); r[3]++) {
            FEN_CYCLES(5);
            if (fen::LdS16(r, SpanEntry(r, r[5], r[3]) + kSpanFirst) == r[1]) {
                r[6] = r[3];
                break;
            }
        }
        if (r[6] != kNone) {
            FEN_CYCLES(10);
            fen::St32(r, SpanEntry(r, r[5], r[6]) + kSpanState, kSpanFree);
            if (Less(r[6] + 1, fen::Ld32(r, r[5] + kTabUsed)) &&
                fen::Ld32(r, SpanEntry(r, r[5], r[6] + 1) + kSpanState) == kSpanFree)
                SpansMerge(r, r[5], r[6], r[6] + 1);
            if (Less(0, r[6]) && fen::Ld32(r, SpanEntry(r, r[5], r[6] - 1) + kSpanState) == kSpanFree)
                SpansMerge(r, r[5], r[6] - 1, r[6]);
            fen::St16(r, r[4] + kSprFirstUnit, kNone);
            fen::St16(r, r[4] + kSprUnits, 0);
        }
    }
    FEN_CYCLES(4);
    r[1] = fen::LdS16(r, r[4] + kSprFirstSlot);
    if (!Less(r[1], 0)) {
        FEN_CYCLES(8);
        r[5] = r[7] + (kindB ? kMgrSlotsB : kMgrSlotsA);
        const u32 poolSize = kindB ? kSlotsB : kSlotsA;
        fen::St32(r, r[5] + r[1] * kSlotSize + kSlotOwner, 0);
        fen::St32(r, r[5] + r[1] * kSlotSize + kSlotState, kSlotFree);
        for (r[3] = r[1] + 1; Less(r[3], poolSize); r[3]++) {
            FEN_CYCLES(5);
            const u32 slot = r[5] + r[3] * kSlotSize;
            if (fen::Ld32(r, slot + kSlotState) != kSlotRunTail) break;
            fen::St32(r, slot + kSlotState, kSlotFree);
        }
        FEN_CYCLES(5);
        fen::St16(r, r[4] + kSprFirstSlot, kNone);
        fen::St8(r, r[4] + kSprSlotId, kNone);
        fen::St16(r, r[4] + kSprSlots, 0);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// One more frame for the sprites' alternate-frame blinking.
FEN_FUNC(SpriteFrameCount) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kFrameCounterPool);
    r[0] = fen::Ld32(r, r[1]) + 1;
    fen::St32(r, r[1], r[0]);
    FEN_RETURN_LR();
}

// A span table over a unit range: one free span covering all of it.
FEN_FUNC(GfxSpanTableInit) {
    FEN_CYCLES(12);
    r[12] = fen::InArg(r, f, 0);
    fen::St16(r, r[0] + kTabFirst, r[1]);
    fen::St16(r, r[0] + kTabCount, r[2]);
    fen::St32(r, r[0] + kTabEntries, r[3]);
    fen::St32(r, r[0] + kTabUsed, 1);
    fen::St32(r, r[0] + kTabCapacity, r[12]);
    fen::St32(r, r[3] + kSpanState, kSpanFree);
    fen::St16(r, r[3] + kSpanFirst, r[1]);
    fen::St16(r, r[3] + kSpanCount, r[2]);
    FEN_RETURN_LR();
}
