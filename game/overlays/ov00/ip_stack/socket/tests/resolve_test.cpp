// Name resolution: the lookup on a private connection on the caller's stack,
// asking the name servers over the real IP stack (the query checked on the
// link byte for byte, the answer coming back through UDP input), dotted text
// parsed without name servers, the host entry with its cut name, and the
// dotted text of an address in memory order.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/ip_stack/socket/tests/sock_ip_fixture.h"
#include "game/tests/fixture/game_test.h"

namespace sock_resolve_test {
namespace {
using namespace ov00;
using socktest::Bytes_;

constexpr u32 kConfigWord = 0x02100000, kStackConfig = 0x02100010, kServers = 0x02100100, kBlock = 0x02110000,
              kHostBlock = 0x02100200, kNameBuffer = 0x02100300, kNtop = 0x02100400, kFormat = 0x02100500,
              kText = 0x02100600, kOut = 0x02100700, kAlloc = 0x02200500, kFree = 0x02200510, kFormatter = 0x02200520;
constexpr u32 kRxSize = 2920, kTxSize = 1128, kNameSize = 12;

// The lookup's words planted the same way by both fixtures below.
template <typename Plant>
void PlantResolver(Plant plant, u32 servers) {
    plant(kSockResolveConfigWordPool, kConfigWord);
    plant(kConfigWord, kStackConfig);
    plant(kStackConfig + kStcAlloc, kAlloc);
    plant(kStackConfig + kStcRelease, kFree);
    plant(kSockResolveRxSizePool, kRxSize);
    plant(kSockResolveTxSizePool, kTxSize);
    plant(kSockNameServersPool, servers);
    plant(kSockHostNamePool, kNameBuffer);
    plant(kSockHostNameSizePool, kNameSize);
    plant(kSockHostBlockPool, kHostBlock);
    plant(kSockHostListPool, kHostBlock + kShbList);
    plant(kSockHostAddressPool, kHostBlock + kShbAddress);
    plant(kSockHostEntPool, kHostBlock + kShbEntry);
}

// QNAME as RFC 1035 encodes it, label by label.
Bytes_ Encode(const std::string& name) {
    Bytes_ out;
    size_t start = 0;
    for (;;) {
        const size_t dot = name.find('.', start);
        const std::string label = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        out.push_back(static_cast<u8>(label.size()));
        out.insert(out.end(), label.begin(), label.end());
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    out.push_back(0);
    return out;
}

// The lookups over the real IP stack, on the start-up thread; the name
// servers are the stack's two words, behind both words that name them. A
// server answers an A query with its address, or with a name error.
class SockLookupTest : public socktest::SockIpTest {
protected:
    static constexpr u32 kServer1 = 0x08080808, kServer2 = 0x08080404;
    std::vector<u32> allocs, frees;
    std::vector<std::pair<u32, std::string>> queries; // server, name
    std::vector<u32> connections;                     // the caller's selected connection at each query
    std::vector<Bytes_> queryFrames;
    u32 allocResult = kBlock;
    u32 answer = 0x0A0B0C0D;
    bool nameError = false;

    void SetUp() override {
        SockIpTest::SetUp();
        PlantResolver([this](u32 a, u32 v) { Wr(a, v); }, kIpState + kIpDnsServer1);
        Wr(0x022CCD8C, kIpState + kIpDnsServer1);
        Wr(0x022CCB1C, 0x0001); // ROM data: the flags of a type-32 query
        Wr(kIpState + kIpDnsServer1, kServer1);
        Wr(kIpState + kIpDnsServer2, kServer2);
        for (u32 a = 0; a < 64; a += 4) Wr(kHostBlock + a, 0xEEEEEEEE);
        Fake(kAlloc, [this](u32* r) {
            allocs.push_back(r[0]);
            return allocResult;
        });
        Fake(kFree, [this](u32* r) { frees.push_back(r[0]); });
        onFrame = [this](const Bytes_& f) {
            // Ethernet 14, IPv4 20, UDP 8, then the query.
            const u32 server = iptest::Be32(f, 14 + 16);
            const std::string name = socktest::DnsQueryName(f);
            queries.push_back({server, name});
            connections.push_back(Rd(basetest::kMainThread + kThreadSelectedConn));
            queryFrames.push_back(f);
            toConsole.push_back(socktest::DnsAnswer(f, !nameError, answer));
        };
    }
    // A query as the link carries it, worked out here (RFC 1035, 768, 791):
    // the id the stack chose, recursion desired, one A question.
    static Bytes_ QueryFrame(const Bytes_& sent, u32 ident, u32 sport, u32 server, const std::string& name) {
        Bytes_ q(12, 0);
        q[0] = sent[42], q[1] = sent[43];
        q[2] = 0x01;
        q[5] = 1;
        const Bytes_ n = Encode(name);
        q.insert(q.end(), n.begin(), n.end());
        q.insert(q.end(), {0, 1, 0, 1});
        return UdpFrame(ident, sport, 53, server, q);
    }
    void Text(const std::string& t) {
        for (size_t i = 0; i <= t.size(); i++) nds->ARM9Write8(kText + i, i < t.size() ? t[i] : 0);
    }
    std::string String(u32 a) {
        std::string s;
        for (u32 c; (c = Rd8(a)) != 0 && s.size() < 64; a++) s += static_cast<char>(c);
        return s;
    }
};

TEST_F(SockLookupTest, TheLookupAsksTheNameServerOnAPrivateConnectionWithItsOwnBuffers) {
    u32 result = 0, sp = 0, record = 0;
    std::vector<u32> fields;
    onSegment = nullptr;
    Start([&] {
        StartReceiveThread();
        Text("example.net");
        sp = recomp.regs[13];
        result = Call(SockResolve_routine.address, {kText});
        EXPECT_EQ(Rd(basetest::kMainThread + kThreadSelectedConn), 0u) << "deselected afterwards";
        // The record as the lookup set it up and the stack left it, before the next call's frame.
        if (!connections.empty())
            for (u32 field : {kIcRxCapacity, kIcRxBuffer, kIcTxCapacity, kIcTxBuffer, kIcOwner})
                fields.push_back(Rd(connections[0] + field));
        // A null name allocates nothing; no work block, no lookup.
        {
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(SockResolve_routine.address, {0}), 0u);
            watch.ExpectUnchanged();
        }
        allocResult = 0;
        EXPECT_EQ(Call(SockResolve_routine.address, {kText}), 0u);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 0x0A0B0C0Du);
    EXPECT_EQ(allocs, (std::vector<u32>{kSockResolveBlockBytes, kSockResolveBlockBytes}));
    EXPECT_EQ(frees, std::vector<u32>{kBlock});
    ASSERT_EQ(queries, (std::vector<std::pair<u32, std::string>>{{kServer1, "example.net"}}));
    EXPECT_EQ(queryFrames[0], QueryFrame(queryFrames[0], 1, 1024, kServer1, "example.net"));
    record = connections[0];
    EXPECT_LT(record, sp);
    EXPECT_GT(record, sp - 0x200) << "on the caller's stack";
    // Receive and send capacities and buffers in the block; the owner given up after the exchange.
    EXPECT_EQ(fields, (std::vector<u32>{kRxSize, kBlock, kTxSize, kBlock + kSockResolveTxOffset, 0}));
}

TEST_F(SockLookupTest, DottedTextIsParsedWithoutAskingTheNameServers) {
    const struct {
        const char* text;
        u32 result;
        std::vector<u8> out;
    } cases[] = {
        {"192.168.1.2", 1, {192, 168, 1, 2}},
        {"example.net", 0, {0xDD, 0xDD, 0xDD, 0xDD}},
        {"0.0.0.0", 0, {0xDD, 0xDD, 0xDD, 0xDD}}, // 0 is the failure value
    };
    Start([&] {
        StartReceiveThread();
        for (const auto& c : cases) {
            Text(c.text);
            Wr(kOut, 0xDDDDDDDD);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(SockInetAton_routine.address, {kText, kOut}), c.result) << c.text;
            // The four address bytes, only on success.
            watch.ExpectChangesWithin({{kOut - 16, kOut + 16}}, {{kOut, c.out}});
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_TRUE(frames.empty()) << "nothing asked";
    EXPECT_EQ(Rd(kIpState + kIpDnsServer1), kServer1) << "the name servers are restored";
    EXPECT_EQ(Rd(kIpState + kIpDnsServer2), kServer2);
}

TEST_F(SockLookupTest, TheHostEntryCarriesTheCutNameAndOneNetworkOrderAddress) {
    const u32 entry = kHostBlock + kShbEntry;
    std::vector<u32> results;
    std::vector<std::string> names;
    std::vector<Bytes_> addresses;
    Start([&] {
        StartReceiveThread();
        Text("10.20.30.40");
        {
            // The entry whole: the name cut into its buffer, no aliases, type and length, the one-address
            // list and the address in network order; no name server asked (the parse's own saved and
            // restored words are its tests').
            fentest::MemoryWatch watch = WatchMemory();
            results.push_back(Call(SockGetHostByName_routine.address, {kText}));
            watch.ExpectChangesWithin({{kHostBlock, kHostBlock + 0x100}, {kNameBuffer, kNameBuffer + 0x100}},
                                      {{kNameBuffer, {'1', '0', '.', '2', '0', '.', '3', '0', '.', '4', '0', 0}},
                                       fentest::At32(entry + kSheName, kNameBuffer),
                                       fentest::At32(entry + kSheAliases, 0),
                                       fentest::At32(entry + kSheType, 2u | 4u << 16),
                                       fentest::At32(entry + kSheList, kHostBlock + kShbList),
                                       fentest::At32(kHostBlock + kShbList, kHostBlock + kShbAddress),
                                       fentest::At32(kHostBlock + kShbList + 4, 0),
                                       {kHostBlock + kShbAddress, {10, 20, 30, 40}}});
        }
        names.push_back(String(kNameBuffer));
        addresses.push_back(Bytes(kHostBlock, 4));
        EXPECT_EQ(Rd(entry + kSheName), kNameBuffer);
        EXPECT_EQ(Rd(entry + kSheAliases), 0u);
        EXPECT_EQ(Rd(entry + kSheType), 2u | 4u << 16);
        EXPECT_EQ(Rd(entry + kSheList), kHostBlock + kShbList);
        EXPECT_EQ(Rd(kHostBlock + kShbList), kHostBlock + kShbAddress);
        EXPECT_EQ(Rd(kHostBlock + kShbList + 4), 0u);
        EXPECT_TRUE(queries.empty());

        Text("a-rather-long-host.example.net");
        results.push_back(Call(SockGetHostByName_routine.address, {kText}));
        names.push_back(String(kNameBuffer));
        addresses.push_back(Bytes(kHostBlock, 4));
        {
            // A shorter name over the long one: the whole buffer is cleared before the copy.
            Text("1.2.3.4");
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(SockGetHostByName_routine.address, {kText}), entry);
            watch.ExpectChangesWithin({{kNameBuffer, kNameBuffer + 0x100}},
                                      {{kNameBuffer, {'1', '.', '2', '.', '3', '.', '4', 0, 0, 0, 0, 0}}});
        }

        // Both servers report a name error: each is asked once.
        nameError = true;
        Text("unknown.example");
        results.push_back(Call(SockGetHostByName_routine.address, {kText}));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{entry, entry, 0}));
    EXPECT_EQ(names, (std::vector<std::string>{"10.20.30.40", "a-rather-lo"})) << "cut to the buffer, terminated";
    EXPECT_EQ(addresses, (std::vector<Bytes_>{{10, 20, 30, 40}, {10, 11, 12, 13}}));
    EXPECT_EQ(queries, (std::vector<std::pair<u32, std::string>>{{kServer1, "a-rather-long-host.example.net"},
                                                                 {kServer1, "unknown.example"},
                                                                 {kServer2, "unknown.example"}}));
}

class SockResolveTest : public fentest::GameTest {
protected:
    std::vector<u32> formatSizes;

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        PlantResolver([this](u32 a, u32 v) { Plant32(a, v); }, kServers);
        Plant32(kSockNtopBufferPool, kNtop);
        Plant32(kSockAddrFormatPool, kFormat);
        PlantString(kFormat, "%d.%d.%d.%d");
        // The formatter behind the bounded print's word: four decimal numbers
        // joined by points, at most size bytes with the terminator.
        Plant32(0x0207914C, kFormatter);
        Fake(kFormatter, [this](u32* r) {
            EXPECT_EQ(r[2], kFormat);
            formatSizes.push_back(r[1]);
            char text[32];
            std::snprintf(text, sizeof text, "%u.%u.%u.%u", RecompRead32(r[3]), RecompRead32(r[3] + 4),
                          RecompRead32(r[3] + 8), RecompRead32(r[3] + 12));
            for (u32 i = 0; i < r[1] && i < sizeof text; i++) {
                RecompWrite8(r[0] + i, i + 1 == r[1] ? 0 : static_cast<u8>(text[i]));
                if (text[i] == 0) break;
            }
        });
    }
};

TEST_F(SockResolveTest, AddressesBecomeDottedTextInMemoryOrder) {
    PlantBytes(kOut, {10, 0, 0, 1});
    Through(SockAddrToText_routine.address, &SockAddrToText);
    EXPECT_EQ(
        CallChanging(SockInetNtop_routine, {Peek32(kOut)}, {{kNtop, {'1', '0', '.', '0', '.', '0', '.', '1', 0}}}),
        kNtop);
    EXPECT_EQ(String(kNtop), "10.0.0.1");
    // (family, source, buffer, size): the address word as its frame keeps it, the whole buffer's size.
    const std::vector<fentest::Call> toText = CallsTo(SockAddrToText_routine.address);
    ASSERT_EQ(toText.size(), 1u);
    ExpectCallsTo(SockAddrToText_routine, {{2, toText[0].sp, kNtop, 16}});
    EXPECT_EQ(Bytes(toText[0].sp, 4), (Bytes_{10, 0, 0, 1}));
    PlantBytes(kOut, {192, 168, 100, 255});
    EXPECT_EQ(Call(SockInetNtop_routine, {Peek32(kOut)}).r0, kNtop);
    EXPECT_EQ(String(kNtop), "192.168.100.255") << "the second call overwrites the first";

    const struct {
        u32 family, size, result;
    } cases[] = {{23, 64, 0}, {0x102, 64, 0}, {2, 15, 0}, {2, 16, kText}, {2, 0xFFFFFFFF, kText}, {2, 64, kText}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << " " << c.size);
        formatSizes.clear();
        Fill(kText, 32, 0x5A);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SockAddrToText_routine, {c.family, kOut, kText, c.size}).r0, c.result);
        if (c.result == 0) {
            watch.ExpectChanges({}); // the buffer untouched
            EXPECT_TRUE(formatSizes.empty());
        } else {
            EXPECT_EQ(formatSizes, std::vector<u32>{16}) << "always bounded by 16";
            EXPECT_EQ(String(kText), "192.168.100.255");
            const std::string text = "192.168.100.255";
            Bytes_ want(text.begin(), text.end());
            want.push_back(0);
            watch.ExpectChanges({{kText, want}}); // the text and its terminator, nothing past them
        }
    }
}

TEST_F(SockResolveTest, AWordIsStoredMostSignificantByteFirstAtAnyAlignment) {
    for (u32 at : {kOut, kOut + 1, kOut + 3}) {
        SCOPED_TRACE(at - kOut);
        Fill(kOut, 8, 0xEE);
        CallChanging(NetPutU32BE_routine, {0x11223344, at}, {{at, {0x11, 0x22, 0x33, 0x44}}}); // its four alone
    }
}

} // namespace
} // namespace sock_resolve_test
