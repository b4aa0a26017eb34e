// The status text request's defaults from the held session and the channel
// datagram's resend. The composer itself, the request check and the timed
// send stand in at their addresses (the composer and the timed send stay
// with the interpreter: their fixed texts and interval are not known here).
#include <gtest/gtest.h>

#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/tests/handles_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

namespace ov0_svcq_status_test {
namespace {
using namespace svcqhtest;
using fentest::At8;
using fentest::MemoryWatch;

class SvcqStatusTest : public SvcqTest {
protected:
    static constexpr u32 kSession = 0x02160000, kTextA = 0x02118000, kTextB = 0x02118100, kChannel = 0x02118200;

    void SetUp() override {
        SvcqTest::SetUp();
        Plant32(kSet + kSvcqHandleSetHolder, kHolder);
        Plant32(kHolder, kSession);
        Plant32(kSession + kDocSessionStatusNumber, 0x80A50041); // the last number sent
        SetRequestDone(true);
        Fake(SvcqSessionStatusText_routine.address, [](u32*) { return 0u; });
        SetContext(kContext);
        Spy(SvcqSendTimed_routine.address);
    }
    std::vector<u32> Sent() {
        auto calls = CallsTo(SvcqSessionStatusText_routine.address);
        if (calls.empty()) return {};
        return {calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3};
    }
    void SetRequestDone(bool done) {
        Plant32(kSvcqRequestGlobalsPoolDone, kRequestGlobals);
        Plant32(kRequest + kSvcqRequestState, done ? kSvcqRequestStateDone : kSvcqRequestStateWorker);
    }
};

TEST_F(SvcqStatusTest, MissingPartsOfAStatusTextAreTheLastOnes) {
    struct Case {
        u32 number, textA, textB;
        std::vector<u32> sent;
    } cases[] = {
        {7, kTextA, kTextB, {kHolder, 7, kTextA, kTextB}},
        {0xFFFFFFFF,
         0,
         0,
         {kHolder, 0x80A50041, kSession + kDocSessionStatusTextA, kSession + kDocSessionStatusTextB}},
        {6, kTextA, 0, {kHolder, 6, kTextA, kSession + kDocSessionStatusTextB}},
        {0x80000000, 0, kTextB, {kHolder, 0x80000000, kSession + kDocSessionStatusTextA, kTextB}}, // only -1 keeps
    };
    for (const Case& c : cases) {
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(SvcqComposeMessage_routine, {c.number, c.textA, c.textB});
        watch.ExpectUnchanged(); // the defaults are passed on, never stored
        EXPECT_EQ(Sent(), c.sent);
    }
    fentest::callLog.calls.clear();
    Plant32(kHolder, 0);
    Call(SvcqComposeMessage_routine, {0xFFFFFFFF, 0, 0});
    EXPECT_EQ(Sent(), (std::vector<u32>{kHolder, 0xFFFFFFFF, 0, 0}))
        << "no session: no defaults, the composer refuses";
}

TEST_F(SvcqStatusTest, NothingIsAskedBeforeTheRequestHasCompletedOrWithoutAHandleSet) {
    SetRequestDone(false);
    EXPECT_EQ(Call(SvcqComposeMessage_routine, {7, kTextA, kTextB}).r0, 0u);
    SetRequestDone(true);
    Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsHandleSet, 0);
    EXPECT_EQ(Call(SvcqComposeMessage_routine, {7, kTextA, kTextB}).r0, 0u);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(SvcqStatusTest, ResendClearsTheMemberCountsOutsideAHostingSession) {
    Plant32(kContext + kSvcContextMsgChannel, kChannel);
    for (u32 role : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(role);
        fentest::callLog.calls.clear();
        Put8(kContext + kSvcContextRole, role);
        Put8(kContext + kSvcContextMemberCount, 4), Put8(kContext + kSvcContextMemberLimit, 5);
        MemoryWatch watch = WatchMemory();
        Call(SvcqStatusResend_routine, {});
        const bool hosting = role == 2;
        watch.ExpectChanges({At8(kContext + kSvcContextMemberCount, hosting ? 4u : 0u),
                             At8(kContext + kSvcContextMemberLimit, hosting ? 5u : 0u)});
        const auto sent = CallsTo(SvcqSendTimed_routine.address);
        ASSERT_EQ(sent.size(), hosting ? 0u : 1u) << role;
        if (!hosting) {
            EXPECT_EQ(sent[0].r0, kChannel);
        }
    }
}

} // namespace
} // namespace ov0_svcq_status_test
