// The server-list client over the real socket layer and IP stack
// (ulib_ip_fixture.h): a connection record clear of the socket rig's records
// and the upper library's heap, a stream to the master server at
// 192.168.1.119:80 played by the link-level peer, which accepts, acknowledges
// data and answers a FIN, and the failure routine (not translated) spied.
#pragma once

#include <vector>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_ip_fixture.h"

namespace srvlist_test {
using namespace ulib_test;

class SrvListIpTest : public ULibIpTest {
protected:
    static constexpr u32 kObject = 0x021E0000, kConn = kObject + kUslConn, kKey = 0x021E1000, kAddr = 0x021E1100;
    u32 socket = 0, buffer = 0;
    u32 peerSeq = kPeerIsn + 1;
    Bytes_ received; // the stream's bytes as the peer took them

    void SetUp() override {
        ULibIpTest::SetUp();
        // The master server: accepts, acknowledges data, answers a FIN.
        onSegment = [this](const Segment& s) {
            if (s.flags == kTcpSyn) {
                PeerSends(s.dport, s.sport, kPeerIsn, s.seq + 1, kTcpSyn | kTcpAckFlag, {}, 4096);
                return;
            }
            if (!s.data.empty()) {
                received.insert(received.end(), s.data.begin(), s.data.end());
                Answer(s, kTcpAckFlag);
            }
            if ((s.flags & kTcpFin) != 0) Answer(s, kTcpFin | kTcpAckFlag);
        };
        for (u32 a = kObject; a < kObject + 0x900; a += 4) Wr(a, 0);
        // UpLinkFail is not translated: (connection).
        Spy(UpLinkFail_routine.address);
    }
    // Inside Start's body: a stream connected to 192.168.1.119:80 behind the
    // connection in message mode, its reply cipher keyed with 1..8.
    void Open() {
        StartLayer();
        socket = Call(ULibSockSocket_routine.address, {2, kSockTypeStream, 0});
        Plant(kAddr, {0x77, 2, 0x00, 0x50, 0xC0, 0xA8, 0x01, 0x77});
        EXPECT_EQ(Call(ULibSockConnect_routine.address, {socket, kAddr, 8}), 0u);
        Wr(kConn + kUlcSocket, socket);
        Wr(kConn + kUlcState, kUlcMessages);
        Wr(kConn + kUlcExpected, ~0u);
        buffer = Allocate(kUlcRecvBytes);
        Wr(kConn + kUlcRecvBuffer, buffer);
        Plant(kKey, {1, 2, 3, 4, 5, 6, 7, 8});
        Call(UpLinkCipherInit_routine.address, {kConn + kUlcCipher, kKey, 8});
    }
    // The peer's data on the stream, acknowledging all the console sent.
    void PeerData(const Bytes_& data) {
        PeerSends(80, 1024, peerSeq, kIsn + 1 + static_cast<u32>(received.size()), kTcpPsh | kTcpAckFlag, data);
        peerSeq += static_cast<u32>(data.size());
        Receive();
    }
};

} // namespace srvlist_test
