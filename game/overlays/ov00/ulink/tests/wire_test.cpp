// Sending on a direct link with the reserve below the connection's free
// space, flushing buffers whole or in chunks, and compacting them.
#include "game/overlays/ov00/ulink/tests/ulink_fixture.h"

namespace ulink_test {
namespace wire {

constexpr u32 kAddr = 0x0A00000B, kPort = 0x1234;
constexpr u32 kBytes = 0x02118000, kGone = 0x02117000, kBuf = 0x02117100;

class DocLinkWireTest : public ULinkTest {
protected:
    std::string Pattern(u32 n) {
        std::string s;
        for (u32 i = 0; i < n; i++) s.push_back(static_cast<char>('A' + i % 26));
        return s;
    }
    std::vector<std::string> SentBytes() {
        std::vector<std::string> out;
        for (const Sent& s : sent) {
            EXPECT_EQ(s.address, kAddr);
            EXPECT_EQ(s.port, kPort);
            out.push_back(s.bytes);
        }
        return out;
    }
};

TEST_F(DocLinkWireTest, SendBytesSendsWhatFitsBelowTheReserveAndBuffersTheRest) {
    struct Case {
        const char* what;
        u32 n;
        std::vector<u32> space;
        u32 direct; // bytes sent at once
    };
    const Case cases[] = {
        {"fits exactly: 100 with 123 free", 100, {123}, 100},
        {"one byte over: the first 100 go", 101, {123}, 100},
        {"free 23: nothing goes", 40, {23}, 0},
        {"free 10: nothing goes", 40, {10}, 0},
        {"second answer smaller: 24 - 23 = 1 byte", 200, {100, 24}, 1},
        {"second answer larger than n: never more than n", 50, {60, 500}, 50},
        {"no connection: all buffered", 30, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sent.clear();
        conns.clear();
        if (!c.space.empty()) conns[{kAddr, kPort}].space = c.space;
        const u32 link = NewLink(7, 1, kAddr, kPort);
        const std::string bytes = Pattern(c.n);
        PlantString(kBytes, bytes);
        EXPECT_EQ(Call(DocLinkSendBytes_routine, {kHandle, link, kBytes, c.n}).r0, 0u);
        if (c.direct == 0) {
            EXPECT_TRUE(sent.empty());
        } else {
            EXPECT_EQ(SentBytes(), std::vector<std::string>{bytes.substr(0, c.direct)});
        }
        EXPECT_EQ(Pending(link + kDocLinkSend), bytes.substr(c.direct));
    }
}

TEST_F(DocLinkWireTest, SendBytesNeverOvertakesBufferedOrQueuedBytes) {
    conns[{kAddr, kPort}].space = {5000};
    PlantString(kBytes, "xyz");
    // Zero bytes touch nothing at all.
    const u32 idle = NewLink(7, 1, kAddr, kPort);
    EXPECT_EQ(Call(DocLinkSendBytes_routine, {kHandle, idle, kBytes, 0}).r0, 0u);
    EXPECT_TRUE(CallsTo(DocExtSendSpace_routine.address).empty());
    EXPECT_EQ(Peek32(idle + kDocLinkSend + kDocTextData), 0u);

    // Bytes already in the send buffer: new ones go behind them.
    const u32 buffered = NewLink(8, 1, kAddr, kPort);
    EXPECT_EQ(Call(DocLinkSendBytes_routine, {kHandle, buffered, kBytes, 3}).r0, 0u);
    ASSERT_EQ(sent.size(), 1u);
    conns[{kAddr, kPort}].space = {0};
    EXPECT_EQ(Call(DocLinkSendBytes_routine, {kHandle, buffered, kBytes, 2}).r0, 0u);
    conns[{kAddr, kPort}].space = {5000};
    EXPECT_EQ(Call(DocLinkSendBytes_routine, {kHandle, buffered, kBytes + 2, 1}).r0, 0u);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(Pending(buffered + kDocLinkSend), "xyz");

    // One queued message waiting: even a single byte is buffered.
    const u32 queued = NewLink(9, 1, kAddr, kPort);
    const u32 element = kData + 0x100;
    Fill(element, kDocLinkMessageBytes, 0);
    Call(ULibArrayAppend_routine, {Peek32(queued + kDocLinkQueue), element});
    sent.clear();
    EXPECT_EQ(Call(DocLinkSendBytes_routine, {kHandle, queued, kBytes, 1}).r0, 0u);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(Pending(queued + kDocLinkSend), "x");
}

TEST_F(DocLinkWireTest, SendBytesReportsABufferThatCannotGrow) {
    conns[{kAddr, kPort}].space = {50};
    const u32 link = NewLink(7, 1, kAddr, kPort);
    const std::string bytes = Pattern(60);
    PlantString(kBytes, bytes);
    appendFails = true;
    EXPECT_EQ(Call(DocLinkSendBytes_routine, {kHandle, link, kBytes, 60}).r0, 1u);
    EXPECT_EQ(SentBytes(), std::vector<std::string>{bytes.substr(0, 27)}) << "the direct part stays sent";
    EXPECT_EQ(String(kSession), "append: out of memory");
}

TEST_F(DocLinkWireTest, SendTextSendsTheCharactersWithoutTheZero) {
    conns[{kAddr, kPort}].space = {1000};
    const u32 link = NewLink(7, 1, kAddr, kPort);
    PlantString(kBytes, "hello\nworld");
    EXPECT_EQ(Call(DocLinkSendText_routine, {kHandle, link, kBytes}).r0, 0u);
    EXPECT_EQ(SentBytes(), std::vector<std::string>{"hello\nworld"});
}

TEST_F(DocLinkWireTest, FlushSendsWholeOrInChunksAndCompacts) {
    struct Case {
        const char* what;
        u32 length;
        std::vector<u32> space;
        std::vector<u32> results;
        std::vector<u32> chunks; // sizes sent, in order
        u32 left;                // bytes still pending after
    };
    std::vector<u32> by24(20, 24);
    by24.push_back(20);
    const Case cases[] = {
        {"all at once", 100, {123}, {}, {100}, 0},
        {"a refused single send still counts as sent", 100, {200}, {8}, {100}, 0},
        {"chunks of 24, the last one 20", 500, {47}, {}, by24, 0},
        {"free 46: no chunk goes", 500, {46}, {}, {}, 500},
        {"first chunk refused: the buffer stays", 500, {100}, {8}, {77}, 500},
        {"third chunk refused", 500, {100}, {0, 0, 8}, {77, 77, 77}, 346},
        {"space shrinks to 30: stop", 500, {100, 100, 30}, {}, {77}, 423},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sent.clear();
        conns.clear();
        conns[{kAddr, kPort}].space = c.space;
        conns[{kAddr, kPort}].results = c.results;
        const std::string bytes = Pattern(c.length);
        PlantBuffer(kBuf, bytes);
        Plant32(kGone, 0xAAAA);
        EXPECT_EQ(Call(DocLinkFlush_routine, {kHandle, kAddr, kPort, kBuf}, {kGone, 1}).r0, 0u);
        std::vector<std::string> expected;
        u32 at = 0;
        for (u32 n : c.chunks) {
            expected.push_back(bytes.substr(at, n));
            at += n;
        }
        EXPECT_EQ(SentBytes(), expected);
        EXPECT_EQ(Pending(kBuf), bytes.substr(c.length - c.left));
        EXPECT_EQ(Peek32(kBuf + kDocLinkBufConsumed), 0u);
        EXPECT_EQ(Peek8(Peek32(kBuf + kDocTextData) + c.left), 0u) << "still terminated";
        EXPECT_EQ(Peek32(kGone), 0u);
    }
}

TEST_F(DocLinkWireTest, FlushInAdvanceModeMovesTheConsumedCount) {
    conns[{kAddr, kPort}].space = {100};
    const std::string bytes = Pattern(40);
    PlantBuffer(kBuf, bytes, 10);
    const u32 data = Peek32(kBuf + kDocTextData);
    EXPECT_EQ(Call(DocLinkFlush_routine, {kHandle, kAddr, kPort, kBuf}, {kGone, 0}).r0, 0u);
    EXPECT_EQ(SentBytes(), std::vector<std::string>{bytes.substr(10)});
    EXPECT_EQ(Peek32(kBuf + kDocLinkBufConsumed), 40u);
    EXPECT_EQ(Peek32(kBuf + kDocTextLength), 40u);
    EXPECT_EQ(Text(data, 40), bytes) << "the data is not moved";

    // A chunk that goes part of the way advances by that chunk.
    sent.clear();
    conns[{kAddr, kPort}] = Conn{{60, 60, 30}, 0, {}, 0, kDocExtConnected};
    PlantBuffer(kBuf, bytes + bytes, 5);
    EXPECT_EQ(Call(DocLinkFlush_routine, {kHandle, kAddr, kPort, kBuf}, {kGone, 0}).r0, 0u);
    EXPECT_EQ(SentBytes(), std::vector<std::string>{(bytes + bytes).substr(5, 37)});
    EXPECT_EQ(Peek32(kBuf + kDocLinkBufConsumed), 42u);
}

TEST_F(DocLinkWireTest, FlushTellsAGoneConnectionAndLeavesTheFlagWithNothingPending) {
    for (u32 status : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(status);
        conns[{kAddr, kPort}] = Conn{{1000}, 0, {}, 0, status};
        PlantBuffer(kBuf, "abc");
        Plant32(kGone, 0xAAAA);
        Call(DocLinkFlush_routine, {kHandle, kAddr, kPort, kBuf}, {kGone, 1});
        EXPECT_EQ(Peek32(kGone), status == kDocExtGone ? 1u : 0u);
    }
    sent.clear();
    PlantBuffer(kBuf, "abc", 3);
    Plant32(kGone, 0xAAAA);
    EXPECT_EQ(Call(DocLinkFlush_routine, {kHandle, kAddr, kPort, kBuf}, {kGone, 1}).r0, 0u);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(Peek32(kGone), 0xAAAAu);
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
