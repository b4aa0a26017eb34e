// The held-item actions on the item list with the real resolver and record
// routines: the one mark moving and refused by a fixed mark, the marks
// cleared up to a fixed one, giving with and without a swap, taking,
// exchanging, and the hand-over tail.
#include "game/overlays/ov29/actions/item_actions/tests/item_actions_fixture.h"

namespace held_items_test {
namespace {
using namespace item_actions_fixture;
using fentest::At16, fentest::At32, fentest::At8, fentest::ChangedBytes, fentest::MemoryWatch, fentest::ZerosAt;

constexpr u32 kTextPools[] = {0x022F44D8, 0x022F44DC, 0x022F44E0, 0x022F44E4, 0x022F44E8, 0x022F44EC, 0x022F45C0,
                              0x022F45C4, 0x022F45C8, 0x022F48C0, 0x022F48C4, 0x022F48C8, 0x022F48CC, 0x022F48D0,
                              0x022F49D0, 0x022F49D4, 0x022F49D8, 0x022F4BCC, 0x022F4BD4, 0x022F4BD8};
constexpr u32 T(u32 pool) { return pool & 0xFFFF; }
// The text pool words (not the sounds') hold their id with a high halfword
// the text lookup leaves out: only the log's argument shows a halfword read.
constexpr u32 kIdHigh = 0x00010000;
constexpr bool IsSound(u32 pool) {
    return pool == 0x022F44DC || pool == 0x022F45C4 || pool == 0x022F48C4 || pool == 0x022F49D4 || pool == 0x022F4BD4;
}
constexpr u32 Sent(u32 text) {
    for (u32 pool : kTextPools)
        if (!IsSound(pool) && T(pool) == text) return kIdHigh | text;
    return text;
}

class HeldItemsTest : public ItemActionsFixture {
protected:
    // Each text logged handed whole to the log, about E.
    void ExpectLogArgs(const std::vector<u32>& texts) {
        std::vector<fentest::ArgList> rows;
        for (u32 t : texts) rows.push_back({e, Sent(t)});
        ExpectCallsTo(LogMessageIfSeen_routine.address, rows);
    }
    static constexpr u32 kPx = 14, kPy = 9, kUnhandled = 0x7777;
    static constexpr u32 kWarpRandom = WarpEntityToRandomTile_routine.address;
    void SetUp() override {
        ItemActionsFixture::SetUp();
        UsePlacement();
        // WarpEntityToRandomTile(user, target, mode, position) stays a double:
        // the move goes through MoveEntityToTile and UpdateViewDisplay, which
        // reach ClearTileOccupantIf, OverviewLeaderSet and the redraws, none
        // translated.
        Ov29Double(kWarpRandom);
        for (u32 pool : kTextPools) Plant32(pool, IsSound(pool) ? T(pool) : kIdHigh | T(pool));
        Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
        Ov29Through(FormatEntityName_routine.address, &FormatEntityName); // its slot and entity compared
        partner = Actor(2);
        dp = ActorData(2);
        Place(partner);
    }
    // The partner on an open tile of its own, holding nothing, not leading,
    // its held id not yet handled.
    void Place(u32 entity) {
        const u32 data = Peek32(entity + kEntData);
        Put16(entity + kEntTileX, kPx);
        Put16(entity + kEntTileY, kPy);
        Open(kPx, kPy);
        Put16(data + kDataAreaHandled, kUnhandled);
        Put8(data + kDataLeader, 0);
        SetItem(data + kDataHeldItem, 0, 0, 0, 0);
    }
    // The hand-over tail for the partner: with the turn upkeep the partner's
    // handled id follows what it holds now; its open tile warps nothing;
    // E's tile had the wave test.
    void ExpectTail(bool moveStep) {
        const u32 held = Peek8(dp + kDataHeldItem + kGameRecFlags) & 1 ? Peek16(dp + kDataHeldItem + kGameRecId) : 0;
        EXPECT_EQ(Peek16(dp + kDataAreaHandled), moveStep ? held : kUnhandled) << "the partner's turn upkeep";
        EXPECT_TRUE(CallsTo(kWarpRandom).empty());
        ExpectWave(e); // the wave test on E's tile
        EXPECT_TRUE(Peek16(dp + kDataFlags) & 0x4000) << "the partner's follow-up flag";
    }
    // Calls the action under a watch: within the item list, E's and the
    // partner's data blocks and the tile grid exactly `rows` changed.
    // With `followUp` the partner's follow-up flag is set too. The turn
    // upkeep's release of the partner's statuses and the party redraw's
    // refresh of the points are theirs (their own tests see them).
    void Act(const fen::Routine& action, std::initializer_list<u32> args, std::vector<ChangedBytes> rows,
             bool followUp = false) {
        const u32 flags = Peek16(dp + kDataFlags);
        MemoryWatch watch = WatchMemory();
        Call(action, args);
        if (followUp) rows.push_back(At16(dp + kDataFlags, flags | 0x4000));
        watch.ExpectChangesWithin({{kItems, kItems + 50 * 6},
                                   {de, de + kDataBytes},
                                   {dp, dp + kDataBytes},
                                   {kTiles, kTiles + kGridRows * kTileRowBytes}},
                                  rows + watch.AsLeftWithin(Theirs()));
    }
    std::vector<std::pair<u32, u32>> Theirs() {
        std::vector<std::pair<u32, u32>> out = entity_fixture::RefreshedBy({de, dp});
        out.push_back({dp + kDataStatusMask, dp + kDataStatusMask + 8});
        return out;
    }
    // The partner's held item and, after the upkeep, its handled id.
    ChangedBytes Held(const std::vector<u8>& rec) { return At(dp + kDataHeldItem, rec); }
    ChangedBytes Handled(u32 id) { return At16(dp + kDataAreaHandled, id); }
    static ChangedBytes At(u32 address, const std::vector<u8>& bytes) { return {address, bytes}; }
    u32 partner = 0, dp = 0;
};

// The list records carry a holder byte of their own beside their flags
// (0xA0 + their index), which a flag store too wide would clear.
TEST_F(HeldItemsTest, FullTeamControlRunsTheGamesOwnCode) {
    FEN_REQUIRE_INTERPRETER();
    for (const fen::Routine* routine : {&GiveItemToEntityAction_routine, &TakeHeldItemAction_routine}) {
        EXPECT_EQ(RunAsOwnCode(kTeamControl, routine->address, [&] { return Call(*routine, {e}).r0; }),
                  kOwnCodeResult)
            << routine->address;
    }
}

TEST_F(HeldItemsTest, MarkMovesTheOneMark) {
    SetItem(Item(0), 0x11, 0xA0, 0, 100); // marked
    SetItem(Item(3), 0x10, 0xA3, 0, 101); // marked but not in use: stays
    SetItem(Item(5), 0x01, 0xA5, 0, 250);
    SetItem(Item(50), 0x19, 0xB2, 0, 150); // marked and fixed just past the list's 50: no refusal
    Ref(0, 6);
    Act(MarkItemAction_routine, {e, 1}, {At8(Item(0), 0x01), At8(Item(5), 0x11)});
    EXPECT_EQ(Peek8(Item(50)), 0x19u);
    EXPECT_EQ(Peek8(Item(0)), 0x01u);
    EXPECT_EQ(Peek8(Item(3)), 0x10u);
    EXPECT_EQ(Peek8(Item(5)), 0x11u);
    EXPECT_EQ(Shown(), (std::vector<std::pair<u32, u32>>{{0, Item(5)}}));
    EXPECT_EQ(sounds, std::vector<u32>{T(0x022F44DC)});
    EXPECT_EQ(Texts(), std::vector<u32>{T(0x022F44E8)}) << "category 2";
    ExpectLogArgs(std::vector<u32>{T(0x022F44E8)});

    // Category 0, and no messages without r1; a fixed item gets both notes.
    Forget();
    SetItem(Item(5), 0x01, 0xA5, 0, 50);
    Act(MarkItemAction_routine, {e, 1}, {At8(Item(5), 0x11)});
    EXPECT_EQ(Texts(), std::vector<u32>{T(0x022F44E4)});
    ExpectLogArgs(std::vector<u32>{T(0x022F44E4)});
    // The record id is signed: -50 is of category 0 as well (65486 would not be).
    Forget();
    SetItem(Item(5), 0x01, 0xA5, 0, 0xFFCE);
    Act(MarkItemAction_routine, {e, 1}, {At8(Item(5), 0x11)});
    EXPECT_EQ(Texts(), std::vector<u32>{T(0x022F44E4)});
    ExpectLogArgs(std::vector<u32>{T(0x022F44E4)});
    Forget();
    SetItem(Item(5), 0x01, 0xA5, 0, 50);
    Act(MarkItemAction_routine, {e, 0}, {At8(Item(5), 0x11)});
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(Peek8(Item(5)), 0x11u);
    Forget();
    SetItem(Item(5), 0x09, 0xA5, 0, 50);
    Act(MarkItemAction_routine, {e, 1}, {At8(Item(5), 0x19)});
    EXPECT_EQ(Texts(), (std::vector<u32>{T(0x022F44E0), T(0x022F44EC)}));
    ExpectLogArgs(std::vector<u32>{T(0x022F44E0), T(0x022F44EC)});
    EXPECT_EQ(Shown(), (std::vector<std::pair<u32, u32>>{{0, Item(5)}, {0, Item(5)}})) << "shown, then noted";
    EXPECT_EQ(Peek8(Item(5)), 0x19u);
}

TEST_F(HeldItemsTest, MarkRefusedByAFixedMark) {
    SetItem(Item(0), 0x11, 0xA0, 0, 100); // loses its mark before the refusal
    SetItem(Item(2), 0x19, 0xA2, 0, 102); // marked and fixed
    SetItem(Item(4), 0x11, 0xA4, 0, 104); // after it: keeps its mark
    SetItem(Item(6), 0x01, 0xA6, 0, 106);
    Ref(0, 7);
    Act(MarkItemAction_routine, {e, 1}, {At8(Item(0), 0x01)});
    EXPECT_EQ(Peek8(Item(0)), 0x01u);
    EXPECT_EQ(Peek8(Item(4)), 0x11u);
    EXPECT_EQ(Peek8(Item(6)), 0x01u) << "left unmarked";
    EXPECT_EQ(Shown(), (std::vector<std::pair<u32, u32>>{{0, Item(2)}}));
    EXPECT_EQ(Texts(), std::vector<u32>{T(0x022F44D8)});
    ExpectLogArgs(std::vector<u32>{T(0x022F44D8)});
    EXPECT_TRUE(sounds.empty());
}

TEST_F(HeldItemsTest, UnmarkStopsAtAFixedMark) {
    SetItem(Item(1), 0x11, 0xA1, 0, 101);
    SetItem(Item(2), 0x11, 0xA2, 0, 102);
    SetItem(Item(3), 0x19, 0xA3, 0, 103);
    SetItem(Item(4), 0x11, 0xA4, 0, 104);
    Act(UnmarkItemsAction_routine, {e, 1}, {At8(Item(1), 0x01), At8(Item(2), 0x01)});
    EXPECT_EQ(Peek8(Item(1)), 0x01u);
    EXPECT_EQ(Peek8(Item(2)), 0x01u);
    EXPECT_EQ(Peek8(Item(3)), 0x19u);
    EXPECT_EQ(Peek8(Item(4)), 0x11u);
    EXPECT_EQ(Shown(), (std::vector<std::pair<u32, u32>>{{0, Item(1)}, {0, Item(2)}, {0, Item(3)}}));
    EXPECT_EQ(sounds, (std::vector<u32>{T(0x022F45C4), T(0x022F45C4)}));
    EXPECT_EQ(Texts(), (std::vector<u32>{T(0x022F45C8), T(0x022F45C8), T(0x022F45C0)}));
    ExpectLogArgs(std::vector<u32>{T(0x022F45C8), T(0x022F45C8), T(0x022F45C0)});
    Forget();
    SetItem(Item(3), 0x11, 0xA3, 0, 103);
    // A marked fixed record just past the list's 50: not the list's, no refusal.
    SetItem(Item(50), 0x19, 0xB2, 0, 150);
    Act(UnmarkItemsAction_routine, {e, 0}, {At8(Item(3), 0x01), At8(Item(4), 0x01)});
    EXPECT_EQ(Peek8(Item(3)), 0x01u);
    EXPECT_EQ(Peek8(Item(4)), 0x01u);
    EXPECT_EQ(Peek8(Item(50)), 0x19u);
    for (const auto& shown : Shown()) EXPECT_NE(shown.second, Item(50)) << "the record past the list";
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(sounds.size(), 2u);
}

TEST_F(HeldItemsTest, GiveToAPartnerHoldingNothing) {
    // The list index asked of the item's address, its one argument.
    Through(GameRecIndexOf_routine.address, &GameRecIndexOf);
    SetItem(Item(2), 0x11, 0, 0x0203, 0x0150); // marked, not fixed: given unmarked
    Ref(0, 3);
    Ref(1, 2);
    Act(GiveItemToEntityAction_routine, {e},
        {Held(RecOf(0x01, 3, 0x0203, 0x0150)), At(Item(2), RecOf(0x01, 3, 0x0203, 0x0150)), Handled(0x0150)}, true);
    EXPECT_EQ(Rec(dp + kDataHeldItem), RecOf(0x01, 3, 0x0203, 0x0150)) << "holder code: slot 2 + 1";
    EXPECT_EQ(Rec(Item(2)), RecOf(0x01, 3, 0x0203, 0x0150)) << "the list record held by member code 3";
    EXPECT_EQ(SlotName(1), "M2") << "the partner named in slot 1";
    ExpectCallsTo(FormatEntityName_routine.address, {{1, partner, 0}});
    EXPECT_EQ(sounds, std::vector<u32>{T(0x022F48C4)});
    EXPECT_EQ(Texts(), std::vector<u32>{T(0x022F48D0)});
    ExpectLogArgs(std::vector<u32>{T(0x022F48D0)});
    ExpectCallsTo(GameRecIndexOf_routine, {{Item(2)}});
    // The given copy shown in slot 0: the action's own, at the foot of its
    // frame (nine saved registers, then 16 bytes), not the list's.
    ExpectCallsTo(kShowArg, {{0, kStackTop - 9 * 4 - 16}});
    EXPECT_EQ(shownRecords, (std::vector<std::vector<u8>>{RecOf(0x01, 0, 0x0203, 0x0150)})) << "I unmarked";
    EXPECT_TRUE(CallsTo(kSync).empty());
    ExpectTail(true);

    // The list's first record (index 0) has its holder set at its index too.
    Forget();
    SetItem(dp + kDataHeldItem, 0, 0, 0, 0);
    SetItem(Item(2), 0x01, 0, 0x0203, 0x0150);
    SetItem(Item(0), 0x01, 0, 0x0204, 0x0152);
    Ref(0, 1);
    Act(GiveItemToEntityAction_routine, {e},
        {Held(RecOf(0x01, 3, 0x0204, 0x0152)), At(Item(0), RecOf(0x01, 3, 0x0204, 0x0152)), Handled(0x0152)}, true);
    ExpectCallsTo(GameRecIndexOf_routine, {{Item(0)}});
    EXPECT_TRUE(CallsTo(kSync).empty());
    SetItem(Item(0), 0, 0, 0, 0);

    // A fixed item given from the floor: the party record is synced and the note follows.
    Forget();
    SetItem(dp + kDataHeldItem, 0, 0, 0, 0);
    const u32 onFloor = FloorItem(0, 4, 5, RecOf(0x09, 0, 1, 0x0160));
    Ref(0, 128, 4, 5);
    Act(GiveItemToEntityAction_routine, {e},
        {Held(RecOf(0x09, 3, 1, 0x0160)), At(Item(0), RecOf(0x09, 3, 1, 0x0160)), Handled(0x0160)}, true);
    ExpectCallsTo(GameRecIndexOf_routine, {{onFloor}});
    EXPECT_EQ(Rec(dp + kDataHeldItem), RecOf(0x09, 3, 1, 0x0160)) << "the sync gives it the holder code";
    EXPECT_EQ(Rec(Item(0)), RecOf(0x09, 3, 1, 0x0160)) << "and its copy to the first free game record";
    ExpectCallsTo(kSync, {{dp}});
    EXPECT_EQ(Texts(), (std::vector<u32>{T(0x022F48D0), T(0x022F48CC)}));
    ExpectLogArgs(std::vector<u32>{T(0x022F48D0), T(0x022F48CC)});
}

TEST_F(HeldItemsTest, GiveSwapsWithWhatThePartnerHolds) {
    SetItem(Item(2), 0x01, 0, 7, 0x0150);
    SetItem(Item(9), 0x01, 3, 8, 0x0170); // the list's record of the partner's item
    SetItem(dp + kDataHeldItem, 0x11, 3, 8, 0x0170);
    Ref(0, 3);
    Ref(1, 2);
    Act(GiveItemToEntityAction_routine, {e},
        {Held(RecOf(0x01, 3, 7, 0x0150)), At(Item(2), RecOf(0x01, 3, 7, 0x0150)),
         At(Item(9), RecOf(0x01, 0, 8, 0x0170)), Handled(0x0150)},
        true);
    EXPECT_EQ(Rec(dp + kDataHeldItem), RecOf(0x01, 3, 7, 0x0150)) << "the given item, with the held one's holder";
    EXPECT_EQ(Rec(Item(9)), RecOf(0x01, 0, 8, 0x0170)) << "the held item back in the list, holder cleared";
    EXPECT_EQ(Texts(), std::vector<u32>{T(0x022F48C8)});
    ExpectLogArgs(std::vector<u32>{T(0x022F48C8)});
    // The given copy in slot 0, the partner's old item in slot 1: two records of their own.
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, 0u);
    EXPECT_EQ(shown[1].first, 1u);
    EXPECT_NE(shown[0].second, shown[1].second);
    for (const auto& [slot, rec] : shown) {
        EXPECT_NE(rec, Item(2)) << slot;
        EXPECT_NE(rec, Item(9)) << slot;
        EXPECT_NE(rec, dp + kDataHeldItem) << slot;
    }
    EXPECT_EQ(shownRecords, (std::vector<std::vector<u8>>{RecOf(0x01, 3, 7, 0x0150), RecOf(0x01, 3, 8, 0x0170)}))
        << "I with the held item's holder, then the held item, both unmarked";
    ExpectTail(true);

    // From the floor, the partner's item goes to the floor at E's tile.
    Forget();
    SetItem(dp + kDataHeldItem, 0x01, 3, 8, 0x0170);
    FloorItem(0, 4, 5, RecOf(0x01, 0, 1, 0x0160));
    Ref(0, 128, 4, 5);
    std::vector<u8> dropped;
    Ov29Through(kPairOpB, &TileEntityPairOpB, [&](u32* r) {
        EXPECT_EQ(r[0], e + kEntTileX);
        EXPECT_EQ(r[2], 1u);
        dropped = Bytes(r[1], 6);
    });
    // The given floor item into the first free game record, the held one's
    // object on E's tile (the next free slot).
    Act(GiveItemToEntityAction_routine, {e},
        {Held(RecOf(0x01, 3, 1, 0x0160)), At(Item(0), RecOf(0x01, 3, 1, 0x0160)), Handled(0x0160),
         At32(Tile(kEx, kEy) + kTrObject, Kind3(1))},
        true);
    EXPECT_EQ(dropped, RecOf(0x01, 3, 8, 0x0170));
    const u32 object = Peek32(Tile(kEx, kEy) + kTrObject);
    ASSERT_NE(object, 0u) << "down on E's tile";
    EXPECT_EQ(Peek16(Peek32(object + kEntData) + 4), 0x0170u);
    EXPECT_EQ(Rec(dp + kDataHeldItem), RecOf(0x01, 3, 1, 0x0160));
    ExpectCallsTo(kSync, {{dp}});

    // A fixed list item, not marked, given in a swap: the note follows the swap's line.
    Forget();
    Put16(dp + kDataFlags, Peek16(dp + kDataFlags) & ~0x4000u);
    SetItem(Item(2), 0x09, 0, 6, 0x0151);
    SetItem(Item(9), 0x01, 3, 4, 0x0171);
    SetItem(dp + kDataHeldItem, 0x11, 3, 4, 0x0171);
    Ref(0, 3);
    Act(GiveItemToEntityAction_routine, {e},
        {Held(RecOf(0x09, 3, 6, 0x0151)), At(Item(2), RecOf(0x09, 3, 6, 0x0151)),
         At(Item(9), RecOf(0x01, 0, 4, 0x0171)), Handled(0x0151)},
        true);
    EXPECT_EQ(Texts(), (std::vector<u32>{T(0x022F48C8), T(0x022F48CC)}));
    ExpectLogArgs(std::vector<u32>{T(0x022F48C8), T(0x022F48CC)});
    EXPECT_EQ(sounds, std::vector<u32>{T(0x022F48C4)});
    EXPECT_TRUE(CallsTo(kSync).empty()) << "a list item: its holder set in the list instead";
}

TEST_F(HeldItemsTest, GiveRefusals) {
    // A marked and fixed list item: text 2992, nothing moves.
    SetItem(Item(2), 0x19, 0, 0, 0x0150);
    Ref(0, 3);
    Ref(1, 2);
    Act(GiveItemToEntityAction_routine, {e}, {});
    EXPECT_EQ(Texts(), std::vector<u32>{2992});
    ExpectLogArgs(std::vector<u32>{2992});
    EXPECT_EQ(Shown(), (std::vector<std::pair<u32, u32>>{{1, Item(2)}}));
    EXPECT_EQ(Peek8(dp + kDataHeldItem), 0u);
    EXPECT_FALSE(WaveTested());
    // A partner whose item is fixed.
    Forget();
    SetItem(Item(2), 0x01, 0, 0, 0x0150);
    SetItem(dp + kDataHeldItem, 0x09, 3, 0, 0x0170);
    Act(GiveItemToEntityAction_routine, {e}, {});
    EXPECT_EQ(Texts(), std::vector<u32>{T(0x022F48C0)});
    ExpectLogArgs(std::vector<u32>{T(0x022F48C0)});
    EXPECT_EQ(Shown(), (std::vector<std::pair<u32, u32>>{{1, dp + kDataHeldItem}}));
    EXPECT_EQ(Rec(dp + kDataHeldItem), RecOf(0x09, 3, 0, 0x0170));
    EXPECT_EQ(Rec(Item(2)), RecOf(0x01, 0, 0, 0x0150));
    EXPECT_FALSE(WaveTested());
}

TEST_F(HeldItemsTest, TakeTheHeldItem) {
    SetItem(dp + kDataHeldItem, 0x11, 3, 8, 0x0170);
    SetItem(Item(4), 0x01, 3, 8, 0x0170);
    Ref(0, 2);
    Act(TakeHeldItemAction_routine, {e},
        {Held(RecOf(0, 0, 0, 0)), At(Item(4), RecOf(0x01, 0, 8, 0x0170)), Handled(0)}, true);
    EXPECT_EQ(Rec(dp + kDataHeldItem), RecOf(0, 0, 0, 0));
    EXPECT_EQ(Rec(Item(4)), RecOf(0x01, 0, 8, 0x0170)) << "no longer held";
    EXPECT_EQ(Texts(), std::vector<u32>{T(0x022F49D8)});
    ExpectLogArgs(std::vector<u32>{T(0x022F49D8)});
    EXPECT_EQ(sounds, std::vector<u32>{T(0x022F49D4)});
    EXPECT_EQ(SlotName(0), "M2") << "the partner named in slot 0";
    ExpectCallsTo(FormatEntityName_routine.address, {{0, partner, 0}});
    // The unmarked copy shown in slot 0 from the foot of the action's frame
    // (five saved registers, then 8 bytes), taken before the held one is cleared.
    ExpectCallsTo(kShowArg, {{0, kStackTop - 5 * 4 - 8}});
    EXPECT_EQ(shownRecords, (std::vector<std::vector<u8>>{RecOf(0x01, 3, 8, 0x0170)}));
    ExpectTail(true);
    // Fixed: refused.
    Forget();
    SetItem(dp + kDataHeldItem, 0x09, 3, 8, 0x0170);
    Act(TakeHeldItemAction_routine, {e}, {});
    EXPECT_EQ(Texts(), std::vector<u32>{T(0x022F49D0)});
    ExpectLogArgs(std::vector<u32>{T(0x022F49D0)});
    EXPECT_EQ(Shown(), (std::vector<std::pair<u32, u32>>{{0, dp + kDataHeldItem}})) << "the fixed item in slot 0";
    EXPECT_EQ(Peek8(dp + kDataHeldItem), 0x09u);
    EXPECT_FALSE(WaveTested());
}

TEST_F(HeldItemsTest, SwapTheHeldItemForAListItem) {
    SetItem(dp + kDataHeldItem, 0x11, 3, 8, 0x0170);
    SetItem(Item(0), 0x01, 3, 8, 0x0170); // its list record
    SetItem(Item(6), 0x11, 0, 7, 0x0150);
    Ref(0, 2);
    Ref(1, 7);
    Act(SwapHeldItemAction_routine, {e},
        {Held(RecOf(0x01, 3, 7, 0x0150)), At(Item(0), RecOf(0x01, 3, 7, 0x0150)),
         At(Item(6), RecOf(0x01, 0, 8, 0x0170))},
        true);
    EXPECT_EQ(Rec(dp + kDataHeldItem), RecOf(0x01, 3, 7, 0x0150)) << "the sync gives it the holder code";
    EXPECT_EQ(Rec(Item(6)), RecOf(0x01, 0, 8, 0x0170)) << "holder cleared: no party slot carries it";
    EXPECT_EQ(Rec(Item(0)), RecOf(0x01, 3, 7, 0x0150))
        << "the old list record removed, its place taken by the new held record's copy";
    ExpectCallsTo(kSync, {{dp}});
    ExpectCallsTo(kCarried, {{Item(6)}});
    // Both records shown before the exchange: the held one in slot 0, the list's in slot 1.
    EXPECT_EQ(Shown(), (std::vector<std::pair<u32, u32>>{{0, dp + kDataHeldItem}, {1, Item(6)}}));
    EXPECT_EQ(Texts(), std::vector<u32>{T(0x022F4BD8)});
    ExpectLogArgs(std::vector<u32>{T(0x022F4BD8)});
    ExpectCallsTo(kRedraw, {{}});
    ExpectCallsTo(FormatEntityName_routine.address, {{1, partner, 0}}); // the partner in slot 1
    EXPECT_EQ(sounds, std::vector<u32>{T(0x022F4BD4)});
    ExpectTail(false);

    // A second-list partner: no pruning, its holder byte cleared; a carrying slot syncs.
    Forget();
    partner = PutActor(6);
    dp = ActorData(6);
    Place(partner);
    SetItem(dp + kDataHeldItem, 0x01, 9, 8, 0x0170);
    Ref(0, 6);
    // A carrying party slot: the list record never is one to the real
    // lookup, so the double gives the slot.
    Ov29Returns(kCarried, 1);
    SetItem(ActorData(1) + kDataHeldItem, 0x01, 2, 4, 0x0155);
    // The list item (now 0x0170 of no holder) and the held one change
    // places, holder bytes kept by neither; the carrying slot's record synced.
    Act(SwapHeldItemAction_routine, {e},
        {Held(RecOf(0x01, 0, 8, 0x0170)), At(Item(6), RecOf(0x01, 9, 8, 0x0170)),
         At(Item(1), RecOf(0x01, 2, 4, 0x0155))},
        true);
    EXPECT_EQ(Peek8(dp + kDataHeldItem + kGameRecOwner), 0u);
    ExpectCallsTo(kSync, {{ActorData(1)}});
    EXPECT_EQ(Peek8(Item(6) + kGameRecOwner), 9u);
    // Carried by party slot 0: that slot's record synced all the same.
    Forget();
    Ov29Returns(kCarried, 0);
    Call(SwapHeldItemAction_routine, {e});
    ExpectCallsTo(kSync, {{ActorData(0)}});
}

TEST_F(HeldItemsTest, SwapRefusals) {
    SetItem(dp + kDataHeldItem, 0x09, 3, 8, 0x0170);
    SetItem(Item(6), 0x01, 0, 7, 0x0150);
    Ref(0, 2);
    Ref(1, 7);
    Act(SwapHeldItemAction_routine, {e}, {});
    EXPECT_EQ(Shown(), (std::vector<std::pair<u32, u32>>{{0, dp + kDataHeldItem}}));
    EXPECT_EQ(Texts(), std::vector<u32>{T(0x022F4BCC)});
    ExpectLogArgs(std::vector<u32>{T(0x022F4BCC)});
    Forget();
    SetItem(dp + kDataHeldItem, 0x01, 3, 8, 0x0170);
    SetItem(Item(6), 0x19, 0, 7, 0x0150);
    Act(SwapHeldItemAction_routine, {e}, {});
    EXPECT_EQ(Shown(), (std::vector<std::pair<u32, u32>>{{0, Item(6)}}));
    EXPECT_EQ(Rec(dp + kDataHeldItem), RecOf(0x01, 3, 8, 0x0170));
    EXPECT_FALSE(WaveTested());
}

TEST_F(HeldItemsTest, TailLeavesALeadingPartnerUnflagged) {
    Put8(dp + kDataLeader, 1);
    SetItem(dp + kDataHeldItem, 0x01, 3, 8, 0x0170);
    Ref(0, 2);
    Act(TakeHeldItemAction_routine, {e}, {Held(RecOf(0, 0, 0, 0)), Handled(0)});
    ExpectWave(e);
    EXPECT_FALSE(Peek16(dp + kDataFlags) & 0x4000);
    // A leading party partner in a swap: the side byte alone says party, the
    // lead byte after it apart: the list is pruned and the record synced.
    Forget();
    SetItem(dp + kDataHeldItem, 0x01, 3, 8, 0x0170);
    SetItem(Item(0), 0x01, 3, 8, 0x0170);
    SetItem(Item(6), 0x01, 0, 7, 0x0150);
    Ref(0, 2);
    Ref(1, 7);
    Act(SwapHeldItemAction_routine, {e},
        {Held(RecOf(0x01, 3, 7, 0x0150)), At(Item(0), RecOf(0x01, 3, 7, 0x0150)),
         At(Item(6), RecOf(0x01, 0, 8, 0x0170))});
    ExpectCallsTo(kSync, {{dp}});
    EXPECT_FALSE(Peek16(dp + kDataFlags) & 0x4000);
}

TEST_F(HeldItemsTest, TailWarpsAPartnerOnABlockedTile) {
    SetItem(dp + kDataHeldItem, 0x01, 3, 8, 0x0170);
    Ref(0, 2);
    Put16(Tile(kPx, kPy) + kTrFlags, kTerrainOpen | kTerrainClosed);
    Act(TakeHeldItemAction_routine, {e}, {Held(RecOf(0, 0, 0, 0)), Handled(0)}, true);
    const auto warps = CallsTo(kWarpRandom);
    ASSERT_EQ(warps.size(), 1u);
    EXPECT_EQ(warps[0].r0, e) << "the user";
    EXPECT_EQ(warps[0].r1, partner) << "the target";
    EXPECT_EQ(warps[0].r2, 5u) << "a tile near the leader";
    EXPECT_EQ(warps[0].r3, 0u) << "no position given";
    ExpectWave(e);
}

TEST_F(HeldItemsTest, FlagThePartner) {
    Ref(0, 3);
    Put8(ActorData(3) + 0x109, 0);
    EXPECT_EQ(CallChanging(FlagRefEntityAction_routine, {e}, {At8(ActorData(3) + 0x109, 1)}), ActorData(3));
}

} // namespace
} // namespace held_items_test
