// Layer R's stored callbacks and peer routines on a service context in guest
// memory. Failures go through the real reporting into the error record and
// free the session; the untranslated link step is a double answering as its
// contract says. The peer routines run on the shared layer-R context with
// layer Q's own routines and layer R's real sending, their messages read
// back where that context's fixture takes them.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_fixture.h"
#include "game/overlays/ov00/session_layer_r/link_layer/svcr_link_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/tests/fixture/game_test.h"

namespace svcr_callbacks_test {
namespace {
using namespace ov00;
using fentest::At16, fentest::At32, fentest::At8, fentest::ChangedBytes, fentest::MemoryWatch, fentest::ZerosAt;

constexpr u32 kContext = 0x02110000, kList = 0x02114000, kTickState = 0x02117000, kSvcGlobals = 0x02117100,
              kErrorRecord = 0x02117200, kWorkArea = 0x02117300, kPeerManager = 0x02117400, kHash = 0x02117500,
              kGuard = 0x02117600, kBlockGlobals = 0x02117700, kItemTable = 0x02119000;
constexpr u32 kLinkBase = 20000, kStepBase = 10000; // the failure details' bases

class SvcrCallbackTest : public fentest::GameTest {
protected:
    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        Fill(kContext, kSvcContextBytes, 0);
        // The shared context and the error record behind the session layer's words.
        for (u32 pool : {kSvcGlobalsPoolGet, kSvcGlobalsPoolSetWord416}) Plant32(pool, kSvcGlobals);
        Plant32(kSvcGlobals + kSvcGlobalsContext, kContext);
        for (u32 pool : {kSvcqErrorRecordPoolPending, kSvcqErrorRecordPoolSet}) Plant32(pool, kErrorRecord);
        Fill(kErrorRecord, 8, 0);
        Returns(SvcrDirectLinkPrepare_routine.address, 0);
        // A failure's report: the details' bases, no handle set (no status
        // text, no handle), the peer manager's empty hash, no completion
        // routine; the release finds the link record's and the message
        // array's releases deferred and an item table of empty items.
        Plant32(kSvcrLinkResultBasePool, kLinkBase);
        Plant32(kSvcrStepResultBasePool, kStepBase);
        Plant32(kSvcqHandleSetGlobalsPoolInit, kSvcGlobals + 0x20);
        Plant32(kSvcGlobals + 0x20 + kSvcqHandleSetGlobalsHandleSet, 0);
        Plant32(kContext + kSvcContextWorkArea, kWorkArea);
        Plant32(kWorkArea + kSvcWorkAreaPeerManager, kPeerManager);
        Plant32(kPeerManager + kUpPeerMgrHash, kHash);
        Fill(kHash, 8, 0);
        Plant32(kSvcrItemReleaseGuardPool, kGuard);
        Plant32(kGuard, 0);
        for (u32 pool : {kSvcrItemFreeBlockGlobalsPool, kSvcBlockGlobalsArrayFreePool}) Plant32(pool, kBlockGlobals);
        Fill(kBlockGlobals, 0x20, 0);
        Plant32(kBlockGlobals + kSvcBlockGlobalsDeferred16, 1);
        Plant32(kBlockGlobals + kSvcBlockGlobalsDeferred24, 1);
        Plant32(kSvcItemTablePool, kItemTable);
        Plant32(kSvcItemTableBytesPool, kSvcItemCount * kSvcItemBytes);
        Fill(kItemTable, kSvcItemCount * kSvcItemBytes, 0);
        Plant32(0x0207AED8, 0x04000100), Plant32(0x0207AEE0, kTickState), Plant32(0x0207AEDC, 0x0000FFFF);
        Fill(kTickState, 16, 0);
    }
    void SetTicks(fen::u64 n) {
        Plant32(kTickState + 8, static_cast<u32>(n)), Plant32(kTickState + 12, static_cast<u32>(n >> 32));
    }
    u32 Ctx8(u32 offset) { return Peek8(kContext + offset); }
    u32 Ctx32(u32 offset) { return Peek32(kContext + offset); }
    std::pair<u32, u32> ErrorPair() {
        return {Peek32(kErrorRecord + kSvcqErrorRecordCode), Peek32(kErrorRecord + kSvcqErrorRecordDetail)};
    }
};

TEST_F(SvcrCallbackTest, KeyListTakesCodesOneTo254UpTo254OfThem) {
    struct Case {
        u32 count, code, result;
    } cases[] = {
        {0, 1, 1},   {0, 254, 1}, {0, 0, 0},   {0, 255, 0},     {0, 0x101, 0},
        {253, 9, 1}, {254, 9, 0}, {300, 9, 0}, {0x10000, 9, 0}, // a count past a halfword is full as well
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.code);
        PlantDistinct(kList, 260);
        Plant32(kList + kSvklCount, c.count);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrKeyListAdd_routine, {kList, c.code}).r0, c.result);
        if (c.result != 0) {
            watch.ExpectChanges({At8(kList + kSvklCodes + c.count, c.code), At32(kList + kSvklCount, c.count + 1)});
            // The count's upper half is 0 before and after: only the store's width shows a halfword store.
            watch.ExpectStores({{kList + kSvklCodes + c.count, 1, c.code}, {kList + kSvklCount, 4, c.count + 1}});
        } else {
            watch.ExpectUnchanged();
        }
    }
}

TEST_F(SvcrCallbackTest, TrivialCallbacks) {
    MemoryWatch watch = WatchMemory();
    for (const fen::Routine* nop : {&SvcrCallbackNopA_routine, &SvcrCallbackNopB_routine, &SvcrCallbackNopC_routine})
        EXPECT_EQ(Call(*nop, {0x1234, 5}).r0, 0x1234u);
    EXPECT_EQ(Call(SvcrCallbackZero_routine, {0x1234}).r0, 0u);
    watch.ExpectUnchanged();
}

TEST_F(SvcrCallbackTest, PairStoreWritesTheWordAndTheLowHalfword) {
    PlantDistinct(kContext, kSvcContextBytes);
    MemoryWatch watch = WatchMemory();
    Call(SvcrPairStore_routine, {0xA1B2C3D4, 0x12345678});
    watch.ExpectChanges(
        {At32(kContext + kSvcContextOwnAddress, 0xA1B2C3D4), At16(kContext + kSvcContextOwnPort, 0x5678)});
}

TEST_F(SvcrCallbackTest, ValueEventsCountInTheirStatesOnly) {
    struct Case {
        u32 state, stateAfter, word384;
        bool counted;
    } cases[] = {
        {1, 6, 5, true},  {6, 6, 5, true},  {11, 11, 5, true},  {6, 6, 9, true},         {2, 2, 5, false},
        {0, 0, 5, false}, {7, 7, 5, false}, {10, 10, 5, false}, {6, 6, 0x00010009, true}}; // 9 in its low halfword
                                                                                           // only: a new value
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.word384);
        fentest::callLog.calls.clear();
        PlantDistinct(kContext + kSvcContextWord384 - 16, 32, c.state);
        Plant32(kContext + kSvcContextSessionState, c.state);
        Plant32(kContext + kSvcContextWord384, c.word384);
        Put8(kContext + kSvcContextHostFlag, 3);
        Put8(kContext + kSvcContextLastSent, 6);
        Plant32(kContext + kSvcContextCycleTick, 0x11AA2233),
            Plant32(kContext + kSvcContextCycleTick + 4, 0x22BB4455);
        MemoryWatch watch = WatchMemory();
        Call(SvcrValueEvent_routine, {9});
        if (c.counted) {
            // A repeat counts on; a new value starts the count. The link step's
            // status 0 forgets the last sent message.
            std::vector<ChangedBytes> changes{
                At32(kContext + kSvcContextWord384, 9), At8(kContext + kSvcContextHostFlag, c.word384 == 9 ? 4 : 0),
                ZerosAt(kContext + kSvcContextCycleTick, 8), At8(kContext + kSvcContextLastSent, kSvrLastSentNone)};
            if (c.stateAfter != c.state) changes.push_back(At32(kContext + kSvcContextSessionState, c.stateAfter));
            watch.ExpectChanges(changes);
        } else {
            watch.ExpectUnchanged();
        }
        // (mode 1, value)
        ExpectCallsTo(SvcrDirectLinkPrepare_routine.address,
                      c.counted ? std::vector<fentest::ArgList>{{1, 9}} : std::vector<fentest::ArgList>{});
    }
}

TEST_F(SvcrCallbackTest, RepeatedValuesAndTheLinkStepsStatus) {
    Plant32(kContext + kSvcContextSessionState, 6);
    Plant32(kContext + kSvcContextWord384, 4);
    for (int i = 0; i < 3; i++) Call(SvcrValueEvent_routine, {8});
    EXPECT_EQ(Ctx8(kSvcContextHostFlag), 2u) << "a new value, then two repeats";
    EXPECT_EQ(Ctx8(kSvcContextLastSent), 255u) << "status 0: the last sent message is forgotten";

    EXPECT_EQ(ErrorPair(), (std::pair{0u, 0u}));

    Put8(kContext + kSvcContextLastSent, 6);
    Returns(SvcrDirectLinkPrepare_routine.address, 3);
    Call(SvcrValueEvent_routine, {8});
    EXPECT_EQ(ErrorPair(), (std::pair{6u, kLinkBase - 30})) << "the link step's status 3 reported";
    EXPECT_EQ(Ctx32(kSvcContextSessionState), 0u) << "the session freed";
    EXPECT_EQ(Ctx8(kSvcContextChannelClose), 1u);
    EXPECT_EQ(Ctx8(kSvcContextLastSent), 6u) << "an ended session keeps it";
}

// The peer routines: peers 1..n with their words and connection indexes, on
// a station of role 2 (the messages go out as text to the peer's id).
class SvcrPeerTest : public svcr_test::SvcrTest {
protected:
    static constexpr u32 kWords[4] = {0xA1, 0xA2, 0xA3, 0xA4}, kIndexes[4] = {3, 7, 40, 9};
    using Sent = std::vector<svcr_test::Message>;
    void SetUp() override {
        SvcrTest::SetUp();
        UseRealLayerQ();
        Put8(kCtx + kSvcContextRole, 2);
        Plant32(kSvcrResultReportBasePool, kLinkBase);
        Put8(kCtx + kSvcContextLastPeer, 4);
        for (u32 i = 1; i <= 4; i++) {
            Plant32(kCtx + kSvcContextPeerId + 4 * i, kWords[i - 1]);
            Put8(kCtx + kSvcContextPeerBit + i, kIndexes[i - 1]);
        }
        // The real drop of a connection: service running in Q state 5, the
        // peers' connection records in table A, the connection routine behind
        // SvcqForward6's word.
        Plant32(kStepCheckGlobalsPool, kQGlobals);
        Plant32(kListFindGlobalsPool, kQGlobals);
        Plant32(kQGlobals + kSvcqGlobalsWorkArea, kQWorkArea);
        Plant32(kQWorkArea + kSvcWorkAreaQState, 5);
        Plant32(kListFindTablePool, kTableA);
        Fill(kTableA, 4 * kSvcqEntryTableSlots, 0);
        for (u32 j = 0; j < 4; j++) {
            const u32 rec = kConnRecords + 0x100 * j;
            Plant32(rec + kSvcqEntrySlotRecordWord, rec + 0x80);
            Put8(rec + 0x80 + kSvcqEntryBBit, kIndexes[j]);
            Plant32(kTableA + 4 * j, rec);
        }
        Plant32(kForward6TargetPool, kDropConnection);
        Fake(kDropConnection, [this](u32* r) {
            EXPECT_EQ(Peek8(kCtx + kSvcContextReleaseGuard), 2u) << "marked while connections are dropped";
            EXPECT_EQ(r[1], 1u);
        });
    }
    static constexpr u32 kQGlobals = 0x02116000, kQWorkArea = 0x02116100, kTableA = 0x02116200,
                         kConnRecords = 0x02118000, kDropConnection = 0x02300400;
    // The words of SvcqStepCheck56, SvcqListFind and SvcqForward6.
    static constexpr u32 kStepCheckGlobalsPool = 0x022E1F18, kListFindGlobalsPool = 0x022E2100,
                         kListFindTablePool = 0x022E2104, kForward6TargetPool = 0x0230E390;
    // Message 16 to a peer: the words it carries.
    static svcr_test::Message Partition(u32 to, std::vector<u32> words) { return {16, words, to, 0}; }
    // The held session refuses messages: a send to it fails with 2.
    void Refusing() {
        Plant32(kObject + kDocSessionState, kDocSessionRefusing);
        Spy(DocSetStatusText_routine.address);
    }
    // The context's and the error record's bytes: exactly these rows.
    void ExpectOwnChanges(fentest::MemoryWatch& watch, const std::vector<fentest::ChangedBytes>& rows) {
        watch.ExpectChangesWithin({{kCtx, kCtx + kSvcContextBytes}, {kErrorRecord, kErrorRecord + 8}}, rows);
    }
    std::vector<u32> Dropped() {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(kDropConnection))
            out.push_back(Peek8(Peek32(c.r0 + kSvcqEntrySlotRecordWord) + kSvcqEntryBBit));
        return out;
    }
};

TEST_F(SvcrPeerTest, StampedSendsCarryTheItemWordOnlyForCode13) {
    Plant32(kTickState + 8, 0x4242);
    const auto now = Call(SysTickGet_routine, {});
    Plant32(kCtx + kSvcContextDropId, 0x1D05A7C3); // the whole word goes with the message
    for (u32 code : {13u, 14u}) {
        SCOPED_TRACE(code);
        sent_.clear();
        Plant32(kCtx + kSvcContextPhaseBTick, 0xA1A2A3A4), Plant32(kCtx + kSvcContextPhaseBTick + 4, 0xB1B2B3B4);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrPeerSendStamped_routine, {0xA2, code}).r0, 1u);
        ExpectOwnChanges(watch, {fentest::At32(kCtx + kSvcContextPhaseBTick, now.r0),
                                 fentest::At32(kCtx + kSvcContextPhaseBTick + 4, now.r1)});
        EXPECT_EQ(sent_, (Sent{{code, code == 13 ? std::vector<u32>{0x1D05A7C3} : std::vector<u32>{}, 0xA2, 0}}));
    }
    // A failed send of role 2 goes through the result mapping and ends the session.
    Refusing();
    Plant32(kCtx + kSvcContextSessionState, 7);
    Plant32(kCtx + kSvcContextPhaseBTick, 0x77);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrPeerSendStamped_routine, {0xA2, 14}).r0, 0u) << "the session ended";
        // No stamp: the mapping's error and the session's end (its channel to close, the guard cleared).
        ExpectOwnChanges(watch, {fentest::At32(kErrorRecord + kSvcqErrorRecordCode, 9),
                                 fentest::At32(kErrorRecord + kSvcqErrorRecordDetail, kLinkBase - 2),
                                 fentest::At32(kCtx + kSvcContextSessionState, 0),
                                 fentest::At8(kCtx + kSvcContextChannelClose, 1),
                                 fentest::At8(kCtx + kSvcContextReleaseGuard, 0)});
    }

    // Role 0 sends a datagram over the upper link; a link that cannot be
    // reopened (3) goes through the step mapping.
    TearDown();
    SetUp();
    Put8(kCtx + kSvcContextRole, 0);
    Plant32(kCtx + kSvcContextSessionState, 7);
    EXPECT_EQ(Call(SvcrPeerSendStamped_routine, {0xA2, 14}).r0, 1u);
    // Address 0 has an empty address text, whose parse gives -1.
    EXPECT_EQ(sent_, (Sent{{14, {}, 0xFFFFFFFF, 0}})) << "to the address and port given: none";
    Fake(UpLinkForward_routine.address, [](u32*) { return 3u; });
    EXPECT_EQ(Call(SvcrPeerSendStamped_routine, {0xA2, 14}).r0, 0u);
    EXPECT_EQ(RecordedError(), (std::pair{6u, kStepBase - 20}));
    EXPECT_EQ(State(), 0u);
}

TEST_F(SvcrPeerTest, PartitionTellsTheAnsweringPeersAboutTheSilentOnesAndDropsThose) {
    struct Case {
        const char* what;
        u32 mask;
        Sent sends;
        std::vector<u32> dropped;
    } cases[] = {
        {"bits 3 and 9; index 40 has no bit",
         1u << 3 | 1u << 9 | 1u << 8,
         {Partition(0xA1, {0xA2, 0xA3}), Partition(0xA4, {0xA2, 0xA3})},
         {7, 40}},
        {"mask 0: every peer dropped", 0, {}, {3, 7, 40, 9}},
        {"every bit", 0xFFFFFFFFu, {Partition(0xA1, {0xA3}), Partition(0xA2, {0xA3}), Partition(0xA4, {0xA3})}, {40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fentest::callLog.calls.clear();
        sent_.clear();
        Put8(kCtx + kSvcContextReleaseGuard, 5);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrPeerPartition_routine, {c.mask}).r0, 1u);
        // The guard raised while the connections are dropped, cleared after (the drops are checked below).
        ExpectOwnChanges(watch, {fentest::At8(kCtx + kSvcContextReleaseGuard, 0)});
        EXPECT_EQ(sent_, c.sends);
        EXPECT_EQ(Dropped(), c.dropped);
    }
    Put8(kCtx + kSvcContextPeerBit + 3, 31); // peer 3 answers on connection 31
    fentest::callLog.calls.clear();
    sent_.clear();
    EXPECT_EQ(Call(SvcrPeerPartition_routine, {0x80000000u}).r0, 1u);
    EXPECT_EQ(sent_, (Sent{Partition(0xA3, {0xA1, 0xA2, 0xA4})}));
}

TEST_F(SvcrPeerTest, PartitionSkipsUnknownPeersAndStopsWhenASendEndsTheSession) {
    // Peer 2 has no connection (index 255): the slot look-up gives 255 for
    // its word; a record that carries 255 is not dropped for it.
    Put8(kCtx + kSvcContextPeerBit + 2, 255);
    const u32 stray = kConnRecords + 0x400;
    Plant32(stray + kSvcqEntrySlotRecordWord, stray + 0x80);
    Put8(stray + 0x80 + kSvcqEntryBBit, 255);
    Plant32(kTableA + 4 * 4, stray);
    EXPECT_EQ(Call(SvcrPeerPartition_routine, {0}).r0, 1u);
    EXPECT_EQ(Dropped(), (std::vector<u32>{3, 40, 9})) << "peer 2's word is skipped";
    Put8(kCtx + kSvcContextPeerBit + 2, 7);
    Plant32(kTableA + 4 * 4, 0);

    fentest::callLog.calls.clear();
    Refusing();
    Put8(kCtx + kSvcContextReleaseGuard, 5);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcrPeerPartition_routine, {1u << 3 | 1u << 7}).r0, 0u);
    ExpectOwnChanges(
        watch,
        watch.AsLeftWithin({{kCtx + kSvcContextSessionState, kCtx + kSvcContextSessionState + 4}}) +
            std::vector<fentest::ChangedBytes>{fentest::At32(kErrorRecord + kSvcqErrorRecordCode, 9),
                                               fentest::At32(kErrorRecord + kSvcqErrorRecordDetail, kLinkBase - 2),
                                               fentest::At8(kCtx + kSvcContextChannelClose, 1),
                                               fentest::At8(kCtx + kSvcContextReleaseGuard, 0)}); // the session's end
    EXPECT_EQ(CallsTo(DocSetStatusText_routine.address).size(), 1u) << "the first failure ends the partition";
    EXPECT_TRUE(Dropped().empty());
}

} // namespace
} // namespace svcr_callbacks_test
