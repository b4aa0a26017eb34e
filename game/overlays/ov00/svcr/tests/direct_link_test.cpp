// The address registration with the session's link: the translated address
// parser, the link module's address message a double.
#include "game/overlays/ov00/svcr/tests/svcr_fixture.h"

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
        Returns(UpLinkForwardValue_routine.address, c.answer);
        EXPECT_EQ(Call(SvcrLinkAddressSet_routine, {kLink, kText, c.port, 0xCAFE0999}).r0, c.answer) << c.text;
        auto send = CallsTo(UpLinkForwardValue_routine.address);
        ASSERT_EQ(send.size(), 1u);
        EXPECT_EQ((std::vector<u32>{send[0].r0, send[0].r1, send[0].r2, send[0].r3}),
                  (std::vector<u32>{kLink + kSvcLinkRecordConnection, c.address, c.wirePort, 0xCAFE0999}))
            << c.text;
    }
}

} // namespace
} // namespace svcr_direct_link_test
