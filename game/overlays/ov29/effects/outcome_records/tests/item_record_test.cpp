// An item record written back over the player's game record equal to it:
// the note through the literal veneer (its ROM target a recording double
// that spoils the owner byte), the real tag parse (its game-state test behind
// the veneer's word answers 0 and spoils the owner byte too), the real
// search and record lookup over planted game records.
#include <vector>

#include "game/overlays/ov29/tests/party_goal_fixture.h"

namespace item_record_test {
namespace {
using namespace party_goal_fixture;

constexpr u32 kNote = CallLiteralWith0_routine.address, kParse = ProgressMarkId_routine.address,
              kFind = GameRecFindEqual_routine.address, kAt = GameRecAt_routine.address;
constexpr u32 kNoteTarget = 0x021E0000, kStateTest = 0x021E0100;
constexpr u32 kItem = 0x021E1000;
// An id with its high byte set.
constexpr u32 kId = 0x114;

class UpdateItemRecordTest : public PartyGoalTest {
protected:
    void SetUp() override {
        PartyGoalTest::SetUp();
        Plant32(0x02344BE0, kNoteTarget);
        Fake(kNoteTarget, [](u32* r) { RecompWrite8(r[0] + 1, 0xEE); });
        Plant32(0x0200E39C, 1000); // the id groups lie far from the test's ids
        Plant32(0x0200EB60, kStateTest);
        Fake(kStateTest, [](u32* r) {
            RecompWrite8(kItem + 1, 0xDD);
            return 0u;
        });
        Ov29Through(kNote, &CallLiteralWith0);
        MainThrough(kParse, &ProgressMarkId);
        MainThrough(kFind, &GameRecFindEqual);
        MainThrough(kAt, &GameRecAt);
        // Records 0 to 2: id kId owned by 1, kId owned by 2, kId + 1 owned by 2.
        PlantGameRecs({{1, kId}, {1, kId}, {1, kId + 1}});
        Put8(kGameRecs + 1, 1);
        Put8(kGameRecs + 7, 2);
        Put8(kGameRecs + 13, 2);
        for (u32 i = 0; i < 3; i++) Put16(kGameRecs + 6 * i + 2, 0x300 + i);
    }
    void Item(u32 flags, u32 owner, u32 value, u32 id) {
        Put8(kItem, flags);
        Put8(kItem + 1, owner);
        Put16(kItem + 2, value);
        Put16(kItem + 4, id);
    }
    void Update() {
        fentest::callLog.calls.clear();
        Call(UpdateItemRecord_routine, {kItem});
    }
};

TEST_F(UpdateItemRecordTest, HeldRecordWrittenOverItsEqual) {
    const struct {
        u32 owner, value, id;
        int found; // the game record rewritten, or -1
    } cases[] = {
        {2, 0x301, kId, 1}, // the second record: owner, value and id agree
        {1, 0x300, kId, 0},         {2, 0x302, kId + 1, 2}, {2, 0x300, kId, -1}, // value differs: nothing equal
        {3, 0x301, kId, -1},                                                     // owner differs
        {2, 0x301, kId & 0xFF, -1},                                              // id differs in its high byte only
        {0, 0x301, kId, -1},                                                     // owner 0: no search at all
    };
    for (const auto& c : cases) {
        PlantGameRecs({{1, kId}, {1, kId}, {1, kId + 1}});
        Put8(kGameRecs + 1, 1);
        Put8(kGameRecs + 7, 2);
        Put8(kGameRecs + 13, 2);
        for (u32 i = 0; i < 3; i++) Put16(kGameRecs + 6 * i + 2, 0x300 + i);
        Item(0x41, c.owner, c.value, c.id);
        SCOPED_TRACE(testing::Message() << "owner " << c.owner << " value " << c.value);
        fentest::MemoryWatch watch = WatchMemory();
        Update();
        // The owner byte put back as it came in over what the note and the
        // tag parse left, the rest of the item kept; the equal record
        // rewritten from the item by halfwords; nothing else anywhere.
        std::vector<fentest::ChangedBytes> rows{fentest::At8(kItem + 1, c.owner)};
        std::vector<fentest::BusStore> stores{{kItem + 1, 1, c.owner}};
        if (c.found >= 0) {
            const u32 rec = kGameRecs + 6 * static_cast<u32>(c.found);
            rows = rows + std::vector{fentest::At16(rec, 0x41 | c.owner << 8), fentest::At16(rec + 2, c.value),
                                      fentest::At16(rec + 4, c.id)};
            // The equal halfwords too: the rewrite is the whole record.
            stores.insert(stores.end(), {{rec, 2, 0x41 | c.owner << 8}, {rec + 2, 2, c.value}, {rec + 4, 2, c.id}});
        }
        watch.ExpectChanges(rows);
        watch.ExpectStores(stores);

        // Noted (the veneer's target gets r2 as its r3 and 0 in r2) before
        // the tags are read; the equal record looked up by its index.
        std::vector<fentest::CallRow> want = {
            {kNote, {kItem, 0x55, 2}}, {kNoteTarget, {kItem, 0x55, 0, 2}}, {kParse, {kItem}}};
        if (c.found >= 0) want.push_back({kAt, {static_cast<u32>(c.found)}});
        ExpectCallsAmong({kNote, kNoteTarget, kParse, kAt}, want);
        const auto find = CallsTo(kFind);
        ASSERT_EQ(find.size(), c.owner != 0 ? 1u : 0u);
        if (c.owner != 0) {
            EXPECT_NE(find[0].r0, kItem) << "the search takes the copy from before the note";
            EXPECT_EQ(Bytes(find[0].r0, 6), (std::vector<u8>{0x41, static_cast<u8>(c.owner), static_cast<u8>(c.value),
                                                             static_cast<u8>(c.value >> 8), static_cast<u8>(c.id),
                                                             static_cast<u8>(c.id >> 8)}));
            EXPECT_LT(find[0].r0, kStackTop);
            EXPECT_GE(find[0].r0, find[0].sp);
        }
    }
}

} // namespace
} // namespace item_record_test
