// The connection to the master server over the real socket layer and IP
// stack: the enciphered messages arrive in the peer's segments, whole or cut
// anywhere, and the echoes go back on the stream; the peer's FIN or reset
// ends the connection; the close and the link reset send the console's FIN;
// a send after the peer's reset reopens (or, with reply bytes buffered,
// fails); a forward's header and payload as the peer receives them.
#include <algorithm>
#include <string>
#include <vector>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/tests/cipher_model.h"
#include "game/overlays/ov00/upper_protocols/server_list/tests/srvlist_ip_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace srvlist_link_ip_test {
namespace {
using namespace srvlist_test;

using SrvListLinkIpTest = SrvListIpTest;

struct CutCase {
    const char* name;
    std::vector<u32> cuts; // segment lengths
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class SrvListLinkIpCutTest : public SrvListLinkIpTest, public testing::WithParamInterface<CutCase> {};

// Two echoes and the start of a third message, enciphered as the server
// sends them; each echo goes back whole in the clear.
TEST_P(SrvListLinkIpCutTest, EncipheredMessagesInThePeersSegmentsAreDecipheredAndEchoed) {
    const CutCase& c = GetParam();
    const Bytes_ plain{0x00, 0x05, 0x03, 0xAB, 0xCD, 0x00, 0x04, 0x03, 0xEF, 0x00, 0x09};
    CipherModel model({1, 2, 3, 4, 5, 6, 7, 8});
    const Bytes_ wire = Encipher(model, plain);
    std::vector<u32> results;
    Start([&] {
        Open();
        u32 at = 0;
        for (u32 n : c.cuts) {
            PeerData(Bytes_(wire.begin() + at, wire.begin() + at + n));
            at += n;
            results.push_back(Call(UpLinkStreamReceive_routine.address, {kConn}));
        }
        Receive(); // the peer's acknowledgements
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, std::vector<u32>(c.cuts.size(), 0u));
    EXPECT_EQ(received, (Bytes_{0x00, 0x05, 0x03, 0xAB, 0xCD, 0x00, 0x04, 0x03, 0xEF}));
    EXPECT_EQ(Rd(kConn + kUlcRecvCount), 2u) << "the start of a third message waits";
    EXPECT_EQ(Bytes(buffer, 2), (Bytes_{0x00, 0x09}));
    EXPECT_TRUE(CallsTo(UpLinkFail_routine.address).empty());
}

INSTANTIATE_TEST_SUITE_P(Cuts, SrvListLinkIpCutTest,
                         testing::Values(CutCase{"whole", {11}}, CutCase{"headercut", {1, 10}},
                                         CutCase{"payloadcut", {4, 3, 4}},
                                         CutCase{"bytebybyte", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}),
                         [](const testing::TestParamInfo<CutCase>& i) { return std::string(i.param.name); });

class SrvListLinkIpEndTest : public SrvListLinkIpTest, public testing::WithParamInterface<u32> {};

// A FIN reads as the stream's end, a reset as a failed receive: either fails
// the connection with what it has buffered kept.
TEST_P(SrvListLinkIpEndTest, ThePeersFinOrResetFailsTheConnection) {
    CipherModel model({1, 2, 3, 4, 5, 6, 7, 8});
    const Bytes_ wire = Encipher(model, {0x00, 0x05, 0x03});
    u32 idle = ~0u, first = 0, second = 0;
    Start([&] {
        Open();
        idle = Call(UpLinkStreamReceive_routine.address, {kConn});
        PeerData(wire);
        first = Call(UpLinkStreamReceive_routine.address, {kConn});
        PeerSends(80, 1024, peerSeq, kIsn + 1, GetParam());
        Receive();
        second = Call(UpLinkStreamReceive_routine.address, {kConn});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(idle, 0u) << "nothing readable yet";
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 3u);
    ExpectCallsTo(UpLinkFail_routine, {{kConn}}); // (connection)
    EXPECT_EQ(Rd(kConn + kUlcRecvCount), 3u);
    EXPECT_TRUE(received.empty());
}

// While the reply is awaited the bytes stay in the clear for its processor;
// what follows it in the same segment is run as messages once the processor
// has switched to message mode, and the processor's error is passed on.
TEST_F(SrvListLinkIpTest, StreamReceiveKeepsTheHandshakeInTheClearAndFollowsTheReplyIntoMessages) {
    const Bytes_ clear{0x10, 0x20, 0x00, 0x04, 0x03, 0x77};
    u32 processResult = 0, first = ~0u, second = 0;
    std::vector<Bytes_> seen;
    Bytes_ echoed;
    // UpLinkReplyProcess is not translated: (connection) -> 0 with the
    // 2-byte reply taken and the connection in message mode, or its error.
    Fake(UpLinkReplyProcess_routine.address, [&](u32* r) {
        EXPECT_EQ(r[0], kConn);
        seen.push_back(Bytes(buffer, Rd(kConn + kUlcRecvCount)));
        if (processResult != 0) return processResult;
        Plant(buffer, Bytes(buffer + 2, 4));
        Wr(kConn + kUlcRecvCount, 4);
        Wr(kConn + kUlcState, kUlcMessages);
        return 0u;
    });
    // The receive runs for real; what it is handed goes into the buffer behind what it holds.
    std::vector<u32> heldBefore;
    Through(ULibSockRecv_routine.address, &ULibSockRecv,
            [&](u32*) { heldBefore.push_back(Rd(kConn + kUlcRecvCount)); });
    Start([&] {
        Open();
        Wr(kConn + kUlcState, kUlcAwaiting);
        Wr(kConn + kUlcParseState, 0);
        PeerData(clear);
        first = Call(UpLinkStreamReceive_routine.address, {kConn});
        Receive();
        echoed = received;
        Wr(kConn + kUlcState, kUlcAwaiting);
        processResult = 5;
        PeerData({1});
        second = Call(UpLinkStreamReceive_routine.address, {kConn});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(echoed, (Bytes_{0x00, 0x04, 0x03, 0x77}));
    EXPECT_EQ(second, 5u) << "the processor's error is passed on";
    EXPECT_EQ(seen, (std::vector<Bytes_>{clear, {1}})) << "nothing deciphered before the handshake is read";
    // (socket, area, n, flags): waiting allowed, the room left in the buffer.
    ASSERT_EQ(heldBefore.size(), 2u);
    ExpectCallsTo(ULibSockRecv_routine, {{socket, buffer + heldBefore[0], kUlcRecvBytes - heldBefore[0], 0},
                                         {socket, buffer + heldBefore[1], kUlcRecvBytes - heldBefore[1], 0}});
}

INSTANTIATE_TEST_SUITE_P(Ends, SrvListLinkIpEndTest, testing::Values(kTcpFin | kTcpAckFlag, kTcpRst | kTcpAckFlag),
                         [](const testing::TestParamInfo<u32>& i) {
                             return std::string((i.param & kTcpRst) != 0 ? "reset" : "fin");
                         });

// The close gives the stream back: the peer sees the console's FIN, and its
// own FIN is acknowledged; the connection is marked closed, and a second
// close sends nothing.
TEST_F(SrvListLinkIpTest, CloseSendsTheConsolesFin) {
    std::vector<u32> flags;
    Start([&] {
        Open();
        Call(UpLinkConnClose_routine.address, {kConn});
        Receive();
        Call(UpLinkConnClose_routine.address, {kConn}); // closed already: nothing more to close
        Receive();
    });
    ASSERT_TRUE(ended);
    for (const Segment& s : segments) {
        flags.push_back(s.flags);
    }
    EXPECT_EQ(flags, (std::vector<u32>{kTcpSyn, kTcpAckFlag, kTcpFin | kTcpAckFlag, kTcpAckFlag}));
    EXPECT_EQ(Rd(kConn + kUlcSocket), ~0u);
    EXPECT_EQ(Rd(kConn + kUlcState), kUlcClosed);
    EXPECT_EQ(Rd(kConn + kUlcRecvBuffer), 0u);
    EXPECT_EQ(live.count(buffer), 0u);
}

// The close gives back the buffer, the field list with its names and the
// value texts as well as the stream.
TEST_F(SrvListLinkIpTest, CloseGivesBackTheBufferFieldNamesAndValueTexts) {
    constexpr u32 kTexts = 0x021E2100, kDescriptor = kTexts + 0x80;
    const std::vector<std::string> names{"hostname", "numplayers", "ctf", "dm"};
    std::vector<std::string> released;
    u32 fields = 0, more = 0;
    // UpLinkInternRelease is not translated: (ignored, text), nothing returned.
    Fake(UpLinkInternRelease_routine.address, [&](u32* r) {
        std::string t;
        for (u32 a = r[1]; Rd8(a) != 0 && t.size() < 32; a++) t.push_back(static_cast<char>(Rd8(a)));
        released.push_back(t);
    });
    Start([&] {
        Open();
        std::vector<u32> at;
        for (u32 i = 0; i < names.size(); i++) {
            at.push_back(kTexts + 16 * i);
            Plant(at.back(), Bytes_(names[i].begin(), names[i].end() + 1));
        }
        Wr(kConn + kUlcRecvCount, 0x5A000009); // every byte set: a narrow clear shows
        Wr(kConn + kUlcExpected, 4);
        fields = Call(ULibArrayCreate_routine.address, {kUfdBytes, 0, 0});
        Wr(kConn + kUlcFields, fields);
        for (u32 i = 0; i < 2; i++) {
            Wr(kDescriptor, at[i]);
            Wr(kDescriptor + 4, kUfdText);
            Call(ULibArrayAppend_routine.address, {fields, kDescriptor});
        }
        Wr(kConn + kUlcValues, at[2]);
        Wr(kConn + kUlcValues + 4, at[3]);
        Wr(kConn + kUlcValues + 8, at[2]);
        Wr(kConn + kUlcValueCount, 3);
        {
            // Of the connection record: the buffer and its count, the socket,
            // the state, the field list, the expected length and the value
            // count; the value slots keep their (released) texts.
            fentest::MemoryWatch watch = WatchMemory();
            Call(UpLinkConnClose_routine.address, {kConn});
            watch.ExpectChangesWithin(
                {{kConn, kConn + kUlcContext + 4}},
                {fentest::At32(kConn + kUlcRecvBuffer, 0), fentest::At32(kConn + kUlcRecvCount, 0),
                 fentest::At32(kConn + kUlcSocket, ~0u), fentest::At32(kConn + kUlcState, kUlcClosed),
                 fentest::At32(kConn + kUlcFields, 0), fentest::At32(kConn + kUlcExpected, ~0u),
                 fentest::At32(kConn + kUlcValueCount, 0)});
        }
        // The two clears on their own, the connection in r0 alone.
        Wr(kConn + kUlcValues, at[3]), Wr(kConn + kUlcValueCount, 1);
        Call(UpLinkValueTableClear_routine.address, {kConn});
        EXPECT_EQ(Rd(kConn + kUlcValueCount), 0u);
        more = Call(ULibArrayCreate_routine.address, {kUfdBytes, 0, 0});
        Wr(kDescriptor, at[0]), Wr(kDescriptor + 4, kUfdText);
        Call(ULibArrayAppend_routine.address, {more, kDescriptor});
        Wr(kConn + kUlcFields, more);
        Call(UpLinkFieldListFree_routine.address, {kConn});
        EXPECT_EQ(Rd(kConn + kUlcFields), 0u);
        Receive();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(live.count(more), 0u);
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<std::string>{"ctf", "ctf", "dm", "dm", "hostname", "hostname", "numplayers"}));
    EXPECT_EQ(live.count(buffer), 0u);
    EXPECT_EQ(Rd(kConn + kUlcRecvBuffer), 0u);
    EXPECT_EQ(Rd(kConn + kUlcRecvCount), 0u);
    EXPECT_EQ(Rd(kConn + kUlcFields), 0u);
    EXPECT_EQ(live.count(fields), 0u);
    EXPECT_EQ(Rd(kConn + kUlcExpected), ~0u);
    EXPECT_EQ(Rd(kConn + kUlcValueCount), 0u);
    EXPECT_EQ(Rd(kConn + kUlcSocket), ~0u);
    ASSERT_GE(segments.size(), 3u);
    EXPECT_EQ(segments[2].flags, kTcpFin | kTcpAckFlag) << "the stream closed";
}

// The release closes first (the peer sees the FIN), then clears the server
// list, drops the interned-text table and destroys the record array.
TEST_F(SrvListLinkIpTest, ReleaseClosesClearsTheListDropsTheTableAndDestroysTheArray) {
    constexpr u32 kElement = 0x021E1200;
    u32 records = 0, server = 0;
    bool dropped = false;
    // UpLinkInternTableDrop is not translated: nothing taken or returned.
    Fake(UpLinkInternTableDrop_routine.address, [&](u32*) {
        EXPECT_EQ(Rd(kConn + kUlcState), kUlcClosed) << "closed first";
        EXPECT_EQ(live.count(server), 0u) << "the list is cleared before the table goes";
        EXPECT_EQ(live.count(records), 1u);
        dropped = true;
    });
    Start([&] {
        Open();
        records = Call(ULibArrayCreate_routine.address, {4, 0, 0});
        Wr(kConn + kUlcRecords, records);
        server = Allocate(kUpServerRecordBytes);
        for (u32 a = server; a < server + kUpServerRecordBytes; a += 4) Wr(a, 0);
        Wr(kElement, server);
        Call(ULibArrayAppend_routine.address, {records, kElement});
        Call(UpLinkConnRelease_routine.address, {kConn});
        Receive();
    });
    ASSERT_TRUE(ended);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(Rd(kConn + kUlcRecords), 0u);
    EXPECT_EQ(live.count(records), 0u);
    EXPECT_EQ(live.count(server), 0u);
    ASSERT_GE(segments.size(), 3u);
    EXPECT_EQ(segments[2].flags, kTcpFin | kTcpAckFlag);
}

struct DispatchCase {
    const char* name;
    u32 state, result, collects, processed; // processed: reply processor calls
    Bytes_ echoed;                          // what the peer gets back
    u32 buffered;                           // bytes taken off the stream
};
void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }

class SrvListLinkIpDispatchTest : public SrvListLinkIpTest, public testing::WithParamInterface<DispatchCase> {};

// With the server's echo waiting on the stream, the dispatch frees the retired
// record first, then by state collects datagrams, reads the stream for the
// reply processor or the message loop, or leaves the stream unread.
TEST_P(SrvListLinkIpDispatchTest, DispatchFreesRetiredRecordsThenRunsTheStatesStep) {
    const DispatchCase& c = GetParam();
    constexpr u32 kEvent = 0x021E2000;
    CipherModel model({1, 2, 3, 4, 5, 6, 7, 8});
    const Bytes_ wire = Encipher(model, {0, 4, 3, 'e'});
    u32 result = ~0u, rec = 0, unread = 0;
    Spy(kEvent);
    // UpLinkDatagramCollect is not translated: (connection) -> its result.
    Returns(UpLinkDatagramCollect_routine.address, 5);
    // UpLinkReplyProcess is not translated: (connection) -> 0, here with the
    // reply still incomplete.
    Returns(UpLinkReplyProcess_routine.address, 0);
    Start([&] {
        Open();
        Wr(kConn + kUlcEvent, kEvent);
        rec = Allocate(kUpServerRecordBytes);
        for (u32 a = rec; a < rec + kUpServerRecordBytes; a += 4) Wr(a, 0);
        // The record's empty dictionary, over the dictionary entry routines.
        Wr(rec + kUsrDict,
           Call6(ULibHashCreate_routine.address, {kUpLinkEntryBytes, 8, 4, UpLinkDictHashEntry_routine.address},
                 UpLinkDictCompareEntry_routine.address, UpLinkDictReleaseEntry_routine.address));
        EXPECT_NE(Rd(rec + kUsrDict), 0u);
        Call(UpLinkServerRetire_routine.address, {kConn, rec});
        Wr(kConn + kUlcState, c.state);
        PeerData(wire);
        result = Call(UpLinkDispatch_routine.address, {kConn});
        unread = Call(ULibSockCanRead_routine.address, {socket});
        Receive();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(live.count(rec), 0u) << "the retired record is freed first";
    EXPECT_EQ(Rd(kConn + kUlcRetired), 0u);
    ExpectCallsTo(UpLinkDatagramCollect_routine, std::vector<fentest::ArgList>(c.collects, {kConn}));
    ExpectCallsTo(UpLinkReplyProcess_routine, std::vector<fentest::ArgList>(c.processed, {kConn})); // (connection)
    if (c.processed != 0) {
        EXPECT_EQ(Bytes(buffer, 4), wire) << "the reply in the clear";
    }
    EXPECT_EQ(received, c.echoed);
    EXPECT_EQ(Rd(kConn + kUlcRecvCount), c.buffered);
    EXPECT_EQ(unread, c.buffered == 0 && c.echoed.empty() ? 1u : 0u) << "the stream left unread";
    EXPECT_TRUE(CallsTo(UpLinkFail_routine.address).empty());
}

INSTANTIATE_TEST_SUITE_P(States, SrvListLinkIpDispatchTest,
                         testing::Values(DispatchCase{"datagrams", kUlcDatagrams, 5, 1, 0, {}, 0},
                                         DispatchCase{"closed", kUlcClosed, 0, 0, 0, {}, 0},
                                         DispatchCase{"unknown", 4, 0, 0, 0, {}, 0},
                                         DispatchCase{"awaiting", kUlcAwaiting, 0, 0, 1, {}, 4},
                                         DispatchCase{"messages", kUlcMessages, 0, 0, 0, {0, 4, 3, 'e'}, 0}),
                         [](const testing::TestParamInfo<DispatchCase>& i) { return std::string(i.param.name); });

class SrvListLinkIpSendTest : public SrvListLinkIpTest {
protected:
    static constexpr u32 kPayload = 0x021E1200;
    std::vector<std::vector<u32>> composes;
    u32 reopened = 0;
    u32 composeResult = 0;      // nonzero: the request could not be sent
    bool resetReopened = false; // the peer resets the new stream at once
    std::vector<u32> oldFlagsAtCompose;

    void SetUp() override {
        SrvListLinkIpTest::SetUp();
        // UpLinkComposeRequest is not translated: (connection, key list,
        // filter, options; limit on the stack) -> 0 with the request sent on
        // a new stream and the connection awaiting its reply, or its failure.
        Fake(UpLinkComposeRequest_routine.address, [this](u32* r) {
            composes.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0)});
            oldFlagsAtCompose.push_back(Rd16(socket + kSockFlags));
            if (composeResult != 0) return composeResult;
            return Nested([&] {
                reopened = Call(ULibSockSocket_routine.address, {2, kSockTypeStream, 0});
                EXPECT_EQ(Call(ULibSockConnect_routine.address, {reopened, kAddr, 8}), 0u);
                if (resetReopened) {
                    const Segment syn = segments.back();
                    EXPECT_EQ(syn.connection, reopened);
                    PeerSends(80, syn.sport, kPeerIsn + 1, syn.seq + 1, kTcpRst | kTcpAckFlag);
                    Receive();
                    EXPECT_EQ(Call(ULibSockCanRead_routine.address, {reopened}), 1u);
                }
                Wr(kConn + kUlcSocket, reopened);
                Wr(kConn + kUlcState, kUlcAwaiting);
                Wr(kConn + kUlcOptions, r[3]);
                return 0u;
            });
        });
    }
    // Inside Start's body: the peer resets the stream, and the poll sees it.
    void PeerResets() {
        PeerSends(80, 1024, peerSeq, kIsn + 1, kTcpRst | kTcpAckFlag);
        Receive();
        EXPECT_EQ(Call(ULibSockCanRead_routine.address, {socket}), 1u);
    }
    // Inside Start's body: "hi!" forwarded to 192.168.1.10:12345, the
    // length on the stack.
    u32 ForwardHi() {
        Plant(kPayload, {'h', 'i', '!'});
        recomp.regs[13] -= 8;
        RecompWrite32(recomp.regs[13], 3);
        const u32 out = Call(UpLinkForward_routine.address, {kConn, 0x0A01A8C0, 0x3930, kPayload});
        recomp.regs[13] += 8;
        return out;
    }
    Bytes_ StreamOf(u32 connection) {
        Bytes_ out;
        for (const Segment& seg : segments) {
            if (seg.connection == connection) out.insert(out.end(), seg.data.begin(), seg.data.end());
        }
        return out;
    }
};

// The link reset closes the master server's stream (the peer sees the FIN)
// and empties the queries, but leaves the query engine's datagram socket open
// and the server list as it was.
TEST_F(SrvListLinkIpTest, ResetClosesTheStreamButNotTheEnginesSocketAndKeepsTheRecords) {
    constexpr u32 kRecord = 0x021E3000, kEvent = 0x021E2000;
    u32 engineSocket = 0, records = 0;
    Start([&] {
        Open();
        Wr(kConn + kUlcState, kUlcAwaiting);
        Spy(kEvent);
        Wr(kConn + kUlcEvent, kEvent);
        records = Call(ULibArrayCreate_routine.address, {4, 0, 0});
        Wr(kConn + kUlcRecords, records);
        Wr(kRecord + kUsrAddress, 0x0100007F);
        nds->ARM9Write16(kRecord + kUsrPort, 0x901F);
        Call(UpLinkServerAdd_routine.address, {kConn, kRecord});
        engineSocket = Call(ULibSockSocket_routine.address, {2, 2, 0});
        Wr(kObject + kUqeSocket, engineSocket);
        Wr(kObject + kUqePending + kUqqFirst, kRecord);
        Wr(kObject + kUqePending + kUqqLast, kRecord);
        Wr(kObject + kUqePending + kUqqCount, 1);
        Call(UpLinkConnReset_routine.address, {kObject});
        Receive();
    });
    ASSERT_TRUE(ended);
    std::vector<u32> flags;
    for (const Segment& s : segments) {
        EXPECT_EQ(s.connection, socket);
        flags.push_back(s.flags);
    }
    EXPECT_EQ(flags, (std::vector<u32>{kTcpSyn, kTcpAckFlag, kTcpFin | kTcpAckFlag, kTcpAckFlag}));
    EXPECT_EQ(Rd(kConn + kUlcState), kUlcClosed);
    EXPECT_EQ(Rd(kObject + kUqePending + kUqqFirst), 0u);
    EXPECT_EQ(Rd(kObject + kUqePending + kUqqCount), 0u);
    EXPECT_EQ(Rd(kObject + kUqeSocket), engineSocket);
    EXPECT_EQ(Rd16(engineSocket + kSockFlags), kSockFlagCreated) << "still open";
    EXPECT_EQ(Rd(kConn + kUlcRecords), records);
    ASSERT_EQ(Rd(records + kUlaCount), 1u);
    EXPECT_EQ(Rd(Rd(records + kUlaData)), kRecord);
}

// A stream the peer has reset fails the send; with no reply byte buffered the
// connection reopens once and the bytes go out on the new stream.
TEST_F(SrvListLinkIpSendTest, SendRetryReopensAfterThePeerResetsAndSendsOnTheNewStream) {
    u32 result = 0;
    Start([&] {
        Open();
        Plant(kPayload, {1, 2, 3, 4, 5});
        PeerSends(80, 1024, peerSeq, kIsn + 1, kTcpRst | kTcpAckFlag);
        Receive();
        // The dispatch's poll sees the hang-up; only then does a send fail.
        EXPECT_EQ(Call(ULibSockCanRead_routine.address, {socket}), 1u);
        result = Call(UpLinkSendRetry_routine.address, {kConn, kPayload, 5});
        Receive();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(composes, (std::vector<std::vector<u32>>{{kConn, 0, 0, 2, 0}})) << "the bare request";
    ASSERT_NE(reopened, 0u);
    EXPECT_NE(reopened, socket);
    EXPECT_TRUE(StreamOf(socket).empty());
    EXPECT_EQ(StreamOf(reopened), (Bytes_{1, 2, 3, 4, 5}));
    EXPECT_EQ(Rd(kConn + kUlcSocket), reopened);
    EXPECT_TRUE(CallsTo(UpLinkFail_routine.address).empty());
}

struct RetryCase {
    const char* name;
    bool reset;        // the peer resets the stream first
    u32 buffered;      // reply bytes already buffered
    u32 composeResult; // the reopen's result
    bool resetReopened;
    u32 result, reopens, fails;
    bool sentOnFirst;
};
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class SrvListLinkIpRetryTest : public SrvListLinkIpSendTest, public testing::WithParamInterface<RetryCase> {};

// A send goes out on the open stream; after the peer's reset it reopens only
// while no reply byte is buffered, and only once; a refused reopen fails the
// connection with the composer's result. The old stream is closed before the
// reopen.
TEST_P(SrvListLinkIpRetryTest, SendRetryReopensOnceBeforeAnyReplyByte) {
    const RetryCase& c = GetParam();
    composeResult = c.composeResult;
    resetReopened = c.resetReopened;
    u32 result = ~0u;
    Start([&] {
        Open();
        Plant(kPayload, {1, 2, 3, 4, 5});
        if (c.reset) PeerResets();
        Wr(kConn + kUlcRecvCount, c.buffered);
        result = Call(UpLinkSendRetry_routine.address, {kConn, kPayload, 5});
        Receive();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, c.result);
    ASSERT_EQ(composes.size(), c.reopens);
    for (const auto& compose : composes) {
        EXPECT_EQ(compose, (std::vector<u32>{kConn, 0, 0, 2, 0})) << "the bare request";
    }
    for (u32 flags : oldFlagsAtCompose) {
        EXPECT_NE(flags, kSockFlagCreated) << "the old stream closed first";
    }
    EXPECT_EQ(StreamOf(socket), c.sentOnFirst ? (Bytes_{1, 2, 3, 4, 5}) : Bytes_{});
    if (reopened != 0) {
        EXPECT_TRUE(StreamOf(reopened).empty());
    }
    ExpectCallsTo(UpLinkFail_routine, std::vector<fentest::ArgList>(c.fails, {kConn}));
}

INSTANTIATE_TEST_SUITE_P(Cases, SrvListLinkIpRetryTest,
                         testing::Values(RetryCase{"sent", false, 0, 0, false, 0, 0, 0, true},
                                         RetryCase{"replybegun", true, 7, 0, false, 3, 0, 0, false},
                                         RetryCase{"reopenrefused", true, 0, 2, false, 2, 1, 1, false},
                                         RetryCase{"failstwice", true, 0, 0, true, 3, 1, 0, false}),
                         [](const testing::TestParamInfo<RetryCase>& i) { return std::string(i.param.name); });

// An echo on a stream the peer has reset cannot go out; with the reply's
// bytes buffered there is no reopen, and the loop stops with the message kept.
TEST_F(SrvListLinkIpSendTest, AFailedEchoAfterThePeersResetKeepsTheMessage) {
    u32 result = 0;
    Start([&] {
        Open();
        PeerSends(80, 1024, peerSeq, kIsn + 1, kTcpRst | kTcpAckFlag);
        Receive();
        EXPECT_EQ(Call(ULibSockCanRead_routine.address, {socket}), 1u);
        Plant(buffer, {0, 4, 3, 'z', 0, 4, 3, 'y'});
        Wr(kConn + kUlcRecvCount, 8);
        result = Call(UpLinkMsgLoop_routine.address, {kConn});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 3u);
    EXPECT_EQ(Rd(kConn + kUlcRecvCount), 8u);
    EXPECT_EQ(Bytes(buffer, 4), (Bytes_{0, 4, 3, 'z'}));
    EXPECT_TRUE(composes.empty());
    EXPECT_TRUE(CallsTo(UpLinkFail_routine.address).empty());
    EXPECT_TRUE(StreamOf(socket).empty());
}

// A forward on an open stream: a 9-byte header (length with the header, type
// 2, the host's address and port as held), then the payload.
TEST_F(SrvListLinkIpSendTest, ForwardSendsHeaderThenPayloadOnTheStream) {
    u32 result = 0;
    Start([&] {
        Open();
        result = ForwardHi();
        Receive();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 0u);
    EXPECT_TRUE(composes.empty());
    EXPECT_EQ(StreamOf(socket), (Bytes_{0, 12, 2, 0xC0, 0xA8, 0x01, 0x0A, 0x30, 0x39, 'h', 'i', '!'}));
}

class SrvListLinkIpForwardTest : public SrvListLinkIpSendTest, public testing::WithParamInterface<u32> {};

// A forward on a closed connection reopens it first and sends on the new
// stream; a refused reopen sends nothing and passes on 3.
TEST_P(SrvListLinkIpForwardTest, ForwardReopensAClosedConnection) {
    const u32 refused = GetParam();
    composeResult = refused;
    u32 result = ~0u;
    Start([&] {
        Open();
        Call(UpLinkConnClose_routine.address, {kConn});
        Receive();
        result = ForwardHi();
        Receive();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, refused);
    EXPECT_EQ(composes, (std::vector<std::vector<u32>>{{kConn, 0, 0, 2, 0}})) << "the bare request";
    EXPECT_TRUE(StreamOf(socket).empty());
    if (refused == 0) {
        ASSERT_NE(reopened, 0u);
        EXPECT_EQ(StreamOf(reopened), (Bytes_{0, 12, 2, 0xC0, 0xA8, 0x01, 0x0A, 0x30, 0x39, 'h', 'i', '!'}));
    }
}

INSTANTIATE_TEST_SUITE_P(Reopen, SrvListLinkIpForwardTest, testing::Values(0u, 3u),
                         [](const testing::TestParamInfo<u32>& i) {
                             return std::string(i.param == 0 ? "reopened" : "refused");
                         });

} // namespace
} // namespace srvlist_link_ip_test
