// The system's thread records: `SysThreadInfo`, the fields the threads, the
// mutexes and the game's task and lock layers read; the thread record
// `SysThread` with its register context `SysThreadContext`, and the
// `SysThreadQueue` its sleepers wait on, which the thread services, the
// scheduler and the mutexes share.
#pragma once

#include "runtime/kit.h"

namespace threadinfo {
// fields SysThreadInfo (kInfo, 16 bytes)
inline constexpr fen::u32 kInfoNeedReschedule = 0;  // u16: a reschedule was asked for in interrupt mode
inline constexpr fen::u32 kInfoIrqDepth = 2;        // u16
inline constexpr fen::u32 kInfoCurrent = 4;         // u32: the current thread
inline constexpr fen::u32 kInfoListHead = 8;        // u32: the thread list
inline constexpr fen::u32 kInfoSwitchCallback = 12; // u32: called on every switch, 0 none
// end fields

// SysThreadSystem: the thread service's data block, its SysThreadInfo at +36.
// fields SysThreadSystem (kSystem, 436 bytes)
inline constexpr fen::u32 kSystemSwitchCallback = 0;    // u32: called before every scheduler switch, 0 none
inline constexpr fen::u32 kSystemRescheduleDisable = 4; // u32: the reschedule-disable count
inline constexpr fen::u32 kSystemCurrentPointer = 8;    // u32: the address of kSystemCurrent
inline constexpr fen::u32 kSystemInitialised = 12;      // u32
inline constexpr fen::u32 kSystemIdCounter = 32;        // u32
inline constexpr fen::u32 kSystemInfo = 36;             // SysThreadInfo
inline constexpr fen::u32 kSystemCurrent = kSystemInfo + kInfoCurrent;                   // u32
inline constexpr fen::u32 kSystemListHead = kSystemInfo + kInfoListHead;                 // u32
inline constexpr fen::u32 kSystemInfoSwitchCallback = kSystemInfo + kInfoSwitchCallback; // u32
// end fields

// SysThread: 192 bytes, its context first.
// fields SysThreadContext (kCtx, 100 bytes)
inline constexpr fen::u32 kCtxCpsr = 0;    // u32
inline constexpr fen::u32 kCtxR0 = 4;      // u32 x 13: r0 to r12
inline constexpr fen::u32 kCtxSp = 56;     // u32: the thread's own mode's
inline constexpr fen::u32 kCtxLr = 60;     // u32
inline constexpr fen::u32 kCtxPc = 64;     // u32: the resume address + 4
inline constexpr fen::u32 kCtxSvcSp = 68;  // u32: the supervisor-mode stack pointer
inline constexpr fen::u32 kCtxCoproc = 72; // 28 bytes: the coprocessor save area
// end fields

// fields SysThread (kThread, 192 bytes)
// The interrupt-return switch reads the state's low half.
inline constexpr fen::u32 kThreadState = 100;      // u32 (also u16): kStateWaiting, kStateReady or kStateTerminated
inline constexpr fen::u32 kThreadListNext = 104;   // u32: the next thread of the thread list, 0 last
inline constexpr fen::u32 kThreadId = 108;         // u32
inline constexpr fen::u32 kThreadPriority = 112;   // u32: smaller runs first
inline constexpr fen::u32 kThreadUnused116 = 116;  // u32: cleared at creation
inline constexpr fen::u32 kThreadSleepQueue = 120; // u32: the SysThreadQueue it sleeps on, 0 none
inline constexpr fen::u32 kThreadQueuePrev = 124;  // u32: the thread before it in that queue
inline constexpr fen::u32 kThreadQueueNext = 128;  // u32
inline constexpr fen::u32 kThreadWaitingFor = 132; // u32: the mutex it waits for
inline constexpr fen::u32 kThreadHeldFirst = 136;  // u32: the mutexes it holds, linked through kMutexNext
inline constexpr fen::u32 kThreadHeldLast = 140;   // u32
inline constexpr fen::u32 kThreadStackLow = 144;   // u32
inline constexpr fen::u32 kThreadStackTop = 148;   // u32
inline constexpr fen::u32 kThreadCleared152 = 152; // u32
inline constexpr fen::u32 kThreadJoinQueue = 156;  // SysThreadQueue: the threads waiting for its end
inline constexpr fen::u32 kThreadCleared164 = 164; // u32 x 3
inline constexpr fen::u32 kThreadSleepAlarm = 176; // u32: the SysAlarm of a running sleep, 0 none
inline constexpr fen::u32 kThreadDestructor = 180; // u32: called with the exit value, 0 none
// end fields
inline constexpr fen::u32 kStateWaiting = 0, kStateReady = 1, kStateTerminated = 2;

// fields SysThreadQueue (kQueue, 8 bytes)
inline constexpr fen::u32 kQueueFirst = 0; // u32: 0 when empty
inline constexpr fen::u32 kQueueLast = 4;  // u32
// end fields

// fields SysMutex (kMutex, 24 bytes)
inline constexpr fen::u32 kMutexQueue = 0;  // SysThreadQueue: the threads waiting for it
inline constexpr fen::u32 kMutexOwner = 8;  // u32: the owning thread, 0 free
inline constexpr fen::u32 kMutexCount = 12; // s32: the owner's lock count
inline constexpr fen::u32 kMutexNext = 16;  // u32: the next mutex the owner holds
inline constexpr fen::u32 kMutexPrev = 20;  // u32
// end fields
} // namespace threadinfo
