// The interpreter's fixture: a context whose running frame points into a
// script assembled by hand, the descriptor table filled as the script is
// written, the decoders' masks and the default trees' compare words planted,
// and doubles that record the services the opcodes call.
#pragma once

#include <memory>

#include "game/overlays/ov11/script_machine/script_interpreter/interpreter.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace interpreter_fixture {
using namespace ov11test;

constexpr u32 kDesc = 0x02110000;  // the descriptor table (8 bytes per opcode, up to 0xFFFF)
constexpr u32 kCode = 0x02200000;  // codeBase; scripts start here
constexpr u32 kItems = 0x02201000; // dataBase: item n at kItems + 0x100 * (n + 1)
constexpr u32 kScene = 0x02202000; // ScriptSceneState
constexpr u32 kSpare = 0x02203000; // records of the tests' own
constexpr u32 kNeg1 = 0xFFFFFFFF;

using Expect = CallRow; // a service's address and its arguments, r0 on, as many as it takes
inline std::vector<u32> Args(const fentest::Call& call, size_t n) { return fentest::detail::ArgsOf(call, n); }
// The doubles saw exactly these calls since the last ForgetCalls, in this order.
inline void ExpectCalls(const std::vector<Expect>& want, const std::string& what) {
    SCOPED_TRACE(what);
    fentest::ExpectCallList(want);
}

class ScriptInterpreterTest : public Ov11Test {
protected:
    static constexpr u32 kLocals = kCtx + kRunLocals;
    // The interpreter's work area, below its nine saved words.
    static constexpr u32 kWork = kStackTop - 36 - ov11::interp::kWSize;

    void SetUp() override {
        Ov11Test::SetUp();
        Plant32(0x022E48DC, 0x3FFF);
        Plant32(0x022E4908, 0x3FFF);
        Plant32(0x022DED08, kDesc);
        Plant32(0x022DED0C, 370);
        const u32 trees[][2] = {{0x022E1220, 297}, {0x022E1224, 257}, {0x022E1228, 351},
                                {0x022E1230, 339}, {0x022E227C, 295}, {0x022E2280, 377}};
        for (const auto& t : trees) Plant32(t[0], t[1]);
        Plant32(0x022DED18, kScene);
        Fill(kScene, 0x20, 0);
        MakeContext();
        Plant32(kCtx + kRunCodeBase, kCode);
        Plant32(kCtx + kRunDataBase, kItems);
        for (u32 n = 0; n < 8; n++) Put16(kItems + 2 * n, 0x100 * (n + 1));
        SetFrame(kCtx, false, 0, 2);
        at_ = kCode;
        Plant32(kCtx + kRunPc, at_);
    }

    // Appends an instruction at the assembly point; its descriptor count is
    // its operand count. Returns the instruction's address.
    u32 Insn(u32 opcode, std::initializer_list<u32> operands = {}) {
        const u32 at = at_;
        Put8(kDesc + 8 * opcode, static_cast<u32>(operands.size()));
        Put16(at_, opcode), at_ += 2;
        for (u32 w : operands) Put16(at_, w), at_ += 2;
        return at;
    }
    // Appends raw words (case lists, items) without touching the descriptors.
    void Words(std::initializer_list<u32> words) {
        for (u32 w : words) Put16(at_, w), at_ += 2;
    }
    // Moves the assembly point; label word of the current point.
    void Org(u32 address) { at_ = address; }
    u32 Here() const { return at_; }
    static u32 Label(u32 address) { return (address - kCode) / 2; }

    // Runs one instruction at the running frame's pc; its result. Its stores to the frame have their fields'
    // widths, and the memory diff of the call stays for ExpectFrameChanges.
    u32 Step() {
        decodedAt_ = Peek32(kCtx + kRunPc);
        diff_.reset(); // the last step's watch ends before the next begins
        diff_ = std::make_unique<MemoryWatch>(*nds);
        const u32 result = Call(ScriptInterpret_routine, {kCtx}).r0;
        ExpectFrameWidths(*diff_); // ends the watch: its diff is the step's alone
        return result;
    }
    // The last step stored the decoder's fields (the instruction at its pc
    // with `count` operands, the next one at `next`, operands from
    // `operands`), then `extra` (a later row for pc wins), and nothing else.
    void ExpectFrameChanges(u32 count, u32 next, std::vector<ChangedBytes> extra = {}, u32 operands = 0) {
        ASSERT_TRUE(diff_);
        std::vector<ChangedBytes> want = {
            At32(kCtx + kCtxFrame + kFrInsnAddr, decodedAt_),
            At32(kCtx + kCtxFrame + kFrOperandAddr, operands ? operands : decodedAt_ + 2),
            At16(kCtx + kCtxFrame + kFrOperandCount, count), At32(kCtx + kRunPc, next)};
        want.insert(want.end(), extra.begin(), extra.end());
        diff_->ExpectChanges(want);
    }
    // The last step's stores, each as wide as the field `widthOf` names (0: no field).
    template <class WidthOf>
    void ExpectStepWidths(WidthOf widthOf) {
        ASSERT_TRUE(diff_);
        diff_->ExpectFieldWidths(widthOf);
    }
    // Assembles one instruction at kCode and runs it.
    u32 Run(u32 opcode, std::initializer_list<u32> operands = {}) {
        Org(kCode);
        Plant32(kCtx + kRunPc, kCode);
        Insn(opcode, operands);
        return Step();
    }
    u32 Pc() { return Peek32(kCtx + kRunPc); }
    s32 Field16(u32 frameOffset) { return static_cast<s16>(Peek16(kCtx + kCtxFrame + frameOffset)); }
    u32 Field32(u32 frameOffset) { return Peek32(kCtx + kCtxFrame + frameOffset); }

    // A recording double at an overlay-11 or main-program address.
    void Stub(u32 address, fentest::DoubleAction action = {}) {
        if (address >= 0x022C0000) {
            Ov11Double(address, std::move(action));
        } else {
            Spy(address, std::move(action));
        }
    }
    void StubReturning(u32 address, u32 value) {
        Stub(address, [value](u32* r) { r[0] = value; });
    }
    // The one call `address` saw since the last ForgetCalls.
    fentest::Call Only(u32 address) {
        const auto calls = CallsTo(address);
        EXPECT_EQ(calls.size(), 1u) << std::hex << address;
        return calls.empty() ? fentest::Call{} : calls[0];
    }
    // Assembles one instruction from a table row at kCode, followed by `after`, and runs it.
    u32 RunRow(u32 opcode, const std::vector<u32>& operands, std::initializer_list<u32> after = {}) {
        Org(kCode);
        Plant32(kCtx + kRunPc, kCode);
        Put8(kDesc + 8 * opcode, static_cast<u32>(operands.size()));
        Words({opcode});
        for (u32 w : operands) Words({w});
        Words(after);
        return Step();
    }
    // The value-comparing double that case selection calls: operator 2 is equality.
    void CaseEquality() {
        Stub(GameVarCompareForward_routine.address, [](u32* r) { r[0] = r[0] == r[1]; });
    }

private:
    u32 at_ = kCode;
    u32 decodedAt_ = 0;
    std::unique_ptr<MemoryWatch> diff_;
};
} // namespace interpreter_fixture
