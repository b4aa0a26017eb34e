// The worker's own routines on a real console with the real copy, compare
// and string routines, session stop and status report; the thread sleep is a
// double (no thread service here) and the case code behind the three tables
// is a double at its target that checks what it is handed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov02/peer_protocol/peer_core/tests/peer_fixture.h"

namespace worker_loop_test {
namespace {
using namespace peertest;
using Bytes_ = std::vector<u8>;

class TlibWorkerLoopTest : public PeerTest {
protected:
    static constexpr u32 kOut = 0x02160000, kText = 0x02160100, kStored = 0x02160200, kOwnVar = 0x02160210,
                         kGame4 = 0x02160220, kHw = 0x02160230, kControl = 0x02161000, kParams = 0x02161100,
                         kStateBlock = 0x02161200, kCaseTarget = 0x023321A0, kStatusFn = 0x02390300;
    void SetUp() override {
        PeerTest::SetUp();
        Plant32(0x02331FA0, kGame4), Plant32(0x02331FA4, kStored), Plant32(0x02331FA8, kOwnVar);
        PlantBytes(kGame4, {0xDE, 0xAD, 0xBE, 0xEF});
        // SysFixedBytes6Copy's source and copy routine.
        Plant32(0x0207BA04, kHw), Plant32(0x0207BA00, SysByteCopy_routine.address);
        Plant32(0x02332708, kStateBlock);
        for (u32 pool : {0x023327A0u, 0x023327D4u, 0x023315E4u, 0x023343A4u, 0x023343D8u}) Plant32(pool, kControl);
        for (u32 pool : {0x023327D8u, 0x023343A8u}) Plant32(pool, kParams);
        Fill(kControl, 0x80, 0), Fill(kParams, 0x20, 0), Fill(kStateBlock, 0x40, 0);
        Plant32(kControl + 124, kStatusFn);
        Fake(kStatusFn, [this](u32* r) {
            reports.push_back({RecompRead32(r[0]), RecompRead32(r[0] + 4), RecompRead32(r[0] + 8)});
            return 0x42u;
        });
        Fake(SysThreadSleep_routine.address, [this](u32* r) {
            sleeps.push_back(r[0]);
            if (sleeps.size() == stopAfter) RecompWrite32(kControl + 16, 0x00010000);
            RecompWrite32(kStateBlock + 28, stateAfterSleep);
        });
        // The case code lies before its tables: their entries are negative (sign-extended) offsets.
        AddRows({RegistryEntry{kCaseTarget, 1, 2, 0, 0, &CaseCode}});
        caseRegs.clear();
        caseResult = 0x33;
    }
    // The case code: notes its registers and returns through the epilogue of the routine it continues.
    static void CaseCode() {
        u32* r = recomp.regs;
        caseRegs = {r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[fen::LR], r[fen::SP]};
        FinishAs(epilogue);
        r[0] = caseResult;
    }
    static inline u32 caseResult = 0x33;
    static inline std::vector<u32> caseRegs;
    static inline Epilogue epilogue;
    std::vector<std::vector<u32>> reports;
    std::vector<u32> sleeps;
    size_t stopAfter = 0;
    u32 stateAfterSleep = 20;
};

TEST_F(TlibWorkerLoopTest, PairRecordPutsTheLargerAddressFirst) {
    struct Case {
        Bytes_ stored, first, second;
    };
    PlantBytes(kHw, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15});
    const Bytes_ own = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
    for (const Case& c : {Case{{0x12, 0x20, 0x30, 0x40, 0x50, 0x60}, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}, own},
                          Case{{0x02, 0x10, 0x30, 0x40, 0x50, 0x60}, own, {0x00, 0x10, 0x30, 0x40, 0x50, 0x60}},
                          Case{{0x12, 0x11, 0x12, 0x13, 0x14, 0x15}, own, own}}) {
        PlantBytes(kStored, c.stored);
        Fill(kOut, 17, 0xEE);
        PlantDistinct(kOwnVar, 6);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibPairRecordBuild_routine, {kOut}).r0, 1u);
        Bytes_ want = c.first;
        want.insert(want.end(), c.second.begin(), c.second.end());
        want.insert(want.end(), {0xDE, 0xAD, 0xBE, 0xEF});
        // The record's 16 bytes and the own address kept in its word; the stored address not changed.
        watch.ExpectChanges({{kOut, want}, {kOwnVar, own}});
    }
}

TEST_F(TlibWorkerLoopTest, HexDecodeTakesLowerCaseLettersAndHandsDigitsOver) {
    struct Case {
        std::string text;
        u32 result;
        Bytes_ out;
    };
    for (const Case& c : {Case{"abcdef", 1, {0xAB, 0xCD, 0xEF, 0xEE}}, Case{"abcde", 1, {0xAB, 0xCD, 0xEE}},
                          Case{"abg", 0, {0xAB, 0xEE}}, Case{"", 1, {0xEE}}, Case{"ab z", 0, {0xAB, 0xEE}}}) {
        SCOPED_TRACE(c.text);
        Fill(kOut, 8, 0xEE);
        PlantString(kText, c.text);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibHexDecode_routine, {kOut, kText, static_cast<u32>(c.text.size())}).r0, c.result);
        // Each whole pair as a byte (an odd last digit and a refused character write nothing).
        watch.ExpectChanges({{kOut, Bytes_(c.out.begin(), c.out.end() - 1)}});
    }
    EXPECT_TRUE(caseRegs.empty());
    // A digit's case lies far enough before the table that its offset needs the whole halfword.
    constexpr u32 kFarCase = 0x02332000;
    AddRows({RegistryEntry{kFarCase, 1, 2, 0, 0, &CaseCode}});
    for (u32 ch = '0'; ch < '0' + 23; ch++) Put16(0x023321B6 + 2 * (ch - '0'), kFarCase - 0x023321B8);
    PlantString(kText, "ab7f");
    epilogue = {0, 0xF0, false}; // push {r4-r7}; a leaf
    EXPECT_EQ(Call(TlibHexDecode_routine, {kOut, kText, 4}).r0, 0x33u);
    ASSERT_EQ(caseRegs.size(), 10u);
    EXPECT_EQ(std::vector<u32>(caseRegs.begin(), caseRegs.begin() + 8),
              (std::vector<u32>{kOut, '7', 0, 2, 4, kText, kFarCase - 0x023321B8, 31}));
    EXPECT_EQ(caseRegs[8], fentest::kTestReturn) << "LR the caller's";
    EXPECT_EQ(Peek8(kOut), 0xABu);
}

TEST_F(TlibWorkerLoopTest, StateSelectCopiesTheTextAndRefusesStatesAbove3) {
    const u32 dst = 0x02162000, src = 0x02162100, state = 0x02162200;
    Plant32(0x023323A0, dst), Plant32(0x023323A4, src), Plant32(0x023323A8, state);
    PlantString(src, "gloam.cfg");
    Plant32(0x02089754, 0xFEFEFEFF), Plant32(0x02089758, 0x80808080); // the string copy's zero-byte test
    // The last state of the table is 3: 4 is the first refused.
    for (u32 s : {4u, 100u, 0x80000000u}) {
        PlantDistinct(dst, 16, 0x31);
        Plant32(state, s);
        // The text copied with its terminator, nothing else.
        EXPECT_EQ(CallChanging(TlibStateSelect_routine, {},
                               {{dst, Bytes_{'g', 'l', 'o', 'a', 'm', '.', 'c', 'f', 'g', 0}}}),
                  static_cast<u32>(-7));
    }
    for (u32 k = 0; k < 4; k++) Put16(0x0233225E + 2 * k, kCaseTarget - 0x02332260);
    Plant32(state, 3);
    epilogue = {40, 0xF8, true}; // push {r3-r7, lr}, 40 bytes of locals
    PlantDistinct(dst, 16, 0x31);
    EXPECT_EQ(
        CallChanging(TlibStateSelect_routine, {}, {{dst, Bytes_{'g', 'l', 'o', 'a', 'm', '.', 'c', 'f', 'g', 0}}}),
        0x33u);
    EXPECT_EQ(caseRegs[0], kCaseTarget - 0x02332260);
    EXPECT_EQ(caseRegs[1], state);
    EXPECT_EQ(Peek32(caseRegs[9]), 1u) << "the result word at sp+0";
}

TEST_F(TlibWorkerLoopTest, TheLoopPollsUntilStoppedAndHandsStatesOver) {
    // Stop already requested (any non-zero word): -8 at once, no sleep; the state word 1.
    Plant32(kControl + 16, 0x100), Plant32(kStateBlock + 28, 0x5A5A5A5A);
    EXPECT_EQ(CallChanging(TlibWorkerLoop_routine, {}, {At32(kStateBlock + 28, 1)}), static_cast<u32>(-8));
    EXPECT_TRUE(sleeps.empty());
    // States above 10 (unsigned) repeat the poll until the stop request (11 the first of them).
    for (u32 after : {11u, 20u, 0x80000000u}) {
        Plant32(kControl + 16, 0), sleeps.clear();
        stopAfter = 3, stateAfterSleep = after;
        // The sleep's double sets the state and, at its third call, the stop request.
        EXPECT_EQ(CallChanging(TlibWorkerLoop_routine, {},
                               {At32(kStateBlock + 28, after), At32(kControl + 16, 0x00010000)}),
                  static_cast<u32>(-8));
        EXPECT_EQ(sleeps, (std::vector<u32>{500, 500, 500}));
    }
    // A state of the table goes to its case code with the frame set up.
    for (u32 s = 0; s < 11; s++) Put16(0x023323F6 + 2 * s, kCaseTarget - 0x023323F8);
    Plant32(kControl + 16, 0), sleeps.clear(), stopAfter = 0, stateAfterSleep = 10;
    epilogue = {44, 0xF0, true}; // push {r4-r7, lr}, 44 bytes of locals
    EXPECT_EQ(Call(TlibWorkerLoop_routine, {}).r0, 0x33u);
    ASSERT_EQ(caseRegs.size(), 10u);
    EXPECT_EQ(caseRegs[0], kCaseTarget - 0x023323F8);
    EXPECT_EQ(caseRegs[4], 0u) << "r4 the socket, none yet";
    EXPECT_EQ(caseRegs[6], 0u) << "r6 the done flag";
    EXPECT_EQ(Peek32(caseRegs[9] + 8), static_cast<u32>(-5)) << "the result slot";
}

TEST_F(TlibWorkerLoopTest, TheBodyStoresTheResultAndEndStatus) {
    // The loop stopped by request (-8), or its case code ending it with 1: status 6 only for 1.
    for (u32 s = 0; s < 11; s++) Put16(0x023323F6 + 2 * s, kCaseTarget - 0x023323F8);
    epilogue = {44, 0xF0, true};
    struct Case {
        u32 stop, loopResult, status;
    };
    for (const Case& c : {Case{1, static_cast<u32>(-8), 7}, Case{0, 1, 6}, Case{0, 2, 7}}) {
        SCOPED_TRACE(c.loopResult);
        reports.clear(), sleeps.clear();
        Plant32(kControl + 16, c.stop), Plant32(kStateBlock + 28, 0x5A5A5A5A);
        PlantDistinct(kControl + 56, 4, 0x41), PlantDistinct(kControl + 120, 4, 0x43), Plant32(kParams + 12, 55);
        caseResult = c.loopResult, stateAfterSleep = 4;
        const u32 state = c.stop ? 1 : 4;
        EXPECT_EQ(CallChanging(TlibWorkerMain_routine, {},
                               {At32(kControl + 120, c.loopResult), At32(kControl + 56, c.status),
                                At32(kParams + 12, ~0u), At32(kStateBlock + 28, state)}),
                  0x42u);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], (std::vector<u32>{c.status, ~0u, c.loopResult}));
    }
}

} // namespace
} // namespace worker_loop_test
