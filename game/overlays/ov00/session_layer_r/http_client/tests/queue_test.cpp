// Submission, cancelling and shut-down of the request queue on a console with
// overlay 0 loaded. The queue's lock, append, take, wake, find-and-cancel,
// worker start and stop routines are named only in game data or need words
// no description gives, so they run in the interpreter in the program and
// are doubled here to their stated results.
#include <gtest/gtest.h>

#include <string>

#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"
#include "game/overlays/ov00/session_layer_r/http_client/tests/httpc_fixture.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"

namespace ov0_httpc_queue_test {
namespace {
using namespace ov0_httpc_fixture;
using fentest::At32, fentest::ChangedBytes, fentest::MemoryWatch, fentest::ZerosAt;

constexpr u32 kState = 0x02108B00, kCurrentWord = 0x02108C00, kFreeWord = 0x02108C04, kEntry = 0x02108D00,
              kRequest = 0x02108A00, kLayerShutdown = 0x02006140, kRoutine = 0x020060C0;

class HttpQueueTest : public HttpClientTest {
protected:
    std::vector<std::string> order;
    void SetUp() override {
        HttpClientTest::SetUp();
        Fill(kState, 36, 0xCC);
        Plant32(kHttpClientErrorWordPool, kState + kHcsError);
        Plant32(kHttpLoopCurrentEntryPool, kCurrentWord), Plant32(kCurrentWord, 0);
        Plant32(kHttpLoopFreeHookWordPool, kFreeWord), Plant32(kFreeWord, kFreeHook);
        Plant32(kSockShutdownTargetPool, kLayerShutdown);
        Fill(kRequest, kHttpRequestBytes, 0);
        Fake(HttpQueueLock_routine.address, [this](u32*) { order.push_back("lock"); });
        Fake(HttpQueueUnlock_routine.address, [this](u32*) { order.push_back("unlock"); });
        Fake(HttpWorkerWake_routine.address, [this](u32*) { order.push_back("wake"); });
        // The socket layer's shut-down: (socket, how); the cancel asks for both directions, 2.
        Fake(kLayerShutdown, [this](u32* r) {
            order.push_back("shutdown " + std::to_string(r[0]) + " how " + std::to_string(r[1]));
        });
    }
    // A current entry for the request with an id and a socket.
    void PlantCurrent(u32 id, u32 socket) {
        Plant32(kEntry + kHqeId, id);
        Plant32(kEntry + kHqeRequest, kRequest);
        Plant32(kEntry + kHqeSocket, socket);
        Plant32(kCurrentWord, kEntry);
    }
};

TEST_F(HttpQueueTest, SubmitChecksQueuesAndWakes) {
    struct Case {
        u32 submitted, method, formHead, appended;
        u32 result, error, submittedAfter;
        std::vector<std::string> order;
    } cases[] = {
        {0, 1, 0x02150000, 7, 7, 0, 1, {"lock", "append", "wake", "unlock"}},
        {0, 0, 0, 0, 0, 0, 1, {"lock", "append", "wake", "unlock"}}, // method 0 needs no form fields
        {0, 2, 0, 3, 3, 0, 1, {"lock", "append", "wake", "unlock"}},
        {0, 1, 0, 7, 0xFFFFFFFF, kHttpClientBadArgument, 0, {}},
        {1, 0, 0, 7, 0xFFFFFFFF, kHttpClientBadArgument, 1, {}},
        {0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, kHttpClientNoMemory, 0, {"lock", "append", "unlock"}},
    };
    for (const Case& c : cases) {
        order.clear();
        Plant32(kState + kHcsError, 0xA5C3E1F7); // every byte non-zero: a narrow error store shows
        Plant32(kRequest + kHreqSubmitted, c.submitted);
        Plant32(kRequest + kHreqMethod, c.method);
        Plant32(kRequest + kHreqFormFields, c.formHead);
        // The append: (request) -> its id, or -1 without memory.
        Fake(HttpQueueAppend_routine.address, [&](u32* r) -> u32 {
            EXPECT_EQ(r[0], kRequest);
            order.push_back("append");
            return c.appended;
        });
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HttpQueueSubmit_routine, {kRequest}).r0, c.result) << c.method;
        std::vector<ChangedBytes> changes;
        if (c.error != 0) changes.push_back(At32(kState + kHcsError, c.error));
        if (c.submittedAfter != c.submitted) changes.push_back(At32(kRequest + kHreqSubmitted, c.submittedAfter));
        watch.ExpectChanges(changes);
        EXPECT_EQ(order, c.order) << c.method;
    }
}

TEST_F(HttpQueueTest, CancelMarksTheRunningRequestOrCompletesAQueuedOne) {
    struct Case {
        bool current;
        u32 currentId, cancelWord, socket, queuedResult, id;
        u32 result, cancelAfter;
        std::vector<std::string> order;
    };
    // Ids past 16 bits: the running one and another differ only in their upper halves.
    constexpr u32 kId = 0x00010005, kOtherId = 0x00020005;
    const std::string queuedId = "queued " + std::to_string(kId);
    const Case cases[] = {
        {true, kId, 0, 3, 0, kId, 1, 1, {"lock", "shutdown 3 how 2", "unlock"}},
        {true, kId, 0, 0xFFFFFFFF, 0, kId, 1, 1, {"lock", "unlock"}},            // no connection yet
        {true, kId, 0, 0, 0, kId, 1, 1, {"lock", "shutdown 0 how 2", "unlock"}}, // socket 0 is one
        {true, kId, 0, 0x80000000, 0, kId, 1, 1, {"lock", "unlock"}},            // a negative socket is none
        {true, kId, 1, 3, 0, kId, 0, 1, {"lock", queuedId, "unlock"}},           // cancelled before
        {true, kOtherId, 0, 3, 1, kId, 1, 0, {"lock", queuedId, "unlock"}},
        {false, 0, 0, 3, 0, 9, 0, 0, {"lock", "queued 9", "unlock"}},
    };
    for (const Case& c : cases) {
        order.clear();
        Plant32(kCurrentWord, 0);
        if (c.current) PlantCurrent(c.currentId, c.socket);
        Plant32(kRequest + kHreqCancel, c.cancelWord);
        // The queued cancel: (id) -> 1 when it completed a queued request.
        Fake(HttpQueueCancelQueued_routine.address, [&](u32* r) -> u32 {
            order.push_back("queued " + std::to_string(r[0]));
            return c.queuedResult;
        });
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HttpRequestCancel_routine, {c.id}).r0, c.result) << c.id;
        if (c.cancelAfter != c.cancelWord)
            watch.ExpectChanges({At32(kRequest + kHreqCancel, c.cancelAfter)});
        else
            watch.ExpectUnchanged();
        EXPECT_EQ(order, c.order) << c.id;
    }
}

TEST_F(HttpQueueTest, CancelEverythingMarksAnUncancelledCurrentRequestThenTheQueue) {
    struct Case {
        bool current;
        u32 cancelWord, socket;
        std::vector<std::string> order;
    } const cases[] = {
        {true, 0, 5, {"lock", "shutdown 5 how 2", "cancel all", "unlock"}},
        {true, 0, 0xFFFFFFFF, {"lock", "cancel all", "unlock"}},
        {true, 2, 5, {"lock", "cancel all", "unlock"}}, // cancelled before: no second shut-down
        {false, 0, 5, {"lock", "cancel all", "unlock"}},
    };
    Fake(HttpQueueCancelAll_routine.address, [this](u32*) { order.push_back("cancel all"); });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " " << c.cancelWord << " " << c.socket);
        order.clear();
        Plant32(kCurrentWord, 0);
        // Any id: the current request is cancelled whatever its id.
        if (c.current) PlantCurrent(0x00030007, c.socket);
        Plant32(kRequest + kHreqCancel, c.cancelWord);
        MemoryWatch watch = WatchMemory();
        Call(HttpCancelEverything_routine, {});
        if (c.current && c.cancelWord == 0)
            watch.ExpectChanges({At32(kRequest + kHreqCancel, 1)});
        else
            watch.ExpectUnchanged();
        EXPECT_EQ(order, c.order);
    }
}

TEST_F(HttpQueueTest, ShutdownCancelsStopsFreesAndCallsTheRoutineLast) {
    PlantCurrent(4, 2);
    Plant32(kState + kHcsState, 1);
    Plant32(kState + kHcsWorkerStack, 0x02160000);
    Plant32(kState + kHcsFreeHook, kFreeHook);
    Fake(HttpQueueCancelAll_routine.address, [this](u32*) { order.push_back("cancel all"); });
    Fake(HttpWorkerStop_routine.address, [this](u32*) { order.push_back("stop"); });
    Fake(kRoutine, [this](u32*) {
        order.push_back("routine, state " + std::to_string(Peek32(kState + kHcsState)) + ", freed " +
                        std::to_string(freed.size()));
    });
    MemoryWatch watch = WatchMemory();
    Call(HttpShutdown_routine, {kRoutine});
    watch.ExpectChanges({At32(kRequest + kHreqCancel, 1), At32(kState + kHcsState, 0)});
    EXPECT_EQ(order, (std::vector<std::string>{"lock", "shutdown 2 how 2", "cancel all", "unlock", "stop",
                                               "routine, state 0, freed 1"}));
    EXPECT_EQ(freed, (std::vector<u32>{0x02160000}));
    EXPECT_EQ(Peek32(kRequest + kHreqCancel), 1u);
}

TEST_F(HttpQueueTest, StartWorkers) {
    struct Case {
        bool stack;
        u32 started, result, state, error;
        size_t frees;
    } cases[] = {
        {true, 1, 1, 1, 0, 0},
        {true, 0, 0, 0xCCCCCCCC, kHttpClientNoWorker, 1},
        {false, 1, 0, 0xCCCCCCCC, kHttpClientNoMemory, 0},
    };
    for (const Case& c : cases) {
        Fill(kState, 36, 0xCC);
        allocated.clear(), freed.clear();
        allocFails = !c.stack;
        Returns(HttpQueueLockInit_routine.address, 1);
        // The worker start: (priority, stack base) -> 1 when the thread runs.
        int starts = 0;
        Fake(HttpWorkerStart_routine.address, [&](u32* r) -> u32 {
            starts++;
            EXPECT_EQ(r[0], 10u);
            EXPECT_EQ(r[1], allocated.at(0).address);
            return c.started;
        });
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HttpLibStartWorkers_routine, {kAllocHook, kFreeHook, 10}).r0, c.result);
        std::vector<ChangedBytes> changes{
            At32(kState + kHcsAllocHook, kAllocHook), At32(kState + kHcsFreeHook, kFreeHook),
            ZerosAt(kState + kHcsWord16, 8),          ZerosAt(kState + kHcsWord28, 8),
            At32(kState + kHcsState, c.state),        At32(kState + kHcsError, c.error)};
        if (c.stack) {
            ASSERT_EQ(allocated.size(), 1u);
            EXPECT_EQ(allocated[0].size, kHttpWorkerStackBytes);
            EXPECT_EQ(allocated[0].alignment, kHttpWorkerStackAlignment);
        }
        // The stack's word is written even when there is none.
        changes.push_back(At32(kState + kHcsWorkerStack, c.stack ? allocated.at(0).address : 0));
        watch.ExpectChanges(changes);
        // The state's words are cleared first: a narrow error or state store shows only by its width.
        watch.ExpectFieldWidths([](u32 a) { return a >= kState && a < kState + 36 ? 4u : 0u; });
        EXPECT_EQ(freed.size(), c.frees);
        EXPECT_EQ(starts, c.stack ? 1 : 0);
    }
}

TEST_F(HttpQueueTest, FreeingRequestRecords) {
    const u32 header = 0x02170000, form = 0x02170100, secure = 0x02171000, url = 0x02172000, response = 0x02173000;
    // One header entry and two form entries, circular.
    Plant32(header + kHfldPrevious, header), Plant32(header + kHfldNext, header);
    Plant32(form + kHfldPrevious, form + 0x40), Plant32(form + kHfldNext, form + 0x40);
    Plant32(form + 0x40 + kHfldPrevious, form), Plant32(form + 0x40 + kHfldNext, form);
    Plant32(kRequest + kHreqHeaderFields, header);
    Plant32(kRequest + kHreqFormFields, form);
    Plant32(kRequest + kHreqSecureBlock, secure);
    Plant32(secure + kHsecHostCopy, 0x02174000);
    Plant32(kRequest + kHreqUrlCopy, url);
    Plant32(kRequest + kHreqResponse, response);
    // Every block goes to the free hook; the list free's cut of its rings is its own.
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HttpRequestFreeAll_routine, {kRequest}).r0, 1u);
        watch.ExpectChanges(watch.AsLeftWithin({{header, header + 0x40}, {form, form + 0x80}}));
    }
    EXPECT_EQ(freed, (std::vector<u32>{response, header, form + 0x40, form, 0x02174000, secure, url, kRequest}));
    // A plain request: no secure block, nothing of the response freed.
    freed.clear();
    Plant32(kRequest + kHreqHeaderFields, 0), Plant32(kRequest + kHreqFormFields, 0);
    Plant32(kRequest + kHreqSecureBlock, 0);
    EXPECT_EQ(CallChanging(HttpRequestFreeRecord_routine, {kRequest}, {}), 1u);
    EXPECT_EQ(freed, (std::vector<u32>{url, kRequest}));
}

// The session layer's submission over the real queue submission.
class HttpSessionSubmitTest : public HttpQueueTest {
protected:
    static constexpr u32 kHandle = 0x02108E00, kUrl = 0x02172000, kResponse = 0x02173000;
    void SetUp() override {
        HttpQueueTest::SetUp();
        Fill(kHandle, kHttpRequestHandleBytes, 0);
        Plant32(kGlobal + kHglobCurrentRequest, 0xFFFFFFFF);
        Plant32(kRequest + kHreqUrlCopy, kUrl);
        Plant32(kRequest + kHreqResponse, kResponse);
        Plant32(kRequest + kHreqMethod, 1);
        Fake(HttpLockEnter_routine.address, [this](u32*) { order.push_back("enter"); });
        Fake(HttpLockLeave_routine.address, [this](u32*) {
            order.push_back("leave, id " + std::to_string(static_cast<s32>(Global(kHglobCurrentRequest))));
        });
        Fake(HttpBusyClear_routine.address, [this](u32*) { order.push_back("busy clear"); });
        Fake(HttpQueueAppend_routine.address, [this](u32*) -> u32 {
            order.push_back("append");
            return 12;
        });
    }
};

TEST_F(HttpSessionSubmitTest, QueuedRequestKeepsItsIdUnderTheLock) {
    Plant32(kRequest + kHreqFormFields, 0x02150000);
    // Id 0 is an id as well: only a negative one is a refusal.
    for (u32 id : {12u, 0u}) {
        SCOPED_TRACE(id);
        order.clear();
        Plant32(kRequest + kHreqSubmitted, 0);
        Plant32(kHandle + kHrhId, 0xA5A5A5A5);
        Plant32(kGlobal + kHglobCurrentRequest, 0xFFFFFFFF);
        Fake(HttpQueueAppend_routine.address, [this, id](u32* r) -> u32 {
            order.push_back("append " + std::to_string(r[0] == kRequest));
            return id;
        });
        // The id in the handle and as the current request.
        EXPECT_EQ(
            CallChanging(HttpRequestSubmit_routine, {kHandle, kRequest},
                         {fentest::At32(kRequest + kHreqSubmitted, 1), // the queue's mark
                          fentest::At32(kHandle + kHrhId, id), fentest::At32(kGlobal + kHglobCurrentRequest, id)}),
            1u);
        EXPECT_EQ(order, (std::vector<std::string>{"enter", "lock", "append 1", "wake", "unlock",
                                                   "leave, id " + std::to_string(id)}));
        EXPECT_TRUE(freed.empty());
        EXPECT_EQ(Global(kHglobSessionError), 0u);
    }
}

TEST_F(HttpSessionSubmitTest, RefusedRequestIsReleased) {
    // A form request without form fields: the queue refuses it (its error its own).
    Plant32(kGlobal + kHglobSessionError, 0x5A5A5A5A);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(HttpRequestSubmit_routine, {kHandle, kRequest}).r0, 0u);
    watch.ExpectChanges(
        watch.AsLeftWithin({{kState + kHcsError, kState + kHcsError + 4}}) +
        std::vector<fentest::ChangedBytes>{fentest::At32(kHandle + kHrhId, 0xFFFFFFFF),
                                           fentest::At32(kGlobal + kHglobCurrentRequest, 0xFFFFFFFF),
                                           fentest::At32(kGlobal + kHglobSessionError, kHttpSessionBadUrl)});
    EXPECT_EQ(order, (std::vector<std::string>{"enter", "leave, id -1", "busy clear"}));
    EXPECT_EQ(freed, (std::vector<u32>{kResponse, kUrl, kRequest, kHandle}));
    EXPECT_EQ(Global(kHglobSessionError), kHttpSessionBadUrl);
    EXPECT_EQ(Peek32(kState + kHcsError), kHttpClientBadArgument);
}

} // namespace
} // namespace ov0_httpc_queue_test
