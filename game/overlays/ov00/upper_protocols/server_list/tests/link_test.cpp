// The connection to the master server: the reply cipher's key, and a forward
// whose payload send fails. The rest of the connection's socket paths are in
// link_ip_test.cpp.
#include <string>
#include <vector>

#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/tests/cipher_model.h"
#include "game/overlays/ov00/upper_protocols/server_list/tests/srvlist_fixture.h"

namespace srvlist_link_test {
namespace {
using namespace srvlist_test;

class SrvListLinkTest : public SrvListTest {
protected:
    static constexpr u32 kSocket = 21, kPayload = kData + 0x100;

    void SetUp() override {
        SrvListTest::SetUp();
        Plant32(kConn + kUlcSocket, kSocket);
        Plant32(kConn + kUlcState, kUlcMessages);
        // UpLinkComposeRequest is not translated; no test here reopens, so
        // it is only spied.
        Spy(UpLinkComposeRequest_routine.address);
        Spy(UpLinkFail_routine.address);
    }
};

// The client challenge takes the server's challenge and the key text in, then
// keys the reply cipher; a key byte above 127 lands below the challenge.
TEST_F(SrvListLinkTest, KeyMixFollowsAHostModelAndKeysTheCipherWithTheResult) {
    const std::vector<u8> key{'g', 0xF3, 'k'};
    std::vector<u8> conn(200, 0);
    const std::vector<u8> client{'A', 'b', 'C', 'd', 'E', 'f', 'G', 'h'};
    const std::vector<u8> server{'s', 'e', 'r', 'v', 'e', 'r', 'c', 'h', 'a', 'l', 'l', '!'};
    PlantBytes(kConn + kUlcKeyText, key);
    Put8(kConn + kUlcKeyText + 3, 0);
    PlantBytes(kConn + kUlcChallenge, client);
    PlantBytes(kPayload, server);
    // The model over the connection's bytes from +84 (key text) to +124.
    std::vector<u8> model = Bytes(kConn + kUlcKeyText, 40);
    for (u32 i = 0; i < server.size(); i++) {
        const s32 kb = static_cast<s8>(model[i % key.size()]);
        const u8 t = server[i] ^ model[32 + i % 8];
        const s32 j = (kb * static_cast<s32>(i)) % 8;
        model[static_cast<size_t>(32 + j)] ^= t;
    }
    fentest::MemoryWatch watch = WatchMemory();
    Call(UpLinkCipherKeyMix_routine, {kConn, kPayload, static_cast<u32>(server.size())});
    CipherModel cipher(std::vector<u8>(model.begin() + 32, model.end()));
    // The mixed challenge and the cipher keyed with it; the payload and the rest as they were.
    watch.ExpectChanges({{kConn + kUlcKeyText, model}, {kConn + kUlcCipher, cipher.Bytes()}});
}

// A stream that takes the header and then refuses the payload stays
// doubled: the connection's stream is a blocking one, so a payload that
// finds no room waits for the peer's acknowledgement rather than failing,
// and nothing the peer does reaches the stream between the two sends of one
// forward. The forward's other paths are in link_ip_test.cpp.
TEST_F(SrvListLinkTest, ForwardPassesOnAFailedPayloadSend) {
    DoubleSockets();
    PlantBytes(kPayload, {'h', 'i', '!'});
    Plant32(kConn + kUlcState, kUlcAwaiting);
    sendResults.assign({9, 0xFFFFFFE9});
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(UpLinkForward_routine, {kConn, 0x0A01A8C0, 0x3930, kPayload}, {3}).r0, 3u);
    // The header is built on the stack and the connection's state kept; the socket library notes
    // the payload send's error.
    watch.ExpectChanges({fentest::At32(kSockState + kUssLastError, 0xFFFFFFE9)});
    EXPECT_TRUE(CallsTo(UpLinkComposeRequest_routine.address).empty());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].data, (std::vector<u8>{0, 12, 2, 0xC0, 0xA8, 0x01, 0x0A, 0x30, 0x39}));
    EXPECT_EQ(sent[1].data, (std::vector<u8>{'h', 'i', '!'}));
    EXPECT_EQ(sent[0].socket, kSocket);
    EXPECT_EQ(sent[1].socket, kSocket);
}


TEST_F(SrvListLinkTest, ErrorTextSetStoresTheTextInTheConnection) {
    Plant32(kConn + kUlcErrorText, 0x5A5B5C5D);
    CallChanging(UpLinkErrorTextSet_routine, {kConn, 0x02345678}, {fentest::At32(kConn + kUlcErrorText, 0x02345678)});
}

} // namespace
} // namespace srvlist_link_test
