// Script contexts on a 236-byte guest record with an owner kind whose
// callbacks are recording doubles: resets, starts and halts by mode against
// the running and saved frames, ends that resume the saved frame, cancels,
// queries and signals. Frames start with a distinct value in every byte, so
// a copy, a reset or a store shows field by field, and each call's stores
// are checked as the only ones.
#include "game/overlays/ov11/tests/ov11_test.h"

namespace context_test {
namespace {
using namespace ov11test;

constexpr u32 kRecord = 0x02102000;
// The diagnostics' format and argument words, each with a value of its own.
constexpr u32 kDiagStartFormat = 0x02190100, kDiagStartRunning = 0x02190104, kDiagStartSaved = 0x02190108,
              kDiagStartMode = 0x0219010C, kDiagHaltFormat = 0x02190200, kDiagHaltRunning = 0x02190204,
              kDiagHaltSaved = 0x02190208, kDiagHaltMode = 0x0219020C;

class ContextTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        Spy(DiagnosticFormat_routine.address);
        const u32 pools[][2] = {{0x022DCEDC, kDiagStartFormat}, {0x022DCEE0, kDiagStartRunning},
                                {0x022DCEE4, kDiagStartSaved},  {0x022DCEE8, kDiagStartMode},
                                {0x022DCCDC, kDiagHaltFormat},  {0x022DCCE0, kDiagHaltRunning},
                                {0x022DCCE4, kDiagHaltSaved},   {0x022DCCE8, kDiagHaltMode}};
        for (const auto& p : pools) Plant32(p[0], p[1]);
        MakeContext();
    }
    // A start record for a script at `script` with start mode `mode`.
    void Record(u32 script, s32 mode, u32 codeBase = 0x02200000, u32 dataBase = 0x02210000) {
        PlantDistinct(kRecord, kStartRecordSize, 9);
        Plant32(kRecord + kStartCodeBase, codeBase);
        Plant32(kRecord + kStartScript, script);
        Plant32(kRecord + kStartDataBase, dataBase);
        Put16(kRecord + kStartHalfArg, 0x9234);
        Put8(kRecord + kStartByteArg, 0x87);
        Put16(kRecord + kStartMode, static_cast<u32>(mode));
    }
    // Both frames with distinct bytes, then these modes and states.
    void Frames(s32 runMode, s32 runState, s32 savedMode, s32 savedState) {
        PlantDistinct(Fr(kCtx), kFrSize, 1);
        PlantDistinct(Fr(kCtx, true), kFrSize, 2);
        SetFrame(kCtx, false, runMode, runState);
        SetFrame(kCtx, true, savedMode, savedState);
    }
    // The frame at `to` holding what the frame at `from` holds now.
    ChangedBytes CopyOf(u32 to, u32 from) { return {to, Bytes(from, kFrSize)}; }
    static std::vector<ChangedBytes> ResetBoth() {
        return Join({FrameResetBytes(Fr(kCtx)), FrameResetBytes(Fr(kCtx, true))});
    }
};

TEST_F(ContextTest, FrameResetWritesItsResetValuesAndKeepsTheRest) {
    const u32 fr = kData;
    PlantDistinct(fr - 8, kFrSize + 16, 3);
    MemoryWatch diff = WatchMemory();
    Call(ScriptFrameReset_routine, {fr});
    diff.ExpectChanges(FrameResetBytes(fr));
    ExpectFrameWidths(diff);

    MemoryWatch diff2 = WatchMemory();
    Call(ScriptStartRecordInit_routine, {kRecord});
    diff2.ExpectChanges({ZerosAt(kRecord, 12), At16(kRecord + kStartHalfArg, 0xFFFF),
                         At8(kRecord + kStartByteArg, 0xFF), At16(kRecord + kStartMode, 0xFFFF)});
    ExpectFrameWidths(diff2);

    MemoryWatch diff3 = WatchMemory();
    Call(ScriptContextInit_routine, {kCtx});
    diff3.ExpectChanges(Join({{ZerosAt(kCtx, 8)}, ResetBoth()}));
    ExpectFrameWidths(diff3);
}

TEST_F(ContextTest, CreateTakesTheKindIdAndValueOnce) {
    Put16(kKind + kKindId, 0x8203);
    const u32 fn = Callback(kKindValueFn, [](u32* r) { r[0] = 0xABCD9234; });
    PlantDistinct(kCtx, kCtxSize, 4);
    MemoryWatch diff = WatchMemory();
    Call(ScriptContextCreate_routine, {kCtx, kKind, kOwner});
    diff.ExpectChanges(Join({{At32(kCtx + kCtxOwnerKind, kKind), At32(kCtx + kCtxOwner, kOwner),
                              At16(kCtx + kCtxKindId, 0x8203), At16(kCtx + kCtxKindValue, 0x9234)},
                             ResetBoth()}));
    ExpectFrameWidths(diff);
    ExpectCallList({{fn, {kOwner}}});

    ForgetCalls();
    Plant32(kKind + kKindValueFn, 0);
    PlantDistinct(kCtx, kCtxSize, 5);
    MemoryWatch diff2 = WatchMemory();
    Call(ScriptContextCreate_routine, {kCtx, kKind, kOwner});
    diff2.ExpectChanges(Join({{At32(kCtx + kCtxOwnerKind, kKind), At32(kCtx + kCtxOwner, kOwner),
                               At16(kCtx + kCtxKindId, 0x8203), At16(kCtx + kCtxKindValue, 0)},
                              ResetBoth()}));
    ExpectFrameWidths(diff2);
    ExpectCallList({});
}

enum class After { Saved, Kept, Reset };

TEST_F(ContextTest, StartTreatsTheFramesByStartMode) {
    struct Case {
        s32 mode, running, saved;
        After savedFrame;
        std::vector<u32> diagnostics; // the argument word each report names
    } cases[] = {
        {0, 0, 1, After::Reset, {}},
        {1, 0, -1, After::Saved, {}},
        {1, 2, 1, After::Reset, {}},
        {1, 2, -1, After::Reset, {}},
        {1, 2, 0, After::Kept, {}},
        {2, 2, 1, After::Kept, {}},
        {2, 4, 0, After::Kept, {}},
        {2, 1, -1, After::Saved, {}},
        {2, 0, 3, After::Saved, {kDiagStartRunning, kDiagStartSaved}},
        {2, 1, 0, After::Saved, {kDiagStartSaved}},
        {2, 3, -1, After::Saved, {kDiagStartRunning}},
        {3, 0, 1, After::Saved, {}},
        {3, 1, 1, After::Kept, {}},
        {4, 0, 1, After::Kept, {kDiagStartMode}},
        {5, 0, 1, After::Kept, {kDiagStartMode}},
        {-1, 0, 1, After::Kept, {kDiagStartMode}},
        {0x101, 0, 1, After::Kept, {kDiagStartMode}}, // past a byte: no mode 1
        {0x180, 0, 1, After::Kept, {kDiagStartMode}}, // its low byte's top bit set: no mode -128
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " running " << c.running << " saved " << c.saved);
        ForgetCalls();
        Frames(c.running, 3, c.saved, 4);
        Record(0x02201000, c.mode);
        std::vector<ChangedBytes> want = {};
        if (c.savedFrame == After::Saved) want.push_back(CopyOf(Fr(kCtx, true), Fr(kCtx)));
        if (c.savedFrame == After::Reset) want = FrameResetBytes(Fr(kCtx, true));
        want = Join({want, FrameResetBytes(Fr(kCtx)),
                     StartedFrameBytes(Fr(kCtx), static_cast<u32>(c.mode), 2, 0x9234, 0x87, 0x02200000, 0x02201000,
                                       0x02210000)});
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(ScriptContextStart_routine, {kCtx, 0, kRecord}).r0, 1u);
        diff.ExpectChanges(want);
        ExpectFrameWidths(diff);
        std::vector<CallRow> reports;
        for (u32 arg : c.diagnostics) reports.push_back({DiagnosticFormat_routine.address, {kDiagStartFormat, arg}});
        ExpectCallList(reports);
    }
}

TEST_F(ContextTest, StartTellsTheOwnerAndRefusesARecordWithoutAScript) {
    const u32 fn = Callback(kKindStartFn);
    Frames(0, 2, -1, 0);
    Record(0x02201000, 0);
    Call(ScriptContextStart_routine, {kCtx, 0x99, kRecord});
    ExpectCallList({{fn, {kOwner, Fr(kCtx) + kFrOwnerByteArg}}});

    ForgetCalls();
    SetFrame(kCtx, false, 0, 5);
    for (bool noRecord : {true, false}) {
        Record(0, 1);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(ScriptContextStart_routine, {kCtx, 0, noRecord ? 0 : kRecord}).r0, 0u);
        diff.ExpectUnchanged();
    }
    ExpectCallList({});
}

TEST_F(ContextTest, HaltParksTheContextAfterItsSaveMode) {
    struct Case {
        u32 mode;
        s32 running, saved;
        After savedFrame;
        std::vector<u32> diagnostics;
    } cases[] = {
        {0, 0, 1, After::Reset, {}},
        {1, 0, -1, After::Saved, {}},
        {1, 2, 3, After::Reset, {}},
        {1, 2, 0, After::Kept, {}},
        {2, 1, -1, After::Saved, {}},
        {2, 2, 1, After::Saved, {kDiagHaltRunning, kDiagHaltSaved}},
        {2, 4, -1, After::Saved, {kDiagHaltRunning}},
        {3, 0, 1, After::Saved, {}},
        {3, 2, 1, After::Kept, {}},
        {4, 0, 1, After::Kept, {kDiagHaltMode}},
        {7, 0, 1, After::Kept, {kDiagHaltMode}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " running " << c.running << " saved " << c.saved);
        ForgetCalls();
        Frames(c.running, 2, c.saved, 3);
        std::vector<ChangedBytes> want = {};
        if (c.savedFrame == After::Saved) want.push_back(CopyOf(Fr(kCtx, true), Fr(kCtx)));
        if (c.savedFrame == After::Reset) want = FrameResetBytes(Fr(kCtx, true));
        want = Join({want, FrameResetBytes(Fr(kCtx)), StartedFrameBytes(Fr(kCtx), 4, 1, 0xFFFF, 0xFF, 0, 0, 0)});
        MemoryWatch diff = WatchMemory();
        Call(ScriptContextHalt_routine, {kCtx, c.mode});
        diff.ExpectChanges(want);
        ExpectFrameWidths(diff);
        std::vector<CallRow> reports;
        for (u32 arg : c.diagnostics) reports.push_back({DiagnosticFormat_routine.address, {kDiagHaltFormat, arg}});
        ExpectCallList(reports);
    }
}

TEST_F(ContextTest, AnEventScriptInterruptsAndTheEndResumesTheOrdinaryOne) {
    const u32 flags = Callback(kKindFlagsFn, [](u32* r) { fen::St32(r[1], 0x10); });
    const u32 byteFn = Callback(kKindResumeByteFn);
    const u32 halfFn = Callback(kKindResumeHalfFn);
    Frames(-1, 0, -1, 0);
    Record(0x02201000, 0);
    Call(ScriptContextStart_routine, {kCtx, 0, kRecord});
    Plant32(Fr(kCtx) + kFrPc, 0x02201010);
    SetFrame(kCtx, false, 0, 3);
    Put16(Fr(kCtx) + kFrWaitFrames, 9);
    Put8(Fr(kCtx) + kFrOwnerByteArg, 4);
    Put16(Fr(kCtx) + kFrOwnerHalfArg, 0x8321);
    const std::vector<u8> ordinary = Bytes(Fr(kCtx), kFrSize);
    Record(0x02205000, 1);
    Call(ScriptContextStart_routine, {kCtx, 0, kRecord});
    EXPECT_EQ(ModeOf(kCtx), 1);
    EXPECT_EQ(Bytes(Fr(kCtx, true), kFrSize), ordinary);
    // The event script ends: the ordinary one resumes as it was, its owner told.
    ForgetCalls();
    MemoryWatch diff = WatchMemory();
    EXPECT_EQ(Call(ScriptContextEndFrame_routine, {kCtx}).r0, 1u);
    diff.ExpectChanges(Join({{{Fr(kCtx), ordinary}}, FrameResetBytes(Fr(kCtx, true))}));
    ExpectFrameWidths(diff);
    const auto seen = fentest::callLog.calls;
    ASSERT_EQ(seen.size(), 3u);
    const u32 buffer = seen[0].r1;
    EXPECT_TRUE(buffer < fentest::GameTest::kStackTop && buffer >= fentest::GameTest::kStackTop - 0x100)
        << "the flags buffer lies on the stack: " << std::hex << buffer;
    ExpectCallList({{flags, {kOwner, buffer}}, {byteFn, {kOwner, 4}}, {halfFn, {kOwner, 0x8321}}});
    // Nothing saved: the context goes idle.
    ForgetCalls();
    PlantDistinct(Fr(kCtx), kFrSize, 6);
    MemoryWatch diff2 = WatchMemory();
    EXPECT_EQ(Call(ScriptContextEndFrame_routine, {kCtx}).r0, 0u);
    diff2.ExpectChanges(FrameResetBytes(Fr(kCtx)));
    ExpectFrameWidths(diff2);
    ExpectCallList({});
}

TEST_F(ContextTest, EndFrameAsksTheOwnerOnlyForAByteAndTheFlag) {
    struct Case {
        const char* what;
        u32 flagsWord, ownerByte;
        bool byteFn, halfFn;
        bool flagCall, byteCall;
    } cases[] = {
        {"flag and byte", 0x10, 4, true, true, true, true},
        {"every flag but the resume one", 0xFFFFFFEF, 4, true, true, true, false},
        {"no byte", 0x10, 0xFF, true, true, false, false},
        {"byte 0 is a byte", 0x10, 0, true, false, true, true},
        {"no byte callback", 0x10, 4, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetCalls();
        MakeContext();
        const u32 flags = Callback(kKindFlagsFn, [w = c.flagsWord](u32* r) { fen::St32(r[1], w); });
        const u32 byteFn = c.byteFn ? Callback(kKindResumeByteFn) : 0;
        const u32 halfFn = c.halfFn ? Callback(kKindResumeHalfFn) : 0;
        Frames(1, 2, 0, 2);
        Put8(Fr(kCtx, true) + kFrOwnerByteArg, c.ownerByte);
        Put16(Fr(kCtx, true) + kFrOwnerHalfArg, 0x7777);
        const std::vector<u8> saved = Bytes(Fr(kCtx, true), kFrSize);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(ScriptContextEndFrame_routine, {kCtx}).r0, 1u);
        diff.ExpectChanges(Join({{{Fr(kCtx), saved}}, FrameResetBytes(Fr(kCtx, true))}));
        ExpectFrameWidths(diff);
        std::vector<CallRow> want;
        if (c.flagCall)
            want.push_back({flags, {kOwner, fentest::callLog.calls.empty() ? 0 : fentest::callLog.calls[0].r1}});
        if (c.byteCall) want.push_back({byteFn, {kOwner, c.ownerByte}});
        if (c.halfFn) want.push_back({halfFn, {kOwner, 0x7777}});
        ExpectCallList(want);
    }
}

TEST_F(ContextTest, CancelAndEndEventByFrameModes) {
    struct Case {
        const char* what;
        u32 flag;
        s32 running, runState, saved;
        u32 result;
        bool resetRunning, resetSaved, stopRunning;
    } cases[] = {
        {"ordinary running", 0, 0, 2, 1, 1, true, true, false},
        {"ordinary saved", 0, 1, 2, 0, 1, false, true, false},
        {"ordinary saved, nothing running", 0, -1, 0, 0, 1, false, true, false},
        {"no ordinary", 0, 1, 2, 2, 0, false, false, false},
        {"event waiting, event saved", 1, 2, 3, 3, 1, false, true, true},
        {"event suspended", 2, 3, 5, 0, 1, false, false, true},
        {"event running, halted saved", 1, 1, 2, 4, 1, false, false, true},
        {"event stopped", 1, 2, 1, 0, 0, false, false, false},
        {"event idle, event saved", 1, 1, 0, 1, 0, false, true, false},
        {"event finished", 1, 3, 6, -1, 0, false, false, false},
        {"ordinary is not an event", 1, 0, 2, 1, 0, false, true, false},
        {"halted is not an event", 1, 4, 2, -1, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frames(c.running, c.runState, c.saved, 2);
        std::vector<ChangedBytes> want;
        if (c.resetRunning) want = FrameResetBytes(Fr(kCtx));
        if (c.resetSaved) want = Join({want, FrameResetBytes(Fr(kCtx, true))});
        if (c.stopRunning) want.push_back(At16(Fr(kCtx) + kFrState, 1));
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(ScriptContextCancel_routine, {kCtx, c.flag}).r0, c.result);
        diff.ExpectChanges(want);
        ExpectFrameWidths(diff);
    }
}

TEST_F(ContextTest, EndEventDropsBothOrEndsTheRunningFrame) {
    struct Case {
        const char* what;
        s32 running, saved, savedState;
        u32 result;
        bool both, resumed, idle;
    } cases[] = {
        {"event saved", 0, 3, 2, 1, true, false, false},
        {"event saved, nothing running", -1, 1, 0, 1, true, false, false},
        {"event running, ordinary saved", 3, 0, 2, 1, false, true, false},
        {"event running, nothing saved", 1, -1, 0, 0, false, false, true},
        {"halted running", 4, 0, 2, 0, false, false, false},
        {"ordinary running", 0, 4, 2, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frames(c.running, 2, c.saved, c.savedState);
        std::vector<ChangedBytes> want;
        if (c.both) want = ResetBoth();
        if (c.resumed) want = Join({{CopyOf(Fr(kCtx), Fr(kCtx, true))}, FrameResetBytes(Fr(kCtx, true))});
        if (c.idle) want = FrameResetBytes(Fr(kCtx));
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(ScriptContextEndEvent_routine, {kCtx}).r0, c.result);
        diff.ExpectChanges(want);
        ExpectFrameWidths(diff);
    }
}

TEST_F(ContextTest, QueriesByModeAndState) {
    struct Case {
        s32 mode, state;
        u32 active, busy, mode3, busyWaiting;
    } cases[] = {
        {-1, 0, 0, 0, 0, 0}, {-1, 4, 1, 0, 0, 0}, {0, 2, 1, 0, 0, 0}, {0, 5, 1, 0, 0, 0}, {1, 2, 1, 1, 0, 0},
        {1, 1, 1, 0, 0, 0},  {1, 0, 0, 0, 0, 0},  {2, 4, 1, 1, 0, 1}, {2, 6, 1, 1, 0, 0}, {3, 5, 1, 1, 1, 1},
        {3, 0, 0, 0, 0, 0},  {3, 1, 1, 0, 0, 0},  {3, 3, 1, 1, 1, 0}, {3, 6, 1, 1, 1, 0}, {4, 1, 1, 1, 0, 0},
        {4, 0, 0, 1, 0, 0},  {4, 5, 1, 1, 0, 1},  {5, 2, 1, 0, 0, 0}, {5, 4, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << "/" << c.state);
        Frames(c.mode, c.state, c.mode == 3 ? 0 : 3, 2);
        EXPECT_EQ(CallChanging(ScriptContextIsActive_routine, {kCtx}, {}), c.active);
        EXPECT_EQ(CallChanging(ScriptContextIsBusy_routine, {kCtx}, {}), c.busy);
        EXPECT_EQ(CallChanging(ScriptContextIsMode3Busy_routine, {kCtx}, {}), c.mode3);
        EXPECT_EQ(CallChanging(ScriptContextIsBusyWaiting_routine, {kCtx}, {}), c.busyWaiting);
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
        {true, -1, 0x5, 0x02201000, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.saved ? "saved " : "running ") << c.state);
        MakeContext();
        const u32 fr = Fr(kCtx, c.saved);
        Put16(fr + kFrState, static_cast<u32>(c.state));
        Plant32(fr + kFrScriptStart, c.start);
        Plant32(fr + kFrSavedScriptStart, c.savedStart);
        Plant32(fr + kFrReturnPc, c.returnPc);
        EXPECT_EQ(CallChanging(ScriptContextUsesScript_routine, {kCtx, kRecord}, {}), c.result);
    }
}

TEST_F(ContextTest, SignalsAndWaits) {
    const u32 block = PlantPool(0x022DCF08);
    Frames(0, 2, -1, 0);
    MemoryWatch diff = WatchMemory();
    EXPECT_EQ(Call(ScriptContextWaitSignal_routine, {kCtx, 12}).r0, 1u);
    diff.ExpectChanges({At16(Fr(kCtx) + kFrWaitId, 12), At16(Fr(kCtx) + kFrState, 3), At8(block + 1, 1)});
    ExpectFrameWidths(diff);
    // The wait id is signed: -1 is -1, 0xFFFF is not.
    struct Query {
        u32 waitId, id, result;
    } queries[] = {{12, 12, 1},
                   {12, 13, 0},
                   {12, 11, 0},
                   {0xFFFF, 0xFFFFFFFF, 1},
                   {0xFFFF, 0xFFFF, 0},
                   {0x010C, 12, 0},
                   {0x8001, 0xFFFF8001, 1},
                   {0x8001, 0x8001, 0}};
    for (const Query& q : queries) {
        Put16(Fr(kCtx) + kFrWaitId, q.waitId);
        EXPECT_EQ(CallChanging(ScriptContextWaitIdIs_routine, {kCtx, q.id}, {}), q.result) << q.waitId << " " << q.id;
    }

    struct Signal {
        const char* what;
        u32 running, saved, id, result;
    } signals[] = {
        {"both wait", 12, 12, 12, 1},
        {"only the running frame", 12, 7, 12, 1},
        {"only the saved frame", 7, 12, 12, 1},
        {"neither", 7, 8, 12, 0},
        {"-1 never matches", 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0},
        {"a wait past a byte", 0x010C, 0x000C, 0x000C, 1},
        {"a negative wait, signed", 0x8001, 0x7F01, 0xFFFF8001, 1},
    };
    for (const Signal& s : signals) {
        SCOPED_TRACE(s.what);
        Put16(Fr(kCtx) + kFrWaitId, s.running);
        Put16(Fr(kCtx, true) + kFrWaitId, s.saved);
        std::vector<ChangedBytes> want;
        // The wait ids are signed halfwords; -1 is no wait.
        auto matches = [&](u32 wait) {
            const u32 id = static_cast<u32>(static_cast<s16>(wait));
            return id != 0xFFFFFFFF && id == s.id;
        };
        if (matches(s.running)) want.push_back(At16(Fr(kCtx) + kFrWaitId, 0xFFFF));
        if (matches(s.saved)) want.push_back(At16(Fr(kCtx, true) + kFrWaitId, 0xFFFF));
        MemoryWatch diff2 = WatchMemory();
        EXPECT_EQ(Call(ScriptContextSignal_routine, {kCtx, s.id}).r0, s.result);
        diff2.ExpectChanges(want);
        ExpectFrameWidths(diff2);
    }

    // Signal slots, the last of the 21 too.
    const u32 bytes = PlantPool(0x022DD158), words = PlantPool(0x022DD160), pending = PlantPool(0x022DD15C);
    for (u32 slot : {3u, 20u}) {
        MemoryWatch diff3 = WatchMemory();
        Call(ScriptSignalSlotSet_routine, {slot});
        diff3.ExpectChanges({At8(bytes + slot, 1), At32(words + 4 * slot, 0), At8(pending + 1, 1)});
        ExpectFrameWidths(diff3);
    }
}

TEST_F(ContextTest, ClearFinishFlagsAndActorsFinishAll) {
    Frames(0, 2, 1, 3);
    MemoryWatch diff = WatchMemory();
    EXPECT_EQ(Call(ScriptContextFinish_routine, {kCtx}).r0, 1u);
    std::vector<ChangedBytes> finished = ResetBoth();
    finished.push_back(At16(Fr(kCtx) + kFrState, 6));
    diff.ExpectChanges(finished);
    ExpectFrameWidths(diff);

    Frames(0, 2, 1, 3);
    MemoryWatch diff2 = WatchMemory();
    EXPECT_EQ(Call(ScriptContextClear_routine, {kCtx}).r0, 1u);
    diff2.ExpectChanges(ResetBoth());
    ExpectFrameWidths(diff2);

    const u32 set = PlantPool(0x022DC818), clear = PlantPool(0x022DC82C);
    MemoryWatch diff3 = WatchMemory();
    Call(ScriptFlagByteSet_routine, {});
    Call(ScriptFlagByteClear_routine, {});
    diff3.ExpectChanges({At8(set, 1), At8(clear, 0)});
    ExpectFrameWidths(diff3);

    for (u32 which = 0; which < 4; which++) {
        ForgetCalls();
        Ov11Double(EntityKind1EndAllScripts_routine.address, fentest::ReturnsValue(which == 1));
        Ov11Double(EntityKind2EndAllScripts_routine.address, fentest::ReturnsValue(which == 2));
        Ov11Double(EntityKind3EndAllScripts_routine.address, fentest::ReturnsValue(which == 3));
        EXPECT_EQ(CallChanging(ScriptActorsFinishAll_routine, {}, {}), which != 0) << which;
        ExpectCallList({{EntityKind1EndAllScripts_routine.address, {}},
                        {EntityKind2EndAllScripts_routine.address, {}},
                        {EntityKind3EndAllScripts_routine.address, {}}});
    }
}

TEST_F(ContextTest, EventStartRecordsComeFromTheScriptTable) {
    Ov11Double(ScriptStartRecordFromTable_routine.address, [](u32* r) {
        fen::St32(r[0] + kStartScript, 0x02209000 + r[1]);
        fen::St8(r[0] + kStartByteArg, 0x44);
        r[0] = 1;
    });
    const u32 object = kData;
    PlantDistinct(object, 0x20, 7);
    Put8(object + 0x12, 0x99);
    PlantDistinct(kRecord, kStartRecordSize, 8);
    MemoryWatch diff = WatchMemory();
    Call(ScriptStartRecordForEvent_routine, {object, kRecord, 4});
    diff.ExpectChanges({At32(kRecord + kStartScript, 0x02209004), At8(kRecord + kStartByteArg, 0x99),
                        At16(kRecord + kStartMode, 1)});
    ExpectFrameWidths(diff);
    ExpectCallList({{ScriptStartRecordFromTable_routine.address, {kRecord, 4}}});

    ForgetCalls();
    PlantDistinct(kRecord, kStartRecordSize, 8);
    MemoryWatch diff2 = WatchMemory();
    Call(ScriptStartRecordForEvent_routine, {0, kRecord, 5});
    diff2.ExpectChanges({At32(kRecord + kStartScript, 0x02209005), At8(kRecord + kStartByteArg, 0x44),
                         At16(kRecord + kStartMode, 1)});
    ExpectFrameWidths(diff2);
    ExpectCallList({{ScriptStartRecordFromTable_routine.address, {kRecord, 5}}});

    // The literal veneer hands its registers on, and its target returns to the caller.
    ForgetCalls();
    Fake(0x02310000, [](u32* r) {
        r[1] = 0x61;
        return 3u;
    });
    Plant32(0x022DC93C, 0x02310000);
    MemoryWatch diff3 = WatchMemory();
    const fentest::GuestCallResult out = Call(ScriptLiteralJump_routine, {kCtx, 0x11, 0x22, 0x33});
    diff3.ExpectUnchanged();
    EXPECT_EQ(out.r0, 3u);
    EXPECT_EQ(out.r1, 0x61u);
    ExpectCallList({{0x02310000, {kCtx, 0x11, 0x22, 0x33}}});
}

} // namespace
} // namespace context_test
