// The module's socket steps over the real upper-library wrappers, socket
// layer and IP stack: a datagram as the link peer receives it (family,
// network-order port and address); a bound socket's local port as its record
// holds it; host texts to addresses, names asked of the peer's name servers.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_ip_fixture.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/tests/upmsg_fixture.h"

namespace upmsg_sockets_test {
namespace {
using namespace ulib_test;

class UpMsgSocketsTest : public ULibIpTest {
protected:
    static constexpr u32 kText = 0x02130000, kAddr = 0x02130100, kData = 0x02130200, kConfigWord = 0x021D0500,
                         kStackConfig = 0x021D0510, kHostBlock = 0x021D0600, kNameBuffer = 0x021D0700,
                         kResolveAlloc = 0x021D0800, kResolveFree = 0x021D0810, kResolveBlock = 0x021E0000;
    static constexpr u32 kServer1 = 0x08080808, kServer2 = 0x08080404;
    std::map<std::string, u32> names{{"match.example", 0xC0000221}}; // 192.0.2.33
    std::vector<std::pair<u32, std::string>> queries;                // server, name

    void SetUp() override {
        ULibIpTest::SetUp();
        PlantResolverWords(kConfigWord, kStackConfig, kResolveAlloc, kResolveFree, kServer1, kServer2);
        PlantHostEntryWords(kHostBlock, kNameBuffer, 32);
        Fake(kResolveAlloc, [](u32* r) {
            EXPECT_EQ(r[0], kSockResolveBlockBytes);
            return kResolveBlock;
        });
        Fake(kResolveFree, [](u32* r) { EXPECT_EQ(r[0], kResolveBlock); });
        // The name servers: port 53 only; an A record for a known name, a
        // name error for any other. Other datagrams are only seen.
        onFrame = [this](const Bytes_& f) {
            if (f.size() < 42 || f[23] != 17 || iptest::Be16(f, 36) != 53) return;
            const u32 server = iptest::Be32(f, 14 + 16);
            const std::string name = socktest::DnsQueryName(f);
            queries.push_back({server, name});
            const auto known = names.find(name);
            toConsole.push_back(
                socktest::DnsAnswer(f, known != names.end(), known != names.end() ? known->second : 0));
        };
    }
    u32 Text(const std::string& t) {
        for (size_t i = 0; i <= t.size(); i++) nds->ARM9Write8(kText + static_cast<u32>(i), i < t.size() ? t[i] : 0);
        return kText;
    }
    // A call with one stack argument, as the game makes it.
    u32 Call5(u32 address, std::initializer_list<u32> args, u32 s0) {
        recomp.regs[13] -= 8;
        RecompWrite32(recomp.regs[13], s0);
        const u32 out = Call(address, args);
        recomp.regs[13] += 8;
        return out;
    }
};

TEST_F(UpMsgSocketsTest, SendToAddressesTheDatagramInNetworkOrder) {
    Plant(kData, {1, 2, 3, 4, 5});
    u32 sent = 0;
    Start([&] {
        StartLayer();
        const u32 s = Call(ULibSockSocket_routine.address, {2, 2, 0});
        // 10.0.0.5 as it lies in memory (network order), port 50000 (its high byte's top bit set).
        // Its own stores are the address record on its stack; the datagram is read, never written (the
        // socket layer's bytes are its own tests').
        fentest::MemoryWatch watch = WatchMemory();
        sent = Call5(UpMsgSendTo_routine.address, {s, 0x0500000A, 50000, kData}, 5);
        watch.ExpectChangesWithin({{kData, kData + 5}}, {});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(sent, 5u);
    EXPECT_EQ(LastError(), kStale);
    // From the first free port, 1024, to 10.0.0.5:50000 (C3 50 on the wire).
    EXPECT_EQ(frames, (std::vector<Bytes_>{UdpFrame(1, 1024, 50000, 0x0A000005, {1, 2, 3, 4, 5})}));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Bytes_(frames[0].begin() + 34, frames[0].begin() + 38), (Bytes_{0x04, 0x00, 0xC3, 0x50}));
    EXPECT_EQ(Bytes_(frames[0].begin() + 30, frames[0].begin() + 34), (Bytes_{10, 0, 0, 5}));
    EXPECT_TRUE(queries.empty());
}

TEST_F(UpMsgSocketsTest, LocalPortIsTheRecordsNetworkOrderHalfword) {
    std::vector<u32> got;
    Start([&] {
        StartLayer();
        const u32 s = Call(ULibSockSocket_routine.address, {2, 2, 0});
        const u32 unbound = Call(ULibSockSocket_routine.address, {2, 2, 0});
        Plant(kAddr, {0x77, 2, 0x1F, 0x90, 0, 0, 0, 0}); // port 8080
        EXPECT_EQ(Call(ULibSockBind_routine.address, {s, kAddr, 8}), 0u);
        for (const fen::Routine* routine : {&UpMsgSocketPort_routine, &UpPeerLocalPort_routine}) {
            {
                // A bound socket's name read: nothing of the socket's, the
                // address record's or the layer's last error changes.
                fentest::MemoryWatch watch = WatchMemory();
                got.push_back(Call(routine->address, {s}));
                watch.ExpectChangesWithin({{s, s + 0x200}, {kAddr, kAddr + 8}, {kULibState, kULibState + 16}}, {});
            }
            got.push_back(Call(routine->address, {unbound})); // named, port 0
            got.push_back(Call(routine->address, {0}));       // descriptor 0 has no name
        }
    });
    ASSERT_TRUE(ended);
    // 1F 90 read as a little-endian halfword.
    EXPECT_EQ(got, (std::vector<u32>{0x901F, 0, 0, 0x901F, 0, 0}));
    EXPECT_EQ(LastError(), static_cast<u32>(-39)) << "the failed name's code";
    EXPECT_TRUE(frames.empty());
}

TEST_F(UpMsgSocketsTest, ResolveHostTakesDottedTextsAsTheyAreAndLooksNamesUp) {
    using Queries = std::vector<std::pair<u32, std::string>>;
    struct Case {
        const char* text;
        u32 address;
        Queries asked;
    } cases[] = {
        {"10.0.0.5", 0x0500000A, {}},
        {"match.example", 0x210200C0, {{kServer1, "match.example"}}},
        // A name error from each server in turn.
        {"nope.example", 0, {{kServer1, "nope.example"}, {kServer2, "nope.example"}}},
        // All ones is no parse; the lookup's host entry of the dotted text
        // carries it without asking the servers.
        {"255.255.255.255", 0xFFFFFFFF, {}},
    };
    std::vector<u32> got;
    std::vector<Queries> asked;
    Start([&] {
        StartLayer();
        for (const Case& c : cases) {
            queries.clear();
            const u32 text = Text(c.text);
            // A dotted text parsed at once stores nothing of the texts' or
            // the resolver's (the kernel's own ticks go on meanwhile); a
            // lookup's effect is the resolver's.
            fentest::MemoryWatch watch = WatchMemory();
            got.push_back(Call(UpMsgResolveHost_routine.address, {text}));
            if (&c == &cases[0])
                watch.ExpectChangesWithin({{kText, kText + 0x300}, {kConfigWord, kResolveBlock + 0x1000}}, {});
            else
                watch.Stop();
            asked.push_back(queries);
        }
    });
    ASSERT_TRUE(ended);
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(got[i], cases[i].address);
        EXPECT_EQ(asked[i], cases[i].asked);
    }
}


class UpMsgNopTest : public upmsg_test::UpMsgTest {};

TEST_F(UpMsgNopTest, EmptyRoutineReturnsAtOnce) {
    for (const fen::Routine* routine : {&UpPeerNop_routine})
        EXPECT_EQ(CallDoingNothing(*routine, {0x02345678, 0x5A5B5C5D, 3, 4}).r0, 0x02345678u) << "r0 as it came";
}

} // namespace
} // namespace upmsg_sockets_test
