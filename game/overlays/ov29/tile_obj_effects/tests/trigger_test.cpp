// The trigger sequence with the real dispatcher and effect routines behind
// it: the avoidance roll and what prevents it, the held id and condition 38,
// the forced path, the activation near and away from the view, the owner's
// mark, an absent actor and objects used up. Then the dispatcher's table:
// each kind's routine recognised by its first effect.
#include "game/overlays/ov29/tile_obj_effects/tests/tile_obj_effects_fixture.h"

namespace trigger_test {
namespace {
using namespace tile_obj_effects_fixture;

constexpr u32 kChanceVar = 0x021BF600;
constexpr u32 kAny = 0xFFFFFFFF; // a register the callee's contract does not read
constexpr u32 kHeldText = 0xE2FC, kSpecialText = 0xE300, kRemovedText = 0xE304, kRollText = 0xE30C,
              kGenericText = 0xE314;

class TriggerTest : public TileObjEffectsFixture {
protected:
    void SetUp() override {
        TileObjEffectsFixture::SetUp();
        Plant32(0x022EE310, kChanceVar);
        Put16(kChanceVar, 30);
    }
    // An object of `kind` under the stepper, the stepper standing on it.
    u32 Arm(u32 kind, u32 revealed = 0, u32 owner = 0, bool standing = true) {
        object = PutObject(5, kX, kY, kind, owner, revealed);
        Plant32(Tile(kX, kY) + kTrOccupant, standing ? stepper : 0);
        return object;
    }
    void Trigger(u32 goOn, u32 avoid) {
        ForgetCalls();
        Call(TriggerTileObject_routine, {stepper, kPos, goOn, avoid});
    }
    // The avoidance message logged, or 0.
    u32 Avoided() {
        const auto logs = CallsTo(kLog2);
        if (logs.empty()) return 0;
        EXPECT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].r0, stepper);
        EXPECT_EQ(logs[0].r1, stepper) << "the actor on the tile";
        return logs[0].r2;
    }
    bool Acted() { return !CallsTo(kStatusD0).empty(); }
    u32 object = 0;
};

TEST_F(TriggerTest, NothingHappensWithoutATileObject) {
    Trigger(1, 1);
    EXPECT_EQ(CallOrder(), std::vector<u32>{kCellLookup});
    const u32 item = Kind3(0);
    Plant32(item + kEntKind, kKindObject3);
    Plant32(Tile(kX, kY) + kTrObject, item);
    Trigger(1, 1);
    EXPECT_EQ(CallOrder(), std::vector<u32>{kCellLookup}) << "no message argument either";
    EXPECT_EQ(CallsTo(kCellLookup)[0].r0, kX);
    EXPECT_EQ(CallsTo(kCellLookup)[0].r1, kY);
}

TEST_F(TriggerTest, AvoidanceRoll) {
    struct Case {
        u32 kind, revealed, hiddenDrawn, roll;
        bool avoided;
    };
    // clang-format off
    const Case cases[] = {
        {8, 0, 0, 0, true}, {8, 0, 0, 14, true}, {8, 0, 0, 15, false}, {8, 0, 0, 99, false},
        {8, 1, 0, 0, false},          // a revealed object is never avoided by the roll
        {8, 2, 0, 0, true},           // only a byte of 1 counts as revealed
        {8, 0, 1, 0, false},          // nor while hidden things are drawn
        {23, 0, 0, 0, false},         // kind 23 rolls 100 without a draw
    };
    // clang-format on
    for (const Case& c : cases) {
        Arm(c.kind, c.revealed);
        SetMs8(kMsHiddenDrawn, c.hiddenDrawn);
        PlantDraws({{100, c.roll}});
        Trigger(0, 1);
        EXPECT_EQ(Avoided(), c.avoided ? kRollText : 0u) << c.kind << " " << c.revealed << " " << c.roll;
        EXPECT_EQ(Acted(), !c.avoided);
        // Kind 8: the avoidance roll below 100. Kind 23: no roll (its 0 would
        // avoid), only the kind its effect draws.
        EXPECT_EQ(DrawsMade(), 1u);
        EXPECT_EQ(Peek8(object + kEntActive), 1u) << "revealed whatever follows";
        EXPECT_EQ(CallsTo(kFocus).size(), 1u);
        EXPECT_EQ(CallsTo(kFocus)[0].r0, stepper);
    }
}

TEST_F(TriggerTest, HeldIdAndCondition38) {
    const u32 d = ActorData(0);
    struct Case {
        bool held, cond38;
        u32 rand, special, goOn;
        u32 message;
        bool removed, acted;
    };
    // clang-format off
    const Case cases[] = {
        {true,  false, 0xFFFF, 0, 0, kHeldText,    false, false},
        {true,  false, 0xFFFF, 0, 1, kHeldText,    false, true},   // go-on: still acts
        {true,  true,  0,      0, 0, kHeldText,    false, false},  // the held id comes first
        {false, true,  0,      0, 0, kRemovedText, true,  false},
        {false, true,  0,      0, 1, kRemovedText, true,  true},   // acts though removed
        {false, true,  0,      1, 0, kSpecialText, false, false},
        {false, true,  0x8000, 0, 0, 0,            false, true},   // the 50 % draw fails
    };
    // clang-format on
    for (const Case& c : cases) {
        Arm(8, 1);
        Put8(d + kDataHeldFlags, c.held ? 1 : 0);
        Put16(d + kDataHeldId, 35);
        conditions.clear();
        if (c.cond38) conditions.insert({stepper, 38});
        specialGrid = c.special;
        // The avoidance roll, then condition 38's percentage roll.
        PlantDraws({{100, 50}, {100, Below(c.rand, 100)}});
        Trigger(c.goOn, 1);
        EXPECT_EQ(Avoided(), c.message) << c.held << c.cond38 << c.special;
        EXPECT_EQ(Peek32(object + kEntKind), c.removed ? kKindFree : kKindObject2);
        EXPECT_EQ(Peek32(Tile(kX, kY) + kTrObject), c.removed ? 0u : object);
        EXPECT_EQ(Acted(), c.acted);
        if (c.message == kRemovedText || c.message == kSpecialText) {
            ASSERT_EQ(CallsTo(kName).size(), 1u);
            EXPECT_EQ(CallsTo(kName)[0].r0, 1u);
            EXPECT_EQ(CallsTo(kName)[0].r1, stepper);
            EXPECT_EQ(CallsTo(kName)[0].r2, 0u);
        }
    }
    // Condition 111 keeps the held id from counting.
    Arm(8, 1);
    Put8(d + kDataHeldFlags, 1);
    conditions = {{stepper, 111}};
    Trigger(0, 1);
    EXPECT_EQ(Avoided(), 0u);
    EXPECT_TRUE(Acted());
}

TEST_F(TriggerTest, ForcedPathHasNoRollAndNoHeldTest) {
    Put8(ActorData(0) + kDataHeldFlags, 1);
    Put16(ActorData(0) + kDataHeldId, 35);
    struct Case {
        u32 kind, avoid, rand;
        bool cond38;
        u32 message;
    };
    // The chance word is 30: a percentage draw of 29 passes, 30 does not.
    const u32 p29 = 29 * 65536 / 100 + 1, p30 = 30 * 65536 / 100 + 1;
    // clang-format off
    const Case cases[] = {
        {8, 0, 0, false, 0},
        {8, 0, p29, true, kRemovedText},
        {8, 0, p30, true, 0},
        {17, 1, p29, true, kRemovedText},   // kind 17 is forced whatever r3 says
        {17, 1, 0, false, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        Arm(c.kind);
        conditions.clear();
        if (c.cond38) conditions.insert({stepper, 38});
        PlantDraws({{100, Below(c.rand, 100)}});
        Trigger(0, c.avoid);
        EXPECT_EQ(DrawsMade(), c.cond38 ? 1u : 0u) << c.kind << ": condition 38's roll only";
        EXPECT_TRUE(CallsTo(kFlags62).empty()) << "no held-id test";
        EXPECT_EQ(Avoided(), c.message) << c.kind << " " << c.rand;
        const bool acted = c.message == 0;
        EXPECT_EQ(c.kind == 8 ? Acted() : !CallsTo(kStages).empty(), acted);
    }
    // Kind 17's effect: ResetStageFields(stepper, actor, 0).
    const auto stages = CallsTo(kStages);
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_EQ(stages[0].r0, stepper);
    EXPECT_EQ(stages[0].r1, stepper);
    EXPECT_EQ(stages[0].r2, 0u);
}

TEST_F(TriggerTest, ActivationNearTheViewOnly) {
    struct Case {
        u32 viewX, generic;
        bool near;
    };
    for (const Case& c : {Case{kX, 0, true}, Case{kX + 8, 1, true}, Case{kX + 9, 0, false}}) {
        Arm(8, 1);
        ViewAt(c.viewX, kY);
        SetMs8(kMsDisplay1A23E, c.generic);
        Plant32(kArgs + 16, 0);
        Trigger(0, 1);
        EXPECT_TRUE(Acted());
        EXPECT_EQ(Peek32(kArgs + 16), 8u) << "message argument 0: the object kind";
        const auto d0 = CallsTo(kStatusD0);
        EXPECT_EQ(d0[0].r0, stepper);
        EXPECT_EQ(d0[0].r1, stepper);
        EXPECT_EQ(d0[0].r2, 1u);
        EXPECT_EQ(d0[0].r3, 0u);
        if (!c.near) {
            for (u32 a : {kSound, kDrawView, kAnim, kLog}) EXPECT_TRUE(CallsTo(a).empty()) << std::hex << a;
            continue;
        }
        const auto sound = CallsTo(kSound);
        ASSERT_EQ(sound.size(), 1u);
        EXPECT_EQ(sound[0].r0, 0u);
        EXPECT_EQ(sound[0].r1, 284u);
        EXPECT_EQ(CallsTo(kDrawView).size(), 1u);
        const auto anim = CallsTo(kAnim);
        ASSERT_EQ(anim.size(), 1u);
        EXPECT_EQ(anim[0].r0, stepper);
        EXPECT_EQ(anim[0].r1, kPos);
        EXPECT_EQ(anim[0].r2, 8u);
        const auto log = CallsTo(kLog);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].r0, stepper);
        EXPECT_EQ(log[0].r1, c.generic ? kGenericText : 2897u + 8);
    }
}

TEST_F(TriggerTest, OwnerMarkAndAnAbsentActor) {
    for (u32 owner : {0u, 1u, 2u, 3u}) {
        Arm(8, 1, owner);
        Trigger(0, 1);
        const auto marks = CallsTo(kMark9);
        if (owner == 1 || owner == 2) {
            ASSERT_EQ(marks.size(), 1u) << owner;
            EXPECT_EQ(marks[0].r0, stepper);
            EXPECT_EQ(marks[0].r1, owner == 2 ? 1u : 0u);
        } else {
            EXPECT_TRUE(marks.empty()) << owner;
        }
        ASSERT_EQ(CallsTo(kPending).size(), 1u) << "the actor still exists";
        EXPECT_EQ(CallsTo(kPending)[0].r0, stepper);
    }
    // No kind-1 entity on the tile: revealed, no avoidance, no owner mark,
    // the effect without an actor (kind 8 then does nothing).
    for (u32 occupant : {0u, Kind3(1)}) {
        Plant32(Kind3(1) + kEntKind, kKindObject3);
        Arm(8, 0, 2);
        Plant32(Tile(kX, kY) + kTrOccupant, occupant);
        PlantDraws({{100, 0}});
        Trigger(0, 1);
        EXPECT_EQ(Peek8(object + kEntActive), 1u);
        for (u32 a : {kFocus, kLog2, kMark9, kStatusD0, kPending}) EXPECT_TRUE(CallsTo(a).empty()) << std::hex << a;
        EXPECT_EQ(DrawsMade(), 0u);
        EXPECT_EQ(CallsTo(kLog).size(), 1u) << "the trigger message";
    }
}

TEST_F(TriggerTest, UsedUpObjectsAreRemoved) {
    gridByte = 0; // kind 4 then only logs its message
    Arm(4, 1);
    Trigger(0, 1);
    EXPECT_EQ(Peek32(object + kEntKind), kKindFree);
    EXPECT_EQ(Peek32(Tile(kX, kY) + kTrObject), 0u);
    EXPECT_EQ(CallsTo(kDrawView).size(), 2u) << "the activation's redraw and the removal's";
    Arm(8, 1);
    Trigger(0, 1);
    EXPECT_EQ(Peek32(object + kEntKind), kKindObject2);
}

class DispatchTest : public TileObjEffectsFixture {};

TEST_F(DispatchTest, EachKindReachesItsRoutine) {
    const u32 actor = PutActor(5), obj = PutObject(2, kX, kY, 0);
    const u32 tile = Tile(kX, kY);
    Put16(actor + kEntTileX, 20);
    Plant32(0x022EF460, kScratch + 0x200);
    Put16(kScratch + 0x200, 4);
    Put16(kScratch + 0x202, 4);
    Plant32(0x022EF464, 0x464);
    Plant32(0x022EF468, kScratch + 0x210);
    Put16(kScratch + 0x210, 0xFFF0);
    Plant32(0x022EF46C, 0x46C);
    Plant32(0x022EF470, kScratch + 0x214);
    Put16(kScratch + 0x214, 9);
    Plant32(0x022EF474, 0x474);
    Plant32(0x022EEF3C, kScratch + 0x218);
    Put16(kScratch + 0x218, 3);
    Plant32(0x022EE42C, kScratch + 0x220);
    Plant32(kScratch + 0x220, 0x42C);
    Ov29Returns(kBytes5E, 1);
    gridByte = 0;
    const u32 S = stepper, A = actor;
    struct Case {
        u32 kind, callee, r0, r1, r2, r3;
        u32 result = 0;
    };
    // The first effect of each kind's routine, with its own contract's arguments.
    // clang-format off
    const Case cases[] = {
        {1, kAdjust24, S, A, 0x42C, 3},
        {2, kLog2, S, A, Text(0x022EE61C), kAny},          // nothing to fix
        {3, kLog2, S, A, Text(0x022EE814), 0},          // nothing converted
        {4, kLog, S, Text(0x022EEA24), 0, 0, 1},
        {5, kLog, S, Text(0x022EE984), 0, 0},
        {32, kLog, S, Text(0x022EE984), 0, 0},
        {6, kWarp, S, A, 0, 0},
        {7, kKnock, obj, A, 5, kAny},                      // the object first, a direction drawn below 8
        {8, kStatusD0, S, A, 1, 0},
        {9, kStatusBD, S, A, 4, 1},                     // the count from the rate record {4, 4}
        {10, kStatus119, S, A, 1, 1},
        {11, kEntryList, S, A, 0, kAny},
        {12, kStatusBF, S, A, 1, 0},
        {13, kArea, S, A, A + 4, 1},
        {14, kArea, S, A, A + 4, 2},
        {15, kLog2, S, A, Text(0x022EEB14), 0},         // no entry to clear
        {16, kRecord, A, 0xFFFFFFF0, 15, 0x46C},
        {17, kStages, S, A, 0, kAny},
        {18, kLog, S, Text(0x022EED20), 0, 0, 1},
        {19, kRecord, A, 9, 10, 0x474},
        {20, kLog, A, Text(0x022EEEE8), 0, 0},          // refused by the byte compare
        {21, kRecord, A, 3, 21, 620},
        {22, kAnimDirect, A, 6, 8, kAny},
        {23, kStatusD0, S, A, 1, 0},                    // the kind drawn: 8
        {24, kLog, S, 3696, 0, 0, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        ForgetCalls();
        // Kind 1 rolls below 100 (0: the first stat), kind 7 a direction below 8.
        PlantDraws(c.kind == 1   ? std::vector<Draw>{{100, 0}}
                   : c.kind == 7 ? std::vector<Draw>{{8, 5}}
                                 : std::vector<Draw>{});
        const u32 result = Call(TileObjectEffect_routine, {obj, S, A, tile}, {kPos, 0x100 | c.kind, 0}).r0;
        EXPECT_EQ(result, c.result) << c.kind;
        const auto calls = CallsTo(c.callee);
        ASSERT_FALSE(calls.empty()) << c.kind;
        EXPECT_EQ(calls[0].r0, c.r0) << c.kind;
        EXPECT_EQ(calls[0].r1, c.r1) << c.kind;
        if (c.callee != kLog) {
            EXPECT_EQ(calls[0].r2, c.r2) << c.kind;
        }
        if (c.callee != kLog && c.callee != kLog2 && c.r3 != kAny) {
            EXPECT_EQ(calls[0].r3, c.r3) << c.kind;
        }
        if (c.kind == 1) {
            EXPECT_EQ(calls[0].stack[0], 1u);
            EXPECT_EQ(calls[0].stack[1], 1u);
        }
        if (c.kind == 13 || c.kind == 14) {
            EXPECT_EQ(calls[0].stack[0], 0u);
            EXPECT_EQ(calls[0].stack[1], 0x464u);
        }
        if (c.kind == 7) {
            EXPECT_EQ(DrawsMade(), 1u) << "one direction drawn";
        }
    }
}

TEST_F(DispatchTest, KindsThatDoNothingAndKindsThatNeedAnActor) {
    const u32 obj = PutObject(2, kX, kY, 0), tile = Tile(kX, kY);
    for (u32 kind : {0u, 25u, 26u, 31u, 33u, 0xFFu}) {
        ForgetCalls();
        EXPECT_EQ(Call(TileObjectEffect_routine, {obj, stepper, stepper, tile}, {kPos, kind, 0}).r0, 0u);
        EXPECT_TRUE(fentest::callLog.calls.empty()) << kind;
    }
    for (u32 kind : {6u, 7u, 8u, 9u, 10u, 12u, 13u, 14u, 16u, 19u}) {
        ForgetCalls();
        PlantDraws({});
        EXPECT_EQ(Call(TileObjectEffect_routine, {obj, stepper, 0, tile}, {kPos, kind, 0}).r0, 0u);
        EXPECT_TRUE(fentest::callLog.calls.empty()) << kind << ": no effect";
        EXPECT_EQ(DrawsMade(), 0u) << kind << ": no draw";
    }
    // Kinds 11 and 17 call their setter without an actor.
    for (u32 kind : {11u, 17u}) {
        ForgetCalls();
        Call(TileObjectEffect_routine, {obj, stepper, 0, tile}, {kPos, kind, 0});
        const auto calls = CallsTo(kind == 11 ? kEntryList : kStages);
        ASSERT_EQ(calls.size(), 1u) << kind;
        EXPECT_EQ(calls[0].r0, stepper);
        EXPECT_EQ(calls[0].r1, 0u);
    }
}

} // namespace
} // namespace trigger_test
