// Host texts, addresses and the datagram exchange's routines. Parsing and
// resolution run on the real socket layer: dotted text without the name
// servers, names asked of them over the real IP stack, the link peer
// answering each query with its address or a name error; the exchange's
// timed send leaves as a UDP frame. The millisecond clock is not translated
// and stays a double.
#include <map>
#include <string>
#include <vector>

#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_ip_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace ulib_addresses_test {
namespace {
using namespace ulib_test;

constexpr u32 Err(s32 code) { return static_cast<u32>(code); }
constexpr u32 kFail = 0xFFFFFFFF;
Bytes_ Text_(const std::string& t) { return Bytes_(t.begin(), t.end()); }

class ULibAddressTest : public ULibTest {
protected:
    static constexpr u32 kText = 0x02130000, kRecord = 0x02130100;
    void SetUp() override {
        ULibTest::SetUp();
        PlantStringWordTest();
    }
    u32 Text(const std::string& s) {
        PlantString(kText, s);
        return kText;
    }
};

TEST_F(ULibAddressTest, PrivateRanges) {
    struct Case {
        std::vector<u8> address;
        u32 result;
    } cases[] = {{{172, 15, 255, 255}, 0}, {{172, 32, 0, 0}, 0},  {{172, 16, 0, 0}, 1},
                 {{172, 31, 255, 255}, 1}, {{192, 169, 0, 1}, 0}, {{192, 168, 3, 4}, 1},
                 {{10, 255, 255, 255}, 1}, {{11, 0, 0, 1}, 0},    {{168, 192, 0, 0}, 0}};
    for (const Case& c : cases) {
        PlantBytes(kRecord, c.address);
        EXPECT_EQ(CallChanging(ULibIsPrivateIPv4_routine, {kRecord}, {}), c.result)
            << int(c.address[0]) << "." << int(c.address[1]);
    }
}

TEST_F(ULibAddressTest, StrDupCopiesIntoANewBlock) {
    EXPECT_EQ(CallChanging(ULibStrDup_routine, {0}, {}), 0u);
    EXPECT_TRUE(CallsTo(kAllocHook).empty());
    for (std::string s : {"", "host.example"}) {
        const u32 text = Text(s);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 copy = Call(ULibStrDup_routine, {text}).r0;
        // The text and its zero in a block of just that size, nothing past it.
        watch.ExpectChanges({{copy, std::vector<u8>(s.c_str(), s.c_str() + s.size() + 1)}});
        EXPECT_EQ(live[copy], s.size() + 1);
    }
    failAt = allocations + 1;
    EXPECT_EQ(Call(ULibStrDup_routine, {Text("x")}).r0, 0u);
}

TEST_F(ULibAddressTest, ForwarderContinuesAtItsWordsTarget) {
    constexpr u32 kTarget = 0x02180100;
    Plant32(kULibForwardCTargetPool, kTarget);
    Fake(kTarget, [](u32* r) { return r[0] ^ r[1] ^ r[2] ^ r[3] ^ fen::StackArg(0); });
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(ULibForwardC_routine, {0x81000001, 0x82000020, 0x83000300, 0x84004000}, {0x85050000}).r0,
              0x81054321u);
    watch.ExpectUnchanged();
    // Every register and the stack word in its own place, none swapped or cut.
    ExpectCallsTo(kTarget, {{0x81000001, 0x82000020, 0x83000300, 0x84004000, 0x85050000}});
    EXPECT_EQ(CallsTo(kTarget)[0].lr, fentest::kTestReturn) << "the caller's return address";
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
        PlantBytes(kPortRecord + 6, {0x6B, 0xC7}); // port 27591, network order: a halfword past its sign
        PlantBytes(kTag, {0xFE, 0xFD, 0x09});
    }
};

TEST_F(ULibExchangeTest, ReplyCheckTakesOnlyTheExpectedSendersTaggedReply) {
    const std::vector<u8> good{0xFE, 0xFD, 0x09, 0x12, 0xB4, 0xD6, 0xF8, 0xAA};
    const std::vector<u8> sender{8, 2, 0x6B, 0xC7, 203, 0, 113, 5};
    struct Case {
        const char* what;
        u32 length;
        std::vector<u8> data, sender;
        u32 result;
    } cases[] = {
        {"accepted", 7, good, sender, 0},
        {"too short", 6, good, sender, 1},
        {"other address", 8, good, {8, 2, 0x6B, 0xC7, 203, 0, 113, 6}, 1},
        {"other port", 8, good, {8, 2, 0x6B, 0xC8, 203, 0, 113, 5}, 1},
        {"other tag", 8, {0xFE, 0xFD, 0x08, 0x12, 0xB4, 0xD6, 0xF8}, sender, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlantBytes(kData, c.data);
        PlantBytes(kSender, c.sender);
        Plant32(kOut, 0xDEAD);
        EXPECT_EQ(CallChanging(ULibCheckDatagramReply_routine, {kData, c.length, kSender, kOut},
                               c.result == 0 ? std::vector<fentest::ChangedBytes>{fentest::At32(kOut, 0x12B4D6F8)}
                                             : std::vector<fentest::ChangedBytes>{}),
                  c.result);
    }
}

// Resolution over the real IP stack: the name servers are the stack's two
// words; the link peer answers an A query for a name it knows with its
// address, and with a name error for any other.
class ULibResolveTest : public ULibIpTest {
protected:
    static constexpr u32 kText = 0x02130000, kRecord = 0x02130100, kOut = 0x02130200, kConfigWord = 0x021D0500,
                         kStackConfig = 0x021D0510, kHostBlock = 0x021D0600, kNameBuffer = 0x021D0700,
                         kResolveAlloc = 0x021D0800, kResolveFree = 0x021D0810, kResolveBlock = 0x021E0000;
    static constexpr u32 kServer1 = 0x08080808, kServer2 = 0x08080404;
    std::map<std::string, u32> names{{"peer.example", 0x5DB8D822}}; // 93.184.216.34
    std::vector<std::pair<u32, std::string>> queries;               // server, name

    void SetUp() override {
        ULibIpTest::SetUp();
        PlantResolverWords(kConfigWord, kStackConfig, kResolveAlloc, kResolveFree, kServer1, kServer2);
        PlantHostEntryWords(kHostBlock, kNameBuffer, 32);
        // The lookup's work block, one at a time.
        Fake(kResolveAlloc, [](u32* r) {
            EXPECT_EQ(r[0], kSockResolveBlockBytes);
            return kResolveBlock;
        });
        Fake(kResolveFree, [](u32* r) { EXPECT_EQ(r[0], kResolveBlock); });
        onFrame = [this](const Bytes_& f) {
            // Ethernet 14, IPv4 20, UDP 8, then the query; the name server answers nothing else.
            if (!socktest::IsNameQuery(f)) return;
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
};

TEST_F(ULibResolveTest, InetAtonGivesNetworkOrderOrAllOnesWithoutAskingTheServers) {
    std::vector<u32> got;
    Start([&] {
        StartLayer();
        for (const char* t : {"10.1.2.3", "peer.example", "255.255.255.255", "0.0.0.0"}) {
            const u32 text = Text(t);
            // The parse works on the routine's own stack; the resolver's steps
            // over the stack's server and random words are its own.
            fentest::MemoryWatch watch = WatchMemory();
            got.push_back(Call(ULibInetAton_routine.address, {text}));
            watch.ExpectChanges(watch.AsLeftWithin({{kIpState + kIpDnsServer1, kIpState + kIpRandState + 8}}));
        }
    });
    ASSERT_TRUE(ended);
    // 0.0.0.0 is the parser's failure value.
    EXPECT_EQ(got, (std::vector<u32>{0x0302010A, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
    EXPECT_TRUE(frames.empty());
}

TEST_F(ULibResolveTest, ResolveOrParseFillsFamilyPortAndAddress) {
    using Queries = std::vector<std::pair<u32, std::string>>;
    struct Case {
        const char* host;
        u32 port, result;
        Bytes_ record;
        Queries asked;
    } cases[] = {
        {"10.1.2.3", 0x12345, 1, {0x77, 2, 0x23, 0x45, 10, 1, 2, 3}, {}},
        {"peer.example", 443, 1, {0x77, 2, 0x01, 0xBB, 93, 184, 216, 34}, {{kServer1, "peer.example"}}},
        // A name error from each server in turn.
        {"nowhere.example",
         80,
         0,
         {0x77, 2, 0x00, 0x50, 0xFF, 0xFF, 0xFF, 0xFF},
         {{kServer1, "nowhere.example"}, {kServer2, "nowhere.example"}}},
        // All ones is no parse; the host entry of the dotted text carries it.
        {"255.255.255.255", 80, 1, {0x77, 2, 0x00, 0x50, 0xFF, 0xFF, 0xFF, 0xFF}, {}},
    };
    std::vector<u32> results;
    std::vector<Bytes_> records;
    std::vector<Queries> asked;
    Start([&] {
        StartLayer();
        for (const Case& c : cases) {
            queries.clear();
            Plant(kRecord, Bytes_(8, 0x77));
            const u32 host = Text(c.host);
            fentest::MemoryWatch watch = WatchMemory();
            results.push_back(Call(ULibResolveOrParseHost_routine.address, {host, c.port, kRecord}));
            // The record's family, port and address, nothing around it.
            watch.ExpectChangesWithin({{kRecord - 8, kRecord + 16}, {kText, kText + 32}}, {{kRecord, c.record}});
            records.push_back(Bytes(kRecord, 8));
            asked.push_back(queries);
        }
    });
    ASSERT_TRUE(ended);
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].host);
        EXPECT_EQ(results[i], cases[i].result);
        EXPECT_EQ(records[i], cases[i].record) << "the length byte stays the caller's";
        EXPECT_EQ(asked[i], cases[i].asked);
    }
}

TEST_F(ULibResolveTest, ResolveHostAllocatesTheResultBlock) {
    std::vector<u32> got, outs;
    u32 block = 0;
    Start([&] {
        StartLayer();
        Wr(kOut, 0x1234);
        const std::vector<std::pair<u32, u32>> around = {{kOut - 8, kOut + 12}, {kText, kText + 32}};
        for (int fails : {0, 1}) {
            // An unknown name, then no memory for the block: out stays as it was.
            failAt = fails;
            const u32 name = Text(fails ? "peer.example" : "nowhere.example");
            fentest::MemoryWatch watch = WatchMemory();
            got.push_back(Call(ULibResolveHost_routine.address, {name, kOut}));
            watch.ExpectChangesWithin(around, {});
            EXPECT_TRUE(live.empty()) << "nothing allocated";
        }
        outs.push_back(Rd(kOut));
        {
            const u32 name = Text("peer.example");
            fentest::MemoryWatch watch = WatchMemory();
            got.push_back(Call(ULibResolveHost_routine.address, {name, kOut}));
            block = Rd(kOut);
            watch.ExpectChangesWithin({around[0], around[1], {block, block + 8}},
                                      {fentest::At32(kOut, block), fentest::At32(block + kUrhAddress, 0x22D8B85D)});
        }
        EXPECT_EQ(Size(block), 8u);
        outs.push_back(Rd(block + 4));
        // The block goes back through the library's free hook; nothing stored.
        fentest::MemoryWatch watch = WatchMemory();
        got.push_back(Call(ULibResolveFree_routine.address, {block}));
        watch.ExpectUnchanged();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{kFail, kFail, 0, 0x22D8B85D}));
    EXPECT_EQ(outs, (std::vector<u32>{0x1234, 0x22D8B85D}))
        << "out untouched on a failure; the address in network order";
    EXPECT_TRUE(live.empty());
    EXPECT_EQ(freed, std::vector<u32>{block});
}

// The exchange's timed send from a real datagram socket.
TEST_F(ULibResolveTest, TimedSendStampsTheSendTimeAlsoOnAFailedSend) {
    constexpr u32 kProbe = 0x02131000, kSendBuffer = 0x02131100, kDestination = 0x02131201;
    Wr(kUlpProbeRecordPool, kProbe);
    Wr(kUlpSendBufferPool, kSendBuffer);
    Wr(kUlpSendDestinationPool, kDestination);
    Plant(kDestination, {0, 2, 0x6B, 0x47, 203, 0, 113, 5}); // 203.0.113.5:27463
    Plant(kSendBuffer, Text_("probe"));
    Wr(kProbe + kUlpPendingLength, 5);
    Returns(ULibMilliseconds_routine.address, 0x8001E240);
    std::vector<u32> got, stamps, errors;
    Start([&] {
        StartLayer();
        for (u32 s : {Call(ULibSockSocket_routine.address, {2, 2, 0}), 0u}) {
            Wr(kProbe + kUlpSocket, s);
            Wr(kProbe + kUlpLastSend, 0);
            fentest::MemoryWatch watch = WatchMemory();
            got.push_back(Call(ULibSendToTimed_routine.address, {}));
            // Of the probe record, its buffer and destination: the stamp only.
            watch.ExpectChangesWithin(
                {{kProbe, kProbe + 64}, {kSendBuffer, kSendBuffer + 16}, {kDestination - 1, kDestination + 8}},
                {fentest::At32(kProbe + kUlpLastSend, 0x8001E240)});
            stamps.push_back(Rd(kProbe + kUlpLastSend));
            errors.push_back(LastError());
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{0x8001E240, 0x8001E240}));
    EXPECT_EQ(stamps, (std::vector<u32>{0x8001E240, 0x8001E240}));
    EXPECT_EQ(errors, (std::vector<u32>{kStale, Err(-28)})) << "descriptor 0 is not a live socket";
    EXPECT_EQ(frames, (std::vector<Bytes_>{UdpFrame(1, 1024, 27463, 0xCB007105, Text_("probe"))}));
}


TEST_F(ULibAddressTest, EmptyRoutinesReturnAtOnce) {
    for (const fen::Routine* routine : {&ULibNopA_routine, &ULibNopB_routine})
        EXPECT_EQ(CallDoingNothing(*routine, {0x02345678, 0x5A5B5C5D, 3, 4}).r0, 0x02345678u) << "r0 as it came";
}

} // namespace
} // namespace ulib_addresses_test
