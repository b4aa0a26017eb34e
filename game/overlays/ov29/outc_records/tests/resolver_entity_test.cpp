// The effect resolver's entity routines: the marker byte +9, the pair
// existence test, the panel refresh through the real view routine, the item
// record written back over the real game-record search, and the cue played
// and waited out over the real frame waits and overlay 10's real release.
#include <tuple>
#include <vector>

#include "game/overlays/ov10/layout.h"
#include "game/overlays/ov29/tests/estep_fixture.h"

namespace outc_resolver_entity_test {
namespace {
using namespace estep_fixture;

constexpr u32 kExistsM = EntityExistsM_routine.address, kPlay = PlayEntityEffect_routine.address,
              kRelease = Ov10FxRelease_routine.address, kRunning = Ov10Fn2bf964_routine.address,
              kLiteral0 = CallLiteralWith0_routine.address, kUpdate = UpdateViewDisplay_routine.address,
              kDraw = DrawGridView_routine.address, kRedraw = RedrawGridArea_routine.address;
constexpr u32 kStateCell = 0x02244000, kGameState = 0x02244100, kRecords = 0x02244600, kHandle = 0x02244800,
              kFxCell = 0x02244810, kFxSystem = 0x02280000, kStateAccepts = 0x02244820;

class OutcResolverEntityTest : public EstepFixture {
protected:
    void SetUp() override {
        EstepFixture::SetUp();
        // EntityExistsM: (entity) -> 1 when non-null with a non-zero kind word.
        Ov29Fake(kExistsM, [this](u32* r) { return r[0] != 0 && Peek32(r[0] + kEntKind) != 0 ? 1u : 0u; });
        Plant32(0x0230D650, kModeStatePointerWord);
    }
    std::vector<u8> Record(u32 address) {
        std::vector<u8> out;
        for (u32 i = 0; i < kItemRecordBytes; i++) out.push_back(Peek8(address + i));
        return out;
    }
};

TEST_F(OutcResolverEntityTest, MarkerByteOnlyChangesOnceSet) {
    const u32 party = PutActor(1), second = PutActor(6), target = PutActor(7);
    const struct {
        u32 acting, actingKind, before, after;
    } cases[] = {
        {party, kKindActor, 1, 3}, {second, kKindActor, 1, 2},   {second, kKindActor, 3, 2},
        {party, kKindActor, 0, 0}, {second, kKindObject2, 1, 1}, {party, kKindScratch, 5, 5},
    };
    for (const auto& c : cases) {
        Plant32(c.acting + kEntKind, c.actingKind);
        Put8(ActorData(7) + kDataKeep, c.before);
        Call(MarkByte9BySide_routine, {c.acting, target});
        EXPECT_EQ(Peek8(ActorData(7) + kDataKeep), c.after) << c.acting << " " << c.actingKind << " " << c.before;
        Plant32(c.acting + kEntKind, kKindActor);
    }
    for (const auto& [flag, before, after] : {std::tuple{0u, 1u, 3u}, {7u, 1u, 2u}, {1u, 0u, 0u}}) {
        Put8(ActorData(7) + kDataKeep, before);
        Call(MarkByte9ByFlag_routine, {target, flag});
        EXPECT_EQ(Peek8(ActorData(7) + kDataKeep), after) << flag << " " << before;
    }
}

TEST_F(OutcResolverEntityTest, EitherEntityMissing) {
    const u32 a = PutActor(1), b = PutActor(6);
    EXPECT_EQ(Call(EitherEntityMissing_routine, {a, b}).r0, 0u);
    EXPECT_EQ(Call(EitherEntityMissing_routine, {a, 0}).r0, 1u);
    EXPECT_EQ(Call(EitherEntityMissing_routine, {0, b}).r0, 1u);
    Free(b);
    EXPECT_EQ(Call(EitherEntityMissing_routine, {a, b}).r0, 1u);
}

TEST_F(OutcResolverEntityTest, PanelRefreshedOnlyForTheShownEntity) {
    const u32 shownOne = PutActor(1), other = PutActor(6);
    for (u32 a : {kUpdate, kDraw, kRedraw}) Ov29Double(a);
    SetMs32(kMsFollowed, shownOne);
    Call(RefreshPanelIfShown_routine, {other});
    EXPECT_EQ(fentest::callLog.Count(kUpdate), 0u);
    Call(RefreshPanelIfShown_routine, {shownOne});
    EXPECT_EQ(Ms32(kMsFollowed), shownOne);
    EXPECT_EQ(fentest::callLog.Order(), (std::vector<u32>{kUpdate, kDraw, kRedraw})) << "redrawn in full";
}

TEST_F(OutcResolverEntityTest, ItemRecordWrittenBackOverTheRecordItMatched) {
    Plant32(0x0200D30C, kStateCell);
    Plant32(kStateCell, kGameState);
    Plant32(kGameState + 900, kRecords);
    Fill(kRecords, 300, 0);
    Plant32(0x0200E39C, 0);
    Plant32(0x0200EB60, kStateAccepts);
    Returns(kStateAccepts, 0); // the state takes no progress mark
    const u32 item = kScratch;
    // The shared record 3 equals the item before its tags are parsed.
    const std::vector<u8> before = {0x01, 0x02, 0x34, 0x12, 0x50, 0x00};
    PlantBytes(kRecords + 6 * 3, before);
    PlantBytes(kRecords + 6 * 5, {0x01, 0x02, 0x00, 0x00, 0x51, 0x00});
    const struct { u32 holder, matches; } cases[] = {{2, 1}, {0, 0}, {3, 0}};
    for (const auto& c : cases) {
        std::vector<u8> item0 = before;
        item0[1] = static_cast<u8>(c.holder);
        if (c.holder == 3) item0[4] = 0x77; // matches no record
        PlantBytes(item, item0);
        PlantBytes(kRecords + 6 * 3, before);
        ForgetCalls();
        // CallLiteralWith0 (record, 0x55, 2): its routine parses the record's
        // tags; here it rewrites the value and the holder byte.
        Ov29Fake(kLiteral0, [this](u32* r) {
            Put16(r[0] + kIrParam, 0x4321);
            Put8(r[0] + kIrHolder, 9);
        });
        Call(UpdateItemRecord_routine, {item});
        ASSERT_EQ(CallsTo(kLiteral0).size(), 1u);
        const fentest::Call lit = CallsTo(kLiteral0)[0];
        EXPECT_EQ((std::vector<u32>{lit.r0, lit.r1, lit.r2}), (std::vector<u32>{item, 0x55, 2}));
        std::vector<u8> after = item0;
        after[2] = 0x21, after[3] = 0x43; // the parsed value, the holder kept
        EXPECT_EQ(Record(item), after) << c.holder;
        EXPECT_EQ(Record(kRecords + 6 * 3), c.matches ? after : before) << c.holder;
        EXPECT_EQ(Record(kRecords + 6 * 5), (std::vector<u8>{0x01, 0x02, 0x00, 0x00, 0x51, 0x00}));
    }
}

class OutcCueWaitTest : public OutcResolverEntityTest {
protected:
    void SetUp() override {
        OutcResolverEntityTest::SetUp();
        PlantOverlaySignature(10);
        Plant32(0x0230D870, kHandle);
        // Overlay 10's effect records, none live, for the real release.
        Plant32(0x022BE9E4, kFxCell);
        Plant32(kFxCell, kFxSystem);
        Fill(kFxSystem, ov10::kFxRecords * ov10::kFxRecordBytes, 0xFF);
        OverlayThrough(10, kRelease, &Ov10FxRelease);
        // The running test (handle) -> non-zero while the effect runs.
        OverlayDouble(10, kRunning, [this](u32* r) { r[0] = running-- > 0 ? 1 : 0; });
    }
    u32 running = 0;
};

TEST_F(OutcCueWaitTest, PendingEffectReleasedThenTheCueWaitedOut) {
    const u32 e = PutActor(2);
    Put16(kHandle, 17);
    running = 2;
    // PlayEntityEffect (entity, effect id, wait flag, anchor; settle mode, force
    // byte, direction, parameters) -> the handle as a signed halfword.
    Ov29Fake(kPlay, [](u32*) { return 0x12345u; });
    Call(PlayEntityCueAndWait_routine, {e});
    std::vector<u32> order;
    for (u32 a : fentest::callLog.Order())
        if (a == kRelease || a == kPlay || a == kFrame || a == kRunning) order.push_back(a);
    EXPECT_EQ(order,
              (std::vector<u32>{kRelease, kPlay, kFrame, kRunning, kFrame, kRunning, kFrame, kRunning, kRelease}));
    EXPECT_EQ(Peek16(kHandle), 0xFFFFu);
    const auto releases = CallsTo(kRelease);
    EXPECT_EQ(releases[0].r0, 17u);
    EXPECT_EQ(releases[1].r0, 0x2345u) << "the cue's handle, as a signed halfword";
    const fentest::Call play = CallsTo(kPlay)[0];
    EXPECT_EQ((std::vector<u32>{play.r0, play.r1, play.r2, play.r3}), (std::vector<u32>{e, 695, 0, 3}));
    EXPECT_EQ((std::vector<u32>{play.stack[0], play.stack[1], play.stack[2], Peek32(play.sp + 12)}),
              (std::vector<u32>{0, 1, 0, 0}));
    for (const auto& c : CallsTo(kRunning)) EXPECT_EQ(c.r0, 0x2345u);
    EXPECT_EQ(FrameTags(), (std::vector<u32>{24, 24, 24}));
}

TEST_F(OutcCueWaitTest, NoCueLeavesOnlyThePendingRelease) {
    const u32 e = PutActor(2);
    Put16(kHandle, 4);
    Ov29Returns(kPlay, 0xFFFF); // -1 as a halfword: nothing started
    Call(PlayEntityCueAndWait_routine, {e});
    EXPECT_EQ(fentest::callLog.Order(), (std::vector<u32>{kRelease, kPlay}));
    EXPECT_EQ(Peek16(kHandle), 0xFFFFu) << "not set to the new handle";
    ForgetCalls();
    Call(PlayEntityCueAndWait_routine, {e});
    EXPECT_EQ(fentest::callLog.Order(), (std::vector<u32>{kPlay})) << "nothing pending";
}

} // namespace
} // namespace outc_resolver_entity_test
