// The per-frame state machine driven with doubles of the interpreter and the
// two resume dispatchers: results by entry state, the pass flag, the
// start-mode-3 stop rule and a saved frame resuming in the same call.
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
    }
    // The interpreter returns `results` in turn (each its new state).
    void Interpreter(std::vector<u32> results) {
        Ov11Double(ScriptInterpret_routine.address,
                   [results, i = size_t(0)](u32* r) mutable { r[0] = i < results.size() ? results[i++] : 2; });
    }
    // A dispatcher that sets the state and returns the go-on flag.
    void Dispatcher(u32 address, s32 newState, u32 goOn) {
        Ov11Double(address, [newState, goOn](u32* r) {
            fen::St16(r[0] + kRunState, static_cast<u32>(newState));
            r[0] = goOn;
        });
    }
    u32 Run() { return Call(ScriptContextRun_routine, {kCtx}).r0; }
    size_t Calls(u32 address) { return CallsTo(address).size(); }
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
        SetFrame(kCtx, false, 0, c.state);
        Put8(enable_, c.enable);
        Put16(Fr(kCtx) + kFrPassFlag, 7);
        EXPECT_EQ(Run(), c.result) << c.state;
        EXPECT_EQ(StateOf(kCtx), c.state);
        EXPECT_EQ(Peek16(Fr(kCtx) + kFrPassFlag), 7);
    }
    EXPECT_EQ(Calls(ScriptInterpret_routine.address), 0u);
}

TEST_F(RunTest, InstructionsRunUntilAWaitThatGoesOn) {
    Interpreter({2, 2, 3});
    Dispatcher(ScriptDispatchB_routine.address, 3, 0);
    SetFrame(kCtx, false, 0, 2);
    Put16(Fr(kCtx) + kFrPassFlag, 7);
    EXPECT_EQ(Run(), 2u);
    EXPECT_EQ(Calls(ScriptInterpret_routine.address), 3u);
    EXPECT_EQ(Calls(ScriptDispatchB_routine.address), 1u);
    EXPECT_EQ(StateOf(kCtx), 3);
    EXPECT_EQ(Peek16(Fr(kCtx) + kFrPassFlag), 0);
}

TEST_F(RunTest, ResultsOfTheInstruction) {
    struct Case {
        std::vector<u32> results;
        s32 mode;
        u32 result;
        s32 state;
        u32 passFlag;
    } cases[] = {
        {{1}, 0, 1, 1, 7},    // stop: the pass flag stays
        {{6}, 0, 6, 6, 7},    // finished
        {{0}, 0, 0, 0, 0},    // ended, nothing saved: the frame is reset
        {{2, 5}, 0, 2, 5, 0}, // suspended for the per-frame update
        {{2}, 3, 1, 1, 7},    // a start-mode-3 script stops after each instruction
        {{4}, 3, 2, 4, 0},    // ... but a wait is a wait
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Interpreter(c.results);
        Put8(enable_, 0);
        SetFrame(kCtx, false, c.mode, 2);
        SetFrame(kCtx, true, -1, 0);
        Put16(Fr(kCtx) + kFrPassFlag, 7);
        EXPECT_EQ(Run(), c.result) << c.results[0] << " mode " << c.mode;
        EXPECT_EQ(StateOf(kCtx), c.state) << c.results[0] << " mode " << c.mode;
        EXPECT_EQ(Peek16(Fr(kCtx) + kFrPassFlag), c.passFlag) << c.results[0] << " mode " << c.mode;
        EXPECT_EQ(Calls(ScriptInterpret_routine.address), c.results.size());
    }
}

TEST_F(RunTest, ASavedScriptResumesInTheSameCall) {
    Interpreter({0, 2, 5});
    SetFrame(kCtx, false, 1, 2);
    SetFrame(kCtx, true, 0, 2);
    Plant32(Fr(kCtx, true) + kFrPc, 0x02201234);
    EXPECT_EQ(Run(), 2u);
    EXPECT_EQ(Calls(ScriptInterpret_routine.address), 3u);
    EXPECT_EQ(ModeOf(kCtx), 0);
    EXPECT_EQ(StateOf(kCtx), 5);
    EXPECT_EQ(Peek32(Fr(kCtx) + kFrPc), 0x02201234u);
    // A restored start-mode-3 frame stops at once.
    ForgetCalls();
    Interpreter({0});
    SetFrame(kCtx, false, 1, 2);
    SetFrame(kCtx, true, 3, 4);
    EXPECT_EQ(Run(), 1u);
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
        size_t instructions;
    } cases[] = {
        {3, 0, 0, 2, 1, 2, 2}, // wait over: instructions run on (the double's second one waits)
        {3, 0, 0, 2, 0, 2, 0}, // wait over, but the pass ends
        {3, 3, 0, 2, 1, 1, 0}, // start mode 3 stops when handed back
        {3, 0, 0, 3, 1, 2, 0}, // still waiting with go-on: the loop asks again, then the double ends it
        {4, 0, 1, 2, 1, 2, 2},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Interpreter({2, 5});
        const u32 dispatcher = c.state == 3 ? ScriptDispatchB_routine.address : ScriptDispatchC_routine.address;
        // Hands back `dispatched` once, then keeps the wait and ends the pass.
        Ov11Double(dispatcher, [c, n = 0](u32* r) mutable {
            fen::St16(r[0] + kRunState, static_cast<u32>(n++ == 0 ? c.dispatched : c.state));
            r[0] = n == 1 ? c.goOn : 0;
        });
        Put8(enable_, c.enable);
        SetFrame(kCtx, false, c.mode, c.state);
        EXPECT_EQ(Run(), c.result) << c.state << " " << c.dispatched << " " << c.goOn;
        EXPECT_EQ(Calls(ScriptInterpret_routine.address), c.instructions) << c.state << " " << c.dispatched;
    }
}

} // namespace
} // namespace run_test
