// Closing, aborting and secure-block release through the real socket-layer
// forwarders, with the socket layer's close and shut-down scripted behind
// their words.
#include <gtest/gtest.h>

#include <string>

#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"
#include "game/overlays/ov00/session_layer_r/http_client/tests/httpc_fixture.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"

namespace ov0_httpc_transport_test {
namespace {
using namespace ov0_httpc_fixture;

constexpr u32 kLayerClose = 0x02006100, kLayerShutdown = 0x02006140, kFreeWord = 0x02108C00, kRequest = 0x02108A00,
              kBlock = 0x02110000;

class HttpTransportTest : public HttpClientTest {
protected:
    void SetUp() override {
        HttpClientTest::SetUp();
        Plant32(kSockCloseTargetPool, kLayerClose);
        Plant32(kSockShutdownTargetPool, kLayerShutdown);
        Plant32(kHttpLoopFreeHookWordPool, kFreeWord);
        Plant32(kFreeWord, kFreeHook);
    }
};

TEST_F(HttpTransportTest, CloseRepeatsWhileTheSocketLayerIsBusy) {
    struct Case {
        std::vector<u32> results;
        u32 sleeps, result;
    } cases[] = {
        {{0}, 0, 0},
        {{kSockCloseBusy, kSockCloseBusy, 0}, 2, 0},
        {{kSockCloseBusy, static_cast<u32>(-39)}, 1, static_cast<u32>(-39)},
    };
    for (const Case& c : cases) {
        size_t next = 0;
        std::vector<u32> sockets, sleeps;
        Fake(kLayerClose, [&](u32* r) -> u32 {
            sockets.push_back(r[0]);
            return c.results[next++];
        });
        // The kernel's sleep waits on an alarm that only a timer interrupt
        // fires; this test runs no guest threads or timer.
        Fake(SysThreadSleep_routine.address, [&](u32* r) { sleeps.push_back(r[0]); });
        EXPECT_EQ(CallChanging(HttpSockCloseWait_routine, {0xDEAD, 7}, {}), c.result);
        EXPECT_EQ(sockets, std::vector<u32>(c.results.size(), 7u));
        EXPECT_EQ(sleeps, std::vector<u32>(c.sleeps, kHttpCloseRetrySleep));
    }
}

TEST_F(HttpTransportTest, AbortShutsBothDirectionsOfAValidSocket) {
    Fake(kLayerShutdown, [](u32* r) -> u32 { return 0x55; });
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(HttpSockAbort_routine, {0x1234, 3}).r0, 0x55u);
    EXPECT_EQ(Call(HttpSockAbort_routine, {0x1234, 0xFFFFFFFF}).r0, 0x1234u) << "no socket: r0 unchanged";
    watch.ExpectUnchanged();
    ExpectCallsTo(kLayerShutdown, {{3, kSockShutdownBoth}}); // (socket, how)
}

TEST_F(HttpTransportTest, SecureBlockFree) {
    // Nothing stored: the blocks go to the free hook as they are.
    Plant32(kBlock + kHsecHostCopy, 0x02150000);
    CallChanging(HttpSecureBlockFree_routine, {kBlock}, {});
    EXPECT_EQ(freed, (std::vector<u32>{0x02150000, kBlock}));
    freed.clear();
    Plant32(kBlock + kHsecHostCopy, 0);
    CallChanging(HttpSecureBlockFree_routine, {kBlock}, {});
    EXPECT_EQ(freed, (std::vector<u32>{kBlock}));
    freed.clear();
    CallChanging(HttpSecureBlockFree_routine, {0}, {});
    EXPECT_TRUE(freed.empty());
}

} // namespace
} // namespace ov0_httpc_transport_test

namespace ov0_httpc_transport_test {
namespace {

constexpr u32 kTransfer = 0x02120000, kCount = 0x02108F00, kData = 0x02130000;

// The socket-level receive and send (untranslated: their error mapping needs
// cancel codes of the game image) are scripted at their addresses.
class HttpStreamTest : public HttpTransportTest {
protected:
    void SetUp() override {
        HttpTransportTest::SetUp();
        Fill(kRequest, kHttpRequestBytes, 0);
        Plant32(kHttpLoopTransferBufferPool, kTransfer);
        Fake(HttpMemCopyB_routine.address, [this](u32* r) {
            for (u32 i = 0; i < r[2]; i++) Put8(r[0] + i, Peek8(r[1] + i));
        });
    }
};

TEST_F(HttpStreamTest, SkipLineStopsAfterCrLf) {
    struct Case {
        std::string bytes;
        u32 last, result; // last: the receive result once the bytes run out
        size_t receives;
    } cases[] = {
        {"a\r\n", 0, 3, 3},
        {"\r\r\n", 0, 3, 3},
        {"\n\r\nxyz", 0, 3, 3},
        {"ab", 0, 0, 3},
        {"a\rb", static_cast<u32>(-1001), static_cast<u32>(-1001), 4},
    };
    for (const Case& c : cases) {
        size_t next = 0, receives = 0;
        // (request, socket, buffer, length, stack word flags) -> bytes received.
        Fake(HttpSockRecv_routine.address, [&](u32* r) -> u32 {
            receives++;
            EXPECT_EQ(r[0], kRequest);
            EXPECT_EQ(r[1], 4u);
            EXPECT_EQ(r[3], 1u);
            EXPECT_EQ(fen::StackArg(0), 0u);
            if (next >= c.bytes.size()) return c.last;
            Put8(r[2], static_cast<u8>(c.bytes[next++]));
            return 1;
        });
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HttpSkipLine_routine, {kRequest, 4}).r0, c.result) << c.bytes;
        watch.ExpectUnchanged(); // each byte read onto the stack
        EXPECT_EQ(receives, c.receives) << c.bytes;
    }
}

TEST_F(HttpStreamTest, BufferedSendsGoOutInFullBuffers) {
    std::string sent;
    std::vector<u32> answers;
    // (request, socket, buffer, count, stack word flags 0) -> bytes sent.
    Fake(HttpSockSend_routine.address, [&](u32* r) -> u32 {
        EXPECT_EQ(r[0], kRequest);
        EXPECT_EQ(r[1], 4u);
        EXPECT_EQ(r[2], kTransfer);
        EXPECT_EQ(r[3], kHttpTransferBufferBytes);
        EXPECT_EQ(fen::StackArg(0), 0u);
        const u32 take = answers.empty() ? r[3] : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        if (static_cast<s32>(take) > 0) {
            const auto bytes = Bytes(r[2], take);
            sent.append(bytes.begin(), bytes.end());
        }
        return take;
    });
    std::string data;
    for (int i = 0; i < 3000; i++) data += static_cast<char>('A' + i % 23);
    PlantBytes(kData, std::vector<u8>(data.begin(), data.end()));

    Plant32(kCount, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HttpSendBuffered_routine, {kRequest, 4, kCount, kData}, {1023}).r0, 1023u);
        watch.ExpectChanges({fentest::At32(kCount, 1023), {kTransfer, Bytes(kData, 1023)}});
    }
    EXPECT_TRUE(sent.empty()) << "1023 bytes stay buffered";
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HttpSendBuffered_routine, {kRequest, 4, kCount, kData + 1023}, {1}).r0, 1u);
        watch.ExpectChanges({fentest::At32(kCount, 0), {kTransfer + 1023, Bytes(kData + 1023, 1)}});
    }
    EXPECT_EQ(sent, data.substr(0, 1024)) << "a full buffer goes at once";

    // A short send keeps the rest at the buffer's front, ahead of new data.
    sent.clear();
    answers = {1000};
    Plant32(kCount, 0);
    EXPECT_EQ(Call(HttpSendBuffered_routine, {kRequest, 4, kCount, kData}, {1100}).r0, 1100u);
    EXPECT_EQ(sent, data.substr(0, 1000));
    EXPECT_EQ(Peek32(kCount), 100u);
    const auto front = Bytes(kTransfer, 100);
    EXPECT_EQ(std::string(front.begin(), front.end()), data.substr(1000, 100));

    // Send results of 0 or less are passed on.
    for (u32 answer : {0u, static_cast<u32>(-1001)}) {
        answers = {answer};
        Plant32(kCount, 0);
        EXPECT_EQ(Call(HttpSendBuffered_routine, {kRequest, 4, kCount, kData}, {2000}).r0, answer);
    }
    // A length of 0 or less sends nothing and comes back as it was.
    for (u32 length : {0u, 0xFFFFFFFBu}) {
        SCOPED_TRACE(length);
        Plant32(kCount, 7);
        const size_t sends = CallsTo(HttpSockSend_routine.address).size();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HttpSendBuffered_routine, {kRequest, 4, kCount, kData}, {length}).r0, length);
        watch.ExpectUnchanged();
        EXPECT_EQ(CallsTo(HttpSockSend_routine.address).size(), sends);
    }
}

TEST_F(HttpStreamTest, CancelledRequestsSendNothing) {
    Plant32(kRequest + kHreqCancel, 1);
    Plant32(kCount, 0);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(HttpSendBuffered_routine, {kRequest, 4, kCount, kData}, {5}).r0, 0xFFFFFFFFu);
    watch.ExpectUnchanged(); // nothing copied, nothing counted
    EXPECT_TRUE(CallsTo(HttpSockSend_routine.address).empty());
}

} // namespace
} // namespace ov0_httpc_transport_test
