// The per-frame state machine driven with doubles of the interpreter and the
// two resume dispatchers: results by entry state, the pass flag, the
// start-mode-3 stop rule and a saved frame resuming in the same call. Every
// call's stores are checked as the only ones, and the doubles' calls as a
// whole list.
#include "game/overlays/ov11/tests/ov11_test.h"

namespace run_test {
namespace {
using namespace ov11test;

class RunTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        enable_ = PlantPool(0x022DD2BC);
        MakeContext();
        // Dispatchers that keep the wait and end the pass, unless a test says otherwise.
        Ov11Double(ScriptDispatchB_routine.address, fentest::ReturnsValue(0));
        Ov11Double(ScriptDispatchC_routine.address, fentest::ReturnsValue(0));
    }
    // The interpreter returns `results` in turn (each its new state).
    void Interpreter(std::vector<u32> results) {
        Ov11Double(ScriptInterpret_routine.address,
                   [results, i = size_t(0)](u32* r) mutable { r[0] = i < results.size() ? results[i++] : 2; });
    }
    u32 Run() { return Call(ScriptContextRun_routine, {kCtx}).r0; }
    // `n` calls of `address` with the context, in a row.
    static std::vector<CallRow> Times(size_t n, u32 address) { return std::vector<CallRow>(n, {address, {kCtx}}); }
    static constexpr u32 kInterp = ScriptInterpret_routine.address, kB = ScriptDispatchB_routine.address,
                         kC = ScriptDispatchC_routine.address;
    u32 enable_ = 0;
};

TEST_F(RunTest, EntryStatesThatRunNothing) {
    Interpreter({});
    struct Case {
        s32 state;
        u8 enable;
        u32 result;
    } cases[] = {{0, 1, 0}, {1, 1, 1}, {6, 1, 6}, {5, 1, 2}, {4, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        SetFrame(kCtx, false, 0, c.state);
        Put8(enable_, c.enable);
        Put16(Fr(kCtx) + kFrPassFlag, 7);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Run(), c.result);
        diff.ExpectUnchanged();
    }
    ExpectCallList({});
}

TEST_F(RunTest, InstructionsRunUntilAWaitThatGoesOn) {
    Interpreter({2, 2, 3});
    SetFrame(kCtx, false, 0, 2);
    Put16(Fr(kCtx) + kFrPassFlag, 7);
    MemoryWatch diff = WatchMemory();
    EXPECT_EQ(Run(), 2u);
    diff.ExpectChanges({At16(Fr(kCtx) + kFrState, 3), At16(Fr(kCtx) + kFrPassFlag, 0)});
    ExpectFrameWidths(diff);
    std::vector<CallRow> want = Times(3, kInterp);
    want.push_back({kB, {kCtx}});
    ExpectCallList(want);
}

TEST_F(RunTest, ResultsOfTheInstruction) {
    struct Case {
        std::vector<u32> results;
        s32 mode;
        u32 result;
        s32 state;
        bool passCleared;
        std::vector<u32> dispatched; // the dispatchers after the instructions
    } cases[] = {
        {{1}, 0, 1, 1, false, {}},     // stop: the pass flag stays
        {{6}, 0, 6, 6, false, {}},     // finished
        {{2, 5}, 0, 2, 5, true, {}},   // suspended for the per-frame update
        {{2, 3}, 0, 2, 3, true, {kB}}, // waiting for the second dispatcher
        {{4}, 0, 2, 4, true, {}},      // the third dispatcher is off
        {{2}, 3, 1, 1, false, {}},     // a start-mode-3 script stops after each instruction
        {{4}, 3, 2, 4, true, {}},      // ... but a wait is a wait
        {{3}, 3, 2, 3, true, {kB}},
        {{2, 2, 1}, 2, 1, 1, true, {}}, // start mode 2 does not stop
        {{5}, 4, 2, 5, true, {}},
        {{2, 2, 1}, 0x0103, 1, 1, true, {}}, // a halfword mode: 3 only in its low byte is no mode 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.results.back() << " mode " << c.mode);
        ForgetCalls();
        Interpreter(c.results);
        Put8(enable_, 0);
        SetFrame(kCtx, false, c.mode, 2);
        SetFrame(kCtx, true, -1, 0);
        Put16(Fr(kCtx) + kFrPassFlag, 7);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Run(), c.result);
        std::vector<ChangedBytes> want = {At16(Fr(kCtx) + kFrState, static_cast<u32>(c.state))};
        if (c.passCleared) want.push_back(At16(Fr(kCtx) + kFrPassFlag, 0));
        diff.ExpectChanges(want);
        ExpectFrameWidths(diff);
        std::vector<CallRow> calls = Times(c.results.size(), kInterp);
        for (u32 d : c.dispatched) calls.push_back({d, {kCtx}});
        ExpectCallList(calls);
    }
}

TEST_F(RunTest, AnEndWithNothingSavedLeavesTheContextIdle) {
    for (s32 mode : {0, 3}) {
        SCOPED_TRACE(mode);
        ForgetCalls();
        MakeContext();
        Interpreter({0});
        SetFrame(kCtx, false, mode, 2);
        Put16(Fr(kCtx) + kFrPassFlag, 7);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Run(), 0u);
        diff.ExpectChanges(FrameResetBytes(Fr(kCtx)));
        ExpectFrameWidths(diff);
        ExpectCallList(Times(1, kInterp));
    }
}

TEST_F(RunTest, ASavedScriptResumesInTheSameCall) {
    Interpreter({0, 2, 5});
    SetFrame(kCtx, false, 1, 2);
    SetFrame(kCtx, true, 0, 2);
    Plant32(Fr(kCtx, true) + kFrPc, 0x02201234);
    EXPECT_EQ(Run(), 2u);
    ExpectCallList(Times(3, kInterp));
    EXPECT_EQ(ModeOf(kCtx), 0);
    EXPECT_EQ(StateOf(kCtx), 5);
    EXPECT_EQ(Peek32(Fr(kCtx) + kFrPc), 0x02201234u);
    // A restored start-mode-3 frame stops at once.
    ForgetCalls();
    Interpreter({0});
    SetFrame(kCtx, false, 1, 2);
    SetFrame(kCtx, true, 3, 4);
    EXPECT_EQ(Run(), 1u);
    ExpectCallList(Times(1, kInterp));
    EXPECT_EQ(StateOf(kCtx), 1);
    EXPECT_EQ(ModeOf(kCtx), 3);
}

TEST_F(RunTest, DispatchersHandTheScriptBack) {
    struct Case {
        s32 state, mode;
        u8 enable;
        s32 dispatched;
        u32 goOn;
        u32 result;
        size_t instructions, dispatches;
    } cases[] = {
        {3, 0, 0, 2, 1, 2, 2, 1},    // wait over: instructions run on (the double's second one waits)
        {3, 0, 0, 2, 0, 2, 0, 1},    // wait over, but the pass ends
        {3, 3, 0, 2, 1, 1, 0, 1},    // start mode 3 stops when handed back
        {3, 0, 0, 3, 1, 2, 0, 2},    // still waiting with go-on: the loop asks again, then the double ends it
        {3, 0, 0, 5, 0x80, 2, 0, 1}, // any non-zero result goes on
        {4, 0, 1, 2, 1, 2, 2, 1},    {4, 3, 0x80, 2, 1, 1, 0, 1}, // any non-zero enable byte
        {4, 0, 1, 4, 1, 2, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " mode " << c.mode << " to " << c.dispatched
                                        << " go on " << c.goOn);
        ForgetCalls();
        Interpreter({2, 5});
        const u32 dispatcher = c.state == 3 ? kB : kC;
        // Hands back `dispatched` once, then keeps the wait and ends the pass.
        Ov11Double(dispatcher, [c, n = 0](u32* r) mutable {
            fen::St16(r[0] + kRunState, static_cast<u32>(n++ == 0 ? c.dispatched : c.state));
            r[0] = n == 1 ? c.goOn : 0;
        });
        Put8(enable_, c.enable);
        SetFrame(kCtx, false, c.mode, c.state);
        EXPECT_EQ(Run(), c.result);
        std::vector<CallRow> want = Times(1, dispatcher);
        const std::vector<CallRow> run = Times(c.instructions, kInterp);
        want.insert(want.end(), run.begin(), run.end());
        if (c.dispatches == 2) want.push_back({dispatcher, {kCtx}});
        ExpectCallList(want);
        Ov11Double(dispatcher, fentest::ReturnsValue(0));
    }
}

} // namespace
} // namespace run_test
