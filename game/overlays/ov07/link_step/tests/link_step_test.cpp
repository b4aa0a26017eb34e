// The link sequence against a scripted overlay-1 session: each frame the
// session reports the next status of its script; the sequence begins it,
// acknowledges or sends its parameter, reads the big-endian reply word, and
// on every path to a result takes the final byte and ends the session once.
#include <deque>

#include "game/overlays/ov07/tests/peer_fixture.h"

namespace link_step_test {
namespace {
using namespace ov07test;

constexpr u32 kReply = 0x02353000;

class Ov7LinkStepTest : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        // Ov1LinkStatus: 0 nothing yet, 1 refused, 4 ready / reply there, 6 ended, 8 error.
        Fake(Ov1LinkStatus_routine.address, [this](u32*) {
            if (statuses.empty()) return 0u;
            const u32 s = statuses.front();
            statuses.pop_front();
            return s;
        });
        Spy(Ov1LinkBegin_routine.address);
        Spy(Ov1LinkAck_routine.address);
        Spy(Ov1LinkSend_routine.address);
        Returns(Ov1LinkRecvBuffer_routine.address, kReply);
        // Overlay 1 loaded: its big-endian reader reads the reply for real.
        PlantOverlaySignature(1);
        RecompForgetLoadedOverlays();
        Returns(Ov1LinkFinalByte_routine.address, 0x1A7);
        Spy(Ov1LinkEnd_routine.address);
        block = CreateCheckingFields(Ov7Head_routine, {}, kLinkStepPtr, kLinkStepFields);
    }
    u32 Run() { return CallCheckingFields(Ov7LinkStepRun_routine, {}, block, kLinkStepFields).r0; }
    // Steps until a result, at most `frames` frames; the frames taken go to `taken`.
    u32 RunToResult(int frames, int* taken) {
        for (int i = 1; i <= frames; i++) {
            const u32 result = Run();
            if (result != 0) {
                *taken = i;
                return result;
            }
        }
        *taken = frames;
        return 0;
    }

    std::deque<u32> statuses;
    u32 block = 0;
};

TEST_F(Ov7LinkStepTest, HeadTakesATwentyByteBlockAndFreeGivesItBackOnce) {
    ASSERT_NE(block, 0u);
    EXPECT_TRUE(HeapHolds(block, 20));
    EXPECT_EQ(Bytes(block, 20),
              std::vector<u8>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA5, 0xA5, 0xA5, 0, 0, 0, 0, 0, 0xA5, 0xA5, 0xA5}))
        << "the fields are set one by one, the padding keeps the heap's bytes";
    fentest::MemoryWatch param = WatchMemory();
    Call(Ov7LinkStepSetParam_routine, {0xCAFE1234});
    param.ExpectChanges({fentest::At32(block + 12, 0xCAFE1234u), fentest::At8(block + 16, 1)});
    fentest::MemoryWatch freed = WatchMemory();
    Call(Ov7LinkStepFree_routine, {});
    // The pointer word and the heap's own books.
    std::vector<fentest::ChangedBytes> changes = {fentest::At32(kLinkStepPtr, 0)};
    for (const fentest::ChangedBytes& c :
         freed.AsLeftWithin({{ov29services::kHeapRecord, ov29services::kHeapRegion}}))
        changes.push_back(c);
    freed.ExpectChanges(changes);
    EXPECT_TRUE(LiveBlocks().empty());
    fentest::MemoryWatch again = WatchMemory();
    Call(Ov7LinkStepFree_routine, {});
    again.ExpectUnchanged();
    EXPECT_TRUE(ov29services::strayFrees.empty()) << "a second free does nothing";
    ExpectASecondFreeDoesNothing(Ov7LinkStepFree_routine);
}

TEST_F(Ov7LinkStepTest, SessionsEndWithTheirResultAndTheSessionEndedOnce) {
    struct Case {
        const char* name;
        bool param;
        u32 replyWord;
        std::deque<u32> statuses;
        u32 result;
        int frames; // the frame that gives the result
        u32 acks, sends;
    } cases[] = {
        // Frame 1 begins; the rest consume one status per frame unless a transition runs on.
        {"no parameter, ended", false, 0, {0, 4, 0, 6}, 1, 5, 1, 0},
        {"no parameter, error at the end", false, 0, {4, 8}, 4, 3, 1, 0},
        {"refused at start", false, 0, {1}, 3, 2, 0, 0},
        {"error before the partner", true, 0, {0, 8}, 4, 3, 0, 0},
        {"reply word 0", true, 0, {4, 0, 4, 6}, 1, 5, 1, 1},
        {"reply word non-zero, error later", true, 0x00000100, {4, 4, 8}, 2, 4, 1, 1},
        {"reply word with only its last byte set", true, 0x00000001, {4, 4, 8}, 2, 4, 1, 1},
        {"reply word with only its first byte set", true, 0x80000000, {4, 4, 8}, 2, 4, 1, 1},
        {"no reply, ended", true, 0, {4, 6, 6}, 1, 4, 0, 1},
        {"no reply, error", true, 0, {4, 8, 0, 8}, 4, 5, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plant32(block, 0);
        Plant32(block + 4, 0);
        Put8(block + 8, 0);
        Put8(block + 16, 0);
        if (c.param) Call(Ov7LinkStepSetParam_routine, {0x0235EED0});
        for (u32 i = 0; i < 4; i++) Put8(kReply + i, c.replyWord >> (24 - 8 * i));
        statuses = c.statuses;
        ForgetCalls();
        int taken = 0;
        EXPECT_EQ(RunToResult(8, &taken), c.result);
        EXPECT_EQ(taken, c.frames);
        EXPECT_EQ(Peek32(block), 5u);
        EXPECT_EQ(Peek32(block + 4), c.result);
        EXPECT_EQ(Peek8(block + 8), 0xA7u) << "the final byte";
        EXPECT_EQ(Bytes(block + 9, 3), std::vector<u8>(3, 0xA5)) << "only its byte of the session's 0x1A7";
        EXPECT_TRUE(statuses.empty()) << "every scripted status asked for";
        EXPECT_EQ(CallsTo(Ov1LinkStatus_routine.address).size(), c.statuses.size());
        // The session's own calls in order: begun once, the final byte taken before it is ended once.
        std::vector<fentest::CallRow> session = {{Ov1LinkBegin_routine.address, {}}};
        if (c.sends) session.push_back({Ov1LinkSend_routine.address, {0, 0x0235EED0}});
        if (c.acks && c.param) session.push_back({Ov1LinkRecvBuffer_routine.address, {0}});
        if (c.acks) session.push_back({Ov1LinkAck_routine.address, {1, 0}});
        session.push_back({Ov1LinkFinalByte_routine.address, {}});
        session.push_back({Ov1LinkEnd_routine.address, {}});
        fentest::ExpectCallsAmong({Ov1LinkBegin_routine.address, Ov1LinkSend_routine.address,
                                   Ov1LinkRecvBuffer_routine.address, Ov1LinkAck_routine.address,
                                   Ov1LinkFinalByte_routine.address, Ov1LinkEnd_routine.address},
                                  session);
        EXPECT_EQ(CallChanging(Ov7LinkStepStatus_routine, {}, {}), 0xA7u);
    }
}

TEST_F(Ov7LinkStepTest, TheReplyIsReadAfterItsAcknowledgementAndTheParameterSentBeforeTheStatus) {
    Call(Ov7LinkStepSetParam_routine, {0x02350700}); // the message buffer
    PlantBytes(kReply, {0, 0, 1, 0});
    statuses = {4, 4};
    Run();
    Run();
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(), 0u) << "the send and the reply wait run in one frame";
    // Waiting for the end, with a non-zero reply word taken as replied.
    watch.ExpectChanges({fentest::At32(block, 4), fentest::At32(block + 4, 2)});
    ExpectCallList({{Ov1LinkSend_routine.address, {0, 0x02350700}},
                    {Ov1LinkStatus_routine.address, {}},
                    {Ov1LinkRecvBuffer_routine.address, {0}},
                    {Ov1LinkAck_routine.address, {1, 0}}});
}

TEST_F(Ov7LinkStepTest, UnknownStatesAndStatusesWait) {
    for (u32 state : {6u, 0xFFFFFFFFu}) {
        Plant32(block, state);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(), 0u);
        watch.ExpectUnchanged();
        EXPECT_TRUE(CallOrder().empty());
    }
    Plant32(block, 1);
    statuses = {2, 3, 5, 6, 0};
    ForgetCalls();
    fentest::MemoryWatch waiting = WatchMemory();
    for (int i = 0; i < 5; i++) EXPECT_EQ(Run(), 0u);
    waiting.ExpectUnchanged(); // waiting for the partner: only 1, 4 and 8 move on
    ExpectCallsTo(Ov1LinkStatus_routine.address, {{}, {}, {}, {}, {}});
    EXPECT_EQ(CallOrder().size(), 5u);
}

} // namespace
} // namespace link_step_test
