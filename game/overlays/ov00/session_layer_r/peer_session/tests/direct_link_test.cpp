// The address registration with the session's link: the translated address
// parser and the server-list link's value message. The link's forward under
// it is a double that keeps what it is handed: the real one needs an open
// server-list connection on the socket layer.
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_fixture.h"

namespace svcr_direct_link_test {
namespace {
using namespace svcr_test;

class SvcrDirectLinkTest : public SvcrTest {
protected:
    static constexpr u32 kText = 0x02170000;
    void SetUp() override {
        SvcrTest::SetUp();
        UseRealLayerQ();
        RemoveRow(ULibInetAton_routine.address);
    }
};

TEST_F(SvcrDirectLinkTest, AddressSetSendsTheParsedAddressAndSwappedPort) {
    struct Case {
        const char* text;
        u32 port, address, wirePort, answer;
    } cases[] = {
        {"192.168.1.10", 0x1234, 0x0A01A8C0, 0x3412, 0},
        {"10.0.0.1", 0xABCD0050, 0x0100000A, 0x5000, 3},
        {"172.16.0.1", 0x00FF, 0x010010AC, 0xFF00, 2},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        PlantString(kText, c.text);
        // (connection, host address and port in network order, payload; stack:
        // length) -> 0 sent, else 3 or the retry's result.
        std::vector<std::vector<u32>> sends;
        std::vector<std::vector<u8>> payloads;
        Fake(UpLinkForward_routine.address, [&](u32* r) {
            sends.push_back({r[0], r[1], r[2], fen::StackArg(0)});
            payloads.push_back(Bytes(r[3], fen::StackArg(0)));
            return c.answer;
        });
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrLinkAddressSet_routine, {kLink, kText, c.port, 0xCAFE0999}).r0, c.answer) << c.text;
        // the parsed address and the message built on the stack; the name
        // servers are the resolver's own (its tests see them)
        watch.ExpectChanges(watch.AsLeftWithin({{kIpState + kIpDnsServer1, kIpState + kIpDnsServer1 + 16}}));
        ASSERT_EQ(sends.size(), 1u) << c.text;
        EXPECT_EQ(sends[0], (std::vector<u32>{kLink + kSvcLinkRecordConnection, c.address, c.wirePort, 10}))
            << c.text;
        // The value message's signature, then the value high byte first.
        EXPECT_EQ(payloads[0], (std::vector<u8>{0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2, 0xCA, 0xFE, 0x09, 0x99}))
            << c.text;
    }
}

} // namespace
} // namespace svcr_direct_link_test
