// The driver command interface against a scripted ARM7: start-up and its
// refusals, the state checks, the request ring's order under load and after a
// failed send, tear-down, and everything the ARM7 sends back (replies, peer
// events, indications) through the real FIFO receive interrupt.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/wireless/driver/tests/irq_paired.h"
#include "game/tests/fixture/wireless_driver.h"

namespace drv_interface_test {
namespace {
using namespace ov00test;
using fentest::At16;
using fentest::At32;

constexpr u32 kCallback = 0x02300000, kOtherCallback = 0x02300100, kPortCallback = 0x02300200;
// A port's argument is a whole word (often a pointer).
constexpr u32 kPortArg = 0x0234A5A0;
constexpr u32 kImage = 0x02120000;

class DrvInterfaceTest : public IrqPairedDriverTest {
protected:
    // A call with stack words, from inside OnGame.
    u32 CallStack(u32 address, std::initializer_list<u32> args, std::initializer_list<u32> stack) {
        u32 out = 0;
        OnGame([&] {
            u32& sp = recomp.regs[13];
            sp -= 4 * static_cast<u32>(stack.size());
            u32 i = 0;
            for (u32 w : stack) Wr(sp + 4 * i++, w);
            out = Call(address, args);
            sp += 4 * static_cast<u32>(stack.size());
        });
        return out;
    }
    u32 Submit(u32 command, std::initializer_list<u32> words) {
        std::vector<u32> all(words);
        const u32 a = all.size() > 0 ? all[0] : 0, b = all.size() > 1 ? all[1] : 0;
        std::vector<u32> rest(all.size() > 2 ? all.begin() + 2 : all.end(), all.end());
        u32 out = 0;
        OnGame([&] {
            u32& sp = recomp.regs[13];
            sp -= 4 * static_cast<u32>(rest.size());
            submitSp = sp;
            for (u32 i = 0; i < rest.size(); i++) Wr(sp + 4 * i, rest[i]);
            out = Call(DrvCmdSubmit_routine.address, {command, static_cast<u32>(all.size()), a, b});
            sp += 4 * static_cast<u32>(rest.size());
        });
        return out;
    }
    u32 submitSp = 0; // where the last Submit placed its stack words
    void SetCallback(u32 command, u32 callback) { Run(DrvCmdSetCallback_routine.address, {command, callback}); }
    // A completion callback that records the record it was given.
    void Record(u32 address, std::vector<u32>& records) {
        Fake(address, [&records](u32* r) { records.push_back(r[0]); });
    }
};

TEST_F(DrvInterfaceTest, StartupLaysOutTheStagingBlockAndFillsTheRing) {
    Fill(kStaging, kDrvStagingBytes, 0xEE);
    for (u32 i = 0; i < 10; i++) Wr16(Block(i), i);
    Wr16(kReplyFlag, 0x0103);
    {
        fentest::MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Start(), 0u);
        // The fill clears the block word by word; the layout's own stores follow its last word.
        const std::vector<fentest::BusStore> stores = watch.Stores();
        const std::vector<fentest::BusStore> laidOut = StoresAfterClear(watch, kStaging + kDrvStagingBytes - 4);
        ASSERT_LT(laidOut.size(), stores.size()) << "no fill of the block";
        u32 laid = 0;
        for (const fentest::BusStore& st : laidOut) {
            const u32 width = StagingFieldWidth(kStaging, st.address);
            if (width == 0) continue;
            laid++;
            EXPECT_EQ(st.width, width) << "at staging +" << st.address - kStaging;
        }
        // Four region words, the channel, the mask, the link word, 16 callbacks and 16 arguments,
        // then the init's refresh flag.
        EXPECT_EQ(laid, 4u + 1 + 1 + 1 + 2 * kDrvPortCount + 1);
    }
    EXPECT_EQ(Rd16(kInterface + kDiStarted), 1u);
    EXPECT_EQ(Rd(kInterface + kDiStaging), kStaging);
    EXPECT_EQ(Rd(kStaging + kDsRegionA), kStaging + 512);
    EXPECT_EQ(Rd(kStaging + kDsStatus), kStaging + 1280);
    EXPECT_EQ(Rd(kStaging + kDsWord8), 0u); // cleared with the rest
    EXPECT_EQ(Rd(kStaging + kDsRegionC), kStaging + 3328);
    EXPECT_EQ(Rd(kStaging + kDsIndicationBuf), kStaging + 3584);
    EXPECT_EQ(Rd16(kStaging + kDsDmaChannel), 3u);
    EXPECT_EQ(Rd(kStaging + kDrvStagingBytes - 4), 0u);
    EXPECT_EQ(Rd16(kReplyFlag), 0x0102u);
    EXPECT_EQ(Rd(kFifoCallbacks + 4 * kDrvFifoTag), DrvReplyHandler_routine.address);
    EXPECT_EQ(irqDepth, 0);
    // The ring hands out the blocks in address order; a fetch moves only the
    // queue's read index and count.
    Spy(SysDCacheInvalidateRange_routine.address);
    for (u32 i = 0; i < 10; i++) {
        EXPECT_EQ(Rd16(Block(i)), kDrvRequestFree) << i;
        if (i == 0 || i == 9) {
            fentest::callLog.calls.clear();
            EXPECT_EQ(RunChanging(DrvRequestFetch_routine.address, {},
                                  {At32(kQueue + 0x18, (i + 1) % 10), At32(kQueue + 0x1C, 9 - i)}),
                      Block(i));
            ExpectCallsTo(SysDCacheInvalidateRange_routine, {{Block(i), 2}}); // the command halfword
        } else {
            EXPECT_EQ(Run(DrvRequestFetch_routine.address, {}), Block(i)) << i;
        }
    }
    EXPECT_EQ(RunChanging(DrvRequestFetch_routine.address, {}, {}), 0u); // all ten taken
}

// The reply flag is a halfword: its high byte and its neighbours stay, and a
// clear bit 0 writes nothing.
TEST_F(DrvInterfaceTest, ClearReplyFlagTakesOnlyBit0) {
    constexpr u32 kFlag = 0x02301002;
    struct Case {
        u32 flag, after;
    } cases[] = {{0x8001, 0x8000}, {0x1235, 0x1234}, {0x0001, 0x0000}, {0xFFFE, 0xFFFE}, {0x8100, 0x8100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        PlantDistinct(kFlag - 2, 8, 0x3D);
        Wr(kDrvReplyFlagPool, kFlag);
        Wr16(kFlag, c.flag);
        fentest::MemoryWatch watch = WatchMemory();
        Run(DrvClearReplyFlag_routine.address, {});
        if (c.after == c.flag)
            watch.ExpectUnchanged();
        else
            watch.ExpectStores({{kFlag, 2, c.after}});
        watch.ExpectChanges(c.after == c.flag ? std::vector<fentest::ChangedBytes>{}
                                              : std::vector<fentest::ChangedBytes>{At16(kFlag, c.after)});
    }
}

TEST_F(DrvInterfaceTest, StartupRefusesWithoutWritingAnything) {
    struct Case {
        const char* what;
        u32 staging, channel;
        bool arm7Ready;
        u32 result;
    } cases[] = {
        {"no staging block", 0, 0, true, 6},
        {"misaligned by 0x10", kStaging + 0x10, 0, true, 6},
        {"DMA channel 4", kStaging, 4, true, 6},
        {"ARM7 tag not registered", kStaging, 0, false, 4},
    };
    for (const Case& c : cases) {
        Fill(kStaging, 64, 0xEE);
        SetArm7Ready(c.arm7Ready);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(DrvStartup_routine.address, {c.staging, c.channel, kDrvStagingBytes}), c.result) << c.what;
        watch.ExpectUnchanged();
        EXPECT_EQ(irqDepth, 0) << c.what;
    }
    SetArm7Ready(true);
    ASSERT_EQ(Start(), 0u);
    Wr(kStaging + kDsPeerMask, 0x55);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(DrvInit_routine.address, {kStaging, 1}), 3u); // already started
    watch.ExpectUnchanged();
}

TEST_F(DrvInterfaceTest, BeginComparesTheDriverStateWithEveryAllowedValue) {
    struct Case {
        const char* what;
        u32 state;
        std::vector<u32> allowed;
        u32 result;
    } cases[] = {
        {"no states", 2, {}, 3},
        {"7 of 7, 8", 7, {7, 8}, 0},
        {"8 of 7, 8", 8, {7, 8}, 0},
        {"9 of 7, 8", 9, {7, 8}, 3},
        {"compared as 32-bit values", 7, {0x10007}, 3},
        {"a match in the stack words", 11, {1, 2, 3, 4, 11}, 0},
        {"a match before a mismatch", 1, {1, 2, 3, 4, 5}, 0},
    };
    ASSERT_EQ(Start(), 0u);
    Spy(SysDCacheInvalidateRange_routine.address);
    for (const Case& c : cases) {
        SetState(c.state);
        fentest::callLog.calls.clear();
        std::vector<u32> regs{static_cast<u32>(c.allowed.size())}, stack;
        for (u32 v : c.allowed) (regs.size() < 4 ? regs : stack).push_back(v);
        while (regs.size() < 4) regs.push_back(0xDEAD); // unused registers hold junk
        u32 out = 0;
        OnGame([&] {
            u32& sp = recomp.regs[13];
            sp -= 4 * static_cast<u32>(stack.size());
            for (u32 i = 0; i < stack.size(); i++) Wr(sp + 4 * i, stack[i]);
            // Its spill of r0-r3 is on its own stack: nothing else stored.
            fentest::MemoryWatch watch = WatchMemory();
            out = Call(DrvCmdBegin_routine.address, {regs[0], regs[1], regs[2], regs[3]});
            watch.ExpectUnchanged();
            sp += 4 * static_cast<u32>(stack.size());
        });
        EXPECT_EQ(out, c.result) << c.what;
        ExpectCallsTo(SysDCacheInvalidateRange_routine, {{kStatus, 2}}); // the state halfword
    }
    Wr16(kInterface + kDiStarted, 0);
    SetState(7);
    EXPECT_EQ(RunChanging(DrvCmdBegin_routine.address, {1, 7}, {}), 3u) << "not started";
    EXPECT_EQ(RunChanging(DrvCmdQueryState_routine.address, {}, {}), 3u);
}

TEST_F(DrvInterfaceTest, SubmitSendsTheBlockAndTheRingReusesBlocksInSubmissionOrder) {
    ASSERT_EQ(Start(), 0u);
    Wr(Block(0) + 16, 0x77777777);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Submit(5, {0x11, 0x22, 0x33}), 2u);
    EXPECT_EQ(Arm7Received(), (std::vector<u32>{Word(Block(0))}));
    // Busy (bit 15 clear) with its three words, the count itself not stored;
    // the queue's read index moves on past the block it handed out and took back,
    // queued again at the slot it left behind the other nine, the count as it was.
    watch.ExpectChanges({At32(kQueue + 0x18, 1), watch.Kept(kQueue + 0x1C, 4), At32(kQueueBuffer, Block(0)),
                         At16(Block(0), 5), At32(Block(0) + 4, 0x11), At32(Block(0) + 8, 0x22),
                         At32(Block(0) + 12, 0x33), At32(submitSp, 0x33)});
    // Only the low half of the count counts.
    fentest::MemoryWatch one = WatchMemory();
    OnGame([&] { Call(DrvCmdSubmit_routine.address, {6, 0x10001, 0xAB, 0xCD}); });
    one.ExpectChanges({At32(kQueue + 0x18, 2), one.Kept(kQueue + 0x1C, 4), At32(kQueueBuffer + 4, Block(1)),
                       At16(Block(1), 6), At32(Block(1) + 4, 0xAB)});
    for (u32 i = 2; i < 10; i++) EXPECT_EQ(Submit(i, {}), 2u) << i;
    EXPECT_EQ(Arm7Received().size(), 9u);
    EXPECT_EQ(Submit(11, {1}), 8u); // every block in flight
    EXPECT_TRUE(Arm7Received().empty());
    EXPECT_EQ(Submit(11, {1}), 8u); // and the order held
    // The ARM7 answers block 1 first: the oldest, block 0, still blocks the ring.
    Arm7Reply(Block(1), 0);
    EXPECT_EQ(Rd16(Block(1)), 0x8006u);
    EXPECT_EQ(Submit(12, {}), 8u);
    Arm7Reply(Block(0), 0);
    EXPECT_EQ(Submit(12, {}), 2u);
    EXPECT_EQ(Submit(13, {}), 2u);
    EXPECT_EQ(Arm7Received(), (std::vector<u32>{Word(Block(0)), Word(Block(1))}));
}

TEST_F(DrvInterfaceTest, SubmitCopySendsTheCallersImage) {
    ASSERT_EQ(Start(), 0u);
    nds->Load(kImage, std::vector<u8>{30, 0, 0x45, 0x23, 2, 0, 3, 0, 4, 0});
    PlantDistinct(Block(0) + 2, 12, 3);
    // The image over the block's first ten bytes only; the block queued
    // again behind the other nine.
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(DrvCmdSubmitCopy_routine.address, {kImage, 10}), 2u);
    watch.ExpectChanges({At32(kQueue + 0x18, 1),
                         watch.Kept(kQueue + 0x1C, 4),
                         At32(kQueueBuffer, Block(0)),
                         {Block(0), Bytes(kImage, 10)}});
    EXPECT_EQ(Arm7Received(), (std::vector<u32>{Word(Block(0))}));
}

TEST_F(DrvInterfaceTest, AFailedSendLeavesTheBlockBusyInTheRing) {
    ASSERT_EQ(Start(), 0u);
    for (int i = 0; i < 16; i++) nds->ARM9IOWrite32(0x04000188, 0); // the send FIFO is full
    EXPECT_EQ(Submit(4, {}), 8u);
    EXPECT_EQ(Rd16(Block(0)), 4u);
    Arm7Received();
    for (u32 i = 1; i < 10; i++) EXPECT_EQ(Submit(i, {}), 2u) << i;
    EXPECT_EQ(Submit(4, {}), 8u); // block 0 came round again, never answered
}

TEST_F(DrvInterfaceTest, FinishTearsDownOnlyInDriverStateZero) {
    // Every exit hands back the state its own masking saved, the last restore.
    const auto finish = [&] {
        irqRestores.clear();
        const u32 result = Run(DrvFinish_routine.address, {});
        EXPECT_EQ(irqRestores.empty() ? 0 : irqRestores.back(), 0x80u) << "the state saved on entry";
        return result;
    };
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(finish(), 3u) << "not started";
        watch.ExpectUnchanged();
    }
    ASSERT_EQ(Start(), 0u);
    Wr16(kReplyFlag, 0x0103);
    SetState(2);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(finish(), 3u);
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(irqDepth, 0);
    SetState(0);
    Wr(kFifoShared + 904, 0x00C00401); // the ARM9's registered tags: 10 among others
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(finish(), 0u);
    watch.ExpectChanges({At16(kInterface + kDiStarted, 0), At32(kInterface + kDiStaging, 0), At16(kReplyFlag, 0x0102),
                         At32(kFifoCallbacks + 4 * kDrvFifoTag, 0), At32(kFifoShared + 904, 0x00C00001)});
    EXPECT_EQ(RunChanging(DrvStagingBlock_routine.address, {}, {}), 0u);
    EXPECT_EQ(Start(), 0u); // and it starts again
    EXPECT_EQ(RunChanging(DrvStagingBlock_routine.address, {}, {}), kStaging);
}

TEST_F(DrvInterfaceTest, AReplyReachesItsCommandsCallbackAndFreesTheBlock) {
    ASSERT_EQ(Start(), 0u);
    std::vector<u32> seen, other;
    u16 commandSeen = 0;
    Fake(kCallback, [&](u32* r) {
        seen.push_back(r[0]);
        commandSeen = Rd16(r[0]);
    });
    Record(kOtherCallback, other);
    {
        fentest::MemoryWatch watch = WatchMemory();
        SetCallback(6, kCallback);
        watch.ExpectChanges({At32(kStaging + kDsCallbacks + 4 * 6, kCallback)});
    }
    SetCallback(5, kOtherCallback);
    ASSERT_EQ(Submit(6, {}), 2u);
    // A message with the error flag is ignored whole.
    nds->ARM7IOWrite32(0x04000188, Word(Block(0)) | 0x20);
    Run(SysFifoReceiveIrq_routine.address, {});
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(Rd16(Block(0)), 6u);
    Arm7Reply(Block(0), 0);
    EXPECT_EQ(seen, (std::vector<u32>{Block(0)}));
    EXPECT_EQ(commandSeen, 6u); // still busy while the callback runs
    EXPECT_EQ(Rd16(Block(0)), 0x8006u);
    EXPECT_TRUE(other.empty());
    // No callback for the command: the block is freed all the same.
    SetCallback(7, 0);
    ASSERT_EQ(Submit(7, {}), 2u);
    Arm7Reply(Block(1), 0);
    EXPECT_EQ(Rd16(Block(1)), 0x8007u);
}

// A command-14 reply that carries received data (kinds 11 and 12, result 0)
// has the data's cache lines invalidated after the record's.
TEST_F(DrvInterfaceTest, AReceiveReplyWithDataInvalidatesTheData) {
    ASSERT_EQ(Start(), 0u);
    constexpr u32 kData = 0x02130000;
    Spy(SysDCacheInvalidateRange_routine.address);
    Wr16(kStatus + kDstDataLength, 0x1F2);
    Wr16(kStatus + kDstDataLength - 2, 0x7E5A); // the halfword sharing the length's word
    const struct {
        u32 kind, result;
        bool data;
    } cases[] = {{11, 0, true}, {12, 0, true}, {10, 0, false}, {13, 0, false}, {11, 1, false}, {12, 0x8000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.result);
        ASSERT_EQ(Submit(14, {}), 2u);
        const std::vector<u32> words = Arm7Received();
        ASSERT_EQ(words.size(), 1u);
        const u32 block = words[0] >> 6;
        Wr16(block + 4, c.kind), Wr(block + 8, kData);
        fentest::callLog.calls.clear();
        Arm7Reply(block, c.result);
        // The indication buffer first and last, the status, the record, then the data.
        std::vector<fentest::ArgList> rows{{kIndBuf, kDrvRequestBytes}};
        if (Rd16(kStaging + kDsStatusRefresh) == 0) rows.push_back({kStatus, kDrvStatusBytes});
        rows.push_back({block, kDrvRequestBytes});
        if (c.data) rows.push_back({kData, 0x1F2});
        rows.push_back({kIndBuf, kDrvRequestBytes});
        ExpectCallsTo(SysDCacheInvalidateRange_routine, rows); // (address, bytes)
    }
}

TEST_F(DrvInterfaceTest, ACommandTwoReplyFinishesTheInterfaceBeforeItsCallback) {
    ASSERT_EQ(Start(), 0u);
    u32 startedSeen = 99;
    Fake(kCallback, [&](u32*) { startedSeen = Rd16(kInterface + kDiStarted); });
    SetCallback(2, kCallback);
    ASSERT_EQ(Submit(2, {}), 2u);
    SetState(0);
    Arm7Reply(Block(0), 0);
    EXPECT_EQ(startedSeen, 0u);
    ExpectCallsTo(kCallback, {{Block(0)}}); // (reply block)
    EXPECT_EQ(Rd16(Block(0)), 2u);          // stays busy until the next start-up
    EXPECT_EQ(Rd(kFifoCallbacks + 4 * kDrvFifoTag), 0u);
}

TEST_F(DrvInterfaceTest, ACallbackThatFinishesTheInterfaceEndsTheHandler) {
    ASSERT_EQ(Start(), 0u);
    Fake(kCallback, [&](u32*) { Wr16(kInterface + kDiStarted, 0); });
    SetCallback(9, kCallback);
    ASSERT_EQ(Submit(9, {}), 2u);
    Wr16(kReplyFlag, 1);
    Arm7Reply(Block(0), 0);
    EXPECT_EQ(Rd16(Block(0)), 9u);
    EXPECT_EQ(Rd16(kReplyFlag), 1u);
}

// A port callback's view of the shared indication record at each call.
struct PortView {
    u32 record, event, port, peer, arg, link, mask, constant, value, a, b;
    std::vector<u8> address, block;
    bool operator==(const PortView&) const = default;
};

class DrvPeerEventTest : public DrvInterfaceTest {
protected:
    void SetUp() override {
        DrvInterfaceTest::SetUp();
        ASSERT_EQ(Start(), 0u);
        for (u32 port : {0u, 5u, 15u}) {
            Fake(kPortCallback + 0x10 * port, [this](u32* r) {
                const u32 i = r[0];
                depthSeen = irqDepth;
                views.push_back({i, Rd16(i + kDiEvent), Rd16(i + kDiPort), Rd16(i + kDiPeer), Rd(i + kDiPortArg),
                                 Rd16(i + kDiLinkWord), Rd16(i + kDiPeerMask), Rd16(i + kDiConstant),
                                 Rd16(i + kDiValue), Rd16(i + kDiValueA), Rd16(i + kDiValueB),
                                 Bytes(i + kDiAddress, 6), Bytes(i + kDiBlock, 24)});
            });
        }
    }
    void Register(u32 port) {
        EXPECT_EQ(Run(DrvSetPortCallback_routine.address, {port, kPortCallback + 0x10 * port, kPortArg + port}), 0u);
    }
    // The ARM7 answers a command with the given reply fields; returns its block.
    u32 Reply(u32 command, const std::vector<std::pair<u32, u32>>& halves,
              const std::vector<std::pair<u32, std::vector<u8>>>& bytes = {}) {
        EXPECT_EQ(Submit(command, {}), 2u);
        const std::vector<u32> sent = Arm7Received();
        EXPECT_EQ(sent.size(), 1u);
        const u32 block = sent.empty() ? Block(0) : sent.back() >> 6;
        for (auto [offset, value] : halves) Wr16(block + offset, value);
        for (const auto& [offset, data] : bytes) nds->Load(block + offset, data);
        views.clear();
        Arm7Reply(block, 0);
        return block;
    }
    std::vector<PortView> views;
    int depthSeen = -1;
};

TEST_F(DrvPeerEventTest, PortRegistrationCallsTheNewCallbackAtOnce) {
    Wr(kStaging + kDsPeerMask, 0x12345);
    Wr16(kStaging + kDsLinkWord, 0x8877);
    fentest::MemoryWatch watch = WatchMemory();
    Register(5);
    ExpectStagingStoreWidths(watch, kStaging);
    ASSERT_EQ(views.size(), 1u);
    const PortView& v = views[0];
    {
        // The record on the stack: its fields over the cleared bytes, each at its width.
        const std::set<u32> fields{kDiCode,   kDiResult, kDiEvent,    kDiPort,    kDiData,     kDiWord12,
                                   kDiHalf16, kDiPeer,   kDiConstant, kDiPortArg, kDiLinkWord, kDiPeerMask};
        std::vector<fentest::BusStore> own;
        bool filling = false;
        for (const fentest::BusStore& st : watch.StackStores()) {
            filling = filling || (st.address == v.record + kDiCode && st.width == 2 && st.value == kDrvIndPort);
            if (filling && st.address >= v.record && st.address < v.record + 68 &&
                fields.count(st.address - v.record) != 0)
                own.push_back({st.address - v.record, st.width, st.value});
        }
        std::sort(own.begin(), own.end(),
                  [](const fentest::BusStore& a, const fentest::BusStore& b) { return a.address < b.address; });
        EXPECT_EQ(own, (std::vector<fentest::BusStore>{{kDiCode, 2, kDrvIndPort},
                                                       {kDiResult, 2, 0},
                                                       {kDiEvent, 2, kDrvEventPortRegistered},
                                                       {kDiPort, 2, 5},
                                                       {kDiData, 4, 0},
                                                       {kDiWord12, 4, 0},
                                                       {kDiHalf16, 2, 0},
                                                       {kDiPeer, 2, 0},
                                                       {kDiConstant, 2, kPoolConstant},
                                                       {kDiPortArg, 4, kPortArg + 5},
                                                       {kDiLinkWord, 2, 0x8877},
                                                       {kDiPeerMask, 2, 0x2345}}));
    }
    EXPECT_EQ(v.event, kDrvEventPortRegistered);
    EXPECT_EQ(v.port, 5u);
    EXPECT_EQ(v.arg, kPortArg + 5);
    EXPECT_EQ(v.mask, 0x2345u);
    EXPECT_EQ(v.link, 0x8877u);
    EXPECT_EQ(v.constant, kPoolConstant);
    EXPECT_EQ(v.address, (std::vector<u8>{0x00, 0x09, 0xBF, 0x12, 0x34, 0x56}));
    EXPECT_EQ(Rd16(v.record + kDiCode), kDrvIndPort);
    EXPECT_EQ(depthSeen, 1) << "called with interrupts off";
    EXPECT_EQ(Rd(kStaging + kDsPortCallbacks + 4 * 5), kPortCallback + 0x50);
    EXPECT_EQ(Rd(kStaging + kDsPortArgs + 4 * 5), kPortArg + 5);
    // A null callback unregisters without a call.
    views.clear();
    EXPECT_EQ(Run(DrvSetPortCallback_routine.address, {5, 0, 0}), 0u);
    EXPECT_TRUE(views.empty());
    EXPECT_EQ(Rd(kStaging + kDsPortCallbacks + 4 * 5), 0u);
}

TEST_F(DrvPeerEventTest, RegistrationWhileNotStartedStoresAndCallsNothing) {
    Wr16(kInterface + kDiStarted, 0);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(DrvSetPortCallback_routine.address, {5, kPortCallback + 0x50, 1}), 3u);
    EXPECT_TRUE(views.empty());
    EXPECT_EQ(Run(DrvSetIndicationCallback_routine.address, {kCallback}), 3u);
    watch.ExpectUnchanged();
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(DrvPeerEventTest, CommandEightPeerEventsReachEveryPortAndKeepTheMask) {
    Register(0), Register(15);
    std::vector<u32> completions;
    Record(kCallback, completions);
    SetCallback(8, kCallback);
    Wr16(kStaging + kDsLinkWord, 0x8899); // both bytes cleared by the reply
    std::vector<u8> block(24);
    for (u32 i = 0; i < 24; i++) block[i] = static_cast<u8>(0x40 + i);
    const std::vector<u8> address{1, 2, 3, 4, 5, 6};
    fentest::MemoryWatch watch = WatchMemory();
    const size_t mark = fentest::callLog.calls.size();
    const u32 answered =
        Reply(8, {{8, 7}, {16, 3}, {18, 0x1818}, {44, 0x4444}, {46, 0x4646}}, {{20, block}, {10, address}});
    // The completion (its reply block), then each registered port's callback (the shared indication).
    ExpectCallsTo(kCallback, {{answered}}, mark);
    for (u32 port : {0u, 15u}) ExpectCallsTo(kPortCallback + 0x10 * port, {{kInterface + kDiIndication}}, mark);
    ExpectCallsTo(kPortCallback + 0x50, {}, mark);
    ExpectStagingStoreWidths(watch, kStaging); // the mask's word over its cleared one
    {
        // The record's own fields go over its cleared bytes each at its width (from the code's
        // store on: the clear before it, the copied address and block apart); the port and argument
        // per call.
        const u32 ind = kInterface + kDiIndication;
        const std::set<u32> fields{kDiCode,   kDiResult, kDiEvent,    kDiData,     kDiWord12,
                                   kDiHalf16, kDiPeer,   kDiConstant, kDiLinkWord, kDiPeerMask,
                                   kDiValue,  kDiValueA, kDiValueB,   kDiPort,     kDiPortArg};
        std::vector<fentest::BusStore> own;
        bool filling = false;
        for (const fentest::BusStore& st : watch.Stores()) {
            filling = filling || (st.address == ind + kDiCode && st.width == 2 && st.value == kDrvIndPort);
            if (filling && st.address >= ind && st.address < ind + 68 && fields.count(st.address - ind) != 0)
                own.push_back({st.address - ind, st.width, st.value});
        }
        std::vector<fentest::BusStore> expected{{kDiCode, 2, kDrvIndPort}, {kDiResult, 2, 0},
                                                {kDiEvent, 2, 7},          {kDiData, 4, 0},
                                                {kDiWord12, 4, 0},         {kDiHalf16, 2, 0},
                                                {kDiPeer, 2, 3},           {kDiLinkWord, 2, 0},
                                                {kDiPeerMask, 2, 8},       {kDiConstant, 2, kPoolConstant},
                                                {kDiValue, 2, 0x1818},     {kDiValueA, 2, 0x4444},
                                                {kDiValueB, 2, 0x4646}};
        for (u32 port = 0; port < 16; port++) {
            expected.push_back({kDiPort, 2, port});
            if (port == 0 || port == 15) expected.push_back({kDiPortArg, 4, kPortArg + port});
        }
        const auto byAddress = [](const fentest::BusStore& a, const fentest::BusStore& b) {
            return a.address != b.address ? a.address < b.address : a.value < b.value;
        };
        std::sort(own.begin(), own.end(), byAddress), std::sort(expected.begin(), expected.end(), byAddress);
        EXPECT_EQ(own, expected);
    }
    EXPECT_EQ(completions, (std::vector<u32>{answered}));
    EXPECT_EQ(Rd(kStaging + kDsPeerMask), 1u << 3);
    EXPECT_EQ(Rd16(kStaging + kDsLinkWord), 0u);
    const u32 ind = kInterface + kDiIndication;
    EXPECT_EQ(views, (std::vector<PortView>{
                         {ind, 7, 0, 3, kPortArg, 0, 8, kPoolConstant, 0x1818, 0x4444, 0x4646, address, block},
                         {ind, 7, 15, 3, kPortArg + 15, 0, 8, kPoolConstant, 0x1818, 0x4444, 0x4646, address, block},
                     }));
    EXPECT_EQ(Rd16(answered), 0x8008u);
    // Peer 3 leaves; a peer number past the mask changes nothing.
    Wr(kStaging + kDsPeerMask, 0x80000009);
    Reply(8, {{8, 9}, {16, 3}});
    EXPECT_EQ(Rd(kStaging + kDsPeerMask), 0x80000001u);
    Reply(8, {{8, 7}, {16, 256 + 4}});
    EXPECT_EQ(Rd(kStaging + kDsPeerMask), 0x80000001u);
    EXPECT_EQ(views.size(), 2u);
    // Another event: the completion, no port call.
    completions.clear();
    Reply(8, {{8, 8}, {16, 2}});
    EXPECT_EQ(completions.size(), 1u);
    EXPECT_TRUE(views.empty());
    EXPECT_EQ(Rd(kStaging + kDsPeerMask), 0x80000001u);
}

TEST_F(DrvPeerEventTest, CommandTwelveLinkEventsSwapTheValuesWhileLinked) {
    Register(5);
    Wr(kStaging + kDsPeerMask, 0x3);
    Fill(kInterface + kDiIndication + kDiBlock, 24, 0xCC);
    const std::vector<u8> address{9, 8, 7, 6, 5, 4}, zeros(24, 0);
    Reply(12, {{8, 26}, {10, 0x0102}, {12, 0x1212}, {22, 0x2222}, {24, 0x2424}}, {{16, address}});
    EXPECT_EQ(Rd(kStaging + kDsPeerMask), 0x2u);
    EXPECT_EQ(Rd16(kStaging + kDsLinkWord), 0x0102u);
    EXPECT_EQ(views, (std::vector<PortView>{{kInterface + kDiIndication, 26, 5, 0, kPortArg + 5, 0x0102, 2,
                                             kPoolConstant, 0x1212, 0x2424, 0x2222, address, zeros}}));
    Reply(12, {{8, 7}, {10, 0}, {22, 0x2222}, {24, 0x2424}});
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].a, 0x2222u);
    EXPECT_EQ(views[0].b, 0x2424u);
    EXPECT_EQ(Run(DrvLinkWord_routine.address, {}), 0u);
    EXPECT_EQ(Run(DrvPeerMask_routine.address, {}), 3u);
}

TEST_F(DrvPeerEventTest, IndicationsGoToTheirCallbacksAndTheBufferIsNeverMarked) {
    std::vector<u32> indications, named;
    Record(kCallback, indications);
    Record(kOtherCallback, named);
    EXPECT_EQ(Run(DrvSetIndicationCallback_routine.address, {kCallback}), 0u);
    Register(5);
    views.clear();
    Wr(kStaging + kDsPeerMask, 0x10024);
    Wr16(kIndBuf, kDrvIndHalt), Wr16(kIndBuf + 2, 5);
    Arm7Send(kIndBuf);
    // The halting result is the whole halfword: 19 in its low byte alone is an indication.
    Wr16(kIndBuf + 2, 0x0113);
    Arm7Send(kIndBuf);
    EXPECT_EQ(indications, (std::vector<u32>{kIndBuf, kIndBuf}));
    EXPECT_EQ(Rd16(kIndBuf), kDrvIndHalt);
    // A port indication from the ARM7 gets its port's argument and the mask; its data's cache
    // lines go over the status's length, a halfword sharing its word with another.
    Spy(SysDCacheInvalidateRange_routine.address);
    constexpr u32 kPortData = 0x02134560;
    Wr(kIndBuf + 8, kPortData);
    Wr16(kStatus + kDstDataLength, 0x8F2), Wr16(kStatus + kDstDataLength - 2, 0x7E5A);
    Wr16(kIndBuf, kDrvIndPort), Wr16(kIndBuf + kDiPort, 5), Wr16(kIndBuf + kDiEvent, 11);
    fentest::callLog.calls.clear();
    Arm7Send(kIndBuf);
    {
        // (address, bytes): the buffer first and last, the status, then the data.
        std::vector<fentest::ArgList> rows{{kIndBuf, kDrvRequestBytes}};
        if (Rd16(kStaging + kDsStatusRefresh) == 0) rows.push_back({kStatus, kDrvStatusBytes});
        rows.push_back({kPortData, 0x8F2});
        rows.push_back({kIndBuf, kDrvRequestBytes});
        ExpectCallsTo(SysDCacheInvalidateRange_routine, rows);
    }
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].record, kIndBuf);
    EXPECT_EQ(views[0].arg, kPortArg + 5);
    EXPECT_EQ(views[0].mask, 0x24u);
    Wr16(kIndBuf + kDiPort, 6); // no callback on port 6
    Arm7Send(kIndBuf);
    EXPECT_EQ(views.size(), 1u);
    // Code 129 names its own callback and is rewritten to 15 first.
    Wr16(kIndBuf, kDrvIndCallback), Wr(kIndBuf + 28, kOtherCallback);
    u16 codeSeen = 0;
    Fake(kOtherCallback, [&](u32* r) {
        named.push_back(r[0]);
        codeSeen = Rd16(r[0]);
    });
    Arm7Send(kIndBuf);
    EXPECT_EQ(named, (std::vector<u32>{kIndBuf}));
    EXPECT_EQ(codeSeen, 15u);
    Wr16(kIndBuf, kDrvIndCallback), Wr(kIndBuf + 28, 0);
    Arm7Send(kIndBuf);
    EXPECT_EQ(Rd16(kIndBuf), 15u);
    // Other codes from 44 up are nothing: 44 is no reply (a reply's callback
    // slot 44 would be the indication callback's word).
    for (u16 code : {44, 131}) {
        SCOPED_TRACE(code);
        Wr16(kIndBuf, code);
        Arm7Send(kIndBuf);
        EXPECT_EQ(Rd16(kIndBuf), code) << "the buffer is never marked";
    }
    EXPECT_EQ(named.size(), 1u);
    EXPECT_EQ(indications.size(), 2u);
}

TEST_F(DrvPeerEventTest, HaltIndicationStopsTheConsole) {
    std::vector<u32> indications;
    Record(kCallback, indications);
    EXPECT_EQ(Run(DrvSetIndicationCallback_routine.address, {kCallback}), 0u);
    Wr16(kIndBuf, kDrvIndHalt), Wr16(kIndBuf + 2, 19);
    nds->ARM7IOWrite32(0x04000188, Word(kIndBuf));
    expectHang = true;
    maxSlices = 2000;
    Run(SysFifoReceiveIrq_routine.address, {});
    EXPECT_FALSE(finished);
    EXPECT_TRUE(indications.empty());
}

TEST_F(DrvInterfaceTest, GettersAnswerZeroWithoutAStagingBlock) {
    // Read under the masking, whole: the link word a halfword, the mask a word.
    Wr(kInterface + kDiStaging, kStaging);
    Wr(kStaging + kDsPeerMask, 0x8001A5C3), Wr(kStaging + kDsLinkWord, 0xD7E6B4C5);
    EXPECT_EQ(RunChanging(DrvLinkWord_routine.address, {}, {}), 0xB4C5u);
    EXPECT_EQ(RunChanging(DrvPeerMask_routine.address, {}, {}), 0x8001A5C3u);
    EXPECT_EQ(irqRestores, (std::vector<u32>{0x80, 0x80}));
    Wr(kInterface + kDiStaging, 0);
    EXPECT_EQ(RunChanging(DrvLinkWord_routine.address, {}, {}), 0u);
    EXPECT_EQ(RunChanging(DrvPeerMask_routine.address, {}, {}), 0u);
    EXPECT_EQ(irqDepth, 0);
}

} // namespace
} // namespace drv_interface_test
