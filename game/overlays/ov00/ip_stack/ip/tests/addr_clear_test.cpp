// The loss of the address: only the status and the address fields while
// unconfigured; otherwise the ARP cache, every owned connection's state and
// waiting owner, the reassembly buffers and the further table.
#include <gtest/gtest.h>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/ip/tests/ip_fixture.h"

namespace ip_addr_clear_test {
namespace {
using namespace iptest;

class IpAddrClearTest : public IpTest {
protected:
    static constexpr u32 kCache = 0x02150000, kSlots = 0x02150200, kTable = 0x02150400, kClearFn = 0x02200100,
                         kFreeFn = 0x02200200;
    static constexpr u32 kThreads = 0x02152000, kConns = 0x02154000;
    std::vector<u32> wakes, frees;
    void SetUp() override {
        IpTest::SetUp();
        for (u32 f : {kIpOwnAddr, kIpNetMask, kIpGateway, kIpDnsServer1, kIpDnsServer2, kIpDhcpServer})
            SetField(f, 0x0A0A0A0A + f);
        SetField(kIpConfigStatus, 0x5A5A5A07); // every byte set: a narrow store of the new status shows
        SetField(kIpBufFreeFn, kFreeFn);
        Plant32(kArpCachePoolClear, kCache);
        Plant32(0x022C8230, kInfo);
        Plant32(kReasmSlotsPoolClear, kSlots);
        Plant32(0x022D2C68, kClearFn);
        Plant32(0x022D2C6C, kTable);
        Fill(kCache, 100, 0x5A);
        // Every slot free (count 0) beside a distinct ident: a count read or
        // cleared as a word takes the ident in.
        PlantDistinct(kSlots, 8 * 56, 0x31);
        for (u32 i = 0; i < 8; i++) Put16(kSlots + i * 56 + 4, 0);
        Spy(kClearFn);
        Fake(kFreeFn, [this](u32* r) { frees.push_back(r[0]); });
        Fake(SysThreadWakeupDirect_routine.address, [this](u32* r) { wakes.push_back(r[0]); });
    }
    // Thread i of four, selecting connection i.
    static u32 Thread(u32 i) { return kThreads + 0x100 * i; }
    static u32 Conn(u32 i) { return kConns + 0x80 * i; }
    void Threads(const u32 (&owner)[4], const u32 (&state)[4], const u32 (&wait)[4]) {
        Plant32(kInfo + kThreadInfoFirst, Thread(0));
        for (u32 i = 0; i < 4; i++) {
            Fill(Thread(i), 0xC0, 0);
            Plant32(Thread(i) + kThreadNext, i < 3 ? Thread(i + 1) : 0);
            Plant32(Thread(i) + kThreadSelectedConn, Conn(i));
            PlantDistinct(Conn(i), kIpConnBytes, 0x50 + i); // the state's neighbours differ from it
            Plant32(Conn(i) + kIcOwner, owner[i]);
            Put8(Conn(i) + kIcState, state[i]);
            Plant32(Conn(i) + kIcWaitReason, wait[i]);
        }
    }
};

TEST_F(IpAddrClearTest, WithoutAnAddressOnlyTheStatusAndAddressFieldsChange) {
    SetField(kIpOwnAddr, 0);
    Threads({Thread(0), Thread(1), Thread(2), Thread(3)}, {4, 4, 4, 4}, {2, 2, 2, 2});
    Put16(kSlots + 4, 1);
    fentest::MemoryWatch watch = WatchMemory();
    Call(IpAddrClear_routine, {3});
    std::vector<fentest::ChangedBytes> changes{fentest::At32(kState + kIpConfigStatus, 3)};
    for (u32 f : {kIpOwnAddr, kIpNetMask, kIpGateway, kIpDnsServer1, kIpDnsServer2, kIpDhcpServer})
        changes.push_back(fentest::At32(kState + f, 0));
    watch.ExpectChanges(changes); // no cache, connection or buffer touched
    std::vector<std::pair<u32, u32>> widths{{kState + kIpConfigStatus, 4}};
    for (u32 f : {kIpOwnAddr, kIpNetMask, kIpGateway, kIpDnsServer1, kIpDnsServer2, kIpDhcpServer})
        widths.push_back({kState + f, 4});
    ExpectStoredWidths(watch, widths);
    ExpectCallList({});
}

TEST_F(IpAddrClearTest, LosingTheAddressClosesConnectionsAndWakesTheirOwners) {
    // Connection 0 established and read from, 1 an echo endpoint waiting for
    // its reply, 2 a datagram endpoint nobody waits on, 3 ownerless. The
    // first two are owned by each other's selecting thread: the owner is woken.
    Threads({Thread(1), Thread(0), Thread(2), 0}, {kIcEstablished, kIcEcho, kIcDatagram, kIcEstablished},
            {kIcWaitData, kIcWaitDatagram, 0, kIcWaitOpen});
    Put16(kSlots + 1 * 56 + 4, 2), Plant32(kSlots + 1 * 56 + 52, 0x02160000);
    Put16(kSlots + 5 * 56 + 4, 1), Plant32(kSlots + 5 * 56 + 52, 0x02170000);
    Put16(kSlots + 7 * 56 + 4, 0x8001), Plant32(kSlots + 7 * 56 + 52, 0x02190000); // the last slot
    Plant32(kSlots + 2 * 56 + 52, 0x02180000); // free: its stale buffer word is left alone
    fentest::MemoryWatch watch = WatchMemory();
    Call(IpAddrClear_routine, {1});
    // The address fields as above; the whole ARP cache and not a byte past it; the established connection
    // closed and its waits ended with the echo endpoint's; the two used
    // reassembly slots freed.
    std::vector<fentest::ChangedBytes> changes{
        fentest::At32(kState + kIpConfigStatus, 1),  fentest::ZerosAt(kCache, 96),
        fentest::At8(Conn(0) + kIcState, kIcClosed), fentest::At32(Conn(0) + kIcWaitReason, 0),
        fentest::At32(Conn(1) + kIcWaitReason, 0),   fentest::At16(kSlots + 1 * 56 + 4, 0),
        fentest::At16(kSlots + 5 * 56 + 4, 0),       fentest::At16(kSlots + 7 * 56 + 4, 0)};
    for (u32 f : {kIpOwnAddr, kIpNetMask, kIpGateway, kIpDnsServer1, kIpDnsServer2, kIpDhcpServer})
        changes.push_back(fentest::At32(kState + f, 0));
    watch.ExpectChanges(changes);
    ExpectStoredWidths(watch, {{kState + kIpConfigStatus, 4},
                               {Conn(0) + kIcState, 1},
                               {Conn(0) + kIcWaitReason, 4},
                               {Conn(1) + kIcWaitReason, 4},
                               {kSlots + 1 * 56 + 4, 2},
                               {kSlots + 5 * 56 + 4, 2},
                               {kSlots + 7 * 56 + 4, 2}});
    EXPECT_EQ(wakes, (std::vector<u32>{Thread(1), Thread(0)}));
    EXPECT_EQ(frees, (std::vector<u32>{0x02160000, 0x02170000, 0x02190000}));
    // The further table: (table, 0, 368) to the routine its word names.
    ExpectCallsTo(kClearFn, {{kTable, 0, 368}});
}

} // namespace
} // namespace ip_addr_clear_test
