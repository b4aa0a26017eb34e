// The session object's destruction, reset, pair array and operation unlink.
#include <algorithm>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/tests/session_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_ip_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/upper_protocols/session_extension/upext_layout.h"

namespace textproto_test {
namespace {

class DocSessionObjectTest : public SessionTest {
protected:
    static constexpr u32 kArray = 0x02138000; // the pair array the rebuild plants

    void SetUp() override {
        SessionTest::SetUp();
        // r0 handle: a new array at +948, 0; the test can make it fail.
        Fake(DocPairArrayCreate_routine.address, [this](u32* r) -> u32 {
            if (pairArrayFails) return 1;
            Plant32(Peek32(r[0]) + kDocSessionPairs, kArray + 64);
            return 0;
        });
        Spy(DocSessionClose_routine.address);
    }
    bool pairArrayFails = false;

    // A text buffer with a heap block, at `offset` of the session.
    u32 Buffer(u32 offset, u32 length) {
        const u32 block = Allocate(length + 100);
        SetSession(offset + kDtbData, block);
        SetSession(offset + kDtbCapacity, length + 99);
        if (offset != kDocMsgBuf) {
            SetSession(offset + kDtbLength, length);
            SetSession(offset + kDtbSentOffset, 3);
        }
        return block;
    }
    // A real, empty pair array; the blocks its destruction frees, data first.
    u32 PairArray(std::vector<u32>* blocks = nullptr) {
        const u32 array = Call(ULibArrayCreate_routine, {8, 4, 0}).r0;
        EXPECT_NE(array, 0u);
        if (blocks != nullptr) *blocks = {Peek32(array + kUlaData), array};
        return array;
    }
    // A session record on the heap behind the handle, with a table of its own.
    u32 HeapSession() {
        const u32 session = Allocate(kSessionBytes);
        Fill(session, kSessionBytes, 0);
        Plant32(kHandle, session);
        Plant32(session + kDocSessionHash, table);
        return session;
    }
};

// A used session, reset: every buffer freed and cleared, state idle, no
// socket, the operations released newest first, the entries reduced to key
// and cached data, the pair array rebuilt.
TEST_F(DocSessionObjectTest, ResetEmptiesTheSessionAndKeepsEntryKeys) {
    std::vector<u32> blocks;
    for (u32 offset : {kDocRecvBuf, kDocMsgBuf, kDocSessionOutput, kDocSessionOptionTextA, kDocSessionOptionTextB})
        blocks.push_back(Buffer(offset, 40));
    PlantString(kSession + kDocSessionIdentityA, "name");
    PlantString(kSession + kDocSessionIdentityB, "mail");
    PlantString(kSession + kDocSessionIdentityC, "third");
    PlantString(kSession + kDocSessionStatusTextA, "status a");
    PlantString(kSession + kDocSessionStatusTextB, "status b");
    SetSession(kDocSocket, 7), SetSession(kDocSessionState, kDocLoggedIn), SetSession(kDocNextOpId, 0x01020340);
    std::vector<u32> arrayBlocks;
    SetSession(kDocSessionPairs, PairArray(&arrayBlocks));
    for (u32 offset : {kDocSessionSecondNumber, kDocSessionOwnId, kDocSessionNumber, kDocSessionQueryCount,
                       kDocSessionFinished, kDocSessionLinks, kDocSessionCount, kDocLastActivity})
        SetSession(offset, 0x55AA55AA); // every byte set: a narrow clear shows
    SetSession(kDocSessionStatusNumber, 9);
    const std::vector<u32> ops = QueueOps({7, 6, 1});
    const u32 entry = AddEntry(0x1234, 0x02139000, 0x0213A000, 0x0213B000, 0x0213C000, 0x02000002);
    Plant32(entry + kDocEntryRefs, 0x03030303);
    Plant32(entry + 4, 0x77);

    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(DocSessionReset_routine, {kHandle}).r0, 0u);

    // Of the session and the entry, exactly the words the reset clears, each
    // at its width (a text emptied by its first byte).
    {
        using fentest::At32;
        std::vector<fentest::ChangedBytes> rows;
        for (u32 text : {kDocSessionIdentityA, kDocSessionIdentityB, kDocSessionIdentityC, kDocSessionStatusTextA,
                         kDocSessionStatusTextB})
            rows.push_back(fentest::At8(kSession + text, 0));
        for (u32 offset : {kDocRecvBuf, kDocSessionOutput, kDocSessionOptionTextA, kDocSessionOptionTextB})
            for (u32 word : {kDtbData, kDtbCapacity, kDtbLength, kDtbSentOffset})
                rows.push_back(At32(kSession + offset + word, 0));
        rows.push_back(At32(kSession + kDocMsgBuf + kDocMsgData, 0));
        rows.push_back(At32(kSession + kDocMsgBuf + kDocMsgCapacity, 0));
        for (u32 offset :
             {kDocSessionSecondNumber, kDocSessionOwnId, kDocSessionNumber, kDocSessionQueryCount,
              kDocSessionFinished, kDocSessionLinks, kDocSessionCount, kDocLastActivity, kDocSessionRequests})
            rows.push_back(At32(kSession + offset, 0));
        for (const auto& [offset, value] : std::vector<std::pair<u32, u32>>{{kDocSocket, ~0u},
                                                                            {kDocSessionState, kDocIdle},
                                                                            {kDocNextOpId, 2},
                                                                            {kDocSessionStatusNumber, ~0u},
                                                                            {kDocSessionPairs, kArray + 64}})
            rows.push_back(At32(kSession + offset, value));
        for (u32 word : {kDocEntryDetailA, kDocEntryDetailB, kDocEntryBuffer, kDocEntryRefs, kDocEntryState})
            rows.push_back(At32(entry + word, 0));
        watch.ExpectChangesWithin({{kSession, kSession + kSessionBytes}, {entry, entry + kDocEntryBytes}}, rows);
        ExpectSessionStoreWidths(watch);
    }

    // The buffers, the old pair array, then the requests, newest first.
    std::vector<u32> expectFreed = blocks;
    expectFreed.insert(expectFreed.end(), arrayBlocks.begin(), arrayBlocks.end());
    expectFreed.insert(expectFreed.end(), ops.begin(), ops.end());
    EXPECT_EQ(freed, expectFreed);
    for (u32 offset : {kDocRecvBuf, kDocSessionOutput, kDocSessionOptionTextA, kDocSessionOptionTextB}) {
        for (u32 word : {kDtbData, kDtbCapacity, kDtbLength, kDtbSentOffset}) {
            EXPECT_EQ(Session(offset + word), 0u) << offset << " +" << word;
        }
    }
    EXPECT_EQ(Session(kDocMsgBuf + kDocMsgData), 0u);
    EXPECT_EQ(Session(kDocMsgBuf + kDocMsgCapacity), 0u);
    for (u32 text : {kDocSessionIdentityA, kDocSessionIdentityB, kDocSessionIdentityC, kDocSessionStatusTextA,
                     kDocSessionStatusTextB}) {
        EXPECT_EQ(Peek8(kSession + text), 0) << text;
    }
    EXPECT_EQ(Session(kDocSocket), ~0u);
    EXPECT_EQ(Session(kDocSessionState), kDocIdle);
    EXPECT_EQ(Session(kDocNextOpId), 2u);
    EXPECT_EQ(Session(kDocSessionStatusNumber), ~0u);
    for (u32 offset :
         {kDocSessionSecondNumber, kDocSessionOwnId, kDocSessionNumber, kDocSessionQueryCount, kDocSessionFinished,
          kDocSessionLinks, kDocSessionCount, kDocLastActivity, kDocSessionRequests}) {
        EXPECT_EQ(Session(offset), 0u) << offset;
    }
    EXPECT_EQ(Session(kDocSessionPairs), kArray + 64);
    EXPECT_EQ(Peek32(entry + kDocEntryId), 0x1234u);
    EXPECT_EQ(Peek32(entry + 4), 0x77u);
    EXPECT_EQ(Peek32(entry + kDocEntryCached), 0x0213B000u);
    for (u32 word : {kDocEntryDetailA, kDocEntryDetailB, kDocEntryBuffer, kDocEntryRefs, kDocEntryState}) {
        EXPECT_EQ(Peek32(entry + word), 0u) << word;
    }
    EXPECT_EQ(Session(kDocSessionHash), table) << "the table itself stays";
    EXPECT_EQ(live.count(table), 1u);
}

// A pair array that cannot be rebuilt ends the session: it is destroyed
// through the caller's handle, which is cleared, and the reset answers 1.
TEST_F(DocSessionObjectTest, ResetThatCannotRebuildThePairArrayDestroysTheSession) {
    const u32 session = HeapSession();
    const u32 op = Allocate(kDocRequestBytes);
    Fill(op, kDocRequestBytes, 0);
    Plant32(session + kDocSessionRequests, op);
    pairArrayFails = true;
    Returns(DocExtContextGet_routine.address, 0x0213E000);
    Fill(0x0213E000, kDocExtLocalPort + 4, 0); // the extension block not started

    EXPECT_EQ(Call(DocSessionReset_routine, {kHandle}).r0, 1u);

    EXPECT_EQ(Peek32(kHandle), 0u);
    EXPECT_EQ(live.count(session), 0u) << "the record is freed";
    EXPECT_EQ(fentest::callLog.Count(DocSessionClose_routine.address), 1u);
    EXPECT_EQ(live.count(table), 0u) << "the entry table is destroyed";
    EXPECT_EQ(live.count(op), 1u) << "nothing after the failure";
}

// Destruction: goodbye close, the extension block's clean-up as far as its
// state allows (the session's service unregistered; the block kept while a
// service or a handler is left), then the pair array, the table and the
// record. The block runs for real over its context; its release, which closes
// the manager's socket, runs on the real socket layer below.
TEST_F(DocSessionObjectTest, DestroyRunsTheExtensionCleanUpAsFarAsItsStateAllows) {
    static constexpr u32 kExt = 0x0213E000, kService = 0x0213E400, kGuard = 0x0213E800, kSocket = 7;
    Returns(DocExtContextGet_routine.address, kExt);
    Plant32(kSvcrItemReleaseGuardPool, kGuard);
    Plant32(kSvcrItemReleaseRoutinePool, 0x02180300);
    Spy(0x02180300);
    // Kept only to see that no case here reaches the close.
    Spy(SockCloseForward_routine.address);
    // r0 key, r1 element: 0 when the 16 bytes at +16 of both are equal.
    Fake(DocExtCompareTag_routine.address, [this](u32* r) {
        return Bytes(r[0] + kDesTag, kDocExtNameBytes) == Bytes(r[1] + kDesTag, kDocExtNameBytes) ? 0u : 1u;
    });
    struct Case {
        const char* what;
        u32 started;
        bool otherService, handler;
        u32 servicesLeft;
    };
    const Case cases[] = {
        {"not started", 0, true, false, 2},
        {"another service stays", 1, true, false, 1},
        {"a handler is still set", 1, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fentest::callLog.calls.clear();
        ClearEntries();
        AddEntry(5);
        const u32 session = HeapSession();
        const u32 array = PairArray();
        Plant32(session + kDocSessionPairs, array);
        PlantString(session + kDocExtLists, "TAGA"); // the session's service tag
        Fill(kExt, kDocExtLocalPort + 4, 0);
        Plant32(kExt + kDocExtStarted, c.started);
        if (c.handler) Plant32(kExt + kDocExtOnClosed, 0x02180200);
        const u32 services = Call(ULibArrayCreate_routine, {kDocExtServiceBytes, 4, 0}).r0;
        Plant32(kExt + kDocExtServices, services);
        // The block's peer manager: its socket, an empty entry hash and closed list.
        const u32 manager = Allocate(kUpPeerMgrBytes);
        Fill(manager, kUpPeerMgrBytes, 0);
        Plant32(manager + kUpPeerMgrSocket, kSocket);
        const u32 hash = Call(ULibHashCreateDefault_routine,
                              {4, 4, DocEntryHash_routine.address, DocEntryCompare_routine.address}, {0})
                             .r0;
        const u32 closed = Call(ULibArrayCreate_routine, {4, 4, 0}).r0;
        Plant32(manager + kUpPeerMgrHash, hash), Plant32(manager + kUpPeerMgrArray, closed);
        const u32 conns = Call(ULibArrayCreate_routine, {kDocExtConnRecordBytes, 4, 0}).r0;
        Plant32(kExt + kDocExtManager, manager), Plant32(kExt + kDocExtConns, conns);
        Plant32(kGuard, 0);
        for (const char* tag : {"TAGA", c.otherService ? "OTHER" : nullptr}) {
            if (tag == nullptr) continue;
            Fill(kService, kDocExtServiceBytes, 0);
            PlantString(kService + kDesTag, tag);
            Call(ULibArrayAppend_routine, {services, kService});
        }

        {
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(DocSessionDestroy_routine, {kHandle}).r0, 0u);
            // Of the handle, the session, the block and the guard: the handle
            // and the pair array's word cleared, the guard given back; the
            // block's lists are their own (read back below).
            watch.ExpectChangesWithin(
                {{kHandle, kHandle + 4},
                 {session, session + kSessionBytes},
                 {kExt, kExt + kDocExtLocalPort + 4},
                 {kGuard, kGuard + 4}},
                {fentest::At32(kHandle, 0), fentest::At32(session + kDocSessionPairs, 0), watch.Kept(kGuard, 4)});
            ExpectSessionStoreWidths(watch, session);
        }
        ExpectCallsTo(DocSessionClose_routine, {{kHandle, 1}}); // with the goodbye
        const u32 left = Call(ULibArrayCount_routine, {services}).r0;
        EXPECT_EQ(left, c.servicesLeft);
        if (left != 0) {
            const u32 last = Call(ULibArrayAt_routine, {services, left - 1}).r0;
            EXPECT_EQ(String(last + kDesTag), c.otherService ? "OTHER" : "TAGA");
        }
        for (u32 block : {manager, hash, closed, services, conns}) {
            EXPECT_EQ(live.count(block), 1u) << std::hex << block;
        }
        EXPECT_EQ(fentest::callLog.Count(SockCloseForward_routine.address), 0u);
        EXPECT_EQ(Peek32(kExt + kDocExtStarted), c.started);
        EXPECT_EQ(Peek32(kGuard), 0u) << "the item release's guard is given back";
        EXPECT_EQ(live.count(array), 0u) << "the pair array is destroyed";
        EXPECT_EQ(live.count(table), 0u) << "the entry table is destroyed";
        EXPECT_EQ(live.count(session), 0u);
        EXPECT_EQ(Peek32(kHandle), 0u);
    }
}

TEST_F(DocSessionObjectTest, PairArrayDestroyOnlyWhenPresent) {
    SetSession(kDocSessionPairs, 0);
    CallChanging(DocPairArrayDestroy_routine, {kHandle}, {});
    EXPECT_TRUE(freed.empty());
    std::vector<u32> blocks;
    SetSession(kDocSessionPairs, PairArray(&blocks));
    fentest::MemoryWatch watch = WatchMemory();
    Call(DocPairArrayDestroy_routine, {kHandle});
    watch.ExpectChangesWithin({{kSession, kSession + kSessionBytes}},
                              {fentest::At32(kSession + kDocSessionPairs, 0)});
    ExpectSessionStoreWidths(watch);
    EXPECT_EQ(freed, blocks);
}

// Unlinking the head, a middle and the last operation, and one that is not queued.
TEST_F(DocSessionObjectTest, UnlinkTakesOneOperationOutOfTheQueue) {
    for (int which = 0; which < 4; which++) {
        fentest::callLog.calls.clear();
        std::vector<u32> ops = QueueOps({5, 4, 3});
        const u32 target = which < 3 ? ops[which] : kData + 0x7000;

        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_TRUE(Call(DocOpUnlink_routine, {kHandle, target}).returned);
        // One word relinks the queue (the head, or the one before); the freed
        // record's own bytes are its release's.
        std::vector<fentest::ChangedBytes> rows;
        if (which == 0) rows.push_back(fentest::At32(kSession + kDocSessionRequests, ops[1]));
        if (which == 1) rows.push_back(fentest::At32(ops[0] + kDocRequestNext, ops[2]));
        if (which == 2) rows.push_back(fentest::At32(ops[1] + kDocRequestNext, 0));
        if (which < 3) rows = rows + watch.AsLeftWithin({{target, target + kDocRequestBytes}});
        watch.ExpectChanges(rows);
        ExpectSessionStoreWidths(watch);

        std::vector<u32> expected = ops;
        if (which < 3) expected.erase(expected.begin() + which);
        EXPECT_EQ(Queue(), expected) << which;
        EXPECT_EQ(freed, which < 3 ? std::vector<u32>{target} : std::vector<u32>{}) << which;
        freed.clear();
    }
}


// The same destruction with nothing left on the real socket layer: the block
// released (its peer manager, hash and closed list, its two lists) and the
// manager's datagram socket closed for real, gone from the layer's live list.
// DocSessionClose and the tag compare are not translated: played.
class DocSessionDestroyIpTest : public ulib_test::ULibIpTest {
protected:
    // Clear of the kernel's records, the socket rig and the upper library's heap.
    static constexpr u32 kHandle = 0x02100000, kExt = 0x02101000, kService = 0x02101400, kGuard = 0x02101800,
                         kVisit = 0x02101810;
};

TEST_F(DocSessionDestroyIpTest, ReleasingTheBlockClosesTheManagersRealSocket) {
    Fake(DocExtContextGet_routine.address, [](u32*) { return kExt; });
    Fake(DocSessionClose_routine.address, [](u32* r) {
        EXPECT_EQ(r[0], kHandle);
        EXPECT_EQ(r[1], 1u) << "with the goodbye";
    });
    Fake(DocExtCompareTag_routine.address, [this](u32* r) {
        return Bytes(r[0] + kDesTag, kDocExtNameBytes) == Bytes(r[1] + kDesTag, kDocExtNameBytes) ? 0u : 1u;
    });
    Wr(kSvcrItemReleaseGuardPool, kGuard);
    Wr(kGuard, 0);
    Wr(kSvcrItemReleaseRoutinePool, kVisit);
    Fake(kVisit, [](u32*) {});
    u32 socket = 0, manager = 0, session = 0;
    std::vector<u32> blocks; // the manager, its hash and closed list, the block's two lists
    std::vector<u32> liveBefore, liveAfter;
    Start([&] {
        StartLayer();
        socket = Call(ULibSockSocket_routine.address, {2, 2, 0});
        session = Allocate(0x640);
        Fill(session, 0x640, 0);
        Wr(kHandle, session);
        Wr(session + kDocSessionHash,
           Call6(ULibHashCreateDefault_routine.address,
                 {kDocEntryBytes, 4, DocEntryHash_routine.address, DocEntryCompare_routine.address},
                 DocEntryRelease_routine.address, 0));
        Plant(session + kDocExtLists, {'T', 'A', 'G', 'A', 0}); // the session's service tag
        Fill(kExt, kDocExtLocalPort + 4, 0);
        Wr(kExt + kDocExtStarted, 1);
        const u32 services = Call(ULibArrayCreate_routine.address, {kDocExtServiceBytes, 4, 0});
        Wr(kExt + kDocExtServices, services);
        Fill(kService, kDocExtServiceBytes, 0);
        Plant(kService + kDesTag, {'T', 'A', 'G', 'A', 0});
        Call(ULibArrayAppend_routine.address, {services, kService});
        manager = Allocate(kUpPeerMgrBytes);
        Fill(manager, kUpPeerMgrBytes, 0);
        Wr(manager + kUpPeerMgrSocket, socket);
        Wr(manager + kUpPeerMgrHash,
           Call6(ULibHashCreateDefault_routine.address,
                 {4, 4, DocEntryHash_routine.address, DocEntryCompare_routine.address}, 0, 0));
        Wr(manager + kUpPeerMgrArray, Call(ULibArrayCreate_routine.address, {4, 4, 0}));
        Wr(kExt + kDocExtManager, manager);
        Wr(kExt + kDocExtConns, Call(ULibArrayCreate_routine.address, {kDocExtConnRecordBytes, 4, 0}));
        blocks = {manager, Rd(manager + kUpPeerMgrHash), Rd(manager + kUpPeerMgrArray), services,
                  Rd(kExt + kDocExtConns)};
        liveBefore = List(kLiveHead);
        EXPECT_EQ(Call(DocSessionDestroy_routine.address, {kHandle}), 0u);
        liveAfter = List(kLiveHead);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(std::count(liveBefore.begin(), liveBefore.end(), socket), 1);
    EXPECT_EQ(std::count(liveAfter.begin(), liveAfter.end(), socket), 0) << "the manager's socket is closed";
    EXPECT_EQ(Rd16(socket + kSockFlags) & kSockFlagClosePosted, kSockFlagClosePosted);
    EXPECT_EQ(LastError(), ulib_test::kStale) << "the close succeeded";
    for (u32 block : blocks) {
        EXPECT_EQ(live.count(block), 0u) << std::hex << block;
    }
    EXPECT_EQ(live.count(session), 0u);
    EXPECT_EQ(Rd(kExt + kDocExtStarted), 0u);
    EXPECT_EQ(Rd(kHandle), 0u);
    EXPECT_TRUE(frames.empty()) << "a datagram socket's close sends nothing";
}

} // namespace
} // namespace textproto_test
