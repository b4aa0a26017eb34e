// The host and join sequences' driver routines over overlay 0's real driver
// interface and a scripted ARM7: each completion or indication record the
// driver hands them becomes the next command (read back from its request
// block) and the events for the manager's event routine.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/wireless/manager/tests/wl_fixture.h"
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

namespace wl_driver_events_test {
namespace {
using namespace wltest;

constexpr u32 kEventRoutine = 0x02310000, kRoutine = 0x02310100, kStepRoutine = 0x02310200, kPortRoutine = 0x02310300;
constexpr u32 kRecord = 0x02192000, kCmd8Record = 0x02192200, kStep29Params = 0x02192300, kWorkerWord = 0x02192310;
constexpr u32 kSpinCount = 40, kSentCopies = 0x02196000;
// Driver status fields that decide command 14.
constexpr u32 kDstSkipMinimum = 156, kDstWord198 = 198;

struct Event {
    u32 code, x;
    bool operator==(const Event&) const = default;
};
struct Command {
    u32 number, block;
};
using fentest::BusStore;
using Stores = std::vector<BusStore>;

class WlDriverEventsTest : public WlTest {
protected:
    std::vector<Event> events;

    void SetUp() override {
        WlTest::SetUp();
        Started();
        Wr(kCtl + kWcEventCallback, kEventRoutine);
        Fake(kEventRoutine, [this](u32* r) {
            // A refused submit is told by its {command, code} pair.
            events.push_back({r[0], r[0] == kWlEventCmdFailed ? Rd16(r[1]) << 16 | Rd16(r[1] + 2) : r[1]});
        });
        Fake(kPortRoutine, [](u32*) {});
        Fake(kRoutine, [](u32*) {});
        Fake(kStepRoutine, [](u32*) {});
        Wr(kWlHostRoutinePool, kRoutine);
        Wr(kWlHostCmd8RecordPool, kCmd8Record);
        Wr(kCmd8Record + 12, 0x0012ABCD); // command 8's parameter is a whole word
        Wr(kWlHostSpinPool, kSpinCount);
        Wr(kWlStep29RoutinePool, kStepRoutine);
        Wr(kWlStep29ParamsPool, kStep29Params);
        Wr(kWlJoinRoutinePool, kRoutine);
        Wr(kWlJoinStep29ParamsPool, kStep29Params);
        Wr(kWlJoinScanBlockPool, kGlobals + kWgSearchBuffer);
        Wr(kWlJoinPortRoutinePool, kPortRoutine);
        for (u32 i = 0; i < 4; i++) Wr16(kStep29Params + 2 * i, 0x100 + i);
        Wr(kWlWorkerExistsWordPool, kWorkerWord);
        Wr(kWorkerWord, 0);
        // The host block's sizes as the begin derives them.
        Wr16(kCtl + kWcHostParamA, 288);
        Wr16(kCtl + kWcHostParamB, 704);
        Wr16(kCtl + kWcSendMode, 1); // as the begin leaves it, in the word of the pending end
        Start();
        SetState(2);
        nds->ARM9Write16(kStatus + kDstSkipMinimum, 1);
        Fill(kRecord, 256, 0);
    }
    void Record(u32 code, u32 result, u32 kindOrState = 0) {
        Fill(kRecord, 256, 0);
        Wr16(kRecord + kWvCode, code);
        Wr16(kRecord + kWvResult, result);
        Wr16(kRecord + kWvKind, kindOrState);
        Wr16(kRecord + kWvState, kindOrState);
        Wr16(kRecord + 6, 0x6C00); // beside the kind: read alone
    }
    // A peer event's address beside its state, as the driver fills it: a halfword read of the
    // state leaves it out.
    void PeerFields() { PlantDistinct(kRecord + kWvAddress, 6, 0x31); }
    void Host() { Run(WlHostEventRoutine_routine.address, {kRecord}); }
    void Join() { Run(WlJoinEventRoutine_routine.address, {kRecord}); }
    std::vector<Command> Commands() {
        std::vector<Command> out;
        // Each block is kept as it was sent, then answered, so that the
        // request ring never runs dry.
        u32 copy = kSentCopies;
        for (u32 word : Arm7Received()) {
            const u32 block = word >> 6;
            nds->Load(copy, Bytes(block, kDrvRequestBytes));
            out.push_back({Rd16(block) & 0x7FFFu, copy});
            copy += kDrvRequestBytes;
            Arm7Reply(block, 0);
        }
        Arm7Received();
        return out;
    }
    std::vector<u32> Numbers() {
        std::vector<u32> out;
        for (const Command& c : Commands()) out.push_back(c.number);
        return out;
    }
    u32 Param(const Command& c, u32 i) { return Rd(c.block + kDrParams + 4 * i); }
    u32 Callback(u32 command) { return Rd(kStaging + kDsCallbacks + 4 * command); }
    u16 Ctl16(u32 at) { return Rd16(kCtl + at); }
    static BusStore St8Ctl(u32 at, u32 v) { return {kCtl + at, 1, v}; }
    static BusStore St16Ctl(u32 at, u32 v) { return {kCtl + at, 2, v}; }
    static BusStore St32Ctl(u32 at, u32 v) { return {kCtl + at, 4, v}; }
    static BusStore St32Work(u32 at, u32 v) { return {kWork + at, 4, v}; }
    // The end's own stores: not running, not started.
    static Stores Ended() { return {St8Ctl(kWcRunning, 0), {kWork + kWwStarted, 2, 0}}; }
    // The routine's stores, in order, to the manager's memory: its globals
    // and the records beside them, the control and the work block. The real
    // driver's own (request blocks, queue, statics) show in the commands sent.
    Stores Own(fentest::MemoryWatch& watch) {
        Stores out;
        for (const BusStore& s : watch.Stores())
            if ((s.address >= kGlobals && s.address < kSentCopies) ||
                (s.address >= kCtl && s.address < kWork + kWlWorkBytes))
                out.push_back(s);
        return out;
    }
    Stores HostOwn() {
        fentest::MemoryWatch watch = WatchMemory();
        Host();
        return Own(watch);
    }
    Stores JoinOwn() {
        fentest::MemoryWatch watch = WatchMemory();
        Join();
        return Own(watch);
    }
    // Takes what was sent and reported.
    void Clear() {
        events.clear();
        Arm7Received();
    }
};

TEST_F(WlDriverEventsTest, TheHostSequenceIssuesOneCommandPerCompletion) {
    Record(0, 0);
    EXPECT_EQ(HostOwn(), Stores{});
    std::vector<Command> sent = Commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].number, 29u);
    EXPECT_EQ(Rd(kStaging + kDsIndicationCb), kStepRoutine);

    Record(29, 0);
    EXPECT_EQ(HostOwn(), Stores{});
    sent = Commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].number, 7u);
    EXPECT_EQ(Param(sent[0], 0), kCtl) << "the control block's head is the host block";
    EXPECT_EQ(Callback(7), kRoutine);

    // Command 7's result is not looked at.
    Record(7, 5);
    EXPECT_EQ(HostOwn(), Stores{});
    sent = Commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].number, 25u);
    EXPECT_EQ(Param(sent[0], 0), 1u);
    EXPECT_EQ(Callback(25), kRoutine);
    EXPECT_EQ(events, (std::vector<Event>{{kWlEventFirstStep, kRecord}}));

    Record(25, 0);
    EXPECT_EQ(HostOwn(), Stores{});
    sent = Commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].number, 8u);
    EXPECT_EQ(Param(sent[0], 0), 0x0012ABCDu);
    EXPECT_EQ(Callback(8), kRoutine);

    // A failed step ends the sequence there; a failed end step gives the end up.
    // The result is a halfword: one in its high byte alone is a failure too.
    struct Failed {
        u32 code, stop;
        bool endGivenUp;
        u32 result = 3;
    };
    for (const Failed& c : std::vector<Failed>{{0, 1, false},
                                               {29, 1, false},
                                               {25, 0, false},
                                               {25, 1, true},
                                               {8, 1, false},
                                               {2, 1, true},
                                               {0, 1, false, 0x0100},
                                               {29, 1, false, 0x8000},
                                               {25, 0, false, 0x0200},
                                               {25, 1, true, 0x0100},
                                               {8, 1, false, 0x0100},
                                               {2, 1, true, 0x0400}}) {
        Clear();
        Wr16(kCtl + kWcStopPending, c.stop);
        Record(c.code, c.result, kDrvEventPeerJoined);
        EXPECT_EQ(HostOwn(), c.endGivenUp ? Stores{St16Ctl(kWcStopPending, 0)} : Stores{}) << c.code;
        EXPECT_TRUE(Commands().empty()) << c.code;
        EXPECT_EQ(events, (std::vector<Event>{{kWlEventCmdDone, kRecord}})) << c.code;
    }
    Wr16(kCtl + kWcStopPending, 0);
    // A refused submit is reported with the command's number.
    Clear();
    SetState(1);
    Record(25, 0);
    Host();
    EXPECT_EQ(events, (std::vector<Event>{{kWlEventCmdFailed, 8u << 16 | 3}}));
}

TEST_F(WlDriverEventsTest, TheFirstJoinBringsTheLinkUpWithCommand14) {
    Through(DrvCmdSend14Ex_routine.address, &DrvCmdSend14Ex);
    SetState(7);
    Record(8, 0, kDrvEventPeerJoined);
    Wr16(kRecord + kWvPeer, 3);
    PeerFields();
    Wr16(kCtl + kWcPeerMask, 0x0100);
    // Both sizes are u16 the begin truncates: past 0x7FFF they go on unsigned.
    Wr16(kCtl + kWcHostParamA, 0x8020), Wr16(kCtl + kWcHostParamB, 0x8C40);
    Wr16(kCtl + kWcCmd14Choice, 0x0100); // set above its low byte: still set
    EXPECT_EQ(HostOwn(), (Stores{St16Ctl(kWcPeerMask, 0x0108), St32Work(kWwCmd14Pending, 1)}));
    EXPECT_EQ(events, (std::vector<Event>{{kWlEventPeerConnected, kRecord}}));
    std::vector<Command> sent = Commands();
    ASSERT_EQ(sent.size(), 1u);
    const u32 b = sent[0].block;
    EXPECT_EQ(sent[0].number, 14u);
    EXPECT_EQ(Rd(b + 4), kWork + kWwHostArea);
    EXPECT_EQ(Rd(b + 8), 0x8C40u / 2);
    EXPECT_EQ(Rd(b + 12), kCtl + kWcHostParams);
    EXPECT_EQ(Rd(b + 16), 0x8020u);
    // The parameter block: +1324 is set, so argument 1 is 0.
    EXPECT_EQ(Rd16(b + 48 + 4), 0);
    EXPECT_EQ(nds->ARM9Read8(b + 48 + 12), 0);
    EXPECT_EQ(nds->ARM9Read8(b + 48 + 13), 0);
    EXPECT_EQ(nds->ARM9Read8(b + 48 + 14), 1);
    EXPECT_EQ(Callback(14), kRoutine);

    // A second join while command 14 is out: only the event.
    Clear();
    Wr16(kRecord + kWvPeer, 5);
    EXPECT_EQ(HostOwn(), Stores{St16Ctl(kWcPeerMask, 0x0128)});
    EXPECT_EQ(events, (std::vector<Event>{{kWlEventPeerConnected, kRecord}}));
    EXPECT_TRUE(Commands().empty());

    // Command 14 done: the link is up and a send turn follows.
    Clear();
    Record(14, 0, 10);
    EXPECT_EQ(HostOwn(), (Stores{St32Work(kWwCmd14Pending, 0), St16Ctl(kWcLinkUp, 1)}));
    EXPECT_EQ(events, (std::vector<Event>{{kWlEventSendTurn, 0}}));

    // A join with the link up may announce at once; a second argument of 1 when +1324 is 0.
    Clear();
    Record(8, 0, kDrvEventPeerJoined);
    Wr16(kRecord + kWvPeer, 6);
    EXPECT_EQ(HostOwn(), Stores{St16Ctl(kWcPeerMask, 0x0168)});
    EXPECT_EQ(events, (std::vector<Event>{{kWlEventPeerConnected, kRecord}, {kWlEventSendTurn, 0}}));
    EXPECT_TRUE(Commands().empty());
    Clear();
    nds->ARM9Write8(kCtl + kWcSendBusy, 1);
    EXPECT_EQ(HostOwn(), Stores{St16Ctl(kWcPeerMask, 0x0168)});
    EXPECT_EQ(events, (std::vector<Event>{{kWlEventPeerConnected, kRecord}})) << "a send is under way";
    Clear();
    Wr16(kCtl + kWcLinkUp, 0);
    Wr16(kCtl + kWcCmd14Choice, 0);
    Wr16(kCtl + kWcCmd14Choice + 2, 0x5A5A); // the gap past it: not read
    EXPECT_EQ(HostOwn(), (Stores{St16Ctl(kWcPeerMask, 0x0168), St32Work(kWwCmd14Pending, 1)}));
    sent = Commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Rd16(sent[0].block + 48 + 4), 1);
    // Both calls whole: the driver keeps only some bits of each field, so a
    // wrong one can pass through the command unseen.
    const u32 area = kWork + kWwHostArea, params = kCtl + kWcHostParams;
    ExpectCallsTo(DrvCmdSend14Ex_routine, {{kRoutine, area, 0x8C40, params, 0x8020, 0, 0, 0, 0, 1, 1},
                                           {kRoutine, area, 0x8C40, params, 0x8020, 1, 0, 0, 0, 1, 1}});
    // While an end is pending a join changes nothing.
    Clear();
    Wr16(kCtl + kWcStopPending, 1);
    Wr16(kRecord + kWvPeer, 9);
    EXPECT_EQ(HostOwn(), Stores{});
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(Commands().empty());
}

TEST_F(WlDriverEventsTest, PeerStatesAndCommand14And13ResultsKeepTheMasks) {
    struct Case {
        u32 code, result, kind, stop;
        u16 maskBefore, maskAfter, linkBefore, linkAfter;
        std::vector<Event> events;
        Stores stores;
        u32 peer = 3;
        u16 cmdMask = 0x0808; // command 13's stations
    };
    const u32 rec = kRecord;
    const BusStore pendingOff = St32Work(kWwCmd14Pending, 0);
    // Stations 11 and 15 stay in the mask throughout: it is a halfword.
    const std::vector<Case> cases = {
        {8, 0, kDrvEventPeerLeft, 0, 0x8828, 0x8820, 1, 1, {{kWlEventPeerLeft, rec}}, {St16Ctl(kWcPeerMask, 0x8820)}},
        {8, 0, kDrvEventLinkLost, 0, 0x8828, 0x8828, 1, 1, {}, {}},
        {8, 0, 0, 0, 0x8828, 0, 1, 0, {}, {St16Ctl(kWcPeerMask, 0), St16Ctl(kWcLinkUp, 0)}},
        {8, 0, 2, 0, 0x8828, 0x8828, 1, 1, {{kWlEventAnnounce, rec}}, {}},
        {8, 0, 2, 1, 0x8828, 0x8828, 1, 1, {}, {}},
        {8, 0, 1, 0, 0x8828, 0x8828, 1, 1, {{kWlEventCmdDone, rec}}, {}},
        {8, 0, 5, 0, 0x8828, 0x8828, 1, 1, {{kWlEventCmdDone, rec}}, {}},
        {14, 0, 10, 1, 0x8828, 0x8828, 0, 1, {}, {pendingOff, St16Ctl(kWcLinkUp, 1)}},
        {14, 0, 11, 0, 0x8828, 0x8828, 0, 0, {{kWlEventPeerData, 0x12345678}}, {pendingOff}},
        {14, 0, 12, 0, 0x8828, 0x8828, 0, 0, {{kWlEventCmdDone, rec}}, {pendingOff}},
        {14, 0, 9, 0, 0x8828, 0x8828, 0, 0, {{kWlEventCmdDone, rec}}, {pendingOff}},
        // Command 13's mask a halfword: station 11 goes with station 3.
        {13, 0, 0, 0, 0x8828, 0x8020, 1, 1, {}, {St16Ctl(kWcPeerMask, 0x8020)}},
        {13, 0, 0, 0, 0x8828, 0x8820, 1, 1, {}, {St16Ctl(kWcPeerMask, 0x8820)}, 3, 0x0008}, // station 3 alone
        {13, 1, 0, 0, 0x8828, 0x8828, 1, 1, {}, {}},
        // The state a halfword: a leave's low byte under another high byte is unknown.
        {8, 0, 0x0100 | kDrvEventPeerLeft, 0, 0x8828, 0x8828, 1, 1, {{kWlEventCmdDone, rec}}, {}},
        {14, 0, 0x0100 | 10, 0, 0x8828, 0x8828, 0, 0, {{kWlEventCmdDone, rec}}, {pendingOff}},
        // Station 11 leaving takes a bit of the mask's high byte.
        {8,
         0,
         kDrvEventPeerLeft,
         0,
         0x8828,
         0x8028,
         1,
         1,
         {{kWlEventPeerLeft, rec}},
         {St16Ctl(kWcPeerMask, 0x8028)},
         11},
    };
    for (const Case& c : cases) {
        Clear();
        Record(c.code, c.result, c.kind);
        Wr16(kRecord + kWvPeer, c.peer);
        if (c.code == 8) PeerFields();
        if (c.code == 14) Wr(kRecord + kWvValue, 0x12345678);
        if (c.code == 13) Wr16(kRecord + kWvMask, c.cmdMask);
        Wr16(kCtl + kWcPeerMask, c.maskBefore);
        Wr16(kCtl + kWcLinkUp, c.linkBefore);
        Wr16(kCtl + kWcStopPending, c.stop);
        Wr(kWork + kWwCmd14Pending, 1);
        const Stores stores = HostOwn();
        const std::string what = std::to_string(c.code) + "/" + std::to_string(c.kind);
        EXPECT_EQ(stores, c.stores) << what;
        EXPECT_EQ(Ctl16(kWcPeerMask), c.maskAfter) << what;
        EXPECT_EQ(Ctl16(kWcLinkUp), c.linkAfter) << what;
        EXPECT_EQ(events, c.events) << what;
        if (c.code == 14) {
            EXPECT_EQ(Rd(kWork + kWwCmd14Pending), 0u) << what;
        }
        EXPECT_TRUE(Commands().empty()) << what;
    }
}

TEST_F(WlDriverEventsTest, ADataCommandsEndTellsItsOutcomeAndOffersTheNextTurn) {
    struct Case {
        u32 result, stop;
        std::vector<Event> events;
    };
    const std::vector<Case> cases = {
        {0, 0, {{2, kRecord}, {kWlEventSendTurn, kCtl}}},
        {3, 0, {{19, kRecord}, {kWlEventSendTurn, kCtl}}},
        {9, 0, {{19, kRecord}, {kWlEventSendTurn, kCtl}}},
        {11, 0, {{19, kRecord}, {kWlEventSendTurn, kCtl}}},
        {10, 0, {{42, kRecord}}},
        {10, 1, {{42, kRecord}}},
        {0, 1, {{2, kRecord}}},
    };
    for (const Case& c : cases) {
        Clear();
        Record(kWlCmdData, c.result);
        nds->ARM9Write8(kCtl + kWcSendBusy, 1);
        nds->ARM9Write8(kCtl + kWcRunning, 1); // beside the busy byte: kept
        Wr16(kCtl + kWcStopPending, c.stop);
        EXPECT_EQ(HostOwn(), Stores{St8Ctl(kWcSendBusy, 0)}) << c.result;
        EXPECT_EQ(events, c.events) << c.result;
    }
    // With the remote tag served and one peer left (of the 15 words; the one
    // past them is not a peer's) there is a pause first; the outcome is the same.
    std::vector<u32> spins;
    MarkPassThrough(SysSpinWait_routine.address);
    Fake(SysSpinWait_routine.address, [&](u32* r) {
        spins.push_back(r[0]);
        SysSpinWait();
    });
    struct Pause {
        u32 tag;
        std::vector<u32> peers;
        bool pauses;
        u32 state = 6;
    };
    // A state is a whole word: one in its high half alone is a peer too.
    for (const Pause& p : {Pause{0x10000, {4}, true}, Pause{1, {15}, true}, Pause{1, {1, 15}, false},
                           Pause{0, {4}, false}, Pause{1, {}, false}, Pause{1, {7}, true, 0x10000}}) {
        SCOPED_TRACE(p.peers.size() * 100 + (p.peers.empty() ? 0 : p.peers.back()));
        Clear();
        spins.clear();
        Wr(kWork + kWwRemoteTag15, p.tag);
        for (u32 n = 1; n <= kWlPeerCount; n++) SetPeerState(n, 0);
        for (u32 n : p.peers) SetPeerState(n, p.state);
        Wr(kWork + kWwPeerStates + 4 * kWlPeerCount, 6);
        Wr16(kCtl + kWcStopPending, 0);
        Record(kWlCmdData, 0);
        EXPECT_EQ(HostOwn(), Stores{St8Ctl(kWcSendBusy, 0)});
        EXPECT_EQ(events, (std::vector<Event>{{2, kRecord}, {kWlEventSendTurn, kCtl}}));
        EXPECT_EQ(spins, p.pauses ? std::vector<u32>{kSpinCount} : std::vector<u32>{});
    }
}

TEST_F(WlDriverEventsTest, TheHostEndsWithCommand2OrLeavesASharedDriverRunning) {
    // Own driver: command 1 done, then command 2, then the end event. Peer 15
    // among those present: the mask's high byte is cleared too.
    Wr16(kCtl + kWcPeerMask, 0x8006);
    Wr16(kCtl + kWcLinkUp, 1);
    Wr16(kCtl + kWcStopPending, 1);
    nds->ARM9Write8(kCtl + kWcRunning, 1);
    Wr16(kWork + kWwStarted, 1);
    Record(1, 0);
    EXPECT_EQ(HostOwn(), (Stores{St16Ctl(kWcPeerMask, 0), St16Ctl(kWcLinkUp, 0)}));
    EXPECT_EQ(Numbers(), (std::vector<u32>{2}));
    EXPECT_EQ(Callback(2), kRoutine);
    Record(2, 0);
    EXPECT_EQ(HostOwn(), Ended());
    EXPECT_EQ(events, (std::vector<Event>{{kWlEventEnded, kRecord}}));
    // Failed end steps give up the pending end.
    for (u32 code : {1u, 2u}) {
        Clear();
        Wr16(kCtl + kWcStopPending, 1);
        Record(code, 4);
        EXPECT_EQ(HostOwn(), Stores{St16Ctl(kWcStopPending, 0)}) << code;
        EXPECT_EQ(events, (std::vector<Event>{{kWlEventCmdDone, kRecord}})) << code;
        EXPECT_TRUE(Commands().empty());
    }

    // Shared driver: the manager's callbacks go and command 25(0) ends it.
    Clear();
    Wr(kWork + kWwSharedDriver, 1);
    Wr(kStaging + kDsPortCallbacks + 4, kPortRoutine);
    Wr(kStaging + kDsPortArgs + 4, 0x5A5A5A5B);
    Wr(kStaging + kDsIndicationCb, kRoutine);
    Wr16(kCtl + kWcStopPending, 1);
    Record(1, 0);
    EXPECT_EQ(HostOwn(), Stores{});
    const std::vector<Command> sent = Commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].number, 25u);
    EXPECT_EQ(Param(sent[0], 0), 0u);
    EXPECT_EQ(Callback(25), kRoutine);
    EXPECT_EQ(Rd(kStaging + kDsPortCallbacks + 4), 0u);
    EXPECT_EQ(Rd(kStaging + kDsPortArgs + 4), 0u);
    EXPECT_EQ(Rd(kStaging + kDsIndicationCb), 0u);
    Record(25, 0);
    nds->ARM9Write8(kCtl + kWcRunning, 1);
    Wr16(kWork + kWwStarted, 1);
    EXPECT_EQ(HostOwn(), Ended());
    EXPECT_EQ(events, (std::vector<Event>{{kWlEventEnded, kRecord}}));
    EXPECT_TRUE(Commands().empty()) << "ended: no command follows";
    Clear();
    Record(25, 6);
    EXPECT_EQ(HostOwn(), Stores{St16Ctl(kWcStopPending, 0)});
    EXPECT_EQ(events, (std::vector<Event>{{kWlEventCmdDone, kRecord}}));
    Clear();
    Wr16(kCtl + kWcStopPending, 1);
    Record(1, 3);
    EXPECT_EQ(HostOwn(), Stores{St16Ctl(kWcStopPending, 0)});
    EXPECT_EQ(events, (std::vector<Event>{{kWlEventCmdDone, kRecord}}));
    EXPECT_TRUE(Commands().empty());
}

TEST_F(WlDriverEventsTest, IndicationsAndUnknownCodesOfTheHostSequence) {
    struct Case {
        u32 code, kind;
        std::vector<Event> events;
    };
    const std::vector<Case> cases = {
        {128, 16, {{29, kRecord}}},
        {128, 17, {{31, kRecord}}},
        {128, 18, {{32, kRecord}}},
        {128, 19, {{33, kRecord}}},
        {128, 15, {}},
        {128, 20, {}},
        {128, 21, {}},
        {128, 0, {}},
        {27, 0, {{kWlEventCmdDone, kRecord}}},
        {127, 0, {{kWlEventCmdDone, kRecord}}},
        {3, 0, {{kWlEventCmdDone, kRecord}}},
        {129, 16, {{kWlEventCmdDone, kRecord}}},
        {30, 0, {{kWlEventCmdDone, kRecord}}},
        // Code and kind are halfwords: a known low byte under another high byte is unknown.
        {0x0100 | 29, 0, {{kWlEventCmdDone, kRecord}}},
        {0x8007, 0, {{kWlEventCmdDone, kRecord}}},
        {0x0100 | 128, 16, {{kWlEventCmdDone, kRecord}}},
        {128, 0x0100 | 16, {}},
        {128, 0x8011, {}},
    };
    for (const Case& c : cases) {
        Clear();
        Record(c.code, 0, c.kind);
        EXPECT_EQ(HostOwn(), Stores{}) << c.code << "/" << c.kind;
        EXPECT_EQ(events, c.events) << c.code << "/" << c.kind;
        EXPECT_TRUE(Commands().empty()) << c.code << "/" << c.kind;
    }
    // Sub-kind 22 is a fatal stop.
    Record(128, 0, 22);
    expectHang = true;
    maxSlices = 2000;
    Host();
    EXPECT_FALSE(finished);
}

TEST_F(WlDriverEventsTest, TheHostRoutineDrivesTheRealEventHandler) {
    constexpr u32 kPeerCallback = 0x02310400;
    struct Note {
        u32 peer, code, data;
        bool operator==(const Note&) const = default;
    };
    std::vector<Note> notes;
    Fake(kPeerCallback, [&](u32* r) { notes.push_back({r[0], r[1], r[2]}); });
    std::vector<u32> peerData;
    Fake(WlOnPeerData_routine.address, [&](u32* r) { peerData.push_back(r[0]); });
    Wr(kCtl + kWcEventCallback, WlOnEvent_routine.address);
    Wr(kWork + kWwPeerCallback, kPeerCallback);
    Wr(kWlIdleMaskPool, 0x0008);
    Wr16(kCtl + kWcLinkUp, 1);
    Wr16(kCtl + kWcSendMode, 1);
    Wr(kCtl + kWcDriverRoutine, kRoutine);
    SetState(9);
    Wr16(kStatus + kDstPeerBitmap, 0x0008);

    // Peer 3 joins with the link up: it is connected, and the send turn at
    // once tells it so (control message 1).
    Record(8, 0, kDrvEventPeerJoined);
    Wr16(kRecord + kWvPeer, 3);
    Host();
    EXPECT_EQ(notes, (std::vector<Note>{{3, kWlNoteConnected, kRecord}}));
    EXPECT_EQ(PeerState(3), kWlNoteConnected);
    std::vector<Command> sent = Commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].number, kWlCmdData);
    EXPECT_EQ(Param(sent[0], 2), 0x0008u);
    EXPECT_EQ(nds->ARM9Read8(kWork), kWlCtrlConnected);
    EXPECT_EQ(nds->ARM9Read8(kCtl + kWcSendBusy), 1);

    // Its completion frees the send and offers the next turn.
    Record(kWlCmdData, 0);
    Host();
    sent = Commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(nds->ARM9Read8(kWork), kWlCtrlConnected);

    // Data from the peers goes to the message loop.
    Record(14, 0, 11);
    Wr(kRecord + kWvValue, 0x02197000);
    Host();
    EXPECT_EQ(peerData, (std::vector<u32>{0x02197000}));

    // A data command the driver refuses (7: no peer present) reaches the application as class 8.
    notes.clear();
    nds->ARM9Write8(kCtl + kWcSendBusy, 0);
    Wr16(kStatus + kDstPeerBitmap, 0);
    Fake(kPeerCallback, [&](u32* r) { notes.push_back({r[0], r[1], r[1] == kWlNoteFailure ? Rd16(r[2]) : r[2]}); });
    Record(kWlCmdData, 0);
    Host();
    EXPECT_EQ(notes, (std::vector<Note>{{0, kWlNoteFailure, kWlFailureSoft}}));

    // The end: command 2 done, the work block wiped, the application told.
    notes.clear();
    Record(2, 0);
    Host();
    EXPECT_EQ(notes, (std::vector<Note>{{0, kWlNoteEnded, 0}}));
    EXPECT_EQ(Rd(kGlobals + kWgWork), 0u);
    EXPECT_EQ(Rd(kWork + kWwPeerCallback), 0u);
}

TEST_F(WlDriverEventsTest, TheJoinSequenceStartsASearchOnTheFirstAllowedChannel) {
    // The step-29 halfwords go out as words: each past its sign bit, so a signed read shows.
    for (u32 i = 0; i < 4; i++) Wr16(kStep29Params + 2 * i, 0x8100 + 0x1011 * i);
    // The driver keeps only the stack word's low half: the call itself shows the whole word.
    Through(DrvCmdSend29_routine.address, &DrvCmdSend29);
    Record(0, 0);
    EXPECT_EQ(JoinOwn(), Stores{});
    ExpectCallsTo(DrvCmdSend29_routine.address, {{kRoutine, 0xB133, 0x9111, 0x8100, 0xA122}});
    std::vector<Command> sent = Commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].number, 29u);
    EXPECT_EQ(Param(sent[0], 0), 0xB133u);
    EXPECT_EQ(Param(sent[0], 1), 0x9111u);
    EXPECT_EQ(Param(sent[0], 2), 0x8100u);
    EXPECT_EQ(Param(sent[0], 3), 0xA122u);
    EXPECT_EQ(Callback(29), kRoutine);
    EXPECT_EQ(events, (std::vector<Event>{{kWlEventFirstStep, kRecord}}));

    Clear();
    Record(29, 0);
    // What the search takes: the result buffer, channel 1 and the default
    // time where none is set, any host address.
    auto searchStores = [&](bool channel, bool time) {
        Stores out = {{kGlobals + kWgSearchBuffer, 4, kCtl + kWcSearchResult}};
        if (channel) out.push_back({kGlobals + kWgSearchChannel, 2, 1});
        if (time) out.push_back({kGlobals + kWgSearchTime, 2, kWlSearchTimeDefault});
        for (u32 i = 0; i < 6; i++) out.push_back({kGlobals + kWgSearchAddress + i, 1, 0xFF});
        out.push_back(St32Ctl(kWcSearching, 1));
        out.push_back(St32Ctl(kWcSearchAgain, 1));
        return out;
    };
    EXPECT_EQ(JoinOwn(), searchStores(true, true));
    sent = Commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].number, 10u);
    EXPECT_EQ(Rd16(sent[0].block + 2), 1);
    EXPECT_EQ(Rd(sent[0].block + 4), kCtl + kWcSearchResult);
    EXPECT_EQ(Rd16(sent[0].block + 8), kWlSearchTimeDefault);
    EXPECT_EQ(Callback(10), kRoutine);
    EXPECT_TRUE(events.empty());
    // A channel and a time already chosen stay.
    Wr16(kGlobals + kWgSearchChannel, 7);
    Wr16(kGlobals + kWgSearchTime, 50);
    EXPECT_EQ(JoinOwn(), searchStores(false, false));
    // A time past a byte (its low byte 0) is chosen too; the channel beside it still takes 1.
    Arm7Received();
    Wr16(kGlobals + kWgSearchChannel, 0);
    Wr16(kGlobals + kWgSearchTime, 0x0200);
    EXPECT_EQ(JoinOwn(), searchStores(true, false));
    EXPECT_EQ(Rd16(kGlobals + kWgSearchTime), 0x0200);
    for (const auto& [code, result] : {std::pair<u32, u32>{0, 2},
                                       {29, 2},
                                       {10, 2},
                                       {11, 2},
                                       {0, 0x0100},
                                       {29, 0x8000},
                                       {10, 0x0200},
                                       {11, 0x0100}}) {
        Clear();
        Record(code, result);
        EXPECT_EQ(JoinOwn(), Stores{}) << code;
        EXPECT_EQ(events, (std::vector<Event>{{kWlEventCmdDone, kRecord}})) << code;
        EXPECT_TRUE(Commands().empty()) << code;
    }
    // A failed search reports only that, whatever state the record names: neither a host found
    // nor the search's end is looked at.
    for (u32 state : {4u, 5u}) {
        Clear();
        Record(10, 2, state);
        EXPECT_EQ(JoinOwn(), Stores{}) << state;
        EXPECT_EQ(events, (std::vector<Event>{{kWlEventCmdDone, kRecord}})) << state;
        EXPECT_TRUE(Commands().empty()) << state;
    }
}

TEST_F(WlDriverEventsTest, SearchResultsFillTheHostListUpToSixteen) {
    Wr(kCtl + kWcSearching, 1);
    Wr(kCtl + kWcSearchAgain, 1);
    Wr16(kGlobals + kWgSearchChannel, 3);
    Wr16(kGlobals + kWgSearchTime, 50);
    Wr(kGlobals + kWgSearchBuffer, kCtl + kWcSearchResult);
    Wr16(kStatusWord, 0x1FFF); // channels 1 to 13
    // The connect's value beside the host count, a last host word of its own: both kept apart.
    Wr16(kCtl + kWcConnectedValue, 0x8123);
    Wr(kCtl + kWcLastHost, 0xA5C3E1F7);
    Stores own;
    std::vector<u32> dma;
    // The test console keeps no data cache: the range the manager drops is seen at the call.
    Spy(SysDCacheInvalidateRange_routine.address);
    Wr16(kGlobals + kWgDmaChannel + 2, 0x5A5A); // the gap past the channel: not read
    size_t mark = 0;
    // The manager's own drop comes first; the driver's for its request follow it.
    auto Invalidated = [&] {
        const std::vector<fentest::Call> calls = CallsTo(SysDCacheInvalidateRange_routine.address, mark);
        return calls.empty() ? fentest::ArgList{} : fentest::ArgList{calls[0].r0, calls[0].r1};
    };
    constexpr u32 kDma0 = 0x040000B0; // channel n's registers at +12n
    auto result = [&](u32 host, u32 tag, u8 byte20) {
        Record(10, 0, 5);
        for (u32 i = 0; i < 6; i++) nds->ARM9Write8(kRecord + kWvAddress + i, static_cast<u8>(0xC0 + host + i));
        nds->ARM9Write8(kRecord + 20, byte20);
        Wr16(kRecord + kWvHalf54, tag);
        for (u32 i = 0; i < kWlSearchDataBytes; i++) nds->ARM9Write8(kRecord + kWvData + i, static_cast<u8>(tag + i));
        for (u32 i = 0; i < kWlSearchBufferBytes; i++)
            nds->ARM9Write8(kCtl + kWcSearchResult + i, static_cast<u8>(tag ^ i));
        const std::vector<u8> record = Bytes(kRecord, kWlSearchRecordBytes);
        for (u32 at = kDma0; at < kDma0 + 4 * 12; at += 4) Wr(at, 0);
        fentest::MemoryWatch watch = WatchMemory();
        mark = fentest::callLog.calls.size();
        Join();
        own = Own(watch);
        dma.clear();
        for (u32 at = kDma0; at < kDma0 + 4 * 12; at += 4) dma.push_back(Rd(at));
        return record;
    };
    // The copy of the driver's buffer on the channel the manager was started with (3): its source,
    // destination and halfword count as the registers of channels 0 to 3 read back after it.
    auto dmaOn3 = [&](u32 to) {
        std::vector<u32> regs(12, 0);
        regs[9] = kCtl + kWcSearchResult, regs[10] = to, regs[11] = kWlSearchBufferBytes / 2;
        return regs;
    };
    auto entry = [&](u32 i) { return kCtl + kWcHosts + kWcHostBytes * i; };
    // Halfword by halfword from `from` to `to`, as the copy and the DMA store them.
    auto copied16 = [&](Stores& out, u32 from, u32 to, u32 bytes) {
        for (u32 i = 0; i < bytes; i += 2) out.push_back({to + i, 2, Rd16(from + i)});
    };
    std::vector<u8> record2;
    for (u32 host = 0; host < 17; host++) {
        Clear();
        const std::vector<u8> record = result(host, 0x10 + host, 0);
        if (host == 2) record2 = record;
        // A new host: counted, its search record copied in, the driver's
        // buffer over the entry's head, and remembered as the last one.
        Stores expected;
        if (host < kWlHostEntries) {
            expected.push_back(St16Ctl(kWcHostCount, host + 1));
            copied16(expected, kRecord, entry(host) + kWheResult, kWlSearchRecordBytes);
            copied16(expected, kCtl + kWcSearchResult, entry(host), kWlSearchBufferBytes);
            expected.push_back(St32Ctl(kWcLastHost, host));
        }
        expected.push_back({kGlobals + kWgSearchChannel, 2, (3 - 1 + host + 1) % 13 + 1});
        EXPECT_EQ(own, expected) << host;
        EXPECT_EQ(dma, host < kWlHostEntries ? dmaOn3(entry(host)) : std::vector<u32>(12, 0)) << host;
        if (host < kWlHostEntries) {
            EXPECT_EQ(Invalidated(), (fentest::ArgList{entry(host), kWlSearchBufferBytes})) << host;
        }
        EXPECT_EQ(events, (std::vector<Event>{{4, kRecord}})) << host;
        const std::vector<Command> sent = Commands();
        ASSERT_EQ(sent.size(), 1u) << "the search goes on";
        EXPECT_EQ(sent[0].number, 10u);
        EXPECT_EQ(Rd16(sent[0].block + 2), (3 - 1 + host + 1) % 13 + 1) << "the next allowed channel";
        if (host < kWlHostEntries) {
            EXPECT_EQ(Rd(kCtl + kWcLastHost), host);
        }
    }
    EXPECT_EQ(Ctl16(kWcHostCount), kWlHostEntries);
    EXPECT_EQ(Rd(kCtl + kWcLastHost), 15u) << "the 17th host was not stored";
    EXPECT_EQ(Bytes(entry(2) + kWheResult, kWlSearchRecordBytes), record2);
    std::vector<u8> buffer(kWlSearchBufferBytes);
    for (u32 i = 0; i < kWlSearchBufferBytes; i++) buffer[i] = static_cast<u8>(0x12 ^ i);
    EXPECT_EQ(Bytes(entry(2), kWlSearchBufferBytes), buffer) << "the driver's buffer, by DMA";

    // A known host again: its buffer copy, +246 and the data are refreshed, the rest stays.
    Clear();
    result(2, 0xAB99, 0x77); // +54's high byte set: the halfword whole
    Stores expected = {St16Ctl(entry(2) - kCtl + kWheHalf, 0xAB99)};
    for (u32 i = 0; i < kWlSearchDataBytes; i += 4)
        expected.push_back({entry(2) + kWheData + i, 4, Rd(kRecord + kWvData + i)});
    copied16(expected, kCtl + kWcSearchResult, entry(2), kWlSearchBufferBytes);
    expected.push_back(St32Ctl(kWcLastHost, 2));
    expected.push_back({kGlobals + kWgSearchChannel, 2, 8});
    EXPECT_EQ(own, expected);
    EXPECT_EQ(dma, dmaOn3(entry(2)));
    EXPECT_EQ(Invalidated(), (fentest::ArgList{entry(2), kWlSearchBufferBytes}));
    EXPECT_EQ(Rd(kCtl + kWcLastHost), 2u);
    EXPECT_EQ(Ctl16(kWcHostCount), kWlHostEntries);
    for (u32 i = 0; i < kWlSearchBufferBytes; i++) buffer[i] = static_cast<u8>(0x99 ^ i);
    EXPECT_EQ(Bytes(entry(2), kWlSearchBufferBytes), buffer);
    EXPECT_EQ(Bytes(entry(2) + kWheResult, kWheHalf - kWheResult),
              std::vector<u8>(record2.begin(), record2.begin() + (kWheHalf - kWheResult)));
    EXPECT_EQ(Rd16(entry(2) + kWheHalf), 0xAB99);
    std::vector<u8> data(kWlSearchDataBytes);
    for (u32 i = 0; i < kWlSearchDataBytes; i++) data[i] = static_cast<u8>(0x99 + i);
    EXPECT_EQ(Bytes(entry(2) + kWheData, kWlSearchDataBytes), data);
}

TEST_F(WlDriverEventsTest, TheSearchContinuesOnlyWhileItIsWanted) {
    // The command real, recorded: it reads only aligned fields of the block it is handed.
    Through(DrvCmdSend10_routine.address, &DrvCmdSend10);
    const u32 scan = kGlobals + kWgSearchBuffer;
    Wr(kCtl + kWcSearching, 1);
    Wr(kCtl + kWcSearchAgain, 1);
    Wr16(kGlobals + kWgSearchChannel, 13);
    Wr16(kGlobals + kWgSearchTime, 50);
    Wr(kGlobals + kWgSearchBuffer, kCtl + kWcSearchResult);
    Wr16(kStatusWord, 0x1041); // channels 1, 7 and 13
    struct Case {
        u32 state, searching, again;
        std::vector<Event> events;
        std::vector<u32> commands;
        u16 channel;
        bool moved;
    };
    const std::vector<Case> cases = {
        {4, 1, 1, {{5, kRecord}}, {10}, 1, true},
        {4, 1, 0, {{5, kRecord}}, {10}, 1, false},
        {4, 0, 1, {{5, kRecord}}, {}, 1, false},
        {3, 1, 1, {}, {}, 1, false},
        {6, 1, 1, {{kWlEventCmdDone, kRecord}}, {}, 1, false},
        {0x0100 | 4, 1, 1, {{kWlEventCmdDone, kRecord}}, {}, 1, false}, // the state a halfword
        {4, 1, 1, {{5, kRecord}}, {10}, 7, true},
    };
    for (const Case& c : cases) {
        Clear();
        Wr(kCtl + kWcSearching, c.searching);
        Wr(kCtl + kWcSearchAgain, c.again);
        Record(10, 0, c.state);
        const Stores moved = {{kGlobals + kWgSearchChannel, 2, c.channel}};
        const size_t mark = fentest::callLog.calls.size();
        EXPECT_EQ(JoinOwn(), c.moved ? moved : Stores{}) << c.state;
        const bool sent = !c.commands.empty();
        ExpectCallsTo(DrvCmdSend10_routine,
                      sent ? std::vector<fentest::ArgList>{{kRoutine, scan}} : std::vector<fentest::ArgList>{}, mark);
        EXPECT_EQ(events, c.events) << c.state;
        EXPECT_EQ(Numbers(), c.commands) << c.state;
        EXPECT_EQ(Rd16(kGlobals + kWgSearchChannel), c.channel) << c.state;
    }
    // No channel allowed: the manager is asked to end (command 1), the search command still goes out.
    Clear();
    nds->ARM9Write8(kCtl + kWcRunning, 1);
    Wr16(kStatusWord, 0);
    Record(10, 0, 4);
    Join();
    EXPECT_EQ(Numbers(), (std::vector<u32>{1, 10}));
    EXPECT_EQ(Ctl16(kWcStopPending), 1);
    EXPECT_EQ(Rd(kCtl + kWcSearching), 0u);
}

TEST_F(WlDriverEventsTest, TheJoinConnectsAndBringsTheLinkUp) {
    Wr(kCtl + kWcJoinWord, 0x02195000);
    Wr16(0x02195000, 20);
    Record(11, 0);
    EXPECT_EQ(JoinOwn(), Stores{});
    std::vector<Command> sent = Commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].number, 12u);
    EXPECT_EQ(Rd(sent[0].block + 4), 0x02195000u);
    EXPECT_EQ(Bytes(sent[0].block + 8, 24), std::vector<u8>(24, 0));
    EXPECT_EQ(Rd(sent[0].block + 32), 1u);
    EXPECT_EQ(Rd16(sent[0].block + 38), 0);
    EXPECT_EQ(Callback(12), kRoutine);

    // Connected: the peer mask is the host's, the port routine is set, command 14 follows.
    Clear();
    SetState(7);
    Record(12, 0, kDrvEventPeerJoined);
    Wr16(kRecord + kWvConnectValue, 0x0123);
    Wr16(kCtl + kWcPeerMask, 0x0100);
    Wr(kStaging + kDsPortArgs + 4 * kWlDataPort, 0x5A5A5A5B);
    EXPECT_EQ(JoinOwn(), (Stores{St16Ctl(kWcConnectedValue, 0x0123), St16Ctl(kWcPeerMask, 1)}));
    EXPECT_EQ(events, (std::vector<Event>{{6, kRecord}}));
    EXPECT_EQ(Rd(kStaging + kDsPortCallbacks + 4 * kWlDataPort), kPortRoutine);
    EXPECT_EQ(Rd(kStaging + kDsPortArgs + 4 * kWlDataPort), 0u) << "the port's argument";
    sent = Commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].number, 14u);
    EXPECT_EQ(Rd(sent[0].block + 16), 288u);

    struct Case {
        u32 code, result, kind;
        u16 linkAfter, maskAfter;
        std::vector<Event> events;
        Stores stores;
    };
    const u32 rec = kRecord;
    const std::vector<Case> cases = {
        {12, 0, 6, 1, 0, {}, {St16Ctl(kWcPeerMask, 0), St16Ctl(kWcLinkUp, 1)}},
        {12, 0, kDrvEventPeerLeft, 0, 0, {{10, rec}}, {St16Ctl(kWcPeerMask, 0), St16Ctl(kWcLinkUp, 0)}},
        {12, 0, kDrvEventLinkLost, 2, 0x0002, {}, {}},
        {12, 0, 8, 2, 0x0002, {{kWlEventCmdDone, rec}}, {}},
        {12, 0, 0x0100 | 6, 2, 0x0002, {{kWlEventCmdDone, rec}}, {}},  // the state a halfword
        {14, 0, 0x0100 | 10, 2, 0x0002, {{kWlEventCmdDone, rec}}, {}}, // the kind a halfword
        {14, 0, 12, 2, 0x0002, {}, {}},
        {14, 0, 13, 2, 0x0002, {}, {}},
        {14, 0, 11, 2, 0x0002, {{kWlEventCmdDone, rec}}, {}},
        {14, 0, 14, 2, 0x0002, {{kWlEventCmdDone, rec}}, {}},
        {13, 0, 0, 2, 0x0002, {{kWlEventCmdDone, rec}}, {}},
        {21, 0, 0, 2, 0x0002, {}, {}},
    };
    for (const Case& c : cases) {
        Clear();
        Wr16(kCtl + kWcLinkUp, 2);
        Wr16(kCtl + kWcPeerMask, 0x0002);
        Record(c.code, c.result, c.kind);
        EXPECT_EQ(JoinOwn(), c.stores) << c.code << "/" << c.kind;
        EXPECT_EQ(events, c.events) << c.code << "/" << c.kind;
        EXPECT_EQ(Ctl16(kWcLinkUp), c.linkAfter) << c.code << "/" << c.kind;
        EXPECT_EQ(Ctl16(kWcPeerMask), c.maskAfter) << c.code << "/" << c.kind;
        EXPECT_TRUE(Commands().empty());
    }
    // A failed connect forgets the hosts.
    Clear();
    Wr16(kCtl + kWcHostCount, 5);
    Record(12, 1);
    EXPECT_EQ(JoinOwn(), Stores{St16Ctl(kWcHostCount, 0)});
    EXPECT_EQ(events, (std::vector<Event>{{11, kRecord}}));

    // Command 14 done with a peer present: link up and a send turn (r1 as left behind).
    Clear();
    Wr16(kCtl + kWcPeerMask, 1);
    Record(14, 0, 10);
    EXPECT_EQ(JoinOwn(), Stores{St16Ctl(kWcLinkUp, 1)});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, kWlEventSendTurn);
    Clear();
    Record(21, 0);
    Join();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, kWlEventSendTurn);
}

TEST_F(WlDriverEventsTest, TheJoinsDataCommandsAndEndReportTheirOutcome) {
    struct Case {
        u32 result, stop, event;
        bool turn;
    };
    const std::vector<Case> cases = {{0, 0, 8, true},   {9, 0, 41, true}, {8, 0, 18, true},
                                     {10, 0, 18, true}, {5, 0, 18, true}, {0, 1, 8, false}};
    for (const Case& c : cases) {
        Clear();
        nds->ARM9Write8(kCtl + kWcSendBusy, 1);
        nds->ARM9Write8(kCtl + kWcRunning, 1); // beside the busy byte: kept
        Wr16(kCtl + kWcStopPending, c.stop);
        Record(kWlCmdData, c.result);
        EXPECT_EQ(JoinOwn(), Stores{St8Ctl(kWcSendBusy, 0)}) << c.result;
        ASSERT_EQ(events.size(), c.turn ? 2u : 1u) << c.result;
        EXPECT_EQ(events[0], (Event{c.event, kRecord}));
        if (c.turn) {
            EXPECT_EQ(events[1].code, kWlEventSendTurn);
        }
        EXPECT_EQ(nds->ARM9Read8(kCtl + kWcSendBusy), 0);
    }

    Clear();
    Wr16(kCtl + kWcStopPending, 1);
    Wr16(kCtl + kWcLinkUp, 1);
    Wr16(kCtl + kWcPeerMask, 1);
    nds->ARM9Write8(kCtl + kWcRunning, 1);
    Wr16(kWork + kWwStarted, 1);
    Record(1, 0);
    EXPECT_EQ(JoinOwn(), (Stores{St16Ctl(kWcPeerMask, 0), St16Ctl(kWcLinkUp, 0)}));
    EXPECT_EQ(Numbers(), (std::vector<u32>{2}));
    EXPECT_EQ(Callback(2), kRoutine);
    Record(2, 0);
    EXPECT_EQ(JoinOwn(), Ended());
    EXPECT_EQ(events, (std::vector<Event>{{kWlEventEnded, kRecord}}));
    for (u32 code : {1u, 2u}) {
        Clear();
        Wr16(kCtl + kWcStopPending, 1);
        Record(code, 3);
        EXPECT_EQ(JoinOwn(), Stores{St16Ctl(kWcStopPending, 0)}) << code;
        EXPECT_EQ(events, (std::vector<Event>{{kWlEventCmdDone, kRecord}}));
    }
    // Codes are halfwords: a known low byte under another high byte is unknown.
    for (u32 code : {3u, 9u, 16u, 20u, 22u, 28u, 30u, 127u, 129u, 0x0100u | 29, 0x0100u | 10, 0x8000u | 1}) {
        Clear();
        Record(code, 0);
        EXPECT_EQ(JoinOwn(), Stores{}) << code;
        EXPECT_EQ(events, (std::vector<Event>{{kWlEventCmdDone, kRecord}})) << code;
        EXPECT_TRUE(Commands().empty()) << code;
    }
    Clear();
    Record(128, 0, 16);
    Join();
    EXPECT_TRUE(events.empty()) << "the join sequence reports no indication";
    Record(128, 0, 0x0100 | 22); // the kind a halfword: no stop
    Join();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(events.empty());
    Record(128, 0, 22);
    expectHang = true;
    maxSlices = 2000;
    Join();
    EXPECT_FALSE(finished);
}

TEST_F(WlDriverEventsTest, TheChannelSearchMovesToTheNextAllowedChannel) {
    constexpr u32 kBlock = 0x02195100;
    struct Case {
        u16 mask, channel;
        u32 result;
        u16 after;
    };
    const std::vector<Case> cases = {
        {0x0001, 1, 1, 1}, {0x8001, 16, 1, 1}, {0x8001, 1, 1, 16}, {0x0024, 3, 1, 6},
        {0x0024, 6, 1, 3}, {0x0024, 1, 1, 3},  {0x0000, 5, 0, 5},  {0x0004, 0, 1, 3},
    };
    for (const Case& c : cases) {
        Wr16(kStatusWord, c.mask);
        Wr16(kBlock + kWlScanChannel, c.channel);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlChannelNext_routine.address, {kBlock}), c.result) << c.mask << " " << c.channel;
        // The allowed channel found, or none: the current one is never found again.
        watch.ExpectStores(c.after != c.channel ? Stores{{kBlock + kWlScanChannel, 2, c.after}} : Stores{});
    }
}

TEST_F(WlDriverEventsTest, OnlyASuccessfulIndication21IsPassedOn) {
    struct Case {
        u32 result, kind;
        bool passed;
    };
    for (const Case& c : std::vector<Case>{{0, 21, true},
                                           {1, 21, false},
                                           {0, 20, false},
                                           {0, 22, false},
                                           {0x0100, 21, false},
                                           {0, 0x0100 | 21, false}}) {
        Clear();
        Record(128, c.result, c.kind);
        fentest::MemoryWatch watch = WatchMemory();
        Run(WlIndicationFilter_routine.address, {kRecord});
        EXPECT_EQ(Own(watch), Stores{});
        const std::vector<Event> expected = c.passed ? std::vector<Event>{{9, kRecord}} : std::vector<Event>{};
        EXPECT_EQ(events, expected) << c.result << c.kind;
    }
}

} // namespace
} // namespace wl_driver_events_test
