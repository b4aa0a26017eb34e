// Skill redirect records over synthetic grid-mode entities, with every
// overlay-29 service a scripted double.
#include "game/main/itcm/tests/itcm_fixture.h"

#include <map>
#include <set>

namespace redirect_test {
namespace {

using namespace itcmtest;

constexpr u32 kIsActor = EntityIsKind1_at_0231A9D4_routine.address,
              kHasCondition = EntityHasCondition_routine.address, kExists = EntityExists_at_02319F8C_routine.address,
              kPrepare = RedirectRecordsPrepare_routine.address, kKindOf = ActionDefByte2_routine.address,
              kTargetCode = DefInstTargetCode_routine.address, kRelation = EntityConditionState_routine.address,
              kClearFlags = ClearDirectionTakenFlags_routine.address, kCanSee = EntityCanSeeEntity_routine.address,
              kApplies = AddTargetCandidate_routine.address, kDefInstInit = DefInstInit_routine.address;
constexpr u32 kModeStatePtr = 0x02100000, kModeState = 0x02110000, kKinds = 0x02100010;
constexpr u32 kRecords = kModeState + 0x198E4;

class RedirectTest : public ItcmTest {
protected:
    void SetUp() override {
        ItcmTest::SetUp();
        Install<kIsActor, kHasCondition, kExists, kPrepare, kKindOf, kTargetCode, kRelation, kClearFlags, kCanSee,
                kApplies, kDefInstInit>();
        Wr32(0x01FFBF74, kModeStatePtr);
        Wr32(kModeStatePtr, kModeState);
        Wr32(0x01FFBF70, kKinds);
        Wr8(kKinds, 4), Wr8(kKinds + 1, 6);
        PlantZero(kRecords, 64); // the redirect records, every entry empty
        conditions.clear(), unseen.clear(), relation.clear();
        On(kIsActor, [this](u32* r) { r[0] = r[0] && Rd32(r[0]) == 1; });
        On(kExists, [this](u32* r) { r[0] = r[0] && Rd32(r[0]) != 0; });
        On(kHasCondition, [this](u32* r) { r[0] = conditions.count({r[0], r[1]}); });
        On(kCanSee, [this](u32* r) { r[0] = !unseen.count(r[1]); });
        On(kApplies, [this](u32* r) {
            const u32 inst = Rd32(r[13]);
            appliesArgs = {r[0], r[1], r[2], r[3], Rd32(inst + 4), Rd32(r[13] + 4)};
            r[0] = applies ? 7 : 0;
        });
        On(kDefInstInit, [this](u32* r) { Wr8(r[0], 5), Wr16(r[0] + 4, r[1]), Wr16(r[0] + 6, 0); });
        On(kKindOf, [this](u32* r) { r[0] = skillKind; });
        On(kTargetCode, [this](u32* r) { r[0] = targetCode; });
        On(kRelation, [this](u32* r) { r[0] = relation.count(r[0]) ? relation[r[0]] : 1; });
    }
    // An entity at `e` with its data block 0x100 above it; the data's other
    // fields 0 (not lifted, nothing held).
    u32 Entity(u32 e, u32 kind, u32 side, u32 secondSide, u32 tag) {
        const u32 data = e + 0x100;
        PlantZero(data, 0x200);
        Wr32(e, kind), Wr32(e + 0xB4, data);
        Wr8(data + 6, side), Wr8(data + 8, secondSide), Wr32(data + 0xB0, tag);
        Wr8(data + 7, 0x5A), Wr8(data + 9, 0x5A); // beside the side bytes: a wider read shows
        return e;
    }
    std::set<std::pair<u32, u32>> conditions;
    std::set<u32> unseen;
    std::map<u32, u32> relation;
    bool applies = true;
    u32 skillKind = 4, targetCode = 0;
    std::vector<u32> appliesArgs;
};

TEST_F(RedirectTest, QualifiesNeedsSightAndAnApplyingSkill) {
    const u32 a = Entity(0x02120000, 1, 0, 0, 0), b = Entity(0x02121000, 1, 0, 0, 0);
    doubles.log.clear();
    EXPECT_EQ(RunChanging(RedirectEntityQualifies_routine.address, {a, b}), 1u);
    EXPECT_EQ(appliesArgs, (std::vector<u32>{0, 48, a, b, 0, 1})); // definition id 0, flag 1
    // b seen from a; one definition instance of the frame, of id 0, handed on as the first stack word.
    ExpectCallsTo(kCanSee, {{a, b}});
    // Entered at the fixture's stack top: r4, r5, lr saved, then 16 bytes, the instance above the two
    // outgoing stack words.
    const u32 inst = kStackTop - 12 - 16 + 8;
    ExpectCallsTo(kDefInstInit, {{inst, 0}});
    ExpectCallsTo(kApplies, {{0, 48, a, b, inst, 1}});
    EXPECT_EQ(CallsTo(kClearFlags).size(), 1u);
    applies = false;
    EXPECT_EQ(RunChanging(RedirectEntityQualifies_routine.address, {a, b}), 0u);
    unseen.insert(b);
    doubles.log.clear();
    EXPECT_EQ(RunChanging(RedirectEntityQualifies_routine.address, {a, b}), 0u);
    EXPECT_TRUE(CallsTo(kApplies).empty());
}

TEST_F(RedirectTest, RecordingFillsOnlyEmptyEntriesOfTheCandidatesSide) {
    const u32 a = Entity(0x02120000, 1, 0, 0, 0);
    const u32 b = Entity(0x02121000, 1, 1, 0, 0xB0B1B2B3); // side 1
    const u32 c = Entity(0x02122000, 1, 1, 1, 0xC0C1C2C3); // second side byte: side 0
    conditions = {{b, 50}, {b, 122}, {c, 50}};
    {
        doubles.log.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Run(RecordRedirectEntity_routine.address, {a, b});
        ExpectCallsTo(kIsActor, {{b}});
        ExpectCallsTo(kHasCondition, {{b, 50}, {b, 122}}); // (entity, condition): each side's condition asked
        // Both of side 1's entries: the entity and its tag.
        watch.ExpectChanges({fentest::At32(kRecords + 16, b), fentest::At32(kRecords + 20, 0xB0B1B2B3),
                             fentest::At32(kRecords + 24, b), fentest::At32(kRecords + 28, 0xB0B1B2B3)});
    }
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run(RecordRedirectEntity_routine.address, {a, c});
        watch.ExpectChanges({fentest::At32(kRecords, c), fentest::At32(kRecords + 4, 0xC0C1C2C3)});
    }
    // An occupied entry is kept, even when its entity has been replaced.
    const u32 d = Entity(0x02123000, 1, 1, 0, 0xD0D1D2D3);
    conditions.insert({d, 50}), conditions.insert({d, 122});
    Wr32(b + 0x100 + 0xB0, 0x1111);
    Wr32(kRecords + 24, a); // the second entry taken by an entity whose address has a low half of 0
    const u32 e = Entity(0x02124000, 2, 0, 0, 0);
    conditions.insert({e, 122});
    Wr32(kRecords, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Run(RecordRedirectEntity_routine.address, {a, d});
    // Not an actor, or not qualifying: nothing recorded.
    Run(RecordRedirectEntity_routine.address, {a, e});
    unseen.insert(c);
    Run(RecordRedirectEntity_routine.address, {a, c});
    watch.ExpectUnchanged();
}

TEST_F(RedirectTest, RefreshOffersTheLiveThirdListExceptItself) {
    const u32 me = Entity(0x02120000, 1, 0, 0, 0);
    const u32 b = Entity(0x02121000, 1, 0, 0, 0x77665544), c = Entity(0x02122000, 0, 0, 0, 0);
    Wr32(kModeState + 0x12B28 + 4 * 20, me);
    Wr32(kModeState + 0x12B28 + 4 * 25, c); // not live
    Wr32(kModeState + 0x12B28 + 4 * 39, b);
    Wr32(kModeState + 0x12B28 + 4 * 3, b); // party list: not offered
    conditions = {{b, 50}};
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run(RefreshRedirectRecords_routine.address, {me});
        watch.ExpectChanges({fentest::At32(kRecords, b), fentest::At32(kRecords + 4, 0x77665544)});
    }
    ExpectCallsTo(kPrepare, {{me}});
    EXPECT_EQ(CallsTo(kExists).at(0).r0, me) << "the refresher itself first";
    EXPECT_EQ(CallsTo(kIsActor).size(), 1u); // only b reached the recorder
    // A refresher that does not exist offers nothing.
    Wr32(kRecords, 0);
    Wr32(me, 0);
    Run(RefreshRedirectRecords_routine.address, {me});
    EXPECT_EQ(Rd32(kRecords), 0u);
}

TEST_F(RedirectTest, FindReturnsTheFirstValidRecordedEntity) {
    const u32 user = Entity(0x02120000, 1, 0, 0, 0), target = Entity(0x02121000, 1, 1, 0, 0);
    const u32 e0 = Entity(0x02122000, 1, 0, 0, 0xE0E100E0), e1 = Entity(0x02123000, 1, 1, 0, 0xE1E100E1);
    const u32 slot = 0x02130000;
    auto find = [&](u32 k) { return RunChanging(FindRedirectEntity_routine.address, {user, target, slot, k}); };
    Wr32(kRecords + 0, e0), Wr32(kRecords + 4, 0xE0E100E0);
    Wr32(kRecords + 16 + 0, e1), Wr32(kRecords + 16 + 4, 0xE1E100E1);
    doubles.log.clear();
    EXPECT_EQ(find(0), e0);
    // The user and its skill slot asked of, then side 0's entity and its relation to the user.
    ExpectCallsTo(kHasCondition, {{user, 83}});
    ExpectCallsTo(kKindOf, {{user, slot}});
    ExpectCallsTo(kTargetCode, {{user, slot, 0}});
    ExpectCallsTo(kIsActor, {{e0}});
    ExpectCallsTo(kRelation, {{e0, user, 1, 0}});
    // Side 0's entity replaced (its tag changed in the high half alone): side 1 answers.
    Wr32(e0 + 0x100 + 0xB0, 0xE0E200E0);
    EXPECT_EQ(find(0), e1);
    EXPECT_EQ(find(1), 0u); // entry 1 is empty on both sides
    Wr32(e0 + 0x100 + 0xB0, 0xE0E100E0);
    // clang-format off
    struct Case {
        const char* what;
        std::function<void()> setup;
        u32 want;
    } cases[] = {
        {"condition 83 on the user", [&] { conditions.insert({user, 83}); }, 0},
        {"another skill kind", [&] { skillKind = 6; }, 0},
        {"target code 0x7x", [&] { targetCode = 0x73; }, 0},
        {"target code 0x8x", [&] { targetCode = 0x83; }, e0},
        {"relation not 1", [&] { relation[e0] = 2; }, e1},
        {"target's block byte", [&] { Wr8(target + 0x100 + 0x10B, 1); }, 0},
        {"recorded's block byte", [&] { Wr8(e1 + 0x100 + 0x10B, 1), relation[e0] = 0; }, 0},
        {"block byte but it is the target", [&] { Wr8(e0 + 0x100 + 0x10B, 1), Wr32(kRecords + 16, 0); }, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        conditions.clear(), relation.clear(), skillKind = 4, targetCode = 0;
        Wr8(target + 0x100 + 0x10B, 0), Wr8(e0 + 0x100 + 0x10B, 0), Wr8(e1 + 0x100 + 0x10B, 0);
        Wr32(kRecords + 16, e1);
        c.setup();
        EXPECT_EQ(find(0), c.want);
    }
    // A recorded entity with a block byte is returned when it is the chosen target.
    Wr8(e0 + 0x100 + 0x10B, 1);
    conditions.clear(), relation.clear();
    EXPECT_EQ(RunChanging(FindRedirectEntity_routine.address, {user, e0, slot, 0}), e0);
    // Entry 1 is matched against the table's second kind.
    Wr32(kRecords + 8, e1), Wr32(kRecords + 12, 0xE1E100E1);
    skillKind = 6;
    EXPECT_EQ(find(1), e1);
    // Two sides only: a valid entity just past side 1 is never read.
    skillKind = 4;
    Wr8(e0 + 0x100 + 0x10B, 0);
    Wr32(kRecords + 0, 0), Wr32(kRecords + 16, 0);
    Wr32(kRecords + 32, e0), Wr32(kRecords + 36, 0xE0E100E0);
    EXPECT_EQ(find(0), 0u);
}

} // namespace
} // namespace redirect_test
