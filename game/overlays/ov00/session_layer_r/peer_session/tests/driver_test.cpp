// The peer session driver on the shared layer-R context (its own peers,
// tick and words planted over it), with layer R's translated failure
// reporting, connection steps and sending (role 0: binary datagrams through
// the real address text and its parse back to a link double that keeps
// them), layer Q's context, error, handle and release routines and the link
// record's release (the link module's connection release, the query
// engine's close, the library's free) run for real, their calls on record.
// The state routines the driver dispatches to stay doubles: these tests are
// about which of them each state and phase reaches, and in what order. The
// callees not translated yet are doubles on their own contracts. The tick is
// the kernel's own (timer 0 stopped, the overflow count planted), with the
// divisor chosen so that a tick is a millisecond.
#include <gtest/gtest.h>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_rig.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"

namespace svcr_driver_test {
namespace {
using namespace svcr_test;
using fen::u64;
using fentest::At32;
using fentest::At8;
// The peers' ids run past a halfword: read and handed on whole.
constexpr u32 kPeerIds = 0x00A71D00;

class SvcrDriverTest : public SvcrRigTest {
protected:
    static constexpr u32 kSvcqGlobalsRecord = 0x02166800, kSvcqStateGetPool = 0x022E1FD8;
    static constexpr u32 kPmHash = 0x02167000, kReleaseGuard = 0x02167100, kCandidateWait = 1500;
    static constexpr u32 kBlock = 0x02158000, kEstablished = 0x02163000, kGlobals = 0x02165000,
                         kULibHooks = 0x0216C100, kFreeHook = 0x0216C200;
    static constexpr u32 kJoinTarget = 0x1D5A; // no peer slot holds it
    static constexpr u32 kNow = 0x01000000;    // ticks: the overflow count 0x100 with timer 0 at 0
    static constexpr u32 kPeriod = 5000, kState7Limit = 700, kResendLimit = 300, kResendLimitOther = 400,
                         kState1Limit = 200, kState1Adjust = 0xFFFFFF00, kCycleLimit = 900;

    void SetUp() override {
        SvcrRigTest::SetUp();
        CheckPeerSendPorts();
        Rig();
    }
    // The planted context, words and default doubles, no calls seen yet.
    void Rig() {
        fentest::callLog.calls.clear();
        Plant32(0x0207AED8, 0x04000100);
        Plant32(0x0207AEE0, kTickState);
        Plant32(0x0207AEDC, 0x0000FFFF);
        Fill(kTickState, 16, 0);
        Plant32(kTickState + 8, kNow >> 16);
        Spy(HookDivU64_routine.address, fentest::UnsignedDivide64);
        const std::pair<u32, u32> pools[] = {{kSvcrDriverDivisorPool, 64},
                                             {kSvcrDriverHandshakeDetailPool, 0xD1},
                                             {kSvcrDriverPeriodPool, kPeriod},
                                             {kSvcrDriverState7LimitPool, kState7Limit},
                                             {kSvcrDriverResendLimitPool, kResendLimit},
                                             {kSvcrDriverResendLimitOtherPool, kResendLimitOther},
                                             {kSvcrDriverState1LimitPool, kState1Limit},
                                             {kSvcrDriverState1AdjustPool, kState1Adjust},
                                             {kSvcrDriverCycleLimitPool, kCycleLimit},
                                             {kSvcrDriverBlockGlobalsPool, kBlock},
                                             {kSvcrDriverDeadlineDetailPool, 0xD2}};
        for (auto [pool, value] : pools) Plant32(pool, value);
        Fill(kCtx, kSvcContextBytes, 0);
        Fill(kBlock, 32, 0);
        Plant32(kCtx + kSvcContextWorkArea, kWorkArea);
        Plant32(kWorkArea + kSvcWorkAreaPeerManager, kPeerManager);
        Plant32(kCtx + kSvcContextMsgChannel, kChannel);
        Put8(kCtx + kSvcContextLastPeer, 2);
        Plant32(kCtx + kSvcContextJoinTarget, kJoinTarget);
        for (u32 i = 0; i < 4; i++) Plant32(kCtx + kSvcContextPeerId + 4 * i, kPeerIds + i);
        Plant32(kCtx + kSvcContextPeerAddress, 0x0A000001);
        Put16(kCtx + kSvcContextPeerPort, 0x9234); // past the sign bit: a halfword, never sign-extended
        Put8(kCtx + kSvcrLastSentKind, kSvcrLastSentNone);
        Plant32(kCtx + kSvcContextCompletion, kCompletion);
        Plant32(kSvcGlobalsPoolGet, kGlobals);
        Plant32(kGlobals + kSvcGlobalsContext, kCtx);
        Plant32(kSvcrStepResultBasePool, 10000);
        Plant32(kSvcrConnectCheckDetailPool, 0xD6);

        // Layer Q's error record behind its words (clear), no handle set (no
        // status text, no handle), and the session's release over the same
        // block globals the driver raises its walk flags in (outside a walk it
        // frees the link record and the message array at once), an item
        // table of empty items.
        for (u32 pool : {kSvcqErrorRecordPoolSet, kSvcqErrorRecordPoolPending}) Plant32(pool, kErrorRecord);
        Fill(kErrorRecord, 8, 0);
        Plant32(kSvcGlobalsPoolSetWord416, kGlobals);
        Plant32(kSvcqHandleSetGlobalsPoolInit, kHandleSetGlobals);
        Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsHandleSet, 0);
        for (u32 pool : {kSvcrItemFreeBlockGlobalsPool, kSvcBlockGlobalsArrayFreePool}) Plant32(pool, kBlock);
        Plant32(kSvcItemTablePool, kItemTable);
        Plant32(kSvcItemTableBytesPool, kSvcItemCount * kSvcItemBytes);
        Fill(kItemTable, kSvcItemCount * kSvcItemBytes, 0);
        Plant32(kUpMsgEntryListPool, kUpMsgList);
        Plant32(kUpMsgList, 0);
        Through(SvcContextGet_routine.address, &SvcContextGet);
        Through(SvcqErrorPending_routine.address, &SvcqErrorPending);
        // Layer Q's state through SvcqStateGet's word: SvcqGlobals +0, the work area's +36.
        Plant32(kSvcqStateGetPool, kSvcqGlobalsRecord);
        Plant32(kSvcqGlobalsRecord + kSvcqGlobalsWorkArea, kWorkArea);
        Plant32(kWorkArea + kSvcWorkAreaQState, 5);
        datagrams_.clear();
        linkResult_ = 0;
        // UpLinkForward (connection, address and port in network order, data;
        // stack: length) -> 0 sent, else the link's code; a double that keeps
        // each datagram: the real one needs a connection to the master server.
        Fake(UpLinkForward_routine.address, [this](u32* r) {
            datagrams_.push_back({r[1], r[2], Bytes(r[3], fen::StackArg(0))});
            return linkResult_;
        });
        // The peer drop walks the peer manager's hash; the request step finds no candidate and waits.
        Plant32(kPeerManager + kUpPeerMgrHash, kPmHash);
        Fill(kPmHash, 8, 0);
        Plant32(kSvcrItemReleaseGuardPool, kReleaseGuard);
        Plant32(kReleaseGuard, 0);
        Plant32(kSvcrCandidateWaitPool, kCandidateWait);
        Through(UpMsgEntryFind_routine.address, &UpMsgEntryFind);
        Fake(SvcrStatusCheck_routine.address, [](u32* r) { return r[0]; });
        Returns(SvcrFailureCount_routine.address, 1);
        Through(ULibHashForEachA_routine.address, &ULibHashForEachA);
        Through(SvcqSetError_routine.address, &SvcqSetError);
        Through(SvcqComposeMessage_routine.address, &SvcqComposeMessage);
        Through(SvcrItemFreeAll_routine.address, &SvcrItemFreeAll);
        Through(SvcContextSetWord416_routine.address, &SvcContextSetWord416);
        Through(SvcqHandleIndexOf_routine.address, &SvcqHandleIndexOf);
        Through(SvcrResultReport_routine.address, &SvcrResultReport);
        // The library's free goes through its hook table; the game's free hook notes "free <block>".
        log_.clear();
        Plant32(kULibHookTablePool, kULibHooks);
        Plant32(kULibHooks + kUhtFree, kFreeHook);
        Fake(kFreeHook, [this](u32* r) { log_.push_back("free " + std::to_string(r[0])); });
        // The states' and the tail's routines stay doubles: these tests are about
        // which of them the driver reaches and in what order (their own tests run
        // them); so do layer Q's peer report (untranslated) and the completion
        // routine behind the context's word. The join end and the first two
        // waiting phases answer 1, go on.
        for (u32 a :
             {kCompletion, SvcrPeerReport_routine.address, SvcrPeerTimeout_routine.address,
              SvcrUpperCall_routine.address, SvcrLinkStatus_routine.address, SvcrMsgStep_routine.address,
              SvcrEntryDispatch_routine.address, SvcrMsgArrayRelease_routine.address,
              SvcUpperHandlerStep_routine.address, SvcrSessionStart_routine.address, SvcrWaitPeersC_routine.address,
              SvcqPeerReport_routine.address, SvcrMsgRequestStep_routine.address, SvcrHandshakeStart_routine.address})
            Returns(a, 0);
        for (u32 a : {SvcrJoinEnd_routine.address, SvcrWaitPeersA_routine.address, SvcrWaitPeersB_routine.address})
            Returns(a, 1);
    }
    struct Datagram {
        u32 address, port;
        std::vector<u8> bytes;
        u32 Word(u32 at) const {
            return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<u32>(bytes[at + 3]) << 24;
        }
    };
    static constexpr u32 kErrorRecord = 0x02168000, kHandleSetGlobals = 0x02168100, kUpMsgList = 0x02168300,
                         kItemTable = 0x02169000;
    std::vector<Datagram> datagrams_;
    std::vector<std::string> log_; // the link release's socket closes, list clear, text table and frees
    u32 linkResult_ = 0;
    void PlantLinkRecord() {
        PlantLink([this](std::string s) { log_.push_back(std::move(s)); });
    }
    // What the release of the link record kLink calls: its connection's socket
    // closed and its server list cleared, the text table dropped, the query
    // engine's socket closed, the record freed.
    std::vector<std::string> LinkReleased() const {
        return {"sockClose " + std::to_string(kConnSocket), "listClear " + std::to_string(kConn), "internDrop",
                "sockClose " + std::to_string(kEngineSocket), "free " + std::to_string(kLink)};
    }

    // The fields the driver itself writes: the time-outs, counts and stamps
    // of its states, the last-sent kind and count, and the four flag words
    // of the block globals. The callees' own records lie outside.
    static void ExpectDriverFields(fentest::MemoryWatch& watch, std::vector<fentest::ChangedBytes> own, bool tail) {
        if (tail) {
            // The walk's flags: the request cleared, the walk's raised and dropped again.
            own.push_back(fentest::At32(kBlock + kSvcBlockGlobalsDeferred12, 0));
            own.push_back(fentest::At32(kBlock + kSvcBlockGlobalsDeferred16, 0));
        }
        watch.ExpectChangesWithin({{kCtx + kSvcContextMemberLimit, kCtx + kSvcContextMemberLimit + 1},
                                   {kCtx + kSvcContextLinkRecord, kCtx + kSvcContextReportTick + 8},
                                   {kCtx + kSvcContextCycleTick, kCtx + kSvcContextJoinRecord},
                                   {kCtx + kSvcContextSessionState, kCtx + kSvcContextSessionState + 4},
                                   {kCtx + kSvcContextHandshakeRetries, kCtx + kSvcContextByte431},
                                   {kCtx + kSvcContextTimerB, kCtx + kSvcContextTimerATick + 8},
                                   {kCtx + kSvcContextStartTick, kCtx + kSvcContextState1Tick + 8},
                                   {kCtx + kSvcrLastSentKind, kCtx + kSvcrLastSentResends + 1},
                                   {kBlock + kSvcBlockGlobalsDeferred12, kBlock + kSvcBlockGlobalsDeferred24 + 4}},
                                  own);
        // The stamps are stored as two whole words, the counts and flags as bytes: a stamp moved
        // within its upper half shows its width only here.
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            for (u32 stamp :
                 {kSvcContextState1Tick, kSvcContextCycleTick, kSvcContextReportTick, kSvcContextTimerATick})
                if (a == kCtx + stamp || a == kCtx + stamp + 4) return 4;
            for (u32 byte : {kSvcContextRetries1, kSvcContextMemberLimit, kSvcContextEstablishedPending})
                if (a == kCtx + byte) return 1;
            return 0;
        });
    }
    // The last message forgotten (the context pair's reset).
    static std::vector<fentest::ChangedBytes> Forgotten() {
        return {fentest::At8(kCtx + kSvcrLastSentKind, kSvcrLastSentNone),
                fentest::At8(kCtx + kSvcrLastSentResends, 0)};
    }
    void Step(u32 full = 1) { Call(SvcrDriver_routine, {full}); }
    void SetState(u32 s) { Plant32(kCtx + kSvcContextSessionState, s); }
    // A stamp `ms` milliseconds before now.
    void Stamp(u32 offset, u32 ms) {
        Plant32(kCtx + offset, kNow - ms);
        Plant32(kCtx + offset + 4, 0);
    }
    u64 Stamp64(u32 offset) { return u64{Peek32(kCtx + offset + 4)} << 32 | Peek32(kCtx + offset); }
    // The calls made, the division hooks and the address text's formatter left out.
    static std::vector<u32> Order() {
        std::vector<u32> out;
        for (u32 a : CallOrder())
            if (a != HookDivU64_routine.address && a != HookDivU32_routine.address &&
                a != HookModU64_routine.address && a != kFormatter &&
                a != SvcrPeerSend_routine.address) // real, recorded for its port check only
                out.push_back(a);
        return out;
    }
    static std::vector<u32> Tail() {
        return {SvcrMsgStep_routine.address,         SvcrEntryDispatch_routine.address,
                SvcUpperHandlerStep_routine.address, SvcrWaitPeersA_routine.address,
                SvcrWaitPeersB_routine.address,      SvcrWaitPeersC_routine.address};
    }
    // What a failure of layer R calls, in order: outside a walk the message array goes at once.
    static std::vector<u32> Fail() {
        return {SvcContextGet_routine.address,      ULibHashForEachA_routine.address,   SvcqSetError_routine.address,
                SvcqComposeMessage_routine.address, SvcqHandleIndexOf_routine.address,  kCompletion,
                SvcrItemFreeAll_routine.address,    SvcrMsgArrayRelease_routine.address};
    }
    static std::vector<u32> With(std::vector<u32> head, const std::vector<u32>& more) {
        head.insert(head.end(), more.begin(), more.end());
        return head;
    }
    std::pair<u32, u32> ErrorPair() {
        EXPECT_EQ(CallsTo(SvcqSetError_routine.address).size(), 1u);
        return {Peek32(kErrorRecord + kSvcqErrorRecordCode), Peek32(kErrorRecord + kSvcqErrorRecordDetail)};
    }
    static std::vector<u32> Then(std::vector<u32> head, bool tail = true) {
        head.insert(head.begin(), {SvcContextGet_routine.address, SvcqErrorPending_routine.address});
        if (tail)
            for (u32 a : Tail()) head.push_back(a);
        return head;
    }
};

// A binary send: the address text, its parse, the link's flush.
constexpr u32 kAddrTextCall = SvcqAddrPortText_routine.address, kInetAton = ULibInetAton_routine.address,
              kFlush = UpLinkForward_routine.address;
constexpr u32 kResultReport = SvcrResultReport_routine.address, kReport = SvcrPeerReport_routine.address,
              kHandshake = SvcrHandshakeStart_routine.address, kJoinEnd = SvcrJoinEnd_routine.address,
              kTimeout = SvcrPeerTimeout_routine.address, kDrop = ULibHashForEachA_routine.address;

TEST_F(SvcrDriverTest, GuardsAndTheLightStep) {
    Plant32(kGlobals + kSvcGlobalsContext, 0);
    Step();
    EXPECT_EQ(Order(), (std::vector<u32>{SvcContextGet_routine.address})) << "no context";
    fentest::callLog.calls.clear();
    Plant32(kGlobals + kSvcGlobalsContext, kCtx);
    Plant32(kErrorRecord + kSvcqErrorRecordCode, 4);
    SetState(kSvcSessionState10);
    Step();
    EXPECT_EQ(Order(), Then({}, false)) << "an error is pending";
    fentest::callLog.calls.clear();
    Plant32(kErrorRecord + kSvcqErrorRecordCode, 0);
    SetState(0);
    Step();
    EXPECT_EQ(Order(), Then({}, false)) << "state 0: not even the tail";

    fentest::callLog.calls.clear();
    SetState(kSvcSessionState4);
    Step(0);
    EXPECT_EQ(Order(), Then({SvcrMsgRequestStep_routine.address, SvcUpperHandlerStep_routine.address}, false));
    ExpectCallsTo(SvcrMsgRequestStep_routine, {{kChannel}});
    ExpectCallsTo(SvcUpperHandlerStep_routine, {{kPeerManager}});
    fentest::callLog.calls.clear();
    Plant32(kCtx + kSvcContextMsgChannel, 0);
    Plant32(kCtx + kSvcContextWorkArea, 0);
    Step(0);
    EXPECT_EQ(Order(), Then({}, false)) << "no channel, no work area";
}

// The session state machine: state and what is planted -> calls made, stop or tail.
TEST_F(SvcrDriverTest, StateTransitions) {
    struct Case {
        const char* name;
        u32 state;
        std::function<void()> plant;
        std::vector<u32> calls; // between the guards and the tail
        bool tail;
        // The driver's fields it leaves changed, the tail's flags apart; after a failure, the fields that
        // stay as the failure left them.
        std::vector<fentest::ChangedBytes> own = {};
    };
    auto lastSent = [this](u32 kind, u32 resends, u32 ms) {
        Put8(kCtx + kSvcrLastSentKind, kind);
        Put8(kCtx + kSvcrLastSentResends, resends);
        Stamp(kSvcrLastSentTick, ms);
    };
    const Case cases[] = {
        {"1: Q not in its session state", 1, [&] { Plant32(kWorkArea + kSvcWorkAreaQState, 4); }, {}, true},
        {"1: not yet", 1, [&] { Stamp(kSvcContextState1Tick, kState1Limit); }, {}, true},
        {"1: kind 64 sent",
         1,
         [&] { Stamp(kSvcContextState1Tick, kState1Limit + 1); },
         {kAddrTextCall, kInetAton, kFlush},
         true,
         {At8(kCtx + kSvcContextRetries1, 1), At32(kCtx + kSvcContextState1Tick, kNow + kState1Adjust),
          At32(kCtx + kSvcContextState1Tick + 4, 0)}},
        {"1: kind 64 fails",
         1,
         [&] {
             Stamp(kSvcContextState1Tick, kState1Limit + 1);
             Put8(kCtx + kSvcContextRetries1, 3); // a count the failed send must not move
             linkResult_ = 6;
         },
         With({kAddrTextCall, kInetAton, kFlush}, Fail()),
         false,
         {At8(kCtx + kSvcContextRetries1, 3), At32(kCtx + kSvcContextState1Tick, kNow - kState1Limit - 1),
          At32(kCtx + kSvcContextState1Tick + 4, 0)}},
        {"1: five sent, the check times the peers out",
         1,
         [&] {
             Stamp(kSvcContextState1Tick, kState1Limit + 1);
             Put8(kCtx + kSvcContextRetries1, 5);
         },
         {kTimeout},
         true},
        {"1: five sent, the check fails role 3", 1,
         [&] {
             Stamp(kSvcContextState1Tick, kState1Limit + 1);
             Put8(kCtx + kSvcContextRetries1, 5);
             Put8(kCtx + kSvcContextRole, 3);
         },
         With({kDrop}, Fail()), false},
        {"2: not armed", 2, [&] { Plant32(kCtx + kSvcContextReportTimeout, 0); }, {}, true},
        {"2: armed negative", 2, [&] { Plant32(kCtx + kSvcContextReportTimeout, 0x80000000); }, {}, true},
        {"2: first limit 1000 ms, not yet",
         2,
         [&] {
             Plant32(kCtx + kSvcContextReportTimeout, 1);
             Stamp(kSvcContextReportTick, 1000);
         },
         {},
         true},
        {"2: first limit 1000 ms passed",
         2,
         [&] {
             Plant32(kCtx + kSvcContextReportTimeout, 1);
             Stamp(kSvcContextReportTick, 1001);
         },
         {kReport},
         true,
         {At32(kCtx + kSvcContextReportTimeout, 0)}},
        {"5: later limit P, not yet",
         5,
         [&] {
             Plant32(kCtx + kSvcContextReportTimeout, 2);
             Stamp(kSvcContextReportTick, kPeriod);
         },
         {},
         true},
        {"5: later limit P passed, the report fails",
         5,
         [&] {
             Plant32(kCtx + kSvcContextReportTimeout, 2);
             Stamp(kSvcContextReportTick, kPeriod + 1);
             Returns(kReport, 3);
         },
         With({kReport}, Fail()),
         false,
         {At32(kCtx + kSvcContextReportTimeout, 2)}},
        {"3: per-peer limit, not yet",
         3,
         [&] {
             Plant32(kCtx + kSvcContextReportTimeout, 1);
             Stamp(kSvcContextReportTick, kPeriod * 2 + 3000);
         },
         {},
         true},
        {"3: per-peer limit passed",
         3,
         [&] {
             Plant32(kCtx + kSvcContextReportTimeout, 1);
             Stamp(kSvcContextReportTick, kPeriod * 2 + 3001);
         },
         {kReport},
         true,
         {At32(kCtx + kSvcContextReportTimeout, 0)}},
        {"4: timer A, role 3, repeated",
         4,
         [&] {
             Put8(kCtx + kSvcContextRole, 3);
             Plant32(kCtx + kSvcContextTimerALimit, 50);
             Stamp(kSvcContextTimerATick, 51);
             Put8(kCtx + kSvcContextHandshakeRetries, 4);
         },
         {kHandshake, kResultReport},
         true,
         {At32(kCtx + kSvcContextTimerALimit, 0), At8(kCtx + kSvcContextHandshakeRetries, 5)}},
        {"4: timer A, a limit past a halfword, past it",
         4,
         [&] {
             Put8(kCtx + kSvcContextRole, 3);
             Plant32(kCtx + kSvcContextTimerALimit, 0x00010000);
             Stamp(kSvcContextTimerATick, 0x10001);
             Put8(kCtx + kSvcContextHandshakeRetries, 4);
         },
         {kHandshake, kResultReport},
         true,
         {At32(kCtx + kSvcContextTimerALimit, 0), At8(kCtx + kSvcContextHandshakeRetries, 5)}},
        {"4: timer A, role 3, exhausted", 4,
         [&] {
             Put8(kCtx + kSvcContextRole, 3);
             Plant32(kCtx + kSvcContextTimerALimit, 50);
             Stamp(kSvcContextTimerATick, 51);
             Put8(kCtx + kSvcContextHandshakeRetries, 5);
         },
         Fail(), false},
        // Timer B due as well: a step that went on after the failed repeat would start the handshake again.
        {"4: timer A, role 3, the repeat's send fails",
         4,
         [&] {
             Put8(kCtx + kSvcContextRole, 3);
             Plant32(kCtx + kSvcContextTimerALimit, 50);
             Stamp(kSvcContextTimerATick, 51);
             Put8(kCtx + kSvcContextHandshakeRetries, 4);
             Plant32(kCtx + kSvcContextTimerB, 1);
             Stamp(kSvcContextTimerBTick, kPeriod * 2 + 3000);
             Returns(kHandshake, 3);
         },
         With({kHandshake, kResultReport}, Fail()),
         false,
         // The repeat counted and timer A stopped before the send; timer B as it was.
         {At8(kCtx + kSvcContextHandshakeRetries, 5), At32(kCtx + kSvcContextTimerALimit, 0),
          At32(kCtx + kSvcContextTimerB, 1), At32(kCtx + kSvcContextTimerBTick, kNow - (kPeriod * 2 + 3000)),
          At32(kCtx + kSvcContextTimerBTick + 4, 0)}},
        {"4: timer A, role 1, the connection step stops",
         4,
         [&] {
             Put8(kCtx + kSvcContextRole, 1);
             Plant32(kCtx + kSvcContextTimerALimit, 50);
             Stamp(kSvcContextTimerATick, 51);
             // The request step cannot be made to fail here: the report's double answers for it.
             Returns(kResultReport, 2);
         },
         {kResultReport},
         false,
         {At32(kCtx + kSvcContextTimerALimit, kCandidateWait), At32(kCtx + kSvcContextTimerATick, kNow),
          At32(kCtx + kSvcContextTimerATick + 4, 0), At32(kCtx + kSvcContextTimerB, 0)}},
        {"4: timer A not yet",
         4,
         [&] {
             Plant32(kCtx + kSvcContextTimerALimit, 50);
             Stamp(kSvcContextTimerATick, 50);
         },
         {},
         true},
        {"4: timer B at its limit exactly",
         4,
         [&] {
             Plant32(kCtx + kSvcContextTimerB, 1);
             Stamp(kSvcContextTimerBTick, kPeriod * 2 + 3000);
         },
         {kHandshake},
         true},
        {"4: timer B just before",
         4,
         [&] {
             Plant32(kCtx + kSvcContextTimerB, 1);
             Stamp(kSvcContextTimerBTick, kPeriod * 2 + 2999);
         },
         {},
         true},
        {"7: state time-out, the check fails role 3", 7,
         [&] {
             Stamp(kSvcContextState7Tick, kState7Limit + 1);
             Put8(kCtx + kSvcContextRole, 3);
         },
         With({kDrop}, Fail()), false},
        // The check passes: the re-send due all the same waits for the next step.
        {"7: state time-out, the check passes",
         7,
         [&] {
             Stamp(kSvcContextState7Tick, kState7Limit + 1);
             lastSent(6, 0, kResendLimit + 1);
         },
         {kTimeout},
         true,
         {At32(kCtx + kSvcContextState7Tick, 0), At32(kCtx + kSvcContextState7Tick + 4, 0)}},
        {"7: state time-out pending hides the re-send",
         7,
         [&] {
             Stamp(kSvcContextState7Tick, kState7Limit);
             lastSent(6, 0, kResendLimit + 1);
         },
         {},
         true},
        {"7: kind 6 re-sent",
         7,
         [&] { lastSent(6, 4, kResendLimit + 1); },
         {kAddrTextCall, kInetAton, kFlush},
         true,
         {At8(kCtx + kSvcrLastSentKind, 6), At8(kCtx + kSvcrLastSentResends, 5)}},
        {"7: kind 6 abandoned", 7, [&] { lastSent(6, 5, kResendLimit + 1); }, {kTimeout}, true, Forgotten()},
        {"7: kind 6 not yet", 7, [&] { lastSent(6, 0, kResendLimit); }, {}, true},
        {"7: another kind", 7, [&] { lastSent(2, 0, kResendLimit + 1); }, {}, true},
        {"11: role 0", 11, [&] { lastSent(2, 0, kResendLimit + 1); }, {kJoinEnd}, true, Forgotten()},
        {"11: role 1 waits longer",
         11,
         [&] {
             Put8(kCtx + kSvcContextRole, 1);
             lastSent(2, 0, kResendLimit + 1);
         },
         {},
         true},
        {"11: role 1, passed, the join end stops",
         11,
         [&] {
             Put8(kCtx + kSvcContextRole, 1);
             lastSent(2, 0, kResendLimitOther + 1);
             Returns(kJoinEnd, 0);
         },
         {kJoinEnd},
         false,
         Forgotten()},
        {"13: count wraps, kind 8 re-sent",
         13,
         [&] { lastSent(8, 255, kState1Limit + 1); },
         {kAddrTextCall, kInetAton, kFlush},
         true,
         {At8(kCtx + kSvcrLastSentKind, 8), At8(kCtx + kSvcrLastSentResends, 0)}},
        {"13: abandoned, role 2",
         13,
         [&] {
             Put8(kCtx + kSvcContextRole, 2);
             lastSent(8, 0, kState1Limit + 1);
         },
         {kJoinEnd},
         true,
         Forgotten()},
        {"13: abandoned, role 0", 13, [&] { lastSent(8, 0, kState1Limit + 1); }, {kTimeout}, true, Forgotten()},
        {"13: not yet", 13, [&] { lastSent(8, 0, kState1Limit); }, {}, true},
        {"13: another kind", 13, [&] { lastSent(6, 255, kState1Limit + 1); }, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig();
        SetState(c.state);
        c.plant();
        // A failure's release has its own tests: here the driver's own fields.
        const bool fails = std::find(c.calls.begin(), c.calls.end(), kCompletion) != c.calls.end();
        if (!fails) {
            Plant32(kBlock + kSvcBlockGlobalsDeferred12, 0x00010001); // stale: the tail clears the word
            Plant32(kBlock + kSvcBlockGlobalsDeferred16, 0x00020000); // raised and dropped as a word
        }
        fentest::MemoryWatch watch = WatchMemory();
        Step();
        const std::vector<u32> order = Then(c.calls, c.tail);
        EXPECT_EQ(Order(), order);
        if (!fails) ExpectDriverFields(watch, c.own, c.tail);
        if (fails) {
            for (const fentest::ChangedBytes& left : c.own)
                for (u32 i = 0; i < left.bytes.size(); i++) {
                    EXPECT_EQ(Peek8(left.address + i), left.bytes[i]) << "left at " << left.address + i;
                }
        }
        // Each dispatched routine with its arguments: the channel, the peer
        // manager, the join target, peer 0's id, and the peer whose join ends
        // (the last peer's successor in state 11, the last peer itself in 13).
        const auto each = [&](u32 callee, const fentest::ArgList& args) {
            ExpectCallsTo(callee,
                          std::vector<fentest::ArgList>(std::count(order.begin(), order.end(), callee), args));
        };
        each(SvcrMsgStep_routine.address, {kChannel});
        each(SvcUpperHandlerStep_routine.address, {kPeerManager});
        each(kReport, {kJoinTarget});
        each(kHandshake, {kPeerIds, 0});
        each(kJoinEnd, {c.state == 13 ? kPeerIds + 2 : kPeerIds + 3});
    }
    for (u32 s : {6u, 8u, 9u, 10u, 12u, 14u, 19u, 0x80000000u}) {
        SCOPED_TRACE(s);
        fentest::callLog.calls.clear();
        SetState(s);
        Plant32(kBlock + kSvcBlockGlobalsDeferred12, 0x00010001);
        Plant32(kBlock + kSvcBlockGlobalsDeferred16, 0x00020000);
        fentest::MemoryWatch watch = WatchMemory();
        Step();
        EXPECT_EQ(Order(), Then({})) << "the tail only";
        ExpectDriverFields(watch, {}, true);
        ExpectCallsTo(SvcrMsgStep_routine, {{kChannel}});
        ExpectCallsTo(SvcUpperHandlerStep_routine, {{kPeerManager}});
    }
}

TEST_F(SvcrDriverTest, State1SendsKind64ToPeerZeroAndMovesItsStampBack) {
    SetState(1);
    Stamp(kSvcContextState1Tick, kState1Limit + 1);
    Put8(kCtx + kSvcContextRetries1, 4);
    fentest::MemoryWatch watch = WatchMemory();
    Step();
    {
        // The count a byte, the stamp both words: the context's other fields as they were.
        const u64 moved = u64{kNow} + (u64{0xFFFFFFFF} << 32 | kState1Adjust);
        ExpectDriverFields(watch,
                           {fentest::At8(kCtx + kSvcContextRetries1, 5),
                            fentest::At32(kCtx + kSvcContextState1Tick, static_cast<u32>(moved)),
                            fentest::At32(kCtx + kSvcContextState1Tick + 4, static_cast<u32>(moved >> 32))},
                           true);
    }
    ASSERT_EQ(datagrams_.size(), 1u);
    EXPECT_EQ(datagrams_[0].address, 0x0A000001u) << "peer 0's address";
    EXPECT_EQ(datagrams_[0].port, 0x3492u) << "peer 0's port, network order";
    ASSERT_EQ(datagrams_[0].bytes.size(), 20u) << "no words";
    EXPECT_EQ(datagrams_[0].bytes[8], 64u);
    // (kind, peer id, address, port; no argument words): the id goes nowhere the datagram shows.
    ExpectCallsTo(SvcrPeerSend_routine, {{64, kPeerIds, 0x0A000001, 0x9234, 0, 0}});
    EXPECT_EQ(Peek8(kCtx + kSvcContextRetries1), 5u);
    EXPECT_EQ(Stamp64(kSvcContextState1Tick), u64{kNow} + (u64{0xFFFFFFFF} << 32 | kState1Adjust));
    // The fifth send made, every later expiry asks the connection check.
    for (int i = 0; i < 2; i++) {
        fentest::callLog.calls.clear();
        Step();
        EXPECT_EQ(datagrams_.size(), 1u) << "no more sends";
        EXPECT_EQ(CallsTo(kTimeout).size(), 1u) << "the connection check times the peers out";
    }
}

TEST_F(SvcrDriverTest, ReportAndHandshakeCalleesGetTheirArguments) {
    SetState(2);
    // Armed while positive: a time-out with its sign bit set is not.
    Plant32(kCtx + kSvcContextReportTimeout, 0x80000003);
    Stamp(kSvcContextReportTick, kPeriod + 1);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Step();
        ExpectDriverFields(watch, {}, true);
    }
    EXPECT_TRUE(CallsTo(kReport).empty());
    fentest::callLog.calls.clear();
    Plant32(kCtx + kSvcContextReportTimeout, 0x01000003); // every byte of the clear shows
    Stamp(kSvcContextReportTick, kPeriod + 1);
    Plant32(kCtx + kSvcContextJoinTarget, 0x8BCDABCD); // a whole word: its high half shows
    {
        fentest::MemoryWatch watch = WatchMemory();
        Step();
        ExpectDriverFields(watch, {fentest::At32(kCtx + kSvcContextReportTimeout, 0)}, true); // cleared once reported
    }
    ExpectCallsTo(SvcrPeerReport_routine, {{0x8BCDABCD}});

    fentest::callLog.calls.clear();
    SetState(4);
    Put8(kCtx + kSvcContextRole, 3);
    Plant32(kCtx + kSvcContextTimerALimit, 50);
    Stamp(kSvcContextTimerATick, 51);
    Put8(kCtx + kSvcContextHandshakeRetries, 5);
    Step();
    EXPECT_EQ(Peek32(kCtx + kSvcContextTimerALimit), 0u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextHandshakeRetries), 6u);
    EXPECT_EQ(ErrorPair(), (std::pair{6u, 0xD1u}));
    EXPECT_EQ(Peek32(kCtx + kSvcContextSessionState), 0u) << "the failure freed the session";

    // The recorded error stops the driver until it is handled.
    fentest::callLog.calls.clear();
    SetState(4);
    Step();
    EXPECT_EQ(Order(), Then({}, false)) << "the error is pending";
    Fill(kErrorRecord, 8, 0);

    fentest::callLog.calls.clear();
    Put8(kCtx + kSvcContextHandshakeRetries, 0);
    Plant32(kCtx + kSvcContextTimerALimit, 50);
    Step();
    ExpectCallsTo(SvcrHandshakeStart_routine, {{kPeerIds, 0}});

    fentest::callLog.calls.clear();
    Put8(kCtx + kSvcContextRole, 1);
    Plant32(kCtx + kSvcContextTimerALimit, 50);
    Step();
    EXPECT_EQ(Peek32(kCtx + kSvcContextTimerALimit), kCandidateWait)
        << "role 1: the connection step's request finds no candidate and waits";
    EXPECT_EQ(CallsTo(kResultReport).at(0).r0, 0u);
}

TEST_F(SvcrDriverTest, ResendsCarryTheRememberedMessage) {
    Plant32(kCtx + kSvcrLastSentPeerId, kPeerIds + 0x77);
    Plant32(kCtx + kSvcrLastSentAddress, 0xC0A80001);
    Put16(kCtx + kSvcrLastSentPort, 0xC321);
    Plant32(kCtx + kSvcrLastSentArgCount, 3);
    for (u32 i = 0; i < 3; i++) Plant32(kCtx + kSvcrLastSentArgs + 4 * i, 0xA0 + i);
    const std::pair<u32, u32> cases[] = {{7, 6}, {13, 8}}; // state, kind
    for (auto [state, kind] : cases) {
        fentest::callLog.calls.clear();
        datagrams_.clear();
        SetState(state);
        Put8(kCtx + kSvcrLastSentKind, kind);
        Put8(kCtx + kSvcrLastSentResends, kind == 6 ? 0 : 255);
        Stamp(kSvcrLastSentTick, 1000);
        Step();
        ASSERT_EQ(datagrams_.size(), 1u);
        const Datagram& d = datagrams_[0];
        EXPECT_EQ((std::pair{d.address, d.port}), (std::pair{0xC0A80001u, 0x21C3u}));
        ASSERT_EQ(d.bytes.size(), 32u);
        EXPECT_EQ(d.bytes[8], kind);
        EXPECT_EQ((std::vector<u32>{d.Word(20), d.Word(24), d.Word(28)}), (std::vector<u32>{0xA0, 0xA1, 0xA2}));
        // The remembered peer id, address, port and the argument words in place, with their count.
        ExpectCallsTo(SvcrPeerSend_routine,
                      {{kind, kPeerIds + 0x77, 0xC0A80001, 0xC321, kCtx + kSvcrLastSentArgs, 3}});
        EXPECT_EQ(Peek8(kCtx + kSvcrLastSentResends), kind == 6 ? 1u : 0u);
        EXPECT_EQ(Peek32(kCtx + kSvcrLastSentTick), kNow) << "the re-send is remembered anew";
        EXPECT_EQ(Peek32(kCtx + kSvcrLastSentPeerId), kPeerIds + 0x77);
    }
    // The join ends towards the peer after the last (role 0) or the last itself (role 2).
    const std::tuple<u32, u32, u32> ends[] = {{11, 0, kPeerIds + 3}, {13, 2, kPeerIds + 2}};
    for (auto [state, role, peer] : ends) {
        fentest::callLog.calls.clear();
        SetState(state);
        Put8(kCtx + kSvcContextRole, role);
        Put8(kCtx + kSvcrLastSentKind, state == 11 ? 2 : 8);
        Put8(kCtx + kSvcrLastSentResends, 0);
        Stamp(kSvcrLastSentTick, 1000);
        Step();
        ExpectCallsTo(SvcrJoinEnd_routine, {{peer}});
        EXPECT_EQ(Peek8(kCtx + kSvcrLastSentKind), kSvcrLastSentNone) << "forgotten";
    }
}

TEST_F(SvcrDriverTest, StampsWhoseElapsedTimeOverflowsAlwaysFire) {
    SetState(13);
    Put8(kCtx + kSvcrLastSentKind, 8);
    Plant32(kCtx + kSvcrLastSentTick, kNow);
    Plant32(kCtx + kSvcrLastSentTick + 4, 0x10); // ahead of now: the difference wraps
    Step();
    EXPECT_EQ(Peek8(kCtx + kSvcrLastSentKind), kSvcrLastSentNone) << "abandoned";
    fentest::callLog.calls.clear();
    // 2^32 ms and more: the quotient's high word is set.
    Plant32(kTickState + 8, 0x4000000), Plant32(kTickState + 12, 0x40);
    Put8(kCtx + kSvcrLastSentKind, 8);
    Plant32(kCtx + kSvcrLastSentTick, 0);
    Plant32(kCtx + kSvcrLastSentTick + 4, 0);
    Put8(kCtx + kSvcrLastSentResends, 0);
    Step();
    EXPECT_EQ(Peek8(kCtx + kSvcrLastSentKind), kSvcrLastSentNone);
}

// Now's high word past a halfword: the stamps' words are read whole, a
// stamp just inside its limit does not fire, one whose low word has a zero
// low halfword is still armed.
TEST_F(SvcrDriverTest, StampsAreReadAsWholeWords) {
    constexpr u32 kNowHi = 0x00010000;
    struct Case {
        const char* name;
        u32 state, stamp, ms;
        std::vector<u32> calls;
        std::vector<fentest::ChangedBytes> own;
    } cases[] = {
        {"1: not yet", 1, kSvcContextState1Tick, kState1Limit, {}, {}},
        {"13: re-send not yet", 13, kSvcrLastSentTick, kState1Limit, {}, {}},
        {"7: armed by its low word's high half",
         7,
         kSvcContextState7Tick,
         0x10000,
         {kTimeout},
         {At32(kCtx + kSvcContextState7Tick, 0), At32(kCtx + kSvcContextState7Tick + 4, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig();
        Plant32(kTickState + 8, kNow >> 16), Plant32(kTickState + 12, kNowHi >> 16);
        SetState(c.state);
        if (c.state == 13) Put8(kCtx + kSvcrLastSentKind, 8);
        Plant32(kCtx + c.stamp, kNow - c.ms);
        Plant32(kCtx + c.stamp + 4, kNowHi);
        Plant32(kBlock + kSvcBlockGlobalsDeferred12, 0x00010001);
        Plant32(kBlock + kSvcBlockGlobalsDeferred16, 0x00020000);
        fentest::MemoryWatch watch = WatchMemory();
        Step();
        EXPECT_EQ(Order(), Then(c.calls));
        ExpectDriverFields(watch, c.own, true);
        // The elapsed ticks times 64 over the tick divisor, as a 64-bit division.
        const u64 scaled = u64{c.ms} << 6;
        ExpectCallsTo(HookDivU64_routine, {{static_cast<u32>(scaled), static_cast<u32>(scaled >> 32), 64, 0}});
    }
}

// The join time-out: the join record's time-out step (a joining station here:
// the pending event cleared, the gate asked, the connection check run again).
TEST_F(SvcrDriverTest, TailCycleTimeoutInStatesSixAndEleven) {
    const std::tuple<u32, u32, bool> cases[] = {{6, kCycleLimit + 1, true},
                                                {11, kCycleLimit + 1, true},
                                                {6, kCycleLimit, false},
                                                {10, kCycleLimit + 1, false},
                                                // a stamp of 0x00010000: armed by its low word's high half
                                                {11, kNow - 0x10000, true}};
    for (auto [state, ms, cycles] : cases) {
        fentest::callLog.calls.clear();
        SetState(state);
        Stamp(kSvcContextCycleTick, ms);
        Plant32(kCtx + kSvcContextJoinRecord + kSvcrJoinRecordPending, 5);
        fentest::MemoryWatch watch = WatchMemory();
        Step();
        ExpectDriverFields(watch, {}, true); // the stamp is left as it was
        ASSERT_EQ(CallsTo(SvcrStatusCheck_routine.address).size(), cycles ? 1u : 0u) << state << " " << ms;
        EXPECT_EQ(Peek32(kCtx + kSvcContextJoinRecord + kSvcrJoinRecordPending), cycles ? 0u : 5u);
        if (cycles) {
            EXPECT_EQ(CallsTo(SvcrStatusCheck_routine.address)[0].r0, 1u) << "the time-out step";
            EXPECT_EQ(CallsTo(SvcrFailureCount_routine.address).at(0).r0, 0u);
            EXPECT_EQ(CallsTo(kTimeout).size(), 1u) << "the connection check times the peers out";
            EXPECT_EQ(Stamp64(kSvcContextCycleTick), u64{kNow - ms}) << "left unchanged";
        }
    }
    // A zero stamp is not armed, in either timed state.
    for (u32 state : {6u, 11u}) {
        fentest::callLog.calls.clear();
        SetState(state);
        Plant32(kCtx + kSvcContextCycleTick, 0), Plant32(kCtx + kSvcContextCycleTick + 4, 0);
        Plant32(kCtx + kSvcContextJoinRecord + kSvcrJoinRecordPending, 5);
        Step();
        EXPECT_TRUE(CallsTo(SvcrStatusCheck_routine.address).empty()) << "not armed in state " << state;
        EXPECT_EQ(Peek32(kCtx + kSvcContextJoinRecord + kSvcrJoinRecordPending), 5u);
    }
}

TEST_F(SvcrDriverTest, TailLinkStepWithDeferredReleaseAndDeadline) {
    SetState(10);
    PlantLinkRecord();
    Plant32(kBlock + kSvcBlockGlobalsDeferred24, 0x00010001); // both halves: cleared as a word
    // A release asked for during the link step frees the link after it.
    Fake(SvcrUpperCall_routine.address, [this](u32* r) {
        EXPECT_EQ(r[0], kLink);
        EXPECT_EQ(Peek32(kBlock + kSvcBlockGlobalsDeferred24), 0u) << "cleared before the step";
        Plant32(kBlock + kSvcBlockGlobalsDeferred20, 1);
    });
    Step();
    EXPECT_EQ(log_, LinkReleased());
    EXPECT_EQ(Peek32(kConn + kUlcState), kUlcClosed);
    EXPECT_EQ(Peek32(kConn + kUlcSocket), ~0u);
    EXPECT_EQ(Peek32(kLink + kUqeSocket), ~0u) << "the engine's socket closed too";
    for (u32 queue : {kUqePending, kUqeInFlight}) {
        EXPECT_EQ(Peek32(kLink + queue + kUqqCount), 0u);
    }
    EXPECT_EQ(Peek32(kCtx + kSvcContextLinkRecord), 0u);
    EXPECT_EQ(CallsTo(SvcrLinkStatus_routine.address).size(), 0u);

    // The status report's deadline: only a passed, set deadline with a link status fails.
    Spy(SvcrUpperCall_routine.address);
    struct Case {
        u32 status, deadlineLo, deadlineHi;
        bool fails;
    } cases[] = {
        {1, kNow - 1, 0, true},  {1, kNow, 0, false},
        {1, 0, 0, false},        {0, kNow - 1, 0, false},
        {1, kNow + 1, 0, false}, {1, 0xFFFFFFFF, 0, false},
        {1, 0, 1, false},        {1, kNow - 1, 0x00010000, false}}; // a high word past a halfword: still ahead
    for (const Case& c : cases) {
        fentest::callLog.calls.clear();
        SetState(10);
        Fill(kErrorRecord, 8, 0);
        log_.clear();
        PlantLinkRecord();
        Returns(SvcrLinkStatus_routine.address, c.status);
        Plant32(kCtx + kSvcContextReportDeadline, c.deadlineLo);
        Plant32(kCtx + kSvcContextReportDeadline + 4, c.deadlineHi);
        // A stale release request in the high half only: the step clears the whole word first.
        Plant32(kBlock + kSvcBlockGlobalsDeferred20, 0x00010000);
        Step();
        ExpectCallsTo(SvcrLinkStatus_routine, {{kLink}});
        auto fails = CallsTo(SvcqSetError_routine.address);
        ASSERT_EQ(fails.size(), c.fails ? 1u : 0u) << c.status << " " << c.deadlineLo;
        if (c.fails) {
            EXPECT_EQ((std::pair{fails[0].r0, fails[0].r1}), (std::pair{6u, 0xD2u}));
        }
        EXPECT_EQ(Peek32(kCtx + kSvcContextSessionState), c.fails ? 0u : 10u) << "a failure frees the session";
        // The link step's own release flag is down again, so the failure frees the link at once.
        EXPECT_EQ(Peek32(kCtx + kSvcContextLinkRecord), c.fails ? 0u : kLink);
        EXPECT_EQ(log_, c.fails ? LinkReleased() : std::vector<std::string>{});
        EXPECT_EQ(Order().back(), SvcrWaitPeersC_routine.address) << "the tail goes on";
    }
}

TEST_F(SvcrDriverTest, TailReleasesTheMessageArrayOnlyAfterTheWalk) {
    SetState(10);
    bool releasedDuringWalk = false;
    Fake(SvcrEntryDispatch_routine.address, [this](u32*) {
        EXPECT_EQ(Peek32(kBlock + kSvcBlockGlobalsDeferred16), 1u) << "walk in progress";
        Plant32(kBlock + kSvcBlockGlobalsDeferred12, 1);
    });
    Fake(SvcrMsgArrayRelease_routine.address,
         [&](u32*) { releasedDuringWalk = Peek32(kBlock + kSvcBlockGlobalsDeferred16) != 0; });
    Plant32(kBlock + kSvcBlockGlobalsDeferred12, 1); // stale, cleared before the walk
    {
        fentest::MemoryWatch watch = WatchMemory();
        Step();
        // The walk's flags are words: every store to them is a word's.
        std::vector<std::pair<u32, u32>> flagStores;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address == kBlock + kSvcBlockGlobalsDeferred12 ||
                st.address == kBlock + kSvcBlockGlobalsDeferred16)
                flagStores.push_back({st.address - kBlock, st.width});
        EXPECT_EQ(flagStores, (std::vector<std::pair<u32, u32>>{{kSvcBlockGlobalsDeferred12, 4},
                                                                {kSvcBlockGlobalsDeferred16, 4},
                                                                {kSvcBlockGlobalsDeferred16, 4},
                                                                {kSvcBlockGlobalsDeferred12, 4}}));
    }
    EXPECT_EQ(CallsTo(SvcrMsgArrayRelease_routine.address).size(), 1u);
    EXPECT_FALSE(releasedDuringWalk);
    EXPECT_EQ(Peek32(kBlock + kSvcBlockGlobalsDeferred12), 0u);
    EXPECT_EQ(Peek32(kBlock + kSvcBlockGlobalsDeferred16), 0u);
    ExpectCallsTo(SvcrMsgStep_routine, {{kChannel}});

    fentest::callLog.calls.clear();
    Spy(SvcrEntryDispatch_routine.address);
    Step();
    EXPECT_EQ(CallsTo(SvcrMsgArrayRelease_routine.address).size(), 0u) << "nothing asked";
}

TEST_F(SvcrDriverTest, TailSessionStartAndWaitingPhasesStopTheCall) {
    struct Case {
        const char* name;
        u32 state, startMs, start, waitA, waitB;
        std::vector<u32> last; // the tail's calls after the peer manager
    } cases[] = {
        {"18: start time-out, the start stops", 18, kPeriod + 1, 1, 1, 1, {SvcrSessionStart_routine.address}},
        {"18: start time-out, the start goes on",
         18,
         kPeriod + 1,
         0,
         1,
         1,
         {SvcrSessionStart_routine.address, SvcrWaitPeersA_routine.address, SvcrWaitPeersB_routine.address,
          SvcrWaitPeersC_routine.address}},
        {"18: not yet",
         18,
         kPeriod,
         1,
         1,
         1,
         {SvcrWaitPeersA_routine.address, SvcrWaitPeersB_routine.address, SvcrWaitPeersC_routine.address}},
        {"waiting phase A stops", 10, 0, 0, 0, 1, {SvcrWaitPeersA_routine.address}},
        {"waiting phase B stops", 10, 0, 0, 1, 0, {SvcrWaitPeersA_routine.address, SvcrWaitPeersB_routine.address}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fentest::callLog.calls.clear();
        SetState(c.state);
        Stamp(kSvcContextStartTick, c.startMs);
        Returns(SvcrSessionStart_routine.address, c.start);
        Returns(SvcrWaitPeersA_routine.address, c.waitA);
        Returns(SvcrWaitPeersB_routine.address, c.waitB);
        Put8(kCtx + kSvcContextEstablishedPending, 1);
        Step();
        auto order = Order();
        auto from = std::find(order.begin(), order.end(), SvcUpperHandlerStep_routine.address);
        ASSERT_NE(from, order.end());
        EXPECT_EQ(std::vector<u32>(from + 1, order.end()), c.last);
    }
}

TEST_F(SvcrDriverTest, EstablishedSessionIsReportedOnceInStateTen) {
    SetState(10);
    Put8(kCtx + kSvcContextEstablishedPending, 1);
    Put8(kCtx + kSvcContextMemberLimit, 9);
    Plant32(kCtx + kSvcContextEstablished, kEstablished);
    Plant32(kCtx + kSvcContextEstablishedArg, 0xA5A55A5A);
    Fake(kEstablished, [this](u32*) { EXPECT_EQ(Peek8(kCtx + kSvcContextEstablishedPending), 0u); });
    {
        fentest::MemoryWatch watch = WatchMemory();
        Step();
        // The member limit is the last peer's index.
        ExpectDriverFields(
            watch, {At8(kCtx + kSvcContextMemberLimit, 2), At8(kCtx + kSvcContextEstablishedPending, 0)}, true);
    }
    ExpectCallsTo(SvcqPeerReport_routine.address, {{}});
    ExpectCallsTo(kEstablished, {{0xA5A55A5A}});
    fentest::callLog.calls.clear();
    Step();
    EXPECT_EQ(CallsTo(kEstablished).size(), 0u) << "once";

    Put8(kCtx + kSvcContextEstablishedPending, 1);
    SetState(9);
    Step();
    EXPECT_EQ(CallsTo(SvcqPeerReport_routine.address).size(), 0u) << "only in state 10";
    SetState(10);
    Plant32(kCtx + kSvcContextEstablished, 0);
    Step();
    EXPECT_EQ(CallsTo(SvcqPeerReport_routine.address).size(), 1u) << "no routine: reported all the same";
    EXPECT_EQ(Peek8(kCtx + kSvcContextEstablishedPending), 0u);
}

} // namespace
} // namespace svcr_driver_test
