// The input side: the receive thread over a real ring of hand-planted
// records, IPv4 input's checks and its hand-over to the real UDP, ICMP and
// TCP input, reassembly of fragments into buffers of the stack's allocator
// (a double at its address), and UDP input into datagram connections.
#include <gtest/gtest.h>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/ip/tests/ip_fixture.h"

namespace ip_input_test {
namespace {
using namespace iptest;

constexpr u32 kPeer = 0xC0A80177;
constexpr u8 kSenderMac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

class IpInputTest : public IpTest {
protected:
    static constexpr u32 kFrame = 0x02150000, kRing = 0x02152000, kSlots = 0x02154000, kCache = 0x02154400;
    static constexpr u32 kHeap = 0x02160000, kAllocFn = 0x02200100, kFreeFn = 0x02200200, kCallbackFn = 0x02200300;
    static constexpr u32 kConn = 0x02156000, kRx = 0x02157000, kThread2 = 0x02158000, kConn2 = 0x02158100;
    static constexpr u32 kOwner = 0x0215A000, kLen = 0x0215B000;
    static constexpr u32 kBufferBytes = 20 + 14 + 4096;
    std::vector<u32> allocs, frees, wakes;
    u32 nextBuffer = kHeap;
    bool allocFails = false;

    void SetUp() override {
        IpTest::SetUp();
        SetField(kIpOwnAddr, kOwn), SetField(kIpNetMask, kMask), SetField(kIpGateway, kGateway);
        SetField(kIpBufAllocFn, kAllocFn), SetField(kIpBufFreeFn, kFreeFn);
        Plant32(0x022CAE08, 0x3FFF); // MF and offset bits
        Plant32(0x022CAE10, 0x1FFF); // offset bits
        Plant32(0x022CAE0C, kSlots);
        Plant32(0x022CAFD4, 0xFFFF); // a sound header's IpChecksum
        Plant32(0x022CB048, 0x0608); // ARP's ethertype as the frame's halfword load gives it
        Plant32(kArpCachePoolTimer, kCache);
        Fill(kSlots, 8 * 56, 0);
        Fill(kCache, 8 * 12, 0);
        Fill(kConn, kIpConnBytes, 0);
        Fill(kThread2, 0xC0, 0);
        nds->arm9.CPSR &= ~0x80u;
        // The stack's buffer routines: r0 size -> block or 0; r0 block.
        Fake(kAllocFn, [this](u32* r) {
            allocs.push_back(r[0]);
            if (allocFails) return 0u;
            const u32 b = nextBuffer;
            nextBuffer += 0x2000;
            return b;
        });
        Fake(kFreeFn, [this](u32* r) { frees.push_back(r[0]); });
        // The low word's top bit set: the stamp's shift is a logical one.
        Fake(SysTickGet_routine.address, [](u32* r) {
            r[0] = 0x80770000;
            r[1] = 0x00000001;
            fentest::SetsResults(1u << 0 | 1u << 1); // the high word, even when it stays
        });
        Fake(SysThreadWakeupDirect_routine.address, [this](u32* r) {
            EXPECT_NE(nds->arm9.CPSR & 0x80, 0u) << "woken with interrupts off";
            wakes.push_back(r[0]);
        });
    }
    // The Ethernet frame around a datagram: to the own MAC, from kSenderMac.
    static Bytes_ Frame(const Bytes_& datagram, u32 type = 0x0800) {
        Bytes_ f(kMac, kMac + 6);
        f.insert(f.end(), kSenderMac, kSenderMac + 6);
        f.push_back(static_cast<u8>(type >> 8));
        f.push_back(static_cast<u8>(type));
        f.insert(f.end(), datagram.begin(), datagram.end());
        return f;
    }
    // Both connections' stores at their fields' widths, on every call the test does not watch itself.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        ExpectConnFieldWidths(watch, kConn);
        ExpectConnFieldWidths(watch, kConn2);
    }
    void Input(const Bytes_& datagram, u32 extra = 0) {
        PlantBytes(kFrame, Frame(datagram));
        if (nds->openWatches != 0) {
            Call(IpInput_routine, {kFrame + 14, static_cast<u32>(datagram.size()) + extra});
            return;
        }
        fentest::MemoryWatch watch = WatchMemory();
        Call(IpInput_routine, {kFrame + 14, static_cast<u32>(datagram.size()) + extra});
        CheckStoreWidths(watch);
    }
    u32 Net16(u32 a) { return Be16(Bytes(a, 2), 0); }
    // Whether the ARP cache holds kPeer with the frame's source MAC.
    bool Learned() {
        for (u32 e = kCache; e < kCache + 8 * 12; e += 12)
            if (Peek32(e) == kPeer) return Bytes(e + 4, 6) == Bytes_(kSenderMac, kSenderMac + 6);
        return false;
    }
    void Datagram(u32 c, u32 owner, u32 local, u32 remotePort, u32 remoteAddr, u32 capacity = 64) {
        Fill(c, kIpConnBytes, 0);
        Plant32(c + kIcOwner, owner);
        Put8(c + kIcState, kIcDatagram);
        Put16(c + kIcLocalPort, local);
        Put16(c + kIcRemotePort, remotePort);
        Put16(c + kIcRemotePortSet, 0x5A5A); // beside the latched port: a wide store shows
        Plant32(c + kIcRemoteAddr, remoteAddr);
        Plant32(c + kIcRxCapacity, capacity);
        Plant32(c + kIcRxBuffer, kRx);
    }
};

TEST_F(IpInputTest, DatagramsAreCheckedBeforeTheyAreTakenAndTeachTheSendersMac) {
    Plant32(kThread + kThreadSelectedConn, kConn);
    Datagram(kConn, kOwner, 68, 0, 0);
    struct Case {
        const char* what;
        u32 src, dst;
        int lengthShort;
        bool badChecksum;
        bool taken, learned;
    };
    const Case cases[] = {
        {"unicast to the console", kPeer, kOwn, 0, false, true, true},
        {"to the subnet broadcast: taken, not learned", kPeer, 0xC0A801FF, 0, false, true, false},
        {"to another host", kPeer, kOwn + 1, 0, false, false, false},
        {"shorter than its total length", kPeer, kOwn, 1, false, false, false},
        {"bad header checksum", kPeer, kOwn, 0, true, false, false},
        {"looped back: no checks", kOwn, kOwn, 1, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(kCache, 8 * 12, 0);
        Datagram(kConn, kOwner, 68, 0, 0);
        Bytes_ d = UdpDatagram(c.src, c.dst, 67, 68, {1, 2, 3});
        if (c.badChecksum) d[10] ^= 0x40;
        PlantBytes(kFrame, Frame(d));
        Call(IpInput_routine, {kFrame + 14, static_cast<u32>(d.size()) - c.lengthShort});
        EXPECT_EQ(Peek32(kConn + kIcRxCount), c.taken ? 3u : 0u);
        EXPECT_EQ(Learned(), c.learned);
    }
}

TEST_F(IpInputTest, HeadersShorterThanFiveWordsOrLongerThanTheDatagramAreDropped) {
    Plant32(kThread + kThreadSelectedConn, kConn);
    struct Case {
        const char* what;
        u32 verLen, totalLength;
        bool taken, learned;
    };
    // A total of the header alone passes the checks (the sender is learned);
    // UDP then finds no header.
    for (const Case& c : {Case{"sound", 0x45, 31, true, true}, Case{"four words", 0x44, 31, false, false},
                          Case{"a total inside the header", 0x45, 19, false, false},
                          Case{"the header alone", 0x45, 20, false, true}}) {
        SCOPED_TRACE(c.what);
        Fill(kCache, 8 * 12, 0);
        Datagram(kConn, kOwner, 68, 0, 0);
        Bytes_ d = UdpDatagram(kPeer, kOwn, 67, 68, {1, 2, 3}, false);
        d[0] = static_cast<u8>(c.verLen);
        PutBe16(d, 2, c.totalLength);
        PutBe16(d, 10, 0);
        PutBe16(d, 10, ~OnesSum(Bytes_(d.begin(), d.begin() + (c.verLen & 0xF) * 4)) & 0xFFFF);
        Input(d);
        EXPECT_EQ(Peek32(kConn + kIcRxCount), c.taken ? 3u : 0u);
        EXPECT_EQ(Learned(), c.learned);
    }
}

TEST_F(IpInputTest, IcmpAndTcpWaitForAnAddressUdpDoesNot) {
    CaptureFrames();
    Plant32(kIpReceiveThreadPool, kThread);
    Spy(TcpOutput_routine.address);
    Plant32(kThread + kThreadSelectedConn, kConn);
    for (u32 own : {kOwn, 0u}) {
        SCOPED_TRACE(own);
        SetField(kIpOwnAddr, own);
        // UDP to a datagram endpoint.
        Datagram(kConn, kOwner, 68, 0, 0);
        Input(UdpDatagram(kPeer, 0xFFFFFFFF, 67, 68, {9, 8, 7}));
        EXPECT_EQ(Peek32(kConn + kIcRxCount), 3u);
        // An echo request: answered.
        frames.clear();
        Bytes_ echo = {8, 0, 0, 0, 1, 2, 3, 4, 'x'};
        PutBe16(echo, 2, ~OnesSum(echo) & 0xFFFF);
        Input(Ipv4Datagram(kPeer, kOwn, 1, echo));
        EXPECT_EQ(frames.size(), own ? 1u : 0u);
        // A SYN to a listener: SYN+ACK.
        Fill(kConn, kIpConnBytes, 0);
        Plant32(kConn + kIcOwner, kOwner);
        Put8(kConn + kIcState, kIcListen);
        Put16(kConn + kIcLocalPort, 80);
        fentest::callLog.calls.clear();
        const Bytes_ syn = TcpDatagram({kPeer, kOwn, 4000, 80, 77, 0, kTcpSyn, 1000, {}, {}});
        Input(syn);
        const auto outs = CallsTo(TcpOutput_routine.address);
        ASSERT_EQ(outs.size(), own ? 1u : 0u);
        if (own) {
            // (no data, length 0, the listener's record, SYN+ACK)
            EXPECT_EQ(outs[0].r0, 0u);
            EXPECT_EQ(outs[0].r1, 0u);
            EXPECT_EQ(outs[0].r2, kConn);
            EXPECT_EQ(outs[0].r3, kTcpSyn | kTcpAckFlag);
        }
    }
}

TEST_F(IpInputTest, TheReceiveThreadHandsIpv4AndArpFramesOnAndReleasesEach) {
    CaptureFrames();
    SetField(kIpRxRingBase, kRing);
    SetField(kIpRxRingSize, 0x800);
    Fill(kRing, 0x800, 0xCC);
    // Records as RxRingPut stores them: the size word, then the frame.
    u32 at = 0, lastLength = 0;
    auto record = [&](const Bytes_& frame) {
        const u32 n = (static_cast<u32>(frame.size()) + 2 + 1) & ~1u;
        lastLength = n - 2;
        Put16(kRing + at, n);
        PlantBytes(kRing + at + 2, frame);
        at += n;
    };
    Bytes_ arp(28, 0);
    arp[1] = 1, arp[2] = 0x08, arp[4] = 6, arp[5] = 4, arp[7] = 1;
    std::copy(kSenderMac, kSenderMac + 6, arp.begin() + 8);
    PutBe32(arp, 14, kPeer + 5);
    PutBe32(arp, 24, kOwn);
    record(Frame(arp, 0x0806));                           // an ARP request for the console: answered
    record(Frame(Ipv4Datagram(kPeer + 9, kOwn, 99, {}))); // 34 bytes, a sound header alone: ignored
    Bytes_ tiny = Ipv4Datagram(kPeer, kOwn, 99, {0x5A});  // 35 bytes: IpInput with 21
    record(Frame(tiny));
    Bytes_ other = Ipv4Datagram(kPeer, kOwn, 99, Bytes_(30, 0));
    record(Frame(other, 0x86DD)); // neither IPv4 nor ARP
    SetField(kIpRxRead, 0);
    SetField(kIpRxWrite, at);
    int sleeps = 0;
    Fake(SysThreadSleepOn_routine.address, [&](u32*) { sleeps++; });
    nds->arm9.R[13] = 0x02300000;
    fentest::MemoryWatch watch = WatchMemory();
    const auto out = CallOnGame(IpReceiveThread_routine.address, {}, {}, {}, 400);
    // Every record released; the ARP answer turned round in its record and
    // the sender learned are the ARP routines' (read below through the frame
    // and the cache), the ring's waiter word the ring's own, the link's
    // failure flag cleared by the answer's send.
    watch.ExpectChanges(
        watch.AsLeftWithin(
            {{kCache, kCache + 8 * 12}, {kRing, kRing + 0x800}, {kState + kIpRxWaiter, kState + kIpRxWaiter + 4}}) +
        std::vector<fentest::ChangedBytes>{fentest::At32(kState + kIpRxRead, at), fentest::At8(kSendFailed, 0)});
    EXPECT_FALSE(out.returned) << "the thread never returns";
    EXPECT_GT(sleeps, 0) << "waits on the empty ring";
    // The length slot is the word just below the three saved registers; it holds the last record's.
    EXPECT_EQ(Peek32(0x02300000 - 12 - 4), lastLength);
    open.clear(); // cut off in the ring's wait, which sleeps with interrupts masked
    EXPECT_EQ(Field(kIpRxRead), at) << "every record released";
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Be16(frames[0], 12), 0x0806u);
    EXPECT_EQ(Be16(frames[0], 14 + 6), 2u) << "an ARP reply";
    EXPECT_TRUE(Learned()) << "the 21-byte datagram passed IpInput's checks";
    for (u32 e = kCache; e < kCache + 8 * 12; e += 12) EXPECT_NE(Peek32(e), kPeer + 9) << "the 34-byte frame taken";
    // With its total length one byte more than the frame holds it is dropped.
    Fill(kCache, 8 * 12, 0);
    PutBe16(tiny, 2, 22);
    PutBe16(tiny, 10, 0);
    PutBe16(tiny, 10, ~OnesSum(Bytes_(tiny.begin(), tiny.begin() + 20)) & 0xFFFF);
    Input(tiny);
    EXPECT_FALSE(Learned());
}

TEST_F(IpInputTest, FragmentsJoinInTheirSlotUntilEveryByteHasCome) {
    struct Frag {
        u32 offset; // 8-byte units
        u32 bytes;
        bool more;
    };
    struct Case {
        const char* what;
        std::vector<Frag> frags;
        int completesAt; // index of the fragment that completes it, -1 never
        u32 total, held; // bytes of the whole datagram; fragments its slot still holds
    };
    const Case cases[] = {
        {"two in order", {{0, 1480, true}, {185, 200, false}}, 1, 1680, 0},
        {"three, the middle last", {{0, 16, true}, {4, 5, false}, {2, 16, true}}, 2, 37, 0},
        {"overlapping and repeated", {{0, 24, true}, {2, 16, true}, {2, 16, true}, {4, 8, false}}, 3, 40, 0},
        {"the last first: it finds no slot", {{185, 200, false}, {0, 1480, true}}, -1, 0, 1},
        {"a gap never completes", {{0, 8, true}, {2, 8, false}}, -1, 0, 2},
        // Past 2 KiB the offsets, ends and the unit total run past 0xFF.
        {"three past 2 KiB", {{0, 1480, true}, {185, 1480, true}, {370, 1000, false}}, 2, 3960, 0},
        {"a gap past 0xFF units", {{0, 1480, true}, {185, 1480, true}, {400, 760, false}}, -1, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(kSlots, 8 * 56, 0);
        allocs.clear(), frees.clear();
        nextBuffer = kHeap;
        Bytes_ data(4000);
        for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<u8>(i * 13 + (i >> 8));
        for (size_t i = 0; i < c.frags.size(); i++) {
            const Frag& fr = c.frags[i];
            const Bytes_ part(data.begin() + fr.offset * 8, data.begin() + fr.offset * 8 + fr.bytes);
            PlantBytes(kFrame, Ipv4Datagram(kPeer, kOwn, 17, part, 0x0707, fr.offset | (fr.more ? 0x2000 : 0)));
            Plant32(kLen, 0xEEEE);
            const u32 got = Call(IpReassemble_routine, {kFrame, kLen}).r0;
            if (static_cast<int>(i) != c.completesAt) {
                EXPECT_EQ(got, 0u) << i;
                EXPECT_EQ(Peek32(kLen), 0u);
                continue;
            }
            ASSERT_EQ(allocs, std::vector<u32>{kBufferBytes});
            EXPECT_EQ(got, kHeap + 14);
            EXPECT_EQ(Peek32(kLen), 1u) << "the caller frees the buffer";
            EXPECT_EQ(Peek16(kSlots + 4), 0u) << "the slot is free again";
            EXPECT_EQ(Peek8(got), 0x45);
            EXPECT_EQ(Net16(got + 2), 20 + c.total);
            EXPECT_EQ(Net16(got + 6), 0x2000u) << "the first fragment's flags and offset";
            EXPECT_EQ(Bytes(got + 20, c.total), Bytes_(data.begin(), data.begin() + c.total));
        }
        EXPECT_TRUE(frees.empty());
        EXPECT_EQ(Peek16(kSlots + 4), c.held);
    }

    // The whole effect of two fragments on slots whose other fields hold
    // distinct values: the first opens slot 0 and its buffer, the second
    // completes the datagram and gives the slot up. The identification is
    // past 0x7FFF, so the second finds its slot only by the whole halfword.
    // The second holds 201 bytes: its end rounds up to 26 whole units.
    using fentest::At16;
    using fentest::At32;
    PlantDistinct(kSlots, kReasmSlots * kReasmSlotBytes, 3);
    for (u32 i = 0; i < kReasmSlots; i++) PlantZero(kSlots + kReasmSlotBytes * i + kRsCount, 2);
    allocs.clear();
    nextBuffer = kHeap;
    Bytes_ data(1681);
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<u8>(i * 5 + 1);
    const Bytes_ first = Ipv4Datagram(kPeer, kOwn, 17, Bytes_(data.begin(), data.begin() + 1480), 0x8707, 0x2000);
    PlantBytes(kFrame, first);
    Plant32(kLen, 0xEEEE);
    fentest::MemoryWatch opening = WatchMemory();
    EXPECT_EQ(Call(IpReassemble_routine, {kFrame, kLen}).r0, 0u);
    opening.ExpectChanges({At32(kLen, 0),
                           At32(kSlots + kRsSource, kPeer),
                           At16(kSlots + kRsCount, 1),
                           At16(kSlots + kRsIdent, 0x8707),
                           At16(kSlots + kRsTotalUnits, 0),
                           At16(kSlots + kRsStarts, 0),
                           At16(kSlots + kRsEnds, 185),
                           At32(kSlots + kRsStamp, 0x00018077),
                           At32(kSlots + kRsData, kHeap + 14 + 20),
                           At32(kSlots + kRsBuffer, kHeap),
                           {kHeap + 14, Bytes_(first.begin(), first.begin() + 20)},
                           {kHeap + 34, Bytes_(data.begin(), data.begin() + 1480)}});
    PlantBytes(kFrame, Ipv4Datagram(kPeer, kOwn, 17, Bytes_(data.begin() + 1480, data.end()), 0x8707, 185));
    Plant32(kLen, 0xEEEE);
    fentest::MemoryWatch completing = WatchMemory();
    EXPECT_EQ(Call(IpReassemble_routine, {kFrame, kLen}).r0, kHeap + 14);
    completing.ExpectChanges({At32(kLen, 1),
                              At16(kSlots + kRsTotalBytes, 1681),
                              At16(kSlots + kRsTotalUnits, 211),
                              At16(kSlots + kRsStarts + 2, 185),
                              At16(kSlots + kRsEnds + 2, 211),
                              At16(kSlots + kRsCount, 0),
                              {kHeap + 14 + 2, {0x06, 0xA5}},
                              {kHeap + 34 + 1480, Bytes_(data.begin() + 1480, data.end())},
                              // the copy's halfword tail puts the byte after the odd end back
                              completing.Kept(kHeap + 34 + 1681, 1)});
    EXPECT_EQ(allocs, std::vector<u32>{kBufferBytes});
}

TEST_F(IpInputTest, ReassemblyGivesUpAtItsLimits) {
    auto frag = [&](u32 src, u32 ident, u32 offset, u32 bytes, bool more) {
        PlantBytes(kFrame, Ipv4Datagram(src, kOwn, 17, Bytes_(bytes, 0x33), ident, offset | (more ? 0x2000 : 0)));
        return Call(IpReassemble_routine, {kFrame, kLen}).r0;
    };
    // A ninth fragment abandons the datagram and frees its buffer.
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(frag(kPeer, 1, i, 8, true), 0u);
    EXPECT_EQ(Peek16(kSlots + 4), 8u);
    {
        Plant32(kLen, 0xEEEE);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(frag(kPeer, 1, 8, 8, false), 0u);
        // The frame planted, then only the slot given up and the buffer word 0.
        std::vector<fentest::ChangedBytes> changes = {fentest::At16(kSlots + kRsCount, 0), At32(kLen, 0)};
        changes.push_back({kFrame, Bytes(kFrame, 28)});
        watch.ExpectChanges(changes);
    }
    EXPECT_EQ(Peek16(kSlots + 4), 0u);
    EXPECT_EQ(frees, std::vector<u32>{kHeap});
    // Beyond 4096 bytes: a first fragment is not taken, a later one abandons.
    frees.clear(), allocs.clear();
    EXPECT_EQ(frag(kPeer, 2, 0, 4104, true), 0u);
    EXPECT_TRUE(allocs.empty());
    EXPECT_EQ(frag(kPeer, 2, 0, 8, true), 0u);
    EXPECT_EQ(frag(kPeer, 2, 511, 16, false), 0u);
    EXPECT_EQ(frees.size(), 1u);
    // 4096 bytes exactly: taken, and a last fragment ending there completes it.
    frees.clear(), allocs.clear();
    const u32 buffer = nextBuffer;
    EXPECT_EQ(frag(kPeer, 4, 0, 4096, true), 0u);
    EXPECT_EQ(allocs, std::vector<u32>{kBufferBytes});
    EXPECT_EQ(frag(kPeer, 4, 511, 8, false), buffer + 14);
    EXPECT_TRUE(frees.empty());
    // Eight datagrams in flight: a ninth first fragment finds no slot; the
    // allocator failing leaves the slot free.
    Fill(kSlots, 8 * 56, 0);
    allocs.clear();
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(frag(kPeer + i, 10, 0, 8, true), 0u);
    EXPECT_EQ(frag(kPeer + 8, 10, 0, 8, true), 0u);
    EXPECT_EQ(allocs.size(), 8u);
    Put16(kSlots + 3 * 56 + 4, 0);
    allocFails = true;
    EXPECT_EQ(frag(kPeer + 9, 10, 0, 8, true), 0u);
    EXPECT_EQ(Peek16(kSlots + 3 * 56 + 4), 0u);
    // A whole datagram is the header itself.
    PlantBytes(kFrame, Ipv4Datagram(kPeer, kOwn, 17, Bytes_(8, 1), 3, 0x4000)); // don't-fragment only
    Plant32(kLen, 0xEEEE);
    EXPECT_EQ(Call(IpReassemble_routine, {kFrame, kLen}).r0, kFrame);
    EXPECT_EQ(Peek32(kLen), 0u);
}

TEST_F(IpInputTest, AReassembledDatagramIsFreedAfterItsInput) {
    Plant32(kThread + kThreadSelectedConn, kConn);
    Datagram(kConn, kOwner, 68, 0, 0, 2000);
    Bytes_ udp(8 + 1600);
    PutBe16(udp, 0, 67), PutBe16(udp, 2, 68), PutBe16(udp, 4, static_cast<u32>(udp.size()));
    for (size_t i = 8; i < udp.size(); i++) udp[i] = static_cast<u8>(i);
    Input(Ipv4Datagram(kPeer, kOwn, 17, Bytes_(udp.begin(), udp.begin() + 1480), 9, 0x2000));
    EXPECT_TRUE(frees.empty());
    Input(Ipv4Datagram(kPeer, kOwn, 17, Bytes_(udp.begin() + 1480, udp.end()), 9, 185));
    EXPECT_EQ(Peek32(kConn + kIcRxCount), 1600u);
    EXPECT_EQ(Bytes(kRx, 1600), Bytes_(udp.begin() + 8, udp.end()));
    EXPECT_EQ(frees, std::vector<u32>{kHeap}) << "the buffer, from its Ethernet room";
}

TEST_F(IpInputTest, UdpGoesToTheFirstDatagramEndpointThatTakesIt) {
    struct Case {
        const char* what;
        u32 local, remotePort, remoteAddr, state, owner;
        bool taken;
        u32 source = 67, dest = 68;
    };
    const Case cases[] = {
        {"open endpoint", 68, 0, 0, kIcDatagram, kOwner, true},
        {"open endpoint latching a sender port past 0xFF", 68, 0, 0, kIcDatagram, kOwner, true, 0xC350},
        {"a local port past 0x7FFF", 0xC351, 0, 0, kIcDatagram, kOwner, true, 67, 0xC351},
        {"bound to a sender port past 0x7FFF", 68, 0xC350, kPeer, kIcDatagram, kOwner, true, 0xC350},
        {"bound to the sender", 68, 67, kPeer, kIcDatagram, kOwner, true},
        {"broadcast remote address", 68, 67, 0xFFFFFFFF, kIcDatagram, kOwner, true},
        {"other local port", 69, 0, 0, kIcDatagram, kOwner, false},
        {"other remote port", 68, 66, 0, kIcDatagram, kOwner, false},
        {"local port 68 in its low byte only", 0x0144, 0, 0, kIcDatagram, kOwner, false},
        {"remote port 67 in its low byte only", 68, 0x0143, 0, kIcDatagram, kOwner, false},
        {"other remote address", 68, 0, kPeer + 1, kIcDatagram, kOwner, false},
        {"an echo endpoint", 68, 0, 0, kIcEcho, kOwner, false},
        {"no owner", 68, 0, 0, kIcDatagram, 0, false},
    };
    Plant32(kThread + kThreadSelectedConn, kConn);
    const Bytes_ data = {1, 2, 3, 4, 5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Datagram(kConn, c.owner, c.local, c.remotePort, c.remoteAddr);
        Put8(kConn + kIcState, c.state);
        const Bytes_ d = UdpDatagram(kPeer, kOwn, c.source, c.dest, data);
        PlantBytes(kFrame, Frame(d));
        fentest::MemoryWatch watch = WatchMemory();
        Call(IpInput_routine, {kFrame + 14, static_cast<u32>(d.size())});
        // Taken: our address, the sender latched by an open endpoint, the data and its count.
        std::vector<fentest::ChangedBytes> changes = {{kCache, Bytes(kCache, kArpEntries * kArpEntrySize)}};
        if (c.taken) {
            changes.push_back(fentest::At32(kConn + kIcLocalAddr, kOwn));
            if (c.remoteAddr == 0) {
                changes.push_back(fentest::At32(kConn + kIcRemoteAddr, kPeer));
                changes.push_back(fentest::At16(kConn + kIcRemotePort, c.source));
            }
            changes.push_back(fentest::At32(kConn + kIcRxCount, 5));
            changes.push_back({kRx, data});
            changes.push_back(watch.Kept(kRx + 5, 1)); // the halfword copy's tail rewrites its neighbour
        }
        watch.ExpectChanges(changes);
        EXPECT_EQ(Peek32(kConn + kIcRxCount), c.taken ? 5u : 0u);
        EXPECT_EQ(Peek32(kConn + kIcLocalAddr), c.taken ? kOwn : 0u);
        // An open endpoint latches the sender.
        EXPECT_EQ(Peek32(kConn + kIcRemoteAddr), c.taken && c.remoteAddr == 0 ? kPeer : c.remoteAddr);
        EXPECT_EQ(Peek16(kConn + kIcRemotePort), c.taken && c.remoteAddr == 0 ? c.source : c.remotePort);
    }
    // Two threads that would both take it: the first in the kernel's list.
    Plant32(kThread + kThreadNext, kThread2);
    Plant32(kThread2 + kThreadSelectedConn, kConn2);
    Datagram(kConn, kOwner, 68, 0, 0xFFFFFFFF);
    Datagram(kConn2, kOwner, 68, 67, kPeer);
    Input(UdpDatagram(kPeer, kOwn, 67, 68, data));
    EXPECT_EQ(Peek32(kConn + kIcRxCount), 5u);
    EXPECT_EQ(Peek32(kConn2 + kIcRxCount), 0u);
}

TEST_F(IpInputTest, AnEndpointHoldsOneDatagramForItsOwnerOrItsRoutine) {
    Plant32(kThread + kThreadSelectedConn, kConn);
    Bytes_ big(600);
    for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<u8>(i);
    // Cut to the buffer; the waiting owner is woken.
    Datagram(kConn, kOwner, 68, 0, 0, 384);
    Plant32(kConn + kIcWaitReason, kIcWaitDatagram);
    Plant32(kConn + kIcRxCallback, kCallbackFn);
    Spy(kCallbackFn);
    Fill(kRx, 400, 0xEE);
    Input(UdpDatagram(kPeer, kOwn, 67, 68, big));
    EXPECT_EQ(Peek32(kConn + kIcRxCount), 384u);
    EXPECT_EQ(Bytes(kRx, 384), Bytes_(big.begin(), big.begin() + 384));
    EXPECT_EQ(Peek8(kRx + 384), 0xEE);
    EXPECT_EQ(wakes, std::vector<u32>{kOwner});
    EXPECT_EQ(Peek32(kConn + kIcWaitReason), 0u);
    EXPECT_TRUE(CallsTo(kCallbackFn).empty()) << "a woken owner takes it itself";
    // While it is held the next one is lost.
    Input(UdpDatagram(kPeer, kOwn, 67, 68, {7, 7}));
    EXPECT_EQ(Peek32(kConn + kIcRxCount), 384u);
    EXPECT_EQ(Peek8(kRx), 0);

    // Nobody waiting: the routine gets (buffer, count, record), interrupts
    // off; a non-zero result consumes the datagram.
    // A routine whose address has a zero low halfword is a routine all the same.
    const struct { u32 fn, consumed; } routines[] = {{kCallbackFn, 1}, {kCallbackFn, 0}, {0x02210000, 1}};
    for (const auto& [fn, consumed] : routines) {
        SCOPED_TRACE(testing::Message() << fn << " " << consumed);
        fentest::callLog.calls.clear();
        Plant32(kConn + kIcRxCount, 0);
        Plant32(kConn + kIcRxCallback, fn);
        bool irqOff = false;
        Fake(fn, [&, consumed = consumed](u32*) {
            irqOff = (nds->arm9.CPSR & 0x80) != 0;
            return consumed;
        });
        Input(UdpDatagram(kPeer, kOwn, 67, 68, {4, 5, 6}));
        ExpectCallsTo(fn, {{kRx, 3, kConn}}); // (buffer, count, record)
        EXPECT_TRUE(irqOff);
        EXPECT_EQ(Peek32(kConn + kIcRxCount), consumed ? 0u : 3u);
    }
    // A buffer past 64 KiB takes the whole datagram; a held count with a zero
    // low halfword still holds the buffer.
    Datagram(kConn, kOwner, 68, 0, 0, 0x10180);
    Fill(kRx, 604, 0xEE);
    Input(UdpDatagram(kPeer, kOwn, 67, 68, big));
    EXPECT_EQ(Peek32(kConn + kIcRxCount), 600u);
    EXPECT_EQ(Bytes(kRx, 600), big);
    Plant32(kConn + kIcRxCount, 0x10000);
    Input(UdpDatagram(kPeer, kOwn, 67, 68, {7, 7}));
    EXPECT_EQ(Peek32(kConn + kIcRxCount), 0x10000u);
    EXPECT_EQ(Peek8(kRx), 0);
    EXPECT_EQ(nds->arm9.CPSR & 0x80, 0u) << "interrupts restored";
}

TEST_F(IpInputTest, UdpChecksumsAreCheckedWhenPresentAndShortLengthsDropped) {
    Plant32(kThread + kThreadSelectedConn, kConn);
    struct Case {
        const char* what;
        bool checksum, corrupt;
        u32 udpLength; // passed by IP input: its payload length
        bool taken;
    };
    const Case cases[] = {
        {"sound checksum", true, false, 0, true},      {"no checksum", false, true, 0, true},
        {"bad checksum", true, true, 0, false},        {"shorter than a UDP header", false, false, 7, false},
        {"a UDP header alone", false, false, 8, true}, {"a length below zero", false, false, 0xFFFFFFF8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Datagram(kConn, kOwner, 68, 0, 0);
        Bytes_ d = UdpDatagram(kPeer, kOwn, 67, 68, {1, 2, 3, 4}, c.checksum);
        if (c.corrupt) d[20 + 8] ^= 0xFF;
        PlantBytes(kFrame, d);
        PlantDistinct(kRx, 8, 3);
        // Taken: our address and the sender latched by the open endpoint, the
        // data and its count; else nothing.
        std::vector<fentest::ChangedBytes> rows;
        const u32 data = c.udpLength ? c.udpLength - 8 : 4;
        if (c.taken)
            rows = {fentest::At32(kConn + kIcLocalAddr, kOwn),
                    fentest::At32(kConn + kIcRemoteAddr, kPeer),
                    fentest::At16(kConn + kIcRemotePort, 67),
                    fentest::At32(kConn + kIcRxCount, data),
                    {kRx, Bytes_(d.begin() + 28, d.begin() + 28 + data)}};
        CallChanging(UdpInput_routine, {kFrame, kFrame + 20, c.udpLength ? c.udpLength : 12}, rows);
    }
}

} // namespace
} // namespace ip_input_test
