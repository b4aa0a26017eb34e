// Layer R's peer message sending on the shared layer-R context: the kernel's
// own tick, copies and bounded print through the C library's real formatter,
// the real address text and its parse back, and the session's real send over
// a session without links or known peers, so each text leaves as a relay
// line. The upper link's forward, the relay line and the session's status
// text (untranslated) are doubles on their own contracts.
#include <gtest/gtest.h>

#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

namespace svcr_send_test {
namespace {
using namespace svcr_test;

class SvcrSendTest : public SvcrTest {
protected:
    static constexpr u32 kWords = 0x02169000, kSignature = kTexts + 0x40, kStateText = kTexts + 0x50,
                         kMissingText = kTexts + 0x60, kFmtFirst = kTexts + 0x80, kFmtHeader = kTexts + 0x90,
                         kFmtEmpty = kTexts + 0x20, kFmtWide = 0x021A0000;
    std::vector<std::vector<u8>> datagrams_; // what the link was given
    std::vector<std::string> relayed_;       // the texts the session relayed

    void SetUp() override {
        SvcrTest::SetUp();
        UseRealLayerQ();
        Plant32(kCtx + kSvcContextLinkRecord, kLink);
        Put8(kCtx + kSvcrLastSentResends, 3);
        PlantString(kSignature, "QFsgXY");
        // The text form: "H<a>:<version>:<b>|", the first word "<n>", the next ",n".
        PlantString(kFmtFirst, "<%u>");
        PlantString(kFmtHeader, "H%u:%u:%u|");
        PlantString(kFmtWide, std::string(490, 'w'));
        const std::pair<u32, u32> pools[] = {{kSvcrPeerSendFirstFormatPool, kFmtFirst},
                                             {kSvcrTextHeaderFormatPool, kFmtHeader},
                                             {kSvcrTextHeaderWordAPool, 71},
                                             {kSvcrTextHeaderWordBPool, 72},
                                             {kSvcrSessionTextStatePool, kStateText},
                                             {kSvcrSessionTextMissingPool, kMissingText}};
        for (auto [pool, value] : pools) Plant32(pool, value);
        LinkAnswers({0});
        relayed_.clear();
        // DocRelayMessage (session handle, peer id, message code, text) -> 0.
        Fake(DocRelayMessage_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHolder) << "the session's handle";
            EXPECT_EQ(r[2], 1u) << "layer R's messages go with code 1";
            relayed_.push_back(String(r[3], 600));
            return 0u;
        });
        Spy(DocSetStatusText_routine.address);
    }
    // UpLinkForward's results in turn (the last one repeats); it keeps each datagram.
    void LinkAnswers(std::vector<u32> results) {
        Fake(UpLinkForward_routine.address, [this, results, n = size_t{0}](u32* r) mutable {
            datagrams_.push_back(Bytes(r[3], fen::StackArg(0)));
            return results[std::min(n++, results.size() - 1)];
        });
    }
    u32 Send(u32 kind, u32 peer, u32 address, u32 port, u32 words, u32 count) {
        return Call(SvcrPeerSend_routine, {kind, peer, address, port}, {words, count}).r0;
    }
    void PlantWords(u32 n, u32 first = 100) {
        for (u32 i = 0; i < n; i++) Plant32(kWords + 4 * i, first + i);
    }
    // The one text the session relayed.
    std::string TextSent() {
        EXPECT_EQ(relayed_.size(), 1u);
        return relayed_.empty() ? "" : relayed_[0];
    }
    static u32 Rd32(const std::vector<u8>& d, u32 at) {
        return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<u32>(d[at + 3]) << 24;
    }
};

TEST_F(SvcrSendTest, RoleAndKindChooseThePath) {
    struct Case {
        u32 role, kind, flag422;
        bool binary;
    } cases[] = {{0, 1, 0, true},  {0, 6, 0, true},  {0, 64, 0, true}, {1, 1, 0, false},
                 {1, 6, 0, false}, {1, 6, 1, true},  {1, 2, 1, false}, {3, 6, 0, true},
                 {3, 2, 0, false}, {2, 6, 0, false}, {2, 6, 7, true}};
    for (const Case& c : cases) {
        fentest::callLog.calls.clear();
        datagrams_.clear();
        Put8(kCtx + kSvcContextRole, c.role);
        Put8(kCtx + kSvcContextFlag422, c.flag422);
        EXPECT_EQ(Send(c.kind, 0x1D01, 0x0100007F, 80, 0, 0), 0u);
        EXPECT_EQ(datagrams_.size(), c.binary ? 1u : 0u) << c.role << " " << c.kind << " " << c.flag422;
        EXPECT_EQ(CallsTo(DocParseKindCodes_routine.address).size(), c.binary ? 0u : 1u);
    }
}

TEST_F(SvcrSendTest, BinaryDatagramCarriesAtMost32Words) {
    PlantWords(40);
    EXPECT_EQ(Send(1, 0x1D01, 0x0201A8C0, 0x1F90, kWords, 40), 0u);
    ASSERT_EQ(datagrams_.size(), 1u);
    const std::vector<u8>& d = datagrams_[0];
    ASSERT_EQ(d.size(), 148u);
    EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "QFsg");
    EXPECT_EQ(Rd32(d, 4), 3u) << "format version";
    EXPECT_EQ(d[8], 1u);
    EXPECT_EQ(d[9], 128u);
    EXPECT_EQ(d[10] | d[11] << 8, 0xBEEF);
    EXPECT_EQ(Rd32(d, 12), 0x11223344u);
    EXPECT_EQ(Rd32(d, 16), kOwn);
    for (u32 i = 0; i < 32; i++) EXPECT_EQ(Rd32(d, 20 + 4 * i), 100 + i);
    // (the link's connection, the address back from its text, the port in network order, the datagram
    // whose bytes are read above, its length)
    const u32 datagram = CallsTo(UpLinkForward_routine.address).at(0).r3;
    ExpectCallsTo(UpLinkForward_routine, {{kLink + 76, 0x0201A8C0, 0x901F, datagram, 148}});

    datagrams_.clear();
    EXPECT_EQ(Send(5, 0x1D01, 0x0201A8C0, 1, kWords, 0), 0u);
    EXPECT_EQ(datagrams_.at(0).size(), 20u) << "no words";
    EXPECT_EQ(datagrams_[0][9], 0u);
    datagrams_.clear();
    EXPECT_EQ(Send(5, 0x1D01, 0x0201A8C0, 1, 0, 3), 0u);
    EXPECT_EQ(datagrams_.at(0).size(), 20u) << "no array";
}

TEST_F(SvcrSendTest, BusyLinkIsTriedFiveTimesAtMost) {
    const std::pair<std::vector<u32>, u32> cases[] = {{{2}, 5}, {{2, 2, 0}, 3},       {{3}, 1},
                                                      {{1}, 1}, {{2, 2, 2, 2, 7}, 5}, {{0}, 1}};
    for (const auto& [answers, attempts] : cases) {
        datagrams_.clear();
        fentest::callLog.calls.clear();
        LinkAnswers(answers);
        EXPECT_EQ(Send(1, 0x1D01, 0x0201A8C0, 1, 0, 0), answers[std::min<size_t>(attempts, answers.size()) - 1]);
        EXPECT_EQ(datagrams_.size(), attempts);
        EXPECT_EQ(CallsTo(SvcqAddrPortText_routine.address).size(), attempts) << "the address text each time";
    }
}

TEST_F(SvcrSendTest, TextFormHasHeaderKindAndArgumentText) {
    Put8(kCtx + kSvcContextRole, 1);
    PlantWords(3, 12);
    EXPECT_EQ(Send(7, 0x1D09, 0, 0, kWords, 3), 0u) << "relayed";
    // DocParseKindCodes (handle, peer id, kind word, text; stack: code, extra): code 0 may be relayed.
    auto call = CallsTo(DocParseKindCodes_routine.address).at(0);
    EXPECT_EQ((std::vector<u32>{call.r0, call.r1, call.r2, call.stack[0], call.stack[1]}),
              (std::vector<u32>{kHolder, 0x1D09, 1, 0, 0}));
    EXPECT_EQ(TextSent(), std::string("H71:3:72|\x07<12>,13,14"));

    relayed_.clear();
    EXPECT_EQ(Send(7, 0x1D09, 0, 0, 0, 3), 0u);
    EXPECT_EQ(TextSent(), std::string("H71:3:72|\x07")) << "no words: the kind byte still there";

    // The session's own refusals (3 for a link-only code, 1 when no link can
    // be made) need peer entries this session lacks: a double stands in.
    Returns(DocParseKindCodes_routine.address, 0x21);
    EXPECT_EQ(Send(7, 0x1D09, 0, 0, kWords, 3), 0x21u) << "the session's code passed on";
}

TEST_F(SvcrSendTest, ArgumentTextStopsBeforeThePieceThatWouldPass511) {
    Put8(kCtx + kSvcContextRole, 1);
    Plant32(kSvcrPeerSendFirstFormatPool, kFmtWide);
    Plant32(kSvcrTextHeaderFormatPool, kFmtEmpty); // an empty header: the message is not cut
    PlantWords(20, 1);
    Send(7, 0x1D09, 0, 0, kWords, 20);
    std::string expected = "\x07" + std::string(490, 'w');
    for (u32 i = 2; i <= 11; i++) expected += "," + std::to_string(i); // ,2 .. ,9 two bytes, ,10 ,11 three
    // 490 + 8 x 2 = 506; ",10" makes 509; ",11" would make 512.
    expected.resize(expected.size() - 3);
    EXPECT_EQ(TextSent(), expected);
}

TEST_F(SvcrSendTest, MessageTextIsCutToTheBuffer) {
    PlantString(kWords, std::string(600, 'z'));
    // SvcrPeerSendText directly: the header is 9 bytes, the cut limit 511. The text is built on the
    // stack: nothing else is stored.
    CallChanging(SvcrPeerSendText_routine, {kHolder, 3, 0x1D09, kWords}, {});
    const std::string text = TextSent();
    EXPECT_EQ(text.size(), 9u + 1 + (511 - 9 - 1));
    EXPECT_EQ(text.substr(0, 10), std::string("H71:3:72|\x03"));
    relayed_.clear();
    PlantString(kWords, std::string(500, 'z'));
    Call(SvcrPeerSendText_routine, {kHolder, 3, 0x1D09, kWords});
    EXPECT_EQ(TextSent().size(), 510u) << "500 fits whole";
    relayed_.clear();
    PlantString(kWords, std::string(40, 'y'));
    Spy(SysByteCopy_routine.address, [](u32*) { fentest::RunReal(SysByteCopy); });
    fentest::callLog.calls.clear();
    Call(SvcrPeerSendText_routine, {kHolder, 3, 0x1D09, kWords});
    EXPECT_EQ(TextSent(), std::string("H71:3:72|\x03") + std::string(40, 'y')) << "a short text whole";
    // (source, destination, count): the text's own 40 bytes behind the header and the kind byte, on the stack.
    const auto copies = CallsTo(SysByteCopy_routine.address);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].r0, kWords);
    EXPECT_GT(copies[0].r1, copies[0].sp);
    EXPECT_EQ(copies[0].r2, 40u);
}

TEST_F(SvcrSendTest, KindsTwoSixEightNineAreRememberedEvenWhenTheSendFails) {
    PlantWords(4, 0x40);
    struct Case {
        u32 kind, result;
        bool remembered;
    } cases[] = {{2, 0, true},  {6, 3, true},   {8, 0, true},  {9, 2, true},
                 {1, 0, false}, {64, 3, false}, {10, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // An earlier record's values in every field.
        PlantDistinct(kCtx + kSvcrLastSentKind, kSvcContextLastSentBytes, c.kind);
        Put8(kCtx + kSvcrLastSentKind, kSvcrLastSentNone);
        Put8(kCtx + kSvcrLastSentResends, 3);
        LinkAnswers({c.result});
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Send(c.kind, 0x1D04, 0x0201A8C0, 0x1F90, kWords, 4), c.result);
        if (!c.remembered) {
            ExpectContextChanges(watch, {});
            continue;
        }
        // The re-send count is the driver's; no more words than the count.
        std::vector<fentest::ChangedBytes> changes{
            fentest::At8(kCtx + kSvcrLastSentKind, c.kind),         fentest::At16(kCtx + kSvcrLastSentPort, 0x1F90),
            fentest::At32(kCtx + kSvcrLastSentAddress, 0x0201A8C0), fentest::At32(kCtx + kSvcrLastSentPeerId, 0x1D04),
            fentest::At32(kCtx + kSvcrLastSentArgCount, 4),         fentest::At32(kCtx + kSvcrLastSentTick, kNow),
            fentest::At32(kCtx + kSvcrLastSentTick + 4, 0)};
        for (u32 i = 0; i < 4; i++) changes.push_back(fentest::At32(kCtx + kSvcrLastSentArgs + 4 * i, 0x40 + i));
        ExpectContextChanges(watch, changes);
    }
    // A count without words keeps the record's earlier words: nothing is copied from 0.
    PlantDistinct(kCtx + kSvcrLastSentKind, kSvcContextLastSentBytes, 0x5C);
    Put8(kCtx + kSvcrLastSentKind, kSvcrLastSentNone);
    Put8(kCtx + kSvcrLastSentResends, 3);
    LinkAnswers({0});
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Send(2, 0x1D04, 0x0201A8C0, 0x1F90, 0, 4), 0u);
    ExpectContextChanges(
        watch, {fentest::At8(kCtx + kSvcrLastSentKind, 2), fentest::At16(kCtx + kSvcrLastSentPort, 0x1F90),
                fentest::At32(kCtx + kSvcrLastSentAddress, 0x0201A8C0),
                fentest::At32(kCtx + kSvcrLastSentPeerId, 0x1D04), fentest::At32(kCtx + kSvcrLastSentArgCount, 4),
                fentest::At32(kCtx + kSvcrLastSentTick, kNow), fentest::At32(kCtx + kSvcrLastSentTick + 4, 0)});
}

TEST_F(SvcrSendTest, SessionSendTextRefusesOrSwallows) {
    PlantString(kWords, "msg");
    struct Case {
        const char* name;
        u32 handle, object, silent, state, text, result, status;
        bool parsed;
    } cases[] = {
        {"no handle", 0, kObject, 0, 0, kWords, 2, 0, false},
        {"no object", kHolder, 0, 0, 0, kWords, 2, 0, false},
        {"silent", kHolder, kObject, 1, 4, 0, 0, 0, false},
        {"state 4", kHolder, kObject, 0, 4, kWords, 2, kStateText, false},
        {"no text", kHolder, kObject, 0, 3, 0, 2, kMissingText, false},
        {"sent", kHolder, kObject, 0, 3, kWords, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fentest::callLog.calls.clear();
        relayed_.clear();
        Plant32(kHolder, c.object);
        Plant32(kObject + kDocSessionIdle, c.silent);
        Plant32(kObject + kDocSessionState, c.state);
        EXPECT_EQ(CallChanging(SvcrSessionSendText_routine, {c.handle, 0x1D0A, c.text}, {}), c.result);
        ExpectCallsTo(DocSetStatusText_routine, c.status != 0 ? std::vector<fentest::ArgList>{{kHolder, c.status}}
                                                              : std::vector<fentest::ArgList>{});
        // (holder, value, 1, text, stack: 0, 0)
        ExpectCallsTo(DocParseKindCodes_routine,
                      c.parsed ? std::vector<fentest::ArgList>{{kHolder, 0x1D0A, 1, kWords, 0, 0}}
                               : std::vector<fentest::ArgList>{});
        EXPECT_EQ(relayed_, c.parsed ? std::vector<std::string>{"msg"} : std::vector<std::string>{});
    }
}

} // namespace
} // namespace svcr_send_test
