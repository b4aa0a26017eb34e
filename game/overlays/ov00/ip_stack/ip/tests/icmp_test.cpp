// ICMP echo: requests from an echo connection and the answers to requests,
// both through the real IPv4 output to the link, checked by RFC 792 and
// RFC 1071 in the test; replies handed to the waiting echo connection.
#include <gtest/gtest.h>

#include <functional>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/ip/tests/ip_fixture.h"

namespace ip_icmp_test {
namespace {
using namespace iptest;
using fentest::At16, fentest::At32, fentest::At8, fentest::MemoryWatch;

constexpr u32 kPeer = 0xC0A80177;

// An echo message as a peer sends it in an IPv4 datagram; identifier and
// sequence as the console stores them (little-endian).
Bytes_ EchoDatagram(u32 src, u32 dst, u32 type, u32 ident, u32 seq, const Bytes_& data, bool badChecksum = false,
                    u32 code = 0) {
    Bytes_ m = {
        static_cast<u8>(type), static_cast<u8>(code),    0, 0, static_cast<u8>(ident), static_cast<u8>(ident >> 8),
        static_cast<u8>(seq),  static_cast<u8>(seq >> 8)};
    m.insert(m.end(), data.begin(), data.end());
    PutBe16(m, 2, (~OnesSum(m) & 0xFFFF) ^ (badChecksum ? 1 : 0));
    Bytes_ ip(20, 0);
    ip[0] = 0x45;
    PutBe16(ip, 2, static_cast<u32>(20 + m.size()));
    PutBe16(ip, 4, 0x4242);
    ip[8] = 64;
    ip[9] = 1;
    PutBe32(ip, 12, src);
    PutBe32(ip, 16, dst);
    ip.insert(ip.end(), m.begin(), m.end());
    return ip;
}

class IcmpTest : public IpTest {
protected:
    static constexpr u32 kConn = 0x02140000, kTx = 0x02141000, kRx = 0x02142000, kData = 0x02143000;
    static constexpr u32 kSeg = 0x02150040, kOwner = 0x0214A5C8, kThread2 = 0x02144000, kConn2 = 0x02144100;
    std::vector<u32> wakes;
    void SetUp() override {
        IpTest::SetUp();
        SetField(kIpOwnAddr, kOwn), SetField(kIpNetMask, kMask), SetField(kIpGateway, kGateway);
        Fill(kConn, kIpConnBytes, 0);
        Plant32(kConn + kIcTxBuffer, kTx);
        nds->arm9.CPSR &= ~0x80u;
        Fake(SysThreadWakeupDirect_routine.address, [this](u32* r) {
            EXPECT_NE(nds->arm9.CPSR & 0x80, 0u) << "woken with interrupts off";
            wakes.push_back(r[0]);
        });
    }
    void Echo(u32 c, u32 owner, u32 seq, u32 remote, u32 capacity) {
        Fill(c, kIpConnBytes, 0);
        Plant32(c + kIcOwner, owner);
        Put8(c + kIcState, kIcEcho);
        Put16(c + kIcLocalPort, seq);
        Plant32(c + kIcRemoteAddr, remote);
        Plant32(c + kIcRxCapacity, capacity);
        Plant32(c + kIcRxBuffer, kRx);
        Plant32(c + kIcWaitReason, kIcWaitDatagram);
    }
    // The datagram's input under a watch: its whole effect is `effect()`, worked out after the call.
    void Input(const Bytes_& d, const std::function<std::vector<fentest::ChangedBytes>()>& effect) {
        PlantBytes(kSeg, d);
        frames.clear(), arpLookups.clear(), wakes.clear();
        MemoryWatch watch = WatchMemory();
        Call(IcmpInput_routine, {kSeg, kSeg + 20, static_cast<u32>(d.size() - 20)});
        watch.ExpectChanges(effect());
    }
};

TEST_F(IcmpTest, RequestsCarryTheThreadAsIdentifierAndTheNextSequenceNumber) {
    CaptureFrames();
    Plant32(kConn + kIcRemoteAddr, kPeer);
    Put16(kState + kIpIcmpSeq, 0xFFFF);
    const Bytes_ data = {'p', 'i', 'n', 'g', '!'};
    PlantBytes(kData, data);
    for (u32 seq : {0xFFFFu, 0x0000u}) {
        SCOPED_TRACE(seq);
        frames.clear();
        PlantDistinct(kTx, 0x80, seq);
        MemoryWatch watch = WatchMemory();
        Call(IcmpEchoRequestSend_routine, {kData, 5, kConn});
        ASSERT_EQ(frames.size(), 1u);
        // The headers built in the send buffer as they went out (the data sent from where it is), the
        // sequence numbers, the new identification and the link's send result.
        watch.ExpectChanges({{kTx, Bytes_(frames[0].begin(), frames[0].begin() + 42)},
                             At16(kConn + kIcLocalPort, seq),
                             At16(kState + kIpIcmpSeq, (seq + 1) & 0xFFFF),
                             At16(kState + kIpIdent, seq == 0xFFFF ? 1 : 2),
                             At8(kSendFailed, 0)});
        const Bytes_ m(frames[0].begin() + 34, frames[0].end());
        ASSERT_EQ(m.size(), 13u);
        EXPECT_EQ(m[0], 8);
        EXPECT_EQ(m[1], 0);
        EXPECT_EQ(m[4] | m[5] << 8, kThread & 0xFFFF);
        EXPECT_EQ(m[6] | m[7] << 8, seq);
        EXPECT_EQ(Bytes_(m.begin() + 8, m.end()), data);
        EXPECT_EQ(OnesSum(m), 0xFFFFu) << "checksum over the whole message";
        EXPECT_EQ(Be32(frames[0], 14 + 16), kPeer);
        EXPECT_EQ(frames[0][14 + 9], 1);
        EXPECT_EQ(Peek16(kConn + kIcLocalPort), seq) << "the request the connection waits for";
        EXPECT_EQ(Peek16(kState + kIpIcmpSeq), (seq + 1) & 0xFFFF);
    }
}

TEST_F(IcmpTest, RequestsToTheConsoleAreAnsweredInPlace) {
    struct Case {
        const char* what;
        u32 src, dst;
        bool cached, badChecksum;
        u32 answer; // 0 none, 1 echo reply, 2 ARP request
        u32 gateway = kGateway;
        u32 code = 0;
    };
    const Case cases[] = {
        {"from a cached host", kPeer, kOwn, true, false, 1},
        {"to the subnet's broadcast", kPeer, 0xC0A801FF, true, false, 1},
        {"from a host off the subnet, through the gateway", 0x08080808, kOwn, true, false, 1},
        {"to 255.255.255.255", kPeer, 0xFFFFFFFF, true, false, 0},
        {"from 0.0.0.0", 0, kOwn, true, false, 0},
        {"bad checksum", kPeer, kOwn, true, true, 0},
        {"sender not cached: only asked for", kPeer, kOwn, false, false, 2},
        {"from a host off the subnet with no gateway: no way back", 0x08080808, kOwn, true, false, 0, 0},
        // The type byte is rewritten alone: the code beside it goes back as it came.
        {"a request with a non-zero code", kPeer, kOwn, true, false, 1, kGateway, 5},
    };
    const Bytes_ data = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureFrames(c.cached);
        SetField(kIpGateway, c.gateway);
        Put16(kState + kIpIdent, 0x0100);
        PlantDistinct(kSeg - 0x40, 0x100, 3);
        Input(EchoDatagram(c.src, c.dst, 8, 0xBEEF, 0x0102, data, c.badChecksum, c.code), [&] {
            // Answered in place: the frame sent is the received one turned round, link header in front.
            if (c.answer == 2) return std::vector<fentest::ChangedBytes>{At8(kSendFailed, 0)};
            if (c.answer != 1 || frames.size() != 1) return std::vector<fentest::ChangedBytes>{};
            return std::vector<fentest::ChangedBytes>{
                {kSeg - 14, frames[0]}, At16(kState + kIpIdent, 0x0101), At8(kSendFailed, 0)};
        });
        ASSERT_EQ(frames.size(), c.answer ? 1u : 0u);
        if (c.answer == 2) {
            EXPECT_EQ(Be16(frames[0], 12), 0x0806u);
            EXPECT_EQ(Be32(frames[0], 38), kPeer);
            continue;
        }
        if (c.answer == 0) continue;
        const Bytes_& fr = frames[0];
        const Bytes_ h(fr.begin() + 14, fr.begin() + 34), m(fr.begin() + 34, fr.end());
        EXPECT_EQ(Be32(h, 16), c.src) << "back to the requester";
        EXPECT_EQ(Be32(h, 12), kOwn);
        EXPECT_EQ(h[8], 128);
        EXPECT_EQ(h[9], 1) << "sent as ICMP";
        EXPECT_EQ(Be16(h, 4), 0x0101u) << "a new identification";
        EXPECT_EQ(OnesSum(h), 0xFFFFu);
        ASSERT_EQ(m.size(), 8 + data.size());
        EXPECT_EQ(m[0], 0) << "echo reply";
        EXPECT_EQ(m[1], c.code);
        Bytes_ echoed = {0xEF, 0xBE, 0x02, 0x01};
        echoed.insert(echoed.end(), data.begin(), data.end());
        EXPECT_EQ(Bytes_(m.begin() + 4, m.end()), echoed) << "identifier, sequence and data as received";
        EXPECT_EQ(OnesSum(m), 0xFFFFu);
        EXPECT_EQ(arpLookups.back(), c.src == kPeer ? kPeer : kGateway);
    }
    // The reply on its own, (header, message, length) in r0-r2: the frame the input's answer is.
    CaptureFrames(true);
    SetField(kIpGateway, kGateway);
    const Bytes_ d = EchoDatagram(kPeer, kOwn, 8, 0xBEEF, 0x0102, data, false, 0);
    const u32 length = static_cast<u32>(d.size() - 20);
    PlantDistinct(kSeg - 0x40, 0x100, 3), Put16(kState + kIpIdent, 0x0100), PlantBytes(kSeg, d);
    frames.clear();
    Call(IcmpInput_routine, {kSeg, kSeg + 20, length});
    const std::vector<Bytes_> answered = frames;
    ASSERT_EQ(answered.size(), 1u);
    PlantDistinct(kSeg - 0x40, 0x100, 3), Put16(kState + kIpIdent, 0x0100), PlantBytes(kSeg, d);
    frames.clear();
    Call(IcmpEchoReply_routine, {kSeg, kSeg + 20, length});
    EXPECT_EQ(frames, answered);
}

TEST_F(IcmpTest, RepliesGoToTheFirstEchoConnectionWaitingForThem) {
    struct Case {
        const char* what;
        u32 ident, seq, src, rxCount, state;
        bool delivered;
        u32 connSeq = 0x0007; // the sequence number the connection waits for
    };
    const Case cases[] = {
        {"its reply", kOwner & 0xFFFF, 0x0007, kPeer, 0, kIcEcho, true},
        {"its reply, a sequence number past 0x7FFF", kOwner & 0xFFFF, 0xC007, kPeer, 0, kIcEcho, true, 0xC007},
        {"another thread's identifier", 0x1111, 0x0007, kPeer, 0, kIcEcho, false},
        {"an identifier off in its high byte", (kOwner & 0xFFFF) ^ 0x0100, 0x0007, kPeer, 0, kIcEcho, false},
        {"a sequence number off in its high byte", kOwner & 0xFFFF, 0x0107, kPeer, 0, kIcEcho, false},
        {"a host off in its top byte", kOwner & 0xFFFF, 0x0007, kPeer ^ 0x01000000, 0, kIcEcho, false},
        {"an older sequence number", kOwner & 0xFFFF, 0x0006, kPeer, 0, kIcEcho, false},
        {"from another host", kOwner & 0xFFFF, 0x0007, kPeer + 1, 0, kIcEcho, false},
        {"already has its reply", kOwner & 0xFFFF, 0x0007, kPeer, 5, kIcEcho, false},
        {"a reply count only in the high half", kOwner & 0xFFFF, 0x0007, kPeer, 0x00010000, kIcEcho, false},
        {"a datagram endpoint", kOwner & 0xFFFF, 0x0007, kPeer, 0, kIcDatagram, false},
    };
    Plant32(kThread + kThreadSelectedConn, kConn);
    Bytes_ data(100);
    for (u32 i = 0; i < 100; i++) data[i] = static_cast<u8>(i + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Echo(kConn, kOwner, c.connSeq, kPeer, 64);
        Plant32(kConn + kIcRxCount, c.rxCount);
        Put8(kConn + kIcState, c.state);
        Fill(kRx, 128, 0xEE);
        Input(EchoDatagram(c.src, kOwn, 0, c.ident, c.seq, data), [&] {
            // Cut to the buffer, the wait ended.
            if (!c.delivered) return std::vector<fentest::ChangedBytes>{};
            return std::vector<fentest::ChangedBytes>{At32(kConn + kIcRxCount, 64),
                                                      {kRx, Bytes_(data.begin(), data.begin() + 64)},
                                                      At32(kConn + kIcWaitReason, 0)};
        });
        EXPECT_EQ(wakes, c.delivered ? std::vector<u32>{kOwner} : std::vector<u32>{});
        EXPECT_EQ(Peek32(kConn + kIcWaitReason), c.delivered ? 0u : kIcWaitDatagram);
        EXPECT_TRUE(frames.empty());
    }
    // Two waiting connections: the one first in the kernel's list takes it;
    // an owner that is not waiting is not woken.
    Fill(kThread2, 0xC0, 0);
    Plant32(kThread + kThreadNext, kThread2);
    Plant32(kThread2 + kThreadSelectedConn, kConn2);
    Echo(kConn, kOwner, 0x0007, kPeer, 64);
    Plant32(kConn + kIcWaitReason, 0);
    Echo(kConn2, kOwner, 0x0007, kPeer, 64);
    Input(EchoDatagram(kPeer, kOwn, 0, kOwner, 0x0007, {1, 2, 3}), [&] {
        // The copy stores halfwords only: the byte after the third is written back as it was.
        return std::vector<fentest::ChangedBytes>{At32(kConn + kIcRxCount, 3), {kRx, {1, 2, 3, 0xEE}}};
    });
    EXPECT_TRUE(wakes.empty());
    EXPECT_EQ(nds->arm9.CPSR & 0x80, 0u) << "interrupts restored";

    // A reply shorter than its header: the count wraps and is cut to a buffer past 16 bits, as a whole word.
    std::vector<std::vector<u32>> copies;
    Fake(SysByteCopy_routine.address, [&copies](u32* r) { copies.push_back({r[0], r[1], r[2]}); });
    Echo(kConn, kOwner, 0x0007, kPeer, 0x00012345);
    PlantBytes(kSeg, EchoDatagram(kPeer, kOwn, 0, kOwner, 0x0007, {}));
    wakes.clear();
    {
        MemoryWatch watch = WatchMemory();
        Call(IcmpEchoReplyDeliver_routine, {kSeg, kSeg + 20, 6});
        watch.ExpectChanges({At32(kConn + kIcRxCount, 0x00012345), At32(kConn + kIcWaitReason, 0)});
    }
    EXPECT_EQ(copies, (std::vector<std::vector<u32>>{{kSeg + 28, kRx, 0x00012345}}));
    EXPECT_EQ(wakes, std::vector<u32>{kOwner});
}

TEST_F(IcmpTest, OtherMessageTypesChangeNothing) {
    CaptureFrames();
    Plant32(kThread + kThreadSelectedConn, kConn);
    for (u32 type : {3u, 11u, 5u}) {
        SCOPED_TRACE(type);
        Echo(kConn, kOwner, 0x0007, kPeer, 64);
        Input(EchoDatagram(kPeer, kOwn, type, kOwner, 0x0007, {1, 2, 3, 4}),
              [] { return std::vector<fentest::ChangedBytes>{}; });
        EXPECT_TRUE(frames.empty());
        EXPECT_TRUE(wakes.empty());
    }
}

} // namespace
} // namespace ip_icmp_test
