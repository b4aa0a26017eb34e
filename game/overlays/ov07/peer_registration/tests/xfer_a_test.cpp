// Sub-scene A's step on its real block: the role menu, the two records built
// and handed to overlay 1's session, the session's events in each waiting
// state, role 1's question and answer, role 0's answer byte, the
// registration check, the confirmation, and the commit and save. Overlay 0's
// identification and commit forwarder run for real over its entry block (the
// system glue's handle routines and the routine the forwarder continues at
// doubled), and the exchange's messages go into the peer transfer service's
// real queue; overlay 0's and overlay 1's untranslated routines are doubled by
// their contracts;
// overlay 1's byte sum, auxiliary flag and exchange message entries run for
// real (the flag's record behind its handle, a running exchange record with
// the block-transfer module's copying send recorded); the main program's
// name macro, choice prompt and save writer are doubled (text data, window
// system, backup memory); its text prompt step, sleep-mode switches and
// pointer run for real.
#include <deque>

#include "game/overlays/ov00/wireless/peer_transfer/iso.h"
#include "game/tests/fixture/wireless_driver.h"
#include "game/overlays/ov07/tests/peer_fixture.h"

namespace xfer_a_test {
namespace {
using namespace ov07test;

constexpr u32 kB = kXaB, kC = kXaC, kLeave = kXaLeave;
constexpr u32 kForwardTarget = 0x02351300, kParamsTarget = 0x02351400, kLanguagePool = 0x020205AC,
              kLanguageRecord = 0x02362000;
// Overlay 1's auxiliary flag: the handle block behind Ov1AuxFlagSet's literal
// word, its record and the flag byte +0x3C.
constexpr u32 kAuxHandle = 0x02351700, kAuxRecord = 0x02351740, kAuxFlag = kAuxRecord + 0x3C;
// Overlay 1's exchange: the holder behind its literal word, the work record
// (running byte +11, done byte +19, peer mask +272, message handlers +276),
// the literal word of the send's completion routine.
constexpr u32 kExchangeHolderPool = 0x0232AEC0, kExchangeHolder = 0x02351900, kExchangeWork = 0x02351A00,
              kExchangeMessagePool = 0x0232B5CC;
constexpr u32 kXwRunning = 11, kXwTargetMask = 272, kXwHandlers = 276, kPeerMask = 0x0002;
// Overlay 0's start-up state and entry block, and the routine its commit forwarder continues at.
constexpr u32 kOvl0State = 0x02366000, kOvl0Params = 0x02366100, kOvl0CommitTarget = 0x02366400;
// The peer transfer service's module block (its two requests and its state)
// behind the copying send's literal words.
constexpr u32 kIsoModule = 0x02367000, kIsoState = kIsoModule + ov00::iso::kMbState,
              kIsoRequest = kIsoModule + ov00::iso::kMbRequests;
u32 TextOf(u32 pool) { return XferAText(pool); }

class Ov7XferATest : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        PlantXferAWords();
        for (u32 i = 0; i < 32; i++) {
            // The prompt tables' words past a halfword: each is taken whole.
            Plant32(0x02362100 + 8 * i, 0x1C100 + i);
            Plant32(0x02362200 + 8 * i, 0x2C200 + i);
        }
        Plant32(kLanguagePool, kLanguageRecord);
        Put8(kLanguageRecord + 1, 0x03);
        Plant32(0x02046D28, kForwardTarget);
        Plant32(kMessageWithParamsPool, kParamsTarget);
        Spy(kForwardTarget);
        Spy(kParamsTarget, [this](u32* r) { shownName = NameBuffer(RecompRead32(r[2] + 0x38)); });
        Spy(kMessageOpenRoutine);
        Spy(ChoicePromptInit_routine.address,
            [this](u32*) { shownName = NameBuffer(RecompRead32(fen::StackArg(2) + 0x38)); });
        Spy(ChoicePromptInitB_routine.address);
        Fake(ChoicePromptUpdate_routine.address, [this](u32*) { return fentest::PopFront(choice, 0xFFFFFFFFu); });
        UseTextPrompt();
        Fake(kCursorRoutine, [](u32*) { return 0x1FFu; });
        // Overlay 1's session and link.
        Fake(Ov1XferPoll_routine.address, [this](u32*) { return fentest::PopFront(events, 0u); });
        Spy(Ov1XferEventAck_routine.address);
        Fake(Ov1XferAnswerPending_routine.address, [this](u32*) { return pending; });
        Spy(Ov1XferStart_routine.address, [this](u32* r) {
            for (u32 i = 0; i < 9; i++) params[i] = RecompRead32(r[0] + 4 * i);
        });
        Spy(Ov1LinkHandlerAck_routine.address);
        Fill(kExchangeWork, 0x160, 0);
        Plant32(kExchangeHolderPool, kExchangeHolder);
        Plant32(kExchangeHolder, kExchangeWork);
        Put8(kExchangeWork + kXwRunning, 1);
        Put16(kExchangeWork + kXwTargetMask, kPeerMask);
        Plant32(kExchangeMessagePool, Ov1ExchangeOnIsoResult_routine.address);
        // The exchange's messages through the service's real copying send:
        // before each one the service has sent the last (its queue empty,
        // one request free, none while `sendResult` is 0); what the queued
        // request holds is the message: the kind byte (slot + 1), then its
        // payload, for the exchange's peers, answered at its completion.
        Plant32(0x022C3244, kIsoModule);
        Plant32(0x022C3248, kIsoState);
        MarkPassThrough(IsoSendCopy_routine.address);
        Spy(IsoSendCopy_routine.address, [this](u32*) {
            using namespace ov00::iso;
            Fill(kIsoModule, kMbState + 784, 0);
            Plant32(kIsoState + kSFree, sendResult != 0 ? kIsoRequest : 0);
            IsoSendCopy();
            EXPECT_EQ(recomp.regs[0], sendResult != 0 ? 1u : 0u);
            if (Peek32(kIsoState + kSQueue) != kIsoRequest) return;
            EXPECT_EQ(Peek32(kIsoRequest + kQKind), kKindMessage);
            EXPECT_EQ(Peek16(kIsoRequest + kQMask), kPeerMask);
            EXPECT_EQ(Peek32(kIsoRequest + kQCallback), Ov1ExchangeOnIsoResult_routine.address);
            EXPECT_EQ(Peek8(kIsoRequest + kQPayloadLength), 2u) << "the kind byte and the answer byte";
            sentKinds.push_back(Peek8(kIsoRequest + kQPayload));
            sentBytes.push_back(Peek8(kIsoRequest + kQPayload + 1));
        });
        PlantOverlaySignature(1);
        RecompForgetLoadedOverlays();
        Plant32(0x02337D14, kAuxHandle);
        Plant32(kAuxHandle + 4, kAuxRecord);
        Put8(kAuxFlag, 0xEE);
        // Overlay 0 and the main program.
        // Overlay 0's entry block: no identifier (its second handle not of
        // kind 1), so the scene is identified by the record's own handle,
        // bytes 0x10 to 0x1B; the glue says to copy it.
        PlantOverlaySignature(0);
        ov00test::PlantOvl0Params(*nds, kOvl0State, kOvl0Params, kOvl0CommitTarget, 0);
        for (u32 i = 0; i < 12; i++) Put8(kOvl0Params + 4 + i, 0x10 + i);
        Spy(kOvl0CommitTarget);
        Fake(SysgHandleIsKind1_routine.address, [](u32* r) { return (RecompRead32(r[0]) >> 11 & 3) == 1 ? 1u : 0u; });
        Fake(SysgForward6B_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], kOvl0Params);
            return 0u;
        });
        Fake(kOvl0PeerRegister, [this](u32* r) { return r[2] == 0 ? registerResult : 0u; });
        Spy(TextNameOrDefaultCopy_routine.address, [](u32* r) { fentest::PutGuestString(r[0], "Ann"); });
        UseSavePath();
        block = CreateCheckingFields(Ov7XferACreate_routine, {}, kXferAPtr, kXferAFields);
        PlantString(block + kXaPeerName, "PeerNameLongerThan20Chars");
        ForgetCalls();
    }
    void Frame(u32 result, u32 state) {
        EXPECT_EQ(CallCheckingFields(Ov7XferARun_routine, {}, block, kXferAFields).r0, result);
        EXPECT_EQ(Peek32(block), state);
    }
    void SetState(u32 s) { Plant32(block, s); }
    void SetRole(u32 role) {
        Plant32(block + kXaRole, role);
        Put8(block + kXaRoleByte, role);
    }
    // The 42-byte name buffer on the poisoned frame, whole: the copied name, then zeros.
    std::string NameBuffer(u32 a) {
        const std::vector<u8> b = Bytes(a, 42);
        return std::string(b.begin(), b.end());
    }
    static std::string Padded(const std::string& name) { return name + std::string(42 - name.size(), '\0'); }
    static u32 Count(u32 a) { return static_cast<u32>(CallsTo(a).size()); }
    static std::vector<std::pair<u32, u32>> Messages() {
        std::vector<std::pair<u32, u32>> out;
        for (const fentest::Call& c : CallsTo(kMessageOpenRoutine)) out.push_back({c.r0, c.r1});
        return out;
    }

    std::deque<u32> choice, events;
    u32 pending = 0, sendResult = 1, registerResult = 0;
    u32 params[9] = {};
    std::vector<u32> sentBytes, sentKinds;
    std::string shownName;
    u32 block = 0;
};

TEST_F(Ov7XferATest, TheRoleMenuSetsTheRoleAndStartsTheExchange) {
    savedIndex[0x15] = 1;
    Frame(0, 1);
    const auto menu = CallsTo(ChoicePromptInitB_routine.address);
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ((std::vector<u32>{menu[0].r0, menu[0].r1, menu[0].r2, menu[0].r3, menu[0].stack[0]}),
              (std::vector<u32>{0, 0, TextOf(0x0233F59C), TextOf(0x0233F5A0), 1}));
    struct Case {
        u32 choice, state, role;
    } cases[] = {{0xFFFFFFFF, 1, 9}, {13, 0x1000, 0}, {14, 0x1000, 1}, {0xFFFFFFFE, kLeave, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        SetState(1);
        SetRole(9);
        // An old role word with an upper half and the accepted byte beside the role byte: the role is
        // stored as a word, its byte as a byte.
        const u32 oldRole = 0x5A5A0009;
        Plant32(block + kXaRole, oldRole);
        Put8(block + kXaAccepted, 0x5C);
        choice = {c.choice};
        const size_t from = fentest::callLog.calls.size();
        Frame(0, c.state);
        ExpectCallsTo(Ov1SavedIndexSetE_routine, {{0x15, 0xFFFFFFFF}}, from); // (slot, the cursor sign-extended)
        EXPECT_EQ(Peek32(block + kXaRole), c.role == 9 ? oldRole : c.role);
        EXPECT_EQ(Peek8(block + kXaRoleByte), c.role);
        EXPECT_EQ(Peek8(block + kXaAccepted), 0x5Cu);
        EXPECT_EQ(savedIndex[0x15], 0xFFFFFFFFu);
    }
    ForgetCalls();
    Frame(1, kLeave) /* the leaving state ends the sub-scene */;
    EXPECT_EQ(CallOrder(), std::vector<u32>{});
}

TEST_F(Ov7XferATest, TheExchangeStartsWithBothRecordsBuiltAndSummed) {
    SetState(0x1000);
    SetRole(1);
    Fill(block + 0x0C, 0x50, 0xAA);
    const u32 info = Peek32(block + kXaInfoArea);
    Fill(info, 4, 0xAA);
    Put8(block + kXaQuestionReady, 1);
    Put8(block + kXaQuestionReady + 1, 0x5D); // the byte behind the flag, before the info word: none of it
    Fill(block + 0x5C, 0x30, 0xC4);           // the two descriptors over stale bytes: each word stored whole
    // The bytes beside each descriptor's flag byte are not the descriptor's.
    const u8 besideFlags[] = {0xA5, 0x5B, 0xC7};
    for (u32 i = 0; i < 3; i++)
        Put8(block + 0x5C + 0x15 + i, besideFlags[i]), Put8(block + 0x5C + 0x2D + i, besideFlags[i]);
    Through(MemZero8_routine.address, &MemZero8); // run for real, its calls recorded
    Frame(0, kC - 3);
    // (record, its size): the four records cleared, each at its own size.
    ExpectCallsTo(MemZero8_routine, {{block + kXaSentIdRecord, 16},
                                     {block + kXaRecvIdRecord, 16},
                                     {block + kXaSentName, 24},
                                     {block + kXaRecvName, 24}});
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(Peek8(block + 0x5C + 0x15 + i), besideFlags[i]) << i;
        EXPECT_EQ(Peek8(block + 0x5C + 0x2D + i), besideFlags[i]) << i;
    }
    std::vector<u8> id = {12, 0, 3, 0};
    u32 sum = 0;
    for (u32 i = 0; i < 12; i++) {
        id.push_back(static_cast<u8>(0x10 + i));
        sum += 0x10 + i;
    }
    id[3] = static_cast<u8>(sum);
    EXPECT_EQ(Bytes(block + kXaSentIdRecord, 16), id);
    std::vector<u8> name = {0x11, 0, 3, static_cast<u8>('A' + 'n' + 'n'), 'A', 'n', 'n'};
    name.resize(24, 0);
    EXPECT_EQ(Bytes(block + kXaSentName, 24), name);
    EXPECT_EQ(Bytes(block + 0x0C, 16), std::vector<u8>(16, 0)) << "the received records cleared";
    EXPECT_EQ(Bytes(block + kXaRecvName, 24), std::vector<u8>(24, 0));
    EXPECT_EQ(Bytes(info, 4), (std::vector<u8>{0, 0, 0xAA, 0xAA}));
    EXPECT_EQ(CallsTo(TextNameOrDefaultCopy_routine.address)[0].r1, 3u) << "the language byte";
    const u32 d = block + 0x5C;
    EXPECT_EQ(
        (std::vector<u32>{Peek32(d), Peek32(d + 4), Peek32(d + 8), Peek32(d + 12), Peek32(d + 16), Peek8(d + 20)}),
        (std::vector<u32>{24, block + 0x44, 24, block + 0x2C, 0x0233A000, 1}));
    EXPECT_EQ((std::vector<u32>{Peek32(d + 24), Peek32(d + 28), Peek32(d + 32), Peek32(d + 36), Peek32(d + 40),
                                Peek8(d + 44)}),
              (std::vector<u32>{16, block + 0x1C, 16, block + 0x0C, 0x0233A100, 0}));
    ASSERT_EQ(Count(Ov1XferStart_routine.address), 1u);
    EXPECT_EQ(params[0], 2u);
    EXPECT_EQ(params[1], d);
    EXPECT_EQ(params[2], d + 24);
    EXPECT_EQ(params[4], 1u);
    EXPECT_EQ(params[5] & 0xFF, 1u);
    EXPECT_EQ(params[6], info);
    EXPECT_EQ(params[7] & 0xFFFFFF, 32u);
    EXPECT_EQ(params[8], 0u);
    EXPECT_EQ(Peek8(block + kXaQuestionReady), 0u);
    EXPECT_EQ(Peek8(block + kXaQuestionReady + 1), 0x5Du) << "the flag is cleared as a byte";
}

TEST_F(Ov7XferATest, TheExchangesEventsMoveTheStateOrAreAcknowledged) {
    struct Case {
        const char* what;
        u32 role, event, state;
        bool acked;
    } cases[] = {
        {"nothing", 0, 0, kC - 3, false},       {"names in, role 1", 1, 15, kC - 2, false},
        {"names in, role 0", 0, 15, kC, false}, {"failure 1", 0, 1, 0, true},
        {"failure 5", 1, 5, 0, true},           {"failure 14", 0, 14, 0, true},
        {"passing 2", 0, 2, kC - 3, true},      {"passing 16", 0, 16, kC - 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetCalls();
        Put8(kAuxFlag, 0xEE);
        SetState(kC - 3);
        SetRole(c.role);
        Put8(block + kXaAccepted, 0xA5); // set beside the role byte: a role-0 block is still role 0
        events = {c.event};
        for (u32 slot = 0; slot < 4; slot++) Plant32(kExchangeWork + kXwHandlers + 4 * slot, 0);
        fentest::MemoryWatch watch = WatchMemory();
        Frame(0, c.state);
        EXPECT_EQ(Count(Ov1XferEventAck_routine.address), c.acked ? 1u : 0u);
        // The handler of message slot 1 is set again every frame, the other
        // slots stay; the state when it moves; overlay 1's flag cleared once
        // the names are in.
        std::vector<fentest::ChangedBytes> changes = {
            fentest::At32(kExchangeWork + kXwHandlers + 4, c.role ? 0x0233EA74u : 0x0233A200u)};
        if (c.state != kC - 3) changes.push_back(fentest::At32(block, c.state));
        if (c.state == kC) changes.push_back(fentest::At8(kAuxFlag, 0));
        watch.ExpectChanges(changes);
        if (c.state == kC) {
            const auto shown = CallsTo(kParamsTarget);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ((std::vector<u32>{shown[0].r0, shown[0].r1}), (std::vector<u32>{0, TextOf(0x0233F5C0)}));
            EXPECT_EQ(shown[0].r3, RecompRead32(shown[0].r2 + 0x38));
            EXPECT_EQ(shownName, Padded("PeerNameLo"));
            EXPECT_EQ(Peek8(kAuxFlag), 0u) << "overlay 1's flag cleared";
        }
    }
}

TEST_F(Ov7XferATest, TheCompletedExchangeIsRegisteredOnlyWhenAcceptedAndRegistrable) {
    struct Case {
        const char* what;
        u32 role, accepted, reg;
        u32 text, state;
    } cases[] = {
        {"declined, role 1", 1, 0, 0, 0x3700, 0xF000},
        {"declined, role 0", 0, 0, 0, TextOf(0x0233F5C4), 0xF000},
        {"present", 0, 1, 2, TextOf(0x0233F5C8), 0xF000},
        {"full", 0, 1, 3, TextOf(0x0233F5CC), 0xF000},
        {"other refusal", 1, 1, 1, TextOf(0x0233F5DC), 0xF000},
        {"registrable", 0, 1, 0, 0, 0xE000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetCalls();
        Put8(kAuxFlag, 0xEE);
        SetState(kC - 3);
        SetRole(c.role);
        Put8(block + kXaAccepted, c.accepted);
        registerResult = c.reg;
        savedIndex[0x14] = 2;
        events = {4};
        Frame(0, c.state);
        EXPECT_EQ(Count(Ov1XferEventAck_routine.address), 1u);
        const auto reg = CallsTo(kOvl0PeerRegister);
        ASSERT_EQ(reg.size(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ((std::vector<u32>{reg[0].r0, reg[0].r1, reg[0].r2}),
                      (std::vector<u32>{block + kXaPeerIdentity, block + kXaPeerName, 0}));
        }
        if (c.state == 0xF000) {
            EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{{0x1C, c.text}}));
            message = {1};
            Frame(0, 0);
        } else {
            const auto ask = CallsTo(ChoicePromptInit_routine.address);
            ASSERT_EQ(ask.size(), 1u);
            EXPECT_EQ((std::vector<u32>{ask[0].r0, ask[0].r1, ask[0].r2}), (std::vector<u32>{0, 0, 0x13}));
            EXPECT_EQ(Peek32(ask[0].r3), 0x1C102u);
            EXPECT_EQ((std::vector<u32>{ask[0].stack[0], ask[0].stack[1]}),
                      (std::vector<u32>{TextOf(0x0233F5D4), TextOf(0x0233F5D8) & 0xFFFF}));
            EXPECT_EQ(shownName, Padded("PeerNameLo"));
        }
    }
}

TEST_F(Ov7XferATest, RoleOneAsksWhenAllowedAndAnswersOnChannelOne) {
    SetRole(1);
    struct Case {
        u32 pending, ready;
        bool asks;
    } cases[] = {{1, 1, false}, {0, 0, false}, {0, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pending * 10 + c.ready);
        ForgetCalls();
        Put8(kAuxFlag, 0xEE);
        SetState(kC - 2);
        pending = c.pending;
        Put8(block + kXaQuestionReady, c.ready);
        Put8(block + kXaQuestionReady + 1, 0x5D); // behind the flag: no part of it
        savedIndex[0x13] = 4;
        Frame(0, c.asks ? kC - 1 : kC - 2);
        EXPECT_EQ(Count(Ov1XferPoll_routine.address), 1u) << "polled in any case";
        EXPECT_EQ(Count(ChoicePromptInit_routine.address), c.asks ? 1u : 0u);
        if (c.pending) // asked first, then only polled
            ExpectCallList({{Ov1XferAnswerPending_routine.address, {}}, {Ov1XferPoll_routine.address, {}}});
        if (c.asks) {
            const auto ask = CallsTo(ChoicePromptInit_routine.address);
            EXPECT_EQ((std::vector<u32>{ask[0].r0, ask[0].r1, ask[0].r2}), (std::vector<u32>{0, 0, 0x31}));
            EXPECT_EQ(Peek32(ask[0].r3), 0x2C204u);
            EXPECT_EQ((std::vector<u32>{ask[0].stack[0], ask[0].stack[1]}),
                      (std::vector<u32>{TextOf(0x0233F5E4), TextOf(0x0233F5E8) & 0xFFFF}));
            EXPECT_EQ(shownName, Padded("PeerNameLongerThan20")) << "20 bytes of the name in the question";
            EXPECT_EQ(Peek8(kAuxFlag), 0u) << "overlay 1's flag cleared";
        }
    }
    // The question held back while an answer is pending, then answered.
    struct Answer {
        u32 choice, accepted, byte;
    } answers[] = {{1, 1, 1}, {2, 0, 0}, {0xFFFFFFFE, 0, 0}};
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.choice);
        ForgetCalls();
        sentBytes.clear();
        sentKinds.clear();
        SetState(kC - 1);
        Fill(block + kXaSentIdRecord, 16, 0x55);
        pending = 1;
        Frame(0, kC - 1);
        EXPECT_EQ(Count(ChoicePromptUpdate_routine.address), 0u);
        EXPECT_EQ(Count(Ov1XferPoll_routine.address), 1u);
        ExpectCallList({{Ov1XferAnswerPending_routine.address, {}}, {Ov1XferPoll_routine.address, {}}});
        pending = 0;
        choice = {a.choice};
        const size_t from = fentest::callLog.calls.size();
        Frame(0, kC - 3);
        ExpectCallsTo(Ov1SavedIndexSetE_routine, {{0x13, 0xFFFFFFFF}}, from);
        EXPECT_EQ(savedIndex[0x13], 0xFFFFFFFFu);
        EXPECT_EQ(Peek8(block + kXaAccepted), a.accepted);
        EXPECT_EQ(Peek8(block + kXaRoleByte), 1u) << "the role byte beside the answer kept";
        EXPECT_EQ(sentBytes, std::vector<u32>{a.byte});
        EXPECT_EQ(sentKinds, std::vector<u32>{2}) << "message slot 1";
        EXPECT_EQ(Count(Ov1LinkHandlerAck_routine.address), 1u);
        if (a.accepted) {
            EXPECT_EQ(Bytes(block + kXaSentIdRecord, 16), std::vector<u8>(16, 0x55)) << "kept";
        } else {
            std::vector<u8> empty(16, 0);
            empty[0] = 12;
            empty[2] = 3;
            EXPECT_EQ(Bytes(block + kXaSentIdRecord, 16), empty) << "an empty identity";
        }
    }
}

TEST_F(Ov7XferATest, RoleZeroSendsItsAnswerByteEveryFrameOnceTheNameWasShown) {
    SetRole(0);
    SetState(kC);
    Frame(0, kC) /* the message still shows */;
    EXPECT_TRUE(sentBytes.empty());
    EXPECT_EQ(Count(Ov1XferPoll_routine.address), 1u);
    message = {1, 1};
    Frame(0, kC);
    Frame(0, kC);
    EXPECT_EQ(sentBytes, (std::vector<u32>{1, 1}));
    EXPECT_EQ(Count(Ov1XferPoll_routine.address), 3u);
    ForgetCalls();
    sendResult = 0;
    message = {1};
    Frame(0, kC);
    EXPECT_EQ(Count(Ov1XferPoll_routine.address), 0u) << "a failed send is tried again next frame";
    ForgetCalls();
    pending = 1;
    Frame(0, kC);
    EXPECT_EQ(Count(TextPromptUpdate_routine.address), 0u);
    EXPECT_EQ(Count(Ov1XferPoll_routine.address), 1u);
    ExpectCallList({{Ov1XferAnswerPending_routine.address, {}}, {Ov1XferPoll_routine.address, {}}});
}

TEST_F(Ov7XferATest, TheLeavingStateAndEachStateOneOffANamedOneFinishWithNothingElse) {
    for (u32 state : {kLeave, 2u, 0xFFFu, 0x1001u, kC - 4, kC + 1, 0xDFFFu, 0xE001u, 0xEFFFu, 0xF001u, kB - 1, kB + 5,
                      0xFFFFFFFFu}) {
        SCOPED_TRACE(state);
        SetState(state);
        EXPECT_EQ(CallDoingNothing(Ov7XferARun_routine, {}).r0, 1u);
    }
}

TEST_F(Ov7XferATest, TheConfirmedPeerIsRegisteredCommittedAndSaved) {
    SetState(0xE000);
    choice = {0xFFFFFFFE};
    Frame(0, kLeave);
    ForgetCalls();
    SetState(0xE000);
    choice = {15};
    Frame(0, kB);
    EXPECT_EQ(savedIndex[0x14], 0xFFFFFFFFu);
    const auto reg = CallsTo(kOvl0PeerRegister);
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_EQ((std::vector<u32>{reg[0].r0, reg[0].r1, reg[0].r2}),
              (std::vector<u32>{block + kXaPeerIdentity, block + kXaPeerName, 1}));
    EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{{0x1C, TextOf(0x0233F5F0)}}));
    message = {1};
    Frame(0, kB + 1);
    Frame(0, kB + 2);
    const auto commit = CallsTo(kOvl0CommitTarget);
    ASSERT_EQ(commit.size(), 1u) << "overlay 0's peer table committed";
    EXPECT_EQ(commit[0].r0, kOvl0Params);
    EXPECT_EQ(Messages().back(), (std::pair<u32, u32>{0, TextOf(0x0233F5F8)}));
    struct Case {
        u32 save, result, state, text;
    } cases[] = {{0, 0, kB + 4, 0x23C}, {9, 0, kB + 4, TextOf(0x0233F608)}, {1, 2, kB + 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save);
        SetState(kB + 2);
        message = {1};
        Frame(0, kB + 3);
        EXPECT_FALSE(SleepAllowed());
        EXPECT_EQ(PointerPlace(), (std::vector<u32>{0xE0, 0x88, 1})) << "shown blinking";
        ForgetCalls();
        saves.clear();
        saveAnswer = c.save;
        Frame(c.result, c.state);
        EXPECT_EQ(saves, (std::vector<Save>{{3, true, true}})) << "saved with sleep off and the pointer showing";
        EXPECT_TRUE(SleepAllowed());
        EXPECT_FALSE(PointerShowing());
        EXPECT_EQ(Count(LidMuteRestore_routine.address), 1u);
        if (c.result == 0) {
            EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{{0x1C, c.text}}));
            message = {1};
            Frame(0, kLeave);
        }
    }
    SetState(0xF000);
    message = {1};
    Frame(0, 0);
}

} // namespace
} // namespace xfer_a_test
