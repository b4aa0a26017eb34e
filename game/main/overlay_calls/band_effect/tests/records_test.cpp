// The band effect's records over a bump heap double: open in both modes,
// loading the three files with their graphics offsets, the accessors with and
// without an effect, and the release of everything on close.
#include <gtest/gtest.h>

#include "game/main/overlay_calls/layout.h"
#include "game/tests/fixture/game_test.h"

namespace band_records_test {
namespace {

using namespace fentest;

constexpr u32 kAnchor = 0x021C0000, kHeap = 0x02200000, kItemsSize = 8036;
constexpr u32 kAllocTarget = 0x02380000, kFreeTarget = 0x02380100, kOverlayOpen = 0x022C2340,
              kOverlayClose = 0x022C23B0;
constexpr u32 kLoadByName = 0x0201DE4C, kLoadAlloc = 0x0201DF38, kHandOver = 0x0201E12C, kBufferDone = 0x0201E13C,
              kRes56Load = 0x0201D3DC, kRes56Set = 0x0201D9C8, kContainerFree = 0x0201E020, kResDrop = 0x0201D72C,
              kPoolFull = 0x0201F248, kPoolRelease = 0x0201F2AC, kDebug = 0x0200C1FC;
constexpr u32 kNames1 = 0x021C0100, kNames2 = 0x021C0200, kResTableWord = 0x021C0300;

class BandRecordsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        for (u32 pool : {0x0206AB90u, 0x0206ABACu, 0x0206AD28u, 0x0206AD7Cu, 0x0206AD9Cu, 0x0206ADB4u, 0x0206BB8Cu})
            Plant32(pool, kAnchor);
        Plant32(kAnchor + 8, 0);
        Plant32(0x0206AB94, kItemsSize);
        Plant32(0x02001184, kAllocTarget);
        Plant32(0x02001198, kFreeTarget);
        Plant32(0x0206AD2C, kNames1), Plant32(0x0206AD30, kNames2);
        Plant32(0x0206AD34, 0x021C0400), Plant32(0x0206AD38, 0x021C0500);
        Plant32(0x0206AD3C, 0x021C0600), Plant32(0x0206AD40, 0x021C0700);
        Plant32(0x0206AD44, 0x021C0800), Plant32(0x021C0800, kResTableWord), Plant32(0x0206AD48, 0x99);
        Plant32(0x0206BB90, 0x021C0900), Plant32(0x021C0900, 0x10ABC); // the object record: a word past a halfword
        Plant32(0x0206BBDC, 0x021C0A00);
        next = kHeap;
        Fake(kAllocTarget, [this](u32* r) {
            const u32 at = next;
            next += (r[1] + 0xFF) & ~0xFFu;
            Fill(at, r[1], 0xEE);
            return at;
        });
        for (u32 a : {kFreeTarget, kOverlayOpen, kOverlayClose, kLoadByName, kHandOver, kBufferDone, kRes56Set,
                      kContainerFree, kResDrop, kPoolFull, kPoolRelease, kDebug})
            Spy(a);
        Fake(kLoadAlloc, [](u32* r) { return 0xC0000000 | r[0]; });
        Returns(kRes56Load, 0x12345);
    }
    u32 Work() { return Peek32(kAnchor + 8); }
    std::vector<u32> R0s(u32 address) {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(address)) out.push_back(c.r0);
        return out;
    }
    u32 next = kHeap;
};

TEST_F(BandRecordsTest, OpenBuildsTheRecordsOfEachMode) {
    Through(MemZero8_routine.address, &MemZero8);
    for (u32 mode : {1u, 2u}) {
        SCOPED_TRACE(mode);
        callLog.calls.clear();
        Plant32(kAnchor + 8, 0);
        const u32 heap = next;
        MemoryWatch watch = WatchMemory();
        Call(BandFxOpen_routine, {mode});
        const u32 w = Work();
        ASSERT_EQ(w, heap) << "the work is the first block";
        // The anchor's word and the whole work block; the blocks after it are checked field by field below.
        watch.ExpectChanges(watch.AsLeftWithin({{w + 0x100, next}}) +
                            std::vector{At32(kAnchor + 8, w), At32(w, mode), ZerosAt(w + 4, 32),
                                        At32(w + 36, Peek32(w + 36)), At32(w + 40, mode == 1 ? Peek32(w + 40) : 0),
                                        ZerosAt(w + 44, 20)});
        // The cleared block hides a narrow store of 0 or of a small value: the last store to each field the
        // routine sets after the clears has the field's width.
        const u32 list0 = Peek32(w + 36);
        struct Field {
            u32 at, width;
        } fields[] = {{w + 4 + 28, 4}, {w + 4 + 24, 2}, {w, 4},      {w + 44, 4},
                      {w + 48, 1},     {w + 52, 4},     {w + 49, 1}, {list0 + 724, 4}};
        const std::vector<fentest::BusStore> stores = watch.Stores();
        for (const Field& f : fields) {
            u32 width = 0;
            for (const fentest::BusStore& st : stores)
                if (st.address == f.at) width = st.width;
            EXPECT_EQ(width, f.width) << "the last store to 0x" << std::hex << f.at;
        }
        EXPECT_EQ(Peek32(w), mode);
        EXPECT_EQ(Bytes(w + 4, 32), std::vector<fen::u8>(32, 0));
        EXPECT_EQ(Bytes(w + 44, 20), std::vector<fen::u8>(20, 0));
        const u32 list = Peek32(w + 36), count = mode == 1 ? 5 : 4;
        // The heap's (heap, size, kind): the work block, the item block of mode 1, the list and its two
        // entry arrays.
        std::vector<std::vector<u32>> allocs = {{0, 64, 1}};
        if (mode == 1) allocs.push_back({0, kItemsSize, 6});
        allocs.insert(allocs.end(), {{0, 732, 6}, {0, 88 * count, 6}, {0, 88 * count, 6}});
        ExpectCallsTo(kAllocTarget, allocs);
        EXPECT_EQ(Peek32(list + 724), count);
        EXPECT_EQ(Peek32(list + 728), w + 4);
        for (u32 i = 0; i < count; i++) {
            EXPECT_EQ(Peek16(Peek32(list) + 88 * i), 0xFFFFu);
            EXPECT_EQ(Peek16(Peek32(list + 4) + 88 * i), 0xFFFFu);
        }
        // The entry past the last is not the list's (the heap's padding, left as it was).
        EXPECT_NE(Peek16(Peek32(list) + 88 * count), 0xFFFFu);
        EXPECT_NE(Peek16(Peek32(list + 4) + 88 * count), 0xFFFFu);
        const u32 items = Peek32(w + 40);
        // The clears (address, size): the work and its graphics set, the item block and each of its 80 slots,
        // the list; a clear covered by an earlier one shows only here.
        std::vector<ArgList> clears = {{w, 64}, {w + 4, 32}};
        if (mode == 1) {
            clears.push_back({items, kItemsSize});
            for (u32 i = 0; i < 80; i++) clears.push_back({items + 88 * i, 88});
        }
        clears.push_back({list, 732});
        ExpectCallsTo(MemZero8_routine, clears);
        if (mode == 1) {
            for (u32 i = 0; i < 80; i++) EXPECT_EQ(Peek16(items + 88 * i), 0xFFFFu);
            EXPECT_EQ(Peek16(items + 88), 0xFFFFu);
            EXPECT_EQ(Peek32(items + 88 + 4), 0u);
            EXPECT_EQ(Peek16(items + 7044), 0xFFFFu);
            EXPECT_EQ(Peek32(items + 8028), w + 4);
            // The slots past the last stay as the clear left them.
            EXPECT_EQ(Peek16(items + 88 * 80), 0u);
            EXPECT_EQ(Peek16(items + 88 * 81), 0u);
            EXPECT_EQ(Peek8(items + 8032), 0u);
        } else {
            EXPECT_EQ(items, 0u);
        }
        EXPECT_EQ(R0s(kOverlayOpen), std::vector<u32>{128});
        EXPECT_EQ(Call(BandFxIsRunning_routine, {}).r0, 1u);
    }
}

TEST_F(BandRecordsTest, LoadHandsTheFilesOverAtTheirOffsetsOnce) {
    // The mode is a whole word: 0x10001 is no mode 1 and takes mode 2's row of the name tables.
    for (u32 mode : {1u, 2u, 0x10001u}) {
        SCOPED_TRACE(mode);
        Plant32(kAnchor + 8, 0);
        Call(BandFxOpen_routine, {mode});
        Put8(Work() + 49, 1); // beside the pending mark: the mark read or cleared wider than a byte shows
        callLog.calls.clear();
        Call(BandFxLoad_routine, {});
        EXPECT_TRUE(CallsTo(kLoadByName).empty()); // not asked yet
        Call(BandFxMarkLoadPending_routine, {});
        const u32 row = mode == 1 ? 0 : 8, gfx = Work() + 4;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(BandFxLoad_routine, {}).r0, 1u);
        // The three files' places and graphics offsets and the palette's index in the graphics record, the
        // pending mark taken; nothing else (the buffers are the loader's doubles').
        watch.ExpectChanges({At32(gfx + 0, 0xC21C0500), At32(gfx + 4, 0x8000), At32(gfx + 8, 0xC21C0700),
                             At32(gfx + 12, 0xA000), At32(gfx + 16, 0xC0000000 | (kNames2 + row)), At32(gfx + 20, 0),
                             fentest::At16(gfx + 24, 0x2345), At32(gfx + 28, 0xE000), At8(Work() + 48, 0)});
        std::vector<fentest::Call> names = CallsTo(kLoadByName), handed = CallsTo(kHandOver);
        ASSERT_EQ(names.size(), 3u);
        EXPECT_EQ(names[0].r1, kNames1 + row);
        EXPECT_EQ(names[1].r1, 0x021C0400u);
        EXPECT_EQ(names[2].r1, 0x021C0600u);
        EXPECT_EQ(names[1].r0, names[2].r0); // buffer record 2 twice
        EXPECT_NE(names[0].r0, names[1].r0);
        ASSERT_EQ(handed.size(), 3u);
        for (u32 k = 0; k < 3; k++) {
            EXPECT_EQ(handed[k].r0, names[k].r0);
            EXPECT_EQ(handed[k].r1, (std::vector<u32>{0, 0x8000, 0xA000})[k]);
            EXPECT_EQ(handed[k].r2, k);
            EXPECT_EQ(names[k].r2, 6u);
        }
        EXPECT_EQ(R0s(kBufferDone), (std::vector<u32>{names[0].r0, names[1].r0, names[1].r0}));
        EXPECT_EQ(Peek32(gfx + 16), 0xC0000000 | (kNames2 + row));
        EXPECT_EQ(Peek32(gfx + 0), 0xC21C0500u);
        EXPECT_EQ(Peek32(gfx + 8), 0xC21C0700u);
        EXPECT_EQ(Peek32(gfx + 20), 0u);
        EXPECT_EQ(Peek32(gfx + 4), 0x8000u);
        EXPECT_EQ(Peek32(gfx + 12), 0xA000u);
        EXPECT_EQ(Peek32(gfx + 28), 0xE000u);
        EXPECT_EQ(Peek16(gfx + 24), 0x2345u);
        EXPECT_EQ(CallsTo(kRes56Load).at(0).r0, kResTableWord);
        EXPECT_EQ(CallsTo(kRes56Load).at(0).r1, 0x99u);
        fentest::Call set = CallsTo(kRes56Set).at(0);
        EXPECT_EQ(std::vector<u32>({set.r0, set.r1, set.r2, set.r3, set.stack[0], set.stack[1]}),
                  std::vector<u32>({0x2345, 704, 0, 1, 1, 0}));
        // The whole sequence: each file into its 8-byte buffer record of the frame, its graphics by name, the
        // hand-over at the offset with the file's kind, the buffer done; then the palette.
        const u32 buf1 = names[0].r0, buf2 = names[1].r0, sp = CallChecks().outerSp;
        for (u32 b : {buf1, buf2}) {
            EXPECT_LE(b + 8, sp);
            EXPECT_GT(b, sp - 0x100);
        }
        ExpectCallList({{kLoadByName, {buf1, kNames1 + row, 6}},
                        {kLoadAlloc, {kNames2 + row, 0}},
                        {kHandOver, {buf1, 0, 0}},
                        {kBufferDone, {buf1}},
                        {kLoadByName, {buf2, 0x021C0400, 6}},
                        {kLoadAlloc, {0x021C0500, 0}},
                        {kHandOver, {buf2, 0x8000, 1}},
                        {kBufferDone, {buf2}},
                        {kLoadByName, {buf2, 0x021C0600, 6}},
                        {kLoadAlloc, {0x021C0700, 0}},
                        {kHandOver, {buf2, 0xA000, 2}},
                        {kBufferDone, {buf2}},
                        {kRes56Load, {kResTableWord, 0x99}},
                        {kRes56Set, {0x2345, 704, 0, 1, 1, 0}}});
        Call(BandFxLoad_routine, {});
        EXPECT_EQ(CallsTo(kLoadByName).size(), 3u);
    }
    // A palette index past 0x7FFF is kept as its halfword and handed on sign-extended.
    Returns(kRes56Load, 0x1A345);
    Call(BandFxMarkLoadPending_routine, {});
    callLog.calls.clear();
    Call(BandFxLoad_routine, {});
    EXPECT_EQ(Peek16(Work() + 4 + 24), 0xA345u);
    ExpectCallsTo(kRes56Set, {{0xFFFFA345, 704, 0, 1, 1, 0}});
}

TEST_F(BandRecordsTest, AccessorsWithAndWithoutAnEffect) {
    constexpr u32 kNotAnAnswer = 0x5A5A5A5A; // r0 before each query, so an unset result shows
    // No work: nothing anywhere changes (a store through the null work would land in the ITCM).
    MemoryWatch none = WatchMemory();
    Call(BandFxSetDelay_routine, {45});
    Call(BandFxCountBump_routine, {});
    Call(BandFxMarkLoadPending_routine, {});
    EXPECT_EQ(Call(BandFxIsRunning_routine, {kNotAnAnswer}).r0, 0u);
    none.ExpectUnchanged();
    EXPECT_EQ(Call(BandFxLoad_routine, {}).r0, 1u);
    Call(BandFxClose_routine, {});
    EXPECT_TRUE(CallsTo(kOverlayClose).empty());

    Call(BandFxOpen_routine, {2});
    const u32 w = Work();
    Plant32(w + 52, 0x7FFFFFFF); // the bump carries through every byte
    Plant32(w + 56, 0x3C2D1E0F);
    MemoryWatch some = WatchMemory();
    Call(BandFxSetDelay_routine, {45});
    Call(BandFxCountBump_routine, {});
    Call(BandFxMarkLoadPending_routine, {});
    some.ExpectChanges({At8(w + 48, 1), At32(w + 52, 0x80000000), At32(w + 56, 45)});
    struct Case {
        u32 stopping, running;
    } cases[] = {{0, 1}, {1, 0}, {0x80, 0}};
    for (const Case& c : cases) {
        Put8(w + 49, c.stopping);
        EXPECT_EQ(Call(BandFxIsRunning_routine, {kNotAnAnswer}).r0, c.running) << c.stopping;
    }
}

TEST_F(BandRecordsTest, CloseReleasesEverything) {
    constexpr u32 kC1 = 0x021F1000, kC2 = 0x021F2000, kC3 = 0x021F3000;
    for (u32 mode : {1u, 2u}) {
        for (bool live : {false, true}) {
            SCOPED_TRACE(mode * 10 + live);
            Plant32(kAnchor + 8, 0);
            Call(BandFxOpen_routine, {mode});
            const u32 w = Work(), list = Peek32(w + 36), items = Peek32(w + 40);
            const u32 arrays[2] = {Peek32(list), Peek32(list + 4)};
            // The three containers' addresses, and the object resource's id below -0x80.
            Plant32(w + 20, kC1), Plant32(w + 4, kC2), Plant32(w + 12, kC3);
            Put16(w + 28, 0xFF70);
            if (live) {
                Put16(Peek32(list + 4), 0);  // band end 0: index 0 is reported
                Put16(Peek32(list) + 88, 7); // band 1
                if (items) Put16(items + 7044, 9);
            }
            callLog.calls.clear();
            MemoryWatch watch = WatchMemory();
            Call(BandFxClose_routine, {});
            // The work's list and items words cleared and the anchor's word; the freed blocks after the work's
            // (its list, the two arrays, the items) as the release left them.
            ASSERT_LT(w, list);
            watch.ExpectChanges(watch.AsLeftWithin({{w + 0x100, next}}) +
                                std::vector{At32(w + 36, 0), At32(w + 40, 0), At32(kAnchor + 8, 0)});
            EXPECT_EQ(R0s(kOverlayClose), std::vector<u32>{w});
            std::vector<u32> released = live ? std::vector<u32>{0, 7} : std::vector<u32>{};
            if (live && items) released.push_back(9);
            EXPECT_EQ(R0s(kPoolRelease), released);
            EXPECT_EQ(CallsTo(kDebug).size(), live ? 1u : 0u);
            // The heap's (heap, block), in release order.
            std::vector<std::vector<u32>> freed = {{0, arrays[0]}, {0, arrays[1]}, {0, list}};
            if (items) freed.push_back({0, items});
            freed.push_back({0, w});
            ExpectCallsTo(kFreeTarget, freed);
            EXPECT_EQ(R0s(kContainerFree), (std::vector<u32>{kC1, kC2, kC3}));
            EXPECT_EQ(CallsTo(kResDrop).at(0).r0, 0x10ABCu);
            EXPECT_EQ(CallsTo(kResDrop).at(0).r1, 0xFFFFFF70u);
            EXPECT_EQ(callLog.Count(kPoolFull), 1u);
            EXPECT_EQ(Work(), 0u);
            // In order: the overlay's close, the list's entries (A[i] then B[i]) and its blocks, the items'
            // slots and central sprite and their block, the three containers, the object resource by its signed
            // id, the work; the pool's recheck last.
            std::vector<CallRow> calls = {{kOverlayClose, {w}}};
            if (live) calls.insert(calls.end(), {{kDebug, {0x021C0A00}}, {kPoolRelease, {0}}, {kPoolRelease, {7}}});
            calls.insert(calls.end(),
                         {{kFreeTarget, {0, arrays[0]}}, {kFreeTarget, {0, arrays[1]}}, {kFreeTarget, {0, list}}});
            if (items) {
                if (live) calls.push_back({kPoolRelease, {9}});
                calls.push_back({kFreeTarget, {0, items}});
            }
            calls.insert(calls.end(), {{kContainerFree, {kC1}},
                                       {kContainerFree, {kC2}},
                                       {kContainerFree, {kC3}},
                                       {kResDrop, {0x10ABC, 0xFFFFFF70}},
                                       {kFreeTarget, {0, w}},
                                       {kPoolFull, {}}});
            ExpectCallList(calls);
        }
    }
    // The overlay's close may drop the work itself: nothing is left to release.
    constexpr u32 kGone = 0x021F4000;
    Fake(kOverlayClose, [this](u32* r) {
        Plant32(kAnchor + 8, 0);
        return r[0];
    });
    Plant32(kAnchor + 8, kGone);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(BandFxClose_routine, {});
    watch.ExpectChanges({At32(kAnchor + 8, 0)});
    ExpectCallList({{kOverlayClose, {kGone}}});
}

// The list made directly: its two arrays of `count` entries from kind 6,
// every entry's index halfword -1 and the halfword after it the heap's.
TEST_F(BandRecordsTest, ListCreateMakesCountFreeEntries) {
    constexpr u32 kGfx = 0x021C5A5C;
    Through(MemZero8_routine.address, &MemZero8); // the clear's stores are its own
    for (u32 count : {0u, 3u}) {
        SCOPED_TRACE(count);
        callLog.calls.clear();
        const u32 list = next;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(BandFxListCreate_routine, {kGfx, count}).r0, list);
        ExpectCallsTo(kAllocTarget, {{0, 732, 6}, {0, 88 * count, 6}, {0, 88 * count, 6}});
        // The list cleared whole but for its arrays, count and graphics; each array as the heap gave it
        // (0xEE here) but for its entries' index halfwords.
        std::vector<fen::u8> header(732, 0);
        auto word = [&](u32 at, u32 v) {
            for (u32 k = 0; k < 4; k++) header[at + k] = static_cast<fen::u8>(v >> (8 * k));
        };
        word(0, Peek32(list)), word(4, Peek32(list + 4)), word(724, count), word(728, kGfx);
        std::vector<ChangedBytes> rows = {{list, header}};
        for (u32 a : {Peek32(list), Peek32(list + 4)}) {
            std::vector<fen::u8> entries(88 * count, 0xEE);
            for (u32 i = 0; i < count; i++) entries[88 * i] = entries[88 * i + 1] = 0xFF;
            if (count != 0) rows.push_back({a, entries});
        }
        watch.ExpectChanges(rows);
        watch.ExpectFieldWidths([list](u32 a) { return a == list + 724 || a == list + 728 ? 4u : 0u; });
        ExpectCallsTo(MemZero8_routine, {{list, 732}});
        EXPECT_EQ(Peek32(list + 724), count);
        EXPECT_EQ(Peek32(list + 728), kGfx);
        for (u32 a : {Peek32(list), Peek32(list + 4)}) {
            for (u32 i = 0; i < count; i++) {
                EXPECT_EQ(Peek16(a + 88 * i), 0xFFFFu) << i;
                EXPECT_EQ(Peek16(a + 88 * i + 2), 0xEEEEu) << i;
            }
            EXPECT_NE(Peek16(a + 88 * count), 0xFFFFu) << "nothing past the last entry";
        }
    }
}

// One entry released directly: -1 is free already; index 0 is reported
// first; the entry is then zeroed and marked free.
TEST_F(BandRecordsTest, EntryReleaseByItsSignedIndex) {
    constexpr u32 kEntry = 0x021C6000;
    for (u32 index : {0xFFFFu, 0u, 7u, 0x7FFFu}) {
        SCOPED_TRACE(index);
        callLog.calls.clear();
        PlantDistinct(kEntry, 92, 0x81);
        Put16(kEntry, index);
        MemoryWatch watch = WatchMemory();
        Call(BandFxEntryRelease_routine, {kEntry});
        if (index == 0xFFFF) {
            watch.ExpectUnchanged();
            ExpectCallList({});
            continue;
        }
        watch.ExpectChanges({At16(kEntry, 0xFFFF), ZerosAt(kEntry + 2, 86)});
        std::vector<CallRow> calls;
        if (index == 0) calls.push_back({kDebug, {0x021C0A00}});
        calls.push_back({kPoolRelease, {index}});
        ExpectCallList(calls);
    }
}

} // namespace
} // namespace band_records_test
