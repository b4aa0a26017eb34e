// Taking a game record: from a target of the other side (id 0 refused
// silently, its record only), from a party-side target (its record and the
// matching shared record), and the shared-table search (n random tries then
// each index, skips, the stop at a refused check). The record checks and the
// shared table's routines are doubled to their contracts.
#include <set>
#include <vector>

#include "game/overlays/ov29/tests/placement_fixture.h"

namespace held_take_test {
namespace {
using namespace placement_fixture;

constexpr u32 kEligible = RecordIdInRangeCheck_routine.address, kTakeCheck = RecordUseAllowedCheck_routine.address,
              kName = FormatEntityName_routine.address, kShow = ShowMessageArg_routine.address,
              kLog = LogMessageIfSeen2_routine.address, kNote = NoteGoalObjectIfAllowed_routine.address,
              kDiscard = GameRecRemoveMatch_routine.address, kClear = GameRecClear_routine.address,
              kApply = ApplyGameRecToEntity_routine.address, kCount = GameRecCountUsed_routine.address,
              kRand = Rand16Below_routine.address;
constexpr u32 kGameStateCell = 0x0224F000, kGameState = 0x0224F100, kShared = 0x0224F600;
constexpr u32 kTakenText = 0x0510, kSharedText = 0x0518;

class HeldTakeTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        Plant32(0x022FB514, kGameStateCell);
        Plant32(kGameStateCell, kGameState);
        Plant32(kGameState + 0x384, kShared);
        Plant32(0x022FB510, kTakenText);
        Plant32(0x022FB518, kSharedText);
        Ov29Fake(kEligible, [](u32* r) { return static_cast<s32>(r[0]) >= 100 ? 1u : 0u; });
        Ov29Fake(kTakeCheck, [this](u32* r) {
            EXPECT_EQ(r[0], actor);
            return refused.count(RecompRead16(r[1] + 4)) ? 0u : 1u;
        });
        Ov29Fake(kApply, [this](u32* r) {
            EXPECT_EQ(r[0], 0u);
            EXPECT_EQ(r[1], 0u);
            EXPECT_EQ(r[2], 0u);
            EXPECT_EQ(r[3], target);
            EXPECT_EQ(fen::StackArg(0), actor);
            applied.push_back(RecompRead16(fen::StackArg(1) + 4));
        });
        for (u32 a : {kName, kShow, kLog, kNote}) Ov29Double(a);
        Spy(kDiscard);
        Fake(kCount, [this](u32*) { return used; });
        Fake(kRand, [this](u32* r) {
            EXPECT_EQ(r[0], used);
            return (draws++ * 7) % used;
        });
        actor = PutActor(1);
        target = PutActor(6);
        Fill(kShared, 50 * 6, 0);
    }
    void Held(u32 flags, u32 id) {
        Put8(Data(target) + kDataHeldItem, flags);
        Put8(Data(target) + kDataHeldItem + 1, 0);
        Put16(Data(target) + kDataHeldItem + 2, 0x22);
        Put16(Data(target) + kDataHeldId, id);
    }
    void Shared(u32 i, u32 flags, u32 holder, u32 id) {
        Put8(kShared + 6 * i, flags);
        Put8(kShared + 6 * i + 1, holder);
        Put16(kShared + 6 * i + 4, id);
    }
    u32 Take() {
        ForgetCalls();
        applied.clear();
        return Call(TakeHeldRecord_routine, {actor, target}).r0;
    }

    std::set<u32> refused;
    std::vector<u32> applied;
    u32 used = 0, draws = 0;
    u32 actor = 0, target = 0;
};

TEST_F(HeldTakeTest, OtherSideTargetLosesOnlyItsRecord) {
    Held(1, 0);
    EXPECT_EQ(Take(), 0u);
    EXPECT_TRUE(CallsTo(kLog).empty()) << "id 0: no message";
    Held(1, 50);
    EXPECT_EQ(Take(), 0u) << "not eligible";
    Held(1, 150);
    refused = {150};
    EXPECT_EQ(Take(), 0u);
    refused.clear();
    EXPECT_EQ(Take(), 1u);
    EXPECT_EQ(applied, (std::vector<u32>{150})) << "the stack copy of the record";
    EXPECT_EQ(ArgsOf(kLog, 3), (std::vector<std::vector<u32>>{{actor, target, kTakenText}}));
    EXPECT_EQ(ArgsOf(kNote, 2), (std::vector<std::vector<u32>>{{actor, Data(target) + kDataHeldItem}}));
    EXPECT_EQ(ArgsOf(kName, 2), (std::vector<std::vector<u32>>{{0, actor}, {1, target}}));
    EXPECT_TRUE(CallsTo(kDiscard).empty());
    EXPECT_EQ(Bytes(Data(target) + kDataHeldItem, 6), std::vector<u8>(6, 0)) << "cleared by the real routine";
}

TEST_F(HeldTakeTest, PartyTargetLosesItsRecordAndTheSharedOne) {
    Put8(Data(target) + kDataSide, 0);
    Held(1, 150);
    EXPECT_EQ(Take(), 1u);
    EXPECT_EQ(ArgsOf(kDiscard, 1), (std::vector<std::vector<u32>>{{Data(target) + kDataHeldItem}}));
    EXPECT_EQ(applied, (std::vector<u32>{150}));
    EXPECT_TRUE(CallsTo(kCount).empty());
}

TEST_F(HeldTakeTest, SharedTableSearch) {
    Put8(Data(target) + kDataSide, 0);
    Held(0, 0);
    used = 4;
    Shared(0, 1, 1, 200); // held by a member: skipped
    Shared(1, 1, 0, 50);  // not eligible
    Shared(2, 0, 0, 201); // not in use
    Shared(3, 1, 0, 202);
    EXPECT_EQ(Take(), 1u);
    EXPECT_EQ(applied, (std::vector<u32>{202}));
    EXPECT_EQ(ArgsOf(kLog, 3), (std::vector<std::vector<u32>>{{actor, target, kSharedText}}));
    EXPECT_EQ(ArgsOf(kDiscard, 1), (std::vector<std::vector<u32>>{{kShared + 18}}));
    EXPECT_EQ(CallsTo(kRand).size(), 4u) << "n random tries drawn first";

    Shared(3, 1, 1, 202);
    EXPECT_EQ(Take(), 0u) << "2n tries, all skipped";
    EXPECT_TRUE(CallsTo(kLog).empty());

    Shared(3, 1, 0, 202);
    Shared(0, 1, 0, 203);
    refused = {203};
    draws = 0; // the first random index is 0
    EXPECT_EQ(Take(), 0u) << "a refusal stops the search";
    EXPECT_EQ(CallsTo(kTakeCheck).size(), 1u);

    used = 0;
    EXPECT_EQ(Take(), 0u);
    EXPECT_TRUE(CallsTo(kRand).empty());
}

} // namespace
} // namespace held_take_test
