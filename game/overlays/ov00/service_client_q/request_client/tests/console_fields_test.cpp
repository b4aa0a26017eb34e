// The console's request fields on a begun session, against requests worked
// out here with the host model of the 6-bit text form: the console record's
// fields and header lines, and the identity request's fields around them.
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"
#include "game/overlays/ov00/service_client_q/request_client/tests/client_fixture.h"
#include "game/tests/fixture/game_test.h"

namespace svcq_console_fields_test {
namespace {
using namespace svcctest;

constexpr u32 kSession = 0x02122000, kParams = 0x02121000, kUrlText = 0x02121100, kRecord = 0x02121200,
              kNarrow = 0x02121300, kWide = 0x02121340, kMode = 0x02121380, kStation = 0x021213A0,
              kSsidFlag = 0x021213C0;
constexpr u32 kSessionSize = 7192;
const std::string kHead = "POST /q HTTP/1.1\r\nHost: h\r\n";

class SvcqConsoleFieldsTest : public SvcqFixture<fentest::GameTest> {
protected:
    u32 fillResult = 1;
    std::vector<std::pair<u32, u32>> fills;

    void SetUp() override {
        SvcqFixture::SetUp();
        for (u32 a = kSession; a < kSession + kSessionSize; a += 4) W32(a, 0);
        W32(0x022DD1E4, kSessionSize);
        for (u32 pool : {0x022DD1E8u, 0x022DD1F0u}) W32(pool, pool);
        W32(0x022DD1EC, 0x40);
        W32(0x022DD1F4, 0x40);
        PoolText(0x022DD9FC, "POST /%s HTTP/1.1\r\nHost: %s\r\n\r\n");
        PoolText(0x022DDAD8, "%s: %s\r\n");
        PoolText(0x022DDADC, "\r\n\r\n");
        PoolText(0x022DDBE4, "%s=");
        PoolText(0x022DDBE8, "&%s=");
        PoolText(kSvcqPlainSchemePool, "http://");
        PoolText(kSvcqSecureSchemePool, "https://");
        PoolText(kSvcqPortSeparatorPool, ":");
        PoolText(kSvcqPathSeparatorPool, "/");
        // The console fields' names, formats and header names.
        PoolText(0x022DD094, "%d.%d");
        const char* names[] = {"c", "id", "w", "ap", "lk", "g1", "g2", "z", "hw", "lang", "bd", "dt", "own", "ssid"};
        for (u32 i = 0; i < 14; i++) PoolText(0x022DD098 + 4 * i, names[i]);
        PoolText(0x022DD0D0, "%d/%d");
        PoolText(0x022DD0D4, "X-Counts");
        PoolText(0x022DD0D8, "X-Game");
        // The identity request's words.
        W32(0x022DCA4C, kMode);
        for (u32 i = 0; i < 5; i++) W32(kMode + 4 * i, 0);
        PoolText(0x022DCA50, "plain");
        PoolText(0x022DCA54, "mode");
        PoolText(0x022DCA58, "named");
        PoolText(0x022DCA5C, "nick");
        W32(0x022DCA60, kStation);
        W32(0x022DCA64, kSsidFlag);
        W32(kSsidFlag, 0);
        PoolText(0x022DCA68, "more");
        PoolText(0x022DCA6C, "extra");
        PoolText(0x022DCA70, "wide");
        PutText(kUrlText, "http://h/q");
        const u32 words[7] = {kUrlText, 0, 256, kAlloc, kRelease, 0, 0};
        for (u32 i = 0; i < 7; i++) W32(kParams + 4 * i, words[i]);
        PlantRecord(kRecord);
        // (record, station identity) -> 1 with the console record filled, 0 failed.
        Fake(SvcqConsoleRecordFill_routine.address, [this](u32* r) {
            fills.push_back({r[0], r[1]});
            if (fillResult) PlantRecord(r[0]);
            return fillResult;
        });
    }
    // A console record: every text field filled, the owner name "Tom" in 16-bit characters.
    void PlantRecord(u32 at) {
        for (u32 i = 0; i < 148; i++) W8(at + i, 0);
        PutText(at + 0, "1234567890123");
        PutText(at + 14, "4660");
        PutText(at + 21, "ABCD");
        PutText(at + 26, "EF");
        PutText(at + 29, "0");
        PutText(at + 31, "0009BF112233");
        PutText(at + 44, "01");
        PutText(at + 47, "0412");
        PutText(at + 52, "240310120000");
        PutText(at + 65, "001122AABBCC");
        PutText(at + 78, "HomeNet");
        PutText(at + 111, "8");
        PutText(at + 114, "IDENTIFIER");
        for (u32 i = 0; i < 3; i++) W16(at + 126 + 2 * i, std::string("Tom")[i]);
    }
    void Begin() { ASSERT_EQ(Call(SvcqSessionBegin_routine, {kSession, kParams}).r0, 0u); }
    // Leaves the request text 8 bytes of room, so that the next field must grow it, and fails that growth.
    void NoRoom() {
        const u32 buf = kSession + kSqsRequest;
        W32(buf + kSqbEnd, R32(buf + kSqbCursor) + 8);
        W32(buf + kSqbSize, R32(buf + kSqbEnd) - R32(buf + kSqbBase));
        failAlloc = static_cast<u32>(allocs.size());
    }
    std::string Request() { return Text(R32(kSession + kSqsRequest + kSqbBase)); }
    // The request text as `text` with `count` fields: its bytes, cursor and count, nothing else.
    std::vector<fentest::ChangedBytes> RequestRows(const std::string& text, u32 count) {
        const u32 base = R32(kSession + kSqsRequest + kSqbBase);
        std::vector<u8> bytes(text.begin(), text.end());
        bytes.push_back(0);
        return {{base, bytes},
                fentest::At32(kSession + kSqsRequest + kSqbCursor, base + static_cast<u32>(text.size())),
                fentest::At32(kSession + kSqsFieldCount, count)};
    }
    // The console fields as the request carries them.
    static std::string ConsoleBody(bool ssid) {
        std::string body = "c=" + Encode6("3.1");
        const std::pair<const char*, const char*> texts[] = {
            {"id", "1234567890123"},
            {"w", "4660"},
            {"ap", "001122AABBCC"},
            {"lk", "8"},
            {"g1", "ABCD"},
            {"g2", "EF"},
            {"z", "0"},
            {"hw", "0009BF112233"},
            {"lang", "01"},
            {"bd", "0412"},
            {"dt", "240310120000"},
        };
        for (auto [name, text] : texts) body += std::string("&") + name + "=" + Encode6(text);
        body += "&own=" + Encode6(std::string("T\0o\0m\0", 6));
        if (ssid) body += "&ssid=" + Encode6("HomeNet");
        return body;
    }
    static std::string Headers() { return "X-Counts: 3/1\r\nX-Game: ABCD\r\n"; }
};

TEST_F(SvcqConsoleFieldsTest, ConsoleFieldsInTheirOrderWithTheNetworkNameOnlyWhenAsked) {
    for (u32 flag : {0u, 1u, 2u, 0x00010001u}) {
        SCOPED_TRACE(flag);
        Begin();
        fentest::MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Call(SvcqConsoleFieldsAppend_routine, {kSession, kRecord, flag}).r0, 1u);
        watch.ExpectChanges(RequestRows(kHead + Headers() + "\r\n" + ConsoleBody(flag == 1), flag == 1 ? 14 : 13));
    }
}

TEST_F(SvcqConsoleFieldsTest, AFieldThatCannotGrowTheTextFails) {
    Begin();
    NoRoom();
    // The counts field fits the 8 bytes; the identity number's cannot grow them and ends the append.
    EXPECT_EQ(CallChanging(SvcqConsoleFieldsAppend_routine, {kSession, kRecord, 1},
                           RequestRows(kHead + "\r\nc=" + Encode6("3.1"), 2)),
              0u);
}

TEST_F(SvcqConsoleFieldsTest, IdentityFieldsAroundTheConsoleFields) {
    struct Case {
        const char* what;
        u32 mode4, mode12, mode16;
        std::string wide;
        std::string before, after;
        u32 ssidFlag = 0; // the network-name word: the field only when it is 1
    } cases[] = {
        {"plain mode", 0, 0, 0, "", "mode=" + Encode6("plain") + "&", ""},
        {"named mode by word 12", 0, 1, 0, "", "mode=" + Encode6("named") + "&nick=" + Encode6("Kit") + "&", ""},
        {"named mode by word 16", 0, 0, 1, "", "mode=" + Encode6("named") + "&nick=" + Encode6("Kit") + "&", ""},
        // Either word set only in its high half is set.
        {"named mode by word 12's high half", 0, 0x00010000, 0, "",
         "mode=" + Encode6("named") + "&nick=" + Encode6("Kit") + "&", ""},
        {"named mode by word 16's high half", 0, 0, 0x00010000, "",
         "mode=" + Encode6("named") + "&nick=" + Encode6("Kit") + "&", ""},
        {"word 4 of 0x10001: no extra field", 0x00010001, 0, 0, "", "mode=" + Encode6("plain") + "&", ""},
        {"extra field and wide text", 1, 0, 0, "Hi", "mode=" + Encode6("plain") + "&",
         "&extra=" + Encode6("more") + "&wide=" + Encode6(std::string("H\0i\0", 4))},
        {"word 4 other than 1: no extra field", 2, 0, 0, "", "mode=" + Encode6("plain") + "&", ""},
        {"the network name asked", 0, 0, 0, "", "mode=" + Encode6("plain") + "&", "", 1},
        {"a network-name word of 0x10001", 0, 0, 0, "", "mode=" + Encode6("plain") + "&", "", 0x00010001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        W32(kMode + 4, c.mode4);
        W32(kMode + 12, c.mode12);
        W32(kMode + 16, c.mode16);
        W32(kSsidFlag, c.ssidFlag);
        PutText(kNarrow, "Kit");
        for (u32 i = 0; i <= c.wide.size(); i++) W16(kWide + 2 * i, i < c.wide.size() ? c.wide[i] : 0);
        fills.clear();
        Begin();
        fentest::MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Call(SvcqIdentityFieldsAppend_routine, {kSession, kNarrow, kWide}).r0, 0u);
        const u32 count = 13 + (c.mode12 || c.mode16 ? 2 : 1) + (c.mode4 == 1) + !c.wide.empty() + (c.ssidFlag == 1);
        watch.ExpectChanges(
            RequestRows(kHead + Headers() + "\r\n" + c.before + ConsoleBody(c.ssidFlag == 1) + c.after, count));
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].second, kStation);
    }
}

TEST_F(SvcqConsoleFieldsTest, IdentityFieldsReportTheirFailures) {
    Begin();
    fillResult = 0;
    // The mode field only, before the record's fill fails.
    EXPECT_EQ(CallChanging(SvcqIdentityFieldsAppend_routine, {kSession, kNarrow, kWide},
                           RequestRows(kHead + "\r\nmode=" + Encode6("plain"), 1)),
              5u)
        << "no console record";
    fillResult = 1;
    W32(kSsidFlag, 1);
    PutText(kNarrow, "");
    W16(kWide, 0);
    Begin();
    NoRoom();
    EXPECT_EQ(CallChanging(SvcqIdentityFieldsAppend_routine, {kSession, kNarrow, kWide},
                           {fentest::At32(kSession + kSqsFieldCount, 1)}),
              8u)
        << "a field failed";
}


TEST_F(SvcqConsoleFieldsTest, DataBuildFillsTheRecordFromTheStoredIdentity) {
    // The packed identity store behind the station identity's build.
    constexpr u32 kStore = 0x02121400;
    UseIdentityStore(kStore);
    W8(kStore, 0x21);
    W8(kStore + 1, 0x43);
    u32 primary = 0;
    Fake(SvcqConsoleRecordFill_routine.address, [&](u32* r) {
        fills.push_back({r[0], r[1]});
        primary = RecompRead32(r[1]);
        return 1u;
    });
    EXPECT_EQ(CallChanging(SvcqConsoleDataBuild_routine, {kRecord}, {}), 1u) << "the record is the fill's to write";
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].first, kRecord);
    EXPECT_EQ(primary, 0x4321u) << "the identity built on the stack from the store";
    fillResult = 0;
    Fake(SvcqConsoleRecordFill_routine.address, [](u32*) { return 0u; });
    EXPECT_EQ(Call(SvcqConsoleDataBuild_routine, {kRecord}).r0, 0u) << "the fill's answer";
}

} // namespace
} // namespace svcq_console_fields_test
