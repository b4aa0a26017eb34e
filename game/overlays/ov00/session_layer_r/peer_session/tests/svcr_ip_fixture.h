// Layer R's sending over the real socket layer and IP stack: its context
// behind the service globals' word, with a host and two members in the peer
// table, on either real rig. The binary path (role 0) reaches the master
// server through the server-list connection of srvlist_ip_fixture.h, whose
// object is the context's link record; the message channel's replies leave
// on a datagram socket of upmsg_ip_fixture.h. The address texts are made and
// parsed back by the real routines and the C library's formatter.
#pragma once

#include <string>
#include <vector>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/tests/srvlist_ip_fixture.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/tests/upmsg_fixture.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/tests/upmsg_ip_fixture.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"
#include "game/tests/fixture/clib_format.h"

namespace svcr_ip_test {
using namespace ov00;
using socktest::Bytes_;

template <class Base>
class WithSvcrContext : public fentest::WithClibFormat<Base> {
protected:
    // Clear of the socket rig (0x0212xxxx, its heap from 0x02140000), the
    // upper library's state and heap (0x021Dxxxx), the server-list object
    // (0x021E0000..0x021E2FFF) and the negotiation scratch (0x021C0000).
    static constexpr u32 kCtx = 0x021E4000, kGlobals = 0x021E4800, kWorkArea = 0x021E4900, kPeerManager = 0x021E4A00,
                         kPeerManagerHash = 0x021E4B00, kReleaseGuard = 0x021E4B40, kSignature = 0x021E4C00,
                         kAddrSelector = 0x021E4C40, kAddrBuffers = 0x021E4C80, kAddrFormats = 0x021E4D00,
                         kNtopBuffer = 0x021E4D40, kDottedFormat = 0x021E4D60, kFormatClasses = 0x021E5000,
                         kNullText = 0x021E5100, kNullWide = 0x021E5110, kChannel = 0x021E6000;
    static constexpr u32 kOwnPort = 0xBEEF, kOwnAddress = 0x11223344, kOwnId = 0x999;
    // The host (slot 0) and two members: ids, addresses as stored
    // (192.168.1.10 .. 12) and ports 8080 .. 8082.
    static constexpr u32 kIds[3] = {0x100, 0x201, 0x202};
    static constexpr u32 kPeerAddrs[3] = {0x0A01A8C0, 0x0B01A8C0, 0x0C01A8C0};
    static constexpr u32 kPeerPorts[3] = {0x1F90, 0x1F91, 0x1F92};

    void PlantSvcrContext() {
        this->Fill(kCtx, kSvcContextBytes, 0);
        this->Plant32(kSvcGlobalsPoolGet, kGlobals);
        this->Plant32(kGlobals + kSvcGlobalsContext, kCtx);
        this->Plant32(kCtx + kSvcContextWorkArea, kWorkArea);
        this->Plant32(kWorkArea + kSvcWorkAreaPeerManager, kPeerManager);
        this->Plant32(kPeerManager + kUpPeerMgrHash, kPeerManagerHash);
        this->Fill(kPeerManagerHash, kULibHashBytes, 0); // no buckets: nothing to release
        this->Plant32(kSvcrItemReleaseGuardPool, kReleaseGuard);
        this->Plant32(kReleaseGuard, 0);
        this->Plant32(kCtx + kSvcContextMsgChannel, kChannel);
        this->nds->ARM9Write16(kCtx + kSvcContextOwnPort, kOwnPort);
        this->Plant32(kCtx + kSvcContextOwnAddress, kOwnAddress);
        this->Plant32(kCtx + kSvcContextOwnId, kOwnId);
        this->Put8(kCtx + kSvcrLastSentKind, kSvcrLastSentNone);
        for (u32 i = 0; i < 3; i++) {
            this->Plant32(kCtx + kSvcContextPeerId + 4 * i, kIds[i]);
            this->Plant32(kCtx + kSvcContextPeerAddress + 4 * i, kPeerAddrs[i]);
            this->nds->ARM9Write16(kCtx + kSvcContextPeerPort + 2 * i, kPeerPorts[i]);
            this->Put8(kCtx + kSvcContextPeerBit + i, 10 + i);
        }
        for (u32 i = 3; i < 32; i++) this->Put8(kCtx + kSvcContextPeerBit + i, 255);
        this->Put8(kCtx + kSvcContextLastPeer, 2);
        this->Put8(kCtx + kSvcContextMemberCount, 2);
        // The signature text of the binary form (game data: a stand-in).
        PutText(kSignature, "QFsgXY");
        this->Plant32(kSvcrBinarySignaturePool, kSignature);
        // The address texts: SvcqAddrPortText's buffer selector, buffers and
        // formats, the socket layer's dotted form.
        this->PlantClibFormat(kFormatClasses, kNullText, kNullWide);
        this->Plant32(0x02310C90, kAddrSelector);
        this->Plant32(kAddrSelector, 0);
        this->Plant32(0x02310C94, kAddrBuffers);
        const char* formats[] = {"%s:%u", "%s", ":%u"};
        for (u32 i = 0; i < 3; i++) {
            PutText(kAddrFormats + 16 * i, formats[i]);
            this->Plant32(0x02310C98 + 4 * i, kAddrFormats + 16 * i);
        }
        this->Plant32(kSockNtopBufferPool, kNtopBuffer);
        this->Plant32(kSockAddrFormatPool, kDottedFormat);
        PutText(kDottedFormat, "%u.%u.%u.%u");
        this->Plant32(kSockNameServersPool, this->kIpState + kIpDnsServer1);
        this->Plant32(0x022CCD8C, this->kIpState + kIpDnsServer1);
    }
    void PutText(u32 at, const std::string& text) {
        for (u32 i = 0; i <= text.size(); i++) this->Put8(at + i, i < text.size() ? static_cast<u8>(text[i]) : 0);
    }
};

// The binary path: role 0, the server-list object as the link record, the
// master server's stream open.
class SvcrIpSendTest : public WithSvcrContext<srvlist_test::SrvListIpTest> {
protected:
    void SetUp() override {
        WithSvcrContext::SetUp();
        PlantSvcrContext();
        Put8(kCtx + kSvcContextRole, kSvcRole0);
        Plant32(kCtx + kSvcContextLinkRecord, kObject);
    }
};

// The message channel's replies: the channel's socket a real datagram
// socket; the sender is the link peer.
class SvcrIpDatagramTest : public WithSvcrContext<upmsg_test::UpMsgIpTest> {
protected:
    static constexpr u32 kData = 0x021E7000;
    static constexpr u8 kId[4] = {0x11, 0x22, 0x33, 0x44};
    static constexpr u32 kChannelBytes = kUpMsgReportCookies + kUpMsgCookieBytes * kUpMsgCookieSlots;

    void SetUp() override {
        WithSvcrContext::SetUp();
        PlantSvcrContext();
        Fill(kChannel, kChannelBytes, 0);
        for (u32 i = 0; i < 4; i++) Put8(kChannel + kSvcqMsgChannelId + i, kId[i]);
    }
    // Inside Start's body: the layer and the channel's socket.
    u32 OpenChannel() {
        StartLayer();
        const u32 s = DatagramSocket();
        Wr(kChannel + kSvcqMsgChannelSocket, s);
        return s;
    }
    // A datagram from the peer's port `port` as the socket layer hands it on:
    // the sender's address as received (its bytes in network order), the
    // port in host order.
    u32 Received(const Bytes_& d, u32 port) {
        Plant(kData, d);
        const u32 address = __builtin_bswap32(socktest::kPeerAddr);
        return Call6(SvcrDatagramReceived_routine.address, {0x77, address, port, kData}, static_cast<u32>(d.size()),
                     0);
    }
    // A text command: marks, code, request id, payload.
    static Bytes_ Text(u8 code, const Bytes_& payload, const Bytes_& id = Bytes_(kId, kId + 4)) {
        Bytes_ d{0xFE, 0xFD, code};
        d.insert(d.end(), id.begin(), id.end());
        d.insert(d.end(), payload.begin(), payload.end());
        return d;
    }
};

} // namespace svcr_ip_test
