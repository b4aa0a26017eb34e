// The negotiation's handlers and its ending as a transition table: state and
// datagram -> next state and what went out (acks, pings, reports, echoes,
// callbacks, closes). The partner's ack and pings run for real through
// recording rows, their datagrams read off the link with the echoes; the
// report's sender (not translated) is recorded; the release by cookie and
// the list run for real, the closes on real sockets.
#include <string>
#include <vector>

#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/tests/upmsg_fixture.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/tests/upmsg_ip_fixture.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"

namespace upmsg_handlers_test {
namespace {
using namespace upmsg_test;

// A 21-byte datagram copy: header with the kind and cookie, then bytes 12,
// 18 and 19.
std::vector<u8> CopyBytes(u32 kind, u32 cookie, u32 b12, u32 b18, u32 b19) {
    std::vector<u8> d(21, 0);
    for (u32 i = 0; i < 6; i++) d[i] = static_cast<u8>('a' + i);
    d[6] = 3;
    d[7] = static_cast<u8>(kind);
    d[8] = static_cast<u8>(cookie >> 24);
    d[9] = static_cast<u8>(cookie >> 16);
    d[10] = static_cast<u8>(cookie >> 8);
    d[11] = static_cast<u8>(cookie);
    d[12] = static_cast<u8>(b12);
    d[18] = static_cast<u8>(b18);
    d[19] = static_cast<u8>(b19);
    return d;
}

class UpMsgHandlersTest : public UpMsgTest {
protected:
    static constexpr u32 kCookie = 0xC0FFEE01;
    void SetUp() override {
        UpMsgTest::SetUp();
        PlantSockAddr(kSender, {10, 1, 2, 3}, 40000);
    }

    void PlantCopy(u32 kind, u32 b12 = 0, u32 b18 = 0, u32 b19 = 0) {
        PlantBytes(kCopy, CopyBytes(kind, kCookie, b12, b18, b19));
    }
    void Handle(u32 entry, u32 kind) {
        const fen::Routine& handler = kind == kUpMsgKindPartner ? UpMsgHandleKind5_routine
                                      : kind == kUpMsgKindPing  ? UpMsgHandleKind7_routine
                                                                : UpMsgHandleOtherKinds_routine;
        fentest::callLog.calls.clear();
        Call(handler, {entry, kCopy, kSender});
    }
};

struct Case {
    const char* name;
    u32 state, kind, b12, b18, b19;
    bool gameSocket;
    u32 acked; // bit t: port type t acknowledged before
    bool told; // +55
    u32 next;  // state afterwards
    std::vector<std::string> events;
};

TEST_F(UpMsgHandlersTest, HelloAcksSetTheirFlagAndTheWaitForTheAddress) {
    const u32 e = AddEntry(kCookie, kUpMsgHello);
    for (u32 t : {2u, 1u, 3u}) {
        SCOPED_TRACE(t);
        PlantCopy(kUpMsgKindHelloAck, t);
        Put8(kCopy + 13, 0x5A); // the byte after the port type is none of it
        fentest::MemoryWatch watch = WatchMemory();
        Handle(e, kUpMsgKindHelloAck);
        // Each ack its own flag; the last of the three moves the entry on to
        // wait for the address, with its deadline.
        std::vector<fentest::ChangedBytes> rows{fentest::At32(e + kUpMsgEntryAcked + 4 * t, 1)};
        if (t == 3) {
            rows.push_back(fentest::At32(e + kUpMsgEntryState, kUpMsgWaiting));
            rows.push_back(fentest::At32(e + kUpMsgEntryDeadline, now + 10000));
        }
        watch.ExpectChangesWithin({{e, e + kUpMsgEntryBytes}}, rows);
        ExpectEntryFieldWidths(watch, e);
    }
    EXPECT_EQ(Peek32(e + kUpMsgEntryAcked), 0u);
    const auto progress = CallsTo(kProgress);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ((std::vector<u32>{progress[0].r0, progress[0].r1}), (std::vector<u32>{1, kUser}));
}

TEST_F(UpMsgHandlersTest, TheTestEchoIgnoresWhatItsSendAnswers) {
    const u32 e = AddEntry(kCookie, kUpMsgReporting);
    PlantCopy(kUpMsgKindTest, 0x42, 0x18, 0x19);
    // An answer that reads as a report ack's kind changes nothing.
    Returns(UpMsgSendTo_routine.address, kUpMsgKindReportAck);
    fentest::MemoryWatch watch = WatchMemory();
    Handle(e, kUpMsgKindTest);
    watch.ExpectChangesWithin({{e, e + kUpMsgEntryBytes}, {kCopy, kCopy + kUpMsgTestEchoBytes}},
                              {fentest::At8(kCopy + 7, kUpMsgKindTestEcho)});
    ExpectEntryFieldWidths(watch, e);
    // To 10.1.2.3 as stored, port 40000 in host order.
    ExpectCallList({{UpMsgSendTo_routine.address, {kNegSocket, 0x0302010A, 40000, kCopy, kUpMsgTestEchoBytes}}});
}

// The same handlers with the negotiation's and the game's sockets real: the
// echo leaves as a UDP frame, the closes reach the socket layer.
class UpMsgHandlersIpTest : public UpMsgIpTest {
protected:
    static constexpr u32 kCookie = 0xC0FFEE01, kCopy = kIpScratch, kSender = kIpScratch + 0x100,
                         kSignature = kIpScratch + 0x300;
    static constexpr u32 kNone = 0xFFFFFFFFu;
    void SetUp() override {
        UpMsgIpTest::SetUp();
        PlantSockAddr(kSender, {10, 1, 2, 3}, 40000);
        Wr(kUpMsgSignaturePool, kSignature);
        Plant(kSignature, {0x50, 0x4E, 0x03, 0x9A, 0x00, 0x7F});
        // The partner's senders run for real; their rows record which one a
        // handler reached.
        MarkPassThrough(UpMsgSendPartnerAck_routine.address);
        Spy(UpMsgSendPartnerAck_routine.address, [](u32*) { UpMsgSendPartnerAck(); });
        MarkPassThrough(UpMsgSendPing_routine.address);
        Spy(UpMsgSendPing_routine.address, [](u32*) { UpMsgSendPing(); });
        Spy(UpMsgSendReport_routine.address); // not translated: composes the report
    }
    // The kind byte of a frame's negotiation datagram.
    static u32 KindOf(const Bytes_& frame) { return frame.size() > 42 + 7 ? frame[42 + 7] : ~0u; }
    Bytes_ PlantCopy(u32 kind, u32 b12 = 0, u32 b18 = 0, u32 b19 = 0) {
        const Bytes_ d = CopyBytes(kind, kCookie, b12, b18, b19);
        Plant(kCopy, d);
        return d;
    }
    bool ClosePosted(u32 s) { return (Rd16(s + kSockFlags) & kSockFlagClosePosted) != 0; }
};

// The server's partner address is acknowledged to the server and the
// partner pinged; the partner's own ping then brings its address as seen
// from here (a translator in between).
TEST_F(UpMsgHandlersIpTest, PartnerAddressComesFromTheServerThenFromThePings) {
    struct Seen {
        Bytes_ address;
        u32 port, attempts, pinged, state, deadline;
    };
    std::vector<Seen> seen;
    std::vector<fentest::Call> progress;
    u32 e = 0;
    Start([&] {
        StartLayer();
        e = AddEntry(kCookie, kUpMsgWaiting, DatagramSocket(), kNone);
        Wr(e + kUpMsgEntryAttempts, 0x07070707); // every byte set: a narrow restart shows
        const auto look = [&] {
            seen.push_back({Bytes(e + kUpMsgEntryPartnerAddress, 4), Rd16(e + kUpMsgEntryPartnerPort),
                            Rd(e + kUpMsgEntryAttempts), Rd8(e + kUpMsgEntryPartnerPinged), Rd(e + kUpMsgEntryState),
                            Rd(e + kUpMsgEntryDeadline)});
        };
        PlantCopy(kUpMsgKindPartner);
        Plant(kCopy + 12, {10, 0x81, 0x82, 5, 0x1F, 0x90}); // 10.129.130.5:8080: bytes past 0x7F put together
        fentest::callLog.calls.clear();
        {
            // Of the entry's bytes: the server's address and port for the partner, the attempts restarted
            // (the ping phase's state, limit and deadline are its own tests').
            fentest::MemoryWatch watch = WatchMemory();
            Call(UpMsgHandleKind5_routine.address, {e, kCopy, kSender});
            watch.ExpectChangesWithin(
                {{e, e + kUpMsgEntryBytes}},
                std::vector<fentest::ChangedBytes>{{e + kUpMsgEntryPartnerAddress, {10, 0x81, 0x82, 5}},
                                                   fentest::At16(e + kUpMsgEntryPartnerPort, 8080),
                                                   fentest::At32(e + kUpMsgEntryAttempts, 0),
                                                   fentest::At8(e + kUpMsgEntryPartnerPinged, 0)} +
                    watch.AsLeftWithin({{e + kUpMsgEntryState, e + kUpMsgEntryState + 4},
                                        {e + kUpMsgEntryLimit, e + kUpMsgEntryDeadline + 4}}));
            ExpectEntryFieldWidths(watch, e);
        }
        progress = CallsTo(kIpProgress);
        look();
        PlantCopy(kUpMsgKindPing, 0, 1, 0);
        now = 70000;
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpMsgHandleKind7_routine.address, {e, kCopy, kSender});
        // The ping's sender becomes the partner, pinged, confirmed, five seconds of grace (the told
        // flag is the ping back's).
        watch.ExpectChangesWithin(
            {{e, e + kUpMsgEntryBytes}},
            std::vector<fentest::ChangedBytes>{{e + kUpMsgEntryPartnerAddress, {10, 1, 2, 3}},
                                               fentest::At16(e + kUpMsgEntryPartnerPort, 40000),
                                               fentest::At8(e + kUpMsgEntryPartnerPinged, 1),
                                               fentest::At32(e + kUpMsgEntryState, kUpMsgConfirmed),
                                               fentest::At32(e + kUpMsgEntryDeadline, 75000)} +
                watch.AsLeftWithin({{e + kUpMsgEntryPartnerTold, e + kUpMsgEntryPartnerTold + 1}}));
        ExpectEntryFieldWidths(watch, e);
        look();
    });
    ASSERT_TRUE(ended);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].address, (Bytes_{10, 0x81, 0x82, 5}));
    EXPECT_EQ(seen[0].port, 8080u);
    EXPECT_EQ(seen[0].attempts, 0u);
    EXPECT_EQ(seen[0].pinged, 0u);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ((std::vector<u32>{progress[0].r0, progress[0].r1}), (std::vector<u32>{2, kIpUser}));
    EXPECT_EQ(seen[1].address, (Bytes_{10, 1, 2, 3}));
    EXPECT_EQ(seen[1].port, 40000u);
    EXPECT_EQ(seen[1].pinged, 1u);
    EXPECT_EQ(seen[1].state, kUpMsgConfirmed);
    EXPECT_EQ(seen[1].deadline, 75000u) << "five seconds of grace";
    // The ack to the server, the ping to the address it gave, the ping back
    // to where the partner's came from: (kind, address, port) as on the wire.
    std::vector<std::vector<u32>> wire;
    for (const Bytes_& f : frames) wire.push_back({KindOf(f), iptest::Be32(f, 30), iptest::Be16(f, 36)});
    EXPECT_EQ(wire, (std::vector<std::vector<u32>>{{kUpMsgKindPartnerAck, 0x0A010203, 40000},
                                                   {kUpMsgKindPing, 0x0A818205, 8080},
                                                   {kUpMsgKindPing, 0x0A010203, 40000}}));
}

TEST_F(UpMsgHandlersIpTest, TransitionTable) {
    const std::vector<Case> cases = {
        // Partner address (kind 5): byte 19 is the status.
        {"address in hello", 0, 5, 0, 0, 0, false, 0, false, 2, {"ack", "progress 2", "ping"}},
        {"address while waiting", 1, 5, 0, 0, 0, false, 0xF, false, 2, {"ack", "progress 2", "ping"}},
        {"address again in grace", 3, 5, 0, 0, 0, false, 0xF, false, 3, {"ack"}},
        {"address again while reporting", 5, 5, 0, 0, 0, false, 0xF, false, 5, {"ack"}},
        {"status 1 while pinging", 2, 5, 0, 0, 1, false, 0xF, false, 2, {}},
        {"status 1 in hello", 0, 5, 0, 0, 1, false, 0, false, 4, {"done 1", "close"}},
        {"status 2 while waiting", 1, 5, 0, 0, 2, false, 0xF, false, 4, {"done 2", "close"}},
        {"other status while waiting", 1, 5, 0, 0, 7, false, 0xF, false, 5, {"report"}},
        // Partner ping (kind 7): byte 18 = it has our ping, byte 19 = it is past pinging.
        {"ping in hello", 0, 7, 0, 0, 0, false, 0, false, 0, {}},
        {"ping while waiting", 1, 7, 0, 1, 1, false, 0xF, false, 1, {}},
        {"first ping while pinging", 2, 7, 0, 0, 0, false, 0xF, false, 2, {"ping"}},
        {"confirmation while pinging", 2, 7, 0, 1, 0, false, 0xF, false, 3, {"ping"}},
        {"confirmation already told", 2, 7, 0, 1, 0, false, 0xF, true, 3, {}},
        {"unconfirmed ping in grace", 3, 7, 0, 0, 1, false, 0xF, true, 3, {"ping"}},
        {"confirmation, partner pinging", 3, 7, 0, 1, 0, false, 0xF, true, 3, {"ping"}},
        {"confirmation, partner past", 3, 7, 0, 1, 1, false, 0xF, true, 3, {}},
        {"confirmation while reporting", 5, 7, 0, 1, 0, false, 0xF, true, 5, {"ping"}},
        // Hello acks (kind 1): byte 12 is the port type.
        {"last ack without game socket", 0, 1, 3, 0, 0, false, 0x6, false, 1, {"progress 1"}},
        {"acks 1-3 with game socket", 0, 1, 3, 0, 0, true, 0x6, false, 0, {}},
        {"ack 0 completes game socket", 0, 1, 0, 0, 0, true, 0xE, false, 1, {"progress 1"}},
        {"ack 3 missing 2", 0, 1, 3, 0, 0, false, 0x2, false, 0, {}},
        {"ack while pinging", 2, 1, 3, 0, 0, false, 0x6, false, 2, {}},
        {"ack of port type 4", 0, 1, 4, 0, 0, false, 0xE, false, 0, {}},
        // Reachability test (kind 2), echoed in any state.
        {"test in hello", 0, 2, 0, 0, 0, false, 0, false, 0, {"send"}},
        {"test while reporting", 5, 2, 0, 0, 0, false, 0xF, false, 5, {"send"}},
        // Report ack (kind 14) ends the negotiation in any state.
        {"report ack", 5, 14, 0, 0, 0, false, 0xF, false, 4, {"done 5"}},
        {"report ack with game socket", 5, 14, 0, 0, 0, true, 0xF, false, 4, {"done 5", "close"}},
        // Kinds the handlers do not use.
        {"kind 9", 2, 9, 0, 0, 0, false, 0xF, false, 2, {}},
        {"kind 3", 0, 3, 0, 0, 0, false, 0, false, 0, {}},
    };
    struct Seen {
        u32 state, acked;
        std::vector<std::string> events;
        u32 result;
    };
    std::vector<Seen> seen;
    Start([&] {
        StartLayer();
        u32 neg = DatagramSocket();
        const u32 game = DatagramSocket();
        for (const Case& c : cases) {
            Wr(kIpListWord, 0);
            if (ClosePosted(neg)) neg = DatagramSocket();
            const u32 e = AddEntry(kCookie, c.state, neg, c.gameSocket ? game : kNone);
            for (u32 t = 0; t < 4; t++) Wr(e + kUpMsgEntryAcked + 4 * t, c.acked >> t & 1);
            Put8(e + kUpMsgEntryPartnerTold, c.told);
            // For a report ack: the socket handed over is the game socket, else
            // the negotiation socket (which then stays open for the caller).
            Wr(e + kUpMsgEntryHandedSocket, c.gameSocket ? game : neg);
            PlantCopy(c.kind, c.b12, c.b18, c.b19);
            const fen::Routine& handler = c.kind == kUpMsgKindPartner ? UpMsgHandleKind5_routine
                                          : c.kind == kUpMsgKindPing  ? UpMsgHandleKind7_routine
                                                                      : UpMsgHandleOtherKinds_routine;
            fentest::callLog.calls.clear();
            frames.clear();
            fentest::MemoryWatch watch = WatchMemory();
            Call(handler.address, {e, kCopy, kSender});
            ExpectEntryFieldWidths(watch, e); // each state, flag and result word stored whole
            if (c.kind == kUpMsgKindPartner && c.state <= kUpMsgWaiting && c.b19 != 0) {
                EXPECT_EQ(Rd(e + kUpMsgEntryHandedSocket), kNone) << c.name << ": an address refused hands no socket";
            }
            Seen out{Rd(e + kUpMsgEntryState), 0, {}, Rd(e + kUpMsgEntryResult)};
            for (u32 t = 0; t < 4; t++) out.acked |= (Rd(e + kUpMsgEntryAcked + 4 * t) & 1) << t;
            for (const fentest::Call& k : fentest::callLog.calls) {
                // The senders take the entry; the ack the sender's record as well.
                if (k.address == UpMsgSendPartnerAck_routine.address || k.address == UpMsgSendPing_routine.address ||
                    k.address == UpMsgSendReport_routine.address) {
                    EXPECT_EQ(k.r0, e) << c.name;
                }
                if (k.address == UpMsgSendPartnerAck_routine.address) {
                    EXPECT_EQ(k.r1, kSender) << c.name;
                }
                if (k.address == kIpProgress) {
                    EXPECT_EQ(k.r1, kIpUser) << c.name;
                }
                if (k.address == UpMsgSendPartnerAck_routine.address) out.events.push_back("ack");
                if (k.address == UpMsgSendPing_routine.address) out.events.push_back("ping");
                if (k.address == UpMsgSendReport_routine.address) out.events.push_back("report");
                if (k.address == kIpProgress) out.events.push_back("progress " + std::to_string(k.r0));
                if (k.address == kIpCompletion) out.events.push_back("done " + std::to_string(k.r0));
            }
            // The socket layer's part: the echoes on the link, then a close;
            // each ack and ping the rows saw left as its own datagram.
            std::vector<std::string> sent, called;
            for (const Bytes_& f : frames) {
                const u32 kind = KindOf(f);
                if (kind == kUpMsgKindTestEcho) {
                    out.events.push_back("send");
                } else {
                    sent.push_back(kind == kUpMsgKindPartnerAck ? "ack"
                                   : kind == kUpMsgKindPing     ? "ping"
                                                                : "kind " + std::to_string(kind));
                }
            }
            for (const std::string& ev : out.events) {
                if (ev == "ack" || ev == "ping") called.push_back(ev);
            }
            EXPECT_EQ(sent, called) << c.name << ": the datagrams the senders made";
            if (ClosePosted(neg)) out.events.push_back("close");
            EXPECT_FALSE(ClosePosted(game)) << c.name << ": the game socket is the caller's";
            seen.push_back(out);
        }
    });
    ASSERT_TRUE(ended);
    ASSERT_EQ(seen.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(seen[i].state, c.next);
        EXPECT_EQ(seen[i].events, c.events);
        // A status the server gives other than no partner or unanswered is its refusal.
        if (c.kind == kUpMsgKindPartner && c.state <= kUpMsgWaiting && c.b19 != 0) {
            EXPECT_EQ(seen[i].result, c.b19 <= kUpMsgUnanswered ? c.b19 : kUpMsgServerRefused);
        }
        // A hello ack sets its own port type's flag, in any state.
        const u32 acked = c.kind == kUpMsgKindHelloAck && c.b12 < 4 ? c.acked | 1u << c.b12 : c.acked;
        EXPECT_EQ(seen[i].acked, acked);
    }
}

TEST_F(UpMsgHandlersIpTest, TestIsEchoedAsKind3ToItsSender) {
    Bytes_ echo;
    Start([&] {
        StartLayer();
        const u32 e = AddEntry(kCookie, kUpMsgReporting, DatagramSocket(), kNone);
        echo = PlantCopy(kUpMsgKindTest, 0x42, 0x18, 0x19);
        Call(UpMsgHandleOtherKinds_routine.address, {e, kCopy, kSender});
    });
    ASSERT_TRUE(ended);
    echo[7] = 3;
    // From the socket's first port to 10.1.2.3:40000 (9C 40 on the wire).
    EXPECT_EQ(frames, (std::vector<Bytes_>{UdpFrame(1, 1024, 40000, 0x0A010203, echo)}));
}

TEST_F(UpMsgHandlersIpTest, ReportAckHandsTheOutcomeToTheCompletionCallback) {
    struct Outcome {
        const char* name;
        bool gameSocket;
        u32 result;
        bool handedNeg, handedGame; // else no socket handed over
        bool closesNeg;
    } outcomes[] = {
        {"success without game socket", false, 0, true, false, false},
        {"success with game socket", true, 0, false, true, true},
        {"partner never confirmed", false, 3, false, false, true},
    };
    struct Seen {
        u32 neg, game, entry, socketAfter, state;
        std::vector<fentest::Call> done;
        bool negClosed, gameClosed;
    };
    std::vector<Seen> seen;
    Start([&] {
        StartLayer();
        for (const Outcome& o : outcomes) {
            Wr(kIpListWord, 0);
            fentest::callLog.calls.clear();
            const u32 neg = DatagramSocket(), game = DatagramSocket();
            const u32 e = AddEntry(kCookie, kUpMsgReporting, neg, o.gameSocket ? game : kNone);
            Wr(e + kUpMsgEntryResult, o.result);
            Wr(e + kUpMsgEntryHandedSocket, o.handedNeg ? neg : o.handedGame ? game : kNone);
            PlantCopy(kUpMsgKindReportAck);
            Call(UpMsgHandleOtherKinds_routine.address, {e, kCopy, kSender});
            seen.push_back({neg, game, e, Rd(e + kUpMsgEntrySocket), Rd(e + kUpMsgEntryState), CallsTo(kIpCompletion),
                            ClosePosted(neg), ClosePosted(game)});
        }
    });
    ASSERT_TRUE(ended);
    ASSERT_EQ(seen.size(), std::size(outcomes));
    for (size_t i = 0; i < std::size(outcomes); i++) {
        const Outcome& o = outcomes[i];
        const Seen& s = seen[i];
        SCOPED_TRACE(o.name);
        ASSERT_EQ(s.done.size(), 1u);
        const u32 handed = o.handedNeg ? s.neg : o.handedGame ? s.game : kNone;
        EXPECT_EQ((std::vector<u32>{s.done[0].r0, s.done[0].r1, s.done[0].r2, s.done[0].r3}),
                  (std::vector<u32>{o.result, handed, s.entry + kUpMsgEntryPartner, kIpUser}));
        EXPECT_EQ(s.socketAfter, kNone);
        EXPECT_EQ(s.negClosed, o.closesNeg) << "the negotiation socket closes unless it is handed over";
        EXPECT_FALSE(s.gameClosed) << "the game socket is the caller's";
        EXPECT_EQ(s.state, kUpMsgEntryClosed);
    }
    EXPECT_TRUE(frames.empty());
}

TEST_F(UpMsgHandlersIpTest, FinishEndsAtOnceOrStartsTheReport) {
    constexpr u32 kRecord = kIpScratch + 0x200;
    PlantSockAddr(kRecord, {172, 16, 0, 9}, 5000);
    Spy(UpMsgSendReport_routine.address); // not translated: composes the report
    struct Outcome {
        u32 result;
        bool handsGame, record;
        u32 state;
        bool ends; // the completion called and the negotiation socket closed
    } outcomes[] = {
        {0, true, true, kUpMsgReporting, false},    {1, false, false, kUpMsgEntryClosed, true},
        {2, false, false, kUpMsgEntryClosed, true}, {3, false, false, kUpMsgReporting, false},
        {4, false, false, kUpMsgReporting, false},
    };
    struct Seen {
        u32 game, entry, state, result, handed, deadline, attempts, limit;
        Bytes_ partner;
        std::vector<fentest::Call> reports, done;
        bool negClosed, gameClosed;
    };
    std::vector<Seen> seen;
    Start([&] {
        StartLayer();
        for (const Outcome& o : outcomes) {
            Wr(kIpListWord, 0);
            const u32 neg = DatagramSocket(), game = DatagramSocket();
            const u32 e = AddEntry(kCookie, kUpMsgPinging, neg, game);
            Wr(e + kUpMsgEntryAttempts, 0x09090909); // every byte set: narrow stores show
            Wr(e + kUpMsgEntryLimit, 0x0C0C0C0C);
            Fill(e + kUpMsgEntryPartner, 8, 0x77);
            Wr(e + kUpMsgEntryDeadline, 0x5A5A5A5A);
            fentest::callLog.calls.clear();
            fentest::MemoryWatch watch = WatchMemory();
            Call(UpMsgEntryFinish_routine.address, {e, o.result, o.handsGame ? game : kNone, o.record ? kRecord : 0});
            {
                // Of the entry's bytes: the state, result, handed socket and partner; an end closes the
                // negotiation socket; a report to come restarts its wait (a second, no attempt yet, five).
                std::vector<fentest::ChangedBytes> rows{
                    fentest::At32(e + kUpMsgEntryState, o.state),
                    fentest::At32(e + kUpMsgEntryResult, o.result),
                    fentest::At32(e + kUpMsgEntryHandedSocket, o.handsGame ? game : kNone),
                    {e + kUpMsgEntryPartner, o.record ? Bytes(kRecord, 8) : Bytes_(8, 0x77)}};
                if (o.ends) rows.push_back(fentest::At32(e + kUpMsgEntrySocket, kNone)); // its socket closed
                if (!o.ends)
                    rows.push_back(fentest::At32(e + kUpMsgEntryDeadline, now + 1000)),
                        rows.push_back(fentest::At32(e + kUpMsgEntryAttempts, 0)),
                        rows.push_back(fentest::At32(e + kUpMsgEntryLimit, 5));
                watch.ExpectChangesWithin({{e, e + kUpMsgEntryBytes}}, rows);
                ExpectEntryFieldWidths(watch, e);
            }
            seen.push_back({game, e, Rd(e + kUpMsgEntryState), Rd(e + kUpMsgEntryResult),
                            Rd(e + kUpMsgEntryHandedSocket), Rd(e + kUpMsgEntryDeadline), Rd(e + kUpMsgEntryAttempts),
                            Rd(e + kUpMsgEntryLimit), Bytes(e + kUpMsgEntryPartner, 8),
                            CallsTo(UpMsgSendReport_routine.address), CallsTo(kIpCompletion), ClosePosted(neg),
                            ClosePosted(game)});
        }
    });
    ASSERT_TRUE(ended);
    ASSERT_EQ(seen.size(), std::size(outcomes));
    for (size_t i = 0; i < std::size(outcomes); i++) {
        const Outcome& o = outcomes[i];
        const Seen& s = seen[i];
        SCOPED_TRACE(o.result);
        EXPECT_EQ(s.state, o.state);
        EXPECT_EQ(s.result, o.result);
        EXPECT_EQ(s.handed, o.handsGame ? s.game : kNone);
        EXPECT_EQ(s.partner, o.record ? Bytes(kRecord, 8) : Bytes_(8, 0x77));
        EXPECT_EQ(s.reports.size(), o.ends ? 0u : 1u);
        EXPECT_EQ(s.negClosed, o.ends);
        EXPECT_FALSE(s.gameClosed);
        if (o.ends) {
            ASSERT_EQ(s.done.size(), 1u);
            EXPECT_EQ((std::vector<u32>{s.done[0].r0, s.done[0].r1, s.done[0].r2, s.done[0].r3}),
                      (std::vector<u32>{o.result, kNone, s.entry + kUpMsgEntryPartner, kIpUser}));
        } else {
            ASSERT_EQ(s.reports.size(), 1u);
            EXPECT_EQ(s.reports[0].r0, s.entry) << "(entry)";
            EXPECT_TRUE(s.done.empty());
            EXPECT_EQ(s.deadline, now + 1000);
            EXPECT_EQ(s.attempts, 0u);
            EXPECT_EQ(s.limit, 5u);
        }
    }
    EXPECT_TRUE(frames.empty());
}

} // namespace
} // namespace upmsg_handlers_test
