// The key positions on the real grid: the position slots' reset, KeyPos1
// read, compared and its area, the KeyPos2 tests, the KeyPos2 object placed
// and shown with its effect and message through the real log, leader and
// redraws, and the objects shown at a position.
#include "game/overlays/ov29/tests/log_services.h"
#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace key_positions_test {
namespace {
using namespace tile_grid_fixture;

constexpr u32 kShownMessage = 0x0321, kRevealRecordWord = 0x021F5000, kRevealRecord = 0x021F5010;
constexpr u32 kPoint = 0x021F5100;
constexpr u32 kEffectAt = PlayEffectAtPos_routine.address, kPlace = PlaceKind5EntityOnTile_routine.address,
              kDrawTiles = DrawGridTiles_routine.address, kDrawView = DrawGridView_routine.address;

ov29real::Logged Line(u32 key, u32 id) { return {key, "T" + std::to_string(id)}; }

class KeyPositionsTest : public TileGridFixture,
                         public fentest::ClibFormat<KeyPositionsTest>,
                         public ov29services::MainServices<KeyPositionsTest>,
                         public ov29real::WithMessageLog<KeyPositionsTest> {
protected:
    void SetUp() override {
        TileGridFixture::SetUp();
        UseMessageLog();
        UseViewRoutines();
        UseViewLayers();
        Plant32(0x0233884C, kShownMessage);
        // The overview map not loaded: DrawGridTiles paints nothing.
        Plant32(0x023398CC, 0x021F5200);
        Fill(0x021F5200, 0x20, 0);
        Plant32(0x023398C4, 0x021F5220); // the default glyphs, read before that test
        Plant32(0x021F5220, 0x5678A1B2);
        Ov29Through(kDrawTiles, &DrawGridTiles);
        // RevealTileObject's hiding record: nothing held back.
        Plant32(0x022EDF58, kRevealRecordWord);
        Plant32(kRevealRecordWord, kRevealRecord);
        Fill(kRevealRecord, 0x20, 0);
        leader = PutActor(0);
        Put8(ActorData(0) + kDataLeader, 1);
        CacheLeader(leader);
        shown = {leader};
        // PlayEffectAtPos: (point, effect, wait); the point as it came.
        Ov29Fake(kEffectAt, [this](u32* r) { points.push_back({Peek32(r[0]), Peek32(r[0] + 4)}); });
        // The secondary feature's entity placed for real, its calls recorded.
        Ov29Through(kPlace, &PlaceKind5EntityOnTile);
        KeyPos(kMsKeyPos2, 7, 9);
        // Shows are announced: hidden things not drawn, the quiet byte off.
        SetMs8(kMsHiddenDrawn, 0);
        SetMs8(kMsDisplay1A246, 0);
        ForgetCalls();
    }
    void KeyPos(u32 field, u32 x, u32 y) {
        SetMs16(field, x);
        SetMs16(field + 2, y);
    }
    u32 At(u32 x, u32 y) {
        Put16(kPoint, x);
        Put16(kPoint + 2, y);
        return kPoint;
    }
    // The view's map objects and buffers, as the real view drawing leaves them.
    std::vector<fentest::ChangedBytes> ViewAsLeft(fentest::MemoryWatch& watch) {
        return watch.AsLeftWithin(
            {{kMapObjects, kMapObjects + 2 * kMapObjectBytes}, {kMapBuffers, kMapBuffers + 2 * kMapBufferBytes}});
    }
    // The message log's own bytes (its tests check them).
    std::vector<fentest::ChangedBytes> LogAsLeft(fentest::MemoryWatch& watch) {
        std::vector<std::pair<u32, u32>> ranges = ov29msg::LogOwnRanges(kLogHolder, kLogSecond, kModeStateBlock);
        for (const auto& r : ov29services::TextScratchRanges()) ranges.push_back(r);
        return watch.AsLeftWithin(ranges);
    }
    std::vector<std::pair<u32, u32>> Drawn() {
        std::vector<std::pair<u32, u32>> out;
        for (const auto& c : CallsTo(kDrawTiles)) out.push_back({c.r0, c.r1});
        return out;
    }

    u32 leader = 0;
    std::vector<std::pair<u32, u32>> points;
};

TEST_F(KeyPositionsTest, PositionSlotsReset) {
    Fill(Ms(kMsPairsCCEC) - 4, 0x30, 0x11);
    fentest::MemoryWatch watch = WatchMemory();
    Call(ResetPositionSlots_routine, {});
    // Slot by slot, each field at its width, up to the eighth; KeyPos2 before
    // the slots and the byte after them untouched.
    std::vector<fentest::BusStore> stores;
    for (u32 i = 0; i < 8; i++) {
        stores.push_back({Ms(kMsPairsCCEC + 4 * i), 2, 0xFFFF});
        stores.push_back({Ms(kMsPairsCCEC + 4 * i + 2), 2, 0xFFFF});
        stores.push_back({Ms(kMsBytesCD0C + i), 1, 0xFF});
    }
    watch.ExpectStores(stores);
}

TEST_F(KeyPositionsTest, KeyPos1ReadComparedAndItsArea) {
    KeyPos(kMsKeyPos1, 12, 0xFFFB); // (12, -5)
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(GetKeyPos1_routine, {kPoint, kPoint + 2});
        watch.ExpectStores({{kPoint, 2, 12}, {kPoint + 2, 2, 0xFFFB}});
    }
    struct Case {
        u32 x, y, same;
    } cases[] = {{12, ~4u, 1}, {12, 0xFFFB, 0}, {13, ~4u, 0}, {0x1000C, ~4u, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CallChanging(IsKeyPos1_routine, {c.x, c.y}, {}), c.same) << c.x << "," << c.y;
    KeyPos(kMsKeyPos1, 0xFFFF, 0xFFFF);
    EXPECT_EQ(CallChanging(IsKeyPos1_routine, {~0u, ~0u}, {}), 1u) << "unset matches (-1, -1)";
    // Halfwords past a byte: (0x10C, -5) is not (12, -5), nor (12, 0x1FB) (12, -5).
    KeyPos(kMsKeyPos1, 0x10C, 0xFFFB);
    EXPECT_EQ(CallChanging(IsKeyPos1_routine, {12, ~4u}, {}), 0u);
    EXPECT_EQ(CallChanging(IsKeyPos1_routine, {0x10C, ~4u}, {}), 1u);
    KeyPos(kMsKeyPos1, 12, 0x1FB);
    EXPECT_EQ(CallChanging(IsKeyPos1_routine, {12, ~4u}, {}), 0u);

    KeyPos(kMsKeyPos1, 30, 20);
    Put8(Tile(30, 20) + kTrRoom, 0x86);
    EXPECT_EQ(CallChanging(KeyPos1AreaIndex_routine, {}, {}), 0x86u) << "zero-extended";
    KeyPos(kMsKeyPos1, 0xFFFF, 0xFFFF);
    Put8(kDefaultTile + kTrRoom, 0xFF);
    EXPECT_EQ(CallChanging(KeyPos1AreaIndex_routine, {}, {}), 0xFFu) << "the default tile's";
    for (const auto& [x, y] : {std::pair<u32, u32>{30 + 0x100, 20}, {30, 20 + 0x100}}) {
        KeyPos(kMsKeyPos1, x, y); // past a byte: off the grid
        EXPECT_EQ(CallChanging(KeyPos1AreaIndex_routine, {}, {}), 0xFFu) << x << "," << y;
    }
}

TEST_F(KeyPositionsTest, KeyPos2ValidAndCompared) {
    struct Case {
        u32 x, y, valid;
    } cases[] = {{7, 9, 1}, {0xFFFF, 5, 0}, {7, 0xFFFF, 0}, {0xFFFF, 0xFFFF, 0},
                 {0, 0, 1}, {0xFFFE, 3, 1}, {0x1FF, 3, 1},  {3, 0x1FF, 1}}; // past a byte, low bytes of -1
    for (const Case& c : cases) {
        KeyPos(kMsKeyPos2, c.x, c.y);
        EXPECT_EQ(Call(KeyPos2Valid_routine, {}).r0, c.valid) << c.x << "," << c.y;
        EXPECT_EQ(CallChanging(IsKeyPos2_routine, {At(c.x, c.y)}, {}), 1u);
        EXPECT_EQ(CallChanging(IsKeyPos2_routine, {At(c.x, c.y + 1)}, {}), 0u);
        EXPECT_EQ(CallChanging(IsKeyPos2_routine, {At(c.x + 1, c.y)}, {}), 0u);
        EXPECT_EQ(CallChanging(IsKeyPos2_routine, {At(c.x ^ 0x100, c.y)}, {}), 0u) << "the same low bytes";
        EXPECT_EQ(CallChanging(IsKeyPos2_routine, {At(c.x, c.y ^ 0x100)}, {}), 0u);
    }
}

TEST_F(KeyPositionsTest, PrepareOnlyWithAValidKeyPos2) {
    KeyPos(kMsKeyPos2, 7, 0xFFFF);
    CallChanging(KeyPos2Prepare_routine, {}, {}); // an unset position: nothing placed, nothing stored
    EXPECT_TRUE(CallsTo(kPlace).empty());
    KeyPos(kMsKeyPos2, 7, 9);
    Call(KeyPos2Prepare_routine, {});
    ASSERT_EQ(CallsTo(kPlace).size(), 1u);
    EXPECT_EQ(CallsTo(kPlace)[0].r0, Ms(kMsKeyPos2));
    EXPECT_EQ(Peek32(Tile(7, 9) + kTrObject), Special());
}

TEST_F(KeyPositionsTest, ShownOnceWithEffectAndMessage) {
    Call(KeyPos2Prepare_routine, {});
    ForgetCalls();
    {
        // The object's active byte; the view's and the log's own bytes.
        fentest::MemoryWatch watch = WatchMemory();
        Call(ShowKeyPos2Object_routine, {1});
        watch.ExpectChanges(ViewAsLeft(watch) + LogAsLeft(watch) +
                            std::vector<fentest::ChangedBytes>{fentest::At8(Special() + kEntActive, 1)});
    }
    EXPECT_EQ(Peek8(Special() + kEntActive), 1u);
    const auto effects = CallsTo(kEffectAt);
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(points, (std::vector<std::pair<u32, u32>>{{7 * 6144 + 3072, 9 * 6144 + 4096}})) << "the tile's centre";
    EXPECT_EQ(effects[0].r1, 65u);
    EXPECT_EQ(effects[0].r2, 1u) << "waits for it";
    EXPECT_EQ(TakeLogged(), std::vector{Line(leader, kShownMessage)});
    EXPECT_EQ(Drawn(), (std::vector<std::pair<u32, u32>>{{7, 9}}));
    EXPECT_EQ(CallsTo(kDrawView).size(), 1u);
    EXPECT_EQ(CallOrder().back(), kDrawView);

    ForgetCalls();
    CallChanging(ShowKeyPos2Object_routine, {1}, {});
    EXPECT_TRUE(CallOrder().empty()) << "shown already";
    EXPECT_TRUE(TakeLogged().empty());
}

TEST_F(KeyPositionsTest, QuietShowsWithoutEffectOrMessage) {
    struct Case {
        const char* what;
        u32 announce, hidden244, quiet246;
    } cases[] = {{"not announced", 0, 0, 0}, {"byte +0x1A244", 1, 1, 0}, {"byte +0x1A246", 1, 0, 1}};
    for (const Case& c : cases) {
        Call(KeyPos2Prepare_routine, {});
        SetMs8(kMsHiddenDrawn, c.hidden244);
        SetMs8(kMsDisplay1A246, c.quiet246);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(ShowKeyPos2Object_routine, {c.announce});
        watch.ExpectChanges(ViewAsLeft(watch) +
                            std::vector<fentest::ChangedBytes>{fentest::At8(Special() + kEntActive, 1)});
        EXPECT_EQ(Peek8(Special() + kEntActive), 1u) << c.what;
        EXPECT_TRUE(CallsTo(kEffectAt).empty()) << c.what;
        EXPECT_TRUE(TakeLogged().empty()) << c.what;
        EXPECT_EQ(Drawn().size(), 1u) << c.what;
        EXPECT_EQ(CallsTo(kDrawView).size(), 1u) << c.what;
    }
}

TEST_F(KeyPositionsTest, NothingShownWithoutAValidKeyPos2) {
    Call(KeyPos2Prepare_routine, {});
    KeyPos(kMsKeyPos2, 0xFFFF, 9);
    ForgetCalls();
    CallChanging(ShowKeyPos2Object_routine, {1}, {});
    EXPECT_TRUE(CallOrder().empty());
    EXPECT_EQ(Peek8(Special() + kEntActive), 0u);
}

TEST_F(KeyPositionsTest, ObjectsShownAtAPosition) {
    // A kind-2 object elsewhere: shown with the view redrawn; KeyPos2's object stays hidden.
    Call(KeyPos2Prepare_routine, {});
    const u32 object = Kind2(3);
    Plant32(object + kEntKind, kKindObject2);
    Put8(object + kEntActive, 0);
    Plant32(Tile(20, 4) + kTrObject, object);
    ForgetCalls();
    u32 point = At(20, 4);
    fentest::MemoryWatch watch = WatchMemory();
    Call(ShowObjectsAtPos_routine, {point});
    watch.ExpectChanges(ViewAsLeft(watch) + std::vector<fentest::ChangedBytes>{fentest::At8(object + kEntActive, 1)});
    EXPECT_EQ(Peek8(object + kEntActive), 1u);
    EXPECT_EQ(Drawn(), (std::vector<std::pair<u32, u32>>{{20, 4}}));
    EXPECT_EQ(CallsTo(kDrawView).size(), 1u);
    EXPECT_EQ(Peek8(Special() + kEntActive), 0u);

    // At KeyPos2 the KeyPos2 object comes out too, announced.
    ForgetCalls();
    point = At(7, 9);
    fentest::MemoryWatch again = WatchMemory();
    Call(ShowObjectsAtPos_routine, {point});
    again.ExpectChanges(ViewAsLeft(again) + LogAsLeft(again) +
                        std::vector<fentest::ChangedBytes>{fentest::At8(Special() + kEntActive, 1)});
    EXPECT_EQ(Peek8(Special() + kEntActive), 1u);
    EXPECT_EQ(CallsTo(kEffectAt).size(), 1u);
    EXPECT_EQ(TakeLogged(), std::vector{Line(leader, kShownMessage)});
}

} // namespace
} // namespace key_positions_test
