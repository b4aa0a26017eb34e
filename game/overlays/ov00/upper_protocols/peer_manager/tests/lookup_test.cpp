// The entry hash's key routines and the look-up by address and port, over
// the upper library's real hash table keyed by them.
#include <gtest/gtest.h>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_link_fixture.h"

namespace peerlink_lookup_test {
namespace {
using namespace peerlink_test;

class PeerLookupTest : public PeerLinkTest {
protected:
    // An element (a word holding an entry pointer) for a bare key.
    u32 Element(u32 slot, u32 address, u32 port) {
        const u32 e = kData + 0x100 * slot, element = e + 0xF0;
        Plant32(e + kUpPeerEntryAddress, address);
        Put16(e + kUpPeerEntryPort, port);
        Plant32(element, e);
        return element;
    }
};

TEST_F(PeerLookupTest, HashIsTheWrappedProductModuloTheBucketCount) {
    struct Case {
        u32 address, port, buckets, bucket;
    };
    const Case cases[] = {
        {3, 5, 32, 15},
        {100, 7, 32, 28},           // 700 = 21 x 32 + 28
        {0xFFFFFFFF, 2, 32, 30},    // 0x1FFFFFFFE wraps to 0xFFFFFFFE
        {0x00020000, 0x8000, 7, 0}, // 2^32 wraps to 0
        {0x00010000, 0x8000, 7, 2}, // 2^31 = 2 mod 7
        {0x80000001, 3, 10, 1},     // 0x180000003 wraps to 0x80000003 = 2147483651
        {0x0A01A8C0, 0, 32, 0},
    };
    for (const Case& c : cases) {
        const u32 element = Element(0, c.address, c.port);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpPeerKeyHash_routine, {element, c.buckets}).r0, c.bucket)
            << std::hex << c.address << " x " << c.port << " mod " << std::dec << c.buckets;
        watch.ExpectUnchanged();
    }
}

TEST_F(PeerLookupTest, CompareOrdersByAddressThenBySignedPortDifference) {
    struct Case {
        u32 addressA, portA, addressB, portB, result;
    };
    const Case cases[] = {
        {0x0A01A8C0, 0x1234, 0x0A01A8C0, 0x1234, 0},
        {5, 9, 3, 1, 2},
        {3, 1, 5, 9, 0xFFFFFFFE},
        {0x80000000, 0, 1, 0, 0x7FFFFFFF}, // the address difference wraps
        {7, 10, 7, 3, 7},
        {7, 3, 7, 10, 0xFFFFFFF9},
        {7, 0xFFFF, 7, 0, 0xFFFFFFFF}, // 65535 as a signed halfword
        {7, 0x8000, 7, 1, 0x00007FFF}, // 0x7FFF
    };
    for (const Case& c : cases) {
        const u32 a = Element(0, c.addressA, c.portA), b = Element(1, c.addressB, c.portB);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpPeerKeyCompare_routine, {a, b}).r0, c.result)
            << std::hex << c.addressA << ":" << c.portA << " vs " << c.addressB << ":" << c.portB;
        watch.ExpectUnchanged();
    }
}

TEST_F(PeerLookupTest, FindsEachEntryByItsFullKeyOnly) {
    const u32 a1 = NewEntry(kUpPeerStateConnected, kPeerAddress, 1);
    const u32 a2 = NewEntry(kUpPeerStateConnected, kPeerAddress, 2);
    const u32 b1 = NewEntry(kUpPeerStateConnected, 0x0B01A8C0, 1);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Lookup(kPeerAddress, 1), a1);
    EXPECT_EQ(Lookup(kPeerAddress, 2), a2);
    EXPECT_EQ(Lookup(0x0B01A8C0, 1), b1);
    EXPECT_EQ(Lookup(0x0B01A8C0, 2), 0u);
    EXPECT_EQ(Lookup(kPeerAddress, 3), 0u);
    EXPECT_EQ(Lookup(kPeerAddress, 0x10001), a1) << "the port is a halfword";
    watch.ExpectUnchanged(); // the key record lives on the stack
    // A second entry for a key that has one is refused by the creation's own look-up.
    EXPECT_EQ(Call(UpPeerEntryAdd_routine, {kManager, kData + 0xFE00, kPeerAddress, 2}).r0, kUpPeerExists);
}


TEST_F(PeerLookupTest, SetAcceptCallbackStoresTheRoutineInTheManager) {
    Plant32(kManager + kUpPeerMgrAccept, 0x5A5B5C5D);
    CallChanging(UpPeerSetAcceptCallback_routine, {kManager, 0x02391234},
                 {fentest::At32(kManager + kUpPeerMgrAccept, 0x02391234)});
}

} // namespace
} // namespace peerlink_lookup_test
