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
        Put8(kRec + 15, 0x77);
        EXPECT_EQ(Call(GfxXferRecSet_routine, {kRec, kObjVram, kSrc, c.size}, {c.kind, c.param}).r0, c.stored);
        EXPECT_EQ(Record(kRec), (std::vector<u32>{c.stored, kSrc, kObjVram, c.param & 0xFFFF, c.kind & 0xFF}));
        EXPECT_EQ(Peek8(kRec + 15), 0x77u);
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
        Call(GfxXferRecRun_routine, {kRec});
        EXPECT_EQ(Bytes(kObjVram, static_cast<u32>(c.want.size())), c.want);
    }
}

TEST_F(XferListTest, InitEmptiesTheListAndContinuesInTheClearer) {
    Plant32(0x0201ABA8, kClearDouble);
    Spy(kClearDouble);
    Put16(kList + kCount, 99);
    Call(GfxXferListInit_routine, {kList});
    EXPECT_EQ(Count(), 0u);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].r0, kList);
    EXPECT_EQ(calls[0].r1, 3584u);
    EXPECT_EQ(calls[0].r2, kList + kCount);
    EXPECT_EQ(calls[0].r3, 0u);
    Put16(kList + kCount, 5);
    EXPECT_EQ(Call(GfxXferListReset_routine, {kList}).r0, kList + kCount);
    EXPECT_EQ(Count(), 0u);
}

// A 225th record would land on the count: the list takes no more than 224.
TEST_F(XferListTest, AddFillsTheNextRecordUpToTheLimit) {
    Call(GfxXferListReset_routine, {kList});
    Call(GfxXferListAdd_routine, {kList, kObjVram, kSrc, 0x20}, {1, 4});
    Call(GfxXferListAdd_routine, {kList, kObjVram + 0x40, 0, 0x10}, {0, 0});
    EXPECT_EQ(Count(), 2u);
    EXPECT_EQ(Record(kList), (std::vector<u32>{0x40, kSrc, kObjVram, 4, 1}));
    EXPECT_EQ(Record(kList + 16), (std::vector<u32>{0x10, 0, kObjVram + 0x40, 0, 0}));

    Put16(kList + kCount, 223);
    Call(GfxXferListAdd_routine, {kList, kObjVram, kSrc, 0x20}, {0, 0});
    EXPECT_EQ(Count(), 224u);
    EXPECT_EQ(Record(kList + 223 * 16)[0], 0x20u);
    Plant32(kList + kCount + 4, 0x5A5A5A5A);
    Call(GfxXferListAdd_routine, {kList, kObjVram, kSrc, 0x20}, {0, 0});
    EXPECT_EQ(Count(), 224u);
    EXPECT_EQ(Peek32(kList + kCount + 4), 0x5A5A5A5Au);
}

TEST_F(XferListTest, AddBlocksAdvancesTheDestinationByTheWrittenSize) {
    struct Case {
        u32 mode, param;
        std::vector<std::vector<u32>> records;
    };
    // clang-format off
    const Case cases[] = {
        {0, 9, {{0x20, kSrc, kObjVram, 0, 0}, {0x10, 0, kObjVram + 0x20, 0, 0}, {0x08, kSrc + 0x40, kObjVram + 0x30, 0, 0}}},
        {1, 9, {{0x40, kSrc, kObjVram, 9, 1}, {0x20, 0, kObjVram + 0x40, 9, 1}, {0x10, kSrc + 0x40, kObjVram + 0x60, 9, 1}}},
        {2, 9, {{0x40, kSrc, kObjVram, 0, 2}, {0x20, 0, kObjVram + 0x40, 0, 2}, {0x10, kSrc + 0x40, kObjVram + 0x60, 0, 2}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Blocks({{kSrc, 0x20}, {0, 0x10}, {kSrc + 0x40, 0x08}});
        Put16(kList + kCount, 1);
        Call(GfxXferListAddBlocks_routine, {kList, kBlocks, kObjVram, c.mode}, {c.param});
        EXPECT_EQ(Count(), 4u);
        for (u32 i = 0; i < 3; i++) EXPECT_EQ(Record(kList + 16 * (i + 1)), c.records[i]) << i;
    }
}

TEST_F(XferListTest, AddBlocksStopsAtAnEmptyEntryAndAtAFullList) {
    Blocks({});
    Put16(kList + kCount, 0);
    Call(GfxXferListAddBlocks_routine, {kList, kBlocks, kObjVram, 0}, {0});
    EXPECT_EQ(Count(), 0u);

    Blocks({{kSrc, 0x20}, {kSrc, 0x20}, {kSrc, 0x20}});
    Put16(kList + kCount, 223);
    Plant32(kList + kCount + 4, 0x5A5A5A5A);
    Call(GfxXferListAddBlocks_routine, {kList, kBlocks, kObjVram, 0}, {0});
    EXPECT_EQ(Count(), 224u);
    EXPECT_EQ(Peek32(kList + kCount + 4), 0x5A5A5A5Au);
    Call(GfxXferListAddBlocks_routine, {kList, kBlocks, kObjVram, 0}, {0});
    EXPECT_EQ(Count(), 224u);
}

TEST_F(XferListTest, RunAllPerformsEveryRecordInOrderAndKeepsTheCount) {
    PlantBytes(kSrc, {0x11, 0x22, 0x33, 0x44, 0x21, 0x43, 0x65, 0x87});
    FillVram(0x20, 0xEEEE);
    Call(GfxXferListReset_routine, {kList});
    Call(GfxXferListAdd_routine, {kList, kObjVram, kSrc, 4}, {0, 0});
    Call(GfxXferListAdd_routine, {kList, kObjVram + 4, kSrc + 4, 4}, {1, 2});
    Call(GfxXferListAdd_routine, {kList, kObjVram + 8, 0, 4}, {0, 0}); // later records win
    Call(GfxXferListRunAll_routine, {kList});
    EXPECT_EQ(Bytes(kObjVram, 14),
              (std::vector<u8>{0x11, 0x22, 0x33, 0x44, 0x21, 0x22, 0x23, 0x24, 0, 0, 0, 0, 0xEE, 0xEE}));
    EXPECT_EQ(Count(), 3u);
}

// Plain copies only: whatever the callers pass in r2 and r3.
TEST_F(XferListTest, CopyBlocksNowCopiesAtOnceAndReturnsTheBytesWritten) {
    PlantBytes(kSrc, {1, 2, 3, 4, 5, 6, 7, 8});
    FillVram(0x20, 0xEEEE);
    Blocks({{kSrc, 4}, {0, 4}, {kSrc + 4, 4}});
    EXPECT_EQ(Call(GfxXferCopyBlocksNow_routine, {kBlocks, kObjVram, 1, 3}).r0, 12u);
    EXPECT_EQ(Bytes(kObjVram, 14), (std::vector<u8>{1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 0xEE, 0xEE}));
    Blocks({});
    EXPECT_EQ(Call(GfxXferCopyBlocksNow_routine, {kBlocks, kObjVram}).r0, 0u);
}

} // namespace
} // namespace xfer_list_test
