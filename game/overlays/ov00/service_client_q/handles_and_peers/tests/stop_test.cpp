// The stop sequence on a work area holding every object layer Q releases,
// and on one holding none; the item table's reset, the message array's
// deferred release and the peer list's shutdown. The routines of other
// layers stand in at their addresses and are checked against their contracts.
#include <gtest/gtest.h>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/tests/handles_fixture.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace ov0_svcq_stop_test {
namespace {
using namespace svcqhtest;
using fentest::At32;
using fentest::ZerosAt;

class SvcqStopTest : public SvcqTest {
protected:
    static constexpr u32 kChannel = 0x02150000, kLink = 0x02150100, kSession = 0x02158000, kManager = 0x02150300,
                         kWorker = 0x02150400, kPeerBuffer = 0x02150500, kClearWord = 0x02150600,
                         kClearTarget = 0x02130020, kItemGuard = 0x021503F0, kItemRoutine = 0x02130040;
    // The peer manager: its socket, an empty hash (its bucket list) and an
    // empty array (its data block).
    // Layer R's message array (empty, with its data block) and the cell that holds it.
    static constexpr u32 kMsgArrayCell = 0x021503F8, kMsgArray = 0x021503C0, kMsgArrayData = 0x021503E0;
    void PlantMsgArray() {
        Fill(kMsgArray, kULibArrayBytes, 0);
        Plant32(kMsgArray + kUlaData, kMsgArrayData);
        Plant32(kMsgArrayCell, kMsgArray);
    }
    static constexpr u32 kManagerSocket = 9, kManagerHash = 0x02150340, kManagerBuckets = 0x02150360,
                         kManagerArray = 0x02150380, kManagerData = 0x021503A0;
    static constexpr u32 kSocket = 7;
    // The identity request's globals and record, its release routine (the
    // caller's, a double) and the current thread the record's mutex names.
    static constexpr u32 kIdGlobals = 0x02170000, kIdRecord = 0x02170100, kIdRelease = 0x02130030,
                         kIdReleaseTag = 0x1D02, kThreadInfo = 0x02171800, kThread = 0x02171900;

    void SetUp() override {
        SvcqTest::SetUp();
        Plant32(kSvcqGlobalClearWordPool, kClearWord);
        Plant32(kSvcqGlobalClearTargetPool, kClearTarget);
        PlantZero(kItemTable, kSvcItemCount * kSvcItemBytes); // no items until a test plants one
        PlantZero(kBlockGlobals, 0x40);                       // no blocks, no walk running
        // The channel is an inactive one of its own: its close only frees it.
        Plant32(0x02312998, 0x02150700);
        for (u32 a : {UpLinkConnRelease_routine.address, UpQueryClose_routine.address, kULibFreeHook,
                      ULibSockClose_routine.address, UpReqCancelAll_routine.address,
                      DocSessionProcess_routine.address, DocSessionDestroy_routine.address, kClearTarget})
            Spy(a);
        // Layer R's message array: its cell empty until a test plants one.
        Plant32(kSvcrMsgArrayReleasePool, kMsgArrayCell);
        Plant32(kMsgArrayCell, 0);
        // Layer R's item release walks the peer manager's hash under its guard word.
        Plant32(kSvcrItemReleaseGuardPool, kItemGuard);
        Plant32(kItemGuard, 0);
        Plant32(kSvcrItemReleaseRoutinePool, kItemRoutine);
        Spy(kItemRoutine);
        // The peer list's socket is shut down inside the walk bracket.
        Fake(ULibSockShutdown_routine.address,
             [this](u32*) { walkingAtShutdown = Peek32(kBlockGlobals + kSvcBlockGlobalsDeferred16); });
    }
    // Every object the stop releases.
    void Populate() {
        Plant32(kContext + kSvcContextMsgChannel, kChannel);
        PlantDistinct(kChannel, 0x100, 1);
        Plant32(kChannel + kSvcqMsgChannelActive, 0), Plant32(kChannel + kSvcqMsgChannelOwnsSocket, 0);
        Put8(kContext + kSvcContextChannelClose, 1);
        Plant32(kContext + kSvcContextLinkRecord, kLink);
        Plant32(kHolder, kSession);
        // A busy text-protocol session with every handler slot set.
        Fill(kSession, 1536, 0);
        Fill(kSession + kDocSessionSlots, 8 * kSvcqSessionSlots, 0xEE);
        SetContext(kContext);
        PlantMsgArray();
        Plant32(kWork + kSvcWorkAreaPeerManager, kManager);
        Fill(kManager, 0xC0, 0);
        Plant32(kManager + kUpPeerMgrSocket, kManagerSocket);
        Plant32(kManager + kUpPeerMgrHash, kManagerHash);
        Plant32(kManagerHash + kUlhBuckets, kManagerBuckets);
        Plant32(kManager + kUpPeerMgrArray, kManagerArray);
        Plant32(kManagerArray + kUlaData, kManagerData);
        Plant32(kRequest + kSvcqRequestWorker, Allocate(64));
        Plant32(kPeerSocketGlobals + kSvcqPeerSocket, kSocket);
        Plant32(kPeerBufferGlobals + kSvcqPeerBufferData, kPeerBuffer);
        Plant32(kPeerBufferGlobals + kSvcqPeerBufferCapacity, 512);
        Plant32(kPeerBufferGlobals + kSvcqPeerBufferHeld, 40);
        Plant32(kBlockGlobals + kSvcBlockGlobalsBlockA, blockA = Allocate(16));
        Plant32(kBlockGlobals + kSvcBlockGlobalsBlockB, blockB = Allocate(24));
        Put8(kBlockGlobals + kSvcBlockGlobalsFlag28, 1), Put8(kBlockGlobals + kSvcBlockGlobalsFlag29, 1);
        Plant32(kItemTable + 5 * kSvcItemBytes + kSvcItemValue, item = Allocate(8));
        // An identity request with no session and no thread of its own.
        Plant32(kSvcqIdentityStartGlobalsPool, kIdGlobals);
        Fill(kIdGlobals, 16, 0);
        Plant32(kIdGlobals + kSigRecord, kIdRecord);
        Fill(kIdRecord, kSqiStop + 4, 0);
        Plant32(kIdRecord + kSqiParams + kSipRelease, kIdRelease);
        Plant32(0x022DBF5C, kIdReleaseTag);
        Spy(kIdRelease);
        for (u32 pool : {0x0207A0C8u, 0x0207A124u}) Plant32(pool, kThreadInfo); // the mutex lock and unlock
        Plant32(kThreadInfo + 4, kThread);
        Fill(kThread, 0x100, 0);
        Put8(kItemTable + 5 * kSvcItemBytes, 105);
    }
    std::vector<u32> Args(u32 address) {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(address)) out.push_back(c.r0);
        return out;
    }
    u32 blockA = 0, blockB = 0, item = 0, walkingAtShutdown = 0;
};

// The forwarder clears its global word, then jumps on with (the word's address, 0).
TEST_F(SvcqStopTest, GlobalClearForwardClearsTheWordAndJumps) {
    constexpr u32 kWord = 0x02119F00, kTarget = 0x02300700;
    Plant32(kSvcqGlobalClearWordPool, kWord);
    Plant32(kSvcqGlobalClearTargetPool, kTarget);
    Plant32(kWord, 0x8A8B8C8D);
    Fake(kTarget, [](u32*) { return 0x5Au; });
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqGlobalClearForward_routine, {0x11, 0x22}).r0, 0x5Au);
    watch.ExpectChanges({fentest::At32(kWord, 0)});
    const auto calls = CallsTo(kTarget);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ((std::vector<u32>{calls[0].r0, calls[0].r1}), (std::vector<u32>{kWord, 0}));
    EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "a jump, not a call";
}

TEST_F(SvcqStopTest, WithoutAWorkAreaNothingHappens) {
    Populate();
    Plant32(kSvcqGlobals + kSvcqGlobalsWorkArea, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Call(SvcqStop_routine, {});
    watch.ExpectUnchanged();
    EXPECT_TRUE(CallOrder().empty());
    EXPECT_EQ(Peek32(kRequestGlobals + kSvcqRequestGlobalsRequest), kRequest);
    EXPECT_EQ(Peek32(kHandleSetGlobals + kSvcqHandleSetGlobalsHandleSet), kSet);
    EXPECT_EQ(Peek32(kContext + kSvcContextMsgChannel), kChannel);
}

TEST_F(SvcqStopTest, ReleasesEveryObjectInTheReverseOrderOfTheStart) {
    Populate();
    const u32 worker = Peek32(kRequest + kSvcqRequestWorker);
    fentest::MemoryWatch watch = WatchMemory();
    Call(SvcqStop_routine, {});

    const std::vector<u32> order = {kULibFreeHook,
                                    UpLinkConnRelease_routine.address,
                                    UpQueryClose_routine.address,
                                    kULibFreeHook,
                                    kULibFreeHook, // the message array's data, then the array
                                    kULibFreeHook,
                                    ULibSockShutdown_routine.address,
                                    ULibSockClose_routine.address,
                                    UpReqCancelAll_routine.address,
                                    kULibFreeHook,
                                    DocSessionProcess_routine.address,
                                    DocSessionDestroy_routine.address,
                                    kIdRelease,
                                    kReleaseHook,
                                    kReleaseHook,
                                    kReleaseHook,
                                    kReleaseHook,
                                    kClearTarget,
                                    ULibSockClose_routine.address, // the peer manager's release
                                    kULibFreeHook,
                                    kULibFreeHook,
                                    kULibFreeHook,
                                    kULibFreeHook,
                                    kULibFreeHook};
    EXPECT_EQ(CallOrder(), order);
    EXPECT_EQ(Peek32(kChannel + kSvcqMsgChannelSocket), 0xFFFFFFFFu) << "the channel closed";
    EXPECT_EQ(Args(UpLinkConnRelease_routine.address), std::vector<u32>{kLink + kSvcLinkRecordConnection});
    EXPECT_EQ(Args(UpQueryClose_routine.address), std::vector<u32>{kLink});
    EXPECT_EQ(Args(kULibFreeHook),
              (std::vector<u32>{kChannel, kLink, kMsgArrayData, kMsgArray, kPeerBuffer, kManagerBuckets, kManagerHash,
                                kManagerData, kManagerArray, kManager}))
        << "the peer manager's hash, array and record last";
    const auto shutdown = CallsTo(ULibSockShutdown_routine.address);
    EXPECT_EQ(shutdown[0].r0, kSocket);
    EXPECT_EQ(shutdown[0].r1, 2u) << "both directions";
    EXPECT_EQ(walkingAtShutdown, 1u);
    EXPECT_EQ(Args(ULibSockClose_routine.address), (std::vector<u32>{kSocket, kManagerSocket}));
    for (u32 k = 0; k < kSvcqSessionSlots; k++) {
        const u32 expected = k < 4 ? 0u : 0xEEEEEEEEu; // handlers 0 to 3 removed, the others kept
        EXPECT_EQ(Peek32(kSession + kDocSessionSlots + 8 * k), expected) << k;
        EXPECT_EQ(Peek32(kSession + kDocSessionSlots + 8 * k + 4), expected) << k;
    }
    const auto processed = CallsTo(DocSessionProcess_routine.address);
    ASSERT_EQ(processed.size(), 1u) << "one last pass";
    EXPECT_EQ((std::pair{processed[0].r0, processed[0].r1}), (std::pair{kHolder, 0u}));
    EXPECT_EQ(Args(DocSessionDestroy_routine.address), std::vector<u32>{kHolder});
    EXPECT_EQ(Peek32(kIdRecord + kSqiStop), 1u) << "the identity request told to stop";
    EXPECT_EQ(Peek32(kIdRecord + kSqiMutex + 8), 0u) << "its mutex given back";
    const auto idReleased = CallsTo(kIdRelease);
    ASSERT_EQ(idReleased.size(), 1u);
    EXPECT_EQ((std::vector<u32>{idReleased[0].r0, idReleased[0].r1, idReleased[0].r2}),
              (std::vector<u32>{kIdReleaseTag, kIdRecord, 0}));
    EXPECT_EQ(Peek32(kIdGlobals + kSigRecord), 0u);
    EXPECT_EQ(Released(kSysgHookWorker), std::vector<u32>{worker});
    EXPECT_EQ(Released(kSysgHookItem), (std::vector<u32>{blockB, item, blockA})) << "block B, the items, block A";
    EXPECT_EQ(Peek32(kSvcGlobals + kSvcGlobalsContext), 0u) << "the shared context cleared";
    const auto forward = CallsTo(kClearTarget);
    EXPECT_EQ(forward[0].r0, kClearWord);
    EXPECT_EQ(forward[0].r1, 0u);
    EXPECT_EQ(Peek32(kItemGuard), 0u) << "the item release's guard given back";
    EXPECT_TRUE(CallsTo(kItemRoutine).empty()) << "no items in the manager's hash";

    for (u32 a :
         {kSvcqGlobals + kSvcqGlobalsWorkArea, kContext + kSvcContextMsgChannel, kContext + kSvcContextLinkRecord,
          kHolder, kWork + kSvcWorkAreaPeerManager, kRequest + kSvcqRequestWorker,
          kRequestGlobals + kSvcqRequestGlobalsRequest, kHandleSetGlobals + kSvcqHandleSetGlobalsHandleSet,
          kBlockGlobals + kSvcBlockGlobalsBlockA, kBlockGlobals + kSvcBlockGlobalsBlockB,
          kBlockGlobals + kSvcBlockGlobalsDeferred16, kPeerBufferGlobals + kSvcqPeerBufferData,
          kPeerBufferGlobals + kSvcqPeerBufferCapacity, kPeerBufferGlobals + kSvcqPeerBufferHeld, kClearWord})
        EXPECT_EQ(Peek32(a), 0u) << std::hex << a;
    EXPECT_EQ(Peek32(kPeerSocketGlobals + kSvcqPeerSocket), 0xFFFFFFFFu);
    EXPECT_EQ(Byte(kContext + kSvcContextChannelClose), 0u);
    EXPECT_EQ(Byte(kBlockGlobals + kSvcBlockGlobalsFlag28), 0u);
    EXPECT_EQ(Byte(kBlockGlobals + kSvcBlockGlobalsFlag29), 0u);
    for (u32 i = 0; i < kSvcItemCount * kSvcItemBytes; i += 4) ASSERT_EQ(Peek32(kItemTable + i), 0u) << i;
    // The two flags are bytes of their own: a wider clear of either shows only in its width.
    watch.ExpectFieldWidths([](u32 a) {
        return a == kBlockGlobals + kSvcBlockGlobalsFlag28 || a == kBlockGlobals + kSvcBlockGlobalsFlag29 ||
                       a == kContext + kSvcContextChannelClose
                   ? 1u
                   : 0u;
    });
}

TEST_F(SvcqStopTest, SkipsWhatTheWorkAreaDoesNotHold) {
    PlantZero(kWork, kSvcWorkAreaHeaderBytes); // an empty work area, context and handle set
    PlantZero(kPeerBufferGlobals + kSvcqPeerBufferHeld, kSvcqPeerBufferLinkState - kSvcqPeerBufferHeld);
    SetContext(kContext);
    Call(SvcqStop_routine, {});
    const std::vector<u32> order = {UpReqCancelAll_routine.address, kClearTarget};
    EXPECT_EQ(CallOrder(), order)
        << "no channel, link, message array, socket, buffer, session, worker, blocks or manager";
    EXPECT_EQ(Peek32(kSvcqGlobals + kSvcqGlobalsWorkArea), 0u);
    EXPECT_EQ(Peek32(kRequestGlobals + kSvcqRequestGlobalsRequest), 0u);
    EXPECT_EQ(Peek32(kHandleSetGlobals + kSvcqHandleSetGlobalsHandleSet), 0u);
    EXPECT_EQ(Peek32(kSvcGlobals + kSvcGlobalsContext), 0u);
}

TEST_F(SvcqStopTest, ItemResetReleasesEveryValueBlockWhateverItsKey) {
    Fill(kItemTable, kSvcItemCount * kSvcItemBytes, 0);
    struct Item {
        u32 index, key;
        bool block;
    } items[] = {{0, 100, true}, {1, 101, false}, {77, 0, true}, {kSvcItemCount - 1, 253, true}};
    std::vector<u32> blocks;
    for (const Item& it : items) {
        Put8(kItemTable + it.index * kSvcItemBytes + kSvcItemKey, it.key);
        Put8(kItemTable + it.index * kSvcItemBytes + kSvcItemKind, 1);
        Plant32(kItemTable + it.index * kSvcItemBytes + 8, 0x55);
        if (it.block) {
            blocks.push_back(Allocate(12));
            Plant32(kItemTable + it.index * kSvcItemBytes + kSvcItemValue, blocks.back());
        }
    }
    Plant32(kItemTable + kSvcItemCount * kSvcItemBytes, 0xA5A5A5A5);
    Plant32(kItemTable - 4, 0xA5A5A5A5);
    // The fill keeps to the table: the words either side stay.
    fentest::MemoryWatch watch = WatchMemory();
    Call(SvcItemsReset_routine, {});
    watch.ExpectChanges({ZerosAt(kItemTable, kSvcItemCount * kSvcItemBytes)});
    EXPECT_EQ(Released(kSysgHookItem), blocks) << "the last item's block too";
}

TEST_F(SvcqStopTest, MessageArrayWaitsForTheWalkThatRunsOverIt) {
    PlantMsgArray();
    // Whole words: a walk flag set only high is set, and the request takes its word whole.
    Plant32(kBlockGlobals + kSvcBlockGlobalsDeferred16, 0x00010000);
    Plant32(kBlockGlobals + kSvcBlockGlobalsDeferred12, 0x00020000);
    // While the walk runs the array is kept and its release asked for.
    CallChanging(SvcqMsgArrayFree_routine, {}, {At32(kBlockGlobals + kSvcBlockGlobalsDeferred12, 1)});
    CallChanging(SvcqMsgArrayFree_routine, {}, {At32(kBlockGlobals + kSvcBlockGlobalsDeferred12, 1)});
    EXPECT_TRUE(CallOrder().empty());

    CallChanging(SvcqWalkFlagClear_routine, {}, {At32(kBlockGlobals + kSvcBlockGlobalsDeferred16, 0)});
    fentest::MemoryWatch watch = WatchMemory();
    Call(SvcqMsgArrayFree_routine, {});
    watch.ExpectChanges({At32(kMsgArrayCell, 0)});
    ExpectCallsTo(kULibFreeHook, {{kMsgArrayData}, {kMsgArray}}); // the data, then the array
    CallChanging(SvcqWalkFlagSet_routine, {}, {At32(kBlockGlobals + kSvcBlockGlobalsDeferred16, 1)});
    // No array: nothing to release, nothing stored.
    fentest::callLog.calls.clear();
    CallChanging(SvcqMsgArrayFree_routine, {}, {At32(kBlockGlobals + kSvcBlockGlobalsDeferred12, 1)});
    CallChanging(SvcqWalkFlagClear_routine, {}, {At32(kBlockGlobals + kSvcBlockGlobalsDeferred16, 0)});
    CallChanging(SvcqMsgArrayFree_routine, {}, {});
    EXPECT_TRUE(CallOrder().empty());
}

TEST_F(SvcqStopTest, PeerSocketShutdownClosesAnOpenSocketRebuildsTheTableAndFreesTheBuffer) {
    struct Case {
        u32 socket, buffer;
    } cases[] = {{0xFFFFFFFF, kPeerBuffer}, {0, kPeerBuffer}, {0xFFFFFFFE, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.socket << " " << c.buffer);
        fentest::callLog.calls.clear();
        Plant32(kPeerSocketGlobals + kSvcqPeerSocket, c.socket);
        Plant32(kPeerBufferGlobals + kSvcqPeerBufferData, c.buffer);
        Plant32(kPeerBufferGlobals + kSvcqPeerBufferCapacity, 0x01020304);
        Plant32(kPeerBufferGlobals + kSvcqPeerBufferHeld, 0x05060708);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcqDatagramShutdown_routine, {});
        std::vector<fentest::ChangedBytes> rows = {At32(kPeerSocketGlobals + kSvcqPeerSocket, 0xFFFFFFFF)};
        std::vector<fentest::CallRow> calls;
        if (c.socket != 0xFFFFFFFF)
            calls = {{ULibSockShutdown_routine.address, {c.socket, 2}}, {ULibSockClose_routine.address, {c.socket}}};
        calls.push_back({UpReqCancelAll_routine.address, {}});
        if (c.buffer != 0) {
            calls.push_back({kULibFreeHook, {c.buffer}});
            rows = rows + std::vector<fentest::ChangedBytes>{At32(kPeerBufferGlobals + kSvcqPeerBufferData, 0),
                                                             At32(kPeerBufferGlobals + kSvcqPeerBufferCapacity, 0),
                                                             At32(kPeerBufferGlobals + kSvcqPeerBufferHeld, 0)};
        }
        watch.ExpectChanges(rows);
        ExpectCallList(calls);
    }
}

} // namespace
} // namespace ov0_svcq_stop_test
