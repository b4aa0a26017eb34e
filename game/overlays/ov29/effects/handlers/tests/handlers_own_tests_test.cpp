// The handlers with tests of their own: the counter-indexed points table,
// the gauge held in thousands and its ceiling, the grid-kind refusal of the
// kind change, the grid's kind byte given to the target behind condition
// 37, the tile object by the user's side with the redraw after a refusal,
// the kind-class test before status +0xD0, and the ids copied from the
// target's slots past the variant group and the six fixed ids. The routines
// called run for real (points, thousands, stage raise, kind change, naming,
// message arguments, the class test, the status setter, the variant-group
// test, the grid-kind test, the grid lookup); the view redraw (the widescreen
// hook's, over display layers these tests do not plant) is doubled.
#include <algorithm>

#include "game/overlays/ov29/effects/tests/direct_handler_fixture.h"

namespace handlers_own_tests_test {
namespace {
using namespace direct_handler_fixture;

constexpr u32 kSpecialGrid = GridKindSpecial_routine.address, kKindChange = ChangeTargetKind_routine.address,
              kPlaceObject = SetTileObject_routine.address, kDraw = DrawGridView_routine.address;
constexpr u32 kAmounts = 0x0228B000, kGridRows = 0x0228B100, kKindVar = 0x0228B200, kKinds = 0x0228C000,
              kKindRoutine = 0x0228F600;

class OwnTestsTest : public DirectHandlerFixture {
protected:
    void SetUp() override {
        DirectHandlerFixture::SetUp();
        for (u32 pool :
             {0x0232A4E4u, 0x0232AD04u, 0x0232B490u, 0x0232B5C0u, 0x0232B5C4u, 0x0232B734u, 0x0232BB48u, 0x023173FCu})
            Plant32(pool, pool & 0xFFFF);
        Ov29Through(kSpecialGrid, &GridKindSpecial);
        Ov29Double(kDraw);
    }
    u32 Points(u32 entity) { return Peek16(Data(entity) + kDataPoints); }
    void Gauge(u32 whole, u32 thousandths) {
        Put16(u + kDataHalf146, whole);
        Put16(u + kDataHalf148, thousandths);
    }
    void Slot(u32 entity, u32 i, u32 flags, u32 id) {
        const u32 at = Data(entity) + kDataObjects + 8 * i;
        Put8(at + kEeFlags, flags);
        Put16(at + kEeEffectId, id);
    }
    // Both data blocks (but their masks) and the user's tile change by `rows` only.
    void ExpectTileAndBlocks(fentest::MemoryWatch& watch, u32 tile, const std::vector<fentest::ChangedBytes>& rows) {
        auto ranges = BlocksButMasks({u, d});
        ranges.push_back({tile, tile + kTileBytes});
        watch.ExpectChangesWithin(ranges, rows);
    }
    std::vector<u32> CopiedIds(u32 n) {
        std::vector<u32> out;
        for (u32 i = 0; i < n; i++) out.push_back(Peek16(u + 0x194 + 2 * i));
        return out;
    }
};

TEST_F(OwnTestsTest, CounterPicksThePointsAndIsSpent) {
    Plant32(0x0232A4E0, kAmounts);
    for (u32 i = 0; i < 4; i++) Plant32(kAmounts + 4 * i, 10 * i + 5);
    Put16(d + kDataPoints, 20);
    Put16(d + kDataBonusMax, 5); // beside the points, kept
    Put8(d + kDataFlag11E, 2);
    Put8(d + kDataFlag11E + 1, 0x5A); // the byte beside the count, kept
    constexpr u32 kAdjust = AdjustEntityPoints_routine.address;
    Ov29Through(kAdjust, &AdjustEntityPoints);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler236_routine), 1u);
    ExpectBlocks(watch, {fentest::At16(d + kDataPoints, 45), fentest::At8(d + kDataFlag11E, 0)});
    EXPECT_EQ(Points(target), 45u) << "word 2 of the table";
    EXPECT_EQ(Peek8(d + kDataFlag11E), 0u);
    // (user, target, the table's word, 0; message flag 1).
    ExpectCallsTo(kAdjust, {{user, target, 25, 0, 1}});
    // Without a count: the message, nothing else, still 1.
    EXPECT_EQ(Handle(EffectHandler236_routine), 1u);
    EXPECT_EQ(Texts(), std::vector<u32>{0xA4E4});
    ExpectLoggedForTarget(std::vector<u32>{0xA4E4});
    EXPECT_EQ(Points(target), 45u);
    ExpectCallsTo(kAdjust, {});
    // The table's amounts are whole words: one past a halfword goes on whole.
    Plant32(kAmounts + 4 * 3, 0x00010023);
    Put8(d + kDataFlag11E, 3);
    ForgetCalls();
    EXPECT_EQ(Handle(EffectHandler236_routine), 1u);
    ExpectCallsTo(kAdjust, {{user, target, 0x00010023, 0, 1}});
    EXPECT_EQ(Peek8(d + kDataFlag11E), 0u);
}

TEST_F(OwnTestsTest, GaugeAboveOneIsSpentForTheRaise) {
    PlantVariable(0x0232AD00, 1);
    const struct {
        u32 whole, thousandths;
        bool applies;
    } cases[] = {{1, 0, false}, {0, 500, false}, {0, 0, false},   {1, 1, true},
                 {3, 0, true},  {2, 999, true},  {0x100, 0, true}}; // a whole part past a byte, set back to 1 in full
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.whole << "." << c.thousandths);
        Gauge(c.whole, c.thousandths);
        Put16(d + 0x26, 10);
        Unname();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler257_routine), c.applies ? 1u : 0u);
        ExpectBlocks(watch, c.applies ? std::vector<fentest::ChangedBytes>{fentest::At16(u + kDataHalf146, 1),
                                                                           fentest::At16(u + kDataHalf148, 0),
                                                                           fentest::At16(d + 0x26, 20)}
                                      : std::vector<fentest::ChangedBytes>{});
        if (c.applies) {
            EXPECT_EQ(Peek16(u + kDataHalf146), 1u) << "the gauge at 1.000";
            EXPECT_EQ(Peek16(u + kDataHalf148), 0u);
            EXPECT_EQ(Peek16(d + 0x26), 20u) << "the indexed stage raised by 99, to its top";
        } else {
            EXPECT_EQ(Texts(), std::vector<u32>{0xAD04});
            ExpectLoggedForTarget(std::vector<u32>{0xAD04});
            EXPECT_TRUE(Named(0)) << "the user named";
            EXPECT_EQ(Peek16(u + kDataHalf146), c.whole);
            EXPECT_EQ(Peek16(d + 0x26), 10u);
        }
    }
}

TEST_F(OwnTestsTest, KindChangeRefusedOnSpecialGrids) {
    Ov29Through(kKindChange, &ChangeTargetKind);
    Put8(d + kDataHidden, 2); // the kind change's own refusal: already changed
    SetMs8(kMsGridKind, 164);
    fentest::MemoryWatch refused = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler282_routine), 0u);
    ExpectBlocks(refused, {});
    EXPECT_EQ(Texts(), std::vector<u32>{0xB490});
    ExpectLoggedForTarget(std::vector<u32>{0xB490});
    EXPECT_TRUE(CallsTo(kKindChange).empty());
    for (u32 kind : {0u, 165u}) {
        SetMs8(kMsGridKind, kind);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler282_routine), 1u) << "whatever the change does";
        ExpectBlocks(watch, {}); // the change refuses itself
        const auto calls = CallsTo(kKindChange);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].r0, user);
        EXPECT_EQ(calls[0].r1, target);
        EXPECT_EQ(Texts(), std::vector<u32>{0x73FC}) << "the change's own message";
        ExpectLoggedForTarget(std::vector<u32>{0x73FC});
    }
}

TEST_F(OwnTestsTest, GridKindByteReplacesTheTargetsPair) {
    Plant32(0x0232B5B8, kModeStatePointerWord);
    Plant32(0x0232B5BC, kGridRows);
    for (u32 row = 0; row < 4; row++) Put8(kGridRows + 12 * row, 0x20 + row);
    // A layout past a byte: its low byte names row 3.
    SetMs16(kMsLayoutId, 0x103);
    Put8(kGridRows + 12 * 0x103, 0x77);
    Put16(d + kDataKindBytes, 0x0504);
    // The text ring's step, run for real behind a recorder.
    constexpr u32 kRing = TextScratchBufferNext_routine.address, kCondition = EntityHasCondition_routine.address;
    MarkPassThrough(kRing);
    Spy(kRing, [](u32*) { TextScratchBufferNext(); });
    const std::vector<u32> ringFirst{kRing, kCondition};
    const auto firstTwo = [&] {
        const std::vector<u32> order = OrderOf({kRing, kCondition});
        return std::vector<u32>(order.begin(), order.begin() + std::min<size_t>(2, order.size()));
    };
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler286_routine), 1u);
    ExpectBlocks(watch, {fentest::At8(d + kDataKindBytes, 0x77), fentest::At8(d + kDataKindBytes + 1, 0),
                         fentest::At8(d + kDataKindReplaced, 1)});
    EXPECT_EQ(firstTwo(), ringFirst) << "the text ring moves on before the test";
    EXPECT_EQ(Peek8(d + kDataKindBytes), 0x77u);
    EXPECT_EQ(Peek8(d + kDataKindBytes + 1), 0u);
    EXPECT_EQ(Peek8(d + kDataKindReplaced), 1u);
    EXPECT_EQ(Peek32(kLogSecond + ov29::kSsWordsCAC), 0x77u) << "message argument 0";
    EXPECT_TRUE(Named(1)) << "the target in slot 1";
    EXPECT_EQ(Texts(), std::vector<u32>{0xB5C4});
    ExpectLoggedForTarget(std::vector<u32>{0xB5C4});
    // Condition 37 keeps the pair; the ring has moved on all the same.
    held[target] = {37};
    Put16(d + kDataKindBytes, 0x0504);
    Put8(d + kDataKindReplaced, 0);
    EXPECT_EQ(Handle(EffectHandler286_routine), 0u);
    EXPECT_EQ(Peek16(d + kDataKindBytes), 0x0504u);
    EXPECT_EQ(Peek8(d + kDataKindReplaced), 0u);
    EXPECT_EQ(Texts(), std::vector<u32>{0xB5C0});
    ExpectLoggedForTarget(std::vector<u32>{0xB5C0});
    EXPECT_EQ(firstTwo(), ringFirst) << "also when the test refuses";
}

TEST_F(OwnTestsTest, TileObjectBySideThenTheRedraw) {
    Plant32(0x022ED884, kKindRoutine);
    u32 gridAnswer = 1;
    Fake(kKindRoutine, [&](u32* r) {
        EXPECT_EQ(r[0], 0x2Au) << "the grid kind";
        return gridAnswer;
    });
    SetMs8(kMsGridKind, 0x2A);
    // The user's tile is not a floor tile: the object is refused.
    Ov29Through(kPlaceObject, &SetTileObject);
    Put16(user + kEntTileX, 6);
    Put16(user + kEntTileY, 4);
    const u32 tile = GridTile(6, 4);
    Fill(tile, kTileBytes, 0);
    for (u32 side : {0u, 1u, 3u}) {
        Put8(u + kDataSide, side);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler295_routine), 0u);
        ExpectTileAndBlocks(watch, tile, {});
        const auto calls = CallsTo(kPlaceObject);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].r0, user + kEntTileX) << "the user's tile pair";
        EXPECT_EQ(calls[0].r1, 19u);
        EXPECT_EQ(calls[0].r2, side == 0 ? 1u : 2u);
        EXPECT_EQ(calls[0].r3, 1u);
        EXPECT_EQ(Texts(), std::vector<u32>{0xB734});
        ExpectLoggedForTarget(std::vector<u32>{0xB734});
        EXPECT_EQ(CallsTo(kDraw).size(), 1u) << "the redraw after a refusal too";
    }
    // A floor tile of a room: the object is placed, no message.
    Put16(tile + kTrFlags, kTerrainOpen);
    Put8(tile + kTrRoom, 2);
    Put8(u + kDataSide, 0);
    fentest::MemoryWatch placed = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler295_routine), 1u);
    EXPECT_NE(Peek32(tile + kTrObject), 0u) << "the tile's new object";
    ExpectTileAndBlocks(placed, tile, {fentest::At32(tile + kTrObject, Peek32(tile + kTrObject))});
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(CallsTo(kDraw).size(), 1u);
    // The grid test refuses first: no object is tried.
    gridAnswer = 0;
    Plant32(tile + kTrObject, 0);
    fentest::MemoryWatch first = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler295_routine), 0u);
    ExpectTileAndBlocks(first, tile, {});
    EXPECT_TRUE(CallsTo(kPlaceObject).empty());
    EXPECT_EQ(Texts(), std::vector<u32>{0xB734});
    ExpectLoggedForTarget(std::vector<u32>{0xB734});
    EXPECT_EQ(CallsTo(kDraw).size(), 1u);
}

TEST_F(OwnTestsTest, KindClassesDecideTheD0Status) {
    Plant32(0x020527C0, kKindVar);
    Plant32(kKindVar, kKinds);
    Fill(kKinds, 68 * 40, 0);
    const auto kindClass = [&](u32 kind, u32 c) { Put8(kKinds + 68 * kind + 0x12, c); };
    // Ids past a byte, whose low bytes name kinds of class 0.
    Put16(u + kDataId, 0x10B);
    Put16(d + kDataId, 0x10C);
    Put16(u + kDataKindId, 30); // the kind ids are not what counts
    Put16(d + kDataKindId, 30);
    const struct {
        u32 userClass, targetClass;
        bool applies;
    } cases[] = {{1, 2, true}, {2, 2, false}, {3, 1, false}, {1, 3, false}, {0, 4, true}};
    for (const auto& c : cases) {
        kindClass(0x10B, c.userClass);
        kindClass(0x10C, c.targetClass);
        Put8(d + kDataStatusD0, 0);
        Unname();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler326_routine), c.applies ? 1u : 0u) << c.userClass << c.targetClass;
        if (!c.applies) ExpectBlocks(watch, {});
        EXPECT_EQ(Peek8(d + kDataStatusD0), c.applies ? 7u : 0u);
        if (!c.applies) {
            EXPECT_EQ(Texts(), std::vector<u32>{3856});
            ExpectLoggedForTarget(std::vector<u32>{3856});
            EXPECT_TRUE(Named(0));
        }
    }
}

TEST_F(OwnTestsTest, IdsCopiedPastTheVariantGroupAndTheFixedSix) {
    constexpr u32 kL = 400;
    Plant32(0x0232BB44, kL);
    Plant32(0x02014CE8, 0x1F0); // the variant group's id of the pool word, unused here
    for (u32 i = 0; i < 6; i++) Put16(u + 0x194 + 2 * i, 0xEEEE);
    // Records 0 and 3 (the last) copyable: compacted into elements 0 and 1.
    Slot(target, 0, 0x11, 90);
    Slot(target, 1, 0x01, 91); // not copyable: skipped after the group test
    Slot(target, 2, 0x10, 92); // not in use
    Slot(target, 3, 0x11, 93);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler327_routine), 1u);
    // The two ids copied and the user's mark: nothing else of either block.
    ExpectBlocks(watch, {fentest::At16(u + kDataCopiedIds, 90), fentest::At16(u + kDataCopiedIds + 2, 93),
                         fentest::At8(u + kDataUseMark, 1)});
    EXPECT_EQ(CopiedIds(3), (std::vector<u32>{90, 93, 0xEEEE})) << "n is not stored: the rest keeps its contents";
    EXPECT_EQ(Texts(), std::vector<u32>{3824});
    ExpectLoggedForTarget(std::vector<u32>{3824});
    EXPECT_TRUE(Named(0)) << "the user named";
    EXPECT_EQ(Peek8(u + kDataUseMark), 1u);
    // Nothing copyable: the group ids, the fixed six, the id 0 of no record.
    const u32 blocked[][4] = {{kL, 17, 40, 138}, {229, kL - 198, 8, 60}, {151, 348, 0x1F0, 205}};
    Slot(target, 4, 0x11, 95); // the fifth action after the four: no slot to copy
    for (const auto& ids : blocked) {
        for (u32 i = 0; i < 4; i++) Slot(target, i, 0x11, ids[i]);
        Put8(u + kDataUseMark, 0);
        fentest::MemoryWatch refused = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler327_routine), 0u) << ids[0];
        ExpectBlocks(refused, {});
        EXPECT_EQ(Texts(), std::vector<u32>{0xBB48});
        ExpectLoggedForTarget(std::vector<u32>{0xBB48});
        EXPECT_EQ(Peek8(u + kDataUseMark), 0u);
    }
    // The pool's and the group's ids past a signed halfword: the records'
    // ids are matched unsigned, and the one left is copied whole.
    Plant32(0x0232BB44, 0x8200);
    Plant32(0x02014CE8, 0x8300);
    const u32 high[] = {0x8200, 0x8300, 0x8200 - 198, 0x8400};
    for (u32 i = 0; i < 4; i++) Slot(target, i, 0x11, high[i]);
    EXPECT_EQ(Handle(EffectHandler327_routine), 1u);
    EXPECT_EQ(CopiedIds(1), std::vector<u32>{0x8400});
    Plant32(0x0232BB44, kL);
    Plant32(0x02014CE8, 0x1F0);
    for (u32 i = 0; i < 4; i++) Slot(target, i, 0x11, blocked[2][i]);
    // Id 151 leaves the group for a user on a tile of code 1.
    Ov29Returns(AmbientIndexFor_routine.address, 1);
    EXPECT_EQ(Handle(EffectHandler327_routine), 1u);
    EXPECT_EQ(CopiedIds(1), std::vector<u32>{151});
}

} // namespace
} // namespace handlers_own_tests_test
