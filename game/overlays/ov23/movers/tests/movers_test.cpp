// The record movers over the real held records, stored list and mark arrays:
// one held record or the marked ones into the stored list (a refused link
// keeps a record held; so does a stored list without room), one stored entry
// or the marked ones into the held records (an entry stays stored when the
// held records are full).
#include <utility>
#include <vector>

#include "game/overlays/ov23/tests/storage_screen_fixture.h"

namespace ov23_movers_test {
namespace {
using namespace ov23test;
using Recs = std::vector<std::pair<s32, u32>>;

class Ov23MoversTest : public StorageScreenTest {
protected:
    void SetUp() override {
        StorageScreenTest::SetUp();
        Start();
        ForgetCalls();
    }
    // The roster's release, as ForwardRosterA calls it: (owner, 1).
    void ExpectReleased(const std::vector<u32>& owners) {
        std::vector<fentest::ArgList> rows;
        for (u32 owner : owners) rows.push_back({owner, 1});
        ExpectCallsTo(kRosterRelease, rows);
    }
    // The movers change the game state's records and lists and the two mark
    // arrays (checked by their contents), nothing else.
    void ExpectOnlyTheListsChanged(fentest::MemoryWatch& watch) {
        watch.ExpectChanges(watch.AsLeftWithin({{kGameState, kGameState + gamestate::kGameStateBytes},
                                                {RecListMarks(), RecListMarks() + 200},
                                                {G01Marks(), G01Marks() + 1000}}));
    }
    // Some marks of both lists set, to see which the mover clears.
    void SomeMarks() {
        MarkHeld(40);
        MarkStored(900);
    }
    bool HeldMarksClear() { return Bytes(RecListMarks(), 200) == std::vector<u8>(200, 0); }
    bool StoredMarksClear() { return Bytes(G01Marks(), 1000) == std::vector<u8>(1000, 0); }
};

TEST_F(Ov23MoversTest, StoreOneMovesTheRecordInHandUnlessItsLinkOrTheListRefuses) {
    struct Case {
        const char* what;
        u32 link;
        bool refused;
        u32 capacity;
        Recs held, stored;
        std::vector<u32> released;
    } cases[] = {
        {"no link", 0, false, 1000, {{10, 3}, {30, 9}}, {{5, 1}, {20, 5}}, {}},
        {"a link let go", 7, false, 1000, {{10, 3}, {30, 9}}, {{5, 1}, {20, 5}}, {7, 7}},
        {"a link kept", 7, true, 1000, {{10, 3}, {20, 5}, {30, 9}}, {{5, 1}}, {7}},
        {"no room", 0, false, 1, {{10, 3}, {20, 5}, {30, 9}}, {{5, 1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseGameState();
        Held(0, 10, 3);
        Held(1, 20, 5, c.link);
        Held(2, 30, 9);
        Stored(0, 5, 1);
        if (c.refused) refusedLinks = {c.link};
        storeCapacity = c.capacity;
        InHand(20, 5, 1);
        SomeMarks();
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov23StoreOneRec_routine, {});
        ExpectOnlyTheListsChanged(watch);
        EXPECT_EQ(HeldRecords(), c.held);
        EXPECT_EQ(StoredList(), c.stored);
        ExpectReleased(c.released);
        EXPECT_TRUE(HeldMarksClear());
        EXPECT_FALSE(StoredMarksClear());
    }
}

TEST_F(Ov23MoversTest, StoreMarkedMovesWhatTheLinksAndTheRoomAllow) {
    struct Case {
        const char* what;
        u32 capacity;
        Recs held, stored;
    } cases[] = {
        {"room for all", 1000, {{20, 5}, {30, 9}}, {{5, 1}, {10, 3}, {40, 2}}},
        {"room for one", 2, {{20, 5}, {30, 9}, {40, 2}}, {{5, 1}, {10, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseGameState();
        Held(0, 10, 3);
        Held(1, 20, 5, 7); // its link is kept
        Held(2, 30, 9);    // not marked
        Held(3, 40, 2);
        Stored(0, 5, 1);
        refusedLinks = {7};
        storeCapacity = c.capacity;
        Fill(RecListMarks(), 200, 0);
        for (u32 i : {0u, 1u, 3u}) MarkHeld(i);
        MarkStored(900);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov23StoreMarkedRecs_routine, {});
        ExpectOnlyTheListsChanged(watch);
        ExpectReleased({7}); // the kept link asked once
        EXPECT_EQ(HeldRecords(), c.held);
        for (u32 i = 0; i < c.held.size(); i++) EXPECT_EQ(Peek8(HeldAt(i)) & 1, 1u) << "packed to the front";
        EXPECT_EQ(StoredList(), c.stored);
        EXPECT_TRUE(StoredMarksClear()) << "the stored list's marks cleared";
        EXPECT_EQ(Peek32(RecListMarks()), 1u) << "the held list's marks stay";
    }
}

TEST_F(Ov23MoversTest, TakeOneMovesTheStoredEntryInHand) {
    Held(0, 10, 3);
    Stored(0, 5, 1);
    Stored(1, 20, 2);
    Stored(2, 30, 3);
    InHand(20, 2, 0, 1);
    SomeMarks();
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov23TakeOneStored_routine, {});
    ExpectOnlyTheListsChanged(watch);
    ExpectReleased({});
    EXPECT_EQ(StoredList(), (Recs{{5, 1}, {30, 3}})) << "the list packed";
    EXPECT_EQ(HeldRecords(), (Recs{{10, 3}, {20, 2}}));
    EXPECT_EQ(Peek8(HeldAt(1) + gamestate::kGameRecOwner), 0u);
    EXPECT_TRUE(StoredMarksClear());
    EXPECT_FALSE(HeldMarksClear());
}

TEST_F(Ov23MoversTest, TakeMarkedKeepsWhatTheHeldRecordsCannotTake) {
    struct Case {
        u32 capacity;
        Recs held, stored;
    } cases[] = {
        {50, {{10, 3}, {5, 1}, {30, 3}, {40, 4}}, {{20, 2}}},
        {2, {{10, 3}, {5, 1}}, {{20, 2}, {30, 3}, {40, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        UseGameState();
        Held(0, 10, 3);
        Stored(0, 5, 1);
        Stored(1, 20, 2);
        Stored(2, 30, 3);
        Stored(3, 40, 4);
        heldCapacity = c.capacity;
        Fill(G01Marks(), 1000, 0);
        for (u32 i : {0u, 2u, 3u}) MarkStored(i);
        MarkHeld(40);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov23TakeMarkedStored_routine, {});
        ExpectOnlyTheListsChanged(watch);
        ExpectReleased({});
        EXPECT_EQ(HeldRecords(), c.held);
        EXPECT_EQ(StoredList(), c.stored);
        EXPECT_TRUE(HeldMarksClear()) << "the held list's marks cleared";
        EXPECT_EQ(Peek8(G01Marks()), 1u) << "the stored list's marks stay";
    }
}

} // namespace
} // namespace ov23_movers_test
