// Sending on a direct link with the reserve below the connection's free
// space, flushing buffers whole or in chunks, and compacting them, over a
// started extension block: its sends leave a real datagram socket as UDP
// frames. A send the socket ends (-15) is a failure the real layer does not
// give here; that case and those that send nothing stay on the block whose
// socket wrappers are doubled.
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/tests/ulink_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/tests/ulink_ip_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/ulink_layout.h"

namespace ulink_test {
namespace wire {

constexpr u32 kAddr = 0x0A00000B, kPort = 0xC234; // past the halfword's sign
constexpr u32 kGone = 0x02117000, kBuf = 0x02117100;

class DocLinkWireTest : public ULinkBlockTest {};

TEST_F(DocLinkWireTest, FlushTellsAGoneConnectionAndLeavesTheFlagWithNothingPending) {
    struct Case {
        const char* what;
        bool connected;
        u32 state, compact, consumed;
        u32 sent, gone;
        bool datagram; // the send's result is not looked at: one the entry refuses counts as sent
    };
    const Case cases[] = {
        {"connecting", true, kUpPeerStateHelloSent, 1, 0, 3, 0, false},
        {"connected", true, kUpPeerStateConnected, 1, 0, 3, 0, true},
        {"connected, advancing", true, kUpPeerStateConnected, 0, 1, 2, 0, true},
        {"refused", true, kUpPeerStateRefused, 1, 0, 3, 0, false},
        {"closed: the bytes still count as sent", true, kUpPeerStateClosed, 1, 0, 3, 1, false},
        {"no connection", false, 0, 1, 0, 0, 1, false},
    };
    u32 port = kPort;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        port++;
        if (c.connected) Connect(kAddr, port, c.state);
        PlantBuffer(kBuf, "abc", c.consumed);
        const u32 data = Peek32(kBuf + kDocTextData);
        Plant32(kGone, 0xAAAA);
        wire.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocLinkFlush_routine, {kHandle, kAddr, port, kBuf}, {kGone, c.compact}).r0, 0u);
        // Compacting moves the rest and its zero to the front; advancing counts the bytes sent.
        std::vector<fentest::ChangedBytes> rows = {fentest::At32(kGone, c.gone)};
        const bool moved = c.compact != 0 && c.sent != 0;
        rows.push_back(fentest::At32(kBuf + kDocTextLength, moved ? 3 - c.sent : 3));
        rows.push_back(fentest::At32(kBuf + kDocLinkBufConsumed, c.compact != 0 ? c.consumed : c.consumed + c.sent));
        if (moved) rows.push_back(fentest::At8(data, 0));
        watch.ExpectChangesWithin({{kBuf, kBuf + kDocLinkBufBytes}, {kGone, kGone + 4}, {data, data + 4}}, rows);
        ASSERT_EQ(wire.size(), c.datagram ? 1u : 0u);
        if (c.datagram) {
            const std::vector<u8>& bytes = wire[0].bytes;
            EXPECT_EQ(std::string(bytes.end() - c.sent, bytes.end()), std::string("abc").substr(c.consumed));
        }
    }
    wire.clear();
    fentest::callLog.calls.clear();
    PlantBuffer(kBuf, "abc", 3);
    Plant32(kGone, 0xAAAA);
    EXPECT_EQ(CallChanging(DocLinkFlush_routine, {kHandle, kAddr, kPort, kBuf}, {}), 0u);
    EXPECT_TRUE(wire.empty());
    ExpectCallList({});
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
        {"one consumed", "abc", 1, "bc"},
        {"all consumed", "abc", 3, ""},
        {"64 KiB consumed: the count and length are whole words", std::string(0x10000, 'q') + "tail", 0x10000,
         "tail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlantBuffer(kBuf, c.bytes, c.consumed);
        const u32 data = Peek32(kBuf + kDocTextData);
        std::vector<u8> front(c.left.begin(), c.left.end());
        front.push_back(0);
        EXPECT_EQ(CallChanging(DocLinkBufferCompact_routine, {kHandle, kBuf},
                               {{data, front},
                                fentest::At32(kBuf + kDocLinkBufConsumed, 0),
                                fentest::At32(kBuf + kDocTextLength, static_cast<u32>(c.left.size()))}),
                  0u);
    }
    // Nothing consumed, a buffer without data, no buffer: left alone.
    PlantBuffer(kBuf, "abc", 0);
    EXPECT_EQ(CallChanging(DocLinkBufferCompact_routine, {kHandle, kBuf}, {}), 0u);
    Fill(kBuf, kDocLinkBufBytes, 0);
    Plant32(kBuf + kDocTextLength, 9), Plant32(kBuf + kDocLinkBufConsumed, 4);
    EXPECT_EQ(CallChanging(DocLinkBufferCompact_routine, {kHandle, kBuf}, {}), 0u);
    EXPECT_EQ(CallChanging(DocLinkBufferCompact_routine, {kHandle, 0}, {}), 0u);
}

class DocLinkWireIpTest : public ULinkIpTest {
protected:
    // 10.0.0.5 as it lies in memory and as the frame carries it.
    static constexpr u32 kPeer = 0x0500000A, kWirePeer = 0x0A000005;
    static constexpr u32 kText = 0x02103000, kFlag = 0x02103800, kBuffer = 0x02103900, kElement = 0x02103A00;
};

TEST_F(DocLinkWireIpTest, SendBytesSendsWhatFitsBelowTheReserveAndBuffersTheRest) {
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
    Start([&] {
        StartBlock();
        u32 port = kPort;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            frames.clear();
            port++;
            if (c.connected) SetFree(Connect(kPeer, port, c.state), c.free);
            const u32 link = NewLink(7, 1, kPeer, port);
            const std::string bytes = Pattern(c.n);
            PlantText(kText, bytes);
            // The caller's bytes are only read; what stays behind is read below.
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(DocLinkSendBytes_routine.address, {kHandle, link, kText, c.n}), 0u);
            watch.ExpectChangesWithin({{kText, kText + 0x100}}, {});
            if (c.datagram) {
                EXPECT_EQ(frames, Frames(kWirePeer, port, {bytes.substr(0, c.direct)}));
            } else {
                EXPECT_TRUE(frames.empty());
            }
            EXPECT_EQ(Pending(link + kDocLinkSend), bytes.substr(c.direct));
        }
    });
    ASSERT_TRUE(ended);
}

TEST_F(DocLinkWireIpTest, SendBytesNeverOvertakesBufferedOrQueuedBytes) {
    Start([&] {
        StartBlock();
        const u32 e = Connect(kPeer, kPort);
        PlantText(kText, "xyz");
        // Zero bytes touch nothing at all.
        const u32 idle = NewLink(7, 1, kPeer, kPort);
        {
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(DocLinkSendBytes_routine.address, {kHandle, idle, kText, 0}), 0u);
            watch.ExpectUnchanged();
        }
        EXPECT_TRUE(CallsTo(DocExtContextGet_routine.address).empty()) << "the block is not asked";
        EXPECT_EQ(Rd(idle + kDocLinkSend + kDocTextData), 0u);

        // Bytes already in the send buffer: new ones go behind them.
        const u32 buffered = NewLink(8, 1, kPeer, kPort);
        EXPECT_EQ(Call(DocLinkSendBytes_routine.address, {kHandle, buffered, kText, 3}), 0u);
        EXPECT_EQ(frames, Frames(kWirePeer, kPort, {"xyz"}));
        SetFree(e, 0);
        EXPECT_EQ(Call(DocLinkSendBytes_routine.address, {kHandle, buffered, kText, 2}), 0u);
        SetFree(e, 500);
        EXPECT_EQ(Call(DocLinkSendBytes_routine.address, {kHandle, buffered, kText + 2, 1}), 0u);
        EXPECT_EQ(frames.size(), 1u);
        EXPECT_EQ(Pending(buffered + kDocLinkSend), "xyz");

        // One queued message waiting: even a single byte is buffered.
        const u32 queued = NewLink(9, 1, kPeer, kPort);
        Fill(kElement, kDocLinkMessageBytes, 0);
        Call(ULibArrayAppend_routine.address, {Rd(queued + kDocLinkQueue), kElement});
        frames.clear();
        EXPECT_EQ(Call(DocLinkSendBytes_routine.address, {kHandle, queued, kText, 1}), 0u);
        EXPECT_TRUE(frames.empty());
        EXPECT_EQ(Pending(queued + kDocLinkSend), "x");

        // The buffer is drained when its whole length and consumed count agree, past a halfword.
        const struct {
            const char* what;
            u32 length, consumed;
            bool direct;
        } drains[] = {{"both 0x10010: drained", 0x10010, 0x10010, true},
                      {"length 0x10 below 0x10010 consumed: not drained", 0x10, 0x10010, false}};
        u32 id = 10;
        for (const auto& d : drains) {
            SCOPED_TRACE(d.what);
            const u32 link = NewLink(id++, 1, kPeer, kPort);
            PlantBuffer(link + kDocLinkSend, std::string(16, 'q'));
            Wr(link + kDocLinkSend + kDocTextLength, d.length),
                Wr(link + kDocLinkSend + kDocLinkBufConsumed, d.consumed);
            frames.clear();
            EXPECT_EQ(Call(DocLinkSendBytes_routine.address, {kHandle, link, kText, 1}), 0u);
            if (d.direct) {
                // The connection's second datagram: "xyz" went first.
                EXPECT_EQ(frames, (std::vector<Bytes_>{UdpFrame(ident++, 1024, kPort, kWirePeer, Message(1, "x"))}));
            } else {
                EXPECT_TRUE(frames.empty());
            }
            EXPECT_EQ(Rd(link + kDocLinkSend + kDocTextLength), d.direct ? d.length : d.length + 1);
        }
    });
    ASSERT_TRUE(ended);
}

TEST_F(DocLinkWireIpTest, SendBytesReportsABufferThatCannotGrow) {
    const std::string bytes = Pattern(60);
    Start([&] {
        StartBlock();
        SetFree(Connect(kPeer, kPort), 50);
        const u32 link = NewLink(7, 1, kPeer, kPort);
        PlantText(kText, bytes);
        appendFails = true;
        EXPECT_EQ(Call(DocLinkSendBytes_routine.address, {kHandle, link, kText, 60}), 1u);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(frames, Frames(kWirePeer, kPort, {bytes.substr(0, 27)})) << "the direct part stays sent";
    EXPECT_EQ(Text(kSession, 22), std::string("append: out of memory") + std::string(1, 0));
}

TEST_F(DocLinkWireIpTest, SendTextSendsTheCharactersWithoutTheZeroWithDelivery) {
    Start([&] {
        StartBlock();
        Connect(kPeer, kPort);
        const u32 link = NewLink(7, 1, kPeer, kPort);
        PlantText(kText, "hello\nworld");
        // All of it goes at once: the text and the link's send buffer stay as they were.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocLinkSendText_routine.address, {kHandle, link, kText}), 0u);
        watch.ExpectChangesWithin(
            {{kText, kText + 64}, {link + kDocLinkSend, link + kDocLinkSend + kDocLinkBufBytes}}, {});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(frames, Frames(kWirePeer, kPort, {"hello\nworld"}));
    EXPECT_TRUE(CallsTo(UpPeerSendUnsequenced_routine.address).empty()) << "links send with delivery";
}

TEST_F(DocLinkWireIpTest, FlushSendsWholeOrInChunksAndCompacts) {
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
    Start([&] {
        StartBlock();
        u32 port = kPort;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            frames.clear();
            port++;
            SetFree(Connect(kPeer, port, c.state), c.free);
            const std::string bytes = Pattern(c.length);
            PlantBuffer(kBuffer, bytes);
            Wr(kFlag, 0xAAAA);
            EXPECT_EQ(Call6(DocLinkFlush_routine.address, {kHandle, kPeer, port, kBuffer}, kFlag, 1), 0u);
            std::vector<std::string> expected;
            u32 at = 0;
            for (u32 n : c.chunks) {
                expected.push_back(bytes.substr(at, n));
                at += n;
            }
            EXPECT_EQ(frames, Frames(kWirePeer, port, expected));
            EXPECT_EQ(Pending(kBuffer), bytes.substr(c.length - c.left));
            EXPECT_EQ(Rd(kBuffer + kDocLinkBufConsumed), 0u);
            EXPECT_EQ(Rd8(Rd(kBuffer + kDocTextData) + c.left), 0u) << "still terminated";
            EXPECT_EQ(Rd(kFlag), 0u);
        }
    });
    ASSERT_TRUE(ended);
}

TEST_F(DocLinkWireIpTest, FlushInAdvanceModeMovesTheConsumedCount) {
    const std::string bytes = Pattern(40);
    Start([&] {
        StartBlock();
        const u32 e = Connect(kPeer, kPort);
        SetFree(e, 100);
        PlantBuffer(kBuffer, bytes, 10);
        const u32 data = Rd(kBuffer + kDocTextData);
        EXPECT_EQ(Call6(DocLinkFlush_routine.address, {kHandle, kPeer, kPort, kBuffer}, kFlag, 0), 0u);
        EXPECT_EQ(frames, Frames(kWirePeer, kPort, {bytes.substr(10)}));
        EXPECT_EQ(Rd(kBuffer + kDocLinkBufConsumed), 40u);
        EXPECT_EQ(Rd(kBuffer + kDocTextLength), 40u);
        EXPECT_EQ(Text(data, 40), bytes) << "the data is not moved";

        // A chunk that goes part of the way advances by that chunk; the
        // entry's sequence goes on from the first message.
        SetFree(e, 60);
        PlantBuffer(kBuffer, bytes + bytes, 5);
        frames.clear();
        EXPECT_EQ(Call6(DocLinkFlush_routine.address, {kHandle, kPeer, kPort, kBuffer}, kFlag, 0), 0u);
        EXPECT_EQ(frames, (std::vector<Bytes_>{
                              UdpFrame(ident, 1024, kPort, kWirePeer, Message(1, (bytes + bytes).substr(5, 37)))}));
        EXPECT_EQ(Rd(kBuffer + kDocLinkBufConsumed), 42u);

        // Counts past 16 bits: a long queued message with its last 24 bytes pending, the consumed
        // count past a halfword already, then carried past one by the send.
        constexpr u32 kLong = 0x02380000;
        const struct { u32 length, consumed; } longRows[] = {{0x10028, 0x10010}, {0x10008, 0xFFF0}};
        u32 sent = 1;
        for (const auto& row : longRows) {
            SCOPED_TRACE(row.consumed);
            const std::string tail = Pattern(row.length - row.consumed);
            PlantText(kLong + row.consumed, tail);
            Wr(kBuffer + kDocTextData, kLong), Wr(kBuffer + kDocTextCapacity, row.length);
            Wr(kBuffer + kDocTextLength, row.length), Wr(kBuffer + kDocLinkBufConsumed, row.consumed);
            SetFree(e, 100);
            frames.clear();
            EXPECT_EQ(Call6(DocLinkFlush_routine.address, {kHandle, kPeer, kPort, kBuffer}, kFlag, 0), 0u);
            EXPECT_EQ(frames,
                      (std::vector<Bytes_>{UdpFrame(ident + sent, 1024, kPort, kWirePeer, Message(sent + 1, tail))}));
            EXPECT_EQ(Rd(kBuffer + kDocLinkBufConsumed), row.length);
            EXPECT_EQ(Rd(kBuffer + kDocTextLength), row.length);
            sent++;
        }
    });
    ASSERT_TRUE(ended);
}

// (handle, link, value) -> 0, and nothing else.
TEST_F(DocLinkWireTest, NopGivesZeroAndChangesNothing) {
    EXPECT_EQ(CallChanging(DocLinkNop_routine, {0x02345678, 0x02345700, 7}, {}), 0u);
}
} // namespace wire
} // namespace ulink_test
