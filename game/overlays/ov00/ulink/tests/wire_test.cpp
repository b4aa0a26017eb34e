// Sending on a direct link with the reserve below the connection's free
// space, flushing buffers whole or in chunks, and compacting them, over a
// started extension block whose sends come out as datagrams.
#include "game/overlays/ov00/ulink/tests/ulink_fixture.h"

namespace ulink_test {
namespace wire {

constexpr u32 kAddr = 0x0A00000B, kPort = 0x1234;
constexpr u32 kBytes = 0x02118000, kGone = 0x02117000, kBuf = 0x02117100;

class DocLinkWireTest : public ULinkBlockTest {
protected:
    std::string Pattern(u32 n) {
        std::string s;
        for (u32 i = 0; i < n; i++) s.push_back(static_cast<char>('A' + i % 26));
        return s;
    }
    // The entry's send buffer with exactly `n` bytes free.
    void SetFree(u32 e, u32 n) {
        const u32 used = Peek32(e + kUpPeerEntrySendBuffer + kUpPeerBufPosition);
        ASSERT_LE(used + n, kSendCapacity);
        Plant32(e + kUpPeerEntrySendBuffer + kUpPeerBufCapacity, used + n);
    }
    // One datagram per chunk, numbered from the entry's first sequence.
    static std::vector<std::vector<u8>> Messages(const std::vector<std::string>& chunks) {
        std::vector<std::vector<u8>> out;
        for (u32 i = 0; i < chunks.size(); i++) out.push_back(Message(i, chunks[i]));
        return out;
    }
};

TEST_F(DocLinkWireTest, SendBytesSendsWhatFitsBelowTheReserveAndBuffersTheRest) {
    struct Case {
        const char* what;
        u32 n, free, state;
        bool connected; // a connection record for the peer
        u32 direct;     // bytes counted as sent at once
        bool datagram;
    };
    const Case cases[] = {
        {"fits exactly: 100 with 123 free", 100, 123, kUpPeerStateConnected, true, 100, true},
        {"one byte over: the first 100 go", 101, 123, kUpPeerStateConnected, true, 100, true},
        {"free 24: one byte goes", 40, 24, kUpPeerStateConnected, true, 1, true},
        {"free 23: nothing goes", 40, 23, kUpPeerStateConnected, true, 0, false},
        {"free 10: nothing goes", 40, 10, kUpPeerStateConnected, true, 0, false},
        {"no connection: all buffered", 30, 0, 0, false, 0, false},
        // The send's result is not looked at: bytes a connecting entry refuses are gone.
        {"entry still connecting", 30, 1000, kUpPeerStateRequested, true, 30, false},
    };
    u32 port = kPort;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wire.clear();
        port++;
        if (c.connected) SetFree(Connect(kAddr, port, c.state), c.free);
        const u32 link = NewLink(7, 1, kAddr, port);
        const std::string bytes = Pattern(c.n);
        PlantString(kBytes, bytes);
        EXPECT_EQ(Call(DocLinkSendBytes_routine, {kHandle, link, kBytes, c.n}).r0, 0u);
        if (c.datagram) {
            EXPECT_EQ(WireTo(kAddr, port), Messages({bytes.substr(0, c.direct)}));
        } else {
            EXPECT_TRUE(wire.empty());
        }
        EXPECT_EQ(Pending(link + kDocLinkSend), bytes.substr(c.direct));
    }
}

TEST_F(DocLinkWireTest, SendBytesNeverOvertakesBufferedOrQueuedBytes) {
    const u32 e = Connect(kAddr, kPort);
    PlantString(kBytes, "xyz");
    // Zero bytes touch nothing at all.
    const u32 idle = NewLink(7, 1, kAddr, kPort);
    EXPECT_EQ(Call(DocLinkSendBytes_routine, {kHandle, idle, kBytes, 0}).r0, 0u);
    EXPECT_TRUE(CallsTo(DocExtContextGet_routine.address).empty()) << "the block is not asked";
    EXPECT_EQ(Peek32(idle + kDocLinkSend + kDocTextData), 0u);

    // Bytes already in the send buffer: new ones go behind them.
    const u32 buffered = NewLink(8, 1, kAddr, kPort);
    EXPECT_EQ(Call(DocLinkSendBytes_routine, {kHandle, buffered, kBytes, 3}).r0, 0u);
    ASSERT_EQ(WireTo(kAddr, kPort), Messages({"xyz"}));
    SetFree(e, 0);
    EXPECT_EQ(Call(DocLinkSendBytes_routine, {kHandle, buffered, kBytes, 2}).r0, 0u);
    SetFree(e, 500);
    EXPECT_EQ(Call(DocLinkSendBytes_routine, {kHandle, buffered, kBytes + 2, 1}).r0, 0u);
    EXPECT_EQ(wire.size(), 1u);
    EXPECT_EQ(Pending(buffered + kDocLinkSend), "xyz");

    // One queued message waiting: even a single byte is buffered.
    const u32 queued = NewLink(9, 1, kAddr, kPort);
    const u32 element = kData + 0x100;
    Fill(element, kDocLinkMessageBytes, 0);
    Call(ULibArrayAppend_routine, {Peek32(queued + kDocLinkQueue), element});
    wire.clear();
    EXPECT_EQ(Call(DocLinkSendBytes_routine, {kHandle, queued, kBytes, 1}).r0, 0u);
    EXPECT_TRUE(wire.empty());
    EXPECT_EQ(Pending(queued + kDocLinkSend), "x");
}

TEST_F(DocLinkWireTest, SendBytesReportsABufferThatCannotGrow) {
    SetFree(Connect(kAddr, kPort), 50);
    const u32 link = NewLink(7, 1, kAddr, kPort);
    const std::string bytes = Pattern(60);
    PlantString(kBytes, bytes);
    appendFails = true;
    EXPECT_EQ(Call(DocLinkSendBytes_routine, {kHandle, link, kBytes, 60}).r0, 1u);
    EXPECT_EQ(WireTo(kAddr, kPort), Messages({bytes.substr(0, 27)})) << "the direct part stays sent";
    EXPECT_EQ(String(kSession), "append: out of memory");
}

TEST_F(DocLinkWireTest, SendTextSendsTheCharactersWithoutTheZeroWithDelivery) {
    Connect(kAddr, kPort);
    const u32 link = NewLink(7, 1, kAddr, kPort);
    PlantString(kBytes, "hello\nworld");
    EXPECT_EQ(Call(DocLinkSendText_routine, {kHandle, link, kBytes}).r0, 0u);
    EXPECT_EQ(WireTo(kAddr, kPort), Messages({"hello\nworld"}));
    EXPECT_TRUE(CallsTo(UpPeerSendUnsequenced_routine.address).empty()) << "links send with delivery";
}

TEST_F(DocLinkWireTest, FlushSendsWholeOrInChunksAndCompacts) {
    // A sent message stays in the entry's send buffer until acknowledged, so a
    // chunk of free - 23 leaves no room for the next one.
    struct Case {
        const char* what;
        u32 length, free, state;
        std::vector<u32> chunks; // sizes that come out, in order
        u32 left;                // bytes still pending after
    };
    const Case cases[] = {
        {"all at once", 100, 123, kUpPeerStateConnected, {100}, 0},
        {"a refused single send still counts as sent", 100, 200, kUpPeerStateRequested, {}, 0},
        {"one chunk fills the buffer, the next ask stops", 500, 100, kUpPeerStateConnected, {77}, 423},
        {"free 47: a chunk of 24", 500, 47, kUpPeerStateConnected, {24}, 476},
        {"free 46: no chunk goes", 500, 46, kUpPeerStateConnected, {}, 500},
        {"first chunk refused: the buffer stays", 500, 100, kUpPeerStateRequested, {}, 500},
    };
    u32 port = kPort;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wire.clear();
        port++;
        SetFree(Connect(kAddr, port, c.state), c.free);
        const std::string bytes = Pattern(c.length);
        PlantBuffer(kBuf, bytes);
        Plant32(kGone, 0xAAAA);
        EXPECT_EQ(Call(DocLinkFlush_routine, {kHandle, kAddr, port, kBuf}, {kGone, 1}).r0, 0u);
        std::vector<std::string> expected;
        u32 at = 0;
        for (u32 n : c.chunks) {
            expected.push_back(bytes.substr(at, n));
            at += n;
        }
        EXPECT_EQ(WireTo(kAddr, port), Messages(expected));
        EXPECT_EQ(Pending(kBuf), bytes.substr(c.length - c.left));
        EXPECT_EQ(Peek32(kBuf + kDocLinkBufConsumed), 0u);
        EXPECT_EQ(Peek8(Peek32(kBuf + kDocTextData) + c.left), 0u) << "still terminated";
        EXPECT_EQ(Peek32(kGone), 0u);
    }
}

TEST_F(DocLinkWireTest, FlushInAdvanceModeMovesTheConsumedCount) {
    const u32 e = Connect(kAddr, kPort);
    SetFree(e, 100);
    const std::string bytes = Pattern(40);
    PlantBuffer(kBuf, bytes, 10);
    const u32 data = Peek32(kBuf + kDocTextData);
    EXPECT_EQ(Call(DocLinkFlush_routine, {kHandle, kAddr, kPort, kBuf}, {kGone, 0}).r0, 0u);
    EXPECT_EQ(WireTo(kAddr, kPort), Messages({bytes.substr(10)}));
    EXPECT_EQ(Peek32(kBuf + kDocLinkBufConsumed), 40u);
    EXPECT_EQ(Peek32(kBuf + kDocTextLength), 40u);
    EXPECT_EQ(Text(data, 40), bytes) << "the data is not moved";

    // A chunk that goes part of the way advances by that chunk.
    SetFree(e, 60);
    PlantBuffer(kBuf, bytes + bytes, 5);
    EXPECT_EQ(Call(DocLinkFlush_routine, {kHandle, kAddr, kPort, kBuf}, {kGone, 0}).r0, 0u);
    EXPECT_EQ(WireTo(kAddr, kPort), Messages({bytes.substr(10), (bytes + bytes).substr(5, 37)}));
    EXPECT_EQ(Peek32(kBuf + kDocLinkBufConsumed), 42u);
}

TEST_F(DocLinkWireTest, FlushTellsAGoneConnectionAndLeavesTheFlagWithNothingPending) {
    struct Case {
        const char* what;
        bool connected;
        u32 state, gone;
    };
    const Case cases[] = {
        {"connecting", true, kUpPeerStateHelloSent, 0},
        {"connected", true, kUpPeerStateConnected, 0},
        {"refused", true, kUpPeerStateRefused, 0},
        {"closed", true, kUpPeerStateClosed, 1},
        {"no connection", false, 0, 1},
    };
    u32 port = kPort;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        port++;
        if (c.connected) Connect(kAddr, port, c.state);
        PlantBuffer(kBuf, "abc");
        Plant32(kGone, 0xAAAA);
        Call(DocLinkFlush_routine, {kHandle, kAddr, port, kBuf}, {kGone, 1});
        EXPECT_EQ(Peek32(kGone), c.gone);
    }
    wire.clear();
    fentest::callLog.calls.clear();
    PlantBuffer(kBuf, "abc", 3);
    Plant32(kGone, 0xAAAA);
    EXPECT_EQ(Call(DocLinkFlush_routine, {kHandle, kAddr, kPort, kBuf}, {kGone, 1}).r0, 0u);
    EXPECT_TRUE(wire.empty());
    EXPECT_TRUE(CallsTo(DocExtContextGet_routine.address).empty());
    EXPECT_EQ(Peek32(kGone), 0xAAAAu);
}

TEST_F(DocLinkWireTest, ASendTheSocketEndsLeavesTheConnectionGone) {
    // -15 on a connected entry closes it; the send still counts as taken.
    const u32 e = Connect(kAddr, kPort);
    failFrom = 0;
    failError = static_cast<u32>(-15);
    PlantBuffer(kBuf, "abc");
    Plant32(kGone, 0xAAAA);
    EXPECT_EQ(Call(DocLinkFlush_routine, {kHandle, kAddr, kPort, kBuf}, {kGone, 1}).r0, 0u);
    EXPECT_TRUE(wire.empty());
    EXPECT_EQ(Peek32(e + kUpPeerEntryState), kUpPeerStateClosed);
    EXPECT_EQ(Pending(kBuf), "");
    EXPECT_EQ(Peek32(kGone), 1u);
}

TEST_F(DocLinkWireTest, CompactDropsTheConsumedFront) {
    struct Case {
        const char* what;
        std::string bytes;
        u32 consumed;
        std::string left;
    };
    const Case cases[] = {
        {"part consumed", "header\nbody", 7, "body"},
        {"all consumed", "abc", 3, ""},
        {"nothing consumed", "abc", 0, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlantBuffer(kBuf, c.bytes, c.consumed);
        EXPECT_EQ(Call(DocLinkBufferCompact_routine, {kHandle, kBuf}).r0, 0u);
        EXPECT_EQ(Peek32(kBuf + kDocTextLength), c.left.size());
        EXPECT_EQ(Peek32(kBuf + kDocLinkBufConsumed), 0u);
        EXPECT_EQ(String(Peek32(kBuf + kDocTextData)), c.left);
    }
    // A buffer without data is left alone.
    Fill(kBuf, kDocLinkBufBytes, 0);
    Plant32(kBuf + kDocTextLength, 9), Plant32(kBuf + kDocLinkBufConsumed, 4);
    EXPECT_EQ(Call(DocLinkBufferCompact_routine, {kHandle, kBuf}).r0, 0u);
    EXPECT_EQ(Peek32(kBuf + kDocTextLength), 9u);
    EXPECT_EQ(Call(DocLinkBufferCompact_routine, {kHandle, 0}).r0, 0u);
}

} // namespace wire
} // namespace ulink_test
