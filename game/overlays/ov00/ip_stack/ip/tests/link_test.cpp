// The link layer's frame output: the own source address goes into the frame
// before LinkSend (left to the interpreter; doubled against its contract) sees
// it, and the send's outcome lands in the link-send-failed byte.
#include <gtest/gtest.h>

#include "game/overlays/ov00/ip_stack/ip/tests/ip_fixture.h"

namespace {
using namespace iptest;

class IpLinkOutputTest : public IpTest {
protected:
    static constexpr u32 kFrame = 0x02110000, kSecond = 0x02110800;
};

TEST_F(IpLinkOutputTest, SendsFromTheOwnAddressAndRecordsTheOutcome) {
    struct Case {
        u32 length, second, secondLength, result;
        u8 failed;
    };
    for (const Case& c : {Case{42, 0, 0, 42, 0}, Case{34, kSecond, 1480, 1508, 0}, Case{42, 0, 0, ~0u, 1},
                          Case{60, kSecond, 8, static_cast<u32>(-4), 1}, Case{42, 0, 0, static_cast<u32>(-5), 1},
                          Case{14, 0, 0, 0, 0}}) {
        SCOPED_TRACE(c.length);
        Fill(kFrame, 64, 0x11);
        Put8(kSendFailed, 0xEE);
        std::vector<u8> sourceSeen;
        Fake(LinkSend_routine.address, [&](u32*) {
            sourceSeen = Bytes(kFrame + 6, 6);
            return c.result;
        });
        fentest::MemoryWatch watch = WatchMemory();
        Call(LinkOutput_routine, {kFrame, c.length, c.second, c.secondLength});
        // (destination MAC, body from the source address on, its length,
        // second part, stack word 0 its length)
        ExpectCallList({{LinkSend_routine.address, {kFrame, kFrame + 6, c.length - 6, c.second, c.secondLength}}});
        EXPECT_EQ(sourceSeen, std::vector<u8>(kMac, kMac + 6));
        // The source address and the outcome only: the destination and the type stay.
        watch.ExpectChanges({{kFrame + 6, std::vector<u8>(kMac, kMac + 6)}, fentest::At8(kSendFailed, c.failed)});
        fentest::callLog.calls.clear();
    }
}

} // namespace
