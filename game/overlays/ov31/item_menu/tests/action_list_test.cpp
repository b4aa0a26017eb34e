// The actions the item menu offers for the chosen item: a table of items by
// where the reference finds them (a bag record, the tile, the entity's own
// held item, a party member's), their category and flags, the option byte
// and the tests of overlay 29 and the state module, with the actions listed
// and those still active, worked out from the action rules by hand.
#include <functional>
#include <iterator>
#include <set>
#include <vector>

#include "game/overlays/ov31/tests/item_menu_fixture.h"

namespace action_list_test {
namespace {
using namespace item_menu_fixture;

constexpr u32 kItemId = 0x60, kTileItem = 0x02269000;

class ActionListTest : public ItemMenuTest {
protected:
    // The referenced item's record for the code.
    u32 ItemFor(u32 code) {
        if (code >= 1 && code <= 0x32) return BagRecord(code - 1);
        if (code == kRefTile) return kUnderfootItem;
        if (code == kRefSelf) return Data(leader) + kDataHeldItem;
        return Data(Actor(code - kRefPartyFirst)) + kDataHeldItem;
    }
};

struct Case {
    const char* name;
    u32 code, category, flags, option;
    std::function<void()> setup;
    std::vector<u32> ids, active;
};

TEST_F(ActionListTest, ActionsByItem) {
    const Case cases[] = {
        {"bag item of category 0",
         1,
         0,
         0,
         0,
         nullptr,
         {0x50, 0x3C, 0x36, 0x08, 0x27, 0x0C},
         {0x50, 0x3C, 0x36, 0x08, 0x27, 0x0C}},
        {"marked bag item beside a record with bits 3 and 4",
         1,
         1,
         kIrMarked,
         0,
         [this] { this->PutItem(this->BagRecord(1), kIrInUse | kIrFixed | kIrMarked, 0, 0x61); },
         {0x3D, 0x36, 0x08, 0x41, 0x0C},
         {0x36, 0x08, 0x41, 0x0C}},
        // Off the grid the leader stands on the default tile, whatever lies on the tile of its low bytes.
        {"bag item of category 0, the leader off the grid in x",
         1,
         0,
         0,
         0,
         [this] {
             this->Underfoot(kIrInUse, 0x62);
             this->tileObjectItem[kUnderfootObject] = kTileItem;
             this->Put16(this->leader + kEntTileX, 0x10A);
         },
         {0x50, 0x3C, 0x36, 0x08, 0x27, 0x0C},
         {0x50, 0x3C, 0x36, 0x08, 0x27, 0x0C}},
        {"bag item of category 0, the leader off the grid in y",
         1,
         0,
         0,
         0,
         [this] {
             this->Underfoot(kIrInUse, 0x62);
             this->tileObjectItem[kUnderfootObject] = kTileItem;
             this->Put16(this->leader + kEntTileY, 0x114);
         },
         {0x50, 0x3C, 0x36, 0x08, 0x27, 0x0C},
         {0x50, 0x3C, 0x36, 0x08, 0x27, 0x0C}},
        {"bag item over a special item object",
         1,
         2,
         0,
         0,
         [this] {
             this->Underfoot(kIrInUse, 0x62);
             this->tileObjectItem[kUnderfootObject] = kTileItem;
             this->bit7Special.insert(kTileItem);
         },
         {0x36, 0x3A, 0x0B, 0x0C},
         {0x36, 0x0B, 0x0C}},
        {"bag item over an ordinary item object",
         1,
         2,
         0,
         0,
         [this] {
             this->Underfoot(kIrInUse, 0x62);
             this->tileObjectItem[kUnderfootObject] = kTileItem;
         },
         {0x36, 0x3A, 0x0B, 0x0C},
         {0x36, 0x3A, 0x0B, 0x0C}},
        {"bag item over an object whose kind word is 3 in its low half alone",
         1,
         2,
         0,
         0,
         [this] {
             this->Underfoot(kIrInUse, 0x62);
             this->Plant32(kUnderfootObject + kEntKind, 0x00010000 | kKindObject3);
         },
         {0x36, 0x0B, 0x0C},
         {0x36, 0x0B, 0x0C}},
        {"bag item the location keeps",
         1,
         2,
         0,
         0,
         [this] { this->locationVar = 2, this->locationResult = 1, this->selIndex = 1; },
         {0x36, 0x08, 0x0B, 0x0C},
         {0x08, 0x0B, 0x0C}},
        {"bag item, location rule with a later selection",
         1,
         2,
         0,
         0,
         [this] { this->locationVar = 2, this->locationResult = 1, this->selIndex = 2; },
         {0x36, 0x08, 0x0B, 0x0C},
         {0x36, 0x08, 0x0B, 0x0C}},
        {"bag item, a location id whose low byte alone is the kept one",
         1,
         2,
         0,
         0,
         [this] { this->locationVar = 0x102, this->locationResult = 1, this->selIndex = 1; },
         {0x36, 0x08, 0x0B, 0x0C},
         {0x36, 0x08, 0x0B, 0x0C}},
        {"special bag item",
         1,
         0,
         0,
         0,
         [this] { this->bit7Special.insert(this->BagRecord(0)); },
         {0x50, 0x3C, 0x36, 0x08, 0x27, 0x0C},
         {0x3C, 0x36, 0x08, 0x0C}},
        {"locked bag item",
         1,
         2,
         0,
         0,
         [this] {
             this->Primary(2, 0x51);
             this->locked.insert(this->BagRecord(0));
         },
         {0x51, 0x36, 0x08, 0x0B, 0x0C},
         {0x36, 0x08, 0x0C}},
        {"bag item, the entity's +0xD8 is 6",
         1,
         0,
         0,
         0,
         [this] { this->byteD8Is6.insert(this->leader); },
         {0x50, 0x3C, 0x36, 0x08, 0x27, 0x0C},
         {0x3C, 0x36, 0x08, 0x0C}},
        {"bag item, the entity's kind test fails",
         1,
         0,
         0,
         0,
         [this] { this->idFails.insert(this->Data(this->leader)); },
         {0x50, 0x3C, 0x36, 0x08, 0x27, 0x0C},
         {0x50, 0x3C, 0x36, 0x08, 0x0C}},
        // The markable category's action goes the same ways.
        {"bag item of category 1, the entity's +0xD8 is 6",
         1,
         1,
         0,
         0,
         [this] { this->byteD8Is6.insert(this->leader); },
         {0x3C, 0x36, 0x08, 0x41, 0x0C},
         {0x3C, 0x36, 0x08, 0x0C}},
        {"bag item of category 1, the entity's kind test fails",
         1,
         1,
         0,
         0,
         [this] { this->idFails.insert(this->Data(this->leader)); },
         {0x3C, 0x36, 0x08, 0x41, 0x0C},
         {0x3C, 0x36, 0x08, 0x0C}},
        // And the other categories' action 0x0B.
        {"bag item of category 2, the entity's kind test fails",
         1,
         2,
         0,
         0,
         [this] { this->idFails.insert(this->Data(this->leader)); },
         {0x36, 0x08, 0x0B, 0x0C},
         {0x36, 0x08, 0x0C}},
        {"bag item of category 2, the entity's +0xD8 is 6",
         1,
         2,
         0,
         0,
         [this] { this->byteD8Is6.insert(this->leader); },
         {0x36, 0x08, 0x0B, 0x0C},
         {0x36, 0x08, 0x0C}},
        {"bag item nobody may receive",
         1,
         2,
         0,
         0,
         [this] {
             this->cannotReceive = {this->leader, this->member1, this->member2};
         },
         {0x36, 0x08, 0x0B, 0x0C},
         {0x08, 0x0B, 0x0C}},
        {"item on the tile, the option byte set, the selected record used",
         kRefTile,
         2,
         0,
         1,
         [this] { this->selectedUsed = 1; },
         {0x09, 0x0A, 0x0B, 0x0C},
         {0x0A, 0x0B, 0x0C}},
        {"item on the tile, the entity holds an item",
         kRefTile,
         2,
         0,
         0,
         [this] { this->PutItem(this->Data(this->leader) + kDataHeldItem, kIrInUse, 0, 0x63); },
         {0x09, 0x0B, 0x0C},
         {0x0B, 0x0C}},
        {"item on the tile, the entity's held record not in use",
         kRefTile,
         2,
         0,
         0,
         [this] { this->PutItem(this->Data(this->leader) + kDataHeldItem, kIrFixed | kIrMarked, 0, 0x63); },
         {0x09, 0x0B, 0x0C},
         {0x09, 0x0B, 0x0C}},
        {"item of category 6 on the tile, the entity holds an item",
         kRefTile,
         6,
         0,
         0,
         [this] { this->PutItem(this->Data(this->leader) + kDataHeldItem, kIrInUse, 0, 0x63); },
         {0x09, 0x0B, 0x0C},
         {0x09, 0x0B, 0x0C}},
        {"own held item, the option byte set, the entity cannot act",
         kRefSelf,
         2,
         0,
         1,
         [this] {
             this->otherMatch.insert(this->Data(this->leader) + kDataHeldItem);
             this->cannotAct.insert(this->leader);
         },
         {0x37, 0x3E, 0x0B, 0x0C},
         {0x0B, 0x0C}},
        {"own held item without the option byte", kRefSelf, 1, 0, 0, nullptr, {0x41, 0x0C}, {0x41, 0x0C}},
        {"item held by the leader",
         kRefPartyFirst,
         1,
         0,
         1,
         [this] { this->Primary(1, 0x52); },
         {0x37, 0x52, 0x41, 0x0C},
         {0x37, 0x52, 0x41, 0x0C}},
        {"item held by another member",
         kRefPartyFirst + 1,
         2,
         0,
         1,
         [this] {
             this->otherMatch.insert(this->Data(this->member1) + kDataHeldItem);
             this->cannotAct.insert(this->member1);
         },
         {0x37, 0x3E, 0x38, 0x0C},
         {0x38, 0x0C}},
        {"item of category 5 held by another member", kRefPartyFirst + 1, 5, 0, 0, nullptr, {0x38, 0x0C}, {0x0C}},
        {"item of category 9 held by another member", kRefPartyFirst + 1, 9, 0, 0, nullptr, {0x38, 0x0C}, {0x0C}},
        {"item of category 6 held by another member: offered",
         kRefPartyFirst + 1,
         6,
         0,
         0,
         nullptr,
         {0x38, 0x0C},
         {0x38, 0x0C}},
        {"item held by a member who is gone", kRefPartyFirst + 3, 2, 0, 1, nullptr, {0x0C}, {0x0C}},
        {"bag item in the bag's last slot, code 0x32",
         0x32,
         0,
         0,
         0,
         nullptr,
         {0x50, 0x3C, 0x36, 0x08, 0x27, 0x0C},
         {0x50, 0x3C, 0x36, 0x08, 0x27, 0x0C}},
        {"a record with bits 3 and 4 at the bag's last index",
         1,
         1,
         0,
         0,
         [this] { this->PutItem(this->BagRecord(49), kIrInUse | kIrFixed | kIrMarked, 0, 0x61); },
         {0x3C, 0x36, 0x08, 0x41, 0x0C},
         {0x36, 0x08, 0x41, 0x0C}},
        // (the last rows: the record past the bag is not set up again; GetTilePtr recorded from here on)
        {"a record with bits 3 and 4 just past the bag: none of its records",
         1,
         1,
         0,
         0,
         [this] { this->PutItem(this->BagRecord(50), kIrInUse | kIrFixed | kIrMarked, 0, 0x61); },
         {0x3C, 0x36, 0x08, 0x41, 0x0C},
         {0x3C, 0x36, 0x08, 0x41, 0x0C}},
        {"bag item, the leader off the grid below zero in x and y",
         1,
         0,
         0,
         0,
         [this] {
             this->Ov29Through(GetTilePtr_routine.address, &GetTilePtr);
             this->Put16(this->leader + kEntTileX, 0xFFFF), this->Put16(this->leader + kEntTileY, 0xFFFE);
         },
         {0x50, 0x3C, 0x36, 0x08, 0x27, 0x0C},
         {0x50, 0x3C, 0x36, 0x08, 0x27, 0x0C}},
    };
    // Each row's calls to the item and entity tests, with their arguments: the
    // primary action's tests (ItemUsableByCategory, EntityByteD8Is6 of the actor,
    // ItemBit7Special unless that is set, ItemNotLocked), the receivers'
    // EntityCannotReceive(member, 0), and the category's tests (EntityIdPasses2758 of
    // the entity's data block, EntityByteD8Is6, ItemBit7Special, ItemNotLocked).
    using Rows = std::vector<fentest::CallRow>;
    const u32 bag = BagRecord(0), last = BagRecord(49), tile = kUnderfootItem, own = Data(leader) + kDataHeldItem,
              held1 = Data(member1) + kDataHeldItem;
    const u32 usable = RecordUsableByParty_routine.address, d8 = EntityStatusD8Is6_routine.address,
              special = IsGoalSecondObject_routine.address, unlocked = GameRecBit1Allowed_routine.address,
              receive = EntityStatusBlockTestB_routine.address, act = EntityStatusBlockTest_routine.address,
              other = GameRecHasOtherFree_routine.address, kind = KindFlag20Of_routine.address,
              objectItem = TileObjectItem_routine.address, full = GameRecsFull_routine.address,
              selIndexOf = GameRecCapacity_routine.address;
    auto cat = [](std::initializer_list<Rows> parts) {
        Rows out;
        for (const Rows& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const Rows primary{{usable, {bag}}, {d8, {leader}}, {special, {bag}}, {unlocked, {bag}}};
    const Rows receivers{{receive, {leader, 0}}, {receive, {member1, 0}}, {receive, {member2, 0}}};
    auto categoryTests = [&](u32 item) {
        return Rows{{kind, {Data(leader)}}, {d8, {leader}}, {special, {item}}, {unlocked, {item}}};
    };
    const Rows tests[] = {
        cat({primary, receivers, categoryTests(bag)}),
        cat({receivers, categoryTests(bag)}),
        cat({primary, receivers, categoryTests(bag)}),
        cat({primary, receivers, categoryTests(bag)}),
        cat({receivers, {{objectItem, {kUnderfootObject}}, {special, {kTileItem}}}, categoryTests(bag)}),
        cat({receivers, {{objectItem, {kUnderfootObject}}, {special, {kTileItem}}}, categoryTests(bag)}),
        cat({receivers, categoryTests(bag)}),
        cat({receivers, {{selIndexOf, {}}}, categoryTests(bag)}),
        cat({receivers, {{selIndexOf, {}}}, categoryTests(bag)}),
        cat({receivers, {{selIndexOf, {}}}, categoryTests(bag)}),
        cat({primary, receivers, categoryTests(bag)}),
        cat({primary, receivers, categoryTests(bag)}),
        // The actor's +0xD8 is 6: the special-item test of the primary action is not asked.
        cat({{{usable, {bag}}, {d8, {leader}}, {unlocked, {bag}}}, receivers, categoryTests(bag)}),
        cat({primary, receivers, categoryTests(bag)}),
        cat({receivers, categoryTests(bag)}), // category 1: no primary action
        cat({receivers, categoryTests(bag)}),
        cat({receivers, categoryTests(bag)}), // category 2: none either
        cat({receivers, categoryTests(bag)}),
        cat({receivers, categoryTests(bag)}),
        cat({{{full, {}}}, categoryTests(tile)}),
        categoryTests(tile),
        categoryTests(tile),
        categoryTests(tile),
        cat({{{other, {own}}, {act, {leader}}}, categoryTests(own)}),
        categoryTests(own),
        // Held by the leader: its blocked test first, the primary action, and the category's first two tests.
        {{act, {leader}},
         {other, {own}},
         {usable, {own}},
         {d8, {leader}},
         {special, {own}},
         {unlocked, {own}},
         {kind, {Data(leader)}},
         {d8, {leader}}},
        // Held by another member: the member's tests, 0x38's.
        {{act, {member1}}, {other, {held1}}, {d8, {member1}}, {special, {held1}}, {unlocked, {held1}}},
        {{act, {member1}}, {d8, {member1}}, {special, {held1}}, {unlocked, {held1}}},
        {{act, {member1}}, {d8, {member1}}, {special, {held1}}, {unlocked, {held1}}},
        {{act, {member1}}, {d8, {member1}}, {special, {held1}}, {unlocked, {held1}}},
        {},
        cat({{{usable, {last}}, {d8, {leader}}, {special, {last}}, {unlocked, {last}}},
             receivers,
             categoryTests(last)}),
        cat({receivers, categoryTests(bag)}),
        cat({receivers, categoryTests(bag)}),
        cat({primary, receivers, categoryTests(bag)}),
    };
    static_assert(std::size(tests) == std::size(cases));
    const std::set<u32> tested{usable, d8,   special,    unlocked, receive,   act,
                               other,  kind, objectItem, full,     selIndexOf};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls(), made.clear(), windows.clear(), menuPlans.clear();
        Fill(kGameState, 300, 0);
        for (u32 m : {leader, member1, member2}) Fill(Data(m) + kDataHeldItem, 6, 0);
        Tile(10, 20);
        Put16(leader + kEntTileX, 10), Put16(leader + kEntTileY, 20);
        Fill(kActionList, 84, 0);
        cannotAct.clear(), cannotReceive.clear(), byteD8Is6.clear(), idFails.clear();
        bit7Special.clear(), locked.clear(), otherMatch.clear(), unusable.clear(), tileObjectItem.clear();
        locationVar = 0, locationResult = 0, selIndex = 5, selectedUsed = 0;
        for (u32 k = 0; k < 16; k++) Primary(k, 0);
        Primary(0, 0x50);
        Bag({{kIrInUse, 0, kItemId}});
        if (c.code == kRefTile) Underfoot(kIrInUse, kItemId);
        if (c.code != kRefTile) PutItem(ItemFor(c.code), kIrInUse | c.flags, 0, kItemId);
        category.clear();
        category[kItemId] = c.category;
        SetMs8(kMsRunParam09, c.option);
        if (c.setup) c.setup();
        refCode = c.code == 1 ? 0 : c.code;
        script = {{0, false, 0, true, 0}, {0, false, 0, true, -1}};
        pass = -1;
        menuPlans = {{0, -1, 0xFFFFFFFF, 0}};
        EXPECT_EQ(Run(leader, Options(0, 1, 0)), 1u);
        EXPECT_EQ(ActionIds(), c.ids);
        EXPECT_EQ(ActionIds(true), c.active);
        for (const Action& a : Actions()) {
            if (c.code != kRefPartyFirst + 3) {
                EXPECT_EQ(a.value, kItemId) << "the item's id";
            }
            EXPECT_EQ(a.text, a.id + 0x987);
        }
        EXPECT_EQ(CallsTo(ActionListReset_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(ActionListFinish_routine.address).size(), 1u);
        std::vector<fentest::Call> seen;
        for (const fentest::Call& call : fentest::callLog.calls)
            if (tested.count(call.address)) seen.push_back(call);
        fentest::detail::CompareCalls(seen, tests[&c - cases], "to the item and entity tests");
    }
    // The last row's tile under the leader, asked at its signed position (s16 x, s16 y): by the list's
    // underfoot test, then for the tile's object.
    ExpectCallsTo(GetTilePtr_routine, {{0xFFFFFFFF, 0xFFFFFFFE}, {0xFFFFFFFF, 0xFFFFFFFE}});
}

TEST_F(ActionListTest, GiveMarksTheMembersWhoMayReceive) {
    Bag({{kIrInUse, 0, kItemId}});
    const u32 member3 = Member(3); // the last party slot present too
    const u32 past = Member(4);    // the first entity past the party: never asked, its flag kept
    cannotReceive = {member1};
    for (u32 m : {leader, member1, member2, member3, past}) Put8(Data(m) + kDataChoiceFlag, 7);
    script = {{0, false, 0, true, 0}, {0, false, 0, true, -1}};
    menuPlans = {{0, -1, 0xFFFFFFFF, 0}};
    // Each flag a byte: of the words around it nothing else changes.
    std::vector<std::pair<u32, u32>> around;
    for (u32 m : {leader, member1, member2, member3, past})
        around.push_back({Data(m) + kDataChoiceFlag - 3, Data(m) + kDataChoiceFlag + 4});
    fentest::MemoryWatch watch = WatchMemory();
    Run(leader, Options(0, 1, 0));
    watch.ExpectChangesWithin(
        around, {fentest::At8(Data(leader) + kDataChoiceFlag, 1), fentest::At8(Data(member1) + kDataChoiceFlag, 0),
                 fentest::At8(Data(member2) + kDataChoiceFlag, 1), fentest::At8(Data(member3) + kDataChoiceFlag, 1)});
    // Each present member, the last slot's included.
    ExpectCallsTo(EntityStatusBlockTestB_routine, {{leader, 0}, {member1, 0}, {member2, 0}, {member3, 0}});
}

TEST_F(ActionListTest, FillingTheMenuItems) {
    // Three actions, the middle one inactive.
    for (u32 id : {0x20u, 0x21u, 0x22u}) Call(ActiveIdListAdd_routine, {id, 0});
    Call(ActiveIdListClear_routine, {0x21});
    Fill(kRecords, 0x48, 0xEE);
    for (u32 i = 0; i < 6; i++) Plant32(kRecords + 8 * i + 4, 0x1000 + i);
    // The texts' halfwords, the closing item and the end, a flag byte each; the values untouched. The result
    // counts the closing item.
    EXPECT_EQ(CallChanging(ActionMenuItemsFill_routine, {kRecords, kRecords + 0x40, 9},
                           {fentest::At16(kRecords, 0x20 + 0x987),
                            fentest::At16(kRecords + 8, 0x21 + 0x987),
                            fentest::At16(kRecords + 16, 0x22 + 0x987),
                            fentest::At16(kRecords + 24, kFillClosingText),
                            fentest::At16(kRecords + 32, 0),
                            {kRecords + 0x40, {0, 3, 0, 0}}}),
              4u);
    ExpectCallsTo(ActionEntryTextId_routine, {{0, 9}, {1, 9}, {2, 9}}); // (index, the text argument), each entry
}

} // namespace
} // namespace action_list_test
