// Session buffers over the caller's allocation routines, the request text's
// append, the URL splitter and the bit-15 routine.
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"
#include "game/overlays/ov00/service_client_q/request_client/tests/client_fixture.h"
#include "game/tests/fixture/game_test.h"

namespace svcq_buffers_test {
namespace {
using namespace svcctest;
using fentest::At32;
using fentest::MemoryWatch;
using fentest::ZerosAt;

constexpr u32 kSession = 0x02122000, kText = 0x02121000;
constexpr u32 kAllocTag = 0x7A610001, kFreeTag = 0x7A610002, kGrowTag = 0x7A610003, kGrowFreeTag = 0x7A610004;

class SvcqBufferTest : public SvcqFixture<fentest::GameTest> {
protected:
    u32 buf = kSession + kSqsRequest;
    void SetUp() override {
        SvcqFixture::SetUp();
        for (u32 a = kSession; a < kSession + 7200; a += 4) W32(a, 0);
        W32(kSession + kSqsAlloc, kAlloc);
        W32(kSession + kSqsRelease, kRelease);
        W32(kSvcqBufferAllocTagPool, kAllocTag);
        W32(kSvcqBufferFreeTagPool, kFreeTag);
        W32(kSvcqBufferGrowTagPool, kGrowTag);
        W32(kSvcqBufferGrowFreeTagPool, kGrowFreeTag);
        PoolText(kSvcqAppendFormatPool, "%s");
        PoolText(kSvcqPlainSchemePool, "http://");
        PoolText(kSvcqSecureSchemePool, "https://");
        PoolText(kSvcqPortSeparatorPool, ":");
        PoolText(kSvcqPathSeparatorPool, "/");
    }
    std::vector<u32> Words(u32 b) { return {R32(b), R32(b + 4), R32(b + 8), R32(b + 12)}; }
    u32 Alloc(u32 size) { return Call(SvcqBufferAlloc_routine, {kSession, buf, size}).r0; }
};

TEST_F(SvcqBufferTest, AllocSetsAllFourWordsAndRefusesSizeZero) {
    for (u32 i = 0; i < 4; i++) W32(buf + 4 * i, 0x11111111);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Alloc(0), 0u);
        watch.ExpectUnchanged(); // size 0 leaves the record alone
    }
    EXPECT_TRUE(allocs.empty());

    // A size past a halfword: the end and the size words take all of it.
    ASSERT_EQ(Alloc(0x10064), 1u);
    ASSERT_EQ(allocs.size(), 1u);
    EXPECT_EQ(allocs[0].tag, kAllocTag);
    EXPECT_EQ(allocs[0].size, 0x10064u);
    const u32 base = allocs[0].address;
    EXPECT_EQ(Words(buf), (std::vector<u32>{base, base, base + 0x10064, 0x10064}));

    failAlloc = 1;
    for (u32 i = 0; i < 4; i++) W32(buf + 4 * i, 0x22222222 + i);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Alloc(50), 0u);
    watch.ExpectChanges({At32(buf, 0)}); // no memory leaves base 0, the other words as they were
}

TEST_F(SvcqBufferTest, FreeReleasesTheBlockAndZeroesTheRecord) {
    ASSERT_EQ(Alloc(64), 1u);
    const u32 base = R32(buf);
    // The records on either side hold values of their own: the clear is the record's 16 bytes only.
    PlantDistinct(buf - 16, 16, 1), PlantDistinct(buf + 16, 16, 2);
    {
        MemoryWatch watch = WatchMemory();
        Call(SvcqBufferFree_routine, {kSession, buf});
        watch.ExpectChanges({ZerosAt(buf, 16)});
    }
    EXPECT_EQ(frees, (std::vector<Freed>{{kFreeTag, base, 0}}));
    Call(SvcqBufferFree_routine, {kSession, buf});
    EXPECT_EQ(frees.size(), 1u) << "a released buffer gives nothing back again";
}

TEST_F(SvcqBufferTest, GrowMovesTheContentAndKeepsTheCursor) {
    ASSERT_EQ(Alloc(16), 1u);
    const u32 old = R32(buf);
    PutText(old, "abcdefghijklmno");
    W32(buf + kSqbCursor, old + 10);
    for (u32 extra : {0u, 0xFFFFFFFBu}) EXPECT_EQ(Call(SvcqBufferGrow_routine, {kSession, buf, extra}).r0, 0u);
    EXPECT_EQ(allocs.size(), 1u) << "nothing to add, nothing allocated";

    failAlloc = 1;
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqBufferGrow_routine, {kSession, buf, 8}).r0, 0u);
        watch.ExpectUnchanged(); // a failed growth changes nothing
    }
    EXPECT_EQ(Words(buf), (std::vector<u32>{old, old + 10, old + 16, 16}));
    EXPECT_TRUE(frees.empty());

    failAlloc = ~0u;
    ASSERT_EQ(Call(SvcqBufferGrow_routine, {kSession, buf, 8}).r0, 1u);
    ASSERT_EQ(allocs.size(), 3u);
    EXPECT_EQ(allocs[2].tag, kGrowTag);
    EXPECT_EQ(allocs[2].size, 24u);
    const u32 grown = allocs[2].address;
    EXPECT_EQ(Words(buf), (std::vector<u32>{grown, grown + 10, grown + 24, 24}));
    EXPECT_EQ(Text(grown), "abcdefghijklmno");
    EXPECT_EQ(frees, (std::vector<Freed>{{kGrowFreeTag, old, 0}}));
}

TEST_F(SvcqBufferTest, AppendGrowsByTheMissingAmountPlusOne) {
    ASSERT_EQ(Alloc(8), 1u);
    PutText(kText, "abc");
    {
        // Room enough: no growth; the three characters with their terminator and the cursor.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqRequestAppendText_routine, {kSession, kText}).r0, 0u);
        watch.ExpectChanges({{R32(buf), {'a', 'b', 'c', 0}}, fentest::At32(buf + kSqbCursor, R32(buf) + 3)});
    }
    EXPECT_EQ(allocs.size(), 1u);

    PutText(kText, "defghijk"); // 8 characters, 5 bytes of room
    EXPECT_EQ(Call(SvcqRequestAppendText_routine, {kSession, kText}).r0, 0u);
    ASSERT_EQ(allocs.size(), 2u);
    EXPECT_EQ(allocs[1].size, 8u + 4u) << "grown by 8 - 5 + 1";
    EXPECT_EQ(Text(R32(buf)), "abcdefghijk");
    EXPECT_EQ(R32(buf + kSqbCursor), R32(buf) + 11);

    failAlloc = 2;
    PutText(kText, "lmnopq");
    EXPECT_EQ(Call(SvcqRequestAppendText_routine, {kSession, kText}).r0, 1u) << "cannot grow";
    EXPECT_EQ(Text(R32(buf)), "abcdefghijk");
}

TEST_F(SvcqBufferTest, AppendReportsAShortWrite) {
    PoolText(kSvcqAppendFormatPool, "%.2s"); // writes fewer characters than the text holds
    ASSERT_EQ(Alloc(32), 1u);
    PutText(kText, "abcd");
    EXPECT_EQ(Call(SvcqRequestAppendText_routine, {kSession, kText}).r0, 1u);
    EXPECT_EQ(R32(buf + kSqbCursor), R32(buf)) << "the cursor stays";
}

TEST_F(SvcqBufferTest, UrlsSplitIntoHostPortPathAndScheme) {
    struct Case {
        std::string url;
        u32 ok;
        std::string host, path; // path "-" for none
        u32 port, secure;
    } cases[] = {
        {"http://example.com/auth/login", 1, "example.com", "auth/login", 80, 0},
        {"https://secure.example.com/a", 1, "secure.example.com", "a", 443, 1},
        {"http://host", 1, "host", "-", 80, 0},
        {"http://host:8080", 1, "host", "-", 8080, 0},
        {"https://host:8443/x", 1, "host", "-", 8443, 1}, // the path after a port is not found
        {"http://host/", 1, "host", "", 80, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        PutText(kText, c.url);
        for (u32 off : {kSqsHost, kSqsPath, kSqsSecure}) W32(kSession + off, 0x5A5A5A5A);
        W8(kSession + kSqsPort, 0x5A), W8(kSession + kSqsPort + 1, 0x5A);
        fentest::MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Call(SvcqUrlParse_routine, {kSession, kText}).r0, c.ok);
        // The host just past the scheme in the copy, the path after its slash or none, the port and
        // scheme; the copy's bytes (split in place) are read back below.
        const u32 hostAt = kSession + kSqsUrl + (c.secure ? 8 : 7);
        const u32 pathAt = c.path == "-" ? 0 : hostAt + static_cast<u32>(c.host.size()) + 1;
        watch.ExpectChanges(std::vector<fentest::ChangedBytes>{fentest::At32(kSession + kSqsHost, hostAt),
                                                               fentest::At32(kSession + kSqsPath, pathAt),
                                                               fentest::At16(kSession + kSqsPort, c.port),
                                                               fentest::At32(kSession + kSqsSecure, c.secure)} +
                            watch.AsLeftWithin({{kSession + kSqsUrl, kSession + kSqsUrl + kSvcqUrlBytes}}));
        EXPECT_EQ(Text(R32(kSession + kSqsHost)), c.host);
        const u32 path = R32(kSession + kSqsPath);
        EXPECT_EQ(path == 0 ? std::string("-") : Text(path), c.path);
        EXPECT_EQ(R16(kSession + kSqsPort), c.port);
        EXPECT_EQ(R32(kSession + kSqsSecure), c.secure);
        const u32 host = R32(kSession + kSqsHost);
        EXPECT_TRUE(host > kSession + kSqsUrl && host < kSession + kSqsUrl + kSvcqUrlBytes) << "inside the copy";
    }
}

TEST_F(SvcqBufferTest, UrlsOfOtherSchemesOrTooLongAreRejected) {
    PutText(kText, "ftp://host/x");
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqUrlParse_routine, {kSession, kText}).r0, 0u);
        // Refused by its scheme: the copy is all it made.
        watch.ExpectChanges(watch.AsLeftWithin({{kSession + kSqsUrl, kSession + kSqsUrl + kSvcqUrlBytes}}));
    }
    const std::string base = "http://h/";
    PutText(kText, base + std::string(255 - base.size(), 'p'));
    EXPECT_EQ(Call(SvcqUrlParse_routine, {kSession, kText}).r0, 1u) << "255 characters";
    EXPECT_EQ(Text(R32(kSession + kSqsPath)).size(), 255u - base.size());
    EXPECT_EQ(R8(kSession + kSqsUrl + 255), 0u) << "the copy keeps its terminator";
    // Refused by its length before any copy: the 255-character copy stays.
    for (u32 n : {256u, 300u}) {
        PutText(kText, base + std::string(n - base.size(), 'q'));
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqUrlParse_routine, {kSession, kText}).r0, 0u) << n << " characters";
        watch.ExpectUnchanged();
    }
}

TEST_F(SvcqBufferTest, ClearBit15ReportsWhetherTheBitWasSet) {
    struct Case {
        u32 value, result;
        bool set;
    } cases[] = {{0x8001, 0x0001, true}, {0x0001, 0x0001, false}, {0xFFFF, 0x7FFF, true}, {0x10000, 0x10000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        fentest::MemoryWatch watch = WatchMemory();
        const auto out = Call(SvcqClearBit15_routine, {c.value});
        watch.ExpectUnchanged();
        EXPECT_EQ(out.r0, c.result);
        EXPECT_EQ(out.z == 0, c.set);
        EXPECT_EQ(out.c, 0u);
        if (!c.set) {
            EXPECT_EQ(out.n, 0u);
        }
    }
}

} // namespace
} // namespace svcq_buffers_test
