// The trigger sequence with the real dispatcher and effect routines behind
// it: the avoidance roll and what prevents it, the held id and condition 38,
// the forced path, the activation near and away from the view, the owner's
// mark, an absent actor, pending points and objects used up, and an unseen
// actor drawing the view. Then the dispatcher's table: each kind's routine
// recognised by what it leaves in guest memory or logs first.
#include "game/overlays/ov29/tiles/object_effects/tests/tile_obj_effects_fixture.h"

namespace trigger_test {
namespace {
using namespace tile_obj_effects_fixture;

constexpr u32 kChanceVar = 0x021BF600, kGlobalBytes = 0x021BF640;
constexpr u32 kHeldText = 0xE2FC, kSpecialText = 0xE300, kRemovedText = 0xE304, kRollText = 0xE30C,
              kGenericText = 0xE314;
constexpr u32 kD0SetText = 0x5110;
constexpr u32 kView = UpdateViewDisplay_routine.address, kRedrawArea = RedrawGridArea_routine.address,
              kReveal = RevealAreaAt_routine.address;

class TriggerTest : public TileObjEffectsFixture {
protected:
    void SetUp() override {
        TileObjEffectsFixture::SetUp();
        Plant32(0x022EE310, kChanceVar);
        Put16(kChanceVar, 30);
        // The grid mode's global bytes: byte 5 off, so that an unseen actor
        // does not draw the view to itself.
        Plant32(0x0204AEFC, kGlobalBytes);
        Fill(kGlobalBytes, 8, 0);
    }
    // An object of `kind` under the stepper, the stepper standing on it.
    u32 Arm(u32 kind, u32 revealed = 0, u32 owner = 0, bool standing = true) {
        object = PutObject(5, kX, kY, kind, owner, revealed);
        Plant32(Tile(kX, kY) + kTrOccupant, standing ? stepper : 0);
        Put8(ActorData(0) + kDataStatusD0, 0);
        return object;
    }
    void Trigger(u32 goOn, u32 avoid) {
        Forget();
        Call(TriggerTileObject_routine, {stepper, kPos, goOn, avoid});
        lines = Lines();
    }
    // The avoidance message logged about the stepper, or 0.
    u32 Avoided() {
        u32 text = 0;
        for (const Line& l : lines)
            if (l.text == kHeldText || l.text == kSpecialText || l.text == kRemovedText || l.text == kRollText) {
                EXPECT_EQ(text, 0u) << "one avoidance message";
                EXPECT_EQ(l.key, stepper);
                text = l.text;
            }
        return text;
    }
    // Kind 8's effect: status +0xD0 lowered on the actor.
    bool Acted() { return Peek8(ActorData(0) + kDataStatusD0) == 2; }
    bool Logged(u32 text) {
        for (const Line& l : lines)
            if (l.text == text) return true;
        return false;
    }
    u32 object = 0;
    std::vector<Line> lines;
};

TEST_F(TriggerTest, NothingHappensWithoutATileObject) {
    Ov29Through(kCellLookup, &GridCellLookup);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Trigger(1, 1);
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(CallOrder(), std::vector<u32>{kCellLookup});
    const u32 item = Kind3(0);
    Plant32(item + kEntKind, kKindObject3);
    Plant32(Tile(kX, kY) + kTrObject, item);
    fentest::MemoryWatch watch = WatchMemory();
    Trigger(1, 1);
    watch.ExpectUnchanged(); // not revealed, no message argument
    EXPECT_EQ(CallOrder(), std::vector<u32>{kCellLookup}) << "no message argument either";
    EXPECT_EQ(CallsTo(kCellLookup)[0].r0, kX);
    EXPECT_EQ(CallsTo(kCellLookup)[0].r1, kY);

    // A position off the grid finds the default tile's copy, empty, and not
    // the object at (kX, kY) its low bytes name: the lookup takes signed
    // halfwords.
    Arm(8);
    const u32 minus1 = 0xFFFFFFFF;
    for (const auto& [x, y] : {std::pair<u32, u32>{0x100 + kX, kY}, {kX, 0x100 + kY}, {minus1, kY}, {kX, minus1}}) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        Put16(kPos, x);
        Put16(kPos + 2, y);
        fentest::MemoryWatch outside = WatchMemory();
        Trigger(1, 1);
        outside.ExpectChanges(outside.AsLeftWithin({{kDefaultCopy, kDefaultCopy + kTileBytes}}));
        ExpectCallsTo(kCellLookup, {{x, y}});
        EXPECT_EQ(CallOrder(), std::vector<u32>{kCellLookup});
    }
}

TEST_F(TriggerTest, AvoidanceRoll) {
    // `asked`: the view's queries about the tile, first for the avoidance
    // message or for the activation, then by the effect itself (kind 8 once,
    // kind 23 twice).
    struct Case {
        u32 kind, revealed, hiddenDrawn, roll;
        bool avoided;
        size_t asked;
    };
    // clang-format off
    const Case cases[] = {
        {8, 0, 0, 0, true, 1}, {8, 0, 0, 14, true, 1}, {8, 0, 0, 15, false, 2}, {8, 0, 0, 99, false, 2},
        {8, 1, 0, 0, false, 2},          // a revealed object is never avoided by the roll
        {8, 2, 0, 0, true, 1},           // only a byte of 1 counts as revealed
        {8, 0, 1, 0, false, 2},          // nor while hidden things are drawn
        {23, 0, 0, 0, false, 3},         // kind 23 rolls 100 without a draw
    };
    // clang-format on
    Ov29Through(EntityNearViewCentre_routine.address, &EntityNearViewCentre);
    for (const Case& c : cases) {
        Arm(c.kind, c.revealed);
        SetMs8(kMsHiddenDrawn, c.hiddenDrawn);
        SetMs8(kMsRestoreByte1A245, 1); // the byte after it: the flag is read alone
        PlantDraws({{100, c.roll}});
        Trigger(0, 1);
        EXPECT_EQ(Avoided(), c.avoided ? kRollText : 0u) << c.kind << " " << c.revealed << " " << c.roll;
        EXPECT_EQ(Acted(), !c.avoided);
        // Kind 8: the avoidance roll below 100. Kind 23: no roll (its 0 would
        // avoid), only the kind its effect draws.
        EXPECT_EQ(DrawsMade(), 1u);
        ExpectCallsTo(EntityNearViewCentre_routine.address, std::vector<std::vector<u32>>(c.asked, {kPos}));
        EXPECT_EQ(Peek8(object + kEntActive), 1u) << "revealed whatever follows";
        EXPECT_EQ(Ms32(kMsFollowed), 0u) << "a party actor in sight keeps the view where it is";
    }
}

TEST_F(TriggerTest, AnUnseenPartyActorDrawsTheViewToItself) {
    // Global byte 5 on, the actor out of sight: the view follows it, after
    // the presentation counter's wait and four frames, its area revealed.
    Put8(kGlobalBytes + 5, 1);
    hidden = {stepper};
    SetMs16(kMsFloorStart01C, 60);
    Ov29Double(kView);
    Ov29Through(kRedrawArea, &RedrawGridArea);
    Ov29Through(kReveal, &RevealAreaAt);
    UsePanelRefresh();
    Arm(8, 1);
    Trigger(0, 1);
    EXPECT_EQ(Ms32(kMsFollowed), stepper);
    EXPECT_EQ(Ms16(kMsFloorStart01C), 0u) << "the presentation counter restarts";
    ASSERT_EQ(CallsTo(kReveal).size(), 1u);
    EXPECT_EQ(CallsTo(kReveal)[0].r0, stepper + kEntTileX) << "RevealAreaAt(the actor's position)";
    EXPECT_EQ(CallsTo(kPanels).size(), 1u);
    EXPECT_TRUE(Acted()) << "then the object acts";
    // An actor of the other side, or byte 5 off, leaves the view alone.
    for (const bool otherSide : {true, false}) {
        SetMs32(kMsFollowed, 0);
        Put8(ActorData(0) + kDataSide, otherSide ? 1 : 0);
        Put8(kGlobalBytes + 5, otherSide ? 1 : 0);
        Arm(8, 1);
        Trigger(0, 1);
        EXPECT_EQ(Ms32(kMsFollowed), 0u) << otherSide;
        EXPECT_TRUE(CallsTo(kReveal).empty());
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
        {false, true,  0x8000, 0, 0, 0,            false, true},   // the 50 % draw fails at 50
        {false, true,  0x7D71, 0, 0, kRemovedText, true,  false},  // and passes at 49
    };
    // clang-format on
    for (const Case& c : cases) {
        Arm(8, 1);
        Put8(d + kDataHeldItem + kGameRecFlags, c.held ? 1 : 0);
        Put16(d + kDataHeldItem + kGameRecId, 35);
        conditions.clear();
        if (c.cond38) conditions.insert({stepper, 38});
        SpecialGrid(c.special);
        // The avoidance roll, then condition 38's percentage roll.
        PlantDraws({{100, 50}, {100, Below(c.rand, 100)}});
        Trigger(c.goOn, 1);
        EXPECT_EQ(Avoided(), c.message) << c.held << c.cond38 << c.special;
        EXPECT_EQ(Peek32(object + kEntKind), c.removed ? kKindFree : kKindObject2);
        EXPECT_EQ(Peek32(Tile(kX, kY) + kTrObject), c.removed ? 0u : object);
        EXPECT_EQ(Acted(), c.acted);
        if (c.message == kRemovedText || c.message == kSpecialText) {
            EXPECT_EQ(SlotName(1), ActorName(0)) << "the stepper named into slot 1";
        }
    }
    // Condition 111 keeps the held id from counting.
    Arm(8, 1);
    Put8(d + kDataHeldItem + kGameRecFlags, 1);
    conditions = {{stepper, 111}};
    Trigger(0, 1);
    EXPECT_EQ(Avoided(), 0u);
    EXPECT_TRUE(Acted());
}

TEST_F(TriggerTest, ForcedPathHasNoRollAndNoHeldTest) {
    const u32 d = ActorData(0);
    Put8(d + kDataHeldItem + kGameRecFlags, 1);
    Put16(d + kDataHeldItem + kGameRecId, 35);
    struct Case {
        u32 kind, avoid, rand;
        bool cond38;
        u32 message;
        bool special = false;
        u32 chance = 30; // a signed halfword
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
        // In the fixed-layout grid kind the avoided object stays, with its own line.
        {8, 0, p29, true, kSpecialText, true},
        {17, 1, p29, true, kSpecialText, true},
        // A chance of 0x101E is past any roll (its low byte 30 would not be);
        // one of -100 is below every roll.
        {8, 0, p30, true, kRemovedText, false, 0x101E},
        {8, 0, 0, true, 0, false, 0xFF9C},
    };
    // clang-format on
    for (const Case& c : cases) {
        Arm(c.kind);
        Put16(d + 0x24, 12); // a stage off neutral, for kind 17's reset
        Put16(kChanceVar, c.chance);
        conditions.clear();
        if (c.cond38) conditions.insert({stepper, 38});
        SpecialGrid(c.special);
        PlantDraws({{100, Below(c.rand, 100)}});
        Trigger(0, c.avoid);
        EXPECT_EQ(DrawsMade(), c.cond38 ? 1u : 0u) << c.kind << ": condition 38's roll only";
        for (const auto& call : CallsTo(kFlags62)) EXPECT_NE(call.r1, 35u) << "no held-id test";
        EXPECT_EQ(Avoided(), c.message) << c.kind << " " << c.rand;
        const bool removed = c.message == kRemovedText;
        EXPECT_EQ(Peek32(object + kEntKind), removed ? kKindFree : kKindObject2) << c.kind << " " << c.special;
        EXPECT_EQ(Peek32(Tile(kX, kY) + kTrObject), removed ? 0u : object);
        if (c.message != 0) {
            EXPECT_EQ(SlotName(1), ActorName(0)) << "the stepper named into slot 1";
        }
        const bool acted = c.message == 0;
        if (c.kind == 8) {
            EXPECT_EQ(Acted(), acted);
        } else {
            // Kind 17's effect: the actor's stages back to neutral, the
            // change told about the stepper's act.
            EXPECT_EQ(Peek16(d + 0x24), acted ? 10u : 12u);
            EXPECT_EQ(Logged(0xD60), acted);
        }
    }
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
        Put8(ActorData(0) + kDataDirection, 2);
        Plant32(kArgs + 16, 0);
        Trigger(0, 1);
        EXPECT_TRUE(Acted());
        EXPECT_TRUE(Logged(kD0SetText));
        EXPECT_EQ(ArgWord0(), 8u) << "message argument 0: the object kind";
        if (!c.near) {
            EXPECT_TRUE(sounds.empty());
            ExpectCallsTo(kSound, {});
            EXPECT_TRUE(tileEffects.empty());
            EXPECT_TRUE(CallsTo(kDrawView).empty());
            EXPECT_FALSE(Logged(2897 + 8));
            EXPECT_EQ(Peek8(ActorData(0) + kDataDirection), 2u);
            continue;
        }
        EXPECT_EQ(sounds, std::vector<u32>{284});
        // The activation's sound is no entity's (0: played whoever is seen),
        // and the view redrawn with it.
        ExpectCallsTo(kSound, {{0, 284}});
        ExpectCallsTo(kDrawView, {{}});
        EXPECT_EQ(CallsTo(kDrawView).size(), 1u);
        // The object's effect at the tile's centre in pixels; kind 8 turns
        // the stepper once while it runs.
        EXPECT_EQ(tileEffects, (std::vector<std::vector<u32>>{{8, kX * 24 + 12, kY * 24 + 16}}));
        EXPECT_EQ(Peek8(ActorData(0) + kDataDirection), 1u);
        EXPECT_EQ(Peek8(stepper + kEntFacingRequest), 1u);
        EXPECT_EQ(lines.front(), (Line{stepper, c.generic ? kGenericText : 2897u + 8}));
    }
}

TEST_F(TriggerTest, OwnerMarkAndAnAbsentActor) {
    const u32 d = ActorData(0);
    // Owner 2 marks the actor's byte +9 as of the other side (2), owner 1
    // as of its own (3); a byte of 0 stays.
    struct Case {
        u32 owner, before, after;
    };
    for (const Case& c : {Case{0, 1, 1}, Case{1, 1, 3}, Case{2, 1, 2}, Case{3, 1, 1}, Case{2, 0, 0}}) {
        Arm(8, 1, c.owner);
        Put8(d + kDataKeep, c.before);
        // Pending points are taken up once the actor has acted.
        SetMs8(kMsFloorFlag00F, 1);
        word20 = 1;
        Trigger(0, 1);
        EXPECT_EQ(Peek8(d + kDataKeep), c.after) << c.owner;
        EXPECT_EQ(Ms8(kMsFloorFlag00F), 0u) << "the actor still exists";
    }
    // No kind-1 entity on the tile: revealed, no avoidance, no owner mark,
    // no pending points, the effect without an actor (kind 8 then does
    // nothing).
    for (u32 occupant : {0u, Kind3(1)}) {
        Plant32(Kind3(1) + kEntKind, kKindObject3);
        Arm(8, 0, 2);
        Put8(d + kDataKeep, 1);
        SetMs8(kMsFloorFlag00F, 1);
        Plant32(Tile(kX, kY) + kTrOccupant, occupant);
        PlantDraws({{100, 0}});
        Trigger(0, 1);
        EXPECT_EQ(Peek8(object + kEntActive), 1u);
        EXPECT_EQ(Avoided(), 0u);
        EXPECT_FALSE(Acted());
        EXPECT_EQ(Peek8(d + kDataKeep), 1u);
        EXPECT_EQ(Ms8(kMsFloorFlag00F), 1u);
        EXPECT_EQ(DrawsMade(), 0u);
        EXPECT_EQ(lines, (std::vector<Line>{{stepper, 2897 + 8}})) << "the trigger message alone";
    }
}

TEST_F(TriggerTest, UsedUpObjectsAreRemoved) {
    GridByte(0); // kind 4 then only logs its message
    Arm(4, 1);
    Trigger(0, 1);
    EXPECT_EQ(Peek32(object + kEntKind), kKindFree);
    EXPECT_EQ(Peek32(Tile(kX, kY) + kTrObject), 0u);
    EXPECT_EQ(CallsTo(kDrawView).size(), 2u) << "the activation's redraw and the removal's";
    Arm(8, 1);
    Trigger(0, 1);
    EXPECT_EQ(Peek32(object + kEntKind), kKindObject2);
}

class DispatchTest : public TileObjEffectsFixture {
protected:
    void SetUp() override {
        TileObjEffectsFixture::SetUp();
        UseRealSpawns();
    }
    u32 Effect(u32 kind, u32 obj, u32 actor, u32 tile, u32 from23 = 0) {
        Forget();
        const u32 result =
            Call(TileObjectEffect_routine, {obj, stepper, actor, tile}, {kPos, 0x100 | kind, from23}).r0;
        lines = Lines();
        return result;
    }
    // A refused effect under a watch: its message is all it leaves (the
    // log's, the names' and the random state's own bytes).
    u32 RefusedEffect(u32 kind, u32 obj, u32 actor, u32 tile) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Effect(kind, obj, actor, tile);
        std::vector<std::pair<u32, u32>> own = ov29msg::LogOwnRanges(kLogHolder, kLogSecond, kModeStateBlock);
        for (const auto& r : ov29services::TextScratchRanges()) own.push_back(r);
        using Names = ov29names::WithCreatureNames<DispatchTest>;
        own.push_back({kRandState, kRandStreams + 0x40});
        own.push_back({kTextEntryHalves, kRecordArgBlocks});
        own.push_back({Names::kNameRecords, Names::kNameKindsPtr});
        watch.ExpectChanges(watch.AsLeftWithin(own));
        return result;
    }
    std::vector<Line> lines;
};

TEST_F(DispatchTest, EachKindReachesItsRoutine) {
    const u32 actor = PutActor(5), obj = PutObject(2, kX, kY, 0), ad = ActorData(5);
    const u32 tile = Tile(kX, kY);
    PlantZero(ad + kDataHeldItem, 1);                       // holding nothing
    PlantZero(ad + kDataObjects, 4 * gamestate::kInstSize); // and no effect entries
    Put16(actor + kEntTileX, 20);
    Plant32(0x022EF460, kScratch + 0x200);
    Put16(kScratch + 0x200, 4);
    Put16(kScratch + 0x202, 4);
    Plant32(0x022EF464, 0x464);
    Plant32(0x022EF468, kScratch + 0x210);
    Put16(kScratch + 0x210, 0xFFF0);
    Plant32(0x022EF46C, 0x1046C); // the further codes past a halfword: handed on whole
    Plant32(0x022EF470, kScratch + 0x214);
    Put16(kScratch + 0x214, 0x109); // past a byte
    Plant32(0x022EF474, 0x10474);
    Plant32(0x022EEF3C, kScratch + 0x218);
    Put16(kScratch + 0x218, 3);
    Plant32(0x022EE42C, kScratch + 0x220);
    Plant32(kScratch + 0x220, 0x42C);
    // The strike's tables: no tiles in either shape, no amount; the sparing
    // word the kinds pass, so that the centre is not struck either.
    Plant32(0x02320758, kScratch + 0x230);
    Plant32(0x0232075C, kScratch + 0x240);
    Fill(kScratch + 0x230, 0x20, 0);
    Put16(kScratch + 0x250, 99);
    for (u32 i = 0; i < 3; i++) Plant32(kScratch + 0x230 + 4 * i, kScratch + 0x250);
    Plant32(0x02320760, 0x464);
    CacheLeader(stepper);
    // Kind 20 is refused by the actor's kind byte 13.
    Put8(ad + kDataKindBytes, 13);
    // A grid kind with a fixed layout whose table refuses spawns, drops and warps.
    SpecialGrid(true);
    GridByte(0);
    FixedKind(kFixedLayoutKind, kFixedFlagB, 0);
    const u32 S = stepper, A = actor;
    // The first effect of each kind's routine: the message logged about the
    // entity it names.
    struct Case {
        u32 kind;
        Line line;
        u32 result = 0;
    };
    // clang-format off
    const Case cases[] = {
        {2, {S, Text(0x022EE61C)}},        // nothing to fix
        {3, {S, Text(0x022EE814)}},        // nothing converted
        {4, {S, Text(0x022EEA24)}, 1},     // no spawns on this grid kind
        {5, {S, Text(0x022EE984)}},        // no drop on this grid kind
        {32, {S, Text(0x022EE984)}},
        {6, {S, 0x10F0}},                  // the warp refused by the grid kind
        {7, {obj, 0x0158}},                // the knock-back too, the object acting
        {11, {S, 0x4C28}},                 // no record to mark
        {13, {S, 0x0754}},                 // the strike
        {14, {S, 0x0754}},
        {15, {S, Text(0x022EEB14)}},       // no entry to clear
        {18, {S, Text(0x022EED20)}, 1},    // no items turned on this grid kind
        {20, {A, Text(0x022EEEE8)}},       // refused by the byte compare
    };
    // clang-format on
    for (const Case& c : cases) {
        // Kind 7 draws a direction below 8.
        PlantDraws(c.kind == 7 ? std::vector<Draw>{{8, 5}} : std::vector<Draw>{});
        EXPECT_EQ(RefusedEffect(c.kind, obj, A, tile), c.result) << c.kind;
        ASSERT_FALSE(lines.empty()) << c.kind;
        EXPECT_EQ(lines[0], c.line) << c.kind;
        if (c.kind == 7) {
            EXPECT_EQ(DrawsMade(), 1u) << "one direction drawn";
        }
    }
    // Kinds 13 and 14 strike with shapes 1 and 2: the actor's effect 248 or 249.
    for (u32 kind : {13u, 14u}) {
        Effect(kind, obj, A, tile);
        ASSERT_FALSE(Cues().empty());
        EXPECT_EQ(Cues()[0], (std::pair<u32, u32>{A, kind == 13 ? 248u : 249u}));
    }
    // Kind 1: AdjustTargetHalfword24(stepper, actor, the ROM's A, 3; 1, 1)
    // on a roll of 0.
    PlantDraws({{100, 0}});
    Effect(1, obj, A, tile);
    ExpectCallsTo(kAdjust24, {{S, A, 0x42C, 3, 1, 1}});
    // Kinds 8 and 23 (which drew kind 8): status +0xD0 lowered to 2 for 3 turns.
    for (u32 kind : {8u, 23u}) {
        Put8(ad + kDataStatusD0, 0);
        Effect(kind, obj, A, tile);
        EXPECT_EQ(Peek8(ad + kDataStatusD0), 2u) << kind;
        EXPECT_EQ(Peek8(ad + kDataCounterD1), 4u) << kind;
    }
    // Kinds 9, 10 and 12: the setters that are not translated, by their contracts.
    struct Setter {
        u32 kind, callee, r2, r3;
    };
    // Kind 9's count drawn for the actor from the rate record, adjusted:
    // recorded, as its draw does not show an entity one byte off.
    Ov29Through(StreamRandChance_routine.address, &StreamRandChance);
    for (const Setter& c : {Setter{9, kStatusBD, 4, 1}, // the count from the rate record {4, 4}
                            Setter{10, kStatus119, 1, 1}, Setter{12, kStatusBF, 1, 0}}) {
        Effect(c.kind, obj, A, tile);
        ExpectCallsTo(StreamRandChance_routine, c.kind == 9 ? std::vector<fentest::ArgList>{{A, kScratch + 0x200, 1}}
                                                            : std::vector<fentest::ArgList>{});
        const auto calls = CallsTo(c.callee);
        ASSERT_EQ(calls.size(), 1u) << c.kind;
        EXPECT_EQ(std::vector<u32>({calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3}),
                  std::vector<u32>({S, A, c.r2, c.r3}))
            << c.kind;
    }
    // Kinds 16, 19 and 21: an effect record on the actor (target, amount,
    // kind, action id).
    // The record's builder runs for real (recorded): it keeps the code's
    // halfword, so its call shows the whole word (target, amount, kind, code).
    Ov29Through(BuildEffectRecord_routine.address, &BuildEffectRecord);
    struct Record {
        u32 kind;
        std::vector<u32> applied;
        std::vector<fentest::ArgList> built;
    };
    for (const Record& c :
         {Record{16, {A, 0xFFFFFFF0, 15, 0x46C}, {{A, 0xFFFFFFF0, 15, 0x1046C}}},
          Record{19, {A, 0x109, 10, 0x474}, {{A, 0x109, 10, 0x10474}}}, Record{21, {A, 3, 21, 620}, {}}}) {
        Effect(c.kind, obj, A, tile);
        ASSERT_FALSE(applied.empty()) << c.kind;
        EXPECT_EQ(applied[0], c.applied) << c.kind;
        if (!c.built.empty()) ExpectCallsTo(BuildEffectRecord_routine.address, c.built);
    }
    // Kind 17: the actor's stages back to neutral.
    Put16(ad + 0x28, 3);
    Effect(17, obj, A, tile);
    EXPECT_EQ(Peek16(ad + 0x28), 10u);
    EXPECT_EQ(lines, (std::vector<Line>{{S, 0xD60}}));
    // Kind 22: the actor swings (animation 6 while the frames pass).
    std::vector<u32> swing;
    onFrame = [&] { swing.push_back(Peek8(A + kEntAnimRequest)); };
    Effect(22, obj, A, tile);
    onFrame = nullptr;
    ASSERT_FALSE(swing.empty());
    EXPECT_EQ(swing[0], 6u);
    // Kind 24: the spawner's tries, then status +0xFD for the second list's
    // actor, and its message.
    Put8(ad + kDataFlagFD, 0);
    EXPECT_EQ(Effect(24, obj, A, tile), 1u);
    EXPECT_EQ(Peek8(ad + kDataFlagFD), 1u);
    EXPECT_EQ(lines.back(), (Line{S, 0xF150 & 0xFFFF}));
}

TEST_F(DispatchTest, KindsThatDoNothingAndKindsThatNeedAnActor) {
    const u32 obj = PutObject(2, kX, kY, 0), tile = Tile(kX, kY);
    for (u32 kind : {0u, 25u, 26u, 31u, 33u, 0xFFu}) {
        EXPECT_EQ(Effect(kind, obj, stepper, tile), 0u);
        EXPECT_TRUE(fentest::callLog.calls.empty()) << kind;
        EXPECT_TRUE(lines.empty()) << kind;
    }
    // Without an actor these do nothing, and draw nothing; kinds 11 and 17
    // call their setter, which finds no target.
    for (u32 kind : {6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 16u, 17u, 19u}) {
        PlantDraws({});
        EXPECT_EQ(Effect(kind, obj, 0, tile), 0u);
        EXPECT_TRUE(fentest::callLog.calls.empty()) << kind << ": no effect";
        EXPECT_TRUE(lines.empty()) << kind;
        EXPECT_EQ(DrawsMade(), 0u) << kind << ": no draw";
    }
}

} // namespace
} // namespace trigger_test
