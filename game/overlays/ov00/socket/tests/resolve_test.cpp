// Name resolution: the private connection the lookup runs on, dotted text
// parsed without name servers, the host entry with its cut name, and the
// dotted text of an address in memory order.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/overlays/ov00/layout.h"
#include "game/tests/fixture/game_test.h"

namespace sock_resolve_test {
namespace {
using namespace ov00;

constexpr u32 kConfigWord = 0x02100000, kStackConfig = 0x02100010, kServers = 0x02100100, kBlock = 0x02110000,
              kHostBlock = 0x02100200, kNameBuffer = 0x02100300, kNtop = 0x02100400, kFormat = 0x02100500,
              kText = 0x02100600, kOut = 0x02100700, kAlloc = 0x02200000, kFree = 0x02200010, kFormatter = 0x02200020,
              kThreadInfo = 0x02100800, kThread = 0x02100900;
constexpr u32 kRxSize = 2920, kTxSize = 1128, kNameSize = 12;

class SockResolveTest : public fentest::GameTest {
protected:
    std::vector<u32> allocs, frees, selected;
    std::vector<std::string> lookups, queries;
    u32 allocResult = kBlock;
    std::vector<u32> formatSizes;

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        Plant32(kSockResolveConfigWordPool, kConfigWord);
        Plant32(kConfigWord, kStackConfig);
        Plant32(kStackConfig + kStcAlloc, kAlloc);
        Plant32(kStackConfig + kStcRelease, kFree);
        Plant32(kSockResolveRxSizePool, kRxSize);
        Plant32(kSockResolveTxSizePool, kTxSize);
        Plant32(kSockNameServersPool, kServers);
        Plant32(kServers, 0x08080808);
        Plant32(kServers + 4, 0x08080404);
        Plant32(kSockHostNamePool, kNameBuffer);
        Plant32(kSockHostNameSizePool, kNameSize);
        Plant32(kSockHostBlockPool, kHostBlock);
        Plant32(kSockHostListPool, kHostBlock + kShbList);
        Plant32(kSockHostAddressPool, kHostBlock + kShbAddress);
        Plant32(kSockHostEntPool, kHostBlock + kShbEntry);
        Plant32(kSockNtopBufferPool, kNtop);
        Plant32(kSockAddrFormatPool, kFormat);
        PlantString(kFormat, "%d.%d.%d.%d");
        Fill(kHostBlock, 64, 0xEE);
        Fake(kAlloc, [this](u32* r) {
            allocs.push_back(r[0]);
            return allocResult;
        });
        Fake(kFree, [this](u32* r) { frees.push_back(r[0]); });
        // The calling thread, whose selected connection the IP stack's
        // selection sets; the lookup (whose name-server exchange needs a
        // peer) parses dotted text and otherwise asks the name servers
        // that are not 0, over the selected connection.
        Plant32(kIpThreadInfoPool, kThreadInfo);
        Plant32(kThreadInfo + kThreadInfoCurrent, kThread);
        Plant32(kThread + kThreadSelectedConn, 0);
        Fake(SockResolveName_routine.address, [this](u32* r) {
            selected.push_back(Peek32(kThread + kThreadSelectedConn));
            const std::string name = String(r[0]);
            lookups.push_back(name);
            unsigned a, b, c, d;
            char tail;
            if (std::sscanf(name.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a < 256 && b < 256 &&
                c < 256 && d < 256)
                return a << 24 | b << 16 | c << 8 | d;
            for (u32 i = 0; i < 2; i++)
                if (Peek32(kServers + 4 * i) != 0) queries.push_back(name);
            return queries.empty() ? 0u : 0x0A0B0C0Du;
        });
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

TEST_F(SockResolveTest, TheLookupRunsOnAPrivateConnectionWithItsOwnBuffers) {
    PlantString(kText, "example.net");
    Fill(kBlock, 64, 0xCC);
    EXPECT_EQ(Call(SockResolve_routine, {kText}).r0, 0x0A0B0C0Du);
    EXPECT_EQ(allocs, std::vector<u32>{kSockResolveBlockBytes});
    EXPECT_EQ(frees, std::vector<u32>{kBlock});
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(Peek32(kThread + kThreadSelectedConn), 0u) << "deselected afterwards";
    const u32 record = selected[0];
    EXPECT_LT(record, kStackTop);
    EXPECT_GT(record, kStackTop - 0x200) << "on the caller's stack";
    for (u32 off = 0; off < kIpConnBytes; off += 4) {
        const u32 expected = off == kIcRxCapacity       ? kRxSize
                             : off == kIcRxCapacity + 4 ? kBlock
                             : off == kIcTxCapacity     ? kTxSize
                             : off == kIcTxCapacity + 4 ? kBlock + kSockResolveTxOffset
                                                        : 0;
        EXPECT_EQ(Peek32(record + off), expected) << off;
    }

    allocs.clear();
    EXPECT_EQ(Call(SockResolve_routine, {0}).r0, 0u);
    EXPECT_TRUE(allocs.empty()) << "a null name allocates nothing";
    allocResult = 0;
    EXPECT_EQ(Call(SockResolve_routine, {kText}).r0, 0u);
    EXPECT_EQ(lookups.size(), 1u) << "no lookup without the work block";
}

TEST_F(SockResolveTest, DottedTextIsParsedWithoutAskingTheNameServers) {
    const struct {
        const char* text;
        u32 result;
        std::vector<u8> out;
    } cases[] = {
        {"192.168.1.2", 1, {192, 168, 1, 2}},
        {"example.net", 0, {0xDD, 0xDD, 0xDD, 0xDD}},
        {"0.0.0.0", 0, {0xDD, 0xDD, 0xDD, 0xDD}}, // 0 is the failure value
    };
    for (const auto& c : cases) {
        PlantString(kText, c.text);
        Fill(kOut, 4, 0xDD);
        EXPECT_EQ(Call(SockInetAton_routine, {kText, kOut}).r0, c.result) << c.text;
        EXPECT_EQ(Bytes(kOut, 4), c.out) << c.text;
    }
    EXPECT_TRUE(queries.empty());
    EXPECT_EQ(Peek32(kServers), 0x08080808u) << "the name servers are restored";
    EXPECT_EQ(Peek32(kServers + 4), 0x08080404u);
}

TEST_F(SockResolveTest, TheHostEntryCarriesTheCutNameAndOneNetworkOrderAddress) {
    PlantString(kText, "10.20.30.40");
    const u32 entry = kHostBlock + kShbEntry;
    EXPECT_EQ(Call(SockGetHostByName_routine, {kText}).r0, entry);
    EXPECT_EQ(Peek32(entry + kSheName), kNameBuffer);
    EXPECT_EQ(String(kNameBuffer), "10.20.30.40");
    EXPECT_EQ(Peek32(entry + kSheAliases), 0u);
    EXPECT_EQ(Peek32(entry + kSheType), 2u | 4u << 16);
    EXPECT_EQ(Peek32(entry + kSheList), kHostBlock + kShbList);
    EXPECT_EQ(Peek32(kHostBlock + kShbList), kHostBlock + kShbAddress);
    EXPECT_EQ(Peek32(kHostBlock + kShbList + 4), 0u);
    EXPECT_EQ(Bytes(kHostBlock, 4), (std::vector<u8>{10, 20, 30, 40}));
    EXPECT_TRUE(queries.empty());

    PlantString(kText, "a-rather-long-host.example.net");
    EXPECT_EQ(Call(SockGetHostByName_routine, {kText}).r0, entry);
    EXPECT_EQ(String(kNameBuffer), "a-rather-lo") << "cut to the buffer, terminated";
    EXPECT_EQ(Bytes(kHostBlock, 4), (std::vector<u8>{10, 11, 12, 13}));

    Plant32(kServers, 0);
    Plant32(kServers + 4, 0);
    queries.clear();
    PlantString(kText, "unknown.example");
    EXPECT_EQ(Call(SockGetHostByName_routine, {kText}).r0, 0u);
}

TEST_F(SockResolveTest, AddressesBecomeDottedTextInMemoryOrder) {
    PlantBytes(kOut, {10, 0, 0, 1});
    EXPECT_EQ(Call(SockInetNtop_routine, {Peek32(kOut)}).r0, kNtop);
    EXPECT_EQ(String(kNtop), "10.0.0.1");
    PlantBytes(kOut, {192, 168, 100, 255});
    EXPECT_EQ(Call(SockInetNtop_routine, {Peek32(kOut)}).r0, kNtop);
    EXPECT_EQ(String(kNtop), "192.168.100.255") << "the second call overwrites the first";

    const struct {
        u32 family, size, result;
    } cases[] = {{23, 64, 0}, {2, 15, 0}, {2, 0xFFFFFFFF, kText}, {2, 64, kText}};
    for (const auto& c : cases) {
        formatSizes.clear();
        Fill(kText, 32, 0x5A);
        EXPECT_EQ(Call(SockAddrToText_routine, {c.family, kOut, kText, c.size}).r0, c.result)
            << c.family << " " << c.size;
        if (c.result == 0) {
            EXPECT_EQ(Bytes(kText, 1)[0], 0x5A) << "the buffer untouched";
            EXPECT_TRUE(formatSizes.empty());
        } else {
            EXPECT_EQ(formatSizes, std::vector<u32>{16}) << "always bounded by 16";
            EXPECT_EQ(String(kText), "192.168.100.255");
        }
    }
}

TEST_F(SockResolveTest, AWordIsStoredMostSignificantByteFirstAtAnyAlignment) {
    for (u32 at : {kOut, kOut + 1, kOut + 3}) {
        Fill(kOut, 8, 0);
        Call(NetPutU32BE_routine, {0x11223344, at});
        EXPECT_EQ(Bytes(at, 4), (std::vector<u8>{0x11, 0x22, 0x33, 0x44})) << at - kOut;
    }
}

} // namespace
} // namespace sock_resolve_test
