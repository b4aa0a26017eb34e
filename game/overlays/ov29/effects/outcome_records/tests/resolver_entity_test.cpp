// The effect resolver's entity routines: the marker byte +9, the pair
// existence test (the real existence copy) and the panel refresh through the
// real view routine.
#include <tuple>
#include <vector>

#include "game/overlays/ov29/tests/entity_step_fixture.h"

namespace resolver_entity_test {
namespace {
using namespace entity_step_fixture;

constexpr u32 kUpdate = UpdateViewDisplay_routine.address, kDraw = DrawGridView_routine.address,
              kRedraw = RedrawGridArea_routine.address;

class OutcResolverEntityTest : public EntityStepFixture {
protected:
    void SetUp() override {
        EntityStepFixture::SetUp();
        Plant32(0x0230D650, kModeStatePointerWord);
    }
};

TEST_F(OutcResolverEntityTest, MarkerByteOnlyChangesOnceSet) {
    const u32 party = PutActor(1), second = PutActor(6), target = PutActor(7);
    // The bytes beside the marker, which stay.
    Put8(ActorData(7) + kDataByte08, 0x21);
    Put8(ActorData(7) + kDataLevel, 0x22);
    const struct {
        u32 acting, actingKind, before, after;
    } cases[] = {
        {party, kKindActor, 1, 3},
        {second, kKindActor, 1, 2},
        {second, kKindActor, 3, 2},
        {party, kKindActor, 0, 0},
        {second, kKindObject2, 1, 1},
        {party, kKindScratch, 5, 5},
        {second, 0x10000 | kKindActor, 1, 1}, // kind 1 in the kind word's low half only
    };
    for (const auto& c : cases) {
        Plant32(c.acting + kEntKind, c.actingKind);
        Put8(ActorData(7) + kDataKeep, c.before);
        CallChanging(MarkByte9BySide_routine, {c.acting, target},
                     c.after == c.before
                         ? std::vector<fentest::ChangedBytes>{}
                         : std::vector<fentest::ChangedBytes>{fentest::At8(ActorData(7) + kDataKeep, c.after)});
        EXPECT_EQ(Peek8(ActorData(7) + kDataKeep), c.after) << c.acting << " " << c.actingKind << " " << c.before;
        Plant32(c.acting + kEntKind, kKindActor);
    }
    for (const auto& [flag, before, after] : {std::tuple{0u, 1u, 3u}, {7u, 1u, 2u}, {1u, 0u, 0u}}) {
        Put8(ActorData(7) + kDataKeep, before);
        CallChanging(MarkByte9ByFlag_routine, {target, flag},
                     after == before
                         ? std::vector<fentest::ChangedBytes>{}
                         : std::vector<fentest::ChangedBytes>{fentest::At8(ActorData(7) + kDataKeep, after)});
        EXPECT_EQ(Peek8(ActorData(7) + kDataKeep), after) << flag << " " << before;
    }
}

TEST_F(OutcResolverEntityTest, EitherEntityMissing) {
    const u32 a = PutActor(1), b = PutActor(6);
    EXPECT_EQ(CallChanging(EitherEntityMissing_routine, {a, b}, {}), 0u);
    EXPECT_EQ(CallChanging(EitherEntityMissing_routine, {a, 0}, {}), 1u);
    EXPECT_EQ(CallChanging(EitherEntityMissing_routine, {0, b}, {}), 1u);
    Free(b);
    EXPECT_EQ(CallChanging(EitherEntityMissing_routine, {a, b}, {}), 1u);
}

TEST_F(OutcResolverEntityTest, PanelRefreshedOnlyForTheShownEntity) {
    const u32 shownOne = PutActor(1), other = PutActor(6);
    for (u32 a : {kUpdate, kDraw}) Ov29Double(a);
    UseOverviewWithoutGlyphs();
    Ov29Through(kRedraw, &RedrawGridArea);
    SetMs32(kMsFollowed, shownOne);
    CallChanging(RefreshPanelIfShown_routine, {other}, {});
    EXPECT_EQ(fentest::callLog.Count(kUpdate), 0u);
    fentest::MemoryWatch watch = WatchMemory();
    Call(RefreshPanelIfShown_routine, {shownOne});
    // The view's entity left the shown one, its neighbours untouched; the
    // redraw's bytes are its own.
    watch.ExpectChangesWithin({{Ms(kMsFollowed) - 4, Ms(kMsFollowed) + 8}},
                              {fentest::At32(Ms(kMsFollowed), shownOne)});
    EXPECT_EQ(fentest::callLog.Order(), (std::vector<u32>{kUpdate, kDraw, kRedraw})) << "redrawn in full";
}

// The cue on an entity: a pending handle released first, the new cue's
// arguments, one frame per poll of the ROM's running test until it answers
// 0, and the new handle released (the real release, over an effect table
// that holds none of them).
class PlayEntityCueTest : public OutcResolverEntityTest {
protected:
    static constexpr u32 kRelease = Ov10FxRelease_routine.address, kPlay = PlayEntityEffect_routine.address,
                         kRunning = Ov10Fn2bf964_routine.address;
    static constexpr u32 kHandleWord = 0x02244000, kFxCell = 0x02244100, kFxBlock = 0x02245000;
    void SetUp() override {
        OutcResolverEntityTest::SetUp();
        PlantOverlaySignature(10);
        Plant32(0x0230D870, kHandleWord);
        Plant32(0x022BE9E4, kFxCell);
        Plant32(0x022BDEB0, kFxCell);
        Plant32(kFxCell, kFxBlock);
        Fill(kFxBlock, 32 * 316, 0);
        OverlayThrough(10, kRelease, &Ov10FxRelease);
        // PlayEntityEffect (r0 entity, r1 effect id, r2, r3, four stacked
        // words) gives its handle or -1.
        Ov29Fake(kPlay, [this](u32* r) {
            fourth.push_back(RecompRead32(r[13] + 12));
            return handle;
        });
        OverlayDouble(10, kRunning, fentest::ResultOf([this](u32*) { return polls-- > 0 ? 7u : 0u; }));
    }
    u32 handle = 0, polls = 0;
    std::vector<u32> fourth;
};

TEST_F(PlayEntityCueTest, ReleasesPlaysAndWaits) {
    const u32 e = PutActor(1);
    const struct {
        u32 pending, handle, polls;
    } cases[] = {
        {0xFFFF, 0x0005, 0},  {0xFFFF, 0x0005, 3}, {0x0009, 0x0005, 1},
        {0x0009, 0xFFFF, 2}, // the new cue does not start: the pending one is released all the same
        {0xFFFF, 0xFFFF, 2},  {0xFFFF, 0x8001, 1}, // a handle is a signed halfword
        {0x0009, 0x1FFFF, 0},                      // so is the effect routine's answer
        {0x8009, 0x0005, 0},                       // and the pending one
        {0x01FF, 0x0005, 0},                       // whose low byte alone would read as none
    };
    for (const auto& c : cases) {
        Put16(kHandleWord, c.pending);
        Put16(kHandleWord + 2, 0x5A5A);
        handle = c.handle;
        polls = c.polls;
        fourth.clear();
        fentest::callLog.calls.clear();
        frames = 0;
        fentest::MemoryWatch watch = WatchMemory();
        Call(PlayEntityCueAndWait_routine, {e});
        const bool started = static_cast<s16>(c.handle) != -1;
        const u32 h = static_cast<u32>(static_cast<s32>(static_cast<s16>(c.handle)));

        // No pending handle afterwards, and not the new one: a halfword
        // store, only when one was pending; the entity as it was.
        watch.ExpectStores(c.pending != 0xFFFF ? std::vector<fentest::BusStore>{{kHandleWord, 2, 0xFFFF}}
                                               : std::vector<fentest::BusStore>{});
        watch.ExpectChangesWithin({{kHandleWord - 4, kHandleWord + 8}, {e, e + kGridEntityBytes}},
                                  c.pending != 0xFFFF ? std::vector{fentest::At16(kHandleWord, 0xFFFF)}
                                                      : std::vector<fentest::ChangedBytes>{});
        // The pending cue released (its handle sign-extended), cue 695
        // played, then a frame's wait and a poll of the new handle until it
        // has finished, and its release after the last poll.
        std::vector<fentest::CallRow> want;
        if (c.pending != 0xFFFF)
            want.push_back({kRelease, {static_cast<u32>(static_cast<s32>(static_cast<s16>(c.pending)))}});
        want.push_back({kPlay, {e, 695, 0, 3, 0, 1, 0, 0}});
        if (started) {
            for (u32 i = 0; i <= c.polls; i++) {
                want.push_back({kFrame, {24}});
                want.push_back({kRunning, {h}});
            }
            want.push_back({kRelease, {h}});
        }
        ExpectCallsAmong({kRelease, kPlay, kFrame, kRunning}, want); // the frame wait's own calls apart
        EXPECT_EQ(fourth, (std::vector<u32>{0})) << "the fourth stacked word";
        EXPECT_EQ(frames, started ? c.polls + 1 : 0u) << "one frame per wait";
    }
}

} // namespace
} // namespace resolver_entity_test
