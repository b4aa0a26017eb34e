// The join roll on a user and an adjacent target of the grid fixture: the
// refusals in their order, the chance from the kind table with its halving,
// the bonus chain and the adjustment table, the roll below 1000 from the
// mode's real generator and the free team entry. The area table, the floor
// goal tests, the team walks and searches, the kind table, the condition
// and kind-byte tests run for real. Doubled by their contracts: the grid
// kind test, the id exclusion list and the block relay (not translated), the
// held record's flag test (not translated), the routines behind the
// condition veneer's, the data-byte forwarder's and the team walk's words,
// and the leader test under the real sight test (from a corridor tile); the
// panels' refresh and the game variable test are doubled too (overlay 10's
// team panels and the game variable table are not laid out here).
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "game/overlays/ov29/tests/ent_grid_fixture.h"
#include "game/overlays/ov29/tests/generator.h"

namespace upk_join_roll_test {
namespace {
using namespace ent_grid_fixture;
using ov29generator::Draw;

constexpr u32 kArea = 5, kTargetId = 300, kQ = 200, kP = 350, kR = 0x10000 - 700;
constexpr u32 kConditionTest = 0x02244000, kByteTest = 0x02244100, kWalkTest = 0x02244200;
constexpr u32 kAreaTable = 0x02244400, kBonuses = 0x02244800, kAdjust = 0x02244900, kTeamCell = 0x02244A00,
              kTeam = 0x02245000, kRoutineTable = 0x02244B00, kGlobalBytes = 0x02244C00;
constexpr u32 kSees = EntityCanSeeEntity_routine.address, kRelay = RelayPartyBlocks_routine.address,
              kPanels = PartyPanelsRefresh_routine.address, kVar6F = GameVar6FIsSet_routine.address,
              kSpecial = GridKindSpecial_routine.address, kIdAllowed = JoinIdAllowed_routine.address,
              kFlags62 = EntityFlags62_routine.address;
constexpr u32 kTeamLimit = 12;

class UpkJoinRollTest : public ov29generator::WithGenerator<EntGridFixture> {
protected:
    void SetUp() override {
        WithGenerator::SetUp();
        UseGenerator();
        Plant32(0x0230E024, kModeStatePointerWord);
        Plant32(0x0230E028, kP);
        Plant32(0x0230E02C, kQ);
        Plant32(0x0230E030, kR);
        Plant32(0x0230E034, 0x7FFF);
        for (u32 row = 0; row < 10; row++) {
            Plant32(0x0230E038 + 4 * row, kBonuses + 2 * row);
            Put16(kBonuses + 2 * row, 90 * (row + 1));
        }
        Plant32(0x0230E060, kAdjust);
        Fill(kAdjust, 0x100, 0);
        // The area table: bit 3 of entry kArea's word allows joins.
        Plant32(0x020513BC, kAreaTable);
        Fill(kAreaTable, 12 * 16, 0);
        Plant32(kAreaTable + 12 * kArea, 8);
        SetMs8(kMsAreaId, kArea);
        // The team table behind the walk and the free-entry search.
        for (u32 pool : {0x02055230u, 0x020559CCu}) Plant32(pool, kTeamCell);
        Plant32(0x020559D4, kTeamCell + 4);
        Plant32(kTeamCell + 4, kTeamLimit);
        Plant32(kTeamCell, kTeam);
        Fill(kTeam, 68 * kTeamLimit, 0);
        Plant32(0x02055238, kTeamLimit);
        Plant32(0x020559D0, kTeamLimit);
        Plant32(0x0204AFCC, kGlobalBytes);
        Fill(kGlobalBytes, 4, 0);
        Plant32(0x02055234, kRoutineTable);
        Plant32(kRoutineTable + 4, kWalkTest);
        // The team walk's test 1: (member kind, id) -> 1 when they are equal.
        Fake(kWalkTest, [](u32* r) { return static_cast<fen::s16>(r[0]) == static_cast<fen::s32>(r[1]) ? 1u : 0u; });
        // The condition routine behind the veneer's word: (entity, n).
        Plant32(0x02301D80, kConditionTest);
        Fake(kConditionTest, [this](u32* r) { return held.count({r[0], r[1]}) ? 1u : 0u; });
        // The data-byte forwarder's routine: (byte +0xBC) -> 1 refuses.
        Plant32(0x022FBDEC, kByteTest);
        Fake(kByteTest, [this](u32* r) { return r[0] == refusedByte ? 1u : 0u; });
        // Grid kind test: (): ModeState +0x40DA set and at most 164.
        Ov29Fake(kSpecial, [this](u32*) {
            const u32 k = Ms8(kMsGridKind);
            return k != 0 && k <= 164 ? 1u : 0u;
        });
        // Id exclusion list: (id) -> 1 allowed.
        Ov29Fake(kIdAllowed, [this](u32* r) { return excluded.count(r[0]) ? 0u : 1u; });
        // EntityFlags62(entity, n): the held record present and of id n.
        Ov29Fake(kFlags62, [this](u32* r) {
            const u32 d = Peek32(r[0] + kEntData);
            return (Peek8(d + kDataHeldFlags) & 9) == 1 && static_cast<u32>(S16(d + kDataHeldId)) == r[1] ? 1u : 0u;
        });
        // EntityKind1LeaderTest(entity, flag): 0 for no entity; 1 when data +0xF1
        // is 1; else, with the flag and no leader byte, the gated flag test 14.
        Ov29Fake(EntityKind1LeaderTest_routine.address, [this](u32* r) {
            if (r[0] == 0 || Peek32(r[0] + kEntKind) == 0) return 0u;
            const u32 d = Peek32(r[0] + kEntData);
            if (Peek8(d + kDataByteF1) == 1) return 1u;
            return r[1] != 0 && Peek8(d + kDataLeader) == 0 && (Peek8(d + kDataHeldFlags) & 9) == 1 &&
                           S16(d + kDataHeldId) == 14
                       ? 1u
                       : 0u;
        });
        SetMs8(kMsDisplay1A23D, 30); // the sight radius outside rooms
        Ov29Through(kSees, &EntityCanSeeEntity);
        Ov29Double(kRelay);
        Ov29Double(kPanels);
        // Game variable 0x6F set or not.
        Fake(kVar6F, [this](u32*) { return var6F; });
        user = Stand(0, 10, 10);
        target = Stand(5, 11, 9);
        Put8(Tile(11, 9) + kTileArea, 0xFF); // a corridor: sight by range
        Put16(ActorData(5) + kDataId, kTargetId);
        Kind(kTargetId, 40, 70);
    }
    void Kind(u32 id, s32 chance, s32 chanceAfter) {
        Put16(KindEntry(id) + 30, static_cast<u32>(chance));
        Put16(KindEntry(id) + 34, static_cast<u32>(chanceAfter));
    }
    void Id(u32 id) { Put16(ActorData(5) + kDataId, id); }
    // The state every refusal case starts from.
    void Reset() {
        ForgetCalls();
        Plant32(kAreaTable + 12 * kArea, 8);
        SetMs8(kMsAreaId, kArea);
        for (u32 field : {kMsGridKind, 0x760u, 0x761u, 0x762u, 0x75Du}) SetMs8(field, 0);
        Fill(kTeam, 68 * kTeamLimit, 0);
        Id(kTargetId);
        Stand(5, 11, 9);
        Put8(ActorData(0) + kDataHidden, 0);
        Put8(ActorData(5) + 0x48, 0);
        Put8(ActorData(5) + kDataByteBC, 0);
        refusedByte = 0x100;
        excluded.clear();
    }
    void Member(u32 i, u32 kind) {
        Put8(kTeam + 68 * i, 1);
        Put16(kTeam + 68 * i + 4, kind);
    }
    u32 Roll(u32 roll) {
        PlantDraws({{1000, roll}});
        return Call(JoinChanceRoll_routine, {user, target}).r0;
    }
    // Whether the roll got as far as the turn, the refresh and the draw.
    bool Turned() { return !CallsTo(kRelay).empty(); }

    u32 user = 0, target = 0, var6F = 0, refusedByte = 0x100;
    std::set<std::pair<u32, u32>> held;
    std::set<u32> excluded;
};

TEST_F(UpkJoinRollTest, RollBelowTheKindChanceJoins) {
    EXPECT_EQ(Roll(39), 1u);
    EXPECT_EQ(DrawsTaken(), 1u);
    const auto sights = CallsTo(kSees);
    ASSERT_EQ(sights.size(), 1u);
    EXPECT_EQ(sights[0].r0, target) << "the target turns toward the user";
    EXPECT_EQ(sights[0].r1, user);
    ASSERT_EQ(CallsTo(kRelay).size(), 1u);
    EXPECT_EQ(CallsTo(kRelay)[0].r0, 1u);
    EXPECT_EQ(CallsTo(kPanels).size(), 1u);
    ForgetCalls();
    EXPECT_EQ(Roll(40), 0u) << "a roll equal to the chance refuses";
    EXPECT_TRUE(Turned()) << "after the turn and the draw";
    var6F = 1;
    EXPECT_EQ(Roll(69), 1u) << "with variable 0x6F the second chance counts";
    EXPECT_EQ(Roll(70), 0u);
}

TEST_F(UpkJoinRollTest, NoFreeTeamEntryRefusesAfterTheRoll) {
    for (u32 i = 5; i < kTeamLimit; i++) Member(i, 900 + i);
    EXPECT_EQ(Roll(0), 0u);
    EXPECT_EQ(DrawsTaken(), 1u);
    Put8(kTeam + 68 * 9, 0);
    EXPECT_EQ(Roll(0), 1u);
}

TEST_F(UpkJoinRollTest, RefusalsBeforeTheTurnTouchNothing) {
    const struct {
        const char* what;
        std::function<void()> set;
    } cases[] = {
        {"joins not allowed in the area", [this] { Plant32(kAreaTable + 12 * kArea, 0xF7); }},
        {"special grid kind", [this] { SetMs8(kMsGridKind, 164); }},
        {"goal 11 subtype 3", [this] { SetMs8(0x760, 1), SetMs8(0x761, 11), SetMs8(0x762, 3); }},
        {"goal 10 subtype 6", [this] { SetMs8(0x760, 1), SetMs8(0x761, 10), SetMs8(0x762, 6); }},
        {"mode byte +0x75D", [this] { SetMs8(0x75D, 1); }},
        {"area 91 and id P", [this] { SetMs8(kMsAreaId, 91), Plant32(kAreaTable + 12 * 91, 8), Id(kP); }},
        {"area 91 and id P + 600", [this] { SetMs8(kMsAreaId, 91), Plant32(kAreaTable + 12 * 91, 8), Id(kP + 600); }},
        {"listed id in the team", [this] { Id(kQ + 142), Member(7, kQ + 142); }},
        {"data byte +0xBC refused", [this] { Put8(ActorData(5) + kDataByteBC, 9), refusedByte = 9; }},
        {"id excluded", [this] { excluded.insert(kTargetId); }},
        {"two columns apart", [this] { Stand(5, 12, 10); }},
        {"two rows apart", [this] { Stand(5, 10, 12); }},
        {"out of play", [this] { Put8(ActorData(5) + 0x48, 250); }},
        {"data byte +0xBC 7", [this] { Put8(ActorData(5) + kDataByteBC, 7); }},
    };
    for (const auto& c : cases) {
        Reset();
        c.set();
        EXPECT_EQ(Roll(0), 0u) << c.what;
        EXPECT_EQ(DrawsTaken(), 0u) << c.what;
        EXPECT_FALSE(Turned()) << c.what;
        EXPECT_TRUE(CallsTo(kSees).empty()) << c.what;
    }
    // Not turning refuses after the sight test only.
    Reset();
    Put8(ActorData(0) + kDataHidden, 1); // the user hidden from the target
    EXPECT_EQ(Roll(0), 0u);
    EXPECT_EQ(CallsTo(kSees).size(), 1u);
    EXPECT_FALSE(Turned());
}

TEST_F(UpkJoinRollTest, ListedIdsAreAskedOfTheTeamWalk) {
    // Each listed id joins while no team member is of its kind, and not once one is.
    const u32 listed[] = {145,      144, 146,      kQ,       kQ - 1,   272,      412, kQ + 142,
                          kQ + 146, 416, kQ + 147, kQ + 138, kQ + 139, kQ + 140, 700, 701};
    for (u32 id : listed) {
        Fill(kTeam, 68 * kTeamLimit, 0);
        Id(id);
        Kind(id, 1000, 1000);
        EXPECT_EQ(Roll(999), 1u) << id;
        Member(6, id);
        EXPECT_EQ(Roll(0), 0u) << id;
        EXPECT_EQ(DrawsTaken(), 0u) << id;
    }
    // An id not listed is not asked before the adjacency test: a member of
    // its kind halves its chance instead.
    Fill(kTeam, 68 * kTeamLimit, 0);
    Id(kTargetId);
    Member(6, kTargetId);
    EXPECT_EQ(Roll(19), 1u);
    EXPECT_EQ(Roll(20), 0u) << "40 halved";
}

TEST_F(UpkJoinRollTest, HalvingAndTheRefusedChance) {
    Member(6, kTargetId);
    const struct {
        s32 chance;
        u32 roll, joins;
    } cases[] = {{40, 19, 1}, {40, 20, 0}, {41, 19, 1}, {41, 20, 0}, {-1, 0, 0}, {0, 0, 0}, {2000, 999, 1}};
    for (const auto& c : cases) {
        Kind(kTargetId, c.chance, 0);
        EXPECT_EQ(Roll(c.roll), c.joins) << c.chance << " " << c.roll;
    }
    // A chance equal to the refused value refuses after the draw, whatever the roll.
    Fill(kTeam, 68 * kTeamLimit, 0);
    Plant32(0x0230E034, 40);
    Kind(kTargetId, 40, 0);
    EXPECT_EQ(Roll(0), 0u);
    EXPECT_EQ(DrawsTaken(), 1u);
}

TEST_F(UpkJoinRollTest, BonusChainTakesTheFirstUserTestOnly) {
    Kind(kTargetId, 0, 0);
    const struct {
        u32 userTest, targetByte, bonus;
    } cases[] = {{53, 0, 90},  {57, 0, 180},  {58, 0, 270}, {59, 6, 360},  {59, 2, 0}, {60, 2, 450}, {61, 9, 540},
                 {62, 3, 630}, {63, 13, 720}, {64, 4, 810}, {65, 10, 900}, {65, 9, 0}, {66, 0, 0}};
    for (const auto& c : cases) {
        Put8(ActorData(0) + kDataHeldFlags, 1);
        Put16(ActorData(0) + kDataHeldId, c.userTest);
        Put8(ActorData(5) + kDataKindBytes + 1, c.targetByte);
        if (c.bonus) {
            EXPECT_EQ(Roll(c.bonus - 1), 1u) << c.userTest << " " << c.targetByte;
            EXPECT_EQ(Roll(c.bonus), 0u) << c.userTest << " " << c.targetByte;
        } else {
            EXPECT_EQ(Roll(0), 0u) << c.userTest << " " << c.targetByte;
        }
    }
    // Condition 111 hides the user's held record from the chain.
    Put16(ActorData(0) + kDataHeldId, 53);
    held.insert({user, 111});
    EXPECT_EQ(Roll(0), 0u);
}

TEST_F(UpkJoinRollTest, Condition30AndTheUserGradeAdjustment) {
    Kind(kTargetId, 10, 0);
    // Condition 30 adds the first bonus once more.
    Plant32(ActorData(0) + kDataCondEffective, 1u << 30);
    EXPECT_EQ(Roll(99), 1u);
    EXPECT_EQ(Roll(100), 0u);
    Put8(ActorData(0) + kDataHeldFlags, 1);
    Put16(ActorData(0) + kDataHeldId, 53);
    EXPECT_EQ(Roll(189), 1u) << "10 + 90 + 90";
    EXPECT_EQ(Roll(190), 0u);
    // The adjustment of the user's grade byte, negative here.
    Put8(ActorData(0) + kDataLevel, 7);
    Put16(kAdjust + 14, static_cast<u32>(-150));
    EXPECT_EQ(Roll(39), 1u);
    EXPECT_EQ(Roll(40), 0u);
}

} // namespace
} // namespace upk_join_roll_test
