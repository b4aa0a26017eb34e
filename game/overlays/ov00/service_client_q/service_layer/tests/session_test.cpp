// The held session's routines over a planted session object, the error pairs
// of session results, and the request's completion steps: the handle
// description through the glue's and the C library's real formatter, the
// identification record sealed by the glue's real CRC routine, a restart
// through the service client's real identity request, and the session
// layer's and later modules' calls doubled on their contracts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/tests/client_layer_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

namespace svcq_session_test {
namespace {
using namespace svcqlayertest;
using fentest::At32;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kRecordP = 0x02130000, kHandles = 0x02130100, kText = 0x02130200, kSession = 0x02131000,
              kResult = 0x02132000, kBase32Alphabet = 0x02132400, kDescribeFormat = 0x02132440, kKept = 0x02132480;
constexpr u32 kBase = 0x8A015000, kMismatchDetail = 0x8C060602, kMessageValue = 0x7D0A0A0A,
              kCompleteRoutine = 0x02150200, kEventRoutine = 0x02150300, kRestartRoutine = 0x02150400,
              kSendValue = 0x00A10B0B, kCompletion = 0x02150500;
constexpr u32 kStatusTexts[] = {0x02132500, 0x02132510, 0x02132520, 0x02132530};
constexpr u32 kHandleCode = 0x12345678, kIdentifier = 0x00BEEF01;

class SvcqSessionTest : public SvcqClientLayerFixture {
protected:
    static constexpr u32 kPeerManagerGlobalsPool = 0x022E2094, kManager = 0x02134000, kChannel = 0x02134100,
                         kPortTexts = 0x02134300, kPeerBase = 0x0C0C0C00;
    u32 statusTextResult_ = 0;
    void SetUp() override {
        SvcqClientLayerFixture::SetUp();
        PlantRandomState(0x0123456789ABCDEFull);
        PlantString(kText, "t");
        Fill(kRecordP, 64, 0);
        Plant32(kRecordP + kSirCode, kHandleCode);
        Plant32(kRecordP + kSirOwn, 1u << kShFlagShift | 0x12);
        Plant32(kRecordP + kSirOwn + 4, 0x3456789A);
        Plant32(kRecordP + kSirOwn + 8, 0xBCDEF012);
        Start(kRecordP, 0, kText, kText, 0, 0, kHandles, 0);
        fentest::callLog.calls.clear();
        Plant32(kHolder, kSession);
        Fill(kSession, 0x200, 0);
        Plant32(kSvcqSlotBadTextPool, kStatusTexts[0]);
        Plant32(kSvcqRequestNoRoutineTextPool, kStatusTexts[1]);
        Plant32(kSvcqRequestRefusedTextPool, kStatusTexts[2]);
        Plant32(kSvcqSendRefusedTextPool, kStatusTexts[3]);
        Plant32(kSvcqResultReportBasePool, kBase);
        Plant32(kSvcqRequestGlobalsPoolComplete, kRequestGlobals);
        Plant32(kSvcqRequestGlobalsPoolEvent, kRequestGlobals);
        Plant32(kSvcqCompleteMismatchDetailPool, kMismatchDetail);
        Plant32(kSvcqCompleteMessagePool, kMessageValue);
        Plant32(kSvcqCompleteRoutinePool, kCompleteRoutine);
        Plant32(kSvcqEventSendValuePool, kSendValue);
        Plant32(kSvcqEventRoutinePool, kEventRoutine);
        Plant32(kSvcqEventRestartRoutinePool, kRestartRoutine);
        // The glue's handle description: base-32 texts and the C library's
        // formatter, here writing the nine-character text and the seven after it.
        PlantString(kBase32Alphabet, "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ");
        Plant32(kSysgBase32AlphabetPool, kBase32Alphabet);
        Plant32(kSysgDescribeFormatPool, kDescribeFormat);
        PlantString(kDescribeFormat, "%s%c%c%c%c-%s");
        for (u32 pool : {kSirInitPolynomialPool, kSirAssignPolynomialPool, kSirSealPolynomialPool})
            Plant32(pool, 0xEDB88320);
        // The session layer and the later modules.
        Spy(DocSetStatusText_routine.address);
        Returns(DocSessionProcess_routine.address, 0x31);
        Spy(DocSessionDestroy_routine.address);
        Returns(DocComposeMessageB_routine.address, 0);
        Returns(DocSetFieldByCode_routine.address, 0);
        Spy(DocSessionClose_routine.address);
        Spy(DocSessionReset_routine.address);
        // The session's status text (not translated): (holder, number, text A, text B).
        Fake(SvcqSessionStatusText_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHolder);
            return statusTextResult_;
        });
        // The peer manager runs already and the context's message channel is open.
        Plant32(kPeerManagerGlobalsPool, kQGlobals);
        Plant32(kWork + kSvcWorkAreaPeerManager, kManager);
        Plant32(kGlobals + kSvcGlobalsContext, kContext);
        Plant32(kContext + kSvcContextMsgChannel, kChannel);
        Plant32(kContext + kSvcContextOwnId, 0x51);
        PlantWorkerRequestPath();
        Spy(kStatusRoutine);
        Spy(kCompletion);
    }
    void SetSession(u32 holderWord, u32 idle, u32 state) {
        Plant32(kHolder, holderWord);
        Plant32(kSession + kDocSessionIdle, idle);
        Plant32(kSession + kDocSessionState, state);
    }
    void PlantResult(u32 code, u32 value, const std::string& text) {
        Fill(kResult, kSvcqCompletionRecordBytes, 0);
        Plant32(kResult + kSvcqCompletionCode, code);
        Plant32(kResult + kSvcqCompletionValue, value);
        PlantString(kResult + kSvcqCompletionText, text);
    }
    // The description the glue gives the caller's own handle.
    std::string Description() {
        constexpr u32 kOut = 0x02133000;
        Call(SysgHandleDescribe_routine, {kRecordP + kSirOwn, kHandleCode, kOut});
        fentest::callLog.calls.clear();
        return String(kOut);
    }
    // The request record's words up to its description are stored whole: a small state or flag over a
    // zero upper half shows its width only here.
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths(
            [](u32 a) { return a - kRequest < kSvcqRequestDescription && (a - kRequest) % 4 == 0 ? 4u : 0u; });
    }
    u32 RequestState() { return Peek32(kRequest + kSvcqRequestState); }
};

TEST_F(SvcqSessionTest, SlotsZeroToEightOnly) {
    struct Case {
        u32 holderWord, slot, result;
        bool written, refusedText;
    } cases[] = {{kSession, 0, 0, true, false},
                 {kSession, 8, 0, true, false},
                 {kSession, 9, 2, false, true},
                 {kSession, 0xFFFFFFFF, 2, false, true},
                 {0, 3, 2, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.holderWord << " slot " << c.slot);
        fentest::callLog.calls.clear();
        Fill(kSession, 0x200, 0xEE);
        Plant32(kHolder, c.holderWord);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqSessionSlotSet_routine, {kHolder, c.slot, 0xAAAA, 0xBBBB}).r0, c.result);
        // The slot's two words at 424 + 8 * slot; no other slot, nothing past the ninth.
        if (c.written)
            watch.ExpectChanges(
                {At32(kSession + 424 + 8 * c.slot, 0xAAAA), At32(kSession + 428 + 8 * c.slot, 0xBBBB)});
        else
            watch.ExpectUnchanged();
        CheckStoreWidths(watch);
        // (handle, text)
        ExpectCallsTo(DocSetStatusText_routine, c.refusedText
                                                    ? std::vector<fentest::ArgList>{{kHolder, kStatusTexts[0]}}
                                                    : std::vector<fentest::ArgList>{});
    }
    EXPECT_EQ(Call(SvcqSessionSlotSet_routine, {0, 1, 2, 3}).r0, 2u) << "no holder";
}

TEST_F(SvcqSessionTest, HolderRoutinesTestTheSessionFirst) {
    enum Kind { kProcess, kDestroy, kSend, kCloseReset };
    struct Case {
        Kind kind;
        u32 holder, holderWord, idle, state, result;
        std::vector<fentest::CallRow> calls;
    };
    // (handle, pass argument 0); (handle); (handle, code, value text); (handle, text); (handle, goodbye), (handle)
    const fentest::CallRow process{DocSessionProcess_routine.address, {kHolder, 0}},
        destroy{DocSessionDestroy_routine.address, {kHolder}},
        field{DocSetFieldByCode_routine.address, {kHolder, 0x44, 0x55}},
        refused{DocSetStatusText_routine.address, {kHolder, kStatusTexts[3]}},
        close{DocSessionClose_routine.address, {kHolder, 1}}, reset{DocSessionReset_routine.address, {kHolder}};
    const Case cases[] = {
        {kProcess, kHolder, kSession, 0, 0, 0x31, {process}},
        {kProcess, kHolder, kSession, 0x00010000, 0, 0, {}}, // idle: a flag word set in its high half
        {kProcess, kHolder, 0, 0, 0, 2, {}},
        {kProcess, 0, kSession, 0, 0, 2, {}},
        {kDestroy, kHolder, kSession, 1, 4, 0, {destroy}},
        {kDestroy, kHolder, 0, 0, 0, 0, {}},
        {kSend, kHolder, kSession, 0, 3, 0, {field}},
        {kSend, kHolder, kSession, 0x00010000, 4, 0, {}},
        {kSend, kHolder, kSession, 0, 4, 2, {refused}},
        {kSend, kHolder, 0, 0, 0, 2, {}},
        {kCloseReset, kHolder, kSession, 0, 4, 0, {close, reset}},
        {kCloseReset, kHolder, kSession, 1, 0, 0, {}},
        {kCloseReset, kHolder, kSession, 0x00010000, 0, 0, {}},
        {kCloseReset, kHolder, 0, 0, 0, 0, {}},
    };
    const fen::Routine* routines[] = {&SvcqSessionProcess_routine, &SvcqSessionDestroy_routine,
                                      &SvcqSessionSend_routine, &SvcqSessionCloseReset_routine};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "routine " << c.kind << " word " << c.holderWord << " idle " << c.idle
                                        << " state " << c.state);
        fentest::callLog.calls.clear();
        SetSession(c.holderWord, c.idle, c.state);
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(*routines[c.kind], {c.holder, 0x44, 0x55}).r0;
        watch.ExpectUnchanged(); // the session layer's calls alone
        CheckStoreWidths(watch);
        if (c.kind == kProcess || c.kind == kSend) {
            EXPECT_EQ(result, c.result);
        }
        ExpectCallList(c.calls);
    }
}

TEST_F(SvcqSessionTest, RequestsAreRefusedCompletedAtOnceOrComposed) {
    struct Case {
        const char* what;
        u32 holder, holderWord, value, routine, idle, state, result;
        u32 text; // status text set, 0 for none
        bool completedAtOnce, composed;
    } cases[] = {
        {"no holder", 0, kSession, 1, kCompletion, 0, 0, 2, 0, false, false},
        {"no session", kHolder, 0, 1, kCompletion, 0, 0, 2, 0, false, false},
        {"value 0", kHolder, kSession, 0, kCompletion, 0, 0, 2, 0, false, false},
        {"no routine", kHolder, kSession, 1, 0, 1, 4, 2, kStatusTexts[1], false, false},
        {"idle", kHolder, kSession, 1, kCompletion, 1, 4, 0, 0, true, false},
        {"idle in the flag's high half", kHolder, kSession, 1, kCompletion, 0x00010000, 4, 0, 0, true, false},
        {"refusing", kHolder, kSession, 1, kCompletion, 0, 4, 2, kStatusTexts[2], false, false},
        {"sent", kHolder, kSession, 1, kCompletion, 0, 3, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fentest::callLog.calls.clear();
        SetSession(c.holderWord, c.idle, c.state);
        Fill(0x023EF000, 0x1000, 0xEE); // stale stack
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqSessionRequest_routine, {c.holder, c.value, 0x21, 0x22}, {c.routine, 0x99}).r0, c.result);
        watch.ExpectUnchanged(); // the empty result is on the stack
        CheckStoreWidths(watch);
        ExpectCallsTo(DocSetStatusText_routine,
                      c.text ? std::vector<fentest::ArgList>{{kHolder, c.text}} : std::vector<fentest::ArgList>{});
        auto completions = CallsTo(kCompletion);
        ASSERT_EQ(completions.size(), c.completedAtOnce ? 1u : 0u);
        if (c.completedAtOnce) {
            // (handle, the empty result on the stack, the caller's value)
            ExpectCallsTo(kCompletion, {{kHolder, completions[0].r1, 0x99}});
            for (u32 i = 0; i < kSvcqCompletionRecordBytes; i++)
                ASSERT_EQ(Peek8(completions[0].r1 + i), 0u) << "an empty result, byte " << i;
        }
        ExpectCallsTo(DocComposeMessageB_routine,
                      c.composed ? std::vector<fentest::ArgList>{{kHolder, 1, 0x21, 0x22, kCompletion, 0x99}}
                                 : std::vector<fentest::ArgList>{});
    }
}

TEST_F(SvcqSessionTest, ResultReportsMapToErrorPairs) {
    struct Case {
        u32 result, code, detail;
    } cases[] = {{0, 0, 0},          {1, 9, kBase - 1},  {2, 9, kBase - 2},
                 {3, 6, kBase - 10}, {4, 6, kBase - 20}, {7, 7, kBase}};
    Through(SvcqFail_routine.address, &SvcqFail);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        SetError(0, 0);
        // a request under way, so that the failure's return to idle shows
        Plant32(kRequest + kSvcqRequestState, 3);
        Plant32(kRequest + kSvcqRequestTimeoutArmed, 1);
        const size_t from = fentest::callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqSessionResultReport_routine, {c.result}).r0, c.result);
        // (code, detail); a zero result fails nothing
        ExpectCallsTo(SvcqFail_routine,
                      c.code ? std::vector<fentest::ArgList>{{c.code, c.detail}} : std::vector<fentest::ArgList>{},
                      from);
        if (c.code == 0)
            watch.ExpectUnchanged();
        else
            watch.ExpectChanges({At32(kErrorRecord, c.code), At32(kErrorRecord + 4, c.detail),
                                 At32(kRequest + kSvcqRequestState, 0),
                                 At32(kRequest + kSvcqRequestTimeoutArmed, 0)});
        CheckStoreWidths(watch);
    }
}

TEST_F(SvcqSessionTest, CompletionWithAFailedResultOnlyReports) {
    for (u32 state : {1u, 2u, 3u, 5u}) {
        SCOPED_TRACE(state);
        SetError(0, 0);
        Plant32(kRequest + kSvcqRequestState, state);
        Plant32(kRequest + kSvcqRequestTimeoutArmed, 1);
        Fill(kRequest + kSvcqRequestLastResult, 32, 0xEE);
        PlantResult(3, kIdentifier, "x");
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqRequestComplete_routine, {kHolder, kResult}).r0, 3u);
        // The pair recorded and the request idled; a failed result is not kept.
        watch.ExpectChanges({At32(kErrorRecord, 6), At32(kErrorRecord + 4, kBase - 10),
                             At32(kRequest + kSvcqRequestState, 0), At32(kRequest + kSvcqRequestTimeoutArmed, 0)});
        CheckStoreWidths(watch);
    }
    // The request event leaves a failed result to the time-out, a code set
    // in its high half only as well.
    for (u32 code : {3u, 0x00010000u}) {
        SCOPED_TRACE(code);
        PlantResult(code, kIdentifier, "x");
        Plant32(kRequest + kSvcqRequestState, 3);
        Plant32(kRequest + kSvcqRequestTimeoutArmed, 1);
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(SvcqRequestEvent_routine, {kHolder, kResult});
        watch.ExpectUnchanged();
        CheckStoreWidths(watch);
        EXPECT_TRUE(fentest::callLog.calls.empty());
    }
}

TEST_F(SvcqSessionTest, CompletionInStateTwoFinishesTheRequest) {
    Plant32(kRequest + kSvcqRequestState, 2);
    Plant32(kRequest + kSvcqRequestTimeoutArmed, 1);
    Plant32(kRequest + kSvcqRequestStatusArg, 0x8E5A005A);
    Plant32(kRecordP + kSirNumber, kIdentifier);
    PlantResult(0, kIdentifier, "done");
    PlantDistinct(kResult + 8, 48, 7); // the rest of the result's head, to show how much is kept
    Fill(kRequest + kSvcqRequestLastResult, kSvcqRequestLastResultBytes, 0xEE);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqRequestComplete_routine, {kHolder, kResult}).r0, 0u) << "the open channel is kept";
        // Done: the time-out disarmed and the result's first 32 bytes kept.
        watch.ExpectChanges(
            {At32(kRequest + kSvcqRequestState, 5), At32(kRequest + kSvcqRequestTimeoutArmed, 0),
             ChangedBytes{kRequest + kSvcqRequestLastResult, Bytes(kResult, kSvcqRequestLastResultBytes)}});
        CheckStoreWidths(watch);
    }
    auto composed = CallsTo(SvcqSessionStatusText_routine.address);
    ASSERT_EQ(composed.size(), 1u);
    EXPECT_EQ((std::vector<u32>{composed[0].r1, composed[0].r2, composed[0].r3}),
              (std::vector<u32>{1, kMessageValue, kSession + kDocSessionStatusTextB}))
        << "a missing text B is the session's own";
    auto status = CallsTo(kStatusRoutine);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ((std::vector<u32>{status[0].r0, status[0].r1, status[0].r2}),
              (std::vector<u32>{0, kIdentifier, 0x8E5A005A}));
    EXPECT_EQ(Peek32(kContext + kSvcContextOwnId), 0x51u) << "an open channel keeps its id";
    EXPECT_EQ(Peek32(kWork + kSvcWorkAreaPeerManager), kManager);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{SvcqSessionStatusText_routine.address, kStatusRoutine}));

    // A running manager answers 0 whatever the status routine left in r1: a
    // closed channel is then opened for the identifier (its opening is doubled).
    fentest::callLog.calls.clear();
    Plant32(kRequest + kSvcqRequestState, 2);
    Plant32(kContext + kSvcContextMsgChannel, 0);
    Fake(kStatusRoutine, [](u32* r) {
        r[1] = 0x0BAD0001;
        fentest::SetsResults(1u << 1);
    });
    Returns(SvcqMsgChannelOpen_routine.address, 0);
    EXPECT_EQ(Call(SvcqRequestComplete_routine, {kHolder, kResult}).r0, 0u);
    ExpectCallsTo(SvcqMsgChannelOpen_routine, {{kIdentifier}});
    Spy(kStatusRoutine);
    Plant32(kContext + kSvcContextMsgChannel, kChannel);
    RemoveRow(SvcqMsgChannelOpen_routine.address);

    // A peer manager that does not start stops it there: the channel (closed
    // now) is not opened, so the context keeps its id.
    fentest::callLog.calls.clear();
    Plant32(kRequest + kSvcqRequestState, 2);
    Plant32(kWork + kSvcWorkAreaPeerManager, 0);
    Plant32(kContext + kSvcContextMsgChannel, 0);
    Plant32(0x02310C90, kPortTexts), Plant32(0x02310C94, kPortTexts + 4);
    Plant32(0x02310CA0, kPortTexts + 64), PlantString(kPortTexts + 64, "p%u");
    Plant32(0x022E2098, 0x02134200), Plant32(0x022E24AC, kPeerBase);
    // Sizes that a halfword read or a swapped pair would change.
    Plant32(kWork + kSvcWorkAreaBufferSizeA, 0x00012000), Plant32(kWork + kSvcWorkAreaBufferSizeB, 0x00034000);
    // The peer layer's start (not translated): (slot, address text, buffer sizes, routine, 0).
    std::string startText;
    Fake(UpPeerStart_routine.address, [this, &startText](u32* r) {
        EXPECT_EQ(r[0], kWork + kSvcWorkAreaPeerManager) << "the slot";
        startText = String(r[1]);
        EXPECT_EQ(r[2], 0x00012000u) << "the send-buffer size";
        EXPECT_EQ(r[3], 0x00034000u) << "the reorder-buffer size";
        EXPECT_EQ(fen::StackArg(0), 0x02134200u);
        EXPECT_EQ(fen::StackArg(1), 0u);
        return 4u;
    });
    EXPECT_EQ(Call(SvcqRequestComplete_routine, {kHolder, kResult}).r0, 4u);
    EXPECT_EQ(CallsTo(UpPeerStart_routine.address).size(), 1u);
    ASSERT_EQ(startText.size(), 6u) << "the port-only text: " << startText;
    EXPECT_EQ(startText[0], 'p');
    EXPECT_GE(std::stoul(startText.substr(1)), 0xC000ul) << "a port of the upper quarter";
    EXPECT_EQ(Peek32(kErrorRecord), 6u);
    EXPECT_EQ(Peek32(kErrorRecord + 4), kPeerBase - 30) << "start result 4's error pair";
    EXPECT_EQ(Peek32(kContext + kSvcContextOwnId), 0x51u) << "the channel is not opened";
    Plant32(kWork + kSvcWorkAreaPeerManager, kManager);
    Plant32(kContext + kSvcContextMsgChannel, kChannel);
    SetError(0, 0);

    // A composing failure is reported and stops it before the status routine.
    fentest::callLog.calls.clear();
    Plant32(kRequest + kSvcqRequestState, 2);
    statusTextResult_ = 4;
    Plant32(kRequest + kSvcqRequestStatusArg, 0x7E3C0011);
    EXPECT_EQ(Call(SvcqRequestComplete_routine, {kHolder, kResult}).r0, 4u);
    EXPECT_EQ(Peek32(kErrorRecord), 6u);
    EXPECT_EQ(Peek32(kErrorRecord + 4), kBase - 20);
    // Only SvcqFail's own report: (code, 0, the request's status argument).
    ExpectCallsTo(kStatusRoutine, {{6, 0, 0x7E3C0011}});
}

TEST_F(SvcqSessionTest, CompletionWithAnotherIdentifierFails) {
    Plant32(kRequest + kSvcqRequestState, 2);
    Plant32(kRecordP + kSirNumber, kIdentifier);
    PlantResult(0, kIdentifier + 1, "");
    EXPECT_NE(Call(SvcqRequestComplete_routine, {kHolder, kResult}).r0, 0u);
    EXPECT_EQ(Peek32(kErrorRecord), 6u);
    EXPECT_EQ(Peek32(kErrorRecord + 4), kMismatchDetail);
    EXPECT_TRUE(CallsTo(SvcqSessionStatusText_routine.address).empty());
    EXPECT_EQ(RequestState(), 0u);
}

TEST_F(SvcqSessionTest, CompletionInStateThreeAsksForTheNextStepAndOtherStatesReturnThemselves) {
    Plant32(kRequest + kSvcqRequestState, 3);
    PlantResult(0, kIdentifier, "");
    EXPECT_EQ(Call(SvcqRequestComplete_routine, {kHolder, kResult}).r0, 0u);
    auto composed = CallsTo(DocComposeMessageB_routine.address);
    ASSERT_EQ(composed.size(), 1u);
    EXPECT_EQ((std::vector<u32>{composed[0].r0, composed[0].r1, composed[0].r2, composed[0].r3, composed[0].stack[0],
                                composed[0].stack[1]}),
              (std::vector<u32>{kHolder, kIdentifier, 0, 0, kCompleteRoutine, 0}));
    EXPECT_EQ(RequestState(), 3u);
    for (u32 state : {1u, 4u, 5u}) {
        Plant32(kRequest + kSvcqRequestState, state);
        Plant32(kRequest + kSvcqRequestTimeoutArmed, 1);
        PlantResult(0, state, "kept");
        EXPECT_EQ(Call(SvcqRequestComplete_routine, {kHolder, kResult}).r0, state);
        EXPECT_EQ(Peek32(kRequest + kSvcqRequestTimeoutArmed), 0u);
        EXPECT_EQ(Peek32(kRequest + kSvcqRequestLastResult + 4), state) << "the result is kept";
    }
}

TEST_F(SvcqSessionTest, EventInStateThreeRestartsOrSendsTheDescription) {
    const std::string description = Description();
    ASSERT_FALSE(description.empty());

    Plant32(kRequest + kSvcqRequestState, 3);
    PlantResult(0, kIdentifier, "busy");
    CallSeeingWidths(SvcqRequestEvent_routine, {kHolder, kResult});
    const std::vector<u32> order = CallOrder();
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(std::vector<u32>(order.begin(), order.begin() + 2),
              (std::vector<u32>{DocSessionClose_routine.address, DocSessionReset_routine.address}));
    EXPECT_EQ(Peek32(kIdGlobals + kSigRecord), kIdRecord) << "then the request starts over";
    EXPECT_EQ(Peek32(kIdRecord + kSqiSession), kWorkerHeap + 32) << "on a new worker block";
    EXPECT_EQ(Peek32(kIdRecord + kSqiState), 0u) << "prepared";
    EXPECT_EQ(Peek32(kRequestGlobals + 8), kRestartRoutine);
    EXPECT_EQ(Peek32(kRequestGlobals + 0), 0u);
    EXPECT_EQ(RequestState(), 1u);

    fentest::callLog.calls.clear();
    Plant32(kRequest + kSvcqRequestState, 3);
    PlantResult(0, kIdentifier, "");
    std::string sent;
    Fake(DocSetFieldByCode_routine.address, [&](u32* r) {
        EXPECT_EQ(r[0], kHolder);
        EXPECT_EQ(r[1], kSendValue);
        sent = String(r[2]);
        return 0u;
    });
    CallSeeingWidths(SvcqRequestEvent_routine, {kHolder, kResult});
    EXPECT_EQ(sent, description);
    EXPECT_EQ(RequestState(), 4u);
    auto composed = CallsTo(DocComposeMessageB_routine.address);
    ASSERT_EQ(composed.size(), 1u);
    EXPECT_EQ((std::vector<u32>{composed[0].r1, composed[0].stack[0], composed[0].stack[1]}),
              (std::vector<u32>{kIdentifier, kEventRoutine, 0}));

    // A refused send is reported and goes no further.
    fentest::callLog.calls.clear();
    Plant32(kRequest + kSvcqRequestState, 3);
    Returns(DocSetFieldByCode_routine.address, 3);
    CallSeeingWidths(SvcqRequestEvent_routine, {kHolder, kResult});
    EXPECT_EQ(Peek32(kErrorRecord), 6u);
    EXPECT_TRUE(CallsTo(DocComposeMessageB_routine.address).empty());
}

TEST_F(SvcqSessionTest, EventInStateFourProvesTheHandleAndCompletes) {
    const std::string description = Description();
    // A text that differs only in case is another text: the request goes again.
    std::string lower = description;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    ASSERT_NE(lower, description);
    Plant32(kRequest + kSvcqRequestState, 4);
    PlantResult(0, kIdentifier, lower);
    CallSeeingWidths(SvcqRequestEvent_routine, {kHolder, kResult});
    EXPECT_EQ(RequestState(), 4u);
    auto composed = CallsTo(DocComposeMessageB_routine.address);
    ASSERT_EQ(composed.size(), 1u);
    EXPECT_EQ(composed[0].stack[0], kEventRoutine);

    // The same text: the record P is sealed with the identifier and the kept
    // result completes the request.
    fentest::callLog.calls.clear();
    Plant32(kRequest + kSvcqRequestLastResult, 0);
    Plant32(kRequest + kSvcqRequestLastResult + 4, kIdentifier);
    PlantResult(0, kIdentifier, description);
    // The request's handle is the own one the text describes, its bytes all different; the record holds an
    // earlier assignment.
    for (u32 i = 0; i < 12; i += 4) Plant32(kRequest + kSvcqRequestDescription + i, Peek32(kRecordP + kSirOwn + i));
    PlantDistinct(kRecordP + kSirHandle, 12, 7);
    CallSeeingWidths(SvcqRequestEvent_routine, {kHolder, kResult});
    EXPECT_EQ(RequestState(), 5u) << "state 2, then completed at once";
    EXPECT_EQ(Bytes(kRecordP + kSirHandle, 12), Bytes(kRecordP + kSirOwn, 12));
    EXPECT_EQ(Peek32(kRecordP + kSirNumber), kIdentifier);
    EXPECT_EQ(Peek32(kRecordP + kSirFlags) & 1, 1u);
    EXPECT_EQ(CallsTo(SvcqSessionStatusText_routine.address).size(), 1u) << "the completion's status text";

    // Other states take no completion.
    fentest::callLog.calls.clear();
    for (u32 state : {0u, 1u, 2u, 5u}) {
        Plant32(kRequest + kSvcqRequestState, state);
        Call(SvcqRequestEvent_routine, {kHolder, kResult});
        EXPECT_EQ(RequestState(), state);
    }
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

} // namespace
} // namespace svcq_session_test
