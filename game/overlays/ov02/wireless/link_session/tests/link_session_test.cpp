// The link session over the real heap, task queues, rings, archive lookup,
// settings word and the link control's state word. The wireless link
// control's workers are doubles here: the state step's tests are about which
// worker each state calls (the workers run over overlay 0's real driver in
// the link control's own tests); overlay 0's manager end and the auxiliary
// settings read are doubles per their contracts.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov02/tests/ov2_fixture.h"
#include "game/overlays/ov02/tests/wl_link_fixture.h"

namespace link_session_test {
namespace {
using namespace ov02test;

class Ov2LinkSessionTest : public Ov2Test {
protected:
    static constexpr u32 kGlobal = 0x021000F0, kLinkRecord = 0x021000F4, kTemplate = 0x02101000;
    static constexpr u32 kArchiveGlobal = 0x021000F8, kArchive = 0x02101040, kItemTable = 0x02101060;
    static constexpr u32 kInfo = 0x02101100, kCallback = 0x0234A001 & ~1u, kSessionTask = 0x02339140;
    static constexpr u32 kApWord = 0x02101200, kWlAnchor = 0x02101300, kWlRecord = 0x02101340,
                         kApWordVar = 0x021000EC;

    void SetUp() override {
        Ov2Test::SetUp();
        CreateHeap();
        PlantQueues(6);
        UseListDoubles();
        Plant32(0x0234FB5C, Ov2RingPush_routine.address);
        Plant32(0x02339078, 0x1E2C0);
        for (u32 pool : {0x0233907Cu, 0x023390E4u, 0x023393D8u}) Plant32(pool, kGlobal);
        Plant32(0x023393DC, kGlobal);
        Plant32(0x02339080, kTemplate);
        for (u32 i = 0; i < 7; i++) Plant32(kTemplate + 4 * i, 0x70000000 + i);
        Plant32(0x02339084, kArchiveGlobal), Plant32(kArchiveGlobal, kArchive);
        // The archive's item table (items 1 and 2 at +0x10 and +0x80 from its base).
        Plant32(kArchive + kArchiveTable, kItemTable), Plant32(kArchive + kArchiveBase, 0x02150000);
        Plant32(kItemTable, 0x10), Plant32(kItemTable + 4, 0x80);
        Plant32(0x02339088, kSessionTask);
        for (u32 pool : {0x0234BE20u, 0x0234BEFCu, 0x0234BFC4u, 0x0234C378u, 0x0234C3C0u}) Plant32(pool, kLinkRecord);
        Plant32(0x0234C37C, 0x88888889);
        Plant32(0x0234C3D0, 0x0234A400);
        Ov2Fake(0x0234A400, [](u32* r) {
            EXPECT_EQ(r[0], 1u);
            return kInfo;
        });
        for (u32 i = 0; i < 22; i++) Put8(kInfo + i, 0xC0 + i);
        // The settings block the AP data comes from, behind Ov2StepWordGetC's word.
        Plant32(kSettingsGetPool, kApWordVar), Plant32(kApWordVar, kApWord);
        Spy(SvcAuxSettingsReadAll_routine.address);
        Spy(WlEnd_routine.address);
        for (u32 a :
             {Ov2WlWorkAreaBind_routine.address, Ov2WlClearRecords_routine.address, Ov2WlCopyApData_routine.address,
              Ov2WlLinkInit_routine.address, Ov2WlLinkSwitch_routine.address, Ov2WlForward_routine.address,
              Ov2WlConnectSwitch_routine.address, Ov2WlClearAndNotify_routine.address,
              Ov2WlReceiveSwitch_routine.address, Ov2WlStepSet12_routine.address, Ov2WlDrvCmd2Guard_routine.address,
              Ov2WlDrvCmd2_routine.address, Ov2WlLinkStop_routine.address})
            Ov2Double(a);
        // The link control's record behind its anchor: the state Ov2WlWordGet reads, 1 (idle).
        Plant32(kWlAnchorPool, kWlAnchor), Plant32(kWlAnchor + kWlAnchorLink, kWlRecord);
        Fill(kWlRecord, 0x80, 0);
        SetDriverState(kWlReady);
        Put8(kStepControl + kStepMode, 1);
        Ov2Fake(kCallback, [this](u32* r) { events.push_back(r[0]); });
    }
    u32 Create(u32 callback) { return Call(Ov2LinkSessionCreate_routine, {callback}).r0; }
    u32 Session() { return Peek32(kGlobal); }
    // A bare session record for the state routines.
    u32 PlantSession(u32 state) {
        constexpr u32 kBare = 0x02160000;
        Fill(kBare + 0xA80, 0x80, 0);
        Put8(kBare + kSessionRequest + 1, 0x5D); // beside the request byte, not the state machine's
        Plant32(kLinkRecord, kBare), Plant32(kGlobal, kBare);
        Put8(kBare + kSessionState, state);
        return kBare;
    }
    void Step() { Call(Ov2LinkStateStep_routine, {}); }
    u32 State() { return Peek8(Peek32(kLinkRecord) + kSessionState); }

    void SetDriverState(u32 state) { Plant32(kWlRecord + kWlState, state); }
    std::vector<u32> events;
};

TEST_F(Ov2LinkSessionTest, CreationInitialisesStartsAndPostsTheTask) {
    const u32 Q = QueueAt(0);
    const std::vector<ChangedBytes> posted = PostedTask(0, Q + 12, Q + 32, kSessionTask, 0, 120, 6);
    fentest::MemoryWatch watch = WatchMemory();
    const u32 node = Create(kCallback);
    const u32 s = Session();
    ExpectAllocation(s, 0x1E2C0, 32);
    // The whole effect: the heap's bookkeeping, the zeroed session with the fields set, the task posted.
    std::vector<ChangedBytes> rows = HeapBookkeeping() + std::vector<ChangedBytes>{ZerosAt(s, 0x1E2C0)} + posted;
    rows = rows + std::vector<ChangedBytes>{At32(kGlobal, s),
                                            At32(kLinkRecord, s),
                                            At32(s + kSessionCallback, kCallback),
                                            At16(s + kSessionLinkId, 0),
                                            At16(s + kSessionHalf64A, 0),
                                            At8(s + kSessionState, 2),
                                            At8(s + kSessionReported, 1),
                                            At8(s + kSessionParamByte, '7'),
                                            At32(s + kSessionWait, 0),
                                            At32(s + kSessionApData, kApWord),
                                            At8(s + kSessionMode, 2),
                                            At32(s + kSessionTaskNode, node)};
    const u32 params[] = {0x70000000, 0x02150010, 0x02150080, 0x70000003, 0x70000004, 0x70000005};
    for (u32 i = 0; i < 6; i++) rows.push_back(At32(s + kSessionParams + 4 * i, params[i]));
    watch.ExpectChanges(rows);
    // The fields' own stores after the block's zeroing, with their widths (zeros on zeros show only here).
    const std::vector<fentest::BusStore> all = watch.Stores();
    auto it = std::find_if(all.begin(), all.end(), [](const fentest::BusStore& st) { return st.address == kGlobal; });
    std::vector<fentest::BusStore> fields;
    for (; it != all.end(); ++it)
        if (it->address - s < 0x1E2C0) fields.push_back({it->address, it->width, it->value});
    std::vector<fentest::BusStore> want = {{s + kSessionCallback, 4, kCallback}, {s + kSessionUndelivered, 1, 0},
                                           {s + kSessionEndRequested, 1, 0},     {s + kSessionLinkId, 2, 0},
                                           {s + kSessionHalf64A, 2, 0},          {s + kSessionState, 1, 1},
                                           {s + kSessionReported, 1, 1},         {s + kSessionWait, 4, 0}};
    for (u32 i = 0; i < 6; i++) want.push_back({s + kSessionParams + 4 * i, 4, params[i]});
    for (const fentest::BusStore& st : std::vector<fentest::BusStore>{{s + kSessionParamByte, 1, '7'},
                                                                      {s + kSessionMode, 1, 2},
                                                                      {s + kSessionApData, 4, kApWord},
                                                                      {s + kSessionState, 1, 2},
                                                                      {s + kSessionTaskNode, 4, node}})
        want.push_back(st);
    EXPECT_EQ(fields, want);
    ExpectCallList({{Ov2WlWorkAreaBind_routine.address, {s + 0xB00}},
                    {Ov2WlClearRecords_routine.address, {}},
                    {SvcAuxSettingsReadAll_routine.address, {s + 0x64C}},
                    {Ov2WlCopyApData_routine.address, {}},
                    {Ov2WlLinkInit_routine.address, {}}});
    ASSERT_NE(s, 0u);
    EXPECT_EQ(s % 32, 0u);
    EXPECT_EQ(Peek32(kLinkRecord), s);
    EXPECT_EQ(Peek32(s + kSessionCallback), kCallback);
    EXPECT_EQ(State(), 2u) << "started from state 1";
    EXPECT_EQ(Peek8(s + kSessionReported), 1u);
    for (u32 i = 0; i < 6; i++) EXPECT_EQ(Peek32(s + kSessionParams + 4 * i), params[i]);
    EXPECT_EQ(Peek8(s + kSessionParamByte), '7') << "mode 1's character";
    EXPECT_EQ(Peek8(s + kSessionMode), 2u);
    EXPECT_EQ(Peek32(s + kSessionApData), kApWord);
    ExpectCallsTo(Ov2WlWorkAreaBind_routine, {{s + 0xB00}});
    ExpectCallsTo(SvcAuxSettingsReadAll_routine, {{s + 0x64C}});
    EXPECT_EQ(Peek32(s + kSessionTaskNode), node);
    EXPECT_EQ(Queued(0), (std::vector<u32>{node}));
    EXPECT_EQ(Peek32(node + kTaskRoutine), kSessionTask);
    EXPECT_EQ(Peek8(node + kTaskPriority), 120u);
    const auto order = CallOrder();
    const auto at = [&](u32 a) { return std::find(order.begin(), order.end(), a) - order.begin(); };
    EXPECT_LT(at(Ov2WlClearRecords_routine.address), at(SvcAuxSettingsReadAll_routine.address));
    EXPECT_LT(at(Ov2WlCopyApData_routine.address), at(Ov2WlLinkInit_routine.address));
}

TEST_F(Ov2LinkSessionTest, StartOnlyFromIdleOrAFinalState) {
    for (u32 state = 0; state <= 34; state++) {
        SCOPED_TRACE(state);
        const u32 s = PlantSession(state);
        const bool starts = state == 1 || state == 26 || state == 29;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2LinkStart_routine, {}).r0, starts ? 1u : 0u);
        watch.ExpectChanges(starts ? std::vector<fentest::ChangedBytes>{fentest::At8(s + kSessionState, 2)}
                                   : std::vector<fentest::ChangedBytes>{});
    }
}

TEST_F(Ov2LinkSessionTest, EndRequestFollowsTheState) {
    struct Case {
        u32 state, attempts, answer, next, request;
        bool wlEnd;
    };
    const Case cases[] = {
        {1, 0, 1, 34, 0, false},      {20, 0, 1, 34, 0, false}, {29, 0, 1, 34, 0, false},
        {4, 5, 0, 4, 9, false},       {4, 6, 1, 16, 2, true},   {5, 0, 1, 16, 2, true},
        {13, 0, 1, 16, 2, true},      {9, 0, 1, 32, 9, false},  {10, 0, 1, 32, 9, false},
        {12, 0, 1, 34, 9, false},     {2, 0, 0, 2, 9, false},   {34, 0, 0, 34, 9, false},
        {23, 0, 1, 34, 0, false},     {26, 0, 1, 34, 0, false}, {6, 0, 1, 16, 2, true},
        {4, 0x10000, 1, 16, 2, true}, // the attempts are a whole word
    };
    for (const Case& c : cases) {
        const u32 s = PlantSession(c.state);
        Plant32(s + kSessionAttempts, c.attempts);
        Put8(s + kSessionRequest, 9);
        ForgetCalls();
        SCOPED_TRACE(c.state);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2LinkRequestEnd_routine, {}).r0, c.answer);
        // The state and the request byte, where they change; the attempts are kept.
        std::vector<fentest::ChangedBytes> rows;
        if (c.next != c.state) rows.push_back(fentest::At8(s + kSessionState, c.next));
        if (c.request != 9) rows.push_back(fentest::At8(s + kSessionRequest, c.request));
        watch.ExpectChanges(rows);
        ExpectCallsTo(WlEnd_routine, c.wlEnd ? std::vector<fentest::ArgList>{{}} : std::vector<fentest::ArgList>{});
    }
}

TEST_F(Ov2LinkSessionTest, StopRetriesUntilTheLinkAccepts) {
    const u32 node = Call(Ov2TaskPost_routine, {0, 0x023390AC, 0, 120}).r0;
    const u32 s = PlantSession(2);
    Put8(s + kSessionEndRequested, 0); // no end asked for yet
    CallChanging(Ov2LinkSessionStop_routine, {node}, {});
    Put8(s + kSessionState, 12);
    // The end accepted (state 34), the flag raised and the node's removal asked for, nothing more.
    CallChanging(Ov2LinkSessionStop_routine, {node},
                 std::vector<ChangedBytes>{At8(s + kSessionState, 34), At8(s + kSessionEndRequested, 1)} +
                     RemovalAsked(0, node, 0));
    EXPECT_EQ(Peek8(s + kSessionEndRequested), 1u);
    EXPECT_EQ(Peek8(Peek32(QueueAt(0) + kQueueReleaseRing) + kRingTop), 1u) << "its removal is asked for";
}

TEST_F(Ov2LinkSessionTest, StateStepCallsTheWorkerOfEachState) {
    struct Case {
        u32 state, callee, next;
    };
    const Case cases[] = {
        {2, Ov2WlLinkSwitch_routine.address, 2},     {3, Ov2WlForward_routine.address, 4},
        {5, Ov2WlConnectSwitch_routine.address, 5},  {6, Ov2WlConnectSwitch_routine.address, 6},
        {7, Ov2WlClearAndNotify_routine.address, 7}, {8, Ov2WlReceiveSwitch_routine.address, 8},
        {9, Ov2WlReceiveSwitch_routine.address, 9},  {10, Ov2WlReceiveSwitch_routine.address, 10},
        {11, Ov2WlStepSet12_routine.address, 11},    {18, WlEnd_routine.address, 22},
        {21, Ov2WlLinkStop_routine.address, 22},     {24, Ov2WlLinkStop_routine.address, 25},
        {27, Ov2WlLinkStop_routine.address, 28},     {30, Ov2WlLinkStop_routine.address, 30},
        {32, Ov2WlLinkStop_routine.address, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const u32 s = PlantSession(c.state);
        Plant32(s + kSessionWait, 0x00070007); // both halves set: a narrow clear shows
        ForgetCalls();
        // The state byte where it moves and the wait word where it is cleared: nothing else (the
        // workers are doubles).
        const bool clearsWait = c.state == 18 || c.state == 21 || c.state == 24 || c.state == 27 || c.state == 32;
        std::vector<ChangedBytes> rows;
        if (c.next != c.state) rows.push_back(At8(s + kSessionState, c.next));
        if (clearsWait) rows.push_back(At32(s + kSessionWait, 0));
        CallChanging(Ov2LinkStateStep_routine, {}, rows);
        ExpectCallList({{c.callee, {}}}); // the workers take nothing
    }
    for (u32 quiet : {0u, 12u, 15u, 20u, 23u, 26u, 29u, 31u, 34u, 35u, 0xFFu}) {
        PlantSession(quiet);
        ForgetCalls();
        CallChanging(Ov2LinkStateStep_routine, {}, {});
        ExpectCallList({});
    }
    // State 16 only starts the wait of state 17.
    const u32 s = PlantSession(16);
    Plant32(s + kSessionWait, 0x00070007);
    ForgetCalls();
    CallChanging(Ov2LinkStateStep_routine, {}, {At8(s + kSessionState, 17), At32(s + kSessionWait, 0)});
    ExpectCallList({});
}

TEST_F(Ov2LinkSessionTest, StateFourCountsItsAttemptsAndStateOneTakesRequests) {
    const u32 s = PlantSession(4);
    for (u32 i = 1; i <= 3; i++) CallChanging(Ov2LinkStateStep_routine, {}, {At32(s + kSessionAttempts, i)});
    Plant32(s + kSessionAttempts, 0x1234FFFF); // the count is a word: the carry reaches its high half
    CallChanging(Ov2LinkStateStep_routine, {}, {At32(s + kSessionAttempts, 0x12350000)});
    // State 1 takes the request (1 starts, 2 ends) and clears it.
    PlantSession(1);
    Put8(s + kSessionRequest, 1);
    CallChanging(Ov2LinkStateStep_routine, {}, {At8(s + kSessionState, 2), At8(s + kSessionRequest, 0)});
    Put8(s + kSessionState, 1);
    Put8(s + kSessionRequest, 2);
    CallChanging(Ov2LinkStateStep_routine, {}, {At8(s + kSessionState, 34), At8(s + kSessionRequest, 0)});
    Put8(s + kSessionState, 16);
    Plant32(s + kSessionWait, 0x01000063);
    CallChanging(Ov2LinkStateStep_routine, {}, {At8(s + kSessionState, 17), At32(s + kSessionWait, 0)});
}

TEST_F(Ov2LinkSessionTest, WaitStatesActOnTheThirtySecondStep) {
    struct Case {
        u32 state, callee, next;
    };
    for (const Case& c : {Case{17, Ov2WlDrvCmd2Guard_routine.address, 17}, Case{19, Ov2WlDrvCmd2_routine.address, 20},
                          Case{22, Ov2WlDrvCmd2_routine.address, 23}, Case{25, Ov2WlDrvCmd2_routine.address, 26},
                          Case{28, Ov2WlDrvCmd2_routine.address, 29}, Case{33, Ov2WlDrvCmd2_routine.address, 34}}) {
        PlantSession(c.state);
        ForgetCalls();
        SCOPED_TRACE(c.state);
        for (u32 i = 1; i <= 31; i++) Step();
        ExpectCallList({});
        Step();
        ExpectCallList({{c.callee, {}}});
        EXPECT_EQ(State(), c.next) << c.state;
    }
}

TEST_F(Ov2LinkSessionTest, WaitWithTheDriverBusyLeavesTheStateAndStateTwentyEightRepeatsItsDispatch) {
    SetDriverState(0);
    PlantSession(22);
    for (u32 i = 0; i < 40; i++) Step();
    EXPECT_EQ(State(), 22u);
    ExpectCallList({}); // the driver busy: no command, and no dispatch either
    const u32 s = PlantSession(28);
    std::vector<u32> at;
    Ov2Fake(Ov2WlLinkStop_routine.address, [&](u32*) { at.push_back(RecompRead32(s + kSessionWait)); });
    for (u32 i = 0; i < 130; i++) Step();
    EXPECT_EQ(at, (std::vector<u32>{61, 91, 121}));
    // A driver busy for long: the counter is a whole word, past 0xFFFF too, and 65551 is 1 past a
    // multiple of 30.
    struct Long {
        u32 wait;
        std::vector<u32> stops;
    };
    for (const Long& l : {Long{0xFFFF, {}}, Long{65550, {65551}}}) {
        SCOPED_TRACE(l.wait);
        PlantSession(28);
        Plant32(s + kSessionWait, l.wait);
        at.clear();
        CallChanging(Ov2LinkStateStep_routine, {}, {At32(s + kSessionWait, l.wait + 1)});
        EXPECT_EQ(at, l.stops);
    }
}

TEST_F(Ov2LinkSessionTest, EventWithoutACallbackIsDeliveredLate) {
    const u32 node = Create(0);
    const u32 s = Session();
    Put8(s + kSessionState, 5);
    MemoryWatch late = WatchMemory();
    Call(Ov2LinkSessionTask_routine, {node});
    EXPECT_EQ(Peek8(s + kSessionUndelivered), 1u);
    // The late flag is a byte: the end request beside it is not written.
    EXPECT_EQ(StoresIn(late, s + kSessionUndelivered, s + kSessionEndRequested + 1),
              (std::vector<std::vector<u32>>{{s + kSessionUndelivered, 1, 1}}));
    EXPECT_EQ(Bytes(s + kSessionInfo, 22), Bytes(kInfo, 22));
    Call(Ov2LinkSessionTask_routine, {node});
    EXPECT_TRUE(events.empty());
    Plant32(0x02339100, kGlobal);
    Call(Ov2LinkSessionSetCallback_routine, {kCallback});
    Call(Ov2LinkSessionTask_routine, {node});
    Call(Ov2LinkSessionTask_routine, {node});
    EXPECT_EQ(events, (std::vector<u32>{0, 0})) << "code 0 on every frame";
    Put8(s + kSessionEndRequested, 1);
    Call(Ov2LinkSessionTask_routine, {node});
    EXPECT_EQ(events.size(), 2u) << "until an end is requested";
}

TEST_F(Ov2LinkSessionTest, StateChangedHandsTheStateAndWhetherItChangedAsBytes) {
    // The two out bytes apart among bytes of their own: each a byte store, nothing else changes.
    constexpr u32 kOut = 0x02170000, kStateOut = kOut + 1, kFlagOut = kOut + 5;
    struct Case {
        u32 state, reported, changed;
    };
    for (const Case& c : {Case{5, 5, 0}, Case{6, 5, 1}, Case{0x85, 5, 1}, Case{0, 0x80, 1}, Case{0x85, 0x85, 0}}) {
        SCOPED_TRACE(testing::Message() << c.state << " after " << c.reported);
        const u32 s = PlantSession(c.state);
        Put8(s + kSessionReported, c.reported);
        PlantDistinct(kOut, 8, c.state + 1);
        Put8(kStateOut, ~c.state & 0xFF), Put8(kFlagOut, c.changed ? 0 : 1); // neither holds its answer
        CallChanging(Ov2LinkStateChanged_routine, {kStateOut, kFlagOut},
                     {At8(kStateOut, c.state), At8(kFlagOut, c.changed), At8(s + kSessionReported, c.state)});
    }
}

TEST_F(Ov2LinkSessionTest, ChangedStatesAreReportedOnce) {
    const u32 node = Create(kCallback);
    const u32 s = Session();
    const std::pair<u32, std::vector<u32>> frames[] = {
        {5, {0}},  {5, {}},   {6, {}},   {5, {0}},  {13, {1}}, {12, {2}},
        {20, {3}}, {23, {3}}, {26, {4}}, {29, {4}}, {29, {}},  {7, {}},
    };
    for (const auto& [state, want] : frames) {
        SCOPED_TRACE(state);
        events.clear();
        Put8(s + kSessionState, state);
        // The reported state and the link's info record copied in (the frame takes it afresh).
        CallChanging(Ov2LinkSessionTask_routine, {node},
                     {At8(s + kSessionReported, state), ChangedBytes{s + kSessionInfo, Bytes(kInfo, 22)}});
        EXPECT_EQ(events, want);
    }
}

TEST_F(Ov2LinkSessionTest, FinalStateEndsTheSessionOnTheFirstFrame) {
    const u32 node = Create(kCallback);
    const u32 s = Session();
    EXPECT_EQ(Queued(0), (std::vector<u32>{node}));
    Put8(s + kSessionState, 34), Put8(s + kSessionReported, 34);
    Call(Ov2TaskQueueRun_routine, {0}); // the session task runs from its queue
    EXPECT_EQ(Session(), 0u);
    bool freed = true;
    for (const HeapBlock& b : Blocks(kArena + kHeapUsedList)) freed &= b.header + 16 != s;
    EXPECT_TRUE(freed);
    EXPECT_TRUE(Queued(0).empty()) << "the node is dropped at the end of the same run";
    EXPECT_TRUE(events.empty());
}

TEST_F(Ov2LinkSessionTest, ForwardersAndTheInfoSource) {
    constexpr u32 kTarget = 0x0234A500;
    Plant32(0x023390A4, kTarget), Plant32(0x023390A8, kSessionTask);
    Ov2Fake(kTarget, [](u32* r) {
        EXPECT_EQ(r[0], 0u);
        EXPECT_EQ(r[1], kSessionTask);
        EXPECT_EQ(r[2], 0u);
        EXPECT_EQ(r[3], 120u);
        return 0x55u;
    });
    EXPECT_EQ(CallChanging(Ov2ForwardB_routine, {}, {}), 0x55u);
    EXPECT_EQ(CallChanging(Ov2LinkInfoSource_routine, {}, {}), kInfo);
}

// The session's creation over the link control's real workers and overlay
// 0's real driver: the work area bound inside the session, the records
// cleared, the AP data copied under a new link id, and the driver opened on
// the link record, ready once the ARM7's end has answered.
class Ov2LinkSessionOpenTest : public Ov2DriverOn<Ov2LinkSessionTest> {
protected:
    static constexpr u32 kWorkVar = 0x021000E8, kSerialCell = 0x021000E4;
    bool StartsDriver() const override { return false; }
    void SetUp() override {
        Ov2DriverOn<Ov2LinkSessionTest>::SetUp();
        // Every worker real (the creation reaches four of them), and the manager's end.
        for (u32 a :
             {Ov2WlWorkAreaBind_routine.address, Ov2WlClearRecords_routine.address, Ov2WlCopyApData_routine.address,
              Ov2WlLinkInit_routine.address, Ov2WlLinkSwitch_routine.address, Ov2WlForward_routine.address,
              Ov2WlConnectSwitch_routine.address, Ov2WlClearAndNotify_routine.address,
              Ov2WlReceiveSwitch_routine.address, Ov2WlStepSet12_routine.address, Ov2WlDrvCmd2Guard_routine.address,
              Ov2WlDrvCmd2_routine.address, Ov2WlLinkStop_routine.address, WlEnd_routine.address})
            RemoveRow(a);
        Plant32(0x02349F38, kWorkVar);          // the host sequence's bind word
        Plant32(kWlAnchor + kWlAnchorTrace, 0); // no trace routine
        Plant32(0x022BF9DC, kSerialCell), Plant32(kSerialCell, 0x1233);
        Plant32(0x0234B910, Ov2WlDriverOpenDone_routine.address);
        Plant32(0x0234B960, Ov2WlDriverEvent_routine.address);
        for (u32 i = 0; i < kXchFrameBytes; i++) Put8(kApWord + i, 0x40 + i);
    }
};

TEST_F(Ov2LinkSessionOpenTest, CreationOpensTheDriverOnTheSessionsLinkRecord) {
    Create(kCallback);
    const u32 s = Session(), work = s + kXchWorkArea, link = work + kWorkLink;
    ASSERT_NE(s, 0u);
    EXPECT_EQ(Peek32(kWorkVar), work);
    EXPECT_EQ(Peek32(kWlAnchor + kWlAnchorLink), link) << "the link record handed to the anchor";
    EXPECT_EQ(Peek32(s + kXchOutgoing), s) << "the outgoing record at the block's start";
    EXPECT_EQ(Peek16(s + kSessionLinkId), 0x1235u) << "the serial's next value, plus 1";
    EXPECT_EQ(Bytes(s + kXchApCopy, kXchFrameBytes), Bytes(kApWord, kXchFrameBytes));
    // The driver runs on the link record's work area with command 0 out.
    EXPECT_EQ(Staging(), link + kWlDriverWork);
    EXPECT_EQ(CallbackOf(0), Ov2WlDriverOpenDone_routine.address);
    EXPECT_EQ(Peek32(link + kWlState), kWlBusy);
    const std::vector<u32> blocks = Requests();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(Command(blocks[0]), 0u);
    EXPECT_EQ(State(), 2u) << "the session started";
    // The ARM7 answers: the link is ready with the driver's event routine in.
    SetDriverState(1);
    Answer(blocks[0], 0);
    EXPECT_EQ(Peek32(link + kWlState), kWlReady);
    EXPECT_EQ(Peek32(Staging() + ov00::kDsIndicationCb), Ov2WlDriverEvent_routine.address);
}

} // namespace
} // namespace link_session_test
