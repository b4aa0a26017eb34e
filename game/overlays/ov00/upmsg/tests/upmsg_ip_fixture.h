// The negotiation and reporting modules over the real socket layer and IP
// stack (ulib_ip_fixture.h): a test clock for the millisecond routine (not
// translated) and the console's UDP frames as the link peer receives them.
#pragma once

#include <vector>

#include "game/overlays/ov00/ulib/tests/ulib_fixture.h"
#include "game/overlays/ov00/ulib/tests/ulib_ip_fixture.h"

namespace upmsg_test {

class UpMsgIpTest : public ulib_test::ULibIpTest {
protected:
    // Clear of the socket rig's records and heap and of the upper library's.
    static constexpr u32 kIpScratch = 0x021C0000;
    u32 now = 50000;

    void SetUp() override {
        ULibIpTest::SetUp();
        Fake(ULibMilliseconds_routine.address, [this](u32*) { return now; });
    }
    // A datagram socket of the upper library; its first send binds port 1024.
    u32 DatagramSocket() { return Call(ULibSockSocket_routine.address, {2, 2, 0}); }
    // A call with one stack argument, as the game makes it.
    u32 Call5(u32 address, std::initializer_list<u32> args, u32 s0) {
        recomp.regs[13] -= 8;
        RecompWrite32(recomp.regs[13], s0);
        const u32 out = Call(address, args);
        recomp.regs[13] += 8;
        return out;
    }
    // An 8-byte SockAddr at `at`: address bytes as on the wire, port in host order.
    void PlantSockAddr(u32 at, const std::vector<u8>& address, u32 port) {
        Plant(at, {8, 2, static_cast<u8>(port >> 8), static_cast<u8>(port), address[0], address[1], address[2],
                   address[3]});
    }
};

} // namespace upmsg_test
