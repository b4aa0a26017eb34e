// The frame API against recording doubles of the task layer: which objects are
// posted and waited on, the FrameControl flags and counters, and the frame time
// against the host's float arithmetic.
#include <cstring>
#include <string>
#include <vector>

#include "game/declarations/routines.h"
#include "game/tests/fixture/game_test.h"

namespace frame_api_test {
namespace {
using namespace fentest;
using fen::u32;

constexpr u32 kControl = 0x02100000, kGo = 0x02100100, kDone = 0x02100120, kTick = 0x02100140, kTimeHalf = 0x02100200,
              kIme = 0x04000208, kResIme = 0x02100210, kMainTask = 0x02100300, kMainThread = 0x02100340;

#define A(Name) Name##_routine.address

class FrameApiTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        PlantZero(kControl, 96);
        Put8(kControl + 12, 0xEE); // the card flag's neighbour (the tick thread's backup stop), set
        // The neighbours of the flags stored here set too, so a halfword store would show.
        for (u32 off : {1u, 6u, 8u, 11u}) Put8(kControl + off, 1);
        // Only the known pool words: a routine reading any other finds 0.
        Plant32(0x020035E0, kControl), Plant32(0x020037B0, kControl);
        Plant32(0x020035CC, kGo), Plant32(0x020035D0, kDone), Plant32(0x020035D4, kTick);
        Plant32(0x0200381C, kTimeHalf);
        Plant32(0x0200361C, kIme), Plant32(0x02003838, kIme);
        Plant32(0x020030F8, kResIme), Plant32(0x020030E0, kResIme);
        Plant32(kControl + 52, kMainTask), Plant32(kMainTask, kMainThread);
        for (u32 a :
             {A(ThreadPrioritySave), A(ThreadPriorityRestore), A(GameLockEnter), A(GameLockLeave), A(SyncObjPost),
              A(SyncObjWait), A(SysThreadWakeupDirect), A(SysThreadSleepOn), A(ThreadHaltOrStop)})
            Spy(a);
    }
    u32 B(u32 off) { return Peek8(kControl + off); }
    void SetB(u32 off, u32 v) { Put8(kControl + off, v); }
    // The calls of a routine inside its priority 11 bracket (the save area on its stack).
    static std::vector<CallRow> Bracket(const std::vector<CallRow>& inside) {
        const std::vector<fentest::Call> saves = CallsTo(A(ThreadPrioritySave));
        const u32 save = saves.empty() ? 0 : saves[0].r0;
        EXPECT_LT(save, kStackTop) << "the save area on the routine's stack";
        std::vector<CallRow> rows = {{A(ThreadPrioritySave), {save, 11}}};
        rows.insert(rows.end(), inside.begin(), inside.end());
        rows.push_back({A(ThreadPriorityRestore), {save}});
        return rows;
    }
    static CallRow Enter() { return {A(GameLockEnter), {}}; }
    static CallRow Leave() { return {A(GameLockLeave), {}}; }
    static CallRow Post(u32 obj) { return {A(SyncObjPost), {obj}}; }
    static CallRow Wait(u32 obj) { return {A(SyncObjWait), {obj}}; }
};

TEST_F(FrameApiTest, FrameProcSetInstallsReplacesAndRemoves) {
    struct Case {
        const char* name;
        u32 old, routine;
        std::vector<CallRow> sync;
        u32 blocked, waiting;
    } cases[] = {
        {"first install", 0, 0x02200000, {Post(kDone), Wait(kGo)}, 1, 0xEE},
        {"replace", 0x02200000, 0x02200100, {}, 0xEE, 0xEE},
        {"same again", 0x02200000, 0x02200000, {}, 0xEE, 0xEE},
        {"remove", 0x02200000, 0, {Post(kDone)}, 0xEE, 0},
        {"remove nothing", 0, 0, {}, 0xEE, 0xEE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        callLog.calls.clear();
        Plant32(kControl + 16, c.old);
        SetB(0, 0xEE), SetB(2, 0), SetB(3, 0xEE);
        MemoryWatch watch = WatchMemory();
        Call(FrameProcSet_routine, {c.routine});
        std::vector<CallRow> inside = {Enter(), Leave()};
        inside.insert(inside.end(), c.sync.begin(), c.sync.end());
        ExpectCallList(Bracket(inside));
        watch.ExpectChanges({At32(kControl + 16, c.routine), At8(kControl + 2, 1), At8(kControl, c.blocked),
                             At8(kControl + 3, c.waiting)});
    }
}

TEST_F(FrameApiTest, FrameWaitBlocksOnlyWhileARoutineRuns) {
    // Idle main loop: returns at once.
    SetB(7, 1);
    Plant32(kControl + 44, 0x7FFFFFFF);
    MemoryWatch idle = WatchMemory();
    Call(FrameWait_routine, {});
    ExpectCallList(Bracket({Enter(), Leave()}));
    idle.ExpectChanges({At8(kControl + 7, 0), At32(kControl + 44, 0x80000000)});
    // A routine runs, the main thread idles waiting for us: wake it first.
    for (u32 skip : {0u, 1u}) {
        SCOPED_TRACE(skip);
        callLog.calls.clear();
        Plant32(kControl + 24, 0x02200000);
        SetB(0, 0), SetB(7, skip);
        const u32 count = Peek32(kControl + 44);
        MemoryWatch busy = WatchMemory();
        Call(FrameWait_routine, {});
        std::vector<CallRow> inside = {Enter(), Leave()};
        if (skip) inside.push_back({A(SysThreadWakeupDirect), {kMainThread}});
        inside.push_back(Wait(kGo));
        ExpectCallList(Bracket(inside));
        busy.ExpectChanges({At8(kControl, 1), At32(kControl + 44, count + 1)}); // +7 as it was
    }
    // The card is gone: the thread stops for good after its restore.
    callLog.calls.clear();
    SetB(13, 1), SetB(7, 0);
    Call(FrameWait_routine, {});
    std::vector<CallRow> rows = Bracket({Enter(), Leave(), Wait(kGo)});
    rows.push_back({A(ThreadHaltOrStop), {0}});
    ExpectCallList(rows);
}

TEST_F(FrameApiTest, HandshakePostsOnlyWhileTheLoopWaits) {
    for (const fen::Routine* r : {&FrameHandshakePost_routine, &FrameHandshakePostWait_routine}) {
        callLog.calls.clear();
        SetB(3, 0), SetB(6, 1);
        MemoryWatch watch = WatchMemory();
        Call(*r, {});
        ExpectCallList({});
        watch.ExpectUnchanged();
    }
    SetB(3, 1), SetB(6, 1);
    SetB(7, 1); // a pending skip of the tick wait, beside the result byte: kept
    callLog.calls.clear();
    MemoryWatch post = WatchMemory();
    Call(FrameHandshakePost_routine, {});
    ExpectCallList(Bracket({Post(kDone)}));
    post.ExpectChanges({At8(kControl + 3, 0), At8(kControl + 6, 0)});
    SetB(3, 1), SetB(6, 1);
    callLog.calls.clear();
    MemoryWatch postWait = WatchMemory();
    Call(FrameHandshakePostWait_routine, {});
    ExpectCallList(Bracket({Post(kDone), Wait(kGo)}));
    postWait.ExpectChanges({At8(kControl + 6, 0)}); // +3 stays set
}

TEST_F(FrameApiTest, IdleSleepWaitsForTheVBlankOrTheModeThread) {
    SetB(0, 1), SetB(1, 0xEE), SetB(9, 0xEE); // the answer's neighbour set
    MemoryWatch vblank = WatchMemory();
    EXPECT_EQ(Call(FrameIdleSleep_routine, {}).r0, 1u);
    ExpectCallList(Bracket({{A(SysThreadSleepOn), {0}}}));
    vblank.ExpectChanges({At8(kControl + 9, 0)}); // set for the sleep, cleared after it
    EXPECT_EQ(vblank.Stores(), (std::vector<BusStore>{{kControl + 9, 1, 1}, {kControl + 9, 1, 0}}));
    callLog.calls.clear();
    SetB(0, 0), SetB(10, 1);
    MemoryWatch mode = WatchMemory();
    EXPECT_EQ(Call(FrameIdleSleep_routine, {}).r0, 0u);
    ExpectCallList(Bracket({{A(SysThreadSleepOn), {0}}}));
    mode.ExpectChanges({At8(kControl + 10, 0), At8(kControl + 7, 1)});

    Plant32(kControl + 40, 0x80051234); // the pass count, whole
    // The pass count's getter reads its own pool word (the same record in the game): planted apart.
    constexpr u32 kOtherControl = 0x02100400;
    Plant32(0x020037B0, kOtherControl), Plant32(kOtherControl + 40, 0x80005678);
    callLog.calls.clear();
    SetB(2, 0xEE), SetB(4, 0xEE); // the waiting byte's neighbours set
    MemoryWatch reads = WatchMemory();
    EXPECT_EQ(Call(FrameTickWait_routine, {}).r0, 0x80051234u);
    ExpectCallList({Wait(kTick)});
    EXPECT_EQ(Call(FrameCtlGetWord40_routine, {}).r0, 0x80005678u);
    SetB(3, 1);
    EXPECT_EQ(Call(FrameCtlIsWaiting_routine, {}).r0, 1u);
    SetB(3, 0);
    EXPECT_EQ(Call(FrameCtlIsWaiting_routine, {}).r0, 0u);
    reads.ExpectUnchanged();
}

TEST_F(FrameApiTest, InterruptMasterSwitchesReturnThePreviousValue) {
    struct Case {
        const fen::Routine* routine;
        u32 target, stores;
    } cases[] = {
        {&IrqMasterOn_routine, kIme, 1},
        {&IrqMasterOff_routine, kIme, 0},
        {&ResIrqMasterOn_routine, kResIme, 1},
        {&ResIrqMasterOff_routine, kResIme, 0},
    };
    for (const Case& c : cases) {
        // The halfword comes back as read, zero-extended (the register keeps bit 0 only).
        for (u32 before : {0u, 1u, 0x8001u}) {
            nds->ARM9Write16(c.target, static_cast<u16>(before));
            const u32 held = Peek16(c.target);
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(*c.routine, {}).r0, held);
            watch.ExpectStores({{c.target, 2, c.stores}});
            EXPECT_EQ(Peek16(c.target), c.stores);
        }
    }
}

TEST_F(FrameApiTest, FrameTimeMatchesHostFloats) {
    auto bits = [](float f) {
        u32 b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    const float k = 1.0f / 263.0f;
    Plant32(0x02003820, bits(k));
    struct Case {
        u32 count, half;
    } cases[] = {{0, 200},       {1, 0}, {7, 131}, {100000, 262}, {5, 0x8001}, // the halfword reads unsigned
                 {0xFFFFFFF0, 5}}; // the count converts as a signed integer
    for (const Case& c : cases) {
        Plant32(kControl + 28, c.count);
        nds->ARM9Write16(kTimeHalf, static_cast<u16>(c.half));
        nds->ARM9Write16(kIme, 1);
        MemoryWatch watch = WatchMemory();
        u32 got = Call(FrameTimeGet_routine, {}).r0;
        watch.ExpectChanges({}); // the interrupt master switch is put back
        u32 want =
            c.count == 0 ? 0 : bits(static_cast<float>(static_cast<s32>(c.count)) + k * static_cast<float>(c.half));
        EXPECT_EQ(got, want) << c.count << " " << c.half;
        EXPECT_EQ(Peek16(kIme), 1u) << "interrupts back on";
    }
}

#undef A

} // namespace
} // namespace frame_api_test
