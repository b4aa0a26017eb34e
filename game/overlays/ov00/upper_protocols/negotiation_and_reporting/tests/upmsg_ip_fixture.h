// The negotiation and reporting modules over the real socket layer and IP
// stack (ulib_ip_fixture.h): a test clock for the millisecond routine (not
// translated), the entry list behind its word with entries made by the real
// list routine, and the console's UDP frames as the link peer receives them.
#pragma once

#include <vector>

#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_ip_fixture.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/tests/upmsg_fixture.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"

namespace upmsg_test {
using namespace ulib_test;

class UpMsgIpTest : public ulib_test::ULibIpTest {
protected:
    // Clear of the socket rig's records and heap and of the upper library's.
    static constexpr u32 kIpScratch = 0x021C0000, kIpListWord = kIpScratch + 0x5000;
    // The starter's callbacks and user word.
    static constexpr u32 kIpProgress = 0x02180100, kIpCompletion = 0x02180110, kIpUser = 0x5EED0001;
    u32 now = 0x9000C350; // past a halfword and the sign bit: times are used whole

    void SetUp() override {
        ULibIpTest::SetUp();
        Wr(kUpMsgEntryListPool, kIpListWord);
        Wr(kIpListWord, 0);
        Fake(ULibMilliseconds_routine.address, [this](u32*) { return now; });
        Spy(kIpProgress);
        Spy(kIpCompletion);
    }
    // Inside a guest thread: a new entry through the real list routine, as a
    // start leaves it.
    u32 AddEntry(u32 cookie, u32 state, u32 socket, u32 gameSocket) {
        const u32 e = Call(UpMsgEntryAdd_routine.address, {});
        EXPECT_NE(e, 0u);
        Wr(e + kUpMsgEntrySocket, socket);
        Wr(e + kUpMsgEntryGameSocket, gameSocket);
        Wr(e + kUpMsgEntryCookie, cookie);
        Wr(e + kUpMsgEntryClient, 3);
        Wr(e + kUpMsgEntryState, state);
        Wr(e + kUpMsgEntryResult, kUpMsgRunning);
        Wr(e + kUpMsgEntryProgress, kIpProgress);
        Wr(e + kUpMsgEntryCompletion, kIpCompletion);
        Wr(e + kUpMsgEntryUser, kIpUser);
        return e;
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
    void PlantSockAddr(u32 at, const std::vector<u8>& address, u32 port) { Plant(at, SockAddrBytes(address, port)); }
};

} // namespace upmsg_test
