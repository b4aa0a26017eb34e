// The file-access lock and the retrying wrappers over file-system doubles that
// answer from a script.
#include "game/tests/fixture/file_fixture.h"

namespace access_test {
namespace {

using namespace filetest;

constexpr u32 kLock = 0x02100000, kSave = 0x02100100, kTask = 0x02100200, kFile = 0x02100300;
constexpr u32 kPath = 0x02100400, kDst = 0x02110000;

u32 priority; // the current task's priority, as the task doubles see it

class AccessTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        Plant32(0x0200818C, kLock);
        Plant32(0x020081C4, kLock);
        Plant32(0x02008190, kSave);
        Plant32(0x020081C0, kSave);
        Log<PrioMutexLock_routine.address>();
        Log<PrioMutexUnlock_routine.address>();
        Log<TaskFindCurrent_routine.address>();
        Act(TaskFindCurrent_routine.address, [](u32* r) { r[0] = kTask; });
        Log<TaskSetPriority_routine.address>();
        Act(TaskSetPriority_routine.address, [](u32* r) {
            const u32 old = priority;
            priority = r[1];
            r[0] = old;
        });
        Log<FatalErrorCheck_routine.address>();
        Log<FsFileOpen_routine.address>();
        Log<FsFileRead_routine.address>();
        Log<FsFileSeek_routine.address>();
        Log<FsFileClose_routine.address>();
    }
    u32 Fatal() const {
        u32 n = 0;
        for (const Event& e : doubles.Of(FatalErrorCheck_routine.address)) n += e.r0 == 1;
        EXPECT_EQ(n, doubles.Count(FatalErrorCheck_routine.address)) << "always code 1";
        return n;
    }
};

TEST_F(AccessTest, TheLockRunsItsHolderAtNineteenAndGivesThePriorityBack) {
    // The ceiling may already have raised the caller when the lock returns.
    for (u32 before : {8u, 25u}) {
        SCOPED_TRACE(before);
        doubles.events.clear();
        priority = before;
        PlantDistinct(kSave, 12, before);
        MemoryWatch begin = WatchMemory();
        EXPECT_EQ(Call(FileAccessBegin_routine, {}).r0, before);
        begin.ExpectChanges({At32(kSave + 4, before)});
        ExpectCallList({{PrioMutexLock_routine.address, {kLock}},
                        {TaskFindCurrent_routine.address, {}},
                        {TaskSetPriority_routine.address, {kTask, 19}}});
        doubles.events.clear();
        MemoryWatch end = WatchMemory();
        Call(FileAccessEnd_routine, {});
        end.ExpectChanges({ZerosAt(kSave + 4, 4)});
        end.ExpectStores({{kSave + 4, 4, 0}}); // the priority's high half is already 0
        ExpectCallList({{PrioMutexUnlock_routine.address, {kLock}},
                        {TaskFindCurrent_routine.address, {}},
                        {TaskSetPriority_routine.address, {kTask, before}}});
        EXPECT_EQ(priority, before);
    }
}

TEST_F(AccessTest, OpenRetriesUntilTheFileSystemDelivers) {
    // Any non-zero word opens, and comes back whole.
    Script(FsFileOpen_routine.address, {0, 0, 0x80000100});
    EXPECT_EQ(CallChanging(FileOpenRetry_routine, {kFile, kPath}, {}), 0x80000100u); // the doubles store nothing
    const CallRow open{FsFileOpen_routine.address, {kFile, kPath}}, fatal{FatalErrorCheck_routine.address, {1}};
    ExpectCallList({open, fatal, open, fatal, open});
}

TEST_F(AccessTest, ReadExactRepeatsFailedAndShortReads) {
    struct Call_ {
        u32 dst, count;
    };
    struct Case {
        u32 count;
        std::initializer_list<u32> reads;
        std::vector<Call_> calls;
        u32 fatal, result;
    } cases[] = {
        {0, {}, {}, 0, 0},
        {0x80000000, {}, {}, 0, 0}, // a negative count reads nothing
        {100, {0xFFFFFFFF, 100}, {{kDst, 100}, {kDst, 100}}, 1, 100},
        {100, {40, 0, 60}, {{kDst, 100}, {kDst + 40, 60}, {kDst + 40, 60}}, 0, 100},
        {100, {70, 0xFFFFFFFE, 30}, {{kDst, 100}, {kDst + 70, 30}, {kDst + 70, 30}}, 1, 100},
        {10, {12}, {{kDst, 10}}, 0, 12}, // more than asked ends the loop as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " bytes, " << c.reads.size() << " reads");
        doubles.events.clear();
        Script(FsFileRead_routine.address, c.reads);
        EXPECT_EQ(CallChanging(FileReadExact_routine, {kFile, kDst, c.count}, {}), c.result);
        // Each failed read is reported before the next one.
        std::vector<CallRow> rows;
        for (size_t i = 0; i < c.calls.size(); i++) {
            rows.push_back({FsFileRead_routine.address, {kFile, c.calls[i].dst, c.calls[i].count}});
            if (static_cast<s32>(c.reads.begin()[i]) < 0) rows.push_back({FatalErrorCheck_routine.address, {1}});
        }
        ExpectCallList(rows);
        EXPECT_EQ(Fatal(), c.fatal);
    }
}

TEST_F(AccessTest, SeekAndCloseReportAFailureOnceAndPassTheResultOn) {
    for (u32 result : {1u, 0u, 0x100u}) { // the whole word says failed, not its low byte
        SCOPED_TRACE(result);
        doubles.events.clear();
        Script(FsFileSeek_routine.address, {result});
        EXPECT_EQ(CallChanging(FileSeekChecked_routine, {kFile, 0x800, 3}, {}), result);
        Script(FsFileClose_routine.address, {result});
        EXPECT_EQ(CallChanging(FileCloseChecked_routine, {kFile}, {}), result);
        const CallRow fatal{FatalErrorCheck_routine.address, {1}};
        std::vector<CallRow> rows{{FsFileSeek_routine.address, {kFile, 0x800, 3}}};
        if (!result) rows.push_back(fatal);
        rows.push_back({FsFileClose_routine.address, {kFile}});
        if (!result) rows.push_back(fatal);
        ExpectCallList(rows);
    }
}

TEST_F(AccessTest, LengthIsEndMinusStart) {
    struct Case {
        u32 start, end, length;
    } cases[] = {{0x1000, 0x1000, 0},
                 {0x200, 0x1588, 0x1388},
                 {0, 0x40000, 0x40000},
                 {0x200, 0x100, 0xFFFFFF00},
                 {0x80011000, 0x80052388, 0x41388}}; // both whole words, past a halfword
    for (const Case& c : cases) {
        Plant32(kFile + 36, c.start);
        Plant32(kFile + 40, c.end);
        EXPECT_EQ(CallChanging(FileGetLength_routine, {kFile}, {}), c.length);
    }
}

TEST_F(AccessTest, VeneersJumpToTheirPoolRoutinesAndTheTickMarksItsWord) {
    constexpr u32 kTarget = 0x02120000;
    Log<kTarget>();
    struct Case {
        const fen::Routine* routine;
        u32 targetPool, argumentPool;
    } cases[] = {
        {&FileStopVeneer_routine, 0x020081D4, 0x020081D8},
        {&FatalErrorVeneer_routine, 0x020081E8, 0x020081EC},
        {&FileStopPollVeneer_routine, 0x020081FC, 0x02008200},
        {&FileInitVeneer_routine, 0x0200820C, 0},
    };
    for (const Case& c : cases) {
        doubles.events.clear();
        Plant32(c.targetPool, kTarget);
        if (c.argumentPool) Plant32(c.argumentPool, 0xA5A55A5A);
        CallChanging(*c.routine, {0x11, 0x22, 0x33, 0x44}, {});
        ASSERT_EQ(doubles.events.size(), 1u);
        EXPECT_EQ(doubles.events[0].r0, c.argumentPool ? 0xA5A55A5Au : 0x11u);
        EXPECT_EQ(doubles.events[0].r1, 0x22u);
        EXPECT_EQ(doubles.events[0].r2, 0x33u);
        EXPECT_EQ(doubles.events[0].r3, 0x44u);
        // The pool's argument, or the caller's, and the caller's r1-r3 as they came.
        ExpectCallsTo(kTarget, {{c.argumentPool ? 0xA5A55A5Au : 0x11u, 0x22, 0x33, 0x44}});
    }
    Plant32(0x020082F0, 0x02100500);
    MemoryWatch watch = WatchMemory();
    Call(FileVBlankTick_routine, {});
    watch.ExpectChanges({At32(0x02100500, 2)});
}

} // namespace
} // namespace access_test
