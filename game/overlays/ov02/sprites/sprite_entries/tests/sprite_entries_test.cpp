// Single entries, groups and the mark set on the real sprite pools, rings,
// heap, group utilities, single-entry rings and masked list routines.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace sprite_entries_test {
namespace {
using namespace ov02test;

class Ov2SpriteEntryTest : public Ov2Test {
protected:
    static constexpr u32 kBankTable = 0x02121000, kBanks = 0x02122000, kSingle = 0x02123000;
    static constexpr u32 kPairTable = 0x02124000, kMarkGlobal = 0x02124100, kRectOut = 0x02124200;
    static constexpr u32 kReleaseKeep = 0xFFFFFCFF;

    void SetUp() override {
        Ov2Test::SetUp();
        PlantSpritePools();
        UseListDoubles();
        Plant32(0x0234D6A8, kBankTable);
        Plant32(0x0234D300, kReleaseKeep);
        Plant32(0x0234D304, kPoolTableGlobal);
        for (u32 pool : {0x0234D5BCu, 0x0234D52Cu}) Plant32(pool, 0x01FF0000);
        Plant32(0x0234D528, 0xFE00FF00);
        for (u32 pool : {0x02334FD4u, 0x02334FECu, 0x023351D8u, 0x023350A8u, 0x02335198u}) Plant32(pool, kMarkGlobal);
        Plant32(0x023350A4, kPairTable);
        // Frame f of bank b has f % 3 + 1 sprites; triple k of it is (0x100 b + 16 f + k, 0x200 + k, 0x4000 + f).
        for (u32 b = 0; b < 2; b++) {
            const u32 bank = Bank(b);
            Plant32(kBankTable + 4 * b, bank);
            for (u32 f = 0; f < 16; f++) {
                const u32 data = 0x400 + f * 0x20;
                Plant32(bank + 8 * f, Sprites(f)), Plant32(bank + 8 * f + 4, data);
                for (u32 k = 0; k < Sprites(f); k++) {
                    nds->Poke16(bank + data + 6 * k, static_cast<u16>(0x100 * b + 16 * f + k));
                    nds->Poke16(bank + data + 6 * k + 2, static_cast<u16>(0x20 + k));
                    nds->Poke16(bank + data + 6 * k + 4, static_cast<u16>(0x4000 + f));
                }
            }
        }
        // Each screen's ring of single entries (word +0x800 + 4 x screen of the entry block) holds
        // one entry, kSingle + 8 x screen; Ov2ForwardE hands the ring on to the ring pop.
        Plant32(0x0234F2B8, kEntryTableGlobal), Plant32(0x0234F2BC, Ov2RingPop_routine.address);
        for (u32 i = 0; i < 2; i++) {
            PlantRing(SingleRing(i), 4, {kSingle + 8 * i});
            Plant32(kEntryTables + 0x800 + 4 * i, SingleRing(i));
        }
    }
    static u32 Bank(u32 b) { return kBanks + b * 0x1000; }
    static u32 SingleRing(u32 screen) { return kSingle + 0x100 + 0x40 * screen; }
    u32 SingleEntriesLeft(u32 screen) { return Peek8(SingleRing(screen) + kRingTop); }
    static u32 Sprites(u32 frame) { return frame % 3 + 1; }
    // Checks that `entry` holds sprite k of frame f of bank b.
    void ExpectSprite(u32 entry, u32 b, u32 f, u32 k) {
        EXPECT_EQ(Peek16(entry), 0x100 * b + 16 * f + k) << std::hex << entry;
        EXPECT_EQ(Peek16(entry + 2), 0x20 + k) << std::hex << entry;
        EXPECT_EQ(Peek16(entry + 4), 0x4000 + f) << std::hex << entry;
        EXPECT_EQ(Peek16(entry + 6), 0u) << std::hex << entry;
    }
    u32 FreeGroups(u32 pool) {
        const u32 ring = Peek32(PoolAt(pool) + kPoolRing), cap = Peek16(ring + kRingCapacity);
        return (Peek8(ring + kRingTop) + cap - Peek8(ring + kRingBottom)) % cap;
    }
    u32 Slot(u32 i) { return Peek32(Peek32(kMarkGlobal) + 4 * i); }
    u32 GroupNew(u32 bank, u32 frame, u32 placement) {
        return Call(Ov2GroupNew_routine, {bank, frame, placement}).r0;
    }
    // The pools' own records and rings and the divider, as their own tests see them.
    std::vector<ChangedBytes> PoolsAsLeft(MemoryWatch& watch) {
        return watch.AsLeftWithin(
            {{kPoolTable, kPoolTable + 2 * kPoolBytes}, {kPoolRings, kPoolRings + 0x200}, {0x04000280, 0x040002C0}});
    }
    // Sprite k of frame f of bank b as a group's entry holds it.
    static std::vector<ChangedBytes> SpriteRows(u32 entry, u32 b, u32 f, u32 k) {
        return {At16(entry, 0x100 * b + 16 * f + k), At16(entry + 2, 0x20 + k), At16(entry + 4, 0x4000 + f),
                At16(entry + 6, 0)};
    }
};

TEST_F(Ov2SpriteEntryTest, SingleEntryComesFromTheScreensStockFilledFromItsBank) {
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2SpriteNew_routine, {1, 4}).r0, kSingle + 8);
    // Taken from screen 1's ring (screen 0's keeps its entry) and filled by the frame copy: frame 4
    // holds two sprites, so the entry behind it is written too (the game's single-entry frames
    // hold one), each with a zero fourth halfword.
    watch.ExpectChanges(std::vector<ChangedBytes>{At16(kSingle + 8, 0x100 + 16 * 4), At16(kSingle + 10, 0x20),
                                                  At16(kSingle + 12, 0x4000 + 4), At16(kSingle + 14, 0),
                                                  At16(kSingle + 16, 0x100 + 16 * 4 + 1), At16(kSingle + 18, 0x21),
                                                  At16(kSingle + 20, 0x4000 + 4), At16(kSingle + 22, 0),
                                                  At8(SingleRing(1) + kRingTop, 0)} +
                        Division(4, 4));
}

TEST_F(Ov2SpriteEntryTest, GroupHoldsExactlyTheFramesSpritesFromTheBanksPool) {
    MemoryWatch watch = WatchMemory();
    const u32 low = GroupNew(1, 5, 1);
    // Exactly the frame's three sprites copied into the bottom of pool 1's entries; the group's
    // record and the pool's list and ring are the pool's own.
    watch.ExpectChanges(SpriteRows(EntryAt(1, 64), 1, 5, 0) + SpriteRows(EntryAt(1, 65), 1, 5, 1) +
                        SpriteRows(EntryAt(1, 66), 1, 5, 2) + PoolsAsLeft(watch));
    const u32 high = GroupNew(1, 2, 0);
    EXPECT_EQ(Peek8(low + kGroupCount), 3u);
    EXPECT_EQ(Peek32(low + kGroupEntries), EntryAt(1, 64)) << "from the bottom of pool 1";
    EXPECT_EQ(Peek32(high + kGroupEntries), EntryAt(1, 125)) << "three entries from the top";
    for (u32 k = 0; k < 3; k++) ExpectSprite(EntryAt(1, 64 + k), 1, 5, k), ExpectSprite(EntryAt(1, 125 + k), 1, 2, k);
    EXPECT_EQ(FreeGroups(1), 30u);
    EXPECT_EQ(FreeGroups(0), 32u);
}

TEST_F(Ov2SpriteEntryTest, ReleaseHidesUnlinksAndReturnsToTheRightPool) {
    for (u32 pool : {0u, 1u}) {
        SCOPED_TRACE(pool);
        const u32 g = GroupNew(pool, 1, 1); // two sprites
        const u32 first = Peek32(g + kGroupEntries);
        Plant32(first + 16, 0x12345678); // past the group
        const u32 P = PoolAt(pool), ring = Peek32(P + kPoolRing), top = Peek8(ring + kRingTop);
        MemoryWatch watch = WatchMemory();
        Call(Ov2GroupRelease_routine, {g});
        // Both entries hidden (the rest kept), the group unlinked with its links cleared and back on
        // its own pool's ring (its old slot still naming it); the entry past it and the other pool kept.
        std::vector<ChangedBytes> want{At32(P + kPoolHead + kGroupNext, P + kPoolTail),
                                       At32(P + kPoolTail + kGroupPrev, P + kPoolHead), ZerosAt(g + kGroupPrev, 8),
                                       At32(ring + kRingSlots + 4 * top, g), At8(ring + kRingTop, top + 1)};
        for (u32 k = 0; k < 2; k++)
            want.push_back(
                At32(first + 8 * k, (((0x100 * pool + 16 + k) | (0x20 + k) << 16) & kReleaseKeep) | 0x200));
        watch.ExpectChanges(want + Division(static_cast<s32>(top + 1), 33));
        EXPECT_EQ(FreeGroups(pool), 32u);
    }
}

TEST_F(Ov2SpriteEntryTest, ReleaseOfAnEmptyGroupStillReturnsIt) {
    const u32 g = GroupNew(0, 0, 1);
    Put8(g + kGroupCount, 0);
    const u32 first = Peek32(g + kGroupEntries), before = Peek32(first);
    Call(Ov2GroupRelease_routine, {g});
    EXPECT_EQ(Peek32(first), before);
    EXPECT_EQ(FreeGroups(0), 32u);
    EXPECT_EQ(Peek32(PoolAt(0) + kPoolHead + kGroupNext), PoolAt(0) + kPoolTail);
}

TEST_F(Ov2SpriteEntryTest, PointPlusSizeGivesTheRectangle) {
    // Halfwords with both bytes set, so each is read whole.
    Plant32(kRectOut - 8, 0x1234 | 0x8421 << 16), Plant32(kRectOut - 4, 0x0432 | 0x0116 << 16);
    MemoryWatch watch = WatchMemory();
    Call(Ov2PointAdd16_routine, {kRectOut - 8, kRectOut - 4, kRectOut});
    watch.ExpectChanges(
        {At16(kRectOut, 0x1234), At16(kRectOut + 2, 0x8421), At16(kRectOut + 4, 0x1666), At16(kRectOut + 6, 0x8537)});
}

TEST_F(Ov2SpriteEntryTest, MarkShowsReplaceEachOtherAndDestroyReleasesThem) {
    CreateHeap();
    Plant32(kMarkGlobal, 0);
    // The heap aligns every block to 4 whatever is asked: the request shows the alignment.
    OverlayThrough(2, Ov2AllocZero_routine.address, &Ov2AllocZero), ForgetCalls();
    MemoryWatch create = WatchMemory();
    Call(Ov2MarkSetCreate_routine, {});
    // Four cleared slots, 16 bytes aligned to 4 from the heap, named by the global.
    const u32 set = Peek32(kMarkGlobal);
    ExpectAllocation(set, 16, 4);
    ExpectCallsTo(Ov2AllocZero_routine, {{16, 4}}); // (size, alignment)
    create.ExpectChanges(HeapBookkeeping() + std::vector<ChangedBytes>{At32(kMarkGlobal, set), ZerosAt(set, 16)});

    // The priority and the place set for real, recorded: each new group whole (index -1) at priority 1,
    // then moved whole to its corner.
    OverlayThrough(2, Ov2GroupSetPriority_routine.address, &Ov2GroupSetPriority);
    OverlayThrough(2, Ov2GroupSetPos_routine.address, &Ov2GroupSetPos);
    OverlayThrough(2, Ov2GroupNew_routine.address, &Ov2GroupNew), ForgetCalls();
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2MarkCornersShow_routine, {16, 200, 24, 150});
        // The four slots and their groups' entries (checked below); the pools are their own.
        std::vector<ChangedBytes> rows;
        for (u32 i = 0; i < 4; i++) rows.push_back(At32(set + 4 * i, Slot(i)));
        watch.ExpectChanges(rows + PoolsAsLeft(watch) + watch.AsLeftWithin({{EntryAt(0, 64), EntryAt(0, 128)}}));
    }
    // (bank 0, the corner's frame 6 to 9, placement 1 from the bottom)
    ExpectCallsTo(Ov2GroupNew_routine, {{0, 6, 1}, {0, 7, 1}, {0, 8, 1}, {0, 9, 1}});
    ExpectCallsTo(Ov2GroupSetPriority_routine,
                  {{Slot(0), ~0u, 1}, {Slot(1), ~0u, 1}, {Slot(2), ~0u, 1}, {Slot(3), ~0u, 1}});
    ExpectCallsTo(
        Ov2GroupSetPos_routine,
        {{Slot(0), ~0u, 16, 24}, {Slot(1), ~0u, 200, 24}, {Slot(2), ~0u, 16, 150}, {Slot(3), ~0u, 200, 150}});
    EXPECT_EQ(FreeGroups(0), 28u);
    const u32 corners[4][2] = {{16, 24}, {200, 24}, {16, 150}, {200, 150}};
    for (u32 i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const u32 g = Slot(i), first = Peek32(g + kGroupEntries);
        EXPECT_EQ(Peek8(g + kGroupCount), Sprites(6 + i)) << "frame " << 6 + i;
        EXPECT_EQ((Peek32(first) >> 16) & 0x1FF, corners[i][0]);
        EXPECT_EQ(Peek32(first) & 0xFF, corners[i][1]);
        EXPECT_EQ((Peek16(first + 4) >> 10) & 3, 1u) << "priority 1";
        EXPECT_EQ(Peek16(first + 4) & 0xF3FF, 0x4000 + 6 + i);
    }

    // Kind 2 pairs frames 11 and 3 (two sprites and one).
    Put8(kPairTable + 4, 11), Put8(kPairTable + 5, 3);
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2MarkPairShow_routine, {2, 40, 180, 96});
        // Two slots of the pair, the other two cleared; the groups' entries are checked below.
        watch.ExpectChanges(
            std::vector<ChangedBytes>{At32(set, Slot(0)), At32(set + 4, Slot(1)), ZerosAt(set + 8, 8)} +
            PoolsAsLeft(watch) + watch.AsLeftWithin({{EntryAt(0, 64), EntryAt(0, 128)}}));
    }
    EXPECT_EQ(FreeGroups(0), 30u) << "the four corners went back first";
    EXPECT_EQ(Slot(2), 0u);
    EXPECT_EQ(Slot(3), 0u);
    const u32 a = Peek32(Slot(0) + kGroupEntries), b = Peek32(Slot(1) + kGroupEntries);
    EXPECT_EQ(Peek8(Slot(0) + kGroupCount), 3u);
    EXPECT_EQ(Peek8(Slot(1) + kGroupCount), 1u);
    EXPECT_EQ(Peek32(a) & 0x01FF00FF, 40u << 16 | 96);
    EXPECT_EQ(Peek32(a + 8) & 0x01FF00FF, 41u << 16 | (96 + 1)) << "entry 1 keeps its offset from entry 0";
    EXPECT_EQ(Peek32(b) & 0x01FF00FF, 180u << 16 | 96);

    // Corners over the held pair: the pair's two groups go back before the four are taken.
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2MarkCornersShow_routine, {8, 100, 12, 60});
        std::vector<ChangedBytes> rows;
        for (u32 i = 0; i < 4; i++) rows.push_back(At32(set + 4 * i, Slot(i)));
        watch.ExpectChanges(rows + PoolsAsLeft(watch) + watch.AsLeftWithin({{EntryAt(0, 64), EntryAt(0, 128)}}));
    }
    EXPECT_EQ(FreeGroups(0), 28u) << "the pair went back first";
    EXPECT_EQ(Peek32(Peek32(Slot(3) + kGroupEntries)) & 0x01FF00FF, 100u << 16 | 60);

    const std::vector<u32> headers = HeapHeaders();
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2MarkSetDestroy_routine, {});
        // The slots cleared, the set freed and its word cleared, its groups released (hidden, back in
        // the pool).
        watch.ExpectChanges(std::vector<ChangedBytes>{ZerosAt(set, 16), At32(kMarkGlobal, 0)} +
                            HeapBookkeeping(kArena, headers) + PoolsAsLeft(watch) +
                            watch.AsLeftWithin({{EntryAt(0, 64), EntryAt(0, 128)}}));
    }
    EXPECT_EQ(FreeGroups(0), 32u);
    EXPECT_EQ(Peek32(a) & 0x300, 0x200u) << "hidden on release";
}

TEST_F(Ov2SpriteEntryTest, ClearReleasesTheMarksUpToTheLastSlotAndSkipsEmptyOnes) {
    CreateHeap();
    Plant32(kMarkGlobal, 0);
    Call(Ov2MarkSetCreate_routine, {});
    const u32 set = Peek32(kMarkGlobal);
    Call(Ov2MarkCornersShow_routine, {16, 200, 24, 150});
    // Slot 1 empty (its group no longer the set's); slot 3 the last one held.
    const u32 last = Slot(3);
    Plant32(set + 4, 0);
    MemoryWatch watch = WatchMemory();
    Call(Ov2MarkSetClear_routine, {});
    // The three slots held cleared (slot 1 not stored), their groups released.
    watch.ExpectChanges(std::vector<ChangedBytes>{ZerosAt(set, 4), ZerosAt(set + 8, 8)} + PoolsAsLeft(watch) +
                        watch.AsLeftWithin({{EntryAt(0, 64), EntryAt(0, 128)}}));
    EXPECT_EQ(FreeGroups(0), 31u) << "three back in the stock";
    EXPECT_EQ(Peek32(Peek32(last + kGroupEntries)) & 0x300, 0x200u) << "the last one hidden too";
    CallChanging(Ov2MarkSetClear_routine, {}, {}); // all empty: nothing
}

} // namespace
} // namespace sprite_entries_test
