// The entry table's look-up, walk, request finder and emptiness test.
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/tests/session_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

namespace textproto_test {
namespace {

using DocEntryTableTest = SessionTest;
using fentest::At32;
using fentest::MemoryWatch;

TEST_F(DocEntryTableTest, LookupAnswersFoundAndFillsTheOutWordWhenGiven) {
    const u32 a = AddEntry(11), b = AddEntry(22);
    const u32 out = kData;
    struct Case {
        u32 key, out, result, stored;
    };
    const Case cases[] = {{22, out, 1, b}, {11, out, 1, a}, {33, out, 0, 0}, {11, 0, 1, 0}, {33, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Plant32(out, 0xDEADBEEF);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocHashLookup_routine, {kHandle, c.key, c.out}).r0, c.result);
        // Given, the out word takes the entry, or 0 for an absent key, whole;
        // without it nothing outside the probe on the stack changes.
        if (c.out != 0)
            watch.ExpectChanges({At32(out, c.stored)});
        else
            watch.ExpectUnchanged();
    }
}

// The visitor sees (handle, entry, argument) for each entry; the walk says
// whether it went through.
TEST_F(DocEntryTableTest, WalkHandsEachEntryToTheVisitorUntilItAnswersZero) {
    const u32 visitor = 0x02140000;
    const std::vector<u32> all = {AddEntry(1), AddEntry(2), AddEntry(3)};
    struct Case {
        u32 stopAt; // the visit (1-based) that answers 0, 0 for none
        u32 result, visits;
    };
    for (const Case& c : {Case{0, 1, 3}, Case{1, 0, 1}, Case{3, 0, 3}}) {
        fentest::callLog.calls.clear();
        u32 n = 0;
        Fake(visitor, [&](u32* r) -> u32 { return ++n == c.stopAt ? 0 : 1; });

        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocEntryWalk_routine, {kHandle, visitor, 0x5150}).r0, c.result);

        std::vector<fentest::ArgList> rows;
        for (u32 i = 0; i < c.visits; i++) rows.push_back({kHandle, all[i], 0x5150});
        ExpectCallsTo(visitor, rows);
        watch.ExpectUnchanged();
    }
    ClearEntries();
    fentest::callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(DocEntryWalk_routine, {kHandle, visitor, 0}).r0, 1u) << "an empty table walks through";
    ExpectCallsTo(visitor, {});
    watch.ExpectUnchanged();
}

TEST_F(DocEntryTableTest, RequestFinderLooksAtRecordAThenRecordB) {
    const u32 recA = kData, recB = kData + 0x100, recC = kData + 0x200;
    Plant32(recA, 0x80010029), Plant32(recB, 42), Plant32(recC, 43); // A's id needs every byte
    AddEntry(1);
    const u32 withA = AddEntry(2, recA);
    const u32 withB = AddEntry(3, 0, recB);
    const u32 withBoth = AddEntry(4, recC, recA + 0x300);
    Plant32(recA + 0x300, 44);
    struct Case {
        u32 id, entry;
    };
    for (const Case& c : {Case{0x80010029, withA}, Case{41, 0}, Case{42, withB}, Case{43, withBoth},
                          Case{44, withBoth}, Case{45, 0}}) {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocFindEntryForRequest_routine, {kHandle, c.id}).r0, c.entry) << c.id;
        watch.ExpectUnchanged();
    }
}

TEST_F(DocEntryTableTest, EmptyMeansNoRecordsCacheTextOrState) {
    // Read through null, the words at the bottom of the ITCM would look empty: they are planted so.
    for (u32 word : {kDocEntryDetailA, kDocEntryDetailB, kDocEntryCached, kDocEntryBuffer, kDocEntryState})
        Plant32(word, 0);
    EXPECT_EQ(Call(DocEntryIsEmpty_routine, {0}).r0, 0u) << "no entry is not empty";
    const u32 e = AddEntry(9);
    Plant32(e + 4, 1), Plant32(e + kDocEntryRefs, 5);
    EXPECT_EQ(Call(DocEntryIsEmpty_routine, {e}).r0, 1u) << "key, word 4 and the count do not count";
    // Each word set in its top byte alone, so that a read of a neighbour or
    // a narrower read shows.
    for (u32 word : {kDocEntryDetailA, kDocEntryDetailB, kDocEntryCached, kDocEntryBuffer, kDocEntryState}) {
        Plant32(e + word, 0x02000000);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocEntryIsEmpty_routine, {e}).r0, 0u) << word;
        watch.ExpectUnchanged();
        Plant32(e + word, 0);
    }
}

TEST_F(DocEntryTableTest, ClearVisitKeepsKeyAndCachedData) {
    // Every byte of every word set, so that a narrower clear shows.
    const u32 e = AddEntry(0x99A1B2C3, 0x11121314, 0x21222324, 0x31323334, 0x41424344, 0x51525354);
    Plant32(e + kDocEntryRefs, 0x61626364), Plant32(e + 4, 0x71727374);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(DocEntryClearVisit_routine, {kHandle, e, 0}).r0, 1u);
    watch.ExpectChanges({At32(e + kDocEntryDetailA, 0), At32(e + kDocEntryDetailB, 0), At32(e + kDocEntryBuffer, 0),
                         At32(e + kDocEntryRefs, 0), At32(e + kDocEntryState, 0)});
}

} // namespace
} // namespace textproto_test
