// The message channel: opening with its resolve retries, the record a
// creation fills (the C library's real generator behind the id, checked
// against a host model of it), the failure report by Q state, the setters
// and the close. The failures land in the layer's real error record and
// request; the upper modules' routines and layer R's peer failure (its peer
// drop and message) stand in at their addresses.
#include <gtest/gtest.h>

#include <cstring>

#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/tests/handles_fixture.h"
#include "game/tests/fixture/clib_random.h"

namespace ov0_svcq_msg_channel_test {
namespace {
using namespace svcqhtest;
using fentest::At32;
using fentest::At8;
using fentest::ZerosAt;

class SvcqMsgChannelTest : public SvcqTest {
protected:
    static constexpr u32 kStatic = 0x02118000, kDefault = 0x02118400, kDefaultWord = 0x02118800,
                         kManager = 0x02118900, kTextA = 0x02118A00, kTextB = 0x02118C00, kServerName = 0x02118E00,
                         kServerFormat = 0x02118E40, kRandState = 0x02118E80, kFormatter = 0x02130600,
                         kHandler168 = 0x02130610, kHandler160 = 0x02130620, kHandler164 = 0x02130630,
                         kServerValue = 0x5E4E4, kChannelBytes = 476, kMilliseconds = 0x2468ACE;
    static constexpr u32 kBase4 = 0x04040000, kBase5 = 0x05050000, kBase0 = 0x00F0F000;

    void SetUp() override {
        SvcqTest::SetUp();
        SetContext(kContext);
        Plant32(0x022E1FD8, kSvcqGlobals); // SvcqStateGet's word
        Plant32(0x02312998, kStatic), Plant32(0x0231299C, kChannelBytes);
        for (u32 pool : {0x02312CCCu, 0x023129C4u, 0x023129DCu, 0x023129F4u}) Plant32(pool, kDefaultWord);
        Plant32(kDefaultWord, kDefault);
        Plant32(0x023129A4, kServerName), PlantString(kServerName, "msg.server");
        Plant32(0x023129A8, kServerFormat), PlantString(kServerFormat, "%s.msg");
        Plant32(0x023129AC, kServerValue);
        for (u32 i = 0; i < 6; i++) Plant32(0x022E539C + 4 * i, 0x00010600 + i); // words past a halfword
        Plant32(0x022E53B4, kHandler168), Plant32(0x022E53B8, kHandler160), Plant32(0x022E53BC, kHandler164);
        Plant32(0x022EB804, kBase4), Plant32(0x022EB808, kBase5), Plant32(0x022EB80C, kBase0);
        fentest::PlantClibRandom(*nds, kRandState);
        // SysVariadicForwardA's formatter: the format's %s replaced by the text.
        Plant32(0x02079118, kFormatter);
        Fake(kFormatter, [this](u32* r) {
            std::string format = String(r[2]);
            format.replace(format.find("%s"), 2, String(Peek32(r[3])));
            PlantString(r[0], format);
        });
        Plant32(kContext + kSvcContextWorkArea, kWork);
        Plant32(kContext + kSvcContextMsgChannel, 0); // none open yet
        Plant32(kWork + kSvcWorkAreaPeerManager, kManager);
        Plant32(kManager, 9), Put16(kManager + 8, 50000);
        Plant32(kContext + kSvcContextBufferA, kTextA), Plant32(kContext + kSvcContextBufferB, kTextB);
        PlantString(kTextA, std::string(100, 'a'));
        PlantString(kTextB, "bee");
        Fake(kULibAllocHook, [this](u32* r) {
            EXPECT_EQ(r[0], kChannelBytes);
            return Allocate(r[0]);
        });
        Fake(ULibMilliseconds_routine.address, [](u32*) { return kMilliseconds; });
        Fake(UpMsgResolveServer_routine.address, [this](u32* r) {
            EXPECT_EQ(r[1], kServerValue);
            EXPECT_EQ(r[3], 0u);
            servers.push_back(String(r[0]));
            resolvedInto = r[2];
            return resolves.empty() ? 1u : (resolves.erase(resolves.begin()), 0u);
        });
        for (u32 a : {UpMsgLocalAddress_routine.address, UpMsgCompose_routine.address, ULibSockClose_routine.address,
                      kULibFreeHook, SvcqSendTimed_routine.address, SvcqPeerFail_routine.address})
            Spy(a);
        Fill(kRequest, 0x40, 0);
    }
    u32 Open(u32 id) { return Call(SvcqMsgChannelOpen_routine, {id}).r0; }
    std::vector<u32> Args(u32 address) {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(address)) out.push_back(c.r0);
        return out;
    }
    std::vector<u32> resolves; // failures to come, one entry each
    std::vector<std::string> servers;
    u32 resolvedInto = 0;
};

TEST_F(SvcqMsgChannelTest, AnOpenChannelIsKept) {
    Plant32(kContext + kSvcContextMsgChannel, kStatic);
    Plant32(kContext + kSvcContextOwnId, 0x51);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Open(0x10A50077), 0u);
    watch.ExpectUnchanged(); // the own id and the channel stay
    EXPECT_TRUE(CallOrder().empty()) << "nothing created";
}

TEST_F(SvcqMsgChannelTest, FiveUnresolvedAttemptsGiveOneReportAndResultThree) {
    resolves = {0, 0, 0, 0, 0};
    Plant32(kWork + kSvcWorkAreaQState, 5);
    EXPECT_EQ(Open(0x10A50077), 3u);
    EXPECT_EQ(CallsTo(kULibAllocHook).size(), 5u);
    EXPECT_EQ(CallsTo(kULibFreeHook).size(), 5u);
    EXPECT_EQ(CallsTo(UpMsgCompose_routine.address).size(), 5u) << "each active channel says goodbye";
    EXPECT_TRUE(CallsTo(ULibSockClose_routine.address).empty()) << "the socket is the peer manager's";
    const auto fail = CallsTo(SvcqPeerFail_routine.address);
    ASSERT_EQ(fail.size(), 1u);
    EXPECT_EQ((std::pair{fail[0].r0, fail[0].r1}), (std::pair{6u, kBase5 - 30}));
    EXPECT_EQ(Peek32(kContext + kSvcContextMsgChannel), 0u);
    EXPECT_TRUE(CallsTo(SvcqSendTimed_routine.address).empty());
}

TEST_F(SvcqMsgChannelTest, OpenedChannelHoldsItsStartValuesAndHandlers) {
    resolves = {0, 0};
    Plant32(kContext + kSvcContextOwnAddress, 0x12345678), Put16(kContext + kSvcContextOwnPort, 0x5678);
    EXPECT_EQ(Open(0x10A50077), 0u);
    EXPECT_EQ(CallsTo(kULibAllocHook).size(), 3u) << "the third attempt resolves";
    const u32 ch = Peek32(kContext + kSvcContextMsgChannel);
    EXPECT_EQ(Peek32(kContext + kSvcContextOwnId), 0x10A50077u);
    EXPECT_EQ(Peek32(kContext + kSvcContextOwnAddress), 0u);
    EXPECT_EQ(Half(kContext + kSvcContextOwnPort), 0u);
    EXPECT_EQ(Peek32(ch + kSvcqMsgChannelSocket), 9u);
    EXPECT_EQ(Peek32(ch + kSvcqMsgChannelPort), 50000u);
    EXPECT_EQ(String(ch + kSvcqMsgChannelTextA), std::string(63, 'a')) << "cut to its field";
    EXPECT_EQ(String(ch + kSvcqMsgChannelTextB), "bee");
    for (u32 i = 0; i < 6; i++) EXPECT_EQ(Peek32(ch + kSvcqMsgChannelValues + 4 * i), 0x00010600 + i);
    EXPECT_EQ(Peek32(ch + kSvcqMsgChannelCommand4Arg), 0u);
    EXPECT_EQ(Peek32(ch + kSvcqMsgChannelActive), 1u);
    EXPECT_EQ(Peek32(ch + kSvcqMsgChannelValue200), 1u);
    EXPECT_EQ(Peek32(ch + kSvcqMsgChannelCommand4State), 1u);
    EXPECT_EQ(Peek32(ch + kSvcqMsgChannelOwnsSocket), 0u);
    EXPECT_EQ((std::vector<u32>{Peek32(ch + kSvcqMsgChannelHandler160), Peek32(ch + kSvcqMsgChannelHandler164),
                                Peek32(ch + kSvcqMsgChannelHandler168)}),
              (std::vector<u32>{kHandler160, kHandler164, kHandler168}));
    for (u32 i = 0; i < 10; i++) EXPECT_EQ(Peek32(ch + kSvcqMsgChannelRecent + 4 * i), 0xFFFFFFFFu);
    for (u32 i = 0; i < 200; i++) ASSERT_EQ(Byte(ch + kSvcqMsgChannelLocalAddress + i), 0u);
    EXPECT_EQ(Args(UpMsgLocalAddress_routine.address).back(), ch + kSvcqMsgChannelLocalAddress);
    EXPECT_EQ(resolvedInto, ch + kSvcqMsgChannelServer);
    EXPECT_EQ(servers.back(), "msg.server");
    // The id: four steps of the C library's generator after the seed, each modulo 255.
    u32 state = kMilliseconds;
    for (u32 i = 0; i < 4; i++) {
        EXPECT_EQ(Byte(ch + kSvcqMsgChannelId + i), fentest::ClibRandDraw(state) % 255) << i;
    }
    EXPECT_EQ(Args(SvcqSendTimed_routine.address), std::vector<u32>{ch});
}

TEST_F(SvcqMsgChannelTest, WithoutMemoryForAChannelNothingIsClosed) {
    Fake(kULibAllocHook, [](u32*) { return 0u; });
    Plant32(kDefault + kSvcqMsgChannelActive, 1), Plant32(kDefault + kSvcqMsgChannelSocket, 12);
    Plant32(kWork + kSvcWorkAreaQState, 0);
    EXPECT_EQ(Open(0x10A50077), 1u);
    EXPECT_TRUE(CallsTo(UpMsgCompose_routine.address).empty()) << "the default channel is left alone";
    EXPECT_TRUE(CallsTo(kULibFreeHook).empty());
    EXPECT_EQ(Peek32(kDefault + kSvcqMsgChannelSocket), 12u);
    EXPECT_EQ(CallsTo(kULibAllocHook).size(), 1u) << "only an unresolved server is retried";
    EXPECT_EQ((std::pair{ErrorCode(), ErrorDetail()}), (std::pair{6u, kBase0 - 50}));
}

TEST_F(SvcqMsgChannelTest, CreationFillsTheWholeRecordAndNamesTheServerFromTextAOrSkipsItWhileInactive) {
    PlantString(kServerName, "");
    PlantString(kTextA, "game");
    PlantDistinct(kStatic, kChannelBytes, 0x31);
    const u32 v200 = 0x2C2D2E2F, arg268 = 0x99AABBCC;
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqMsgChannelCreate_routine, {0, 0x0A0B0C0D, 0x1A1B1C1D, kTextA},
                   {kTextB, 1, v200, 0x61626364, 0x65666768, 0x696A6B6C, 0x6D6E6F70, 0x71727374, 0x75767778, arg268})
                  .r0,
              0u);
    // The id: four steps of the C library's generator after the seed, each modulo 255.
    u32 state = kMilliseconds;
    std::vector<u8> id;
    for (u32 i = 0; i < 4; i++) id.push_back(static_cast<u8>(fentest::ClibRandDraw(state) % 255));
    std::vector<u8> textA(64, 0), textB(64, 0);
    std::memcpy(textA.data(), "game", 4), std::memcpy(textB.data(), "bee", 3);
    const u32 ch = kStatic;
    watch.ExpectChanges({At32(ch + kSvcqMsgChannelSocket, 0x0A0B0C0D),
                         {ch + kSvcqMsgChannelTextA, textA},
                         {ch + kSvcqMsgChannelTextB, textB},
                         {ch + kSvcqMsgChannelId, id},
                         At32(ch + kSvcqMsgChannelValues, 0x61626364),
                         At32(ch + kSvcqMsgChannelValues + 4, 0x65666768),
                         At32(ch + kSvcqMsgChannelValues + 8, 0x696A6B6C),
                         At32(ch + kSvcqMsgChannelValues + 12, 0x6D6E6F70),
                         At32(ch + kSvcqMsgChannelValues + 16, 0x71727374),
                         At32(ch + kSvcqMsgChannelValues + 20, 0x75767778),
                         ZerosAt(ch + kSvcqMsgChannelHandler160, 24), // handlers, sent-at, +176, pending
                         At32(ch + kSvcqMsgChannelCommand4State, 1),
                         At32(ch + kSvcqMsgChannelActive, 1),
                         At32(ch + kSvcqMsgChannelPort, 0x1A1B1C1D),
                         At32(ch + kSvcqMsgChannelOwnsSocket, 0),
                         At32(ch + kSvcqMsgChannelValue200, v200),
                         At32(ch + kSvcqMsgChannelTextRoutine, 0),
                         {ch + kSvcqMsgChannelRecent, std::vector<u8>(40, 0xFF)},
                         ZerosAt(ch + 256, 10), // +256, +260 and the halfword +264
                         At32(ch + kSvcqMsgChannelCommand4Arg, arg268),
                         At8(ch + kSvcqMsgChannelFlag272, 0),
                         ZerosAt(ch + kSvcqMsgChannelLocalAddress, 200),
                         At32(kRandState, state)});
    EXPECT_EQ(servers, std::vector<std::string>{"game.msg"});
    EXPECT_EQ(resolvedInto, ch + kSvcqMsgChannelServer);
    ExpectCallsTo(UpMsgLocalAddress_routine, {{ch + kSvcqMsgChannelLocalAddress}});
    EXPECT_TRUE(CallsTo(kULibAllocHook).empty()) << "the static record";
    resolves = {0};
    EXPECT_EQ(Call(SvcqMsgChannelCreate_routine, {0, 4, 7, kTextA}, {kTextB, 0, 0, 0, 0, 0, 0, 0, 0, 0}).r0, 0u)
        << "inactive: never resolved";
    EXPECT_EQ(servers.size(), 1u);
    resolves = {0};
    EXPECT_EQ(Call(SvcqMsgChannelCreate_routine, {0, 4, 7, kTextA}, {kTextB, 1, 0, 0, 0, 0, 0, 0, 0, 0}).r0, 3u)
        << "active and unresolved";
    EXPECT_EQ(servers.size(), 2u);
}

TEST_F(SvcqMsgChannelTest, CreationIntoASlotStoresTheNewChannelOrGivesOneWithoutMemory) {
    const u32 slot = 0x02118F00;
    Plant32(slot, 0x5A5B5C5D);
    Call(SvcqMsgChannelCreate_routine, {slot, 4, 7, kTextA}, {kTextB, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ExpectCallsTo(kULibAllocHook, {{kChannelBytes}});
    const u32 ch = Peek32(slot);
    EXPECT_EQ(ch, kArena + kSysgBlockHeaderBytes);
    EXPECT_EQ(Peek32(ch + kSvcqMsgChannelPort), 7u);

    Fake(kULibAllocHook, [](u32*) { return 0u; });
    Plant32(slot, 0x5A5B5C5D);
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqMsgChannelCreate_routine, {slot, 4, 7, kTextA}, {kTextB, 1, 0, 0, 0, 0, 0, 0, 0, 0}).r0, 1u);
    watch.ExpectChanges({At32(slot, 0)}); // the slot told, nothing filled
    ExpectCallList({{kULibAllocHook, {kChannelBytes}}});
}

TEST_F(SvcqMsgChannelTest, FailureGoesWhereTheQStateSays) {
    Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsHandleSet, 0); // no job to end
    // Where the failure goes: the request's failure (the error, then the
    // request idled), layer R's peer failure, or the error record alone.
    enum To { kRequestFail, kPeerFail, kErrorOnly };
    struct Case {
        u32 state, result;
        To to;
        u32 detail;
    } cases[] = {
        {2, 1, kRequestFail, 0xFFFF0600 - 50}, {5, 2, kPeerFail, kBase5 - 60}, {0, 4, kErrorOnly, kBase0 - 80},
        {3, 5, kErrorOnly, kBase0 - 20},       {6, 9, kErrorOnly, kBase0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << "/" << c.result);
        fentest::callLog.calls.clear();
        SetError(0, 0);
        Plant32(kRequest + kSvcqRequestState, 3);
        Plant32(kWork + kSvcWorkAreaQState, c.state);
        EXPECT_EQ(Call(SvcqMsgChannelFailReport_routine, {c.result}).r0, c.result);
        const auto peer = CallsTo(SvcqPeerFail_routine.address);
        if (c.to == kPeerFail) {
            ASSERT_EQ(peer.size(), 1u);
            EXPECT_EQ((std::pair{peer[0].r0, peer[0].r1}), (std::pair{6u, c.detail}));
            continue;
        }
        EXPECT_TRUE(peer.empty());
        EXPECT_EQ((std::pair{ErrorCode(), ErrorDetail()}), (std::pair{6u, c.detail}));
        EXPECT_EQ(Peek32(kRequest + kSvcqRequestState), c.to == kRequestFail ? 0u : 3u) << "the request idled";
    }
    fentest::callLog.calls.clear();
    SetError(0, 0);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqMsgChannelFailReport_routine, {0}).r0, 0u);
    watch.ExpectUnchanged(); // a result of 0 reports nothing
    EXPECT_TRUE(CallOrder().empty());
}

TEST_F(SvcqMsgChannelTest, HandleStateFailureEndsTheHandleSetJob) {
    Plant32(kWork + kSvcWorkAreaQState, 4);
    Plant32(kSet + kSvcqHandleSetState, 0); // no job running: the pair recorded, the set reset
    Call(SvcqMsgChannelFailReport_routine, {3});
    EXPECT_EQ((std::pair{ErrorCode(), ErrorDetail()}), (std::pair{6u, kBase4 - 30})) << "through SvcqHandleSetFail";
}

TEST_F(SvcqMsgChannelTest, CloseSaysGoodbyeWhileActiveClosesAnOwnedSocketAndFreesAllButTheStaticRecord) {
    const u32 owned = Allocate(kChannelBytes);
    struct Case {
        u32 channel, active, socket, owns;
        bool composes, closes, frees;
    } cases[] = {
        {owned, 0, 12, 1, false, true, true},
        {owned, 1, 12, 0, true, false, true},
        {owned, 0, 0xFFFFFFFF, 1, false, false, true},
        {0, 1, 0xFFFFFFFE, 1, true, true, false},
        {kStatic, 0, 0, 1, false, true, false},
        // Both flags set only in their high half, a socket past a halfword.
        {owned, 0x00010000, 0x00020007, 0x00010000, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.channel << " " << c.socket);
        Plant32(kDefaultWord, kStatic);
        const u32 ch = c.channel != 0 ? c.channel : kStatic;
        PlantDistinct(ch, kChannelBytes, 0x41);
        Plant32(ch + kSvcqMsgChannelActive, c.active), Plant32(ch + kSvcqMsgChannelSocket, c.socket);
        Plant32(ch + kSvcqMsgChannelOwnsSocket, c.owns);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcqMsgChannelClose_routine, {c.channel});
        watch.ExpectChanges({At32(ch + kSvcqMsgChannelSocket, 0xFFFFFFFF), At32(ch + kSvcqMsgChannelSentAt, 0)});
        std::vector<fentest::CallRow> calls;
        if (c.composes) calls.push_back({UpMsgCompose_routine.address, {ch, 2}});
        if (c.closes) calls.push_back({ULibSockClose_routine.address, {c.socket}});
        if (c.frees) calls.push_back({kULibFreeHook, {ch}});
        ExpectCallList(calls);
    }
}

TEST_F(SvcqMsgChannelTest, SettersStoreTheirHandlerIntoTheChannelOrTheDefaultOne) {
    const u32 owned = Allocate(kChannelBytes);
    PlantDistinct(owned, kChannelBytes, 0x51), PlantDistinct(kDefault, kChannelBytes, 0x61);
    struct Case {
        const fen::Routine& routine;
        u32 offset;
    } cases[] = {{SvcqMsgChannelSet160_routine, kSvcqMsgChannelHandler160},
                 {SvcqMsgChannelSet164_routine, kSvcqMsgChannelHandler164},
                 {SvcqMsgChannelSet168_routine, kSvcqMsgChannelHandler168}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        CallChanging(c.routine, {0, 0x8A8B8C8D + c.offset}, {At32(kDefault + c.offset, 0x8A8B8C8D + c.offset)});
        CallChanging(c.routine, {owned, 0x9A9B9C9D}, {At32(owned + c.offset, 0x9A9B9C9D)});
    }
    EXPECT_TRUE(CallOrder().empty());
}

} // namespace
} // namespace ov0_svcq_msg_channel_test
