// The handlers that act on the grid, on the effect fixture's planted grid:
// the real front-tile step, tile lookups, tile opening, shapes and masks,
// whole-grid redraw, object removal, list tests, event request and block
// pick; the warp for real (refused by the protected members); the view's
// redraw (the widescreen hook's) and the record's drop near a tile by their
// contracts; the entity removal for real.
#include "game/overlays/ov29/effects/tests/effect_fixture.h"
#include "game/overlays/ov29/tests/byte_halves.h"
#include "game/overlays/ov29/tests/party_panels.h"

namespace handlers_tiles_groups_test {
namespace {
using namespace effect_fixture;

constexpr u32 kOpen = OpenTileAndRedraw_routine.address, kShape = UpdateTileShape_routine.address,
              kMasks = UpdateTileMasks_routine.address, kRedraw = RedrawGridArea_routine.address,
              kView = DrawGridView_routine.address, kSpecial = GridKindSpecial_routine.address,
              kRemoveObject = RemoveTileObject_routine.address, kWarp = WarpEntityToRandomTile_routine.address,
              kFill = CallLiteralWith0_routine.address, kRemove = RemoveEntityFromGrid_routine.address,
              kThirdTurn = RefreshThirdListTileClass_routine.address, kVeneerA = EffectVeneer6770_routine.address,
              kVeneerB = EffectVeneer6784_routine.address, kLog1 = LogMessageIfSeen_routine.address;
// Test routines behind pool words: the grid-kind tests, the position veneers' targets.
constexpr u32 kKindTest = 0x02300200, kKindTestB = 0x02300210, kPositionTarget = 0x02300220;
constexpr u32 kObjectData = 0x02284800, kRelations = 0x02284900, kBlocks = 0x02285000, kBlocksCell = 0x02284A00;
constexpr u32 kEventOffset = 0x12AB0;
constexpr u32 kRemovalWord = 0x02285C00;

class TilesGroupsTest : public EffectFixture, public ov29panels::WithPartyPanels<TilesGroupsTest> {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        // The tile opening, shapes, masks, whole-grid redraw and grid-kind
        // test run for real, their calls recorded; the shapes draw their
        // variant from the shared 16-bit generator.
        Ov29Through(kOpen, &OpenTileAndRedraw);
        Ov29Through(kShape, &UpdateTileShape);
        Ov29Through(kMasks, &UpdateTileMasks);
        Ov29Through(kRedraw, &RedrawGridArea);
        Ov29Through(kSpecial, &GridKindSpecial);
        Plant32(PlantPool(0x02002270, 4), 1);
        for (u32 a : {kView, kPositionTarget}) Ov29Double(a);
        Plant32(0x022E089C, kKindTest);
        Ov29Fake(kKindTest, [this](u32* r) {
            EXPECT_EQ(r[0], Ms8(kMsGridKind)) << "the grid kind";
            return kindRefuses ? 1u : 0u;
        });
        Plant32(0x022ED880, kModeStatePointerWord);
        Plant32(0x022ED884, kKindTestB);
        Ov29Fake(kKindTestB, [this](u32* r) {
            EXPECT_EQ(r[0], Ms8(kMsGridKind)) << "the grid kind";
            return kindAllows ? 1u : 0u;
        });
        for (u32 pool : {0x022E6780u, 0x022E6794u}) Plant32(pool, kPositionTarget);
        Ov29Through(kVeneerA, &EffectVeneer6770);
        Ov29Through(kVeneerB, &EffectVeneer6784);
        Ov29Through(kThirdTurn, &RefreshThirdListTileClass);
        Ov29Through(kRemoveObject, &RemoveTileObject);
        Ov29Through(kWarp, &WarpEntityToRandomTile);
        Ov29Through(kLog1, &LogMessageIfSeen);
        SetMs8(kMsGridKind, 200);
        Forget();
    }
    // A kind-2 object on tile (x, y) with its data block's kind byte and flags.
    u32 Object(u32 k, s32 x, s32 y, u32 kindByte = 1, u32 flags = 0, u32 kind = kKindObject2) {
        const u32 e = Kind2(k), d = kObjectData + 8 * k;
        Plant32(e + kEntKind, kind);
        Plant32(e + kEntData, d);
        Put8(d, kindByte);
        Put8(d + 2, flags);
        Plant32(Tile(x, y) + kTrObject, e);
        return e;
    }
    bool Lies(s32 x, s32 y) { return Peek32(Tile(x, y) + kTrObject) != 0; }
    void Room(u32 n, s32 left, s32 top, s32 right, s32 bottom) {
        const u32 rec = Ms(kMsAreaRecords) + 28 * n;
        Put16(rec + 2, static_cast<u32>(left));
        Put16(rec + 4, static_cast<u32>(top));
        Put16(rec + 6, static_cast<u32>(right));
        Put16(rec + 8, static_cast<u32>(bottom));
    }
    bool kindRefuses = false, kindAllows = true;
};

TEST_F(TilesGroupsTest, Id29OpensTheTileInFrontOfTheTarget) {
    PlantSteps(0x022F9050, 0x022F9054);
    PlantIds({0x0232C2F4, 0x0232C2F8, 0x0232C2FC});
    const struct {
        const char* name;
        u32 dir, flags;
        u32 result, text;
        bool asked;
    } cases[] = {
        {"facing down onto type 0", 0, 0, 1, 0xC2F8, true}, {"facing right onto type 0", 2, 0, 1, 0xC2F8, true},
        {"already type 1", 4, 1, 0, 0xC2FC, true},          {"a blocked type 0", 6, 0x100, 0, 0xC2FC, true},
        {"facing a diagonal", 1, 0, 0, 0xC2F4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put8(t + kDataDirection, c.dir);
        const s32 fx = kUserX + 1 + kStepX[c.dir], fy = kUserY + kStepY[c.dir];
        Put16(Tile(fx, fy) + kTrFlags, c.flags);
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler29_routine, kPassKeepsId), c.result);
        own.ExpectStores({});
        EXPECT_EQ(Logged(), std::vector<u32>{c.text});
        ExpectLoggedForTarget(std::vector<u32>{c.text});
        ASSERT_EQ(CallsTo(kOpen).size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(Peek16(Tile(fx, fy) + kTrFlags), c.result ? c.flags | 1 : c.flags);
            // The front position, the handler's local pair at its SP.
            EXPECT_EQ(CallsTo(kOpen)[0].r0, CallsTo(kOpen)[0].sp);
        }
    }
}

TEST_F(TilesGroupsTest, Id400TurnsTheFrontTileFromType2AndRedoesTheEdges) {
    PlantSteps(0x0232D0E4, 0x0232D0E8);
    PlantIds({0x0232D0E0, 0x0232D0EC});
    Put8(t + kDataDirection, 4); // up: the front tile is (11, 9)
    const struct {
        const char* name;
        bool refused;
        u32 flags, result, after, text;
    } cases[] = {
        {"type 2", false, 0x0242, 1, 0x0241, 0xD0EC},
        {"type 0", false, 0x0240, 0, 0x0240, 0xD0E0},
        {"type 3", false, 0x0003, 0, 0x0003, 0xD0E0},
        {"the grid refuses", true, 0x0002, 0, 0x0002, 0xD0E0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kindRefuses = c.refused;
        Put16(Tile(11, 9) + kTrFlags, c.flags);
        Put16(Tile(11, 9) + kTrDisplay, 0x0C00); // beside the flags, kept
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler400_routine, kPassKeepsId), c.result);
        // The front tile's flags and display halves (its shape and masks are
        // the real updates' own).
        watch.ExpectChangesWithin({{Tile(11, 9) + kTrFlags, Tile(11, 9) + kTrShape}},
                                  {fentest::At16(Tile(11, 9) + kTrFlags, c.after)});
        EXPECT_EQ(Logged(), std::vector<u32>{c.text});
        ExpectLogCalls(std::vector<u32>{c.text});
        EXPECT_EQ(Peek16(Tile(11, 9) + kTrFlags), c.after);
        const std::vector<u32> updates = {kVeneerA, kShape, kThirdTurn, kMasks, kVeneerB, kRedraw, kView};
        if (c.refused) {
            EXPECT_EQ(CallsTo(kLog1).size(), 1u) << "the user's message";
            fentest::ExpectCallsAmong(updates, {});
            continue;
        }
        ASSERT_EQ(CallsTo(kVeneerA).size(), 1u);
        const u32 position = CallsTo(kVeneerA)[0].r0; // the front tile's pair in the frame
        EXPECT_EQ(ov29test::HalfAt(position), 11u);
        EXPECT_EQ(ov29test::HalfAt(position + 2), 9u);
        // The front tile's neighbourhood reshaped (rows -1 to 1, columns -1
        // to 1 in each) and the third list refreshed when it turned; then
        // every tile's edge bytes, the columns of a row in turn, changed or
        // not; the second veneer with the same pair after a turn; the redraw.
        std::vector<fentest::CallRow> want = {{kVeneerA, {position}}};
        if (c.result) {
            for (u32 i = 0; i < 9; i++) want.push_back({kShape, {10 + i % 3, 8 + i / 3}});
            want.push_back({kThirdTurn, {}});
        }
        for (u32 k = 0; k < 56u * 32u; k++) want.push_back({kMasks, {k % 56, k / 56}});
        if (c.result) want.push_back({kVeneerB, {position}});
        want.push_back({kRedraw, {}});
        want.push_back({kView, {}});
        fentest::ExpectCallsAmong(updates, want);
    }
}

TEST_F(TilesGroupsTest, Id400OffTheGridsCornerTakesTheFrontTileAsSignedWords) {
    PlantSteps(0x0232D0E4, 0x0232D0E8);
    PlantIds({0x0232D0E0, 0x0232D0EC});
    // On the corner tile facing up-left: the front tile is (-1, -1), the
    // lookup's default tile outside the grid, here of type 2.
    Stand(kTargetSlot, 0, 0, 5);
    Put16(kOutsideTile + kTrFlags, 0x0002);
    EXPECT_EQ(RunHandler(EffectHandler400_routine, kPassKeepsId), 1u);
    ASSERT_EQ(CallsTo(kVeneerA).size(), 1u);
    EXPECT_EQ(Peek32(CallsTo(kVeneerA)[0].r0), 0xFFFFFFFFu) << "both halves -1";
    // The neighbourhood's shapes around (-1, -1), each coordinate the whole
    // sign-extended word.
    std::vector<std::vector<u32>> shapes;
    for (s32 dy = -1; dy <= 1; dy++)
        for (s32 dx = -1; dx <= 1; dx++) shapes.push_back({static_cast<u32>(-1 + dx), static_cast<u32>(-1 + dy)});
    ExpectCallsTo(kShape, shapes);
    EXPECT_EQ(Peek16(kOutsideTile + kTrFlags), 0x0002u) << "the default tile itself is kept";
    EXPECT_EQ(Logged(), std::vector<u32>{0xD0EC});
}

TEST_F(TilesGroupsTest, Id389TakesTheObjectsOfTheTargetsRoomOrSquare) {
    Plant32(0x0232CCB4, kModeStatePointerWord);
    PlantIds({0x0232CCB0, 0x0232CCBC, 0x0232CCC0});
    Room(3, 5, 6, 8, 7);    // bounds widened to x 4..9, y 5..8
    Room(5, -1, -2, 1, 0);  // signed bounds: x -2..2, y -3..1
    Room(6, -3, -3, -1, 1); // a negative right: x -4..0, y -4..2
    Room(7, -3, -3, 1, -1); // a negative bottom: x -4..2, y -4..0
    Ov29Through(CallWithEntityXY_routine.address, &CallWithEntityXY);
    struct Spot {
        s32 x, y;
        u32 kindByte, flags, kind;
        bool taken;
    };
    const struct {
        const char* name;
        u32 room, f1, radiusByte;
        bool special;
        std::vector<Spot> objects;
        u32 result;
    } cases[] = {
        {"the room and its border",
         3,
         0,
         0,
         false,
         {{4, 5, 1, 0, 2, true},
          {9, 8, 1, 0, 2, true},
          {10, 8, 1, 0, 2, false},
          {4, 4, 1, 0, 2, false},
          {6, 6, 17, 0, 2, false},
          {7, 7, 1, 1, 2, false},
          {5, 7, 1, 0, 3, false},
          {8, 6, 1, 0, 0x10002, false}}, // kind 2 in its kind word's low half only
         1},
        // The target stands on (11, 10).
        {"no room: radius 2", 0xFF, 0, 0, false, {{9, 12, 1, 0, 2, true}, {14, 10, 1, 0, 2, false}}, 1},
        // Radius 12 starts the square on column -1 and row -2, off the grid.
        {"no room: radius 12 past the top left",
         0xFF,
         0,
         12,
         false,
         {{0, 0, 1, 0, 2, true}, {23, 22, 1, 0, 2, true}, {24, 10, 1, 0, 2, false}, {11, 23, 1, 0, 2, false}},
         1},
        {"status F1 value 4: the square in a room",
         3,
         4,
         1,
         false,
         {{10, 9, 1, 0, 2, true}, {13, 10, 1, 0, 2, false}, {4, 5, 1, 0, 2, false}},
         1},
        {"a room from a negative left and top",
         5,
         0,
         0,
         false,
         {{0, 0, 1, 0, 2, true}, {2, 1, 1, 0, 2, true}, {3, 0, 1, 0, 2, false}, {0, 2, 1, 0, 2, false}},
         1},
        {"a room with a negative right", 6, 0, 0, false, {{0, 2, 1, 0, 2, true}, {1, 0, 1, 0, 2, false}}, 1},
        {"a room with a negative bottom", 7, 0, 0, false, {{2, 0, 1, 0, 2, true}, {0, 1, 1, 0, 2, false}}, 1},
        {"nothing to take", 3, 0, 0, false, {{6, 6, 17, 0, 2, false}}, 0},
        {"only entities of another kind", 3, 0, 0, false, {{5, 7, 1, 0, 3, false}, {6, 6, 1, 0, 1, false}}, 0},
        {"a special grid", 3, 0, 0, true, {{4, 5, 1, 0, 2, false}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (s32 y = 0; y < 32; y++)
            for (s32 x = 0; x < 56; x++) Plant32(Tile(x, y) + kTrObject, 0);
        Put8(Tile(kUserX + 1, kUserY) + kTrRoom, c.room);
        Put8(t + kDataByteF1, c.f1);
        SetMs8(kMsDisplay1A23D, c.radiusByte);
        SetMs8(kMsGridKind, c.special ? 9 : 200);
        for (u32 k = 0; k < c.objects.size(); k++) {
            const Spot& s = c.objects[k];
            Object(k, s.x, s.y, s.kindByte, s.flags, s.kind);
        }
        // Each object taken leaves its tile empty and its entity free; the
        // others, their data, the rest of the grid and both blocks stay.
        std::vector<fentest::ChangedBytes> rows;
        for (u32 k = 0; k < c.objects.size(); k++) {
            const Spot& s = c.objects[k];
            if (s.taken)
                rows = rows + std::vector{fentest::At32(Tile(s.x, s.y) + kTrObject, 0),
                                          fentest::At32(Kind2(k) + kEntKind, 0)};
        }
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler389_routine, kPassKeepsId), c.result);
        watch.ExpectChangesWithin({{Tile(0, 0), Tile(0, 0) + kGridRows * kTileRowBytes},
                                   {Kind2(0), Kind2(static_cast<u32>(c.objects.size()))},
                                   {kObjectData, kObjectData + 8 * static_cast<u32>(c.objects.size())},
                                   {u, u + kDataBytes},
                                   {t, t + kDataBytes}},
                                  rows);
        // The target's own tile asked by the entity; a removal (the position local at the bottom
        // of the handler's frame, no redraw) for each object taken, none for the others.
        ExpectCallsTo(CallWithEntityXY_routine.address, {{target}});
        const auto taken = std::count_if(c.objects.begin(), c.objects.end(), [](const Spot& s) { return s.taken; });
        ExpectCallsTo(kRemoveObject, std::vector<fentest::ArgList>(static_cast<size_t>(taken), {kStackTop - 48, 0}));
        EXPECT_EQ(Logged(), std::vector<u32>{c.special ? 0xCCB0u : c.result ? 0xCCBCu : 0xCCC0u});
        ExpectLogCalls(std::vector<u32>{c.special ? 0xCCB0u : c.result ? 0xCCBCu : 0xCCC0u});
        ExpectCallsTo(kRedraw, c.result ? std::vector<fentest::ArgList>{{}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(kView, c.result ? std::vector<fentest::ArgList>{{}} : std::vector<fentest::ArgList>{});
    }
}

TEST_F(TilesGroupsTest, Id390WarpsTheOtherMembersOfTheUsersList) {
    PlantIds({0x0232CD8C});
    Plant32(0x0232CD88, kModeStatePointerWord);
    Plant32(0x023018A8, kRelations);
    Fill(kRelations, 32, 0);
    const u32 member = Stand(1, 3, 3), apart = Stand(2, 5, 3);
    Actor(1);
    Actor(2);
    Put8(Data(apart) + kDataByteBC, 7);                     // out of play: no relation
    for (u32 e : {member, apart, target}) Condition(e, 14); // protected: the real warp refuses them
    constexpr u32 kRelation = EntityConditionState_routine.address;
    Ov29Through(kRelation, &EntityConditionState);
    // The relation asked of the user towards each other present member of
    // its list, in slot order; each one free of it warped near the user's tile.
    auto warped = [this](const std::vector<u32>& asked, const std::vector<u32>& moved) {
        std::vector<fentest::ArgList> relations, warps;
        for (u32 e : asked) relations.push_back({user, e, 1, 0});
        for (u32 e : moved) warps.push_back({user, e, 2, user + kEntTileX});
        ExpectCallsTo(kRelation, relations);
        ExpectCallsTo(kWarp, warps);
    };
    fentest::MemoryWatch own = WatchMemory();
    EXPECT_EQ(RunHandler(EffectHandler390_routine, kPassKeepsId), 1u);
    own.ExpectStores({});
    warped({member, apart}, {member}); // the party's slots only, never the user
    // A second-side user looks at the second list.
    Put8(u + kDataSide, 1);
    fentest::MemoryWatch own2 = WatchMemory();
    EXPECT_EQ(RunHandler(EffectHandler390_routine, kPassKeepsId), 1u);
    own2.ExpectStores({});
    warped({target}, {target});
    // Nobody to warp: the message.
    Put8(u + kDataSide, 0);
    Put8(Data(member) + kDataByteBC, 7);
    Free(apart);
    fentest::MemoryWatch own3 = WatchMemory();
    EXPECT_EQ(RunHandler(EffectHandler390_routine, kPassKeepsId), 0u);
    own3.ExpectStores({});
    warped({member}, {});
    EXPECT_EQ(Logged(), std::vector<u32>{0xCD8C});
    ExpectLoggedForTarget(std::vector<u32>{0xCD8C});
}

TEST_F(TilesGroupsTest, Id401PostsATileEventAtTheTargetsTile) {
    PlantIds({0x0232D144});
    Plant32(0x022EDC2C, kEventOffset); // where the request routine reads its offset
    const struct {
        bool allowed;
        u32 side, result, kind;
    } cases[] = {{true, 1, 1, 2}, {true, 0, 1, 1}, {false, 1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.allowed * 2 + c.side);
        kindAllows = c.allowed;
        Put8(t + kDataSide, c.side);
        SetMs8(0x12AA8, 0);
        SetMs8(0x12AAE, 0);
        SetMs8(0x12AAF, 0);
        SetMs32(kEventOffset, 0x5A5B5C5D);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler401_routine, kPassKeepsId), c.result);
        // The request's bytes and the tile pair, nothing else of the mode's
        // request fields or of the two blocks.
        auto ranges = BlocksButMasks({u, t});
        ranges.push_back({Ms(0x12A90), Ms(kEventOffset + 0x10)});
        watch.ExpectChangesWithin(
            ranges, c.allowed ? std::vector{fentest::At8(Ms(0x12AA8), 1), fentest::At8(Ms(0x12AAE), 25),
                                            fentest::At8(Ms(0x12AAF), c.kind),
                                            fentest::At16(Ms(kEventOffset), static_cast<u32>(kUserX + 1)),
                                            fentest::At16(Ms(kEventOffset + 2), static_cast<u32>(kUserY))}
                              : std::vector<fentest::ChangedBytes>{});
        if (!c.allowed) {
            EXPECT_EQ(Logged(), std::vector<u32>{0xD144});
            ExpectLogCalls(std::vector<u32>{0xD144});
            EXPECT_EQ(Ms8(0x12AA8), 0u);
            continue;
        }
        EXPECT_TRUE(Logged().empty());
        EXPECT_EQ(Ms16(kEventOffset), static_cast<u32>(kUserX + 1));
        EXPECT_EQ(Ms16(kEventOffset + 2), static_cast<u32>(kUserY));
        EXPECT_EQ(Ms8(0x12AAE), 25u);
        EXPECT_EQ(Ms8(0x12AAF), c.kind);
        EXPECT_EQ(Ms8(0x12AA8), 1u);
    }
}

TEST_F(TilesGroupsTest, Id403ReplacesTheTargetByADroppedRecord) {
    PlantIds({0x0232D1D4});
    Plant32(0x0232D1D8, 0x4D);
    // The block pick over an empty table: no category, 183 (recorded).
    Ov29Through(WeightedBlockPick_routine.address, &WeightedBlockPick);
    Plant32(0x022E7BA8, 100);
    Plant32(0x022E7BAC, kBlocksCell);
    Plant32(kBlocksCell, kBlocks);
    Fill(kBlocks, 2832, 0);
    Plant32(0x022E7BB0, 0);
    // The drop runs for real down to the placement (the fixture's double of
    // PlaceObjectNearTile, `placed`).
    // The removal for real (recorded), with the party panels' refresh; its
    // callees without a translation answer by their contracts: the mode's
    // word 20 (0), the blocks' release (entity, 1), the report (cause, other,
    // entity, record), the naming by kind and word 20's setter.
    UsePartyPanels();
    // The removal frees the entity whole: the handler's own clearing of the
    // active byte shows only as the removal finds it.
    u32 activeAtRemoval = 0xFF;
    Ov29Through(kRemove, &RemoveEntityFromGrid, [&](u32* r) { activeAtRemoval = Peek8(r[0] + kEntActive); });
    Plant32(0x022E163C, GetTilePtr_routine.address); // behind CallWithEntityXY
    Plant32(0x022F85D4, kRemovalWord);
    Plant32(kRemovalWord, 0xAAAA5555);
    for (u32 i = 0; i < 6; i++) Plant32(0x022F85D8 + 4 * i, 0xE00 + i);
    Ov29Returns(ModeGlobalWord20_routine.address, 0);
    for (u32 a : {ReleaseEntityBlocks_routine.address, EndRecordFill_routine.address,
                  FormatNameByKind_routine.address, ModeGlobalWord20Set_routine.address})
        Ov29Double(a);
    // The target is no leader, and the floor's byte +0x40CA lets the removal
    // ask its question.
    Put8(t + kDataLeader, 0);
    SetMs8(kMsByte40CA, 0);
    // The state byte is unsigned and read alone: 0x80 is above 6, and a
    // status byte beside it leaves 6 proceeding.
    const struct {
        u32 state, beside;
        bool refused;
    } cases[] = {{7, 0, true}, {0x80, 0, true}, {0xFF, 0, true}, {6, 0x02, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Put8(t + kDataByteBC, c.state);
        Put8(t + kDataByteBC + 1, c.beside);
        Put8(target + kEntActive, 1);
        placed.clear();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = RunHandler(EffectHandler403_routine, kPassKeepsId);
        if (c.refused) {
            EXPECT_EQ(result, 0u);
            watch.ExpectChangesWithin({{target, target + kGridEntityBytes}, {t, t + kDataBytes}}, {});
            EXPECT_EQ(Logged(), std::vector<u32>{0xD1D4});
            ExpectLoggedForTarget(std::vector<u32>{0xD1D4});
            EXPECT_EQ(Peek8(target + kEntActive), 1u) << "refused before it touches the target";
            EXPECT_TRUE(CallsTo(kRemove).empty());
            continue;
        }
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(activeAtRemoval, 0u) << "cleared before the removal";
        EXPECT_EQ(Peek8(target + kEntActive), 0u);
        ExpectCallsTo(WeightedBlockPick_routine.address, {{0}}); // (block index)
        ASSERT_EQ(CallsTo(kFill).size(), 1u);
        // (the record after the position pair in the handler's frame, the id, 0)
        const auto fill = CallsTo(kFill)[0];
        EXPECT_EQ((std::vector<u32>{fill.r0 - fill.sp, fill.r1, fill.r2}), (std::vector<u32>{4, 183, 0}));
        // Laid near the tile beside the user from a temporary object carrying
        // the filled record: own tile first, no offset, no gate.
        ASSERT_EQ(placed.size(), 1u);
        const Placed& p = placed[0];
        EXPECT_EQ((std::vector<u32>{p.user, p.flag, p.fifth, p.sixth}), (std::vector<u32>{user, 1, 0, 0}));
        EXPECT_EQ((std::pair<s32, s32>{p.x, p.y}), (std::pair<s32, s32>{kUserX + 1, kUserY}));
        EXPECT_EQ(ov29test::HalfAt(p.held, 4), 183u);
        ExpectCallsTo(kRemove, {{target, 0x4D, user}});
        EXPECT_EQ(Peek32(target + kEntKind), kKindFree) << "off the grid";
        EXPECT_EQ(Peek32(kRemovalWord), 0u);
        ExpectCallsTo(ReleaseEntityBlocks_routine.address, {{target}});
    }
}

} // namespace
} // namespace handlers_tiles_groups_test
