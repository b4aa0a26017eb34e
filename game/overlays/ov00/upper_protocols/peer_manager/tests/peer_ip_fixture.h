// A datagram peer manager over the real upper-library wrappers, socket layer
// and IP stack (ulib_ip_fixture.h): its socket a real datagram socket, its
// entry hash and closed list made by the real containers, and every datagram
// it sends read back from the link as the peer receives it, in the capture
// form of peer_link_fixture.h. The millisecond clock and the payload
// normalisation are not translated and are played by their contracts.
#pragma once

#include <vector>

#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/msg_begin_model.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_link_fixture.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_ip_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace peerlink_test {

class PeerIpTest : public ulib_test::ULibIpTest {
protected:
    // Clear of the socket rig's records and heap and of the upper library's.
    static constexpr u32 kManager = 0x021C0000, kData = 0x021C1000, kClosedRelease = 0x021C2000;
    // 10.0.0.5 as it lies in memory, a port in host order past the halfword's sign.
    static constexpr u32 kPeerAddress = 0x0500000A, kPeerPort = 0xC234;
    u32 ms = 0x8000C350; // past a halfword and the sign bit: times are used whole

    void SetUp() override {
        ULibIpTest::SetUp();
        // The key hash takes its bucket by the library divide.
        Spy(HookDivU32_routine.address, fentest::UnsignedDivide);
        Fake(ULibMilliseconds_routine.address, [this](u32*) { return ms; });
        // Null data becomes an empty text of length 0; -1 counts the text and its zero.
        Fake(UpPeerPayloadNormalize_routine.address,
             [](u32* r) { peertest::ModelPayloadNormalize(r, kData + 0xF10); });
        // The closed list's release frees its entry; here it only says which.
        Fake(kClosedRelease, [this](u32* r) { released.push_back(Rd(r[0])); });
        Fake(UpPeerEntryAllocate_routine.address, [this](u32*) { return Allocate(kUpPeerEntryBytes); });
    }

    // The session layer's entry walk that a release or shut-down makes: its
    // guard word and a visitor that does nothing, behind their words.
    static constexpr u32 kReleaseGuard = kData + 0x500, kReleaseVisit = 0x021C2020;
    void PlantItemRelease() {
        Wr(kSvcrItemReleaseGuardPool, kReleaseGuard);
        Wr(kReleaseGuard, 0);
        Wr(kSvcrItemReleaseRoutinePool, kReleaseVisit);
        Fake(kReleaseVisit, [](u32*) {});
    }

    // Inside a guest thread: a new entry for (address, port) from the real
    // entry creation, in `state`.
    u32 NewEntry(u32 state, u32 address = kPeerAddress, u32 port = kPeerPort) {
        const u32 slot = kData + 0xF00;
        EXPECT_EQ(Call(UpPeerEntryAdd_routine.address, {kManager, slot, address, port}), kUpPeerOk);
        const u32 e = Rd(slot);
        Wr(e + kUpPeerEntryState, state);
        Wr(e + kUpPeerEntryOpenedByUs, 1);
        return e;
    }

    // Inside a guest thread: the layer started and the manager of a started
    // session layer on a new datagram socket, in `mode`.
    void StartManager(u32 mode) {
        StartLayer();
        const u32 s = Call(ULibSockSocket_routine.address, {2, 2, 0});
        ASSERT_NE(s, ~0u);
        managerSocket = s;
        // The manager's block, as the allocator gave it out.
        live[kManager] = kUpPeerMgrBytes;
        for (u32 a = 0; a < kUpPeerMgrBytes; a += 4) Wr(kManager + a, 0);
        Wr(kManager + kUpPeerMgrSocket, s);
        Wr(kManager + kUpPeerMgrSendCapacity, 0x400);
        Wr(kManager + kUpPeerMgrRecvCapacity, 0x200);
        Wr(kManager + kUpPeerMgrMode, mode);
        Wr(kManager + kUpPeerMgrPrefixLength, mode == kUpPeerModeUnbound ? 0 : mode);
        const u32 hash = Call6(ULibHashCreate_routine.address,
                               {4, kUpPeerHashBuckets, kUpPeerHashBucketCapacity, UpPeerKeyHash_routine.address},
                               UpPeerKeyCompare_routine.address, 0);
        ASSERT_NE(hash, 0u);
        Wr(kManager + kUpPeerMgrHash, hash);
        const u32 closed = Call(ULibArrayCreate_routine.address, {4, kUpPeerClosedCapacity, kClosedRelease});
        ASSERT_NE(closed, 0u);
        Wr(kManager + kUpPeerMgrClosedList, closed);
    }

    void SetMode(u32 mode) {
        Wr(kManager + kUpPeerMgrMode, mode);
        Wr(kManager + kUpPeerMgrPrefixLength, mode == kUpPeerModeUnbound ? 0 : mode);
    }
    u32 Prefix() { return Rd(kManager + kUpPeerMgrPrefixLength); }
    std::vector<u32> ClosedList() {
        std::vector<u32> out;
        const u32 list = Rd(kManager + kUpPeerMgrClosedList);
        for (u32 i = 0; i < Rd(list + kUlaCount); i++) out.push_back(Rd(Rd(list + kUlaData) + 4 * i));
        return out;
    }
    std::vector<u32> PendingSeqs(u32 e) {
        std::vector<u32> out;
        const u32 list = Rd(e + kUpPeerEntryPending);
        for (u32 i = 0; i < Rd(list + kUlaCount); i++)
            out.push_back(Rd16(Rd(list + kUlaData) + i * Rd(list + kUlaElementSize) + kUpPeerQueueSeq));
        return out;
    }

    // A data message of the plain mode as the peer counts it: tag, kind,
    // sequence and acknowledgement high byte first, payload.
    static std::vector<u8> Plain(u32 seq, u32 ack, u8 payload) {
        return {kTag0,
                kTag1,
                static_cast<u8>(kUpPeerKindData),
                static_cast<u8>(seq >> 8),
                static_cast<u8>(seq),
                static_cast<u8>(ack >> 8),
                static_cast<u8>(ack),
                payload};
    }
    // A pending message already in the send buffer: its datagram and record.
    void PlantPending(u32 e, u32 seq, const std::vector<u8>& datagram, u32 sentAt) {
        const u32 buf = e + kUpPeerEntrySendBuffer, used = Rd(buf + kUpPeerBufPosition);
        Plant(Rd(buf + kUpPeerBufData) + used, datagram);
        Wr(buf + kUpPeerBufPosition, used + static_cast<u32>(datagram.size()));
        const u32 list = Rd(e + kUpPeerEntryPending), n = Rd(list + kUlaCount);
        ASSERT_LT(n, Rd(list + kUlaCapacity));
        const u32 rec = Rd(list + kUlaData) + n * Rd(list + kUlaElementSize);
        Wr(rec + kUpPeerQueueOffset, used);
        Wr(rec + kUpPeerQueueLength, static_cast<u32>(datagram.size()));
        nds->ARM9Write16(rec + kUpPeerQueueSeq, static_cast<u16>(seq));
        nds->ARM9Write16(rec + 10, 0);
        Wr(rec + kUpPeerQueueTime, sentAt);
        Wr(list + kUlaCount, n + 1);
    }

    // The UDP datagrams the link carried, as the capture form has them: the
    // destination record (length, family, port and address in network order)
    // and the payload.
    std::vector<Wire> Wires() const {
        std::vector<Wire> out;
        for (const ulib_test::Bytes_& f : frames) {
            if (f.size() < 42 || f[12] != 0x08 || f[13] != 0x00 || f[23] != 17) continue;
            Wire w;
            w.to = {8, 2, f[36], f[37], f[30], f[31], f[32], f[33]};
            w.bytes.assign(f.begin() + 42, f.begin() + 34 + iptest::Be16(f, 38));
            out.push_back(w);
        }
        return out;
    }
    // The local ports the UDP datagrams left from.
    std::vector<u32> SourcePorts() const {
        std::vector<u32> out;
        for (const ulib_test::Bytes_& f : frames) {
            if (f.size() >= 42 && f[23] == 17) out.push_back(iptest::Be16(f, 34));
        }
        return out;
    }

    // The message start by its contract (msg_begin_model.h), for the tests
    // whose routines frame messages: the totals it was asked for, the
    // entries it found no room in, and a start that finds the manager gone
    // when `beginStops`.
    std::vector<u32> beginTotals, beginOverflows;
    bool beginStops = false;
    void ModelMessageStart() {
        Fake(UpPeerMsgBegin_routine.address, [this](u32* r) -> u32 {
            beginTotals.push_back(r[2]);
            if (beginStops) return 0;
            if (!peertest::ModelMsgBegin(r, kTag0, kTag1, ms, Rd(kManager + kUpPeerMgrPrefixLength) == 2))
                beginOverflows.push_back(r[0]);
            return 1;
        });
    }

    // The reorder comparison (untranslated) by its contract: ascending
    // sequence, wrapping as the peers count.
    void ModelQueueCompare() {
        Fake(UpPeerQueueCompare_routine.address,
             [this](u32* r) { return fen::Sext16(Rd16(r[0] + kUpPeerQueuedSeq) - Rd16(r[1] + kUpPeerQueuedSeq)); });
    }

    std::vector<u32> released; // entries the closed list's release was given
    u32 managerSocket = 0;     // the datagram socket StartManager made
    // Inside a guest thread: whether the close of the manager's socket was
    // posted; if so, waits for its worker, which ends after the close, and
    // says whether the record then lies on the socket layer's closed list.
    bool SocketClosed() {
        if ((Rd16(managerSocket + kSockFlags) & kSockFlagClosePosted) == 0) return false;
        Call(SysThreadJoin_routine.address, {ThreadOf(Rd(managerSocket + kSockWorkerBlock1))});
        return Call(SockOnClosedList_routine.address, {managerSocket}) == 1;
    }
};

// The same manager for the tests whose connects greet a peer: the seed and
// token routines (not translated) by their contracts, the hello's seed
// following the clock as ModelSeed makes it, the response to a seed as a fixed
// transform the tests can work out, and the message start by its contract.
class PeerIpConnectTest : public PeerIpTest {
protected:
    void SetUp() override {
        PeerIpTest::SetUp();
        ModelMessageStart();
        Fake(UpPeerTokenSeedMake_routine.address, [this](u32* r) { return peertest::ModelSeedMake(r, ms); });
        Fake(UpPeerTokenMatch_routine.address, [](u32* r) { return peertest::ModelTokenMatch(r); });
        Fake(UpPeerTokenFromSeed_routine.address, [this](u32* r) {
            for (u32 i = 0; i < kUpPeerTokenBytes; i++)
                nds->ARM9Write8(r[0] + i, Answer(static_cast<u8>(Rd8(r[1] + i))));
        });
    }
    static u8 Answer(u8 c) { return static_cast<u8>(0x21 + (c * 7 + 3) % 0x5D); }
    // The hello of the plain mode to a new entry: tag, kind 1, sequence and
    // acknowledgement 0, the seed drawn from the clock.
    static std::vector<u8> Hello(u32 clock) {
        std::vector<u8> d = {kTag0, kTag1, 1, 0, 0, 0, 0};
        for (u8 c : ModelSeed(clock)) d.push_back(c);
        return d;
    }
    // The capture's destination record for (address in memory order, host-order port).
    static std::vector<u8> To(u32 address, u32 port) {
        return {8,
                2,
                static_cast<u8>(port >> 8),
                static_cast<u8>(port),
                static_cast<u8>(address),
                static_cast<u8>(address >> 8),
                static_cast<u8>(address >> 16),
                static_cast<u8>(address >> 24)};
    }
    void PlantText(u32 at, const std::string& s) {
        Plant(at, std::vector<u8>(s.begin(), s.end()));
        nds->ARM9Write8(at + static_cast<u32>(s.size()), 0);
    }
    std::string Text(u32 at) {
        std::string s;
        for (u32 c; (c = Rd8(at)) != 0; at++) s.push_back(static_cast<char>(c));
        return s;
    }
    // Inside a guest thread.
    u32 Lookup(u32 address, u32 port) { return Call(UpPeerLookup_routine.address, {kManager, address, port}); }
};

} // namespace peerlink_test
