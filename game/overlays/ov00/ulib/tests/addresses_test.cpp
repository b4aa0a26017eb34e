// Host texts, addresses and the datagram exchange's routines. The socket
// API's text parser and name resolver are doubles that answer as their
// contracts have it (a dotted-decimal parse; a static host entry for known
// names), and the millisecond clock is a double that counts.
#include <arpa/inet.h>

#include <map>
#include <string>
#include <vector>

#include "game/overlays/ov00/ulib/tests/ulib_fixture.h"

namespace ulib_addresses_test {
namespace {
using namespace ulib_test;

class ULibAddressTest : public ULibTest {
protected:
    static constexpr u32 kText = 0x02130000, kRecord = 0x02130100, kOut = 0x02130200;
    static constexpr u32 kHostEnt = 0x02131000, kHostList = 0x02131020, kHostAddr = 0x02131040;
    std::map<std::string, std::vector<u8>> names{{"peer.example", {93, 184, 216, 34}}};

    void SetUp() override {
        ULibTest::SetUp();
        PlantStringWordTest();
        Fake(SockInetAton_routine.address, [this](u32* r) {
            in_addr a{};
            if (inet_pton(AF_INET, String(r[0]).c_str(), &a) != 1) return 0u;
            const u8* b = reinterpret_cast<const u8*>(&a.s_addr);
            PlantBytes(r[1], {b[0], b[1], b[2], b[3]});
            return 1u;
        });
        Fake(SockGetHostByName_routine.address, [this](u32* r) {
            auto it = names.find(String(r[0]));
            if (it == names.end()) return 0u;
            Plant32(kHostEnt + kSheList, kHostList);
            Plant32(kHostList, kHostAddr);
            Plant32(kHostList + 4, 0);
            PlantBytes(kHostAddr, it->second);
            return kHostEnt;
        });
    }
    u32 Text(const std::string& s) {
        PlantString(kText, s);
        return kText;
    }
};

TEST_F(ULibAddressTest, InetAtonGivesNetworkOrderOrAllOnes) {
    EXPECT_EQ(Call(ULibInetAton_routine, {Text("10.1.2.3")}).r0, 0x0302010Au);
    EXPECT_EQ(Call(ULibInetAton_routine, {Text("peer.example")}).r0, 0xFFFFFFFFu);
    EXPECT_EQ(Call(ULibInetAton_routine, {Text("255.255.255.255")}).r0, 0xFFFFFFFFu);
}

TEST_F(ULibAddressTest, ResolveOrParseFillsFamilyPortAndAddress) {
    struct Case {
        const char* host;
        u32 port, result;
        std::vector<u8> record;
        bool resolverAsked;
    } cases[] = {
        {"10.1.2.3", 0x12345, 1, {0x77, 2, 0x23, 0x45, 10, 1, 2, 3}, false},
        {"peer.example", 443, 1, {0x77, 2, 0x01, 0xBB, 93, 184, 216, 34}, true},
        {"nowhere", 80, 0, {0x77, 2, 0x00, 0x50, 0xFF, 0xFF, 0xFF, 0xFF}, true},
        {"255.255.255.255", 80, 0, {0x77, 2, 0x00, 0x50, 0xFF, 0xFF, 0xFF, 0xFF}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        fentest::callLog.calls.clear();
        Fill(kRecord, 8, 0x77);
        EXPECT_EQ(Call(ULibResolveOrParseHost_routine, {Text(c.host), c.port, kRecord}).r0, c.result);
        EXPECT_EQ(Bytes(kRecord, 8), c.record) << "the length byte stays the caller's";
        EXPECT_EQ(CallsTo(SockGetHostByName_routine.address).size(), c.resolverAsked ? 1u : 0u);
    }
}

TEST_F(ULibAddressTest, ResolveHostAllocatesTheResultBlock) {
    Plant32(kOut, 0x1234);
    EXPECT_EQ(Call(ULibResolveHost_routine, {Text("nowhere"), kOut}).r0, 0xFFFFFFFFu);
    EXPECT_TRUE(live.empty()) << "nothing allocated";
    EXPECT_EQ(Peek32(kOut), 0x1234u);
    failAt = 1;
    EXPECT_EQ(Call(ULibResolveHost_routine, {Text("peer.example"), kOut}).r0, 0xFFFFFFFFu);
    EXPECT_EQ(Peek32(kOut), 0x1234u);
    EXPECT_EQ(Call(ULibResolveHost_routine, {Text("peer.example"), kOut}).r0, 0u);
    const u32 block = Peek32(kOut);
    EXPECT_EQ(live[block], 8u);
    EXPECT_EQ(Peek32(block + 4), 0x22D8B85Du);
    EXPECT_EQ(Call(ULibResolveFree_routine, {block}).r0, 0x22D8B85Du);
    EXPECT_TRUE(live.empty());
}

TEST_F(ULibAddressTest, PrivateRanges) {
    struct Case {
        std::vector<u8> address;
        u32 result;
    } cases[] = {{{172, 15, 255, 255}, 0}, {{172, 32, 0, 0}, 0},  {{172, 16, 0, 0}, 1},
                 {{172, 31, 255, 255}, 1}, {{192, 169, 0, 1}, 0}, {{192, 168, 3, 4}, 1},
                 {{10, 255, 255, 255}, 1}, {{11, 0, 0, 1}, 0},    {{168, 192, 0, 0}, 0}};
    for (const Case& c : cases) {
        PlantBytes(kRecord, c.address);
        EXPECT_EQ(Call(ULibIsPrivateIPv4_routine, {kRecord}).r0, c.result)
            << int(c.address[0]) << "." << int(c.address[1]);
    }
}

TEST_F(ULibAddressTest, StrDupCopiesIntoANewBlock) {
    EXPECT_EQ(Call(ULibStrDup_routine, {0}).r0, 0u);
    EXPECT_TRUE(CallsTo(kAllocHook).empty());
    for (std::string s : {"", "host.example"}) {
        const u32 copy = Call(ULibStrDup_routine, {Text(s)}).r0;
        EXPECT_EQ(live[copy], s.size() + 1);
        EXPECT_EQ(String(copy), s);
    }
    failAt = allocations + 1;
    EXPECT_EQ(Call(ULibStrDup_routine, {Text("x")}).r0, 0u);
}

TEST_F(ULibAddressTest, ForwarderContinuesAtItsWordsTarget) {
    constexpr u32 kTarget = 0x02180100;
    Plant32(kULibForwardCTargetPool, kTarget);
    Fake(kTarget, [](u32* r) { return r[0] + r[1] + r[2] + r[3] + fen::StackArg(0); });
    EXPECT_EQ(Call(ULibForwardC_routine, {1, 2, 3, 4}, {50}).r0, 60u);
    EXPECT_EQ(CallsTo(kTarget)[0].lr, 0x01FFFF40u) << "the caller's return address";
}

class ULibExchangeTest : public ULibTest {
protected:
    static constexpr u32 kProbe = 0x02140000, kSendBuffer = 0x02140100, kDestination = 0x02140201,
                         kExpected = 0x02140300, kPortRecord = 0x02140310, kTag = 0x02140320, kData = 0x02140400,
                         kSender = 0x02140500, kOut = 0x02140510;
    void SetUp() override {
        ULibTest::SetUp();
        Plant32(kUlpProbeRecordPool, kProbe);
        Plant32(kUlpSendBufferPool, kSendBuffer);
        Plant32(kUlpSendDestinationPool, kDestination);
        Plant32(kUlpExpectedAddressPool, kExpected);
        Plant32(kUlpExpectedPortRecordPool, kPortRecord);
        Plant32(kUlpReplyTagPool, kTag);
        PlantBytes(kExpected, {203, 0, 113, 5});
        PlantBytes(kPortRecord + 6, {0x6B, 0x47}); // port 27463, network order
        PlantBytes(kTag, {0xFE, 0xFD, 0x09});
    }
};

TEST_F(ULibExchangeTest, TimedSendStampsTheSendTime) {
    Plant32(kProbe + kUlpSocket, 5);
    Plant32(kProbe + kUlpPendingLength, 23);
    PlantBytes(kDestination, {0, 2, 0x6B, 0x47, 203, 0, 113, 5});
    std::vector<u8> destination;
    Fake(SockSendTo_routine.address, [&](u32* r) {
        EXPECT_EQ((std::vector<u32>{r[0], r[1], r[2], r[3]}), (std::vector<u32>{5, kSendBuffer, 23, 0}));
        destination = Bytes(fen::StackArg(0), 8);
        return 0xFFFFFFC9u; // a failed send is not examined
    });
    Returns(ULibMilliseconds_routine.address, 123456);
    EXPECT_EQ(Call(ULibSendToTimed_routine, {}).r0, 123456u);
    EXPECT_EQ(Peek32(kProbe + kUlpLastSend), 123456u);
    EXPECT_EQ(destination, (std::vector<u8>{8, 2, 0x6B, 0x47, 203, 0, 113, 5})) << "length 8 in the copy";
}

TEST_F(ULibExchangeTest, ReplyCheckTakesOnlyTheExpectedSendersTaggedReply) {
    const std::vector<u8> good{0xFE, 0xFD, 0x09, 0x12, 0x34, 0x56, 0x78, 0xAA};
    const std::vector<u8> sender{8, 2, 0x6B, 0x47, 203, 0, 113, 5};
    struct Case {
        const char* what;
        u32 length;
        std::vector<u8> data, sender;
        u32 result;
    } cases[] = {
        {"accepted", 7, good, sender, 0},
        {"too short", 6, good, sender, 1},
        {"other address", 8, good, {8, 2, 0x6B, 0x47, 203, 0, 113, 6}, 1},
        {"other port", 8, good, {8, 2, 0x6B, 0x48, 203, 0, 113, 5}, 1},
        {"other tag", 8, {0xFE, 0xFD, 0x08, 0x12, 0x34, 0x56, 0x78}, sender, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlantBytes(kData, c.data);
        PlantBytes(kSender, c.sender);
        Plant32(kOut, 0xDEAD);
        EXPECT_EQ(Call(ULibCheckDatagramReply_routine, {kData, c.length, kSender, kOut}).r0, c.result);
        EXPECT_EQ(Peek32(kOut), c.result == 0 ? 0x12345678u : 0xDEADu);
    }
}

} // namespace
} // namespace ulib_addresses_test
