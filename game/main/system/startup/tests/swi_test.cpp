// Routines that are a software interrupt: the BIOS-call stubs and the debugger
// channel, run through a stand-in BIOS handler in the interpreter.
#include "game/main/system/tests/startup_fixture.h"

namespace startup_test {
namespace {

TEST_F(StartupTest, SoftwareInterruptStubsPassTheirRegistersToTheBiosAndReturn) {
    FEN_REQUIRE_INTERPRETER();
    // High vectors, as on the console; the stand-in BIOS handler there does
    // r0 += 0x40 + (SWI number, from the word the runtime leaves) and returns.
    fen::Mcr(0, 15, 0, 1, 0, 0, fen::Mrc(15, 0, 1, 0, 0) | 1u << 13);
    ASSERT_EQ(nds->arm9.exceptionBase, 0xFFFF0000u);
    const u32 vector = nds->arm9.exceptionBase + 8;
    const u32 handler[] = {
        0xE59FC014, // ldr r12, [pc, #20]    the SWI word's address
        0xE59CC000, // ldr r12, [r12]
        0xE1A0C40C, // mov r12, r12, lsl #8
        0xE1A0CC2C, // mov r12, r12, lsr #24
        0xE080000C, // add r0, r0, r12
        0xE2800040, // add r0, r0, #0x40
        0xE1B0F00E, // movs pc, lr
        0x01FFFEFC, // where the runtime leaves the SWI instruction word
    };
    for (u32 i = 0; i < 8; i++) nds->Poke32(vector + 4 * i, handler[i]);
    // The game calls them in system mode, whose LR the exception does not touch.
    RecompWritePsr(0, 1, 0x1F);
    nds->arm9.R[fen::SP] = kStackTop;
    // clang-format off
    struct Case {
        fen::Routine routine;
        u32 r0, number;
    } cases[] = {
        {BiosWaitByLoop_routine, 100, 0x03},   {BiosSoftReset_routine, 0, 0x00},
        {BiosCpuSet_routine, 0x1000, 0x0B},    {SysDebugCharOut_routine, 0x02100000, 0x12},
        {SysDebugCharIn_routine, 0x55, 0x12},
    };
    // clang-format on
    for (const Case& c : cases) {
        const u32 swis = recomp.swiCount;
        MemoryWatch watch = WatchMemory();
        const GuestCallResult res = Run(c.routine, {c.r0, 0x11, 0x22, 0x33});
        ASSERT_TRUE(res.returned) << std::hex << c.routine.address;
        // The stubs only pass registers; the runtime leaves the SWI instruction for the handler.
        watch.ExpectChanges({fentest::At32(0x01FFFEFC, 0xEF000000 | c.number << 16)});
        EXPECT_EQ(recomp.swiCount, swis + 1);
        EXPECT_EQ(recomp.swiRing[swis & 15].number, c.number);
        const bool charOut = c.routine.address == SysDebugCharOut_routine.address;
        const bool charIn = c.routine.address == SysDebugCharIn_routine.address;
        const u32 r0 = charOut ? 3 : charIn ? 7 : c.r0;
        EXPECT_EQ(res.r0, r0 + c.number + 0x40) << std::hex << c.routine.address;
        if (charOut)
            EXPECT_EQ(res.r1, c.r0) << "the character's address goes in r1";
        else
            EXPECT_EQ(res.r1, 0x11u);
        EXPECT_EQ(res.nextPc, fentest::kTestReturn);
        EXPECT_EQ(nds->arm9.R[fen::SP], kStackTop);
    }
}

} // namespace
} // namespace startup_test
