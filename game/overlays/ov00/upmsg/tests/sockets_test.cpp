// The module's socket steps over the real upper-library wrappers: the send
// record's family, network-order port and address; a socket's local port as
// its record holds it; host texts to addresses.
#include <vector>

#include "game/overlays/ov00/upmsg/tests/upmsg_fixture.h"

namespace upmsg_sockets_test {
namespace {
using namespace upmsg_test;

using UpMsgSocketsTest = UpMsgTest;

TEST_F(UpMsgSocketsTest, SendToAddressesTheDatagramInNetworkOrder) {
    PlantBytes(kText, {1, 2, 3, 4, 5});
    // 10.0.0.5 as it lies in memory (network order), port 27901 = 0x6CFD.
    Call(UpMsgSendTo_routine, {kNegSocket, 0x0500000A, 27901, kText}, {5});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].socket, kNegSocket);
    EXPECT_EQ(sent[0].to, (std::vector<u8>{8, 2, 0x6C, 0xFD, 10, 0, 0, 5}));
    EXPECT_EQ(sent[0].data, (std::vector<u8>{1, 2, 3, 4, 5}));
}

TEST_F(UpMsgSocketsTest, LocalPortIsTheRecordsNetworkOrderHalfword) {
    localPorts[kNegSocket] = 0x1F90; // 8080 on the wire: 1F 90
    for (const fen::Routine* routine : {&UpMsgSocketPort_routine, &UpPeerLocalPort_routine}) {
        SCOPED_TRACE(routine->address);
        EXPECT_EQ(Call(*routine, {kNegSocket}).r0, 0x901Fu);
        EXPECT_EQ(Call(*routine, {kGameSocket}).r0, 0u) << "a socket without a name";
    }
}

TEST_F(UpMsgSocketsTest, ResolveHostTakesDottedTextsAsTheyAreAndLooksNamesUp) {
    constexpr u32 kHost = 0x02132000, kList = 0x02132020, kAddress = 0x02132040;
    Plant32(kHost + 12, kList);
    Plant32(kList, kAddress);
    Plant32(kList + 4, 0);
    PlantBytes(kAddress, {192, 0, 2, 33});
    std::vector<std::string> looked;
    Fake(SockGetHostByName_routine.address, [&](u32* r) {
        looked.push_back(String(r[0]));
        return String(r[0]) == "nope.example" ? 0u : kHost;
    });
    struct Case {
        const char* text;
        u32 address;
        bool lookup;
    } cases[] = {
        {"10.0.0.5", 0x0500000A, false},
        {"match.example", 0x210200C0, true},
        {"nope.example", 0, true},
        {"255.255.255.255", 0x210200C0, true}, // all ones means "not dotted"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        looked.clear();
        PlantString(kText, c.text);
        EXPECT_EQ(Call(UpMsgResolveHost_routine, {kText}).r0, c.address);
        EXPECT_EQ(looked, c.lookup ? std::vector<std::string>{c.text} : std::vector<std::string>{});
    }
}

} // namespace
} // namespace upmsg_sockets_test
