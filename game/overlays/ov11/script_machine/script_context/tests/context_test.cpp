// Script contexts on a 236-byte guest record with an owner kind whose
// callbacks are recording doubles: resets, starts and halts by mode against
// the running and saved frames, ends that resume the saved frame, cancels,
// queries and signals.
#include "game/overlays/ov11/tests/ov11_test.h"

namespace context_test {
namespace {
using namespace ov11test;

constexpr u32 kRecord = 0x02102000;

class ContextTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        Spy(DiagnosticFormat_routine.address);
        MakeContext();
    }
    // A start record for a script at `script` with start mode `mode`.
    void Record(u32 script, s32 mode, u32 codeBase = 0x02200000, u32 dataBase = 0x02210000) {
        Fill(kRecord, kStartRecordSize, 0);
        Plant32(kRecord + kStartCodeBase, codeBase);
        Plant32(kRecord + kStartScript, script);
        Plant32(kRecord + kStartDataBase, dataBase);
        Put16(kRecord + kStartHalfArg, 0x1234);
        Put8(kRecord + kStartByteArg, 7);
        Put16(kRecord + kStartMode, static_cast<u32>(mode));
    }
    u32 PcOf(bool saved) { return Peek32(Fr(kCtx, saved) + kFrPc); }
    u32 Diagnostics() { return static_cast<u32>(CallsTo(DiagnosticFormat_routine.address).size()); }
};

TEST_F(ContextTest, FrameResetWritesItsResetValuesAndKeepsTheRest) {
    const u32 fr = kData;
    Fill(fr, kFrSize, 0xAA);
    Call(ScriptFrameReset_routine, {fr});
    struct Field {
        u32 offset, width, value;
    } fields[] = {
        {0x00, 2, 0xFFFF},     {0x02, 2, 0},      {0x04, 2, 0xFFFF},     {0x06, 1, 0xFF},       {0x07, 1, 0xAA},
        {0x08, 4, 0},          {0x0C, 4, 0},      {0x10, 4, 0},          {0x14, 4, 0xAAAAAAAA}, {0x18, 4, 0xAAAAAAAA},
        {0x1C, 4, 0},          {0x20, 4, 0},      {0x24, 4, 0xAAAAAAAA}, {0x28, 4, 0},          {0x2C, 4, 0xAAAAAAAA},
        {0x30, 2, 0xAAAA},     {0x32, 2, 0xFFFF}, {0x34, 2, 0},          {0x36, 1, 0xFF},       {0x38, 2, 0},
        {0x3A, 2, 0},          {0x3C, 2, 0},      {0x40, 4, 0},          {0x44, 4, 0xAAAAAAAA}, {0x58, 4, 0xAAAAAAAA},
        {0x5C, 4, 0xAAAAAAAA}, {0x60, 4, 0},      {0x6C, 4, 0},
    };
    for (const Field& fd : fields) {
        const u32 v = fd.width == 1   ? Peek8(fr + fd.offset)
                      : fd.width == 2 ? Peek16(fr + fd.offset)
                                      : Peek32(fr + fd.offset);
        EXPECT_EQ(v, fd.value) << std::hex << fd.offset;
    }
    Call(ScriptStartRecordInit_routine, {kRecord});
    EXPECT_EQ(Bytes(kRecord, 12), std::vector<u8>(12, 0));
    EXPECT_EQ(Peek16(kRecord + kStartHalfArg), 0xFFFF);
    EXPECT_EQ(Peek8(kRecord + kStartByteArg), 0xFF);
    EXPECT_EQ(Peek16(kRecord + kStartMode), 0xFFFF);
}

TEST_F(ContextTest, CreateTakesTheKindIdAndValueOnce) {
    Put16(kKind + kKindId, 0x0203);
    const u32 fn = Callback(kKindValueFn, [](u32* r) { r[0] = 0xABCD1234; });
    Call(ScriptContextCreate_routine, {kCtx, kKind, kOwner});
    EXPECT_EQ(Peek16(kCtx + kCtxKindId), 0x0203);
    EXPECT_EQ(Peek16(kCtx + kCtxKindValue), 0x1234);
    EXPECT_EQ(Peek32(kCtx + kCtxOwner), kOwner);
    ASSERT_EQ(CallsTo(fn).size(), 1u);
    EXPECT_EQ(CallsTo(fn)[0].r0, kOwner);
    Plant32(kKind + kKindValueFn, 0);
    Call(ScriptContextCreate_routine, {kCtx, kKind, kOwner});
    EXPECT_EQ(Peek16(kCtx + kCtxKindValue), 0);
    EXPECT_EQ(StateOf(kCtx), 0);
    EXPECT_EQ(ModeOf(kCtx, true), -1);
}

TEST_F(ContextTest, StartTreatsTheFramesByStartMode) {
    // Running frame pc 0x1111, saved frame pc 0x2222 before the start.
    struct Case {
        s32 mode, running, saved;
        u32 savedPc; // after the start: 0x1111 saved, 0x2222 kept, 0 reset
        u32 diagnostics;
    } cases[] = {
        {0, 0, 1, 0, 0},       {1, 0, -1, 0x1111, 0}, {1, 2, 1, 0, 0},      {1, 2, -1, 0, 0},
        {1, 2, 0, 0x2222, 0},  {2, 2, 1, 0x2222, 0},  {2, 4, 0, 0x2222, 0}, {2, 1, -1, 0x1111, 0},
        {2, 0, 3, 0x1111, 2},  {3, 0, 1, 0x1111, 0},  {3, 1, 1, 0x2222, 0}, {5, 0, 1, 0x2222, 1},
        {-1, 0, 1, 0x2222, 1},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        SetFrame(kCtx, false, c.running, 2);
        SetFrame(kCtx, true, c.saved, 3);
        Plant32(Fr(kCtx) + kFrPc, 0x1111);
        Plant32(Fr(kCtx, true) + kFrPc, 0x2222);
        Record(0x02201000, c.mode);
        EXPECT_EQ(Call(ScriptContextStart_routine, {kCtx, 0, kRecord}).r0, 1u);
        EXPECT_EQ(PcOf(true), c.savedPc) << c.mode << " " << c.running << " " << c.saved;
        EXPECT_EQ(Diagnostics(), c.diagnostics) << c.mode << " " << c.running << " " << c.saved;
        EXPECT_EQ(ModeOf(kCtx), c.mode);
        EXPECT_EQ(StateOf(kCtx), 2);
    }
}

TEST_F(ContextTest, StartFillsTheRunningFrameAndTellsTheOwner) {
    const u32 fn = Callback(kKindStartFn);
    Plant32(Fr(kCtx) + kFrReturnPc, 0x77);
    Record(0x02201000, 0);
    Call(ScriptContextStart_routine, {kCtx, 0x99, kRecord});
    const u32 fr = Fr(kCtx);
    EXPECT_EQ(Peek32(fr + kFrCodeBase), 0x02200000u);
    EXPECT_EQ(Peek32(fr + kFrPc), 0x02201000u);
    EXPECT_EQ(Peek32(fr + kFrScriptStart), 0x02201000u);
    EXPECT_EQ(Peek32(fr + kFrDataBase), 0x02210000u);
    EXPECT_EQ(Peek32(fr + kFrReturnPc), 0u);
    EXPECT_EQ(Peek32(fr + kFrSavedCodeBase), 0u);
    EXPECT_EQ(Peek16(fr + kFrStartHalfArg), 0x1234);
    EXPECT_EQ(Peek8(fr + kFrStartByteArg), 7);
    ASSERT_EQ(CallsTo(fn).size(), 1u);
    EXPECT_EQ(CallsTo(fn)[0].r0, kOwner);
    EXPECT_EQ(CallsTo(fn)[0].r1, kCtx + 0x42);
    // Refused: no record, or a record without a script.
    SetFrame(kCtx, false, 0, 5);
    EXPECT_EQ(Call(ScriptContextStart_routine, {kCtx, 0, 0}).r0, 0u);
    Record(0, 1);
    EXPECT_EQ(Call(ScriptContextStart_routine, {kCtx, 0, kRecord}).r0, 0u);
    EXPECT_EQ(StateOf(kCtx), 5);
    EXPECT_EQ(CallsTo(fn).size(), 1u);
}

TEST_F(ContextTest, HaltParksTheContextAfterItsSaveMode) {
    struct Case {
        u32 mode;
        s32 running, saved;
        u32 savedPc, diagnostics;
    } cases[] = {
        {0, 0, 1, 0, 0},      {1, 0, -1, 0x1111, 0}, {2, 1, -1, 0x1111, 0},
        {2, 2, 1, 0x1111, 2}, {3, 2, 1, 0x2222, 0},  {7, 0, 1, 0x2222, 1},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        SetFrame(kCtx, false, c.running, 2);
        SetFrame(kCtx, true, c.saved, 3);
        Plant32(Fr(kCtx) + kFrPc, 0x1111);
        Plant32(Fr(kCtx, true) + kFrPc, 0x2222);
        Call(ScriptContextHalt_routine, {kCtx, c.mode});
        EXPECT_EQ(PcOf(true), c.savedPc) << c.mode << " " << c.running;
        EXPECT_EQ(Diagnostics(), c.diagnostics) << c.mode << " " << c.running;
        EXPECT_EQ(ModeOf(kCtx), 4);
        EXPECT_EQ(StateOf(kCtx), 1);
        EXPECT_EQ(PcOf(false), 0u);
    }
}

TEST_F(ContextTest, AnEventScriptInterruptsAndTheEndResumesTheOrdinaryOne) {
    const u32 flags = Callback(kKindFlagsFn, [](u32* r) { fen::St32(r[1], 0x10); });
    const u32 byteFn = Callback(kKindResumeByteFn);
    const u32 halfFn = Callback(kKindResumeHalfFn);
    Record(0x02201000, 0);
    Call(ScriptContextStart_routine, {kCtx, 0, kRecord});
    Plant32(Fr(kCtx) + kFrPc, 0x02201010);
    SetFrame(kCtx, false, 0, 3);
    Put16(Fr(kCtx) + kFrWaitFrames, 9);
    Put8(Fr(kCtx) + kFrOwnerByteArg, 4);
    Put16(Fr(kCtx) + kFrOwnerHalfArg, 0x321);
    Record(0x02205000, 1);
    Call(ScriptContextStart_routine, {kCtx, 0, kRecord});
    EXPECT_EQ(ModeOf(kCtx), 1);
    EXPECT_EQ(PcOf(true), 0x02201010u);
    // The event script ends: the ordinary one resumes as it was, its owner told.
    EXPECT_EQ(Call(ScriptContextEndFrame_routine, {kCtx}).r0, 1u);
    EXPECT_EQ(ModeOf(kCtx), 0);
    EXPECT_EQ(StateOf(kCtx), 3);
    EXPECT_EQ(PcOf(false), 0x02201010u);
    EXPECT_EQ(Peek16(Fr(kCtx) + kFrWaitFrames), 9);
    EXPECT_EQ(ModeOf(kCtx, true), -1);
    EXPECT_EQ(StateOf(kCtx, true), 0);
    const u32 owner = Peek32(kCtx + kCtxOwner);
    ASSERT_EQ(CallsTo(flags).size(), 1u);
    EXPECT_EQ(CallsTo(flags)[0].r0, owner);
    ASSERT_EQ(CallsTo(byteFn).size(), 1u);
    EXPECT_EQ((std::vector<u32>{CallsTo(byteFn)[0].r0, CallsTo(byteFn)[0].r1}), (std::vector<u32>{owner, 4}));
    ASSERT_EQ(CallsTo(halfFn).size(), 1u);
    EXPECT_EQ((std::vector<u32>{CallsTo(halfFn)[0].r0, CallsTo(halfFn)[0].r1}), (std::vector<u32>{owner, 0x321}));
    // Nothing saved: the context goes idle.
    EXPECT_EQ(Call(ScriptContextEndFrame_routine, {kCtx}).r0, 0u);
    EXPECT_EQ(ModeOf(kCtx), -1);
    EXPECT_EQ(StateOf(kCtx), 0);
}

TEST_F(ContextTest, EndFrameAsksTheOwnerOnlyForAByteAndTheFlag) {
    struct Case {
        u32 flagsWord;
        u32 ownerByte;
        bool byteFn;
        u32 flagCalls, byteCalls;
    } cases[] = {
        {0x10, 4, true, 1, 1},
        {0x0F, 4, true, 1, 0},
        {0x10, 0xFF, true, 0, 0},
        {0x10, 4, false, 0, 0},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        MakeContext();
        const u32 flags = Callback(kKindFlagsFn, [w = c.flagsWord](u32* r) { fen::St32(r[1], w); });
        const u32 byteFn = c.byteFn ? Callback(kKindResumeByteFn) : 0;
        SetFrame(kCtx, true, 0, 2);
        Put8(Fr(kCtx, true) + kFrOwnerByteArg, c.ownerByte);
        EXPECT_EQ(Call(ScriptContextEndFrame_routine, {kCtx}).r0, 1u);
        EXPECT_EQ(CallsTo(flags).size(), c.flagCalls);
        if (byteFn) {
            EXPECT_EQ(CallsTo(byteFn).size(), c.byteCalls);
        }
    }
}

TEST_F(ContextTest, CancelAndEndEventByFrameModes) {
    struct Case {
        const char* what;
        u32 flag;
        s32 running, runState, saved;
        u32 result;
        s32 runStateAfter, savedModeAfter, runModeAfter;
    } cases[] = {
        {"ordinary running", 0, 0, 2, 1, 1, 0, -1, -1},
        {"ordinary saved", 0, 1, 2, 0, 1, 2, -1, 1},
        {"no ordinary", 0, 1, 2, 2, 0, 2, 2, 1},
        {"event waiting", 1, 2, 3, 3, 1, 1, -1, 2},
        {"event stopped", 1, 2, 1, 0, 0, 1, 0, 2},
        {"event finished", 1, 3, 6, -1, 0, 6, -1, 3},
        {"ordinary is not an event", 1, 0, 2, 1, 0, 2, -1, 0},
    };
    for (const Case& c : cases) {
        SetFrame(kCtx, false, c.running, c.runState);
        SetFrame(kCtx, true, c.saved, 2);
        EXPECT_EQ(Call(ScriptContextCancel_routine, {kCtx, c.flag}).r0, c.result) << c.what;
        EXPECT_EQ(StateOf(kCtx), c.runStateAfter) << c.what;
        EXPECT_EQ(ModeOf(kCtx, true), c.savedModeAfter) << c.what;
        EXPECT_EQ(ModeOf(kCtx), c.runModeAfter) << c.what;
    }
    // End event: a saved event script drops both; a running one ends its frame.
    SetFrame(kCtx, false, 1, 2);
    SetFrame(kCtx, true, 2, 2);
    EXPECT_EQ(Call(ScriptContextEndEvent_routine, {kCtx}).r0, 1u);
    EXPECT_EQ(ModeOf(kCtx), -1);
    SetFrame(kCtx, false, 3, 2);
    SetFrame(kCtx, true, 0, 2);
    EXPECT_EQ(Call(ScriptContextEndEvent_routine, {kCtx}).r0, 1u);
    EXPECT_EQ(ModeOf(kCtx), 0) << "the ordinary script resumed";
    SetFrame(kCtx, true, -1, 0);
    EXPECT_EQ(Call(ScriptContextEndEvent_routine, {kCtx}).r0, 0u);
}

TEST_F(ContextTest, QueriesByModeAndState) {
    struct Case {
        s32 mode, state;
        u32 active, busy, mode3, busyWaiting;
    } cases[] = {
        {-1, 0, 0, 0, 0, 0}, {0, 2, 1, 0, 0, 0}, {0, 5, 1, 0, 0, 0}, {1, 2, 1, 1, 0, 0},
        {1, 1, 1, 0, 0, 0},  {2, 4, 1, 1, 0, 1}, {3, 5, 1, 1, 1, 1}, {3, 0, 0, 0, 0, 0},
        {3, 3, 1, 1, 1, 0},  {4, 1, 1, 1, 0, 0}, {4, 5, 1, 1, 0, 1}, {5, 2, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SetFrame(kCtx, false, c.mode, c.state);
        EXPECT_EQ(Call(ScriptContextIsActive_routine, {kCtx}).r0, c.active) << c.mode << "/" << c.state;
        EXPECT_EQ(Call(ScriptContextIsBusy_routine, {kCtx}).r0, c.busy) << c.mode << "/" << c.state;
        EXPECT_EQ(Call(ScriptContextIsMode3Busy_routine, {kCtx}).r0, c.mode3) << c.mode << "/" << c.state;
        EXPECT_EQ(Call(ScriptContextIsBusyWaiting_routine, {kCtx}).r0, c.busyWaiting) << c.mode << "/" << c.state;
    }
}

TEST_F(ContextTest, UsesScriptComparesTheCalledOrTheOwnScriptStart) {
    Record(0x02201000, 0);
    struct Case {
        bool saved;
        s32 state;
        u32 start, savedStart, returnPc;
        u32 result;
    } cases[] = {
        {false, 2, 0x02201000, 0, 0, 1},      {false, 0, 0x02201000, 0, 0, 0}, {false, 2, 0x02201000, 0x5, 0x10, 0},
        {false, 2, 0x5, 0x02201000, 0x10, 1}, {true, 3, 0x02201000, 0, 0, 1},  {true, 0, 0x02201000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        MakeContext();
        const u32 fr = Fr(kCtx, c.saved);
        Put16(fr + kFrState, static_cast<u32>(c.state));
        Plant32(fr + kFrScriptStart, c.start);
        Plant32(fr + kFrSavedScriptStart, c.savedStart);
        Plant32(fr + kFrReturnPc, c.returnPc);
        EXPECT_EQ(Call(ScriptContextUsesScript_routine, {kCtx, kRecord}).r0, c.result) << c.saved << c.state;
    }
}

TEST_F(ContextTest, SignalsAndWaits) {
    const u32 block = PlantPool(0x022DCF08);
    Call(ScriptContextWaitSignal_routine, {kCtx, 12});
    EXPECT_EQ(StateOf(kCtx), 3);
    EXPECT_EQ(Peek8(block + 1), 1);
    EXPECT_EQ(Call(ScriptContextWaitIdIs_routine, {kCtx, 12}).r0, 1u);
    EXPECT_EQ(Call(ScriptContextWaitIdIs_routine, {kCtx, 13}).r0, 0u);
    Put16(Fr(kCtx, true) + kFrWaitId, 12);
    EXPECT_EQ(Call(ScriptContextSignal_routine, {kCtx, 13}).r0, 0u);
    EXPECT_EQ(Call(ScriptContextSignal_routine, {kCtx, 12}).r0, 1u);
    EXPECT_EQ(Peek16(Fr(kCtx) + kFrWaitId), 0xFFFF);
    EXPECT_EQ(Peek16(Fr(kCtx, true) + kFrWaitId), 0xFFFF);
    EXPECT_EQ(Call(ScriptContextSignal_routine, {kCtx, 0xFFFFFFFF}).r0, 0u) << "-1 never matches";
    // Signal slots.
    const u32 bytes = PlantPool(0x022DD158), words = PlantPool(0x022DD160), pending = PlantPool(0x022DD15C);
    Plant32(words + 12, 0x99);
    Call(ScriptSignalSlotSet_routine, {3});
    EXPECT_EQ(Peek8(bytes + 3), 1);
    EXPECT_EQ(Peek32(words + 12), 0u);
    EXPECT_EQ(Peek8(pending + 1), 1);
}

TEST_F(ContextTest, ClearFinishFlagsAndActorsFinishAll) {
    SetFrame(kCtx, false, 0, 2);
    SetFrame(kCtx, true, 1, 3);
    EXPECT_EQ(Call(ScriptContextFinish_routine, {kCtx}).r0, 1u);
    EXPECT_EQ(StateOf(kCtx), 6);
    EXPECT_EQ(ModeOf(kCtx, true), -1);
    EXPECT_EQ(Call(ScriptContextClear_routine, {kCtx}).r0, 1u);
    EXPECT_EQ(StateOf(kCtx), 0);
    const u32 set = PlantPool(0x022DC818), clear = PlantPool(0x022DC82C);
    Put8(clear, 5);
    Call(ScriptFlagByteSet_routine, {});
    Call(ScriptFlagByteClear_routine, {});
    EXPECT_EQ(Peek8(set), 1);
    EXPECT_EQ(Peek8(clear), 0);
    for (u32 which = 0; which < 4; which++) {
        Ov11Double(EntityKind1EndAllScripts_routine.address, fentest::ReturnsValue(which == 1));
        Ov11Double(EntityKind2EndAllScripts_routine.address, fentest::ReturnsValue(which == 2));
        Ov11Double(EntityKind3EndAllScripts_routine.address, fentest::ReturnsValue(which == 3));
        EXPECT_EQ(Call(ScriptActorsFinishAll_routine, {}).r0, which != 0) << which;
    }
}

TEST_F(ContextTest, EventStartRecordsComeFromTheScriptTable) {
    Ov11Double(ScriptStartRecordFromTable_routine.address, [](u32* r) {
        fen::St32(r[0] + kStartScript, 0x02209000 + r[1]);
        fen::St8(r[0] + kStartByteArg, 0);
        r[0] = 1;
    });
    const u32 object = kData;
    Put8(object + 0x12, 9);
    Call(ScriptStartRecordForEvent_routine, {object, kRecord, 4});
    EXPECT_EQ(Peek32(kRecord + kStartScript), 0x02209004u);
    EXPECT_EQ(Peek16(kRecord + kStartMode), 1);
    EXPECT_EQ(Peek8(kRecord + kStartByteArg), 9);
    Call(ScriptStartRecordForEvent_routine, {0, kRecord, 5});
    EXPECT_EQ(Peek8(kRecord + kStartByteArg), 0);
    // The literal veneer hands its registers on.
    Returns(0x02310000, 3);
    Plant32(0x022DC93C, 0x02310000);
    EXPECT_EQ(Call(ScriptLiteralJump_routine, {kCtx}).r0, 3u);
    EXPECT_EQ(CallsTo(0x02310000)[0].r0, kCtx);
}

} // namespace
} // namespace context_test
