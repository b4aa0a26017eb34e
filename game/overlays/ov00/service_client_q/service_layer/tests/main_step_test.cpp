// The main step of layer Q over a started service: what each Q state runs,
// the deferred channel close, the probe and the session opening of state 1,
// the text-protocol result check by Q state, the request step's time-out, and
// the datagram probe over doubled socket calls of the upper library. The
// request runs the service client's real identity request; its state reads
// are recorded on the way (a pass-through row) to mark the request's poll
// among the steps.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/tests/client_layer_fixture.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace svcq_main_step_test {
namespace {
using namespace svcqlayertest;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kRecordP = 0x02130000, kHandles = 0x02130100, kText = 0x02130200, kSession = 0x02131000,
              kChannel = 0x02132000, kReadyWord = 0x02111200, kX = 0x5A015EED;
constexpr u32 kBaseRequest = 0x1000, kBasePeer = 0x2000, kBaseHandle = 0x3000, kBaseOther = 0x4000;
constexpr u32 kRefusedDetail = 0x8A030301, kLimitedDetail = 0x8A040401, kTimeoutDetail = 0x8A060601,
              kReplyRoutine = 0x02150000;
constexpr u32 kTickRate = 64u << 16, kTimeLimit = 1000; // milliseconds = difference of the overflow counts
constexpr u32 kEventRoutine0 = 0x02150100, kHandleDone = 0x02150180;

class SvcqMainStepTest : public SvcqClientLayerFixture {
protected:
    void SetUp() override {
        SvcqClientLayerFixture::SetUp();
        PlantRandomState(0x0123456789ABCDEFull);
        PlantString(kText, "t");
        Start(kRecordP, kX, kText, kText, 0, 0, kHandles, 0);
        fentest::callLog.calls.clear();
        Plant32(kSvcqUpperReadyPool, kReadyWord);
        Plant32(kReadyWord, 1);
        Plant32(kSvcqDocResultBaseRequestPool, kBaseRequest);
        Plant32(kSvcqDocResultBasePeerPool, kBasePeer);
        Plant32(kSvcqDocResultBaseHandlePool, kBaseHandle);
        Plant32(kSvcqDocResultBaseOtherPool, kBaseOther);
        Plant32(kSvcqMainProbeRefusedDetailPool, kRefusedDetail);
        Plant32(kSvcqMainProbeLimitedDetailPool, kLimitedDetail);
        for (u32 i = 0; i < 5; i++) Plant32(kSvcqMainEventRoutinePool + 4 * i, kEventRoutine0 + 0x10 * i);
        Plant32(kSvcqRequestBeginRoutinePool, kReplyRoutine);
        Plant32(kSvcqRequestTickRatePool, kTickRate);
        Plant32(kSvcqRequestTimeLimitPool, kTimeLimit);
        Plant32(kSvcqRequestTimeoutDetailPool, kTimeoutDetail);
        Spy(HookDivU64_routine.address, fentest::UnsignedDivide64);
        Fill(kSession, 0x200, 0);

        // The link watch: no link record, nothing lost.
        for (u32 pool : {kSvcqLinkGlobalsPoolEventStep, kSvcqLinkGlobalsPoolLost}) Plant32(pool, kLinkGlobals);
        Fill(kLinkGlobals, 8, 0);
        Plant32(kSvcqLinkLostBasePool, kLostBase);
        Plant32(kCmAreaTablePool, kAreaTable);
        Fill(kAreaTable, 20, 0);
        // The steps of the later modules, each taking what its contract says.
        Spy(SvcqHandleSetStep_routine.address);
        Spy(SvcrDriver_routine.address);
        Spy(SvcqEntriesStep_routine.address);
        // A closed channel record: its close only gives the record back.
        Fill(kChannel, 0x120, 0);
        Plant32(kChannel + kSvcqMsgChannelSocket, 0xFFFFFFFF);
        // The upper library's free hook (the game's allocator) behind its real wrapper.
        Plant32(kULibHookTablePool, kULibHooks);
        Fill(kULibHooks, 24, 0);
        Plant32(kULibHooks + kUhtFree, kULibFreeHook);
        Spy(kULibFreeHook);
        Spy(SvcqPeerFail_routine.address);
        // The request's start: the glue's description, then the real identity request.
        PlantString(kBase32Alphabet, "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ");
        Plant32(kSysgBase32AlphabetPool, kBase32Alphabet);
        PlantString(kDescribeFormat, "%s%c%c%c%c-%s");
        Plant32(kSysgDescribeFormatPool, kDescribeFormat);
        PlantWorkerRequestPath();
        MarkPassThrough(SvcqIdentityState_routine.address);
        Spy(SvcqIdentityState_routine.address, [](u32*) { SvcqIdentityState(); });
        Spy(kStatusRoutine);
        Spy(kHandleDone);
        Plant32(kHandleSet + kSvcqHandleSetDone, kHandleDone);
        Plant32(kHandleSet + kSvcqHandleSetDoneArg, 0xD00100D0);
        // The text-protocol session: creation stores the object, a pass gives 0.
        Fake(DocSessionCreate_routine.address, [this](u32* r) {
            if (createResult_ == 0) Plant32(r[0], kSession);
            return createResult_;
        });
        Returns(DocSessionProcess_routine.address, 0);
        // The probe's socket calls: no socket means "go on".
        Plant32(kSvcqProbePoolPoll, kProbe);
        Plant32(kSvcqProbeResultPool, kProbeResult);
        Plant32(kProbe + kSvcqProbeSocket, 0xFFFFFFFF);
    }
    void SetQState(u32 s) { Plant32(kWork + kSvcWorkAreaQState, s); }
    u32 QState() { return Peek32(kWork + kSvcWorkAreaQState); }
    void Step() { Call(SvcqMainStep_routine, {}); }
    // The later modules' calls in order, with SvcrDriver's argument.
    std::vector<std::string> Steps() {
        std::vector<std::string> out;
        for (const fentest::Call& c : fentest::callLog.calls) {
            if (c.address == SvcqHandleSetStep_routine.address) out.push_back("handles");
            if (c.address == SvcrDriver_routine.address) out.push_back("driver" + std::to_string(c.r0));
            if (c.address == SvcqEntriesStep_routine.address) out.push_back("entries");
            // The request's poll asks the worker twice while it works.
            if (c.address == SvcqIdentityState_routine.address && (out.empty() || out.back() != "poll"))
                out.push_back("poll");
            if (c.address == DocSessionProcess_routine.address) out.push_back("process");
            if (c.address == kULibFreeHook && c.r0 == kChannel) out.push_back("close");
        }
        return out;
    }
    void AskClose(u32 channel) {
        Plant32(kContext + kSvcContextMsgChannel, channel);
        Put8(kContext + kSvcContextChannelClose, 1);
        Put8(kContext + kSvcContextFlag25, 1); // a set neighbour: the close flag is a byte of its own
    }
    static constexpr u32 kBase32Alphabet = 0x02132400, kDescribeFormat = 0x02132440, kULibHooks = 0x02111F00,
                         kULibFreeHook = 0x021CF300;
    static constexpr u32 kProbe = 0x02111300, kProbeResult = 0x02111400, kLinkGlobals = 0x02111480,
                         kLink = 0x02111490, kAreaTable = 0x021114F8, kLostBase = 0x8000;
    u32 createResult_ = 0;
};

// The state setter keeps the old Q state as the previous one, both whole words;
// the flag clear takes byte +44 alone.
TEST_F(SvcqMainStepTest, StateSetAndFlag44ClearStoreTheirFieldsOnly) {
    Plant32(kQGlobals, kWork);
    PlantDistinct(kWork + kSvcWorkAreaQState, 12, 0x44);
    Plant32(kWork + kSvcWorkAreaQState, 0x80010005);
    MemoryWatch watch = WatchMemory();
    Call(SvcqStateSet_routine, {0x00020006});
    watch.ExpectChanges(
        {At32(kWork + kSvcWorkAreaQState, 0x00020006), At32(kWork + kSvcWorkAreaPrevQState, 0x80010005)});
    watch.ExpectStores(
        {{kWork + kSvcWorkAreaPrevQState, 4, 0x80010005}, {kWork + kSvcWorkAreaQState, 4, 0x00020006}});

    MemoryWatch flag = WatchMemory();
    Call(SvcqWorkFlag44Clear_routine, {});
    flag.ExpectChanges({At8(kWork + kSvcWorkAreaLocalBit, 0)});
    flag.ExpectStores({{kWork + kSvcWorkAreaLocalBit, 1, 0}});
}

TEST_F(SvcqMainStepTest, NothingRunsWhileStoppedIdleOrFailed) {
    struct Case {
        const char* what;
        u32 work, state, error;
    } cases[] = {{"stopped", 0, 3, 0}, {"idle", kWork, 0, 0}, {"error pending", kWork, 3, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fentest::callLog.calls.clear();
        Plant32(kQGlobals, c.work);
        SetQState(c.state);
        SetError(c.error, 0);
        AskClose(kChannel);
        fentest::MemoryWatch watch = WatchMemory();
        Step();
        watch.ExpectUnchanged();
        EXPECT_TRUE(Steps().empty());
        EXPECT_EQ(Peek8(kContext + kSvcContextChannelClose), 1u) << "not even the deferred close";
        EXPECT_EQ(Peek32(kContext + kSvcContextMsgChannel), kChannel);
    }
}

TEST_F(SvcqMainStepTest, ALostLinkIsRecordedBeforeTheStateRuns) {
    Fill(kLink, kSvcqLinkRecordBytes, 0);
    Put16(kLink + kSvcqLinkRecordPhase, kSvcqLinkPhaseLost);
    Plant32(kLinkGlobals + 4, kLink);
    SetQState(3);
    AskClose(kChannel);
    Step();
    EXPECT_EQ(Peek32(kErrorRecord), 8u);
    EXPECT_EQ(Peek32(kErrorRecord + 4), kLostBase - 99) << "no link kind while the manager is down";
    EXPECT_TRUE(Steps().empty()) << "the recorded loss keeps the step idle";
    EXPECT_EQ(Peek8(kContext + kSvcContextChannelClose), 1u);
}

TEST_F(SvcqMainStepTest, EachStateRunsItsStepsThenTheDeferredClose) {
    struct Case {
        u32 state, mode, peerManager;
        std::vector<std::string> steps;
    } cases[] = {
        {3, 0, 0, {"handles", "driver0"}},
        {4, 0, 0, {"handles", "driver0"}},
        {5, 0, 0, {"driver1", "handles"}},
        {6, 2, 0, {"entries", "handles", "driver1"}},
        {6, 3, 1, {"entries", "handles", "driver1"}},
        {6, 1, 0x02310000, {"entries", "handles", "driver0"}}, // a manager whose low halfword is 0
        {6, 0, 0, {"entries", "handles"}},
        {7, 0, 1, {}},
        {0xFFFFFFFF, 0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " mode " << c.mode);
        fentest::callLog.calls.clear();
        SetQState(c.state);
        Put8(kContext + kSvcContextRole, c.mode);
        Plant32(kWork + kSvcWorkAreaPeerManager, c.peerManager);
        AskClose(kChannel);
        fentest::MemoryWatch watch = WatchMemory();
        Step();
        // The deferred close's channel word and flag, and nothing else of the main step's own (the
        // channel record is the close's, seen by its own tests).
        watch.ExpectChanges(std::vector<fentest::ChangedBytes>{fentest::At32(kContext + kSvcContextMsgChannel, 0),
                                                               fentest::At8(kContext + kSvcContextChannelClose, 0)} +
                            watch.AsLeftWithin({{kChannel, kChannel + 0x100}}));
        auto want = c.steps;
        want.push_back("close");
        EXPECT_EQ(Steps(), want);
        // The later modules' steps whole: the driver with its one argument (full pass or not),
        // the handle and entry steps with none.
        std::vector<fentest::ArgList> drivers;
        size_t handles = 0;
        for (const std::string& step : c.steps) {
            if (step.starts_with("driver")) drivers.push_back({step == "driver1" ? 1u : 0u});
            if (step == "handles") handles++;
        }
        ExpectCallsTo(SvcrDriver_routine, drivers);
        ExpectCallsTo(SvcqHandleSetStep_routine, std::vector<fentest::ArgList>(handles, fentest::ArgList{}));
        EXPECT_EQ(Peek32(kContext + kSvcContextMsgChannel), 0u);
        EXPECT_EQ(Peek8(kContext + kSvcContextChannelClose), 0u);
        EXPECT_EQ(QState(), c.state) << "the states' steps move it, not the main step";
    }
}

TEST_F(SvcqMainStepTest, DeferredCloseWithoutAChannelOnlyClearsTheFlag) {
    SetQState(3);
    AskClose(0);
    Step();
    EXPECT_EQ(Steps(), (std::vector<std::string>{"handles", "driver0"})) << "no close";
    EXPECT_EQ(Peek8(kContext + kSvcContextChannelClose), 0u);
    // Any other flag value asks for nothing.
    Put8(kContext + kSvcContextChannelClose, 2);
    Plant32(kContext + kSvcContextMsgChannel, kChannel);
    Step();
    EXPECT_EQ(Steps().back(), "driver0") << "no close";
    EXPECT_EQ(Peek8(kContext + kSvcContextChannelClose), 2u);
}

TEST_F(SvcqMainStepTest, AProbeThatSaysGoOnOpensTheSessionAndBeginsTheRequest) {
    SetQState(1);
    // A state and an armed time-out from before, in whole words.
    Plant32(kRequest + kSvcqRequestState, 0x5A5A0004);
    Plant32(kRequest + kSvcqRequestTimeoutArmed, 0x5A5A0001);
    Step();
    // (out word, creation arguments A and B, creation number)
    ExpectCallsTo(DocSessionCreate_routine, {{kHolder, kX, 16, 11}});
    const u32 slots[] = {0, 3, 7, 1, 2};
    for (u32 i = 0; i < 5; i++) {
        EXPECT_EQ(Peek32(kSession + 424 + 8 * slots[i]), kEventRoutine0 + 0x10 * i) << "slot " << slots[i];
        EXPECT_EQ(Peek32(kSession + 428 + 8 * slots[i]), 0u);
    }
    for (u32 k : {4u, 5u, 6u, 8u}) EXPECT_EQ(Peek32(kSession + 424 + 8 * k), 0u) << "slot " << k;
    EXPECT_EQ(QState(), 2u);
    EXPECT_EQ(Peek32(kWork + kSvcWorkAreaPrevQState), 1u);
    EXPECT_EQ(Peek32(kRequestGlobals + 8), kReplyRoutine) << "the request started with the reply routine";
    EXPECT_EQ(Peek32(kRequestGlobals + 0), 0u);
    ASSERT_EQ(Peek32(kIdGlobals + kSigRecord), kIdRecord) << "the identity request started";
    EXPECT_EQ(Peek32(kIdRecord + kSqiSession), kWorkerHeap + 32) << "with a new worker block";
    EXPECT_EQ(Peek32(kRequest + kSvcqRequestState), 1u);
    EXPECT_EQ(Peek32(kRequest + kSvcqRequestTimeoutArmed), 0u);
    EXPECT_EQ(Peek32(kProbeResult), 1u);
    EXPECT_EQ(Peek32(kErrorRecord), 0u);
}

TEST_F(SvcqMainStepTest, SessionOpeningFailuresStopStateOne) {
    struct Case {
        const char* what;
        u32 ready, create, code, detail;
    } cases[] = {
        {"upper library not ready", 0, 0, 9, kBaseRequest - 2},
        {"a ready word of 1 only in its low halfword", 0x00010001, 0, 9, kBaseRequest - 2},
        {"creation refused", 1, 3, 6, kBaseRequest - 10},
        {"no session for the handlers", 1, 0xFF, 0, 0}, // created but not stored: slot 0 fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        SetQState(1);
        Plant32(kReadyWord, c.ready);
        createResult_ = c.create;
        if (c.create == 0xFF) {
            Fake(DocSessionCreate_routine.address, [](u32*) { return 0u; });
        }
        AskClose(kChannel);
        Step();
        const u32 code = c.create == 0xFF ? 9 : c.code, detail = c.create == 0xFF ? kBaseRequest - 2 : c.detail;
        EXPECT_EQ(Peek32(kErrorRecord), code);
        EXPECT_EQ(Peek32(kErrorRecord + 4), detail);
        auto status = CallsTo(kStatusRoutine);
        ASSERT_EQ(status.size(), 1u);
        EXPECT_EQ((std::vector<u32>{status[0].r0, status[0].r1, status[0].r2}), (std::vector<u32>{code, 0, 0}));
        EXPECT_EQ(QState(), 1u);
        EXPECT_EQ(Peek32(kIdGlobals + kSigRecord), 0u) << "no identity request";
        EXPECT_EQ(Peek8(kContext + kSvcContextChannelClose), 1u) << "no deferred close after a failure";
        fentest::callLog.calls.clear();
        Step();
        EXPECT_TRUE(CallsTo(DocSessionCreate_routine.address).empty()) << "the pending error keeps the step idle";
    }
}

TEST_F(SvcqMainStepTest, ProbeAnswersRefuseOrLimitTheService) {
    Fake(ULibSockCanRead_routine.address, [](u32*) { return 1u; });
    Fake(ULibSockRecvFrom_routine.address, [](u32*) { return 7u; });
    Spy(ULibSockClose_routine.address);
    struct Case {
        u32 flags, code, detail;
    } cases[] = {{1, 3, kRefusedDetail}, {3, 3, kRefusedDetail}, {2, 4, kLimitedDetail}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        SetQState(1);
        SetError(0, 0);
        Plant32(kProbe + kSvcqProbeSocket, 5);
        Fake(ULibCheckDatagramReply_routine.address, [flags = c.flags](u32* r) {
            RecompWrite32(r[3], flags);
            return 0u;
        });
        fentest::callLog.calls.clear();
        AskClose(kChannel);
        Step();
        EXPECT_EQ(Peek32(kErrorRecord), c.code);
        EXPECT_EQ(Peek32(kErrorRecord + 4), c.detail);
        EXPECT_EQ(QState(), 1u);
        EXPECT_TRUE(CallsTo(DocSessionCreate_routine.address).empty());
        EXPECT_EQ(Peek8(kContext + kSvcContextChannelClose), 1u);
    }
}

TEST_F(SvcqMainStepTest, ResultCheckReportsByQState) {
    struct Case {
        u32 state, requestState, rc;
        bool fail, peerFail;
        u32 code, detail;
    } cases[] = {
        {1, 0, 1, true, false, 9, kBaseRequest - 1},
        {2, 0, 2, true, false, 9, kBaseRequest - 2},
        {2, 0xFFFFFFFF, 3, true, false, 6, kBaseRequest - 10},
        {2, 1, 4, false, false, 6, kBaseRequest - 20},
        {4, 0, 3, false, false, 6, kBaseHandle - 10},
        {5, 0, 4, false, true, 6, kBasePeer - 20},
        {3, 0, 1, false, false, 9, kBaseOther - 1},
        {6, 0, 2, false, false, 9, kBaseOther - 2},
        {1, 0, 7, true, false, 7, kBaseRequest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " rc " << c.rc);
        fentest::callLog.calls.clear();
        SetError(0, 0);
        SetQState(c.state);
        Plant32(kRequest + kSvcqRequestState, c.requestState);
        Plant32(kHandleSet + kSvcqHandleSetState, 1); // a running handle job
        Put8(kHandleSet + kSvcqHandleSetChanged, 1);
        Put8(kHandleSet + kSvcqHandleSetPhase, 2), Put8(kHandleSet + kSvcqHandleSetPasses, 1);
        Plant32(kRequest + kSvcqRequestTimeoutArmed, 1);
        const u32 statusArg = Peek32(kRequest + kSvcqRequestStatusArg);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqDocResultCheck_routine, {c.rc}).r0, c.rc);
        // The handle set's failure report records the pair in every state and
        // ends the running job; only the request's failure idles the request.
        std::vector<ChangedBytes> changes = {
            At32(kErrorRecord, c.code), At32(kErrorRecord + 4, c.detail), At32(kHandleSet + kSvcqHandleSetState, 0),
            At8(kHandleSet + kSvcqHandleSetPhase, 0), At8(kHandleSet + kSvcqHandleSetPasses, 0)};
        std::vector<fentest::CallRow> calls;
        if (c.fail) {
            changes.push_back(At32(kRequest + kSvcqRequestState, 0));
            changes.push_back(At32(kRequest + kSvcqRequestTimeoutArmed, 0));
            calls.push_back({kStatusRoutine, {c.code, 0, statusArg}});
        }
        if (c.peerFail) calls.push_back({SvcqPeerFail_routine.address, {c.code, c.detail}});
        calls.push_back({kHandleDone, {c.code, 1, 0xD00100D0}}); // the job ends with the pair's code
        watch.ExpectChanges(changes);
        ExpectCallList(calls);
    }
    fentest::callLog.calls.clear();
    SetError(0, 0); // a report would be recorded
    Through(SvcqFail_routine.address, &SvcqFail);
    Through(SvcqHandleSetFail_routine.address, &SvcqHandleSetFail);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqDocResultCheck_routine, {0}).r0, 0u);
    EXPECT_TRUE(fentest::callLog.calls.empty()) << "a zero result reports nothing";
    watch.ExpectUnchanged();
}

// Before the upper library is ready (its word 1 as a whole), or without a holder: 2, and no
// session created.
TEST_F(SvcqMainStepTest, SessionOpenWaitsForTheUpperLibraryAndAHolder) {
    const struct { u32 ready, holder; } cases[] = {{0, kHolder}, {0x00010001, kHolder}, {1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ready << " " << c.holder);
        Plant32(kReadyWord, c.ready);
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqDocSessionOpen_routine, {c.holder, kX, 16, 11}).r0, 2u);
        watch.ExpectUnchanged();
        ExpectCallList({});
    }
}

TEST_F(SvcqMainStepTest, FailRecordsTellsTheStatusRoutineAndIdlesTheRequest) {
    Plant32(kRequest + kSvcqRequestState, 3);
    Plant32(kRequest + kSvcqRequestTimeoutArmed, 1);
    Plant32(kRequest + kSvcqRequestStatusArg, 0x80A900A9);
    {
        MemoryWatch watch = WatchMemory();
        Call(SvcqFail_routine, {16, 0x77});
        watch.ExpectChanges({At32(kErrorRecord, 16), At32(kErrorRecord + 4, 0x77),
                             At32(kRequest + kSvcqRequestState, 0), At32(kRequest + kSvcqRequestTimeoutArmed, 0)});
        ExpectCallsTo(kStatusRoutine, {{16, 0, 0x80A900A9}});
    }

    // Code 0 or no request: nothing at all.
    SetError(0, 0);
    Plant32(kRequest + kSvcqRequestState, 3);
    Plant32(kRequest + kSvcqRequestTimeoutArmed, 1);
    {
        MemoryWatch watch = WatchMemory();
        Call(SvcqFail_routine, {0, 1});
        watch.ExpectUnchanged();
    }
    Plant32(kRequestGlobals + 4, 0);
    {
        MemoryWatch watch = WatchMemory();
        Call(SvcqFail_routine, {5, 1});
        Call(SvcqRequestIdle_routine, {});
        watch.ExpectUnchanged(); // no request record, nothing recorded or idled
    }
    EXPECT_EQ(CallsTo(kStatusRoutine).size(), 1u);

    // Without a status routine the failure is still recorded.
    Plant32(kRequestGlobals + 4, kRequest);
    Plant32(kRequest + kSvcqRequestStatusRoutine, 0);
    Call(SvcqFail_routine, {5, 2});
    EXPECT_EQ(Peek32(kErrorRecord), 5u);
    EXPECT_EQ(CallsTo(kStatusRoutine).size(), 1u);
}

TEST_F(SvcqMainStepTest, RequestStepByRequestState) {
    SetQState(2);
    struct Case {
        u32 state;
        bool session;
        std::vector<std::string> steps;
    } cases[] = {
        {1, true, {"poll"}}, {2, true, {"process"}}, {3, true, {"process"}}, {4, true, {"process"}},
        {4, false, {}},      {0, true, {}},          {5, true, {}},          {6, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        fentest::callLog.calls.clear();
        Plant32(kRequest + kSvcqRequestState, c.state);
        Plant32(kHolder, c.session ? kSession : 0);
        PlantIdentityRecord(kWorkerHeap + 32, kIdAlloc, kIdRelease); // still working
        Step();
        EXPECT_EQ(Steps(), c.steps);
        for (const fentest::Call& pass : CallsTo(DocSessionProcess_routine.address)) {
            EXPECT_EQ(pass.r0, kHolder);
            EXPECT_EQ(pass.r1, 0u);
        }
    }
    // The request step on its own (the main step stops before it): a pending error keeps
    // every state from its step, the time-out check with it.
    Plant32(kErrorRecord, 6), Plant32(kErrorRecord + 4, 0x80001234);
    Plant32(kRequest + kSvcqRequestTimeoutArmed, 1);
    for (u32 state : {1u, 2u}) {
        SCOPED_TRACE(state);
        fentest::callLog.calls.clear();
        Plant32(kRequest + kSvcqRequestState, state);
        Plant32(kHolder, kSession);
        MemoryWatch watch = WatchMemory();
        Call(SvcqRequestStep_routine, {});
        watch.ExpectUnchanged();
        EXPECT_EQ(Steps(), std::vector<std::string>{});
        ExpectCallsTo(HookDivU64_routine.address, {});
    }
}

TEST_F(SvcqMainStepTest, RequestTimeOutFiresOnceJustAfterTheLimit) {
    SetQState(2);
    Plant32(kHolder, 0);
    Plant32(kRequest + kSvcqRequestState, 3);
    Plant32(kRequest + kSvcqRequestTimeoutArmed, 0x00010000); // armed: nonzero in its high half only
    // The stamp's high word past a halfword: both words are read whole.
    constexpr u64 kStampOverflows = 0x000100001234ull;
    const u64 stamp = kStampOverflows << 16;
    Plant32(kRequest + kSvcqRequestTimeoutTick, static_cast<u32>(stamp));
    Plant32(kRequest + kSvcqRequestTimeoutTick + 4, static_cast<u32>(stamp >> 32));
    SetTicks(kStampOverflows + kTimeLimit);
    Step();
    EXPECT_EQ(Peek32(kErrorRecord), 0u) << "exactly the limit does not fire";
    EXPECT_EQ(Peek32(kRequest + kSvcqRequestTimeoutArmed), 0x00010000u);
    // ((now - stamp) << 6) over the tick rate, in 64 bits.
    const u64 scaled = (u64{kTimeLimit} << 16) << 6;
    ExpectCallsTo(HookDivU64_routine, {{static_cast<u32>(scaled), static_cast<u32>(scaled >> 32), kTickRate, 0}});

    SetTicks(kStampOverflows + kTimeLimit + 1);
    Plant32(kRequest + kSvcqRequestStatusArg, 0x6B01006B);
    Step();
    EXPECT_EQ(Peek32(kErrorRecord), 6u);
    EXPECT_EQ(Peek32(kErrorRecord + 4), kTimeoutDetail);
    EXPECT_EQ(Peek32(kRequest + kSvcqRequestTimeoutArmed), 0u);
    EXPECT_EQ(Peek32(kRequest + kSvcqRequestState), 0u) << "the failure idles the request";
    ExpectCallsTo(kStatusRoutine, {{6, 0, 0x6B01006B}}); // (code, 0, the status argument)

    // A difference past 32 bits of milliseconds fires too.
    SetError(0, 0);
    Plant32(kRequest + kSvcqRequestState, 3);
    Plant32(kRequest + kSvcqRequestTimeoutArmed, 1);
    SetTicks(kStampOverflows + 0x100000000ull);
    {
        MemoryWatch watch = WatchMemory();
        Step();
        // The failure idles the request too: only the disarm's own width tells its word store apart.
        u32 disarm = 0;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address == kRequest + kSvcqRequestTimeoutArmed) disarm = st.width;
        EXPECT_EQ(disarm, 4u);
    }
    EXPECT_EQ(Peek32(kErrorRecord), 6u);
}

// The probe over doubled socket calls of the upper library.
class SvcqProbeTest : public SvcqMainStepTest {
protected:
    static constexpr u32 kTextBuffer = 0x02111500, kHostText = 0x02111600, kFormat = 0x02111700, kPort = 0x50,
                         kAddress = 0x02111780, kDatagramText = 0x02111806;
    void SetUp() override {
        SvcqMainStepTest::SetUp();
        Plant32(kSvcqProbePoolStart, kProbe);
        Plant32(kSvcqProbeTextBufferPool, kTextBuffer);
        Plant32(kSvcqProbeHostTextPool, kHostText);
        Plant32(kSvcqProbeHostFormatPool, kFormat);
        Plant32(kSvcqProbePortPool, kPort);
        Plant32(kSvcqProbeAddressPool, kAddress);
        Plant32(kSvcqProbeDatagramTextPool, kDatagramText);
        PlantString(kFormat, "%s.probe");
        Fake(ULibResolveOrParseHost_routine.address, [this](u32* r) {
            resolvedName_ = String(r[0]);
            return resolves_;
        });
        Returns(ULibSockSocket_routine.address, 7);
        Spy(ULibSendToTimed_routine.address);
        Spy(ULibSockClose_routine.address);
        Fake(ULibMilliseconds_routine.address, [this](u32*) { return now_; });
        Fake(ULibSockCanRead_routine.address, [this](u32*) { return readable_; });
        Fake(ULibSockRecvFrom_routine.address, [](u32* r) {
            EXPECT_EQ(r[2], 64u);
            EXPECT_EQ(RecompRead32(fen::StackArg(1)), 8u) << "the length word starts at 8";
            return 7u;
        });
        Fake(ULibCheckDatagramReply_routine.address, [this](u32* r) {
            EXPECT_EQ(r[1], 7u) << "the received length";
            RecompWrite32(r[3], flags_);
            return accepted_ ? 0u : 1u;
        });
    }
    u32 Poll() { return Call(SvcqProbePoll_routine, {}).r0; }
    std::string resolvedName_;
    u32 resolves_ = 1, now_ = 0, readable_ = 0, flags_ = 0;
    bool accepted_ = true;
};

TEST_F(SvcqProbeTest, StartSendsTheTextToTheResolvedServer) {
    PlantString(kText, "QF7E-user");
    PlantString(kHostText, "");
    Plant32(kProbe + kSvcqProbeSocket, 0x5A5A5A5A), Put8(kProbe + kSvcqProbeKind, 0xC3);
    Plant32(kProbe + kSvcqProbeLength, 0xA1A2A3A4), Plant32(kProbe + kSvcqProbeResends, 0xB1B2B3B4);
    const std::vector<u8> text{'Q', 'F', '7', 'E', '-', 'u', 's', 'e', 'r', 0};
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_NE(Call(SvcqProbeStart_routine, {kText}).r0, 0u);
        // The text kept and copied as the datagram with its zero, the probe record's words; the host
        // name formatted on the stack.
        watch.ExpectChanges({{kTextBuffer, text},
                             {kDatagramText, text},
                             fentest::At32(kProbe + kSvcqProbeSocket, 7),
                             fentest::At8(kProbe + kSvcqProbeKind, 9),
                             fentest::At32(kProbe + kSvcqProbeLength, 9 + 6),
                             fentest::At32(kProbe + kSvcqProbeResends, 0)});
    }
    ExpectCallsTo(ULibSendToTimed_routine, {{}});
    EXPECT_EQ(resolvedName_, "QF7E-user.probe") << "no host text: one is formatted from the text";
    auto resolves = CallsTo(ULibResolveOrParseHost_routine.address);
    ASSERT_EQ(resolves.size(), 1u);
    EXPECT_EQ(resolves[0].r1, kPort);
    EXPECT_EQ(resolves[0].r2, kAddress);
    auto sockets = CallsTo(ULibSockSocket_routine.address);
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_EQ((std::vector<u32>{sockets[0].r0, sockets[0].r1, sockets[0].r2}), (std::vector<u32>{2, 2, 0}));
    EXPECT_EQ(Peek32(kProbe + kSvcqProbeSocket), 7u);
    EXPECT_EQ(Peek8(kProbe + kSvcqProbeKind), 9u);
    EXPECT_EQ(String(kDatagramText), "QF7E-user");
    EXPECT_EQ(Peek32(kProbe + kSvcqProbeLength), 9u + 6u);
    EXPECT_EQ(CallsTo(ULibSendToTimed_routine.address).size(), 1u);
    EXPECT_EQ(Peek32(kProbe + kSvcqProbeResends), 0u);

    PlantString(kHostText, "probe.example");
    const size_t from = fentest::callLog.calls.size();
    Call(SvcqProbeStart_routine, {kText});
    EXPECT_EQ(resolvedName_, "probe.example");
    // (host text, port, address record): the host text as it is.
    ExpectCallsTo(ULibResolveOrParseHost_routine, {{kHostText, kPort, kAddress}}, from);
}

TEST_F(SvcqProbeTest, StartWithoutServerOrSocket) {
    PlantString(kText, "x");
    PlantString(kHostText, "h");
    resolves_ = 0;
    Plant32(kProbe + kSvcqProbeSocket, 7), Put8(kProbe + kSvcqProbeKind, 0xC3);
    Plant32(kProbe + kSvcqProbeLength, 0xA1A2A3A4), Plant32(kProbe + kSvcqProbeResends, 0xB1B2B3B4);
    // The socket marked none before the host is looked up; nothing else of the probe's.
    const std::vector<fentest::ChangedBytes> rows{{kTextBuffer, {'x', 0}},
                                                  fentest::At32(kProbe + kSvcqProbeSocket, 0xFFFFFFFF)};
    EXPECT_EQ(CallChanging(SvcqProbeStart_routine, {kText}, rows), 0u);
    EXPECT_TRUE(CallsTo(ULibSockSocket_routine.address).empty());
    resolves_ = 1;
    Returns(ULibSockSocket_routine.address, 0xFFFFFFFF);
    Plant32(kProbe + kSvcqProbeSocket, 7), PlantString(kTextBuffer, "zz");
    EXPECT_EQ(CallChanging(SvcqProbeStart_routine, {kText}, rows), 0xFFFFFFFFu);
    ExpectCallsTo(ULibSockSocket_routine, {{2, 2, 0}});
    EXPECT_TRUE(CallsTo(ULibSendToTimed_routine.address).empty());
    EXPECT_EQ(Poll(), 1u) << "no socket: go on";
    EXPECT_EQ(Peek32(kProbeResult), 1u);
}

TEST_F(SvcqProbeTest, UnansweredProbeIsSentTwiceThenGoesOn) {
    Plant32(kProbe + kSvcqProbeSocket, 7);
    Plant32(kProbe + kSvcqProbeSentAt, 0xFFFFFF00); // the clock wraps in between
    Plant32(kProbe + kSvcqProbeResends, 0);
    Plant32(kProbeResult, 0);
    struct Tick {
        u32 now, result, sends, closes;
        std::vector<ChangedBytes> changes;
    } ticks[] = {
        {0xFFFFFF00 + 2000, 0, 0, 0, {}},                                    // exactly 2000 ms: not yet
        {0xFFFFFF00 + 2001, 0, 1, 0, {At32(kProbe + kSvcqProbeResends, 1)}}, // the second send
    };
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.now);
        now_ = t.now;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Poll(), t.result);
        watch.ExpectChanges(t.changes);
        // The resend count is a word: its 1 over 0 shows its width only at the store.
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address == kProbe + kSvcqProbeResends) {
                EXPECT_EQ(st.width, 4u);
            }
        ExpectCallsTo(ULibSendToTimed_routine, std::vector<fentest::ArgList>(t.sends)); // (none)
        ExpectCallsTo(ULibSockClose_routine, std::vector<fentest::ArgList>(t.closes, {7}));
    }
    Plant32(kProbe + kSvcqProbeSentAt, 0x100); // the send stamps the time
    now_ = 0x100 + 2000;
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Poll(), 0u);
        watch.ExpectUnchanged();
    }
    now_ = 0x100 + 2001;
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Poll(), 1u);
    watch.ExpectChanges({At32(kProbeResult, 1)}); // go on, the resend count as it was
    ExpectCallsTo(ULibSockClose_routine, {{7}});
    ExpectCallsTo(ULibSendToTimed_routine, {{}}); // no third send
}

TEST_F(SvcqProbeTest, AnswersByTheirFlags) {
    struct Case {
        bool accepted;
        u32 flags, result;
    } cases[] = {{true, 0, 1}, {true, 1, 2}, {true, 2, 3}, {true, 3, 2}, {true, 4, 1}, {false, 1, 0}};
    // The socket is a whole word: one past a halfword goes to the reads and the close as it is.
    constexpr u32 kSocket = 0x00010007;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.accepted << " " << c.flags);
        fentest::callLog.calls.clear();
        Plant32(kProbe + kSvcqProbeSocket, kSocket);
        Plant32(kProbe + kSvcqProbeSentAt, 0);
        Plant32(kProbe + kSvcqProbeResends, 0);
        Plant32(kProbeResult, 0);
        readable_ = 1, accepted_ = c.accepted, flags_ = c.flags, now_ = 10;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Poll(), c.result);
        watch.ExpectChanges({At32(kProbeResult, c.result)});
        ExpectCallsTo(ULibSockClose_routine,
                      c.result != 0 ? std::vector<fentest::ArgList>{{kSocket}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(ULibSockCanRead_routine, {{kSocket}});
        // The answer's 64 bytes, the sender's 8-byte record and its length word apart in the poll's frame;
        // the check reads the answer and the sender the receive filled (its out word is the one the
        // result above came from).
        auto recvs = CallsTo(ULibSockRecvFrom_routine.address),
             checks = CallsTo(ULibCheckDatagramReply_routine.address);
        ASSERT_EQ(recvs.size(), 1u);
        ASSERT_EQ(checks.size(), 1u);
        const u32 buffer = recvs[0].r1, sender = recvs[0].stack[0], length = recvs[0].stack[1];
        EXPECT_TRUE(sender >= buffer + 64 || sender + 8 <= buffer);
        EXPECT_TRUE(length >= sender + 8 || length + 4 <= sender);
        EXPECT_TRUE(length >= buffer + 64 || length + 4 <= buffer);
        // (socket, buffer, its length, flags, sender record, address of its length)
        ExpectCallsTo(ULibSockRecvFrom_routine, {{kSocket, buffer, 64, 0, sender, length}});
        // (data, its received length, sender record, out word)
        ExpectCallsTo(ULibCheckDatagramReply_routine, {{buffer, 7, sender, checks[0].r3}});
    }
    readable_ = 0, now_ = 10;
    Plant32(kProbeResult, 0);
    EXPECT_EQ(Poll(), 0u) << "nothing to read, not yet time";
}

} // namespace
} // namespace svcq_main_step_test
