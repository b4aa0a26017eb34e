// The session message step as a transition table: session state, role and
// message kind -> result, next state and the messages sent back. Layer R's
// translated sending, failure reporting and connection steps run; the answers
// are read back from the link double (binary, role 0) or the text session
// double (other roles). The rest of layers Q and R are doubles that follow
// their own contracts; the session state is written through its setter's double.
#include <gtest/gtest.h>

#include <sstream>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/layout.h"
#include "game/tests/fixture/game_test.h"

namespace svcr_session_step_test {
namespace {
using namespace ov00;

struct Message {
    u32 kind;
    std::vector<u32> words;
    u32 address, port;
    bool operator==(const Message&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Message& m) {
    os << "{kind " << m.kind << " [";
    for (u32 w : m.words) os << std::hex << "0x" << w << " ";
    return os << "] to 0x" << std::hex << m.address << ":" << m.port << "}";
}

class SvcSessionStepTest : public fentest::GameTest {
protected:
    static constexpr u32 kCtx = 0x02150000, kGlobals = 0x02158000, kTickState = 0x02159000, kWorkArea = 0x02140000,
                         kPeerManager = 0x02160000, kChannel = 0x02161000, kLink = 0x02162000, kEvent = 0x02163000,
                         kCompletion = 0x02164000, kHolder = 0x02166000, kObject = 0x02167000, kWords = 0x02169000,
                         kTexts = 0x0216A000, kFormatter = 0x02190000, kAddrText = 0x0216B000, kEntry = 0x0216C000,
                         kW = 0x0216D000, kRoundHolder = 0x0216E000, kRound = 0x0216F000, kPending = 0x02170000;
    static constexpr u32 kHost = 0x100, kM1 = 0x201, kM2 = 0x202, kOwn = 0x999, kSender = 0x3AA;
    static constexpr u32 kSenderAddr = 0x0A0000AA, kSenderPort = 0x5000;
    static constexpr u32 kNow = 0x00450000;
    std::vector<Message> sent_;
    u32 textAddress_ = 0, joinAnswer_ = kSvcrJoinNoAnswer, qState_ = 5, peerMask_ = 0;

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        joinAnswer_ = kSvcrJoinNoAnswer, qState_ = 5, peerMask_ = 0;
        Plant32(0x0207AED8, 0x04000100);
        Plant32(0x0207AEE0, kTickState);
        Plant32(0x0207AEDC, 0x0000FFFF);
        Fill(kTickState, 16, 0);
        Plant32(kTickState + 8, kNow >> 16);
        Spy(HookDivU64_routine.address, fentest::UnsignedDivide64);
        Fill(kCtx, kSvcContextBytes, 0);
        Plant32(kSvcGlobalsPoolGet, kGlobals);
        Plant32(kGlobals + kSvcGlobalsContext, kCtx);
        Plant32(kCtx + kSvcContextHolder, kHolder);
        Plant32(kHolder, kObject);
        Fill(kObject, 512, 0);
        Plant32(kCtx + kSvcContextWorkArea, kWorkArea);
        Plant32(kWorkArea + kSvcWorkAreaPeerManager, kPeerManager);
        Plant32(kCtx + kSvcContextMsgChannel, kChannel);
        Plant32(kCtx + kSvcContextLinkRecord, kLink);
        Plant32(kCtx + kSvcContextEvent, kEvent);
        Plant32(kCtx + kSvcContextEventArg, 0xE7);
        Plant32(kCtx + kSvcContextCompletion, kCompletion);
        Put16(kCtx + kSvcContextOwnPort, 0xBEEF);
        Plant32(kCtx + kSvcContextOwnAddress, 0x11223344);
        Plant32(kCtx + kSvcContextOwnId, kOwn);
        Put8(kCtx + kSvcrLastSentKind, kSvcrLastSentNone);
        const u32 ids[] = {kHost, kM1, kM2};
        for (u32 i = 0; i < 3; i++) {
            Plant32(kCtx + kSvcContextPeerId + 4 * i, ids[i]);
            Put8(kCtx + kSvcContextPeerBit + i, 10 + i);
        }
        Plant32(kCtx + kSvcContextPeerAddress, 0xC0A80001);
        Put16(kCtx + kSvcContextPeerPort, 0x1111);
        Put8(kCtx + kSvcContextLastPeer, 2);
        Put8(kCtx + kSvcContextMemberCount, 2);
        Plant32(kCtx + kSvcContextJoinTarget, kSender);
        for (u32 i = kCtx + kSvcContextPeerBit + 3; i < kCtx + kSvcContextPeerBit + 32; i++) Put8(i, 255);
        const std::pair<u32, u32> pools[] = {{kSvcrPeerSendFirstFormatPool, kTexts},
                                             {kSvcrPeerSendNextFormatPool, kTexts + 0x10},
                                             {kSvcrTextHeaderFormatPool, kTexts + 0x20},
                                             {kSvcrTextCutPool, 511},
                                             {kSvcrBinarySignaturePool, kTexts + 0x40},
                                             {kSvcrStepResultBasePool, 10000},
                                             {kSvcrRoundHolderPool, kRoundHolder},
                                             {kSvcrRoundRatePool, 64},
                                             {kSvcrSyncRatePool, 64},
                                             {0x0207914C, kFormatter}};
        for (auto [pool, value] : pools) Plant32(pool, value);
        Plant32(kRoundHolder, 0);
        // Text form: empty header, "%u" then ",%u".
        Fake(kFormatter, [this](u32* r) {
            std::string text;
            if (r[2] == kTexts)
                text = std::to_string(Peek32(r[3]));
            else if (r[2] == kTexts + 0x10)
                text = "," + std::to_string(Peek32(r[3]));
            PlantString(r[0], text);
            return static_cast<u32>(text.size());
        });
        Fake(DocParseKindCodes_routine.address, [this](u32* r) {
            const std::string text = String(r[3]);
            Message m{static_cast<u8>(text.at(0)), {}, r[1], 0};
            std::stringstream words(text.substr(1));
            for (std::string w; std::getline(words, w, ',');) m.words.push_back(std::stoul(w));
            sent_.push_back(m);
            return 0u;
        });
        Fake(SvcqAddrPortText_routine.address, [this](u32* r) {
            textAddress_ = r[0];
            return kAddrText;
        });
        Fake(ULibInetAton_routine.address, [this](u32*) { return textAddress_; });
        Fake(UpLinkForward_routine.address, [this](u32* r) {
            const std::vector<u8> d = Bytes(r[3], fen::StackArg(0));
            Message m{d[8], {}, r[1], (r[2] & 0xFF) << 8 | r[2] >> 8};
            for (u32 i = 20; i + 4 <= d.size(); i += 4)
                m.words.push_back(d[i] | d[i + 1] << 8 | d[i + 2] << 16 | static_cast<u32>(d[i + 3]) << 24);
            sent_.push_back(m);
            return 0u;
        });
        Returns(SvcContextGet_routine.address, kCtx);
        Fake(SvcqStateGet_routine.address, [this](u32*) { return qState_; });
        Fake(SvcContextSetWord416_routine.address, [this](u32* r) { Plant32(kCtx + kSvcContextSessionState, r[0]); });
        Fake(SvcrJoinDecide_routine.address, [this](u32*) { return joinAnswer_; });
        Fake(SvcrPeerIndexOf_routine.address, [this](u32* r) {
            EXPECT_EQ(r[1], 0u) << "slots 1 to +13";
            for (u32 i = 1; i <= Peek8(kCtx + kSvcContextLastPeer); i++)
                if (Peek32(kCtx + kSvcContextPeerId + 4 * i) == r[0])
                    return u32{Peek8(kCtx + kSvcContextPeerBit + i)};
            return 255u;
        });
        Fake(SvcrLinkResultReport_routine.address, [](u32* r) { return r[0]; });
        Fake(SvcrPeerMask_routine.address, [this](u32*) { return peerMask_; });
        Returns(SvcrLinkEntryAt_at_02315D80_routine.address, kEntry);
        Returns(SvcqWord0_routine.address, kW);
        Returns(SvcqHandleIndexOf_routine.address, 7);
        for (u32 a :
             {SvcrListAllCandidates_routine.address, SvcrJoinEnd_routine.address, SvcrIsCandidate_routine.address,
              SvcrPeerForget_routine.address, SvcrPeerSendStamped_routine.address})
            Returns(a, 1);
        for (u32 a : {SvcrMemberAdmit_routine.address, SvcrLinkCloseSend_routine.address,
                      SvcrSessionRequestStep_routine.address, SvcrMembersMigrate_routine.address,
                      SvcrDirectLinkPrepare_routine.address, SvcrSessionStart_routine.address,
                      SvcrAdmissionWithdraw_routine.address, SvcrPeerReport_routine.address,
                      SvcrResultReport_routine.address, SvcrHandshakeStart_routine.address})
            Returns(a, 0);
        for (u32 a : {SvcrRetryStampReset_routine.address, SvcrMemberListStore_routine.address,
                      SvcrItemRelease_routine.address, SvcrPeerDrop_routine.address, SvcrSessionReset_routine.address,
                      SvcrPeerCycle_routine.address, SvcqSendTimed_routine.address,
                      SvcrSessionAdvance_routine.address, SvcqStepCheck56_routine.address,
                      SvcrPeerRelease_routine.address, SvcrPeerTimeout_routine.address, SvcqSetError_routine.address,
                      SvcqComposeMessage_routine.address, SvcrItemFreeAll_routine.address, kCompletion, kEvent})
            Spy(a);
    }
    u32 Step(u32 kind, u32 sender, std::vector<u32> words = {}) {
        for (u32 i = 0; i < words.size(); i++) Plant32(kWords + 4 * i, words[i]);
        return Call(SvcSessionStep_routine, {kind, sender, kSenderAddr, kSenderPort},
                    {kWords, static_cast<u32>(words.size())})
            .r0;
    }
    u32 State() { return Peek32(kCtx + kSvcContextSessionState); }
    void Set(u32 state, u32 role) {
        Plant32(kCtx + kSvcContextSessionState, state);
        Put8(kCtx + kSvcContextRole, role);
    }
    static std::pair<u32, u32> ErrorPair() {
        auto calls = CallsTo(SvcqSetError_routine.address);
        return calls.size() == 1 ? std::pair{calls[0].r0, calls[0].r1} : std::pair{~0u, ~0u};
    }
    Message To(u32 kind, std::vector<u32> words, u32 role = 0) const {
        // The text path carries no address: the text session is handed the sender's id.
        return role == 0 ? Message{kind, words, kSenderAddr, kSenderPort} : Message{kind, words, kSender, 0};
    }
};

// state x role x kind -> result, next state, answers.
TEST_F(SvcSessionStepTest, TransitionTable) {
    struct Case {
        const char* name;
        u32 state, role, kind;
        std::vector<u32> words;
        std::function<void()> plant;
        u32 result, next;
        std::vector<Message> sent;
    };
    const u32 n = 2;
    const Case cases[] = {
        {"no session", 0, 0, 1, {}, [] {}, 1, 0, {}},
        {"unknown kind 0", 10, 0, 0, {}, [] {}, 1, 10, {}},
        {"unknown kind 20", 10, 0, 20, {}, [] {}, 1, 10, {}},
        {"unknown kind 33", 10, 0, 33, {}, [] {}, 1, 10, {}},
        {"kind 65 is not handled", 10, 0, 65, {}, [] {}, 1, 10, {}},
        {"negative kind", 10, 0, 0xFFFFFFFF, {}, [] {}, 1, 10, {}},
        {"join admitted", 10, 0, 1, {0}, [&] { joinAnswer_ = 2; }, 1, 11, {To(2, {n, kM1, kM2, 0x11223344, 0xBEEF})}},
        {"join refused", 10, 0, 1, {0}, [&] { joinAnswer_ = 3; }, 1, 10, {To(3, {})}},
        {"join refused, session full",
         10,
         2,
         11,
         {1, 5, 6},
         [&] {
             joinAnswer_ = 3;
             Put8(kCtx + kSvcContextMemberLimit, 2);
         },
         1,
         10,
         {To(3, {16}, 2)}},
        {"join not ready", 10, 0, 1, {}, [&] { joinAnswer_ = 4; }, 1, 10, {To(4, {})}},
        {"join busy", 10, 0, 1, {}, [&] { joinAnswer_ = 19; }, 1, 10, {To(19, {})}},
        {"join without answer", 10, 0, 1, {}, [&] { joinAnswer_ = 255; }, 1, 10, {}},
        {"accepted, role 0: direct link", 4, 0, 2, {1, kM1, 0x0A0A0A0A, 0x2222}, [] {}, 1, 6, {}},
        {"accepted, role 2: report", 4, 2, 2, {0, 0x0A0A0A0A, 0x2222}, [] {}, 1, 5, {}},
        {"accepted outside state 4", 5, 0, 2, {0, 1, 2}, [] {}, 1, 5, {}},
        {"accepted from another peer",
         4,
         0,
         2,
         {0, 1, 2},
         [&] { Plant32(kCtx + kSvcContextJoinTarget, 0x444); },
         1,
         4,
         {}},
        {"refused, full", 4, 0, 3, {16}, [] {}, 0, 4, {}},
        {"refused: the next connection step", 4, 0, 3, {}, [] {}, 1, 3, {}},
        {"not ready: wait", 4, 0, 4, {}, [&] { Plant32(kCtx + kSvcContextNewHost, 7); }, 1, 4, {}},
        {"not ready: give up", 4, 0, 4, {}, [] {}, 1, 3, {}},
        {"busy", 4, 0, 19, {}, [] {}, 0, 4, {}},
        {"probe from a member", 10, 0, 64, {}, [] {}, 1, 10, {Message{65, {}, kSenderAddr, kSenderPort}}},
        {"probe from a stranger", 10, 0, 64, {}, [] {}, 1, 10, {}},
        {"address notice in state 1", 1, 0, 6, {0x0B0B0B0B, 0x3333}, [] {}, 1, 6, {}},
        {"address notice elsewhere", 10, 0, 6, {0x0B0B0B0B, 0x3333}, [] {}, 1, 10, {}},
        {"list entry: a new entry", 1, 0, 8, {0x505, 3, 13, 0x0C0C0C0C, 0x4444}, [] {}, 1, 5, {}},
        {"sync request", 10, 0, 13, {0x777}, [&] { qState_ = 6; }, 1, 8, {}},
        {"sync request outside Q state 6", 10, 0, 13, {0x777}, [] {}, 1, 10, {}},
        {"round query, no round", 10, 0, 17, {}, [] {}, 1, 10, {To(18, {0})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        sent_.clear();
        Set(c.state, c.role);
        c.plant();
        const bool fromHost = c.kind == 6 || c.kind == 8 || c.kind == 7 || c.kind == 16 || c.kind == 12;
        const u32 sender = std::string(c.name).find("member") != std::string::npos ? kM2 : fromHost ? kHost : kSender;
        if (c.kind == 6) Plant32(kCtx + kSvcContextAdmitId, sender);
        EXPECT_EQ(Step(c.kind, sender, c.words), c.result);
        EXPECT_EQ(State(), c.next);
        EXPECT_EQ(sent_, c.sent);
    }
}

TEST_F(SvcSessionStepTest, JoinRequestAdmittedAnswersWithTheMembersAndOwnAddress) {
    Set(10, 2);
    joinAnswer_ = 2;
    Plant32(kCtx + kSvcContextAcked, 0xFF);
    EXPECT_EQ(Step(11, kSender, {3, 0x0D0D0D0D, 0x00017777}), 1u);
    auto decide = CallsTo(SvcrJoinDecide_routine.address).at(0);
    EXPECT_EQ((std::vector<u32>{decide.r0, decide.r1, decide.r2, decide.r3, decide.stack[0]}),
              (std::vector<u32>{kSender, 0x0D0D0D0D, 0x7777, 3, 1}))
        << "role 2: the address and port from the words; insistent";
    auto admit = CallsTo(SvcrMemberAdmit_routine.address).at(0);
    EXPECT_EQ((std::vector<u32>{admit.r0, admit.r1, admit.r2}), (std::vector<u32>{kSender, 0x0D0D0D0D, 0x7777}));
    EXPECT_EQ(Peek32(kCtx + kSvcContextAcked), 0u);
    auto event = CallsTo(kEvent).at(0);
    EXPECT_EQ((std::pair{event.r0, event.r1}), (std::pair{7u, 0xE7u})) << "the sender's handle index";
    EXPECT_EQ(CallsTo(SvcqHandleIndexOf_routine.address).at(0).r0, kSender);
    EXPECT_EQ(sent_, (std::vector<Message>{To(2, {2, kM1, kM2, 0x11223344, 0xBEEF}, 2)}));

    // A failed admission stops the batch before any answer.
    sent_.clear();
    Returns(SvcrMemberAdmit_routine.address, 1);
    Returns(SvcrResultReport_routine.address, 1);
    Set(10, 2);
    EXPECT_EQ(Step(1, kSender, {0, 1, 2}), 0u);
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(State(), 10u);
}

TEST_F(SvcSessionStepTest, JoinAcceptedTakesTheHostsAddressIntoSlotZero) {
    Set(4, 0);
    Plant32(kCtx + kSvcContextNewHost, 5), Put8(kCtx + kSvcContextJoinRetryCount, 3);
    Plant32(kCtx + kSvcContextTimerALimit, 9), Plant32(kCtx + kSvcContextTimerB, 1);
    Returns(SvcrDirectLinkPrepare_routine.address, 2);
    EXPECT_EQ(Step(2, kSender, {2, 0x501, 0x502, 0x0A0A0A0A, 0x2222}), 0u) << "the link's report of 2 stops";
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerAddress), 0x0A0A0A0Au);
    EXPECT_EQ(Peek16(kCtx + kSvcContextPeerPort), 0x2222u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextJoinAddress), 0x0A0A0A0Au);
    EXPECT_EQ(Peek16(kCtx + kSvcContextJoinPort), 0x2222u);
    for (u32 at : {kSvcContextNewHost, kSvcContextTimerALimit, kSvcContextTimerB}) EXPECT_EQ(Peek32(kCtx + at), 0u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextJoinRetryCount), 0u);
    EXPECT_EQ(CallsTo(SvcrMemberListStore_routine.address).at(0).r0, kSender) << "own members first";
    EXPECT_EQ(CallsTo(SvcrMembersMigrate_routine.address).size(), 1u);
    auto entry = CallsTo(SvcrLinkEntryAt_at_02315D80_routine.address).at(0);
    EXPECT_EQ((std::pair{entry.r0, entry.r1}), (std::pair{kLink, 0u}));
    auto prepare = CallsTo(SvcrDirectLinkPrepare_routine.address).at(0);
    EXPECT_EQ((std::vector<u32>{prepare.r0, prepare.r1, prepare.r2}), (std::vector<u32>{0, 0, kEntry}));
    EXPECT_EQ(CallsTo(SvcrLinkResultReport_routine.address).at(0).r0, 2u);

    // Role 1 with a member that is no candidate: the link closes and the next candidate is tried.
    Set(4, 1);
    Returns(SvcrListAllCandidates_routine.address, 0);
    EXPECT_EQ(Step(2, kSender, {1, 0x501, 0x0A0A0A0A, 0x2222}), 1u);
    auto all = CallsTo(SvcrListAllCandidates_routine.address).at(0);
    EXPECT_EQ((std::pair{all.r0, all.r1}), (std::pair{kWords + 4, 1u}));
    EXPECT_EQ(CallsTo(SvcrLinkCloseSend_routine.address).at(0).r0, kSender);
    auto request = CallsTo(SvcrSessionRequestStep_routine.address).at(0);
    EXPECT_EQ((std::vector<u32>{request.r0, request.r1, request.r2}), (std::vector<u32>{0, 0, kSender}));
    EXPECT_EQ(State(), 4u);
}

TEST_F(SvcSessionStepTest, NotReadyCountsAttemptsUntilTheSeventeenthGivesUp) {
    Set(4, 0);
    Plant32(kCtx + kSvcContextNewHost, 0x888);
    for (u32 i = 0; i < 16; i++) {
        EXPECT_EQ(Step(4, kSender), 1u);
        EXPECT_EQ(Peek8(kCtx + kSvcContextJoinRetryCount), i + 1);
        EXPECT_EQ(Peek32(kCtx + kSvcContextTimerB), 1u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextTimerBTick), kNow);
        EXPECT_EQ(State(), 4u);
    }
    EXPECT_EQ(Step(4, kSender), 1u);
    EXPECT_EQ(State(), 3u) << "role 0 gives up: state 3 with the report time-out";
    EXPECT_EQ(Peek32(kCtx + kSvcContextNewHost), 0u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextJoinRetryCount), 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextReportTimeout), 1u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextReportTick), kNow);
    EXPECT_EQ(Peek32(kCtx + kSvcContextTimerATick), kNow);

    // Role 3 always waits and does not count; role 1 gives up through the request step.
    Set(4, 3);
    Step(4, kSender);
    EXPECT_EQ(Peek8(kCtx + kSvcContextJoinRetryCount), 0u);
    EXPECT_EQ(State(), 4u);
    Set(4, 1);
    Step(4, kSender);
    auto request = CallsTo(SvcrSessionRequestStep_routine.address).at(0);
    EXPECT_EQ((std::vector<u32>{request.r0, request.r1, request.r2}), (std::vector<u32>{1, 0, 0}));
}

TEST_F(SvcSessionStepTest, RefusedAndBusyEndTheJoinWithTheirCodes) {
    Set(4, 1);
    EXPECT_EQ(Step(3, kSender, {16}), 0u);
    EXPECT_EQ(ErrorPair(), (std::pair{13u, 0u}));
    fentest::callLog.calls.clear();
    EXPECT_EQ(Step(19, kSender), 0u);
    EXPECT_EQ(ErrorPair(), (std::pair{12u, 0u}));
}

TEST_F(SvcSessionStepTest, AddressNoticeStartsTheCycleTowardsTheSender) {
    Set(11, 0);
    Plant32(kCtx + kSvcContextAdmitId, kSender);
    Put8(kCtx + kSvcrLastSentKind, 6);
    Plant32(kCtx + kSvcContextState7Tick, 5);
    EXPECT_EQ(Step(6, kSender, {0x0B0B0B0B, 0x00013456}), 1u);
    EXPECT_EQ(Peek8(kCtx + kSvcrLastSentKind), kSvcrLastSentNone);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 4 * 3), kSender) << "slot +13 + 1";
    EXPECT_EQ(Peek8(kCtx + kSvcContextJoinRecord), 1u);
    EXPECT_EQ(CallsTo(SvcqWord0_routine.address).at(0).r0, kPeerManager);
    auto cycle = CallsTo(SvcrPeerCycle_routine.address).at(0);
    EXPECT_EQ((std::vector<u32>{cycle.r0, cycle.r1, cycle.r3}),
              (std::vector<u32>{0, kW, kCtx + kSvcContextJoinRecord}));
    EXPECT_EQ(Peek16(cycle.r2 + 2), 0x5634u) << "port in network order";
    EXPECT_EQ(Peek32(cycle.r2 + 4), 0x0B0B0B0Bu);
    EXPECT_EQ(Peek32(kCtx + kSvcContextState7Tick), 0u);
    // From a peer other than the one being admitted: nothing.
    fentest::callLog.calls.clear();
    EXPECT_EQ(Step(6, kM1, {1, 2}), 1u);
    EXPECT_TRUE(CallsTo(SvcrPeerCycle_routine.address).empty());
}

TEST_F(SvcSessionStepTest, NewMemberAndListEntries) {
    Set(1, 1);
    EXPECT_EQ(Step(7, kHost, {0x606, 0x115}), 1u);
    EXPECT_EQ(sent_, (std::vector<Message>{Message{32, {1}, kHost, 0}}))
        << "role 1 tells whether it knows the member";
    EXPECT_EQ(CallsTo(SvcrIsCandidate_routine.address).at(0).r0, 0x606u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 4 * 3), 0x606u) << "slot +20 + 1";
    EXPECT_EQ(Peek8(kCtx + kSvcContextPeerBit + 3), 0x15u);
    EXPECT_EQ(CallsTo(SvcqSendTimed_routine.address).at(0).r0, kChannel);
    EXPECT_EQ(CallsTo(SvcqHandleIndexOf_routine.address).at(0).r0, 0x606u);
    EXPECT_EQ(CallsTo(kEvent).size(), 1u);

    // Entry of this station itself.
    sent_.clear();
    Set(1, 0);
    EXPECT_EQ(Step(8, kHost, {0, 4, 21, 0, 0}), 1u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextPeerBit + 4), 21u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 16), kOwn);
    auto advance = CallsTo(SvcrSessionAdvance_routine.address).at(0);
    EXPECT_EQ((std::vector<u32>{advance.r0, advance.r1, advance.r2}), (std::vector<u32>{3, kCtx + 16, kOwn}));
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(State(), 1u);

    // The entry already held in slot +13 - 1 is acknowledged to slot 0's address.
    EXPECT_EQ(Step(8, kHost, {kM1, 1, 11, 0, 0}), 1u);
    EXPECT_EQ(sent_, (std::vector<Message>{Message{9, {kM1}, 0xC0A80001, 0x1111}}));
    EXPECT_EQ(State(), 1u);

    // A new entry is stored and reported.
    sent_.clear();
    Plant32(kCtx + kSvcContextTimerB, 1);
    EXPECT_EQ(Step(8, kHost, {0x505, 3, 13, 0x0C0C0C0C, 0x4444}), 1u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 12), 0x505u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextPeerBit + 3), 13u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerAddress + 12), 0x0C0C0C0Cu);
    EXPECT_EQ(Peek16(kCtx + kSvcContextPeerPort + 6), 0x4444u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextJoinAddress), 0x0C0C0C0Cu);
    EXPECT_EQ(State(), 5u);
    EXPECT_EQ(CallsTo(SvcrPeerReport_routine.address).at(0).r0, 0x505u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextTimerB), 0u);
}

TEST_F(SvcSessionStepTest, ListAcknowledgementAdvancesTheDistribution) {
    Set(13, 0);
    Put8(kCtx + kSvcContextListIndex, 0);
    EXPECT_EQ(Step(9, kM1, {kM2}), 1u) << "not the entry of slot +420 + 1";
    EXPECT_TRUE(CallsTo(SvcrSessionAdvance_routine.address).empty());
    EXPECT_EQ(Step(9, kM1, {kM1}), 1u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextListIndex), 1u);
    EXPECT_EQ(CallsTo(SvcrSessionAdvance_routine.address).at(0).r0, 0u);
}

TEST_F(SvcSessionStepTest, SilentPeersAndRoundAnswers) {
    Set(10, 0);
    EXPECT_EQ(Step(16, kHost, {kM2, 0x777, kM1}), 1u);
    auto checks = CallsTo(SvcqStepCheck56_routine.address);
    ASSERT_EQ(checks.size(), 2u) << "the unknown id skipped";
    EXPECT_EQ((std::pair{checks[0].r0, checks[1].r0}), (std::pair{12u, 11u}));

    Plant32(kRoundHolder, kRound);
    Fill(kRound, 24, 0);
    Set(19, 0);
    Step(18, kM1, {0});
    Step(18, kM2, {1});
    Step(18, 0x777, {1});
    EXPECT_EQ(Peek32(kRound + kSvcrRoundAnswered), 1u << 11 | 1u << 12);
    EXPECT_EQ(Peek32(kRound + kSvcrRoundRunOut), 1u << 12);
    Set(10, 0);
    Step(18, kM1, {1});
    EXPECT_EQ(Peek32(kRound + kSvcrRoundRunOut), 1u << 12) << "only in state 19";

    // Round query: 1 from the moment the elapsed time equals the time-out.
    Put8(kRound + kSvcrRoundEnabled, 1);
    Plant32(kRound + kSvcrRoundTimeout, 100);
    const std::pair<u32, u32> queries[] = {{99, 0}, {100, 1}, {5000, 1}};
    for (auto [ms, v] : queries) {
        sent_.clear();
        Plant32(kRound + kSvcrRoundStart, kNow - ms);
        EXPECT_EQ(Step(17, kSender), 1u);
        EXPECT_EQ(sent_, (std::vector<Message>{To(18, {v})})) << ms;
    }
    sent_.clear();
    Put8(kRound + kSvcrRoundEnabled, 0);
    Step(17, kSender);
    EXPECT_EQ(sent_, (std::vector<Message>{To(18, {0})})) << "disabled";
}

TEST_F(SvcSessionStepTest, SyncAnswersRaiseTheSlackAndEndWithAllAnswers) {
    qState_ = 6;
    Set(14, 0);
    peerMask_ = 1u << 11 | 1u << 12;
    Put16(kCtx + kSvcContextTimeout15, 50);
    // 600 ms round trip: half is 300, no change; 1000 ms: 200 > 50.
    Plant32(kCtx + kSvcContextPhaseBTick, kNow - 600);
    EXPECT_EQ(Step(14, kM1), 1u);
    EXPECT_EQ(Peek16(kCtx + kSvcContextTimeout15), 50u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextAnswered14), 1u << 11);
    EXPECT_EQ(State(), 14u);
    Plant32(kCtx + kSvcContextPhaseBTick, kNow - 1000);
    EXPECT_EQ(Step(14, kM2), 1u);
    EXPECT_EQ(Peek16(kCtx + kSvcContextTimeout15), 200u);
    auto done = CallsTo(SvcrPeerSendStamped_routine.address);
    ASSERT_EQ(done.size(), 2u) << "kind 15 to every member";
    EXPECT_EQ((std::vector<u32>{done[0].r0, done[0].r1, done[1].r0, done[1].r1}),
              (std::vector<u32>{kM1, 15, kM2, 15}));
    EXPECT_EQ(State(), 15u);

    // Outside state 14 a kind-14 answer is answered with 15.
    fentest::callLog.calls.clear();
    Set(10, 0);
    Returns(SvcrPeerSendStamped_routine.address, 0);
    EXPECT_EQ(Step(14, kM1), 0u) << "the send failed";
    EXPECT_EQ(CallsTo(SvcrPeerSendStamped_routine.address).at(0).r1, 15u);
    // Kind 15 resets a session in state 8 for another round.
    Set(8, 0);
    EXPECT_EQ(Step(15, kM1), 1u);
    EXPECT_EQ(CallsTo(SvcrSessionReset_routine.address).at(0).r0, 2u);
}

TEST_F(SvcSessionStepTest, AdmissionAcknowledgements) {
    Set(11, 1);
    EXPECT_EQ(Step(32, kM2, {1}), 1u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextAcked), 1u << 12);
    EXPECT_EQ(Step(32, 0x777, {0}), 1u) << "not a member";
    EXPECT_TRUE(CallsTo(SvcrPeerTimeout_routine.address).empty());
    Plant32(kCtx + kSvcContextJoinPending, kPending);
    EXPECT_EQ(Step(32, kM1, {0}), 1u);
    EXPECT_EQ(CallOrder().back(), SvcrPeerTimeout_routine.address);
    EXPECT_EQ(CallsTo(SvcrAdmissionWithdraw_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(SvcrPeerRelease_routine.address).at(0).r0, kPending);
    EXPECT_EQ(Peek32(kCtx + kSvcContextJoinPending), 0u);
    fentest::callLog.calls.clear();
    Put8(kCtx + kSvcContextFlag422, 1);
    EXPECT_EQ(Step(32, kM1, {0}), 1u);
    EXPECT_TRUE(CallsTo(SvcrPeerTimeout_routine.address).empty()) << "this station takes no part";
}

TEST_F(SvcSessionStepTest, HostChangeCancelAndWithdrawal) {
    Set(1, 0);
    Put8(kCtx + kSvcContextLastPeer, 0);
    EXPECT_EQ(Step(10, kHost, {2, 0x808, 0x809}), 1u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextNewHost), 0x808u);
    EXPECT_EQ(CallsTo(SvcrSessionStart_routine.address).size(), 1u);
    Set(18, 2);
    Put8(kCtx + kSvcContextLastPeer, 2);
    Returns(SvcrListAllCandidates_routine.address, 0);
    EXPECT_EQ(Step(10, kHost, {2, 0x808, 0x809}), 1u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextNewHost), 0u) << "not all candidates";
    EXPECT_EQ(CallsTo(SvcrItemRelease_routine.address).at(0).r0, kPeerManager);

    // Kind 5: the peer being admitted withdraws; role 2 with it alone in slot 1 releases the manager.
    fentest::callLog.calls.clear();
    Set(11, 2);
    Put8(kCtx + kSvcContextAdmitting, 1);
    Plant32(kCtx + kSvcContextAdmitId, kM1);
    Put8(kCtx + kSvcContextLastPeer, 1);
    Returns(SvcrJoinEnd_routine.address, 0);
    EXPECT_EQ(Step(5, kM1), 0u);
    EXPECT_EQ(CallsTo(SvcrItemRelease_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(SvcrJoinEnd_routine.address).at(0).r0, kM1);
    fentest::callLog.calls.clear();
    EXPECT_EQ(Step(5, kM2), 1u) << "not the peer being admitted";
    EXPECT_TRUE(CallsTo(SvcrJoinEnd_routine.address).empty());

    // Kind 12 from the host: role 3 drops and closes.
    Set(10, 3);
    EXPECT_EQ(Step(12, kHost), 1u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextDropId), kHost);
    EXPECT_EQ(CallsTo(SvcrSessionReset_routine.address).at(0).r0, 0u);
}

TEST_F(SvcSessionStepTest, RetryStampIsResetForTheHostInStateOne) {
    Set(1, 0);
    Step(65, kHost);
    EXPECT_EQ(CallsTo(SvcrRetryStampReset_routine.address).size(), 1u);
    Step(65, kM1);
    qState_ = 4;
    Step(65, kHost);
    Set(2, 0);
    qState_ = 5;
    Step(65, kHost);
    EXPECT_EQ(CallsTo(SvcrRetryStampReset_routine.address).size(), 1u);
}

} // namespace
} // namespace svcr_session_step_test
