// The extension block's lifecycle and service list on the upper library's
// real arrays: answers before a start, registration with its whole 16-byte
// fields, unregistration of the first of two equal services with its pending
// list, the handler test, the step and the release down to the peer manager.
#include <gtest/gtest.h>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/upper_protocols/session_extension/tests/upext_fixture.h"
#include "game/overlays/ov00/upper_protocols/session_extension/upext_layout.h"

namespace ov0_upext_context_test {
namespace {
using namespace upext_test;

using fentest::MemoryWatch;

using ExtContextTest = ExtBlockTest;

// Goes in r0 of the routines that take no argument, so that a result left unset shows.
constexpr u32 kStaleR0 = 0xC0DE0001;

TEST_F(ExtContextTest, NotStartedBlockAnswersWithoutTouchingAnything) {
    Spy(UpPeerReceive_routine.address);
    SetContextHandlers(); // handlers set, yet a block not started has none
    const u32 name = Text(0, "svc");
    struct Case {
        const fen::Routine& routine;
        std::vector<u32> args, stack;
        u32 result;
    } cases[] = {
        {DocExtIsStarted_routine, {kStaleR0}, {}, 0},
        {DocExtLocalPort_routine, {kStaleR0}, {}, 0},
        {DocExtHasNoServices_routine, {kStaleR0}, {}, 1},
        {DocExtHasNoHandlers_routine, {kStaleR0}, {}, 1},
        {DocExtStep_routine, {kStaleR0}, {}, kDocExtNotStarted},
        {DocExtRelease_routine, {kStaleR0}, {}, kDocExtNotStarted},
        {DocExtRegister_routine, {name, name, 0, 0}, {0, 0, 0, 0}, kDocExtNotStarted},
        {DocExtUnregister_routine, {name}, {}, kDocExtNotStarted},
    };
    Put16(kContext + kDocExtLocalPort, 0x1234);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine.address);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallWith(c.routine.address, c.args, c.stack).r0, c.result);
        watch.ExpectUnchanged();
    }
    EXPECT_TRUE(CallsTo(UpPeerReceive_routine.address).empty());
    EXPECT_TRUE(live.empty()) << "nothing allocated";
}

TEST_F(ExtContextTest, StartedBlockReportsItsPortAndServices) {
    Start();
    Put16(kContext + kDocExtLocalPort + 2, 0xA5A5); // a word read of the port shows
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(DocExtIsStarted_routine, {kStaleR0}).r0, 1u);
    EXPECT_EQ(Call(DocExtLocalPort_routine, {kStaleR0}).r0, 0xC123u);
    EXPECT_EQ(Call(DocExtHasNoServices_routine, {kStaleR0}).r0, 1u);
    watch.ExpectUnchanged();
    Register(0, "svc");
    MemoryWatch after = WatchMemory();
    EXPECT_EQ(Call(DocExtHasNoServices_routine, {kStaleR0}).r0, 0u);
    after.ExpectUnchanged();
}

TEST_F(ExtContextTest, RegisterCopiesSixteenBytesAndTheHandlers) {
    Start();
    // A short name followed by bytes that are not zero: the block takes all 16.
    const u32 name = kTexts, tag = kTexts + 0x40;
    for (u32 i = 0; i < 16; i++) Put8(name + i, 0x41 + i), Put8(tag + i, 0x61 + i);
    Put8(name + 3, 0);
    constexpr u32 kFailure = 0x021A0000, kResult = 0x021A0010, kClosed = 0x021A0020, kRoundTrip = 0x021A0030,
                  kData = 0x021A0040, kUser = 0x12345678;
    EXPECT_EQ(Call(DocExtRegister_routine, {name, tag, kFailure, kResult}, {kClosed, kRoundTrip, kData, kUser}).r0,
              kDocExtOk);
    ASSERT_EQ(Count(Services()), 1u);
    const u32 s = Service(0);
    EXPECT_EQ(Bytes(s + kDesName, 16), Bytes(name, 16));
    EXPECT_EQ(Bytes(s + kDesTag, 16), Bytes(tag, 16));
    const std::pair<u32, u32> words[] = {{kDesOnClosed, kClosed},   {kDesOnData, kData},
                                         {kDesOnResult, kResult},   {kDesOnRoundTrip, kRoundTrip},
                                         {kDesOnFailure, kFailure}, {kDesUser, kUser}};
    for (const auto& [offset, value] : words) {
        EXPECT_EQ(Peek32(s + offset), value) << "service +" << offset;
    }
    // A fresh pending list of 12-byte records.
    const u32 pending = Peek32(s + kDesPending);
    ASSERT_NE(pending, 0u);
    EXPECT_EQ(Count(pending), 0u);
    EXPECT_EQ(Peek32(pending + kUlaElementSize), kDocExtConnRecordBytes);
}

TEST_F(ExtContextTest, RegisterRefusesEmptyTextsAndReportsNoMemory) {
    Start();
    const u32 text = Text(0, "svc"), empty = Text(1, "");
    const auto allocated = allocations;
    for (const auto& [name, tag] : {std::pair{empty, text}, std::pair{text, empty}}) {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocExtRegister_routine, {name, tag, 0, 0}, {0, 0, 0, 0}).r0, kDocExtMissing);
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(allocations, allocated) << "nothing allocated";
    EXPECT_EQ(Count(Services()), 0u);
    // The pending list's record cannot be had: nothing is added.
    failAt = allocations + 1;
    EXPECT_EQ(Call(DocExtRegister_routine, {text, text, 0, 0}, {0, 0, 0, 0}).r0, kDocExtNoMemory);
    EXPECT_EQ(Count(Services()), 0u);
}

TEST_F(ExtContextTest, UnregisterTakesTheFirstServiceOfTheTagWithItsPendingList) {
    Start();
    Register(0, "twin");
    Register(1, "twin");
    Register(2, "other");
    const u32 firstPending = Peek32(Service(0) + kDesPending), secondPending = Peek32(Service(1) + kDesPending);
    const u32 firstBlock = Peek32(firstPending + kUlaData);
    EXPECT_EQ(Call(DocExtUnregister_routine, {Text(5, "twin")}).r0, kDocExtOk);
    ASSERT_EQ(Count(Services()), 2u);
    EXPECT_EQ(Peek32(Service(0) + kDesUser), ServiceUser(1));
    EXPECT_EQ(Peek32(Service(0) + kDesPending), secondPending);
    EXPECT_EQ(Peek32(Service(1) + kDesUser), ServiceUser(2));
    // The release routine of the list destroyed the first service's pending list.
    EXPECT_EQ(live.count(firstPending), 0u);
    EXPECT_EQ(live.count(firstBlock), 0u);
    EXPECT_EQ(live.count(secondPending), 1u);

    // An unknown tag changes nothing; a missing or empty one is refused.
    const struct {
        u32 tag, result;
    } others[] = {{Text(6, "none"), kDocExtOk}, {0, kDocExtMissing}, {Text(7, ""), kDocExtMissing}};
    for (const auto& o : others) {
        SCOPED_TRACE(o.tag);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocExtUnregister_routine, {o.tag}).r0, o.result);
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(Count(Services()), 2u);
    // A service past the front: the index found is the one deleted.
    const u32 otherPending = Peek32(Service(1) + kDesPending);
    EXPECT_EQ(Call(DocExtUnregister_routine, {Text(8, "other")}).r0, kDocExtOk);
    ASSERT_EQ(Count(Services()), 1u);
    EXPECT_EQ(Peek32(Service(0) + kDesUser), ServiceUser(1));
    EXPECT_EQ(Peek32(Service(0) + kDesPending), secondPending);
    EXPECT_EQ(live.count(otherPending), 0u);
    EXPECT_EQ(live.count(secondPending), 1u);
}

TEST_F(ExtContextTest, AnyOfTheSevenContextHandlersCountsButNotTheUserWord) {
    Start();
    Plant32(kContext + kDocExtUser, 0x02190000);
    EXPECT_EQ(Call(DocExtHasNoHandlers_routine, {kStaleR0}).r0, 1u) << "the user word alone";
    for (u32 word : {kDocExtOnResult, kDocExtOnClosed, kDocExtOnRoundTrip, kDocExtOnData, kDocExtOnRequest,
                     kDocExtOnFailure, kDocExtOnUnknown}) {
        Plant32(kContext + word, 0x02190000);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocExtHasNoHandlers_routine, {kStaleR0}).r0, 0u) << "context +" << word;
        watch.ExpectUnchanged();
        Plant32(kContext + word, 0);
    }
}

TEST_F(ExtContextTest, StepRunsThePeerManagersStep) {
    Start();
    // The manager's step runs for real; its receive (manager) -> nonzero when
    // the timers are to follow says nothing came.
    Returns(UpPeerReceive_routine.address, 0);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(DocExtStep_routine, {kStaleR0}).r0, kDocExtOk);
    watch.ExpectUnchanged();
    ExpectCallsTo(UpPeerReceive_routine, {{kManager}});
}

TEST_F(ExtContextTest, ReleaseFreesBothListsAndHandsTheManagerOn) {
    Start();
    Register(0, "a");
    Register(1, "b");
    AddRecord(Conns(), {0x0100007F, 5000, kEntries});
    SetContextHandlers();
    Plant32(kContext + kDocExtUnclaimed, 2);
    // The real release of layer R and of the manager: from inside a hook the
    // manager's release is only marked pending.
    constexpr u32 kGuard = 0x02120200;
    Plant32(kSvcrItemReleaseGuardPool, kGuard);
    Plant32(kGuard, 1);
    Plant32(kManager + kUpPeerMgrHookDepth, 1);
    EXPECT_EQ(Call(DocExtRelease_routine, {}).r0, kDocExtOk);
    EXPECT_EQ(Peek32(kManager + kUpPeerMgrReleasePending), 1u);
    EXPECT_TRUE(live.empty()) << "every list, pending lists included, is freed";
    EXPECT_EQ(Peek32(kContext + kDocExtStarted), 0u);
    EXPECT_EQ(Peek32(kContext + kDocExtOnFailure), ContextHandler(kSlotFailure)) << "handlers stay";
    EXPECT_EQ(Peek32(kContext + kDocExtUnclaimed), 2u);
    EXPECT_EQ(Call(DocExtStep_routine, {}).r0, kDocExtNotStarted);
}

TEST_F(ExtContextTest, ConnectionComparesByPeerAndByEntry) {
    constexpr u32 kKey = 0x02121800, kElement = 0x02121900;
    struct Case {
        u32 address, port, padding, entry;
        u32 byPeer, byEntry;
    } cases[] = {
        {0x0100007F, 5000, 0, 0x02122000, 0, 0},      // the same
        {0x0100007F, 5000, 0xBEEF, 0x02122000, 0, 0}, // padding is not compared
        {0x0200007F, 5000, 0, 0x02122000, 1, 0},      // another address
        {0x0100007F, 5001, 0, 0x02122000, 1, 0},      // another port
        {0x0100007F, 5256, 0, 0x02122000, 1, 0},      // another port by its high byte alone
        {0x0100007F, 5000, 0, 0x021220A0, 0, 1},      // another entry
    };
    Plant32(kKey + kDecAddress, 0x0100007F), Put16(kKey + kDecPort, 5000), Put16(kKey + 6, 0);
    Plant32(kKey + kDecEntry, 0x02122000);
    for (const Case& c : cases) {
        Plant32(kElement + kDecAddress, c.address), Put16(kElement + kDecPort, c.port);
        Put16(kElement + 6, c.padding), Plant32(kElement + kDecEntry, c.entry);
        EXPECT_EQ(CallChanging(DocExtCompareAddrPort_routine, {kKey, kElement}, {}), c.byPeer)
            << std::hex << c.address;
        EXPECT_EQ(CallChanging(DocExtCompareConn_routine, {kKey, kElement}, {}), c.byEntry) << std::hex << c.entry;
    }
}

TEST_F(ExtContextTest, PeerRecordReaders) {
    struct Case {
        u32 state, status;
    } cases[] = {{0, kUpPeerStatusConnecting},  {4, kUpPeerStatusConnecting}, {5, kUpPeerStatusConnected},
                 {6, kUpPeerStatusRefused},     {7, kUpPeerStatusGone},       {9, kUpPeerStatusGone},
                 {~0u, kUpPeerStatusConnecting}}; // the state word is signed: -1 is below 5
    for (const Case& c : cases) {
        EXPECT_EQ(CallChanging(UpPeerEntryStatus_routine, {Entry(0, 1, 2, c.state)}, {}), c.status)
            << "state " << c.state;
    }
    const u32 e = Entry(1, 0x0100007F, 0xBEEF, 5);
    Put16(e + kUpPeerEntryPort + 2, 0x7A7A); // a word read of the port shows
    Plant32(e + kUpPeerEntrySendBuffer + kUpPeerBufCapacity, 0x80013000);
    Plant32(kManager + kUpPeerMgrLocalAddress, 0x0A00000A);
    Plant32(kTexts, 0x8B0A0911), Plant32(kTexts + 4, 0x96150A22);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(UpPeerEntryAddress_routine, {e}).r0, 0x0100007Fu);
    EXPECT_EQ(Call(UpPeerEntryPort_routine, {e}).r0, 0xBEEFu);
    EXPECT_EQ(Call(UpPeerSendCapacity_routine, {e}).r0, 0x80013000u);
    EXPECT_EQ(Call(UpPeerLocalAddress_routine, {kManager}).r0, 0x0A00000Au);
    EXPECT_EQ(Call(UpHttpsWord0_routine, {kTexts}).r0, 0x8B0A0911u);
    EXPECT_EQ(Call(UpHttpsWord4_routine, {kTexts}).r0, 0x96150A22u);
    watch.ExpectUnchanged();
}

} // namespace
} // namespace ov0_upext_context_test
