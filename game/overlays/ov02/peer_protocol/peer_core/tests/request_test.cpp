// The library core's request entry and state routines on a real console,
// with the real dispatcher: a request without kind 0 is the one it refuses at
// once (last error 19), which tells a step that reached it from one that
// refused first. The step over a whole exchange is in the dispatcher's tests.
// The socket close forwarder's target and the application's stage callback
// are doubles at their addresses.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/peer_protocol/peer_core/tests/peer_fixture.h"

namespace peer_request_test {
namespace {
using namespace peertest;

class TlibRequestTest : public PeerTest {
protected:
    static constexpr u32 kRequest = 0x02160000, kClose = 0x02390120;

    void SetUp() override {
        PeerTest::SetUp();
        Plant32(kSocketCloseRoutinePool, kClose);
        Returns(kClose, 0);
        UseStageCallback();
        // The dispatcher's words: the request's settings, the core and the status byte.
        Plant32(0x0232E1D4, kTlibReqScanTries), Plant32(0x0232E1D8, kTlibReqExchangeTries);
        Plant32(0x0232E1DC, kTlibReqReplyTimeout);
        Plant32(0x0232E1E0, kCore), Plant32(0x0232E1E4, kTlibReqStatus);
    }
    // A valid request: kinds 1, payload "ab", every setting -1.
    void PlantRequest(u32 length = 3) {
        Fill(kRequest, 0x26C, 0);
        Put16(kRequest + kTlibReqKinds, 0x31);
        Put8(kRequest + kTlibReqByte, 0x5A);
        Put16(kRequest + kTlibReqPayloadLength, length);
        Fill(kRequest + kTlibReqPayload, length - 1, 0x61);
        for (u32 i = 0; i < 5; i++) Put16(kRequest + kTlibReqScanTries + 2 * i, 0xFFFF);
    }
};

TEST_F(TlibRequestTest, StepRefusesBadRequestsWithStatus15BeforeAnyAllocation) {
    struct Case {
        const char* what;
        u32 length, setting, value;
        bool lastByteSet, noFreeRoutine, accepted;
    };
    const u32 none = 0xFF;
    for (const Case& c : {
             Case{"payload 256", 256, none, 0, false, false, true},
             Case{"payload 257", 257, none, 0, false, false, false},
             Case{"payload 0", 0, none, 0, false, false, false},
             Case{"last byte not 0", 3, none, 0, true, false, false},
             Case{"scan tries 0", 3, 0, 0, false, false, false},
             Case{"scan tries 256", 3, 0, 0x100, false, false, true}, // a whole halfword, not its low byte
             Case{"exchange tries 0", 3, 2, 0, false, false, false},
             Case{"exchange tries 256", 3, 2, 0x100, false, false, true},
             Case{"scan interval 0", 3, 1, 0, false, false, true},
             Case{"exchange interval 0", 3, 3, 0, false, false, true},
             Case{"reply timeout 0", 3, 4, 0, false, false, true},
             Case{"setting -2", 3, 4, 0xFFFE, false, false, false},
             Case{"scan tries -2", 3, 0, 0xFFFE, false, false, false},
             Case{"no free routine", 3, none, 0, false, true, false},
         }) {
        ForgetCalls(), allocated.clear(), freed.clear();
        PlantRequest(c.length == 0 ? 3 : c.length);
        if (c.length == 0) Put16(kRequest + kTlibReqPayloadLength, 0);
        if (c.setting != none) Put16(kRequest + kTlibReqScanTries + 2 * c.setting, c.value);
        if (c.lastByteSet) Put8(kRequest + kTlibReqPayload + 2, 1);
        Plant32(kFreeWord, c.noFreeRoutine ? 0 : kFreeFn);
        Put16(kRequest + kTlibReqKinds, 0x30);
        Plant32(kCore + kCoreLastError, 0);
        // Buffers to release, unless no free routine could take them.
        const u32 join = c.noFreeRoutine ? 0 : 0x02170000, scan = c.noFreeRoutine ? 0 : 0x02170100;
        Plant32(kCore + kCoreJoinBuffer, join), Plant32(kCore + kCoreScanList, scan);
        SCOPED_TRACE(c.what);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibMessageStep_routine, {kRequest}).r0, ~0u);
        // Refused: the status byte and both buffers released, nothing else. Taken: the
        // dispatcher's own state (its tests check it) with the receive buffer's word.
        std::vector<ChangedBytes> rows{At8(kRequest + kTlibReqStatus, kTlibStatusFailed)};
        if (join) rows = rows + std::vector{At32(kCore + kCoreJoinBuffer, 0), At32(kCore + kCoreScanList, 0)};
        if (c.accepted) rows = watch.AsLeftWithin({{kCore, kCore + 0x400}, {kStage, kStage + 0x20}}) + rows;
        watch.ExpectChanges(rows);
        EXPECT_EQ(Peek32(kCore + kCoreLastError), c.accepted ? 19u : 0u) << "the dispatcher ran";
        EXPECT_EQ(allocated, c.accepted ? std::vector<u32>{kBufferBytes} : std::vector<u32>{});
        if (!c.accepted && join) {
            EXPECT_EQ(freed, (std::vector<u32>{join, scan})) << "join buffer, scan list";
        }
    }
}

TEST_F(TlibRequestTest, StepRefusesWhenTheReceiveBufferCannotBeHad) {
    PlantRequest();
    Returns(kAllocFn, 0);
    Plant32(kCore + kCoreScanList, 0x02170000), Plant32(kCore + kCoreJoinBuffer, 0); // a scan list, no join buffer
    Plant32(kCore + kCorePayload, 0x5A5A5A5A);
    Returns(kFreeFn, 0);
    Plant32(kCore + kCoreBuffer, 0x5A5A5A5A);
    // The failed buffer's word, the status byte, the scan list released: the dispatcher never
    // took the request (the payload word stays).
    EXPECT_EQ(CallChanging(TlibMessageStep_routine, {kRequest},
                           {At32(kCore + kCoreBuffer, 0), At8(kRequest + kTlibReqStatus, kTlibStatusFailed),
                            At32(kCore + kCoreScanList, 0)}),
              ~0u);
    ExpectCallsTo(kFreeFn, {{0x02170000}});
}

TEST_F(TlibRequestTest, BuffersReleaseFreesTheJoinBufferThenTheScanList) {
    struct Case {
        u32 join, scan;
        std::vector<u32> frees;
    };
    for (const Case& c : {Case{0x02170000, 0x02170100, {0x02170000, 0x02170100}}, Case{0, 0x02170100, {0x02170100}},
                          Case{0x02170000, 0, {0x02170000}}, Case{0, 0, {}}}) {
        freed.clear();
        Plant32(kCore + kCoreJoinBuffer, c.join), Plant32(kCore + kCoreScanList, c.scan);
        std::vector<ChangedBytes> rows;
        if (c.join) rows.push_back(At32(kCore + kCoreJoinBuffer, 0));
        if (c.scan) rows.push_back(At32(kCore + kCoreScanList, 0));
        CallChanging(TlibBuffersRelease_routine, {}, rows);
        EXPECT_EQ(freed, c.frees);
    }
}

TEST_F(TlibRequestTest, CallsPassTheArgumentRegistersToTheApplicationsRoutines) {
    // r1 holds the routine's own address as the call takes it (bit 0 would switch the mode).
    Fake(kAllocFn, [](u32* r) {
        EXPECT_EQ(r[0], 0x40u);
        EXPECT_EQ(r[1], kAllocFn);
        EXPECT_EQ(r[2], 0x22u);
        EXPECT_EQ(r[3], 0x33u);
        r[3] = 0x99;
        return 0x02180000u;
    });
    MemoryWatch watch = WatchMemory();
    const auto out = Call(TlibCallAlloc_routine, {0x40, 0, 0x22, 0x33});
    watch.ExpectUnchanged();
    EXPECT_EQ(out.r0, 0x02180000u);
    EXPECT_EQ(Reg(3), 0x33u) << "r3 is kept across the call";
    u32 freeTarget = 0;
    Fake(kFreeFn, [&](u32* r) {
        freed.push_back(r[0]), freeTarget = r[1];
        return 0x5Au;
    });
    EXPECT_EQ(CallChanging(TlibCallFree_routine, {0x02180000, 0, 0x22, 0x33}, {}), 0x5Au);
    EXPECT_EQ(freed, (std::vector<u32>{0x02180000}));
    EXPECT_EQ(freeTarget, kFreeFn);
    EXPECT_EQ(Reg(3), 0x33u);
}

TEST_F(TlibRequestTest, CoreInitTakesTheRequestAndResetsTheState) {
    PlantRequest(5);
    Fill(kBlock8, 16, 0xAA), Fill(kBlock28, 28, 0xBB), Fill(kCore, 0x40, 0xCC), Fill(kLinkFlags, 0x20, 0xDD);
    // The blocks cleared (8 and 28 bytes, nothing past them), the payload, its length and the
    // kinds (the low four bits) taken, the flags' bytes; the netmask is the reply handlers'.
    CallChanging(TlibCoreInit_routine, {kRequest},
                 {ZerosAt(kBlock8, 8), ZerosAt(kBlock28, 28), At32(kCore + kCoreLastError, 1),
                  At32(kCore + kCorePayload, kRequest + 6), At32(kCore + kCorePayloadLength, 5),
                  At32(kCore + kCoreRequested, 1), At32(kCore + kCoreOffered, 0),
                  At32(kCore + kCorePeerAddress, kInitialPeer), At8(kLinkFlags + kLinkRequestByte, 0x5A),
                  At8(kLinkFlags + kLinkSecondNetwork, 0)});
    EXPECT_EQ(CallChanging(TlibLastErrorSet_routine, {0x81002}, {At32(kCore + kCoreLastError, 0x81002)}), 0x81002u);
    EXPECT_EQ(CallChanging(TlibLastErrorGet_routine, {}, {}), 0x81002u);
}

TEST_F(TlibRequestTest, StageIsReportedOncePerChangeAndNeverForTheReset) {
    const std::vector<u32> stages = {~0u, 0, 0, 1, ~0u, 1, 4, 4};
    u32 kept = Peek32(kStage + kStageWord);
    for (u32 s : stages) {
        // The word is stored on a change and on the reset; a repeat stores nothing.
        const bool stores = s == ~0u || s != kept;
        EXPECT_EQ(CallChanging(TlibStageSet_routine, {s},
                               stores ? std::vector{At32(kStage + kStageWord, s)} : std::vector<ChangedBytes>{}),
                  0u)
            << s;
        kept = s;
    }
    EXPECT_EQ(stagesReported, (std::vector<u32>{0, 1, 1, 4}));
    // Without a registered callback the stage is still kept.
    Plant32(kPhaseBlock + 4, 0);
    EXPECT_EQ(CallChanging(TlibStageSet_routine, {5}, {At32(kStage + kStageWord, 5)}), 0u);
    EXPECT_EQ(stagesReported.size(), 4u);
}

} // namespace
} // namespace peer_request_test
