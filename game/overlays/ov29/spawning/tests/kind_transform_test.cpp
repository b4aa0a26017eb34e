// An entity's change of kind where it stands: the slot pair kept for a party
// entity and for a kind that needs no more, re-taken otherwise (with the
// fall-back to the old form and the old indices kept when both fail), the
// linked status released, the re-creation mode, a new serial number and the
// new kind's points. The creation path, the stats cache, the entity's block
// count, the mode's halfword table, the status-mask rebuild (over empty
// status tables) and the effect cue are the real ones.
#include <vector>

#include "game/overlays/ov29/tests/condition_bits.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/placement_fixture.h"

namespace kind_transform_test {
namespace {
using namespace placement_fixture;

constexpr u32 kNeed = KindBlockCount_routine.address, kRelease = IconElementRemove_routine.address,
              kResolve = ResolveFormKindId_routine.address, kFreeRun = ReleaseEntityBlocks_routine.address,
              kRelay = RelaySecondBlocks_routine.address, kFind = FindSecondBlocks_routine.address,
              kMark = MarkSecondBlocks_routine.address, kLinks = ReleaseStatusC4Links_routine.address,
              kMask = RefreshStatusMask_routine.address;
constexpr u32 kNewKind = 88, kChangeEffect = 0x0166;
constexpr u32 kTable16Offset = 0x2A000, kStatusTable = 0x0224F800;

class KindTransformTest : public grid_services::WithMessageArgs<
                              grid_services::WithRealCreation<ov29conditions::WithConditions<PlacementTest>>> {
protected:
    void SetUp() override {
        WithMessageArgs::SetUp();
        RealConditionB(conditions);
        UseCreationDoubles();
        UseRealCreation(0x300);
        UseEffectCues();
        Plant32(0x022E6690, kChangeEffect); // the change's effect, a literal of its wrapper
        Ov29Fake(kNeed, [this](u32*) { return need; });
        Ov29Fake(kResolve, [](u32* r) { return r[1] + 1000; });
        // The mode's halfword table: the form id's graphics resource is the next id.
        Plant32(0x022F73A0, kModeStatePointerWord);
        Plant32(0x022F73A4, kTable16Offset);
        SetMs16(kTable16Offset + 2 * (kNewKind + 1000), kNewKind + 1001);
        for (u32 a : {kRelease, kFreeRun, kRelay, kMark, kLinks}) Ov29Double(a);
        // The mask rebuild's fifteen status tables (all empty), points cap and state word.
        Fill(kStatusTable, 64, 0);
        for (u32 g = 0; g < 15; g++) Plant32(0x022E3D94 + 4 * g, kStatusTable);
        Plant32(0x022E3DD0, 999);
        Plant32(0x022E3DD4, kModeStatePointerWord);
        Ov29Through(kMask, &RefreshStatusMask);
        Ov29Fake(kFind, [this](u32* r) {
            if (findResults.empty()) return 0u;
            const u32 ok = findResults.front();
            findResults.erase(findResults.begin());
            if (ok) {
                RecompWrite32(r[0], 5);
                RecompWrite32(r[1], 3);
            }
            return ok;
        });
        Ov29Returns(FillActionsForLevel_routine.address, 0);
        Fake(FileKindLoad_routine.address, [](u32* r) {
            for (u32 i = 0; i < 12; i++) RecompWrite8(r[0] + i, 0);
        });
        Plant32(0x0205449C, 600);
        Plant32(0x022FD9D0, 999);
        Fill(Ms(0x34F4), 64 * 18, 0);
        Put16(KindEntry(kNewKind) + roster::kKindHalf32, 70);
        e = PutActor(6);
        d = Data(e);
        Put16(e + kEntTileX, 9);
        Put16(e + kEntTileY, 4);
        Put8(e + kEntAllocIndex, 2);
        Put16(e + kEntFirstUnit, 0x70);
        Put8(d + kDataFirstBlock, 1);
        Put8(d + kDataBlockCount, 2);
        Plant32(d + kDataRecordKey, 0x3FF);
        Put8(d + kDataLevel, 3);
        Plant32(d + kDataStatusMask + 4, 0xFFFFFFFF);
    }
    u32 need = 2;
    std::vector<u32> findResults;
    u32 e = 0, d = 0;
};

TEST_F(KindTransformTest, SlotsKeptWhenTheKindNeedsNoMore) {
    Call(TransformEntityKind_routine, {e, kNewKind});
    EXPECT_TRUE(CallsTo(kFind).empty());
    EXPECT_EQ(Peek16(e + kEntFirstUnit), 0x70u);
    EXPECT_EQ(Peek8(d + kDataFirstBlock), 1u);
    EXPECT_EQ(ArgsOf(kRelease, 1), (std::vector<std::vector<u32>>{{0x3FF}})) << "the old serial";
    EXPECT_EQ(Peek32(d + kDataRecordKey), 0x400u) << "the next serial";
    EXPECT_EQ(Peek16(d + kDataId), kNewKind);
    EXPECT_EQ(Peek16(d + kDataKindId), kNewKind + 1000);
    EXPECT_EQ(Peek16(e + kEntGfxResource), kNewKind + 1001);
    EXPECT_EQ(S16(e + kEntTileX), 9) << "where it stands";
    EXPECT_EQ(S16(d + kDataPoints), 70) << "the new kind's points";
    EXPECT_EQ(Peek8(d + kDataKeep), 0u);
    EXPECT_EQ(Peek8(e + kEntAnimRequest), 7u);
    EXPECT_EQ(Cues(), (std::vector<std::pair<u32, u32>>{{e, kChangeEffect}}));
    EXPECT_EQ(ArgsOf(kMask, 1), (std::vector<std::vector<u32>>{{e}}));
    EXPECT_EQ(Peek32(d + kDataStatusMask + 4), 0u) << "rebuilt for the new kind";
    EXPECT_EQ(Peek8(d + kDataSide), 1u) << "kept";
}

TEST_F(KindTransformTest, SlotsRetakenForABiggerKind) {
    need = 4;
    findResults = {1};
    Call(TransformEntityKind_routine, {e, kNewKind});
    EXPECT_EQ(ArgsOf(kFind, 5).at(0)[2], kNewKind + 1000);
    EXPECT_EQ(ArgsOf(kFind, 5).at(0)[3], kNewKind + 1001);
    EXPECT_EQ(ArgsOf(kFind, 5).at(0)[4], 2u);
    EXPECT_EQ(Peek16(e + kEntFirstUnit), 5u + 0x62);
    EXPECT_EQ(Peek8(d + kDataFirstBlock), 5u);
    EXPECT_EQ(Peek8(d + kDataBlockCount), 3u);
    EXPECT_EQ(ArgsOf(kMark, 2), (std::vector<std::vector<u32>>{{5, 3}}));

    // Both acquisitions fail: the second asks for the old form, the old indices stay.
    ForgetCalls();
    Put8(d + kDataFirstBlock, 1);
    Put8(d + kDataBlockCount, 2);
    findResults = {0, 0};
    Call(TransformEntityKind_routine, {e, kNewKind});
    ASSERT_EQ(CallsTo(kFind).size(), 2u);
    EXPECT_EQ(ArgsOf(kFind, 4)[1][2], kNewKind + 1000) << "the form id the entity now has";
    EXPECT_EQ(Peek8(d + kDataFirstBlock), 1u);
    EXPECT_EQ(Peek8(d + kDataBlockCount), 2u);
}

TEST_F(KindTransformTest, PartyEntityKeepsItsSlotsAndIsRecreatedInMode1) {
    need = 4;
    Put8(d + kDataSide, 0);
    foldTo151 = kNewKind;
    SetMs8(kMsByte3E39, 0);
    Call(TransformEntityKind_routine, {e, kNewKind});
    EXPECT_TRUE(CallsTo(kFind).empty());
    EXPECT_EQ(Ms8(kMsByte3E39), 0u) << "mode 1 runs no play-time id checks";
    Put8(d + kDataSide, 1);
    need = 2;
    Call(TransformEntityKind_routine, {e, kNewKind});
    EXPECT_EQ(Ms8(kMsByte3E39), 1u) << "mode 0 for the other side";
}

TEST_F(KindTransformTest, LinkedStatusReleasedFirst) {
    for (u32 status : {3u, 4u, 2u}) {
        ForgetCalls();
        Put8(d + kDataStatusC4, status);
        Plant32(d + 0xB4, 0x1234);
        Call(TransformEntityKind_routine, {e, kNewKind});
        EXPECT_EQ(ArgsOf(kLinks, 1).size(), status == 2 ? 0u : 1u) << status;
        if (status != 2) {
            EXPECT_EQ(ArgsOf(kLinks, 1)[0][0], 0x1234u);
        }
        EXPECT_EQ(Peek8(d + kDataStatusC4), 0u) << "a fresh block";
    }
}

} // namespace
} // namespace kind_transform_test
