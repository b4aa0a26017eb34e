// The connect and handle-start entries over a started service, the request's
// trip through the service client's real identity request (its record, the
// session's begin, identity fields and exchange start; the identity thread
// created but not run, the test setting the state and outcome it would
// leave), the glue's description, kind check and word setter real, the
// poll's resubmissions and time limit, and the session begin with the reply's
// texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/tests/client_layer_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

namespace svcq_connect_test {
namespace {
using namespace svcqlayertest;
using fentest::At32;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kRecordP = 0x02130000, kHandles = 0x02130100, kText = 0x02130200, kName = 0x02130300,
              kSession = 0x02131000, kBase32Alphabet = 0x02132400, kDescribeFormat = 0x02132440,
              kLinkGlobals = 0x02111800, kLink = 0x02111900, kAreaTable = 0x02111A00, kControl = 0x02111A40,
              kForward6BTarget = 0x02150600, kReplyRoutine = 0x02150700, kAllocate = 0x02150800,
              kBlockRelease = 0x02150900, kWorkerBlock = 0x02170000, kTextBuffer = 0x02111500;
constexpr u32 kLinkDetail = 0x8B020202, kHandleCompletion = 0x02150A00, kStartA = 0x02150B00, kStartB = 0x02150B10,
              kPollA = 0x02150B20, kPollB = 0x02150B30, kBlockSize = 7200, kPollCompletion = 0x02150C00,
              kHandler = 0x02150D00, kTickRate = 64u << 16, kTimeLimit = 500, kBase = 0x5000;
constexpr u64 kStampMultiplier = 0x0000000100000003ull;
constexpr u32 kStampIncrement = 0x11;

class SvcqConnectTest : public SvcqClientLayerFixture {
protected:
    void SetUp() override {
        SvcqClientLayerFixture::SetUp();
        PlantSession(7188);
        PlantIdentityRequest({kStartA, kPollA}, {kStartB, kPollB});
        PlantRandomState(0x0123456789ABCDEFull);
        PlantString(kText, "probe-text");
        Fill(kRecordP, 64, 0);
        Plant32(kRecordP + kSirCode, 0x12345678);
        PlantHandleAt(kRecordP + kSirOwn, 3, 0x3456789A);
        PlantHandleAt(kRecordP + kSirHandle, 2, 0x0BADCAFE);
        Start(kRecordP, 0, kText, kText, 0, 0, kHandles, 0);
        fentest::callLog.calls.clear();
        Plant32(kSvcqConnectLinkDetailPool, kLinkDetail);
        Plant32(kSvcqHandleStartCompletionPool, kHandleCompletion);
        Plant32(kSvcqHandleSetGlobalsPoolArm, kHandleSetGlobals);
        // The link: connected through layer 2's stage.
        for (u32 pool : {kSvcqLinkGlobalsPoolStep}) Plant32(pool, kLinkGlobals);
        Fill(kLinkGlobals, 8, 0);
        Fill(kLink, kSvcqLinkRecordBytes, 0);
        Put16(kLink + kSvcqLinkRecordPhase, kSvcqLinkPhaseConnected);
        Plant32(kLinkGlobals + 4, kLink);
        Plant32(kCmAreaTablePool, kAreaTable);
        Fill(kAreaTable, 20, 0);
        Plant32(kAreaTable + kCmAtControl, kControl);
        Fill(kControl, 0x40, 0);
        Put8(kControl + kCcStage, kCmStageConnected);
        // The probe's server does not resolve: the probe goes no further.
        Plant32(kSvcqProbePoolStart, 0x02111300);
        Plant32(kSvcqProbeTextBufferPool, kTextBuffer);
        Plant32(kSvcqProbeHostTextPool, kTextBuffer + 0x80);
        PlantString(kTextBuffer + 0x80, "host");
        Returns(ULibResolveOrParseHost_routine.address, 0);
        // The glue: the description's texts and formatter, the two tests on P.
        PlantString(kBase32Alphabet, "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ");
        Plant32(kSysgBase32AlphabetPool, kBase32Alphabet);
        Plant32(kSysgDescribeFormatPool, kDescribeFormat);
        PlantString(kDescribeFormat, "id:%s%c%c%c%c/%s");
        Plant32(kSysgForward6BTargetPool, kForward6BTarget);
        Fake(kForward6BTarget, [this](u32* r) {
            EXPECT_EQ(r[0], kRecordP + kSirHandle) << "P's own identification handle";
            return ownHandle_;
        });
        Returns(SysgHandleIsLocal_routine.address, 0);
        Spy(SysgRandomRecordInit_routine.address);
        // The worker block's memory.
        Plant32(kAllocHooks + kSvcqAllocHooksAllocate, kAllocate);
        Plant32(kAllocHooks + kSvcqAllocHooksRelease, kBlockRelease);
        Returns(kAllocate, kWorkerBlock);
        Spy(kBlockRelease);
        // The request's words.
        Plant32(kSvcqStampMultiplierLowPool, static_cast<u32>(kStampMultiplier));
        Plant32(kSvcqStampMultiplierHighPool, static_cast<u32>(kStampMultiplier >> 32));
        Plant32(kSvcqStampIncrementPool, kStampIncrement);
        Plant32(kSvcqStartRoutineAPool, kStartA);
        Plant32(kSvcqStartRoutineBPool, kStartB);
        Plant32(kSvcqPollRoutineAPool, kPollA);
        Plant32(kSvcqPollRoutineBPool, kPollB);
        Plant32(kSvcqWorkerBlockSizePool, kBlockSize);
        Plant32(kSvcqPollCompletionPool, kPollCompletion);
        Plant32(kSvcqPollTickRatePool, kTickRate);
        Plant32(kSvcqPollTimeLimitPool, kTimeLimit);
        Plant32(kSvcqDocStartHandlerPool, kHandler);
        Plant32(kSvcqDocStartNoRoutineTextPool, 0x02132500);
        Plant32(kSvcqResultReportBasePool, kBase);
        Spy(HookDivU64_routine.address, fentest::UnsignedDivide64);
        Spy(kReplyRoutine);
        Spy(kStatusRoutine);
        // The text-protocol session's start.
        Plant32(kHolder, kSession);
        Fill(kSession, 0x200, 0);
        Returns(DocSessionStart_routine.address, 0);
        Spy(DocSetStatusText_routine.address);
    }
    void PlantHandleAt(u32 at, u32 kind, u32 low) { PlantHandle(at, kind, low); }
    void PlantName(const std::vector<u16>& units) {
        for (size_t i = 0; i < units.size(); i++) Put16(kName + 2 * static_cast<u32>(i), units[i]);
        Put16(kName + 2 * static_cast<u32>(units.size()), 0);
    }
    u32 QState() { return Peek32(kWork + kSvcWorkAreaQState); }
    u32 ownHandle_ = 0;
};

TEST_F(SvcqConnectTest, ConnectKeepsTheNameAndStartsTheProbe) {
    std::vector<u16> name;
    for (u16 i = 0; i < 30; i++) name.push_back(0x3041 + i);
    PlantName(name);
    Fill(kWork + kSvcWorkAreaUserName, 54, 0xEE);
    EXPECT_EQ(Call(SvcqConnect_routine, {kName, 0, 0x02150E00, 0xAB12CD34}).r0, 1u);
    for (u32 i = 0; i < 25; i++) EXPECT_EQ(Peek16(kWork + kSvcWorkAreaUserName + 2 * i), name[i]) << i;
    EXPECT_EQ(Peek16(kWork + kSvcWorkAreaUserName + 50), 0u) << "cut to 25 units and ended";
    EXPECT_EQ(Peek16(kWork + kSvcWorkAreaUserName + 52), 0xEEEEu) << "the 52 cleared bytes end at +97";
    EXPECT_EQ(Peek32(kWork + kSvcWorkAreaConnectRoutine), 0x02150E00u);
    EXPECT_EQ(Peek32(kWork + kSvcWorkAreaConnectArg), 0xAB12CD34u);
    EXPECT_EQ(QState(), 1u);
    EXPECT_EQ(Peek32(kWork + kSvcWorkAreaPrevQState), 0u);
    EXPECT_EQ(String(kTextBuffer), "probe-text") << "the probe took text buffer A";
    EXPECT_EQ(Peek32(kErrorRecord), 0u);
}

TEST_F(SvcqConnectTest, ConnectWithAShortOrEmptyName) {
    PlantName({'a', 'b'});
    Fill(kWork + kSvcWorkAreaUserName, 52, 0xEE);
    Call(SvcqConnect_routine, {kName, 0, 0, 0});
    EXPECT_EQ(Bytes(kWork + kSvcWorkAreaUserName, 8), (std::vector<u8>{'a', 0, 'b', 0, 0, 0, 0, 0}));
    EXPECT_EQ(Peek16(kWork + kSvcWorkAreaUserName + 50), 0u) << "cleared first";

    Plant32(kWork + kSvcWorkAreaQState, 0);
    PlantName({});
    Fill(kWork + kSvcWorkAreaUserName, 52, 0xEE);
    EXPECT_EQ(Call(SvcqConnect_routine, {kName, 0, 0, 0}).r0, 1u);
    EXPECT_EQ(Peek16(kWork + kSvcWorkAreaUserName), 0u);
    EXPECT_EQ(Peek16(kWork + kSvcWorkAreaUserName + 2), 0xEEEEu) << "only a zero unit";
}

TEST_F(SvcqConnectTest, ConnectRefusedOrWithoutALink) {
    PlantName({'a'});
    struct Case {
        const char* what;
        u32 name, error, state, work;
    } cases[] = {{"no name", 0, 0, 0, kWork},
                 {"error pending", kName, 16, 0, kWork},
                 {"not idle", kName, 0, 3, kWork},
                 {"stopped", kName, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetError(c.error, 0);
        Plant32(kQGlobals, c.work);
        Plant32(kWork + kSvcWorkAreaQState, c.state);
        Plant32(kWork + kSvcWorkAreaConnectRoutine, 0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqConnect_routine, {c.name, 0, 0x02150E00, 1}).r0, 0u);
        watch.ExpectUnchanged();
    }
    SetError(0, 0);
    Plant32(kQGlobals, kWork);
    Plant32(kWork + kSvcWorkAreaQState, 0);
    Plant32(kLinkGlobals + 4, 0); // no link record: not connected
    Plant32(kRequest + kSvcqRequestStatusArg, 0x5C02005C);
    EXPECT_EQ(Call(SvcqConnect_routine, {kName, 0, 0x02150E00, 1}).r0, 1u);
    EXPECT_EQ(Peek32(kErrorRecord), 2u);
    EXPECT_EQ(Peek32(kErrorRecord + 4), kLinkDetail);
    EXPECT_EQ(QState(), 0u);
    ExpectCallsTo(kStatusRoutine, {{2, 0, 0x5C02005C}}); // (code, 0, the status argument)
}

TEST_F(SvcqConnectTest, HandleStartArmsTheHandleSetFromItsStates) {
    for (u32 state : {0u, 1u, 2u, 3u, 4u, 5u, 6u}) {
        for (u32 array : {0u, kHandles, 0x02140000u}) { // the last a whole word whose low half is 0
            SCOPED_TRACE(testing::Message() << "state " << state << " array " << array);
            Plant32(kWork + kSvcWorkAreaQState, state);
            Plant32(kHandleSet + kSvcqHandleSetArray, array);
            Fill(kHandleSet + 28, 4, 0x77);
            Plant32(kHandleSet + kSvcqHandleSetState, 0);
            // What the start overwrites, set apart.
            PlantDistinct(kHandleSet + 44, 24, state);
            Plant32(kWork + kSvcWorkAreaPrevQState, 0x5A5A5A5A);
            Plant32(kWork + kSvcWorkAreaHandleStartRoutine, 0x5B5B5B5B);
            Plant32(kWork + kSvcWorkAreaHandleStartArg, 0x5C5C5C5C);
            const bool accepted = state == 3 || state == 5 || state == 6;
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(SvcqHandleStart_routine, {9, 0x02150F00, 0xA1, 0x02150F10}, {0xA2, 0x02150F20, 0xA3}).r0,
                      accepted ? 1u : 0u);
            if (!accepted) {
                watch.ExpectUnchanged();
                continue;
            }
            // State 4 with the one left kept, the caller's routine, the job running with
            // its completion and routines, its walk bytes from the start (2 passes without
            // a handle array).
            std::vector<ChangedBytes> changes = {
                At32(kWork + kSvcWorkAreaQState, 4),
                At32(kWork + kSvcWorkAreaPrevQState, state),
                At32(kWork + kSvcWorkAreaHandleStartRoutine, 0x02150F00),
                At32(kWork + kSvcWorkAreaHandleStartArg, 0xA1),
                At32(kHandleSet + kSvcqHandleSetState, 1),
                ChangedBytes{kHandleSet + 28, {0, 0, 0, static_cast<u8>(array == 0 ? 2 : 1)}}};
            const std::vector<u32> want = {kHandleCompletion, 0, 0x02150F10, 0xA2, 0x02150F20, 0xA3};
            for (u32 i = 0; i < 6; i++) changes.push_back(At32(kHandleSet + 44 + 4 * i, want[i]));
            watch.ExpectChanges(changes);
            // The job's state is a word: a 1 over the planted 0 shows its width nowhere else.
            for (const fentest::BusStore& st : watch.Stores())
                if (st.address == kHandleSet + kSvcqHandleSetState) {
                    EXPECT_EQ(st.width, 4u);
                }
        }
    }
    Plant32(kWork + kSvcWorkAreaQState, 3);
    SetError(5, 0);
    EXPECT_EQ(Call(SvcqHandleStart_routine, {0, 0, 0, 0}, {0, 0, 0}).r0, 0u) << "an error is pending";
}

TEST_F(SvcqConnectTest, RequestStartFormsTheIdentificationTextAndSubmits) {
    std::vector<u16> name = {'N', 'a', 'm', 'e'};
    PlantName(name);
    Plant32(kRequest + kSvcqRequestUserName, kName);
    Plant32(kRequest + kSvcqRequestHandleCode, 0x01020304);
    SetTicks(0x55);
    const auto tick = Call(SysTickGet_routine, {});
    const u64 t = u64{tick.r1} << 32 | tick.r0;
    struct Case {
        const char* what;
        u32 own, kind, local;
    } cases[] = {{"P has its own handle", 1, 0, 0},
                 {"kind 1: stamped", 0, 1, 0},
                 {"a local handle", 0, 3, 1},
                 {"a random record", 0, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fentest::callLog.calls.clear();
        Plant32(kIdGlobals + kSigRecord, 0);
        creates_.clear();
        ownHandle_ = c.own;
        Fill(kRequest + kSvcqRequestDescription, 12, 0);
        PlantHandle(kRequest + kSvcqRequestDescription, c.kind, 0x600D);
        Returns(SysgHandleIsLocal_routine.address, c.local);
        Plant32(kRequestGlobals + 8, 0xA1A2A3A4), Plant32(kRequestGlobals + 0, 0xB1B2B3B4);
        Plant32(kRequest + kSvcqRequestWorker, 0xC1C2C3C4);
        Plant32(kRequest + kSvcqRequestFirstSubmit, 0xD1D2D3D4),
            Plant32(kRequest + kSvcqRequestFirstSubmit + 4, 0xE1);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqRequestStart_routine, {kReplyRoutine, 0x42}).r0, 0u);
        // Within the request and its globals: the reply routine and its argument, the description
        // (the describe's text its own, checked below), the worker block and the first submit's time.
        std::vector<ChangedBytes> rows =
            watch.AsLeftWithin({{kRequest + kSvcqRequestDescriptionText, kRequest + kSvcqRequestBytes}});
        rows.push_back(At32(kRequestGlobals + 8, kReplyRoutine));
        rows.push_back(At32(kRequestGlobals + 0, 0x42));
        if (c.kind == 1 && !c.own) {
            const u64 v = t * kStampMultiplier + kStampIncrement;
            rows.push_back(At32(kRequest + kSvcqRequestDescription + 8, static_cast<u32>(v >> 32)));
        }
        if (c.local) rows.push_back({kRequest + kSvcqRequestDescription, Bytes(kRecordP + kSirOwn, 12)});
        rows.push_back(At32(kRequest + kSvcqRequestWorker, kWorkerBlock + 32));
        rows.push_back(At32(kRequest + kSvcqRequestFirstSubmit, tick.r0));
        rows.push_back(At32(kRequest + kSvcqRequestFirstSubmit + 4, tick.r1));
        watch.ExpectChangesWithin({{kRequestGlobals, kRequestGlobals + 12}, {kRequest, kRequest + kSvcqRequestBytes}},
                                  rows);
        EXPECT_EQ(CallsTo(SysgRandomRecordInit_routine.address).size(),
                  c.own == 0 && c.kind != 1 && !c.local ? 1u : 0u);
        // The description: P's own handle, or the settled record with the request's handle word.
        constexpr u32 kExpect = 0x02133000;
        if (c.own) {
            Call(SysgHandleDescribe_routine, {kRecordP + kSirHandle, 0x12345678, kExpect});
        } else {
            Call(SysgHandleDescribe_routine, {kRequest + kSvcqRequestDescription, 0x01020304, kExpect});
        }
        EXPECT_EQ(String(kRequest + kSvcqRequestDescriptionText), String(kExpect));
        ASSERT_EQ(Peek32(kIdGlobals + kSigRecord), kIdRecord) << "the identity request's record";
        const std::vector<u8> q = Bytes(kIdRecord + kSqiParams, kSvcqWorkerRequestBytes);
        EXPECT_EQ(std::vector<u8>(q.begin(), q.begin() + 10),
                  (std::vector<u8>{'N', 0, 'a', 0, 'm', 0, 'e', 0, 0, 0}));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&q[52])), String(kRequest + kSvcqRequestIdText));
        EXPECT_EQ(q[64] | q[65] << 8 | q[66] << 16 | static_cast<u32>(q[67]) << 24, kStartA);
        EXPECT_EQ(q[68] | q[69] << 8 | q[70] << 16 | static_cast<u32>(q[71]) << 24, kStartB);
        auto allocs = CallsTo(kAllocate);
        ASSERT_EQ(allocs.size(), 1u);
        EXPECT_EQ((std::vector<u32>{allocs[0].r0, allocs[0].r1, allocs[0].r2}),
                  (std::vector<u32>{0, kBlockSize + 32, 4}));
        EXPECT_EQ(Peek32(kRequest + kSvcqRequestWorker), kWorkerBlock + 32);
        EXPECT_EQ(Peek32(kIdRecord + kSqiSession), kWorkerBlock + 32) << "the session on the worker's block";
        EXPECT_EQ(Peek32(kIdRecord + kSqiState), 0u) << "prepared";
        // The identity request in plain mode around a console record whose only text is its id.
        std::string body = "mode=" + svcctest::Encode6("plain") + "&c=" + svcctest::Encode6("3.1") +
                           "&id=" + svcctest::Encode6("CONSOLE");
        for (const char* field : {"w", "ap", "lk", "g1", "g2", "z", "hw", "lang", "bd", "dt", "own"})
            body += std::string("&") + field + "=";
        body += "&wide=" + svcctest::Encode6(std::string("N\0a\0m\0e\0", 8));
        EXPECT_EQ(Text(Peek32(kWorkerBlock + 32 + kSqsRequest + kSqbBase)),
                  "POST /a HTTP/1.1\r\nHost: id.example\r\nX-Counts: 3/1\r\nX-Game: \r\nConnection: close\r\n"
                  "Content-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body)
            << "its request built";
        ASSERT_EQ(creates_.size(), 2u) << "the exchange thread, then the identity thread";
        EXPECT_EQ(creates_[1], (std::vector<u32>{kIdRecord + kSqiThread, kIdThreadEntry, 0x7E57,
                                                 kIdRecord + kSvcqStackBytes, kSvcqStackBytes, kSvcqThreadPriority}));
    }
    EXPECT_EQ(Call(SvcqRequestStart_routine, {kReplyRoutine, 0}).r0, 2u) << "an identity request exists";
}

class SvcqPollTest : public SvcqConnectTest {
protected:
    void SetUp() override {
        SvcqConnectTest::SetUp();
        PlantName({'N'});
        Plant32(kRequest + kSvcqRequestUserName, kName);
        PlantString(kRequest + kSvcqRequestIdText, "ABCDEFGHIJK");
        Plant32(kRequest + kSvcqRequestState, 1);
        Plant32(kRequest + kSvcqRequestWorker, kWorkerBlock + 32);
        Plant32(kWorkerBlock + 4, kBlockSize);
        Plant32(kRequestGlobals + 8, kReplyRoutine);
        Plant32(kRequestGlobals + 0, 0x02150F42); // the caller's word, whole
        Plant32(kRequest + kSvcqRequestFirstSubmit, 0);
        Plant32(kRequest + kSvcqRequestFirstSubmit + 4, 0);
        Fill(kWorkerBlock + 32, kBlockSize, 0);
        PlantIdentityRecord(kWorkerBlock + 32, kStartA, kStartB);
    }
    void Poll() { Call(SvcqRequestPoll_routine, {}); }
};

TEST_F(SvcqPollTest, AReadyReplyBeginsTheSession) {
    Outcome(21, 0, std::string(300, 'a'), "beta");
    SetTicks(7);
    const auto tick = Call(SysTickGet_routine, {});
    Plant32(kRequest + kSvcqRequestTimeoutArmed, 0x5A5A5A5A);
    Plant32(kRequest + kSvcqRequestTimeoutTick, 0xA1A2A3A4), Plant32(kRequest + kSvcqRequestTimeoutTick + 4, 0xB1);
    MemoryWatch watch = WatchMemory();
    Poll();
    // Text A bounded to its field, text B, the worker let go; the session begin's time-out and state.
    std::vector<u8> a(255, 'a');
    a.push_back(0);
    watch.ExpectChangesWithin({{kRequestGlobals, kRequestGlobals + 12}, {kRequest, kRequest + kSvcqRequestBytes}},
                              {{kRequest + kSvcqRequestTextA, a},
                               {kRequest + kSvcqRequestTextB, {'b', 'e', 't', 'a', 0}},
                               At32(kRequest + kSvcqRequestWorker, 0),
                               At32(kRequest + kSvcqRequestTimeoutTick, tick.r0),
                               At32(kRequest + kSvcqRequestTimeoutTick + 4, tick.r1),
                               At32(kRequest + kSvcqRequestTimeoutArmed, 1),
                               At32(kRequest + kSvcqRequestState, 3)});
    EXPECT_EQ(RecordReleases(kStartB), std::vector<u32>{kIdRecord});
    EXPECT_EQ(Peek32(kIdGlobals + kSigRecord), 0u);
    auto releases = CallsTo(kBlockRelease);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ((std::vector<u32>{releases[0].r0, releases[0].r1, releases[0].r2}),
              (std::vector<u32>{0, kWorkerBlock, kBlockSize + 32}));
    EXPECT_EQ(Peek32(kRequest + kSvcqRequestWorker), 0u);
    auto starts = CallsTo(DocSessionStart_routine.address);
    ASSERT_EQ(starts.size(), 1u);
    const auto& s = starts[0];
    EXPECT_EQ((std::vector<u32>{s.r0, s.r1, s.r2, s.r3, s.stack[0], s.stack[1], s.stack[2]}),
              (std::vector<u32>{kHolder, kHandler, kHandler, kHandler, kHandler, kRequest + 72, kRequest + 328}));
    const u32 sp = s.sp;
    const std::vector<u32> rest = {0, 1, 0, 0, kPollCompletion, 0};
    for (u32 i = 0; i < rest.size(); i++) EXPECT_EQ(Peek32(sp + 12 + 4 * i), rest[i]) << "stack word " << 3 + i;
    EXPECT_EQ(Peek32(kRequest + kSvcqRequestState), 3u);
    EXPECT_EQ(Peek32(kRequest + kSvcqRequestTimeoutArmed), 1u);
    EXPECT_EQ(Peek32(kRequest + kSvcqRequestTimeoutTick + 4), 0u);
    EXPECT_TRUE(CallsTo(kReplyRoutine).empty());
}

TEST_F(SvcqPollTest, ARecordWithItsOwnHandleGoesToTheReplyRoutine) {
    Outcome(21, 0, "alpha", "beta");
    ownHandle_ = 1;
    Poll();
    auto replies = CallsTo(kReplyRoutine);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ((std::vector<u32>{replies[0].r0, replies[0].r1, replies[0].r2, replies[0].r3}),
              (std::vector<u32>{kRequest + 72, kRequest + 328, 0x02150F42, kReplyRoutine}));
    EXPECT_TRUE(CallsTo(DocSessionStart_routine.address).empty());
    EXPECT_EQ(Peek32(kRequest + kSvcqRequestState), 1u);
}

TEST_F(SvcqPollTest, FailedAttemptsAreResubmittedUntilTheLimit) {
    struct Case {
        u32 first, second;
        u64 ticks;
        bool resubmit, fail;
        u64 stamp = 0; // the first submission's tick
    } cases[] = {
        {0, 0, 0, false, false},               // still working
        {22, 22, kTimeLimit, true, false},     // no worker, within the limit
        {5, 5, kTimeLimit, true, false},       // another status
        {22, 22, kTimeLimit + 1, false, true}, // past the limit
        {22, 22, 0x100000000ull, false, true}, // far past it
        // A first submission whose words are both past a halfword: read whole, the limit exactly.
        {22, 22, 0x100000001ull + kTimeLimit, true, false, 0x0001000000010000ull},
        {22, 22, 0x100000002ull + kTimeLimit, false, true, 0x0001000000010000ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.ticks);
        SetError(0, 0);
        fentest::callLog.calls.clear();
        Plant32(kRequest + kSvcqRequestState, 1);
        Plant32(kRequest + kSvcqRequestWorker, kWorkerBlock + 32);
        Fill(kWorkerBlock + 32, kBlockSize, 0);
        PlantIdentityRecord(kWorkerBlock + 32, kStartA, kStartB);
        Outcome(c.first, 0xFFFFFF9C, "alpha", "beta");
        SetTicks(c.ticks);
        Plant32(kRequest + kSvcqRequestFirstSubmit, static_cast<u32>(c.stamp));
        Plant32(kRequest + kSvcqRequestFirstSubmit + 4, static_cast<u32>(c.stamp >> 32));
        Plant32(kRequest + kSvcqRequestTimeoutArmed, 0x5A5A5A5A);
        MemoryWatch watch = WatchMemory();
        Poll();
        // A resubmission stores nothing of the request's; a failure lets the worker go and reports
        // (the report idles the request).
        std::vector<ChangedBytes> rows;
        if (c.fail)
            rows = {At32(kRequest + kSvcqRequestWorker, 0), At32(kRequest + kSvcqRequestState, 0),
                    At32(kRequest + kSvcqRequestTimeoutArmed, 0), At32(kErrorRecord, 2),
                    At32(kErrorRecord + 4, 0xFFFFFF9C)};
        watch.ExpectChangesWithin({{kRequest, kRequest + kSvcqRequestBytes}, {kErrorRecord, kErrorRecord + 8}}, rows);
        // A resubmission releases the record and starts a new one with the poll's routines.
        ASSERT_EQ(Peek32(kIdRecord + kSqiParams + kSipAlloc) == kPollA, c.resubmit);
        if (c.resubmit) {
            const std::vector<u8> q = Bytes(kIdRecord + kSqiParams, kSvcqWorkerRequestBytes);
            EXPECT_EQ(q[0], 'N');
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&q[52]), 11), "ABCDEFGHIJK");
            EXPECT_EQ(q[64] | q[65] << 8 | q[66] << 16 | static_cast<u32>(q[67]) << 24, kPollA);
            EXPECT_EQ(q[68] | q[69] << 8 | q[70] << 16 | static_cast<u32>(q[71]) << 24, kPollB);
            EXPECT_EQ(Peek32(kIdRecord + kSqiSession), kWorkerBlock + 32) << "the same block";
            EXPECT_EQ(RecordReleases(kStartB), std::vector<u32>{kIdRecord});
        }
        EXPECT_EQ(Peek32(kErrorRecord), c.fail ? 2u : 0u);
        if (c.fail) {
            EXPECT_EQ(Peek32(kErrorRecord + 4), 0xFFFFFF9Cu) << "the reply's result code";
            EXPECT_EQ(Peek32(kRequest + kSvcqRequestWorker), 0u);
            EXPECT_EQ(CallsTo(kBlockRelease).size(), 1u);
            EXPECT_EQ(Peek32(kRequest + kSvcqRequestState), 0u);
        } else {
            EXPECT_EQ(Peek32(kRequest + kSvcqRequestState), 1u);
        }
    }
}

TEST_F(SvcqConnectTest, SessionStartChecksItsArguments) {
    constexpr u32 kA = 0x02133100, kB = 0x02133200, kEmpty = 0x02133300, kCompletion = 0x02133400;
    PlantString(kA, "A");
    PlantString(kB, "B");
    PlantString(kEmpty, "");
    Spy(kCompletion);
    struct Case {
        const char* what;
        u32 holder, session, a, b, completion, idle, result;
        bool started, completed, text;
    } cases[] = {
        {"no holder", 0, kSession, kA, kB, kCompletion, 0, 2, false, false, false},
        {"no session", kHolder, 0, kA, kB, kCompletion, 0, 2, false, false, false},
        {"no text A", kHolder, kSession, 0, kB, kCompletion, 0, 2, false, false, false},
        {"empty text B", kHolder, kSession, kA, kEmpty, kCompletion, 0, 2, false, false, false},
        {"no completion", kHolder, kSession, kA, kB, 0, 1, 2, false, false, true},
        {"idle", kHolder, kSession, kA, kB, kCompletion, 1, 0, false, true, false},
        {"idle in the flag's high half", kHolder, kSession, kA, kB, kCompletion, 0x00010000, 0, false, true, false},
        {"started", kHolder, kSession, kA, kB, kCompletion, 0, 0x33, true, false, false},
    };
    Returns(DocSessionStart_routine.address, 0x33);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fentest::callLog.calls.clear();
        Plant32(kHolder, c.session);
        Plant32(kSession + kDocSessionIdle, c.idle);
        Fill(0x023EF000, 0x1000, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqDocSessionStart_routine, {c.holder, c.a, c.b, 0x7A6B5C07},
                       {0x99887766, c.completion, 0x5A4B3C2D})
                      .r0,
                  c.result);
        watch.ExpectUnchanged(); // the zeroed result is on the stack
        // (holder, h, h, h, stack: h, text A, text B, 0, w, 0, value, completion, argument): the doubles
        // record eight stack words, the ninth is read off the stack.
        ExpectCallsTo(DocSessionStart_routine,
                      c.started ? std::vector<fentest::ArgList>{{kHolder, kHandler, kHandler, kHandler, kHandler, kA,
                                                                 kB, 0, 0x7A6B5C07, 0, 0x99887766, kCompletion}}
                                : std::vector<fentest::ArgList>{});
        if (c.started) {
            EXPECT_EQ(Peek32(CallsTo(DocSessionStart_routine.address)[0].sp + 32), 0x5A4B3C2Du);
        }
        ExpectCallsTo(DocSetStatusText_routine, c.text ? std::vector<fentest::ArgList>{{kHolder, 0x02132500}}
                                                       : std::vector<fentest::ArgList>{});
        auto done = CallsTo(kCompletion);
        ASSERT_EQ(done.size(), c.completed ? 1u : 0u);
        if (c.completed) {
            EXPECT_EQ(done[0].r0, kHolder);
            EXPECT_EQ(done[0].r2, 0x5A4B3C2Du);
            EXPECT_EQ(Bytes(done[0].r1, 32), std::vector<u8>(32, 0));
        }
    }
}

TEST_F(SvcqConnectTest, ARefusedSessionStartFailsTheRequest) {
    constexpr u32 kA = 0x02133100;
    PlantString(kA, "A");
    Plant32(kRequest + kSvcqRequestState, 1);
    Returns(DocSessionStart_routine.address, 3);
    SetTicks(0x123456789ull);
    const auto tick = Call(SysTickGet_routine, {});
    Plant32(kRequest + kSvcqRequestTimeoutArmed, 0x5A5A5A5A);
    Plant32(kRequest + kSvcqRequestTimeoutTick, 0xA1A2A3A4),
        Plant32(kRequest + kSvcqRequestTimeoutTick + 4, 0xB1B2B3B4);
    fentest::callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(SvcqSessionBegin_at_022E2F0C_routine, {kA, kA, 0x02133400, 3});
    // The report idles the request and leaves the error (its own tests see the rest of its record): the
    // state is not set.
    watch.ExpectChangesWithin({{kRequest, kRequest + kSvcqRequestBytes}, {kErrorRecord, kErrorRecord + 8}},
                              {{kRequest + kSvcqRequestTextA, {'A', 0}},
                               {kRequest + kSvcqRequestTextB, {'A', 0}},
                               At32(kRequest + kSvcqRequestTimeoutTick, tick.r0),
                               At32(kRequest + kSvcqRequestTimeoutTick + 4, tick.r1),
                               At32(kRequest + kSvcqRequestTimeoutArmed, 0), // armed, then disarmed by the report
                               At32(kRequest + kSvcqRequestState, 0),
                               At32(kErrorRecord, 6),
                               At32(kErrorRecord + 4, kBase - 10)});
    ExpectCallsTo(DocSessionStart_routine,
                  {{Peek32(kRequest + kSvcqRequestHolder), kHandler, kHandler, kHandler, kHandler,
                    kRequest + kSvcqRequestTextA, kRequest + kSvcqRequestTextB, 0, 1, 0, 0, 0x02133400}});
    EXPECT_EQ(Peek32(CallsTo(DocSessionStart_routine.address)[0].sp + 32), 0u) << "the completion's argument";

    // Empty texts still begin: the session start's 2 is reported.
    SetError(0, 0);
    Plant32(kRequest + kSvcqRequestState, 1);
    PlantString(kA, "");
    Call(SvcqSessionBegin_at_022E2F0C_routine, {kA, kA, 0x02133400, 3});
    EXPECT_EQ(Peek32(kErrorRecord), 9u);
    EXPECT_EQ(Peek32(kErrorRecord + 4), kBase - 2);
}

} // namespace
} // namespace svcq_connect_test
