// The socket wrappers over the real socket layer and IP stack: the peer on
// the link accepts or refuses a connection, answers data, resets, and sends
// and receives datagrams; the wrappers' results are -1 on each failure with
// the layer's code in the last-error word, which a success leaves alone.
#include <vector>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_ip_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace ulib_sockets_test {
namespace {
using namespace ulib_test;
using socktest::Bytes_;

constexpr u32 Err(s32 code) { return static_cast<u32>(code); }
constexpr u32 kFail = 0xFFFFFFFF;
constexpr u32 kAddr = 0x02130000, kData = 0x02130100, kOut = 0x02130200, kFlags = 0x02130300, kFrom = 0x02130400,
              kLength = 0x02130410;

class ULibSockTest : public ULibIpTest {
protected:
    bool refuse = false;
    u32 peerSeq = kPeerIsn + 1;
    // Each socket-layer poll as it was asked: its record's socket and requested
    // events, then (count, time-out, fourth argument).
    std::vector<std::vector<u32>> polled;

    void SetUp() override {
        ULibIpTest::SetUp();
        Through(SockPoll_routine.address, &SockPoll, [this](u32* r) {
            polled.push_back({Rd(r[0]), static_cast<u32>(Rd16(r[0] + 4)), r[1], r[2], r[3]});
        });
        // The name server answers each datagram to port 53 with "reply!".
        onFrame = [this](const Bytes_& f) {
            if (f.size() < 42 || f[12] != 0x08 || f[13] != 0x00 || f[23] != 17 || iptest::Be16(f, 36) != 53) return;
            toConsole.push_back(
                iptest::UdpDatagram(iptest::Be32(f, 30), kOwnAddr, 53, iptest::Be16(f, 34), Text("reply!")));
        };
        // The peer: a SYN+ACK to a SYN (a reset when it refuses), an ACK to data.
        onSegment = [this](const Segment& s) {
            if (s.flags == kTcpSyn) {
                if (refuse) {
                    PeerSends(s.dport, s.sport, 0, s.seq + 1, kTcpRst | kTcpAckFlag);
                } else {
                    PeerSends(s.dport, s.sport, kPeerIsn, s.seq + 1, kTcpSyn | kTcpAckFlag, {}, 4096);
                }
            } else if (!s.data.empty()) {
                Answer(s, kTcpAckFlag);
            }
        };
        for (u32 i = 0; i < 0x100; i++) nds->ARM9Write8(kData + i, static_cast<u8>('a' + i % 26));
        // 192.168.1.119:80, the peer, behind a length byte the wrappers replace.
        Plant(kAddr, {0x77, 2, 0x00, 0x50, 0xC0, 0xA8, 0x01, 0x77});
    }
    // A wrapper's own effect: on a failure the layer's code in the last-error
    // word (its value is checked by the tests), on a success not a byte of
    // the wrappers' state; of the caller's records only `rows`.
    u32 Wrapped(u32 routine, std::initializer_list<u32> args, std::vector<fentest::ChangedBytes> rows = {},
                std::initializer_list<u32> stack = {}) {
        std::vector<u32> words(stack);
        recomp.regs[13] -= 4 * static_cast<u32>(words.size());
        for (u32 i = 0; i < words.size(); i++) RecompWrite32(recomp.regs[13] + 4 * i, words[i]);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, args);
        if (result == kFail) rows.push_back(fentest::At32(kULibState + kUssLastError, LastError()));
        watch.ExpectChangesWithin({{kULibState, kULibState + 0x400}, {kAddr - 8, kLength + 8}}, rows);
        recomp.regs[13] += 4 * static_cast<u32>(words.size());
        return result;
    }
    u32 Stream() { return Wrapped(ULibSockSocket_routine.address, {2, kSockTypeStream, 0}); }
    u32 Connect(u32 s) { return Wrapped(ULibSockConnect_routine.address, {s, kAddr, 8}); }
    // The three readiness flags after one poll, and its result first.
    std::vector<u32> Poll(u32 s) {
        for (u32 i = 0; i < 12; i++) nds->ARM9Write8(kFlags + i, 0x55);
        polled.clear();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 n = Call(ULibSockPoll_routine.address, {s, kFlags, kFlags + 4, kFlags + 8});
        // One entry asking to read (1) and write (8); the exceptional flag asks nothing; no waiting.
        EXPECT_EQ(polled, (std::vector<std::vector<u32>>{{s, 1 | 8, 1, 0, 0}}));
        const std::vector<u32> out = {n, Rd(kFlags), Rd(kFlags + 4), Rd(kFlags + 8)};
        // Each flag a whole word (0 or 1 over the dirt), nothing beside them.
        watch.ExpectChangesWithin(
            {{kFlags - 8, kFlags + 20}},
            {fentest::At32(kFlags, out[1]), fentest::At32(kFlags + 4, out[2]), fentest::At32(kFlags + 8, out[3])});
        return out;
    }
    // CanRead's answer: a poll on its own frame, nothing stored off the stack.
    u32 CanRead(u32 s) {
        polled.clear();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(ULibSockCanRead_routine.address, {s});
        watch.ExpectUnchanged();
        EXPECT_EQ(polled, (std::vector<std::vector<u32>>{{s, 1, 1, 0, 0}}));
        return result;
    }
    std::string Got(u32 n) {
        std::string out;
        for (u32 i = 0; i < n && i < 0x100; i++) out += static_cast<char>(Rd8(kOut + i));
        return out;
    }
};

struct ConnectCase {
    const char* what;
    u32 blocking;
    bool refuse;
    u32 result, error;             // the first connect, the last error after it
    u32 again, againError;         // a second connect
    std::vector<u32> poll;         // after the first connect: count, readable, writable, exceptional
    u32 bare;                      // a poll asking for nothing: an error still counts
    std::vector<u32> segmentFlags; // what the peer saw, in order
};

void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.what; }

class ULibSockConnectTest : public ULibSockTest, public testing::WithParamInterface<ConnectCase> {};

TEST_P(ULibSockConnectTest, ConnectReportsTheOpensOutcomeAndTheLayersCodes) {
    const ConnectCase& c = GetParam();
    refuse = c.refuse;
    stream.blocking = c.blocking;
    std::vector<u32> got, errors, poll;
    u32 s = 0;
    Start([&] {
        StartLayer();
        s = Stream();
        got.push_back(Connect(s));
        errors.push_back(LastError());
        poll = Poll(s);
        polled.clear();
        poll.push_back(Call(ULibSockPoll_routine.address, {s, 0, 0, 0}));
        EXPECT_EQ(polled, (std::vector<std::vector<u32>>{{s, 0, 1, 0, 0}})) << "no flag given: nothing asked";
        Receive(); // the peer's answer, if still on its way
        got.push_back(Connect(s));
        errors.push_back(LastError());
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{c.result, c.again}));
    EXPECT_EQ(errors, (std::vector<u32>{c.error, c.againError}));
    std::vector<u32> expectedPoll = c.poll;
    expectedPoll.push_back(c.bare);
    EXPECT_EQ(poll, expectedPoll);
    std::vector<u32> flags;
    for (const Segment& seg : segments) {
        flags.push_back(seg.flags);
        EXPECT_EQ(seg.connection, s);
        EXPECT_EQ(seg.sport, 1024u) << "the first port the stack hands out";
        EXPECT_EQ(seg.dport, 80u) << "the record's port, network order";
    }
    EXPECT_EQ(flags, c.segmentFlags);
    EXPECT_EQ(Rd(s + kIcRemoteAddr), kPeerAddr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ULibSockConnectTest,
    testing::Values(
        ConnectCase{"accepted", 1, false, 0, kStale, kFail, Err(-30), {1, 0, 1, 0}, 0, {kTcpSyn, kTcpAckFlag}},
        // Three SYNs, each answered by a reset: the open failed.
        ConnectCase{
            "refused", 1, true, kFail, Err(-76), kFail, Err(-76), {1, 0, 0, 1}, 1, {kTcpSyn, kTcpSyn, kTcpSyn}},
        // Started: nothing ready until the peer's answer reaches worker 1;
        // connect again then says connected.
        ConnectCase{"non-blocking", 0, false, kFail, Err(-26), 0, Err(-26), {0, 0, 0, 0}, 0, {kTcpSyn, kTcpAckFlag}}),
    [](const testing::TestParamInfo<ConnectCase>& i) {
        std::string name = i.param.what;
        std::erase(name, '-');
        return name;
    });

TEST_F(ULibSockTest, AResultAtOrAboveZeroPassesAndABelowZeroOneIsKept) {
    // (result, failure value): a negative result (signed) goes to the
    // last-error word and the failure value comes back.
    const struct {
        u32 result, failure, back;
        bool kept;
    } cases[] = {{0, kFail, 0, false},
                 {0x7FFFFFFF, kFail, 0x7FFFFFFF, false},
                 {Err(-1), kFail, kFail, true},
                 {0x80000000, 0x5A5A1234, 0x5A5A1234, true},
                 {Err(-49), 7, 7, true}};
    Start([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.result);
            Wr(kULibState + kUssLastError, 0xA5A5A5A5);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(ULibSockResult_routine.address, {c.result, c.failure}), c.back);
            watch.ExpectChanges(c.kept ? std::vector{fentest::At32(kULibState + kUssLastError, c.result)}
                                       : std::vector<fentest::ChangedBytes>{});
        }
    });
    ASSERT_TRUE(ended);
}

TEST_F(ULibSockTest, AFailedCreateIsMinusOneWithItsCode) {
    u32 got = 0;
    createResult = Err(-49);
    Start([&] {
        StartLayer();
        got = Wrapped(ULibSockSocket_routine.address, {2, 2, 0});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, kFail);
    EXPECT_EQ(LastError(), Err(-49));
    const auto calls = CallsTo(SockRecordCreate_routine.address);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].r0, kDatagramTemplate) << "type 2: the datagram kind";
}

TEST_F(ULibSockTest, AStreamCarriesDataUntilThePeerResetsIt) {
    std::vector<u32> got, errors;
    std::vector<std::vector<u32>> polls;
    std::string text;
    u32 s = 0;
    auto note = [&](u32 result) {
        got.push_back(result);
        errors.push_back(LastError());
    };
    Start([&] {
        StartLayer();
        s = Stream();
        note(Connect(s));
        note(Wrapped(ULibSockSend_routine.address, {s, kData, 10, 0}));
        PeerSends(80, 1024, peerSeq, kIsn + 1 + 10, kTcpPsh | kTcpAckFlag, Text("hello"));
        Receive();
        polls.push_back(Poll(s));
        note(Wrapped(ULibSockRecv_routine.address, {s, kOut, 64, 0},
                     {{kOut, Text("hello")}, fentest::At8(kOut + 5, Rd8(kOut + 5))}));
        text = Got(5);
        polls.push_back(Poll(s));
        // Non-blocking with nothing unread: it would block.
        note(Wrapped(ULibSockSetNonBlocking_routine.address, {s, 0}));
        note(Wrapped(ULibSockRecv_routine.address, {s, kOut, 64, 0}));
        // The peer resets: the stream has ended, nothing more goes either way.
        PeerSends(80, 1024, peerSeq + 5, kIsn + 1 + 10, kTcpRst | kTcpAckFlag);
        Receive();
        polls.push_back(Poll(s));
        note(Wrapped(ULibSockRecv_routine.address, {s, kOut, 64, 0}));
        note(Wrapped(ULibSockSend_routine.address, {s, kData, 4, 0}));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{0, 10, 5, 1, kFail, kFail, kFail}));
    EXPECT_EQ(errors, (std::vector<u32>{kStale, kStale, kStale, kStale, Err(-6), Err(-56), Err(-56)}));
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(polls, (std::vector<std::vector<u32>>{{1, 1, 1, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}}))
        << "data to read; room to write; after the reset a hang-up reads as readable, the ring still has room";
    Bytes_ sent;
    for (const Segment& seg : segments) {
        sent.insert(sent.end(), seg.data.begin(), seg.data.end());
    }
    EXPECT_EQ(sent, Text("abcdefghij"));
}

TEST_F(ULibSockTest, DatagramsGoToAndComeFromAPort) {
    std::vector<u32> got, errors, lengths;
    std::vector<Bytes_> senders;
    u32 s = 0, queued = 0;
    auto note = [&](u32 result) {
        got.push_back(result);
        errors.push_back(LastError());
    };
    auto recvFrom = [&](u32 lengthIn, const Bytes_& sender) {
        Wr(kLength, lengthIn);
        Plant(kFrom, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
        fentest::MemoryWatch watch = WatchMemory();
        note(Call6(ULibSockRecvFrom_routine.address, {s, kOut, 64, 0}, kFrom, kLength));
        // The sender record and the length word back from its length byte, nothing beside them.
        watch.ExpectChangesWithin({{kFrom - 8, kFrom + 8}, {kLength, kLength + 8}},
                                  {{kFrom, sender}, fentest::At32(kLength, sender[0])});
        lengths.push_back(Rd(kLength));
        senders.push_back(Bytes(kFrom, 8));
    };
    Start([&] {
        StartLayer();
        s = Wrapped(ULibSockSocket_routine.address, {2, 2, 0});
        // Port 0 is left unbound; port 5000 binds.
        Plant(kAddr, {0x77, 2, 0x00, 0x00, 0, 0, 0, 0});
        note(Wrapped(ULibSockBind_routine.address, {s, kAddr, 8}));
        EXPECT_EQ(Rd16(s + kSockFlags), kSockFlagCreated) << "nothing asked of the layer";
        Plant(kAddr, {0x77, 2, 0x13, 0x88, 0, 0, 0, 0});
        note(Wrapped(ULibSockBind_routine.address, {s, kAddr, 8}));
        note(Wrapped(ULibSockBind_routine.address, {s, kAddr, 8})); // already bound
        Plant(kAddr, {0x77, 2, 0x00, 0x35, 8, 8, 4, 4});            // 8.8.4.4:53
        note(Wrapped(ULibSockSendTo_routine.address, {s, kData, 6, 0}, {}, {kAddr, 8}));

        // The reply from 8.8.4.4:53 through UDP input and the arrival routine.
        EXPECT_EQ(CanRead(s), 0u);
        Receive();
        queued = Rd(Rd(s + kSockWorkerBlock1) + kSw1DatagramHead);
        EXPECT_EQ(CanRead(s), 1u);
        // The length word's low byte goes in; the record's length byte comes
        // back (unsigned) as a whole word, also on a failure.
        recvFrom(0x000301A4, {0xA4, 0xEE, 0x00, 0x35, 8, 8, 4, 4});
        EXPECT_EQ(CanRead(s), 0u);
        note(Wrapped(ULibSockSetNonBlocking_routine.address, {s, 0}));
        recvFrom(8, {8, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{0, 0, kFail, 6, 6, 1, kFail}));
    EXPECT_EQ(errors, (std::vector<u32>{kStale, kStale, Err(-7), Err(-7), Err(-7), Err(-7), Err(-6)}));
    EXPECT_EQ(Rd16(s + kIcLocalPort), 5000u);
    EXPECT_EQ(frames, (std::vector<Bytes_>{UdpFrame(1, 5000, 53, 0x08080404, Text("abcdef"))}));
    EXPECT_EQ(Got(6), "reply!");
    EXPECT_EQ(lengths, (std::vector<u32>{0xA4, 8}));
    EXPECT_EQ(senders, (std::vector<Bytes_>{{0xA4, 0xEE, 0x00, 0x35, 8, 8, 4, 4},
                                            {8, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}}))
        << "port and address only on success";
    EXPECT_EQ(frees, (std::vector<FreeCall>{{0, queued - 4, 12 + 6 + 4}}));
}

TEST_F(ULibSockTest, TheLocalNameTheNonBlockingFlagAndADeadDescriptor) {
    std::vector<u32> got, polls;
    u32 s = 0;
    Start([&] {
        StartLayer();
        s = Stream();
        Plant(kAddr, {0x77, 2, 0x10, 0xE1, 0, 0, 0, 0}); // a stream's bind keeps port 4321
        got.push_back(Wrapped(ULibSockBind_routine.address, {s, kAddr, 8}));
        Wr(kLength, 0x0A0B0C08); // only its low byte goes in; the whole word comes back
        Plant(kAddr, {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
        {
            fentest::MemoryWatch watch = WatchMemory();
            got.push_back(Call(ULibSockGetName_routine.address, {s, kAddr, kLength}));
            watch.ExpectChangesWithin({{kAddr - 8, kAddr + 16}, {kLength, kLength + 8}},
                                      {{kAddr, {8, 2, 0x10, 0xE1, 192, 168, 1, 5}}, fentest::At32(kLength, 8)});
        }
        // Blocking byte 1 is blocking; twice non-blocking stays so.
        for (u32 blocking : {0u, 0u, 1u}) {
            got.push_back(Wrapped(ULibSockSetNonBlocking_routine.address, {s, blocking}));
            got.push_back(Rd8(s + kSockBlocking));
        }
        got.push_back(Wrapped(ULibSockSetNonBlocking_routine.address, {0, 0}));
        // Descriptor 0 is not a live socket: its poll counts it (the invalid
        // mark is always reported) but sets no flag; close and shutdown fail.
        polls = Poll(0);
        got.push_back(CanRead(0));
        got.push_back(Wrapped(ULibSockShutdown_routine.address, {0}));
        got.push_back(LastError());
        Wr(kULibState + kUssLastError, kStale);
        got.push_back(Wrapped(ULibSockClose_routine.address, {0}));
        got.push_back(LastError());
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(Bytes(kAddr, 8), (Bytes_{8, 2, 0x10, 0xE1, 192, 168, 1, 5})) << "port 4321 at 192.168.1.5";
    EXPECT_EQ(Rd(kLength), 8u);
    EXPECT_EQ(got, (std::vector<u32>{0, 0, 1, 0, 1, 0, 1, 1, 0, 0, kFail, Err(-28), kFail, Err(-28)}));
    EXPECT_EQ(polls, (std::vector<u32>{1, 0, 0, 0}));
    EXPECT_TRUE(segments.empty());
}

} // namespace
} // namespace ulib_sockets_test
