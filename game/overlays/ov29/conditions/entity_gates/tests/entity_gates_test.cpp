// The entity gates: every copy of the validity and kind-1 tests, the leader
// test over the held-record test that condition 111 switches off, the
// follow-up of condition 109 with the stacked status it sets, the +0xD8
// test and the fixed message. The condition veneer, the name formatter down
// to the creature names, the message log, the status stacking with its
// level and mask, the effect wrappers, the held-record test and the
// generator are the real routines.
#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/creature_names.h"
#include "game/tests/fixture/grid_entities.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/log_services.h"
#include "game/overlays/ov29/tests/status_services.h"

namespace entity_gates_test {
namespace {
using namespace entity_fixture;

constexpr u32 kValidCopies[] = {0x02315118, 0x02318D34, 0x02318E4C, 0x02319F8C, 0x0231B194, 0x0231CBC8,
                                0x0231EDD8, 0x0231F570, 0x0231FBFC, 0x0232017C, 0x02320764};
constexpr u32 kKind1Copies[] = {0x02318AB0, 0x0231A9D4, 0x0231B318};
constexpr u32 kFlags62 = EntityFlags62_routine.address, kGated = EntityHoldsId_at_0231513C_routine.address,
              kStack114 = SetStatus114_routine.address;
constexpr u32 kRate = 0x02258000, kLevelTexts = 0x02258010, kLevelBits = 0x02258020, kKindsPtr = 0x02258100,
              kKinds = 0x02260000, kRecordCell = 0x02258030, kRecord = 0x02258800;
constexpr u32 kFollowUpCondition = 0x6D, kNoHeldCondition = 0x6F;
constexpr u32 kUnknownText = 0x4A21, kFixedText = 0x0C3D;

class EntityGatesTest : public EntityFixture,
                        public fentest::ClibFormat<EntityGatesTest>,
                        public ov29services::MainServices<EntityGatesTest>,
                        public ov29real::WithMessageLog<EntityGatesTest>,
                        public ov29conditions::WithConditions<EntityGatesTest>,
                        public ov29names::WithCreatureNames<EntityGatesTest>,
                        public ov29generator::WithGenerator<EntityGatesTest>,
                        public grid_services::WithMessageArgs<EntityGatesTest>,
                        public ov29status::WithStatusServices<EntityGatesTest> {
protected:
    using ov29names::WithCreatureNames<EntityGatesTest>::SlotText,
        ov29names::WithCreatureNames<EntityGatesTest>::UseCreatureNames;
    void SetUp() override {
        EntityFixture::SetUp();
        UseConditionTest();
        Ov29Through(kFlags62, &EntityFlags62);
        // The status stacking runs for real, its calls recorded.
        Ov29Through(kStack114, &SetStatus114);
        Ov29Through(kGated, &EntityHoldsId); // the body it shares
        e = PutActor(5);
        PlantNoStatuses(e); // a fresh actor
        PlantNoConditions(e);
        // Second-side creatures go by their own names.
        SetMs8(kMsDisplay1A23E, 0);
        SetMs8(kMsRestoreByte1A245, 0);
    }
    u32 e = 0;
};

TEST_F(EntityGatesTest, EveryCopyTestsTheWholeKindWord) {
    const struct {
        u32 kind, valid, kind1;
    } cases[] = {{kKindFree, 0, 0}, {kKindActor, 1, 1}, {kKindObject3, 1, 0}, {0x100, 1, 0},
                 {0x101, 1, 0},     {0x10001, 1, 0},    {0x80000000, 1, 0}};
    for (const auto& c : cases) {
        Plant32(e + kEntKind, c.kind);
        for (u32 a : kValidCopies) {
            EXPECT_EQ(CallAt(a, {e}).r0, c.valid) << std::hex << a << " kind " << c.kind;
            EXPECT_EQ(CallAt(a, {0}).r0, 0u) << std::hex << a;
        }
        for (u32 a : kKind1Copies) {
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(CallAt(a, {e}).r0, c.kind1) << std::hex << a << " kind " << c.kind;
            watch.ExpectUnchanged();
            EXPECT_EQ(CallAt(a, {0}).r0, 0u) << std::hex << a;
        }
    }
}

TEST_F(EntityGatesTest, LeaderTestByF1OrAHeldRecord14) {
    const struct {
        u32 f1, flag, leader, heldFlags, heldId;
        bool noHeld;
        u32 want, gatedCalls;
    } cases[] = {
        {1, 0, 1, 0x00, 0, true, 1, 0},                                        // +0xF1 at 1 passes whatever the rest
        {1, 1, 0, 0x01, 14, false, 1, 0},                                      // decided before the held test
        {2, 1, 0, 0x01, 14, false, 1, 1},    {2, 1, 0, 0x09, 14, false, 0, 1}, // a marked record does not count
        {2, 1, 0, 0x01, 13, false, 0, 1},    {2, 1, 0, 0x00, 14, false, 0, 1},
        {2, 1, 0, 0x01, 14, true, 0, 1},                                       // condition 111 hides the record
        {2, 1, 1, 0x01, 14, false, 0, 0},                                      // a leader is never asked
        {2, 1, 0x80, 0x01, 14, false, 0, 0}, {2, 0, 0, 0x01, 14, false, 0, 0}, // nor without the flag
        {0, 1, 0, 0x00, 0, false, 0, 1},
    };
    const u32 d = ActorData(5);
    for (const auto& c : cases) {
        ForgetCalls();
        held.clear();
        if (c.noHeld) held[e] = {kNoHeldCondition};
        Put8(d + kDataByteF1, c.f1);
        Put8(d + kDataLeader, c.leader);
        Put8(d + kDataHeldItem + kGameRecFlags, c.heldFlags);
        Put16(d + kDataHeldItem + kGameRecId, c.heldId);
        EXPECT_EQ(CallChanging(EntityKind1LeaderTest_routine, {e, c.flag}, {}), c.want)
            << c.f1 << " " << c.flag << " " << c.leader << " " << c.heldFlags;
        // The gated flag test of 14, which asks nothing of the held record under condition 111.
        ExpectCallsTo(kGated,
                      c.gatedCalls ? std::vector<fentest::ArgList>{{e, 14}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(kFlags62, c.gatedCalls && !c.noHeld ? std::vector<fentest::ArgList>{{e, 14}}
                                                          : std::vector<fentest::ArgList>{});
    }
}

TEST_F(EntityGatesTest, LeaderTestOfNoEntityReadsNoData) {
    Put8(ActorData(5) + kDataByteF1, 1);
    Free(e);
    EXPECT_EQ(CallChanging(EntityKind1LeaderTest_routine, {e, 1}, {}), 0u);
    EXPECT_EQ(CallChanging(EntityKind1LeaderTest_routine, {0, 1}, {}), 0u);
    EXPECT_TRUE(CallsTo(kGated).empty());
}

TEST_F(EntityGatesTest, FollowUpStacksKind1OnlyUnderCondition109) {
    // The stacking's services: the message log and names, the effect
    // wrappers, the status mask, a duration of 3 without a draw, the level's
    // tables (every kind of level 0) and its texts by level.
    UseMessageLog();
    UseCreatureNames();
    UseEffectCues();
    UseStatusServices();
    UseGenerator();
    Plant32(0x0231492C, kRate), Put16(kRate, 3), Put16(kRate + 2, 3);
    for (u32 pool : {0x02314930u, 0x02314934u}) Plant32(pool, pool & 0xFFFF);
    Plant32(0x02314938, kLevelTexts);
    for (u32 level = 0; level < 5; level++) Put16(kLevelTexts + 2 * level, 0x4900 + level);
    PlantLevelWords(kLevelBits, 0x7000, 0x7000, kRecordCell, kRecord);
    Plant32(0x02052870, kKindsPtr), Plant32(kKindsPtr, kKinds), Fill(kKinds, 68 * 8, 0);
    Plant32(0x022E4518, 0x35); // PlayEffectLitI's effect
    const u32 user = PutActor(1), d = ActorData(5);
    Put16(d + kDataId, 5); // a kind of the planted table
    NameActor(5);
    shown = {e};
    for (bool has : {false, true}) {
        ForgetCalls();
        TakeLogged();
        held.clear();
        held[user] = {kFollowUpCondition}; // the user's own conditions do not count
        if (has) held[e] = {kFollowUpCondition};
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(Call(ApplyCondition6DFollowUp_routine, {user, e}).r0, has ? 1u : 0u);
        own.ExpectStores({});
        // The blocking tests of the stacking ask condition 111 too.
        std::vector<fentest::Call> asked;
        for (const auto& c : CallsTo(EntityHasCondition_routine.address))
            if (c.r1 != kNoHeldCondition) asked.push_back(c);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].r0, e);
        EXPECT_EQ(asked[0].r1, kFollowUpCondition);
        const auto stacked = CallsTo(kStack114);
        ASSERT_EQ(stacked.size(), has ? 1u : 0u);
        if (has) {
            EXPECT_EQ(stacked[0].r0, user);
            EXPECT_EQ(stacked[0].r1, e);
            EXPECT_EQ(stacked[0].r2, 1u) << "kind 1";
            EXPECT_EQ(stacked[0].r3, 0u) << "a rolled duration";
            EXPECT_EQ(stacked[0].stack[0] & 0xFF, 0u) << "no message at the top level";
        }
        // Stacked: the first raising slot holds the rolled 3 turns plus one,
        // the level rises to 1 with its effect and text about the pair, and
        // the entity may act once more.
        EXPECT_EQ(Peek8(d + 0x114), has ? 4u : 0u);
        EXPECT_EQ(Peek32(d + kDataLevel110), has ? 1u : 0u);
        using Cue = std::vector<std::pair<u32, u32>>;
        EXPECT_EQ(Cues(), has ? Cue({{e, 0x35}}) : Cue());
        EXPECT_EQ(TakeLogged(), has ? (std::vector<ov29real::Logged>{{user, "T" + std::to_string(0x4901)}})
                                    : std::vector<ov29real::Logged>{});
        EXPECT_EQ(Peek8(d + kDataMoreActions), has ? 1u : 0u);
        if (has) {
            EXPECT_EQ(SlotText(kLogSecond, 0), ActorName(5)) << "the target named";
        }
    }
}

TEST_F(EntityGatesTest, StatusD8Value6) {
    const u32 d = ActorData(5);
    for (u32 v : {0u, 5u, 6u, 7u, 0x106u}) {
        Put8(d + kDataByteD8, v & 0xFF);
        EXPECT_EQ(CallChanging(EntityStatusD8Is6_routine, {e}, {}), (v & 0xFF) == 6 ? 1u : 0u) << v;
    }
    Put8(d + kDataByteD8, 6);
    Free(e);
    EXPECT_EQ(CallChanging(EntityStatusD8Is6_routine, {e}, {}), 0u);
    EXPECT_EQ(CallChanging(EntityStatusD8Is6_routine, {0}, {}), 0u);
}

TEST_F(EntityGatesTest, FixedMessageNamesTheEntityWhenSeen) {
    UseMessageLog();
    Plant32(0x022E2B64, kUnknownText);
    ov29services::texts[kUnknownText] = "someone";
    ov29services::texts[kFixedText] = "A shadow stirs.";
    Plant32(0x02318728, kFixedText);
    const u32 other = Special();
    Plant32(other + kEntKind, kKindSpecial);
    Ov29Through(FormatEntityName_routine.address, &FormatEntityName); // recorded on its way
    for (bool seen : {false, true}) {
        ForgetCalls();
        shown.clear();
        if (seen) shown.insert(other);
        const u32 slot0 = kLogSecond + kSsParams + 0x38;
        Plant32(slot0, 0);
        fentest::MemoryWatch watch = WatchMemory();
        Call(LogEntityFixedMessage_routine, {other});
        EXPECT_EQ(String(Peek32(slot0)), "someone") << "slot 0 named either way";
        ExpectCallsTo(FormatEntityName_routine.address, {{0, other, 0}}); // (slot, entity, 0)
        // The entity kept; of the log's state, the name's slot alone unless
        // the line is logged (the log's rows are its own).
        const std::vector<std::pair<u32, u32>> log{{kLogSecond, kLogSecond + ov29::kSecondBytes}};
        watch.ExpectChangesWithin({{other, other + kGridEntityBytes}, log[0]},
                                  (seen ? watch.AsLeftWithin(log) : std::vector<fentest::ChangedBytes>{}) +
                                      std::vector{fentest::At32(slot0, Peek32(slot0))});
        EXPECT_EQ(TakeLogged(), (seen ? std::vector<ov29real::Logged>{{other, "A shadow stirs."}}
                                      : std::vector<ov29real::Logged>{}));
    }
}

} // namespace
} // namespace entity_gates_test
