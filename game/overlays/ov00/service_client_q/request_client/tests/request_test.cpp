// A session's begin and its request text, byte for byte against hand-written
// requests, and the clear that gives every block back.
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"
#include "game/overlays/ov00/service_client_q/request_client/tests/client_fixture.h"
#include "game/tests/fixture/game_test.h"

namespace svcq_request_test {
namespace {
using namespace svcctest;

constexpr u32 kSession = 0x02122000, kParams = 0x02121000, kUrlText = 0x02121100, kName = 0x02121200,
              kValue = 0x02121300;
constexpr u32 kSessionSize = 7192, kWorkASize = 0x600, kWorkBSize = 0x300;
constexpr u32 kWorkATag = 0x5EA1, kWorkBTag = 0x5EA2, kWorkAFreeTag = 0x5EA3, kWorkBFreeTag = 0x5EA4;

class SvcqRequestTest : public SvcqFixture<fentest::GameTest> {
protected:
    void SetUp() override {
        SvcqFixture::SetUp();
        for (u32 a = kSession; a < kSession + kSessionSize + 64; a += 4) W32(a, 0xA5A5A5A5);
        W32(0x022DD1E4, kSessionSize);
        W32(0x022DD940, kSessionSize);
        W32(0x022DD1E8, kWorkATag);
        W32(0x022DD1EC, kWorkASize);
        W32(0x022DD1F0, kWorkBTag);
        W32(0x022DD1F4, kWorkBSize);
        W32(0x022DD938, kWorkAFreeTag);
        W32(0x022DD93C, kWorkBFreeTag);
        UseRequestTexts();
        Params("http://example.com/auth/login", 0);
    }
    void Params(const std::string& url, u32 lineChoice) {
        PutText(kUrlText, url);
        const u32 words[7] = {kUrlText, lineChoice, 4096, kAlloc, kRelease, 5, 6};
        for (u32 i = 0; i < 7; i++) W32(kParams + 4 * i, words[i]);
    }
    u32 Begin() { return Call(SvcqSessionBegin_routine, {kSession, kParams}).r0; }
    u32 Field(const std::string& name, const std::string& value) {
        PutText(kName, name);
        for (size_t i = 0; i < value.size(); i++) W8(kValue + static_cast<u32>(i), static_cast<u8>(value[i]));
        return Call(SvcqRequestField_routine, {kSession, kName, kValue, static_cast<u32>(value.size())}).r0;
    }
    u32 Finish() { return Call(SvcqRequestFinish_routine, {kSession}).r0; }
    // The session as a begin leaves it before its first failure: zero-filled, the params copied, the counts
    // unset, the work blocks and buffers it got (0 for the one that failed; `url` when the URL was parsed,
    // the parse's own bytes taken as left).
    std::vector<fentest::ChangedBytes> BegunRows(fentest::MemoryWatch& watch, u32 blocks, bool url, u32 status) {
        std::vector<fentest::ChangedBytes> rows{fentest::ZerosAt(kSession, kSessionSize)};
        if (url) rows = rows + watch.AsLeftWithin({{kSession + kSqsUrl, kSession + kSqsConn}});
        for (u32 i = 0; i < 7; i++)
            rows.push_back(fentest::At32(kSession + kSqsParams + 4 * i, R32(kParams + 4 * i)));
        rows.push_back(fentest::At32(kSession + kSqsAnnounced, ~0u));
        rows.push_back(fentest::At32(kSession + kSqsReceived, ~0u));
        const u32 words[] = {kSqsWorkA, kSqsWorkB, kSqsReceive, kSqsRequest};
        for (u32 i = 0; i < 4 && i <= blocks; i++) {
            const u32 at = i < blocks ? allocs[i].address : 0;
            rows.push_back(fentest::At32(kSession + words[i], at));
            if (i >= 2 && at != 0) {
                const u32 cursor = i == 3 ? at + static_cast<u32>(Text(at).size()) : at;
                rows.push_back(fentest::At32(kSession + words[i] + kSqbCursor, cursor));
                rows.push_back(fentest::At32(kSession + words[i] + kSqbEnd, at + allocs[i].size));
                rows.push_back(fentest::At32(kSession + words[i] + kSqbSize, allocs[i].size));
            }
        }
        rows.push_back(fentest::At32(kSession + kSqsStatus, status));
        if (status == 0) rows.push_back(fentest::At8(kSession + kSqsBegun, 255));
        return rows;
    }
    // The session's counts, status and buffer words are stored whole, its begun marker as a byte (the
    // zero fill's words cover it too): a count of 1, a status or the marker over the fill shows its
    // width only here.
    static void ExpectSessionWidths(fentest::MemoryWatch& watch) {
        for (const fentest::BusStore& st : watch.Stores()) {
            if (st.address == kSession + kSqsBegun && st.value == kSvcqBegunMarker) {
                EXPECT_EQ(st.width, 1u) << "the begun marker";
            }
        }
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            for (u32 field : {kSqsStatus, kSqsFieldCount, kSqsAnnounced, kSqsReceived})
                if (a == kSession + field) return 4;
            for (u32 buffer : {kSqsReceive, kSqsRequest})
                for (u32 word : {kSqbBase, kSqbCursor, kSqbEnd, kSqbSize})
                    if (a == kSession + buffer + word) return 4;
            return 0;
        });
    }
    std::string Request() {
        const u32 base = R32(kSession + kSqsRequest + kSqbBase);
        const u32 cursor = R32(kSession + kSqsRequest + kSqbCursor);
        EXPECT_EQ(Text(base).size(), cursor - base) << "the cursor ends the text";
        return Text(base);
    }
};

TEST_F(SvcqRequestTest, BeginCopiesTheParamsAllocatesAndWritesTheRequestLine) {
    fentest::MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Begin(), 0u);
    ASSERT_EQ(allocs.size(), 4u);
    // The heap's bytes are the request text, checked below.
    watch.ExpectChanges(BegunRows(watch, 4, true, 0) + watch.AsLeftWithin({{kHeap, kHeapEnd}}));
    ExpectSessionWidths(watch);
    for (u32 i = 0; i < 7; i++) EXPECT_EQ(R32(kSession + kSqsParams + 4 * i), R32(kParams + 4 * i)) << i;
    EXPECT_EQ(R8(kSession + kSqsBegun), 255u);
    EXPECT_EQ(R32(kSession + kSqsStatus), 0u);
    EXPECT_EQ(R32(kSession + kSqsAnnounced), 0xFFFFFFFFu);
    EXPECT_EQ(R32(kSession + kSqsReceived), 0xFFFFFFFFu);
    EXPECT_EQ(R32(kSession + kSqsFieldCount), 0u) << "the record was zero-filled";
    EXPECT_EQ(R32(kSession + kSqsPairs), 0u);
    const std::string fmt = "POST /%s HTTP/1.1\r\nHost: %s\r\n\r\n";
    ASSERT_EQ(allocs.size(), 4u);
    EXPECT_EQ(allocs[0], (Block{kWorkATag, kWorkASize, R32(kSession + kSqsWorkA)}));
    EXPECT_EQ(allocs[1], (Block{kWorkBTag, kWorkBSize, R32(kSession + kSqsWorkB)}));
    EXPECT_EQ(allocs[2].size, 4096u) << "the receive buffer";
    EXPECT_EQ(R32(kSession + kSqsReceive + kSqbBase), allocs[2].address);
    EXPECT_EQ(allocs[3].size, 11u + fmt.size() + 10u + 1020u) << "host, format, path and the slack";
    EXPECT_EQ(Request(), "POST /auth/login HTTP/1.1\r\nHost: example.com\r\n\r\n");

    Params("http://example.com/x", 1);
    allocs.clear();
    ASSERT_EQ(Begin(), 0u);
    EXPECT_EQ(Request(), "GET /x HTTP/1.0\r\nHost: example.com\r\n\r\n") << "the second request-line format";
    // Any nonzero choice word, one set only in its high half too.
    Params("http://example.com/x", 0x00010000);
    allocs.clear();
    ASSERT_EQ(Begin(), 0u);
    EXPECT_EQ(Request(), "GET /x HTTP/1.0\r\nHost: example.com\r\n\r\n");
}

TEST_F(SvcqRequestTest, BeginFailuresLeaveStatusOne) {
    struct Case {
        const char* what;
        u32 failAt;
        std::string url;
    } cases[] = {
        {"first work block", 0, "http://h/p"},   {"second work block", 1, "http://h/p"},
        {"receive buffer", 2, "http://h/p"},     {"request text", 3, "http://h/p"},
        {"URL of no scheme", ~0u, "gopher://h"},
    };
    Plant32(kSession + kSqsBegun, 0xA5A5A5FF); // a session begun before: the fill clears its marker
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        allocs.clear();
        failAlloc = c.failAt;
        Params(c.url, 0);
        heapNext = kHeap;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Begin(), 1u);
        // Blocks got before the failure stay the session's, for the clear to give back.
        const u32 blocks = c.failAt == ~0u ? 3 : c.failAt;
        watch.ExpectChanges(BegunRows(watch, blocks, c.failAt == ~0u || c.failAt == 3, 1) +
                            watch.AsLeftWithin({{kHeap, kHeapEnd}}));
        ExpectSessionWidths(watch);
    }
}

TEST_F(SvcqRequestTest, FieldsHeadersAndLengthMakeTheWholeRequest) {
    ASSERT_EQ(Begin(), 0u);
    const u32 cursor = R32(kSession + kSqsRequest + kSqbCursor);
    W8(cursor + 10, 0x5A); // past the field's terminator: not the field's
    {
        PutText(kName, "user");
        W8(kValue, 'a'), W8(kValue + 1, 'b');
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqRequestField_routine, {kSession, kName, kValue, 2}).r0, 0u);
        watch.ExpectChanges({fentest::At32(kSession + kSqsFieldCount, 1),
                             fentest::At32(kSession + kSqsRequest + kSqbCursor, cursor + 9),
                             {cursor, {'u', 's', 'e', 'r', '=', 'Y', 'W', 'I', '*', 0}}});
        ExpectSessionWidths(watch);
    }
    EXPECT_EQ(Field("pw", "x"), 0u);
    EXPECT_EQ(Field("empty", ""), 0u);
    EXPECT_EQ(R32(kSession + kSqsFieldCount), 3u);
    ASSERT_EQ(Finish(), 0u);
    EXPECT_EQ(Request(), "POST /auth/login HTTP/1.1\r\n"
                         "Host: example.com\r\n"
                         "Connection: close\r\n"
                         "Content-Length: 24\r\n"
                         "\r\n"
                         "user=YWI*&pw=eA**&empty=");
}

TEST_F(SvcqRequestTest, FinishWithoutABodyAddsNoLengthAndCountsABodyText) {
    ASSERT_EQ(Begin(), 0u);
    ASSERT_EQ(Finish(), 0u);
    EXPECT_EQ(Request(), "POST /auth/login HTTP/1.1\r\nHost: example.com\r\nConnection: close\r\n\r\n");

    ASSERT_EQ(Begin(), 0u);
    const std::string body(123, 'b');
    PutText(kValue, body);
    ASSERT_EQ(Call(SvcqRequestAppendText_routine, {kSession, kValue}).r0, 0u);
    ASSERT_EQ(Finish(), 0u);
    EXPECT_EQ(Request(), "POST /auth/login HTTP/1.1\r\nHost: example.com\r\nConnection: close\r\n"
                         "Content-Length: 123\r\n\r\n" +
                             body);
}

TEST_F(SvcqRequestTest, AFailedFieldStillCountsAndLeavesTheTextWellFormed) {
    ASSERT_EQ(Begin(), 0u);
    failAlloc = 4; // the growth the long value needs
    PutText(kName, "big");
    for (u32 i = 0; i < 1000; i++) W8(kValue + i, 'z');
    const u32 request = R32(kSession + kSqsRequest);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqRequestField_routine, {kSession, kName, kValue, 1000}).r0, 1u);
    // The count only: the text and its buffer as they were (the grow's null block leaves nothing behind).
    watch.ExpectChanges({fentest::At32(kSession + kSqsFieldCount, 1)});
    ExpectSessionWidths(watch);
    EXPECT_EQ(R32(kSession + kSqsRequest), request);
    EXPECT_EQ(Request(), "POST /auth/login HTTP/1.1\r\nHost: example.com\r\n\r\n");
    EXPECT_EQ(R32(kSession + kSqsFieldCount), 1u);
    EXPECT_EQ(Field("a", "b"), 0u);
    EXPECT_EQ(Request(), "POST /auth/login HTTP/1.1\r\nHost: example.com\r\n\r\n&a=Yg**") << "the next-field format";
}

TEST_F(SvcqRequestTest, AValueTheEncoderRefusesFailsAfterTheNamePart) {
    ASSERT_EQ(Begin(), 0u);
    const std::string head = Request();
    int encodes = 0;
    Spy(SvcqFieldEncode_routine.address, [&](u32* r) {
        if (++encodes == 2) {
            r[0] = 0xFFFFFFF0;
            return;
        }
        fentest::RunReal(SvcqFieldEncode);
    });
    PutText(kName, "a");
    W8(kValue, 'b');
    const u32 cursor = R32(kSession + kSqsRequest + kSqbCursor), end = R32(kSession + kSqsRequest + kSqbEnd);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqRequestField_routine, {kSession, kName, kValue, 1}).r0, 1u);
    // (value, length, output, room): first for the length alone, then after the name part.
    ExpectCallsTo(SvcqFieldEncode_routine.address, {{kValue, 1, 0, 0}, {kValue, 1, cursor + 2, end - cursor - 3}});
    // The count and the name part; the cursor stays behind it and nothing is written past it.
    watch.ExpectChanges({fentest::At32(kSession + kSqsFieldCount, 1),
                         fentest::At32(kSession + kSqsRequest + kSqbCursor, cursor + 2),
                         {cursor, {'a', '=', 0}}});
    ExpectSessionWidths(watch);
    EXPECT_EQ(Request(), head + "a=");
}

TEST_F(SvcqRequestTest, LongFieldsGrowTheTextAsTheyNeed) {
    ASSERT_EQ(Begin(), 0u);
    const std::string value(1000, 'z');
    PutText(kName, "big");
    for (u32 i = 0; i < 1000; i++) W8(kValue + i, 'z');
    const u32 request = R32(kSession + kSqsRequest), head = R32(kSession + kSqsRequest + kSqbCursor) - request;
    fentest::MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Call(SvcqRequestField_routine, {kSession, kName, kValue, 1000}).r0, 0u);
    ASSERT_EQ(allocs.size(), 5u) << "one growth";
    const u32 grown = allocs[4].address, text = head + 4 + static_cast<u32>(Encode6(value).size());
    // The old block given back, the text moved into the new one (its bytes checked below).
    EXPECT_EQ(frees, (std::vector<Freed>{{R32(kSvcqBufferGrowFreeTagPool), request, 0}}));
    watch.ExpectChanges(
        watch.AsLeftWithin({{kHeap, kHeapEnd}}) +
        std::vector<fentest::ChangedBytes>{fentest::At32(kSession + kSqsFieldCount, 1),
                                           fentest::At32(kSession + kSqsRequest + kSqbBase, grown),
                                           fentest::At32(kSession + kSqsRequest + kSqbCursor, grown + text),
                                           fentest::At32(kSession + kSqsRequest + kSqbEnd, grown + allocs[4].size),
                                           fentest::At32(kSession + kSqsRequest + kSqbSize, allocs[4].size)});
    ExpectSessionWidths(watch);
    EXPECT_EQ(Request(), "POST /auth/login HTTP/1.1\r\nHost: example.com\r\n\r\nbig=" + Encode6(value));
}

TEST_F(SvcqRequestTest, AHeaderIntoAFullTextGrowsByTheMissingAmountPlusOne) {
    W32(kSession + kSqsAlloc, kAlloc);
    W32(kSession + kSqsRelease, kRelease);
    const u32 block = 0x02124000;
    PutText(block, "GET\r\n\r\n");
    const u32 words[4] = {block, block + 7, block + 8, 8}; // one byte left: the terminator's
    for (u32 i = 0; i < 4; i++) W32(kSession + kSqsRequest + 4 * i, words[i]);
    PutText(kName, "A");
    PutText(kValue, "b");
    ASSERT_EQ(Call(SvcqRequestHeaderAdd_routine, {kSession, kName, kValue}).r0, 0u);
    ASSERT_EQ(allocs.size(), 1u);
    EXPECT_EQ(allocs[0].size, 8u + 6u) << "the line of 6 and its terminator into 1 byte of room";
    EXPECT_EQ(Request(), "GET\r\nA: b\r\n\r\n");
}

TEST_F(SvcqRequestTest, AUrlWithoutAPathAsksForTheEmptyPath) {
    Params("http://example.com", 0);
    ASSERT_EQ(Begin(), 0u);
    EXPECT_EQ(R32(kSession + kSqsPath), 0u) << "the URL words keep their form";
    EXPECT_EQ(Request(), "POST / HTTP/1.1\r\nHost: example.com\r\n\r\n");
}

TEST_F(SvcqRequestTest, AHeaderOrLengthWithoutABlankLineFails) {
    W32(kSession + kSqsAlloc, kAlloc);
    W32(kSession + kSqsRelease, kRelease);
    const u32 block = 0x02124000;
    PutText(block, "GET\r\n");
    const u32 words[4] = {block, block + 5, block + 64, 64};
    for (u32 i = 0; i < 4; i++) W32(kSession + kSqsRequest + 4 * i, words[i]);
    PutText(kName, "A");
    PutText(kValue, "b");
    // Nothing written, in the text or outside it.
    EXPECT_EQ(CallChanging(SvcqRequestHeaderAdd_routine, {kSession, kName, kValue}, {}), 1u);
    EXPECT_EQ(CallChanging(SvcqRequestFinish_routine, {kSession}, {}), 1u);
    EXPECT_EQ(Request(), "GET\r\n");
}

TEST_F(SvcqRequestTest, ClearGivesBackEveryBlockAndZeroFills) {
    ASSERT_EQ(Begin(), 0u);
    const u32 pairName = 0x02125000, pairValue = 0x02125100;
    W32(kSession + kSqsPairs, pairName);
    W32(kSession + kSqsPairs + 4, pairValue);
    const u32 workA = R32(kSession + kSqsWorkA), workB = R32(kSession + kSqsWorkB);
    const u32 receive = R32(kSession + kSqsReceive), request = R32(kSession + kSqsRequest);
    CallChanging(SvcqSessionClear_routine, {kSession}, {fentest::ZerosAt(kSession, kSessionSize)}); // no further
    EXPECT_EQ(frees, (std::vector<Freed>{{0x022DE474, pairName, 0},
                                         {0x022DE478, pairValue, 0},
                                         {kSvcqBufferFreeTagPool, receive, 0},
                                         {kSvcqBufferFreeTagPool, request, 0},
                                         {kWorkAFreeTag, workA, 0},
                                         {kWorkBFreeTag, workB, 0}}));

    frees.clear();
    CallChanging(SvcqSessionClear_routine, {0}, {});
    EXPECT_TRUE(frees.empty());
}

TEST_F(SvcqRequestTest, ClearAfterABeginThatFailedReleasesWhatItHeld) {
    failAlloc = 1;
    ASSERT_EQ(Begin(), 1u);
    const u32 workA = R32(kSession + kSqsWorkA);
    CallChanging(SvcqSessionClear_routine, {kSession}, {fentest::ZerosAt(kSession, kSessionSize)});
    EXPECT_EQ(frees, (std::vector<Freed>{{kWorkAFreeTag, workA, 0}}));
}

} // namespace
} // namespace svcq_request_test
