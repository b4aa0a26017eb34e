// The receive path on real worker threads over the real IP stack, the peer's
// data arriving through TCP input: unread stream data copied by the caller
// (peeks leave it unread), released to the IP stack in threshold batches on
// worker 1 (which reopens the window), waits through worker 1, SSL sockets
// always through it, ended and inconsistent connections, and the datagram
// queue.
#include "game/main/system/threads/thread_info.h"
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/ip_stack/socket/tests/sock_ip_fixture.h"
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"

namespace sock_recv_test {
namespace {
using namespace socktest;

constexpr u32 Err(s32 code) { return static_cast<u32>(code); }
constexpr u32 kOut = 0x02130000, kPortOut = 0x02130100, kAddrOut = 0x02130104, kSslData = 0x02131000,
              kSession = 0x02132000;
constexpr u32 kConnected = kSockFlagCreated | kSockFlagOpening | kSockFlagConnected;
constexpr u32 kPort = 4321, kPeerPort = 0xC350; // both with a high byte, the peer's with its top bit

class SockRecvTest : public SockIpTest {
protected:
    u32 record = 0;
    u32 peerSeq = kPeerIsn + 1;
    std::vector<u32> waitReasons; // the connection's, whenever a datagram arrives

    void SetUp() override {
        SockIpTest::SetUp();
        onReceive = [this] { waitReasons.push_back(Rd(record + kIcWaitReason)); };
    }
    u32 W1() { return Rd(record + kSockWorkerBlock1); }
    // A stream connected to the peer: 256-byte receive buffer.
    void MakeSocket(u32 kind, u32 blocking, u32 threshold, u32 flags = kConnected) {
        PlantTemplate(kTemplates, {kind, blocking, 256, threshold, 0, 0, 0, 0, 64, {1024, 5, 4}, {0, 0, 0}});
        record = Call(SockRecordNew_routine.address, {kTemplates});
        Created(record);
        nds->ARM9Write16(record + kSockFlags, static_cast<u16>(flags));
        if (kind != kSockKindDatagram) Established(record, kPort, kPeerPort);
    }
    // The peer's data, queued; `now` lets the receive thread take it at once.
    void Arrive(const std::string& text, bool now = true) {
        PeerSends(kPeerPort, kPort, peerSeq, kIsn + 1, kTcpPsh | kTcpAckFlag, Text(text));
        peerSeq += static_cast<u32>(text.size());
        if (now) Receive();
    }
    // What the caller sees of a receive: the bytes it returns at kOut and
    // nothing past them, the sender's port (a halfword) and address only when
    // asked for and only on success (the values are checked by the tests).
    u32 Recv(u32 n, u32 flags, bool from = false) {
        recomp.regs[13] -= 8;
        RecompWrite32(recomp.regs[13], from ? kAddrOut : 0);
        RecompWrite32(recomp.regs[13] + 4, flags);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 out = Call(SockRecvCore_routine.address, {record, kOut, n, from ? kPortOut : 0u});
        std::vector<fentest::ChangedBytes> rows;
        if (static_cast<s32>(out) > 0) {
            rows.push_back({kOut, Bytes(kOut, out)});
            // An odd copy's halfword tail rewrites the byte behind it as it was.
            if (out % 2 && out <= n) rows.push_back(watch.Kept(kOut + out, 1));
        }
        if (static_cast<s32>(out) >= 0 && from)
            rows.push_back(fentest::At16(kPortOut, Rd16(kPortOut))),
                rows.push_back(fentest::At32(kAddrOut, Rd(kAddrOut)));
        watch.ExpectChangesWithin({{kOut - 16, kOut + 0x110}, {kPortOut, kAddrOut + 8}}, rows);
        recomp.regs[13] += 8;
        return out;
    }
    std::string Got(u32 n) {
        std::string s;
        for (u32 i = 0; i < n && i < 0x100; i++) s += static_cast<char>(Rd8(kOut + i));
        return s;
    }
    // The console's segments as (flags, ack, window, sending thread).
    struct Seen {
        u32 flags, ack, window, thread;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> Sent() {
        std::vector<Seen> out;
        for (const Segment& s : segments) {
            EXPECT_EQ(s.connection, record);
            EXPECT_EQ(s.seq, kIsn + 1) << "no data of its own";
            out.push_back({s.flags, s.ack, s.window, s.thread});
        }
        return out;
    }
};

TEST_F(SockRecvTest, UnreadStreamDataIsCopiedByTheCallerAndPeeksLeaveItUnread) {
    std::vector<std::pair<u32, std::string>> got;
    Start([&] {
        StartReceiveThread();
        MakePool(4);
        MakeSocket(kSockKindStream, 1, 100);
        Arrive("ABCDEFGHIJ");
        for (const auto& [n, flags, from] :
             {std::tuple{4u, kSockCallPeek, false}, std::tuple{4u, 0u, false}, std::tuple{100u, 0u, true}}) {
            const u32 k = Recv(n, flags, from);
            got.push_back({k, Got(k)});
        }
        got.push_back({Recv(10, kSockCallNoWait), ""});
        EXPECT_EQ(Rd(W1() + kSw1Consumed), 10u);
        // The peer closes its side.
        PeerSends(kPeerPort, kPort, peerSeq, kIsn + 1, kTcpFin | kTcpAckFlag);
        Receive();
        got.push_back({Recv(10, kSockCallNoWait), ""});
        got.push_back({Recv(10, 0), ""});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<std::pair<u32, std::string>>{
                       {4, "ABCD"}, {4, "ABCD"}, {6, "EFGHIJ"}, {Err(-6), ""}, {0, ""}, {Err(-56), ""}}));
    EXPECT_EQ(Rd16(kPortOut), kPeerPort);
    EXPECT_EQ(Rd(kAddrOut), kPeerAddr);
    EXPECT_EQ(Rd16(record + kSockLocalPort), kPort) << "taken from the connection";
    EXPECT_EQ(Rd16(record + kSockFlags), kSockFlagCreated) << "an ended stream is no longer connected";
    // TCP input acknowledged the data and answered the FIN; the 10 bytes
    // stay in the buffer (below the threshold nothing was released).
    EXPECT_EQ(Sent(), (std::vector<Seen>{{kTcpAckFlag, kPeerIsn + 11, 246, kRxThread},
                                         {kTcpFin | kTcpAckFlag, kPeerIsn + 12, 246, kRxThread}}));
    EXPECT_EQ(Rd(record + kIcRxCount), 10u);
    EXPECT_EQ(Rd8(record + kIcState), kIcFinAnswered);
}

TEST_F(SockRecvTest, ReceiveFromStoresTheSenderInNetworkOrderOnlyOnSuccess) {
    const u32 from = 0x02130200, fromLen = 0x02130210;
    // Of the SockAddr and its length word: `sender` as the bytes the call leaves (the receive's own
    // bytes are the core's tests').
    auto recvFrom = [&](u32 n, u32 flags, u32 to, const std::vector<u8>& sender = {}) {
        recomp.regs[13] -= 8;
        RecompWrite32(recomp.regs[13], to);
        RecompWrite32(recomp.regs[13] + 4, fromLen);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 out = Call(SockRecvFrom_routine.address, {record, kOut, n, flags});
        std::vector<fentest::ChangedBytes> rows;
        if (!sender.empty()) rows.push_back({from, sender});
        watch.ExpectChangesWithin({{from, from + 8}, {fromLen, fromLen + 4}}, rows);
        recomp.regs[13] += 8;
        return out;
    };
    std::vector<u32> results;
    std::vector<std::vector<u8>> addrs;
    Start([&] {
        StartReceiveThread();
        MakePool(4);
        MakeSocket(kSockKindStream, 1, 100);
        Arrive("abcdef");
        for (u32 i = 0; i < 8; i++) nds->ARM9Write8(from + i, static_cast<u8>(0xA0 + i));
        Wr(fromLen, 0x77);
        results.push_back(recvFrom(3, 0, from, {0xA0, 0xA1, 0xC3, 0x50, 192, 168, 1, 0x77}));
        addrs.push_back(Bytes(from, 8));
        for (u32 i = 0; i < 8; i++) nds->ARM9Write8(from + i, static_cast<u8>(0xA0 + i));
        results.push_back(recvFrom(3, 0, 0)); // no SockAddr: as a plain receive
        results.push_back(recvFrom(3, kSockCallNoWait, from));
        addrs.push_back(Bytes(from, 8));
        {
            fentest::MemoryWatch watch = WatchMemory();
            results.push_back(Call(SockRecv_routine.address, {record, kOut, 3, kSockCallNoWait}));
            watch.ExpectChangesWithin({{kOut - 16, kOut + 0x110}, {from, from + 8}, {fromLen, fromLen + 4}}, {});
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{3, 3, Err(-6), Err(-6)}));
    EXPECT_EQ(addrs[0], (std::vector<u8>{0xA0, 0xA1, 0xC3, 0x50, 192, 168, 1, 0x77})) << "length and family kept";
    EXPECT_EQ(addrs[1], (std::vector<u8>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7})) << "untouched on failure";
    EXPECT_EQ(Rd(fromLen), 0x77u);
    EXPECT_EQ(Got(3), "def");
}

TEST_F(SockRecvTest, ConsumedBytesAreReleasedOnWorker1OnceTheThresholdIsReached) {
    std::vector<std::string> got;
    std::vector<u32> counts;
    Start([&] {
        StartReceiveThread();
        MakePool(4);
        MakeSocket(kSockKindStream, 1, 4);
        Arrive("ABCDEFGHIJ");
        got.push_back(Got(Recv(3, 0)));
        counts.push_back(Rd(record + kIcRxCount));
        got.push_back(Got(Recv(2, 0)));
        counts.push_back(Rd(record + kIcRxCount));
        got.push_back(Got(Recv(100, 0)));
        counts.push_back(Rd(record + kIcRxCount));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<std::string>{"ABC", "DE", "FGHIJ"}));
    EXPECT_EQ(counts, (std::vector<u32>{10, 5, 0})) << "released in batches of 5";
    EXPECT_EQ(Rd(W1() + kSw1Consumed), 0u);
    // The emptied buffer's window goes to the peer from worker 1.
    EXPECT_EQ(Sent(), (std::vector<Seen>{{kTcpAckFlag, kPeerIsn + 11, 246, kRxThread},
                                         {kTcpAckFlag, kPeerIsn + 11, 256, ThreadOf(W1())}}));
}

struct WaitCase {
    u32 flags;
    bool peerCloses; // the peer's FIN instead of data
    u32 result;
    const char* got;
    const char* readBefore = ""; // read (below the release threshold) before the wait
};
class SockRecvWaitTest : public SockRecvTest, public testing::WithParamInterface<WaitCase> {};

TEST_P(SockRecvWaitTest, ABlockingReceiveWithNothingUnreadSleepsOnWorker1UntilThePeerSends) {
    const WaitCase& c = GetParam();
    u32 n = 0;
    Start([&] {
        StartReceiveThread();
        MakePool(4);
        MakeSocket(kSockKindStream, 1, 100, c.flags);
        const std::string before = c.readBefore;
        if (!before.empty()) {
            Arrive(before);
            EXPECT_EQ(Got(Recv(static_cast<u32>(before.size()), 0)), before);
            waitReasons.clear();
        }
        if (c.peerCloses) {
            PeerSends(kPeerPort, kPort, peerSeq, kIsn + 1, kTcpFin | kTcpAckFlag);
        } else {
            Arrive("xyz", false); // taken once every thread waits
        }
        n = Recv(10, 0, true);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(n, c.result);
    if (c.result == 3) {
        EXPECT_EQ(Got(3), c.got);
    }
    // With data read but not released the connection is readable: worker 1
    // sleeps between its looks instead of waiting on the connection.
    EXPECT_EQ(waitReasons, std::vector<u32>{std::string(c.readBefore).empty() ? kIcWaitData : 0u})
        << "worker 1 slept when the segment came";
    EXPECT_EQ(Rd(record + kIcWaitReason), 0u);
    EXPECT_EQ(Rd(W1() + kSw1Consumed), (c.result == 3 ? 3u : 0u) + std::string(c.readBefore).size());
    if (c.result == 3) {
        EXPECT_EQ(Rd16(kPortOut), kPeerPort);
    }
    if (c.peerCloses) {
        EXPECT_EQ(Sent(), (std::vector<Seen>{{kTcpFin | kTcpAckFlag, kPeerIsn + 2, 256, kRxThread}}));
        EXPECT_EQ(Rd8(record + kIcState), kIcFinAnswered);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SockRecvWaitTest,
                         testing::Values(WaitCase{kConnected, false, 3, "xyz"},
                                         // read but not yet released is nothing unread
                                         WaitCase{kConnected, false, 3, "xyz", "ABC"},
                                         // a failed send is reported to the waiting receiver
                                         WaitCase{kConnected | kSockFlagSendFailed, false, Err(-15), ""},
                                         // the end of the peer's stream: nothing read
                                         WaitCase{kConnected, true, 0, ""}));

TEST_F(SockRecvTest, AnSslSocketIsReadThroughWorker1Only) {
    std::vector<u32> results;
    Start([&] {
        StartReceiveThread();
        MakePool(4);
        MakeSocket(kSockKindSsl, 0, 100);
        results.push_back(Recv(3, 0)); // non-blocking
        nds->ARM9Write8(record + kSockBlocking, 1);
        results.push_back(Recv(3, kSockCallNoWait));
        // A session holding a decrypted application-data record of 5 bytes,
        // as the SSL layer leaves it.
        for (u32 a = 0; a < kSslRecordRead + 4; a += 4) Wr(kSession + a, 0);
        nds->ARM9Write8(record + kIcSsl, 1);
        Wr(record + kIcSslSession, kSession);
        nds->ARM9Write8(kSession + kSslState, kSslStateEstablished);
        nds->ARM9Write8(kSession + kSslDataReady, 1);
        Wr(kSession + kSslRecordBuffer, kSslData);
        Wr(kSession + kSslRecordEnd, 5);
        for (u32 i = 0; i < 5; i++) nds->ARM9Write8(kSslData + i, static_cast<u8>("hello"[i]));
        results.push_back(Recv(3, 0));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{Err(-28), Err(-28), 3}));
    EXPECT_EQ(Got(3), "hel");
    EXPECT_EQ(Rd(kSession + kSslRecordRead), 3u) << "the SSL layer is told what was taken";
    EXPECT_EQ(Rd(kSession + kSslRecordBuffer), kSslData) << "the record is not used up";
    EXPECT_EQ(Rd(W1() + kSw1Consumed), 0u);
    EXPECT_TRUE(segments.empty());
}

TEST_F(SockRecvTest, InconsistentCountsDisconnectTheSocket) {
    u32 n = 0;
    Start([&] {
        StartReceiveThread();
        MakePool(4);
        // The consumed count past the threshold: a receive that fails posts no release.
        MakeSocket(kSockKindStream, 1, 4);
        Arrive("ABCDE");
        Wr(W1() + kSw1Consumed, 8);
        n = Recv(10, 0);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(n, Err(-28));
    EXPECT_EQ(Rd16(record + kSockFlags), kSockFlagCreated);
    EXPECT_EQ(FreeCount(), 4u);
    EXPECT_EQ(Rd(W1() + kSw1Consumed), 8u);
}

// The direct read: unread data from the consumed offset, the counts signed
// words past a halfword; a kind other than a stream answers all it had
// unread. Only a read that succeeds stores the sender (both outputs given)
// and a missing local port; an ended or inconsistent connection loses its
// connected bits.
TEST_F(SockRecvTest, ADirectReadOfAnotherKindAnswersTheWholeUnreadCount) {
    constexpr u32 kData = 0x02134000, kLocalSet = 0x0A0B; // a local port already chosen
    struct Case {
        const char* what;
        u32 kind, state, consumed, received, length, peek, localPort, addressOut, result;
        u32 copied; // bytes copied to kOut
    } cases[] = {
        {"another kind, a count past a halfword", kSockKindDefault, kIcEstablished, 0, 0x10004, 4, 0, 0, kAddrOut,
         0x10004, 4},
        {"stream, consumed past a halfword", kSockKindStream, kIcEstablished, 0x1FFFE, 0x20004, 4, 0, kLocalSet,
         kAddrOut, 4, 4},
        {"stream, the buffer longer than the data", kSockKindStream, kIcEstablished, 0x1FFFE, 0x20004, 10, 0, 0,
         kAddrOut, 6, 6},
        {"a peek leaves the count", kSockKindStream, kIcEstablished, 0x1FFFE, 0x20004, 10, 1, 0, kAddrOut, 6, 6},
        {"no address out: the sender is not stored", kSockKindStream, kIcEstablished, 0x1FFFE, 0x20004, 4, 0, 0, 0, 4,
         4},
        {"nothing unread, established", kSockKindStream, kIcEstablished, 0x10000, 0x10000, 4, 0, 0, kAddrOut, Err(-6),
         0},
        {"nothing unread, ended", kSockKindStream, kIcFinAnswered, 0x10000, 0x10000, 4, 0, 0, kAddrOut, 0, 0},
        {"received below consumed", kSockKindStream, kIcEstablished, 0x10008, 0x10005, 4, 0, 0, kAddrOut, Err(-28),
         0},
        {"a difference past the sign bit", kSockKindStream, kIcEstablished, 0x80000000, 4, 4, 0, 0, kAddrOut,
         Err(-28), 0},
    };
    std::vector<u32> results, expected;
    Start([&] {
        MakePool(4);
        MakeSocket(kSockKindStream, 1, 100);
        const u32 w = W1();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            expected.push_back(c.result);
            nds->ARM9Write8(record + kSockKind, static_cast<u8>(c.kind));
            nds->ARM9Write8(record + kIcState, static_cast<u8>(c.state));
            nds->ARM9Write16(record + kSockFlags, kConnected | kSockFlagSendFailed);
            nds->ARM9Write16(record + kSockLocalPort, static_cast<u16>(c.localPort));
            nds->ARM9Write16(record + kSockLocalPort + 2, 0x5D6E); // the remote port beside it
            // The unread data at kData whatever the consumed offset.
            Wr(record + kIcRxBuffer, kData - c.consumed);
            Wr(record + kIcRxCount, c.received);
            Wr(w + kSw1Consumed, c.consumed);
            PlantDistinct(w + kSw1Peek, 2, 0x2D); // the byte past the peek flag is not it
            nds->ARM9Write8(w + kSw1Peek, static_cast<u8>(c.peek));
            PlantDistinct(kData - 8, 32, 0x71);
            PlantDistinct(kOut, 16, 0x17);
            PlantDistinct(kPortOut, 12, 0x35);
            const std::vector<u8> data = Bytes(kData, c.copied);
            recomp.regs[13] -= 8;
            RecompWrite32(recomp.regs[13], c.addressOut);
            fentest::MemoryWatch watch = WatchMemory();
            results.push_back(Call(SockRecvDirect_routine.address, {record, kOut, c.length, kPortOut}));
            std::vector<fentest::ChangedBytes> rows;
            if (c.copied != 0) rows.push_back({kOut, data});
            if (c.copied != 0 && c.peek == 0) rows.push_back(fentest::At32(w + kSw1Consumed, c.consumed + c.copied));
            if (static_cast<s32>(c.result) >= 0) {
                if (c.addressOut != 0)
                    rows.push_back(fentest::At16(kPortOut, kPeerPort)),
                        rows.push_back(fentest::At32(kAddrOut, kPeerAddr));
                if (c.localPort == 0) rows.push_back(fentest::At16(record + kSockLocalPort, kPort));
            }
            if (c.result != Err(-6) && c.copied == 0)
                rows.push_back(fentest::At16(record + kSockFlags, kSockFlagCreated | kSockFlagSendFailed));
            watch.ExpectChanges(rows);
            recomp.regs[13] += 8;
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, expected);
}

TEST_F(SockRecvTest, DatagramsLeaveTheQueueWholeEvenWhenTheBufferIsShorter) {
    std::vector<u32> results;
    u32 d1 = 0, d2 = 0;
    Start([&] {
        MakePool(4);
        MakeSocket(kSockKindDatagram, 1, 100, kSockFlagCreated | kSockFlagOpening | kSockFlagConnected);
        // Two queued datagrams from the library's allocator: 262 bytes (a length past a byte), then none.
        d1 = Call(SockLibAlloc_routine.address, {12 + 262});
        d2 = Call(SockLibAlloc_routine.address, {12});
        const u32 w = W1();
        Wr(d1 + kSdNext, d2);
        Wr(d1 + kSdLength, 262 | 0x8035u << 16);
        Wr(d1 + kSdAddress, 0x08080808);
        for (u32 i = 0; i < 6; i++) nds->ARM9Write8(d1 + kSdPayload + i, static_cast<u8>("dgram!"[i]));
        for (u32 i = 6; i < 262; i++) nds->ARM9Write8(d1 + kSdPayload + i, static_cast<u8>(0x40 + i % 64));
        Wr(d2 + kSdNext, 0);
        Wr(d2 + kSdLength, 0 | 0xC036u << 16);
        Wr(d2 + kSdAddress, 0x08080404);
        Wr(w + kSw1DatagramHead, d1);
        Wr(w + kSw1DatagramTail, d2);
        // The queue's byte count with 250 more than these two hold: taking 262 off borrows across its bytes.
        nds->ARM9Write16(w + kSw1DatagramBytes, 512);

        // The peek copies as much as the buffer takes of the 262 bytes.
        for (u32 i = 0; i < 0x110; i++) nds->ARM9Write8(kOut + i, 0xEE);
        results.push_back(Recv(100, kSockCallPeek, true));
        std::vector<u8> peeked = Bytes(d1 + kSdPayload, 100);
        peeked.push_back(0xEE);
        EXPECT_EQ(Bytes(kOut, 101), peeked);
        // The datagram receive on its own under the peek flag, its buffer,
        // length and port out in r1-r3, the address out and wait on the stack.
        nds->ARM9Write8(w + kSw1Peek, 1);
        for (u32 i = 0; i < 8; i++) nds->ARM9Write8(kOut + i, 0xEE);
        Wr(kPortOut, 0xEEEEEEEE), Wr(kAddrOut, 0xEEEEEEEE);
        recomp.regs[13] -= 8;
        RecompWrite32(recomp.regs[13], kAddrOut);
        RecompWrite32(recomp.regs[13] + 4, 0);
        results.push_back(Call(SockRecvDatagram_routine.address, {record, kOut + 1, 5, kPortOut}));
        recomp.regs[13] += 8;
        EXPECT_EQ(Bytes(kOut, 8), (std::vector<u8>{0xEE, 'd', 'g', 'r', 'a', 'm', 0xEE, 0xEE}));
        EXPECT_EQ(Rd(kPortOut), 0xEEEE8035u);
        EXPECT_EQ(Rd(kAddrOut), 0x08080808u);
        EXPECT_EQ(Rd(w + kSw1DatagramHead), d1);
        nds->ARM9Write8(w + kSw1Peek, 0);
        results.push_back(Recv(4, 0, true));
        EXPECT_EQ(Got(4), "dgra");
        EXPECT_EQ(Rd16(kPortOut), 0x8035u);
        EXPECT_EQ(Rd(kAddrOut), 0x08080808u);
        EXPECT_EQ(Rd(w + kSw1DatagramHead), d2);
        EXPECT_EQ(Rd16(w + kSw1DatagramBytes), 250u);
        results.push_back(Recv(4, 0, true));
        EXPECT_EQ(Rd16(kPortOut), 0xC036u);
        EXPECT_EQ(Rd(w + kSw1DatagramHead), 0u);
        EXPECT_EQ(Rd(w + kSw1DatagramTail), 0u);
        results.push_back(Recv(4, kSockCallNoWait));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{262, 262, 262, 0, Err(-6)}));
    EXPECT_EQ(frees, (std::vector<FreeCall>{{0, d1 - 4, 12 + 262 + 4}, {0, d2 - 4, 12 + 4}}));
}

// With nothing queued a blocking receive sleeps on worker 1's datagram
// waiters; woken, it takes what arrived, or finds the socket gone.
TEST_F(SockRecvTest, ABlockingDatagramReceiveSleepsUntilOneArrivesOrTheSocketCloses) {
    std::vector<u32> results;
    u32 d = 0, woken = 0;
    Start([&] {
        MakePool(4);
        MakeSocket(kSockKindDatagram, 1, 100, kConnected);
        const u32 w = W1(), waiters = w + kSw1DatagramWaiters;
        d = Call(SockLibAlloc_routine.address, {12 + 3});
        Wr(d + kSdNext, 0);
        Wr(d + kSdLength, 3 | 0x8035u << 16);
        Wr(d + kSdAddress, 0x08080808);
        for (u32 i = 0; i < 3; i++) nds->ARM9Write8(d + kSdPayload + i, static_cast<u8>("abc"[i]));
        Wr(w + kSw1DatagramHead, 0), Wr(w + kSw1DatagramTail, 0);
        nds->ARM9Write16(w + kSw1DatagramBytes, 3);
        // Whenever every thread waits: the datagram arrives as the arrival
        // routine leaves it, and the waiters are woken.
        nextInterrupt = [&] {
            if (Rd(waiters) == 0) return 0u;
            Wr(w + kSw1DatagramHead, d), Wr(w + kSw1DatagramTail, d);
            woken++;
            Call(SysThreadWakeupQueue_routine.address, {waiters});
            return 0u;
        };
        results.push_back(Recv(10, 0, true));
        EXPECT_EQ(Got(3), "abc");
        EXPECT_EQ(Rd16(kPortOut), 0x8035u);
        EXPECT_EQ(Rd(kAddrOut), 0x08080808u);
        EXPECT_EQ(Rd(w + kSw1DatagramHead), 0u);
        EXPECT_EQ(Rd(w + kSw1DatagramTail), 0u);
        EXPECT_EQ(Rd16(w + kSw1DatagramBytes), 0u);
        // The socket closed while the receiver slept: the woken receive ends.
        nextInterrupt = [&] {
            if (Rd(waiters) == 0) return 0u;
            nds->ARM9Write16(record + kSockFlags, kSockFlagOpening | kSockFlagConnected);
            woken++;
            Call(SysThreadWakeupQueue_routine.address, {waiters});
            return 0u;
        };
        results.push_back(Recv(10, 0, true));
        nextInterrupt = nullptr;
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{3, Err(-56)}));
    EXPECT_EQ(woken, 2u);
    EXPECT_EQ(frees, (std::vector<FreeCall>{{0, d - 4, 12 + 3 + 4}}));
}

// Worker 1's receive command, the wait answered by a double: its look at
// the count against the consumed word taken at the start, the sleeps while
// all is consumed, the SSL copy of the lesser of length and count, and the
// release once the consumed word reaches the threshold (a halfword past
// 0x7FFF, zero-extended).
TEST_F(SockRecvTest, TheWorkerReceiveWaitsReadsAndReleases) {
    constexpr u32 kMsg = 0x02135000, kData = 0x02134000, kSslBytes = 0x02136000, kLocalSet = 0x0A0B;
    struct Wait {
        u32 p, avail;
    };
    struct Case {
        const char* what;
        u32 kind, flags, state, consumed, received, threshold, length;
        std::vector<Wait> waits;
        u32 result, copied, released; // copied from kData (stream) or kSslBytes (SSL); released 0: none
    } cases[] = {
        {"all consumed at first, a count past a halfword",
         kSockKindStream,
         kConnected,
         kIcEstablished,
         0x10000,
         0x10003,
         0xFFFF,
         8,
         {{kData, 0x10000}, {kData, 0x10003}},
         3,
         3,
         0x10003},
        {"a threshold past 0x7FFF not reached",
         kSockKindStream,
         kConnected,
         kIcEstablished,
         0x10,
         0x14,
         0x8005,
         8,
         {{kData, 0x14}},
         4,
         4,
         0},
        {"the threshold reached exactly",
         kSockKindStream,
         kConnected,
         kIcEstablished,
         0x101,
         0x105,
         0x105,
         8,
         {{kData, 0x105}},
         4,
         4,
         0x105},
        {"one below the threshold",
         kSockKindStream,
         kConnected,
         kIcEstablished,
         0x100,
         0x104,
         0x105,
         8,
         {{kData, 0x104}},
         4,
         4,
         0},
        {"ended with all consumed", kSockKindStream, kConnected, kIcFinAnswered, 5, 5, 4, 8, {{kData, 5}}, 0, 0, 0},
        {"the wait finds nothing", kSockKindStream, kConnected, kIcEstablished, 5, 9, 4, 8, {{0, 0}}, 0, 0, 0},
        // The count compares as signed: one gone past 0x7FFFFFFF is below any threshold.
        {"a consumed count past the sign bit",
         kSockKindStream,
         kConnected,
         kIcEstablished,
         0x7FFFFFFE,
         0x80000002,
         4,
         8,
         {{kData, 0x80000002}},
         4,
         4,
         0},
        // The wait saw more than the record holds: the direct read's error releases nothing.
        {"nothing unread past the threshold",
         kSockKindStream,
         kConnected,
         kIcEstablished,
         5,
         5,
         4,
         8,
         {{kData, 9}},
         Err(-6),
         0,
         0},
        {"a failed send",
         kSockKindStream,
         kConnected | kSockFlagSendFailed,
         kIcEstablished,
         0,
         9,
         4,
         8,
         {{kData, 9}},
         Err(-15),
         0,
         0},
        {"SSL, a length past a halfword",
         kSockKindSsl,
         kConnected,
         kIcEstablished,
         0,
         0,
         4,
         0x10002,
         {{kSslBytes, 6}},
         6,
         6,
         6},
        {"SSL, a count past a halfword",
         kSockKindSsl,
         kConnected,
         kIcEstablished,
         0,
         0,
         4,
         8,
         {{kSslBytes, 0x10003}},
         8,
         8,
         8},
    };
    std::vector<Wait> waits;
    size_t nextWait = 0;
    Start([&] {
        MakePool(4);
        MakeSocket(kSockKindStream, 1, 100);
        const u32 w = W1();
        Fake(IpConnWaitReadable_routine.address, [&](u32* r) {
            EXPECT_LT(nextWait, waits.size()) << "a wait too many";
            const Wait answer = nextWait < waits.size() ? waits[nextWait++] : Wait{0, 0};
            RecompWrite32(r[0], answer.avail);
            return answer.p;
        });
        Spy(IpConnRead_routine.address);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            waits = c.waits, nextWait = 0;
            nds->ARM9Write8(record + kSockKind, static_cast<u8>(c.kind));
            nds->ARM9Write8(record + kIcState, static_cast<u8>(c.state));
            nds->ARM9Write16(record + kSockFlags, c.flags);
            nds->ARM9Write16(record + kSockLocalPort, kLocalSet);
            Wr(record + kIcRxBuffer, kData - c.consumed);
            Wr(record + kIcRxCount, c.received);
            Wr(w + kSw1Consumed, c.consumed);
            nds->ARM9Write16(w + kSw1Threshold, c.threshold);
            PlantDistinct(w + kSw1Peek, 2, 0x2D);
            nds->ARM9Write8(w + kSw1Peek, 0);
            PlantDistinct(kMsg, 44, 0x4E);
            Wr(kMsg + kSslAttachSocket, record), Wr(kMsg + kSmRecvBuffer, kOut), Wr(kMsg + kSmRecvLength, c.length);
            Wr(kMsg + kSmRecvPortOut, kPortOut), Wr(kMsg + kSmRecvAddressOut, kAddrOut);
            PlantDistinct(kData, 16, 0x71);
            PlantDistinct(kSslBytes, 16, 0x63);
            PlantDistinct(kOut, 16, 0x17);
            PlantDistinct(kPortOut, 12, 0x35);
            const std::vector<u8> data = Bytes(c.kind == kSockKindSsl ? kSslBytes : kData, c.copied);
            const size_t from = fentest::callLog.calls.size();
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(SockRecvHandler_routine.address, {kMsg}), c.result);
            std::vector<fentest::ChangedBytes> rows;
            if (c.copied != 0) rows.push_back({kOut, data});
            if (c.copied % 2) rows.push_back(watch.Kept(kOut + c.copied, 1)); // the copy's halfword tail
            if (c.kind != kSockKindSsl && c.copied != 0) {
                rows.push_back(fentest::At32(w + kSw1Consumed, c.released != 0 ? 0 : c.consumed + c.copied));
                rows.push_back(fentest::At16(kPortOut, kPeerPort)),
                    rows.push_back(fentest::At32(kAddrOut, kPeerAddr));
            }
            watch.ExpectChanges(rows);
            EXPECT_EQ(nextWait, waits.size());
            ExpectCallsTo(IpConnRead_routine,
                          c.released != 0 ? std::vector<fentest::ArgList>{{c.released}}
                                          : std::vector<fentest::ArgList>{},
                          from);
            ExpectCallsTo(SysThreadSleep_routine,
                          std::vector<fentest::ArgList>(c.waits.size() - 1, fentest::ArgList{10}), from);
        }
    });
    ASSERT_TRUE(ended);
}

// Worker 1's release is posted without waiting: with no free message none
// goes, and the consumed count stays for the next try.
TEST_F(SockRecvTest, AReleaseWithoutAFreeMessageIsDropped) {
    std::vector<u32> results;
    Start([&] {
        MakePool(4);
        MakeSocket(kSockKindStream, 1, 4);
        Wr(W1() + kSw1Consumed, 4); // at the threshold
        Wr(kFreeQueue + kMqCount, 0);
        fentest::MemoryWatch watch = WatchMemory();
        results.push_back(Call(SockRecvReleaseCheck_routine.address, {record}));
        watch.ExpectUnchanged();
        Wr(kFreeQueue + kMqCount, 4);
        // One below the threshold: nothing to release, nothing taken.
        Wr(W1() + kSw1Consumed, 3);
        fentest::MemoryWatch below = WatchMemory();
        results.push_back(Call(SockRecvReleaseCheck_routine.address, {record}));
        below.ExpectUnchanged();
        // A threshold past 0x7FFF is still a byte count.
        nds->ARM9Write16(W1() + kSw1Threshold, 0x9000);
        Wr(W1() + kSw1Consumed, 0x8FFF);
        fentest::MemoryWatch wide = WatchMemory();
        results.push_back(Call(SockRecvReleaseCheck_routine.address, {record}));
        wide.ExpectUnchanged();
        // The consumed count is a signed word: one past a halfword reaches a
        // small threshold, a negative one never does (no free message: a post
        // shows as -33 with nothing taken).
        nds->ARM9Write16(W1() + kSw1Threshold, 4);
        Wr(kFreeQueue + kMqCount, 0);
        for (u32 consumed : {0x00010003u, 0xFFFFFFF0u}) {
            Wr(W1() + kSw1Consumed, consumed);
            fentest::MemoryWatch signedCount = WatchMemory();
            results.push_back(Call(SockRecvReleaseCheck_routine.address, {record}));
            signedCount.ExpectUnchanged();
        }
        Wr(kFreeQueue + kMqCount, 4);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{Err(-33), 0, 0, Err(-33), 0}));
    EXPECT_EQ(FreeCount(), 4u);
}

// The release hands the whole consumed word to the IP stack and clears it;
// with nothing consumed it calls nothing.
TEST_F(SockRecvTest, TheReleaseHandsTheWholeConsumedCountOver) {
    std::vector<u32> results;
    Start([&] {
        MakePool(4);
        MakeSocket(kSockKindStream, 1, 4);
        Spy(IpConnRead_routine.address);
        for (u32 consumed : {0x00012345u, 0u}) {
            SCOPED_TRACE(consumed);
            fentest::callLog.calls.clear();
            Wr(W1() + kSw1Consumed, consumed);
            fentest::MemoryWatch watch = WatchMemory();
            results.push_back(Call(SockRecvRelease_routine.address, {record}));
            if (consumed) {
                watch.ExpectChanges({fentest::At32(W1() + kSw1Consumed, 0)});
                watch.ExpectStores({{W1() + kSw1Consumed, 4, 0}});
                ExpectCallsTo(IpConnRead_routine, {{consumed}});
            } else {
                watch.ExpectUnchanged();
                ExpectCallsTo(IpConnRead_routine, {});
            }
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{0x00012345u, 0}));
}

// Refused before anything is read: nothing stored, worker 1's mutex as it was.
TEST_F(SockRecvTest, RefusalsBeforeTheMutexStoreNothing) {
    using threadinfo::kMutexCount, threadinfo::kMutexOwner;
    constexpr u32 kOtherThread = 0x02139000, kIrq = 0x12, kSvc = 0x13;
    struct Case {
        const char* what;
        u32 flags, callFlags, mode;
        bool held; // by another thread
        u32 result;
    } cases[] = {
        {"never created", kSockFlagOpening | kSockFlagConnected, 0, kSvc, false, Err(-39)},
        {"a blocking call in interrupt mode", kConnected, 0, kIrq, false, Err(-28)},
        {"no wait, worker 1 busy", kConnected, kSockCallNoWait, kSvc, true, Err(-6)},
        {"no wait in interrupt mode, worker 1 busy", kConnected, kSockCallNoWait, kIrq, true, Err(-6)},
    };
    std::vector<u32> results;
    Start([&] {
        StartReceiveThread();
        MakePool(4);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            MakeSocket(kSockKindStream, 1, 100, c.flags);
            Arrive("ABC");
            const u32 mutex = W1() + kSockWorkerMutex;
            if (c.held) Wr(mutex + kMutexOwner, kOtherThread), Wr(mutex + kMutexCount, 1);
            const u32 cpsr = nds->arm9.CPSR;
            nds->arm9.CPSR = (cpsr & ~0x1Fu) | c.mode;
            recomp.regs[13] -= 8;
            RecompWrite32(recomp.regs[13], kAddrOut);
            RecompWrite32(recomp.regs[13] + 4, c.callFlags);
            fentest::MemoryWatch watch = WatchMemory();
            results.push_back(Call(SockRecvCore_routine.address, {record, kOut, 10, kPortOut}));
            watch.ExpectUnchanged();
            recomp.regs[13] += 8;
            nds->arm9.CPSR = cpsr;
            if (c.held) Wr(mutex + kMutexOwner, 0), Wr(mutex + kMutexCount, 0);
        }
    });
    ASSERT_TRUE(ended);
    std::vector<u32> expected;
    for (const Case& c : cases) expected.push_back(c.result);
    EXPECT_EQ(results, expected);
}

} // namespace
} // namespace sock_recv_test
