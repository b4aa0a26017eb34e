// Taking a game record: from a target of the other side (id 0 refused
// silently, its record only), from a party-side target (its record and the
// matching shared record), and the shared-table search (n random tries then
// each index, skips, the stop at a refused check). The shared table's count,
// removal and packing, the main program's 16-bit draws and the entity names
// of the messages are the real routines; the record checks, the message and
// the record's application are doubled to their contracts.
#include <set>
#include <vector>

#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/placement_fixture.h"

namespace held_take_test {
namespace {
using namespace placement_fixture;

constexpr u32 kEligible = RecordIdInRangeCheck_routine.address, kTakeCheck = RecordUseAllowedCheck_routine.address,
              kShow = ShowMessageArg_routine.address, kLog = LogMessageIfSeen2_routine.address,
              kNote = NoteGoalObjectIfAllowed_routine.address, kApply = ApplyGameRecToEntity_routine.address;
constexpr u32 kGameStateCell = 0x0224F000, kGameState = 0x0224F100, kShared = 0x0224F600, kSeed = 0x0224FA00;
// The main program's 16-bit generator: the next state of a seed.
constexpr u32 Next16(u32 v) { return (v * 109 + 1021) & 0xFFFF; }
constexpr u32 kTakenText = 0x0510, kSharedText = 0x0518;

class HeldTakeTest : public grid_services::WithMessageArgs<PlacementTest> {
protected:
    void SetUp() override {
        WithMessageArgs::SetUp();
        UseMessageArgs();
        Plant32(0x022FB514, kGameStateCell);
        Plant32(0x0200D30C, kGameStateCell); // the record routines' own word
        Plant32(0x02002270, kSeed);
        Put16(kSeed, 0x1234);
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
        for (u32 a : {kShow, kLog, kNote}) Ov29Double(a);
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
    // The ids of the shared records in use, in table order.
    std::vector<u32> SharedIds() {
        std::vector<u32> out;
        for (u32 i = 0; i < 50; i++)
            if (Peek8(kShared + 6 * i) & 1) out.push_back(Peek16(kShared + 6 * i + 4));
        return out;
    }

    std::vector<u32> applied;
    u32 actor = 0, target = 0;
};

TEST_F(HeldTakeTest, OtherSideTargetLosesOnlyItsRecord) {
    Shared(0, 1, 0, 150);
    Put16(kShared + 2, 0x22); // equal to the record taken below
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
    EXPECT_EQ(Named(), (std::vector<std::vector<u32>>{{0, Data(actor), 0}, {1, Data(target), 0}}));
    EXPECT_EQ(SharedIds(), std::vector<u32>{150}) << "the shared copy stays";
    EXPECT_EQ(Bytes(Data(target) + kDataHeldItem, 6), std::vector<u8>(6, 0)) << "cleared by the real routine";
}

TEST_F(HeldTakeTest, PartyTargetLosesItsRecordAndTheSharedOne) {
    Put8(Data(target) + kDataSide, 0);
    Held(1, 150);
    Shared(0, 1, 0, 300);
    Shared(1, 1, 0, 150);
    Put16(kShared + 6 + 2, 0x22); // the held record's copy
    Shared(2, 1, 0, 301);
    EXPECT_EQ(Take(), 1u);
    EXPECT_EQ(applied, (std::vector<u32>{150}));
    EXPECT_EQ(SharedIds(), (std::vector<u32>{300, 301})) << "the matching shared record removed, the rest packed";
    EXPECT_EQ(Bytes(Data(target) + kDataHeldItem, 6), std::vector<u8>(6, 0));
    EXPECT_EQ(Peek16(kSeed), 0x1234u) << "no draw";
}

TEST_F(HeldTakeTest, SharedTableSearch) {
    Put8(Data(target) + kDataSide, 0);
    Held(0, 0);
    // The table packed, as the record routines keep it.
    const auto layOut = [&](u32 holder2) {
        Fill(kShared, 50 * 6, 0);
        Shared(0, 1, 1, 200); // held by a member: skipped
        Shared(1, 1, 0, 50);  // not eligible
        Shared(2, 1, holder2, 202);
    };
    // Three records in use: three draws below 3 first, then each index.
    layOut(0);
    EXPECT_EQ(Take(), 1u);
    EXPECT_EQ(applied, (std::vector<u32>{202}));
    EXPECT_EQ(ArgsOf(kLog, 3), (std::vector<std::vector<u32>>{{actor, target, kSharedText}}));
    EXPECT_EQ(SharedIds(), (std::vector<u32>{200, 50})) << "the record taken is removed";
    EXPECT_EQ(Peek16(kSeed), Next16(Next16(Next16(0x1234)))) << "n random tries drawn first";

    layOut(1);
    EXPECT_EQ(Take(), 0u) << "2n tries, all skipped";
    EXPECT_TRUE(CallsTo(kLog).empty());
    EXPECT_EQ(SharedIds(), (std::vector<u32>{200, 50, 202}));

    layOut(0);
    Shared(0, 1, 0, 203);
    refused = {203};
    Put16(kSeed, 0); // the first draw, 1021 * 3 >> 16, is index 0
    EXPECT_EQ(Take(), 0u) << "a refusal stops the search";
    EXPECT_EQ(CallsTo(kTakeCheck).size(), 1u);
    EXPECT_EQ(SharedIds(), (std::vector<u32>{203, 50, 202}));

    Fill(kShared, 50 * 6, 0);
    Put16(kSeed, 0x1234);
    EXPECT_EQ(Take(), 0u);
    EXPECT_EQ(Peek16(kSeed), 0x1234u) << "no record in use, no draw";
}

} // namespace
} // namespace held_take_test
