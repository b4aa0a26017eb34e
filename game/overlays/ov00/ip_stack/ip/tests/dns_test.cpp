// Name resolution: dotted-decimal text, the query as it reaches the link
// (RFC 1035's layout checked here), answers put into the connection's buffer
// as UDP input would while it polls, and the passes over the two servers.
#include <gtest/gtest.h>

#include <string>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/ip/tests/ip_fixture.h"

namespace ip_dns_test {
namespace {
using namespace iptest;

constexpr u32 kServer1 = 0xC0A80102, kServer2 = 0xC0A80103;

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
struct Record {
    u32 type;
    Bytes_ data;
};
// An answer: the id, RCODE, the question and the records (names compressed).
Bytes_ Answer(u32 id, u32 rcode, const std::string& name, const std::vector<Record>& records) {
    Bytes_ m(12, 0);
    PutBe16(m, 0, id);
    PutBe16(m, 2, 0x8180 | rcode);
    PutBe16(m, 4, 1);
    PutBe16(m, 6, static_cast<u32>(records.size()));
    const Bytes_ q = Encode(name);
    m.insert(m.end(), q.begin(), q.end());
    m.insert(m.end(), {0, 1, 0, 1});
    for (const Record& rec : records) {
        Bytes_ rr = {0xC0, 0x0C, 0, 0, 0, 1, 0, 0, 0x0E, 0x10, 0, 0};
        PutBe16(rr, 2, rec.type);
        PutBe16(rr, 10, static_cast<u32>(rec.data.size()));
        rr.insert(rr.end(), rec.data.begin(), rec.data.end());
        m.insert(m.end(), rr.begin(), rr.end());
    }
    return m;
}

class DnsTest : public IpTest {
protected:
    static constexpr u32 kConn = 0x02140000, kRx = 0x02141000, kTx = 0x02142000, kText = 0x02143000,
                         kOut = 0x02143100, kServers = kState + kIpDnsServer1, kLinkFn = 0x02200100,
                         kPtrBuf = 0x02144000;
    std::vector<Bytes_> answers;
    std::function<void(const Bytes_&)> onQuery;  // sees each query as it leaves
    std::vector<std::pair<u32, Bytes_>> queries; // server, message
    u32 now = 0x17FF0;                           // a tick high word of 1, and a low word that soon passes bit 31

    void SetUp() override {
        IpTest::SetUp();
        CaptureFrames();
        SetField(kIpLinkStateFn, kLinkFn);
        SetField(kIpRandMul, 1);
        SetField(kIpRandAdd + 4, 0x12345678);
        Plant32(0x022CCD8C, kServers);
        Plant32(0x022CCB1C, 0x7F1E2A05); // not the standard flags in either byte order
        Plant32(kIpEndpointsOwnAddrPool, 0x7F0000FF);
        Plant32(kIpPortLimitPool, 5000);
        Fill(kConn, kIpConnBytes, 0);
        Plant32(kConn + kIcRxCapacity, 512), Plant32(kConn + kIcRxBuffer, kRx), Plant32(kConn + kIcTxBuffer, kTx);
        Plant32(kThread + kThreadSelectedConn, kConn);
        // A datagram endpoint to the first server, as DnsQueryServer leaves it.
        Plant32(kConn + kIcOwner, kThread);
        Put8(kConn + kIcState, kIcDatagram);
        Put16(kConn + kIcLocalPort, 1100), Put16(kConn + kIcRemotePort, 53);
        Plant32(kConn + kIcRemoteAddr, kServer1);
        Fake(kLinkFn, [](u32*) { return 1u; });
        Fake(SysTickGet_routine.address, [this](u32* r) {
            r[0] = now << 16;
            r[1] = now >> 16;
            fentest::SetsResults(1u << 0 | 1u << 1); // the high word, even when it stays
        });
        Fake(SysThreadYieldRoundRobin_routine.address, [this](u32*) {
            now++;
            if (!answers.empty() && Peek32(kConn + kIcRxCount) == 0) {
                PlantBytes(kRx, answers.front());
                Plant32(kConn + kIcRxCount, static_cast<u32>(answers.front().size()));
                answers.erase(answers.begin());
            }
        });
        Fake(LinkSend_routine.address, [this](u32* r) {
            // The headers, then the query as the second part.
            const Bytes_ body = Bytes(r[1], r[2]);
            queries.push_back({Be32(body, 8 + 16), Bytes(r[3], fen::StackArg(0))});
            if (onQuery) onQuery(queries.back().second);
            return r[2] + fen::StackArg(0);
        });
    }
    // One exchange under a watch: the headers the UDP and IPv4 output build
    // in the send buffer and the datagram counter are theirs (their tests and
    // the queries read them), the answers are the test's; the link's failure
    // flag is cleared, every answer consumed, and `rows` give the rest.
    u32 Exchange(const std::string& name, u32 type = 1, u32 id = 0x4242, u32 buf = 0, u32 size = 0,
                 const std::vector<fentest::ChangedBytes>& rows = {}) {
        PlantString(kText, name);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(DnsQueryExchange_routine, {kText, type, id, buf}, {size}).r0;
        watch.ExpectChanges(
            watch.AsLeftWithin({{kTx, kTx + 42}, {kState + kIpIdent, kState + kIpIdent + 2}, {kRx, kRx + 512}}) +
            std::vector<fentest::ChangedBytes>{fentest::At8(kSendFailed, 0), fentest::At32(kConn + kIcRxCount, 0)} +
            rows);
        return result;
    }
    // A resolution under a watch: the connection each query opens and gives
    // up, its buffers, the random generator and the datagram counter are
    // their routines' (their tests and the queries read them); nothing else.
    u32 Resolve(const std::string& name) {
        PlantString(kText, name);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(SockResolveName_routine, {kText}).r0;
        watch.ExpectChanges(watch.AsLeftWithin({{kConn, kConn + kIpConnBytes},
                                                {kTx, kTx + 42},
                                                {kRx, kRx + 512},
                                                {kState + kIpIdent, kState + kIpIdent + 2},
                                                {kState + kIpNextLocalPort, kState + kIpNextLocalPort + 2},
                                                {kState + kIpRandState, kState + kIpRandState + 8},
                                                {kSendFailed, kSendFailed + 1}}));
        return result;
    }
};

TEST_F(DnsTest, DottedDecimalTextIsConvertedWithoutAQuery) {
    struct Case {
        const char* text;
        bool parsed;
        u32 addr;
    };
    const Case cases[] = {
        {"10.0.0.1", true, 0x0A000001},
        {"010.000.000.001", true, 0x0A000001},
        {"255.255.255.255", true, ~0u},
        {"4294967297.0.0.1", true, 0x01000001}, // wraps, then passes
        {"10.0.0.256", false, 0},
        {"10.0.0", false, 0},
        {"10.0.0.1.", false, 0},
        {"1..2.3", false, 0},
        {"", false, 0},
        {"10.0.0.1x", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PlantString(kText, c.text);
        Plant32(kOut, 0xEEEEEEEE);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ipv4TextParse_routine, {kText, kOut}).r0, c.parsed ? 1u : 0u);
        if (c.parsed)
            watch.ExpectChanges({fentest::At32(kOut, c.addr)});
        else
            watch.ExpectUnchanged();
    }
    // The digits' end position; the text itself without a digit.
    PlantString(kText, "123x");
    struct Parse {
        u32 text, value;
    };
    for (const Parse& p : {Parse{kText, 123}, Parse{kText + 3, 0}}) {
        Plant32(kOut, 0xEEEEEEEE);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DecimalTextParse_routine, {p.text, kOut}).r0, p.value);
        watch.ExpectChanges({fentest::At32(kOut, kText + 3)});
    }
    // Digits across a 64 KiB boundary: each position stored is a whole address.
    constexpr u32 kAcross = 0x0215FFFE;
    PlantString(kAcross, "4567x");
    Plant32(kOut, 0xEEEEEEEE);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DecimalTextParse_routine, {kAcross, kOut}).r0, 4567u);
        watch.ExpectChanges({fentest::At32(kOut, kAcross + 4)});
    }
    // No query for a numeric name.
    EXPECT_EQ(Resolve("192.168.1.77"), 0xC0A8014Du);
    EXPECT_TRUE(queries.empty());
}

TEST_F(DnsTest, QueriesFollowTheMessageLayout) {
    struct Case {
        std::string name;
        u32 type;
        bool sent;
    };
    const Case cases[] = {
        {"www.example.com", 1, true},
        {"a..b", 1, true},
        {"a.", 1, true},
        {"", 1, true},
        {std::string(42, 'x'), 1, true},
        {std::string(43, 'x'), 1, false},
        {"host", 32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        queries.clear();
        const u32 got = Exchange(c.name, c.type, 0xBEEF);
        EXPECT_EQ(got, c.sent ? 0u : ~0u) << "silence: 0; too long: -1";
        ASSERT_EQ(queries.size(), c.sent ? 1u : 0u);
        if (!c.sent) continue;
        EXPECT_EQ(queries[0].first, kServer1);
        Bytes_ want = {0xBE, 0xEF, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
        if (c.type == 32) want[2] = 0x05, want[3] = 0x2A; // the pool's low halfword as stored
        const Bytes_ q = Encode(c.name);
        want.insert(want.end(), q.begin(), q.end());
        want.insert(want.end(), {0, static_cast<u8>(c.type), 0, 1});
        EXPECT_EQ(queries[0].second, want);
        if (c.name.size() == 42) {
            EXPECT_EQ(want.size(), 60u);
        }
    }
}

TEST_F(DnsTest, ANameIsSkippedToItsZeroByteOrPastItsPointer) {
    constexpr u32 kName = 0x02150000;
    const struct {
        const char* what;
        std::vector<u8> bytes;
        u32 after;
    } cases[] = {
        {"the root", {0}, 1},
        {"two labels", {3, 'w', 'w', 'w', 1, 'h', 0}, 7},
        {"a pointer alone", {0xC0, 0x0C}, 2},
        {"a label, then a pointer", {1, 'a', 0xC1, 0x22}, 4},
        // Top bits 01 or 10 are a length, not a pointer: 0x41 and 0x80 bytes follow.
        {"a length of 0x41",
         [] {
             std::vector<u8> b(1 + 0x41 + 1, 'x');
             b[0] = 0x41, b.back() = 0;
             return b;
         }(),
         0x43},
        {"a length of 0x80",
         [] {
             std::vector<u8> b(1 + 0x80 + 1, 'y');
             b[0] = 0x80, b.back() = 0;
             return b;
         }(),
         0x82},
        {"a label, then a length of 0x90",
         [] {
             std::vector<u8> b(2 + 1 + 0x90 + 1, 'z');
             b[0] = 1, b[2] = 0x90, b.back() = 0;
             return b;
         }(),
         0x94},
    };
    for (const auto& c : cases) {
        PlantBytes(kName, c.bytes);
        EXPECT_EQ(CallChanging(DnsSkipName_routine, {kName}, {}), kName + c.after) << c.what;
    }
}

TEST_F(DnsTest, AnswersGiveTheFirstRecordOfTheAskedType) {
    struct Case {
        const char* what;
        std::vector<Bytes_> answers;
        u32 result;
        Bytes_ stale = {}; // in the receive buffer before the answers come
    };
    const Bytes_ a = {10, 1, 2, 3}, cname = Encode("real.host");
    // An A record that lies just past the answer's length: the question's end.
    const Bytes_ full = Answer(0x4242, 0, "h", {{1, a}}), cut(full.begin(), full.begin() + 12 + 3 + 4);
    const Case cases[] = {
        {"an A record", {Answer(0x4242, 0, "h", {{1, a}})}, 0x0A010203},
        {"a CNAME first", {Answer(0x4242, 0, "h", {{5, cname}, {1, a}})}, 0x0A010203},
        {"0.0.0.0 keeps waiting",
         {Answer(0x4242, 0, "h", {{1, {0, 0, 0, 0}}}), Answer(0x4242, 0, "h", {{1, a}})},
         0x0A010203},
        {"a name error", {Answer(0x4242, 3, "h", {})}, ~0u},
        {"a server failure is ignored", {Answer(0x4242, 2, "h", {{1, a}})}, 0},
        {"another id is ignored", {Answer(0x4243, 0, "h", {{1, a}})}, 0},
        {"an id that differs in its high byte", {Answer(0x4342, 0, "h", {{1, a}})}, 0},
        {"type 1 in the low byte only", {Answer(0x4242, 0, "h", {{0x0101, a}})}, 0},
        {"no record of the type", {Answer(0x4242, 0, "h", {{5, cname}})}, 0},
        {"a header alone", {Bytes_(12, 0)}, 0},
        // Of the query's id and a name error: only its length has it ignored.
        {"a header alone of the query's id", {Bytes_{0x42, 0x42, 0x81, 0x83, 0, 0, 0, 0, 0, 0, 0, 0}}, 0},
        {"a record past the answer's length", {cut}, 0, full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plant32(kConn + kIcRxCount, 0);
        PlantBytes(kRx, c.stale);
        answers = c.answers;
        const u32 start = now;
        EXPECT_EQ(Exchange("h"), c.result);
        EXPECT_EQ(Peek32(kConn + kIcRxCount), 0u) << "every answer consumed";
        if (c.result == 0) {
            EXPECT_EQ(now - start, 15u);
        }
    }
    {
        // The link gone once the query is out: no wait, no answer read.
        Fake(kLinkFn, [](u32*) { return 0u; });
        Plant32(kConn + kIcRxCount, 0);
        answers = {Answer(0x4242, 0, "h", {{1, a}})};
        const u32 start = now;
        EXPECT_EQ(Exchange("h"), 0u);
        EXPECT_EQ(now, start);
        EXPECT_EQ(queries.size(), static_cast<size_t>(std::size(cases) + 1));
        answers.clear();
        Fake(kLinkFn, [](u32*) { return 1u; });
    }
    // PTR: the record data copied to the caller's buffer, or 2 when too long.
    const Bytes_ ptr = Encode("name.example");
    const u32 exact = static_cast<u32>(ptr.size()); // a buffer of the data's size takes it; one less does not
    for (u32 size : {64u, exact, exact - 1, 4u}) {
        SCOPED_TRACE(size);
        Fill(kPtrBuf, 64, 0xEE);
        answers = {Answer(0x4242, 0, "h", {{12, ptr}})};
        const bool fits = size >= ptr.size();
        EXPECT_EQ(Exchange("h", 12, 0x4242, kPtrBuf, size,
                           fits ? std::vector<fentest::ChangedBytes>{{kPtrBuf, ptr}}
                                : std::vector<fentest::ChangedBytes>{}),
                  fits ? 1u : 2u);
    }
}

TEST_F(DnsTest, ResolutionAsksBothServersUpToThreeTimes) {
    struct Case {
        const char* what;
        u32 server1, server2;
        std::function<void(u32, u32)> answer; // (server, id) of each query
        std::vector<u32> asked;
        u32 result;
    };
    const u32 a = 0x0A010203;
    const Case cases[] = {
        {"no servers", 0, 0, {}, {}, 0},
        {"the first answers",
         kServer1,
         kServer2,
         [&](u32, u32 id) {
             answers = {Answer(id, 0, "h", {{1, {10, 1, 2, 3}}})};
         },
         {kServer1},
         a},
        {"the first names an error, the second is silent",
         kServer1,
         kServer2,
         [&](u32 s, u32 id) {
             if (s == kServer1) answers = {Answer(id, 3, "h", {})};
         },
         {kServer1, kServer2, kServer2, kServer2},
         0},
        {"the second answers in the second pass",
         kServer1,
         kServer2,
         [&](u32 s, u32 id) {
             if (s == kServer2 && queries.size() == 4) answers = {Answer(id, 0, "h", {{1, {10, 1, 2, 3}}})};
         },
         {kServer1, kServer2, kServer1, kServer2},
         a},
        {"only a second server", 0, kServer2, {}, {kServer2, kServer2, kServer2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        queries.clear(), answers.clear();
        SetField(kIpDnsServer1, c.server1), SetField(kIpDnsServer2, c.server2);
        SetField(kIpRandState, 0), SetField(kIpRandState + 4, 0);
        // Two random steps: ids 0x1234 and 0x2468, one per server.
        onQuery = [&](const Bytes_& m) {
            EXPECT_EQ(Be16(m, 0), queries.back().first == kServer1 ? 0x1234u : 0x2468u);
            if (c.answer) c.answer(queries.back().first, Be16(m, 0));
        };
        EXPECT_EQ(Resolve("h"), c.result);
        std::vector<u32> asked;
        for (const auto& q : queries) asked.push_back(q.first);
        EXPECT_EQ(asked, c.asked);
        if (!c.asked.empty()) {
            EXPECT_EQ(Peek32(kConn + kIcOwner), 0u) << "the connection given up after each query";
        }
    }
}

TEST_F(DnsTest, QueryIdsAreTheRandomHighWordsTopHalfUnsigned) {
    SetField(kIpDnsServer1, kServer1), SetField(kIpDnsServer2, kServer2);
    SetField(kIpRandState, 0), SetField(kIpRandState + 4, 0);
    // High words 0xC0005678 and 0x8000ACF0: both ids have their top bit set.
    SetField(kIpRandAdd + 4, 0xC0005678);
    struct Query {
        u32 name, server, id;
        bool operator==(const Query&) const = default;
    };
    std::vector<Query> seen;
    Fake(DnsQueryServer_routine.address, [&](u32* r) {
        seen.push_back({r[0], r[1], r[2]});
        return 0u; // nothing usable: every pass asks both servers
    });
    PlantString(kText, "h");
    EXPECT_EQ(Call(SockResolveName_routine, {kText}).r0, 0u);
    const Query one{kText, kServer1, 0xC000}, two{kText, kServer2, 0x8000};
    EXPECT_EQ(seen, (std::vector<Query>{one, two, one, two, one, two}));
}

} // namespace
} // namespace ip_dns_test
