// The band effect's records: the work record under the global anchor, the
// list of bands and band ends, the item block of mode 1; opening, loading the
// three graphics files, the small accessors and the release of everything.
#include "game/main/overlay_calls/layout.h"

using namespace ovcalls;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;
// BandFxAnchor
constexpr u32 kAnchorWork = 8;
// BandFxWork
constexpr u32 kWorkSize = 64, kWorkMode = 0, kWorkGfx = 4, kWorkList = 36, kWorkItems = 40, kWorkHold = 44,
              kWorkLoadPending = 48, kWorkFinished = 49, kWorkCounter = 52, kWorkDelay = 56;
// BandFxGfxSet (from work +4)
constexpr u32 kGfxSize = 32, kGfxIndex = 24, kGfxOffset = 28;
// BandFxList
constexpr u32 kListSize = 732, kListA = 0, kListB = 4, kListCount = 724, kListGfx = 728;
// BandFxEntry, BandFxItemBlock
constexpr u32 kEntrySize = 88, kItemSlots = 80, kItemsCentral = 7044, kItemsGfx = 8028;
constexpr u32 kHeapWork = 1, kHeapParts = 6;
// Overlay 10's routines told of the effect's opening and closing.
constexpr u32 kOverlayOpen = 0x022C2340, kOverlayClose = 0x022C23B0;

inline u32 Work(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool) + kAnchorWork); }
} // namespace

// A new list of `count` bands and band ends, every entry free.
FEN_FUNC(BandFxListCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[0] = kListSize;
    r[1] = kHeapParts;
    FEN_CALL_NTH(MemAlloc, 1);
    r[4] = r[0];
    r[1] = kListSize;
    FEN_CALL(MemZero8);
    fen::St32(r, r[4] + kListGfx, r[5]);
    r[0] = r[6] * kEntrySize;
    r[1] = kHeapParts;
    FEN_CALL_NTH(MemAlloc, 2);
    fen::St32(r, r[4] + kListA, r[0]);
    r[0] = r[6] * kEntrySize;
    r[1] = kHeapParts;
    FEN_CALL_NTH(MemAlloc, 3);
    fen::St32(r, r[4] + kListB, r[0]);
    for (r[0] = 0; r[0] < r[6]; r[0]++) {
        FEN_CYCLES(6);
        fen::St16(r, fen::Ld32(r, r[4] + kListA) + r[0] * kEntrySize, kNone);
        fen::St16(r, fen::Ld32(r, r[4] + kListB) + r[0] * kEntrySize, kNone);
    }
    fen::St32(r, r[4] + kListCount, r[6]);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Creates the effect in mode 1 (bands, central sprite, spawners) or 2 (bands).
FEN_FUNC(BandFxOpen) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[0];
    r[0] = kWorkSize;
    r[1] = kHeapWork;
    FEN_CALL_NTH(MemAlloc, 1);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, 0x0206AB90) + kAnchorWork, r[4]);
    r[1] = kWorkSize;
    FEN_CALL_NTH(MemZero8, 1);
    r[0] = r[4] + kWorkGfx;
    r[1] = kGfxSize;
    FEN_CALL_NTH(MemZero8, 2);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kWorkGfx + kGfxOffset, 0);
    fen::St16(r, r[4] + kWorkGfx + kGfxIndex, 0);
    fen::St32(r, r[4] + kWorkMode, r[5]);
    if (r[5] == 1) {
        r[0] = fen::Ld32(r, 0x0206AB94);
        r[1] = kHeapParts;
        FEN_CALL_NTH(MemAlloc, 2);
        r[6] = r[0];
        r[1] = fen::Ld32(r, 0x0206AB94);
        FEN_CALL_NTH(MemZero8, 3);
        for (r[7] = 0; r[7] < kItemSlots; r[7]++) {
            FEN_CYCLES(4);
            r[0] = r[6] + r[7] * kEntrySize;
            r[1] = kEntrySize;
            FEN_CALL_NTH(MemZero8, 4);
            fen::St16(r, r[6] + r[7] * kEntrySize, kNone);
        }
        FEN_CYCLES(5);
        fen::St16(r, r[6] + kItemsCentral, kNone);
        fen::St32(r, r[6] + kItemsGfx, r[4] + kWorkGfx);
        fen::St32(r, r[4] + kWorkItems, r[6]);
        r[0] = r[4] + kWorkGfx;
        r[1] = 5;
        FEN_CALL_NTH(BandFxListCreate, 1);
        fen::St32(r, r[4] + kWorkList, r[0]);
    } else {
        r[0] = r[4] + kWorkGfx;
        r[1] = 4;
        FEN_CALL_NTH(BandFxListCreate, 2);
        fen::St32(r, r[4] + kWorkList, r[0]);
    }
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kWorkHold, 0);
    fen::St8(r, r[4] + kWorkLoadPending, 0);
    fen::St32(r, r[4] + kWorkCounter, 0);
    fen::St8(r, r[4] + kWorkFinished, 0);
    r[0] = 128;
    OVCALLS_CALL_AT(kOverlayOpen, 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Asks for the graphics to be loaded.
FEN_FUNC(BandFxMarkLoadPending) {
    FEN_CYCLES(4);
    r[0] = Work(r, 0x0206ABAC);
    if (r[0] != 0) fen::St8(r, r[0] + kWorkLoadPending, 1);
    FEN_RETURN_LR();
}

// Loads one file into the buffer record at sp + `buffer`, its container into
// gfx + `container`, hands its data over at the running graphics offset with
// upload kind `kind`, then records that offset at gfx + `offset` and moves
// the running offset on by `size`.
#define LOAD_FILE(buffer, name, containerName, container, kind, offset, size, nth) \
    do {                                                                           \
        r[0] = r[fen::SP] + (buffer);                                              \
        r[1] = (name);                                                             \
        r[2] = 6;                                                                  \
        FEN_CALL_NTH(ResLoadByName, nth);                                          \
        r[0] = (containerName);                                                    \
        r[1] = 0;                                                                  \
        FEN_CALL_NTH(ResLoadByNameAlloc, nth);                                     \
        fen::St32(r, r[5] + (container), r[0]);                                    \
        r[0] = r[fen::SP] + (buffer);                                              \
        r[1] = fen::Ld32(r, r[5] + kGfxOffset);                                    \
        r[2] = (kind);                                                             \
        FEN_CALL_NTH(ObjRecVeneer1e12c, nth);                                      \
        r[0] = r[fen::SP] + (buffer);                                              \
        FEN_CALL_NTH(ResFn1e13c, nth);                                             \
        FEN_CYCLES(6);                                                             \
        fen::St32(r, r[5] + (offset), fen::Ld32(r, r[5] + kGfxOffset));            \
        fen::St32(r, r[5] + kGfxOffset, fen::Ld32(r, r[5] + kGfxOffset) + (size)); \
    } while (0)

// Loads the three graphics files and the object resource once asked to.
FEN_FUNC(BandFxLoad) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 24; // buffer records 1 (+8) and 2 (+16), two stack words
    r[4] = Work(r, 0x0206AD28);
    if (r[4] == 0 || fen::Ld8(r, r[4] + kWorkLoadPending) == 0) goto done;
    r[5] = r[4] + kWorkGfx;
    r[6] = fen::Ld32(r, r[4] + kWorkMode) == 1 ? 0 : 8; // the row of the name tables
    LOAD_FILE(8, fen::Ld32(r, 0x0206AD2C) + r[6], fen::Ld32(r, 0x0206AD30) + r[6], 16, 0, 20, 0x8000, 1); // the bands
    LOAD_FILE(16, fen::Ld32(r, 0x0206AD34), fen::Ld32(r, 0x0206AD38), 0, 1, 4, 0x2000, 2);  // band ends and items
    LOAD_FILE(16, fen::Ld32(r, 0x0206AD3C), fen::Ld32(r, 0x0206AD40), 8, 2, 12, 0x4000, 3); // the central sprite
    // The object resource.
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x0206AD44));
    r[1] = fen::Ld32(r, 0x0206AD48);
    FEN_CALL(Res56Load);
    fen::St16(r, r[5] + kGfxIndex, r[0]);
    fen::OutArg(r, 0, 1);
    fen::OutArg(r, 1, 0);
    r[0] = fen::LdS16(r, r[5] + kGfxIndex);
    r[1] = 704;
    r[2] = 0;
    r[3] = 1;
    FEN_CALL(Res56Fn1d9c8);
    fen::St8(r, r[4] + kWorkLoadPending, 0);
done:
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

#undef LOAD_FILE

// Whether the effect exists and has not finished.
FEN_FUNC(BandFxIsRunning) {
    FEN_CYCLES(5);
    r[0] = Work(r, 0x0206AD7C);
    r[0] = r[0] != 0 && fen::Ld8(r, r[0] + kWorkFinished) == 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Raises the effect's counter.
FEN_FUNC(BandFxCountBump) {
    FEN_CYCLES(5);
    r[0] = Work(r, 0x0206AD9C);
    if (r[0] != 0) fen::St32(r, r[0] + kWorkCounter, fen::Ld32(r, r[0] + kWorkCounter) + 1);
    FEN_RETURN_LR();
}

// Sets the start delay in frames.
FEN_FUNC(BandFxSetDelay) {
    FEN_CYCLES(5);
    r[1] = Work(r, 0x0206ADB4);
    if (r[1] != 0) fen::St32(r, r[1] + kWorkDelay, r[0]);
    FEN_RETURN_LR();
}

// Releases the sprites, blocks, graphics and the work record.
FEN_FUNC(BandFxClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = fen::Ld32(r, 0x0206BB8C);
    r[0] = fen::Ld32(r, r[7] + kAnchorWork);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    OVCALLS_CALL_AT(kOverlayClose, 1);
    r[4] = fen::Ld32(r, r[7] + kAnchorWork);
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    r[5] = fen::Ld32(r, r[4] + kWorkList);
    if (r[5] != 0) {
        for (r[6] = 0; r[6] < fen::Ld32(r, r[5] + kListCount); r[6]++) {
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, r[5] + kListA) + r[6] * kEntrySize;
            FEN_CALL_NTH(BandFxEntryRelease, 1);
            r[0] = fen::Ld32(r, r[5] + kListB) + r[6] * kEntrySize;
            FEN_CALL_NTH(BandFxEntryRelease, 2);
        }
        r[0] = fen::Ld32(r, r[5] + kListA);
        FEN_CALL_NTH(MemFree, 1);
        r[0] = fen::Ld32(r, r[5] + kListB);
        FEN_CALL_NTH(MemFree, 2);
        r[0] = r[5];
        FEN_CALL_NTH(MemFree, 3);
        fen::St32(r, r[4] + kWorkList, 0);
    }
    r[5] = fen::Ld32(r, r[4] + kWorkItems);
    if (r[5] != 0) {
        for (r[6] = 0; r[6] < kItemSlots; r[6]++) {
            FEN_CYCLES(4);
            r[0] = r[5] + r[6] * kEntrySize;
            FEN_CALL_NTH(BandFxEntryRelease, 3);
        }
        r[0] = r[5] + kItemsCentral;
        FEN_CALL_NTH(BandFxEntryRelease, 4);
        r[0] = r[5];
        FEN_CALL_NTH(MemFree, 4);
        fen::St32(r, r[4] + kWorkItems, 0);
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[4] + 20);
    FEN_CALL_NTH(ResFn1e020, 1);
    r[0] = fen::Ld32(r, r[4] + 4);
    FEN_CALL_NTH(ResFn1e020, 2);
    r[0] = fen::Ld32(r, r[4] + 12);
    FEN_CALL_NTH(ResFn1e020, 3);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x0206BB90));
    r[1] = fen::LdS16(r, r[4] + kWorkGfx + kGfxIndex);
    FEN_CALL(ObjRecVeneer1d72c);
    r[0] = r[4];
    FEN_CALL_NTH(MemFree, 5);
    fen::St32(r, r[7] + kAnchorWork, 0);
    FEN_CALL(Pool68UpdateFull);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Frees an entry's pool sprite and marks the entry free.
FEN_FUNC(BandFxEntryRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::LdS16(r, r[4]);
    if (r[0] == kNone) FEN_POP_RETURN(kR4);
    if (r[0] == 0) {
        r[0] = fen::Ld32(r, 0x0206BBDC);
        FEN_CALL(DebugFormat256);
    }
    r[0] = fen::LdS16(r, r[4]);
    FEN_CALL(Pool68Release);
    r[0] = r[4];
    r[1] = kEntrySize;
    FEN_CALL(MemZero8);
    fen::St16(r, r[4], kNone);
    FEN_POP_RETURN(kR4);
}
