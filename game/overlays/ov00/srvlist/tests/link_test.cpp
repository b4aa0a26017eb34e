// The connection to the master server: the resend with its one reopen, the
// reply cipher's key, the dispatch by state with the stream pump, close and
// release, and forwarding to a game host.
#include <string>
#include <vector>

#include "game/overlays/ov00/srvlist/tests/cipher_model.h"
#include "game/overlays/ov00/srvlist/tests/srvlist_fixture.h"

namespace srvlist_link_test {
namespace {
using namespace srvlist_test;

class SrvListLinkTest : public SrvListTest {
protected:
    static constexpr u32 kSocket = 21, kReopened = 30, kPayload = kData + 0x100;
    std::vector<fentest::Call> composes;
    u32 composeResult = 0;

    void SetUp() override {
        SrvListTest::SetUp();
        Plant32(kConn + kUlcSocket, kSocket);
        Plant32(kConn + kUlcState, kUlcMessages);
        // The composer as its contract has it: sent on a new socket, or its
        // failure with the connection as the failure leaves it.
        Fake(UpLinkComposeRequest_routine.address, [this](u32* r) {
            composes.push_back({0, r[0], r[1], r[2], r[3], {fen::StackArg(0), 0, 0}});
            if (composeResult == 0) {
                Plant32(r[0] + kUlcSocket, kReopened);
                Plant32(r[0] + kUlcState, kUlcAwaiting);
                Plant32(r[0] + kUlcOptions, r[3]);
            }
            return composeResult;
        });
        Spy(UpLinkFail_routine.address);
    }
    u32 Buffer() {
        const u32 buf = Allocate(kUlcRecvBytes);
        Plant32(kConn + kUlcRecvBuffer, buf);
        return buf;
    }
    void ExpectBareRequest(const fentest::Call& c) {
        EXPECT_EQ(c.r0, kConn);
        EXPECT_EQ(c.r1, 0u) << "default key list";
        EXPECT_EQ(c.r2, 0u) << "default filter";
        EXPECT_EQ(c.r3, 0x02u) << "no list follows the header";
        EXPECT_EQ(c.stack[0], 0u) << "limit";
    }
};

TEST_F(SrvListLinkTest, SendRetryReopensOnceBeforeAnyReplyByte) {
    struct Case {
        const char* name;
        std::vector<u32> sends;
        u32 buffered, composeResult;
        u32 result, sends_made, reopens, fails;
    };
    const Case cases[] = {
        {"sent", {5}, 0, 0, 0, 1, 0, 0},           {"sent after a reopen", {0xFFFFFFFF, 5}, 0, 0, 0, 2, 1, 0},
        {"fails twice", {0, 0}, 0, 0, 3, 2, 1, 0}, {"reply begun", {0}, 7, 0, 3, 1, 0, 0},
        {"reopen refused", {0}, 0, 2, 2, 1, 1, 1},
    };
    for (const Case& c : cases) {
        sent.clear();
        composes.clear();
        closedSockets.clear();
        ClearCalls();
        sendResults.assign(c.sends.begin(), c.sends.end());
        Plant32(kConn + kUlcSocket, kSocket);
        Plant32(kConn + kUlcState, kUlcMessages);
        Plant32(kConn + kUlcRecvCount, c.buffered);
        composeResult = c.composeResult;
        PlantBytes(kPayload, {1, 2, 3, 4, 5});
        EXPECT_EQ(Call(UpLinkSendRetry_routine, {kConn, kPayload, 5}).r0, c.result) << c.name;
        ASSERT_EQ(sent.size(), c.sends_made) << c.name;
        EXPECT_EQ(sent[0].socket, kSocket) << c.name;
        EXPECT_EQ(sent[0].data, (std::vector<u8>{1, 2, 3, 4, 5})) << c.name;
        if (c.sends_made == 2) {
            EXPECT_EQ(sent[1].socket, kReopened) << c.name;
        }
        ASSERT_EQ(composes.size(), c.reopens) << c.name;
        if (c.reopens != 0) {
            ExpectBareRequest(composes[0]);
            EXPECT_EQ(closedSockets, (std::vector<u32>{kSocket})) << c.name << ": the old stream closed first";
        } else {
            EXPECT_TRUE(closedSockets.empty()) << c.name;
        }
        const auto fails = CallsTo(UpLinkFail_routine.address);
        ASSERT_EQ(fails.size(), c.fails) << c.name;
        if (c.fails != 0) {
            EXPECT_EQ(fails[0].r0, kConn);
        }
    }
}

// The client challenge takes the server's challenge and the key text in, then
// keys the reply cipher; a key byte above 127 lands below the challenge.
TEST_F(SrvListLinkTest, KeyMixFollowsAHostModelAndKeysTheCipherWithTheResult) {
    const std::vector<u8> key{'g', 0xF3, 'k'};
    std::vector<u8> conn(200, 0);
    const std::vector<u8> client{'A', 'b', 'C', 'd', 'E', 'f', 'G', 'h'};
    const std::vector<u8> server{'s', 'e', 'r', 'v', 'e', 'r', 'c', 'h', 'a', 'l', 'l', '!'};
    PlantBytes(kConn + kUlcKeyText, key);
    Put8(kConn + kUlcKeyText + 3, 0);
    PlantBytes(kConn + kUlcChallenge, client);
    PlantBytes(kPayload, server);
    // The model over the connection's bytes from +84 (key text) to +124.
    std::vector<u8> model = Bytes(kConn + kUlcKeyText, 40);
    for (u32 i = 0; i < server.size(); i++) {
        const s32 kb = static_cast<s8>(model[i % key.size()]);
        const u8 t = server[i] ^ model[32 + i % 8];
        const s32 j = (kb * static_cast<s32>(i)) % 8;
        model[static_cast<size_t>(32 + j)] ^= t;
    }
    Call(UpLinkCipherKeyMix_routine, {kConn, kPayload, static_cast<u32>(server.size())});
    EXPECT_EQ(Bytes(kConn + kUlcKeyText, 40), model);
    CipherModel cipher(std::vector<u8>(model.begin() + 32, model.end()));
    EXPECT_EQ(Bytes(kConn + kUlcCipher, kUpLinkCipherStateBytes), cipher.Bytes());
}

TEST_F(SrvListLinkTest, DispatchFreesRetiredRecordsThenRunsTheStatesStep) {
    Returns(UpLinkDatagramCollect_routine.address, 5);
    struct Case {
        u32 state, result, collects, polls;
    };
    const Case cases[] = {{kUlcDatagrams, 5, 1, 0},
                          {kUlcClosed, 0, 0, 0},
                          {4, 0, 0, 0},
                          {kUlcAwaiting, 0, 0, 1},
                          {kUlcMessages, 0, 0, 1}};
    for (const Case& c : cases) {
        ClearCalls();
        const u32 rec = Record(0x0100007F, 0x901F);
        Call(UpLinkServerRetire_routine, {kConn, rec});
        Plant32(kConn + kUlcState, c.state);
        EXPECT_EQ(Call(UpLinkDispatch_routine, {kConn}).r0, c.result) << c.state;
        EXPECT_EQ(live.count(rec), 0u) << c.state << ": the retired record is freed first";
        EXPECT_EQ(Peek32(kConn + kUlcRetired), 0u);
        const auto collects = CallsTo(UpLinkDatagramCollect_routine.address);
        ASSERT_EQ(collects.size(), c.collects) << c.state;
        if (c.collects != 0) {
            EXPECT_EQ(collects[0].r0, kConn);
        }
        EXPECT_EQ(CallsTo(SockPoll_routine.address).size(), c.polls) << c.state;
    }
}

// In message mode new bytes are deciphered behind the buffered ones and the
// whole messages among them are handled at once.
TEST_F(SrvListLinkTest, StreamReceiveDeciphersOnlyTheNewBytesAndRunsTheMessages) {
    const std::vector<u8> cipherKey{1, 2, 3, 4, 5, 6, 7, 8};
    PlantBytes(kData, cipherKey);
    Call(UpLinkCipherInit_routine, {kConn + kUlcCipher, kData, 8});
    CipherModel model(cipherKey);
    const u32 buf = Buffer();
    PlantBytes(buf, {0x00, 0x05}); // the first two bytes of an echo, already deciphered
    Plant32(kConn + kUlcRecvCount, 2);
    const std::vector<u8> rest{0x03, 0xAB, 0xCD, 0x00, 0x04, 0x03, 0xEF, 0x00, 0x09};
    incoming.push_back(Encipher(model, rest));
    EXPECT_EQ(Call(UpLinkStreamReceive_routine, {kConn}).r0, 0u);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].data, (std::vector<u8>{0x00, 0x05, 0x03, 0xAB, 0xCD}));
    EXPECT_EQ(sent[1].data, (std::vector<u8>{0x00, 0x04, 0x03, 0xEF}));
    EXPECT_EQ(Peek32(kConn + kUlcRecvCount), 2u) << "the start of a third message waits";
    EXPECT_EQ(Bytes(buf, 2), (std::vector<u8>{0x00, 0x09}));
    EXPECT_TRUE(CallsTo(UpLinkFail_routine.address).empty());
}

TEST_F(SrvListLinkTest, StreamReceiveKeepsTheHandshakeInTheClearAndFollowsTheReplyIntoMessages) {
    PlantBytes(kData, {1, 2, 3, 4, 5, 6, 7, 8});
    Call(UpLinkCipherInit_routine, {kConn + kUlcCipher, kData, 8});
    const u32 buf = Buffer();
    Plant32(kConn + kUlcState, kUlcAwaiting);
    Plant32(kConn + kUlcParseState, 0);
    const std::vector<u8> clear{0x10, 0x20, 0x00, 0x04, 0x03, 0x77};
    incoming.push_back(clear);
    u32 processResult = 0;
    std::vector<u8> seen;
    Fake(UpLinkReplyProcess_routine.address, [&](u32* r) { // takes the 2-byte reply, then message mode
        EXPECT_EQ(r[0], kConn);
        seen = Bytes(buf, Peek32(kConn + kUlcRecvCount));
        if (processResult != 0) return processResult;
        PlantBytes(buf, Bytes(buf + 2, 4));
        Plant32(kConn + kUlcRecvCount, 4);
        Plant32(kConn + kUlcState, kUlcMessages);
        return 0u;
    });
    EXPECT_EQ(Call(UpLinkStreamReceive_routine, {kConn}).r0, 0u);
    EXPECT_EQ(seen, clear) << "nothing deciphered before the handshake is read";
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data, (std::vector<u8>{0x00, 0x04, 0x03, 0x77}));
    EXPECT_EQ(Peek32(kConn + kUlcRecvCount), 0u);

    Plant32(kConn + kUlcState, kUlcAwaiting);
    processResult = 5;
    incoming.push_back({1});
    EXPECT_EQ(Call(UpLinkStreamReceive_routine, {kConn}).r0, 5u) << "the processor's error is passed on";
}

TEST_F(SrvListLinkTest, StreamReceiveEndsTheConnectionWhenThePeerClosesOrTheReceiveFails) {
    Buffer();
    Plant32(kConn + kUlcRecvCount, 3);
    EXPECT_EQ(Call(UpLinkStreamReceive_routine, {kConn}).r0, 0u) << "nothing readable";
    EXPECT_TRUE(CallsTo(SockRecv_routine.address).empty());
    for (u32 result : {0u, 0xFFFFFFFFu}) {
        ClearCalls();
        recvResults.push_back(result);
        EXPECT_EQ(Call(UpLinkStreamReceive_routine, {kConn}).r0, 3u) << result;
        const auto recv = CallsTo(SockRecv_routine.address);
        ASSERT_EQ(recv.size(), 1u);
        EXPECT_EQ(recv[0].r0, kSocket);
        EXPECT_EQ(recv[0].r1, Peek32(kConn + kUlcRecvBuffer) + 3) << "behind the buffered bytes";
        EXPECT_EQ(recv[0].r2, kUlcRecvBytes - 3);
        ASSERT_EQ(CallsTo(UpLinkFail_routine.address).size(), 1u);
        EXPECT_EQ(Peek32(kConn + kUlcRecvCount), 3u);
    }
}

TEST_F(SrvListLinkTest, CloseGivesBackTheBufferSocketFieldNamesAndValueTexts) {
    const u32 buf = Buffer();
    Plant32(kConn + kUlcRecvCount, 9);
    Plant32(kConn + kUlcExpected, 4);
    const u32 fields = Call(ULibArrayCreate_routine, {kUfdBytes, 0, 0}).r0;
    Plant32(kConn + kUlcFields, fields);
    for (const char* name : {"hostname", "numplayers"}) {
        Plant32(kData, Intern(name));
        Plant32(kData + 4, kUfdText);
        Call(ULibArrayAppend_routine, {fields, kData});
    }
    Plant32(kConn + kUlcValues, Intern("ctf"));
    Plant32(kConn + kUlcValues + 4, Intern("dm"));
    Plant32(kConn + kUlcValues + 8, Intern("ctf"));
    Plant32(kConn + kUlcValueCount, 3);
    Intern("hostname"); // held elsewhere too
    Call(UpLinkConnClose_routine, {kConn});
    EXPECT_EQ(live.count(buf), 0u);
    EXPECT_EQ(Peek32(kConn + kUlcRecvBuffer), 0u);
    EXPECT_EQ(Peek32(kConn + kUlcRecvCount), 0u);
    EXPECT_EQ(closedSockets, (std::vector<u32>{kSocket}));
    EXPECT_EQ(Peek32(kConn + kUlcSocket), ~0u);
    EXPECT_EQ(Peek32(kConn + kUlcState), kUlcClosed);
    EXPECT_EQ(Peek32(kConn + kUlcFields), 0u);
    EXPECT_EQ(live.count(fields), 0u);
    EXPECT_EQ(Peek32(kConn + kUlcExpected), ~0u);
    EXPECT_EQ(Peek32(kConn + kUlcValueCount), 0u);
    EXPECT_EQ(Count("hostname"), 1u);
    EXPECT_EQ(Count("numplayers"), 0u);
    EXPECT_EQ(Count("ctf"), 0u);
    EXPECT_EQ(Count("dm"), 0u);

    closedSockets.clear();
    Call(UpLinkConnClose_routine, {kConn}); // closed already: nothing more to close
    EXPECT_TRUE(closedSockets.empty());
    EXPECT_EQ(Peek32(kConn + kUlcState), kUlcClosed);
}

TEST_F(SrvListLinkTest, ReleaseClosesClearsTheListDropsTheTableAndDestroysTheArray) {
    std::vector<u32> order;
    Fake(UpLinkServerListClear_routine.address, [&](u32* r) {
        EXPECT_EQ(r[0], kConn);
        EXPECT_EQ(Peek32(kConn + kUlcState), kUlcClosed) << "closed first";
        order.push_back(1);
    });
    Fake(UpLinkInternTableDrop_routine.address, [&](u32*) { order.push_back(2); });
    const u32 records = Peek32(kConn + kUlcRecords);
    Call(UpLinkConnRelease_routine, {kConn});
    EXPECT_EQ(order, (std::vector<u32>{1, 2}));
    EXPECT_EQ(Peek32(kConn + kUlcRecords), 0u);
    EXPECT_EQ(live.count(records), 0u);
}

TEST_F(SrvListLinkTest, ForwardReopensAClosedConnectionAndSendsHeaderThenPayload) {
    PlantBytes(kPayload, {'h', 'i', '!'});
    struct Case {
        const char* name;
        u32 state, composeResult;
        std::vector<u32> sends;
        u32 result, reopens, sends_made;
    };
    const Case cases[] = {
        {"open", kUlcMessages, 0, {}, 0, 0, 2},
        {"closed, reopened", kUlcClosed, 0, {}, 0, 1, 2},
        {"closed, reopen fails", kUlcClosed, 3, {}, 3, 1, 0},
        {"payload send fails", kUlcAwaiting, 0, {9, 0xFFFFFFE9}, 3, 0, 2},
    };
    for (const Case& c : cases) {
        sent.clear();
        composes.clear();
        Plant32(kConn + kUlcState, c.state);
        Plant32(kConn + kUlcSocket, c.state == kUlcClosed ? ~0u : kSocket);
        composeResult = c.composeResult;
        sendResults.assign(c.sends.begin(), c.sends.end());
        EXPECT_EQ(Call(UpLinkForward_routine, {kConn, 0x0A01A8C0, 0x3930, kPayload}, {3}).r0, c.result) << c.name;
        ASSERT_EQ(composes.size(), c.reopens) << c.name;
        if (c.reopens != 0) {
            ExpectBareRequest(composes[0]);
        }
        ASSERT_EQ(sent.size(), c.sends_made) << c.name;
        if (c.sends_made != 0) {
            // Length 12 with the header, type 2, the host's address and port as held.
            EXPECT_EQ(sent[0].data, (std::vector<u8>{0, 12, 2, 0xC0, 0xA8, 0x01, 0x0A, 0x30, 0x39})) << c.name;
            EXPECT_EQ(sent[1].data, (std::vector<u8>{'h', 'i', '!'})) << c.name;
            EXPECT_EQ(sent[1].socket, sent[0].socket);
        }
    }
}

} // namespace
} // namespace srvlist_link_test
