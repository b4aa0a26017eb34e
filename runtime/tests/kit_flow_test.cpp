#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <utility>
#include <vector>

#include "runtime/kit.h"
#include "runtime/tests/test_console.h"

// A call that comes back elsewhere hands the rest of the routine's frame to
// the interpreter: from then on nothing of the routine may run natively, in
// the helper that made the call or in any of its callers. These routines call
// a probe from helpers of every shape; each place that runs after a call
// leaves a mark, and a probe told to divert resumes at guest code that ends
// the frame with its own result.
FEN_ROUTINE(FlowProbe, 0x02030000, kMainProgram, 0);
FEN_ROUTINE(FlowInHelper, 0x02031000, kMainProgram, 0);
FEN_ROUTINE(FlowNested, 0x02031100, kMainProgram, 0);
FEN_ROUTINE(FlowLambda, 0x02031200, kMainProgram, 0);
FEN_ROUTINE(FlowVisitor, 0x02031300, kMainProgram, 0);
FEN_ROUTINE(FlowInCondition, 0x02031400, kMainProgram, 0);
FEN_ROUTINE(FlowHelperReturns, 0x02031500, kMainProgram, 0);
FEN_ROUTINE(FlowTailHelper, 0x02031600, kMainProgram, 0);
FEN_ROUTINE(FlowFallsThrough, 0x02031700, kMainProgram, 0);
FEN_ROUTINE(FlowRunsOn, 0x02031800, kMainProgram, 0);

namespace {

using namespace fentest;
using fen::u32;

using namespace fen::regs;
// The rest of every frame as the interpreter runs it: mov r0, #0x42; pop {pc}.
constexpr u32 kResume = 0x02032000, kResumeResult = 0x42;
constexpr int kProbeMark = 100;

std::vector<int> marks;
int probeCalls, divertAt;

// The probe's double: returns as called, or elsewhere on its divertAt-th call.
void ProbeDouble() {
    marks.push_back(kProbeMark);
    if (++probeCalls == divertAt)
        recomp.nextPc = kResume;
    else
        fen::ReturnToLr();
}

fen::Flow Probe(fen::Frame& f, u32* r, int mark) {
    FEN_CALL(FlowProbe);
    marks.push_back(mark);
    return fen::Flow::Next;
}

fen::Flow ProbeTwice(fen::Frame& f, u32* r) {
    FEN_DO(Probe(f, r, 11));
    marks.push_back(12);
    FEN_DO(Probe(f, r, 13));
    marks.push_back(14);
    return fen::Flow::Next;
}

template <class Visit>
fen::Flow ForEachOfThree(Visit visit) {
    for (u32 i = 0; i < 3; i++) FEN_DO(visit(i));
    return fen::Flow::Next;
}

// Returns from the routine for r0 == 0.
fen::Flow ReturnWhenZero(fen::Frame& f, u32* r) {
    if (r[0] == 0) {
        r[0] = 7;
        FEN_POP_RETURN(0);
    }
    return fen::Flow::Next;
}

// The routine's last stretch: its return is the helper's.
fen::Flow ProbeAndReturn(fen::Frame& f, u32* r) {
    FEN_DO(Probe(f, r, 71));
    r[0] = 1;
    FEN_POP_RETURN(0);
}

} // namespace

FEN_FUNC(FlowInHelper) {
    fen::Push(r, kLr);
    FEN_DO(Probe(f, r, 1));
    marks.push_back(2);
    r[0] = 1;
    FEN_POP_RETURN(0);
}

FEN_FUNC(FlowNested) {
    fen::Push(r, kLr);
    FEN_DO(ProbeTwice(f, r));
    marks.push_back(15);
    r[0] = 1;
    FEN_POP_RETURN(0);
}

FEN_FUNC(FlowLambda) {
    fen::Push(r, kLr);
    const auto probe = [&](int mark) -> fen::Flow {
        FEN_CALL(FlowProbe);
        marks.push_back(mark);
        return fen::Flow::Next;
    };
    FEN_DO(probe(21));
    FEN_DO(probe(22));
    marks.push_back(23);
    r[0] = 1;
    FEN_POP_RETURN(0);
}

FEN_FUNC(FlowVisitor) {
    fen::Push(r, kLr);
    FEN_DO(ForEachOfThree([&](u32 i) -> fen::Flow {
        FEN_CALL(FlowProbe);
        marks.push_back(30 + static_cast<int>(i));
        return fen::Flow::Next;
    }));
    marks.push_back(39);
    r[0] = 1;
    FEN_POP_RETURN(0);
}

// The probe runs for r0 != 0 only, and its answer is r1.
FEN_FUNC(FlowInCondition) {
    fen::Push(r, kLr);
    if (r[0] == 0 || FEN_VALUE(Probe(f, r, 41), r[1]) != 0) marks.push_back(42);
    marks.push_back(43);
    r[0] = 1;
    FEN_POP_RETURN(0);
}

FEN_FUNC(FlowHelperReturns) {
    fen::Push(r, kLr);
    FEN_DO(ReturnWhenZero(f, r));
    marks.push_back(51);
    r[0] = 1;
    FEN_POP_RETURN(0);
}

FEN_FUNC(FlowTailHelper) {
    fen::Push(r, kLr);
    return ProbeAndReturn(f, r);
}

// Faults the checking build stops: a body that ends without leaving, and one
// that runs on after a helper of it has left.
FEN_FUNC(FlowFallsThrough) {
    r[0] = 1;
    return fen::Flow::Next;
}

FEN_FUNC(FlowRunsOn) {
    fen::Push(r, kLr);
    static_cast<void>(Probe(f, r, 81));
    r[0] = fen::Ld32(r, r[fen::SP]);
    FEN_POP_RETURN(0);
}

namespace {

constexpr u32 kStackTop = 0x02300000;

class KitFlowTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        nds->Poke32(kResume, 0xE3A00000 | kResumeResult); // mov r0, #0x42
        nds->Poke32(kResume + 4, 0xE49DF004);             // pop {pc}
        nds->arm9Target = 0;
        nds->arm9.R[13] = kStackTop;
        marks.clear();
        probeCalls = 0;
        const std::pair<fen::Routine, RecompNative> natives[] = {
            {FlowProbe_routine, ProbeDouble},
            {FlowInHelper_routine, FlowInHelper},
            {FlowNested_routine, FlowNested},
            {FlowLambda_routine, FlowLambda},
            {FlowVisitor_routine, FlowVisitor},
            {FlowInCondition_routine, FlowInCondition},
            {FlowHelperReturns_routine, FlowHelperReturns},
            {FlowTailHelper_routine, FlowTailHelper},
            {FlowFallsThrough_routine, FlowFallsThrough},
            {FlowRunsOn_routine, FlowRunsOn},
        };
        rows.clear();
        for (const auto& [routine, native] : natives)
            rows.push_back({routine.address, 0, kMainProgram, 0, 0, native});
        InstallRegistry(rows);
    }
    std::vector<RegistryEntry> rows;
};

TEST_F(KitFlowTest, ACallThatComesBackElsewhereEndsTheWholeRoutine) {
    FEN_REQUIRE_INTERPRETER();
    constexpr int P = kProbeMark;
    const struct Case {
        const char* name;
        fen::Routine routine;
        u32 r0, r1;
        int divertAt; // 0: every call returns as called
        std::vector<int> marks;
        u32 result;
    } cases[] = {
        {"helper", FlowInHelper_routine, 0, 0, 0, {P, 1, 2}, 1},
        {"helper, diverted", FlowInHelper_routine, 0, 0, 1, {P}, kResumeResult},
        {"nested helpers", FlowNested_routine, 0, 0, 0, {P, 11, 12, P, 13, 14, 15}, 1},
        {"nested, first call diverted", FlowNested_routine, 0, 0, 1, {P}, kResumeResult},
        {"nested, second call diverted", FlowNested_routine, 0, 0, 2, {P, 11, 12, P}, kResumeResult},
        {"lambda", FlowLambda_routine, 0, 0, 0, {P, 21, P, 22, 23}, 1},
        {"lambda, second call diverted", FlowLambda_routine, 0, 0, 2, {P, 21, P}, kResumeResult},
        {"visitor lambda", FlowVisitor_routine, 0, 0, 0, {P, 30, P, 31, P, 32, 39}, 1},
        {"visitor, second visit diverted", FlowVisitor_routine, 0, 0, 2, {P, 30, P}, kResumeResult},
        {"condition, short-circuited", FlowInCondition_routine, 0, 0, 1, {42, 43}, 1},
        {"condition, probe false", FlowInCondition_routine, 1, 0, 0, {P, 41, 43}, 1},
        {"condition, probe true", FlowInCondition_routine, 1, 1, 0, {P, 41, 42, 43}, 1},
        {"condition, diverted", FlowInCondition_routine, 1, 1, 1, {P}, kResumeResult},
        {"helper returns from the routine", FlowHelperReturns_routine, 0, 0, 0, {}, 7},
        {"helper goes on", FlowHelperReturns_routine, 5, 0, 0, {51}, 1},
        {"tail helper", FlowTailHelper_routine, 0, 0, 0, {P, 71}, 1},
        {"tail helper, diverted", FlowTailHelper_routine, 0, 0, 1, {P}, kResumeResult},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        divertAt = c.divertAt;
        const GuestCallResult res = CallGuest(*nds, c.routine.address, {c.r0, c.r1});
        ASSERT_TRUE(res.returned);
        EXPECT_EQ(res.nextPc, fentest::kTestReturn);
        EXPECT_EQ(res.r0, c.result);
        EXPECT_EQ(marks, c.marks);
        EXPECT_EQ(nds->arm9.R[13], kStackTop) << "the frame popped once";
        const bool diverted = c.divertAt && std::count(c.marks.begin(), c.marks.end(), P) == c.divertAt;
        EXPECT_EQ(recomp.counters.diverts, diverted ? 1u : 0u);
    }
}

// Run on its own, a helper reports whether it left the routine.
TEST_F(KitFlowTest, AHelperRunInABodySaysWhetherItLeft) {
    AttachWithoutBinding(*nds);
    nds->arm9Target = ~0ull;
    recomp.regs[13] = kStackTop - 4;
    nds->Poke32(kStackTop - 4, 0x02000100);
    fen::Frame f{FlowHelperReturns_routine.address, 0x02000100, kStackTop};
    recomp.regs[0] = 5;
    EXPECT_FALSE(InBody([&](u32* r) { return ReturnWhenZero(f, r); }));
    EXPECT_EQ(recomp.regs[13], kStackTop - 4);
    recomp.regs[0] = 0;
    EXPECT_TRUE(InBody([&](u32* r) { return ReturnWhenZero(f, r); }));
    EXPECT_EQ(recomp.regs[0], 7u);
    EXPECT_EQ(recomp.regs[13], kStackTop);
    EXPECT_EQ(recomp.nextPc, 0x02000100u);
}

#ifdef FEN_CHECK_REGISTER_COPY
TEST_F(KitFlowTest, TheCheckingBuildStopsRoutinesThatRunOnAfterLeavingOrNeverLeave) {
    FEN_REQUIRE_INTERPRETER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    divertAt = 0;
    const GuestCallResult res = CallGuest(*nds, FlowRunsOn_routine.address, {});
    EXPECT_TRUE(res.returned) << "a call that comes back as called lets it run on";
    EXPECT_EQ(res.r0, fentest::kTestReturn);
    SetUp();
    divertAt = 1;
    // __builtin_trap: an invalid instruction
    EXPECT_EXIT(CallGuest(*nds, FlowRunsOn_routine.address, {}), testing::KilledBySignal(SIGILL), "");
    EXPECT_EXIT(CallGuest(*nds, FlowFallsThrough_routine.address, {}), testing::KilledBySignal(SIGILL), "");
}
#endif

} // namespace
