// The send path and worker 2's send command on real threads over the real IP
// stack: data through the ring (wrapping at its end) and onto the connection
// in chunks, each a TCP segment the peer acknowledges; waiting for room or
// refusing; datagrams through the default record's shared worker as UDP
// frames on the link; a peer's reset failing the write.
#include "game/main/system/threads/thread_info.h"
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/ip_stack/socket/tests/sock_ip_fixture.h"

namespace sock_send_test {
namespace {
using namespace socktest;

constexpr u32 Err(s32 code) { return static_cast<u32>(code); }
constexpr u32 kData = 0x02130000, kSegments = 0x02131000, kNop = 0x02200400, kConn = 0x02131100;
constexpr u32 kPort = 4321, kPeerPort = 0xC350; // the peer's with its top bit set

class SockSendTest : public SockIpTest {
protected:
    u32 record = 0;
    u32 resetAt = ~0u; // the peer resets the data segment with this index
    u32 dataSegments = 0;

    void SetUp() override {
        SockIpTest::SetUp();
        Wr(kSockSegmentRecordPool, kSegments);
        Wr(kSegments + kSockDefaultSegment, 1460);
        // The peer acknowledges each data segment whole, or resets it.
        onSegment = [this](const Segment& s) {
            if (s.data.empty()) return;
            Answer(s, dataSegments++ == resetAt ? kTcpRst | kTcpAckFlag : kTcpAckFlag);
        };
        Fake(kNop, [](u32*) { return 0u; });
        for (u32 i = 0; i < 0x1000; i++) nds->ARM9Write8(kData + i, static_cast<u8>(i * 7 + i / 251));
    }
    u32 MakeSocket(const KindTemplate& t, u32 flags) {
        PlantTemplate(kTemplates, t);
        const u32 s = Call(SockRecordNew_routine.address, {kTemplates});
        Created(s);
        nds->ARM9Write16(s + kSockFlags, static_cast<u16>(flags));
        return s;
    }
    // Waits until worker 2 has run every command ahead of a no-op.
    void Flush(u32 s) {
        const u32 m = Call(SockMsgNew_routine.address, {kNop, s, 1});
        Call(SockMsgCallWorker2_routine.address, {s, m});
    }
    u32 Send(u32 s, u32 n, u32 flags = 0, u32 port = 0, u32 address = 0) {
        recomp.regs[13] -= 8;
        RecompWrite32(recomp.regs[13], address);
        RecompWrite32(recomp.regs[13] + 4, flags);
        const u32 out = Call(SockSendCore_routine.address, {s, kData, n, port});
        recomp.regs[13] += 8;
        return out;
    }
    // The data segments' bytes in order; each starts where the last ended.
    std::vector<u8> Written() {
        std::vector<u8> all;
        u32 seq = kIsn + 1;
        for (const Segment& s : segments) {
            if (s.data.empty()) continue;
            EXPECT_EQ(s.seq, seq);
            EXPECT_EQ(s.flags, kTcpPsh | kTcpAckFlag);
            EXPECT_EQ(s.connection, record);
            EXPECT_EQ(s.thread, ThreadOf(W2()));
            seq += static_cast<u32>(s.data.size());
            all.insert(all.end(), s.data.begin(), s.data.end());
        }
        return all;
    }
    u32 W2() { return Rd(record + kSockWorkerBlock2); }
    Bytes_ Data(u32 n) { return Bytes(kData, n); }
};

constexpr u32 kConnected = kSockFlagCreated | kSockFlagOpening | kSockFlagConnected;
// A stream socket: 200-byte send buffer (146 after the headers), 256-byte ring.
KindTemplate Stream(u32 blocking, u32 priority) {
    return {0, blocking, 64, 0, 200, 0, 0, 256, 0, {512, 5, 4}, {512, priority, 4}};
}

TEST_F(SockSendTest, ABlockingStreamSendLongerThanTheRingWaitsForRoomAndArrivesWhole) {
    u32 result = 0;
    Start([&] {
        StartReceiveThread();
        MakePool(8);
        record = MakeSocket(Stream(1, 20), kConnected); // worker 2 runs only while this thread waits
        Established(record, kPort, kPeerPort);
        result = Send(record, 600);
        Flush(record);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 600u);
    EXPECT_EQ(Written(), Bytes(kData, 600)) << "in order across the ring's end";
    for (const Segment& s : segments) EXPECT_LE(s.data.size(), 146u);
    EXPECT_EQ(segments[0].data.size(), 146u);
    EXPECT_EQ(Rd(record + kIcSndUnack), kIsn + 1 + 600) << "all acknowledged";
    EXPECT_EQ(Rd16(W2() + kSw2Read), Rd16(W2() + kSw2Write));
    EXPECT_EQ(Rd16(W2() + kSw2Write), 600u % 256);
    EXPECT_EQ(Rd(W2() + kSw2Waiters), 0u);
    EXPECT_EQ(Rd(record + kSockResult), 0u) << "the no-op's result";
}

TEST_F(SockSendTest, ANonBlockingSendQueuesWhatFitsOnceOrWouldBlock) {
    std::vector<u32> results;
    Start([&] {
        StartReceiveThread();
        MakePool(8);
        record = MakeSocket(Stream(0, 20), kConnected);
        Established(record, kPort, kPeerPort);
        results.push_back(Send(record, 600)); // one piece: the free space
        results.push_back(Send(record, 100)); // no room
        Flush(record);
        results.push_back(Send(record, 100));
        results.push_back(Send(record, 0));
        Flush(record);
        // The loop on its own, the worker's mutex not needed: its own buffer
        // and length, no address, no wait.
        recomp.regs[13] -= 8;
        RecompWrite32(recomp.regs[13], 0);
        RecompWrite32(recomp.regs[13] + 4, 0);
        results.push_back(Call(SockSendLoop_routine.address, {record, kData + 3, 100, 0}));
        recomp.regs[13] += 8;
        Flush(record);
        // A blocking socket called with the no-wait flag behaves the same.
        nds->ARM9Write8(record + kSockBlocking, 1);
        results.push_back(Send(record, 255, kSockCallNoWait));
        results.push_back(Send(record, 1, kSockCallNoWait));
        Flush(record);

        // Worker 2's mutex held by another thread: refused before anything
        // is queued, the mutex left to its owner.
        const u32 mutex = W2() + kSockWorkerMutex, other = ThreadOf(Rd(record + kSockWorkerBlock1));
        Wr(mutex + threadinfo::kMutexOwner, other);
        Wr(mutex + threadinfo::kMutexCount, 1);
        {
            fentest::MemoryWatch watch = WatchMemory();
            results.push_back(Send(record, 10, kSockCallNoWait));
            watch.ExpectChangesWithin({{kSettings, kTemplates}, {kHeap, kHeapEnd}}, {});
        }
        Wr(mutex + threadinfo::kMutexOwner, 0);
        Wr(mutex + threadinfo::kMutexCount, 0);

        // No free message: a send that may not wait gives up at once, its
        // ring space not taken.
        std::vector<u32> taken;
        while (FreeCount() != 0) taken.push_back(Call(SockMsgNew_routine.address, {kNop, record, 0}));
        const u32 write = Rd16(W2() + kSw2Write);
        results.push_back(Send(record, 10, kSockCallNoWait));
        EXPECT_EQ(Rd16(W2() + kSw2Write), write);
        for (u32 m : taken) Call(SockMsgFree_routine.address, {m});
        Flush(record);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{255, Err(-6), 100, 0, 100, 255, Err(-6), Err(-6), Err(-6)}));
    std::vector<u8> expected = Bytes(kData, 255);
    for (u32 at : {0u, 3u}) {
        const std::vector<u8> more = Bytes(kData + at, 100);
        expected.insert(expected.end(), more.begin(), more.end());
    }
    const std::vector<u8> last = Bytes(kData, 255);
    expected.insert(expected.end(), last.begin(), last.end());
    EXPECT_EQ(Written(), expected);
}

TEST_F(SockSendTest, StreamSendsNeedAConnectedSocketAndAPeersResetDisconnectsIt) {
    std::vector<u32> results;
    Start([&] {
        StartReceiveThread();
        MakePool(8);
        record = MakeSocket(Stream(1, 5), kSockFlagCreated | kSockFlagOpening);
        Established(record, kPort, kPeerPort);
        // Refused: not a byte of the layer's state, lists or records.
        auto refused = [&] {
            fentest::MemoryWatch watch = WatchMemory();
            results.push_back(Send(record, 10));
            watch.ExpectChangesWithin({{kSettings, kTemplates}, {kHeap, kHeapEnd}}, {});
        };
        refused();
        nds->ARM9Write16(record + kSockFlags, kConnected | kSockFlagShut);
        refused();
        nds->ARM9Write16(record + kSockFlags, 0);
        refused();
        EXPECT_TRUE(segments.empty());

        nds->ARM9Write16(record + kSockFlags, 0x0100 | kConnected); // a high bit the failure keeps
        resetAt = 1;
        results.push_back(Send(record, 200)); // the failure is not the sender's
        results.push_back(Send(record, 10));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{Err(-56), Err(-56), Err(-39), 200, Err(-56)}));
    EXPECT_EQ(Written(), Bytes(kData, 200)) << "146 acknowledged, 54 reset; nothing after";
    EXPECT_EQ(Rd8(record + kIcState), kIcClosed);
    EXPECT_EQ(Rd16(record + kSockFlags), 0x0100 | kSockFlagCreated | kSockFlagSendFailed);
    EXPECT_EQ(Rd(record + kSockResult), Err(-76));
    EXPECT_EQ(Rd16(W2() + kSw2Read), Rd16(W2() + kSw2Write)) << "the ring space is free again";
}

// The stream lost its connection between the send's post and its turn on
// worker 2: nothing is written, the ring's space up to the send's write index
// is given back.
TEST_F(SockSendTest, AStreamNoLongerConnectedWhenItsSendRunsWritesNothing) {
    constexpr u32 kMessage = 0x02138000;
    u32 result = 0;
    Start([&] {
        StartReceiveThread();
        MakePool(8);
        record = MakeSocket(Stream(1, 5), kSockFlagCreated | kSockFlagOpening);
        Established(record, kPort, kPeerPort);
        PlantDistinct(kMessage, 44, 0x3D);
        Wr(kMessage + kSslAttachSocket, record);
        nds->ARM9Write16(kMessage + kSmSendWriteIndex, 0x21);
        nds->ARM9Write16(W2() + kSw2Read, 0x05);
        fentest::MemoryWatch watch = WatchMemory();
        result = Call(SockSendHandler_routine.address, {kMessage});
        watch.ExpectChanges({fentest::At16(W2() + kSw2Read, 0x21)});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, Err(-76));
    EXPECT_TRUE(segments.empty());
}

// A write the connection refuses with a negative count ends the send at once.
TEST_F(SockSendTest, AWriteRefusedWithANegativeCountEndsTheSend) {
    constexpr u32 kMessage = 0x02138000;
    u32 result = 0, gathers = 0, buffer = 0;
    Start([&] {
        StartReceiveThread();
        MakePool(8);
        // A datagram socket with worker 2: a 100-byte send buffer (58 after the headers).
        record = MakeSocket({1, 1, 0, 0, 100, 0, 0, 128, 0, {0, 0, 0}, {512, 5, 4}}, kSockFlagCreated);
        // The buffer as the socket was made, before the send can touch the record.
        buffer = Rd(record + kIcTxCapacity + 4) + kSockDatagramHeaders;
        PlantDistinct(kMessage, 44, 0x3D);
        Wr(kMessage + kSslAttachSocket, record);
        Wr(kMessage + kSmSendAddress, 0);
        nds->ARM9Write16(kMessage + kSmSendWriteIndex, 0x21);
        Fake(SockSendGather_routine.address, [&gathers](u32*) { return gathers++ == 0 ? 10u : 0u; });
        Fake(IpConnWrite_routine.address, [](u32*) { return Err(-1); });
        result = Call(SockSendHandler_routine.address, {kMessage});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, Err(-76));
    ExpectCallsTo(SockSendGather_routine, {{buffer, 100 - kSockDatagramHeaders, kMessage}});
    ExpectCallsTo(IpConnWrite_routine, {{buffer, 10}});
    EXPECT_EQ(Rd16(W2() + kSw2Read), 0x21u) << "the ring space is free again";
}

TEST_F(SockSendTest, DatagramsGoThroughTheDefaultRecordsWorkerWithTheirDestination) {
    std::vector<u32> results;
    u32 def = 0;
    Start([&] {
        StartReceiveThread();
        MakePool(8);
        // The default record: worker 2 only, a 100-byte send buffer (58 after the headers).
        def = MakeSocket({2, 1, 0, 0, 100, 0, 0, 128, 0, {0, 0, 0}, {512, 5, 4}}, kSockFlagCreated);
        Wr(kLayerState + kSockLayerDefaultRecord, def);
        record = MakeSocket({1, 1, 64, 0, 0, 0, 0, 0, 0, {512, 5, 4}, {0, 0, 0}}, kSockFlagCreated);
        EXPECT_EQ(Rd(record + kSockWorkerBlock2), Rd(def + kSockWorkerBlock2)) << "shared";
        // The words beside the port halfwords: a port stored wider shows on them.
        Wr(record + kIcSslSession, 0x5E55C0DE);
        Wr(def + kIcSslSession, 0x5E55C0DF);
        results.push_back(Send(record, 10, 0, 53, 0x08080808));
        results.push_back(Send(record, 58, 0, 53, 0x08080808));
        results.push_back(Send(record, 59, 0, 53, 0x08080808));
        results.push_back(Send(record, 0, 0, 53, 0x08080808));
        // Without a destination: the default peer, or none (the last endpoints stay).
        nds->ARM9Write16(record + kSockRemotePort, 123);
        Wr(record + kSockRemoteAddr, 0x0A000001);
        results.push_back(Send(record, 4));
        Wr(record + kSockRemoteAddr, 0);
        results.push_back(Send(record, 4));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{10, 58, Err(-35), 0, 4, 4}));
    EXPECT_EQ(Rd16(record + kSockLocalPort), 1024u) << "a port on the first send only, the first free one";
    EXPECT_EQ(Rd16(def + kIcLocalPort), 1024u);
    EXPECT_EQ(Rd(record + kIcSslSession), 0x5E55C0DEu);
    EXPECT_EQ(Rd(def + kIcSslSession), 0x5E55C0DFu);
    EXPECT_EQ(frames, (std::vector<Bytes_>{
                          UdpFrame(1, 1024, 53, 0x08080808, Data(10)), UdpFrame(2, 1024, 53, 0x08080808, Data(58)),
                          UdpFrame(3, 1024, 123, 0x0A000001, Data(4)), UdpFrame(4, 1024, 123, 0x0A000001, Data(4))}));
    EXPECT_TRUE(segments.empty());
    EXPECT_EQ(Rd(def + kSockResult), 4u) << "the handler's result goes to the worker's owner";
}

TEST_F(SockSendTest, SendToTakesTheDestinationInNetworkOrderAndSendWithoutOne) {
    constexpr u32 kTo = 0x02132000;
    std::vector<u32> results;
    u32 def = 0;
    Start([&] {
        StartReceiveThread();
        MakePool(8);
        def = MakeSocket({2, 1, 0, 0, 100, 0, 0, 128, 0, {0, 0, 0}, {512, 5, 4}}, kSockFlagCreated);
        Wr(kLayerState + kSockLayerDefaultRecord, def);
        record = MakeSocket({1, 1, 64, 0, 0, 0, 0, 0, 0, {512, 5, 4}, {0, 0, 0}}, kSockFlagCreated);
        nds->ARM9Write16(record + kSockLocalPort, 7000);
        const u8 to[8] = {8, 2, 0x00, 0x35, 8, 8, 4, 4}; // port 53, 8.8.4.4
        for (u32 i = 0; i < 8; i++) nds->ARM9Write8(kTo + i, to[i]);
        // None of the socket's own words: the destination is the send's
        // alone (the frames show it).
        auto sendTo = [&](u32 n, u32 destination) {
            recomp.regs[13] -= 8;
            RecompWrite32(recomp.regs[13], destination);
            RecompWrite32(recomp.regs[13] + 4, 8);
            fentest::MemoryWatch watch = WatchMemory();
            const u32 out = Call(SockSendTo_routine.address, {record, kData, n, 0});
            watch.ExpectChangesWithin({{record, record + kSockInline}, {kTo, kTo + 8}}, {});
            recomp.regs[13] += 8;
            return out;
        };
        results.push_back(sendTo(6, kTo));
        results.push_back(sendTo(5, 0)); // no destination and no default peer
        fentest::MemoryWatch watch = WatchMemory();
        results.push_back(Call(SockSend_routine.address, {record, kData, 4, 0}));
        watch.ExpectChangesWithin({{record, record + kSockInline}}, {});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{6, 5, 4}));
    EXPECT_EQ(frames, (std::vector<Bytes_>{UdpFrame(1, 7000, 53, 0x08080404, Data(6)),
                                           UdpFrame(2, 7000, 53, 0x08080404, Data(5)),
                                           UdpFrame(3, 7000, 53, 0x08080404, Data(4))}));
}

// The post of one piece, its callees played by doubles: the message's ring
// pieces (one, or two when the piece reaches the ring's end), the write index
// moved (and given back when the post fails; indexes past a byte), a
// datagram's ports and destination, and no message at all.
TEST_F(SockSendTest, APostFillsTheMessageAndGivesTheRingBackWhenItFails) {
    constexpr u32 kRecord = 0x02133000, kW2 = 0x02134000, kOwner = 0x02134800, kRing = 0x02135000, kMsg = 0x02136000,
                  kBuffer = 0x02137000, kAllocated = 0x8123;
    constexpr u32 kSize = 0x300, kAddress = 0x08080404, kDefaultAddr = 0x0A0B0C0D, kDefaultPort = 0x8035;
    struct Case {
        const char* what;
        u32 kind, index, count, mayWait, localPort, defaultAddr, port, address, postResult;
        bool message;
        u32 result;
    } cases[] = {
        {"a blocking stream piece", kSockKindStream, 0x10, 0x20, 1, 0, 0, 0, 0, 0, true, 0x20},
        {"a stream piece across the ring's end", kSockKindStream, 0x2F0, 0x20, 0, 0, 0, 0, 0, 0, true, 0x20},
        {"a piece that ends at the ring's end", kSockKindStream, 0x2E0, 0x20, 0, 0, 0, 0, 0, 0, true, 0x20},
        {"a datagram without a port, to its address", kSockKindDatagram, 0x10, 0x08, 1, 0, kDefaultAddr, 53, kAddress,
         0, true, 0x08},
        {"a datagram to its default peer", kSockKindDatagram, 0x10, 0x08, 0, 7000, kDefaultAddr, 53, 0, 0, true,
         0x08},
        {"a datagram with no default peer", kSockKindDatagram, 0x10, 0x08, 0, 7000, 0, 0xC351, 0, 0, true, 0x08},
        {"a post that fails", kSockKindStream, 0x2F0, 0x20, 0, 0, 0, 0, 0, Err(-42), true, 0},
        {"no message", kSockKindStream, 0x10, 0x20, 1, 0, 0, 0, 0, 0, false, Err(-33)},
    };
    u32 postResult = 0;
    bool message = true;
    Start([&] {
        Fake(SockMsgNew_routine.address, [&](u32*) { return message ? kMsg : 0u; });
        Fake(SockMsgCallWorker2_routine.address, [&](u32*) { return postResult; });
        Fake(IpPortAllocate_routine.address, [](u32*) { return kAllocated; });
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            fentest::callLog.calls.clear();
            postResult = c.postResult, message = c.message;
            PlantDistinct(kRecord, 128, 0x21);
            nds->ARM9Write8(kRecord + kSockKind, static_cast<u8>(c.kind));
            Wr(kRecord + kSockWorkerBlock2, kW2);
            nds->ARM9Write16(kRecord + kSockLocalPort, static_cast<u16>(c.localPort));
            nds->ARM9Write16(kRecord + kSockRemotePort, kDefaultPort);
            Wr(kRecord + kSockRemoteAddr, c.defaultAddr);
            PlantDistinct(kW2, kSockWorker2Bytes, 0x22);
            Wr(kW2 + kSw2Ring, kSize), Wr(kW2 + kSw2RingPointer, kRing), Wr(kW2 + kSw2Owner, kOwner);
            nds->ARM9Write16(kW2 + kSw2Write, static_cast<u16>(c.index));
            PlantDistinct(kMsg, kSmBytes, 0x23);
            PlantDistinct(kRing, kSize, 0x24);
            PlantDistinct(kBuffer, 0x40, 0x25);
            const bool wraps = c.index + c.count >= kSize;
            const u32 first = wraps ? kSize - c.index : c.count,
                      newIndex = wraps ? c.count - first : c.index + c.count;
            recomp.regs[13] -= 16;
            RecompWrite32(recomp.regs[13], c.port);
            RecompWrite32(recomp.regs[13] + 4, c.address);
            RecompWrite32(recomp.regs[13] + 8, c.mayWait);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(SockSendPost_routine.address, {kRecord, kBuffer, c.count, c.index}), c.result);
            recomp.regs[13] += 16;
            std::vector<fentest::ChangedBytes> rows;
            std::vector<fentest::CallRow> calls{
                {SockMsgNew_routine.address, {SockSendHandler_routine.address, kOwner, c.mayWait}}};
            if (c.message) {
                const bool datagram = c.kind == kSockKindDatagram;
                rows.push_back(fentest::At8(kMsg + kSmFlags, c.mayWait && !datagram ? kSmPostBlockingNoReply : 0));
                rows.push_back(fentest::At32(kMsg + kSmSendFirst, kRing + c.index));
                rows.push_back(fentest::At32(kMsg + kSmSendFirstLength, first));
                rows.push_back(fentest::At32(kMsg + kSmSendSecond, wraps ? kRing : 0));
                rows.push_back(fentest::At32(kMsg + kSmSendSecondLength, c.count - first));
                rows.push_back(fentest::At16(kMsg + kSmSendWriteIndex, newIndex));
                rows.push_back({kRing + c.index, Bytes(kBuffer, first)});
                if (wraps && c.count > first) rows.push_back({kRing, Bytes(kBuffer + first, c.count - first)});
                rows.push_back(c.postResult == 0 ? fentest::At16(kW2 + kSw2Write, newIndex)
                                                 : watch.Kept(kW2 + kSw2Write, 2));
                if (datagram) {
                    const u32 local = c.localPort ? c.localPort : kAllocated;
                    if (c.localPort == 0) {
                        calls.push_back({IpPortAllocate_routine.address, {}});
                        rows.push_back(fentest::At16(kRecord + kSockLocalPort, local));
                        rows.push_back(fentest::At16(kRecord + kIcLocalPort, local));
                    }
                    rows.push_back(fentest::At16(kMsg + kSmSendLocalPort, local));
                    const bool given = c.defaultAddr == 0 || c.address != 0;
                    rows.push_back(fentest::At32(kMsg + kSmSendAddress, given ? c.address : c.defaultAddr));
                    rows.push_back(fentest::At16(kMsg + kSmSendPort, given ? c.port : kDefaultPort));
                } else {
                    rows.push_back(fentest::At32(kMsg + kSmSendAddress, 0));
                }
                calls.push_back({SockMsgCallWorker2_routine.address, {kOwner, kMsg}});
            }
            watch.ExpectChanges(rows);
            ExpectCallList(calls);
        }
    });
    EXPECT_TRUE(ended);
}

TEST_F(SockSendTest, TheChunkIsWholeSegmentPairsOfTheSpace) {
    // pair: the divisor the space is divided by (two segments), 0 for no division at all.
    const struct {
        u32 connection, segA, segB, fallback, space, chunk, pair;
    } cases[] = {
        {kConn, 1460, 536, 1460, 2000, 1072, 1072},
        {kConn, 1460, 536, 1460, 1000, 1000, 1072},
        {kConn, 1460, 0, 1000, 4500, 4000, 2000}, // +46 of 0: the default alone
        {kConn, 0, 536, 1000, 4500, 4000, 2000},
        {kConn, 1460, 1460, 600, 2500, 2400, 1200},
        {0, 0, 0, 500, 2100, 2000, 1000},
        {kConn, 536, 536, 0, 700, 700, 0}, // a zero segment: the space as it came, never divided by 0
        {kConn, 536, 536, 1460, Err(-5), Err(-5), 1072},
        // A window and an MSS past 0x7FFF are unsigned halfwords: the smaller of them counts.
        {kConn, 0x9000, 0xA000, 0xFFFF, 0x30000, 0x24000, 0x12000},
        {kConn, 0xA000, 0x9000, 0xFFFF, 0x30000, 0x24000, 0x12000},
    };
    Start([&] {
        for (const auto& c : cases) {
            Wr(kMainThread + kThreadSelectedConn, c.connection);
            nds->ARM9Write16(kConn + kIcSndWindow, static_cast<u16>(c.segA));
            nds->ARM9Write16(kConn + kIcPeerMss, static_cast<u16>(c.segB));
            Wr(kSegments + kSockDefaultSegment, c.fallback);
            const size_t masked = open.size(); // the layer's parked threads' own
            fentest::MemoryWatch watch = WatchMemory();
            const size_t from = fentest::callLog.calls.size();
            EXPECT_EQ(Call(SockSendChunkLimit_routine.address, {c.space}), c.chunk)
                << c.segA << " " << c.segB << " " << c.fallback << " " << c.space;
            watch.ExpectUnchanged();
            ExpectCallsTo(HookDivS32_routine,
                          c.pair == 0 ? std::vector<fentest::ArgList>{}
                                      : std::vector<fentest::ArgList>{{c.space, c.pair}},
                          from);
            EXPECT_EQ(open.size(), masked) << "the connection's read under a disable it restores";
        }
    });
    EXPECT_TRUE(ended);
}

// The gather over a message's two ring pieces, the real byte copy behind it:
// each piece cut to what the limit leaves, copied, and moved on past what it gave.
TEST_F(SockSendTest, TheGatherTakesEachPieceUpToWhatTheLimitLeaves) {
    constexpr u32 kMsg = 0x02380000, kPieceA = 0x02381000, kPieceB = 0x023A0000, kBuffer = 0x023C0000;
    const struct {
        u32 first, second, limit, c1, c2;
    } cases[] = {
        {100, 50, 200, 100, 50},
        {100, 50, 150, 100, 50}, // exactly the limit
        {100, 51, 150, 100, 50}, // one past it
        {101, 50, 100, 100, 0},
        {100, 50, 120, 100, 20},
        {100, 50, 100, 100, 0},
        {100, 50, 60, 60, 0},
        {0, 50, 200, 0, 50},
        {100, 0, 200, 100, 0},
        {0, 0, 200, 0, 0},
        // Lengths past a halfword are taken whole.
        {0x10004, 6, 0x10008, 0x10004, 4},
        {4, 0x10004, 0x10010, 4, 0x10004},
    };
    Start([&] {
        Through(SysByteCopy_routine.address, &SysByteCopy);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.first << " " << c.second << " " << c.limit);
            fentest::callLog.calls.clear();
            PlantDistinct(kMsg, kSmSendSecondLength + 4 + 16, 7);
            Wr(kMsg + kSmSendFirst, kPieceA), Wr(kMsg + kSmSendFirstLength, c.first);
            Wr(kMsg + kSmSendSecond, kPieceB), Wr(kMsg + kSmSendSecondLength, c.second);
            PlantDistinct(kPieceA, c.c1 + 2, 3);
            PlantDistinct(kPieceB, c.c2 + 2, 5);
            PlantDistinct(kBuffer, c.c1 + c.c2 + 2, 9);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(SockSendGather_routine.address, {kBuffer, c.limit, kMsg}), c.c1 + c.c2);
            std::vector<fentest::ChangedBytes> rows;
            std::vector<std::vector<u32>> copies;
            if (c.c1) {
                rows.push_back({kBuffer, Bytes(kPieceA, c.c1)});
                rows.push_back(fentest::At32(kMsg + kSmSendFirst, kPieceA + c.c1));
                rows.push_back(fentest::At32(kMsg + kSmSendFirstLength, c.first - c.c1));
                copies.push_back({kPieceA, kBuffer, c.c1});
            }
            if (c.c2) {
                rows.push_back({kBuffer + c.c1, Bytes(kPieceB, c.c2)});
                rows.push_back(fentest::At32(kMsg + kSmSendSecond, kPieceB + c.c2));
                rows.push_back(fentest::At32(kMsg + kSmSendSecondLength, c.second - c.c2));
                copies.push_back({kPieceB, kBuffer + c.c1, c.c2});
            }
            watch.ExpectChangesWithin({{kMsg, kMsg + 64}, {kBuffer, kBuffer + c.c1 + c.c2 + 2}}, rows);
            std::vector<fentest::CallRow> want;
            for (const auto& a : copies) want.push_back({SysByteCopy_routine.address, a});
            ExpectCallList(want);
        }
    });
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace sock_send_test
