// Action records and item references over the entity fixture and a game
// state with its 50 item records: the setters and presets, the resolver for
// every class of location code, and releasing, consuming and transforming
// items with the main program's real record routines behind them, the party's
// redraw, the records' hand-over to the party and an object's removal from
// and placement on a tile real too (MemberBonusRefresh, not translated,
// recorded).
#include <algorithm>
#include <map>
#include <vector>

#include "game/tests/fixture/grid_entities.h"

namespace action_records_test {
namespace {
using namespace entity_fixture;

constexpr u32 kStateCell = 0x02240F00, kState = 0x02241000, kArray = 0x02242000;
constexpr u32 kRecord = 0x02243000, kTile = 0x02243100, kKindTable = 0x02244000, kKindCell = 0x02243200;
constexpr u32 kRowTable = 0x02243300, kClassTable = 0x02243400, kCopySeen = 0x02243500;
// Recording doubles where the main program's veneers lead.
constexpr u32 kClassOf = 0x020F0000, kRowOf = 0x020F0010, kNameTag = 0x020F0020, kRoster = 0x020F0030,
              kShownTest = 0x020F0040, kRecsRoutine = 0x020F0050;
constexpr u32 kTilePtr = GetTilePtr_routine.address, kRedraw = RedrawAfterPartyChange_routine.address,
              kPairOp = TileEntityPairOp_routine.address, kPairOpB = TileEntityPairOpB_routine.address,
              kToParty = GameRecsToParty_routine.address, kBonus = MemberBonusRefresh_routine.address;
constexpr u32 kObject = 0x02243600, kObjectData = 0x02243700, kGridClasses = 0x02243800;
constexpr u32 kListBase = 300; // IdInListA's base id: 300, 301, 302, 288, 305, 306, 292, 304

class ActionRecordsTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        Plant32(0x0200D30C, kStateCell);
        Plant32(kStateCell, kState);
        Plant32(kState + 900, kArray);
        Fill(kArray, 300, 0);
        Plant32(0x020528DC, kKindCell);
        Plant32(kKindCell, kKindTable);
        Plant32(0x0200CBF0, kListBase);
        Plant32(0x0200E39C, 0);          // IdGroupOf3Base's K: id 187 stays itself
        Plant32(0x0200CAF8, kClassOf);   // GameStateVeneerA
        Plant32(0x0200D210, kRowOf);     // GameStateVeneerL
        Plant32(0x0200EB60, kNameTag);   // GameStateVeneerC, ProgressMarkId's second step
        Plant32(0x020582EC, kRoster);    // ForwardRosterA
        Plant32(0x022E2738, kShownTest); // EntityShownCheck's test
        Plant32(0x022EB394, kRowTable);
        Plant32(0x022EB608, kClassTable);
        Plant32(0x022EB604, 777);
        Fake(kClassOf, [this](u32* r) { return classes.count(r[0]) ? classes[r[0]] : 0u; });
        Returns(kRowOf, 3);
        Returns(kNameTag, 0);
        Spy(kRoster);
        Fake(kShownTest, [this](u32* r) { return r[0] == shown ? 1u : 0u; });
        CacheLeader(Actor(0)); // the real LeaderDataBlock gives its data block
        // The tests' tile is the default tile: the one at (5, -2), off the grid.
        UseRealTileLookups(kTile, kTile + 0x40, kTile + 0x60);
        Ov29Through(kTilePtr, &GetTilePtr);
        Plant32(kTile + 16, kObject);
        Plant32(kObject + kEntData, kObjectData);
        Plant32(kObject + kEntKind, kKindObject3);
        // The party's redraw and the records' hand-over run for real, recorded;
        // the records go on to the roster routine of GameRecsCall's word.
        Ov29Through(kRedraw, &RedrawAfterPartyChange);
        Ov29Through(kToParty, &GameRecsToParty);
        Plant32(0x0200F38C, kRecsRoutine);
        Spy(kRecsRoutine);
        // MemberBonusRefresh (entity; no result), which has no translation:
        // recorded, for the four party actors the refresh passes.
        Ov29Fake(kBonus,
                 [](u32* r) { EXPECT_EQ(RecompRead32(r[0] + kEntKind), kKindActor) << "an existing entity"; });
        // The tile's kind-3 object taken off for real (TileEntityPairOp).
        Ov29Through(kPairOp, &TileEntityPairOp);
        // A copy put on a tile as a new kind-3 object for real (recorded); no
        // grid kind of the class table checks the tile first.
        Ov29Through(kPairOpB, &TileEntityPairOpB);
        Plant32(0x022E03AC, kGridClasses);
        Fill(kGridClasses, 0x400, 0);
        for (u32 slot = 0; slot < 4; slot++) PutActor(slot);
    }
    void Item(u32 address, u32 flags, u32 holder, u32 param, u32 id) {
        Put8(address, flags);
        Put8(address + 1, holder);
        Put16(address + 2, param);
        Put16(address + 4, id);
    }
    std::vector<u8> ItemBytes(u32 address) { return Bytes(address, 6); }
    static std::vector<u8> Bytes6(u32 flags, u32 holder, u32 param, u32 id) {
        return {static_cast<u8>(flags),      static_cast<u8>(holder), static_cast<u8>(param),
                static_cast<u8>(param >> 8), static_cast<u8>(id),     static_cast<u8>(id >> 8)};
    }
    // Reference `index` of actor slot 0's action record.
    void Ref(u32 index, u32 code, u32 x = 0, u32 y = 0) {
        const u32 ref = ActorData(0) + 0x4E + 6 * index;
        Put8(ref, code);
        Put16(ref + 2, x);
        Put16(ref + 4, y);
    }
    u32 Held(u32 slot) { return ActorData(slot) + 0x62; }
    // A release's or consumption's whole effect on the items: the records'
    // array, the party's held items, the floor object and the default tile
    // (the party's redraw and the lookup's scratch tile keep their own
    // bytes); returns r0.
    u32 ItemsChanging(const fen::Routine& routine, std::initializer_list<u32> args,
                      const std::vector<fentest::ChangedBytes>& rows) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 r0 = Call(routine, args).r0;
        std::vector<std::pair<u32, u32>> ranges{
            {kArray, kArray + 50 * 6}, {kTile, kTile + 0x60}, {kObject, kObject + 0x200}};
        for (u32 slot = 0; slot < 4; slot++) ranges.push_back({Held(slot), Held(slot) + 6});
        watch.ExpectChangesWithin(ranges, rows);
        return r0;
    }
    std::map<u32, u32> classes;
    u32 shown = 0;
};

TEST_F(ActionRecordsTest, SettersAndPresets) {
    // Only the id and the two codes.
    Fill(kRecord, 20, 0xA5);
    CallChanging(InitActionRecord_routine, {kRecord, 0x1234},
                 {fentest::At16(kRecord, 0x1234), fentest::At8(kRecord + 4, 0), fentest::At8(kRecord + 10, 0)});
    Fill(kRecord, 20, 0xA5);
    CallChanging(ClearActionRecord_routine, {kRecord},
                 {fentest::At16(kRecord, 0), fentest::At8(kRecord + 4, 0), fentest::At8(kRecord + 10, 0)});

    // The leader's record: the action alone, or everything but the direction.
    const u32 leader = ActorData(0);
    Fill(leader + 0x4A, 20, 0xA5);
    CallChanging(ClearEntityActionRecord_routine, {0}, {fentest::At16(leader + 0x4A, 0)});
    Fill(leader + 0x4A, 20, 0xA5); // every field the call writes holds another value in both bytes
    CallChanging(ClearEntityActionRecord_routine, {1},
                 {fentest::At16(leader + 0x4A, 0), fentest::At8(leader + 0x4E, 0), fentest::At8(leader + 0x54, 0),
                  fentest::At16(leader + 0x5A, 0xFFFF), fentest::At16(leader + 0x5C, 0xFFFF)});
    Fill(leader + 0x4A, 20, 0xA5);
    CallChanging(SetLeaderAction_routine, {0x33},
                 {fentest::At16(leader + 0x4A, 0x33), fentest::At8(leader + 0x4E, 0), fentest::At8(leader + 0x54, 0),
                  fentest::At16(leader + 0x5A, 0xFFFF), fentest::At16(leader + 0x5C, 0xFFFF)});
    for (u32 round = 0; round < 2; round++) {
        EXPECT_EQ(Peek16(leader + 0x4A), round == 0 ? 0x33u : 0u);
        EXPECT_EQ(Peek8(leader + 0x4C), 0xA5u);
        EXPECT_EQ(Peek8(leader + 0x4E), 0u);
        EXPECT_EQ(Peek8(leader + 0x54), 0u);
        EXPECT_EQ(Peek16(leader + 0x50), 0xA5A5u);
        EXPECT_EQ(Peek16(leader + 0x5A), 0xFFFFu);
        EXPECT_EQ(Peek16(leader + 0x5C), 0xFFFFu);
        Call(ClearEntityActionRecord_routine, {1});
    }

    struct Preset {
        const fen::Routine* routine;
        u32 r1, r2;
        u32 action, direction, ref0, ref1;
        s32 target;
    };
    // clang-format off
    const Preset presets[] = {
        {&PresetAction50_routine, 3,    0, 50, 3, 0, 0, -1},
        {&PresetAction50_routine, 255,  0, 50, 6, 0, 0, -1},
        {&PresetAction23_routine, 0x0B, 0, 23, 3, 0, 0, -1},
        {&PresetAction23_routine, 0x1FF, 0, 23, 7, 0, 0, -1},  // only 255 itself keeps the direction
        {&PresetAction20_routine, 5,    9, 20, 6, 5, 9, 9},
        {&PresetAction21_routine, 7,  255, 21, 6, 7, 0, 7},
        {&PresetAction21_routine, 7,   10, 21, 2, 7, 0, 7},
        {&PresetAction21_routine, 7, 0x10D, 21, 5, 7, 0, 7},
    };
    // clang-format on
    for (const Preset& p : presets) {
        Fill(kRecord, 20, 0x77);
        Put8(kRecord + 2, 6);
        SCOPED_TRACE(testing::Message() << p.action << " " << p.r1);
        // The action, the direction (kept at 6 where it is not stored) and both codes.
        fentest::MemoryWatch watch = WatchMemory();
        Call(*p.routine, {kRecord, p.r1, p.r2});
        watch.ExpectChanges({fentest::At16(kRecord, p.action), fentest::At8(kRecord + 2, p.direction),
                             fentest::At8(kRecord + 4, p.ref0), fentest::At8(kRecord + 10, p.ref1)});
        EXPECT_EQ(static_cast<s32>(CallChanging(ActionRecordTargetCode_routine, {kRecord}, {})), p.target);
    }
    // The action a whole halfword, the codes unsigned bytes.
    for (auto [action, want] : {std::pair{21u, 0x90u}, {20u, 0xA5u}, {0x115u, ~0u}, {0x114u, ~0u}}) {
        Put16(kRecord, action);
        Put8(kRecord + 4, 0x90);
        Put8(kRecord + 10, 0xA5);
        EXPECT_EQ(CallChanging(ActionRecordTargetCode_routine, {kRecord}, {}), want) << action;
    }

    // The kind's default action through its flag bit 4 (68-byte entries, byte +26).
    Put8(kKindTable + 68 * 3 + 26, 0x10);
    Put8(kKindTable + 68 * 4 + 26, 0xEF);
    for (const auto& [kind, action] : {std::pair{3u, 2u}, std::pair{4u, 1u}}) {
        Fill(kRecord, 20, 0x77);
        CallChanging(InitActionRecordForKind_routine, {kRecord, kind},
                     {fentest::At16(kRecord, action), fentest::At8(kRecord + 4, 0), fentest::At8(kRecord + 10, 0)});
    }

    struct Code {
        u32 index, code;
    };
    for (const Code& c : {Code{0, 1}, Code{3, 4}, Code{4, 0}, Code{0xFFFFFFFF, 0}, Code{0x80000000, 0}})
        EXPECT_EQ(CallChanging(SmallIndexToCode_routine, {c.index}, {}), c.code) << c.index;
}

TEST_F(ActionRecordsTest, ResolverByLocationCode) {
    const u32 self = Actor(0);
    struct Case {
        u32 code, want;
    };
    // clang-format off
    const Case cases[] = {
        {1, kArray}, {50, kArray + 49 * 6}, {51, 0}, {127, 0},
        {128, kObjectData}, {129, Held(0)}, {130, 0}, {143, 0},
        {144, Held(0)}, {145, Held(1)}, {147, Held(3)}, {148, 0}, {0, 0}, {255, 0},
    };
    // clang-format on
    // The floor's (x, y) past -0x80 on both axes: off the grid either way, so
    // only GetTilePtr's arguments show each coordinate read as a signed halfword.
    const u32 x = 0xFF70, y = 0xFF7E;
    for (const Case& c : cases) {
        Ref(1, c.code, x, y);
        ForgetCalls();
        EXPECT_EQ(CallChanging(ResolveItemRef_routine, {self, ActorData(0) + 0x54}, {}), c.want) << c.code;
        EXPECT_EQ(CallChanging(ActionEntryItem_routine, {self, 1}, {}), c.want) << c.code;
        ExpectCallsTo(kTilePtr, c.code == 128 ? std::vector<std::vector<u32>>(2, {0xFFFFFF70, 0xFFFFFF7E})
                                              : std::vector<std::vector<u32>>{});
    }
    // The reference's code read as a slot of the entity table.
    Ref(0, 2);
    EXPECT_EQ(CallChanging(ItemRefSlotEntity_routine, {self, 0}, {}), Actor(2));
    Ref(1, 21);
    Plant32(Ms(kMsEntityPtrTable) + 4 * 21, 0x0224ABC0);
    EXPECT_EQ(CallChanging(ItemRefSlotEntity_routine, {self, 1}, {}), 0x0224ABC0u);
    // A code past 0x7F (the first party code) is still an unsigned index.
    Ref(1, 144);
    Plant32(Ms(kMsEntityPtrTable) + 4 * 144, 0x0224ABD0);
    EXPECT_EQ(CallChanging(ItemRefSlotEntity_routine, {self, 1}, {}), 0x0224ABD0u);
}

// The floor object taken off for good: its record freed (the default tile
// keeps its object word).
std::vector<fentest::ChangedBytes> TileObjectFreed() { return {fentest::At32(kObject + kEntKind, kKindFree)}; }

TEST_F(ActionRecordsTest, ReleaseByReference) {
    const u32 rec = ActorData(0) + 0x4A;
    Item(kArray + 6 * 6, 1, 0, 4, 99);
    Ref(1, 7);
    // The record's six bytes cleared and nothing else (the bonus rebuild is recorded).
    EXPECT_EQ(ItemsChanging(ReleaseItemByRef_routine, {rec, 1}, {fentest::ZerosAt(kArray + 6 * 6, 6)}), 1u);
    // The party redrawn: the records handed to the roster routine, then each
    // party actor's bonus rebuilt.
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kRedraw, kRecsRoutine, kBonus, kBonus, kBonus, kBonus}));
    ExpectCallsTo(kRecsRoutine, {{kArray, 50}});
    ExpectCallsTo(kBonus, {{Actor(0)}, {Actor(1)}, {Actor(2)}, {Actor(3)}});

    ForgetCalls();
    Ref(0, 128, 5, 0xFFFE);
    EXPECT_EQ(ItemsChanging(ReleaseItemByRef_routine, {rec, 0}, TileObjectFreed()), 1u);
    ASSERT_EQ(CallOrder(), std::vector<u32>{kPairOp});
    ExpectCallsTo(kPairOp, {{ActorData(0) + 0x50, 1}}); // (the reference's pair, 1)
    // Freed; off the grid the lookup's scratch copy loses it, the default tile keeps it.
    EXPECT_EQ(Peek32(kObject + kEntKind), kKindFree);
    EXPECT_EQ(Peek32(kTile + 0x60 + kTrObject), 0u);
    EXPECT_EQ(Peek32(kTile + kTrObject), kObject);
    Plant32(kObject + kEntKind, kKindObject3);

    ForgetCalls();
    for (u32 code : {0u, 51u, 129u, 144u}) {
        Ref(0, code);
        EXPECT_EQ(CallChanging(ReleaseItemByRef_routine, {rec, 0}, {}), 0u) << code;
    }
    EXPECT_TRUE(CallOrder().empty());
}

TEST_F(ActionRecordsTest, ConsumeClearsTheItemOrHandsTheTileOn) {
    // An item-list record without a holder: cleared, no roster call.
    Item(kArray + 12, 1, 0, 2, 40);
    Ref(0, 3);
    ItemsChanging(ConsumeItemByRef_routine, {Actor(0), 0}, {fentest::ZerosAt(kArray + 12, 6)});
    EXPECT_TRUE(CallsTo(kRoster).empty());
    // Cleared, then the party redrawn once: its records handed over, each
    // party actor's bonus rebuilt.
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kRedraw, kRecsRoutine, kBonus, kBonus, kBonus, kBonus}));
    ExpectCallsTo(kRecsRoutine, {{kArray, 50}});
    ExpectCallsTo(kBonus, {{Actor(0)}, {Actor(1)}, {Actor(2)}, {Actor(3)}});

    // A member's held item with a holder: its copy in the list goes first.
    ForgetCalls();
    Item(Held(1), 1, 2, 5, 41);
    Item(kArray + 24, 1, 2, 5, 41);
    Ref(0, 145);
    ItemsChanging(ConsumeItemByRef_routine, {Actor(0), 0},
                  {fentest::ZerosAt(Held(1), 6), fentest::ZerosAt(kArray + 24, 6)});
    ASSERT_EQ(CallsTo(kRoster).size(), 1u);
    EXPECT_EQ(CallsTo(kRoster)[0].r0, 2u);
    EXPECT_EQ(CallsTo(kRoster)[0].r1, 1u);
    // The holder's copy pruned before the clear; the redraw after both.
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kRoster, kRedraw, kRecsRoutine, kBonus, kBonus, kBonus, kBonus}));
    ExpectCallsTo(kRecsRoutine, {{kArray, 50}});

    // On a tile: only the tile routine, with the first reference's pair.
    ForgetCalls();
    Item(kObjectData, 1, 0, 5, 42);
    Ref(0, 128, 5, 0xFFFE);
    ItemsChanging(ConsumeItemByRef_routine, {Actor(0), 0}, TileObjectFreed());
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kTilePtr, kPairOp})) << "resolved first, then handed on";
    ExpectCallsTo(kPairOp, {{ActorData(0) + 0x50, 1}});
    // Freed; off the grid the lookup's scratch copy loses it, the default tile keeps it.
    EXPECT_EQ(Peek32(kObject + kEntKind), kKindFree);
    EXPECT_EQ(Peek32(kTile + 0x60 + kTrObject), 0u);
    EXPECT_EQ(Peek32(kTile + kTrObject), kObject);
    Plant32(kObject + kEntKind, kKindObject3);
    EXPECT_EQ(ItemBytes(kObjectData), Bytes6(1, 0, 5, 42));
}

TEST_F(ActionRecordsTest, TransformTurnsClassFiveIntoItem187) {
    classes = {{200, 5}, {210, 5}, {0x1F0, 5}, {0x2F0, 5}, {50, 2}};
    // Lying nowhere (holder 0): in place, then its name tag.
    Item(kArray, 0x11, 0, 0, 200);
    Ref(0, 1);
    CallChanging(TransformItemByRef_routine, {Actor(0), 0}, {{kArray, Bytes6(0x11, 0, 12, 187)}});
    ASSERT_EQ(CallsTo(kNameTag).size(), 1u);
    EXPECT_EQ(CallsTo(kNameTag)[0].r0, 187u) << "the tag of the new id";

    // Ids of list A are never touched; other classes are consumed.
    ForgetCalls();
    Item(kArray + 6, 1, 0, 3, kListBase + 4);
    Ref(0, 2);
    CallChanging(TransformItemByRef_routine, {Actor(0), 0}, {});
    EXPECT_TRUE(CallsTo(kClassOf).empty());
    // Consumed through the same reference: reference 1's item cleared,
    // reference 0's (of the same class) left, the party redrawn once.
    ForgetCalls();
    Item(kArray + 6, 1, 0, 3, 50);
    Item(kArray + 12, 1, 0, 4, 50);
    Ref(0, 3);
    Ref(1, 2);
    ItemsChanging(TransformItemByRef_routine, {Actor(0), 1}, {fentest::ZerosAt(kArray + 6, 6)});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kClassOf, kRedraw, kRecsRoutine, kBonus, kBonus, kBonus, kBonus}));
    ExpectCallsTo(kClassOf, {{50}});
    ExpectCallsTo(kRecsRoutine, {{kArray, 50}});
    ExpectCallsTo(kBonus, {{Actor(0)}, {Actor(1)}, {Actor(2)}, {Actor(3)}});

    // On a tile: the object goes to the tile routine, then a transformed copy.
    ForgetCalls();
    Item(kObjectData, 0x09, 0, 7, 210);
    Ref(1, 128, 5, 0xFFFE);
    Call(TransformItemByRef_routine, {Actor(0), 1});
    // The copy's placement is the last step: after it only its own hand-over and the bonus rebuild.
    const auto order = CallOrder();
    const auto placed = std::find(order.begin(), order.end(), kPairOpB);
    ASSERT_NE(placed, order.end());
    EXPECT_EQ(std::vector<u32>(placed + 1, order.end()),
              (std::vector<u32>{kRecsRoutine, kBonus, kBonus, kBonus, kBonus}));
    // (the reference's pair, the copy in the frame, 1, 187).
    const auto b = CallsTo(kPairOpB)[0];
    // The copy lies at the bottom of the frame, under six saved registers and 8 bytes.
    EXPECT_EQ((std::vector<u32>{b.r0, b.r1, b.r2, b.r3}),
              (std::vector<u32>{ActorData(0) + 0x56, kStackTop - 32, 1, 187}));
    // The copy: a new kind-3 object in the first free slot at the reference's
    // position, its flags without bits 4 and 5 (off the grid, no real tile holds it).
    EXPECT_EQ(Peek32(Kind3(0) + kEntKind), kKindObject3);
    EXPECT_EQ(Peek32(Kind3(0) + kEntData), Ms(kMsKind3Data));
    EXPECT_EQ(ItemBytes(Ms(kMsKind3Data)), Bytes6(0x09, 0, 22, 187));
    EXPECT_EQ(std::make_pair(S16(Kind3(0) + kEntTileX), S16(Kind3(0) + kEntTileY)), std::make_pair(5, -2));
    EXPECT_EQ(Ms16(kMsKind3Count), 1u);
    ExpectCallsTo(kPairOp, {{ActorData(0) + 0x56, 1}});
    EXPECT_EQ(ItemBytes(kObjectData), Bytes6(0x09, 0, 7, 210)) << "the object itself is left";

    // A member's held item: its matching list record follows the change. Ids
    // and parameters past a byte show both halves of each field copied.
    ForgetCalls();
    Item(Held(2), 0x01, 3, 0, 0x1F0);
    // The list record differs in flag bit 2, which the match ignores: the
    // held item's flags are copied over it.
    Item(kArray + 6 * 9, 0x05, 3, 0, 0x1F0);
    Ref(0, 146);
    Through(ProgressMarkId_routine.address, &ProgressMarkId);
    CallChanging(TransformItemByRef_routine, {Actor(0), 0},
                 {{Held(2), Bytes6(0x01, 3, 0x1F0 - 188, 187)}, {kArray + 6 * 9, Bytes6(0x01, 3, 0x1F0 - 188, 187)}});
    EXPECT_TRUE(CallsTo(kToParty).empty());
    ExpectCallsTo(ProgressMarkId_routine, {{Held(2)}}); // the held item marked, not its list copy

    // A held list record whose holder's held item is another record: in place
    // and the party refreshed.
    ForgetCalls();
    Item(kArray + 6 * 4, 0x01, 2, 0, 0x2F0);
    Ref(0, 5);
    Through(ProgressMarkId_routine.address, &ProgressMarkId);
    Call(TransformItemByRef_routine, {Actor(0), 0});
    ExpectCallsTo(ProgressMarkId_routine, {{kArray + 6 * 4}}); // the changed record itself marked
    EXPECT_EQ(ItemBytes(kArray + 6 * 4), Bytes6(0x01, 2, 0x2F0 - 188, 187));
    EXPECT_EQ(CallsTo(kToParty).size(), 1u);
    EXPECT_EQ(ItemBytes(Held(1)), Bytes6(0x01, 2, 0x2F0 - 188, 187)) << "holder 2's carried copy follows the record";
    EXPECT_EQ(ItemBytes(Held(2)), Bytes6(0x01, 3, 0x1F0 - 188, 187)) << "and holder 3's its own";
    EXPECT_EQ(CallsTo(kNameTag).size(), 1u);
}

TEST_F(ActionRecordsTest, ItemTableValuesAndQuietActions) {
    // The id a signed halfword: -3 goes on as -3; the values are whole halfwords.
    Item(kRecord, 1, 0, 0, 0xFFFD);
    Put16(kRowTable + 4 * 3, 0xBEEF);
    EXPECT_EQ(CallChanging(ItemRowValue_routine, {kRecord}, {}), 0xBEEFu);
    EXPECT_EQ(CallsTo(kRowOf)[0].r0, 0xFFFFFFFDu);

    classes = {{0xFFFFFFFDu, 6}};
    Put16(kClassTable + 2 * 6, 0x8123);
    EXPECT_EQ(CallChanging(ItemClassValue_routine, {kRecord}, {}), 0x8123u);
    ForgetCalls();
    Item(kRecord, 1, 0, 0, 777);
    EXPECT_EQ(CallChanging(ItemClassValue_routine, {kRecord}, {}), 53u);
    EXPECT_TRUE(CallsTo(kClassOf).empty());

    const u32 e = Actor(1);
    struct Case {
        u32 action, flag, shownEntity, want;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {5, 0, 0, 1},
        {3, 0, 0, 0}, {4, 0, 0, 0}, {50, 0, 0, 0}, {0x0105, 0, 0, 0},
        {3, 1, 0, 1},                  // not shown: quiet whatever the action
        {3, 1, e, 0}, {5, 1, e, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        ForgetCalls();
        shown = c.shownEntity;
        Put16(ActorData(1) + 0x4A, c.action);
        EXPECT_EQ(CallChanging(ActionIsQuiet_routine, {e, c.flag}, {}), c.want) << c.action << " " << c.flag;
        const auto tests = CallsTo(kShownTest);
        ASSERT_EQ(tests.size(), c.flag ? 1u : 0u);
        if (c.flag) {
            EXPECT_EQ(tests[0].r0, e);
        }
    }
}

} // namespace
} // namespace action_records_test
