// The whole file layer on two guest threads: the test's requester on the game
// fiber and the file thread (FileThreadMain) on a fiber of its own. Whenever a
// thread would sleep (the kernel's sleep, a semaphore without tokens) the other
// one runs, with the guest registers saved and restored as a thread switch
// would. The layer is set up by the real FileLayerInit; the kernel's semaphores
// and priority mutexes are doubles (tokens are counted on the host), the
// message queue is the real one. The ROM device reads a host file system.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/tests/fixture/file_fixture.h"
#include "runtime/fibers.h"

namespace filetest {

// Guest objects of the layer, where the pool words point.
constexpr u32 kQueue = 0x02180000, kQueueLock = 0x02180040, kSlotSem = 0x02180080, kWaitSem = 0x021800C0,
              kDoneSync = 0x02180100, kStartLock = 0x02180140, kHoldSem = 0x02180180, kSlotTableWord = 0x021801C0,
              kFreePath = 0x021801D0, kParams = 0x02180200, kTask = 0x02180240, kRomLock = 0x02180280,
              kTable = 0x021802C0, kDefaultWord = 0x021802D0, kRomDevice = 0x02180300, kStrings = 0x02181000,
              kKindNames = 0x02180500, kLocation = 0x02180580, kMsgLock = 0x021805C0, kGlobals = 0x02180600;
constexpr u32 kNoop = 0x02190000; // the ROM device's begin and end slots, and other do-nothing routines
constexpr u32 kFileThreadStack = 0x023C0000;
constexpr u32 kStateQueued = 4, kStateRunning = 5;

struct GuestContext {
    u32 regs[16];
    u32 n, z, c, v;
    RecompFiber* record;
};
struct GuestThreads {
    GuestContext context[2]{};
    int current = 0; // 0: the requester, 1: the file thread
    bool fileThreadStarted = false;
    u32 switches = 0;
    std::map<u32, u32> tokens; // semaphore tokens by guest address
};
inline GuestThreads threads;

inline void FileThreadStart(void*) {
    recomp.regs[14] = fentest::kTestReturn;
    RecompCallAddress(FileThreadMain_routine.address);
    std::fprintf(stderr, "the file thread returned\n");
    std::abort();
}

// Runs the other guest thread until it sleeps in turn.
inline void SwitchThread() {
    GuestThreads& t = threads;
    if (++t.switches > 20000) {
        std::fprintf(stderr, "both guest threads sleep: deadlock\n");
        std::abort();
    }
    GuestContext& from = t.context[t.current];
    std::memcpy(from.regs, recomp.regs, sizeof from.regs);
    from.n = recomp.N, from.z = recomp.Z, from.c = recomp.C, from.v = recomp.V;
    from.record = recomp.currentFiber;
    t.current ^= 1;
    GuestContext& to = t.context[t.current];
    if (t.current == 1 && !t.fileThreadStarted) {
        t.fileThreadStarted = true;
        to.record = new RecompFiber;
        to.record->fiber = HostFiberCreate(0x10000, 0x1000000, FileThreadStart, nullptr);
        RecompMaps().all.push_back(to.record);
        std::memset(to.regs, 0, sizeof to.regs);
        to.regs[13] = kFileThreadStack;
    }
    std::memcpy(recomp.regs, to.regs, sizeof to.regs);
    recomp.N = to.n, recomp.Z = to.z, recomp.C = to.c, recomp.V = to.v;
    recomp.currentFiber = to.record;
    HostFiberSwitch(to.record->fiber);
}

inline void Return() { fen::ReturnToLr(); }
inline void SleepDouble() {
    doubles.events.push_back({SysThreadSleepOn_routine.address, recomp.regs[0], 0, 0, 0, 0, 0});
    const u32 lr = recomp.regs[14];
    SwitchThread();
    fen::ReturnTo(lr);
}
inline void SemInitDouble() {
    threads.tokens[recomp.regs[0]] = recomp.regs[2];
    Logged(SemaphoreInit_routine.address);
}
inline void SemWaitDouble() {
    doubles.events.push_back({SemaphoreWait_routine.address, recomp.regs[0], 0, 0, 0, 0, 0});
    const u32 sem = recomp.regs[0], lr = recomp.regs[14];
    while (threads.tokens[sem] == 0) SwitchThread();
    threads.tokens[sem]--;
    recomp.regs[0] = 1;
    fen::ReturnTo(lr);
}
inline void SemPostDouble() {
    threads.tokens[recomp.regs[0]]++;
    Logged(SemaphorePost_routine.address);
    recomp.regs[0] = 1;
}
inline void TryWaitLockDouble() {
    u32& tokens = threads.tokens[recomp.regs[1]];
    Logged(PrioMutexTryWaitLock_routine.address);
    recomp.regs[0] = tokens > 0;
    if (tokens) tokens--;
}
inline void WaitLockDouble() {
    doubles.events.push_back({PrioMutexWaitLock_routine.address, recomp.regs[0], recomp.regs[1], 0, 0, 0, 0});
    const u32 sem = recomp.regs[1], lr = recomp.regs[14];
    while (threads.tokens[sem] == 0) SwitchThread();
    threads.tokens[sem]--;
    fen::ReturnTo(lr);
}

class FileLayerTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        threads = GuestThreads{};
        HeapDoubles();
        FileSystemDoubles();
        PlantPools();
        PlantDevice();
        Double(SysThreadSleepOn_routine.address, SleepDouble);
        Double(SysThreadWakeupQueue_routine.address, Return);
        Double(SemaphoreInit_routine.address, SemInitDouble);
        Double(SemaphoreWait_routine.address, SemWaitDouble);
        Double(SemaphorePost_routine.address, SemPostDouble);
        Log<SemaphorePostIfZero_routine.address>();
        Double(PrioMutexTryWaitLock_routine.address, TryWaitLockDouble);
        Double(PrioMutexWaitLock_routine.address, WaitLockDouble);
        Log<PrioMutexInit_routine.address>();
        Log<PrioMutexLock_routine.address>();
        Log<PrioMutexUnlock_routine.address>();
        Log<SyncObjInit_routine.address>();
        Log<SyncObjPulse_routine.address>();
        Log<FileAccessBegin_routine.address>();
        Log<FileAccessEnd_routine.address>();
        Log<FatalErrorCheck_routine.address>();
        Log<DebugFormat256_routine.address>();
        Log<DiagnosticFormat_routine.address>();
        Log<TaskCreate_routine.address>();
        Log<TaskStart_routine.address>();
        Log<SysRtcInit_routine.address>();
        Log<SysRtcGetDateTime_routine.address>();
        // The clock fills both records, as the start-up's date stamp formats them into 28 bytes.
        Act(SysRtcGetDateTime_routine.address, [](u32* r) {
            const u32 date[3] = {26, 12, 16}, time[3] = {23, 59, 7};
            for (u32 i = 0; i < 3; i++) RecompWrite32(r[0] + 4 * i, date[i]), RecompWrite32(r[1] + 4 * i, time[i]);
            r[0] = 0;
        });
        Double(StrPrintFormat_routine.address, PrintFormat);
        Log<kNoop>();
        // The start-up writes the layer's objects, the device name buffer and the blocks
        // it allocates, nothing else (the tests read what it left there).
        MemoryWatch watch = WatchMemory();
        Call(FileLayerInit_routine, {kStrings + 0x40});
        watch.ExpectChanges(watch.AsLeftWithin(
            {{kQueue, kGlobals + 0x100}, {kStrings + 0x180, kStrings + 0x1A0}, {kHeap, kHeap + 0x3000}}));
    }
    void PlantPools() {
        struct {
            u32 pool, value;
        } pools[] = {
            {0x02002F78, kMsgLock},         {0x02008410, kQueue},
            {0x02008414, kQueueLock},       {0x02008418, kSlotSem},
            {0x0200841C, kWaitSem},         {0x02008420, kDoneSync},
            {0x02008424, kStartLock},       {0x02008428, kHoldSem},
            {0x0200842C, kSlotTableWord},   {0x02008430, kFreePath},
            {0x02008434, kStrings + 0x100}, {0x02008438, kStrings + 0x110},
            {0x0200843C, kParams},          {0x02008440, 0x0E},
            {0x02008444, kParams},          {0x02008448, kTask},
            {0x02008928, kStartLock},       {0x02008930, kQueue},
            {0x02008934, kQueueLock},       {0x02008938, kHoldSem},
            {0x0200893C, kFreePath},        {0x02008940, kDoneSync},
            {0x02008944, kSlotSem},         {0x0200897C, kQueueLock},
            {0x02008A78, kQueueLock},       {0x02008A7C, kSlotSem},
            {0x02008A80, kSlotTableWord},   {0x02008B64, kQueue},
            {0x02008B68, kWaitSem},         {0x02008B6C, kLocation},
            {0x02008B70, kKindNames},       {0x02008B74, kStrings + 0x340},
            {0x02008BA4, kWaitSem},         {0x020075F0, FileHandleReset_routine.address},
            {0x020073A8, kGlobals},         {0x020073AC, kGlobals + 4},
            {0x020073B0, kGlobals + 44},    {0x02006F34, kStrings + 0x130},
            {0x02006F38, kStrings + 0x140}, {0x02007000, kStrings + 0x300},
            {0x02007074, kStrings + 0x180}, {0x02007078, kStrings + 0x1A0},
            {0x0200707C, kStrings + 0x160}, {0x02007080, kStrings + 0x170},
            {0x0200708C, kStrings + 0x20},  {0x02007098, 0},
            {0x0200724C, kStrings + 0x1C0}, {0x02007250, kStrings + 0x20},
            {0x02007338, kStrings + 0x1D0}, {0x02007464, kTable},
            {0x020074B0, kTable},           {0x0200753C, kTable},
            {0x020074D8, kTable},           {0x020074B4, kDefaultWord},
            {0x02007540, kDefaultWord},     {0x020074D4, kDefaultWord},
        };
        for (auto p : pools) Plant32(p.pool, p.value);
        for (u32 pool : {0x02007ED8u, 0x02007F08u, 0x02007FC8u, 0x0200807Cu, 0x020080ACu}) Plant32(pool, kRomLock);
        PlantString(kStrings + 0x20, "rom");
        PlantString(kStrings + 0x40, "rom:");
        PlantString(kStrings + 0x60, "ROM");
        PlantString(kStrings + 0x340, "request %s %s failed");
        PlantString(kStrings + 0x300, "%d/%d/%d %d:%d:%d");
        PlantString(kStrings + 0x160, "%s");
        PlantString(kStrings + 0x1C0, "%s:%s");
        PlantString(kStrings + 0x1D0, "/");
        PlantString(kFreePath, "");
        Put8(kFreePath + 1, 'x'); // a slot path copied from past the empty free path shows
        for (u32 kind = 0; kind < 16; kind++) Plant32(kKindNames + 4 * kind, kStrings + 0x200 + 8 * kind);
        Plant32(kLocation + 32, 0x4C4F4331);
        Plant32(kLocation + 36, 0x4C4F4332);
        Plant32(kParams + 8, 0x2000); // the file thread's stack size
    }
    // The ROM device, the only one, is also the default device.
    void PlantDevice() {
        Fill(kRomDevice, 64, 0);
        Plant32(kRomDevice + 4, kStrings + 0x60);
        Plant32(kRomDevice + 8, kStrings + 0x20);
        Plant32(kRomDevice + 12, RomDevInit_routine.address);
        for (u32 slot : {20u, 48u, 52u, 56u, 60u}) Plant32(kRomDevice + slot, kNoop);
        Plant32(kRomDevice + 24, RomDevStat_routine.address);
        Plant32(kRomDevice + 28, RomDevOpen_routine.address);
        Plant32(kRomDevice + 32, RomDevClose_routine.address);
        Plant32(kRomDevice + 36, kNoop);
        Plant32(kRomDevice + 40, kNoop);
        Plant32(kRomDevice + 44, RomDevRead_routine.address);
        Plant32(kTable, kRomDevice);
        Plant32(kTable + 4, 0);
        Plant32(kDefaultWord, kRomDevice);
    }

    // Runs `body` as the requester thread; it may call routines with CallIn.
    void AsRequester(const std::function<void()>& body) {
        nds->arm9.R[13] = kStackTop;
        AttachWithoutBinding(*nds);
        bool done = false;
        GameFiberRunner game([&] {
            body();
            done = true;
        });
        game.Run([&](int) { nds->arm9Target += 64; }, 200000);
        ASSERT_TRUE(done) << "the requester never finished";
        ASSERT_EQ(threads.current, 0);
    }
    // A call made by the requester (inside AsRequester): r0 is the result.
    u32 CallIn(u32 address, std::initializer_list<u32> args, std::initializer_list<u32> stackArgs = {}) {
        u32* r = recomp.regs;
        const u32 sp = r[13];
        int i = 0;
        for (u32 a : args) r[i++] = a;
        r[13] -= 16;
        u32 at = r[13];
        for (u32 w : stackArgs) RecompWrite32(at, w), at += 4;
        r[14] = fentest::kTestReturn;
        RecompCallAddress(address);
        EXPECT_EQ(recomp.nextPc, fentest::kTestReturn);
        EXPECT_EQ(r[13], sp - 16) << "the stack pointer came back moved";
        r[13] = sp;
        return r[0];
    }
    // Lets the file thread work until it waits again.
    void RunFileThread() { SwitchThread(); }
    u32 SlotTable() { return Peek32(kSlotTableWord); }
    u32 Sleeps() const { return doubles.Count(SysThreadSleepOn_routine.address); }
};

} // namespace filetest
