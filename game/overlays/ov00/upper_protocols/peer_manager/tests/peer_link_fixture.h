// A datagram peer manager in guest memory as its start-up leaves it, with its
// real entry hash (the manager's own key routines) and closed list, entries
// made by the real entry creation, the upper library's real containers over
// the shared model of its allocator hooks; for the tests that ask for it, the
// socket API doubled under the real socket wrappers and every datagram they
// hand it kept (peer_ip_fixture.h runs the real one). The routines that read
// ROM words no one gives (the message start with the protocol tag, the
// control senders, the response transform, the reorder comparison, the
// time-out checks) are doubles by their contracts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/msg_begin_model.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_heap.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/tests/fixture/game_test.h"
#include "game/tests/fixture/clib_random.h"

namespace peerlink_test {
using namespace ov00;

// Two bytes standing for the protocol tag, as the message start's double writes it.
constexpr u8 kTag0 = 0xD7, kTag1 = 0x3A;

using peertest::ModelSeed;

// A datagram handed to the socket API: its destination record (address length,
// family, port and address in network order) and bytes.
struct Wire {
    std::vector<u8> to, bytes;
};

class PeerLinkTest : public ulib_test::WithULibHeap<fentest::GameTest> {
protected:
    static constexpr u32 kManager = 0x02100000, kHookTable = 0x02100100, kSharedGlobals = 0x02100200,
                         kItemGuard = 0x02100300, kData = 0x02110000, kHeap = 0x02180000,
                         kHeapEnd = ov00::kOverlayBase;
    // Guest routines the tests play: allocator hooks, the closed list's
    // release, callbacks of the manager and its entries.
    static constexpr u32 kAllocHook = 0x02308000, kFreeHook = 0x02308010, kReallocHook = 0x02308020,
                         kClosedRelease = 0x02308030, kItemVisit = 0x02308040, kEventCb = 0x02308050,
                         kDataCb = 0x02308060, kCloseCb = 0x02308070, kReceivedHook = 0x023080B0,
                         kSentHook = 0x023080C0;
    static constexpr u32 kSocket = 7;
    static constexpr u32 kPeerAddress = 0x0A01A8C0, kPeerPort = 0xC234; // past the halfword's sign

    void SetUp() override {
        WithULibHeap::SetUp();
        PlantOverlaySignature(0);
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        Spy(HookDivU32_routine.address, fentest::UnsignedDivide);
        PlantULibHeap(kHookTable, kAllocHook, kFreeHook, kReallocHook, kHeap, kHeapEnd);
        // Growths alone can be refused, whatever the allocation count.
        Fake(kReallocHook, [this](u32* r) { return failRealloc ? 0u : Reallocate(r[0], r[1]); });
        Fake(UpPeerEntryAllocate_routine.address, [this](u32*) { return Allocate(kUpPeerEntryBytes); });
        Fake(ULibMilliseconds_routine.address, [this](u32*) { return now; });
        // The seed routines by their contracts (msg_begin_model.h).
        Fake(UpPeerTokenSeedMake_routine.address, [this](u32* r) { return peertest::ModelSeedMake(r, now); });
        Fake(UpPeerTokenMatch_routine.address, [](u32* r) { return peertest::ModelTokenMatch(r); });
        // The C library's generator behind its words.
        fentest::PlantClibRandom(*nds, kData + 0xFF00);
        // Null data becomes an empty text of length 0; -1 counts the text and its zero.
        Fake(UpPeerPayloadNormalize_routine.address,
             [](u32* r) { peertest::ModelPayloadNormalize(r, kData + 0xFF10); });
        Plant32(kULibSockStatePool, kSharedGlobals);
        Plant32(kSharedGlobals + kUssLastError, 0);
        // The session layer's entry walk: its guard word and visitor behind their words.
        Plant32(kSvcrItemReleaseGuardPool, kItemGuard);
        Plant32(kItemGuard, 0);
        Plant32(kSvcrItemReleaseRoutinePool, kItemVisit);
        Fake(kItemVisit, [](u32*) {});
        // The closed list's release frees its entry; here it only says which.
        Fake(kClosedRelease, [this](u32* r) { released.push_back(Peek32(r[0])); });
        Fake(kEventCb, [this](u32* r) {
            events.push_back({r[0], r[1], r[2], r[3]});
            if (releaseInCallback) Plant32(kManager + kUpPeerMgrReleasePending, 1);
        });
        Fake(kCloseCb, [this](u32* r) {
            closes.push_back({r[0], r[1], 0, 0});
            if (releaseInCallback) Plant32(kManager + kUpPeerMgrReleasePending, 1);
        });
        Fake(kDataCb, [this](u32* r) {
            deliveredBytes.push_back(r[1] == 0 ? std::vector<u8>{} : Bytes(r[1], r[2]));
            if (releaseInCallback) Plant32(kManager + kUpPeerMgrReleasePending, 1);
        });
        StartManager(kUpPeerModePlain);
        Doubles();
    }

    // The socket API under the real wrappers, for the tests that send or close
    // and need a failure the real layer cannot produce (see peer_ip_fixture.h
    // for the rest): the socket always writable unless told otherwise, every
    // datagram kept with the API's address record, the close accepted.
    void DoubleSocketApi() {
        Fake(SockPoll_routine.address, [this](u32* r) {
            EXPECT_EQ(r[1], 1u);
            EXPECT_EQ(r[2] | r[3], 0u) << "a readiness test never waits";
            EXPECT_EQ(Peek32(r[0] + kPollSocket), kSocket);
            Put16(r[0] + kPollReturned, writable != 0 ? Peek16(r[0] + kPollRequested) & kPollWritable : 0);
            return writable != 0 ? 1u : 0u;
        });
        Fake(SockSendTo_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSocket);
            EXPECT_EQ(r[3], 0u) << "flags";
            wire.push_back({Bytes(fen::StackArg(0), 8), Bytes(r[1], r[2])});
            return sendFails ? sendError : sendShort != 0 ? sendShort : r[2];
        });
        Returns(SockCloseForward_routine.address, 0);
    }

    // The manager of a started session layer: socket, entry hash and closed
    // list, the mode and its prefix length, the capacities of every entry.
    void StartManager(u32 mode) {
        // The manager's block, as the allocator gave it out.
        live[kManager] = kUpPeerMgrBytes;
        Fill(kManager, kUpPeerMgrBytes, 0);
        Plant32(kManager + kUpPeerMgrSocket, kSocket);
        Plant32(kManager + kUpPeerMgrSendCapacity, sendCapacity);
        Plant32(kManager + kUpPeerMgrRecvCapacity, reorderCapacity);
        Plant32(kManager + kUpPeerMgrMode, mode);
        Plant32(kManager + kUpPeerMgrPrefixLength, mode == kUpPeerModeUnbound ? 0 : mode);
        const u32 hash = Call(ULibHashCreate_routine,
                              {4, kUpPeerHashBuckets, kUpPeerHashBucketCapacity, UpPeerKeyHash_routine.address},
                              {UpPeerKeyCompare_routine.address, 0})
                             .r0;
        ASSERT_NE(hash, 0u);
        Plant32(kManager + kUpPeerMgrHash, hash);
        const u32 closed = Call(ULibArrayCreate_routine, {4, kUpPeerClosedCapacity, kClosedRelease}).r0;
        ASSERT_NE(closed, 0u);
        Plant32(kManager + kUpPeerMgrClosedList, closed);
    }
    void SetMode(u32 mode) {
        Plant32(kManager + kUpPeerMgrMode, mode);
        Plant32(kManager + kUpPeerMgrPrefixLength, mode == kUpPeerModeUnbound ? 0 : mode);
    }
    u32 Prefix() { return Peek32(kManager + kUpPeerMgrPrefixLength); }
    // The API's negative code, which the wrapper keeps in the last-error word.
    void SendsFailWith(u32 error) {
        sendFails = true;
        sendError = error;
    }

    // A new entry for (address, port) from the real entry creation, in `state`,
    // with the fixture's callbacks.
    u32 NewEntry(u32 state, u32 address = kPeerAddress, u32 port = kPeerPort, u32 openedByUs = 1) {
        const u32 slot = kData + 0xFE00;
        EXPECT_EQ(Call(UpPeerEntryAdd_routine, {kManager, slot, address, port}).r0, kUpPeerOk);
        const u32 e = Peek32(slot);
        Plant32(e + kUpPeerEntryState, state);
        Plant32(e + kUpPeerEntryOpenedByUs, openedByUs);
        Plant32(e + kUpPeerEntryHookResult, kEventCb);
        Plant32(e + kUpPeerEntryHookData, kDataCb);
        Plant32(e + kUpPeerEntryHookClosed, kCloseCb);
        return e;
    }
    u32 Lookup(u32 address, u32 port) { return Call(UpPeerLookup_routine, {kManager, address, port}).r0; }
    u32 Count(u32 array) { return Peek32(array + kUlaCount); }
    u32 At(u32 array, u32 i) { return Peek32(array + kUlaData) + i * Peek32(array + kUlaElementSize); }
    std::vector<u32> ClosedList() {
        std::vector<u32> out;
        const u32 list = Peek32(kManager + kUpPeerMgrClosedList);
        for (u32 i = 0; i < Count(list); i++) out.push_back(Peek32(At(list, i)));
        return out;
    }
    u32 State(u32 e) { return Peek32(e + kUpPeerEntryState); }
    u32 Seq(u32 e, u32 field) { return Peek16(e + field); }

    // A sequenced datagram as the peer sends it: prefix in mode 2, tag, kind,
    // sequence and acknowledgement high byte first, payload.
    std::vector<u8> Sequenced(u32 kind, u32 seq, u32 ack, const std::vector<u8>& payload) {
        std::vector<u8> d;
        const u32 follows = kUpPeerHeaderBytes + static_cast<u32>(payload.size());
        if (Prefix() == 2) d = {static_cast<u8>(follows), static_cast<u8>(follows >> 8)};
        for (u8 b : {kTag0, kTag1, static_cast<u8>(kind), static_cast<u8>(seq >> 8), static_cast<u8>(seq),
                     static_cast<u8>(ack >> 8), static_cast<u8>(ack)})
            d.push_back(b);
        d.insert(d.end(), payload.begin(), payload.end());
        return d;
    }
    // Hands the peer's datagram to the sequenced receive path.
    u32 Receive(u32 e, const std::vector<u8>& d, u32 at = kData + 0x800) {
        PlantBytes(at, d);
        return Call(UpPeerOnSequenced_routine, {e, d[Prefix() + 2], at, static_cast<u32>(d.size())}).r0;
    }

    // A pending message already in the send buffer: its datagram and record.
    void PlantPending(u32 e, u32 seq, const std::vector<u8>& datagram, u32 sentAt) {
        const u32 buf = e + kUpPeerEntrySendBuffer, used = Peek32(buf + kUpPeerBufPosition);
        PlantBytes(Peek32(buf + kUpPeerBufData) + used, datagram);
        Plant32(buf + kUpPeerBufPosition, used + static_cast<u32>(datagram.size()));
        const u32 list = Peek32(e + kUpPeerEntryPending), n = Count(list);
        ASSERT_LT(n, Peek32(list + kUlaCapacity));
        const u32 rec = At(list, n);
        Plant32(rec + kUpPeerQueueOffset, used);
        Plant32(rec + kUpPeerQueueLength, static_cast<u32>(datagram.size()));
        Put16(rec + kUpPeerQueueSeq, seq);
        Put16(rec + 10, 0);
        Plant32(rec + kUpPeerQueueTime, sentAt);
        Plant32(list + kUlaCount, n + 1);
    }
    std::vector<u32> PendingSeqs(u32 e) {
        std::vector<u32> out;
        const u32 list = Peek32(e + kUpPeerEntryPending);
        for (u32 i = 0; i < Count(list); i++) out.push_back(Peek16(At(list, i) + kUpPeerQueueSeq));
        return out;
    }
    std::vector<u8> SendBuffer(u32 e) {
        const u32 buf = e + kUpPeerEntrySendBuffer;
        return Bytes(Peek32(buf + kUpPeerBufData), Peek32(buf + kUpPeerBufPosition));
    }

    // The routines the tests cannot run, by their contracts.
    void Doubles() {
        // The message start by its contract (msg_begin_model.h); 1 also when
        // the entry is closed for overflow.
        Fake(UpPeerMsgBegin_routine.address, [this](u32* r) -> u32 {
            if (beginStops) return 0;
            peertest::ModelMsgBegin(r, kTag0, kTag1, now, Prefix() == 2);
            return 1;
        });
        Fake(UpPeerSendReset_routine.address, [this](u32*) { return resetResult; });
        Fake(UpPeerProtocolError_routine.address, [](u32*) { return 1u; });
        Fake(UpPeerSendAck_routine.address, [this](u32* r) {
            if (ackResult != 0) Plant32(r[0] + kUpPeerEntryAckPending, 0);
            return ackResult;
        });
        Fake(UpPeerSendGapRequest_routine.address, [this](u32*) { return gapResult; });
        Fake(UpPeerSendUnsequenced_routine.address, [](u32*) { return 1u; });
        // Reorder records in ascending sequence order, wrapping as the peers count.
        Fake(UpPeerQueueCompare_routine.address, [this](u32* r) {
            return static_cast<u32>(static_cast<s32>(
                static_cast<s16>(Peek16(r[0] + kUpPeerQueuedSeq) - Peek16(r[1] + kUpPeerQueuedSeq))));
        });
        // The response to a challenge: any fixed transform of it does here.
        Fake(UpPeerTokenFromSeed_routine.address, [this](u32* r) {
            for (u32 i = 0; i < kUpPeerTokenBytes; i++) Put8(r[0] + i, Answer(Peek8(r[1] + i)));
        });
    }
    static u8 Answer(u8 c) { return static_cast<u8>(0x21 + (c * 7 + 3) % 0x5D); }

    struct Report {
        u32 r0, r1, r2, r3;
    };
    std::vector<Wire> wire;
    std::vector<u32> released;
    std::vector<Report> events, closes;
    std::vector<std::vector<u8>> deliveredBytes;
    bool failRealloc = false, sendFails = false, releaseInCallback = false, beginStops = false;
    u32 now = 0x8000C350, sendCapacity = 0x400, reorderCapacity = 0x200; // times past a halfword and the sign bit
    u32 resetResult = 1, ackResult = 1, gapResult = 1;
    u32 writable = 1, sendShort = 0, sendError = 0; // sendShort: a send that took fewer bytes
};

} // namespace peerlink_test
