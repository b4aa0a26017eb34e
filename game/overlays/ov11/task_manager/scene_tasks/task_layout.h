// Record layouts of the scene task manager: the manager record, the nine-word
// task descriptor it copies, and the pool words through which the manager and
// the start veneers are reached.
#pragma once

#include "game/overlays/ov11/layout.h"

namespace ov11tasks {
using namespace ov11;

// The word that holds the manager's address is reached through this pool word.
constexpr u32 kManagerPool = 0x0230D26C;
inline u32 Manager(u32* r) { return fen::Ld32(r, fen::Ld32(r, kManagerPool)); }

// TaskDescriptor: nine words; words 1-8 name routines.
constexpr u32 kDescId = 0x00, kDescCreate = 0x04, kDescRelease = 0x08, kDescBusy = 0x0C, kDescScriptHook = 0x10,
              kDescUpdate = 0x14, kDescLateUpdate = 0x18, kDescFrameHook = 0x1C, kDescDisplayHook = 0x20,
              kDescSize = 0x24;

// SceneTaskManager: 84 bytes.
constexpr u32 kMgrRequested = 0x00;      // u8
constexpr u32 kMgrRequestedTask = 0x04;  // TaskDescriptor
constexpr u32 kMgrStopRequest = 0x28;    // u8
constexpr u32 kMgrDefaultPending = 0x29; // u8
constexpr u32 kMgrCurrentTask = 0x2C;    // TaskDescriptor
constexpr u32 kMgrState = 0x50;          // u32
constexpr u32 kMgrSize = 0x54;

// Manager states.
constexpr u32 kTaskIdle = 0, kTaskStarting = 1, kTaskRunning = 2, kTaskRefused = 3;

// A start veneer is `ldr r12, [pc]; ldr r0, [pc]; bx r12` and then its two
// literal words (the routine, the descriptor); the two-instruction form has
// only the routine word.
constexpr u32 kVeneerRoutineWord = 12, kVeneerDescriptorWord = 16, kShortVeneerRoutineWord = 8;

// A start veneer: r12 and r0 from its own two words (the routine, the
// descriptor); the caller's return address stays in LR.
inline void LoadVeneerWords(u32* r, const fen::Routine& veneer) {
    r[12] = fen::Ld32(r, veneer.address + kVeneerRoutineWord);
    r[0] = fen::Ld32(r, veneer.address + kVeneerDescriptorWord);
}
} // namespace ov11tasks
