// The scene task manager's requests, busy query, hooks and release, on a
// manager planted in guest memory with recording doubles as task routines.
#include "game/overlays/ov11/task_manager/scene_tasks/tests/task_test.h"

namespace task_manager_test {
namespace {

using namespace tasktest;

class SceneTaskManagerTest : public SceneTaskTest {
protected:
    // The request, stop and default-start flags are bytes: the stop flag and the default start share a
    // halfword, so a wider store of one 0 shows by its width alone.
    static void ExpectFlagBytes(MemoryWatch& watch) {
        watch.ExpectFieldWidths([](u32 a) {
            return a == kManager + kMgrRequested || a == kManager + kMgrStopRequest ||
                           a == kManager + kMgrDefaultPending
                       ? 1u
                       : 0u;
        });
    }
};

TEST_F(SceneTaskManagerTest, RequestIsFirstComeAndNeverForTheCurrentTask) {
    const u32 a = Descriptor(1), b = Descriptor(2);
    Put8(kManager + kMgrStopRequest, 1);
    Put8(kManager + kMgrDefaultPending, 0x81);
    {
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(TaskRequest_routine, {a}).r0, 1u);
        diff.ExpectChanges({At8(kManager + kMgrRequested, 1),
                            At8(kManager + kMgrStopRequest, 0),
                            At8(kManager + kMgrDefaultPending, 0),
                            {kManager + kMgrRequestedTask, DescriptorBytes(a)}});
        ExpectFlagBytes(diff);
        ExpectCallsTo(TaskDescEqual_routine, {{a, kManager + kMgrCurrentTask}}); // (asked, current)
    }
    {
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(TaskRequest_routine, {b}).r0, 0u) << "one request waits already";
        diff.ExpectUnchanged();
    }

    // The task that is already current: refused, and the default start is dropped.
    Put8(kManager + kMgrRequested, 0);
    CopyDescriptor(kManager + kMgrCurrentTask, b);
    Put8(kManager + kMgrDefaultPending, 1);
    {
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(TaskRequest_routine, {b}).r0, 0u);
        diff.ExpectChanges({At8(kManager + kMgrDefaultPending, 0)});
        ExpectFlagBytes(diff);
    }
    // A copy that differs only in its busy routine counts as the same task.
    Plant32(b + kDescBusy, 0x12345678);
    EXPECT_EQ(Call(TaskRequest_routine, {b}).r0, 0u);
}

TEST_F(SceneTaskManagerTest, PollReportsRequestsStartsAndTheRunningTasksBusyRoutine) {
    const u32 task = Descriptor(1, {{kDescBusy, 7}});
    CopyDescriptor(kManager + kMgrCurrentTask, task);
    struct Case {
        u8 requested, stop, defaultPending;
        u32 state, result;
        bool asksBusy;
    };
    const Case cases[] = {
        {0, 0, 0, kTaskIdle, 0, false},    {0, 0, 1, kTaskIdle, 1, false},     {1, 0, 0, kTaskIdle, 1, false},
        {0, 1, 0, kTaskRunning, 1, false}, {0, 0, 0, kTaskStarting, 1, false}, {0, 0, 1, kTaskRunning, 7, true},
        {0, 0, 0, kTaskRefused, 0, false}, {0, 0, 1, kTaskRefused, 1, false},  {0, 0, 0, 9, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.requested) << int(c.stop) << int(c.defaultPending) << " state "
                                        << c.state);
        ForgetCalls();
        Put8(kManager + kMgrRequested, c.requested);
        Put8(kManager + kMgrStopRequest, c.stop);
        Put8(kManager + kMgrDefaultPending, c.defaultPending);
        SetState(c.state);
        EXPECT_EQ(Call(TaskObjPoll_routine, {}).r0, c.result);
        // Called with its own address.
        ExpectCallsTo(Routine(1, kDescBusy),
                      std::vector<fentest::ArgList>(c.asksBusy ? 1 : 0, {Routine(1, kDescBusy)}));
    }
}

TEST_F(SceneTaskManagerTest, QueuedMeansWaitingOrCurrent) {
    const u32 a = Descriptor(1), b = Descriptor(2), c = Descriptor(3);
    struct Case {
        u32 requestedTask, requested, current, asked, result;
    };
    const Case cases[] = {
        {a, 1, b, a, 1},                                               // waiting
        {a, 1, b, b, 1},                                               // current
        {a, 0, b, a, 0},                                               // stored but no longer flagged
        {a, 1, b, c, 0},         {kNull, 0, b, 0, 0}, {a, 0, b, 0, 1}, // 0: is any request stored
        {kNull, 1, kNull, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.requestedTask << " " << k.requested << " " << k.asked);
        CopyDescriptor(kManager + kMgrRequestedTask, k.requestedTask);
        Put8(kManager + kMgrRequested, k.requested);
        CopyDescriptor(kManager + kMgrCurrentTask, k.current);
        ForgetCalls();
        EXPECT_EQ(CallChanging(TaskIsQueued_routine, {k.asked}, {}), k.result);
        // The comparisons are with the asked descriptor first; 0 asks the
        // stored request against the null descriptor, either way round.
        const u32 requestedAt = kManager + kMgrRequestedTask, currentAt = kManager + kMgrCurrentTask;
        const auto compares = CallsTo(TaskDescEqual_routine.address);
        if (k.asked == 0) {
            ASSERT_EQ(compares.size(), 1u);
            const bool requestedFirst = compares[0].r0 == requestedAt && compares[0].r1 == 0;
            const bool nullFirst = compares[0].r0 == 0 && compares[0].r1 == requestedAt;
            EXPECT_TRUE(requestedFirst || nullFirst) << std::hex << compares[0].r0 << " " << compares[0].r1;
        } else {
            std::vector<std::vector<u32>> rows; // (asked, stored)
            if (k.requested != 0) rows.push_back({k.asked, requestedAt});
            if (k.requested == 0 || k.asked != k.requestedTask) rows.push_back({k.asked, currentAt});
            ExpectCallsTo(TaskDescEqual_routine, rows);
        }
    }
}

TEST_F(SceneTaskManagerTest, HooksReachTheRunningTaskOnly) {
    const u32 task = Descriptor(1, {{kDescScriptHook, 5}});
    CopyDescriptor(kManager + kMgrCurrentTask, task);
    Ov11Double(SceneFxUpdateObjects_routine.address);
    for (u32 state : {kTaskIdle, kTaskStarting, kTaskRunning, kTaskRefused}) {
        SCOPED_TRACE(state);
        ForgetCalls();
        SetState(state);
        const bool running = state == kTaskRunning;
        EXPECT_EQ(CallChanging(SceneTaskScriptHook_routine, {3, 0x44, 9, 9}, {}), running ? 5u : 3u);
        CallChanging(SceneTaskFrameHook_routine, {}, {});
        CallChanging(SceneTaskDisplayHook_routine, {}, {});
        // The script hook gets the operation and argument; the others their own address.
        std::vector<fentest::CallRow> expected;
        if (running)
            expected = {{Routine(1, kDescScriptHook), {3, 0x44}},
                        {Routine(1, kDescFrameHook), {Routine(1, kDescFrameHook)}}};
        expected.push_back({SceneFxUpdateObjects_routine.address, {}});
        if (running) expected.push_back({Routine(1, kDescDisplayHook), {Routine(1, kDescDisplayHook)}});
        ExpectCallList(expected);
    }
}

TEST_F(SceneTaskManagerTest, ReleaseResetsReleasesTheEffectRecordAndFrees) {
    Ov11Double(SceneTaskManagerReset_routine.address);
    Ov11Double(SceneFxRelease_routine.address);
    Spy(MemFree_routine.address);
    CallChanging(SceneTaskManagerRelease_routine, {}, {ZerosAt(managerWord_, 4)});
    ExpectCallList({{SceneTaskManagerReset_routine.address, {}},
                    {SceneFxRelease_routine.address, {}},
                    {MemFree_routine.address, {kManager}}}); // (block)
}

} // namespace
} // namespace task_manager_test
