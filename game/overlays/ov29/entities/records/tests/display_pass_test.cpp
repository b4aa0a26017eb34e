// The display pass over the entity lists in its two forms: which actor gets
// which step in which order, the party's running numbers, the status-record
// refresh with the actor's own mask (the real mask copy and icon element
// setter over a planted icon record), the lift step (the real one), and the
// kind-3 graphics queue. The actor's display update and the kind-3 queue run
// for real (recorded)
// over the display's services (entity_display.h: the object engine's start
// and tick recorded, as they play the resource's animation records from the
// game's files); the party step and the markers are not translated and are
// doubled.
#include <algorithm>
#include <vector>

#include "game/overlays/ov29/tests/entity_display.h"
#include "game/tests/fixture/grid_entities.h"

namespace display_pass_test {
namespace {
using namespace entity_fixture;

constexpr u32 kUpdate = UpdateEntityDisplay_routine.address, kLift = StepEntityLift_routine.address,
              kMask = GetStatusMask_routine.address, kRecord = IconElementSetMask_routine.address,
              kPartyStep = PartyActorDisplayStep_routine.address, kQueue = TileGraphicsQueue_routine.address,
              kMarkers = DrawTileObjectMarkers_routine.address;
constexpr u32 kIconVar = 0x02260000, kIcons = 0x02260100, kClosedTileWord = 0x02261000, kClosedTile = 0x02261010;

class DisplayPassTest : public EntityFixture, public ov29display::WithEntityDisplay<DisplayPassTest> {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        UseEntityDisplay();
        // The update for real, recorded; the calls it makes are its own.
        MarkPassThrough(kUpdate);
        Ov29Double(kUpdate, [this](u32*) {
            const size_t from = fentest::callLog.calls.size();
            UpdateEntityDisplay();
            inUpdate.push_back({from, fentest::callLog.calls.size()});
        });
        for (u32 address : {kPartyStep, kMarkers}) Ov29Double(address);
        // The kind-3 queue for real, recorded: the objects stand on closed
        // terrain, so that none is queued.
        Ov29Through(kQueue, &TileGraphicsQueue);
        Ov29Through(kLift, &StepEntityLift);
        Ov29Through(kMask, &GetStatusMask);
        Ov29Through(kRecord, &IconElementSetMask);
        Plant32(0x022DD838, kIconVar);
        Plant32(kIconVar, kIcons);
        Fill(kIcons, 1788, 0);
        PlantZero(Ms(kMsDisplay1A23E), 1); // the normal form unless a test asks for the single view
    }
    // A fresh actor: nothing in its data block but what the test plants.
    u32 PutActor(u32 slot, u32 kindId = 1) {
        PlantZero(ActorData(slot), kDataBytes);
        return EntityFixture::PutActor(slot, kindId);
    }
    static constexpr u32 Element(u32 slot) { return kIcons + 4 + 80 * slot; }
    // A used icon element of `owner`, its fields marked.
    void Icon(u32 slot, u32 owner) {
        Fill(Element(slot), 80, 0x5A);
        Put8(Element(slot), 1);
        Plant32(Element(slot) + 4, owner);
    }
    // An actor's status mask, distinct for each actor.
    void Mask(u32 slot) {
        Plant32(ActorData(slot) + kDataStatusMask, 0x10000000 | Actor(slot) >> 4);
        Plant32(ActorData(slot) + kDataStatusMask + 4, 0x20000000 | Actor(slot) >> 4);
    }
    struct Step {
        u32 routine, r0, r1, r2;
        bool operator==(const Step&) const = default;
    };
    // The pass's own calls, without those the display update makes.
    std::vector<fentest::Call> PassCalls() {
        std::vector<fentest::Call> out;
        const auto& calls = fentest::callLog.calls;
        for (size_t i = 0; i < calls.size(); i++) {
            const bool inside = std::any_of(inUpdate.begin(), inUpdate.end(),
                                            [i](const auto& span) { return i >= span.first && i < span.second; });
            if (!inside) out.push_back(calls[i]);
        }
        return out;
    }
    std::vector<Step> Steps() {
        std::vector<Step> out;
        for (const auto& c : PassCalls()) out.push_back({c.address, c.r0, c.r1, c.r2});
        return out;
    }
    std::vector<u32> PassOrder() {
        std::vector<u32> out;
        for (const auto& c : PassCalls()) out.push_back(c.address);
        return out;
    }
    // Only this pass's.
    std::vector<fentest::Call> PassCallsTo(u32 address) {
        std::vector<fentest::Call> out;
        for (const auto& c : PassCalls())
            if (c.address == address) out.push_back(c);
        return out;
    }
    // This pass's own calls to `address` against rows of the callee's arguments.
    void ExpectPassCalls(u32 address, const std::vector<fentest::ArgList>& rows) {
        std::vector<fentest::CallRow> want;
        for (const auto& a : rows) want.push_back({address, a});
        fentest::detail::CompareCalls(PassCallsTo(address), want, "the pass made itself");
    }
    // The display update's own bytes (its tests check them): the records and
    // data blocks it drives, the random state and the marker sprite table;
    // the pass itself stores nothing.
    std::vector<fentest::ChangedBytes> UpdatedAsLeft(fentest::MemoryWatch& watch, std::vector<u32> entities) {
        std::vector<std::pair<u32, u32>> ranges = {{kSprites, kSprites + 3 * 72}, {kRandCell, kRandCell + 2}};
        for (u32 e : entities) {
            ranges.push_back({e, e + kGridEntityBytes});
            const u32 data = Peek32(e + kEntData);
            ranges.push_back({data, data + kDataBytes});
        }
        return watch.AsLeftWithin(ranges);
    }
    void ForgetCalls() {
        ModeStateTest::ForgetCalls();
        inUpdate.clear();
    }
    std::vector<std::pair<size_t, size_t>> inUpdate; // the call log's spans inside the display update
};

TEST_F(DisplayPassTest, NormalFormServesEveryList) {
    const u32 p0 = PutActor(0), p2 = PutActor(2), s4 = PutActor(4), s7 = PutActor(7), s19 = PutActor(19);
    // A live actor in the word past the second list's sixteen: no slot of it.
    Plant32(Ms(kMsSecondListPtrs) + 64, PutActor(20));
    Plant32(Actor(1) + kEntKind, kKindObject2);            // exists, but no party actor
    Plant32(PutActor(3) + kEntKind, 0x10000 | kKindActor); // nor one whose kind word's low half alone is 1
    Put8(ActorData(0) + kDataNoExtraStep, 1);
    Plant32(s7 + kEntKind, kKindObject3); // the second list takes no kind test
    Put16(Ms(kMsKind3Count), 3);
    Plant32(Kind3(0) + kEntKind, kKindObject3);
    // Its tile off the grid: the default tile, closed, so nothing is queued.
    Plant32(kTilePtrDefaultPool, kClosedTileWord);
    Plant32(kClosedTileWord, kClosedTile);
    PlantZero(kClosedTile, kTileBytes);
    Put16(Kind3(0) + kEntTileX, static_cast<u32>(-1));
    Put16(Kind3(0) + kEntTileY, static_cast<u32>(-1));
    Plant32(Kind3(1) + kEntKind, 0); // free: queued all the same, and gone
    Plant32(Kind3(2) + kEntKind, 0);
    Put8(Ms(kMsRestoreByte1A245), 2);
    fentest::MemoryWatch watch = WatchMemory();
    Call(UpdateEntityDisplays_routine, {});
    watch.ExpectChanges(UpdatedAsLeft(watch, {p0, p2, s4, s7, s19}));
    const std::vector<Step> want = {
        {kUpdate, p0, 0, 0},      {kUpdate, p2, 0, 0},  {kPartyStep, p2, 0, 2},   {kUpdate, s4, 0, 0},
        {kUpdate, s7, 0, 0},      {kUpdate, s19, 0, 0}, {kQueue, Kind3(0), 2, 1}, {kQueue, Kind3(1), 2, 1},
        {kQueue, Kind3(2), 2, 1}, {kMarkers, 0, 0, 0},
    };
    auto got = Steps();
    for (Step& s : got)
        if (s.routine == kUpdate || s.routine == kMarkers) s.r1 = s.r2 = 0;
    for (Step& s : got)
        if (s.routine == kMarkers) s.r0 = 0;
    EXPECT_EQ(got, want);
    // TileGraphicsQueue (entity, restore byte, 1, 255; stacked 0).
    ExpectCallsTo(kQueue, {{Kind3(0), 2, 1, 255, 0}, {Kind3(1), 2, 1, 255, 0}, {Kind3(2), 2, 1, 255, 0}});
    ExpectCallsTo(kUpdate, {{p0}, {p2}, {s4}, {s7}, {s19}}); // UpdateEntityDisplay (entity)
    ExpectCallsTo(kMarkers, {{}});
}

TEST_F(DisplayPassTest, PartyRunningNumbersCountOnlyTheServedActors) {
    const u32 p1 = PutActor(1), p3 = PutActor(3);
    PutActor(2);
    Put8(ActorData(2) + kDataNoExtraStep, 1);
    Put16(Ms(kMsKind3Count), 0xFFFF);      // a negative count queues nothing
    PlantZero(Ms(kMsRestoreByte1A245), 1); // no markers to draw
    fentest::MemoryWatch watch = WatchMemory();
    Call(UpdateEntityDisplays_routine, {});
    watch.ExpectChanges(UpdatedAsLeft(watch, {p1, Actor(2), p3}));
    // PartyActorDisplayStep (actor, running number, slot).
    ExpectCallsTo(kPartyStep, {{p1, 0, 1}, {p3, 1, 3}});
    EXPECT_EQ(CallsTo(kUpdate).size(), 3u);
    EXPECT_TRUE(CallsTo(kQueue).empty());
    EXPECT_TRUE(CallsTo(kMarkers).empty());
}

TEST_F(DisplayPassTest, SingleViewAnimatesOnlyTheFollowedActor) {
    const u32 a = PutActor(0), b = PutActor(5, 0xFFF0), c = PutActor(9, 0x12C); // past a byte's sign
    Plant32(ActorData(5) + kDataRecordKey, 0xB0B0B0B0);
    Plant32(ActorData(9) + kDataRecordKey, 0x8C0CC0C0);
    Plant32(Ms(kMsThirdListPtrs) + 0, a);
    Plant32(Ms(kMsThirdListPtrs) + 4, 0);
    Plant32(Ms(kMsThirdListPtrs) + 8, b);
    Plant32(Ms(kMsThirdListPtrs) + 76, c);
    // Past the list's last slot (the next table's first pointer) a lifted
    // actor: no entry of the list, left alone.
    Plant32(Ms(kMsThirdListPtrs) + 4 * kThirdListSlots, PutActor(10, 0x55));
    Plant32(ActorData(10) + kDataProgress, 1);
    Put8(Ms(kMsDisplay1A23E), 1);
    Put8(Ms(kMsRestoreByte1A245), 1);
    Put16(Ms(kMsKind3Count), 4);
    Plant32(Ms(kMsFollowed), a);
    Mask(5);
    Mask(9);
    // Both lifts falling from one unit above the ground.
    Plant32(ActorData(5) + kDataProgress, 1);
    Plant32(ActorData(9) + kDataProgress, 1);
    Icon(0, 0xB0B0B0B0);
    Icon(1, 0x8C0CC0C0);
    fentest::MemoryWatch watch = WatchMemory();
    Call(UpdateEntityDisplays_routine, {});
    // The lifts lowered to the ground, each element set from its own actor:
    // its kind, its mask, not shown, no panel request.
    const struct { u32 element, kind, entity; } elements[] = {{Element(0), 0xFFF0, b}, {Element(1), 0x12C, c}};
    std::vector<fentest::ChangedBytes> want = UpdatedAsLeft(watch, {a});
    for (u32 slot : {5u, 9u}) want.push_back(fentest::At32(ActorData(slot) + kDataProgress, 0));
    for (const auto& e : elements)
        want = want + std::vector<fentest::ChangedBytes>{fentest::At16(e.element + 8, e.kind),
                                                         fentest::At32(e.element + 12, 0x10000000 | e.entity >> 4),
                                                         fentest::At32(e.element + 16, 0x20000000 | e.entity >> 4),
                                                         fentest::At8(e.element + 20, 0),
                                                         fentest::At8(e.element + 68, 0)};
    watch.ExpectChanges(want);
    EXPECT_EQ(PassOrder(), (std::vector<u32>{kUpdate, kLift, kMask, kRecord, kLift, kMask, kRecord}));
    EXPECT_EQ(CallsTo(kUpdate).at(0).r0, a);
    EXPECT_EQ(PassCallsTo(kMask).at(1).r1, c);
    ExpectCallsTo(kUpdate, {{a}});      // the followed actor alone is animated
    ExpectPassCalls(kLift, {{b}, {c}}); // each other live actor's lift stepped
    // IconElementSetMask (record key, kind id signed, mask low, mask high;
    // stacked 0): each actor's own.
    std::vector<std::vector<u32>> records;
    for (const auto& call : PassCallsTo(kRecord))
        records.push_back({call.r0, call.r1, call.r2, call.r3, call.stack[0]});
    EXPECT_EQ(records,
              (std::vector<std::vector<u32>>{{0xB0B0B0B0, 0xFFFFFFF0, 0x10000000 | b >> 4, 0x20000000 | b >> 4, 0},
                                             {0x8C0CC0C0, 0x12C, 0x10000000 | c >> 4, 0x20000000 | c >> 4, 0}}));
    // The followed entity outside the third list: nobody is animated.
    ForgetCalls();
    Plant32(Ms(kMsFollowed), Actor(3));
    fentest::MemoryWatch again = WatchMemory();
    Call(UpdateEntityDisplays_routine, {});
    // Each element set again to what it holds; the lifts stay on the ground.
    std::vector<fentest::ChangedBytes> kept;
    for (const auto& e : elements)
        for (auto [at, n] : {std::pair{8u, 2u}, {12u, 8u}, {20u, 1u}, {68u, 1u}})
            kept.push_back(again.Kept(e.element + at, n));
    for (u32 slot : {0u, 5u, 9u}) kept.push_back(again.Kept(ActorData(slot) + kDataProgress, 4));
    again.ExpectChanges(kept);
    EXPECT_TRUE(CallsTo(kUpdate).empty());
    EXPECT_EQ(PassCallsTo(kLift).size(), 3u);
    ExpectPassCalls(kLift, {{a}, {b}, {c}});
    EXPECT_EQ(PassCallsTo(kRecord).size(), 3u);
}

} // namespace
} // namespace display_pass_test
