// Layer R's datagram handler over the real socket layer and IP stack: the
// message channel's text commands and the message module's binary messages
// are answered by the real command routines and leave as UDP frames to the
// sender; the module's signature compare reads the same signature word. Not
// translated, and doubles on their contracts: the number text, the reply
// sections and the module's message action.
#include <utility>

#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_ip_fixture.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/tests/challenge_model.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"
#include "game/tests/fixture/clib_random.h"

namespace svcr_datagrams_ip_test {
namespace {
using namespace svcr_ip_test;

class SvcrDatagramsIpTest : public SvcrIpDatagramTest {
protected:
    static constexpr u32 kMessageSignature = 0x021E7800, kCookie = 0x0A0B0C0D;
    static constexpr u8 kSig[6] = {'G', 'R', 'N', 'E', 'T', 0x01}; // game data: a stand-in
    static constexpr u32 kPort = 0x3039;                           // 12345 on the wire

    void SetUp() override {
        SvcrIpDatagramTest::SetUp();
        for (u32 i = 0; i < 6; i++) Put8(kMessageSignature + i, kSig[i]);
        Plant32(kSvcrDatagramSignaturePool, kMessageSignature);
        PutText(kChannel + kUpMsgReportSecretKey, "Xk3pQ");
        // SvcrTextAppendFormat is not translated: (buffer, value) -> 1, the
        // value as text (its format is game data: decimal here) appended
        // with its zero behind the buffer's used bytes.
        Fake(SvcrTextAppendFormat_routine.address, [this](u32* r) {
            const std::string text = std::to_string(r[1]);
            const u32 n = Rd(r[0] + kUpMsgDatagramLength);
            PutText(r[0] + n, text);
            Wr(r[0] + kUpMsgDatagramLength, n + static_cast<u32>(text.size()) + 1);
            return 1u;
        });
        // UpMsgComposeSection is not translated: (state, datagram, section,
        // key count; stack: keys) appends the section; here its letter ('s',
        // 'p', 't') and the count.
        Fake(UpMsgComposeSection_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kChannel);
            EXPECT_LE(r[2], 2u);
            const u32 n = Rd(r[1] + kUpMsgDatagramLength);
            Put8(r[1] + n, "spt"[r[2] % 3]);
            Put8(r[1] + n + 1, r[3]);
            Wr(r[1] + kUpMsgDatagramLength, n + 2);
        });
        // UpMsgCmdE is not translated: (state, message, length), the
        // client message's action.
        Spy(UpMsgCmdE_routine.address);
    }
    // A reply as the peer receives it: the stack's ident, from `sport` to the sender.
    static Bytes_ Reply(u32 ident, u32 sport, const Bytes_& data) {
        return UdpFrame(ident, sport, kPort, socktest::kPeerAddr, data);
    }
};

// Each answered command goes from the channel's socket (its first port,
// 1024) to the sender's address and port: code 0 its sections, code 1 the
// enciphered challenge, code 2 an echo of 32 bytes at most, code 6 an
// acknowledgement of its word (acted on once), code 9 the cookie number (0:
// none asked for).
TEST_F(SvcrDatagramsIpTest, TextCommandsAreAnsweredToTheirSender) {
    Bytes_ payload40(40);
    for (u32 i = 0; i < 40; i++) payload40[i] = static_cast<u8>(0x80 + i);
    const std::string challenge = "abcdefghij";
    Bytes_ challengeBytes(challenge.begin(), challenge.end());
    challengeBytes.push_back(0);
    const std::string response = upmsg_test::ModelChallengeResponse("Xk3pQ", challenge);
    Bytes_ answer{1, 0x11, 0x22, 0x33, 0x44};
    answer.insert(answer.end(), response.begin(), response.end());
    answer.push_back(0);
    Bytes_ echo{5, 9, 9, 9, 9};
    echo.insert(echo.end(), payload40.begin(), payload40.begin() + 32);
    const std::pair<Bytes_, Bytes_> cases[] = {
        {Text(0, {0, 0, 0}, {0, 0, 0, 0}), {0, 0, 0, 0, 0, 's', 0, 'p', 0, 't', 0}},
        {Text(1, challengeBytes), answer},
        {Text(2, payload40, {9, 9, 9, 9}), echo},
        {Text(6, {0xF8, 0xD6, 0xB4, 0x92, 'm', 's', 'g'}), {7, 0x11, 0x22, 0x33, 0x44, 0xF8, 0xD6, 0xB4, 0x92}},
        {Text(6, {0xF8, 0xD6, 0xB4, 0x92}), {7, 0x11, 0x22, 0x33, 0x44, 0xF8, 0xD6, 0xB4, 0x92}},
        {Text(9, {}), {9, 0x11, 0x22, 0x33, 0x44, '0', 0}},
    };
    std::vector<u32> taken;
    u32 channelSocket = 0;
    Start([&] {
        channelSocket = OpenChannel();
        for (const auto& c : cases) taken.push_back(Received(c.first, kPort));
        // Not answered: another request id for code 6, an unknown code.
        taken.push_back(Received(Text(6, {1, 2, 3, 4}, {1, 1, 1, 1}), kPort));
        taken.push_back(Received(Text(3, {1, 2, 3, 4}), kPort));
        Receive();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(taken, std::vector<u32>(std::size(cases) + 2, 1u));
    std::vector<Bytes_> expected;
    for (const auto& c : cases) expected.push_back(Reply(static_cast<u32>(expected.size()) + 1, 1024, c.second));
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(frames[i], expected[i]) << "reply " << i;
    }
    auto acted = CallsTo(UpMsgCmdE_routine.address);
    ASSERT_EQ(acted.size(), 1u) << "the repeated word is not acted on again";
    EXPECT_EQ((std::vector<u32>{acted[0].r0, acted[0].r1, acted[0].r2}), (std::vector<u32>{kChannel, kData + 11, 3}));
    EXPECT_EQ(Rd(kChannel + kSvcqMsgChannelSocket), channelSocket);
    // The word is the four bytes little-endian, each unsigned.
    u32 kept = 0;
    for (u32 i = 0; i < 10; i++) kept += Rd(kChannel + kSvcqMsgChannelRecent + 4 * i) == 0x92B4D6F8;
    EXPECT_EQ(kept, 1u) << "the word in the channel's ring once";
}

// A reachability test of the message module through layer R's handler goes
// back as kind 3 (its first 21 bytes) from the entry's socket to the
// sender; a message for no entry, or without the module's signature, is
// dropped.
TEST_F(SvcrDatagramsIpTest, BinaryReachabilityTestIsEchoedFromTheEntrysSocket) {
    auto message = [](u32 cookie) {
        Bytes_ d(kSig, kSig + 6);
        d.insert(d.end(), {3, kUpMsgKindTest, static_cast<u8>(cookie >> 24), static_cast<u8>(cookie >> 16),
                           static_cast<u8>(cookie >> 8), static_cast<u8>(cookie)});
        for (u32 i = 12; i < 24; i++) d.push_back(static_cast<u8>(0x40 + i));
        return d;
    };
    Bytes_ unsigned_ = message(kCookie);
    unsigned_[5] = 0x02;
    std::vector<u32> taken;
    Start([&] {
        StartLayer();
        AddEntry(kCookie, kUpMsgReporting, DatagramSocket(), ~0u);
        taken.push_back(Received(message(kCookie), kPort));
        taken.push_back(Received(message(0x0D0C0B0A), kPort));
        taken.push_back(Received(unsigned_, kPort));
        Receive();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(taken, (std::vector<u32>{1, 1, 0})) << "a datagram without a signature is not taken";
    Bytes_ echo = message(kCookie);
    echo.resize(21);
    echo[7] = 3;
    EXPECT_EQ(frames, (std::vector<Bytes_>{Reply(1, 1024, echo)}));
}

// The cookie round trip the master server asks for: a cookie request (code
// 9) is answered with a fresh cookie for the sender, and a query (code 0)
// that carries it is answered once; the cookie is then used up, and a query
// with any other cookie is dropped.
TEST_F(SvcrDatagramsIpTest, QueriesAreAnsweredOncePerCookie) {
    // The C library's generator behind its words (ROM data: stand-ins), and
    // its host model: of eight draws the second, fourth, seventh and fifth
    // make the cookie.
    constexpr u32 kRandState = 0x021E7900, kSeed = 0x1234;
    fentest::PlantClibRandom(*nds, kRandState);
    Wr(kRandState, kSeed);
    u32 state = kSeed, d[9] = {};
    for (u32 i = 1; i <= 8; i++) {
        d[i] = fentest::ClibRandDraw(state);
    }
    const u32 cookie = (d[2] & 0xFF) << 24 | (d[4] >> 8 & 0xFF) << 16 | (d[7] & 0xFF) << 8 | (d[5] >> 8 & 0xFF);
    auto query = [](u32 c) {
        return Text(0, {static_cast<u8>(c >> 24), static_cast<u8>(c >> 16), static_cast<u8>(c >> 8),
                        static_cast<u8>(c), 0, 0, 0});
    };
    Put8(kChannel + kSvcqMsgChannelFlag272, kUpMsgOptionCookies);
    Start([&] {
        OpenChannel();
        Received(Text(9, {}), kPort);
        Received(query(cookie + 1), kPort);
        Received(query(cookie), kPort);
        Received(query(cookie), kPort);
        Receive();
    });
    ASSERT_TRUE(ended);
    const std::string number = std::to_string(cookie);
    Bytes_ issued{9, 0x11, 0x22, 0x33, 0x44};
    issued.insert(issued.end(), number.begin(), number.end());
    issued.push_back(0);
    EXPECT_EQ(frames, (std::vector<Bytes_>{Reply(1, 1024, issued),
                                           Reply(2, 1024, {0, 0x11, 0x22, 0x33, 0x44, 's', 0, 'p', 0, 't', 0})}));
}

} // namespace
} // namespace svcr_datagrams_ip_test
