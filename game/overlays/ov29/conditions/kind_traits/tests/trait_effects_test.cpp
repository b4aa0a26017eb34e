// The trait and kind-byte effects: a user's trait into the target's slot of
// trait 40 (one candidate taken, two drawn between), the one-shot kind-byte
// request served under condition 59, the kind byte an action gives, and the
// statuses of conditions 42 and 94. On the status-clear fixture (real names,
// message log, mask rebuild, effect wrappers down to the effect on an entity)
// the condition test a user may suppress, the condition veneer, the +0xBD and
// kind-byte tests, the action's byte with its definition, the byte table,
// the kind-byte reset, the +0xD5 gate, the status clears after a trait
// change, the id range test and the seeded draw are the real routines
// (recorded where a test looks at their calls); the condition test behind
// the veneer's word, the tile-action code and the two status setters no
// translation serves are doubled to their contracts.
#include <map>
#include <set>
#include <utility>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/status_clear_fixture.h"

namespace trait_effects_test {
namespace {
using namespace status_clear_fixture;
using ov29generator::Draw;

constexpr u32 kTraitText = 0x0C01, kKindByteText = 0x0C02, kActionText = 0x0C03, kStartText = 0x0C04,
              kBF4EndText = 0x0C05;
constexpr u32 kTileBytes = 0x02242000, kByteTable = 0x02242100, kAction = 0x02242200, kDefDesc = 0x02242300,
              kDefs = 0x02243000, kTileClassBytes = 0x02242400;
constexpr u32 kDefBytes = 26;
constexpr u32 kName = FormatEntityName_routine.address, kDefByte2 = ActionDefByte2_routine.address,
              kShows = EntityByte5EIs_routine.address, kResetPair = ResetKindBytePair_routine.address,
              kGate = StatusD5Test12_routine.address, kCode = AmbientIndexFor_routine.address,
              kArg = SetSecondWordCAC_routine.address, kSetD0 = SetStatusD0_A_routine.address,
              kSet119 = SetStatus119_routine.address, kBDIs = EntityStatusBDIs_routine.address,
              kClearBF = ClearStatusBF_routine.address;

class TraitEffectsTest : public StatusClearFixture,
                         public ov29generator::WithGenerator<TraitEffectsTest>,
                         public ov29conditions::WithConditions<TraitEffectsTest> {
protected:
    void SetUp() override {
        StatusClearFixture::SetUp();
        // Second-side creatures go by their own names.
        SetMs8(kMsDisplay1A23E, 0);
        SetMs8(kMsRestoreByte1A245, 0);
        UseConditionTest();
        UseGenerator();
        Plant32(0x022F96C0, kTraitText);
        Plant32(0x022F96C8, kKindByteText);
        Plant32(0x022F96C4, kTileBytes);
        Plant32(0x022F97EC, kActionText);
        Plant32(0x022F92D0, kStartText);
        Plant32(0x02306250, kBF4EndText); // the +0xBF clear's line for value 4
        Plant32(0x02050970, kByteTable);
        Fill(kByteTable, 0x100, 0);
        // The actions' definitions (26 bytes each) behind their descriptor;
        // no pair id, no override id, no byte for the tile class.
        Plant32(0x020139E8, kDefDesc);
        Plant32(kDefDesc + 8, kDefs);
        Fill(kDefs, kDefBytes * 64, 0);
        Plant32(0x02014D14, 0x7000);
        Plant32(0x02302318, 0x7000);
        Plant32(0x0231AF20, kTileClassBytes);
        Fill(kTileClassBytes, 8, 0);
        // SetStatusD0_A (actor, target, 0, 1; stacked 0, 0) and SetStatus119
        // (actor, target, 1, 0).
        Ov29Double(kSetD0);
        Ov29Double(kSet119);
        // AmbientIndexFor (entity or 0) over the mode's action-tile code 2.
        SetMs8(kMsEventByteCD38, 2);
        Ov29Through(kCode, &AmbientIndexFor);
        // Seen in call orders and arguments, run for real.
        for (auto [a, fn] : {std::pair{kName, &FormatEntityName},
                             {kArg, &SetSecondWordCAC},
                             {kBDIs, &EntityStatusBDIs},
                             {kClearBF, &ClearStatusBF},
                             {ClearStatusD0_routine.address, &ClearStatusD0},
                             {ClearStatusBD_routine.address, &ClearStatusBD},
                             {ClearStatusC4_routine.address, &ClearStatusC4},
                             {ClearStatusD5_routine.address, &ClearStatusD5},
                             {kDefByte2, &ActionDefByte2},
                             {kShows, &EntityByte5EIs},
                             {kResetPair, &ResetKindBytePair},
                             {kGate, &StatusD5Test12}})
            Ov29Through(a, fn);
        user = PutActor(5, kUserKind);
        target = PutActor(6, kTargetKind);
        du = ActorData(5);
        dt = ActorData(6);
        for (u32 actor : {user, target}) {
            PlantNoStatuses(actor);
            PlantNoConditions(actor);
            Put8(Data(actor) + kDataByteBC, 0);
        }
        Put16(dt + kDataId, kTargetKind);
        Put16(kAction + 4, 12);
        Forget();
    }
    void Traits(u32 d, u32 a, u32 b) {
        Put8(d + kDataTraits, a);
        Put8(d + kDataTraits + 1, b);
    }
    void Transfer() { Effect(TraitTransferEffect_routine, user, target); }
    void KindPair(u32 from, u32 to) { Effect(KindPairFromActionEffect_routine, from, to); }
    // Runs an effect on (user, target, the action). In both data blocks only
    // the target's kind bytes, traits, kind marks and saved pair, +0xBF group
    // and mask may change (the tests check them).
    void Effect(const fen::Routine& routine, u32 from, u32 to) {
        fentest::MemoryWatch watch = WatchMemory();
        Call(routine, {from, to, kAction});
        const u32 d = Data(to);
        watch.ExpectChangesWithin({{du, du + kDataBytes}, {dt, dt + kDataBytes}},
                                  watch.AsLeftWithin({{d + kDataKindBytes, d + kDataTraits + 2},
                                                      {d + kDataPairReplaced, d + kDataSavedPair + 2},
                                                      {d + kDataKindReplaced, d + kDataKindReplaced + 1},
                                                      {d + kDataKindRequest, d + kDataKindRequest + 1},
                                                      {d + kDataStatusBF, d + kDataStatusBF + 5},
                                                      {d + kDataStatusMask, d + kDataStatusMask + 8}}));
    }
    // Byte +2 of action id `id`'s definition.
    void DefByte2(u32 id, u32 value) { Put8(kDefs + kDefBytes * id + 2, value); }
    // The kind's two bytes +20, which the kind-byte reset puts back.
    void KindBytes(u32 kind, u32 a, u32 b) {
        Put8(kKinds + kKindEntryBytes * kind + 20, a);
        Put8(kKinds + kKindEntryBytes * kind + 21, b);
    }
    u32 ArgWord(u32 table, u32 slot) { return Peek32(kSecond + table + 4 * slot); }
    static constexpr u32 kUserKind = 21, kTargetKind = 22;
    u32 user = 0, target = 0, du = 0, dt = 0;
};

TEST_F(TraitEffectsTest, TraitGoesIntoTheSlotOfTraitForty) {
    const struct {
        u32 t0, t1, u0, u1, rand;
        u32 want0, want1;
        bool moved;
    } cases[] = {
        {40, 5, 9, 0, 0, 9, 5, true},   {5, 40, 0, 9, 0, 5, 9, true},
        {40, 40, 9, 0, 0, 40, 9, true}, // both: the second slot
        {40, 5, 7, 9, 0, 7, 5, true},   {40, 5, 7, 9, 1, 9, 5, true},
        {40, 5, 0, 0, 0, 40, 5, false}, // a user without traits gives nothing
        {5, 6, 7, 9, 0, 5, 6, false},   // no slot of trait 40
    };
    // Condition 22 of the target rules out its +0xBF value 4: the clears
    // after a trait change take it away.
    held[target] = {22};
    for (const auto& c : cases) {
        Forget();
        Traits(dt, c.t0, c.t1);
        Traits(du, c.u0, c.u1);
        Put8(dt + kDataStatusBF, 4);
        SetMs8(kMsRebuildRequest, 0);
        // Two traits of the user: one drawn below 2.
        const bool drawn = c.u0 && c.u1 && (c.t0 == 40 || c.t1 == 40);
        PlantDraws(drawn ? std::vector<Draw>{{2, c.rand}} : std::vector<Draw>{});
        Transfer();
        EXPECT_EQ(Peek8(dt + kDataTraits), c.want0) << c.t0 << "," << c.t1 << " from " << c.u0 << "," << c.u1;
        EXPECT_EQ(Peek8(dt + kDataTraits + 1), c.want1);
        EXPECT_EQ(Ms8(kMsRebuildRequest), c.moved ? 1u : 0u);
        EXPECT_EQ(DrawsTaken(), drawn ? 1u : 0u);
        if (c.moved) {
            ASSERT_FALSE(names.empty());
            EXPECT_EQ(names[0], (std::pair<u32, u32>{0, dt})) << "the target's name in slot 0";
            // The change's naming (slot, entity, 0), then the clear's own.
            ExpectCallsTo(kName, {{0, target, 0}, {0, target, 0}});
            EXPECT_EQ(Named(0), PlainKindName(kTargetKind));
            EXPECT_EQ(Logged(), (std::vector<u32>{kTraitText, kBF4EndText})) << "the change, then the clear";
            EXPECT_EQ(effects, (std::vector<std::pair<u32, u32>>{{target, 424}})) << "effect 424 on the target";
            ExpectCallsTo(kClearBF, {{user, target}});
            // Both lines are the user's: for each the shown test asks about the
            // user, then the target.
            ExpectCallsTo(kShownTest, {{user, 0}, {target, 0}, {user, 0}, {target, 0}});
        }
        EXPECT_EQ(Peek8(dt + kDataStatusBF), c.moved ? 0u : 4u) << "cleared only after a change";
        if (!c.moved) {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST_F(TraitEffectsTest, NoEffectOnItselfOrForTheF0Range) {
    Traits(dt, 40, 0);
    Traits(du, 9, 0);
    Put8(dt + kDataKindRequest, 1);
    // The kind byte's gates would pass for either entity: only the self
    // test, or a target that does not exist, stops it.
    Put8(kByteTable + 21, 0x31);
    DefByte2(12, 21);
    Put8(du + kDataStatusD5, 12);
    Put8(dt + kDataStatusD5, 12);
    PlantBytes(du + kDataKindBytes, {3, 4});
    // A user with a receiving slot of its own passes nothing to itself: no byte stored.
    Traits(du, 9, 40);
    Put8(du + kDataKindRequest, 1);
    CallChanging(TraitTransferEffect_routine, {user, user, kAction}, {});
    Traits(du, 9, 0);
    Put8(du + kDataKindRequest, 0);
    KindPair(user, user);
    EXPECT_EQ(Bytes(du + kDataKindBytes, 2), (std::vector<u8>{3, 4})) << "no kind byte on the user itself";
    Free(target);
    PlantBytes(dt + kDataKindBytes, {3, 4});
    CallChanging(TraitTransferEffect_routine, {user, target, kAction}, {}); // its slot 40 and request kept
    Forget();
    KindPair(user, target);
    EXPECT_EQ(Bytes(dt + kDataKindBytes, 2), (std::vector<u8>{3, 4})) << "nor on a target that is gone";
    EXPECT_TRUE(CallsTo(kGate).empty()) << "a target that is gone is not asked";
    Plant32(target + kEntKind, kKindActor);
    Put8(dt + kDataStatusD5, 0);
    Call(TraitTransferEffect_routine, {user, Actor(9), kAction});
    EXPECT_EQ(Peek8(dt + kDataTraits), 40u);
    EXPECT_EQ(Peek8(du + kDataTraits), 9u) << "nothing given to the user itself";
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(effects.empty());

    Put8(du + kDataByteBC, 0x12); // in the range 0x10..0x14
    Transfer();
    EXPECT_EQ(Peek8(dt + kDataTraits), 40u);
    EXPECT_EQ(Peek8(dt + kDataKindRequest), 1u) << "the request stays for later";
}

TEST_F(TraitEffectsTest, KindByteRequestUnderConditionFiftyNine) {
    const struct {
        bool cond59;
        u32 actionId, defByte, shows;
        u32 want;            // the new first kind byte, 0 none
        u32 request = 1;     // the target's request byte
        bool user83 = false; // the user's condition 83 suppresses the target's 59
    } cases[] = {
        {true, 12, 21, 0, 21},         {true, 31, 21, 0, 0xC4},     // action 31: the byte of the tile-action code
        {true, 12, 0, 0, 0},           {true, 12, 21, 1, 0},        // already shown: no change, no message
        {false, 12, 21, 0, 0},         {true, 12, 21, 0, 21, 0x80}, // any non-zero request
        {true, 0x11F, 21, 0, 21},                                   // the action id whole: not action 31
        {true, 12, 21, 0, 0, 1, true},                              // the user's condition 83: no change
    };
    for (const auto& c : cases) {
        Forget();
        Traits(dt, 1, 2);
        // Already shown: the byte the action gives is the second one now.
        PlantBytes(dt + kDataKindBytes, {3, static_cast<u8>(c.shows ? c.defByte : 4)});
        Put8(dt + kDataKindReplaced, 0);
        Put8(dt + kDataKindRequest, c.request);
        Put8(kTileBytes + 2, 0xC4);
        held[target] = c.cond59 ? std::set<u32>{59} : std::set<u32>{};
        held[user] = c.user83 ? std::set<u32>{83} : std::set<u32>{};
        Put16(kAction + 4, c.actionId);
        DefByte2(c.actionId, c.defByte);
        Put8(kTileClassBytes + 2, c.defByte); // the tile class's own byte, for action 31
        Transfer();
        EXPECT_EQ(Peek8(dt + kDataKindRequest), 0u) << "used up";
        EXPECT_EQ(Peek8(dt + kDataKindBytes), c.want ? c.want : 3u) << c.actionId << " " << c.defByte;
        EXPECT_EQ(Peek8(dt + kDataKindBytes + 1), c.want ? 0u : c.shows ? c.defByte : 4u);
        EXPECT_EQ(Peek8(dt + kDataKindReplaced), c.want ? 1u : 0u);
        // Under condition 59 the action's byte (action 31: the tile code's),
        // and whether the target shows it already, when there is one.
        const std::vector<fentest::ArgList> none;
        const u32 t = c.actionId == 31 ? 0xC4 : c.defByte;
        const bool asked = c.cond59 && !c.user83;
        ExpectCallsTo(kDefByte2, asked ? std::vector<fentest::ArgList>{{user, kAction}} : none);
        ExpectCallsTo(kShows, asked && t != 0 ? std::vector<fentest::ArgList>{{target, t}} : none);
        // Action 31 takes the byte of the user's own action-tile code: the
        // action's byte asks for it first, then the effect itself.
        ExpectCallsTo(kCode, asked && c.actionId == 31 ? std::vector<fentest::ArgList>{{user}, {user}} : none);
        EXPECT_EQ(Logged(), c.want ? std::vector<u32>{kKindByteText} : std::vector<u32>{});
        if (c.want) {
            EXPECT_EQ(ArgWord(kSsWordsCAC, 0), c.want) << "the new byte as number 0";
            EXPECT_EQ(Named(0), PlainKindName(kTargetKind));
            ExpectCallsTo(kName, {{0, target, 0}}); // (slot, entity, style)
            ExpectCallsTo(kArg, {{0, c.want}});     // (slot, value)
            EXPECT_EQ(effects, (std::vector<std::pair<u32, u32>>{{target, 424}}));
            ExpectCallsTo(kShownTest, {{user, 0}, {target, 0}}); // the user's line, seen by either
        }
    }
}

TEST_F(TraitEffectsTest, KindByteFromTheAction) {
    // The +0xD5 gate passes for value 12; the action's byte 21 maps to 0x31,
    // byte 22 to nothing. The kind's own bytes, which the reset puts back
    // first, are 7 and 8.
    Put8(kByteTable + 21, 0x31);
    KindBytes(kTargetKind, 7, 8);
    const struct { u32 d5, defByte, want; } cases[] = {{12, 21, 0x31}, {0, 21, 0}, {12, 22, 0}};
    for (const auto& c : cases) {
        Forget();
        PlantBytes(dt + kDataKindBytes, {3, 4});
        Put8(dt + kDataKindReplaced, 1);
        Put8(dt + kDataStatusD5, c.d5);
        DefByte2(12, c.defByte);
        KindPair(user, target);
        EXPECT_EQ(Peek8(dt + kDataKindBytes), c.want ? c.want : 3u);
        EXPECT_EQ(Peek8(dt + kDataKindBytes + 1), c.want ? 0u : 4u) << "written over the reset's byte";
        ExpectCallsTo(kGate, {{target}});
        // The byte of the user's action, once the gate passed.
        ExpectCallsTo(kDefByte2,
                      c.d5 == 12 ? std::vector<fentest::ArgList>{{user, kAction}} : std::vector<fentest::ArgList>{});
        // The kind's own pair put back only for a byte to give.
        ExpectCallsTo(kResetPair, c.want ? std::vector<fentest::ArgList>{{target}} : std::vector<fentest::ArgList>{});
        if (!c.want) {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(Peek8(dt + kDataKindReplaced), 1u);
            ExpectCallsTo(kName, {});
            continue;
        }
        ExpectCallsTo(kName, {{0, target, 0}});
        ExpectCallsTo(kArg, {{0, c.want}});
        EXPECT_EQ(Peek8(dt + kDataKindReplaced), 0u) << "the reset's mark";
        EXPECT_EQ(effects, (std::vector<std::pair<u32, u32>>{{target, 424}}));
        EXPECT_EQ(ArgWord(kSsWordsCAC, 0), 0x31u);
        EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, dt}}));
        EXPECT_EQ(Logged(), std::vector<u32>{kActionText});
        ExpectCallsTo(kShownTest, {{user, 0}, {target, 0}}); // the user's line, seen by either
    }
}

TEST_F(TraitEffectsTest, ConditionStatuses) {
    held[user] = {42};
    CallChanging(ApplyCondition42Status_routine, {target}, {});
    EXPECT_EQ(CallsTo(kSetD0).size(), 0u);
    CallChanging(ApplyCondition42Status_routine, {user}, {}); // the setter (a double) stores nothing
    const auto d0 = CallsTo(kSetD0);
    ASSERT_EQ(d0.size(), 1u);
    EXPECT_EQ(d0[0].r0, user);
    EXPECT_EQ(d0[0].r1, user);
    EXPECT_EQ(d0[0].r2, 0u);
    EXPECT_EQ(d0[0].r3, 1u);
    EXPECT_EQ(d0[0].stack[0], 0u);
    EXPECT_EQ(d0[0].stack[1], 0u);
    ExpectCallsTo(kSetD0, {{user, user, 0, 1, 0, 0}}); // (actor, target, 0, 1; stacked 0, 0)

    Forget();
    held[target] = {94};
    Plant32(Ms(kMsThirdListPtrs), user);
    Plant32(Ms(kMsThirdListPtrs) + 8, Actor(9));
    Plant32(Ms(kMsThirdListPtrs) + 4 * 19, target); // the list's last entry
    // The word after the list's 20 slots is no slot.
    const u32 past = PutActor(7, kUserKind);
    held[past] = {94};
    Plant32(Ms(kMsPoolTableA), past);
    fentest::MemoryWatch watch = WatchMemory();
    Call(ApplyStartCondition94_routine, {});
    // Of the list and the actors, nothing changes: the status is its
    // setter's (a double), the name and line the log's.
    watch.ExpectChangesWithin({{Ms(kMsThirdListPtrs), Ms(kMsThirdListPtrs) + 4 * 20},
                               {user, user + kGridEntityBytes},
                               {target, target + kGridEntityBytes},
                               {du, du + kDataBytes},
                               {dt, dt + kDataBytes}},
                              {});
    EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{1, dt}})) << "the target's name in slot 1";
    EXPECT_EQ(Named(1), PlainKindName(kTargetKind));
    EXPECT_EQ(Logged(), std::vector<u32>{kStartText});
    ExpectCallsTo(kShownTest, {{target, 0}}); // the line of the entity that has the condition
    ASSERT_EQ(CallsTo(kSet119).size(), 1u);
    const auto s = CallsTo(kSet119)[0];
    EXPECT_EQ(s.r0, target);
    EXPECT_EQ(s.r1, target);
    EXPECT_EQ(s.r2, 1u);
    EXPECT_EQ(s.r3, 0u);
    ExpectCallsTo(kSet119, {{target, target, 1, 0}});
    ExpectCallsTo(kName, {{1, target, 0}});
}

} // namespace
} // namespace trait_effects_test
