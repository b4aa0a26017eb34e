// The upper request client over the upper library's real socket wrappers,
// the socket layer and the IP stack (ulib_ip_fixture.h): the client's slot
// table, texts and pools as upclient_fixture.h plants them, clear of the
// guest-thread rig's records; a peer at 192.168.1.119:80 that accepts a
// connection (or refuses it) and acknowledges data, keeping what it was sent.
#pragma once

#include <string>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/ip_stack/socket/tests/sock_ip_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

// The rig's header takes the overlay's names and types from its includer.
namespace ulib_test {
using namespace ov00;
using fen::u8;
} // namespace ulib_test

#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_ip_fixture.h"

namespace upclient_test {
using namespace ov00;
using socktest::Bytes_;
using socktest::kPeerAddr;

// A socket layer code as the last-error word holds it.
constexpr u32 Err(s32 code) { return static_cast<u32>(code); }

class UpClientIpTest : public ulib_test::ULibIpTest {
protected:
    // Clear of the guest-thread rig (0x02107000..0x021091FF), the socket
    // rig (0x0212xxxx up) and the upper library's state (0x021Dxxxx).
    static constexpr u32 kTable = 0x02100000, kSeparator = 0x0210A000, kLineEnd = 0x0210A010,
                         kSecurePrefix = 0x0210A020, kDecimalFormat = 0x0210A030, kPeerAt = 0x0210A040,
                         kData = 0x02111000;            // texts and records a test plants
    static constexpr u32 kPeerHostAddress = 0x7701A8C0; // 192.168.1.119 as a request keeps it
    // A request's buffers outgrow the upper library rig's heap: a larger one
    // between the idle thread's stack (top 0x02310000) and the interrupt stack.
    static constexpr u32 kClientHeap = 0x02320000, kClientHeapEnd = 0x023A0000;

    bool refuse = false;
    u32 peerSeq = kPeerIsn + 1; // the peer's next sequence number
    Bytes_ received;            // the data the peer was sent, in order

    void SetUp() override {
        ULibIpTest::SetUp();
        PlantULibHeap(kHookTable, kAllocHook, kFreeHook, kReallocHook, kClientHeap, kClientHeapEnd);
        for (u32 pool : {0x02089754u, 0x02089938u}) {
            Wr(pool, 0xFEFEFEFF);
            Wr(pool + 4, 0x80808080);
        }
        for (u32 a = 0; a < 16; a += 4) Wr(kTable + a, 0);
        Wr(kUpHttpsTablePool, kTable);
        PlantText(kSeparator, ": ");
        PlantText(kLineEnd, "\r\n");
        PlantText(kSecurePrefix, "https://");
        PlantText(kDecimalFormat, "%d");
        Wr(kUpBufSeparatorPool, kSeparator);
        Wr(kUpBufLineEndPool, kLineEnd);
        Wr(kUpHttpsRedirectSecurePrefixPool, kSecurePrefix);
        Wr(kUpHttpsSslModeSecurePrefixPool, kSecurePrefix);
        Wr(kUpBufDecimalFormatPool, kDecimalFormat);
        // The peer's address record, behind a length byte the wrappers replace.
        Plant(kPeerAt, {0x77, 2, 0x00, 0x50, 0xC0, 0xA8, 0x01, 0x77});
        onSegment = [this](const Segment& s) {
            if (s.flags == kTcpSyn) {
                if (refuse) {
                    PeerSends(s.dport, s.sport, 0, s.seq + 1, kTcpRst | kTcpAckFlag);
                } else {
                    PeerSends(s.dport, s.sport, kPeerIsn, s.seq + 1, kTcpSyn | kTcpAckFlag, {}, 4096);
                }
            } else if (!s.data.empty()) {
                // New data only: a resend of what the peer has is not kept twice.
                const u32 have = kIsn + 1 + static_cast<u32>(received.size()),
                          end = s.seq + static_cast<u32>(s.data.size());
                if (s.seq <= have && end > have)
                    received.insert(received.end(), s.data.begin() + (have - s.seq), s.data.end());
                Answer(s, kTcpAckFlag);
            }
        };
    }

    // The peer answers a FIN with its own, so that a close ends on both sides.
    void AnswerFins() {
        onSegment = [this, data = onSegment](const Segment& s) {
            data(s);
            if ((s.flags & kTcpFin) != 0) Answer(s, kTcpFin | kTcpAckFlag);
        };
    }

    void PlantText(u32 at, const std::string& s) {
        for (u32 i = 0; i <= s.size(); i++) nds->ARM9Write8(at + i, i < s.size() ? s[i] : 0);
    }
    std::string TextAt(u32 at, u32 limit = 4096) {
        std::string s;
        for (u32 i = 0; i < limit && Rd8(at + i) != 0; i++) s.push_back(static_cast<char>(Rd8(at + i)));
        return s;
    }

    u32 Buf(u32 req, u32 field, u32 off) { return Rd(req + field + off); }
    u32 Create() { return Call(UpHttpsRequestCreate_routine.address, {}); }
    // A block the allocator hands out with a text in it (the request's owned texts).
    u32 OwnedText(const std::string& s) {
        const u32 block = Allocate(static_cast<u32>(s.size() + 1));
        PlantText(block, s);
        return block;
    }

    // Inside Start: a stream socket from the wrappers, connected to the peer
    // (blocking: the open's outcome is known on return).
    u32 Connected(bool blocking = true) {
        stream.blocking = blocking ? 1 : 0;
        StartLayer();
        const u32 s = Call(ULibSockSocket_routine.address, {2, kSockTypeStream, 0});
        Call(ULibSockConnect_routine.address, {s, kPeerAt, 8});
        return s;
    }
    // Inside Start: a new request on socket `s`.
    u32 Request(u32 s) {
        const u32 req = Call(UpHttpsRequestCreate_routine.address, {});
        Wr(req + kUhrSocket, s);
        return req;
    }
    // The peer sends `data` on the connection from port 1024, and it arrives.
    void PeerData(const std::string& data, u32 flags = kTcpPsh | kTcpAckFlag) {
        PeerSends(80, 1024, peerSeq, kIsn + 1 + static_cast<u32>(received.size()), flags, Text(data));
        peerSeq += static_cast<u32>(data.size()) + ((flags & (kTcpFin | kTcpSyn)) ? 1 : 0);
        Receive();
    }
};

} // namespace upclient_test
