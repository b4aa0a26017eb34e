// The start-up departure pass, the state-record and id-151 tests, the
// floor-parity id choice, the leader's tile flags and the pool-word veneers.
// The mode's parameter word, the roster tests, the member lookup, the
// leader lookup, the tile under an entity and the fixed-argument veneer are
// the real routines, and so are the frame waits down to the plain frame
// step over the scheduler's yield, the two party panel refreshes over
// overlay 10 and the area reveal; the effect routines are doubled.
#include <vector>

#include "game/overlays/ov29/tests/effect_waits.h"
#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/party_panels.h"

namespace party_checks_test {
namespace {
using namespace entity_grid_fixture;

constexpr u32 kGlobalObjPtr = 0x02242000, kGlobalObj = 0x02242010, kRosterBlockPtr = 0x02242100,
              kRosterBlock = 0x02243000, kMembers = 0x0224C000, kLeaderCache = 0x02242104;
constexpr u32 kReservedA = 700, kReservedB = 701, kRosterBound = 500;
constexpr u32 kEffect444 = 0x02242200; // the routine behind the 444 veneer's word
constexpr u32 kNameCopy = 0x02242210;  // the routine behind the member-name copy's word
constexpr u32 kReset = ModeResetViaOv10_routine.address, kEnd = PartyPanelsRefresh_routine.address,
              kConst5 = CallWithConst5_routine.address, kReveal = RevealAreaAt_routine.address,
              kWaits = ModeWaitFrames_routine.address;

class PartyChecksTest : public EntityGridFixture,
                        public ov29waits::WithEffectWaits<PartyChecksTest>,
                        public ov29panels::WithPartyPanels<PartyChecksTest> {
protected:
    void SetUp() override {
        EntityGridFixture::SetUp();
        // Fresh actors in a plain view: no status, lift or condition but a
        // test's, no display flag set, the turns running.
        PlantZero(Ms(kMsEntityData), 20 * kDataBytes);
        PlantZero(Ms(kMsViewFields), 0x3C);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsRestoredNoTurns, 0);
        SetMs8(kMsAreaProperty012, 0); // the party's conditions show
        UseEffectWaits();
        Ov29Through(kWaits, &ModeWaitFrames);
        Plant32(0x022E0A00, kGlobalObjPtr);
        Plant32(kGlobalObjPtr, kGlobalObj);
        Plant32(kGlobalObj + 24, 0);
        Plant32(0x0205628C, kReservedA);
        Plant32(0x02056290, kReservedB);
        Plant32(0x020562B4, kRosterBound);
        Plant32(0x020563B8, kRosterBlockPtr);
        Plant32(kRosterBlockPtr, kRosterBlock);
        Plant32(kRosterBlock + 0x984C, kMembers);
        Fill(kMembers, 4 * 104, 0);
        Plant32(0x022E68EC, kEffect444);
        Plant32(0x022E95EC, kLeaderCache);
        Plant32(kLeaderCache, 0);
        Plant32(0x022E163C, GetTilePtr_routine.address);
        // ModeResetViaOv10 () and PartyPanelsRefresh () run for real over the
        // panels of party_panels.h, the area reveal over the overview map
        // without its glyphs, all recorded. CallWithConst5 (entity) is not
        // translated.
        UsePartyPanels();
        // The copy of a member's name the panels' fill reaches through the
        // roster's word (buffer, name, selected): the name as it stands.
        Plant32(0x020585D4, kNameCopy);
        Fake(kNameCopy, [this](u32* r) { PlantString(r[0], String(r[1])); });
        Ov29Through(kReset, &ModeResetViaOv10);
        Ov29Through(kEnd, &PartyPanelsRefresh);
        UseOverviewWithoutGlyphs();
        Ov29Through(kReveal, &RevealAreaAt);
        for (u32 a : {kConst5, kEffect444}) Ov29Double(a);
    }
    // The doubles called and the waits, in order.
    static std::vector<u32> Order() {
        std::vector<u32> out;
        for (u32 a : CallOrder())
            if (a == kReset || a == kEnd || a == kConst5 || a == kWaits) out.push_back(a);
        return out;
    }
    // The party's records and data blocks: where the pass's own stores go
    // (the panels' and the waits' bytes are theirs).
    void ExpectPartyChanges(fentest::MemoryWatch& watch, const std::vector<fentest::ChangedBytes>& rows) {
        watch.ExpectChangesWithin({{Actor(0), Actor(kPartySlots)}, {ActorData(0), ActorData(kPartySlots)}}, rows);
    }
    // The closing wait: 30 frames, tag 74, after everything else.
    void ExpectTheWaitLast() {
        ExpectCallsTo(kWaits, {{30, 74}});
        EXPECT_EQ(frames, 30u) << "30 frames waited";
        EXPECT_EQ(Order().back(), kWaits);
    }
    u32 Member(u32 slot, u32 memberIndex, u32 rosterIndex) {
        const u32 e = PutActor(slot);
        Put16(ActorData(slot) + kDataMember, memberIndex);
        Put16(kMembers + 104 * memberIndex + 8, rosterIndex);
        return e;
    }
};

TEST_F(PartyChecksTest, LeadersAndMarkedMembersLeavePlay) {
    const u32 leader = Member(0, 0, 5);
    Put8(ActorData(0) + kDataLeader, 1);
    const u32 none = PutActor(1);
    Put16(ActorData(1) + kDataMember, 0x8000);            // negative: no state record
    const u32 stays = Member(2, 2, static_cast<u32>(-3)); // neither reserved nor a valid index
    // The leader byte's neighbours set: only its own byte makes a leader.
    Put8(ActorData(2) + kDataSide, 1);
    Put8(ActorData(2) + kDataByte08, 0xFF);
    // The last slot, a member number beyond a byte (record 1 is reserved for none).
    const u32 reserved = Member(3, 0x101, kReservedB);
    Put16(kMembers + 104 * 1 + 8, static_cast<u32>(-3));
    // A leader in the slot after the party's four is not the party's: it stays.
    const u32 past = Member(4, 0, 5);
    Put8(ActorData(4) + kDataLeader, 1);
    for (u32 slot = 0; slot < 5; slot++) Put8(ActorData(slot) + kDataNoExtraStep, 0xA5);
    fentest::MemoryWatch watch = WatchMemory();
    Call(PartyLeaveChecks_routine, {});
    EXPECT_EQ(Peek8(past + kEntActive), 1u) << "past the party";
    EXPECT_EQ(Peek8(ActorData(4) + kDataNoExtraStep), 0xA5u) << "past the party";
    // The departure marks and the leaving entities' active bytes, no others.
    ExpectPartyChanges(watch, {fentest::At8(leader + kEntActive, 0), fentest::At8(reserved + kEntActive, 0),
                               fentest::At8(ActorData(0) + kDataNoExtraStep, 1),
                               fentest::At8(ActorData(3) + kDataNoExtraStep, 1)});
    EXPECT_EQ(Peek8(leader + kEntActive), 0u);
    EXPECT_EQ(Peek8(reserved + kEntActive), 0u);
    EXPECT_EQ(Peek8(stays + kEntActive), 1u);
    EXPECT_EQ(Peek8(none + kEntActive), 1u) << "no state record: left alone";
    EXPECT_EQ((std::vector<u32>{Peek8(ActorData(0) + kDataNoExtraStep), Peek8(ActorData(1) + kDataNoExtraStep),
                                Peek8(ActorData(2) + kDataNoExtraStep), Peek8(ActorData(3) + kDataNoExtraStep)}),
              (std::vector<u32>{1, 0xA5, 0xA5, 1}))
        << "the departure marks";
    EXPECT_EQ(Order(), (std::vector<u32>{kReset, kEnd, kConst5, kReset, kEnd, kConst5, kWaits}));
    ExpectCallsTo(kConst5, {{leader}, {reserved}});
    ExpectTheWaitLast();

    // A member whose roster index is in range leaves too: the index read as
    // a signed halfword from its state record, high byte set.
    ForgetCalls();
    Put8(leader + kEntActive, 1);
    Put8(reserved + kEntActive, 1);
    Put8(ActorData(0) + kDataLeader, 0);
    Put16(kMembers + 104 * 0x101 + 8, static_cast<u32>(-3));
    Put16(kMembers + 104 * 0 + 8, kReservedB); // member 0 has a record like any other
    Put16(kMembers + 104 * 2 + 8, kRosterBound - 0x100 + 1);
    for (u32 slot = 0; slot < 4; slot++) Put8(ActorData(slot) + kDataNoExtraStep, 0xA5);
    fentest::MemoryWatch again = WatchMemory();
    Call(PartyLeaveChecks_routine, {});
    ExpectPartyChanges(again,
                       {fentest::At8(leader + kEntActive, 0), fentest::At8(ActorData(0) + kDataNoExtraStep, 1),
                        fentest::At8(stays + kEntActive, 0), fentest::At8(ActorData(2) + kDataNoExtraStep, 1)});
    ExpectCallsTo(kConst5, {{leader}, {stays}});
}

// The parameter word against 1 for a leader and against 0 for the others.
TEST_F(PartyChecksTest, ParameterWordAboveOneIsTheLeadersPlainCall) {
    const u32 leader = Member(0, 0, 5);
    Put8(ActorData(0) + kDataLeader, 1);
    const u32 member = Member(2, 2, static_cast<u32>(-3));
    Plant32(kGlobalObj + 24, 2);
    fentest::MemoryWatch watch = WatchMemory();
    Call(PartyLeaveChecks_routine, {});
    ExpectPartyChanges(watch, {fentest::At8(leader + kEntActive, 0), fentest::At8(member + kEntActive, 0),
                               fentest::At8(ActorData(0) + kDataNoExtraStep, 1),
                               fentest::At8(ActorData(2) + kDataNoExtraStep, 1)});
    EXPECT_TRUE(CallsTo(kEffect444).empty());
    ExpectCallsTo(kConst5, {{leader}, {member}}); // a non-zero word makes every member depart
    EXPECT_EQ(Peek8(member + kEntActive), 0u);
}

TEST_F(PartyChecksTest, ParameterWordDecidesTheLeadersCallAndEveryMembersDeparture) {
    const u32 leader = Member(0, 0, 5);
    Put8(ActorData(0) + kDataLeader, 1);
    const u32 member = Member(2, 2, static_cast<u32>(-3));
    Plant32(kGlobalObj + 24, 1);
    fentest::MemoryWatch first = WatchMemory();
    Call(PartyLeaveChecks_routine, {});
    ExpectPartyChanges(first, {fentest::At8(leader + kEntActive, 0), fentest::At8(member + kEntActive, 0),
                               fentest::At8(ActorData(0) + kDataNoExtraStep, 1),
                               fentest::At8(ActorData(2) + kDataNoExtraStep, 1)});
    // (effect 444, the leader, 14 frames before the rise).
    ExpectCallsTo(kEffect444, {{444, leader, 14}});
    ExpectCallsTo(kConst5, {{member}});

    // A valid roster index alone makes a member depart too.
    ForgetCalls();
    frames = 0;
    Plant32(kGlobalObj + 24, 0);
    Put8(member + kEntActive, 1);
    Put16(kMembers + 104 * 2 + 8, 3);
    Free(leader);
    fentest::MemoryWatch second = WatchMemory();
    Call(PartyLeaveChecks_routine, {});
    ExpectPartyChanges(second,
                       {fentest::At8(member + kEntActive, 0), fentest::At8(ActorData(2) + kDataNoExtraStep, 1)});
    EXPECT_EQ(Peek8(member + kEntActive), 0u);
    EXPECT_EQ(Order(), (std::vector<u32>{kReset, kEnd, kConst5, kWaits}));
    ExpectTheWaitLast();

    ForgetCalls();
    frames = 0;
    Free(member);
    fentest::MemoryWatch none = WatchMemory();
    Call(PartyLeaveChecks_routine, {});
    ExpectPartyChanges(none, {});
    EXPECT_EQ(Order(), std::vector<u32>{kWaits}) << "the wait comes even with no party";
    ExpectTheWaitLast();
}

TEST_F(PartyChecksTest, StateRecordAndIdTests) {
    const u32 e = Member(1, 3, kReservedA);
    EXPECT_EQ(CallChanging(StateRecordSpecialCheck_routine, {e}, {}), 1u);
    Put16(kMembers + 104 * 3 + 8, 12);
    EXPECT_EQ(CallChanging(StateRecordSpecialCheck_routine, {e}, {}), 0u);

    const struct {
        u32 id, allow, block, want;
    } cases[] = {{150, 0, 0, 1}, {150, 0, 1, 1},     {151, 0, 0, 0},         {151, 1, 0, 1}, {151, 1, 1, 0},
                 {0, 0, 1, 1},   {151, 0x100, 0, 1}, {151 + 0x100, 0, 1, 1}, {152, 0, 1, 1}};
    for (const auto& c : cases) {
        SetMs8(kMsByte3E39, c.block);
        EXPECT_EQ(CallChanging(Id151Check_routine, {c.id, c.allow}, {}), c.want) << c.id << c.allow << c.block;
    }
}

TEST_F(PartyChecksTest, FloorParityChoosesTheId) {
    // Ids are whole words: each past a halfword.
    Plant32(0x022F7404, 0x0001E0E0);
    Plant32(0x022F7408, 0x00020D0D);
    const struct {
        u32 area, floor, even;
    } cases[] = {{91, 10, 0}, {91, 12, 1}, {90, 10, 1}, {91, 11, 0}, {5, 3, 0}, {5, 0, 1}};
    for (const auto& c : cases) {
        SetMs8(kMsAreaId, c.area);
        SetMs8(kMsFloor, c.floor);
        EXPECT_EQ(CallChanging(ModeByte749EvenTest_routine, {}, {}), c.even) << c.area << "/" << c.floor;
        EXPECT_EQ(CallChanging(ChooseIdByEvenTest_routine, {}, {}), c.even ? 0x0001E0E0u : 0x00020D0Du);
    }
}

TEST_F(PartyChecksTest, LeaderTileFlagsAtModeStart) {
    for (u32 field : {kMsByte78B, kMsByte78C, kMsTurnUsed}) SetMs8(field, 5);
    SetMs32(kMsWordCC, 0x12340005); // both halves set: cleared as a whole word
    SetMs8(kMsByte7C8, 9);
    SetMs8(kMsByte7C9, 9);
    // The four fields cleared and nothing else: +0x7C8/+0x7C9 kept without a leader.
    const std::vector<fentest::ChangedBytes> cleared = {
        fentest::At8(Ms(kMsByte78B), 0), fentest::At8(Ms(kMsByte78C), 0), fentest::At8(Ms(kMsTurnUsed), 0),
        fentest::At32(Ms(kMsWordCC), 0)};
    CallChanging(ResetLeaderTileFlags_routine, {}, cleared);
    EXPECT_EQ(CallsTo(kReveal).size(), 0u);

    const u32 leader = Stand(0, 6, 7);
    Plant32(kLeaderCache, leader);
    for (u32 flags : {0x20u, 0xFFDFu}) {
        ForgetCalls();
        Put16(Tile(6, 7), flags);
        for (u32 field : {kMsByte78B, kMsByte78C, kMsTurnUsed}) SetMs8(field, 5);
        SetMs32(kMsWordCC, 0x12340005);
        const u32 f = flags & 0x20 ? 1 : 0;
        // Within the mode's run and floor bytes (the reveal's own work apart).
        fentest::MemoryWatch watch = WatchMemory();
        Call(ResetLeaderTileFlags_routine, {});
        std::vector<fentest::ChangedBytes> rows = cleared;
        rows.push_back(fentest::At8(Ms(kMsByte7C8), f));
        rows.push_back(fentest::At8(Ms(kMsByte7C9), f));
        watch.ExpectChangesWithin({{Ms(0), Ms(0x800)}}, rows);
        ExpectCallsTo(kReveal, {{leader + kEntTileX}}); // (the leader's position)
    }
}

TEST_F(PartyChecksTest, VeneersPassEverythingThrough) {
    const struct {
        const fen::Routine& veneer;
        u32 pool, target;
    } cases[] = {
        {LiteralRoutineVeneer_routine, 0x022F73B0, 0x02242300},
        {PoolVeneer9C34_routine, 0x022F9C3C, 0x02242304},
        {PoolVeneer9C40_routine, 0x022F9C48, 0x02242308},
        {PoolVeneer9C68_routine, 0x022F9C70, 0x0224230C},
    };
    for (const auto& c : cases) {
        ForgetCalls();
        Plant32(c.pool, c.target);
        Ov29Fake(c.target, [](u32* r) { return r[0] + r[1] + r[2] + r[3]; });
        CallAt(c.target, {0, 0, 0, 0}, {0});
        const u32 callerSp = CallsTo(c.target).at(0).sp; // as a direct call sees it
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        const auto out = Call(c.veneer, {1, 20, 300, 4000}, {50000});
        watch.ExpectUnchanged();
        EXPECT_EQ(out.r0, 4321u);
        const auto calls = CallsTo(c.target);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].stack[0], 50000u);
        EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "the caller's return address";
        EXPECT_EQ(calls[0].sp, callerSp) << "the caller's stack";
    }
}

} // namespace
} // namespace party_checks_test
