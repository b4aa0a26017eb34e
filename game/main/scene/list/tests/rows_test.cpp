// Rows from state records and from entries, the classification of an entry
// against area +0x100, the row-flag callbacks and the list-view resets.
#include "game/main/scene/tests/scene_fixture.h"

namespace rows_test {
namespace {
using namespace scenetest;
using namespace scene;

class SceneRowsTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        UseSceneAnchor({});
        PlantAnchorPools({0x0205F0EC, 0x0205ED9C});
        Fill(kBlock, 0x400, 0);
        Returns(Entry32ParamEqual_routine.address, 1);
        Returns(Entry32ExtraEqual_routine.address, 1);
        // The view fill marks the row with the entry's random word.
        Fake<EntryViewFill_routine.address>([this](u32* r) { Plant32(r[1] + 0x60, Peek32(r[0] + 8)); });
    }
    u32 Row(u32 work, u32 n) { return work + kWorkRows + n * kRowBytes; }
    // The rows of the count, the row count, the list view and its flag bytes, as the call left them:
    // nothing else may change.
    // The row count and the list view's words are stored as whole words, even where the reset
    // before them leaves zeros that a halfword store would keep: each store to them, in order.
    void ExpectWordStores(MemoryWatch& watch, u32 w, u32 count, bool wordCFirst) {
        const u32 words[] = {w + kWorkRowCount, w + kWorkListView + kViewCursor, w + kWorkListView + kViewWordC,
                             w + kWorkListView + kViewWord4};
        std::vector<std::pair<u32, u32>> seen;
        for (const BusStore& st : watch.Stores())
            for (u32 a : words)
                if (st.address == a && st.value != 0) seen.push_back({st.address, st.width});
        std::vector<std::pair<u32, u32>> expect;
        if (wordCFirst) expect.push_back({w + kWorkListView + kViewWordC, 4});
        for (u32 n = 1; n <= count; n++) expect.push_back({w + kWorkRowCount, 4});
        expect.push_back({w + kWorkListView + kViewWordC, 4});
        expect.push_back({w + kWorkListView + kViewWord4, 4});
        EXPECT_EQ(seen, expect) << "(address, width) of the nonzero stores";
        u32 zeroWidths = 0;
        for (const BusStore& st : watch.Stores())
            if ((st.address == w + kWorkRowCount || st.address == w + kWorkListView + kViewCursor) && st.value == 0)
                zeroWidths |= st.width;
        EXPECT_EQ(zeroWidths, 4u) << "the count and the cursor cleared as words";
    }
    std::vector<ChangedBytes> RowsAsLeft(MemoryWatch& watch, u32 w, u32 n) {
        return watch.AsLeftWithin({{Row(w, 0), Row(w, n)},
                                   {w + kWorkRowCount, w + kWorkRowCount + 4},
                                   {w + kWorkListView, w + kWorkListView + kListViewBytes},
                                   {w + kWorkRowFlags, w + kWorkRowFlags + 32}});
    }
};

TEST_F(SceneRowsTest, StateRecordRowsShowNameOnlyForTheOwnPrinter) {
    const u32 w = PutWork(0, 8);
    Returns(TextGlobalByte1_routine.address, 0xFFFFFFFE); // printer byte -2
    const u32 kinds[] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (u32 i = 0; i < 8; i++) {
        const u32 rec = kStateTable + 176 * i;
        Put8(rec, kinds[i]);
        Put8(rec + kRecPrinter, i % 2 ? 0xFE : 0x02);
        Put16(rec + kRecName16, i == 3 ? 0 : i == 5 ? 0x4100 : 0x41); // 0x4100: low byte 0, still text
        // The byte name's last two characters, in the word the halfword name starts halfway into: an
        // empty halfword name stays empty.
        Put16(rec + kRecName16 - 2, 0x4443);
        Put16(w + kWorkList + 2 * i, 0xFF00 + i); // only the low byte counts
    }
    Fill(Row(w, 8), kRowBytes, 0x5A);    // beyond the count
    Plant32(w + kWorkRowCount, 0x50003); // an old count with an upper half: cleared whole
    Through(SceneCtlListViewReset_routine.address, &SceneCtlListViewReset); // its stores its own
    {
        MemoryWatch watch = WatchMemory();
        Call(SceneCtlRowsFromStateRecs_routine, {kStateTable});
        watch.ExpectChanges(RowsAsLeft(watch, w, 8));
        ExpectWordStores(watch, w, 8, true);
    }
    // The view reset once before the rows, the printer byte asked for each row, the last one's too.
    ExpectCallsTo(SceneCtlListViewReset_routine, {{}});
    ExpectCallsTo(TextGlobalByte1_routine, std::vector<fentest::ArgList>(8, fentest::ArgList{}));
    EXPECT_EQ(Peek32(w + kWorkRowCount), 8u);
    const u32 heading[] = {2, 1, 1, 2, 3, 4, 4, 2};
    for (u32 i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        const u32 row = Row(w, i), rec = kStateTable + 176 * i;
        const bool own = i % 2;
        EXPECT_EQ(Peek8(row + kViewHeading), heading[i]);
        EXPECT_EQ(Peek32(row + kViewKeyPart), rec + 4);
        EXPECT_EQ(Peek32(row + kViewObject), rec);
        EXPECT_EQ(Peek32(row + kViewEntry), 0u);
        EXPECT_EQ(Peek8(row + kViewDetailKind), 7u);
        EXPECT_EQ(Peek32(row + kViewName), own ? rec + 0x1D : 0u);
        EXPECT_EQ(Peek32(row + kViewName16), own ? rec + 0x32 : 0u);
        EXPECT_EQ(Peek32(row + kViewLines), own ? rec + 0x56 : 0u);
        EXPECT_EQ(Peek8(row + kViewForm), own && i != 3 ? 6u : 0u);
    }
    EXPECT_EQ(Peek8(Row(w, 8)), 0x5Au) << "rows beyond the count keep their contents";
    EXPECT_EQ(Peek32(w + kWorkListView + kViewWordC), 16u);
    EXPECT_EQ(Peek32(w + kWorkListView + kViewWord4), 26u);
    EXPECT_EQ(Peek32(w + kWorkListView + kViewFlags), w + kWorkRowFlags);
}

TEST_F(SceneRowsTest, MatchAreaByStateOfTheFirstEqualEntry) {
    const Entry e{.state = 4,
                  .kind = 6,
                  .variant = 1,
                  .key = 20,
                  .key2 = 3,
                  .random = 0x123456,
                  .idA = -5,
                  .idB = 7,
                  .idC = 9,
                  .idD = 11,
                  .paramKind = 2};
    PutEntry(kScratch, e);
    struct Case {
        u32 state, flag, a, b;
    } cases[] = {
        {4, 1, 1, 1}, {4, 0, 1, 0}, {5, 1, 3, 2}, {7, 1, 3, 2}, {8, 0, 1, 0},
        {6, 1, 0, 3}, {6, 0, 1, 0}, {9, 1, 0, 0}, {9, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.flag);
        Fill(kBlock + 0x100, 0x100, 0);
        Entry differs = e;
        differs.state = 5;
        differs.idD = 12;
        PutEntry(kBlock + 0x100, differs); // equal but for id D: skipped
        Entry unused = e;
        unused.state = 0;
        PutEntry(kBlock + 0x100 + 32, unused); // equal but unused: skipped
        Entry same = e;
        same.state = c.state;
        PutEntry(kBlock + 0x100 + 96, same);
        MemoryWatch watch = WatchMemory();
        Call(SceneCtlEntryMatchArea_routine, {kScratch, kScratch + 0x100, kScratch + 0x101, c.flag});
        watch.ExpectChanges({At8(kScratch + 0x100, c.a), At8(kScratch + 0x101, c.b)}); // over poison
    }
    // The area holds eight entries: an equal one just past them is not looked at.
    Fill(kBlock + 0x100, 0x100, 0);
    PutEntry(kBlock + 0x200, e);
    {
        MemoryWatch watch = WatchMemory();
        Call(SceneCtlEntryMatchArea_routine, {kScratch, kScratch + 0x100, kScratch + 0x101, 1});
        watch.ExpectChanges({At8(kScratch + 0x100, 2), At8(kScratch + 0x101, 0)});
    }
    // The parameter and extra tests decide last.
    Returns(Entry32ExtraEqual_routine.address, 0);
    Call(SceneCtlEntryMatchArea_routine, {kScratch, kScratch + 0x100, kScratch + 0x101, 1});
    EXPECT_EQ(Peek8(kScratch + 0x100), 2u);
    EXPECT_EQ(Peek8(kScratch + 0x101), 0u);
    const std::vector<fentest::Call> param = CallsTo(Entry32ParamEqual_routine.address);
    ASSERT_FALSE(param.empty());
    EXPECT_EQ(param.back().r0, 2u);
    EXPECT_EQ(param.back().r1, kScratch + 0x18);
    EXPECT_EQ(param.back().r2, kBlock + 0x100 + 96 + 0x18);
    const std::vector<fentest::Call> extra = CallsTo(Entry32ExtraEqual_routine.address);
    ASSERT_FALSE(extra.empty());
    EXPECT_EQ(extra.back().r0, kScratch + 0x1A);
    EXPECT_EQ(extra.back().r1, kBlock + 0x100 + 96 + 0x1A);
    // With an equal used entry, the parameter test (its kind byte and both parameters) and then the extra
    // test (both extra parts) decide; an entry that differs earlier is never handed to them.
    const u32 equal = kBlock + 0x100 + 96;
    struct Decides {
        u32 param, extra, a, b;
        bool extraAsked;
    } decides[] = {{0, 1, 2, 0, false}, {1, 0, 2, 0, true}, {1, 1, 1, 1, true}};
    for (const Decides& d : decides) {
        SCOPED_TRACE(testing::Message() << "param " << d.param << " extra " << d.extra);
        Fill(kBlock + 0x100, 0x100, 0);
        Entry differs = e;
        differs.idD = 12;
        PutEntry(kBlock + 0x100, differs);
        PutEntry(equal, e);
        Returns(Entry32ParamEqual_routine.address, d.param);
        Returns(Entry32ExtraEqual_routine.address, d.extra);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(SceneCtlEntryMatchArea_routine, {kScratch, kScratch + 0x100, kScratch + 0x101, 1});
        watch.ExpectChanges({At8(kScratch + 0x100, d.a), At8(kScratch + 0x101, d.b)});
        ExpectCallsTo(Entry32ParamEqual_routine, {{2, kScratch + 0x18, equal + 0x18}});
        ExpectCallsTo(Entry32ExtraEqual_routine,
                      d.extraAsked ? std::vector<ArgList>{{kScratch + 0x1A, equal + 0x1A}} : std::vector<ArgList>{});
    }
    Returns(Entry32ParamEqual_routine.address, 1);
    // The last of the eight entries is looked at.
    Returns(Entry32ExtraEqual_routine.address, 1);
    Fill(kBlock + 0x100, 0x100, 0);
    Entry last = e;
    last.state = 5;
    PutEntry(kBlock + 0x1E0, last);
    MemoryWatch watch = WatchMemory();
    Call(SceneCtlEntryMatchArea_routine, {kScratch, kScratch + 0x100, kScratch + 0x101, 1});
    watch.ExpectChanges({At8(kScratch + 0x100, 3), At8(kScratch + 0x101, 2)});
}

TEST_F(SceneRowsTest, EntryRowsRunTheCallbackOnTheirFlagByte) {
    constexpr u32 kCallback = 0x02310000;
    Spy(kCallback);
    const u32 w = PutWork(20, 2);
    const u32 table = kScratch + 0x1000;
    // An area holds 256 entries: position 0x85 shows the list element read as a halfword.
    PutEntry(table + 32 * 0x85, {.state = 4, .random = 0x55});
    PutEntry(table + 32 * 2, {.state = 4, .random = 0x22});
    Put16(w + kWorkList, 0x85);
    Put16(w + kWorkList + 2, 2);
    Fill(w + kWorkRowFlags, 32, 0xCC);
    PutEntry(kBlock + 0x100, {.state = 4, .random = 0x22}); // equal to entry 2
    Plant32(w + kWorkRowCount, 0x50003);                    // an old count with an upper half: cleared whole
    Through(SceneCtlListViewReset_routine.address, &SceneCtlListViewReset); // its stores its own
    {
        MemoryWatch watch = WatchMemory();
        Call(SceneCtlRowsFromEntries_routine, {table, kCallback, 0});
        watch.ExpectChanges(RowsAsLeft(watch, w, 2));
        ExpectWordStores(watch, w, 2, false);
    }
    EXPECT_EQ(Peek32(w + kWorkRowCount), 2u);
    EXPECT_EQ(Peek32(Row(w, 0) + 0x60), 0x55u);
    EXPECT_EQ(Peek32(Row(w, 1) + 0x60), 0x22u);
    EXPECT_EQ(Peek8(Row(w, 0) + kViewHeading), 2u) << "nothing equal in area +0x100";
    EXPECT_EQ(Peek8(Row(w, 1) + kViewHeading), 1u) << "an equal entry of state 4, flag 0";
    EXPECT_EQ(Peek8(Row(w, 1) + kViewValue), 0u);
    EXPECT_EQ(Bytes(w + kWorkRowFlags, 4), std::vector<u8>(4, 0)) << "the reset clears the flags first";
    // (entry, its row's flag byte), each position's in turn; the view reset once before them.
    ExpectCallsTo(kCallback, {{table + 32 * 0x85, w + kWorkRowFlags}, {table + 32 * 2, w + kWorkRowFlags + 1}});
    ExpectCallsTo(SceneCtlListViewReset_routine, {{}});
    const std::vector<fentest::Call> calls = CallsTo(kCallback);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].r0, table + 32 * 0x85);
    EXPECT_EQ(calls[0].r1, w + kWorkRowFlags);
    EXPECT_EQ(calls[1].r0, table + 32 * 2);
    EXPECT_EQ(calls[1].r1, w + kWorkRowFlags + 1);
    EXPECT_EQ(Peek32(w + kWorkListView + kViewWord4), 26u);

    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        Call(SceneCtlRowsFromEntries_routine, {table, 0, 1});
        watch.ExpectChanges(RowsAsLeft(watch, w, 2));
    }
    EXPECT_EQ(callLog.Count(kCallback), 0u);
    EXPECT_EQ(Peek8(Row(w, 1) + kViewValue), 1u) << "flag 1";
}

TEST_F(SceneRowsTest, FlagCallbacks) {
    Plant32(0x0205EDA0, Entry32ArrayCountUsed_routine.address);
    struct Case {
        u32 anyEqual, seen, used, before, full, heldOrSeen;
    } cases[] = {
        {0, 0, 7, 0, 0, 0}, {1, 0, 7, 0, 3, 3}, {0, 1, 7, 0, 0, 3}, {0, 0, 8, 0, 1, 0},
        {1, 1, 8, 0, 3, 3}, {0, 0, 8, 4, 5, 4}, {0, 0, 7, 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anyEqual << c.seen << c.used << c.before);
        Returns(Area256AnyEqual_routine.address, c.anyEqual);
        Returns(EntryHistoryContains_routine.address, c.seen);
        Fill(kBlock + 0x100, 0x100, 0);
        for (u32 i = 0; i < c.used; i++) Put8(kBlock + 0x100 + 32 * i, 5);
        Put8(kScratch + 0x200, c.before);
        callLog.calls.clear();
        {
            MemoryWatch watch = WatchMemory();
            Call(SceneCtlFlagHeldOrFull_routine, {kScratch, kScratch + 0x200});
            watch.ExpectChanges({At8(kScratch + 0x200, c.full)}); // the flag byte alone
        }
        ExpectCallsTo(Area256AnyEqual_routine, {{kScratch}}); // (entry)
        Put8(kScratch + 0x200, c.before);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(SceneCtlFlagHeldOrSeen_routine, {kScratch, kScratch + 0x200});
        watch.ExpectChanges({At8(kScratch + 0x200, c.heldOrSeen)});
        // The area first; the history (entry) only when the area has none equal.
        ExpectCallsTo(Area256AnyEqual_routine, {{kScratch}});
        ExpectCallsTo(EntryHistoryContains_routine,
                      c.anyEqual ? std::vector<ArgList>{} : std::vector<ArgList>{{kScratch}});
    }
}

TEST_F(SceneRowsTest, ListViewResetsZeroTheirRecordAndPointAtTheirFlags) {
    const u32 w = PutWork(0);
    Fill(w + kWorkListView, 0x1A0, 0x77);
    {
        MemoryWatch watch = WatchMemory();
        Call(SceneCtlListViewReset_routine, {});
        // The 152-byte record and its 32 flags; the menu words past the flags stay.
        watch.ExpectChanges({ZerosAt(w + kWorkListView, 152), At32(w + kWorkListView + kViewFlags, w + kWorkRowFlags),
                             ZerosAt(w + kWorkRowFlags, 32)});
    }
    MemoryWatch watch = WatchMemory();
    Call(SceneCtlListViewBReset_routine, {});
    watch.ExpectChanges({ZerosAt(w + kWorkPromptView, 152),
                         At32(w + kWorkPromptView + kViewFlags, w + kWorkItemFlags), ZerosAt(w + kWorkItemFlags, 4)});
}

} // namespace
} // namespace rows_test
