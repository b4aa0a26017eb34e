// The block exchange: the start's checks and its child synchronisation, the
// module's results driving the fetch of the peer's description and block,
// the control and user messages, and the two message entries; the module is
// doubled at its addresses, the link and the pumps run for real.
#include "game/overlays/ov01/tests/exchange_fixture.h"

namespace block_exchange_test {
namespace {
using namespace ov01exchange;

constexpr u32 kOwn = 0x02366000, kArea = 0x02366400, kResult = 0x02366800, kPayload = 0x02366900;
constexpr u32 kHandler = 0x02361040;

class Ov1BlockExchangeTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        // The block exchange reaches only the block-transfer module; the
        // driver under the link is the real one.
        UseRealDriver(2);
        RemoveRow(DrvLinkLevel_routine.address);
        RemoveRow(DrvCopySharedData_routine.address);
        Put16(kConfig + kCfgChildSendSize, 32);
        Plant32(kState + kLsSendReady, 1);
        Handler(kHandler);
    }
    // An IsoResult: code, the field at +20 (a word), message payload and length.
    u32 Result(u32 code, u32 field = 0, std::vector<u8> payload = {}, u32 length = 0) {
        Fill(kResult, 32, 0);
        Plant32(kResult + kIrCode, code);
        Plant32(kResult + kIrField, field);
        for (size_t i = 0; i < payload.size(); i++) Put8(kResult + kIrPayload + static_cast<u32>(i), payload[i]);
        Put8(kResult + kIrLength, length);
        return kResult;
    }
    // The messages queued with IsoSendCopy, byte by byte.
    void RecordMessages() {
        sent.clear();
        Fake(IsoSendCopy_routine.address, [this](u32* r) {
            EXPECT_EQ(r[3], Ov1ExchangeOnIsoResult_routine.address);
            EXPECT_LE(r[2], 9u) << "at most 9 bytes";
            std::vector<u8> bytes;
            for (u32 i = 0; i < r[2] && i < 16; i++) bytes.push_back(RecompRead8(r[1] + i));
            sent.push_back(bytes);
            return copyAnswer;
        });
    }
    std::vector<std::vector<u8>> sent;
    u32 copyAnswer = 1;
};

TEST_F(Ov1BlockExchangeTest, StartChecksItsArgumentsRegistersTheOwnBlockAndRunsTheHost) {
    struct Case {
        u32 data, size, area, areaSize, result;
        bool registers, keepsArea;
    } cases[] = {
        {0, 10, 0, 10, 0, false, false},      {kOwn, 0, kArea, 0, 0, false, false},
        {kOwn, 0, kArea, 64, 1, false, true}, {kOwn, 48, kArea, 64, 1, true, true},
        {kOwn, 48, 0, 0, 1, true, false},     {kOwn, 0xFFFFFFFF, kArea, 0x80000000, 0, false, false},
        {0, 0, kArea, 64, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.data << " " << c.size << " " << c.area << " " << c.areaSize);
        ForgetCalls();
        LiveWork(0);
        EXPECT_EQ(Call(Ov1ExchangeStart_routine, {c.data, c.size, c.area, c.areaSize}).r0, c.result);
        const auto reg = CallsTo(IsoRecordAdd_routine.address);
        ASSERT_EQ(reg.size(), c.registers ? 1u : 0u);
        if (c.registers) {
            EXPECT_EQ(reg[0].r0, kWork + kXwRegistration);
            EXPECT_EQ(reg[0].r1, kBlockId);
            EXPECT_EQ(reg[0].r2, kBlockInfo);
            EXPECT_EQ(reg[0].r3, c.data);
            EXPECT_EQ(reg[0].stack[0], c.size);
            EXPECT_EQ(reg[0].stack[1], 0u);
            EXPECT_EQ(Peek32(kWork + kXwOwnBlock), c.data);
            EXPECT_EQ(Peek16(kWork + kXwOwnSize), c.size);
        }
        EXPECT_EQ(Peek32(kWork + kXwRecvArea), c.keepsArea ? c.area : 0u);
        EXPECT_EQ(Peek16(kWork + kXwAreaSize), c.keepsArea ? c.areaSize : 0u);
        EXPECT_EQ(Byte(kXwRunning), c.result);
        EXPECT_TRUE(CallsTo(IsoSendA_routine.address).empty()) << "the host asks nothing";
    }
    // A refused registration: only the own block's words are kept.
    LiveWork(0);
    Returns(IsoRecordAdd_routine.address, 0x100);
    EXPECT_EQ(Call(Ov1ExchangeStart_routine, {kOwn, 48, kArea, 64}).r0, 0u) << "the low byte of the answer";
    EXPECT_EQ(Peek32(kWork + kXwOwnBlock), kOwn);
    EXPECT_EQ(Peek32(kWork + kXwRecvArea), 0u);
    EXPECT_EQ(Byte(kXwRunning), 0u);
}

TEST_F(Ov1BlockExchangeTest, ChildStartSynchronisesWithTheHostAndPumpsOrCancels) {
    for (u32 answer : {1u, 0u}) {
        SCOPED_TRACE(answer);
        ForgetCalls();
        LiveWork(1);
        Put16(kState + kLsOwnSlot, 3);
        Returns(IsoSendA_routine.address, answer);
        EXPECT_EQ(Call(Ov1ExchangeStart_routine, {kOwn, 20, kArea, 64}).r0, answer);
        EXPECT_EQ(CallsTo(IsoSetOwnId_routine.address).at(0).r0, 3u) << "the own slot number";
        EXPECT_EQ(CallsTo(IsoSendA_routine.address).at(0).r0, 1u) << "towards the host";
        EXPECT_EQ(Byte(kXwRunning), answer);
        EXPECT_EQ(Count(IsoForwardB_routine.address), answer) << "the child pump runs";
        const auto cancels = CallsTo(IsoCancelPeers_routine.address);
        ASSERT_EQ(cancels.size(), answer ? 0u : 1u);
        if (!answer) EXPECT_EQ(cancels[0].r0, 1u);
    }
}

TEST_F(Ov1BlockExchangeTest, SynchronisedAsksForTheDescriptionOrOffersTheOwnBlock) {
    struct Case {
        u32 role, mask, field, ownSize, sendB, copy;
        bool describes;
        std::vector<std::vector<u8>> messages;
        u32 failed;
    } cases[] = {
        {1, 1, 0, 0, 1, 1, false, {}, 0},             // the host offers nothing, nor does the child
        {1, 1, 0, 20, 1, 1, false, {{0, 1}}, 0},      // the child offers its block
        {1, 1, 0xFFFF, 20, 1, 0, false, {{0, 1}}, 1}, // s16 -1; the message refused
        {1, 1, 5, 20, 1, 1, true, {}, 0},             // the host has a block
        {0, 0x000A, 0, 0, 1, 1, true, {}, 0},         // a host always asks: peer index 1
        {0, 0x0000, 0, 0, 0, 1, true, {}, 1},         // no peer: index 0, refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << c.role << " field " << c.field << " own " << c.ownSize);
        ForgetCalls();
        RecordMessages();
        LiveWork(c.role);
        Put16(kWork + kXwTargetMask, c.mask);
        Put16(kWork + kXwOwnSize, c.ownSize);
        Returns(IsoSendB_routine.address, c.sendB);
        copyAnswer = c.copy;
        Call(Ov1ExchangeOnIsoResult_routine, {Result(3, c.field)});
        EXPECT_EQ(sent, c.messages);
        const auto asks = CallsTo(IsoSendB_routine.address);
        ASSERT_EQ(asks.size(), c.describes ? 1u : 0u);
        if (c.describes) {
            const u32 k = c.mask == 0x000A ? 1 : 0;
            EXPECT_EQ(asks[0].r0, c.mask);
            EXPECT_EQ(asks[0].r1, 0u);
            EXPECT_EQ(asks[0].r2, kWork + kXwDescriptions);
            EXPECT_EQ(Peek32(kWork + kXwDescriptions + 4 * k), kDescription);
        }
        if (!c.messages.empty()) EXPECT_EQ(CallsTo(IsoSendCopy_routine.address).at(0).r0, c.mask);
        EXPECT_EQ(Byte(kXwFailed), c.failed);
    }
}

TEST_F(Ov1BlockExchangeTest, DescriptionFetchesTheBlockIntoTheReceiveArea) {
    for (u32 answer : {1u, 0u}) {
        SCOPED_TRACE(answer);
        ForgetCalls();
        LiveWork(0);
        Put16(kWork + kXwTargetMask, 0x000A);
        Plant32(kWork + kXwRecvArea, kArea);
        Plant32(kWork + kXwDescriptions + 4, kDescription);
        Plant32(kDescription + kDescId, 0xB10C2);
        Plant32(kDescription + kDescSize, 0x1234);
        Returns(IsoSendC_routine.address, answer);
        Call(Ov1ExchangeOnIsoResult_routine, {Result(7)});
        const fentest::Call c = CallsTo(IsoSendC_routine.address).at(0);
        EXPECT_EQ(c.r0, 0x000Au);
        EXPECT_EQ(c.r1, 0xB10C2u);
        EXPECT_EQ(c.r2, kWork + kXwDestinations);
        EXPECT_EQ(c.r3, 0x1234u);
        EXPECT_EQ(c.stack[0], kWork + kXwWorkAreas);
        EXPECT_EQ(c.stack[1], Ov1ExchangeOnIsoResult_routine.address);
        EXPECT_EQ(Peek32(kWork + kXwDestinations + 4), kArea) << "peer index 1";
        EXPECT_EQ(Peek32(kWork + kXwWorkAreas + 4), kWorkAreaWord);
        EXPECT_EQ(Peek32(kWork + kXwDestinations), 0u);
        EXPECT_EQ(Byte(kXwFailed), answer ? 0u : 1u);
        const auto fwd = CallsTo(IsoForwardD_routine.address);
        ASSERT_EQ(fwd.size(), answer ? 0u : 1u);
        if (!answer) EXPECT_EQ(fwd[0].r0, kFailWord);
    }
}

TEST_F(Ov1BlockExchangeTest, BlockReceivedTellsTheHostWhatIsLeftAndFinishes) {
    struct Case {
        u32 role, ownSize, copy;
        std::vector<std::vector<u8>> messages;
        u32 done, failed;
    } cases[] = {
        {1, 20, 1, {{0, 1}}, 0, 0},
        {1, 0, 1, {{0, 0}}, 1, 0},
        {1, 0, 0, {{0, 0}}, 1, 1},
        {0, 20, 1, {}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << c.role << " own " << c.ownSize);
        ForgetCalls();
        RecordMessages();
        copyAnswer = c.copy;
        LiveWork(c.role);
        Put16(kWork + kXwOwnSize, c.ownSize);
        Plant32(kWork + kXwDescriptions, kDescription);
        Plant32(kDescription + kDescSize, 0x12345);
        Call(Ov1ExchangeOnIsoResult_routine, {Result(5)});
        EXPECT_EQ(Peek16(kWork + kXwPeerSize), 0x2345u);
        EXPECT_EQ(sent, c.messages);
        EXPECT_EQ(Byte(kXwDone), c.done);
        EXPECT_EQ(Byte(kXwFailed), c.failed);
    }
    for (u32 role : {0u, 1u}) {
        ForgetCalls();
        LiveWork(role);
        Call(Ov1ExchangeOnIsoResult_routine, {Result(8, 0xABCD)});
        EXPECT_EQ(CallsTo(IsoForwardD_routine.address).at(0).r0, 0xABCDu);
        EXPECT_EQ(Byte(kXwDone), role) << "code 8 finishes a child";
    }
}

TEST_F(Ov1BlockExchangeTest, MessagesReachTheirHandlersAndControlMessagesFinishOrSynchronise) {
    struct Case {
        u32 kind, length;
        int slot; // handler slot called, -1 none
        u32 handlerLength;
    } cases[] = {
        {3, 5, 2, 4}, {3, 0, 2, 255}, {1, 9, 0, 8}, {4, 1, 3, 0}, {5, 3, -1, 0}, {0xFF, 3, -1, 0}, {2, 4, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " length " << c.length);
        ForgetCalls();
        LiveWork(0);
        for (u32 s = 0; s < 4; s++) Plant32(kWork + kXwHandlers + 4 * s, s == 1 ? 0 : kHandler + 0);
        Handler(kHandler);
        Call(Ov1ExchangeOnIsoResult_routine, {Result(10, c.kind, {1, 2, 3, 4, 5, 6, 7, 8}, c.length)});
        const auto calls = CallsTo(kHandler);
        ASSERT_EQ(calls.size(), c.slot >= 0 ? 1u : 0u);
        if (c.slot >= 0) {
            EXPECT_EQ(calls[0].r0, c.handlerLength);
            EXPECT_EQ(calls[0].r1, kResult + kIrPayload);
        }
    }
    ForgetCalls();
    LiveWork(0);
    Call(Ov1ExchangeOnIsoResult_routine, {Result(10, 0, {0}, 2)});
    EXPECT_EQ(Byte(kXwDone), 1u) << "the peer has finished";
    EXPECT_TRUE(CallsTo(IsoSendA_routine.address).empty());
    LiveWork(0);
    Put16(kWork + kXwTargetMask, 4);
    Returns(IsoSendA_routine.address, 0);
    Call(Ov1ExchangeOnIsoResult_routine, {Result(10, 0, {1}, 2)});
    EXPECT_EQ(CallsTo(IsoSendA_routine.address).at(0).r0, 4u) << "synchronise with the peer that asked";
    EXPECT_EQ(Byte(kXwDone), 0u);
    EXPECT_EQ(Byte(kXwFailed), 0u) << "its answer is not tested";
    // Other codes, and no work record, change nothing.
    for (u32 code : {16u, 11u, 12u, 0u}) {
        ForgetCalls();
        LiveWork(1);
        Call(Ov1ExchangeOnIsoResult_routine, {Result(code, 0, {0}, 1)});
        EXPECT_TRUE(CallOrder().empty()) << code;
        EXPECT_EQ(Byte(kXwDone), 0u);
    }
    Plant32(kHolder + kHolderWork, 0);
    Call(Ov1ExchangeOnIsoResult_routine, {Result(8, 1)});
    EXPECT_TRUE(CallOrder().empty());
}

TEST_F(Ov1BlockExchangeTest, SendMessageQueuesKindAndPayloadOnlyWhileTheExchangeRuns) {
    for (u32 i = 0; i < 8; i++) Put8(kPayload + i, 0xA0 + i);
    struct Case {
        u32 slot, length, running, done, answer, result;
        std::vector<u8> message;
    } cases[] = {
        {3, 8, 1, 0, 1, 1, {4, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}},
        {0, 0, 1, 0, 1, 1, {1}},
        {1, 2, 1, 0, 0x101, 1, {2, 0xA0, 0xA1}},
        {1, 2, 1, 0, 0, 0, {2, 0xA0, 0xA1}},
        {4, 1, 1, 0, 1, 0, {}},
        {0, 9, 1, 0, 1, 0, {}},
        {0, 1, 0, 0, 1, 0, {}},
        {0, 1, 1, 1, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot << " " << c.length << " running " << c.running);
        ForgetCalls();
        RecordMessages();
        copyAnswer = c.answer;
        LiveWork(1);
        Put16(kWork + kXwTargetMask, 0x0006);
        Put8(kWork + kXwRunning, c.running);
        Put8(kWork + kXwDone, c.done);
        EXPECT_EQ(Call(Ov1ExchangeSendMessage_routine, {c.slot, c.length, kPayload}).r0, c.result);
        if (c.message.empty()) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], c.message);
            EXPECT_EQ(CallsTo(IsoSendCopy_routine.address).at(0).r0, 0x0006u);
        }
    }
}

TEST_F(Ov1BlockExchangeTest, SetMessageHandlerStoresSlotsZeroToThreeOfALiveRecord) {
    LiveWork(0);
    for (u32 slot = 0; slot < 5; slot++)
        EXPECT_EQ(Call(Ov1ExchangeSetMessageHandler_routine, {slot, kHandler + slot}).r0, slot <= 3 ? 1u : 0u);
    for (u32 slot = 0; slot < 4; slot++) EXPECT_EQ(Peek32(kWork + kXwHandlers + 4 * slot), kHandler + slot);
    EXPECT_EQ(Peek32(kWork + kXwHandlers + 16), 0u) << "slot 4 lies past the handlers";
    EXPECT_EQ(Call(Ov1ExchangeSetMessageHandler_routine, {0xFFFFFFFF, 1}).r0, 0u);
    Plant32(kHolder + kHolderWork, 0);
    EXPECT_EQ(Call(Ov1ExchangeSetMessageHandler_routine, {2, kHandler}).r0, 0u);
}

} // namespace
} // namespace block_exchange_test
