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

struct Event {
    std::string what;
    u32 r0, r1;
    bool operator==(const Event&) const = default;
};
std::vector<Event> gLog;

#define LOGGING_DOUBLE(Name)                                     \
    void Name##Double() {                                        \
        gLog.push_back({#Name, recomp.regs[0], recomp.regs[1]}); \
        fen::ReturnToLr();                                       \
    }
LOGGING_DOUBLE(ThreadPrioritySave)
LOGGING_DOUBLE(ThreadPriorityRestore)
LOGGING_DOUBLE(GameLockEnter)
LOGGING_DOUBLE(GameLockLeave)
LOGGING_DOUBLE(SyncObjPost)
LOGGING_DOUBLE(SyncObjWait)
LOGGING_DOUBLE(SysThreadWakeupDirect)
LOGGING_DOUBLE(SysThreadSleepOn)
LOGGING_DOUBLE(ThreadHaltOrStop)
#undef LOGGING_DOUBLE

Event E(const char* what, u32 r0 = 0) { return {what, r0, 0}; }

class FrameApiTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        gLog.clear();
        for (u32 i = 0; i < 96; i += 4) Plant32(kControl + i, 0);
        // Only the known pool words: a routine reading any other finds 0.
        Plant32(0x020035E0, kControl), Plant32(0x020037B0, kControl);
        Plant32(0x020035CC, kGo), Plant32(0x020035D0, kDone), Plant32(0x020035D4, kTick);
        Plant32(0x0200381C, kTimeHalf);
        Plant32(0x0200361C, kIme), Plant32(0x02003838, kIme);
        Plant32(0x020030F8, kResIme), Plant32(0x020030E0, kResIme);
        Plant32(kControl + 52, kMainTask), Plant32(kMainTask, kMainThread);
        Double(ThreadPrioritySave_routine.address, ThreadPrioritySaveDouble);
        Double(ThreadPriorityRestore_routine.address, ThreadPriorityRestoreDouble);
        Double(GameLockEnter_routine.address, GameLockEnterDouble);
        Double(GameLockLeave_routine.address, GameLockLeaveDouble);
        Double(SyncObjPost_routine.address, SyncObjPostDouble);
        Double(SyncObjWait_routine.address, SyncObjWaitDouble);
        Double(SysThreadWakeupDirect_routine.address, SysThreadWakeupDirectDouble);
        Double(SysThreadSleepOn_routine.address, SysThreadSleepOnDouble);
        Double(ThreadHaltOrStop_routine.address, ThreadHaltOrStopDouble);
    }
    u32 B(u32 off) { return Peek8(kControl + off); }
    void SetB(u32 off, u32 v) { nds->ARM9Write8(kControl + off, static_cast<u8>(v)); }
    // The log without the bracket and the lock, which every case checks once.
    std::vector<Event> Sync() {
        std::vector<Event> out;
        for (const Event& e : gLog)
            if (e.what.rfind("Thread", 0) != 0 && e.what.rfind("GameLock", 0) != 0) out.push_back({e.what, e.r0, 0});
        return out;
    }
    void ExpectBracket() {
        ASSERT_FALSE(gLog.empty());
        EXPECT_EQ(gLog.front().what, "ThreadPrioritySave");
        EXPECT_EQ(gLog.front().r1, 11u);
        EXPECT_LT(gLog.front().r0, kStackTop) << "the save area on the routine's stack";
        int restores = 0;
        for (const Event& e : gLog)
            if (e.what == "ThreadPriorityRestore") {
                restores++;
                EXPECT_EQ(e.r0, gLog.front().r0);
            }
        EXPECT_EQ(restores, 1);
    }
};

TEST_F(FrameApiTest, FrameProcSetInstallsReplacesAndRemoves) {
    struct Case {
        const char* name;
        u32 old, routine;
        std::vector<Event> sync;
        u32 blocked, waiting;
    } cases[] = {
        {"first install", 0, 0x02200000, {E("SyncObjPost", kDone), E("SyncObjWait", kGo)}, 1, 0xEE},
        {"replace", 0x02200000, 0x02200100, {}, 0xEE, 0xEE},
        {"same again", 0x02200000, 0x02200000, {}, 0xEE, 0xEE},
        {"remove", 0x02200000, 0, {E("SyncObjPost", kDone)}, 0xEE, 0},
        {"remove nothing", 0, 0, {}, 0xEE, 0xEE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gLog.clear();
        Plant32(kControl + 16, c.old);
        SetB(0, 0xEE), SetB(2, 0), SetB(3, 0xEE);
        Call(FrameProcSet_routine, {c.routine});
        EXPECT_EQ(Sync(), c.sync);
        EXPECT_EQ(Peek32(kControl + 16), c.routine);
        EXPECT_EQ(B(2), 1u);
        EXPECT_EQ(B(0), c.blocked);
        EXPECT_EQ(B(3), c.waiting);
        ExpectBracket();
        EXPECT_EQ(gLog.at(1).what, "GameLockEnter");
        EXPECT_EQ(gLog.at(2).what, "GameLockLeave");
    }
}

TEST_F(FrameApiTest, FrameWaitBlocksOnlyWhileARoutineRuns) {
    // Idle main loop: returns at once.
    SetB(7, 1);
    Call(FrameWait_routine, {});
    EXPECT_EQ(Sync(), std::vector<Event>{});
    EXPECT_EQ(B(7), 0u);
    EXPECT_EQ(Peek32(kControl + 44), 1u);
    ExpectBracket();
    // A routine runs, the main thread idles waiting for us: wake it first.
    for (u32 skip : {0u, 1u}) {
        gLog.clear();
        Plant32(kControl + 24, 0x02200000);
        SetB(0, 0), SetB(7, skip);
        Call(FrameWait_routine, {});
        std::vector<Event> want;
        if (skip) want.push_back(E("SysThreadWakeupDirect", kMainThread));
        want.push_back(E("SyncObjWait", kGo));
        EXPECT_EQ(Sync(), want);
        EXPECT_EQ(B(0), 1u);
        EXPECT_EQ(B(7), skip);
    }
    EXPECT_EQ(Peek32(kControl + 44), 3u);
    // The card is gone: the thread stops for good after its restore.
    gLog.clear();
    SetB(13, 1);
    Call(FrameWait_routine, {});
    ASSERT_GE(gLog.size(), 2u);
    EXPECT_EQ(gLog.back().what, "ThreadHaltOrStop");
    EXPECT_EQ(gLog.back().r0, 0u);
    EXPECT_EQ(gLog[gLog.size() - 2].what, "ThreadPriorityRestore");
}

TEST_F(FrameApiTest, HandshakePostsOnlyWhileTheLoopWaits) {
    for (const fen::Routine* r : {&FrameHandshakePost_routine, &FrameHandshakePostWait_routine}) {
        gLog.clear();
        SetB(3, 0), SetB(6, 1);
        Call(*r, {});
        EXPECT_TRUE(gLog.empty());
        EXPECT_EQ(B(6), 1u);
    }
    SetB(3, 1);
    gLog.clear();
    Call(FrameHandshakePost_routine, {});
    EXPECT_EQ(Sync(), std::vector<Event>{E("SyncObjPost", kDone)});
    EXPECT_EQ(B(3), 0u);
    EXPECT_EQ(B(6), 0u);
    SetB(3, 1), SetB(6, 1);
    gLog.clear();
    Call(FrameHandshakePostWait_routine, {});
    EXPECT_EQ(Sync(), (std::vector<Event>{E("SyncObjPost", kDone), E("SyncObjWait", kGo)}));
    EXPECT_EQ(B(3), 1u);
    EXPECT_EQ(B(6), 0u);
}

TEST_F(FrameApiTest, IdleSleepWaitsForTheVBlankOrTheModeThread) {
    SetB(0, 1);
    EXPECT_EQ(Call(FrameIdleSleep_routine, {}).r0, 1u);
    EXPECT_EQ(Sync(), std::vector<Event>{E("SysThreadSleepOn", 0)});
    EXPECT_EQ(B(9), 0u);
    EXPECT_EQ(B(7), 0u);
    gLog.clear();
    SetB(0, 0), SetB(10, 1);
    EXPECT_EQ(Call(FrameIdleSleep_routine, {}).r0, 0u);
    EXPECT_EQ(B(10), 0u);
    EXPECT_EQ(B(7), 1u);
    EXPECT_EQ(B(9), 0u);
    ExpectBracket();

    Plant32(kControl + 40, 1234);
    gLog.clear();
    EXPECT_EQ(Call(FrameTickWait_routine, {}).r0, 1234u);
    EXPECT_EQ(Sync(), std::vector<Event>{E("SyncObjWait", kTick)});
    EXPECT_EQ(Call(FrameCtlGetWord40_routine, {}).r0, 1234u);
    SetB(3, 1);
    EXPECT_EQ(Call(FrameCtlIsWaiting_routine, {}).r0, 1u);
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
            EXPECT_EQ(Call(*c.routine, {}).r0, held);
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
    } cases[] = {{0, 200}, {1, 0}, {7, 131}, {100000, 262}};
    for (const Case& c : cases) {
        Plant32(kControl + 28, c.count);
        nds->ARM9Write16(kTimeHalf, static_cast<u16>(c.half));
        nds->ARM9Write16(kIme, 1);
        u32 got = Call(FrameTimeGet_routine, {}).r0;
        u32 want = c.count == 0 ? 0 : bits(static_cast<float>(c.count) + k * static_cast<float>(c.half));
        EXPECT_EQ(got, want) << c.count << " " << c.half;
        EXPECT_EQ(Peek16(kIme), 1u) << "interrupts back on";
    }
}

} // namespace
} // namespace frame_api_test
