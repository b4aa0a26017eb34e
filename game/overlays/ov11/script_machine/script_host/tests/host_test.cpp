// The script host over a real global context: a request's two-frame life
// from post to finish, the posting rule, the per-kind routines of the take-up,
// the frame drive and the finish (doubles for the set and lookup routines),
// and the queries. The host record starts poisoned, so every post and step is
// checked store by store, and the routines it calls as whole lists.
#include <map>

#include "game/overlays/ov11/tests/ov11_test.h"

namespace host_test {
namespace {
using namespace ov11test;

constexpr u32 kHost = 0x02104000;
constexpr u32 kFound = 0x02205000; // the script ScriptEntryFind and the table give
constexpr u32 kDiagHaltFormat = 0x02190200, kDiagHaltRunning = 0x02190204, kDiagStartFormat = 0x02190100,
              kDiagStartRunning = 0x02190104;

class HostTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        ptr_ = PlantPool(0x022F70C8);
        for (u32 pool :
             {0x022F7100u, 0x022F713Cu, 0x022F7184u, 0x022F71E0u, 0x022F7228u, 0x022F729Cu, 0x022F7350u, 0x022F7404u,
              0x022F749Cu, 0x022F74FCu, 0x022F7590u, 0x022F75ECu, 0x022F764Cu, 0x022F7BB8u, 0x022F7CB8u, 0x022F75BCu})
            Plant32(pool, ptr_);
        Plant32(0x022F70CC, kKind);
        Plant32(0x022DCCDC, kDiagHaltFormat);
        Plant32(0x022DCCE0, kDiagHaltRunning);
        Plant32(0x022DCEDC, kDiagStartFormat);
        Plant32(0x022DCEE0, kDiagStartRunning);
        Fill(kKind, 0x50, 0);
        Put16(kKind + kKindId, 0x8A07);
        Returns(MemAlloc_routine.address, kHost);
        Spy(DiagnosticFormat_routine.address);
        Returns(ReturnZeroB_routine.address, 0);
        for (u32 a :
             {ScriptAreaCheck_routine.address, ScriptClass2AreaCheck_routine.address,
              ScriptClass3AreaCheck_routine.address, ScriptSharedCheck_routine.address,
              ScriptClass2Check_routine.address, ScriptAreaSet_routine.address, ScriptClass2Set_routine.address,
              ScriptClass3Set_routine.address, ScriptClass6Set_routine.address, ScriptClass45Set_routine.address,
              ScriptSharedHostStart_routine.address, ScriptSharedHostStartDefault_routine.address,
              EntityKind1SetControl_routine.address, ScriptFrameUpdate_routine.address})
            Ov11Double(a);
        Find(true);
        Interpreter(5);
        Call(ScriptHostCreate_routine, {});
        ForgetCalls();
    }
    void Find(bool found) {
        Ov11Double(ScriptEntryFind_routine.address, [found](u32* r) {
            if (found) fen::St32(r[0] + kStartScript, kFound);
            r[0] = found;
        });
    }
    // Every instruction returns `state`.
    void Interpreter(u32 state) {
        Ov11Double(ScriptInterpret_routine.address, [state](u32* r) { r[0] = state; });
    }
    // No store of the call to the host's state, busy flag or a request field is narrower than the field, nor
    // one to its context's frames: a small kind or state over a small one shows no other way.
    static void ExpectFieldWidths(MemoryWatch& watch) {
        ExpectFrameWidths(watch, kHost);
        static const std::map<u32, u32> request = {{kReqKind, 4},      {kReqScriptId, 2}, {kReqAreaId, 2},
                                                   {kReqSetNumber, 1}, {kReqKeepFlag, 1}, {kReqValue1, 2},
                                                   {kReqValue2, 2}};
        watch.ExpectFieldWidths(
            [](u32 a) {
                u32 width = a == kHost + kHostState ? 4 : a == kHost + kHostBusy ? 1 : 0;
                for (u32 req : {kHost + kHostCurrent, kHost + kHostPending})
                    if (a >= req && a < req + kReqSize) {
                        const auto it = request.find(a - req);
                        if (it != request.end()) width = it->second;
                    }
                return width;
            },
            true);
    }
    void CheckStoreWidths(MemoryWatch& watch) override { ExpectFieldWidths(watch); }
    // A step or frame; outside a test's own watch, with the host's store widths checked.
    void Step() { CallSeeingWidths(ScriptHostStep_routine); }
    void Frame() { CallSeeingWidths(ScriptHostFrame_routine); }
    u32 HostState() { return Peek32(kHost + kHostState); }
    u32 PendingKind() { return Peek32(kHost + kHostPending); }
    void Post(const fen::Routine& routine, std::initializer_list<u32> args) { Call(routine, args); }
    // What ScriptHostReset leaves, the global context cleared.
    static std::vector<ChangedBytes> ResetBytes() {
        return Join({{At32(kHost + kHostState, 0), At32(kHost + kHostPending, 0), At8(kHost + kHostBusy, 0)},
                     FrameResetBytes(Fr(kHost)),
                     FrameResetBytes(Fr(kHost, true))});
    }
    // A halt with save mode `mode` of the global context as Reset leaves it
    // (no script in either frame): mode 2 saves the empty running frame.
    std::vector<ChangedBytes> HaltBytes(u32 mode) {
        std::vector<ChangedBytes> out;
        // Mode 2 keeps the running frame in the saved one; the others reset it.
        out = mode == 2 ? std::vector<ChangedBytes>{{Fr(kHost, true), Bytes(Fr(kHost), kFrSize)}}
                        : FrameResetBytes(Fr(kHost, true));
        return Join({out, FrameResetBytes(Fr(kHost)), StartedFrameBytes(Fr(kHost), 4, 1, 0xFFFF, 0xFF, 0, 0, 0)});
    }
    u32 ptr_ = 0;
};

TEST_F(HostTest, CreateResetAndDestroy) {
    PlantDistinct(kHost, kHostSize, 1);
    Plant32(ptr_, 0x55555555);
    MemoryWatch diff = WatchMemory();
    Call(ScriptHostCreate_routine, {});
    diff.ExpectChanges(Join({{At32(ptr_, kHost), At32(kHost + kCtxOwnerKind, kKind), At32(kHost + kCtxOwner, 0),
                              At16(kHost + kCtxKindId, 0x8A07), At16(kHost + kCtxKindValue, 0)},
                             ResetBytes()}));
    ExpectFieldWidths(diff);
    ExpectCallList({{MemAlloc_routine.address, {kHostSize, 6}}});

    ForgetCalls();
    const u32 veneer = 0x02310000;
    Plant32(0x022DC93C, veneer);
    Spy(veneer);
    Spy(MemFree_routine.address);
    Post(ScriptHostPostKind3_routine, {4});
    PlantDistinct(kHost + kHostBusy, 8, 2);
    PlantDistinct(Fr(kHost), kFrSize, 3);
    MemoryWatch diff2 = WatchMemory();
    Call(ScriptHostDestroy_routine, {});
    diff2.ExpectChanges(Join({ResetBytes(), {At32(ptr_, 0)}}));
    ExpectFieldWidths(diff2);
    ExpectCallList({{veneer, {kHost}}, {MemFree_routine.address, {kHost}}});
}

TEST_F(HostTest, AnAreaChangeTakesTwoFramesAndResumesTheHaltedScript) {
    // An ordinary global script waits for the per-frame update.
    PlantDistinct(kData, kStartRecordSize, 4);
    Plant32(kData + kStartScript, 0x02201000);
    Put16(kData + kStartMode, 0);
    Call(ScriptContextStart_routine, {kHost, 0, kData});
    Put16(kHost + kRunState, 5);
    Post(ScriptHostPostKind3_routine, {7});
    EXPECT_EQ(CallChanging(ScriptHostIsBusy_routine, {}, {}), 1u);

    // Frame n+1: taken up and driven; the global context does not run.
    Step();
    EXPECT_EQ(HostState(), 1u);
    EXPECT_EQ(ModeOf(kHost), 4);
    EXPECT_EQ(Peek32(Fr(kHost, true) + kFrScriptStart), 0x02201000u) << "the ordinary script is saved";
    ExpectCallList({{ScriptAreaCheck_routine.address, {7}}});
    ForgetCalls();
    Frame();
    EXPECT_EQ(HostState(), 2u);
    ExpectCallList({{ScriptAreaSet_routine.address, {7}}});

    // Frame n+2: finished with the area's script, which runs at once; its end resumes the saved one.
    ForgetCalls();
    Interpreter(0);
    Step();
    const auto find = CallsTo(ScriptEntryFind_routine.address);
    ASSERT_EQ(find.size(), 1u);
    EXPECT_EQ(find[0].stack[0] & 0xFF, 0u) << "byte 0";
    ExpectCallList({{ScriptEntryFind_routine.address, {find[0].r0, 1, 0xFFFFFFFF, 1}},
                    {EntityKind1SetControl_routine.address, {0, 10}},
                    {ScriptInterpret_routine.address, {kHost}}});
    EXPECT_EQ(HostState(), 0u);
    EXPECT_EQ(ModeOf(kHost), 0);
    EXPECT_EQ(StateOf(kHost), 5);
    EXPECT_EQ(Peek8(kHost + kHostBusy), 1);
    ForgetCalls();
    Frame();
    ExpectCallList({{ScriptFrameUpdate_routine.address, {kHost}}});
}

TEST_F(HostTest, ThePostingRule) {
    const u32 name = kData;
    PlantString(name, "setname8");
    const u32 p = kHost + kHostPending;
    auto nameBytes = [&] { return ChangedBytes{p + kReqSetName, Bytes(name, 8)}; };
    struct Case {
        const fen::Routine* routine;
        std::vector<u32> args;
        std::vector<ChangedBytes> fields; // besides the kind
        bool asksDebug;                   // the named posts ask whether debug output is on
    } cases[] = {
        {&ScriptHostPostScript_routine,
         {0xFFFF8009, 0x101},
         {At16(p + kReqScriptId, 0x8009), At8(p + kReqKeepFlag, 1)},
         false},
        {&ScriptHostPostKind3_routine, {0x18005}, {At16(p + kReqAreaId, 0x8005)}, false},
        {&ScriptHostPostKind4_routine,
         {5, 0x1FE, 0x102},
         {At16(p + kReqAreaId, 5), At8(p + kReqSetNumber, 0xFE), At8(p + kReqKeepFlag, 2)},
         false},
        {&ScriptHostPostKind5_routine,
         {0xFFFF8005, name, 0xFFFFFFFE, 3},
         {At16(p + kReqAreaId, 0x8005), nameBytes(), At8(p + kReqSetNumber, 0xFE), At8(p + kReqKeepFlag, 3)},
         true},
        {&ScriptHostPostKind6_routine,
         {6, name, 2, 0},
         {At16(p + kReqAreaId, 6), nameBytes(), At8(p + kReqSetNumber, 2), At8(p + kReqKeepFlag, 0)},
         true},
        {&ScriptHostPostKind7_routine,
         {name, 1},
         {At16(p + kReqValue1, 6), nameBytes(), At8(p + kReqKeepFlag, 1)},
         true},
        {&ScriptHostPostKind8_routine,
         {0x10002, 0x38004},
         {At16(p + kReqValue1, 2), At16(p + kReqValue2, 0x8004)},
         false},
        {&ScriptHostPostKind9_routine, {0x20005, name}, {At16(p + kReqAreaId, 5), nameBytes()}, true},
    };
    for (const Case& c : cases) {
        const u32 kind = static_cast<u32>(&c - cases) + 2;
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        PlantDistinct(p, kReqSize, kind);
        Plant32(p, 1);
        ForgetCalls();
        MemoryWatch diff = WatchMemory();
        CallWith(c.routine->address, c.args);
        diff.ExpectUnchanged();
        ExpectCallList({});

        Plant32(p, 4);
        MemoryWatch diff2 = WatchMemory();
        CallWith(c.routine->address, c.args);
        std::vector<ChangedBytes> want = c.fields;
        want.push_back(At32(p, kind));
        diff2.ExpectChanges(want);
        ExpectFieldWidths(diff2);
        if (c.asksDebug) {
            ExpectCallList({{ReturnZeroB_routine.address, {}}});
        } else {
            ExpectCallList({});
        }
    }
    // Script 72 overwrites any pending request, kind 1 too.
    for (u32 pending : {1u, 2u}) {
        PlantDistinct(p, kReqSize, 11);
        Plant32(p, pending);
        MemoryWatch diff = WatchMemory();
        Call(ScriptHostPostScript72_routine, {});
        diff.ExpectChanges({At32(p, 1), At16(p + kReqScriptId, 72), At8(p + kReqKeepFlag, 0)});
        ExpectFieldWidths(diff);
    }
}

TEST_F(HostTest, WithDebugOutputOnANamedPostCopiesTheNameOutFirst) {
    const u32 name = kData;
    PlantString(name, "setname8");
    Returns(ReturnZeroB_routine.address, 1);
    Ov11Double(ScriptNameCopyOut_routine.address);
    Plant32(kHost + kHostPending, 0);
    Post(ScriptHostPostKind9_routine, {5, name});
    const auto copies = CallsTo(ScriptNameCopyOut_routine.address);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(copies[0].r1 < fentest::GameTest::kStackTop && copies[0].r1 >= fentest::GameTest::kStackTop - 0x40)
        << "a string on the stack: " << std::hex << copies[0].r1;
    ExpectCallList({{ReturnZeroB_routine.address, {}}, {ScriptNameCopyOut_routine.address, {name, copies[0].r1}}});
    EXPECT_EQ(PendingKind(), 9u);
}

TEST_F(HostTest, ScriptRequestsStartAtOnceAndAreNeverDriven) {
    Ov11Double(ScriptStartRecordFromTable_routine.address, [](u32* r) {
        fen::St32(r[0] + kStartScript, r[1] == 40 ? kFound : 0);
        r[0] = r[1] == 40;
    });
    Interpreter(5);
    Post(ScriptHostPostScript_routine, {41, 0});
    Post(ScriptHostPostScript_routine, {40, 1}); // the second post wins
    Step();
    const auto table = CallsTo(ScriptStartRecordFromTable_routine.address);
    ASSERT_EQ(table.size(), 1u);
    // Start mode 2 on a context with no script: the start reports the running frame's mode.
    ExpectCallList({{ScriptStartRecordFromTable_routine.address, {table[0].r0, 40}},
                    {DiagnosticFormat_routine.address, {kDiagStartFormat, kDiagStartRunning}},
                    {ScriptInterpret_routine.address, {kHost}}});
    EXPECT_EQ(HostState(), 0u);
    EXPECT_EQ(PendingKind(), 0u);
    EXPECT_EQ(ModeOf(kHost), 2);
    EXPECT_EQ(Peek32(Fr(kHost) + kFrScriptStart), kFound);
    EXPECT_EQ(Peek8(kHost + kHostBusy), 1);
    // A script the table does not hold starts nothing; a negative id is passed signed, whole.
    Call(ScriptContextClear_routine, {kHost});
    Put8(kHost + kHostBusy, 0x80);
    ForgetCalls();
    Post(ScriptHostPostScript_routine, {0xFFFFFED7, 0});
    Step();
    ExpectCallList({{ScriptStartRecordFromTable_routine.address,
                     {CallsTo(ScriptStartRecordFromTable_routine.address).at(0).r0, 0xFFFFFED7}}});
    EXPECT_EQ(StateOf(kHost), 0);
    EXPECT_EQ(Peek8(kHost + kHostBusy), 0);
    EXPECT_EQ(CallChanging(ScriptHostIsBusy_routine, {}, {}), 0u);
}

TEST_F(HostTest, EachKindTakenUpDrivenAndFinished) {
    const u32 cur = kHost + kHostCurrent;
    constexpr u32 kArea = 0xFFFFFE73, kValue1 = 0xFFFF8001, kNumber = 0xFFFFFFFE;
    struct Case {
        u32 kind, keep;
        bool found;
        std::vector<CallRow> takeUp, frame, finish; // the finish's lookup row first, when it has one
        s32 haltMode;                               // -1: no halt
        u32 startMode;                              // of the found script, 0 none
    };
    const u32 op = EntityKind1SetControl_routine.address, find = ScriptEntryFind_routine.address;
    const CallRow leave{op, {0, 11}}, done{op, {0, 10}};
    const CallRow report{DiagnosticFormat_routine.address, {kDiagHaltFormat, kDiagHaltRunning}};
    const CallRow run{ScriptInterpret_routine.address, {kHost}};
    const Case cases[] = {
        {3,
         1,
         true,
         {{ScriptAreaCheck_routine.address, {kArea}}},
         {{ScriptAreaSet_routine.address, {kArea}}},
         {{find, {0, 1, ~0u, 1}}, done, run},
         1,
         1},
        {3,
         0,
         false,
         {{ScriptAreaCheck_routine.address, {kArea}}},
         {{ScriptAreaSet_routine.address, {kArea}}},
         {{find, {0, 1, ~0u, 1}}},
         1,
         0},
        {4,
         0,
         true,
         {{ScriptAreaCheck_routine.address, {kArea}}},
         {{ScriptAreaSet_routine.address, {kArea}}},
         {{find, {0, 1, ~0u, 1}}, done, run},
         1,
         1},
        {4,
         1,
         true,
         {report, {ScriptAreaCheck_routine.address, {kArea}}},
         {{ScriptAreaSet_routine.address, {kArea}}},
         {{find, {0, 1, ~0u, 1}}, run},
         2,
         2},
        {5,
         0,
         true,
         {{ScriptClass2AreaCheck_routine.address, {kArea, cur + kReqSetName}}},
         {{ScriptClass2Set_routine.address, {kArea, cur + kReqSetName, kNumber}}},
         {{find, {0, 1, ~0u, 2}}, done, run},
         1,
         1},
        {5,
         1,
         false,
         {report, {ScriptClass2AreaCheck_routine.address, {kArea, cur + kReqSetName}}},
         {{ScriptClass2Set_routine.address, {kArea, cur + kReqSetName, kNumber}}},
         {{find, {0, 1, ~0u, 2}}},
         2,
         0},
        {6,
         1,
         true,
         {leave, report, {ScriptClass3AreaCheck_routine.address, {kArea, cur + kReqSetName}}},
         {{ScriptClass3Set_routine.address, {kArea, cur + kReqSetName, kNumber}}},
         {{find, {0, 1, ~0u, 3}}, run},
         2,
         2},
        {6,
         0,
         false,
         {leave, {ScriptClass3AreaCheck_routine.address, {kArea, cur + kReqSetName}}},
         {{ScriptClass3Set_routine.address, {kArea, cur + kReqSetName, kNumber}}},
         {{find, {0, 1, ~0u, 3}}, done},
         1,
         0},
        {7,
         1,
         true,
         {leave, report, {ScriptSharedCheck_routine.address, {kValue1}}},
         {{ScriptClass6Set_routine.address, {cur + kReqSetName}}},
         {{ScriptSharedHostStart_routine.address, {2}}},
         2,
         0},
        {7,
         0,
         true,
         {leave, {ScriptSharedCheck_routine.address, {kValue1}}},
         {{ScriptClass6Set_routine.address, {cur + kReqSetName}}},
         {{ScriptSharedHostStart_routine.address, {1}}},
         1,
         0},
        {8,
         1,
         true,
         {leave, {ScriptSharedCheck_routine.address, {kValue1}}},
         {{ScriptClass45Set_routine.address, {kValue1, 0xFFFF8002}}},
         {{ScriptSharedHostStartDefault_routine.address, {}}},
         1,
         0},
        {9,
         1,
         true,
         {{ScriptClass2Check_routine.address, {kArea, cur + kReqSetName}}},
         {{ScriptClass2Set_routine.address, {kArea, cur + kReqSetName, 0}}},
         {},
         -1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " keep " << c.keep);
        Call(ScriptHostReset_routine, {});
        ForgetCalls();
        Find(c.found);
        PlantDistinct(kHost + kHostCurrent, kReqSize, c.kind);
        PlantDistinct(kHost + kHostPending, kReqSize, c.kind + 20);
        Plant32(kHost + kHostPending, c.kind);
        Put16(kHost + kHostPending + kReqAreaId, kArea);
        Put8(kHost + kHostPending + kReqSetNumber, kNumber);
        Put8(kHost + kHostPending + kReqKeepFlag, c.keep);
        Put16(kHost + kHostPending + kReqValue1, kValue1);
        Put16(kHost + kHostPending + kReqValue2, 0x8002);
        Put8(kHost + kHostBusy, 0x40);

        // The take-up: the request copied whole, the slot freed, the context halted.
        std::vector<ChangedBytes> takeUp = {{cur, Bytes(kHost + kHostPending, kReqSize)},
                                            At32(kHost + kHostState, 1),
                                            At32(kHost + kHostPending, 0),
                                            At8(kHost + kHostBusy, c.haltMode < 0 ? 0 : 1)};
        if (c.haltMode >= 0) takeUp = Join({takeUp, HaltBytes(static_cast<u32>(c.haltMode))});
        MemoryWatch diff = WatchMemory();
        Step();
        diff.ExpectChanges(takeUp);
        ExpectFieldWidths(diff);
        ExpectCallList(c.takeUp);

        ForgetCalls();
        MemoryWatch diff2 = WatchMemory();
        Frame();
        diff2.ExpectChanges({At32(kHost + kHostState, 2)});
        ExpectFieldWidths(diff2);
        ExpectCallList(c.frame);

        ForgetCalls();
        Step();
        EXPECT_EQ(HostState(), 0u);
        std::vector<CallRow> finish = c.finish;
        if (!finish.empty() && finish[0].address == find) {
            const auto seen = CallsTo(find);
            ASSERT_EQ(seen.size(), 1u);
            finish[0].args[0] = seen[0].r0;
            EXPECT_EQ(seen[0].stack[0] & 0xFF, c.kind == 3 ? 0u : kNumber & 0xFF) << "kind 3 looks up byte 0";
        }
        ExpectCallList(finish);
        if (c.startMode) {
            EXPECT_EQ(ModeOf(kHost), static_cast<s32>(c.startMode));
            EXPECT_EQ(Peek32(Fr(kHost) + kFrScriptStart), kFound);
        }
    }
}

TEST_F(HostTest, UnknownKindsAreDroppedWhenTakenUp) {
    for (u32 kind : {10u, 0x80000001u}) {
        SCOPED_TRACE(kind);
        Plant32(kHost + kHostState, 2);
        Plant32(kHost + kHostPending, 0x11);
        Put8(kHost + kHostBusy, 1);
        {
            // No state, no request, not busy; the context's clear is its own tests'.
            MemoryWatch watch = WatchMemory();
            Call(ScriptHostReset_routine, {});
            watch.ExpectChanges(watch.AsLeftWithin({{kHost, kHost + kCtxSize}}) +
                                std::vector<ChangedBytes>{At32(kHost + kHostState, 0),
                                                          At32(kHost + kHostPending + kReqKind, 0),
                                                          At8(kHost + kHostBusy, 0)});
            ExpectFieldWidths(watch);
        }
        PlantDistinct(kHost + kHostCurrent, kReqSize, 1);
        PlantDistinct(kHost + kHostPending, kReqSize, 2);
        Plant32(kHost + kHostPending, kind);
        ForgetCalls();
        const ChangedBytes copied{kHost + kHostCurrent, Bytes(kHost + kHostPending, kReqSize)};
        Put8(kHost + kHostBusy, 1);
        MemoryWatch diff = WatchMemory();
        Step();
        // Busy follows the context, which is not running.
        diff.ExpectChanges(
            {copied, At32(kHost + kHostPending, 0), At32(kHost + kHostState, 0), At8(kHost + kHostBusy, 0)});
        ExpectFieldWidths(diff);
        ExpectCallList({});
    }
}

TEST_F(HostTest, StartRecordMarksTheHostBusyAndStartsOnIt) {
    PlantDistinct(kData, kStartRecordSize, 6);
    Plant32(kData + kStartScript, 0x02207000);
    Put16(kData + kStartMode, 0);
    // The busy byte, then the start on the host's own context (the start's tests check its frame).
    const auto start = [&](u32 result) {
        Put8(kHost + kHostBusy, 0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ScriptHostStartRecord_routine, {kData}).r0, result);
        watch.ExpectChanges(watch.AsLeftWithin({{kHost, kHost + kCtxSize}}) +
                            std::vector<ChangedBytes>{At8(kHost + kHostBusy, 1)});
        ExpectFieldWidths(watch);
    };
    start(1);
    EXPECT_EQ(Peek32(Fr(kHost) + kFrPc), 0x02207000u);
    Plant32(kData + kStartScript, 0);
    start(0); // a refused start: busy is set before it
}

TEST_F(HostTest, Queries) {
    struct Case {
        u32 pending, state;
        u8 busy;
        s32 mode, ctxState;
        u32 isBusy, isWaiting;
    } cases[] = {
        {3, 0, 0, -1, 0, 1, 1}, {1, 0, 0, -1, 0, 1, 1},      {0, 2, 0, -1, 0, 1, 0}, {0, 1, 0, 1, 5, 1, 1},
        {0, 0, 1, -1, 0, 1, 0}, {0, 0, 0x80, 2, 2, 0x80, 0}, {0, 0, 0, -1, 0, 0, 0}, {0, 0, 0, 1, 4, 0, 1},
        {0, 0, 0, 0, 5, 0, 0},  {0, 0, 0, 4, 5, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pending << " " << c.state << " " << +c.busy << " " << c.mode << "/"
                                        << c.ctxState);
        Plant32(kHost + kHostPending, c.pending);
        Plant32(kHost + kHostState, c.state);
        Put8(kHost + kHostBusy, c.busy);
        SetFrame(kHost, false, c.mode, c.ctxState);
        EXPECT_EQ(CallChanging(ScriptHostIsBusy_routine, {}, {}), c.isBusy);
        EXPECT_EQ(CallChanging(ScriptHostIsWaiting_routine, {}, {}), c.isWaiting);
    }
}

} // namespace
} // namespace host_test
