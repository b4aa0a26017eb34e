// The list of each mode from a planted state table and entry block; the build
// of list, view words and remembered cursor per mode; the record under the
// cursor.
#include "game/main/scene/tests/scene_fixture.h"

namespace list_test {
namespace {
using namespace scenetest;
using namespace scene;

constexpr u32 kFlagCallback = 0x02310000;

class SceneListTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        UseSceneAnchor({});
        PlantAnchorPools({0x0205E980, 0x0205E9A4, 0x0205EAFC, 0x0205EB24, 0x0205EBEC, 0x0205EC14, 0x0205EC4C,
                          0x0205EC74, 0x0205F0EC, 0x0205F114, 0x0205ED9C});
        Plant32(0x0205EDA0, Entry32ArrayCountUsed_routine.address);
        Fill(kBlock, 0x400, 0);
        // State table kinds by slot; each record's next byte set, so that the kind is read as the byte it is.
        for (u32 slot = 0; slot < 32; slot++) Put8(kStateTable + slot * 176 + 1, 0x41 + slot);
        for (auto [slot, kind] : {std::pair{0u, 1u}, {1, 2}, {3, 2}, {5, 4}, {6, 7}, {31, 3}})
            Put8(kStateTable + slot * 176, kind);
        // Used entries: area 0 slots 2 and 7, area +0x200 slot 0, +0x300, area +0x100 slots 1 and 4.
        PutEntry(kBlock + 0x000 + 64, {.state = 1});
        PutEntry(kBlock + 0x000 + 224, {.state = 1});
        PutEntry(kBlock + 0x200, {.state = 1});
        PutEntry(kBlock + 0x300, {.state = 1});
        PutEntry(kBlock + 0x100 + 32, {.state = 5, .key = 9});
        PutEntry(kBlock + 0x100 + 128, {.state = 4, .key = 9});
        for (u32 i = 0; i < 20; i++) Put8(kSceneAnchor + i, i); // remembered cursor = byte number
        for (u32 pool = 0x02068E18; pool <= 0x02068E78; pool += 4) Plant32(pool, 0xAB0000 + (pool & 0xFFF));
        Plant32(0x02068E40, kFlagCallback);
        Plant32(0x02068E74, kFlagCallback);
        Returns(GameVarMode50_routine.address, 0);
        Returns(StateTableEntryAt_routine.address, kStateTable);
        Returns(TextGlobalByte1_routine.address, 0);
        Spy(EntryViewFill_routine.address);
        Returns(Entry32ParamEqual_routine.address, 1);
        Returns(Entry32ExtraEqual_routine.address, 1);
        Spy(kFlagCallback);
    }
    // The list a mode fills; its slots are the whole effect, over poison.
    std::vector<s32> Fill(u32 mode) {
        PlantDistinct(kScratch, 64, 40 + mode); // no earlier list under this one: each slot's high byte shows
        MemoryWatch watch = WatchMemory();
        const u32 n = Call(SceneCtlListFill_routine, {mode, kScratch}).r0;
        std::vector<s32> out;
        ChangedBytes list{kScratch, {}};
        for (u32 i = 0; i < n; i++) {
            out.push_back(PeekS16(kScratch + 2 * i));
            list.bytes.push_back(static_cast<u8>(out.back())), list.bytes.push_back(static_cast<u8>(out.back() >> 8));
        }
        watch.ExpectChanges({list});
        return out;
    }
    using SceneTest::Fill;
};

TEST_F(SceneListTest, FillCollectsEachModesSlots) {
    using V = std::vector<s32>;
    struct Case {
        u32 mode;
        V slots;
    } cases[] = {
        {0, {0, 1, 3, 5, 6, 31}},
        {1, {0}},
        {2, {1, 3}},
        {4, {5}},
        {7, {6}},
        {9, {1, 3}},
        {8, {}},
        {10, {2, 7}},
        {11, {0}},
        {12, {0}},
        {13, {}},
        {14, {1, 4}},
        {15, {}},
        {17, {}},
        {18, {3, 5, 6, 31}},
        {19, {}},
        {22, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Fill(c.mode), c.slots) << c.mode;

    // Mode 18 leaves out the slot the game variable pair names, when it names one.
    Returns(GameVarMode50_routine.address, 2);
    Fake<GameVarReadPair_routine.address>([this](u32* r) {
        Put8(r[0], 5);
        return 1u;
    });
    callLog.calls.clear();
    EXPECT_EQ(Fill(18), (V{3, 6, 31}));
    // The pair read into the fill's own 8-byte frame, below r4-r8 and LR.
    ExpectCallList({{GameVarMode50_routine.address, {}}, {GameVarReadPair_routine.address, {kStackTop - 6 * 4 - 8}}});
    Fake<GameVarReadPair_routine.address>([this](u32* r) {
        Put8(r[0], 5);
        return 0u;
    });
    EXPECT_EQ(Fill(18), (V{3, 5, 6, 31}));
}

TEST_F(SceneListTest, BuildSetsListViewCursorAndReceiverPerMode) {
    constexpr u32 kKeep = 0xA5A5A577, kKeepByte = 0xC3C3C399; // every byte set: a narrow store shows
    struct Case {
        u32 mode, count;
        std::vector<s32> list;
        u32 half, cursor, cursorByte, wordA, marking;
        u32 plant = 0; // 5: a kind-5 record in table slot 8; 13: area +0x320's entry used
        u32 area = 0;  // the rows' own area, 0 where the build fills no rows from one
        u32 flag = 0;  // its classification flag
    } cases[] = {
        {2, 2, {1, 3}, 0xE28, 5, 0xAB0E2C, 0, 0},
        {9, 2, {1, 3}, 0xE28, 5, 0xAB0E2C, 0, 0},
        {3, 1, {31}, 0xE20, 2, 0xAB0E1C, 0, 0},
        {4, 1, {5}, 0xE20, 2, 0xAB0E1C, 0, 0},
        {5, 0, {}, 0, kKeep, kKeepByte, 0, 0}, // no kind-5 record: the mode test refuses
        {5, 1, {8}, 0xE24, kKeep, kKeepByte, 0, 0, 5},
        {0, 6, {0, 1, 3, 5, 6, 31}, 0xE3C, kKeep, kKeepByte, 0, 0},
        {7, 1, {6}, 0xE3C, kKeep, kKeepByte, 0, 0},
        {18, 4, {3, 5, 6, 31}, 0xE30, 1, 0xAB0E38, 0xAB0E34, 1},
        {10, 2, {2, 7}, 0xE44, 0x12, 0xAB0E48, 0, 0, 0, kBlock},
        {11, 1, {0}, 0xE4C, 0x11, 0xAB0E50, 0, 0, 0, kBlock + 0x200},
        {12, 1, {0}, 0xE54, 0x0A, 0xAB0E58, 0, 0, 0, kBlock + 0x300},
        {13, 0, {}, 0, kKeep, kKeepByte, 0, 0},
        {13, 1, {0}, 0xE5C, 0x0F, 0xAB0E60, 0, 0, 13, kBlock + 0x320},
        {14, 2, {1, 4}, 0xE64, 0, 0xAB0E68, 0, 0, 0, kBlock + 0x100, 1},
        {15, 2, {1, 4}, 0xE6C, 1, 0xAB0E70, 0, 0, 0, kBlock + 0x100, 1}, // byte 0x13 clamped to the last row
        {17, 2, {1, 4}, 0xE6C, 1, 0xAB0E70, 0, 0, 0, kBlock + 0x100, 1},
        {19, 3, {0, 1, 2}, 0xE28, kKeep, kKeepByte, 0xAB0E34, 1},
        {20, 3, {0, 1, 2}, 0xE6C, kKeep, kKeepByte, 0, 0, 0, kScratch + 0x1000},
        {21, 3, {0, 1, 2}, 0xE6C, 3, 0xAB0E78, 0, 0},
    };
    Through(SceneCtlListViewReset_routine.address, &SceneCtlListViewReset); // its stores its own
    Through(SceneCtlEntryMatchArea_routine.address, &SceneCtlEntryMatchArea);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " planted " << c.plant);
        Put8(kStateTable + 8 * 176, c.plant == 5 ? 5 : 0);
        PutEntry(kBlock + 0x320, {.state = c.plant == 13 ? 1u : 0u});
        const u32 w = PutWork(c.mode, c.mode >= 19 ? 3 : 0);
        PlantDistinct(w + kWorkList, 64, 50 + c.mode); // each listed slot's high byte over a non-zero one
        Plant32(w + kWorkTable, kScratch + 0x1000);
        Plant32(w + kWorkCursor, kKeep);
        Plant32(w + kWorkCursorByte, kKeepByte);
        Fill(w + kWorkMarks, 32, 1);
        Put8(w + kWorkMenu, 0x8A);           // the byte after the marking flag
        Plant32(w + kWorkRowCount, 0x50003); // an old row count with an upper half: cleared whole
        // Below 19 the build counts the list itself and stores the count (19 on are given theirs).
        if (c.mode < 19) Plant32(w + kWorkCount, 0x5A5A5A5A);
        const u32 pastRows = w + kWorkRows + kRowBytes * c.count; // the row after the last one built
        PlantDistinct(pastRows, kRowBytes, 90 + c.mode);
        const std::vector<u8> past = Bytes(pastRows, kRowBytes);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        const u32 built = Call(SceneCtlListBuild_routine, {}).r0;
        EXPECT_EQ(built, c.count ? 1u : 0u);
        if (c.mode == 21) {
            // One view per listed entry, filled on the build's stack, each row naming its entry.
            const std::vector<fentest::Call> views = CallsTo(EntryViewFill_routine.address);
            ASSERT_EQ(views.size(), 3u);
            // The view sits at the build's stack: below its six saved registers, lr and the view itself.
            const u32 view = fentest::CallChecks().outerSp - 28 - kRowBytes, t = kScratch + 0x1000;
            ExpectCallsTo(EntryViewFill_routine, {{t, view}, {t + 32, view}, {t + 64, view}});
            ExpectCallsTo(SceneCtlEntryMatchArea_routine, {{t, view + 0x47, view + 0x48, 0},
                                                           {t + 32, view + 0x47, view + 0x48, 0},
                                                           {t + 64, view + 0x47, view + 0x48, 0}});
            for (u32 i = 0; i < 3; i++)
                EXPECT_EQ(Peek32(w + kWorkRows + kRowBytes * i + kViewEntry), t + 32 * i) << i;
        }
        if (c.area != 0 && built) {
            // The rows are filled from the mode's own area, one view per listed slot, each classified with
            // the area's flag: 1 for area +0x100's modes.
            const std::vector<fentest::Call> views = CallsTo(EntryViewFill_routine.address);
            ASSERT_EQ(views.size(), c.list.size());
            // The rows' filler keeps its view in its own frame, below the build's (five saved registers and lr).
            const u32 view = fentest::CallChecks().outerSp - 28 - kRowBytes - 24 - kRowBytes;
            std::vector<ArgList> rows, classified;
            for (s32 slot : c.list) {
                rows.push_back({c.area + 32 * static_cast<u32>(slot), view});
                classified.push_back({c.area + 32 * static_cast<u32>(slot), view + 0x47, view + 0x48, c.flag});
            }
            ExpectCallsTo(EntryViewFill_routine, rows);
            ExpectCallsTo(SceneCtlEntryMatchArea_routine, classified);
        }
        if ((c.mode <= 9 || c.mode == 18) && built) {
            ExpectCallsTo(StateTableEntryAt_routine, {{0}}); // the table's base, entry 0
        }
        if (!built) {
            // The mode test refuses before anything is built; an area with no entry stores its count 0.
            if (c.mode <= 9)
                watch.ExpectUnchanged();
            else
                watch.ExpectChanges({At32(w + kWorkCount, 0)});
            continue;
        }
        // A build stores into its work object and the remembered cursor bytes only.
        for (const ChangedBytes& ch : watch.Changes()) {
            const bool inWork = ch.address >= w && ch.address + ch.bytes.size() <= w + kWorkSize;
            const bool inCursors = ch.address >= kSceneAnchor && ch.address + ch.bytes.size() <= kSceneAnchor + 20;
            EXPECT_TRUE(inWork || inCursors) << "a change at " << std::hex << ch.address;
        }
        // The row count and the view's cursor and two words are stored as words, even over the zeros
        // the view reset leaves.
        const u32 words[] = {w + kWorkRowCount, w + kWorkListView + kViewCursor, w + kWorkListView + kViewWordC,
                             w + kWorkListView + kViewWord4};
        for (const BusStore& st : watch.Stores())
            for (u32 a : words) {
                if (st.address == a) {
                    EXPECT_EQ(st.width, 4u) << "a store to " << std::hex << a;
                }
            }
        EXPECT_EQ(List(w), c.list);
        EXPECT_EQ(Bytes(pastRows, kRowBytes), past) << "each row copied at its own size";
        EXPECT_EQ(Peek32(w + kWorkRowCount), c.count);
        EXPECT_EQ(Peek16(w + kWorkListView + kViewHalf8), c.half);
        EXPECT_EQ(Peek16(w + kWorkListView + kViewHalf8 + 2), 0u) << "the halfword alone of its pool word";
        EXPECT_EQ(Peek8(w + kWorkMenu), 0x8Au) << "the marking flag is a byte";
        EXPECT_EQ(Peek32(w + kWorkCursor), c.cursor);
        EXPECT_EQ(Peek32(w + kWorkCursorByte), c.cursorByte);
        EXPECT_EQ(Peek32(w + kWorkMenuWordA), c.wordA);
        EXPECT_EQ(Peek32(w + kWorkMenuWordB), 0xAB0E18u);
        EXPECT_EQ(Peek8(w + kWorkMarking), c.marking);
        EXPECT_EQ(Peek32(w + kWorkListView + kViewWord4), 26u);
        EXPECT_EQ(Peek32(w + kWorkListView + kViewWordC), 16u);
        EXPECT_EQ(Peek8(w + kWorkMarks), c.mode == 19 ? 0u : 1u) << "only mode 19 clears marks";
        if (c.mode == 19) {
            EXPECT_EQ(Peek32(w + kWorkRows + kViewObject), kScratch + 0x1000) << "rows from the work's own records";
            EXPECT_EQ(Bytes(w + kWorkMarks, 4), (std::vector<u8>{0, 0, 0, 1})) << "the count's marks alone";
        }
    }
    EXPECT_EQ(Peek8(kSceneAnchor + 1), 1u) << "mode 18 writes its cursor back";
}

TEST_F(SceneListTest, BuildRefusesUnknownModesWithoutTouchingTheObject) {
    const u32 w = PutWork(22);
    Plant32(w + kWorkCount, 5);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SceneCtlListBuild_routine, {}).r0, 0u);
    watch.ExpectUnchanged();
    EXPECT_TRUE(callLog.calls.empty());
}

TEST_F(SceneListTest, Mode18WalksBackOverEmptyRecordsToPositionZero) {
    struct Case {
        u32 remembered;
        u32 cursor;
    } cases[] = {{6, 3}, {2, 2}, {0xFF, 0xFFFFFFFF}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remembered);
        const u32 w = PutWork(18);
        for (u32 i = 4; i < 8; i++) Put16(w + kWorkList + 2 * i, 2); // stale rows: an empty record
        Put8(kSceneAnchor + 1, c.remembered);
        MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Call(SceneCtlListBuild_routine, {}).r0, 1u);
        for (const BusStore& st : watch.Stores())
            if (st.address == w + kWorkCursor) {
                EXPECT_EQ(st.width, 4u) << "each step back stores the whole cursor";
            }
        EXPECT_EQ(Peek32(w + kWorkCursor), c.cursor);
        EXPECT_EQ(Peek8(kSceneAnchor + 1), c.cursor & 0xFF);
    }
    // Position 0 itself is never tested.
    const u32 w = PutWork(18);
    Put8(kStateTable + 3 * 176, 0);
    Put8(kStateTable + 5 * 176, 0);
    Put8(kStateTable + 7 * 176, 9);
    Put8(kSceneAnchor + 1, 0);
    ASSERT_EQ(Call(SceneCtlListBuild_routine, {}).r0, 1u);
    EXPECT_EQ(Peek32(w + kWorkCursor), 0u);
}

TEST_F(SceneListTest, Mode17LeavesOutTheTeamsSettledEntries) {
    Returns(GameVarMode50_routine.address, 1);
    Fake<GlobalArea632Addr_routine.address>([this](u32*) {
        Put8(kScratch + 0x900, 9);
        return kScratch + 0x900;
    });
    PutEntry(kBlock + 0x100 + 160, {.state = 8, .key = 2});
    PutEntry(kBlock + 0x100 + 224, {.state = 5, .key = 3}); // the area's last slot
    const u32 w = PutWork(17);
    ASSERT_EQ(Call(SceneCtlListBuild_routine, {}).r0, 1u);
    EXPECT_EQ(List(w), (std::vector<s32>{4, 5, 7}))
        << "slot 1 (state 5, team key) is left out, slot 4 (state 4) kept";
    PutEntry(kBlock + 0x100 + 128, {.state = 6, .key = 9});
    PutWork(17);
    Put8(kBlock + 0x100 + 160, 0);
    Put8(kBlock + 0x100 + 224, 0);
    EXPECT_EQ(Call(SceneCtlListBuild_routine, {}).r0, 0u);
    // The team's key past 127 is compared as the byte it is.
    Fake<GlobalArea632Addr_routine.address>([this](u32*) {
        Put8(kScratch + 0x900, 0x89);
        return kScratch + 0x900;
    });
    // The kind beside the state is set: the state is a byte of its own.
    PutEntry(kBlock + 0x100 + 32, {.state = 5, .kind = 3, .key = 0x89, .key2 = 0x33});
    PutEntry(kBlock + 0x100 + 128, {.state = 4, .kind = 3, .key = 0x89, .key2 = 0x33});
    const u32 w2 = PutWork(17);
    ASSERT_EQ(Call(SceneCtlListBuild_routine, {}).r0, 1u);
    EXPECT_EQ(List(w2), (std::vector<s32>{4}));
    // State 8, the last settled one, is left out too.
    Put8(kBlock + 0x100 + 32, 8);
    const u32 w3 = PutWork(17);
    ASSERT_EQ(Call(SceneCtlListBuild_routine, {}).r0, 1u);
    EXPECT_EQ(List(w3), (std::vector<s32>{4}));
}

TEST_F(SceneListTest, RememberedCursorPastTheListIsClampedToItsLastRow) {
    // Mode 15 lists slots 1 and 4 of area +0x100: the remembered byte is compared signed against the count 2.
    const std::pair<u32, u32> cases[] = {{1, 1}, {2, 1}, {3, 1}, {0xFF, 0xFFFFFFFF}};
    for (auto [remembered, cursor] : cases) {
        SCOPED_TRACE(remembered);
        const u32 w = PutWork(15);
        Put8(kSceneAnchor + 0x13, remembered);
        ASSERT_EQ(Call(SceneCtlListBuild_routine, {}).r0, 1u);
        EXPECT_EQ(Peek32(w + kWorkCursor), cursor);
    }
}

TEST_F(SceneListTest, CursorReadersFollowTheMode) {
    const u32 table = kScratch + 0x1000;
    struct Case {
        u32 mode;
        u32 entry;
    } cases[] = {
        {10, kBlock + 0x000 + 32 * 3},
        {11, kBlock + 0x200 + 32 * 3},
        {12, kBlock + 0x300 + 32 * 3},
        {13, kBlock + 0x320 + 32 * 3},
        {14, kBlock + 0x100 + 32 * 3},
        {15, kBlock + 0x100 + 32 * 3},
        {16, kBlock + 0x100 + 32 * 3},
        {17, kBlock + 0x100 + 32 * 3},
        {20, table + 32 * 0x103},
        {21, table + 32 * 0x103},
        {18, 0},
        {19, 0},
        {9, 0},
        {22, 0},
    };
    for (const Case& c : cases) {
        const u32 w = PutWork(c.mode, 4);
        Plant32(w + kWorkTable, table);
        Put16(w + kWorkList + 4, 0x103); // low byte 3 for the areas
        Plant32(w + kWorkCursor, 2);
        EXPECT_EQ(CallChanging(SceneCtlCurrentEntry32_routine, {}, {}), c.entry) << c.mode;
        EXPECT_EQ(CallChanging(SceneCtlCurrentWorkRec_routine, {}, {}), table + 176 * 0x103);
        EXPECT_EQ(CallChanging(SceneCtlCurrentStateRec_routine, {}, {}), kStateTable + 176 * 0x103);
    }
    const u32 w = PutWork(14, 4);
    Put16(w + kWorkList, 0xFFFF);
    EXPECT_EQ(CallChanging(SceneCtlCurrentEntry32_routine, {}, {}), kBlock + 0x100 - 32) << "index -1 is not checked";
    // The list element is an s16, the cursor a whole word: a cursor of -1 reads the halfword in front of the
    // list, the cursor's own upper half.
    struct Row {
        u32 cursor;
        u16 element;
    };
    for (const Row& row : {Row{2, 0x8003}, Row{3, 0x7F05}, Row{0xFFFFFFFF, 0xFFFF}}) {
        SCOPED_TRACE(testing::Message() << row.cursor << " " << row.element);
        const u32 w = PutWork(14, 4);
        Plant32(w + kWorkTable, table);
        Plant32(w + kWorkList, 0x0E0D0C0B); // its neighbours differ from the element
        Plant32(w + kWorkList + 4, 0x12111009);
        if (row.cursor < 4) Put16(w + kWorkList + 2 * row.cursor, row.element);
        Plant32(w + kWorkCursor, row.cursor);
        const u32 index = static_cast<u32>(static_cast<s32>(static_cast<s16>(row.element)));
        EXPECT_EQ(CallChanging(SceneCtlCurrentWorkRec_routine, {}, {}), table + 176 * index);
        EXPECT_EQ(CallChanging(SceneCtlCurrentStateRec_routine, {}, {}), kStateTable + 176 * index);
        const u32 slot = static_cast<u32>(static_cast<s32>(static_cast<s8>(row.element)));
        EXPECT_EQ(CallChanging(SceneCtlCurrentEntry32_routine, {}, {}), kBlock + 0x100 + 32 * slot);
    }
}

} // namespace
} // namespace list_test
