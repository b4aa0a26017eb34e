// The two stream worker threads: the alarm routine that wakes one for a
// refill, and their end at the manager's shut-down.
#include "game/main/sound/engine_layout.h"

namespace {
using namespace sndeng;

constexpr u32 kWakeFlagsPool = 0x0206FDD8, kWakeThreadPool = 0x0206FDDC;
constexpr u32 kStopBlockPool = 0x0206FE4C, kStopFlagsPool = 0x0206FE50, kFirstThreadPool = 0x0206FE54,
              kSecondThreadPool = 0x0206FE58;
constexpr u32 kRefillAlarmBits = 0x06; // alarms 1 and 2
} // namespace

// Wakes the refilling stream thread, unless the threads are being stopped.
FEN_FUNC(SndStreamAlarmWake) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kWakeFlagsPool);
    if (fen::Ld8(r, r[0] + kStfFirstStop) == 1 || fen::Ld8(r, r[0] + kStfSecondRun) == 0) FEN_RETURN_LR();
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kWakeThreadPool);
    FEN_TAIL(SysThreadWakeupDirect);
}

// Stops the refill alarms and ends both stream threads, the first before the
// second.
FEN_FUNC(SndStreamThreadsStop) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, kStopBlockPool);
    fen::St8(r, r[0] + kBlkAlarmStart, fen::Ld8(r, r[0] + kBlkAlarmStart) & ~kRefillAlarmBits);
    fen::St8(r, r[0] + kBlkAlarmStop, fen::Ld8(r, r[0] + kBlkAlarmStop) | kRefillAlarmBits);
    r[4] = fen::Ld32(r, kStopFlagsPool);
    fen::St8(r, r[4] + kStfFirstRun, 0);
    fen::St8(r, r[4] + kStfFirstStop, 1);
    r[0] = fen::Ld32(r, kFirstThreadPool);
    FEN_CALL_NTH(SysThreadWakeupDirect, 1);
    r[0] = fen::Ld32(r, kFirstThreadPool);
    FEN_CALL_NTH(SysThreadJoin, 1);
    FEN_CYCLES(5);
    fen::St8(r, r[4] + kStfSecondRun, 0);
    fen::St8(r, r[4] + kStfSecondStop, 1);
    r[0] = fen::Ld32(r, kSecondThreadPool);
    FEN_CALL_NTH(SysThreadWakeupDirect, 2);
    r[0] = fen::Ld32(r, kSecondThreadPool);
    FEN_CALL_NTH(SysThreadJoin, 2);
    FEN_POP_RETURN(kR4);
}
