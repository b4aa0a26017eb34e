// An entity arrived on its tile: the pending mark cleared around it by the
// real tile routine under condition 13, a kind-3 object handed to the pick-up
// (not translated: recorded by its contract), and a kind-2 object revealed
// and set off by its side rule through the real trigger sequence (object
// kind 8: its effect leaves the stepper's status +0xD0 at 2).
#include "game/overlays/ov29/tiles/object_effects/tests/tile_obj_effects_fixture.h"
#include "game/overlays/ov29/tests/own_calls.h"

namespace arrival_test {
namespace {
using namespace tile_obj_effects_fixture;

constexpr u32 kExists = EntityExists_at_0230558C_routine.address, kTileOf = CallWithEntityXY_routine.address,
              kFinish = FinishDeferredTile_routine.address, kPickUp = PickUpTileObject_routine.address,
              kDataOf = EntityDataBlock_routine.address, kTrigger = TriggerTileObject_routine.address;
constexpr u32 kTrapKind = 8;
constexpr u32 kShapeRand = 0x021B0000, kGridKindRoutine = 0x021B0010, kGridKindTable = 0x021B0100,
              kTileRoutine = 0x021B0020;

class HandleTileObjectUnderTest : public TileObjEffectsFixture {
protected:
    void SetUp() override {
        TileObjEffectsFixture::SetUp();
        Plant32(0x022EE310, 0x021BF600); // the trigger's forced chance
        Put16(0x021BF600, 30);
        Plant32(0x0204AEFC, 0x021BF640); // the grid mode's global bytes, byte 5 off
        Fill(0x021BF640, 8, 0);
        Ov29Through(kExists, &EntityExists);
        Ov29Through(kTileOf, &CallWithEntityXY);
        Ov29Through(kFinish, &FinishDeferredTile);
        Ov29Through(kDataOf, &EntityDataBlock);
        Ov29Through(kTrigger, &TriggerTileObject);
        // PickUpTileObject (entity): takes the kind-3 object lying under it.
        Ov29Double(kPickUp);
        // The block's shapes recomputed on the mark's clearing: their
        // generator, the grid kind's answer, the connection table, the grid
        // kind table's byte, and the position's tile routine (recorded).
        Plant32(0x02002270, kShapeRand);
        Put16(kShapeRand, 0x4321);
        Plant32(0x022E089C, kGridKindRoutine);
        Ov29Returns(kGridKindRoutine, 0);
        for (u32 e = 0; e < 2304; e++) Put8(Ms(kMsShapeTable) + e, e & 0xFF);
        Plant32(0x02337EBC, kGridKindTable);
        Fill(kGridKindTable, 0x100, 0);
        Plant32(0x022E66D4, kTileRoutine);
        Ov29Double(kTileRoutine);
        Plant32(Tile(kX, kY) + kTrOccupant, stepper);
    }
    void Arrive(u32 entity) {
        Forget();
        Call(HandleTileObjectUnder_routine, {entity});
    }
    // The routine's own calls among `addresses` (a callee's calls come at a
    // lower SP).
    std::vector<u32> Own(std::initializer_list<u32> addresses) { return ov29own::OwnCallees(addresses); }
    std::vector<u32> Steps() {
        return Own({kExists, kTileOf, kHasCondB, kHasCond, kFlags62, kFinish, kPickUp, kDataOf, kDrawView, kTrigger});
    }
    // The routine's n-th own call to `address`.
    fentest::Call OwnCall(u32 address, u32 n = 0) {
        for (const auto& c : fentest::callLog.calls)
            if (c.address == address && c.sp == fentest::callLog.calls[0].sp && n-- == 0) return c;
        ADD_FAILURE() << "no such call to " << std::hex << address;
        return {};
    }
    bool Acted() { return Peek8(ActorData(0) + kDataStatusD0) == 2; }
};

TEST_F(HandleTileObjectUnderTest, AnEntityThatIsNotThereDoesNothing) {
    Plant32(stepper + kEntKind, kKindFree);
    Forget();
    fentest::MemoryWatch watch = WatchMemory();
    Call(HandleTileObjectUnder_routine, {stepper});
    watch.ExpectUnchanged();
    EXPECT_EQ(Steps(), (std::vector<u32>{kExists}));
    EXPECT_EQ(OwnCall(kExists).r0, stepper);
}

// Condition 13 clears the pending mark (and the block around it is redrawn)
// unless data +0xEF is 3; condition 111, or else no carried record 16, lets
// it. An empty tile changes nothing of that.
TEST_F(HandleTileObjectUnderTest, ThePendingMarkAroundTheEntity) {
    const u32 d = ActorData(0);
    const struct {
        bool cond13;
        u32 hidden;
        bool cond111, carries16;
        bool cleared;
    } cases[] = {
        {false, 0, false, false, false}, {true, 0, false, false, true}, {true, 3, false, false, false},
        {true, 2, false, false, true},   {true, 0, false, true, false}, {true, 0, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cond13 << " " << c.hidden << " " << c.cond111 << " " << c.carries16);
        conditions.clear();
        if (c.cond13) conditions.insert({stepper, 13});
        if (c.cond111) conditions.insert({stepper, 111});
        Put8(d + kDataHidden, c.hidden);
        Put8(d + kDataHeldItem + kGameRecFlags, c.carries16 ? kIrInUse : 0);
        Put16(d + kDataHeldItem + kGameRecId, 16);
        Put16(Tile(kX, kY) + kTrDisplay, kDisplayPendingShape | kDisplayRevealed);
        Arrive(stepper);
        std::vector<u32> want{kExists, kTileOf, kHasCondB};
        if (c.cond13 && c.hidden != 3) {
            want.push_back(kHasCond);
            if (!c.cond111) want.push_back(kFlags62);
        }
        if (c.cleared) want.push_back(kFinish);
        EXPECT_EQ(Steps(), want);
        // (entity, condition) and (entity, record id): the arriving entity each time.
        const auto args = [&](u32 address) {
            const fentest::Call call = OwnCall(address);
            return std::vector<u32>{call.r0, call.r1};
        };
        EXPECT_EQ(OwnCall(kTileOf).r0, stepper);
        EXPECT_EQ(args(kHasCondB), (std::vector<u32>{stepper, 13}));
        if (c.cond13 && c.hidden != 3) {
            EXPECT_EQ(args(kHasCond), (std::vector<u32>{stepper, 111}));
        }
        if (c.cond13 && c.hidden != 3 && !c.cond111) {
            EXPECT_EQ(args(kFlags62), (std::vector<u32>{stepper, 16}));
        }
        if (c.cleared) {
            EXPECT_EQ(OwnCall(kFinish).r0, stepper + kEntTileX);
        }
        EXPECT_EQ(Peek16(Tile(kX, kY) + kTrDisplay),
                  c.cleared ? kDisplayRevealed : kDisplayPendingShape | kDisplayRevealed);
        // The block around the entity redrawn, from (x - 1, y - 1).
        std::vector<std::pair<u32, u32>> drawn, block;
        for (const auto& d : CallsTo(kDrawTiles)) drawn.push_back({d.r0, d.r1});
        if (c.cleared)
            for (u32 y = kY - 1; y <= kY + 1; y++)
                for (u32 x = kX - 1; x <= kX + 1; x++) block.push_back({x, y});
        EXPECT_EQ(drawn, block);
    }
}

// Only kind 3 (picked up) and kind 2 go on; kinds past the switch's seven
// return with the others.
TEST_F(HandleTileObjectUnderTest, ByTheObjectsKind) {
    const u32 object = Kind2(3);
    for (u32 kind : {0u, 1u, 3u, 4u, 5u, 6u, 7u, 0x80000002u}) {
        SCOPED_TRACE(kind);
        Fill(object, kGridEntityBytes, 0);
        Plant32(object + kEntKind, kind);
        Plant32(Tile(kX, kY) + kTrObject, object);
        Arrive(stepper);
        std::vector<u32> want{kExists, kTileOf, kHasCondB};
        if (kind == kKindObject3) want.push_back(kPickUp);
        EXPECT_EQ(Steps(), want);
        if (kind == kKindObject3) {
            EXPECT_EQ(OwnCall(kPickUp).r0, stepper);
        }
        EXPECT_EQ(Peek8(object + kEntActive), 0u);
    }
}

// A kind-2 object by the entity's side, condition 19, the revealed byte and
// the object's rule: revealed (and drawn) to side 0 under condition 19 and
// then not set off in the same arrival; set off by rule 0 once revealed to
// side 0, rule 1 for the other sides, rule 2 for side 0, never by rule 3.
TEST_F(HandleTileObjectUnderTest, AKindTwoObjectRevealedAndSetOffByItsRule) {
    const struct {
        u32 side;
        bool cond19;
        u32 revealed, rule;
        bool revealedNow, fired;
    } cases[] = {
        {0, true, 0, 0, true, false},  {0, true, 1, 0, false, true},   {0, false, 0, 0, false, false},
        {0, false, 0, 2, false, true}, {0, true, 0, 2, true, false},   {0, false, 5, 0, false, true},
        {1, true, 0, 1, false, true},  {1, true, 0, 0, false, false},  {1, true, 1, 0, false, false},
        {1, true, 0, 2, false, false}, {0, false, 0, 1, false, false}, {2, false, 0, 1, false, true},
        {0, true, 1, 3, false, false}, {1, false, 1, 3, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " cond19 " << c.cond19 << " revealed " << c.revealed
                                        << " rule " << c.rule);
        Put8(ActorData(0) + kDataSide, c.side);
        Put8(ActorData(0) + kDataLeader, 1); // beside the side byte, which alone is read
        conditions.clear();
        if (c.cond19) conditions.insert({stepper, 19});
        const u32 object = PutObject(5, kX, kY, kTrapKind, c.rule, c.revealed);
        Put8(ActorData(0) + kDataStatusD0, 0);
        PlantDraws({{100, 99}}); // the trigger's avoidance roll: not avoided
        Arrive(stepper);
        std::vector<u32> want{kExists, kTileOf, kHasCondB, kDataOf};
        if (c.side == 0) want.push_back(kHasCondB);
        if (c.revealedNow) want.push_back(kDrawView);
        if (c.fired) want.push_back(kTrigger);
        EXPECT_EQ(Steps(), want);
        EXPECT_EQ(OwnCall(kDataOf).r0, object);
        if (c.side == 0) {
            EXPECT_EQ(OwnCall(kHasCondB, 1).r0, stepper);
            EXPECT_EQ(OwnCall(kHasCondB, 1).r1, 19u);
        }
        if (c.revealedNow) {
            EXPECT_EQ(OwnCall(kDrawView).r0, 1u);
        }
        // The trigger reveals the object too; without it the byte is this routine's.
        EXPECT_EQ(Peek8(object + kEntActive), c.revealedNow || c.fired ? 1u : c.revealed);
        if (c.fired) {
            const fentest::Call t = OwnCall(kTrigger);
            EXPECT_EQ((std::vector<u32>{t.r0, t.r1, t.r2, t.r3}),
                      (std::vector<u32>{stepper, stepper + kEntTileX, 0, 1}));
        }
        EXPECT_EQ(Acted(), c.fired) << "the object's effect";
    }
}

} // namespace
} // namespace arrival_test
