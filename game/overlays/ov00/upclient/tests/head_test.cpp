// State 5: the request head byte for byte (methods, targets through a proxy,
// the Host header's two forms, the default header an extra header replaces,
// the body's length and type), sent over several steps, and as records.
#include <cstdlib>

#include "game/overlays/ov00/upclient/tests/upclient_fixture.h"

namespace upclient_test {
namespace {

class UpHeadTest : public UpClientTest {
protected:
    static constexpr u32 kTexts = 0x0210A000, kProxyRecord = 0x0210A800, kSet = 0x0210A900, kFormatter = 0x02050000,
                         kProgress = 0x02081000, kWriteHook = 0x02070008, kSocket = 0x02150000;
    u32 req = 0, textAt = kTexts;
    u32 perFlush = 0x7FFFFFFF; // bytes the socket takes per step
    std::vector<u32> notified;

    u32 Text(const std::string& s) {
        const u32 at = textAt;
        PlantString(at, s);
        textAt += (static_cast<u32>(s.size()) + 4) & ~3u;
        return at;
    }
    void SetUp() override {
        UpClientTest::SetUp();
        const std::pair<u32, const char*> texts[] = {
            {kUpHttpsMethodBodyPool, "POST "},
            {kUpHttpsMethodModeThreePool, "HEAD "},
            {kUpHttpsMethodPool, "GET "},
            {kUpHttpsRequestLineTailPool, " HTTP/1.1\r\n"},
            {kUpHttpsHostNamePool, "Host"},
            {kUpHttpsHostPrefixPool, "Host: "},
            {kUpHttpsHeadLineEndPool, "\r\n"},
            {kUpHttpsDefaultHeaderNamePool, "User-Agent"},
            {kUpHttpsDefaultHeaderValuePool, "Fen"},
            {kUpHttpsFixedHeaderNamePool, "Connection"},
            {kUpHttpsFixedHeaderFirstPool, "keep-alive"},
            {kUpHttpsFixedHeaderSecondPool, "close"},
            {kUpHttpsLengthFormatPool, "%d"},
            {kUpHttpsLengthNamePool, "Content-Length"},
            {kUpHttpsTypeNamePool, "Content-Type"},
            {kUpHttpsContentTypeFormPool, "application/x-www-form-urlencoded"},
        };
        for (const auto& [pool, text] : texts) Plant32(pool, Text(text));
        Plant32(kUpHttpsHeadProxyPool, kProxyRecord);
        Plant32(kProxyRecord, 0);
        Plant32(0x02079118, kFormatter);
        Fake(kFormatter, [this](u32* r) {
            EXPECT_EQ(String(r[2]), "%d");
            const std::string text = std::to_string(static_cast<s32>(RecompRead32(r[3])));
            PlantString(r[0], text);
            return static_cast<u32>(text.size());
        });
        // The socket takes perFlush bytes a step, then reports itself not writable.
        Fake(ULibSockPoll_routine.address, [this](u32* r) {
            if (pollFails) return ~0u;
            if (r[2]) Plant32(r[2], budget > 0 ? 1 : 0);
            if (r[3]) Plant32(r[3], 0);
            return budget > 0 ? 1u : 0u;
        });
        Fake(ULibSockSend_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSocket);
            const u32 n = std::min(budget, r[2]);
            sent += String(r[1], n);
            budget -= n;
            return n;
        });
        SetSocketError(static_cast<u32>(-40));
        Fake(kProgress, [this](u32* r) { notified.push_back(r[1]); });
        req = Create();
        Plant32(req + kUhrSocket, kSocket);
        Plant32(req + kUhrProgressCallback, kProgress);
        Plant32(req + kUhrState, 5);
        Plant32(req + kUhrUrl, OwnedText("http://a.example:8080/p"));
        Plant32(req + kUhrHost, OwnedText("a.example"));
        Plant32(req + kUhrPath, OwnedText("/p"));
        Plant32(req + kUhrHostPort, 80);
    }
    std::string sent; // what the socket took
    u32 budget = 0, pollFails = 0;
    void Head() {
        budget = perFlush;
        Call(UpHttpsStateSendHead_routine, {req});
    }
};

TEST_F(UpHeadTest, HeadsAreComposedFromTheRequestsFields) {
    struct Case {
        const char* what;
        u32 port, mode, body, bodyDone, proxy, globalProxy, headerSelect;
        const char* extra;
        const char* head;
        u32 next;
    } cases[] = {
        {"a plain GET", 80, 0, 0, 0, 0, 0, 0, nullptr,
         "GET /p HTTP/1.1\r\nHost: a.example\r\nUser-Agent: Fen\r\nConnection: close\r\n\r\n", 7},
        {"a form POST through the request's proxy, on another port, with the default header replaced", 8080, 0, 1, 0,
         1, 0, 1, "User-Agent: X\r\n",
         "POST http://a.example:8080/p HTTP/1.1\r\nHost: a.example:8080\r\nConnection: keep-alive\r\n"
         "Content-Length: 7\r\nContent-Type: application/x-www-form-urlencoded\r\nUser-Agent: X\r\n\r\n",
         6},
        {"the global proxy and port 443", 443, 0, 0, 0, 0, 1, 0, "X-Agent: user-agent\r\n",
         "GET http://a.example:8080/p HTTP/1.1\r\nHost: a.example:443\r\nUser-Agent: Fen\r\nConnection: close\r\n"
         "X-Agent: user-agent\r\n\r\n",
         7},
        {"a repeat after the body was sent, mode 3", 80, 3, 1, 1, 0, 0, 0, nullptr,
         "HEAD /p HTTP/1.1\r\nHost: a.example\r\nUser-Agent: Fen\r\nConnection: close\r\n\r\n", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sent.clear();
        notified.clear();
        Plant32(req + kUhrState, 5);
        Put16(req + kUhrHostPort, c.port);
        Plant32(req + kUhrMode, c.mode);
        Fill(kSet, 28, 0);
        Plant32(kSet + kUbsParts, 0);
        Plant32(req + kUhrBodySet, c.body ? kSet : 0);
        Plant32(req + kUhrBodyLength, 7);
        Plant32(req + kUhrBodyDone, c.bodyDone);
        Plant32(req + kUhrProxyHost, c.proxy ? Text("proxy") : 0);
        Plant32(kProxyRecord, c.globalProxy ? Text("proxy") : 0);
        Plant32(req + kUhrHeaderSelect, c.headerSelect);
        Plant32(req + kUhrExtraHeaders, c.extra ? Text(c.extra) : 0);
        Head();
        EXPECT_EQ(sent, c.head);
        EXPECT_EQ(Peek32(req + kUhrState), c.next);
        EXPECT_EQ(notified, std::vector<u32>{c.next});
        EXPECT_EQ(Buf(req, kUhrSendBuf, kUbLength), 0u) << "cleared once sent";
    }
}

TEST_F(UpHeadTest, AHeadTheSocketTakesInPiecesIsComposedOnceAndSentOverSteps) {
    perFlush = 30;
    const std::string head = "GET /p HTTP/1.1\r\nHost: a.example\r\nUser-Agent: Fen\r\nConnection: close\r\n\r\n";
    int steps = 0;
    while (Peek32(req + kUhrState) == 5 && steps < 10) Head(), steps++;
    EXPECT_EQ(steps, static_cast<int>((head.size() + 29) / 30));
    EXPECT_EQ(sent, head);
    EXPECT_EQ(Peek32(req + kUhrState), 7u);
    pollFails = 1;
    Plant32(req + kUhrState, 5);
    Head();
    EXPECT_EQ(Peek32(req + kUhrState), 5u) << "a failed flush leaves the state";
}

TEST_F(UpHeadTest, ASecureHeadIsComposedAsPlaintextAndQueuedAsRecords) {
    Plant32(kUpBufRecordLimitPool, 16384);
    Plant32(req + kUhrSslMode, 1);
    Plant32(req + kUhrSslCipherOn, 1);
    Plant32(req + kUhrSslWriteHook, kWriteHook);
    u32 answer = 1;
    Fake(kWriteHook, [this, &answer](u32* r) {
        if (answer != 1) return answer;
        const u32 out = fen::StackArg(0), freeCell = fen::StackArg(1);
        for (u32 i = 0; i < r[3]; i++) Put8(out + i, Peek8(r[2] + i) + 1);
        nds->Poke32(freeCell, RecompRead32(freeCell) - r[3]);
        return 1u;
    });
    perFlush = 0; // nothing goes out yet: the records stay queued
    Head();
    const std::string head = "GET /p HTTP/1.1\r\nHost: a.example\r\nUser-Agent: Fen\r\nConnection: close\r\n\r\n";
    std::string records;
    for (char ch : head) records += static_cast<char>(ch + 1);
    EXPECT_EQ(String(Buf(req, kUhrSendBuf, kUbData), static_cast<u32>(records.size())), records);
    EXPECT_EQ(Buf(req, kUhrSendBuf, kUbLength), records.size());
    EXPECT_EQ(Buf(req, kUhrPlainSendBuf, kUbLength), 0u);
    EXPECT_EQ(Peek32(req + kUhrState), 5u);
    // Record protection failing ends the request with the SSL error.
    Call(UpBufClear_routine, {req + kUhrSendBuf});
    answer = 3;
    Head();
    EXPECT_EQ(Peek32(req + kUhrError), kUpHttpsErrorSsl);
    EXPECT_EQ(Peek32(req + kUhrFinished), 1u);
}

} // namespace
} // namespace upclient_test
