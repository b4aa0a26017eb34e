// The start-up, the frame loop and the step control accessors, on the
// overlay-2 fixture; the key and touch readers run for real (recorded in
// the call order) over a planted input record and sample ring; the set-up,
// teardown, lid and frame-wait routines the loop calls (untranslated, or
// asking the hardware or the ARM7) are recording doubles.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"
#include "game/tests/fixture/main_services.h"

namespace startup_test {
namespace {
using namespace ov02test;

// The key and touch readers over their planted words (no key held, no
// touch, the touch panel not calibrated), recorded as they run.
template <class Base>
class WithInput : public Base {
protected:
    static constexpr u32 kBlock = 0x02100500, kRecord = 0x02100540, kKeysA = 0x02100580, kKeysB = 0x02100584,
                         kCounters = 0x02100590, kTpState = 0x021005C0;
    void UseInput() {
        this->Plant32(0x0234EA0C, kKeysA), this->Plant32(0x0234EA10, kKeysB), this->Plant32(0x0234EA18, 0x2FFF);
        this->Plant32(0x0234EA14, kBlock), this->Plant32(0x0234EBB8, kBlock), this->Plant32(0x0234EA1C, kCounters);
        this->Fill(kBlock, 8, 0), this->Plant32(kBlock + 4, kRecord);
        this->Fill(kRecord, 64, 0), this->Fill(kCounters, 16, 0);
        this->Plant32(kKeysA, 0), this->Plant32(kKeysB, 0);
        this->Plant32(0x020811E4, kTpState);
        this->Fill(kTpState, 64, 0);
        Through(Ov2KeyInput_routine.address, &Ov2KeyInput);
        Through(Ov2TouchInput_routine.address, &Ov2TouchInput);
    }
    // A recording row at an overlay-2 address that runs the real routine.
    void Through(u32 address, void (*real)()) {
        ASSERT_NE(real, nullptr) << "not translated";
        this->MarkPassThrough(address);
        this->Ov2Double(address, [real](u32*) { fentest::RunReal(real); });
    }
};


class Ov2StartupTest : public WithInput<ov29services::WithMainServices<Ov2Test>> {
protected:
    // The steps: test addresses clear of the overlay's routines.
    static constexpr u32 kStepA = 0x02390A00, kStepB = 0x02390A10, kStepC = 0x02390A20, kStepD = 0x02390A30;
    static constexpr u32 kGlueValue = 0x5A5A0001, kGlueSaved = 0x00C0FFEE, kQueueTask = 0x0233A400;

    void SetUp() override {
        WithMainServices::SetUp();
        Plant32(0x02338954, kGlueValue);
        Plant32(0x02338958, kStepA);
        // Overlay 0 has no translation: the three routines it is asked for.
        Spy(SvcqLinkShutdown_routine.address);
        Spy(Ovl0StartHook_routine.address);
        Returns(SysgGlueWordB_routine.address, kGlueSaved);
        Spy(SysgGlueWordSet_routine.address);
        // The set-up, the teardown, the lid watch and the input readers have no translation.
        for (u32 a : {Ov2InitSystem_routine.address, Ov2InitDisplay_routine.address, Ov2InitSound_routine.address,
                      Ov2Shutdown_routine.address, Ov2LidWatch_routine.address})
            Ov2Double(a);
        UseInput();
        // The frame wait and the power manager's value (both ask the hardware or the ARM7):
        // the value is 15 already, so nothing is set.
        Spy(SysWaitVBlank_routine.address);
        Fake(SysPmValueGet_routine.address, [](u32* r) {
            RecompWrite32(r[0], 15);
            return 0u;
        });
        Spy(SysPmValueSet_routine.address);
        // Queue 0 with one task that notes each run.
        PlantQueues(4);
        UseListDoubles();
        Ov2Double(kQueueTask);
    }
    // The calls of the loop in order, as addresses.
    std::vector<u32> Order() { return CallOrder(); }
};


TEST_F(Ov2StartupTest, ModeCheckAcceptsModesZeroToSixWithTheirFlagBits) {
    struct Case {
        u32 mode, flags, accepted;
    };
    const Case cases[] = {
        {0, 0x10, 1}, {0, 0, 0}, {3, 0x10, 0}, {1, 0x20, 0}, {0, 0x30, 0},  {2, 2, 0},    {2, 1, 1},
        {1, 0, 1},    {6, 0, 1}, {7, 0, 0},    {~0u, 0, 0},  {0x106, 0, 0}, {4, 0xF0, 0}, {0, 0x11, 1},
    };
    for (const Case& c : cases) {
        PlantDistinct(kStepControl, 32, c.mode);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2ModeCheck_routine, {c.mode, c.flags}).r0, c.accepted) << c.mode << " " << c.flags;
        // Both kept whatever the answer: the mode as a byte, the flags whole.
        watch.ExpectChanges({At8(kStepControl + kStepMode, c.mode), At32(kStepControl + kStepFlags, c.flags)});
    }
}

TEST_F(Ov2StartupTest, RefusedModeReturnsMinusOneAndSetsNothingUp) {
    for (u32 mode : {7u, ~0u}) {
        ForgetCalls();
        PlantDistinct(kStepControl, 32, mode);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2Main_routine, {0x02200000, mode, 0}).r0, ~0u);
        EXPECT_TRUE(Order().empty());
        // The end flag and the current step are not touched.
        watch.ExpectChanges({At32(kStepControl + kStepArea, 0x02200000), At8(kStepControl + kStepMode, mode),
                             At32(kStepControl + kStepFlags, 0)});
    }
}

TEST_F(Ov2StartupTest, FrameLoopRunsOneStepPerFrameUntilAStepEndsIt) {
    std::vector<u32> steps;
    Ov2Fake(kStepA, [&](u32* r) {
        steps.push_back(kStepA);
        EXPECT_EQ(r[0], kStepA) << "a step is entered with its own address in r0";
        GuestCall(Ov2SetNextStep_routine.address, {kStepB});
        GuestCall(Ov2SetNextStep_routine.address, {kStepC});
    });
    Ov2Fake(kStepB, [&](u32*) { steps.push_back(kStepB); });
    Ov2Fake(kStepC, [&](u32*) {
        steps.push_back(kStepC);
        GuestCall(Ov2SetNextStep_routine.address, {kStepD});
        GuestCall(Ov2RequestEnd_routine.address, {});
    });
    Ov2Fake(kStepD, [&](u32*) { steps.push_back(kStepD); });
    const u32 node = Call(Ov2TaskPost_routine, {0, kQueueTask, 0x77, 120}).r0;
    ForgetCalls();
    PlantDistinct(kStepControl, 32, 1);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2Main_routine, {0x02200000, 1, 1}).r0, 0u); // sub-kind 1: a flag word of its own
    EXPECT_EQ(steps, (std::vector<u32>{kStepA, kStepC}));
    // The step C named last stays current; the touch reader's look through its
    // sample ring ends at 6 mod 5 in every frame. The input readers' own
    // bytes are theirs (the input poll's test sees them).
    watch.ExpectChanges(
        std::vector<ChangedBytes>{At32(kStepControl + kStepArea, 0x02200000), At8(kStepControl + kStepMode, 1),
                                  At32(kStepControl + kStepFlags, 1), At8(kStepControl + kStepEnd, 1),
                                  At32(kStepControl + kStepCurrent, kStepD)} +
        Division(6, 5) +
        watch.AsLeftWithin({{kBlock, kBlock + 8}, {kRecord, kRecord + 64}, {kCounters, kCounters + 16}}));
    // The power value is read into the stack word the reader names.
    const u32 pm = CallsTo(SysPmValueGet_routine.address).at(0).r0;
    EXPECT_EQ(pm, CallsTo(SysPmValueGet_routine.address)[0].sp);
    std::vector<fentest::CallRow> expected = {{SysgGlueWordB_routine.address, {}},
                                              {SysgGlueWordSet_routine.address, {kGlueValue}},
                                              {Ov2InitSystem_routine.address, {}},
                                              {Ov2InitDisplay_routine.address, {}},
                                              {Ov2InitSound_routine.address, {}}};
    for (u32 step : {kStepA, kStepC})
        expected.insert(expected.end(), {{Ov2KeyInput_routine.address, {}},
                                         {Ov2TouchInput_routine.address, {}},
                                         {step, {step}},
                                         {kQueueTask, {node, 0x77}}, // queue 0's task after the step
                                         {Ov2LidWatch_routine.address, {}},
                                         {SysPmValueGet_routine.address, {pm}},
                                         {SysWaitVBlank_routine.address, {}}});
    expected.push_back({Ov2Shutdown_routine.address, {}});
    expected.push_back({SysgGlueWordSet_routine.address, {kGlueSaved}}); // the old glue word goes back
    ExpectCallList(expected);
}

TEST_F(Ov2StartupTest, StartUpRunsTheApplicationOverAnAlignedAreaAndFreesIt) {
    UseGameHeap();
    Plant32(0x0232955C, 0x100);
    // The application's first step sees the work area live and aligned, and ends the loop.
    u32 area = 0;
    Ov2Fake(kStepA, [&](u32*) {
        area = RecompRead32(kStepControl + kStepArea);
        const auto live = LiveBlocks();
        EXPECT_EQ(live.size(), 1u);
        if (live.size() == 1) {
            EXPECT_EQ(live[0].size, 0x100u);
            EXPECT_EQ(live[0].tag, 8u);
            EXPECT_GE(area, live[0].address);
            EXPECT_LT(area, live[0].address + 32);
        }
        GuestCall(Ov2RequestEnd_routine.address, {});
    });
    ForgetCalls();
    Call(Ov2StartUp_routine, {});
    EXPECT_NE(area, 0u);
    EXPECT_EQ(area % 32, 0u);
    EXPECT_EQ(Peek8(kStepControl + kStepMode), 1u) << "mode 1";
    EXPECT_EQ(Peek32(kStepControl + kStepFlags), 0u);
    EXPECT_TRUE(LiveBlocks().empty()) << "the work area is freed";
    // Overlay 0 first, then the application in mode 1 for one frame.
    const u32 pm = CallsTo(SysPmValueGet_routine.address).at(0).r0;
    ExpectCallList({{SvcqLinkShutdown_routine.address, {}},
                    {Ovl0StartHook_routine.address, {}},
                    {SysgGlueWordB_routine.address, {}},
                    {SysgGlueWordSet_routine.address, {kGlueValue}},
                    {Ov2InitSystem_routine.address, {}},
                    {Ov2InitDisplay_routine.address, {}},
                    {Ov2InitSound_routine.address, {}},
                    {Ov2KeyInput_routine.address, {}},
                    {Ov2TouchInput_routine.address, {}},
                    {kStepA, {kStepA}},
                    {Ov2LidWatch_routine.address, {}},
                    {SysPmValueGet_routine.address, {pm}},
                    {SysWaitVBlank_routine.address, {}},
                    {Ov2Shutdown_routine.address, {}},
                    {SysgGlueWordSet_routine.address, {kGlueSaved}}});
}

TEST_F(Ov2StartupTest, PairsHandOverToTheGettersThatAskForThem) {
    constexpr u32 kOut = 0x02101000;
    PlantDistinct(kStepControl, 32);
    MemoryWatch set = WatchMemory();
    Call(Ov2SetPairA_routine, {1, 2});
    Call(Ov2SetPairB_routine, {0, 7});
    set.ExpectChanges({At32(kStepControl + kStepPairA, 1), At32(kStepControl + kStepPairA + 4, 2),
                       At32(kStepControl + kStepPairB, 0), At32(kStepControl + kStepPairB + 4, 7)});
    struct Case {
        const fen::Routine* getter;
        bool first, second;
        u32 want0, want1;
    };
    const Case cases[] = {
        {&Ov2GetPairA_routine, true, true, 1, 2},
        {&Ov2GetPairA_routine, false, true, 0xEEEE, 2},
        {&Ov2GetPairA_routine, false, false, 0xEEEE, 0xEEEE},
        {&Ov2GetPairB_routine, true, false, 0, 0xEEEE},
        {&Ov2GetPairB_routine, true, true, 0, 7},
    };
    for (const Case& c : cases) {
        Plant32(kOut, 0xEEEE), Plant32(kOut + 4, 0xEEEE);
        MemoryWatch watch = WatchMemory();
        Call(*c.getter, {c.first ? kOut : 0, c.second ? kOut + 4 : 0});
        watch.ExpectChanges({At32(kOut, c.want0), At32(kOut + 4, c.want1)}); // a word not asked for stays
    }
}

TEST_F(Ov2StartupTest, NextStepIsAWordAndTheEndFlagAByte) {
    // Among bytes of their own: the step's whole word, the end flag's byte and nothing beside them.
    PlantDistinct(kStepControl, 32, 0x61);
    MemoryWatch next = WatchMemory();
    Call(Ov2SetNextStep_routine, {0x0233ABCD});
    next.ExpectChanges({At32(kStepControl + kStepCurrent, 0x0233ABCD)});
    MemoryWatch end = WatchMemory();
    Call(Ov2RequestEnd_routine, {});
    end.ExpectChanges({At8(kStepControl + kStepEnd, 1)});
}

TEST_F(Ov2StartupTest, ModeAndFlagReaders) {
    struct Case {
        u32 mode, flags, mask, byte0, subKind, flagBit, modeChar;
    };
    const Case cases[] = {
        {0, 0x10, 1, 0, 0, 1, '1'},
        {1, 0x01, 1, 1, 1, 0, '7'},
        {1, 0x20, 2, 1, 0, 1, '2'},
        {2, 0, 1, 2, 0, 0, '3'},
        {5, 0, 1, 5, 0, 0, '6'},
        {6, 0x30, 3, 6, 0, 1, '8'},
        // The top option bit reaches bit 27 of the set; nothing is shifted in above it.
        {2, 0x80000000, 0x08000000, 2, 0, 1, '3'},
        {2, 0x80000000, 0xF0000000, 2, 0, 0, '3'},
    };
    Put8(kStepControl + kStepEnd, 1); // an end asked beside the mode: no part of it
    for (const Case& c : cases) {
        Put8(kStepControl + kStepMode, c.mode);
        Plant32(kStepControl + kStepFlags, c.flags);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2Byte0_routine, {}).r0, c.byte0);
        EXPECT_EQ(Call(Ov2WordGetA_routine, {}).r0, c.subKind);
        EXPECT_EQ(Call(Ov2TestFlagBit_routine, {c.mask}).r0, c.flagBit) << c.flags;
        EXPECT_EQ(Call(Ov2ModeChar_routine, {}).r0, c.modeChar) << c.mode;
        watch.ExpectUnchanged();
    }
}

class Ov2PmValueTest : public WithInput<Ov2Test> {};

TEST_F(Ov2PmValueTest, PowerValueIsHeldAtFifteen) {
    struct Case {
        u32 refused, value;
        bool set;
    };
    // 0x1000F is no 15: the value is a whole word.
    for (const Case& c : {Case{0, 3, true}, Case{0, 15, false}, Case{1, 3, false}, Case{0, 0x1000F, true}}) {
        ForgetCalls();
        Fake(SysPmValueGet_routine.address, [&](u32* r) {
            RecompWrite32(r[0], c.value);
            return c.refused;
        });
        Returns(SysPmValueSet_routine.address, 0);
        MemoryWatch watch = WatchMemory();
        Call(Ov2PmValueKeep_routine, {});
        watch.ExpectUnchanged(); // the value lives on the stack
        const u32 value = CallsTo(SysPmValueGet_routine.address).at(0).r0;
        EXPECT_EQ(value, CallsTo(SysPmValueGet_routine.address)[0].sp);
        std::vector<fentest::CallRow> calls{{SysPmValueGet_routine.address, {value}}};
        if (c.set) calls.push_back({SysPmValueSet_routine.address, {15}});
        ExpectCallList(calls);
    }
}

TEST_F(Ov2PmValueTest, InputPollReadsButtonsThenTouch) {
    UseInput();
    // Both key words count, under the mask (bits 12, 14 and 15 dropped).
    Put16(kKeysA, 0xD441), Put16(kKeysB, 0x2000);
    Put16(kRecord, 30), Put16(kRecord + 2, 40), Put16(kRecord + 4, 1), Put16(kRecord + 6, 0); // sample 0 touched
    // Held the frame before: B and R (bits 1 and 9); the last touch point, its high bytes set so that a
    // narrow copy shows.
    Put16(kRecord + kInputHeld, 0x0202), Put16(kRecord + kInputTouchX, 0x0123), Put16(kRecord + kInputTouchY, 0x0145);
    // The counters of keys not held, which the key reader clears, not 0 already.
    PlantDistinct(kCounters, 14, 3);
    Put8(kCounters + 0, 0), Put8(kCounters + 6, 0), Put8(kCounters + 10, 0), Put8(kCounters + 13, 0);
    MemoryWatch watch = WatchMemory();
    Call(Ov2InputPoll_routine, {});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{Ov2KeyInput_routine.address, Ov2TouchInput_routine.address}));
    // A, Up, X and bit 13 pressed, B and R released; each held key's repeat counter at 1. The touch
    // point moves to its last place and the new one comes from sample 0: touching, just begun
    // (which counts as a repeat), the touch counter at 1.
    watch.ExpectChanges({At16(kRecord + kInputHeld, 0x2441), At16(kRecord + kInputPressed, 0x2441),
                         At16(kRecord + kInputRepeat, 0x2441), At16(kRecord + kInputReleased, 0x0202),
                         At8(kCounters + 0, 1), ZerosAt(kCounters + 1, 5), At8(kCounters + 6, 1),
                         ZerosAt(kCounters + 7, 3), At8(kCounters + 10, 1), ZerosAt(kCounters + 11, 2),
                         At8(kCounters + 13, 1), At16(kRecord + 44, 0x0123), At16(kRecord + 46, 0x0145),
                         At16(kRecord + kInputTouchX, 30), At16(kRecord + kInputTouchY, 40),
                         At8(kRecord + kInputTouchFlags, 7), At8(kBlock + 1, 1)});
}

} // namespace
} // namespace startup_test
