// The block exchange: the start's checks and its child synchronisation, the
// module's results driving the fetch of the peer's description and block,
// the control and user messages, and the two message entries; overlay 0's
// block-transfer module, the link and the pumps run for real, the module's
// requests read back from its queue.
#include <tuple>
#include <vector>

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
    // A live work record of `role` over the module opened afresh in that
    // role; a full module has no request to spare, so it queues nothing.
    void Live(u32 role, bool full = false) {
        LiveWork(role);
        OpenModule(role);
        if (full) ModuleFull();
    }
    // A result handled under a watch: its whole effect on the exchange's work
    // record and holder is `rows` (the module's queue is read by Queued).
    void OnResult(u32 result, const std::vector<fentest::ChangedBytes>& rows) {
        // The flags after the failed one are set: a wider store of a flag shows on them.
        Put8(kWork + kXwSendOk21, 0x5A), Put8(kWork + kXwFlag22, 0x6B);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1ExchangeOnIsoResult_routine, {result});
        watch.ExpectChangesWithin({{kWork, kWork + kXwBytes}, {kHolder, kHolder + 8}}, rows);
    }
    // The requests of `kind` in the module's queue.
    std::vector<u32> Queued(u32 kind) {
        std::vector<u32> out;
        for (u32 q : IsoQueue())
            if (Peek32(q + ov00::iso::kQKind) == kind) out.push_back(q);
        return out;
    }
    // The messages queued, byte by byte, each for the peers of `mask` with
    // the exchange's completion routine.
    std::vector<std::vector<u8>> Messages(u32 mask) {
        using namespace ov00::iso;
        std::vector<std::vector<u8>> out;
        for (u32 q : Queued(kKindMessage)) {
            EXPECT_EQ(Peek16(q + kQMask), mask);
            EXPECT_EQ(Peek32(q + kQCallback), Ov1ExchangeOnIsoResult_routine.address);
            const u32 length = Peek8(q + kQPayloadLength);
            EXPECT_LE(length, 9u) << "at most 9 bytes";
            out.push_back(Bytes(q + kQPayload, length <= 9 ? length : 0));
        }
        return out;
    }
};

TEST_F(Ov1BlockExchangeTest, StartChecksItsArgumentsRegistersTheOwnBlockAndRunsTheHost) {
    struct Case {
        u32 data, size, area, areaSize, result;
        bool registers, keepsArea;
    } cases[] = {
        {0, 10, 0, 10, 0, false, false},
        {kOwn, 0, kArea, 0, 0, false, false},
        {kOwn, 0, kArea, 64, 1, false, true},
        {kOwn, 48, kArea, 64, 1, true, true},
        {kOwn, 48, 0, 0, 1, true, false},
        {kOwn, 0xFFFFFFFF, kArea, 0x80000000, 0, false, false},
        {0, 0, kArea, 64, 1, false, true},
        {kOwn, 0xFFFFFFF0, kArea, 64, 1, false, true},
        {kOwn, 48, kArea, 0x80000000, 1, true, false}, // sizes below 0 are none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.data << " " << c.size << " " << c.area << " " << c.areaSize);
        Live(0);
        ForgetCalls();
        // Stale sizes past a byte, the peer size after them and the flag after the running one set: each
        // store is seen with its width.
        constexpr u32 kStaleOwn = 0xC3D4, kStaleArea = 0xB5E6, kPeerSize = 0x9788;
        Put16(kWork + kXwOwnSize, kStaleOwn), Put16(kWork + kXwAreaSize, kStaleArea);
        Put16(kWork + kXwPeerSize, kPeerSize), Put8(kWork + kXwReadyLatch, 0x5A);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1ExchangeStart_routine, {c.data, c.size, c.area, c.areaSize}).r0, c.result);
        // The registration is the module's to fill (its list links it in).
        std::vector<fentest::ChangedBytes> rows =
            watch.AsLeftWithin({{kWork + kXwRegistration, kWork + kXwRegistration + 52}});
        if (c.registers)
            rows = rows +
                   std::vector{fentest::At32(kWork + kXwOwnBlock, c.data), fentest::At16(kWork + kXwOwnSize, c.size)};
        if (c.keepsArea)
            rows = rows + std::vector{fentest::At32(kWork + kXwRecvArea, c.area),
                                      fentest::At16(kWork + kXwAreaSize, c.areaSize)};
        if (c.result) rows.push_back(fentest::At8(kWork + kXwRunning, 1));
        watch.ExpectChangesWithin({{kWork, kWork + kXwBytes}, {kHolder, kHolder + 8}}, rows);
        const auto reg = CallsTo(IsoRecordAdd_routine.address);
        ASSERT_EQ(reg.size(), c.registers ? 1u : 0u);
        if (c.registers) {
            EXPECT_EQ(reg[0].r0, kWork + kXwRegistration);
            EXPECT_EQ(reg[0].r1, kBlockId);
            EXPECT_EQ(reg[0].r2, kBlockInfo);
            EXPECT_EQ(reg[0].r3, c.data);
            EXPECT_EQ(reg[0].stack[0], c.size);
            EXPECT_EQ(reg[0].stack[1], 0u);
            // (node, id, info, data; stack word size)
            ExpectCallsTo(IsoRecordAdd_routine, {{kWork + kXwRegistration, kBlockId, kBlockInfo, c.data, c.size}});
            EXPECT_EQ(Peek32(kWork + kXwOwnBlock), c.data);
            EXPECT_EQ(Peek16(kWork + kXwOwnSize), c.size & 0xFFFF);
            EXPECT_EQ(Peek32(kIsoState + ov00::iso::kSRecords), kWork + kXwRegistration) << "the module offers it";
        }
        EXPECT_EQ(Peek32(kWork + kXwRecvArea), c.keepsArea ? c.area : 0u);
        EXPECT_EQ(Peek16(kWork + kXwAreaSize), c.keepsArea ? c.areaSize & 0xFFFF : kStaleArea);
        EXPECT_EQ(Peek16(kWork + kXwOwnSize), c.registers ? c.size & 0xFFFF : kStaleOwn);
        EXPECT_EQ(Peek16(kWork + kXwPeerSize), kPeerSize);
        EXPECT_EQ(Byte(kXwRunning), c.result);
        EXPECT_TRUE(CallsTo(IsoSendA_routine.address).empty()) << "the host asks nothing";
    }
}

TEST_F(Ov1BlockExchangeTest, ChildStartSynchronisesWithTheHostAndPumpsOrCancels) {
    // Any role word but 0 starts as a child: 0x10000 too, whose low half is 0. The hello goes to the
    // target mask as the whole unsigned halfword.
    for (const auto& [answer, role, mask] :
         std::vector<std::tuple<u32, u32, u32>>{{1, 1, 1}, {0, 1, 1}, {1, 0x10000, 1}, {1, 1, 0x8001}}) {
        SCOPED_TRACE(::testing::Message() << answer << " role " << role << " mask " << mask);
        Live(1, answer == 0);
        Plant32(kWork + kXwRole, role);
        ForgetCalls();
        Put16(kState + kLsOwnSlot, 3);
        Put16(kWork + kXwTargetMask, mask);
        Put16(kWork + kXwTargetMask + 2, 0xA55A); // the padding after the host's mask is no part of it
        EXPECT_EQ(Call(Ov1ExchangeStart_routine, {kOwn, 20, kArea, 64}).r0, answer);
        EXPECT_EQ(Peek32(kIsoState + ov00::iso::kSOwnId), 3u);
        EXPECT_EQ(Queued(ov00::iso::kKindHello).size(), answer) << "a hello queued for the host";
        EXPECT_EQ(CallsTo(IsoSetOwnId_routine.address).at(0).r0, 3u) << "the own slot number";
        const auto hello = CallsTo(IsoSendA_routine.address);
        ASSERT_EQ(hello.size(), 1u);
        EXPECT_EQ((std::vector<u32>{hello[0].r0, hello[0].r1}),
                  (std::vector<u32>{mask, Ov1ExchangeOnIsoResult_routine.address}))
            << "towards the host";
        EXPECT_EQ(Byte(kXwRunning), answer);
        EXPECT_EQ(Count(IsoForwardB_routine.address), answer) << "the child pump runs";
        const auto cancels = CallsTo(IsoCancelPeers_routine.address);
        ASSERT_EQ(cancels.size(), answer ? 0u : 1u);
        if (!answer) {
            EXPECT_EQ(cancels[0].r0, 1u);
        }
        using Rows = std::vector<fentest::ArgList>;
        ExpectCallsTo(IsoSetOwnId_routine, {{3}});
        ExpectCallsTo(IsoSendA_routine, {{mask, Ov1ExchangeOnIsoResult_routine.address}}); // (peer mask, completion)
        ExpectCallsTo(IsoCancelPeers_routine, answer ? Rows{} : Rows{{1}});                // the host's peer bit
    }
}

TEST_F(Ov1BlockExchangeTest, SynchronisedAsksForTheDescriptionOrOffersTheOwnBlock) {
    struct Case {
        u32 role, mask, field, ownSize;
        bool full, describes;
        std::vector<std::vector<u8>> messages;
        u32 failed;
        u32 roleWord = 0; // the role word planted over the role's, when not 0
    } cases[] = {
        {1, 1, 0, 0, false, false, {}, 0},              // the host offers nothing, nor does the child
        {1, 1, 0, 20, false, false, {{0, 1}}, 0},       // the child offers its block
        {1, 1, 0xFFFF, 20, true, false, {}, 1},         // s16 -1; the message refused
        {1, 1, 5, 20, false, true, {}, 0},              // the host has a block
        {1, 1, 0x0180, 20, false, true, {}, 0},         // s16 384: a whole signed halfword
        {1, 1, 0xFF10, 20, false, false, {{0, 1}}, 0},  // s16 -240
        {1, 1, 0, 0x0100, false, false, {{0, 1}}, 0},   // an own size past a byte
        {0, 0x000A, 0, 0, false, true, {}, 0},          // a host always asks: peer index 1
        {0, 0x0000, 0, 0, true, true, {}, 1},           // no peer: index 0, refused
        {0, 0x8200, 0, 0, false, true, {}, 0},          // peers 9 and 15: index 9, the whole halfword asked
        {1, 0x8400, 0, 20, false, false, {{0, 1}}, 0},  // the offer goes to the whole halfword too
        {0, 0x000A, 0, 0, false, true, {}, 0, 0x10001}, // a role word past a halfword is no child's: it asks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << c.role << " field " << c.field << " own " << c.ownSize);
        Live(c.role, c.full);
        if (c.roleWord != 0) Plant32(kWork + kXwRole, c.roleWord);
        ForgetCalls();
        Put16(kWork + kXwTargetMask, c.mask);
        Put16(kWork + kXwTargetMask + 2, 0xA55A); // the padding after the mask is no part of it
        Put16(kWork + kXwOwnSize, c.ownSize);
        Put16(kWork + kXwAreaSize, 0x4C3D); // the halfword after the own size is no part of it
        // The module's peer description lands in the work record, at the mask's lowest peer.
        u32 k = 0;
        while (k < 16 && (c.mask & (1u << k)) == 0) k++;
        if (k == 16) k = 0;
        std::vector<fentest::ChangedBytes> rows;
        if (c.describes) rows.push_back(fentest::At32(kWork + kXwDescriptions + 4 * k, kDescription));
        if (c.failed) rows.push_back(fentest::At8(kWork + kXwFailed, 1));
        OnResult(Result(3, c.field), rows);
        EXPECT_EQ(Messages(c.mask), c.messages);
        EXPECT_EQ(Queued(ov00::iso::kKindEntry).size(), c.describes && !c.full ? 1u : 0u);
        const auto asks = CallsTo(IsoSendB_routine.address);
        ASSERT_EQ(asks.size(), c.describes ? 1u : 0u);
        if (c.describes) {
            EXPECT_EQ(asks[0].r0, c.mask);
            EXPECT_EQ(asks[0].r1, 0u);
            EXPECT_EQ(asks[0].r2, kWork + kXwDescriptions);
            EXPECT_EQ(asks[0].r3, Ov1ExchangeOnIsoResult_routine.address);
            // (mask, key, destination addresses, completion)
            ExpectCallsTo(IsoSendB_routine,
                          {{c.mask, 0, kWork + kXwDescriptions, Ov1ExchangeOnIsoResult_routine.address}});
            EXPECT_EQ(Peek32(kWork + kXwDescriptions + 4 * k), kDescription);
        }
        if (c.field == 0xFFFF) {
            EXPECT_EQ(CallsTo(IsoSendCopy_routine.address).at(0).r0, c.mask);
        }
        EXPECT_EQ(Byte(kXwFailed), c.failed);
    }
}

TEST_F(Ov1BlockExchangeTest, DescriptionFetchesTheBlockIntoTheReceiveArea) {
    // Peers 1 and 3, then peers 9, 11 and 15 (the whole halfword, the padding after it set).
    for (auto [answer, mask, k] :
         std::vector<std::tuple<u32, u32, u32>>{{1, 0x000A, 1}, {0, 0x000A, 1}, {1, 0x8A00, 9}}) {
        SCOPED_TRACE(testing::Message() << answer << " mask " << mask);
        Live(0, answer == 0);
        ForgetCalls();
        Put16(kWork + kXwTargetMask, mask), Put16(kWork + kXwTargetMask + 2, 0xA55A);
        Plant32(kWork + kXwRecvArea, kArea);
        Plant32(kWork + kXwDescriptions + 4 * k, kDescription);
        Plant32(kDescription + kDescId, 0xB10C2);
        Plant32(kDescription + kDescSize, 0x11234); // a word past a halfword
        // The lowest peer's destination and work area; a refused fetch fails.
        std::vector rows{fentest::At32(kWork + kXwDestinations + 4 * k, kArea),
                         fentest::At32(kWork + kXwWorkAreas + 4 * k, kWorkAreaWord)};
        if (!answer) rows.push_back(fentest::At8(kWork + kXwFailed, 1));
        OnResult(Result(7), rows);
        const std::vector<u32> fetches = Queued(ov00::iso::kKindRecord);
        ASSERT_EQ(fetches.size(), answer);
        if (answer) {
            EXPECT_EQ(Peek32(fetches[0] + ov00::iso::kQId), 0xB10C2u);
            EXPECT_EQ(Peek32(fetches[0] + ov00::iso::kQSize), 0x11234u);
            EXPECT_EQ(Peek32(fetches[0] + ov00::iso::kQBuffers + 4 * k), kArea) << "the lowest peer's destination";
        }
        const fentest::Call c = CallsTo(IsoSendC_routine.address).at(0);
        EXPECT_EQ(c.r0, mask);
        EXPECT_EQ(c.r1, 0xB10C2u);
        EXPECT_EQ(c.r2, kWork + kXwDestinations);
        EXPECT_EQ(c.r3, 0x11234u);
        EXPECT_EQ(c.stack[0], kWork + kXwWorkAreas);
        EXPECT_EQ(c.stack[1], Ov1ExchangeOnIsoResult_routine.address);
        EXPECT_EQ(Peek32(kWork + kXwDestinations + 4 * k), kArea) << "the lowest peer's index";
        EXPECT_EQ(Peek32(kWork + kXwWorkAreas + 4 * k), kWorkAreaWord);
        EXPECT_EQ(Peek32(kWork + kXwDestinations), 0u);
        EXPECT_EQ(Byte(kXwFailed), answer ? 0u : 1u);
        const auto fwd = CallsTo(IsoForwardD_routine.address);
        ASSERT_EQ(fwd.size(), answer ? 0u : 1u);
        if (!answer) {
            EXPECT_EQ(fwd[0].r0, kFailWord);
        }
        // (mask, record id, destinations, total size; stack: work areas, completion)
        ExpectCallsTo(IsoSendC_routine, {{mask, 0xB10C2, kWork + kXwDestinations, 0x11234, kWork + kXwWorkAreas,
                                          Ov1ExchangeOnIsoResult_routine.address}});
        using Rows = std::vector<fentest::ArgList>;
        ExpectCallsTo(IsoForwardD_routine, answer ? Rows{} : Rows{{kFailWord}}); // (id)
    }
}

TEST_F(Ov1BlockExchangeTest, BlockReceivedTellsTheHostWhatIsLeftAndFinishes) {
    struct Case {
        u32 role, ownSize;
        bool full;
        std::vector<std::vector<u8>> messages;
        u32 done, failed;
    } cases[] = {
        {1, 20, false, {{0, 1}}, 0, 0},
        {1, 0x0100, false, {{0, 1}}, 0, 0}, // an own size past a byte is still to fetch
        {1, 0, false, {{0, 0}}, 1, 0},
        {1, 0, true, {}, 1, 1},
        {0, 20, false, {}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << c.role << " own " << c.ownSize);
        Live(c.role, c.full);
        ForgetCalls();
        Put16(kWork + kXwOwnSize, c.ownSize);
        Put16(kWork + kXwAreaSize, 0x4C3D); // the halfword after the own size is no part of it
        Plant32(kWork + kXwDescriptions, kDescription);
        Plant32(kDescription + kDescSize, 0x12345);
        std::vector rows{fentest::At16(kWork + kXwPeerSize, 0x2345)};
        if (c.done) rows.push_back(fentest::At8(kWork + kXwDone, 1));
        if (c.failed) rows.push_back(fentest::At8(kWork + kXwFailed, 1));
        OnResult(Result(5), rows);
        EXPECT_EQ(Peek16(kWork + kXwPeerSize), 0x2345u);
        EXPECT_EQ(Messages(1), c.messages) << "to the host";
        if (c.role == 1) {
            EXPECT_EQ(CallsTo(IsoSendCopy_routine.address).size(), 1u);
        }
        EXPECT_EQ(Byte(kXwDone), c.done);
        EXPECT_EQ(Byte(kXwFailed), c.failed);
    }
    for (u32 role : {0u, 1u}) {
        Live(role);
        ForgetCalls();
        OnResult(Result(8, 0x2ABCD), // the field a whole word
                 role ? std::vector{fentest::At8(kWork + kXwDone, 1)} : std::vector<fentest::ChangedBytes>{});
        EXPECT_EQ(CallsTo(IsoForwardD_routine.address).at(0).r0, 0x2ABCDu);
        ExpectCallsTo(IsoForwardD_routine, {{0x2ABCD}}); // (id)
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
        OnResult(Result(10, c.kind, {1, 2, 3, 4, 5, 6, 7, 8}, c.length), {});
        const auto calls = CallsTo(kHandler);
        ASSERT_EQ(calls.size(), c.slot >= 0 ? 1u : 0u);
        if (c.slot >= 0) {
            EXPECT_EQ(calls[0].r0, c.handlerLength);
            EXPECT_EQ(calls[0].r1, kResult + kIrPayload);
        }
    }
    Live(0);
    ForgetCalls();
    OnResult(Result(10, 0, {0}, 2), {fentest::At8(kWork + kXwDone, 1)});
    EXPECT_EQ(Byte(kXwDone), 1u) << "the peer has finished";
    EXPECT_TRUE(CallsTo(IsoSendA_routine.address).empty());
    Live(0, true);
    Put16(kWork + kXwTargetMask, 0x8004);     // peers 2 and 15: the whole unsigned halfword
    Put16(kWork + kXwTargetMask + 2, 0xA55A); // and no more
    OnResult(Result(10, 0, {1}, 2), {});
    const auto sync = CallsTo(IsoSendA_routine.address);
    ASSERT_EQ(sync.size(), 1u);
    EXPECT_EQ((std::vector<u32>{sync[0].r0, sync[0].r1}),
              (std::vector<u32>{0x8004, Ov1ExchangeOnIsoResult_routine.address}))
        << "synchronise with the peer that asked";
    EXPECT_EQ(Byte(kXwDone), 0u);
    EXPECT_EQ(Byte(kXwFailed), 0u) << "its answer is not tested";
    // Other codes, and no work record, change nothing.
    // The code is a word: 3, 5, 7, 8 and 10 in its low half alone are none of them.
    for (u32 code : {16u, 11u, 12u, 0u, 0x10003u, 0x10005u, 0x10007u, 0x10008u, 0x1000Au}) {
        Live(1);
        ForgetCalls();
        OnResult(Result(code, 0, {0}, 1), {});
        EXPECT_TRUE(CallOrder().empty()) << code;
        EXPECT_EQ(Byte(kXwDone), 0u);
    }
    Plant32(kHolder + kHolderWork, 0);
    OnResult(Result(8, 1), {});
    EXPECT_TRUE(CallOrder().empty());
}

TEST_F(Ov1BlockExchangeTest, SendMessageQueuesKindAndPayloadOnlyWhileTheExchangeRuns) {
    for (u32 i = 0; i < 8; i++) Put8(kPayload + i, 0xA0 + i);
    struct Case {
        u32 slot, length, running, done;
        bool full;
        u32 result;
        std::vector<u8> message;
    } cases[] = {
        {3, 8, 1, 0, false, 1, {4, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}},
        {0, 0, 1, 0, false, 1, {1}},
        {1, 2, 1, 0, false, 1, {2, 0xA0, 0xA1}},
        {1, 2, 1, 0, true, 0, {}},
        {4, 1, 1, 0, false, 0, {}},
        {0, 9, 1, 0, false, 0, {}},
        {0, 1, 0, 0, false, 0, {}},
        {0, 1, 1, 1, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot << " " << c.length << " running " << c.running);
        Live(1, c.full);
        ForgetCalls();
        // Peers 1, 2 and 15: the whole unsigned halfword, and not the padding after it.
        Put16(kWork + kXwTargetMask, 0x8006), Put16(kWork + kXwTargetMask + 2, 0xA55A);
        Put8(kWork + kXwRunning, c.running);
        Put8(kWork + kXwDone, c.done);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1ExchangeSendMessage_routine, {c.slot, c.length, kPayload}).r0, c.result);
        // The message goes to the module's queue; the payload is read only.
        watch.ExpectChangesWithin({{kWork, kWork + kXwBytes}, {kHolder, kHolder + 8}, {kPayload, kPayload + 16}}, {});
        const std::vector<std::vector<u8>> sent = Messages(0x8006);
        if (c.message.empty()) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], c.message);
        }
        const auto copies = CallsTo(IsoSendCopy_routine.address);
        ASSERT_EQ(copies.size(), c.message.empty() && !c.full ? 0u : 1u);
        if (!copies.empty()) {
            // The mask, the kind byte and the payload's length, the exchange's completion.
            EXPECT_EQ((std::vector<u32>{copies[0].r0, copies[0].r2, copies[0].r3}),
                      (std::vector<u32>{0x8006, c.length + 1, Ov1ExchangeOnIsoResult_routine.address}));
            // (mask, source, length, completion): the message is built in the frame below the four saved registers.
            ExpectCallsTo(IsoSendCopy_routine,
                          {{0x8006, kStackTop - 16 - 16, c.length + 1, Ov1ExchangeOnIsoResult_routine.address}});
        }
    }
}

TEST_F(Ov1BlockExchangeTest, SetMessageHandlerStoresSlotsZeroToThreeOfALiveRecord) {
    LiveWork(0);
    // Slot 4 lies past the handlers, -1 before them: refused, nothing stored.
    for (u32 slot : {0u, 1u, 2u, 3u, 4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(static_cast<fen::s32>(slot));
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1ExchangeSetMessageHandler_routine, {slot, kHandler + slot}).r0, slot <= 3 ? 1u : 0u);
        if (slot <= 3)
            watch.ExpectChanges({fentest::At32(kWork + kXwHandlers + 4 * slot, kHandler + slot)});
        else
            watch.ExpectUnchanged();
    }
    Plant32(kHolder + kHolderWork, 0);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov1ExchangeSetMessageHandler_routine, {2, kHandler}).r0, 0u);
    watch.ExpectUnchanged();
}

} // namespace
} // namespace block_exchange_test
