// The floor-item actions: the shared refusals by location code, the tile
// tests of putting an item down, the exchanges with a floor item and with
// the item underfoot for a list item and for E's own held item, and a failed
// placement after the pick-up.
#include "game/overlays/ov29/actions/item_actions/tests/item_actions_fixture.h"

namespace floor_items_test {
namespace {
using namespace item_actions_fixture;
using fentest::At16, fentest::At32, fentest::At8, fentest::ChangedBytes, fentest::MemoryWatch, fentest::ZerosAt;

constexpr u32 kTextPools[] = {0x022F4D94, 0x022F4D98, 0x022F4D9C, 0x022F4DA0, 0x022F4DA4, 0x022F503C,
                              0x022F5040, 0x022F5044, 0x022F5048, 0x022F504C, 0x022F5054, 0x022F5058,
                              0x022F5274, 0x022F5278, 0x022F527C, 0x022F5280, 0x022F5284};
constexpr u32 T(u32 pool) { return pool & 0xFFFF; }
// The text pool words (not the sounds') hold their id with a high halfword
// the text lookup leaves out: only the log's argument shows a halfword read.
constexpr u32 kIdHigh = 0x00010000;
constexpr bool IsSound(u32 pool) { return pool == 0x022F4DA0 || pool == 0x022F5054 || pool == 0x022F5280; }
constexpr u32 Sent(u32 text) {
    for (u32 pool : kTextPools)
        if (!IsSound(pool) && T(pool) == text) return kIdHigh | text;
    return text;
}

class FloorItemsTest : public ItemActionsFixture {
protected:
    void SetUp() override {
        ItemActionsFixture::SetUp();
        for (u32 pool : kTextPools) Plant32(pool, IsSound(pool) ? T(pool) : kIdHigh | T(pool));
        Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
        // The floor object's placement for real, its positions and records
        // recorded.
        UsePlacement();
        Ov29Through(kPairOpB, &TileEntityPairOpB, [this](u32* r) {
            EXPECT_EQ(r[2], 1u);
            placed.push_back({Peek16(r[0]), Peek16(r[0] + 2)});
            placedRecords.push_back(Bytes(r[1], 6));
        });
        // The floor object's removal for real, its positions recorded.
        Ov29Through(kPairOp, &TileEntityPairOp, [this](u32* r) {
            EXPECT_EQ(r[1], 1u);
            taken.push_back({Peek16(r[0]), Peek16(r[0] + 2)});
        });
    }
    // Each text logged handed whole to the log, about E.
    void ExpectLogArgs(const std::vector<u32>& texts) {
        std::vector<fentest::ArgList> rows;
        for (u32 t : texts) rows.push_back({e, Sent(t)});
        ExpectCallsTo(LogMessageIfSeen_routine.address, rows);
    }
    // Every object slot taken: no placement finds a free one.
    void FullPool() {
        for (u32 k = 0; k < kPoolRecords; k++) Plant32(Kind3(k) + kEntKind, kKindObject3);
    }
    // The layout's grid kind checks the tile, and tile (x, y) refuses objects.
    void RefusingTile(u32 x, u32 y) {
        Put8(kClassTable + static_cast<u32>(static_cast<s16>(Ms16(kMsLayoutId))), 1);
        Put16(Tile(x, y) + kTrFlags, (Peek16(Tile(x, y) + kTrFlags) & ~3u) | 2);
    }
    // The record of the object on tile (x, y), or nothing.
    std::vector<u8> ObjectRecord(u32 x, u32 y) {
        const u32 o = Peek32(Tile(x, y) + kTrObject);
        if (o == 0) return {};
        return Bytes(Peek32(o + kEntData), 6);
    }
    bool Moved() { return !placed.empty() || !taken.empty() || WaveTested(); }
    u32 UsedItems() {
        u32 n = 0;
        for (u32 i = 0; i < 50; i++) n += Peek8(Item(i)) & 1;
        return n;
    }
    // The records the actions own: the item list, E's data block and the
    // tile grid (the floor objects' own bytes are the placement's).
    std::vector<std::pair<u32, u32>> Own() {
        return {{kItems, kItems + 50 * 6}, {de, de + kDataBytes}, {kTiles, kTiles + kGridRows * kTileRowBytes}};
    }
    // Calls the action under a watch: within its own records exactly `rows` changed.
    void Act(const fen::Routine& action, const std::vector<ChangedBytes>& rows) {
        MemoryWatch watch = WatchMemory();
        Call(action, {e});
        watch.ExpectChangesWithin(Own(), rows + watch.AsLeftWithin(entity_fixture::RefreshedBy({de})));
    }
    static ChangedBytes At(u32 address, const std::vector<u8>& bytes) { return {address, bytes}; }
    std::vector<std::pair<u32, u32>> placed, taken;
    std::vector<std::vector<u8>> placedRecords;
};

TEST_F(FloorItemsTest, PutDownRefusals) {
    struct Case {
        u32 code, flags, terrain;
        bool occupied, fullPool;
        u32 text;
    };
    // clang-format off
    const Case cases[] = {
        {128, 0x01, 1, false, false, 0x022F4D94},
        {5, 0x19, 1, false, false, 0x022F4D98},         // list: marked and fixed
        {50, 0x19, 1, false, false, 0x022F4D98},        // the last list item
        {129, 0x09, 1, false, false, 0x022F4D98},       // own: fixed
        {5, 0x01, 2, false, false, 0x022F4D9C},         // terrain class 2
        {5, 0x01, 1 | 0x0200, false, false, 0x022F4D9C},
        {5, 0x01, 1, true, false, 0x022F4D9C},
        {5, 0x11, 1, false, true, 0x022F4D9C},          // no object slot free: unmarked by then
    };
    // clang-format on
    for (const Case& c : cases) {
        Forget();
        placed.clear();
        const u32 item = Item(c.code <= 50 ? c.code - 1 : 4);
        SetItem(item, c.flags, 0, 0, 0x0150);
        SetItem(de + kDataHeldItem, c.flags, 0, 0, 0x0151);
        FloorItem(0, 1, 1, RecOf(1, 0, 0, 0x0152));
        Ref(0, c.code, 1, 1);
        Open(kEx, kEy, c.terrain | kTrigger);
        if (c.occupied) {
            // An object of another kind: a word past a halfword, its low half 3.
            Plant32(Tile(kEx, kEy) + kTrObject, Kind2(0));
            Plant32(Kind2(0) + kEntKind, 0x10003);
        }
        if (c.fullPool) FullPool();
        Act(PutItemOnFloorAction_routine,
            c.fullPool ? std::vector<ChangedBytes>{At8(item, c.flags & ~0x10u)} : std::vector<ChangedBytes>{});
        EXPECT_EQ(Texts(), std::vector<u32>{T(c.text)}) << c.code << " " << c.terrain;
        ExpectLogArgs(std::vector<u32>{T(c.text)});
        EXPECT_EQ(Peek8(item) & 1, 1u) << "the item stays";
        EXPECT_FALSE(WaveTested());
        EXPECT_TRUE(sounds.empty());
    }
}

TEST_F(FloorItemsTest, PutDownAListItem) {
    // The byte beside the flags holds a value of its own: the unmarking is a byte store.
    SetItem(Item(4), 0x11, 0x22, 3, 0x0150);
    Ref(0, 5);
    Through(GameRecClear_routine.address, &GameRecClear);
    Act(PutItemOnFloorAction_routine, {ZerosAt(Item(4), 6), At32(Tile(kEx, kEy) + kTrObject, Kind3(0))});
    ExpectCallsTo(GameRecClear_routine, {{Item(4)}, {Item(4)}}); // the list record itself, each time
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0], (std::pair<u32, u32>{kEx, kEy}));
    EXPECT_EQ(placedRecords[0], RecOf(0x01, 0x22, 3, 0x0150)) << "unmarked";
    EXPECT_EQ(ObjectRecord(kEx, kEy), RecOf(0x01, 0x22, 3, 0x0150)) << "the object down on E's tile";
    EXPECT_EQ(Rec(Item(4)), RecOf(0, 0, 0, 0));
    EXPECT_EQ(Texts(), std::vector<u32>{T(0x022F4DA4)});
    ExpectLogArgs(std::vector<u32>{T(0x022F4DA4)});
    EXPECT_EQ(sounds, std::vector<u32>{T(0x022F4DA0)});
    EXPECT_EQ(SlotName(0), "M0") << "E named in slot 0";
    EXPECT_EQ(CallsTo(kRedraw).size(), 1u);
    ExpectWave(e); // the wave test on E's tile
    // (E's tile pair, the item, 1); the item shown as argument 0 before and after its mark goes.
    ExpectCallsTo(kPairOpB, {{e + kEntTileX, Item(4), 1}});
    ExpectCallsTo(kShowArg, {{0, Item(4)}, {0, Item(4)}});
}

TEST_F(FloorItemsTest, SwapWithAFloorItem) {
    const u32 f = FloorItem(0, 3, 4, RecOf(0x11, 0, 1, 0x0160));
    SetItem(Item(7), 0x11, 2, 5, 0x0150);
    Ref(0, 128, 3, 4);
    Ref(1, 8);
    // The records the two message arguments name, as they are when named.
    std::vector<std::pair<u32, std::vector<u8>>> named;
    Ov29Through(kShowArg, &ShowMessageArg, [&](u32* r) { named.push_back({r[0], Rec(r[1])}); });
    // The floor item into the list with the old holder, the given item gone.
    // The floor object taken off its tile, and the new one put in its slot.
    Act(SwapWithFloorItemAction_routine,
        {At(Item(0), RecOf(0x01, 2, 1, 0x0160)), ZerosAt(Item(7), 6), At32(Tile(3, 4) + kTrObject, Kind3(0))});
    EXPECT_EQ(taken, (std::vector<std::pair<u32, u32>>{{3, 4}}));
    EXPECT_EQ(placed, (std::vector<std::pair<u32, u32>>{{3, 4}}));
    EXPECT_EQ(placedRecords[0], RecOf(0x01, 0, 5, 0x0150)) << "unmarked, no holder";
    EXPECT_EQ(ObjectRecord(3, 4), RecOf(0x01, 0, 5, 0x0150)) << "the given item on the floor item's tile";
    EXPECT_EQ(Rec(Item(0)), RecOf(0x01, 2, 1, 0x0160)) << "the floor item in the list, with the old holder";
    EXPECT_EQ(Rec(Item(7)), RecOf(0, 0, 0, 0)) << "the given item gone";
    EXPECT_EQ(UsedItems(), 1u);
    EXPECT_EQ(Texts(), std::vector<u32>{T(0x022F5058)});
    ExpectLogArgs(std::vector<u32>{T(0x022F5058)});
    EXPECT_EQ(sounds, std::vector<u32>{T(0x022F5054)});
    EXPECT_EQ(named, (std::vector<std::pair<u32, std::vector<u8>>>{{0, RecOf(0x01, 0, 5, 0x0150)},
                                                                   {1, RecOf(0x01, 2, 1, 0x0160)}}))
        << "argument 0 the item put down, unmarked and unheld; 1 the floor item taken, with the old holder";
    ExpectWave(e);
    (void)f;

    // With E's own held item: the floor item becomes the held item.
    Forget();
    placed.clear();
    FloorItem(0, 3, 4, RecOf(0x01, 0, 1, 0x0161));
    SetItem(de + kDataHeldItem, 0x01, 0, 9, 0x0151);
    Ref(1, 129);
    Act(SwapWithFloorItemAction_routine,
        {At(de + kDataHeldItem, RecOf(0x01, 0, 1, 0x0161)), At32(Tile(3, 4) + kTrObject, Kind3(0))});
    EXPECT_EQ(Rec(de + kDataHeldItem), RecOf(0x01, 0, 1, 0x0161));
    EXPECT_EQ(UsedItems(), 1u) << "nothing inserted into the list";
    EXPECT_EQ(placedRecords.back(), RecOf(0x01, 0, 9, 0x0151));

    // With partner 1's held item (code 145), in no list record: its holder byte survives
    // the prune, so it is cleared; the floor item becomes the partner's held
    // item and goes into the list, both with the old holder.
    Forget();
    placedRecords.clear();
    PlantZero(Item(0), 6);
    FloorItem(0, 3, 4, RecOf(0x11, 0, 1, 0x0163));
    SetItem(ActorData(1) + kDataHeldItem, 0x11, 2, 7, 0x0153);
    SetItem(de + kDataHeldItem, 0x01, 0, 9, 0x0151);
    Ref(1, 145);
    Act(SwapWithFloorItemAction_routine,
        {At(ActorData(1) + kDataHeldItem, RecOf(0x01, 2, 1, 0x0163)), At(Item(0), RecOf(0x01, 2, 1, 0x0163)),
         At32(Tile(3, 4) + kTrObject, Kind3(0))});
    EXPECT_EQ(placedRecords, (std::vector<std::vector<u8>>{RecOf(0x01, 0, 7, 0x0153)})) << "unmarked, no holder";
    EXPECT_EQ(UsedItems(), 1u);

    // The same by party slot 0's code (144), E's own held item: slot 0's
    // record takes the floor item as the partner's did.
    Forget();
    placedRecords.clear();
    PlantZero(Item(0), 6);
    FloorItem(0, 3, 4, RecOf(0x11, 0, 1, 0x0164));
    SetItem(ActorData(1) + kDataHeldItem, 0, 0, 0, 0);
    SetItem(de + kDataHeldItem, 0x11, 1, 6, 0x0154);
    Ref(1, 144);
    Act(SwapWithFloorItemAction_routine,
        {At(de + kDataHeldItem, RecOf(0x01, 1, 1, 0x0164)), At(Item(0), RecOf(0x01, 1, 1, 0x0164)),
         At32(Tile(3, 4) + kTrObject, Kind3(0))});
    EXPECT_EQ(placedRecords, (std::vector<std::vector<u8>>{RecOf(0x01, 0, 6, 0x0154)}));

    // The floor item is the goal's (state 1, as its test answers for this
    // record): the goal action runs on the floor item as taken, with the
    // state, and prompts for it.
    Forget();
    placed.clear();
    const u32 goalItem = FloorItem(0, 3, 4, RecOf(0x11, 0, 1, 0x0162));
    PlantZero(Item(0), 6);
    SetItem(Item(7), 0x11, 2, 5, 0x0152);
    Ref(1, 8);
    Ov29Fake(GoalObjectState_routine.address, [&](u32* r) { return r[0] == goalItem ? 1u : 0u; });
    Ov29Through(GoalObjectAction_routine.address, &GoalObjectAction);
    std::vector<std::vector<u8>> prompted;
    Ov29Fake(GoalObjectPrompt_routine.address, [&](u32* r) { prompted.push_back(Rec(r[0])); });
    Act(SwapWithFloorItemAction_routine,
        {At(Item(0), RecOf(0x01, 2, 1, 0x0162)), ZerosAt(Item(7), 6), At32(Tile(3, 4) + kTrObject, Kind3(0))});
    ExpectCallsTo(GoalObjectState_routine, {{goalItem}});
    const auto action = CallsTo(GoalObjectAction_routine.address);
    ASSERT_EQ(action.size(), 1u);
    EXPECT_EQ(action[0].r1, 1u) << "the state";
    EXPECT_EQ(prompted, (std::vector<std::vector<u8>>{RecOf(0x01, 2, 1, 0x0162)}))
        << "the floor item unmarked, with the old holder";
}

TEST_F(FloorItemsTest, SwapWithAFloorItemRefusals) {
    FloorItem(0, 3, 4, RecOf(0x01, 0, 1, 0x0160));
    SetItem(Item(7), 0x19, 0, 5, 0x0150);
    SetItem(de + kDataHeldItem, 0x09, 0, 9, 0x0151);
    struct Case {
        u32 code0, code1;
        bool tileObject;
        u32 text, shownSlot;
    };
    // clang-format off
    const Case cases[] = {
        {8, 8, false, 0x022F503C, 9},
        {128, 8, false, 0x022F5040, 0},
        {128, 129, false, 0x022F5044, 1},
        {128, 130, true, 0x022F5048, 9},
    };
    // clang-format on
    for (const Case& c : cases) {
        Forget();
        Ref(0, c.code0, 3, 4);
        Ref(1, c.code1);
        Plant32(Tile(kEx, kEy) + kTrObject, c.tileObject ? Kind2(1) : 0);
        Plant32(Kind2(1) + kEntKind, kKindObject2);
        Act(SwapWithFloorItemAction_routine, {});
        EXPECT_EQ(Texts(), std::vector<u32>{T(c.text)}) << c.code0 << " " << c.code1;
        ExpectLogArgs(std::vector<u32>{T(c.text)});
        if (c.shownSlot != 9) {
            // The given item's record named: the list item or E's held one.
            const u32 given = c.code1 == 129 ? de + kDataHeldItem : Item(c.code1 - 1);
            EXPECT_EQ(Shown(), (std::vector<std::pair<u32, u32>>{{c.shownSlot, given}}));
        }
        EXPECT_FALSE(Moved());
    }
}

TEST_F(FloorItemsTest, FailedPlacementAfterThePickUp) {
    FloorItem(0, 3, 4, RecOf(0x01, 0, 1, 0x0160));
    SetItem(Item(7), 0x01, 0, 5, 0x0150);
    Ref(0, 128, 3, 4);
    Ref(1, 8);
    RefusingTile(3, 4);
    Act(SwapWithFloorItemAction_routine, {ZerosAt(Item(7), 6), At32(Tile(3, 4) + kTrObject, 0)});
    EXPECT_EQ(taken.size(), 1u) << "already taken up";
    EXPECT_EQ(placed.size(), 1u);
    EXPECT_EQ(Peek32(Tile(3, 4) + kTrObject), 0u) << "nothing put back";
    EXPECT_EQ(Rec(Item(7)), RecOf(0, 0, 0, 0)) << "already released";
    EXPECT_EQ(Texts(), std::vector<u32>{T(0x022F504C)});
    ExpectLogArgs(std::vector<u32>{T(0x022F504C)});
    EXPECT_EQ(CallsTo(kRedraw).size(), 1u);
    EXPECT_TRUE(sounds.empty());
    EXPECT_FALSE(WaveTested());
}

// Underfoot too: a tile that refuses the given item after the floor item
// was taken up leaves the tile empty and the item released, with its line.
TEST_F(FloorItemsTest, FailedPlacementUnderfoot) {
    FloorItem(0, kEx, kEy, RecOf(0x01, 0, 1, 0x0162));
    SetItem(Item(2), 0x01, 0, 4, 0x0152);
    Ref(0, 3);
    RefusingTile(kEx, kEy);
    Act(SwapUnderfootItemAction_routine, {ZerosAt(Item(2), 6), At32(Tile(kEx, kEy) + kTrObject, 0)});
    EXPECT_EQ(taken, (std::vector<std::pair<u32, u32>>{{kEx, kEy}})) << "already taken up";
    EXPECT_EQ(placed.size(), 1u);
    EXPECT_EQ(Texts(), std::vector<u32>{T(0x022F527C)});
    ExpectLogArgs(std::vector<u32>{T(0x022F527C)});
    EXPECT_EQ(CallsTo(kRedraw).size(), 1u);
    EXPECT_TRUE(sounds.empty());
    EXPECT_FALSE(WaveTested());
}

TEST_F(FloorItemsTest, SwapUnderfoot) {
    const u32 under = FloorItem(0, kEx, kEy, RecOf(0x11, 0, 1, 0x0160));
    SetItem(de + kDataHeldItem, 0x11, 0, 9, 0x0151);
    Ref(0, 129);
    Act(SwapUnderfootItemAction_routine,
        {At(de + kDataHeldItem, RecOf(0x01, 0, 1, 0x0160)), At32(Tile(kEx, kEy) + kTrObject, Kind3(0))});
    EXPECT_EQ(taken, (std::vector<std::pair<u32, u32>>{{kEx, kEy}}));
    EXPECT_EQ(placedRecords, (std::vector<std::vector<u8>>{RecOf(0x01, 0, 9, 0x0151)}));
    EXPECT_EQ(Rec(de + kDataHeldItem), RecOf(0x01, 0, 1, 0x0160)) << "the floor item, unmarked";
    const auto stored = CallsTo(kStoredD);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].r1, 0u);
    EXPECT_EQ(Shown()[1], (std::pair<u32, u32>{1, under}));
    EXPECT_EQ(Texts(), std::vector<u32>{T(0x022F5284)});
    ExpectLogArgs(std::vector<u32>{T(0x022F5284)});
    EXPECT_EQ(sounds, std::vector<u32>{T(0x022F5280)});
    ExpectWave(e);

    // A list item: not stored as held, still handed on.
    Forget();
    placedRecords.clear();
    FloorItem(0, kEx, kEy, RecOf(0x01, 0, 1, 0x0162));
    SetItem(Item(2), 0x01, 0, 4, 0x0152);
    Ref(0, 3);
    Act(SwapUnderfootItemAction_routine, {ZerosAt(Item(2), 6), At32(Tile(kEx, kEy) + kTrObject, Kind3(0))});
    EXPECT_EQ(Rec(Item(2)), RecOf(0, 0, 0, 0));
    EXPECT_EQ(Rec(de + kDataHeldItem), RecOf(0x01, 0, 1, 0x0160));
    EXPECT_EQ(CallsTo(kStoredD).size(), 1u);

    // Partner 1's held item (code 145), in no list record: cleared, as its holder byte
    // survives the prune; E's held item stays, the floor item not stored as held.
    Forget();
    placedRecords.clear();
    FloorItem(0, kEx, kEy, RecOf(0x01, 0, 1, 0x0164));
    SetItem(ActorData(1) + kDataHeldItem, 0x11, 2, 6, 0x0154);
    Ref(0, 145);
    Act(SwapUnderfootItemAction_routine,
        {ZerosAt(ActorData(1) + kDataHeldItem, 6), At32(Tile(kEx, kEy) + kTrObject, Kind3(0))});
    EXPECT_EQ(placedRecords, (std::vector<std::vector<u8>>{RecOf(0x01, 2, 6, 0x0154)})) << "unmarked, holder kept";
    EXPECT_EQ(Rec(de + kDataHeldItem), RecOf(0x01, 0, 1, 0x0160));
    EXPECT_EQ(Texts(), std::vector<u32>{T(0x022F5284)});
    ExpectLogArgs(std::vector<u32>{T(0x022F5284)});
}

TEST_F(FloorItemsTest, SwapUnderfootRefusals) {
    SetItem(Item(2), 0x19, 0, 4, 0x0152);
    SetItem(de + kDataHeldItem, 0x09, 0, 9, 0x0151);
    FloorItem(0, kEx, kEy, RecOf(0x01, 0, 1, 0x0162));
    struct Case {
        u32 code, text;
        u32 object; // 0 nothing, 2 a tile object, 3 the floor item
    };
    for (const Case& c :
         {Case{3, 0x022F5274, 3}, Case{129, 2992, 3}, Case{128, 0x022F5278, 2}, Case{128, 0x022F5278, 0}}) {
        Forget();
        Ref(0, c.code, 30, 30);
        Plant32(Kind2(1) + kEntKind, 0x10003); // another kind, its low half 3
        Plant32(Tile(kEx, kEy) + kTrObject, c.object == 3 ? Kind3(0) : c.object == 2 ? Kind2(1) : 0);
        Act(SwapUnderfootItemAction_routine, {});
        EXPECT_EQ(Texts(), std::vector<u32>{c.text < 0x10000 ? c.text : T(c.text)}) << c.code << " " << c.object;
        ExpectLogArgs(std::vector<u32>{c.text < 0x10000 ? c.text : T(c.text)});
        // The referenced item goes into slot 0 first; a list refusal names it in slot 1 as well.
        if (c.code != 128) {
            const u32 item = c.code == 3 ? Item(2) : de + kDataHeldItem;
            std::vector<std::pair<u32, u32>> shown{{0, item}};
            if (c.code == 3) shown.push_back({1, item});
            EXPECT_EQ(Shown(), shown) << c.code;
        } else {
            ASSERT_EQ(Shown().size(), 1u) << c.object;
            EXPECT_EQ(Shown()[0].first, 0u);
        }
        EXPECT_FALSE(Moved());
    }
}

} // namespace
} // namespace floor_items_test
