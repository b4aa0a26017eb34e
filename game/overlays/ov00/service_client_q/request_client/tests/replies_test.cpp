// Reply texts split into pairs, byte for byte against hand-written replies
// (malformed ones included), the lookups over them and the reply date's
// clock offset.
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"
#include "game/overlays/ov00/service_client_q/request_client/tests/client_fixture.h"
#include "game/tests/fixture/game_test.h"

namespace svcq_replies_test {
namespace {
using namespace svcctest;

constexpr u32 kSession = 0x02122000, kReply = 0x02124000, kName = 0x02121200, kDest = 0x02121300;
constexpr u32 kClockRecord = 0x02121400, kMonths = 0x02121500, kDateText = 0x02121600;
constexpr u32 kNameTag = 0x022DE058, kValueTag = 0x022DE05C;

class SvcqReplyTest : public SvcqFixture<fentest::GameTest> {
protected:
    void SetUp() override {
        SvcqFixture::SetUp();
        for (u32 a = kSession; a < kSession + 7200; a += 4) W32(a, 0);
        W32(kSession + kSqsAlloc, kAlloc);
        W32(kSession + kSqsRelease, kRelease);
        W32(kSession + kSqsReceive + kSqbBase, kReply);
        for (u32 pool : {0x022DE058u, 0x022DE05Cu, 0x022DE060u, 0x022DE064u, 0x022DE474u, 0x022DE478u})
            W32(pool, pool);
        PoolText(0x022DE2E8, "\r\n\r\n");
        PoolText(0x022DE2EC, " ");
        PoolText(0x022DE2F0, "_status");
        PoolText(0x022DE2F4, "200");
        PoolText(0x022DE2F8, "\r\n");
        PoolText(0x022DE2FC, ": ");
        PoolText(0x022DE300, "=");
        PoolText(0x022DE304, "&");
    }
    u32 Parse(const std::string& reply, u32 statusOnly = 0) {
        PutText(kReply, reply);
        const u32 result = Call(SvcqReplyParse_routine, {kSession, statusOnly}).r0;
        EXPECT_EQ(Text(kReply), reply) << "every cut byte is put back";
        return result;
    }
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    Pairs Table() {
        Pairs out;
        for (u32 i = 0; i < kSvcqPairCount; i++) {
            const u32 pair = kSession + kSqsPairs + kSvcqPairBytes * i;
            if (R32(pair) == 0) break;
            out.push_back({Text(R32(pair)), Text(R32(pair + 4))});
        }
        return out;
    }
    // A lookup stores nothing.
    u32 Lookup(const std::string& name) {
        PutText(kName, name);
        return CallChanging(SvcqReplyLookup_routine, {kSession, kName}, {});
    }
};

TEST_F(SvcqReplyTest, StatusHeadersAndBodyPairs) {
    const std::string reply =
        "HTTP/1.1 200 OK\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\nContent-Length: 8\r\n\r\na=1&bb=22";
    ASSERT_EQ(Parse(reply), 1u);
    EXPECT_EQ(Table(), (Pairs{{"_status", "200"},
                              {"Date", "Sun, 06 Nov 1994 08:49:37 GMT"},
                              {"Content-Length", "8"},
                              {"a", "1"},
                              {"bb", "22"}}));
    ASSERT_GE(allocs.size(), 2u);
    EXPECT_EQ(allocs[0], (Block{kNameTag, 8, R32(kSession + kSqsPairs)})) << "name and terminator";
    EXPECT_EQ(allocs[1], (Block{kValueTag, 4, R32(kSession + kSqsPairs + 4)}));
}

TEST_F(SvcqReplyTest, ShapesOfReplies) {
    struct Case {
        const char* what;
        std::string reply;
        u32 statusOnly, result;
        Pairs pairs;
    } cases[] = {
        {"status only", "HTTP/1.1 200 OK\r\nX: y\r\n\r\na=1", 1, 1, {{"_status", "200"}}},
        {"another status: no headers", "HTTP/1.1 404 Not Found\r\nX: y\r\n\r\na=1", 0, 1, {{"_status", "404"}}},
        {"no end of headers", "HTTP/1.1 200 OK\r\nX: y\r\n", 0, 0, {}},
        {"no status marker", "HTTP/1.1\r\n\r\n", 0, 0, {}},
        {"no separator anywhere: the body still counts",
         "HTTP/1.1 200 OK\r\nJunk\r\n\r\na=1",
         0,
         1,
         {{"_status", "200"}, {"a", "1"}}},
        {"the separator search runs past its line",
         "HTTP/1.1 200 OK\r\nBad\r\nGood: v\r\n\r\n",
         0,
         1,
         {{"_status", "200"}, {"Bad\r\nGood", "v"}}},
        {"last pair ends at the line end",
         "HTTP/1.1 200 OK\r\n\r\na=1&b=2\r\n",
         0,
         1,
         {{"_status", "200"}, {"a", "1"}, {"b", "2"}}},
        {"empty value and a name without =", "HTTP/1.1 200 OK\r\n\r\nv=&w", 0, 1, {{"_status", "200"}, {"v", ""}}},
        {"status cut short by the text", "\r\n\r\nA 20", 0, 1, {{"_status", "20"}}},
        {"a separator with no line end after it ends the headers, put back",
         "HTTP/1.1 200 OK\r\nA\r\n\r\nb=1: x",
         0,
         1,
         {{"_status", "200"}, {"b", "1: x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (u32 i = 0; i < 64; i++) W32(kSession + kSqsPairs + 4 * i, 0x77777777);
        EXPECT_EQ(Parse(c.reply, c.statusOnly), c.result);
        EXPECT_EQ(Table(), c.pairs);
    }
}

TEST_F(SvcqReplyTest, TheThirtySecondPairFitsAndTheThirtyThirdFails) {
    std::string body;
    for (u32 i = 0; i < 31; i++) body += (i ? "&k" : "k") + std::to_string(i) + "=" + std::to_string(i);
    ASSERT_EQ(Parse("HTTP/1.1 200 OK\r\n\r\n" + body), 1u);
    EXPECT_EQ(Table().size(), 32u) << "the status and 31 body pairs";
    EXPECT_EQ(Text(Lookup("k30")), "30") << "the last pair is looked at";
    // A pair's words just past the table, naming what is looked for.
    PutText(kDest, "k31");
    W32(kSession + kSqsPairs + kSvcqPairBytes * kSvcqPairCount, kDest);
    W32(kSession + kSqsPairs + kSvcqPairBytes * kSvcqPairCount + 4, kDest);
    EXPECT_EQ(Lookup("k31"), 0u) << "and none past it";
    EXPECT_EQ(Parse("HTTP/1.1 200 OK\r\n\r\n" + body + "&last=x"), 0u);
    EXPECT_EQ(Table().size(), 32u) << "the pairs added before stay";
}

TEST_F(SvcqReplyTest, AFailedValueCopyUndoesItsName) {
    failAlloc = 3; // the second pair's value
    EXPECT_EQ(Parse("HTTP/1.1 200 OK\r\n\r\nname=value"), 0u);
    EXPECT_EQ(Table(), (Pairs{{"_status", "200"}}));
    EXPECT_EQ(R32(kSession + kSqsPairs + 8), 0u);
    EXPECT_EQ(R32(kSession + kSqsPairs + 12), 0u);
    EXPECT_EQ(frees, (std::vector<Freed>{{0x022DE060, allocs[2].address, 0}})) << "the name copy, by its undo tag";
}

// The add on its own, over a pair whose words are stale: what a failed
// allocation finds there is given back by its undo tag, never left half set.
TEST_F(SvcqReplyTest, PairAddNeverLeavesHalfAPair) {
    constexpr u32 kDesc = 0x02121700, kNameText = 0x02121780, kValueText = 0x021217C0, kStaleName = 0x0212F0A1,
                  kStaleValue = 0x0212F0B3;
    const u32 table = kSession + kSqsPairs;
    struct Case {
        const char* what;
        u32 count, failAt, result;
        std::vector<Freed> freed;
    } cases[] = {
        {"the last slot", 31, ~0u, 1, {}},
        {"full", 32, ~0u, 0, {}},
        {"no memory for the name: the stale value goes back", 31, 0, 0, {{0x022DE064, kStaleValue, 0}}},
        {"no memory for the value: the name goes back", 31, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        allocs.clear(), frees.clear();
        heapNext = kHeap;
        failAlloc = c.failAt;
        // Every pair up to one past the table stale and distinct; slot 31 is the one added.
        for (u32 i = 0; i <= kSvcqPairCount; i++) {
            W32(table + kSvcqPairBytes * i, kStaleName + 0x100 * (31 - i));
            W32(table + kSvcqPairBytes * i + 4, kStaleValue + 0x100 * (31 - i));
        }
        W32(kDesc + 0, table), W32(kDesc + 4, kSvcqPairCount), W32(kDesc + 8, c.count);
        PutText(kNameText, "Server-Name");
        PutText(kValueText, "gloam");
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqPairAdd_routine, {kSession, kDesc, kNameText, kValueText}).r0, c.result);
        const u32 slot = table + kSvcqPairBytes * 31;
        std::vector<fentest::ChangedBytes> rows;
        std::vector<Block> wantAllocs;
        std::vector<Freed> wantFrees = c.freed;
        if (c.count == 31) {
            wantAllocs.push_back({kNameTag, 12, c.failAt == 0 ? 0 : kHeap});
            if (c.failAt != 0) wantAllocs.push_back({kValueTag, 6, c.failAt == 1 ? 0 : kHeap + 32});
        }
        if (c.result == 1) {
            rows = {fentest::At32(slot, kHeap), fentest::At32(slot + 4, kHeap + 32), fentest::At32(kDesc + 8, 32)};
            EXPECT_EQ(Text(kHeap), "Server-Name");
            EXPECT_EQ(Text(kHeap + 32), "gloam");
        } else if (c.count == 31) {
            rows = {fentest::At32(slot, 0), fentest::At32(slot + 4, 0)};
            if (c.failAt == 1) wantFrees.push_back({0x022DE060, kHeap, 0});
        }
        watch.ExpectChangesWithin({{table, table + kSvcqPairBytes * (kSvcqPairCount + 1)}, {kDesc, kDesc + 12}},
                                  rows);
        EXPECT_EQ(allocs, wantAllocs);
        EXPECT_EQ(frees, wantFrees);
    }
}

TEST_F(SvcqReplyTest, NoReplyTextIsAFailure) {
    W32(kSession + kSqsReceive + kSqbBase, 0);
    EXPECT_EQ(Call(SvcqReplyParse_routine, {kSession, 0}).r0, 0u);
    EXPECT_TRUE(allocs.empty());
}

TEST_F(SvcqReplyTest, LookupsTakeTheFirstExactName) {
    ASSERT_EQ(Parse("HTTP/1.1 200 OK\r\n\r\nid=1&ID=2&id=3"), 1u);
    EXPECT_EQ(Text(Lookup("id")), "1");
    EXPECT_EQ(Text(Lookup("ID")), "2");
    EXPECT_EQ(Lookup("Id"), 0u);
    EXPECT_EQ(Lookup("missing"), 0u);
}

TEST_F(SvcqReplyTest, FieldsDecodeWithTheirTerminatorWhenThereIsRoom) {
    ASSERT_EQ(Parse("HTTP/1.1 200 OK\r\n\r\nt=" + Encode6("hello") + "&bad=QUJDQ&e="), 1u);
    struct Case {
        const char* what;
        std::string name;
        u32 dest, capacity;
        s32 result;
        std::vector<u8> stored; // at the destination
    } cases[] = {
        {"length query", "t", 0, 0, 5, {}},
        {"no room for the terminator", "t", kDest, 5, 5, {'h', 'e', 'l', 'l', 'o'}},
        {"terminated", "t", kDest, 6, 5, {'h', 'e', 'l', 'l', 'o', 0}},
        {"does not fit", "t", kDest, 4, -1, {}},
        {"not a multiple of 4", "bad", kDest, 16, -1, {}},
        {"absent", "absent", kDest, 16, 0, {}},
        {"present but empty", "e", kDest, 16, 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (u32 i = 0; i < 8; i++) W8(kDest + i, 0xEE);
        PutText(kName, c.name);
        std::vector<fentest::ChangedBytes> rows;
        if (!c.stored.empty()) rows.push_back({kDest, c.stored});
        EXPECT_EQ(static_cast<s32>(CallChanging(SvcqReplyField_routine, {kSession, kName, c.dest, c.capacity}, rows)),
                  c.result);
    }
}

TEST_F(SvcqReplyTest, RawFieldsNeedRoomForTheTerminator) {
    ASSERT_EQ(Parse("HTTP/1.1 200 OK\r\n\r\nt=abc"), 1u);
    PutText(kName, "t");
    PutText(kDest, "zzzz");
    EXPECT_EQ(CallChanging(SvcqReplyFieldRaw_routine, {kSession, kName, kDest, 3}, {}), 0u);
    EXPECT_EQ(CallChanging(SvcqReplyFieldRaw_routine, {kSession, kName, kDest, 4}, {{kDest, {'a', 'b', 'c', 0}}}),
              1u);
    PutText(kName, "u");
    EXPECT_EQ(CallChanging(SvcqReplyFieldRaw_routine, {kSession, kName, kDest, 16}, {}), 0u);
}

TEST_F(SvcqReplyTest, PairsReleaseGivesBackBothCopies) {
    const u32 pairs = kSession + kSqsPairs;
    const u32 words[6] = {0x100, 0x104, 0, 0x10C, 0x110, 0};
    for (u32 i = 0; i < 6; i++) W32(pairs + 4 * i, words[i]);
    CallChanging(SvcqPairsRelease_routine, {kSession, pairs, 0}, {});
    EXPECT_TRUE(frees.empty()) << "n below 1";
    CallChanging(SvcqPairsRelease_routine, {kSession, pairs, 3}, {fentest::ZerosAt(pairs, 24)});
    EXPECT_EQ(frees,
              (std::vector<Freed>{
                  {0x022DE474, 0x100, 0}, {0x022DE478, 0x104, 0}, {0x022DE478, 0x10C, 0}, {0x022DE474, 0x110, 0}}));
    for (u32 i = 0; i < 6; i++) EXPECT_EQ(R32(pairs + 4 * i), 0u);
}

// The reply date against the console clock, with the clock read and the day
// count standing in for the system library's (not translated).
class SvcqDateTest : public SvcqReplyTest {
protected:
    u32 clock[7] = {24, 3, 10, 0, 12, 0, 0}; // 2024-03-10 12:00:00
    u32 clockResult = 0;
    void SetUp() override {
        SvcqReplyTest::SetUp();
        PoolText(0x022DF900, "Sun, 06 Nov 1994 08:49:37 GMT");
        W32(0x022DF904, kErrorWord);
        W32(0x022DF90C, kClockRecord);
        W32(0x022DF908, kMonths);
        const char* months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        for (u32 i = 0; i < 12; i++) W32(kMonths + 4 * i, Rom(months[i]));
        for (u32 i = 0; i < 5; i++) W32(kClockRecord + 4 * i, 0x55555555); // every byte set
        // (date record, time record) -> 0 with both filled; nonzero on failure.
        Fake(SysRtcGetDateTime_routine.address, [this](u32* r) {
            for (u32 i = 0; i < 4; i++) RecompWrite32(r[0] + 4 * i, clock[i]);
            for (u32 i = 0; i < 3; i++) RecompWrite32(r[1] + 4 * i, clock[4 + i]);
            return clockResult;
        });
        // (date record) -> days since 2000-01-01, -1 for a month or day out of range.
        Fake(0x02082F30, [](u32* r) {
            const s64 y = 2000 + static_cast<s32>(RecompRead32(r[0])), m = RecompRead32(r[0] + 4),
                      d = RecompRead32(r[0] + 8);
            if (m < 1 || m > 12 || d < 1 || d > 31) return ~0u;
            return static_cast<u32>(DaysFromCivil(y, m, d) - DaysFromCivil(2000, 1, 1));
        });
    }
    // Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
    static s64 DaysFromCivil(s64 y, s64 m, s64 d) {
        y -= m <= 2;
        const s64 era = (y >= 0 ? y : y - 399) / 400;
        const s64 yoe = y - era * 400;
        const s64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    }
    static s64 Seconds(s64 y, s64 m, s64 d, s64 hh, s64 mm, s64 ss) {
        return (DaysFromCivil(y, m, d) - DaysFromCivil(2000, 1, 1)) * 86400 + hh * 3600 + mm * 60 + ss;
    }
    u32 Offset(const std::string& date) {
        PutText(kDateText, date);
        return Call(SvcqReplyDateOffset_routine, {kDateText}).r0;
    }
    s64 Word64(u32 at) { return static_cast<s64>(fen::u64{R32(at + 4)} << 32 | R32(at)); }
};

TEST_F(SvcqDateTest, RecordsTheClockAndItsOffsetFromTheReplyDate) {
    const s64 now = Seconds(2024, 3, 10, 12, 0, 0);
    PutText(kDateText, "Sun, 10 Mar 2024 11:59:00 GMT");
    W32(kErrorWord, 0x5A5A5A5A); // a stale error the conversions clear
    // The record whole: set, the clock and the offset as 64-bit words (the
    // number conversions clear the C library's error word).
    EXPECT_EQ(CallChanging(SvcqReplyDateOffset_routine, {kDateText},
                           {fentest::At32(kErrorWord, 0), fentest::At32(kClockRecord, 1),
                            fentest::At32(kClockRecord + 4, static_cast<u32>(now)),
                            fentest::At32(kClockRecord + 8, static_cast<u32>(now >> 32)),
                            fentest::At32(kClockRecord + 12, 60), fentest::At32(kClockRecord + 16, 0)}),
              1u);

    ASSERT_EQ(Offset("Mon, 01 Jan 2035 00:00:01 GMT"), 1u);
    EXPECT_EQ(Word64(kClockRecord + 12), now - Seconds(2035, 1, 1, 0, 0, 1)) << "a server ahead: negative";
}

TEST_F(SvcqDateTest, RejectedDatesLeaveTheRecord) {
    // The error word is cleared once the numbers are read, after the form and the clock are checked.
    struct Case {
        const char* what;
        std::string date;
        u32 clockResult;
        bool numbersRead;
        u32 clockMonth = 3;
    } cases[] = {
        {"too short", "Sun, 10 Mar 2024 11:59:00 GM", 0, false},
        {"no blank after the day", "Sun, 10-Mar 2024 11:59:00 GMT", 0, false},
        {"no colon", "Sun, 10 Mar 2024 11.59:00 GMT", 0, false},
        {"unknown month", "Sun, 10 Mrz 2024 11:59:00 GMT", 0, true},
        {"month name in another case", "Sun, 10 MAR 2024 11:59:00 GMT", 0, true},
        {"day 0", "Sun, 00 Mar 2024 11:59:00 GMT", 0, true},
        {"clock failure", "Sun, 10 Mar 2024 11:59:00 GMT", 1, false},
        // A clock read that has no seconds count (-1 in both words).
        {"clock month out of range", "Sun, 10 Mar 2024 11:59:00 GMT", 0, false, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clockResult = c.clockResult;
        clock[1] = c.clockMonth;
        PutText(kDateText, c.date);
        W32(kErrorWord, 0x5A5A5A5A);
        EXPECT_EQ(CallChanging(SvcqReplyDateOffset_routine, {kDateText},
                               c.numbersRead ? std::vector<fentest::ChangedBytes>{fentest::At32(kErrorWord, 0)}
                                             : std::vector<fentest::ChangedBytes>{}),
                  0u);
    }
}

} // namespace
} // namespace svcq_replies_test
