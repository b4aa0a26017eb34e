// Received datagrams against hand-written ones on the shared layer-R context:
// the C library's compare, copy and scan, the upper library's send and the
// message module's command handlers run for real (the socket API's send below
// them keeps what goes out: the real one needs the IP stack's thread and link
// rig); the reply sections, the number text, the clock and the signature
// compare (not translated) are doubles on their contracts. The kind handlers
// of binary messages run for real too, but for the one table that shows which
// handler each kind reaches.
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/tests/challenge_model.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"

namespace svcr_datagrams_test {
namespace {
using namespace svcr_test;
using Bytes8 = std::vector<u8>;

class SvcrDatagramsTest : public SvcrTest {
protected:
    static constexpr u32 kData = 0x02170000, kSender = 0x02170800, kSignature = 0x02170900, kFormat = 0x02170980,
                         kDefaultHolder = 0x02170A00, kDefaultChannel = 0x02171000, kRaw = 0x02300100,
                         kCommand4 = 0x02300200, kEntry = 0x02172000, kEntryList = 0x02172100, kEntryKey = 0x0A0B0C0D,
                         kSocket = 21, kChannelBytes = kUpMsgReportCookies + kUpMsgCookieBytes * kUpMsgCookieSlots;
    static constexpr u8 kId[4] = {0x11, 0xA2, 0x33, 0xC4}; // two bytes past the sign
    static constexpr u8 kSig[6] = {'G', 'R', 'N', 'E', 'T', 0x01};

    struct Reply {
        u32 socket;
        Bytes8 bytes, to;
        bool operator==(const Reply&) const = default;
    };
    std::vector<Reply> replies;
    std::vector<Bytes8> headersSeen, sendersSeen;

    void SetUp() override {
        SvcrTest::SetUp();
        UseRealLayerQ();
        PlantStringWordTest();
        replies.clear(), headersSeen.clear(), sendersSeen.clear();
        for (u32 ch : {kChannel, kDefaultChannel}) {
            Fill(ch, kChannelBytes, 0);
            PlantBytes(ch + kSvcqMsgChannelId, {kId[0], kId[1], kId[2], kId[3]});
        }
        Plant32(kChannel + kSvcqMsgChannelSocket, kSocket);
        Plant32(kDefaultChannel + kSvcqMsgChannelSocket, kSocket + 1);
        Plant32(kSvcrTextParseDefaultChannelPool, kDefaultHolder);
        Plant32(kDefaultHolder, kDefaultChannel);
        PlantBytes(kSignature, Bytes8(kSig, kSig + 6));
        Plant32(kSvcrDatagramSignaturePool, kSignature);
        PlantString(kFormat, "%x");
        Plant32(kSvcrTextParseFormatPool, kFormat);
        PlantBytes(kSender, {8, 2, 0x30, 0x39, 10, 0, 0, 9});
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        Returns(ULibMilliseconds_routine.address, 70000);
        // A number as decimal text with its zero, at the datagram's end.
        Fake(SvcrTextAppendFormat_routine.address, [this](u32* r) {
            const std::string text = std::to_string(r[1]);
            const u32 n = Peek32(r[0] + kUpMsgDatagramLength);
            PlantString(r[0] + n, text);
            Plant32(r[0] + kUpMsgDatagramLength, n + static_cast<u32>(text.size()) + 1);
            return 1u;
        });
        // A section: its number as one letter ('s', 'p', 't'), then its key count.
        Fake(UpMsgComposeSection_routine.address, [this](u32* r) {
            const u32 n = Peek32(r[1] + kUpMsgDatagramLength);
            Put8(r[1] + n, "spt"[r[2] % 3]);
            Put8(r[1] + n + 1, r[3]);
            Plant32(r[1] + kUpMsgDatagramLength, n + 2);
        });
        for (u32 a : {UpMsgCmdC_routine.address, UpMsgCmdE_routine.address, kRaw, kCommand4}) Spy(a);
        Through(UpMsgCmdD_routine.address, &UpMsgCmdD);
        Through(UpMsgCmdH_routine.address, &UpMsgCmdH);
        Fake(SockSendTo_routine.address, [this](u32* r) {
            replies.push_back({r[0], Bytes(r[1], r[2]), Bytes(fen::StackArg(0), 8)});
            return r[2];
        });
        // The message module's side of a binary message: its real signature
        // check (the same signature word as layer R's), and one entry in the
        // real entry list.
        Through(UpMsgCompareId_routine.address, &UpMsgCompareId);
        Fill(kEntry, kUpMsgEntryBytes, 0);
        Plant32(kEntry + kUpMsgEntryCookie, kEntryKey);
        Fill(kEntryList, kULibArrayBytes, 0);
        Plant32(kEntryList + kUlaCount, 1);
        Plant32(kEntryList + kUlaCapacity, 1);
        Plant32(kEntryList + kUlaElementSize, kUpMsgEntryBytes);
        Plant32(kEntryList + kUlaData, kEntry);
        Plant32(kUpMsgList, kEntryList);
    }
    // The handlers record the entry, the header copy and the sender they get.
    std::function<void(u32*)> Seen(u32 headerBytes) {
        return [this, headerBytes](u32* r) {
            EXPECT_EQ(r[0], kEntry);
            headersSeen.push_back(Bytes(r[1], headerBytes));
            sendersSeen.push_back(Bytes(r[2], 8));
        };
    }
    // Cookie entry i of the channel: the requester's address, the cookie.
    void PlantCookie(u32 channel, u32 i, u32 cookie) {
        const u32 entry = channel + kUpMsgReportCookies + kUpMsgCookieBytes * i;
        PlantBytes(entry, Bytes(kSender, 8));
        Plant32(entry + kUpMsgCookieValue, cookie);
        Plant32(entry + kUpMsgCookieTime, 69000);
    }
    // A text command: marks, code, id (or another id), payload.
    static Bytes8 Text(s8 code, const Bytes8& payload, const Bytes8& id = Bytes8(kId, kId + 4)) {
        Bytes8 d{0xFE, 0xFD, static_cast<u8>(code)};
        d.insert(d.end(), id.begin(), id.end());
        d.insert(d.end(), payload.begin(), payload.end());
        return d;
    }
    static Bytes8 Header(u8 code, const Bytes8& rest = {}) {
        Bytes8 h{code, kId[0], kId[1], kId[2], kId[3]};
        h.insert(h.end(), rest.begin(), rest.end());
        return h;
    }
    void Parse(const Bytes8& d, u32 channel = kChannel) {
        PlantBytes(kData, d);
        Call(SvcrTextCommandParse_routine, {channel, kData, static_cast<u32>(d.size()), kSender});
    }
    // The parse's whole effect off its stack (the reply is built there and
    // leaves through the send's double).
    void ParseChanging(const Bytes8& d, const std::vector<fentest::ChangedBytes>& changes) {
        PlantBytes(kData, d);
        CallChanging(SvcrTextCommandParse_routine, {kChannel, kData, static_cast<u32>(d.size()), kSender}, changes);
    }
    std::vector<Bytes8> Sent() const {
        std::vector<Bytes8> out;
        for (const Reply& rp : replies) out.push_back(rp.bytes);
        return out;
    }
};

TEST_F(SvcrDatagramsTest, ReceivedDatagramsAreSortedByTheirFirstBytes) {
    const Bytes8 signed9 = [] {
        Bytes8 d(kSig, kSig + 6);
        d.insert(d.end(), {0, 9, 0x0A, 0x0B, 0x0C, 0x0D});
        d.resize(24, 0x5A);
        return d;
    }();
    struct Case {
        const char* name;
        Bytes8 data;
        u32 length; // 0: the data's own
        bool channel;
        u32 taken;
        size_t replies, dispatched;
    } cases[] = {
        {"text command", Text(2, {}), 0, true, 1, 1, 0},
        {"text without a channel", Text(2, {}), 0, false, 1, 0, 0},
        {"backslash line", {'\\', 'x', 'y'}, 0, true, 1, 0, 0},
        {"binary message", signed9, 0, true, 1, 0, 1},
        {"other bytes", {0xFE, 0xFC, 2, 0, 0, 0, 0}, 0, true, 0, 0, 0},
        {"signature off by a byte", {'G', 'R', 'N', 'E', 'T', 0x02, 0, 9}, 0, true, 0, 0, 0},
        {"zero length", Text(2, {}), 0xFFFFFFFF, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Through(UpMsgHandleOtherKinds_routine.address, &UpMsgHandleOtherKinds, Seen(21));
        if (!c.channel) Plant32(kCtx + kSvcContextMsgChannel, 0);
        PlantBytes(kData, c.data);
        const u32 length = c.length == 0xFFFFFFFF ? 0 : static_cast<u32>(c.data.size());
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrDatagramReceived_routine, {0x77, 0x0900000A, 0x3039, kData}, {length}).r0, c.taken)
            << c.name;
        if (c.dispatched == 0) watch.ExpectUnchanged(); // the sender is built on the stack
        ASSERT_EQ(replies.size(), c.replies) << c.name;
        EXPECT_EQ(headersSeen.size(), c.dispatched) << c.name;
        if (c.replies == 1) {
            EXPECT_EQ(replies[0].socket, kSocket) << "the context's channel";
            EXPECT_EQ(Bytes8(replies[0].to.begin() + 1, replies[0].to.end()), (Bytes8{2, 0x30, 0x39, 10, 0, 0, 9}))
                << "family 2, the port in network order, the address as received";
        }
        if (c.dispatched == 1) {
            EXPECT_EQ(sendersSeen.at(0), (Bytes8{0, 2, 0x30, 0x39, 10, 0, 0, 9})) << "the sender built zeroed";
        }
    }
    // No data at all.
    EXPECT_EQ(Call(SvcrDatagramReceived_routine, {0, 0x0900000A, 0x3039, 0}, {7}).r0, 0u);
}

TEST_F(SvcrDatagramsTest, HeaderChecksAndTheCodesWithoutAnAction) {
    struct Case {
        const char* name;
        Bytes8 data;
        std::vector<Bytes8> sent;
        bool decoded;
        s32 code; // the code the reply header starts with (byte 2, signed)
    } cases[] = {
        {"7 bytes: empty payload", Text(2, {}), {Header(5)}, true, 2},
        {"6 bytes", {0xFE, 0xFD, 2, kId[0], kId[1], kId[2]}, {}, false, 0},
        {"wrong marks", {0xFD, 0xFE, 2, kId[0], kId[1], kId[2], kId[3]}, {}, false, 0},
        {"code 3", Text(3, {1, 2, 3, 4}), {}, true, 3},
        {"code 5", Text(5, {1, 2, 3, 4}), {}, true, 5},
        {"code 7", Text(7, {1, 2, 3, 4}), {}, true, 7},
        {"code 8", Text(8, {1, 2, 3, 4}), {}, true, 8},
        {"code 10", Text(10, {1, 2, 3, 4}), {}, true, 10},
        {"code -1", Text(-1, {1, 2, 3, 4}), {}, true, -1},
        {"code -128", Text(-128, {1, 2, 3, 4}), {}, true, -128},
    };
    // The reply sits in the parse's frame: seven saved registers, 1416 bytes of locals, the reply 12 up.
    constexpr u32 kReply = kStackTop - 28 - 1416 + 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Through(UpMsgCmdA_routine.address, &UpMsgCmdA);
        ParseChanging(c.data, {});
        EXPECT_EQ(Sent(), c.sent);
        // (reply, code, the id's bytes)
        if (c.decoded)
            ExpectCallsTo(UpMsgCmdA_routine, {{kReply, static_cast<u32>(c.code), kData + 3}});
        else
            ExpectCallsTo(UpMsgCmdA_routine, {});
    }
}

TEST_F(SvcrDatagramsTest, EchoAnswersWithAtMostThirtyTwoBytes) {
    Bytes8 payload(40);
    for (u32 i = 0; i < 40; i++) payload[i] = static_cast<u8>(0x80 + i);
    ParseChanging(Text(2, payload, {9, 9, 9, 9}), {});
    Bytes8 expected{5, 9, 9, 9, 9};
    expected.insert(expected.end(), payload.begin(), payload.begin() + 32);
    EXPECT_EQ(Sent(), std::vector<Bytes8>{expected}) << "code 5, the request id as sent, any id";
    EXPECT_EQ(Sent().at(0).size(), 37u);
}

TEST_F(SvcrDatagramsTest, RawLinesGoWholeToTheChannelsRoutine) {
    const Bytes8 line{';', 'a', 'b'};
    Plant32(kChannel + kSvcqMsgChannelCommand4State, 5); // armed: a raw line is not decoded
    ParseChanging(line, {});
    EXPECT_TRUE(CallsTo(kRaw).empty()) << "no raw routine";
    Plant32(kChannel + kSvcqMsgChannelTextRoutine, kRaw);
    ParseChanging(line, {});
    ExpectCallsTo(kRaw, {{kData, 3, kSender}});
    EXPECT_TRUE(replies.empty()) << "no reply begun";
}

TEST_F(SvcrDatagramsTest, DecodedDatagramsClearAnArmedCommand4State) {
    // A positive state past a halfword is armed too, and cleared whole.
    const std::pair<u32, u32> cases[] = {
        {5, 0}, {0, 0}, {0xFFFFFFFF, 0xFFFFFFFF}, {0x80000000, 0x80000000}, {0x00050005, 0}};
    for (auto [before, after] : cases) {
        SCOPED_TRACE(before);
        Plant32(kChannel + kSvcqMsgChannelCommand4State, before);
        if (before == after) {
            ParseChanging(Text(8, {}), {});
        } else {
            ParseChanging(Text(8, {}), {fentest::At32(kChannel + kSvcqMsgChannelCommand4State, after)});
        }
    }
    Plant32(kChannel + kSvcqMsgChannelCommand4State, 5);
    ParseChanging({0xFE, 0xFD, 2, kId[0], kId[1], kId[2]}, {}); // a short datagram is not decoded
}

TEST_F(SvcrDatagramsTest, Command1ScansTheTailAndAnswersTheChallenge) {
    // 17 bytes of payload ending in its zero: the last 15 are the flags in the
    // channel's format and a 13-byte text.
    const std::string challenge = "xy80-host-addres";
    Bytes8 payload(challenge.begin(), challenge.end());
    payload.push_back(0);
    PlantString(kChannel + kUpMsgReportSecretKey, "Xk3pQ");
    Plant32(kChannel + kSvcqMsgChannelHandler168, 0x02300300);
    Put8(kChannel + kSvcqMsgChannelFlag272, 0x11);
    Through(StrScanFormat_routine.address, &StrScanFormat);
    ParseChanging(Text(1, payload), {fentest::At8(kChannel + kSvcqMsgChannelFlag272, 0x80)});
    // (the tail's text, the channel's format, the frame's word 8 up from the seven saved registers and
    // 1416 bytes of locals)
    ExpectCallsTo(StrScanFormat_routine, {{kData + 7 + 2, kFormat, kStackTop - 28 - 1416 + 8}});
    auto c = CallsTo(UpMsgCmdC_routine.address);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].r0, kChannel);
    EXPECT_EQ(String(c[0].r1), "-host-addres");
    const std::string response = upmsg_test::ModelChallengeResponse("Xk3pQ", challenge);
    Bytes8 answer(response.begin(), response.end());
    answer.push_back(0);
    EXPECT_EQ(Sent(), std::vector<Bytes8>{Header(1, answer)}) << "the enciphered challenge in base64 and its zero";

    struct Case {
        const char* name;
        Bytes8 data;
        u32 handler168;
        bool scanned;
        std::vector<Bytes8> sent;
    } cases[] = {
        {"a lone zero: an empty response", Text(1, {0}), 0x02300300, false, {Header(1, {0})}},
        {"14 bytes without a zero: no scan, no response", Text(1, Bytes8(14, '7')), 0x02300300, false, {Header(1)}},
        {"15 bytes, no +168 routine",
         Text(1, Bytes8{'4', '1', '-', 'h', 'o', 's', 't', '-', 'a', 'd', 'd', 'r', 'e', 's', 's'}),
         0,
         true,
         {Header(1)}},
        {"another id", Text(1, Bytes8(15, '7'), {0x11, 0xA2, 0x33, 0xC5}), 0x02300300, false, {}},
    };
    for (const Case& k : cases) {
        TearDown();
        SetUp();
        PlantString(kChannel + kUpMsgReportSecretKey, "Xk3pQ");
        Put8(kChannel + kSvcqMsgChannelFlag272, 0x11);
        Plant32(kChannel + kSvcqMsgChannelHandler168, k.handler168);
        SCOPED_TRACE(k.name);
        if (k.scanned) {
            ParseChanging(k.data, {fentest::At8(kChannel + kSvcqMsgChannelFlag272, 0x41)});
        } else {
            ParseChanging(k.data, {});
        }
        EXPECT_TRUE(CallsTo(UpMsgCmdC_routine.address).empty()) << k.name;
        EXPECT_EQ(Sent(), k.sent) << k.name;
    }
}

TEST_F(SvcrDatagramsTest, Command4IsTakenOnce) {
    Plant32(kChannel + kSvcqMsgChannelCommand4Routine, kCommand4);
    Plant32(kChannel + kSvcqMsgChannelCommand4Arg, 0x84440444);
    ParseChanging(Text(4, {0xF0, 'o', 'k'}), {fentest::At32(kChannel + kSvcqMsgChannelCommand4State, 0xFFFFFFFF)});
    ExpectCallsTo(kCommand4, {{0xFFFFFFF0, kData + 8, 0x84440444}}); // payload byte 0 as a signed number
    ParseChanging(Text(4, {1, 'o', 'k'}), {});
    EXPECT_EQ(CallsTo(kCommand4).size(), 1u) << "taken already";
    EXPECT_TRUE(replies.empty());

    const std::pair<const char*, Bytes8> refused[] = {{"another id", Text(4, {1, 2}, {0, 0, 0, 0})},
                                                      {"one payload byte", Text(4, {1})}};
    for (const auto& [name, data] : refused) {
        TearDown();
        SetUp();
        Plant32(kChannel + kSvcqMsgChannelCommand4Routine, kCommand4);
        SCOPED_TRACE(name);
        ParseChanging(data, {});
        EXPECT_TRUE(CallsTo(kCommand4).empty());
    }
}

TEST_F(SvcrDatagramsTest, Command6IsAcknowledgedAndActedOnOncePerWord) {
    // Little-endian, in the ring's next slot; a repeat leaves the ring as it is.
    ParseChanging(Text(6, {0x78, 0x56, 0x34, 0x12, 'm', 's', 'g'}),
                  {fentest::At32(kChannel + kUpMsgReportRing + 4, 0x12345678),
                   fentest::At32(kChannel + kUpMsgReportRingIndex, 1)});
    ParseChanging(Text(6, {0x78, 0x56, 0x34, 0x12, 'm', 's', 'g'}), {});
    ParseChanging(Text(6, {0x79, 0x56, 0x34, 0x12}), {fentest::At32(kChannel + kUpMsgReportRing + 8, 0x12345679),
                                                      fentest::At32(kChannel + kUpMsgReportRingIndex, 2)});
    const Bytes8 ack1 = Header(7, {0x78, 0x56, 0x34, 0x12}), ack2 = Header(7, {0x79, 0x56, 0x34, 0x12});
    EXPECT_EQ(Sent(), (std::vector<Bytes8>{ack1, ack1, ack2})) << "a repeat is acknowledged again";
    auto acted = CallsTo(UpMsgCmdE_routine.address);
    ASSERT_EQ(acted.size(), 2u);
    EXPECT_EQ((std::vector<u32>{acted[0].r0, acted[0].r1, acted[0].r2}), (std::vector<u32>{kChannel, kData + 11, 3}));
    EXPECT_EQ(acted[1].r2, 0u);

    for (const Bytes8& d : {Text(6, {1, 2, 3}), Text(6, {1, 2, 3, 4}, {1, 1, 1, 1})}) {
        TearDown();
        SetUp();
        ParseChanging(d, {}); // the ring untouched
        EXPECT_TRUE(replies.empty());
    }
}

TEST_F(SvcrDatagramsTest, Command0WithAndWithoutItsCookie) {
    // Three empty key lists: the whole reply, its three sections.
    const Bytes8 reply{0, 0, 0, 0, 0, 's', 0, 'p', 0, 't', 0};
    const u32 held = kChannel + kUpMsgReportCookies + 3 * kUpMsgCookieBytes;
    struct Case {
        const char* name;
        u32 flags, cookie; // the cookie the sender holds in entry 3, 0: none
        Bytes8 payload;
        bool asked, answered;
        u32 offset;
        bool cookieLeft;
    } cases[] = {
        {"no cookie asked for", 0x7F, 0, {0, 0, 0}, false, true, 7, false},
        {"cookie accepted and used up", 0x80, 0xAABBCCDD, {0xAA, 0xBB, 0xCC, 0xDD, 0, 0, 0}, true, true, 11, false},
        {"another cookie", 0x80, 0xAABBCCDE, {0xAA, 0xBB, 0xCC, 0xDD, 0, 0, 0}, true, false, 0, true},
        {"cookie cut short", 0x80, 0xAABBCCDD, {0xAA, 0xBB, 0xCC}, false, false, 0, true},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Put8(kChannel + kSvcqMsgChannelFlag272, c.flags);
        if (c.cookie != 0) PlantCookie(kChannel, 3, c.cookie);
        SCOPED_TRACE(c.name);
        // A cookie used up is forgotten (the request's check frees its entry).
        if (c.cookie != 0 && !c.cookieLeft) {
            ParseChanging(Text(0, c.payload, {0, 0, 0, 0}),
                          {fentest::At16(held + kSaPort, 0), fentest::At32(held + kSaAddress, 0)});
        } else {
            ParseChanging(Text(0, c.payload, {0, 0, 0, 0}), {});
        }
        auto asked = CallsTo(UpMsgCmdH_routine.address);
        ASSERT_EQ(asked.size(), c.asked ? 1u : 0u) << c.name;
        if (c.asked) {
            EXPECT_EQ((std::vector<u32>{asked[0].r0, asked[0].r1, asked[0].r2}),
                      (std::vector<u32>{kChannel, kSender, 0xAABBCCDD}))
                << c.name;
        }
        auto d = CallsTo(UpMsgCmdD_routine.address);
        ASSERT_EQ(d.size(), c.answered ? 1u : 0u) << c.name;
        if (c.answered) {
            EXPECT_EQ((std::vector<u32>{d[0].r0, d[0].r2, d[0].r3, d[0].stack[0]}),
                      (std::vector<u32>{kChannel, kData + c.offset, 3, kSender}))
                << c.name;
            ASSERT_EQ(replies.size(), 1u) << c.name;
            EXPECT_EQ(replies[0], (Reply{kSocket, reply, Bytes(kSender, 8)}))
                << "code 0 and the id as sent, from the channel's socket to the sender";
        } else {
            EXPECT_TRUE(replies.empty()) << c.name;
        }
        if (c.cookie != 0) {
            EXPECT_EQ(Peek32(held + kSaAddress), c.cookieLeft ? 0x0900000Au : 0u) << c.name;
        }
    }
}

TEST_F(SvcrDatagramsTest, Command9IsSentWhenTheCookieRequestIsAnswered) {
    Parse(Text(9, {}, {5, 6, 7, 8}));
    EXPECT_EQ(Sent(), (std::vector<Bytes8>{{9, 5, 6, 7, 8, '0', 0}})) << "no cookies asked for: the number 0";
    TearDown();
    SetUp();
    Put8(kChannel + kSvcqMsgChannelFlag272, kUpMsgOptionCookies);
    for (u32 i = 0; i < 6; i++) PlantCookie(kChannel, i, 0x100 + i);
    Parse(Text(9, {}));
    EXPECT_TRUE(replies.empty()) << "the sender holds six cookies already";
}

TEST_F(SvcrDatagramsTest, NoChannelMeansTheDefaultOne) {
    Parse(Text(2, {'h', 'i'}), 0);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].socket, kSocket + 1u);
    EXPECT_EQ(replies[0].bytes, Header(5, {'h', 'i'}));
}

TEST_F(SvcrDatagramsTest, BinaryMessagesGoToTheirEntryByKind) {
    auto message = [](u8 kind, u32 length, u32 key = kEntryKey) {
        Bytes8 d(kSig, kSig + 6);
        d.insert(d.end(), {0x66, kind, static_cast<u8>(key >> 24), static_cast<u8>(key >> 16),
                           static_cast<u8>(key >> 8), static_cast<u8>(key)});
        for (u32 i = 12; i < length; i++) d.push_back(static_cast<u8>(i));
        d.resize(length);
        return d;
    };
    struct Case {
        const char* name;
        Bytes8 data;
        u32 handler, copied;
    } cases[] = {
        {"kind 5, 20 bytes", message(5, 20), UpMsgHandleKind5_routine.address, 20},
        {"kind 7, 24 bytes", message(7, 24), UpMsgHandleKind7_routine.address, 20},
        {"kind 5, 19 bytes", message(5, 19), 0, 0},
        {"kind 9, 21 bytes", message(9, 21), UpMsgHandleOtherKinds_routine.address, 21},
        {"kind 9, 20 bytes", message(9, 20), 0, 0},
        {"kind 0, 30 bytes", message(0, 30), UpMsgHandleOtherKinds_routine.address, 21},
        {"no such entry", message(5, 20, 0x0D0C0B0A), 0, 0},
        {"another signature",
         [&] {
             Bytes8 d = message(5, 20);
             d[0] = 'X';
             return d;
         }(),
         0, 0},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        // The file's one table of handler doubles: it shows which handler each kind reaches.
        Fake(UpMsgHandleKind5_routine.address, Seen(20));
        Fake(UpMsgHandleKind7_routine.address, Seen(20));
        Fake(UpMsgHandleOtherKinds_routine.address, Seen(21));
        // At an odd address: the header is copied byte by byte.
        PlantBytes(kData + 1, c.data);
        // The header is copied to the stack: nothing else is stored (the handlers are doubles).
        CallChanging(SvcrMessageDispatch_routine, {kData + 1, static_cast<u32>(c.data.size()), kSender}, {});
        auto compare = CallsTo(UpMsgCompareId_routine.address).at(0);
        EXPECT_EQ((std::vector<u32>{compare.r0, compare.r1, compare.r2}),
                  (std::vector<u32>{kData + 1, static_cast<u32>(c.data.size()), kSender}));
        u32 handled = 0;
        for (u32 a : {UpMsgHandleKind5_routine.address, UpMsgHandleKind7_routine.address,
                      UpMsgHandleOtherKinds_routine.address})
            if (!CallsTo(a).empty()) handled = a;
        EXPECT_EQ(handled, c.handler) << c.name;
        if (c.handler != 0) {
            ASSERT_EQ(headersSeen.size(), 1u);
            EXPECT_EQ(sendersSeen.at(0), Bytes(kSender, 8));
            EXPECT_EQ(Bytes8(headersSeen[0].begin(), headersSeen[0].begin() + c.copied),
                      Bytes8(c.data.begin(), c.data.begin() + c.copied))
                << c.name;
        }
    }
    // A negative length is short of any header (the comparison is signed): past the id check,
    // nothing is copied, looked up or handled.
    TearDown();
    SetUp();
    for (u32 a :
         {UpMsgHandleKind5_routine.address, UpMsgHandleKind7_routine.address, UpMsgHandleOtherKinds_routine.address})
        Spy(a);
    PlantBytes(kData + 1, message(9, 21));
    CallChanging(SvcrMessageDispatch_routine, {kData + 1, 0xFFFFFFF0, kSender}, {});
    ExpectCallList({{UpMsgCompareId_routine.address, {kData + 1, 0xFFFFFFF0, kSender}}});
}

} // namespace
} // namespace svcr_datagrams_test
