// Starting tasks by kind, and the start veneers' register contract.
#include "game/overlays/ov11/task_manager/scene_tasks/tests/task_test.h"

namespace task_start_test {
namespace {

using namespace tasktest;

class SceneTaskStartTest : public SceneTaskTest {
protected:
    static constexpr u32 kTarget = 0x02304000; // the routine a veneer's literal names
    // The pool words of the main program's game-wide byte readers, and their record.
    static constexpr u32 kKindRecordPool = 0x0204AEAC, kModeRecordPool = 0x0204AFF4, kKindRecord = 0x02122000;
};

TEST_F(SceneTaskStartTest, KindSelectsTheStartAndTheDefaultTask) {
    const fen::Routine* doubled[] = {
        &SceneTaskStartKind0_routine,   &SceneTaskStartKind1_routine,   &SceneTaskStartKind2_routine,
        &SceneTaskStartKind3_routine,   &SceneTaskStartKind4_routine,   &SceneTaskStartKindOther_routine,
        &SceneTaskDefaultKind0_routine, &SceneTaskDefaultKind1_routine, &SceneTaskDefaultKind2_routine,
        &SceneTaskDefaultKind3_routine, &SceneTaskDefaultKind4_routine, &SceneTaskDefaultKindOther_routine,
        &SceneTaskStart3_routine,       &TaskGroup3SetCurrent_routine,  &TaskGroup3Exists_routine,
    };
    for (const fen::Routine* routine : doubled) Ov11Double(routine->address, fentest::ReturnsValue(0x40));
    // The game-wide record behind both readers: byte +2 the kind, byte +0 the mode byte.
    Plant32(kKindRecordPool, kKindRecord);
    Plant32(kModeRecordPool, kKindRecord);
    struct Case {
        u32 kind, modeByte;
        std::vector<u32> start, byDefault;
    };
    const u32 setCurrent = TaskGroup3SetCurrent_routine.address;
    const Case cases[] = {
        {0, 0, {SceneTaskStartKind0_routine.address}, {SceneTaskDefaultKind0_routine.address}},
        {1, 0, {SceneTaskStartKind1_routine.address}, {SceneTaskDefaultKind1_routine.address}},
        {2, 2, {SceneTaskStartKind2_routine.address}, {SceneTaskDefaultKind2_routine.address}},
        {3, 1, {SceneTaskStartKind3_routine.address}, {SceneTaskDefaultKind3_routine.address}},
        {3, 4, {SceneTaskStartKind3_routine.address}, {SceneTaskDefaultKind3_routine.address}},
        {3, 2, {setCurrent, TaskGroup3Exists_routine.address}, {setCurrent, SceneTaskStart3_routine.address}},
        {3, 3, {setCurrent, TaskGroup3Exists_routine.address}, {setCurrent, SceneTaskStart3_routine.address}},
        {4, 0, {SceneTaskStartKind4_routine.address}, {SceneTaskDefaultKind4_routine.address}},
        {5, 3, {SceneTaskStartKindOther_routine.address}, {SceneTaskDefaultKindOther_routine.address}},
        {255, 0, {SceneTaskStartKindOther_routine.address}, {SceneTaskDefaultKindOther_routine.address}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " mode byte " << c.modeByte);
        Put8(kKindRecord + 2, c.kind);
        Put8(kKindRecord, c.modeByte);
        for (bool byDefault : {false, true}) {
            ForgetCalls();
            Put8(kManager + kMgrDefaultPending, 0x5A); // neither 0 nor 1: only the start marks it
            MemoryWatch watch = WatchMemory();
            const auto result = Call(byDefault ? TaskStartDefaultByKind_routine : TaskObjStartByKind_routine, {0x77});
            EXPECT_EQ(result.r0, 0x40u) << "the entered routine's answer";
            if (byDefault)
                watch.ExpectUnchanged();
            else
                watch.ExpectChanges({At8(kManager + kMgrDefaultPending, 1)});
            // Every routine entered takes no argument but the view mode 0 of the map screen's.
            std::vector<fentest::CallRow> rows;
            for (u32 address : byDefault ? c.byDefault : c.start)
                rows.push_back({address, address == setCurrent ? fentest::ArgList{0} : fentest::ArgList{}});
            ExpectCallList(rows);
        }
    }
}

TEST_F(SceneTaskStartTest, VeneersHandTheirDescriptorOnAndKeepTheReturnAddress) {
    const fen::Routine* veneers[] = {
        &SceneTaskDefaultKindOther_routine, &SceneTaskStartKindOther_routine, &SceneTaskStart1_routine,
        &SceneTaskDefaultKind2_routine,     &SceneTaskStartKind2_routine,     &SceneTaskDefaultKind0_routine,
        &SceneTaskStartKind0_routine,       &SceneTaskStart3_routine,         &SceneTaskDefaultKind3_routine,
        &SceneTaskStartKind3_routine,       &SceneTaskStart9_routine,         &SceneTaskStart10_routine,
        &SceneTaskStart11_routine,          &SceneTaskStart4_routine,         &SceneTaskStart5_routine,
        &SceneTaskStart6_routine,           &SceneTaskStart7_routine,         &SceneTaskStart8_routine,
        &SceneTaskDefaultKind1_routine,     &SceneTaskStartKind1_routine,     &SceneTaskDefaultKind4_routine,
        &SceneTaskStartKind4_routine,
    };
    Returns(kTarget, 0x51);
    for (const fen::Routine* veneer : veneers) {
        SCOPED_TRACE(testing::Message() << std::hex << veneer->address);
        ForgetCalls();
        Plant32(veneer->address + 12, kTarget);
        Plant32(veneer->address + 16, 0x02121234);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*veneer, {0x99, 0x11, 0x22, 0x33}).r0, 0x51u);
        watch.ExpectUnchanged(); // a jump on: nothing stored
        // The caller's r0 replaced by the descriptor, r1-r3 handed on.
        ExpectCallsTo(kTarget, {{0x02121234, 0x11, 0x22, 0x33}});
        EXPECT_EQ(CallsTo(kTarget).at(0).lr, fentest::kTestReturn) << "the target returns to the veneer's caller";
    }
    // The two-word veneers and the particle start keep the caller's r0.
    struct Kept {
        const fen::Routine* veneer;
        u32 routineWord, r1, r2;
    };
    const Kept kept[] = {
        {&SceneTaskStart0_routine, 8, 0x11, 0x22},
        {&SceneBusyQueryVeneer_routine, 8, 0x11, 0x22},
        {&SceneParticlesStart_routine, 16, 0, 0},
    };
    for (const Kept& k : kept) {
        SCOPED_TRACE(testing::Message() << std::hex << k.veneer->address);
        ForgetCalls();
        Plant32(k.veneer->address + k.routineWord, kTarget);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*k.veneer, {0x99, 0x11, 0x22, 0x33}).r0, 0x51u);
        watch.ExpectUnchanged();
        ExpectCallsTo(kTarget, {{0x99, k.r1, k.r2, 0x33}});
        EXPECT_EQ(CallsTo(kTarget).at(0).lr, fentest::kTestReturn);
    }
    ForgetCalls();
    MemoryWatch nop = WatchMemory();
    EXPECT_EQ(Call(TaskNop_routine, {0x99}).r0, 0x99u);
    nop.ExpectUnchanged();
}

} // namespace
} // namespace task_start_test
