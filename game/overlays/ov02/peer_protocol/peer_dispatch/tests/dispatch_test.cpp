// The dispatcher over the library's translated core (peer count, join
// parameters, nonce records, socket forwarders and start and stop with the
// link-end wait over layer A, datagram acceptance, result composition). The
// scan and join requests end in case code the game's image holds (run in the
// interpreter) and are doubles on their contracts; so is the wait routine
// behind the veneer's word. The message send, packet check and reply handlers
// are doubles here where a test chooses the states a peer answers; the wire
// test below runs them for real. Overlay 0's socket layer and manager are
// doubled at their addresses.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov02/peer_protocol/peer_core/tests/peer_fixture.h"

namespace peer_dispatch_test {
namespace {
using namespace peertest;

class TlibDispatchTest : public PeerTest {
protected:
    static constexpr u32 kRequest = 0x02160000, kName = 0x02168000, kKey = 0x02168040, kSources = 0x0216B000,
                         kReceiveBuffer = 0x0216C000;
    static constexpr u32 kOpenFn = 0x02390100, kBindFn = 0x02390110, kCloseFn = 0x02390120, kWaitFn = 0x02390130;
    static constexpr u32 kBase = 0xC0A80B00, kSecondNet = 0x0A000100, kSecondMask = 0xFFFFFF00;
    static constexpr u32 kPorts[3] = {0x3039, 0x303A, 0x303B}, kScanArgs[3] = {0x11, 0x12, 0x13};
    static constexpr u32 kReplyTypes[3] = {0x0101, 0x0102, 0x0103};
    static constexpr u32 kCaseTable = 0x0232E820, kCaseCode = 0x0232E900;

    struct Bind {
        u32 socket, port, address;
    };

    void SetUp() override {
        PeerTest::SetUp();
        Plant32(0x0232E1D4, kTlibReqScanTries), Plant32(0x0232E1D8, kTlibReqExchangeTries);
        Plant32(0x0232E1DC, kTlibReqReplyTimeout);
        for (u32 pool : {0x0232E1E0u, 0x0232E884u, kResultCorePool}) Plant32(pool, kCore);
        for (u32 pool : {0x0232E1E4u, 0x0232E544u, 0x0232E880u}) Plant32(pool, kTlibReqStatus);
        for (u32 pool : {0x0232E1F0u, 0x0232E540u, 0x0232E87Cu}) Plant32(pool, kSocketWord);
        for (u32 pool : {0x0232E1FCu, 0x0232E54Cu}) Plant32(pool, kLinkFlags);
        Plant32(0x0232E1EC, kBase);
        const u32 scanPools[] = {0x0232E1E8, 0x0232E548, 0x0232E888},
                  portPools[] = {0x0232E1F8, 0x0232E554, 0x0232E890},
                  optionPools[] = {0x0232E1F4, 0x0232E550, 0x0232E88C};
        for (u32 i = 0; i < 3; i++)
            Plant32(scanPools[i], kScanArgs[i]), Plant32(portPools[i], kPorts[i]),
                Plant32(optionPools[i], 0x1000 + i);
        Plant32(0x0232E558, kBufferBytes), Plant32(0x0232E55C, 0x5F4);
        // The library's texts, generator and result sources.
        PlantString(kName, "GLOAM-LINK"), PlantString(kKey, "KEY");
        Plant32(kPeerCountNamePool, kName), Plant32(kJoinNamePool, kName), Plant32(kJoinKeyPool, kKey);
        Plant32(kRandom + kRandomSeeded, 1), Plant32(kRandom + kRandomMultiplier, 5), Plant32(kRandomScalePool, 1);
        Plant32(kResultOffsetPool, kTlibResult), Plant32(kResultEndByteOffsetPool, 0x26B);
        for (u32 pool : {kResultKind0Pool, kResultKind1Pool, kResultKind2Pool, kResultKind3Pool})
            Plant32(pool, kSources);
        Fill(kSources, 0x100, 0);
        Plant32(kSources + kResultSourceLength, 1), PlantString(kSources + kResultSourceName, "peer");
        for (u32 k = 0; k < 3; k++) Plant32(kAcceptType0Pool + 4 * k, kReplyTypes[k]);
        Plant32(kReady, 1);
        Plant32(kStage + kStageWord, ~0u);
        // The receive buffer the message step allocated.
        Plant32(kCore + kCoreBuffer, kReceiveBuffer);
        Plant32(kSocketOpenRoutinePool, kOpenFn), Plant32(kSocketBindRoutinePool, kBindFn);
        Plant32(kSocketCloseRoutinePool, kCloseFn);
        PlantRequest();
        Doubles();
    }

    void PlantRequest() {
        Fill(kRequest, 0x26C, 0);
        Put16(kRequest + kTlibReqKinds, 1);
        Put16(kRequest + kTlibReqPayloadLength, 3);
        PlantString(kRequest + kTlibReqPayload, "ab");
        for (u32 i = 0; i < 5; i++) Put16(kRequest + kTlibReqScanTries + 2 * i, 0xFFFF);
        PlantBytes(kRequest + kTlibReqOwnAddress, {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56});
    }
    void Setting(u32 offset, u32 value) { Put16(kRequest + offset, value); }

    void Doubles() {
        Plant32(kPhaseBlock + 4, kStageFn);
        Fake(kStageFn, [this](u32* r) { stages.push_back(r[0]); });
        // TlibScanRequest(argument): the case code lists what the scan found
        // in the scan-list word; -1 when the request failed.
        Ov2Fake(TlibScanRequest_routine.address, [this](u32* r) {
            scanArgs.push_back(r[0]);
            const u32 peers = fentest::PopFront(scanPeers, 1);
            if (peers == ~0u) return ~0u;
            const u32 list = GuestCall(TlibCallAlloc_routine.address, {4 + kApEntryBytes * 4});
            RecompWrite32(list, peers);
            for (u32 i = 0; i < peers && i < 4; i++) {
                const u32 e = list + 4 + kApEntryBytes * i;
                RecompWrite32(e + kApNameLength, 10);
                for (u32 k = 0; k < 10; k++) RecompWrite8(e + kApName + k, "GLOAM-LINK"[k]);
                RecompWrite32(e + kApMode, 1);
            }
            RecompWrite32(kCore + kCoreScanList, list);
            return 0u;
        });
        // TlibJoinRequest(params, counted result): count 1 when joined, layer A
        // then joined (7) as the join's case code leaves it.
        Ov2Fake(TlibJoinRequest_routine.address, [this](u32* r) {
            EXPECT_EQ(Peek32(r[0] + kJoinNameLength), 10u);
            EXPECT_EQ(Peek32(r[0] + kJoinKeyLength), 3u);
            EXPECT_EQ(r[1], Peek32(kCore + kCoreJoinBuffer)) << "the count lands in the join buffer";
            const u32 answer = fentest::PopFront(joins, 0), joined = fentest::PopFront(joinCounts, 1);
            RecompWrite32(r[1], joined);
            if (answer == 0 && joined == 1) RecompWrite32(kConnA + kConnAState, 7);
            joinCalls++;
            return answer;
        });
        // The wait routine behind the veneer's word.
        Plant32(0x02330580, kWaitFn);
        Fake(kWaitFn, [this](u32* r) { waits.push_back(r[0]); });
        Fake(SockStartup_routine.address, [this](u32* r) {
            starts.push_back({RecompRead32(kSockCfg + kSockCfgAddress), RecompRead32(kSockCfg + kSockCfgNetmask),
                              RecompRead32(kSockCfg + kSockCfgGateway)});
            return fentest::PopFront(startResults, 0);
        });
        // The socket layer's stop, the first half of every socket stop: negative fails it.
        Fake(SockCleanupForward_routine.address, [this](u32*) { return fentest::PopFront(stopResults, 0); });
        UseLinkEnd(0);
        Fake(kOpenFn, [this](u32* r) {
            EXPECT_EQ(std::vector<u32>({r[0], r[1], r[2]}), (std::vector<u32>{2, 2, 0}));
            return ++descriptor;
        });
        Fake(kBindFn, [this](u32* r) {
            EXPECT_EQ(RecompRead8(r[1] + kSaLength), 8u);
            EXPECT_EQ(RecompRead8(r[1] + kSaFamily), 2u);
            const u32 port = RecompRead8(r[1] + 2) << 8 | RecompRead8(r[1] + 3);
            const u32 a = RecompRead32(r[1] + 4);
            binds.push_back({r[0], port, __builtin_bswap32(a)});
            return fentest::PopFront(bindResults, 0);
        });
        Fake(kCloseFn, [this](u32* r) { closes.push_back(r[0]); });
        // TlibStateMessageSend(state, destination, nonces, socket).
        Ov2Fake(TlibStateMessageSend_routine.address, [this](u32* r) {
            sends.push_back(r[0]);
            sendSockets.push_back(r[3]);
            EXPECT_EQ(Peek32(r[1] + 16), kBase);
            EXPECT_EQ(Peek32(r[1]), kBase - 100);
            EXPECT_EQ(RecompRead8(r[2]), 0x00u);
            EXPECT_EQ(RecompRead8(r[2] + 2), 0xBFu) << "the nonce records carry the own address";
            return fentest::PopFront(sendResults, 0);
        });
        Fake(SockPoll_routine.address, [this](u32* r) {
            pollTicks.push_back(r[2]);
            // A copy of the cleared record with the socket set readable: its events half-word still 0.
            EXPECT_EQ(RecompRead32(r[0]), static_cast<u32>(descriptor));
            EXPECT_EQ(RecompRead16(r[0] + 4), 1u);
            EXPECT_EQ(RecompRead16(r[0] + 6), 0u);
            EXPECT_EQ(r[1], 1u) << "one record";
            EXPECT_EQ(r[3], 0u) << "the time-out's high word";
            return fentest::PopFront(polls, 1);
        });
        // A datagram of the reply type of the state last sent.
        // SockRecvFrom (socket, buffer, length, flags; the source address): past the receive buffer's 12-byte
        // head, its limit from the literal, the source's length byte 8.
        Fake(SockRecvFrom_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], static_cast<u32>(descriptor));
            EXPECT_EQ(r[1], RecompRead32(kCore + kCoreBuffer) + 12);
            EXPECT_EQ(r[2], 0x5F4u);
            EXPECT_EQ(r[3], 0u);
            EXPECT_EQ(RecompRead8(fen::StackArg(0)), 8u);
            const u32 type = kReplyTypes[sends.back() < 3 ? sends.back() : 0], b = r[1];
            for (u32 i = 0; i < 24; i++) RecompWrite8(b + i, 0);
            RecompWrite8(b + 1, 1);
            RecompWrite8(b + 6, type >> 8), RecompWrite8(b + 7, type & 0xFF);
            RecompWrite8(b + kPeerMarker, 17);
            return 24u;
        });
        Ov2Double(TlibPacketCheck_routine.address, fentest::ReturnsValue(0));
        const u32 handlers[] = {TlibReplyState0_routine.address, TlibReplyState1_routine.address,
                                TlibReplyState2_routine.address};
        for (u32 k = 0; k < 3; k++)
            Ov2Fake(handlers[k], [this, k](u32* r) {
                EXPECT_EQ(r[0], k) << "the handler of the state sent";
                EXPECT_EQ(RecompRead32(r[1] + kRecvLength), 0x1800u) << "the length swapped";
                EXPECT_EQ(RecompRead32(r[1] + kRecvSocket), RecompRead32(kSocketWord)) << "the socket, whole";
                if (k == 0) {
                    // The settings reply names the second network.
                    RecompWrite32(kCore + kCorePeerAddress, kSecondNet);
                    RecompWrite32(kCore + kCoreNetmask, kSecondMask);
                }
                if (k == 1) RecompWrite32(kCore + kCoreOffered, 1);
                const u32 next = fentest::PopFront(replies, k == 2 ? 100 : k + 1);
                if (next == k) RecompWrite32(r[2], RecompRead32(r[2]) + 1);
                return next;
            });
    }

    u32 Run() { return CallWith(TlibDispatch_routine.address, {kRequest}).r0; }
    // The library's own records (the core, link flags, stage, blocks, socket word and configuration,
    // start-up block, readiness, generator, phase block, layer A) as its real routines left them:
    // their own tests check them.
    std::vector<ChangedBytes> LibraryAsLeft(MemoryWatch& watch) {
        return watch.AsLeftWithin({{kCore, kPhaseBlock + 0x10}, {kConnA, kLeaveQueueBuffer + 16}});
    }
    u32 Status() { return Peek8(kRequest + kTlibReqStatus); }
    u32 LastError() { return Peek32(kCore + kCoreLastError); }

    std::deque<u32> bindResults;
    std::deque<u32> scanPeers, joins, joinCounts, startResults, sendResults, polls, replies, stopResults;
    std::vector<u32> scanArgs, waits, stages, sends, sendSockets, closes, pollTicks;
    std::vector<std::vector<u32>> starts;
    std::vector<Bind> binds;
    u32 joinCalls = 0, descriptor = 2;
};

TEST_F(TlibDispatchTest, ARequestRunsThroughBothNetworksToTheResult) {
    // The (empty) option set for real: each socket's option of its network, level 1, the address of a 1
    // and its length 4.
    std::vector<std::vector<u32>> options;
    OverlayThrough(2, TlibSocketOptionSet_routine.address, &TlibSocketOptionSet, [&](u32* r) {
        options.push_back({r[0], r[1], r[2], Peek32(r[3]), fen::StackArg(0)});
    });
    allocated.clear();
    const u32 from = next_;
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(), 0u);
    // The request's granted kinds (its status not written), its result as the composition left it (checked below);
    // the datagrams received into the buffer; the socket closed, the second network's flag.
    watch.ExpectChanges(LibraryAsLeft(watch) +
                        watch.AsLeftWithin({{kRequest + kTlibResult, kRequest + 0x26C},
                                            {kReceiveBuffer, kReceiveBuffer + kBufferBytes}}) +
                        // The fill of the result from its odd start rewrites the state byte before it.
                        std::vector{watch.Kept(kRequest + kTlibState, 1), WorkBlocksSince(from),
                                    At16(kRequest + kTlibReqKinds, 1), At32(kSocketWord, ~0u),
                                    At8(kLinkFlags + kLinkSecondNetwork, 1)});
    // Each join loop's 88-byte join buffer, the state-1 switch's 88-byte scan-list block before its
    // scan; the scans' own lists (the double's) between them.
    const u32 list = 4 + kApEntryBytes * 4;
    EXPECT_EQ(allocated, (std::vector<u32>{list, 88, 88, list, 88, list, 88}));
    EXPECT_EQ(Status(), 0u);
    EXPECT_EQ(sends, (std::vector<u32>{0, 1, 2}));
    EXPECT_EQ(sendSockets, (std::vector<u32>{3, 4, 5}));
    EXPECT_EQ(stages, (std::vector<u32>{0, 1, 4}));
    EXPECT_EQ(scanArgs, (std::vector<u32>{0x11, 0x12, 0x13}));
    EXPECT_EQ(joinCalls, 3u);
    // The second network's address follows the peer's address inside its netmask.
    const u32 second = kSecondNet + 1;
    ASSERT_EQ(binds.size(), 3u);
    const u32 expected[3][2] = {{kBase, kPorts[0]}, {second, kPorts[1]}, {second, kPorts[2]}};
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(binds[i].socket, 3 + i);
        EXPECT_EQ(binds[i].address, expected[i][0]) << i;
        EXPECT_EQ(binds[i].port, expected[i][1]) << i;
    }
    const auto swap = [](u32 v) { return __builtin_bswap32(v); };
    EXPECT_EQ(starts, (std::vector<std::vector<u32>>{{swap(kBase), swap(0xFFFFFF00), swap(kBase)},
                                                     {swap(second), swap(kSecondMask), swap(second)},
                                                     {swap(second), swap(kSecondMask), swap(second)}}));
    EXPECT_EQ(closes, (std::vector<u32>{3, 4, 5}));
    EXPECT_EQ(options,
              (std::vector<std::vector<u32>>{{3, 0x1000, 1, 1, 4}, {4, 0x1001, 1, 1, 4}, {5, 0x1002, 1, 1, 4}}));
    EXPECT_EQ(Count(ConnMgrSendCmd19_routine.address), 3u) << "each socket stop leaves layer A and waits";
    EXPECT_EQ(Peek32(kSocketWord), ~0u);
    EXPECT_EQ(Peek8(kLinkFlags + kLinkSecondNetwork), 1u);
    EXPECT_EQ(Peek16(kRequest + kTlibReqKinds), 1u) << "the granted kinds";
    EXPECT_EQ(Peek8(kRequest + kTlibResult + 24), 'p') << "the result is composed";
    EXPECT_TRUE(waits.empty());
    // The default reply time-out of 2000 ms: two seconds, scaled by the poll.
    EXPECT_EQ(pollTicks.size(), 3u);
}

TEST_F(TlibDispatchTest, RefusalsBeforeTheExchangeSetTheirStatus) {
    struct Case {
        const char* what;
        std::deque<u32> scanPeers, joins, joinCounts, startResults;
        u32 kinds, status, lastError, scans, waitCount;
        u32 scanTries = 0xFFFF; // the default
        u32 scanInterval = 0xFFFF;
    };
    for (const Case& c : {
             Case{"no kind bit 0", {}, {}, {}, {}, 2, 15, 19, 0, 0},
             Case{"scan failed", {~0u}, {}, {}, {}, 1, 15, 1, 1, 0},
             Case{"several peers at once", {2}, {}, {}, {}, 1, 2, 1, 1, 0},
             Case{"no peer", std::deque<u32>(20, 0), {}, {}, {}, 1, 1, 1, 11, 10},
             Case{"no peer, tries below 0", std::deque<u32>(20, 0), {}, {}, {}, 1, 1, 1, 1, 0, 0xFFFE},
             // Both settings whole halfwords: 0x101 tries, 0x1F4 between them.
             Case{"no peer, 0x101 tries", std::deque<u32>(0x110, 0), {}, {}, {}, 1, 1, 1, 0x102, 0x101, 0x101, 0x1F4},
             Case{"join failed", {}, {~0u}, {}, {}, 1, 15, 1, 1, 0},
             Case{"join attempts used up", {}, std::deque<u32>(20, 0), std::deque<u32>(20, 0), {}, 1, 15, 1, 1, 10},
             Case{"socket start failed", {}, {}, {}, {~0u}, 1, 15, 12, 1, 0},
         }) {
        SCOPED_TRACE(c.what);
        PlantRequest();
        Put16(kRequest + kTlibReqKinds, c.kinds);
        Setting(kTlibReqScanTries, c.scanTries), Setting(kTlibReqScanInterval, c.scanInterval);
        Put8(kRequest + kTlibReqStatus + 1, 0xC3); // the result's first byte, beside the status byte
        scanPeers = c.scanPeers, joins = c.joins, joinCounts = c.joinCounts, startResults = c.startResults;
        scanArgs.clear(), waits.clear(), sends.clear();
        const u32 from = next_;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(), ~0u);
        // The request only gets its status; the library's records as its routines left them, but for
        // the last error and the released buffers' words.
        watch.ExpectChanges(LibraryAsLeft(watch) +
                            std::vector{WorkBlocksSince(from), At8(kRequest + kTlibReqStatus, c.status),
                                        At32(kCore + kCoreLastError, c.lastError), At32(kCore + kCoreScanList, 0),
                                        At32(kCore + kCoreJoinBuffer, 0)});
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(LastError(), c.lastError);
        EXPECT_EQ(scanArgs.size(), c.scans);
        EXPECT_EQ(waits, std::vector<u32>(c.waitCount, c.scanInterval == 0xFFFF ? 100 : c.scanInterval));
        EXPECT_TRUE(sends.empty());
        EXPECT_EQ(Peek32(kCore + kCoreScanList), 0u) << "the buffers are released";
        EXPECT_EQ(Peek32(kCore + kCoreJoinBuffer), 0u);
    }
}

TEST_F(TlibDispatchTest, OnlyAJoinAnswerOf0WithCount1Joins) {
    joins = {2, 0, 0}, joinCounts = {1, 0x10001, 1}; // a count word of 0x10001 is not 1
    Setting(kTlibReqScanInterval, 0xFFF9);           // -7: the setting is signed, handed on as a word
    replies = {~0u};
    Run();
    EXPECT_EQ(joinCalls, 3u);
    EXPECT_EQ(waits, (std::vector<u32>{0xFFFFFFF9, 0xFFFFFFF9}));
    EXPECT_EQ(sends, (std::vector<u32>{0}));
}

TEST_F(TlibDispatchTest, AttemptsBelow0ScanOnceAndNeverJoin) {
    Setting(kTlibReqScanTries, 0xFFFE); // -2: the attempt counts compare signed
    scanPeers = {1};
    EXPECT_EQ(Run(), ~0u);
    EXPECT_EQ(joinCalls, 0u) << "no join attempt";
    EXPECT_EQ(scanArgs.size(), 1u);
    EXPECT_EQ(Status(), 15u);
}

TEST_F(TlibDispatchTest, DescriptorZeroIsASocketAndANegativeOneFails) {
    descriptor = ~0u; // the first open gives 0
    EXPECT_EQ(Run(), 0u);
    ASSERT_EQ(binds.size(), 3u);
    EXPECT_EQ(binds[0].socket, 0u);
    EXPECT_EQ(sendSockets, (std::vector<u32>{0, 1, 2}));
    PlantRequest();
    binds.clear(), sends.clear();
    descriptor = static_cast<u32>(-9); // the open gives -8
    EXPECT_EQ(Run(), ~0u);
    EXPECT_EQ(Status(), 15u);
    EXPECT_TRUE(binds.empty());
    EXPECT_TRUE(sends.empty());
    EXPECT_EQ(Peek32(kSocketWord), static_cast<u32>(-8)) << "stored as the open gave it";
    // A descriptor past a halfword is closed, polled and handed on whole.
    PlantRequest();
    binds.clear(), sends.clear(), sendSockets.clear(), closes.clear();
    descriptor = 0x0001233F;
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(sendSockets, (std::vector<u32>{0x12340, 0x12341, 0x12342}));
    EXPECT_EQ(closes, (std::vector<u32>{0x12340, 0x12341, 0x12342}));
    ASSERT_EQ(binds.size(), 3u);
    EXPECT_EQ(binds[2].socket, 0x12342u);
    // A bind that gives -1 fails the request as well.
    PlantRequest();
    binds.clear(), sends.clear();
    descriptor = ~0u, bindResults = {~0u};
    EXPECT_EQ(Run(), ~0u);
    EXPECT_EQ(Status(), 15u);
    EXPECT_EQ(binds.size(), 1u);
    EXPECT_TRUE(sends.empty());
}

TEST_F(TlibDispatchTest, SendFailureRecordsTheState) {
    replies = {1};
    sendResults = {0, ~0u};
    EXPECT_EQ(Run(), ~0u);
    EXPECT_EQ(Status(), 15u);
    EXPECT_EQ(LastError(), 0x1001u);
    EXPECT_EQ(Peek32(kSocketWord), 4u) << "the socket is left for the message step to close";
}

// The message step over the dispatcher: the receive buffer it allocates is
// the dispatcher's, every block comes back, and the socket a failed exchange
// leaves open is closed by the step; the stage reset before the dispatch is
// not reported.
TEST_F(TlibDispatchTest, TheMessageStepRunsTheRequestAndClosesWhatTheDispatcherLeft) {
    struct Case {
        const char* what;
        u32 kinds;
        std::deque<u32> sendResults;
        u32 result, status;
        std::vector<u32> closes, stages;
    };
    for (const Case& c : {
             Case{"the whole exchange", 1, {}, 0, 0, {3, 4, 5}, {0, 1, 4}},
             Case{"a failed state-1 send leaves socket 4", 1, {0, ~0u}, ~0u, 15, {3, 4}, {0, 1}},
             Case{"no kind 0", 2, {}, ~0u, 15, {}, {}},
         }) {
        SCOPED_TRACE(c.what);
        PlantRequest();
        Put16(kRequest + kTlibReqKinds, c.kinds);
        Plant32(kLinkFlags + kLinkSecondNetwork, 0), Plant32(kSocketWord, ~0u);
        Plant32(kCore + kCoreScanList, 0), Plant32(kCore + kCoreJoinBuffer, 0);
        sendResults = c.sendResults;
        closes.clear(), stages.clear(), allocated.clear(), freed.clear(), live.clear();
        descriptor = 2;
        EXPECT_EQ(CallWith(TlibMessageStep_routine.address, {kRequest}).r0, c.result);
        EXPECT_EQ(Status(), c.status);
        ASSERT_FALSE(allocated.empty());
        EXPECT_EQ(allocated.front(), kBufferBytes) << "the receive buffer first";
        EXPECT_EQ(freed.back(), Peek32(kCore + kCoreBuffer)) << "given back after the dispatcher's own blocks";
        EXPECT_TRUE(live.empty()) << "every block is given back";
        EXPECT_EQ(closes, c.closes);
        EXPECT_EQ(Peek32(kSocketWord), c.closes.empty() || c.result == 0 ? ~0u : c.closes.back());
        EXPECT_EQ(stages, c.stages);
    }
}

// The error table's case code, interpreted in the game, finishes the request
// from the dispatcher's frame: here a double at the table's target that reads
// the request from its frame slot and returns as the dispatcher's epilogue does.
template <class Base>
class WithErrorTable : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        for (u32 i = 0; i < 7; i++) this->Put16(Base::kCaseTable + 2 * i, Base::kCaseCode - 0x0232E822);
        // The offsets are signed: code 16's case code lies below the table.
        this->Put16(Base::kCaseTable + 2, (kCaseCodeBelow - 0x0232E822) & 0xFFFF);
        this->AddRows({RegistryEntry{Base::kCaseCode, 1, 2, 0, 0, &CaseCode},
                       RegistryEntry{kCaseCodeBelow, 1, 2, 0, 0, &CaseCode}});
        cases.clear();
    }
    static void CaseCode() {
        u32* r = recomp.regs;
        const u32 error = RecompRead32(Base::kCore + kCoreLastError);
        cases.push_back(error);
        const u32 q = RecompRead32(r[fen::SP] + 8);
        RecompWrite8(q + kTlibReqStatus, 0x40 + error - 15);
        r[fen::SP] += 200;
        for (u32 k = 3; k <= 7; k++, r[fen::SP] += 4) r[k] = RecompRead32(r[fen::SP]);
        const u32 pc = RecompRead32(r[fen::SP]);
        r[fen::SP] += 4;
        r[0] = 0x55;
        fen::ReturnTo(pc);
    }
    static inline std::vector<u32> cases;
    static constexpr u32 kCaseCodeBelow = 0x0232E700;
};
using TlibDispatchErrorTest = WithErrorTable<TlibDispatchTest>;

TEST_F(TlibDispatchErrorTest, ExchangeTimeOutsEndInTheErrorTable) {
    struct Case {
        const char* what;
        u32 triesB;
        std::deque<u32> polls, replies;
        u32 error, sendCount, waitCount;
        u32 interval = 0x2D, wait = 0x2D; // the exchange's interval setting and the wait it gives
    };
    for (const Case& c : {
             Case{"state 0 silent", 2, std::deque<u32>(10, 0), {}, 15, 3, 2},
             Case{"state 0 silent, interval -1", 2, std::deque<u32>(10, 0), {}, 15, 3, 2, 0xFFFF, 100},
             Case{"state 0 silent, interval -7", 2, std::deque<u32>(10, 0), {}, 15, 3, 2, 0xFFF9, 0xFFFFFFF9},
             Case{"state 0 silent, tries below 0", 0xFFFE, std::deque<u32>(10, 0), {}, 15, 1, 0},
             Case{"state 0 silent, 0x100 tries", 0x100, std::deque<u32>(0x400, 0), {}, 15, 0x101, 0x100},
             Case{"state 0 polls failing", 2, std::deque<u32>(10, ~0u), {}, 15, 3, 2},
             Case{"state 1 silent", 1, {1, 0, 0}, {1}, 16, 3, 1},
             Case{"state 2 silent", 0, {1, 1, 0}, {1, 2}, 17, 3, 0},
             Case{"state 0 rejected", 1, {}, {0, 0}, 15, 2, 1},
             Case{"state 1 repeated", 1, {}, {1, 1, 1}, 16, 3, 1},
             Case{"state 2 repeated", 1, {}, {1, 2, 2, 2}, 17, 4, 1},
             Case{"a failed reply", 1, {}, {1, ~0u}, 1, 2, 0},
         }) {
        SCOPED_TRACE(c.what);
        PlantRequest();
        Setting(kTlibReqExchangeTries, c.triesB);
        // The scan's interval apart from the exchange's: only the latter paces the exchange.
        Setting(kTlibReqScanInterval, 0x33), Setting(kTlibReqExchangeInterval, c.interval);
        polls = c.polls, replies = c.replies;
        sends.clear(), waits.clear(), cases.clear();
        Plant32(kLinkFlags + kLinkSecondNetwork, 0);
        Plant32(kCore + kCoreLastError, 0);
        ForgetCalls();
        const u32 result = Run();
        EXPECT_EQ(sends.size(), c.sendCount);
        EXPECT_EQ(waits, std::vector<u32>(c.waitCount, c.wait));
        EXPECT_EQ(Peek32(kSocketWord), ~0u) << "the failure end closes the socket";
        if (c.error >= 15) {
            EXPECT_EQ(LastError(), c.error);
            EXPECT_EQ(cases, std::vector<u32>{c.error});
            EXPECT_EQ(result, 0x55u);
            EXPECT_EQ(Status(), 0x40 + c.error - 15);
        } else {
            EXPECT_TRUE(cases.empty());
            EXPECT_EQ(result, ~0u);
            EXPECT_EQ(Status(), 15u) << "a last error outside the table";
        }
        EXPECT_EQ(callSp, nds->arm9.R[13]) << "the frame is left as the epilogue leaves it";
    }
}

TEST_F(TlibDispatchTest, ARepeatedStateOneCycleSendsAgainWithoutSwitching) {
    replies = {1, 1, 2, 100};
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(sends, (std::vector<u32>{0, 1, 1, 2}));
    EXPECT_EQ(scanArgs, (std::vector<u32>{0x11, 0x12, 0x13}));
    EXPECT_EQ(binds.size(), 3u);
    EXPECT_EQ(waits, (std::vector<u32>{100})) << "the repeat waits once";
}

TEST_F(TlibDispatchTest, AStateTwoSwitchBeforeAnyStateOneSwitchBindsToAddress0) {
    replies = {2, 100};
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(sends, (std::vector<u32>{0, 2}));
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_EQ(binds[1].address, 0u);
    EXPECT_EQ(binds[1].port, kPorts[2]);
    EXPECT_EQ(starts.back(), (std::vector<u32>{0, __builtin_bswap32(kSecondMask), 0}));
    EXPECT_EQ(Peek8(kLinkFlags + kLinkSecondNetwork), 0u);
}

TEST_F(TlibDispatchTest, TheStateOneScanCarriesOnTheFirstJoinsAttemptCount) {
    // The first join ends after one wait with the counter at 1; the state-1
    // scan goes on from there: three scans and two waits, not four and three.
    Setting(kTlibReqScanTries, 3);
    Setting(kTlibReqScanInterval, 0x33), Setting(kTlibReqExchangeInterval, 0x2D);
    joinCounts = {0, 1};
    scanPeers = {1, 0, 0, 0, 0};
    EXPECT_EQ(Run(), ~0u);
    EXPECT_EQ(Status(), 1u);
    EXPECT_EQ(scanArgs, (std::vector<u32>{0x11, 0x12, 0x12, 0x12}));
    EXPECT_EQ(waits, (std::vector<u32>{0x33, 0x33, 0x33})) << "one join wait, two scan waits, the scan's interval";
}

TEST_F(TlibDispatchTest, AResultThatCannotBeComposedGivesStatus6) {
    Put8(kSources + kResultSourceName, 0x0A);
    EXPECT_EQ(Run(), ~0u);
    EXPECT_EQ(Status(), 6u);
    EXPECT_EQ(closes.size(), 3u);
}

// A socket stop that fails ends the request with status 15 wherever it comes: before either
// network switch goes on to scan, and at both ends before the result or the error table. So does
// a switch's own scan, join or socket start that fails: nothing of the switch after it.
TEST_F(TlibDispatchErrorTest, AFailedSocketStopOrSwitchStepEndsTheRequestWithStatus15) {
    struct Case {
        const char* what;
        std::deque<u32> stopResults = {}, polls = {};
        std::vector<u32> sends = {}, scanArgs = {}, closes = {}, stages = {};
        u32 secondNetwork = 0;
        std::deque<u32> startResults = {};
        std::deque<u32> scanPeers = {}, joins = {};
        u32 joinCalls = 0; // one join a scan, each answered at once unless `joins` says otherwise
    };
    const u32 kFails = static_cast<u32>(-1);
    // clang-format off
    const Case rows[] = {
        {.what = "the state-1 switch", .stopResults = {kFails}, .sends = {0}, .scanArgs = {0x11}, .closes = {3},
         .stages = {0, 1}, .joinCalls = 1},
        // the second network is neither flagged nor opened when its sockets do not start
        {.what = "the state-1 switch's socket start", .sends = {0}, .scanArgs = {0x11, 0x12}, .closes = {3},
         .stages = {0, 1}, .startResults = {0, kFails}, .joinCalls = 2},
        {.what = "the state-2 switch", .stopResults = {0, kFails}, .sends = {0, 1}, .scanArgs = {0x11, 0x12},
         .closes = {3, 4}, .stages = {0, 1}, .secondNetwork = 1, .joinCalls = 2},
        {.what = "the success end", .stopResults = {0, 0, kFails}, .sends = {0, 1, 2}, .scanArgs = {0x11, 0x12, 0x13},
         .closes = {3, 4, 5}, .stages = {0, 1, 4}, .secondNetwork = 1, .joinCalls = 3},
        {.what = "the state-1 switch's join", .sends = {0}, .scanArgs = {0x11, 0x12}, .closes = {3}, .stages = {0, 1},
         .joins = {0, kFails}, .joinCalls = 2},
        {.what = "the state-2 switch's scan", .sends = {0, 1}, .scanArgs = {0x11, 0x12, 0x13}, .closes = {3, 4},
         .stages = {0, 1, 4}, .secondNetwork = 1, .scanPeers = {1, 1, kFails}, .joinCalls = 2},
        {.what = "the state-2 switch's join", .sends = {0, 1}, .scanArgs = {0x11, 0x12, 0x13}, .closes = {3, 4},
         .stages = {0, 1, 4}, .secondNetwork = 1, .joins = {0, 0, kFails}, .joinCalls = 3},
        {.what = "the state-2 switch's socket start", .sends = {0, 1}, .scanArgs = {0x11, 0x12, 0x13},
         .closes = {3, 4}, .stages = {0, 1, 4}, .secondNetwork = 1, .startResults = {0, 0, kFails}, .joinCalls = 3},
        {.what = "the end of a silent exchange", .stopResults = {kFails}, .polls = std::deque<u32>(20, 0),
         .sends = std::vector<u32>(11, 0), .scanArgs = {0x11}, .closes = {3}, .stages = {0, 1}, .joinCalls = 1},
    };
    // clang-format on
    for (const Case& c : rows) {
        SCOPED_TRACE(c.what);
        PlantRequest();
        Plant32(kLinkFlags + kLinkSecondNetwork, 0), Plant32(kCore + kCoreLastError, 0);
        Plant32(kRequest + kTlibResult + 24, 0x5A5A5A5A); // where a composed result would put its name
        stopResults = c.stopResults, polls = c.polls, startResults = c.startResults;
        scanPeers = c.scanPeers, joins = c.joins, joinCalls = 0;
        sends.clear(), scanArgs.clear(), closes.clear(), stages.clear(), cases.clear(), binds.clear();
        descriptor = 2;
        EXPECT_EQ(Run(), ~0u);
        EXPECT_EQ(Status(), 15u);
        EXPECT_TRUE(stopResults.empty()) << "no stop after the failed one";
        EXPECT_TRUE(startResults.empty());
        EXPECT_EQ(sends, c.sends);
        EXPECT_EQ(scanArgs, c.scanArgs);
        EXPECT_EQ(closes, c.closes);
        EXPECT_EQ(descriptor, c.closes.back()) << "no socket opened after the last one closed";
        EXPECT_EQ(stages, c.stages);
        EXPECT_EQ(Peek32(kSocketWord), ~0u) << "closed before the stop";
        EXPECT_EQ(Peek8(kLinkFlags + kLinkSecondNetwork), c.secondNetwork);
        EXPECT_EQ(Peek32(kCore + kCoreScanList), 0u) << "the buffers are released";
        EXPECT_EQ(Peek32(kCore + kCoreJoinBuffer), 0u);
        EXPECT_EQ(Peek8(kRequest + kTlibResult + 24), 0x5Au) << "no result composed";
        EXPECT_TRUE(cases.empty()) << "the error table is not reached";
        EXPECT_EQ(joinCalls, c.joinCalls) << "no join after the failed step";
        EXPECT_TRUE(scanPeers.empty() && joins.empty()) << "every scripted scan and join answered";
    }
}

// A whole request over the library's real message layer: the hello, mask
// request and finish are built, scrambled and (the mask request) enciphered
// by the translated builders, and the peer's replies are judged by the real
// packet check and reply handlers. The peer is played by the socket doubles:
// it answers each datagram with the reply of its state, carrying the
// console's identity with the next sequence number. The settings and item
// record parsers (interpreted case code) are doubles on their contracts.
class TlibDispatchWireTest : public TlibDispatchTest {
protected:
    static constexpr u32 kGlobalId = 0x0216D000, kKeyText = 0x0216D020, kCrcTable = 0x0216E000,
                         kCipherKeys = 0x0216D100, kSettings = 0x0216D200, kFlag = 0x0216D400, kItems = 0x0216F000,
                         kScratch = 0x0216D500, kPeerPort = 0x1F90;
    using Bytes = std::vector<u8>;
    struct Sent {
        u32 type, address;
        Bytes id, body;
    };

    void SetUp() override {
        TlibDispatchTest::SetUp();
        for (const auto* routine : {&TlibStateMessageSend_routine, &TlibPacketCheck_routine, &TlibReplyState0_routine,
                                    &TlibReplyState1_routine, &TlibReplyState2_routine})
            RemoveRow(routine->address & ~1u);
        for (u32 pool : {0x0232F6C0u, 0x0232F7A0u, 0x0232F80Cu, 0x0232F8A0u, 0x0232F9B0u, 0x0232EED0u})
            Plant32(pool, kCore);
        for (u32 pool : {0x0232F6C4u, 0x0232F7A4u, 0x0232F810u}) Plant32(pool, kBufferBytes);
        for (u32 pool : {0x0232F6C8u, 0x0232F8F4u, 0x0232F068u, 0x0232F0ACu}) Plant32(pool, kGlobalId);
        for (u32 pool : {0x0232F6CCu, 0x0232F7A8u, 0x0232F814u, 0x0232F064u, 0x0232F0F8u}) Plant32(pool, kKeyText);
        PlantString(kKeyText, "Gloam!");
        for (u32 pool : {0x0232F89Cu, 0x0232F9B4u}) Plant32(pool, kLinkFlags);
        Plant32(0x0232F9AC, kPeerPort);
        Plant32(0x0232FBB0, kCrcTable), Plant32(0x0232FC20, 0xEDB88320), Plant32(0x0232FB48, 0);
        Plant32(0x0232FA2C, kCipherKeys), Plant32(0x0232FA30, kCipherKeys + 2);
        Plant32(0x0232FAB4, kCipherKeys + 0x10), Plant32(0x0232FAB8, kCipherKeys + 0x12);
        Plant32(0x0232EDF4, kSettings), Plant32(0x0232EDF8, kFlag), Plant32(0x0232EEC8, kItems);
        Plant32(0x0232EECC, 0x0216D600);
        Plant32(kRandom + kRandomMultiplier, 0x41C64E6D), Plant32(kRandom + kRandomIncrement, 0x3039);
        Plant32(kRandom + kRandomValue, 99), Plant32(kRandomScalePool, 0xFFFF);
        Fill(kGlobalId, 8, 0);
        Plant32(kCore + kCoreBodyMode, 1);
        // The settings reply's case code names the second network; the item
        // reply's offers kind 0.
        Ov2Fake(TlibSettingsRecordParse_routine.address, [](u32* r) {
            EXPECT_EQ(r[1], kSettings);
            RecompWrite32(kCore + kCorePeerAddress, kSecondNet);
            RecompWrite32(kCore + kCoreNetmask, kSecondMask);
            return 0u;
        });
        Ov2Fake(TlibItemRecordParse_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], 0u);
            RecompWrite32(kCore + kCoreOffered, RecompRead32(kCore + kCoreOffered) | 1);
            return 0u;
        });
        // The console's datagrams, read back as the peer sees them.
        Fake(SockSendTo_routine.address, [this](u32* r) {
            const u32 to = fen::StackArg(0);
            Sent s{};
            s.type = RecompRead8(r[1] + 6) << 8 | RecompRead8(r[1] + 7);
            for (u32 i = 0; i < 4; i++) s.address = s.address << 8 | RecompRead8(to + 4 + i);
            for (u32 i = 0; i < 8; i++) RecompWrite8(kScratch + i, RecompRead8(r[1] + 16 + i));
            GuestCall(TlibIdentityScramble_routine.address, {kScratch, 8, kKeyText, 6});
            for (u32 i = 0; i < 8; i++) s.id.push_back(RecompRead8(kScratch + i));
            for (u32 i = 24; i < r[2]; i++) s.body.push_back(RecompRead8(r[1] + i));
            if ((RecompRead8(r[1] + 13) & 15) != 0) {
                // A ciphered body: deciphered with the prefix and the console's known identity.
                const u32 n = RecompRead8(r[1] + 24) << 8 | RecompRead8(r[1] + 25);
                GuestCall(TlibBodyDecrypt_routine.address, {r[1] + 28, kScratch + 0x40, n, RecompRead8(r[1] + 14)},
                          {r[1] + 26, kGlobalId, 8});
                s.body.clear();
                for (u32 i = 0; i < n; i++) s.body.push_back(RecompRead8(kScratch + 0x40 + i));
            }
            wire.push_back(s);
            return r[2];
        });
        // The peer's reply to the last datagram.
        Fake(SockRecvFrom_routine.address, [this](u32* r) {
            const Sent& last = wire.back();
            const u32 state = last.type == 0x1000 ? 0 : last.type == 0x2000 ? 1 : 2;
            Bytes id = last.id;
            const u32 seq = (id[6] << 8 | id[7]) + (staleStates.count(state) ? 0 : 1);
            id[6] = static_cast<u8>(seq >> 8), id[7] = static_cast<u8>(seq);
            for (u32 i = 0; i < 8; i++) RecompWrite8(kScratch + i, id[i]);
            GuestCall(TlibIdentityScramble_routine.address, {kScratch, 8, kKeyText, 6});
            const Bytes body = bodies.count(state) ? bodies[state]
                               : state == 0        ? Bytes{1, 0, 0, 4, 2, 0, 0, 4}
                               : state == 1        ? Bytes{9, 0, 0, 4, 1, 0, 0, 0}
                                                   : resultBody;
            const u32 type = kReplyTypes[state], b = r[1];
            Bytes d = {0, 1, 0, 0, 0, 0, static_cast<u8>(type >> 8), static_cast<u8>(type), 0, 0, 0, 8, 0, 0, 0, 17};
            for (u32 i = 0; i < 8; i++) d.push_back(RecompRead8(kScratch + i));
            d.insert(d.end(), body.begin(), body.end());
            for (u32 i = 0; i < d.size(); i++) RecompWrite8(b + i, d[i]);
            return static_cast<u32>(d.size());
        });
    }
    std::vector<Sent> wire;
    Bytes resultBody = {7, 0, 0, 4, 0, 0, 0, 0}; // the peer's result record: code 0
    std::map<u32, Bytes> bodies;                 // another reply body for a state
    std::set<u32> staleStates;                   // states whose replies repeat the sequence number
};

TEST_F(TlibDispatchWireTest, ARequestRunsOverTheRealMessageLayer) {
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(Status(), 0u);
    ASSERT_EQ(wire.size(), 3u);
    const Bytes own = {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56};
    const u32 types[] = {0x1000, 0x2000, 0x3000};
    for (u32 k = 0; k < 3; k++) {
        EXPECT_EQ(wire[k].type, types[k]);
        EXPECT_EQ(Bytes(wire[k].id.begin(), wire[k].id.begin() + 6), own)
            << "each step's nonce carries the own address";
    }
    EXPECT_EQ(wire[0].address, 0xFFFFFFFFu) << "the hello is broadcast";
    EXPECT_EQ(wire[1].address, kSecondNet) << "after the move, to the peer";
    EXPECT_EQ(wire[2].address, kSecondNet);
    EXPECT_EQ(wire[1].body, (Bytes{2, 0, 0, 4, 0, 0, 0, 1})) << "the requested kinds, deciphered";
    EXPECT_TRUE(wire[2].body.empty());
    // The hello's record: the payload "ab" under the request byte, then type 0x60.
    EXPECT_EQ(Bytes(wire[0].body.begin(), wire[0].body.begin() + 12),
              (Bytes{0, 0, 0, 20, 0, 1, 0, 3, 0, 10, 'a', 'b'}));
    EXPECT_EQ(Peek32(kFlag), 0u) << "the settings reply came without flag bit 4";
    EXPECT_EQ(Peek16(kRequest + kTlibReqKinds), 1u);
    EXPECT_EQ(Peek8(kRequest + kTlibResult + 24), 'p') << "the result is composed";
    EXPECT_EQ(stages, (std::vector<u32>{0, 1, 2, 3, 4, 5}));
}

// A peer that ends the exchange with a failing result (code 5): the real
// result handler records error 24, outside the error table, and the request
// fails with status 15 once the socket is closed.
TEST_F(TlibDispatchWireTest, APeersFailingResultFailsTheRequest) {
    resultBody = {7, 0, 0, 4, 0, 0, 0, 5};
    EXPECT_EQ(Run(), ~0u);
    EXPECT_EQ(Status(), 15u);
    EXPECT_EQ(LastError(), 24u);
    ASSERT_EQ(wire.size(), 3u) << "the finish was sent and answered";
    EXPECT_EQ(Peek32(kSocketWord), ~0u) << "the failure end closes the socket";
    EXPECT_EQ(Peek8(kRequest + kTlibResult + 24), 0u) << "no result is composed";
}

// The exchange's time-outs and failures over the real message layer: the
// peer's silence, stale replies the identity check rejects, and a failing
// result record, through the real send, check and reply handlers.
using TlibDispatchWireErrorTest = WithErrorTable<TlibDispatchWireTest>;

TEST_F(TlibDispatchWireErrorTest, SilenceRejectionsAndFailuresEndTheExchange) {
    struct Case {
        const char* what;
        u32 triesB;
        std::deque<u32> polls;
        std::set<u32> stale;
        std::map<u32, Bytes> bodies;
        u32 error, sendCount, waitCount;
    };
    for (const Case& c : {
             Case{"state 0 silent", 2, std::deque<u32>(10, 0), {}, {}, 15, 3, 2},
             Case{"state 1 silent", 1, {1, 0, 0}, {}, {}, 16, 3, 1},
             Case{"state 2 silent", 0, {1, 1, 0}, {}, {}, 17, 3, 0},
             Case{"state 0 replies stale", 1, {}, {0}, {}, 15, 2, 1},
             Case{"state 1 ends with result 5", 1, {}, {}, {{1, Bytes{7, 0, 0, 4, 0, 0, 0, 5}}}, 24, 2, 0},
         }) {
        SCOPED_TRACE(c.what);
        PlantRequest();
        Setting(kTlibReqExchangeTries, c.triesB);
        Setting(kTlibReqScanInterval, 0x33), Setting(kTlibReqExchangeInterval, 0x2D);
        polls = c.polls, staleStates = c.stale, bodies = c.bodies;
        wire.clear(), waits.clear(), cases.clear();
        Fill(kGlobalId, 8, 0);
        Plant32(kLinkFlags + kLinkSecondNetwork, 0);
        Plant32(kCore + kCoreLastError, 0);
        const u32 result = Run();
        EXPECT_EQ(wire.size(), c.sendCount);
        EXPECT_EQ(waits, std::vector<u32>(c.waitCount, 0x2D)) << "the exchange's interval";
        EXPECT_EQ(LastError(), c.error);
        EXPECT_EQ(Peek32(kSocketWord), ~0u) << "the failure end closes the socket";
        if (c.error <= 21) {
            EXPECT_EQ(cases, std::vector<u32>{c.error});
            EXPECT_EQ(result, 0x55u);
            EXPECT_EQ(Status(), 0x40 + c.error - 15);
        } else {
            EXPECT_TRUE(cases.empty());
            EXPECT_EQ(result, ~0u);
            EXPECT_EQ(Status(), 15u) << "a last error outside the table";
        }
        EXPECT_EQ(callSp, nds->arm9.R[13]) << "the frame is left as the epilogue leaves it";
    }
}

} // namespace
} // namespace peer_dispatch_test
