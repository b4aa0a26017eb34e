// Connection records: the thread's selection, set-up on the current record
// only, endpoints with the own-address stand-in and port allocation over the
// threads' owned records, and the random step against a 64-bit host model.
#include <gtest/gtest.h>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/ip/tests/ip_fixture.h"

namespace {
using namespace iptest;
using Bytes_ = std::vector<u8>;
using fentest::At16, fentest::At32, fentest::At8, fentest::MemoryWatch, fentest::ZerosAt;

class IpConnTest : public IpTest {
protected:
    static constexpr u32 kConn = 0x02140000, kOther = 0x02140100, kThread2 = 0x02140200, kConn2 = 0x02140300;
    static constexpr u32 kLimit = 5000, kOwnStandIn = 0x7F0000FF;
    void SetUp() override {
        IpTest::SetUp();
        Fill(kConn, 0x400, 0);
        Fill(kThread2, 0xC0, 0);
        Plant32(kIpPortLimitPool, kLimit);
        Plant32(kIpEndpointsOwnAddrPool, kOwnStandIn);
        SetField(kIpOwnAddr, kOwn);
    }
    void Select(u32 conn) { Plant32(kThread + kThreadSelectedConn, conn); }
};

TEST_F(IpConnTest, SelectionIsTheCallingThreadsWord) {
    PlantDistinct(kThread2 + kThreadSelectedConn, 4, 1);
    CallChanging(IpConnSelect_routine, {kConn}, {At32(kThread + kThreadSelectedConn, kConn)});
    CallChanging(IpConnShareWithThread_routine, {kThread2}, {At32(kThread2 + kThreadSelectedConn, kConn)});
    // The other thread keeps its selection.
    CallChanging(IpConnDeselect_routine, {}, {At32(kThread + kThreadSelectedConn, 0)});
}

TEST_F(IpConnTest, SetUpActsOnlyOnASelectedRecord) {
    const fen::Routine* routines[] = {&IpConnReset_routine, &IpConnClearHead_routine, &IpConnSetDatagram_routine,
                                      &IpConnSetCallback_routine, &IpConnSetEndpoints_routine};
    Fill(kConn, kIpConnBytes, 0x5A);
    Fill(kState, 0x100, 0);
    // Nothing selected: a store through the null record would land in the ITCM the watch covers; no port
    // is allocated.
    for (const fen::Routine* routine : routines) CallChanging(*routine, {0, 53, 0x0A000001}, {});
}

TEST_F(IpConnTest, ResetOwnsAndEmptiesTheRecordAndKeepsItsBuffers) {
    PlantDistinct(kConn, kIpConnBytes, 2);
    Select(kConn);
    // Buffers, the SSL byte and everything else kept.
    CallChanging(IpConnReset_routine, {},
                 {At32(kConn + kIcOwner, kThread), At8(kConn + kIcState, kIcClosed), ZerosAt(kConn + kIcRxCount, 4),
                  ZerosAt(kConn + kIcStageCount, 4), ZerosAt(kConn + kIcRxCallback, 4)});
    PlantDistinct(kConn, kIpConnBytes, 3);
    CallChanging(IpConnSetDatagram_routine, {}, {At8(kConn + kIcState, kIcDatagram), ZerosAt(kConn + kIcRxCount, 4)});
    CallChanging(IpConnSetCallback_routine, {0x022D0001}, {At32(kConn + kIcRxCallback, 0x022D0001)});
    CallChanging(IpConnClearHead_routine, {}, {ZerosAt(kConn + kIcOwner, 4)});
}

TEST_F(IpConnTest, EndpointsKeepAGivenPortOrTakeAFreshOne) {
    struct Case {
        u32 localPort, remotePort, remoteAddr;
        u32 wantPort, wantAddr;
    };
    const Case cases[] = {
        {68, 67, 0xFFFFFFFF, 68, 0xFFFFFFFF},  // DHCP
        {0, 53, 0x0A000001, 1101, 0x0A000001}, // DNS: from the allocator
        {2000, 80, kOwnStandIn, 2000, kOwn},   // the stand-in means the own address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.localPort);
        PlantDistinct(kConn, kIpConnBytes, c.remotePort);
        Plant32(kConn + kIcOwner, 0); // not owned: the allocator does not see its port
        Select(kConn);
        Put16(kState + kIpNextLocalPort, 1100);
        std::vector<fentest::ChangedBytes> rows{
            At16(kConn + kIcLocalPort, c.wantPort), At16(kConn + kIcRemotePort, c.remotePort),
            At16(kConn + kIcRemotePortSet, c.remotePort), At32(kConn + kIcRemoteAddr, c.wantAddr),
            At32(kConn + kIcRemoteAddrSet, c.wantAddr)};
        if (c.localPort == 0) rows.push_back(At16(kState + kIpNextLocalPort, c.wantPort));
        CallChanging(IpConnSetEndpoints_routine, {c.localPort, c.remotePort, c.remoteAddr}, rows);
    }
}

TEST_F(IpConnTest, PortsRunFrom1024BelowTheLimitPastOwnedRecordsPorts) {
    struct Case {
        const char* what;
        u32 next;
        u32 used1, owner1, used2;
        u32 want;
        u32 limit = kLimit;
    };
    const Case cases[] = {
        {"next in line", 1500, 0, 0, 0, 1501},
        {"limit minus one wraps to 1024", kLimit - 1, 0, 0, 0, 1024},
        {"the last port below the limit", kLimit - 2, 0, 0, 0, kLimit - 1},
        {"the 16-bit store wraps at 65535", 65535, 0, 0, 0, 1024},
        {"below 1024 starts there", 7, 0, 0, 0, 1024},
        {"an owned record's port is skipped", 1500, 1501, 1, 0, 1502},
        {"an ownerless record does not count", 1500, 1501, 0, 0, 1501},
        {"skips on the second thread too, and again", 1500, 1501, 1, 1502, 1503},
        {"a clash at the wrap restarts at 1025", kLimit - 1, 1024, 1, 0, 1025},
        // Ports and the limit are unsigned: 0x8001 is below 0xF000 and clashes with its owner's 0x8001.
        {"past 32767 under a high limit", 0x8000, 0x8001, 1, 0, 0x8002, 0xF000},
    };
    // Two threads in the list, each with a selected record.
    Plant32(kThread + kThreadNext, kThread2);
    Plant32(kThread + kThreadSelectedConn, kConn);
    Plant32(kThread2 + kThreadSelectedConn, kConn2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plant32(kIpPortLimitPool, c.limit);
        Put16(kState + kIpNextLocalPort, c.next);
        Plant32(kConn + kIcOwner, c.owner1 ? kThread : 0);
        Put16(kConn + kIcLocalPort, c.used1);
        Plant32(kConn2 + kIcOwner, c.used2 ? kThread2 : 0);
        Put16(kConn2 + kIcLocalPort, c.used2);
        EXPECT_EQ(CallChanging(IpPortAllocate_routine, {}, {At16(kState + kIpNextLocalPort, c.want)}), c.want);
    }
}

TEST_F(IpConnTest, RandomStepIsTheHighWordOfAMultiplyAdd) {
    struct Case {
        fen::u64 state, mul, add;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 1, 1},                                           // the carry reaches the high word
        {0x123456789ABCDEF0, 0x5851F42D4C957F2D, 0x14057B7EF767814F}, // every half contributes
        {0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF}, // wraps modulo 2^64
        {0x00000001FFFFFFFF, 0x00000002FFFFFFFF, 0x0000000000000001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.state);
        const fen::u64 next = c.state * c.mul + c.add;
        for (u32 i = 0; i < 2; i++) {
            SetField(kIpRandState + 4 * i, static_cast<u32>(c.state >> 32 * i));
            SetField(kIpRandMul + 4 * i, static_cast<u32>(c.mul >> 32 * i));
            SetField(kIpRandAdd + 4 * i, static_cast<u32>(c.add >> 32 * i));
        }
        EXPECT_EQ(CallChanging(IpRandomNext_routine, {},
                               {At32(kState + kIpRandState, static_cast<u32>(next)),
                                At32(kState + kIpRandState + 4, static_cast<u32>(next >> 32))}),
                  static_cast<u32>(next >> 32));
    }
}

} // namespace
