// The fixed-form forward over the real socket layer and IP stack: the bytes
// the master server receives on the stream.
#include "game/overlays/ov00/upper_protocols/server_list/tests/srvlist_ip_fixture.h"

namespace srvlist_forward_value_ip_test {
namespace {
using namespace srvlist_test;

using SrvListForwardValueIpTest = SrvListIpTest;

// The 9-byte header counts the 10-byte payload: the signature, then the
// value high byte first; address and port go out as held.
TEST_F(SrvListForwardValueIpTest, TheValueFollowsTheSignatureBigEndian) {
    u32 result = ~0u;
    Start([&] {
        Open();
        result = Call(UpLinkForwardValue_routine.address, {kConn, 0x0A01A8C0, 0x3930, 0x01020304});
        Receive();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(received, (Bytes_{0x00, 0x13, 2, 0xC0, 0xA8, 0x01, 0x0A, 0x30, 0x39, 0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2,
                                0x01, 0x02, 0x03, 0x04}));
    EXPECT_TRUE(CallsTo(UpLinkFail_routine.address).empty());
}

} // namespace
} // namespace srvlist_forward_value_ip_test
