// The sound thread and the engine's tick (ARM7 alarm 0, or the display frame),
// the usable channel count with the tick state it clears, and the channel
// table. The ARM7 is reached only through the system library's command queue.
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;
constexpr u32 kStackTagPool = 0x02070E94, kThreadPool = 0x02070E98, kEntryPool = 0x02070E9C;
constexpr u32 kAlarmTimingPool = 0x02070F40, kAlarmArgumentPool = 0x02070F44, kAlarmHandlerPool = 0x02070F48;
constexpr u32 kStopMaskPool = 0x02070FC4, kStopHeaderPool = 0x02070FCC;
constexpr u32 kTableHeaderPool = 0x020743D0, kTablePool = 0x020743D4, kTableBlockPool = 0x020743D8;
constexpr u32 kCountHeaderPool = 0x0207447C, kCountBlockPool = 0x02074480, kCountMaskPool = 0x02074488;
constexpr u32 kAlarm0Bit = 1, kWaitAll = 1;
constexpr u32 kPanCentre = 64;
} // namespace

// Creates and wakes the sound thread on a stack from the top of the heap, then
// starts the tick; nothing without a configured priority.
FEN_FUNC(SndThreadStart) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = fen::Ld32(r, kThreadPartPool);
    if (fen::Ld8(r, r[4] + mgr::kThreadPriority) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(8);
    fen::St8(r, r[4] + mgr::kThread3346, 0);
    fen::St8(r, r[4] + mgr::kThreadRunning, 1);
    fen::St8(r, r[4] + mgr::kThread3347, 0);
    r[0] = tick::kThreadStackSize, r[1] = heap::kDefaultAlign, r[2] = fen::Ld32(r, kStackTagPool);
    FEN_CALL(SndHeapAllocTop);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + mgr::kThreadStack, r[0]);
    r[5] = r[0];
    if (r[5] == 0) {
        // No stack: no thread, and no tick that would wake one.
        fen::St8(r, r[4] + mgr::kThreadRunning, 0);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(8);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, tick::kThreadStackSize);
    fen::OutArg(r, 1, fen::Ld8(r, r[4] + mgr::kThreadPriority));
    r[0] = fen::Ld32(r, kThreadPool);
    r[1] = fen::Ld32(r, kEntryPool);
    r[2] = 0;
    r[3] = r[5] + tick::kThreadStackSize;
    FEN_CALL(SysThreadCreate);
    FEN_CYCLES(3);
    r[fen::SP] += 8;
    r[0] = fen::Ld32(r, kThreadPool);
    FEN_CALL(SysThreadWakeupDirect);
    FEN_CALL(SndTickStart);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Stops the tick, tells the sound thread to end, waits for it and frees its stack.
FEN_FUNC(SndThreadStop) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SndTickStop);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, kThreadPartPool);
    fen::St8(r, r[4] + mgr::kThreadRunning, 0);
    r[0] = fen::Ld32(r, kThreadPool);
    FEN_CALL(SysThreadWakeupDirect);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kThreadPool);
    FEN_CALL(SysThreadJoin);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + mgr::kThreadStack);
    FEN_CALL(SndHeapFree);
    FEN_POP_RETURN(kR4);
}

// With the alarm tick: arms ARM7 alarm 0 with its handler and starts it.
FEN_FUNC(SndTickStart) {
    FEN_CYCLES(5);
    fen::Push(r, 1u << 3 | kLr);
    if (fen::Ld8(r, fen::Ld32(r, kThreadPartPool) + mgr::kTickSource) == 0) {
        FEN_CYCLES(8);
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, fen::Ld32(r, kAlarmArgumentPool));
        r[0] = 0;
        r[1] = fen::Ld32(r, kAlarmTimingPool);
        r[2] = r[1];
        r[3] = fen::Ld32(r, kAlarmHandlerPool);
        FEN_CALL(SysArm7Cmd18);
        FEN_CYCLES(3);
        r[fen::SP] += 8;
        r[0] = 0, r[1] = 0, r[2] = kAlarm0Bit, r[3] = 0;
        FEN_CALL(SysArm7Cmd12);
        FEN_CYCLES(1);
        r[0] = kWaitAll;
        FEN_CALL(SysArm7CmdFlush);
        FEN_CYCLES(1);
        r[0] = kWaitAll;
        FEN_CALL(SysArm7CmdWait);
    }
    r[0] = 0;
    FEN_POP_RETURN(1u << 3);
}

// Stops the ARM7 timers and (with the alarm tick) alarm 0; clears the tick state.
FEN_FUNC(SndTickStop) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 3 | kLr);
    r[0] = fen::Ld32(r, kStopMaskPool), r[1] = 0, r[2] = kAlarm0Bit, r[3] = 0;
    FEN_CALL(SysArm7Cmd13);
    FEN_CYCLES(4);
    if (fen::Ld8(r, fen::Ld32(r, kThreadPartPool) + mgr::kTickSource) == 0) {
        FEN_CYCLES(5);
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, 0);
        r[0] = 0, r[1] = 0, r[2] = 0, r[3] = 0;
        FEN_CALL(SysArm7Cmd18);
        FEN_CYCLES(1);
        r[fen::SP] += 8;
    }
    FEN_CYCLES(1);
    r[0] = kWaitAll;
    FEN_CALL(SysArm7CmdFlush);
    FEN_CYCLES(1);
    r[0] = kWaitAll;
    FEN_CALL(SysArm7CmdWait);
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r, kStopHeaderPool);
    fen::St16(r, r[1] + tick::kHeader48, 0);
    fen::St16(r, r[1] + tick::kHeader52, 0);
    fen::St16(r, r[1] + tick::kHeader50, 0);
    r[1] = fen::Ld32(r, kStatePool);
    fen::St8(r, r[1] + mgr::kAlarmStop, 0);
    fen::St8(r, r[1] + mgr::kAlarmStart, 0);
    FEN_POP_RETURN(1u << 3);
}

// One SndChannel per usable channel, then the block word +1620 cleared.
FEN_FUNC(SndChannelTableInit) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR6 | kLr);
    r[5] = fen::Ld32(r, kTablePool);
    for (r[4] = 0; r[4] < fen::Ld16(r, fen::Ld32(r, kTableHeaderPool) + tick::kHeaderChannels);
         r[4]++, r[5] += tick::kChannelSize) {
        FEN_CYCLES(20);
        fen::St32(r, r[5] + 0, 0);
        fen::St16(r, r[5] + 4, 0);
        fen::St16(r, r[5] + 6, 0);
        fen::St16(r, r[5] + tick::kChannelIndex, r[4]);
        fen::St16(r, r[5] + tick::kChannelBit, r[4] < 32 ? fen::Lsl(1, r[4]) : 0);
        fen::St8(r, r[5] + 13, 0);
        fen::St8(r, r[5] + 14, 0);
        fen::St16(r, r[5] + 18, 0);
        fen::St8(r, r[5] + 22, 0);
        fen::St8(r, r[5] + tick::kChannelPan, kPanCentre);
        fen::St32(r, r[5] + 332, 0);
        fen::St32(r, r[5] + 340, 0);
        fen::St32(r, r[5] + 344, 0);
        r[0] = r[5] + tick::kChannelSubA;
        FEN_CALL(SndEnvInit);
        FEN_CYCLES(1);
        r[0] = r[5] + tick::kChannelSubB;
        FEN_CALL(SndModClearOutputs);
    }
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kTableBlockPool) + tick::kTableWord1620, 0);
    FEN_POP_RETURN(kR4ToR6);
}

// Sets the usable channel count (at most 16; unchanged for 0 or less), clears
// the tick state and posts ARM7 commands 12 and 13.
FEN_FUNC(SndChannelCountSet) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[1] = fen::Ld32(r, kCountHeaderPool);
    r[2] = fen::Ld32(r, kCountBlockPool);
    if (static_cast<s32>(r[0]) > 0) {
        FEN_CYCLES(5);
        fen::St16(r, r[1] + tick::kHeaderCount16, tick::kMaxChannels);
        fen::St16(r, r[1] + tick::kHeaderChannels,
                  static_cast<s32>(r[0]) > static_cast<s32>(tick::kMaxChannels) ? tick::kMaxChannels : r[0]);
        fen::St8(r, r[2] + tick::kBlock3340, 0);
    }
    FEN_CYCLES(16);
    fen::St16(r, r[1] + tick::kHeader50, 0);
    fen::St16(r, r[1] + tick::kHeader52, 0);
    fen::St16(r, r[1] + tick::kHeader54, 0);
    r[3] = fen::Ld32(r, kStatePool);
    fen::St8(r, r[3] + mgr::kAlarmStart, 0);
    fen::St8(r, r[3] + mgr::kAlarmStop, 0);
    fen::St16(r, r[1] + tick::kHeader48, 0);
    fen::St32(r, r[2] + tick::kBlock3324, 0);
    fen::St32(r, r[2] + tick::kBlock3328, 0);
    fen::St32(r, r[2] + tick::kBlock3332, 0xFFFFFFFF);
    fen::St32(r, r[2] + tick::kBlockPeriod, fen::LdS16(r, r[3] + mgr::kTickPeriod));
    r[0] = 0, r[1] = 0, r[2] = 0, r[3] = 0;
    FEN_CALL(SysArm7Cmd12);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kCountMaskPool);
    r[1] = r[0], r[2] = r[0], r[3] = 0;
    FEN_CALL(SysArm7Cmd13);
    FEN_POP_RETURN(kR4);
}
