// The links' sends over a started extension block whose peer manager rides
// on a real datagram socket of the upper library (ulib_ip_fixture.h): every
// datagram leaves as a UDP frame from port 1024, the socket's first, as the
// link peer receives it, through the real transmit step and the manager's
// real send. Played by their contracts, as in ULinkBlockTest: the block's
// context getter, the entry allocation, the payload normaliser, the message
// start (it writes the protocol tag, a ROM word), the unsequenced send, the
// clocks and the session's text append; none is translated.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/msg_begin_model.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_ip_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/ulink_layout.h"
#include "game/overlays/ov00/upper_protocols/session_extension/upext_layout.h"

namespace ulink_test {
using namespace ov00;
using ulib_test::Bytes_;

class ULinkIpTest : public ulib_test::ULibIpTest {
protected:
    // Clear of the kernel's records (0x02107000 to 0x021091FF), the socket rig
    // (0x0212xxxx up) and the upper library's heap.
    static constexpr u32 kHandle = 0x02100000, kSession = 0x02101000, kContext = 0x02102000, kManager = 0x02102100,
                         kEntrySlot = 0x02102300, kRecord = 0x02102310, kEmpty = 0x02102340, kItemGuard = 0x02102350,
                         kItemVisit = 0x02102360, kLinkHeap = 0x0210A000, kLinkHeapEnd = 0x02120000;
    static constexpr u32 kSendCapacity = 0x400;
    static constexpr u8 kTag0 = 0xD7, kTag1 = 0x3A;
    static constexpr u32 kFirstSeq = 0x0100, kAckSeq = 0x0042;

    u32 now = 0x81231388, millis = 0x812303E8, socket = 0; // times past a halfword and the sign bit
    u32 ident = 1;                                         // the stack's next datagram ident
    bool appendFails = false;

    void SetUp() override {
        ULibIpTest::SetUp();
        // The links' buffers grow by 2 KB at a time: a larger heap than the library's own.
        next = kLinkHeap, heapEnd = kLinkHeapEnd;
        // The peer key hash divides through the hook.
        Spy(HookDivU32_routine.address, fentest::UnsignedDivide);
        Fill(kSession, 1600, 0);
        Wr(kHandle, kSession);
        PlantText(kSession + kDocSessionServiceName, "svc-tag");
        Fill(kContext, 64, 0);
        Fill(kManager, kUpPeerMgrBytes, 0);
        Fake(DocExtContextGet_routine.address, [](u32*) { return kContext; });
        Fake(ULibClockRead_routine.address, [this](u32* r) {
            if (r[0] != 0) Wr(r[0], now);
            return now;
        });
        Fake(ULibMilliseconds_routine.address, [this](u32*) { return millis; });
        // DocTextAppendBytes (handle, buffer, bytes, n): grow by at least 2048
        // to capacity + 1, append, terminate; 1 with the status text when told to fail.
        Fake(DocTextAppendBytes_routine.address, [this](u32* r) -> u32 {
            EXPECT_EQ(r[0], kHandle);
            const u32 buffer = r[1], n = r[3];
            if (n == 0) return 0;
            u32 data = Rd(buffer + kDocTextData), cap = Rd(buffer + kDocTextCapacity);
            const u32 len = Rd(buffer + kDocTextLength);
            if (appendFails) {
                PlantText(kSession, "append: out of memory");
                return 1;
            }
            const Bytes_ bytes = Bytes(r[2], n);
            if (cap - len < n) {
                cap += std::max(n, 2048u);
                data = Reallocate(data, cap + 1);
            }
            Plant(data + len, bytes);
            Put8(data + len + n, 0);
            Wr(buffer + kDocTextData, data), Wr(buffer + kDocTextCapacity, cap);
            Wr(buffer + kDocTextLength, len + n);
            return 0;
        });
        Fake(UpPeerEntryAllocate_routine.address, [this](u32*) { return Allocate(kUpPeerEntryBytes); });
        Fake(UpPeerPayloadNormalize_routine.address, [](u32* r) { peertest::ModelPayloadNormalize(r, kEmpty); });
        Wr(kSvcrItemReleaseGuardPool, kItemGuard);
        Wr(kItemGuard, 0);
        Wr(kSvcrItemReleaseRoutinePool, kItemVisit);
        Fake(kItemVisit, [](u32*) {});
        // The message start by its contract (msg_begin_model.h).
        Fake(UpPeerMsgBegin_routine.address, [this](u32* r) -> u32 {
            peertest::ModelMsgBegin(r, kTag0, kTag1, millis, false);
            return 1;
        });
        Fake(UpPeerSendUnsequenced_routine.address, [](u32* r) { r[0] = 1; });
    }

    // Inside a guest thread: the socket layer started, the manager as its
    // start-up leaves it on a real datagram socket, the block as its start
    // leaves it.
    void StartBlock() {
        // The layer as StartLayer makes it, but with a default record whose
        // send side takes a whole link message (header, name, 100 bytes and more).
        StartReceiveThread();
        MakePool(8);
        PlantTemplate(kStreamTemplate, stream);
        PlantTemplate(kDatagramTemplate, datagram);
        PlantTemplate(kTemplates + 0x80, {2, 1, 0, 0, 1024, 0, 0, 1024, 0, {0, 0, 0}, {512, 5, 4}});
        defaultRecord = Call(SockRecordNew_routine.address, {kTemplates + 0x80});
        Created(defaultRecord);
        Wr(kLayerState + kSockLayerDefaultRecord, defaultRecord);
        socket = Call(ULibSockSocket_routine.address, {2, 2, 0});
        ASSERT_NE(socket, ~0u);
        Wr(kManager + kUpPeerMgrSocket, socket);
        Wr(kManager + kUpPeerMgrSendCapacity, kSendCapacity);
        Wr(kManager + kUpPeerMgrRecvCapacity, 0x200);
        Wr(kManager + kUpPeerMgrMode, kUpPeerModePlain);
        Wr(kManager + kUpPeerMgrPrefixLength, 0);
        const u32 hash = Call6(ULibHashCreate_routine.address,
                               {4, kUpPeerHashBuckets, kUpPeerHashBucketCapacity, UpPeerKeyHash_routine.address},
                               UpPeerKeyCompare_routine.address, 0);
        const u32 closed = Call(ULibArrayCreate_routine.address, {4, kUpPeerClosedCapacity, 0});
        const u32 list = Call(ULibArrayCreate_routine.address, {kDocExtConnRecordBytes, 1, 0});
        ASSERT_NE(hash, 0u);
        ASSERT_NE(closed, 0u);
        ASSERT_NE(list, 0u);
        Wr(kManager + kUpPeerMgrHash, hash);
        Wr(kManager + kUpPeerMgrClosedList, closed);
        Wr(kContext + kDocExtManager, kManager);
        Wr(kContext + kDocExtConns, list);
        Wr(kContext + kDocExtStarted, 1);
    }
    // Inside a guest thread: a peer entry made by the real entry creation in
    // `state`, with its connection record in the block's list.
    u32 Connect(u32 address, u32 port, u32 state = kUpPeerStateConnected) {
        EXPECT_EQ(Call(UpPeerEntryAdd_routine.address, {kManager, kEntrySlot, address, port}), kUpPeerOk);
        const u32 e = Rd(kEntrySlot);
        Wr(e + kUpPeerEntryState, state);
        nds->ARM9Write16(e + kUpPeerEntrySendSeq, static_cast<u16>(kFirstSeq));
        nds->ARM9Write16(e + kUpPeerEntryExpectSeq, static_cast<u16>(kAckSeq));
        Wr(kRecord + kDecAddress, address);
        Wr(kRecord + kDecPort, port);
        Wr(kRecord + kDecEntry, e);
        Call(ULibArrayAppend_routine.address, {Rd(kContext + kDocExtConns), kRecord});
        return e;
    }
    // Inside a guest thread: a link made by the real DocLinkCreate, riding on (address, port).
    u32 NewLink(u32 peer, u32 openedByUs, u32 address, u32 port) {
        const u32 link = Call(DocLinkCreate_routine.address, {kHandle, peer, openedByUs});
        EXPECT_NE(link, 0u);
        Wr(link + kDocLinkAddress, address);
        nds->ARM9Write16(link + kDocLinkPort, static_cast<u16>(port));
        nds->ARM9Write16(link + kDocLinkPort + 2, 0x5A5A); // the padding after the port: a word read of it shows
        return link;
    }
    // The message a link's bytes make: header with the n-th sequence number
    // from kFirstSeq, the service name padded to 16, the bytes.
    static Bytes_ Message(u32 n, const std::string& bytes) {
        const u32 seq = kFirstSeq + n;
        Bytes_ d{kTag0, kTag1, 0, static_cast<u8>(seq >> 8), static_cast<u8>(seq), 0, kAckSeq};
        const std::string name = "svc-tag";
        for (u32 i = 0; i < kDocExtNameBytes; i++) d.push_back(i < name.size() ? static_cast<u8>(name[i]) : 0);
        d.insert(d.end(), bytes.begin(), bytes.end());
        return d;
    }
    // The frames of the next datagrams to `to` (address bytes as on the wire)
    // on `port`, one per chunk, numbered from the entry's first sequence.
    std::vector<Bytes_> Frames(u32 to, u32 port, const std::vector<std::string>& chunks) {
        std::vector<Bytes_> out;
        for (u32 i = 0; i < chunks.size(); i++)
            out.push_back(UdpFrame(ident++, 1024, port, to, Message(i, chunks[i])));
        return out;
    }
    void PlantText(u32 at, const std::string& text) {
        Plant(at, Bytes_(text.begin(), text.end()));
        Put8(at + static_cast<u32>(text.size()), 0);
    }
    std::string Text(u32 address, u32 n) {
        const Bytes_ b = Bytes(address, n);
        return std::string(b.begin(), b.end());
    }
    std::string Pending(u32 buffer) {
        const u32 consumed = Rd(buffer + kDocLinkBufConsumed);
        return Text(Rd(buffer + kDocTextData) + consumed, Rd(buffer + kDocTextLength) - consumed);
    }
    // A DocLinkBuffer at `buffer` over a heap block holding `bytes` and a zero.
    void PlantBuffer(u32 buffer, const std::string& bytes, u32 consumed = 0) {
        const u32 n = static_cast<u32>(bytes.size());
        const u32 data = Allocate(n + 1);
        PlantText(data, bytes);
        Wr(buffer + kDocTextData, data), Wr(buffer + kDocTextCapacity, n);
        Wr(buffer + kDocTextLength, n), Wr(buffer + kDocLinkBufConsumed, consumed);
    }
    // The entry's send buffer with exactly `n` bytes free.
    void SetFree(u32 e, u32 n) {
        const u32 used = Rd(e + kUpPeerEntrySendBuffer + kUpPeerBufPosition);
        EXPECT_LE(used + n, kSendCapacity);
        Wr(e + kUpPeerEntrySendBuffer + kUpPeerBufCapacity, used + n);
    }
    static std::string Pattern(u32 n) {
        std::string s;
        for (u32 i = 0; i < n; i++) s.push_back(static_cast<char>('A' + i % 26));
        return s;
    }
};

} // namespace ulink_test
