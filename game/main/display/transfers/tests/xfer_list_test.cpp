// VRAM transfer records and lists: copies, zero-fills and nibble expansions
// read back from the console's OBJ VRAM, destinations advanced by the written
// size, and the 224-record limit.
#include "game/main/display/tests/video_memory_test.h"

namespace xfer_list_test {
namespace {

using namespace d2test;


constexpr u32 kRec = 0x02100000, kList = 0x02110000, kBlocks = 0x02120000, kSrc = 0x02130000;
constexpr u32 kClearDouble = 0x02310000;
constexpr u32 kCount = 3584;

class XferListTest : public DisplayTest {
protected:
    // VRAM is the console's own bus here (read back by the tests): every byte of main RAM must be as it was.
    u32 OnlyVram(const fen::Routine& routine, std::initializer_list<u32> args) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, args).r0;
        watch.ExpectChangesWithin({{0x02000000, 0x03000000}}, {});
        return result;
    }
    // Block list entries {source, size, unread}, ended by a size of 0.
    void Blocks(const std::vector<std::pair<u32, u32>>& entries) {
        u32 at = kBlocks;
        for (auto [source, size] : entries) {
            Plant32(at, source), Plant32(at + 4, size), Plant32(at + 8, 0xDEAD);
            at += 12;
        }
        Plant32(at, 0x1234), Plant32(at + 4, 0), Plant32(at + 8, 0);
    }
    void FillVram(u32 bytes, u16 value) {
        for (u32 i = 0; i < bytes; i += 2) Put16(kObjVram + i, value);
    }
    u32 Count() { return Peek16(kList + kCount); }
    // Every store at its field's width: the records' words, parameter halfword and kind byte, and the count's
    // halfword (a count below 256 stored a byte wide leaves the same bytes).
    static void ExpectListFieldWidths(MemoryWatch& watch) {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a == kList + kCount) return 2;
            if (a < kList || a >= kList + kCount) return 0;
            const u32 at = (a - kList) % 16;
            return at < 12 ? (at % 4 == 0 ? 4 : 0) : at == 12 ? 2 : at == 14 ? 1 : 0;
        });
    }
    // A record's fields as rows of the memory effect: size, source,
    // destination, parameter (u16), kind (u8); byte +15 is no field.
    static std::vector<ChangedBytes> RecordRows(u32 at, const std::vector<u32>& f) {
        return {At32(at, f[0]), At32(at + 4, f[1]), At32(at + 8, f[2]), At16(at + 12, f[3]), At8(at + 14, f[4])};
    }
    // A record's fields: size, source, destination, parameter, kind.
    std::vector<u32> Record(u32 at) {
        return {Peek32(at), Peek32(at + 4), Peek32(at + 8), Peek16(at + 12), Peek8(at + 14)};
    }
};

TEST_F(XferListTest, RecordSetDoublesTheSizeOfExpansions) {
    struct Case {
        u32 kind, param, size, stored;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 0x40, 0x40}, {1, 0x12345, 0x40, 0x80}, {2, 7, 0x40, 0x80}, {3, 0, 0x40, 0x40},
        {0x101, 0, 0x40, 0x80}, // only the kind's low byte counts
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        PlantDistinct(kRec, 20, c.kind);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(GfxXferRecSet_routine, {kRec, kObjVram, kSrc, c.size}, {c.kind, c.param}).r0, c.stored);
        watch.ExpectChanges(RecordRows(kRec, {c.stored, kSrc, kObjVram, c.param & 0xFFFF, c.kind & 0xFF}));
    }
}

TEST_F(XferListTest, RecordRunCopiesFillsAndExpandsIntoVram) {
    PlantBytes(kSrc, {0x50, 0x00, 0x21, 0x43, 0x11, 0x22, 0x33, 0x44});
    struct Case {
        const char* what;
        u32 kind, source, size, param;
        std::vector<u8> want; // the first bytes of VRAM; 0xEE marks bytes left as they were
    };
    const Case cases[] = {
        {"copy", 0, kSrc, 8, 0, {0x50, 0x00, 0x21, 0x43, 0x11, 0x22, 0x33, 0x44, 0xEE, 0xEE}},
        // Nibbles 0, 5, 0, 0, 1, 2, 3, 4: zero stays 0, others take the bank.
        {"bank 3", 1, kSrc, 8, 0xFFF3, {0x00, 0x35, 0x00, 0x00, 0x31, 0x32, 0x33, 0x34, 0xEE, 0xEE}},
        {"no bank", 2, kSrc, 8, 0, {0x00, 0x05, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0xEE, 0xEE}},
        {"fill", 1, 0, 8, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE}},
        {"unknown kind", 9, kSrc, 8, 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillVram(0x20, 0xEEEE);
        Call(GfxXferRecSet_routine, {kRec, kObjVram, c.source, c.size / (c.kind == 1 || c.kind == 2 ? 2 : 1)},
             {c.kind, c.param});
        OnlyVram(GfxXferRecRun_routine, {kRec}); // the record stays
        EXPECT_EQ(Bytes(kObjVram, static_cast<u32>(c.want.size())), c.want);
    }
    // A size past a halfword is run whole, by the fill and by the copy (into main RAM here, to see every byte).
    constexpr u32 kDst = 0x02160000, kBig = 0x10004;
    for (u32 source : {0u, kSrc}) {
        SCOPED_TRACE(source);
        Call(GfxXferRecSet_routine, {kRec, kDst, source, kBig}, {0, 0});
        const std::vector<u8> want = source ? Bytes(kSrc, kBig) : std::vector<u8>(kBig, 0);
        MemoryWatch watch = WatchMemory();
        Call(GfxXferRecRun_routine, {kRec});
        watch.ExpectChanges({{kDst, want}});
    }
    // The expansions too: every source nibble of a record whose doubled size is past a halfword, each
    // into a byte (low nibble first; with a bank, a non-zero one takes it in its high nibble).
    constexpr u32 kHalfBig = 0x8004;
    for (auto [kind, bank] : {std::pair{1u, 3u}, std::pair{2u, 0u}}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(Call(GfxXferRecSet_routine, {kRec, kDst, kSrc, kHalfBig}, {kind, bank}).r0, 2 * kHalfBig);
        std::vector<u8> want;
        for (u8 b : Bytes(kSrc, kHalfBig))
            for (u32 n : {b & 0xFu, static_cast<u32>(b >> 4)}) want.push_back(static_cast<u8>(n ? n | bank << 4 : 0));
        MemoryWatch watch = WatchMemory();
        Call(GfxXferRecRun_routine, {kRec});
        watch.ExpectChanges({{kDst, want}});
    }
    // The expansions halve a size word with its top bit set as unsigned, and hand on the whole
    // parameter halfword. Recorded here: such a size is past any memory.
    Spy(ItcmPixels4To8A_routine.address), Spy(ItcmPixels4To8B_routine.address);
    for (u32 kind : {1u, 2u}) {
        SCOPED_TRACE(kind);
        Plant32(kRec + 0, 0x80000010), Plant32(kRec + 4, kSrc), Plant32(kRec + 8, kDst);
        Put16(kRec + 12, 0xFFF3), Put8(kRec + 14, kind), Put8(kRec + 15, 0xA5);
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(GfxXferRecRun_routine, {kRec});
        watch.ExpectUnchanged();
        // (destination, source, source bytes, bank)
        ExpectCallList({{kind == 1 ? ItcmPixels4To8A_routine.address : ItcmPixels4To8B_routine.address,
                         kind == 1 ? fentest::ArgList{kDst, kSrc, 0x40000008, 0xFFF3}
                                   : fentest::ArgList{kDst, kSrc, 0x40000008}}});
    }
}

TEST_F(XferListTest, InitEmptiesTheListAndContinuesInTheClearer) {
    Plant32(0x0201ABA8, kClearDouble);
    Spy(kClearDouble);
    Put16(kList + kCount, 0x1263), Put16(kList + kCount + 2, 0x5A5A); // a new list's count is stale
    {
        MemoryWatch watch = WatchMemory();
        Call(GfxXferListInit_routine, {kList});
        watch.ExpectChanges({At16(kList + kCount, 0)});
        // (list, size of the record area, its end, 0)
        ExpectCallsTo(kClearDouble, {{kList, 3584, kList + kCount, 0}});
    }
    Put16(kList + kCount, 5);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(GfxXferListReset_routine, {kList}).r0, kList + kCount);
    watch.ExpectChanges({At16(kList + kCount, 0)});
}

// A 225th record would land on the count: the list takes no more than 224.
TEST_F(XferListTest, AddFillsTheNextRecordUpToTheLimit) {
    Call(GfxXferListReset_routine, {kList});
    PlantDistinct(kList, 48, 1);
    Put16(kList + kCount, 0);
    {
        MemoryWatch watch = WatchMemory();
        Call(GfxXferListAdd_routine, {kList, kObjVram, kSrc, 0x20}, {1, 0xC004}); // a parameter of 16 bits
        Call(GfxXferListAdd_routine, {kList, kObjVram + 0x40, 0, 0x10}, {0, 0});
        std::vector<ChangedBytes> rows = RecordRows(kList, {0x40, kSrc, kObjVram, 0xC004, 1});
        for (const auto& row : RecordRows(kList + 16, {0x10, 0, kObjVram + 0x40, 0, 0})) rows.push_back(row);
        rows.push_back(At16(kList + kCount, 2));
        watch.ExpectChanges(rows);
        ExpectListFieldWidths(watch);
    }

    Put16(kList + kCount, 223);
    PlantDistinct(kList + 223 * 16, 16, 2);
    {
        MemoryWatch watch = WatchMemory();
        Call(GfxXferListAdd_routine, {kList, kObjVram, kSrc, 0x20}, {0, 0});
        std::vector<ChangedBytes> rows = RecordRows(kList + 223 * 16, {0x20, kSrc, kObjVram, 0, 0});
        rows.push_back(At16(kList + kCount, 224));
        watch.ExpectChanges(rows);
        ExpectListFieldWidths(watch);
    }
    Plant32(kList + kCount + 4, 0x5A5A5A5A);
    MemoryWatch watch = WatchMemory();
    Call(GfxXferListAdd_routine, {kList, kObjVram, kSrc, 0x20}, {0, 0});
    watch.ExpectUnchanged();
}

TEST_F(XferListTest, AddBlocksAdvancesTheDestinationByTheWrittenSize) {
    struct Case {
        u32 mode, param;
        std::vector<std::vector<u32>> records;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0xB009, {{0x20, kSrc, kObjVram, 0, 0}, {0x10, 0, kObjVram + 0x20, 0, 0}, {0x08, kSrc + 0x40, kObjVram + 0x30, 0, 0}}},
        {1, 0xB009, {{0x40, kSrc, kObjVram, 0xB009, 1}, {0x20, 0, kObjVram + 0x40, 0xB009, 1}, {0x10, kSrc + 0x40, kObjVram + 0x60, 0xB009, 1}}},
        {2, 0xB009, {{0x40, kSrc, kObjVram, 0, 2}, {0x20, 0, kObjVram + 0x40, 0, 2}, {0x10, kSrc + 0x40, kObjVram + 0x60, 0, 2}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Blocks({{kSrc, 0x20}, {0, 0x10}, {kSrc + 0x40, 0x08}});
        PlantDistinct(kList, 16 * 5, c.mode);
        Put16(kList + kCount, 1);
        MemoryWatch watch = WatchMemory();
        Call(GfxXferListAddBlocks_routine, {kList, kBlocks, kObjVram, c.mode}, {c.param});
        // Records 1 to 3, the last entry's too, and not a fourth.
        std::vector<ChangedBytes> rows = {At16(kList + kCount, 4)};
        for (u32 i = 0; i < 3; i++)
            for (const auto& row : RecordRows(kList + 16 * (i + 1), c.records[i])) rows.push_back(row);
        watch.ExpectChanges(rows);
        ExpectListFieldWidths(watch);
    }
}

TEST_F(XferListTest, AddBlocksStopsAtAnEmptyEntryAndAtAFullList) {
    Blocks({});
    Put16(kList + kCount, 0);
    {
        MemoryWatch watch = WatchMemory();
        Call(GfxXferListAddBlocks_routine, {kList, kBlocks, kObjVram, 0}, {0});
        watch.ExpectUnchanged();
    }

    Blocks({{kSrc, 0x20}, {kSrc, 0x20}, {kSrc, 0x20}});
    Put16(kList + kCount, 223);
    PlantDistinct(kList + 223 * 16, 16, 3);
    Plant32(kList + kCount + 4, 0x5A5A5A5A);
    {
        // One record fits; the other two entries are dropped.
        MemoryWatch watch = WatchMemory();
        Call(GfxXferListAddBlocks_routine, {kList, kBlocks, kObjVram, 0}, {0});
        std::vector<ChangedBytes> rows = RecordRows(kList + 223 * 16, {0x20, kSrc, kObjVram, 0, 0});
        rows.push_back(At16(kList + kCount, 224));
        watch.ExpectChanges(rows);
        ExpectListFieldWidths(watch);
    }
    MemoryWatch watch = WatchMemory();
    Call(GfxXferListAddBlocks_routine, {kList, kBlocks, kObjVram, 0}, {0});
    watch.ExpectUnchanged();
    // A block size past a halfword (its low half 0) is no end: the record takes it whole.
    Blocks({{kSrc, 0x10000}});
    Put16(kList + kCount, 0);
    PlantDistinct(kList, 16, 5);
    MemoryWatch big = WatchMemory();
    Call(GfxXferListAddBlocks_routine, {kList, kBlocks, kObjVram, 0}, {0});
    std::vector<ChangedBytes> rows = RecordRows(kList, {0x10000, kSrc, kObjVram, 0, 0});
    rows.push_back(At16(kList + kCount, 1));
    big.ExpectChanges(rows);
    ExpectListFieldWidths(big);
}

TEST_F(XferListTest, RunAllPerformsEveryRecordInOrderAndKeepsTheCount) {
    PlantBytes(kSrc, {0x11, 0x22, 0x33, 0x44, 0x21, 0x43, 0x65, 0x87});
    FillVram(0x20, 0xEEEE);
    Call(GfxXferListReset_routine, {kList});
    Call(GfxXferListAdd_routine, {kList, kObjVram, kSrc, 4}, {0, 0});
    Call(GfxXferListAdd_routine, {kList, kObjVram + 4, kSrc + 4, 4}, {1, 2});
    Call(GfxXferListAdd_routine, {kList, kObjVram + 8, 0, 4}, {0, 0}); // later records win
    OnlyVram(GfxXferListRunAll_routine, {kList});
    EXPECT_EQ(Bytes(kObjVram, 14),
              (std::vector<u8>{0x11, 0x22, 0x33, 0x44, 0x21, 0x22, 0x23, 0x24, 0, 0, 0, 0, 0xEE, 0xEE}));
    EXPECT_EQ(Count(), 3u);
}

// Plain copies only: whatever the callers pass in r2 and r3.
TEST_F(XferListTest, CopyBlocksNowCopiesAtOnceAndReturnsTheBytesWritten) {
    PlantBytes(kSrc, {1, 2, 3, 4, 5, 6, 7, 8});
    FillVram(0x20, 0xEEEE);
    Blocks({{kSrc, 4}, {0, 4}, {kSrc + 4, 4}});
    EXPECT_EQ(OnlyVram(GfxXferCopyBlocksNow_routine, {kBlocks, kObjVram, 1, 3}), 12u);
    EXPECT_EQ(Bytes(kObjVram, 14), (std::vector<u8>{1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 0xEE, 0xEE}));
    Blocks({});
    EXPECT_EQ(OnlyVram(GfxXferCopyBlocksNow_routine, {kBlocks, kObjVram}), 0u);
    // A block past a halfword (its low half 0) is copied whole and the next one lands after it (into main
    // RAM here, to see every byte).
    constexpr u32 kDst = 0x02160000;
    Blocks({{kSrc, 0x10000}, {0, 4}});
    const std::vector<u8> copied = Bytes(kSrc, 0x10000);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(GfxXferCopyBlocksNow_routine, {kBlocks, kDst}).r0, 0x10004u);
    watch.ExpectChanges({{kDst, copied}, ZerosAt(kDst + 0x10000, 4)});
}

} // namespace
} // namespace xfer_list_test
