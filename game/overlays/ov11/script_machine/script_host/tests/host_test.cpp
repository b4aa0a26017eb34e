// The script host over a real global context: a request's two-frame life
// from post to finish, the posting rule, the per-kind routines of the take-up,
// the frame drive and the finish (doubles for the set and lookup routines),
// and the queries.
#include "game/overlays/ov11/tests/ov11_test.h"

namespace host_test {
namespace {
using namespace ov11test;

constexpr u32 kHost = 0x02104000;
constexpr u32 kFound = 0x02205000; // the script ScriptEntryFind and the table give

class HostTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        ptr_ = PlantPool(0x022F70C8);
        for (u32 pool :
             {0x022F7100u, 0x022F713Cu, 0x022F7184u, 0x022F71E0u, 0x022F7228u, 0x022F729Cu, 0x022F7350u, 0x022F7404u,
              0x022F749Cu, 0x022F74FCu, 0x022F7590u, 0x022F75ECu, 0x022F764Cu, 0x022F7BB8u, 0x022F7CB8u})
            Plant32(pool, ptr_);
        Plant32(0x022F70CC, kKind);
        Fill(kKind, 0x50, 0);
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
    void Step() { Call(ScriptHostStep_routine, {}); }
    void Frame() { Call(ScriptHostFrame_routine, {}); }
    u32 HostState() { return Peek32(kHost + kHostState); }
    u32 PendingKind() { return Peek32(kHost + kHostPending); }
    size_t Calls(u32 address) { return CallsTo(address).size(); }
    void Post(const fen::Routine& routine, std::initializer_list<u32> args) { Call(routine, args); }
    u32 ptr_ = 0;
};

TEST_F(HostTest, CreateResetAndDestroy) {
    EXPECT_EQ(Peek32(ptr_), kHost);
    EXPECT_EQ(Peek32(kHost + kCtxOwnerKind), kKind);
    EXPECT_EQ(Peek32(kHost + kCtxOwner), 0u);
    EXPECT_EQ(HostState(), 0u);
    const u32 veneer = 0x02310000;
    Plant32(0x022DC93C, veneer);
    Spy(veneer);
    Spy(MemFree_routine.address);
    Post(ScriptHostPostKind3_routine, {4});
    Call(ScriptHostDestroy_routine, {});
    EXPECT_EQ(PendingKind(), 0u);
    EXPECT_EQ(CallsTo(veneer).at(0).r0, kHost);
    EXPECT_EQ(CallsTo(MemFree_routine.address).at(0).r0, kHost);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{veneer, MemFree_routine.address}));
    EXPECT_EQ(Peek32(ptr_), 0u);
}

TEST_F(HostTest, AnAreaChangeTakesTwoFramesAndResumesTheHaltedScript) {
    // An ordinary global script waits for the per-frame update.
    Fill(kData, kStartRecordSize, 0);
    Plant32(kData + kStartScript, 0x02201000);
    Call(ScriptContextStart_routine, {kHost, 0, kData});
    Put16(kHost + kRunState, 5);
    Post(ScriptHostPostKind3_routine, {7});
    EXPECT_EQ(Call(ScriptHostIsBusy_routine, {}).r0, 1u);

    // Frame n+1: taken up and driven; the global context does not run.
    Step();
    EXPECT_EQ(HostState(), 1u);
    EXPECT_EQ(ModeOf(kHost), 4);
    EXPECT_EQ(Peek32(Fr(kHost, true) + kFrScriptStart), 0x02201000u) << "the ordinary script is saved";
    EXPECT_EQ(CallsTo(ScriptAreaCheck_routine.address).at(0).r0, 7u);
    Frame();
    EXPECT_EQ(HostState(), 2u);
    EXPECT_EQ(CallsTo(ScriptAreaSet_routine.address).at(0).r0, 7u);
    EXPECT_EQ(Calls(ScriptInterpret_routine.address), 0u);
    EXPECT_EQ(Calls(ScriptFrameUpdate_routine.address), 0u);

    // Frame n+2: finished with the area's script, which runs at once; its end resumes the saved one.
    Interpreter(0);
    Step();
    const auto find = CallsTo(ScriptEntryFind_routine.address);
    ASSERT_EQ(find.size(), 1u);
    EXPECT_EQ(std::vector<u32>({find[0].r1, find[0].r2, find[0].r3, find[0].stack[0] & 0xFF}),
              std::vector<u32>({1, 0xFFFFFFFF, 1, 0}));
    const auto op = CallsTo(EntityKind1SetControl_routine.address);
    ASSERT_EQ(op.size(), 1u);
    EXPECT_EQ(op[0].r0, 0u);
    EXPECT_EQ(op[0].r1, 10u);
    EXPECT_EQ(HostState(), 0u);
    EXPECT_EQ(Calls(ScriptInterpret_routine.address), 1u);
    EXPECT_EQ(ModeOf(kHost), 0);
    EXPECT_EQ(StateOf(kHost), 5);
    EXPECT_EQ(Peek8(kHost + kHostBusy), 1);
    Frame();
    EXPECT_EQ(CallsTo(ScriptFrameUpdate_routine.address).at(0).r0, kHost);
}

TEST_F(HostTest, ThePostingRule) {
    const u32 name = kData;
    PlantString(name, "setname8");
    struct Case {
        const fen::Routine* routine;
        std::vector<u32> args;
        u32 kind;
    } cases[] = {
        {&ScriptHostPostScript_routine, {9, 1}, 2},         {&ScriptHostPostKind3_routine, {5}, 3},
        {&ScriptHostPostKind4_routine, {5, 2, 1}, 4},       {&ScriptHostPostKind5_routine, {5, name, 2, 1}, 5},
        {&ScriptHostPostKind6_routine, {5, name, 2, 0}, 6}, {&ScriptHostPostKind7_routine, {name, 1}, 7},
        {&ScriptHostPostKind8_routine, {3, 4}, 8},          {&ScriptHostPostKind9_routine, {5, name}, 9},
    };
    for (const Case& c : cases) {
        Plant32(kHost + kHostPending, 1);
        CallWith(c.routine->address, c.args);
        EXPECT_EQ(PendingKind(), 1u) << c.kind << ": a pending kind 1 stays";
        Plant32(kHost + kHostPending, 4);
        CallWith(c.routine->address, c.args);
        EXPECT_EQ(PendingKind(), c.kind) << "another kind is overwritten";
    }
    Call(ScriptHostPostScript72_routine, {});
    EXPECT_EQ(PendingKind(), 1u);
    EXPECT_EQ(Peek16(kHost + kHostPending + kReqScriptId), 72);
    Call(ScriptHostPostScript72_routine, {});
    EXPECT_EQ(PendingKind(), 1u);
    // Fields of the last posts: the name is copied 8 bytes, unterminated.
    Plant32(kHost + kHostPending, 0);
    Fill(kHost + kHostPending + 4, 20, 0xEE);
    Post(ScriptHostPostKind5_routine, {0xFFFF8005, name, 0xFFFFFFFE, 3});
    const u32 p = kHost + kHostPending;
    EXPECT_EQ(Peek16(p + kReqAreaId), 0x8005);
    EXPECT_EQ(String(p + kReqSetName, 8), "setname8");
    EXPECT_EQ(Peek8(p + kReqSetNumber), 0xFE);
    EXPECT_EQ(Peek8(p + kReqKeepFlag), 3);
    EXPECT_EQ(Peek16(p + kReqScriptId), 0xEEEE) << "fields a kind does not write are kept";
    Post(ScriptHostPostKind7_routine, {name, 0});
    EXPECT_EQ(Peek16(p + kReqValue1), 6);
    Post(ScriptHostPostKind8_routine, {0x10002, 0x30004});
    EXPECT_EQ(Peek16(p + kReqValue1), 2);
    EXPECT_EQ(Peek16(p + kReqValue2), 4);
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
    EXPECT_EQ(HostState(), 0u);
    EXPECT_EQ(CallsTo(ScriptStartRecordFromTable_routine.address).at(0).r1, 40u);
    EXPECT_EQ(ModeOf(kHost), 2);
    EXPECT_EQ(Calls(ScriptInterpret_routine.address), 1u) << "the context runs in the same step";
    EXPECT_EQ(Peek8(kHost + kHostBusy), 1);
    // A script the table does not hold starts nothing.
    Call(ScriptContextClear_routine, {kHost});
    Post(ScriptHostPostScript_routine, {41, 0});
    Step();
    EXPECT_EQ(StateOf(kHost), 0);
    EXPECT_EQ(Peek8(kHost + kHostBusy), 0);
    EXPECT_EQ(Call(ScriptHostIsBusy_routine, {}).r0, 0u);
}

TEST_F(HostTest, EachKindTakenUpDrivenAndFinished) {
    const u32 cur = kHost + kHostCurrent;
    struct Case {
        u32 kind, keep;
        bool found;
        u32 check, set; // routines of the take-up and the frame
        s32 haltMode;   // -1: no halt
        u32 findClass;  // 0: no lookup at the finish
        u32 startMode;  // of the found script, 0 none
        u32 leaveOps, doneOps;
    } cases[] = {
        {3, 1, true, ScriptAreaCheck_routine.address, ScriptAreaSet_routine.address, 1, 1, 1, 0, 1},
        {3, 0, false, ScriptAreaCheck_routine.address, ScriptAreaSet_routine.address, 1, 1, 0, 0, 0},
        {4, 0, true, ScriptAreaCheck_routine.address, ScriptAreaSet_routine.address, 1, 1, 1, 0, 1},
        {4, 1, true, ScriptAreaCheck_routine.address, ScriptAreaSet_routine.address, 2, 1, 2, 0, 0},
        {5, 0, true, ScriptClass2AreaCheck_routine.address, ScriptClass2Set_routine.address, 1, 2, 1, 0, 1},
        {5, 1, false, ScriptClass2AreaCheck_routine.address, ScriptClass2Set_routine.address, 2, 2, 0, 0, 0},
        {6, 1, true, ScriptClass3AreaCheck_routine.address, ScriptClass3Set_routine.address, 2, 3, 2, 1, 0},
        {6, 0, false, ScriptClass3AreaCheck_routine.address, ScriptClass3Set_routine.address, 1, 3, 0, 1, 1},
        {7, 1, true, ScriptSharedCheck_routine.address, ScriptClass6Set_routine.address, 2, 0, 0, 1, 0},
        {8, 1, true, ScriptSharedCheck_routine.address, ScriptClass45Set_routine.address, 1, 0, 0, 1, 0},
        {9, 1, true, ScriptClass2Check_routine.address, ScriptClass2Set_routine.address, -1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Call(ScriptHostReset_routine, {});
        ForgetCalls();
        Find(c.found);
        Fill(kHost + kHostPending, kReqSize, 0);
        Plant32(kHost + kHostPending, c.kind);
        Put16(kHost + kHostPending + kReqAreaId, 0xFFF3); // -13
        Put8(kHost + kHostPending + kReqSetNumber, 0xFE);
        Put8(kHost + kHostPending + kReqKeepFlag, c.keep);
        Put16(kHost + kHostPending + kReqValue1, 0x8001);
        Put16(kHost + kHostPending + kReqValue2, 2);
        const std::string what = "kind " + std::to_string(c.kind) + " keep " + std::to_string(c.keep);
        Step();
        EXPECT_EQ(HostState(), 1u) << what;
        EXPECT_EQ(PendingKind(), 0u) << what;
        EXPECT_EQ(Calls(c.check), 1u) << what;
        EXPECT_EQ(ModeOf(kHost), c.haltMode < 0 ? -1 : 4) << what;
        if (c.haltMode >= 0) {
            EXPECT_EQ(Peek8(kHost + kHostBusy), 1) << what;
        }
        const auto check = CallsTo(c.check).at(0);
        if (c.kind == 7 || c.kind == 8)
            EXPECT_EQ(check.r0, 0xFFFF8001u) << what; // value1, signed
        else
            EXPECT_EQ(check.r0, 0xFFFFFFF3u) << what;
        if (c.kind == 5 || c.kind == 6 || c.kind == 9) {
            EXPECT_EQ(check.r1, cur + kReqSetName) << what;
        }
        EXPECT_EQ(Calls(EntityKind1SetControl_routine.address), c.leaveOps) << what;

        Frame();
        EXPECT_EQ(HostState(), 2u) << what;
        const auto set = CallsTo(c.set).at(0);
        if (c.kind == 7) {
            EXPECT_EQ(set.r0, cur + kReqSetName) << what;
        } else if (c.kind == 8) {
            EXPECT_EQ(set.r0, 0xFFFF8001u) << what;
            EXPECT_EQ(set.r1, 2u) << what;
        } else {
            EXPECT_EQ(set.r0, 0xFFFFFFF3u) << what;
            if (c.kind != 3 && c.kind != 4) {
                EXPECT_EQ(set.r2, c.kind == 9 ? 0u : 0xFFFFFFFEu) << what;
            }
        }

        ForgetCalls();
        Step();
        EXPECT_EQ(HostState(), 0u) << what;
        if (c.findClass) {
            const auto find = CallsTo(ScriptEntryFind_routine.address).at(0);
            EXPECT_EQ(find.r1, 1u) << what;
            EXPECT_EQ(find.r2, 0xFFFFFFFFu) << what;
            EXPECT_EQ(find.r3, c.findClass) << what;
            EXPECT_EQ(find.stack[0] & 0xFF, c.kind == 3 ? 0u : 0xFEu) << what << ": kind 3 looks up byte 0";
        } else {
            EXPECT_EQ(Calls(ScriptEntryFind_routine.address), 0u) << what;
        }
        if (c.startMode) {
            EXPECT_EQ(ModeOf(kHost), static_cast<s32>(c.startMode)) << what;
        }
        EXPECT_EQ(Calls(EntityKind1SetControl_routine.address), c.doneOps) << what;
        if (c.kind == 7) {
            EXPECT_EQ(CallsTo(ScriptSharedHostStart_routine.address).at(0).r0, c.keep ? 2u : 1u);
        }
        if (c.kind == 8) {
            EXPECT_EQ(Calls(ScriptSharedHostStartDefault_routine.address), 1u);
        }
    }
    // Unknown kinds are dropped when taken up.
    Plant32(kHost + kHostPending, 12);
    Step();
    EXPECT_EQ(HostState(), 0u);
    EXPECT_EQ(PendingKind(), 0u);
}

TEST_F(HostTest, Queries) {
    struct Case {
        u32 pending, state;
        u8 busy;
        s32 mode, ctxState;
        u32 isBusy, isWaiting;
    } cases[] = {
        {3, 0, 0, -1, 0, 1, 1}, {0, 2, 0, -1, 0, 1, 0}, {0, 0, 1, -1, 0, 1, 0},
        {0, 0, 0, -1, 0, 0, 0}, {0, 0, 0, 1, 4, 0, 1},  {0, 0, 0, 0, 5, 0, 0},
    };
    for (const Case& c : cases) {
        Plant32(kHost + kHostPending, c.pending);
        Plant32(kHost + kHostState, c.state);
        Put8(kHost + kHostBusy, c.busy);
        SetFrame(kHost, false, c.mode, c.ctxState);
        EXPECT_EQ(Call(ScriptHostIsBusy_routine, {}).r0, c.isBusy);
        EXPECT_EQ(Call(ScriptHostIsWaiting_routine, {}).r0, c.isWaiting);
    }
}

} // namespace
} // namespace host_test
