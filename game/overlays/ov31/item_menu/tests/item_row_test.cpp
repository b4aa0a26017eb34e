// The item list's row routine: bag rows through overlay 10's row text with
// their greyed flag (pick mode greys the excluded record and every held one),
// a record held by a member who has left goes back to the bag, and the
// underfoot row from the item on the entity's tile or the no-item text.
#include <string>
#include <vector>

#include "game/overlays/ov31/tests/item_menu_fixture.h"

namespace item_row_test {
namespace {
using namespace item_menu_fixture;

constexpr u32 kBuffer = 0x02268000;

class ItemRowTest : public ItemMenuTest {
protected:
    void SetUp() override {
        ItemMenuTest::SetUp();
        state = Call(MemAlloc_routine, {kImBytes, 8}).r0;
        Plant32(kItemMenuWord, state);
        Fill(state + kImRowFlags, 128, 0xEE);
        Put8(state + kImUnderfootOnly, 0);
        Plant32(state + kImGreyRecord, 0);
        Plant32(state + kImEntity, leader);
    }
    std::string Row(s32 i) {
        ForgetCalls();
        EXPECT_EQ(Call(FormatItemRow_routine, {kBuffer, static_cast<u32>(i), kRowArgument}).r0, kBuffer);
        return String(kBuffer);
    }
    u32 Flag(u32 i) { return Peek8(state + kImRowFlags + i); }
    // The same, whose whole effect on the state's row flags is `flags`.
    std::string RowFlagging(s32 i, const std::vector<fentest::ChangedBytes>& flags) {
        fentest::MemoryWatch watch = WatchMemory();
        const std::string text = Row(i);
        watch.ExpectChangesWithin({{state + kImRowFlags, state + kImRowFlags + 128}}, flags);
        return text;
    }
    u32 state = 0;
};

TEST_F(ItemRowTest, BagRowsAndTheirGreyedFlag) {
    Bag({{kIrInUse, 0, 0x10}, {kIrInUse, 1, 0x11}, {kIrInUse, 0, 0x12}});
    struct Case {
        const char* name;
        u32 grey;
        std::string rows[3];
        u32 flags[3];
    } cases[] = {
        {"no excluded record", 0, {"row 0", "row 1", "row 2"}, {0, 0, 0}},
        {"pick mode", BagRecord(0), {"row 0-", "row 1-", "row 2"}, {3, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plant32(state + kImGreyRecord, c.grey);
        for (u32 i = 0; i < 3; i++) {
            // Its own flag alone, a byte.
            EXPECT_EQ(RowFlagging(static_cast<s32>(i), {fentest::At8(state + kImRowFlags + i, c.flags[i])}),
                      c.rows[i])
                << i;
            EXPECT_EQ(Flag(i), c.flags[i]) << i;
            // (buffer, row, 1 for a normal row and 0 for a greyed one, the party ordinal map)
            ExpectCallsTo(Ov10ListEntryHook_routine, {{kBuffer, i, c.flags[i] == 0 ? 1u : 0u, kRowArgument}});
        }
    }
}

TEST_F(ItemRowTest, ARecordHeldByAMemberWhoLeftGoesBackToTheBag) {
    Free(Actor(1));
    // Bit 7 is the store normalisation's carry: a flags byte past its sign.
    Bag({{kIrInUse | kIrFixed | kIrMarked | 0x80, 2, 0x10},
         {kIrInUse | kIrFixed, 1, 0x11},
         {kIrFixed | kIrMarked | 0x80, 2, 0x12}});
    // Of the bag's records, only the first's flags byte and holder byte change.
    const std::vector<std::pair<u32, u32>> bag = {{BagRecord(0), BagRecord(3)}};
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Row(0), "row 0");
        watch.ExpectChangesWithin(bag, {fentest::At8(BagRecord(0), kIrInUse | 0x80), // bits 3 and 4 cleared
                                        fentest::At8(BagRecord(0) + kGameRecOwner, 0)});
        // Each row's text as a normal row: (buffer, row, 1, the party ordinal map).
        ExpectCallsTo(Ov10ListEntryHook_routine, {{kBuffer, 0, 1, kRowArgument}});
    }
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Row(1), "row 1");
        watch.ExpectChangesWithin(bag, {}); // the leader is still there
        ExpectCallsTo(Ov10ListEntryHook_routine, {{kBuffer, 1, 1, kRowArgument}});
    }
    fentest::MemoryWatch watch = WatchMemory();
    Row(2);
    watch.ExpectChangesWithin(bag, {}); // a record not in use is left alone
    EXPECT_EQ(Peek8(BagRecord(2) + kGameRecOwner), 2u);
    ExpectCallsTo(Ov10ListEntryHook_routine, {{kBuffer, 2, 1, kRowArgument}});
}

TEST_F(ItemRowTest, UnderfootRow) {
    struct Case {
        const char* name;
        s32 row;
        u32 only;
        bool item;
        std::string text;
        u32 flag;
        u32 x = 10, y = 20; // the entity's tile
    } cases[] = {
        {"an item", -1, 0, true, "I85", 0},
        {"no item", -1, 0, false, "(none)", 3},
        {"underfoot-only mode", 0, 1, true, "I85", 0},
        // Off the grid, where the default tile holds nothing: tiles whose low bytes are the item's.
        {"off the grid in x", -1, 0, true, "(none)", 3, 0x10A, 20},
        {"off the grid in y", -1, 0, true, "(none)", 3, 10, 0x114},
        {"off the grid below zero in x and y", -1, 0, true, "(none)", 3, 0xFFFF, 0xFFFE},
    };
    Ov29Through(GetTilePtr_routine.address, &GetTilePtr); // its calls recorded, the real one run
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put8(state + kImUnderfootOnly, c.only);
        Put8(state + kImRowFlags + kUnderfootRow, 0xEE);
        Put8(state + kImRowFlags, 0xEE);
        if (c.item)
            Underfoot(kIrInUse, 0x55);
        else
            Tile(10, 20, 0);
        Put16(leader + kEntTileX, c.x), Put16(leader + kEntTileY, c.y);
        std::vector<fentest::ChangedBytes> flags{fentest::At8(state + kImRowFlags + kUnderfootRow, c.flag)};
        if (c.row >= 0) flags.push_back(fentest::At8(state + kImRowFlags, 0)); // the bag row's own
        EXPECT_EQ(RowFlagging(c.row, flags), c.text);
        EXPECT_EQ(Flag(kUnderfootRow), c.flag);
        EXPECT_EQ(Flag(0), c.row >= 0 ? 0u : 0xEEu) << "a bag row's own flag";
        EXPECT_TRUE(CallsTo(Ov10ListEntryHook_routine.address).empty());
        // (s16 x, s16 y): the entity's tile, its halfwords signed
        ExpectCallsTo(GetTilePtr_routine,
                      {{static_cast<u32>(static_cast<fen::s16>(c.x)), static_cast<u32>(static_cast<fen::s16>(c.y))}});
        // (destination, record, spec, alternative style, wrap request)
        if (c.text != "(none)")
            ExpectCallsTo(GameRecFormatName_routine, {{kBuffer, kUnderfootItem, kNameFormat, 1, 1}});
        else
            ExpectCallsTo(GameRecFormatName_routine, {});
    }
}

} // namespace
} // namespace item_row_test
