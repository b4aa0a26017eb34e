#include <gtest/gtest.h>

#include <vector>

#include "core/arm/decode.h"
#include "runtime/kit.h"
#include "test_console.h"

// Routines of a small fixture program: the caller's ARM code sits in guest
// memory at 0x02010000, its callees elsewhere.
FEN_ROUTINE(KitCaller, 0x02010000, kMainProgram, 0);
FEN_ROUTINE(KitCallee, 0x02020000, kMainProgram, 0);
FEN_ROUTINE(KitThumbCallee, 0x02020100, kMainProgram, 1);
FEN_ROUTINE(KitUnwritten, 0x02020200, kMainProgram, 0);
FEN_ROUTINE(KitJumpTable, 0x02020400, kMainProgram, 0);

namespace {

using namespace fentest;
using fen::u32;

std::vector<u32> calls;

using Tessarin::ArmDecode::EncodeBl;

class KitTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        AttachWithoutBinding(*nds);
        nds->arm9Target = ~0ull; // no slice ends while these natives run unbound
        calls.clear();
    }
};

TEST_F(KitTest, ReturnAddressesComeFromTheCallersOwnCalls) {
    const u32 caller = 0x02010000;
    nds->Poke32(caller + 0x00, 0xE92D4010);                          // push {r4, lr}
    nds->Poke32(caller + 0x04, EncodeBl(caller + 0x04, 0x02020000)); // bl KitCallee
    nds->Poke32(caller + 0x08, 0xE12FFF3C);                          // blx r12
    nds->Poke32(caller + 0x0C,
                Tessarin::ArmDecode::EncodeBlxImmediate(caller + 0x0C, 0x02020102)); // blx thumb routine (H bit set)
    nds->Poke32(caller + 0x10, EncodeBl(caller + 0x10, 0x02020000));                 // second bl KitCallee
    nds->Poke32(caller + 0x14, 0xE1A0E00F);                                          // mov lr, pc
    nds->Poke32(caller + 0x18, 0xE12FFF13);                                          // bx r3
    struct Case {
        u32 callee, nth;
        fen::CallKind kind;
        u32 expected;
    } cases[] = {
        {0x02020000, 1, fen::CallKind::Direct, caller + 0x08},
        {0x02020000, 2, fen::CallKind::Direct, caller + 0x14},
        {0x02020000, 3, fen::CallKind::Direct, fen::kFallbackReturn},
        {0x02020103, 1, fen::CallKind::Direct, caller + 0x10},
        {0x02020101, 1, fen::CallKind::Direct, fen::kFallbackReturn}, // BLX lands on 0x02020102
        {0x02030000, 1, fen::CallKind::Direct, fen::kFallbackReturn},
        {0, 1, fen::CallKind::Register, caller + 0x0C},
        {0, 2, fen::CallKind::Register, caller + 0x1C}, // after the BX that follows MOV LR, PC
    };
    for (const Case& c : cases) {
        fen::CallSite site{};
        EXPECT_EQ(fen::ResolveReturn(site, caller, c.callee, c.nth, c.kind), c.expected)
            << std::hex << c.callee << " #" << c.nth;
        EXPECT_EQ(site.caller, caller);
    }
}

TEST_F(KitTest, ThumbCallersGetReturnAddressesWithBitZero) {
    const u32 caller = 0x02010100;
    // bl 0x02010200 (Thumb), blx 0x02020000 (ARM), blx r3
    auto poke = [&](u32 at, Tessarin::ArmDecode::ThumbPair pair) {
        nds->Poke16(at, pair.prefix);
        nds->Poke16(at + 2, pair.suffix);
    };
    poke(caller + 0, Tessarin::ArmDecode::EncodeThumbBl(caller + 0, 0x02010200));
    poke(caller + 6, Tessarin::ArmDecode::EncodeThumbBlx(caller + 6, 0x02020000)); // at +6: PC + 4 is aligned down
    nds->Poke16(caller + 10, 0x4798);                                              // blx r3
    fen::CallSite site{};
    EXPECT_EQ(fen::ResolveReturn(site, caller | 1, 0x02010201, 1, fen::CallKind::Direct), (caller + 4) | 1);
    EXPECT_EQ(fen::ResolveReturn(site, caller | 1, 0x02020000, 1, fen::CallKind::Direct), (caller + 10) | 1);
    EXPECT_EQ(fen::ResolveReturn(site, caller | 1, 0, 1, fen::CallKind::Register), (caller + 12) | 1);
}

TEST_F(KitTest, ScanStopsAtTheNextRegisteredRoutine) {
    std::vector<RegistryEntry> rows = {{0x02010000, 0, kMainProgram, 0, 0, nullptr},
                                       {0x02010008, 0, kMainProgram, 0, 0, nullptr}};
    RecompUseRegistryTable(rows);
    RecompBuildRegistry();
    nds->Poke32(0x0201000C, EncodeBl(0x0201000C, 0x02020000)); // belongs to the next routine
    fen::CallSite site{};
    EXPECT_EQ(fen::ResolveReturn(site, 0x02010000, 0x02020000, 1, fen::CallKind::Direct), fen::kFallbackReturn);
}

// An entry inside a routine does not end it: the routine's calls past the
// entry are still its own.
TEST_F(KitTest, ScanPassesEntriesInsideTheRoutine) {
    std::vector<RegistryEntry> rows = {{0x02010000, 0, kMainProgram, 0, 0, nullptr},
                                       {0x02010004, 0, kMainProgram, fen::kInsideEntry, 0, nullptr},
                                       {0x02010010, 0, kMainProgram, 0, 0, nullptr}};
    RecompUseRegistryTable(rows);
    RecompBuildRegistry();
    nds->Poke32(0x02010008, EncodeBl(0x02010008, 0x02020000));
    nds->Poke32(0x02010014, EncodeBl(0x02010014, 0x02020000)); // the next routine's
    fen::CallSite site{};
    EXPECT_EQ(fen::ResolveReturn(site, 0x02010000, 0x02020000, 1, fen::CallKind::Direct), 0x0201000Cu);
    EXPECT_EQ(fen::ResolveReturn(site, 0x02010000, 0x02020000, 2, fen::CallKind::Direct), fen::kFallbackReturn);
    EXPECT_EQ(fen::ResolveReturn(site, 0x02010004, 0x02020000, 1, fen::CallKind::Direct), 0x0201000Cu);
    EXPECT_NE(RecompLookupNative(0x02010004), nullptr) << "the mark is no enhancement bit";
}

// STM/LDM with ^ from an exception mode reach the user bank's SP and LR.
TEST_F(KitTest, UserBankSpAndLrFromEveryMode) {
    ARMv5& cpu = nds->arm9;
    cpu.CPSR = 0x1F;
    cpu.R[13] = 0x02300000, cpu.R[14] = 0x02001234;
    for (u32 mode : {0x11u, 0x12u, 0x13u, 0x17u, 0x1Bu, 0x1Fu}) {
        SCOPED_TRACE(mode);
        RecompWritePsr(0, 1, 0xC0 | mode);
        u32* user = fen::UserSpLr();
        EXPECT_EQ(user[0], 0x02300000u);
        EXPECT_EQ(user[1], 0x02001234u);
        user[0] += 8; // written through, seen back in system mode
        RecompWritePsr(0, 1, 0x1F);
        EXPECT_EQ(cpu.R[13], 0x02300008u);
        cpu.R[13] = 0x02300000;
    }
}

// STM/LDM take one host copy when the run stays on one fast page, else word by
// word; both must leave the same words and registers. Low SP bits are kept in
// SP and ignored for the addresses, as on the ARM9.
TEST_F(KitTest, PushAndPopRunsAcrossPagesAndUnalignedStacks) {
    struct Case {
        u32 sp, mask;
    } cases[] = {
        {0x02300100, 1u << 4 | 1u << 5 | 1u << 14},           // inside one page
        {0x02301008, 0x5FF0},                                 // r4-r12, LR across 0x02301000
        {0x02302002, 1u << 0 | 1u << 1 | 1u << 2 | 1u << 14}, // unaligned, across 0x02302000
        {0x023FFFFC, 1u << 3},                                // one word below a page end
        {0x02303000, 0x7FFF},                                 // r0-r14, SP's own slot included
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "sp " << c.sp << " mask " << c.mask);
        fen::Block block;
        fen::RegsIn(block.regs);
        u32* r = block.regs;
        for (u32 i = 0; i < 13; i++) r[i] = 0x1000 + i;
        r[fen::SP] = c.sp, r[fen::LR] = 0x02004444;
        const u32 count = static_cast<u32>(__builtin_popcount(c.mask));
        fen::Push(r, c.mask);
        ASSERT_EQ(r[fen::SP], c.sp - 4 * count);
        u32 at = (c.sp - 4 * count) & ~3u;
        for (u32 i = 0; i < 15; i++)
            if (c.mask >> i & 1) {
                EXPECT_EQ(nds->Peek32(at), i == fen::SP ? c.sp : i == fen::LR ? 0x02004444u : 0x1000 + i) << i;
                at += 4;
            }
        for (u32 i = 0; i < 13; i++) r[i] = 0;
        r[fen::LR] = 0;
        EXPECT_EQ(fen::Pop(r, c.mask), 0u); // no PC in the mask
        EXPECT_EQ(r[fen::SP], c.sp);
        for (u32 i = 0; i < 13; i++) EXPECT_EQ(r[i], c.mask >> i & 1 ? 0x1000 + i : 0u) << i;
        EXPECT_EQ(r[fen::LR], c.mask >> fen::LR & 1 ? 0x02004444u : 0u);
        fen::RegsOut(r);
    }
}

TEST_F(KitTest, PushAndPopUseTheGuestStackLikeStmfdAndLdmfd) {
    fen::Block block;
    fen::RegsIn(block.regs);
    u32* r = block.regs;
    r[fen::SP] = 0x02300000;
    r[4] = 4, r[5] = 5, r[fen::LR] = 0x02001234;
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    EXPECT_EQ(r[fen::SP], 0x022FFFF4u);
    EXPECT_EQ(nds->Peek32(0x022FFFF4), 4u); // lowest register at the lowest address
    EXPECT_EQ(nds->Peek32(0x022FFFF8), 5u);
    EXPECT_EQ(nds->Peek32(0x022FFFFC), 0x02001234u);
    r[4] = r[5] = 0;
    EXPECT_EQ(fen::Pop(r, 1u << 4 | 1u << 5 | 1u << 15), 0x02001234u);
    EXPECT_EQ(r[4], 4u);
    EXPECT_EQ(r[5], 5u);
    EXPECT_EQ(r[fen::SP], 0x02300000u);
    // Stack arguments: the fifth parameter sits at the entry SP.
    nds->Poke32(0x02300000, 55);
    nds->Poke32(0x02300004, 66);
    fen::Frame f{0x02010000, 0, 0x02300000};
    EXPECT_EQ(fen::InArg(r, f, 1), 66u);
    r[fen::SP] = 0x022FFF00;
    fen::OutArg(r, 2, 77);
    EXPECT_EQ(nds->Peek32(0x022FFF08), 77u);
    fen::RegsOut(r);
}

TEST(KitArithmetic, FlagsMatchTheArmForAddSubtractAndCarryForms) {
    // clang-format off
    struct Case {
        u32 (*fn)(u32*, u32, u32);
        u32 carryIn, a, b, result, n, z, c, v;
    } cases[] = {
        {fen::Adds, 0, 0xFFFFFFFF, 1, 0, 0, 1, 1, 0},
        {fen::Adds, 0, 0x7FFFFFFF, 1, 0x80000000, 1, 0, 0, 1},
        {fen::Subs, 0, 5, 5, 0, 0, 1, 1, 0},           // CMP equal: C set (no borrow)
        {fen::Subs, 0, 3, 5, 0xFFFFFFFE, 1, 0, 0, 0},  // borrow: C clear
        {fen::Subs, 0, 0x80000000, 1, 0x7FFFFFFF, 0, 0, 1, 1},
        {fen::Adcs, 1, 0xFFFFFFFF, 0, 0, 0, 1, 1, 0},
        {fen::Sbcs, 0, 5, 5, 0xFFFFFFFF, 1, 0, 0, 0},  // 5 - 5 - 1
        {fen::Sbcs, 1, 5, 5, 0, 0, 1, 1, 0},
    };
    // clang-format on
    for (const Case& t : cases) {
        fen::Block b{};
        fen::SetFlags(b.regs, t.carryIn << fen::kFlagC);
        EXPECT_EQ(t.fn(b.regs, t.a, t.b), t.result) << std::hex << t.a << "," << t.b;
        const u32 flags = fen::Flags(b.regs);
        EXPECT_EQ((std::vector<u32>{flags >> 31, flags >> 30 & 1, flags >> 29 & 1, flags >> 28 & 1}),
                  (std::vector<u32>{t.n, t.z, t.c, t.v}))
            << std::hex << t.a << "," << t.b;
    }
}

TEST(KitArithmetic, RegisterShiftsUseTheBottomByteAndNeverFaultOnLargeCounts) {
    // clang-format off
    struct Case {
        u32 (*fn)(u32, u32);
        u32 v, n, expected;
    } cases[] = {
        {fen::Lsl, 1, 31, 0x80000000}, {fen::Lsl, 1, 32, 0},          {fen::Lsl, 1, 0x101, 2},
        {fen::Lsr, 0x80000000, 31, 1}, {fen::Lsr, 0x80000000, 200, 0}, {fen::Asr, 0x80000000, 40, 0xFFFFFFFF},
        {fen::Asr, 0x40000000, 33, 0}, {fen::Ror, 0x12345678, 8, 0x78123456}, {fen::Ror, 0x12345678, 32, 0x12345678},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(c.fn(c.v, c.n), c.expected) << std::hex << c.v << " by " << c.n;
    fen::Block b{};
    EXPECT_EQ(fen::Lsls(b.regs, 0x80000001, 1), 2u);
    EXPECT_TRUE(fen::CS(b.regs));
    EXPECT_EQ(fen::Lsrs(b.regs, 0x80000000, 32), 0u);
    EXPECT_TRUE(fen::CS(b.regs));
    EXPECT_EQ(fen::Lsrs(b.regs, 3, 0), 3u);
    EXPECT_TRUE(fen::CS(b.regs)); // a zero count leaves C alone
    EXPECT_EQ(fen::Clz(0), 32u);
    EXPECT_EQ(fen::Clz(0x00010000), 15u);
    EXPECT_EQ(fen::UMulHi(0xFFFFFFFF, 0xFFFFFFFF), 0xFFFFFFFEu);
    EXPECT_EQ(fen::SMulHi(0xFFFFFFFF, 0xFFFFFFFF), 0u);
    EXPECT_EQ(fen::SMulHi(0x80000000, 2), 0xFFFFFFFFu);
}

TEST(KitArithmetic, LongMultipliesFillBothHalves) {
    struct Case {
        void (*fn)(u32&, u32&, u32, u32);
        u32 lo, hi, a, b, expectedLo, expectedHi;
    } cases[] = {
        {fen::UMull, 7, 7, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000001, 0xFFFFFFFE},
        {fen::SMull, 7, 7, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000001, 0x00000000},
        {fen::SMull, 0, 0, 0x80000000, 2, 0x00000000, 0xFFFFFFFF},
        {fen::UMlal, 0xFFFFFFFF, 0, 1, 1, 0x00000000, 0x00000001}, // carry into the high word
        {fen::SMlal, 5, 0, 0xFFFFFFFF, 3, 2, 0},                   // 5 + (-3)
    };
    for (const Case& c : cases) {
        u32 lo = c.lo, hi = c.hi;
        c.fn(lo, hi, c.a, c.b);
        EXPECT_EQ(lo, c.expectedLo) << std::hex << c.a << "*" << c.b;
        EXPECT_EQ(hi, c.expectedHi) << std::hex << c.a << "*" << c.b;
    }
}

TEST(KitArithmetic, DivisionFollowsTheGamesDivisionRoutines) {
    struct Case {
        u32 n, d, q, r;
    } cases[] = {{7, 2, 3, 1},
                 {static_cast<u32>(-7), 2, static_cast<u32>(-3), static_cast<u32>(-1)},
                 {5, 0, 0, 5},
                 {0x80000000, 0xFFFFFFFF, 0x80000000, 0}};
    for (const Case& c : cases) {
        u32 rem = 0;
        EXPECT_EQ(fen::DivS32(c.n, c.d, &rem), c.q);
        EXPECT_EQ(rem, c.r);
    }
    u32 rem = 0;
    EXPECT_EQ(fen::DivU32(9, 0, &rem), 0u);
    EXPECT_EQ(rem, 9u);
}

} // namespace

// Natives of the fixture routines.
FEN_FUNC(KitCallee) {
    calls.push_back(1);
    FEN_RETURN_LR();
}

FEN_FUNC(KitThumbCallee) {
    calls.push_back(2);
    FEN_RETURN_LR();
}

FEN_FUNC(KitCaller) {
    calls.push_back(0);
    FEN_CALL(KitCallee);
    calls.push_back(r[fen::LR]);
    FEN_RETURN(f.entryLr);
}

// Two jump tables: one over r0, the second over r1 for case 1 of the first.
FEN_FUNC(KitJumpTable) {
    switch (r[0]) {
    case 0: r[0] = 10; break;
    case 1:
        switch (r[1]) {
        case 0: r[0] = 11; break;
        default: FEN_BAD_JUMP(r[1], "table 0x02020480");
        }
        break;
    default: FEN_BAD_JUMP(r[0]);
    }
    FEN_RETURN_LR();
}

namespace {

TEST_F(KitTest, BadJumpNamesTheRoutineAndWhereTheValueCameFrom) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    recomp.regs[0] = 7;
    EXPECT_DEATH(KitJumpTable(), "\\[recomp\\] bad jump 00000007 from r\\[0\\] in KitJumpTable at 02020400\n");
    recomp.regs[0] = 1, recomp.regs[1] = 9;
    EXPECT_DEATH(KitJumpTable(),
                 "\\[recomp\\] bad jump 00000009 from r\\[1\\] \\(table 0x02020480\\) in KitJumpTable at 02020400\n"
                 "\\[recomp\\] last native functions:");
    EXPECT_DEATH(RecompBadJump(5), "\\[recomp\\] bad jump 00000005\n");
}

void RecordingDouble() {
    calls.push_back(99);
    fen::ReturnToLr();
}

TEST_F(KitTest, DirectCallsCanBeRoutedThroughATestRegistry) {
    nds->Poke32(0x02010004, EncodeBl(0x02010004, 0x02020000));
    std::vector<RegistryEntry> rows = {{0x02020000, 0, kMainProgram, 0, 0, RecordingDouble}};
    RecompUseRegistryTable(rows);
    RecompBuildRegistry();
    recomp.regs[fen::LR] = 0x02000444;
    KitCaller();
    EXPECT_EQ(calls, (std::vector<u32>{0, 1, 0x02010008}));
    EXPECT_EQ(recomp.nextPc, 0x02000444u);
    calls.clear();
    recomp.directCallsViaRegistry = true;
    KitCaller();
    EXPECT_EQ(calls, (std::vector<u32>{0, 99, 0x02010008}));
}

TEST_F(KitTest, UnwrittenRoutinesAreNullAndResolveThroughTheRegistry) {
    EXPECT_EQ(&KitUnwritten, nullptr);
    EXPECT_NE(&KitCallee, nullptr);
    std::vector<RegistryEntry> rows = {{0x02020200, 0, kMainProgram, 0, 0, RecordingDouble}};
    RecompUseRegistryTable(rows);
    RecompBuildRegistry();
    recomp.regs[fen::LR] = 0x02000500;
    fen::Invoke(KitUnwritten, KitUnwritten_routine.address);
    EXPECT_EQ(calls, (std::vector<u32>{99}));
}

// A callee's stack arguments lie at its entry SP whatever it pushed since; a
// narrower type keeps the low part of the word, sign-extended for the signed ones.
TEST_F(KitTest, StackArgumentsByFrameOrCurrentSpAndByType) {
    const u32 entrySp = 0x02300000;
    nds->Poke32(entrySp, 0x1234FF80);
    nds->Poke32(entrySp + 4, 0x80000001);
    const fen::Frame f{0x02010000, 0, entrySp};
    recomp.regs[fen::SP] = entrySp - 8;
    EXPECT_EQ(fen::StackArg(2), 0x1234FF80u);
    InBody([&](u32* r) {
        EXPECT_EQ(fen::InArg(r, f, 1), 0x80000001u);
        EXPECT_EQ(fen::InArg<fen::s32>(r, f, 1), -0x7FFFFFFF);
        EXPECT_EQ(fen::InArg<fen::u16>(r, f, 0), 0xFF80u);
        EXPECT_EQ(fen::InArg<fen::u8>(r, f, 0), 0x80u);
        u32 reg = fen::InArg<fen::s16>(r, f, 0);
        EXPECT_EQ(reg, 0xFFFFFF80u);
        reg = fen::InArg<fen::s8>(r, f, 0);
        EXPECT_EQ(reg, 0xFFFFFF80u);
        fen::OutArg(r, 1, 7);
    });
    EXPECT_EQ(nds->Peek32(entrySp - 4), 7u);
}

// Sum of four register and three stack arguments; CMP of the sum with 100.
void SevenArgumentSum() {
    const fen::Frame f{0x02020300, recomp.regs[fen::LR], recomp.regs[fen::SP]};
    InBody([&](u32* r) {
        r[0] = r[0] + r[1] + r[2] + r[3] + fen::InArg(r, f, 0) + fen::InArg(r, f, 1) + fen::InArg(r, f, 2);
        fen::Subs(r, r[0], 100);
    });
    fen::ReturnToLr();
}

TEST_F(KitTest, CallGuestPassesStackArgumentsAndReportsResultsAndFlags) {
    nds->arm9Target = 0;
    std::vector<RegistryEntry> rows = {{0x02020300, 0, kMainProgram, 0, 0, SevenArgumentSum}};
    InstallRegistry(rows);
    nds->arm9.R[13] = 0x02300000;
    const GuestCallResult res = CallGuest(*nds, 0x02020300, {1, 2, 3, 4}, {10, 20, 60});
    EXPECT_TRUE(res.returned);
    EXPECT_EQ(res.r0, 100u);
    EXPECT_EQ(res.z, 1u);
    EXPECT_EQ(res.c, 1u);
    EXPECT_EQ(res.nextPc, fentest::kTestReturn);
    EXPECT_EQ(nds->arm9.R[13], 0x02300000u - 16);
}

// A call site keeps its return address for the rest of the run only: after a
// shutdown the same caller may hold other code.
TEST_F(KitTest, ResolvedCallSitesDoNotOutliveTheRun) {
    const fen::Frame f{0x02010000, 0, 0};
    fen::CallSite site{};
    EXPECT_EQ(fen::ReturnAddress(site, f, 0x02020000, 1, fen::CallKind::Direct), fen::kFallbackReturn);
    nds->Poke32(0x02010008, EncodeBl(0x02010008, 0x02020000));
    EXPECT_EQ(fen::ReturnAddress(site, f, 0x02020000, 1, fen::CallKind::Direct), fen::kFallbackReturn)
        << "cached within the run";
    RecompShutdown();
    AttachWithoutBinding(*nds);
    EXPECT_EQ(fen::ReturnAddress(site, f, 0x02020000, 1, fen::CallKind::Direct), 0x0201000Cu);
}

// A helper's one call site serves each call its routine makes through it: the
// second call must not get the first one's return address.
TEST_F(KitTest, OneSiteKeepsEachNthCallApart) {
    const fen::Frame f{0x02010000, 0, 0};
    nds->Poke32(0x02010004, EncodeBl(0x02010004, 0x02020000));
    nds->Poke32(0x0201000C, EncodeBl(0x0201000C, 0x02020000));
    fen::CallSite site{};
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(fen::ReturnAddress(site, f, 0x02020000, 1, fen::CallKind::Direct), 0x02010008u);
        EXPECT_EQ(fen::ReturnAddress(site, f, 0x02020000, 2, fen::CallKind::Direct), 0x02010010u);
    }
}

} // namespace
