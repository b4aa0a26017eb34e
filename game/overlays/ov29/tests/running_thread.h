// One running guest thread for the main program's real PrioMutex routines:
// the kernel's thread records with the running thread at priority 16, which
// is a registered task, the task table's lock, and the kernel lock and
// unlock behind the PrioMutex veneers' words. A lock nobody else holds is
// taken and given back without a thread switch.
#pragma once

#include "game/declarations/main.h"
#include "game/tests/fixture/guest_threads.h"

namespace ov29real {
using fen::u32;

// The records laid out from `base` (0x300 bytes).
struct RunningThread {
    u32 base;
    u32 System() const { return base; }
    u32 Thread() const { return base + 0x100; }
};
// A kernel mutex: owner +8, count +12; a PrioMutex adds its task +24 and
// ceiling +32. The running thread's held list starts at +136.
constexpr u32 kMutexOwner = 8, kMutexCount = 12, kPrioCeiling = 32, kThreadHeldFirst = 136;

inline RunningThread PlantRunningThread(fentest::TestConsole& nds, u32 base) {
    const RunningThread t{base};
    const u32 info = base + 36, taskMutex = base + 0x200, counts = base + 0x240, table = base + 0x280,
              task = base + 0x2C0;
    fentest::GuestThreads::PlantKernelPools(nds, t.System(), info, 0, 0);
    for (u32 k = 0; k < 0x300; k += 4) nds.Poke32(base + k, 0);
    nds.Poke32(info + 4, t.Thread());
    nds.Poke32(t.Thread() + 112, 16);
    nds.Poke32(0x0200290C, SysMutexLock_routine.address);
    nds.Poke32(0x02002900, SysMutexUnlock_routine.address);
    nds.Poke32(0x020025EC, taskMutex);
    nds.Poke32(0x020025F0, counts);
    nds.Poke32(0x020025F4, table);
    nds.Poke32(counts, 1);
    nds.Poke32(table, task);
    nds.Poke32(task, t.Thread());
    return t;
}

// A free PrioMutex at `mutex` (48 bytes) behind `pool`, with `ceiling`.
inline void PlantPrioMutex(fentest::TestConsole& nds, u32 pool, u32 mutex, u32 ceiling) {
    for (u32 k = 0; k < 48; k += 4) nds.Poke32(mutex + k, 0);
    nds.Poke32(mutex + kPrioCeiling, ceiling);
    nds.Poke32(pool, mutex);
}

} // namespace ov29real
