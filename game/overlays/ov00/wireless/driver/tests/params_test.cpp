// The parameter-block commands on the real interface: the limits of each
// block, the request images the ARM7 receives, the station and in-flight
// refusals of commands 13 and 15, and the command-14 front ends' blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/wireless/driver/tests/irq_paired.h"
#include "game/tests/fixture/wireless_driver.h"

namespace drv_params_test {
namespace {
using namespace ov00test;

constexpr u32 kCallback = 0x02300000, kBlock = 0x02120000, kData = 0x02121000, kResults = 0x02122000;
constexpr u32 kFixedBuffer = 0x02123000, kAddress = 0x02124000, kDesc = 0x02125000, kArea = 0x02126000;
constexpr u32 kBufA = 0x02128000, kBufB = 0x0212A000;

class DrvParamsTest : public IrqPairedDriverTest {
protected:
    void SetUp() override {
        IrqPairedDriverTest::SetUp();
        Fake(kCallback, [](u32*) {});
        Wr(0x022C155C, kFixedBuffer);
        Wr(0x022C07A0, 1500);
        Wr(0x022C042C, 0x10000003);
        ASSERT_EQ(Start(), 0u);
    }
    // A refused command (3: not in a state for it, 6: a bad argument) stores
    // nothing: no callback, no request block, no ring index.
    u32 Run(u32 address, std::initializer_list<u32> args) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Ov0DriverTest::Run(address, args);
        if (result == 3 || result == 6) watch.ExpectUnchanged();
        return result;
    }
    // A call with stack words, refusals watched as above.
    // `stale`, when given, fills the 512 bytes below the stack words: what
    // earlier calls left where the routine's frame goes.
    u32 CallStack(u32 address, std::initializer_list<u32> args, std::initializer_list<u32> stack,
                  std::optional<u32> stale = std::nullopt,
                  const std::function<void(fentest::MemoryWatch&)>& check = {}) {
        u32 out = 0;
        OnGame([&] {
            u32& sp = recomp.regs[13];
            sp -= 4 * static_cast<u32>(stack.size());
            if (stale)
                for (u32 a = sp - 512; a < sp; a += 4) Wr(a, *stale);
            u32 i = 0;
            for (u32 w : stack) Wr(sp + 4 * i++, w);
            fentest::MemoryWatch watch = WatchMemory();
            out = Call(address, args);
            if (out == 3 || out == 6) watch.ExpectUnchanged();
            if (check) check(watch);
            sp += 4 * static_cast<u32>(stack.size());
        });
        return out;
    }
    // The block sent since the last look (0 for none); the ARM7 answers it.
    u32 Sent() {
        const std::vector<u32> words = Arm7Received();
        EXPECT_LE(words.size(), 1u);
        if (words.empty()) return 0;
        const u32 block = words.back() >> 6;
        last = Bytes(block, 64);
        Arm7Reply(block, 1);
        return block;
    }
    // The same for a command whose reply goes to `callback`: the reply reaches it
    // with (reply block), and nothing else does.
    u32 SentTo(u32 callback) {
        const size_t before = fentest::callLog.calls.size();
        const u32 block = Sent();
        ExpectCallsTo(callback, block ? std::vector<fentest::ArgList>{{block}} : std::vector<fentest::ArgList>{},
                      before);
        return block;
    }
    u32 Word(u32 i) {
        return last[4 * i] | last[4 * i + 1] << 8 | last[4 * i + 2] << 16 | u32{last[4 * i + 3]} << 24;
    }
    u32 Half(u32 offset) { return last[offset] | last[offset + 1] << 8; }
    std::vector<u8> last;
};

// Outside its states a command is refused before it reads an argument, state 0
// (the list's unused slots) among them; a refusal stores nothing (Run watches).
TEST_F(DrvParamsTest, EachCommandIsRefusedOutsideItsStates) {
    struct Case {
        const fen::Routine& routine;
        std::vector<u32> states;
    } cases[] = {
        {DrvCmdSend7_routine, {2}},        {DrvCmdSend12_routine, {2}},    {DrvCmdSend10_routine, {2, 3, 5}},
        {DrvCmdSend38_routine, {2, 3, 5}}, {DrvCmdSend14_routine, {7, 8}}, {DrvCmdSendData_routine, {9, 10}},
        {DrvCmdSend18_routine, {11}},      {DrvCmdSend24_routine, {7, 9}},
    };
    Wr(kStatus + kDstWord16, 1);
    for (const Case& c : cases) {
        for (u32 state = 0; state <= 12; state++) {
            if (std::find(c.states.begin(), c.states.end(), state) != c.states.end()) continue;
            SetState(state);
            // The frame below holds the state itself: a state list read past
            // its count would take it.
            EXPECT_EQ(CallStack(c.routine.address, {kCallback, kAddress, kData, 16}, {5, 6}, state), 3u)
                << std::hex << c.routine.address << std::dec << " in state " << state;
            EXPECT_EQ(Sent(), 0u) << std::hex << c.routine.address << std::dec << " in state " << state;
        }
    }
}

TEST_F(DrvParamsTest, HostParametersSizesAndUserData) {
    SetState(2);
    struct Case {
        const char* what;
        u32 userLength, userData, extra, first, second, result;
    } cases[] = {
        {"470 with the addition is 512", 0, 0, 1, 470, 0, 2},
        {"471 with the addition", 0, 0, 1, 471, 0, 6},
        {"second 507 with the addition", 0, 0, 1, 0, 507, 6},
        {"512 without it", 0, 0, 0, 512, 512, 2},
        {"513 without it", 0, 0, 0, 513, 0, 6},
        {"user data without an address", 8, 0, 0, 0, 0, 6},
        {"user data", 8, kData, 0, 0, 0, 2},
        {"a failing range test still goes", 200, kData, 0, 0, 0, 2},
        // halfwords: a high byte of their own counts
        {"the addition flag in its high byte", 0, 0, 0x0100, 471, 0, 6},
        {"first size 0x0101", 0, 0, 0, 0x0101, 0, 2},
        {"first size 0x0201", 0, 0, 0, 0x0201, 0, 6},
        {"second size 0x0201", 0, 0, 0, 0, 0x0201, 6},
        {"user data length 0x0100 without an address", 0x0100, 0, 0, 0, 0, 6},
        // unsigned halfwords: read signed, these sizes would wrap to 0 with the addition
        {"first 0xFFD6 with the addition", 0, 0, 1, 0xFFD6, 0, 6},
        {"second 0xFFFA with the addition", 0, 0, 1, 0, 0xFFFA, 6},
        {"user data of 0x8004 bytes", 0x8004, kData, 0, 0, 0, 2},
    };
    Spy(SysDCacheCleanRange_routine.address);
    for (const Case& c : cases) {
        fentest::callLog.calls.clear();
        Fill(kBlock, 64, 0);
        Wr(kBlock + 0, c.userData);
        Wr16(kBlock + 4, c.userLength), Wr16(kBlock + 20, c.extra), Wr16(kBlock + 52, c.first);
        Wr16(kBlock + 6, 0x3C5A); // a byte pair the driver takes as it is, beside the length
        Wr16(kBlock + 54, c.second);
        EXPECT_EQ(Run(DrvCmdSend7_routine.address, {kCallback, kBlock}), c.result) << c.what;
        const u32 block = Sent();
        EXPECT_EQ(block != 0, c.result == 2) << c.what;
        if (block) {
            EXPECT_EQ(Word(1), kBlock) << c.what;
        }
        // (address, length): the 64-byte block, then the user data over its whole length;
        // the request block's own cleans are the interface's.
        std::vector<std::vector<u32>> cleans, want;
        for (const fentest::Call& k : CallsTo(SysDCacheCleanRange_routine.address))
            if (block == 0 || k.r0 != block) cleans.push_back({k.r0, k.r1});
        if (c.result == 2) want.push_back({kBlock, 64});
        if (c.result == 2 && c.userLength != 0) want.push_back({kData, c.userLength});
        EXPECT_EQ(cleans, want) << c.what;
        // Whole and in order: the data the ARM7 reads, then the request block (address, bytes) as it
        // is sent and once more as the reply frees it.
        std::vector<fentest::ArgList> rows(want.begin(), want.end());
        if (block) rows.push_back({block, kDrvRequestBytes}), rows.push_back({block, kDrvRequestBytes});
        ExpectCallsTo(SysDCacheCleanRange_routine, rows);
        // The reply to command 7 reaches the callback it was given: (reply block).
        ExpectCallsTo(kCallback, block ? std::vector<fentest::ArgList>{{block}} : std::vector<fentest::ArgList>{});
    }
    // A harmless block read through address 0 (no user data, sizes 0): only the null check refuses.
    Fill(0, 64, 0);
    EXPECT_EQ(Run(DrvCmdSend7_routine.address, {kCallback, 0}), 6u);
    EXPECT_EQ(Sent(), 0u);
    SetState(3);
    EXPECT_EQ(Run(DrvCmdSend7_routine.address, {kCallback, kBlock}), 3u);
}

TEST_F(DrvParamsTest, HostParamsCheckRanges) {
    struct Case {
        u32 userLength, period, channel, result;
    } cases[] = {{112, 10, 1, 1},
                 {113, 10, 1, 0},
                 {0, 1000, 14, 1},
                 {0, 9, 1, 0},
                 {0, 1001, 1, 0},
                 {0, 10, 0, 0},
                 {0, 10, 15, 0},
                 // halfwords: a set high byte makes them large
                 {0x170, 10, 1, 0},
                 {0, 10, 0x10E, 0}};
    // The same range fields at address 0: a too-long user length that went on
    // with r0 already 0 would read these and pass.
    Fill(0, 64, 0);
    Wr16(24, 10), Wr16(50, 1);
    for (const Case& c : cases) {
        Wr16(kBlock + 4, c.userLength), Wr16(kBlock + 24, c.period), Wr16(kBlock + 50, c.channel);
        EXPECT_EQ(Run(DrvHostParamsCheck_routine.address, {kBlock}), c.result)
            << c.userLength << " " << c.period << " " << c.channel;
    }
}

TEST_F(DrvParamsTest, ScanImages) {
    SetState(3);
    Wr(kBlock, kResults);
    Wr16(kBlock + 6, 0x0606);
    nds->Load(kBlock + 8, std::vector<u8>{0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA});
    for (u32 channel : {0u, 15u, 0x10Eu, 0x101u, 14u}) { // the channel is a halfword
        Wr16(kBlock + 4, channel);
        EXPECT_EQ(Run(DrvCmdSend10_routine.address, {kCallback, kBlock}), channel == 14 ? 2u : 6u) << channel;
    }
    SentTo(kCallback);
    EXPECT_EQ(std::vector<u8>(last.begin(), last.begin() + 16),
              (std::vector<u8>{10, 0, 14, 0, 0x00, 0x20, 0x12, 0x02, 6, 6, 0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA}));
    Wr(kBlock, 0);
    EXPECT_EQ(Run(DrvCmdSend10_routine.address, {kCallback, kBlock}), 6u) << "no result buffer";
    SetState(4);
    Wr(kBlock, kResults);
    EXPECT_EQ(Run(DrvCmdSend10_routine.address, {kCallback, kBlock}), 3u);
}

TEST_F(DrvParamsTest, ExtendedScanLimitsAndImage) {
    SetState(5);
    struct Case {
        const char* what;
        u32 bufferLength, mode, nameLength, second, result;
    } cases[] = {
        {"mode 1 ignores the second length", 1024, 1, 32, 200, 2},
        {"buffer 1025", 1025, 1, 0, 0, 6},
        {"name 33", 16, 1, 33, 0, 6},
        {"mode 4", 16, 4, 0, 0, 6},
        {"mode 2, second 33", 16, 2, 0, 33, 6},
        {"mode 3, second 32", 16, 3, 0, 32, 2},
        // halfwords: a high byte of their own counts
        {"buffer 0x0410", 0x0410, 1, 0, 0, 6},
        {"name 0x0110", 16, 1, 0x0110, 0, 6},
        {"mode 0x0101", 16, 0x0101, 0, 0, 6},
        {"mode 2, second 0x0110", 16, 2, 0, 0x0110, 6},
    };
    for (const Case& c : cases) {
        Wr(kBlock, kResults);
        Wr16(kBlock + 4, c.bufferLength), Wr16(kBlock + 16, c.mode), Wr16(kBlock + 18, c.nameLength);
        Wr16(kBlock + 52, c.second);
        EXPECT_EQ(Run(DrvCmdSend38_routine.address, {kCallback, kBlock}), c.result) << c.what;
        EXPECT_EQ(SentTo(kCallback) != 0, c.result == 2) << c.what;
    }
    Wr16(kBlock + 6, 0x0706), Wr16(kBlock + 8, 0x0908), Wr16(kBlock + 16, 1), Wr16(kBlock + 52, 0x5352);
    for (u32 i = 0; i < 6; i++) nds->ARM9Write8(kBlock + 10 + i, static_cast<u8>(0xA0 + i));
    for (u32 i = 0; i < 32; i++) nds->ARM9Write8(kBlock + 20 + i, static_cast<u8>(0xC0 + i));
    ASSERT_EQ(Run(DrvCmdSend38_routine.address, {kCallback, kBlock}), 2u);
    SentTo(kCallback);
    EXPECT_EQ(Half(0), 38u);
    EXPECT_EQ(Half(2), 0x0706u);
    EXPECT_EQ(Word(1), kResults);
    EXPECT_EQ(Half(8), 16u);
    EXPECT_EQ(Half(10), 0x0908u);
    EXPECT_EQ(last[12], 0xA0);
    EXPECT_EQ(last[17], 0xA5);
    EXPECT_EQ(Half(18), 1u);
    EXPECT_EQ(Half(20), 0u);
    EXPECT_EQ(last[22], 0xC0);
    EXPECT_EQ(last[53], 0xDF);
    EXPECT_EQ(Half(54), 0x5352u);
    Wr(kBlock, 0);
    EXPECT_EQ(Run(DrvCmdSend38_routine.address, {kCallback, kBlock}), 6u);
}

TEST_F(DrvParamsTest, JoinImageAndTheMaskClearedAfterItsTest) {
    SetState(2);
    Wr(kStaging + kDsPeerMask, 0x8A8B8C8D), Wr16(kStaging + kDsLinkWord, 0x0105); // every byte cleared
    EXPECT_EQ(CallStack(DrvCmdSend12_routine.address, {kCallback, 0, kArea, 0}, {0}), 6u);
    EXPECT_EQ(Rd(kStaging + kDsPeerMask), 0x8A8B8C8Du);
    Wr16(kDesc, 20);
    for (u32 i = 0; i < 24; i++) nds->ARM9Write8(kArea + i, static_cast<u8>(i + 1));
    EXPECT_EQ(CallStack(DrvCmdSend12_routine.address, {kCallback, kDesc, kArea, 0x32323232}, {0xFFFF3838}), 2u);
    EXPECT_EQ(Rd(kStaging + kDsPeerMask), 0u);
    EXPECT_EQ(Rd16(kStaging + kDsLinkWord), 0u);
    SentTo(kCallback);
    EXPECT_EQ(Half(0), 12u);
    EXPECT_EQ(Word(1), kDesc);
    EXPECT_EQ(std::vector<u8>(last.begin() + 8, last.begin() + 32), Bytes(kArea, 24));
    EXPECT_EQ(Word(8), 0x32323232u);
    EXPECT_EQ(Half(38), 0x3838u);
    // Without an area the 24 bytes are zero.
    EXPECT_EQ(CallStack(DrvCmdSend12_routine.address, {kCallback, kDesc, 0, 0}, {0}), 2u);
    SentTo(kCallback);
    EXPECT_EQ(std::vector<u8>(last.begin() + 8, last.begin() + 32), std::vector<u8>(24, 0));
}

TEST_F(DrvParamsTest, DropStationByState) {
    struct Case {
        u32 state, bitmap, station, result, word;
    } cases[] = {
        {9, 0xFFF7, 3, 7, 0},  {9, 0x0008, 3, 2, 8},       {7, 0xFFFF, 0, 6, 0},  {7, 0xFFFF, 16, 6, 0},
        {10, 0xFFFF, 0, 2, 1}, {10, 0xFFFF, 2, 6, 0},      {11, 0, 0, 2, 1},      {8, 0, 0, 2, 1},
        {6, 0xFFFF, 0, 3, 0},  {7, 0x8000, 15, 2, 0x8000}, {9, 0x7FFF, 15, 7, 0}, // the bitmap's high byte
    };
    for (const Case& c : cases) {
        SetState(c.state);
        Wr16(kStatus + kDstPeerBitmap, c.bitmap);
        EXPECT_EQ(Run(DrvCmdSend13_routine.address, {kCallback, c.station}), c.result) << c.state << "/" << c.station;
        if (SentTo(kCallback)) {
            EXPECT_EQ(Word(1), c.word) << c.state << "/" << c.station;
        }
    }
}

TEST_F(DrvParamsTest, DataExchangeStartChecks) {
    // Minimum sizes in state 7: B = ((100 + 81) & ~31) * 2 = 320, A = 128.
    Wr16(kStatus + kDstSizeA, 100), Wr16(kStatus + kDstSizeB, 100), Wr16(kStatus + kDstSizeBMode, 1);
    struct Case {
        const char* what;
        u32 state, word198, word12, skip, first, second, result;
    } cases[] = {
        {"fits", 7, 1, 0, 0, 320, 128, 2},
        {"first not a multiple of 64", 7, 1, 0, 0, 96, 128, 6},
        {"second not a multiple of 32", 7, 1, 0, 0, 320, 112, 6},
        // past the minimums, so only the alignment refuses
        {"first past the minimum, not a multiple of 64", 7, 1, 0, 0, 352, 128, 6},
        {"second past the minimum, not a multiple of 32", 7, 1, 0, 0, 320, 144, 6},
        {"first below the minimum", 7, 1, 0, 0, 256, 128, 6},
        {"first negative", 7, 1, 0, 0, 0x80000000, 128, 6}, // the minimum compares signed
        {"second below the minimum", 7, 1, 0, 0, 320, 96, 6},
        {"minimum waived", 8, 1, 0, 1, 64, 32, 2},
        {"second past a halfword's sign", 7, 1, 0, 0, 320, 0x8020, 2},               // the size is unsigned
        {"minimum waived, first past a word's sign", 8, 1, 0, 1, 0x80000040, 32, 2}, // halved unsigned
        {"+392 set and +198 not 1", 7, 0, 0, 0, 320, 128, 3},
        {"+12 is 1", 7, 1, 1, 0, 320, 128, 3},
        {"state 9", 9, 1, 0, 0, 320, 128, 3},
    };
    Wr(kArea, 0x11111111), Wr(kArea + 4, 0x22222222), Wr(kArea + 8, 0x33333333), Wr(kArea + 12, 0x44444444);
    for (const Case& c : cases) {
        SetState(c.state);
        Wr16(kStatus + 198, c.word198), Wr(kStatus + kDstWord12, c.word12), Wr16(kStatus + 156, c.skip);
        // The request's head, built on the stack after its clear: the command and its zero halfword, then
        // four words. A halfword stored as a word there leaves the same bytes, so only the widths show it.
        std::vector<std::pair<u32, u32>> head;
        const auto heads = [&head](fentest::MemoryWatch& watch) {
            const std::vector<fentest::BusStore> stack = watch.StackStores();
            const auto command =
                std::find_if(stack.begin(), stack.end(), [](const fentest::BusStore& st) { return st.value == 14; });
            if (command == stack.end()) return;
            for (auto it = command; it != stack.end() && it->address - command->address < 20; ++it)
                head.push_back({it->address - command->address, it->width});
        };
        EXPECT_EQ(CallStack(DrvCmdSend14_routine.address, {kCallback, kBufA, c.first, kBufB}, {c.second, kArea},
                            std::nullopt, heads),
                  c.result)
            << c.what;
        if (SentTo(kCallback)) {
            EXPECT_EQ(head, (std::vector<std::pair<u32, u32>>{{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 4}, {16, 4}}))
                << c.what;
            EXPECT_EQ(Word(0), 14u) << c.what;
            EXPECT_EQ(Word(1), kBufA);
            EXPECT_EQ(Word(2), c.first / 2);
            EXPECT_EQ(Word(3), kBufB);
            EXPECT_EQ(Word(4), c.second);
            for (u32 i = 5; i < 12; i++) EXPECT_EQ(Word(i), 0u) << i;
            EXPECT_EQ(Word(12), 0x11111111u);
            EXPECT_EQ(Word(15), 0x44444444u);
        }
    }
}

TEST_F(DrvParamsTest, DataExchangeFrontEndsBuildTheParameterBlock) {
    SetState(8);
    Wr16(kStatus + 156, 1);
    struct Case {
        const char* what;
        bool basic;
        std::vector<u32> stack; // stack 0 = the second size
        std::vector<u8> block;
    } cases[] = {
        {"basic", true, {32, 0xFFFF0123}, {3, 0, 0, 0, 0x23, 1, 0x23, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"full, both set",
         false,
         {32, 0x0123, 0x0456, 0x78, 0x9A, 1, 0xBC},
         {7, 0, 0, 0x10, 0x23, 1, 0x23, 1, 0x23, 1, 0x56, 4, 0x78, 0x9A, 0xBC, 0}},
        {"full, stack 5 clear",
         false,
         {32, 0x0123, 0x0456, 0x78, 0x9A, 0, 0xBC},
         {3, 0, 0, 0x10, 0x23, 1, 0x23, 1, 0, 0, 0x56, 4, 0x78, 0x9A, 0xBC, 0}},
        {"full, stack 1 clear",
         false,
         {32, 0, 0x0456, 0x78, 0x9A, 1, 0xBC},
         {3, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0x56, 4, 0x78, 0x9A, 0xBC, 0}},
    };
    std::vector<std::pair<u32, u32>> images{{kQueue, kQueueBuffer + 40}};
    for (u32 i = 0; i < 10; i++) images.push_back({Block(i), Block(i) + 64});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Wr(kStaging + kDsCallbacks + 4 * 14, 0xA5A5A5A5);
        u32 out = 0;
        OnGame([&] {
            u32& sp = recomp.regs[13];
            sp -= 4 * static_cast<u32>(c.stack.size());
            for (u32 i = 0; i < c.stack.size(); i++) Wr(sp + 4 * i, c.stack[i]);
            // The callback registered, a request image of 64 bytes (read back
            // below) and the ring's words; the parameter block stays on the stack.
            fentest::MemoryWatch watch = WatchMemory();
            out = Call((c.basic ? DrvCmdSend14Basic_routine : DrvCmdSend14Ex_routine).address,
                       {kCallback, kBufA, 64, kBufB});
            watch.ExpectChanges(watch.AsLeftWithin(images) + std::vector<fentest::ChangedBytes>{fentest::At32(
                                                                 kStaging + kDsCallbacks + 4 * 14, kCallback)});
            // The block's own stores on the stack, after its clear, each at its field's width: the flag
            // word, four halfwords, four bytes. A halfword stored as a word leaves its neighbour to the
            // next store, so only the widths show it.
            const std::vector<fentest::BusStore> stack = watch.StackStores();
            const u32 flags = c.block[0] | c.block[1] << 8 | c.block[2] << 16 | static_cast<u32>(c.block[3]) << 24;
            const auto head = std::find_if(stack.begin(), stack.end(), [&](const fentest::BusStore& st) {
                return st.width == 4 && st.value == flags;
            });
            ASSERT_NE(head, stack.end()) << "no flag word stored";
            const u32 base = head->address;
            std::vector<std::pair<u32, u32>> widths;
            for (auto it = head; it != stack.end() && it->address - base < 16; ++it)
                widths.push_back({it->address - base, it->width});
            std::vector<std::pair<u32, u32>> want{{0, 4}, {4, 2}, {6, 2}};
            if (!c.basic) want.insert(want.end(), {{8, 2}, {10, 2}, {12, 1}, {13, 1}, {14, 1}, {15, 1}});
            EXPECT_EQ(widths, want);
            sp += 4 * static_cast<u32>(c.stack.size());
        });
        EXPECT_EQ(out, 2u);
        SentTo(kCallback);
        EXPECT_EQ(Word(0), 14u);
        EXPECT_EQ(Word(1), kBufA);
        EXPECT_EQ(Word(2), 32u);
        EXPECT_EQ(Word(3), kBufB);
        EXPECT_EQ(Word(4), 32u);
        for (u32 i = 5; i < 12; i++) EXPECT_EQ(Word(i), 0u) << i;
        EXPECT_EQ(std::vector<u8>(last.begin() + 48, last.end()), c.block);
    }
}

TEST_F(DrvParamsTest, DataSendChecksThePeersTheLengthAndTheBufferInFlight) {
    constexpr u32 kEarlier = 0x02300100; // a callback registered before, for another request
    Fake(kEarlier, [](u32*) {});
    Wr(kStatus + 124, kBufA);
    struct Case {
        const char* what;
        u32 state, mode392, bitmap, data, length, result;
    } cases[] = {
        {"512 bytes", 9, 0, 2, kData, 512, 2},
        {"513 bytes", 9, 0, 2, kData, 513, 6},
        {"no bytes", 10, 0, 2, kData, 0, 6},
        {"no data", 9, 0, 2, 0, 16, 6},
        {"no peer", 9, 0, 0, kData, 16, 7},
        {"no peer, +392 set", 9, 1, 0, kData, 16, 2},
        {"a peer above the first eight", 9, 0, 0x8000, kData, 16, 2},
        {"still in flight", 9, 0, 2, kBufA, 16, 6},
        {"state 8", 8, 0, 2, kData, 16, 3},
    };
    for (const Case& c : cases) {
        SetState(c.state);
        Wr16(kStatus + kDstSizeBMode, c.mode392), Wr16(kStatus + kDstPeerBitmap, c.bitmap);
        Wr(kStaging + kDsCallbacks + 4 * 15, kEarlier);
        EXPECT_EQ(CallStack(DrvCmdSendData_routine.address, {kCallback, 0xA4A4, c.data, c.length},
                            {0xFFFF8006, 0xFFFF8003, 0xFFFF8002}), // halfwords past their sign bit
                  c.result)
            << c.what;
        EXPECT_EQ(Rd(kStaging + kDsCallbacks + 4 * 15), kEarlier) << "nothing registered: " << c.what;
        if (Sent()) {
            EXPECT_EQ(Half(0), 15u);
            for (u32 i = 0; i < 7; i++)
                EXPECT_EQ(Word(1 + i),
                          (std::vector<u32>{c.data, c.length, 0x8006, 0x8003, 0x8002, kCallback, 0xA4A4}[i]))
                    << i;
        }
    }
    // The status fields are each invalidated before their read: the state, the
    // mode, the peer bitmap, +134 and the buffer in flight.
    SetState(9);
    Wr16(kStatus + kDstSizeBMode, 0), Wr16(kStatus + kDstPeerBitmap, 2);
    Spy(SysDCacheInvalidateRange_routine.address);
    const size_t from = fentest::callLog.calls.size();
    EXPECT_EQ(CallStack(DrvCmdSendData_routine.address, {kCallback, 0xA4A4, kData, 16}, {2, 3, 1}), 2u);
    std::vector<std::pair<u32, u32>> invalidated;
    for (const fentest::Call& c : CallsTo(SysDCacheInvalidateRange_routine.address, from))
        if (c.r0 - kStatus < 0x200) invalidated.push_back({c.r0 - kStatus, c.r1});
    EXPECT_EQ(invalidated, (std::vector<std::pair<u32, u32>>{{0, 2}, {392, 2}, {386, 2}, {134, 2}, {124, 4}}));
}

TEST_F(DrvParamsTest, FrameSendAndAnnounceData) {
    SetState(11);
    Wr(kStatus + kDstWord16, 1);
    nds->Load(kAddress, std::vector<u8>{0x00, 0x09, 0xBF, 0x01, 0x02, 0x03});
    EXPECT_EQ(Run(DrvCmdSend18_routine.address, {kCallback, kAddress, kData, 1501}), 6u);
    // The station address is copied six bytes whole into the frame at the routine's SP; the byte past
    // it never reaches the request.
    Through(SysByteCopy_routine.address, &SysByteCopy);
    nds->ARM9Write8(kAddress + 6, 0xE7);
    const size_t copies = fentest::callLog.calls.size();
    EXPECT_EQ(Run(DrvCmdSend18_routine.address, {kCallback, kAddress, kData, 1500}), 2u);
    const std::vector<fentest::Call> copied = CallsTo(SysByteCopy_routine.address, copies);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].r0, kAddress);
    EXPECT_EQ(copied[0].r1, copied[0].sp);
    EXPECT_EQ(copied[0].r2, 6u);
    SentTo(kCallback);
    EXPECT_EQ(Half(0), 18u);
    EXPECT_EQ(Word(1), 0x01BF0900u);
    EXPECT_EQ(Word(2) & 0xFFFF, 0x0302u);
    EXPECT_EQ(Word(3), kData);
    EXPECT_EQ(Word(4), 1500u);
    // The limit compares signed: a length past a word's sign is below it.
    EXPECT_EQ(Run(DrvCmdSend18_routine.address, {kCallback, kAddress, kData, 0xFFFFFFF0}), 2u);
    SentTo(kCallback);
    EXPECT_EQ(Word(3), kData);
    EXPECT_EQ(Word(4), 0xFFFFFFF0u);
    Wr(kStatus + kDstWord16, 0);
    EXPECT_EQ(Run(DrvCmdSend18_routine.address, {kCallback, kAddress, kData, 16}), 3u);
    // Command 24 copies the data into the overlay's fixed buffer.
    SetState(9);
    for (u32 i = 0; i < 113; i++) nds->ARM9Write8(kData + i, static_cast<u8>(i));
    EXPECT_EQ(CallStack(DrvCmdSend24_routine.address, {kCallback, kData, 113, 0x2424}, {5, 6}), 6u);
    EXPECT_EQ(CallStack(DrvCmdSend24_routine.address, {kCallback, 0, 16, 0x2424}, {5, 6}), 6u);
    EXPECT_EQ(CallStack(DrvCmdSend24_routine.address, {kCallback, kData, 112, 0x2424}, {0xFFFF8005, 0xFFFFFF86}), 2u);
    SentTo(kCallback);
    EXPECT_EQ(Bytes(kFixedBuffer, 112), Bytes(kData, 112));
    for (u32 i = 0; i < 5; i++)
        EXPECT_EQ(Word(1 + i), (std::vector<u32>{kFixedBuffer, 112, 0x2424, 0x8005, 0x86}[i])) << i;
    SetState(8);
    EXPECT_EQ(CallStack(DrvCmdSend24_routine.address, {kCallback, kData, 16, 0}, {0, 0}), 3u);
}

} // namespace
} // namespace drv_params_test
