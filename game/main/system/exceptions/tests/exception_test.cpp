#include "game/main/system/tests/checked_irq_test.h"
#include "game/tests/fixture/ipc_test.h"

namespace exception_test {
namespace {

using namespace fentest;

constexpr u32 kVector1 = 0x02110000, kVector2 = 0x02110100, kBlock = 0x02110200, kCtx = 0x02110400;
constexpr u32 kExStackTop = 0x02118000, kArgWord = 0x02110600, kHandlerWord = 0x02110604, kUser = 0x02310000;
constexpr u32 kEntryFrame = 0x02200000, kSysSp = 0x02201000;

class ExceptionTest : public systemtest::CheckedIrqTest {
protected:
    void SetUp() override {
        CheckedIrqTest::SetUp();
        Wr(0x0207AB84, kVector1), Wr(0x0207AB90, kVector2 - 0xFDC), Wr(0x0207AB8C, 0x0207AB94);
        for (u32 pool : {0x0207AB88u, 0x0207AC10u, 0x0207AD20u}) Wr(pool, kBlock);
        Wr(0x0207AC14, kExStackTop), Wr(0x0207ACB8, kCtx), Wr(0x0207AD28, kCtx);
        Wr(0x0207AD24, 0x9F), Wr(0x0207AD2C, kArgWord), Wr(0x0207AD30, kHandlerWord), Wr(0x0207AD34, 0x0207AD0C);
        Fake(SysProtectionUnitEnable_routine.address, [this](u32*) { events.push_back(1); });
        Fake(SysProtectionUnitDisable_routine.address, [this](u32*) { events.push_back(2); });
        Fake(kUser, [this](u32* r) {
            events.push_back(3);
            userArgs = {r[0], r[1], RecompReadPsr(0) & 0xFF, r[fen::SP]};
            r[4] = 0xDEAD; // a handler may use any register
        });
    }
    // The CPU as the exception entry leaves it: system mode interrupted, the
    // exception mode's SP at the four-word entry frame.
    void EnterException(u32 mode, u32 spBit) {
        ARMv5& cpu = nds->arm9;
        cpu.CPSR = 0x1F;
        cpu.R[13] = kSysSp, cpu.R[14] = 0x02004444;
        RecompWritePsr(0, 0xF, 0x80 | mode);
        cpu.R[13] = kEntryFrame | spBit;
        cpu.R[14] = 0x02005554;
        for (u32 i = 4; i <= 11; i++) cpu.R[i] = 0x40 + i;
        const u32 entry[4] = {0x8765E0E0, 0x6000001F, 0x9ABC1212, 0x02006660}; // whole words
        for (u32 i = 0; i < 4; i++) Wr(kEntryFrame + 4 * i, entry[i]);
    }
    std::vector<u32> events, userArgs;
};

TEST_F(ExceptionTest, InitKeepsAResidentHandlerOrInstallsItsOwn) {
    struct Case {
        u32 vector;
        bool resident;
    } cases[] = {{0x02700000, true},  {0x02600000, true},  {0x027FFFFF, true},
                 {0x02800000, false}, {0x02000000, false}, {0x025FFFFC, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vector);
        Wr(kVector1, c.vector), Wr(kVector2, 0x1111), Wr(kBlock, 0x3333), Wr(kBlock + 4, 0x4444),
            Wr(kBlock + 8, 0x02222222); // a user handler's address: cleared whole
        MemoryWatch watch = WatchMemory();
        Run(SysExceptionInit_routine.address, {});
        // The resident handler kept (or 0) and both vectors ours otherwise; the user handler off; +4 left.
        std::vector<ChangedBytes> changes = {At32(kBlock, c.resident ? c.vector : 0), At32(kBlock + 8, 0)};
        if (!c.resident) changes.push_back(At32(kVector1, 0x0207AB94)), changes.push_back(At32(kVector2, 0x0207AB94));
        watch.ExpectChanges(changes);
    }
}

TEST_F(ExceptionTest, UndefinedInstructionRecordsTheContextAndStops) {
    constexpr u32 kR0 = 0x00A000A0; // r0-r3 are words past a halfword, recorded whole
    Wr(kBlock, 0), Wr(kBlock + 8, 0);
    EnterException(0x1B, 1);
    PlantDistinct(kCtx, 132); // every word the record takes shows, and the words it skips stay
    maxSlices = 200;
    expectHang = true;
    MemoryWatch watch = WatchMemory();
    OnGame([&] {
        recomp.regs[12] = 0xCCCC;
        ExpectsConvention(Convention::TakesRegisters(), "records the registers of the exception as they are");
        Call(SysExceptionHandler_routine.address, {kR0, kR0 + 0x10001, kR0 + 0x20002, kR0 + 0x30003});
    });
    EXPECT_FALSE(finished);
    // The exception-stack frame: r0-r3, sp, lr.
    const u32 frame = kExStackTop - 24;
    std::vector<ChangedBytes> record{At32(kCtx, 0x6000001F),      At32(kCtx + 52, 0x9ABC1212),
                                     At32(kCtx + 56, kSysSp),     At32(kCtx + 60, 0x02004444),
                                     At32(kCtx + 64, 0x02006660), At32(kCtx + 100, 0x8765E0E0),
                                     At32(kCtx + 108, 1),         At32(kCtx + 112, frame)};
    for (u32 i = 0; i < 4; i++) record.push_back(At32(kCtx + 4 + 4 * i, kR0 + 0x10001 * i));
    for (u32 i = 4; i <= 11; i++) record.push_back(At32(kCtx + 4 + 4 * i, 0x40 + i));
    // The handler's status word (its mode checked below) and the saved status of the interrupted mode (system
    // mode has none to read) as left.
    watch.ExpectChanges(
        record +
        watch.AsLeftWithin({{kCtx + 116, kCtx + 120}, {kCtx + 124, kCtx + 128}, {kExStackTop - 64, kExStackTop}}));
    const u32 expectFrame[6] = {kR0,           kR0 + 0x10001,   kR0 + 0x20002,
                                kR0 + 0x30003, kEntryFrame | 1, fentest::kTestReturn};
    for (u32 i = 0; i < 6; i++) EXPECT_EQ(Rd(frame + 4 * i), expectFrame[i]) << i;
    EXPECT_EQ(Rd(kCtx + 0), 0x6000001Fu);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Rd(kCtx + 4 + 4 * i), kR0 + 0x10001 * i);
    for (u32 i = 4; i <= 11; i++) EXPECT_EQ(Rd(kCtx + 4 + 4 * i), 0x40 + i);
    EXPECT_EQ(Rd(kCtx + 52), 0x9ABC1212u);
    EXPECT_EQ(Rd(kCtx + 56), kSysSp);
    EXPECT_EQ(Rd(kCtx + 60), 0x02004444u);
    EXPECT_EQ(Rd(kCtx + 64), 0x02006660u);
    EXPECT_EQ(Rd(kCtx + 100), 0x8765E0E0u);
    EXPECT_EQ(Rd(kCtx + 108), 1u);
    EXPECT_EQ(Rd(kCtx + 112), frame);
    EXPECT_EQ(Rd(kCtx + 116) & 0xFF, 0x9Bu);
    EXPECT_EQ(nds->arm9.CPSR & 0x1F, 0x1Bu); // still in the exception mode, looping
    EXPECT_TRUE(events.empty());
}

TEST_F(ExceptionTest, UserHandlerRunsInThePoolModeWithTheProtectionUnitOn) {
    // The block's user handler an address past a halfword, as installed.
    Wr(kBlock, 0), Wr(kBlock + 8, kUser), Wr(kHandlerWord, kUser), Wr(kArgWord, 0x80C05A5A);
    EnterException(0x17, 0);
    maxSlices = 200;
    expectHang = true;
    OnGame([&] { Call(SysExceptionHandler_routine.address, {0, 0, 0, 0}); });
    EXPECT_EQ(events, (std::vector<u32>{1, 3, 2}));
    // The unit on, the user handler given (context, its argument word), then the unit off.
    ExpectCallsAmong({SysProtectionUnitEnable_routine.address, kUser, SysProtectionUnitDisable_routine.address},
                     {{SysProtectionUnitEnable_routine.address, {}},
                      {kUser, {kCtx, 0x80C05A5A}},
                      {SysProtectionUnitDisable_routine.address, {}}});
    ASSERT_EQ(userArgs.size(), 4u);
    EXPECT_EQ(userArgs[0], kCtx);
    EXPECT_EQ(userArgs[1], 0x80C05A5Au);
    EXPECT_EQ(userArgs[2], 0x9Fu);
    // On the exception stack, below the frame and the dispatch's saved words.
    EXPECT_LT(userArgs[3], kExStackTop - 24);
    EXPECT_GT(userArgs[3], kExStackTop - 64);
    EXPECT_EQ(nds->arm9.CPSR & 0x1F, 0x17u);
    RecompWritePsr(0, 0xF, 0x9F); // the system-mode stack pointer was given back
    EXPECT_EQ(nds->arm9.R[13], kSysSp);
}

TEST_F(ExceptionTest, AResidentHandlerRunsFirstAndOtherModesSkipTheContext) {
    Wr(kBlock, 0x02700000), Wr(kBlock + 8, 0);
    Fake(0x02700000, [this](u32* r) {
        events.push_back(9);
        EXPECT_EQ(r[fen::LR], 0x0207ABB0u);
    });
    EnterException(0x13, 0); // supervisor: no context record
    Wr(kCtx, 0x77);
    maxSlices = 200;
    expectHang = true;
    MemoryWatch watch = WatchMemory();
    OnGame([&] { Call(SysExceptionHandler_routine.address, {0, 0, 0, 0}); });
    // The frame on the exception stack alone: no context record, nothing else.
    watch.ExpectChanges(watch.AsLeftWithin({{kExStackTop - 64, kExStackTop}}));
    EXPECT_EQ(events, (std::vector<u32>{9}));
    EXPECT_EQ(Rd(kCtx), 0x77u);
}

} // namespace
} // namespace exception_test
