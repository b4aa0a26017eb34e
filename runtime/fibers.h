// Host fibers: user-space execution contexts of the main thread, each with its
// own stack. Game code keeps the whole guest call chain on the host stack, so
// every guest thread context gets a fiber of its own (the stand-in for the
// Windows fibers the design was written against). A switch saves and restores
// the callee-saved registers and the floating-point control words in user space;
// it never enters the kernel.
#pragma once

#include <cstddef>
#include <cstdint>

struct HostFiber;

using HostFiberStart = void (*)(void* param);

// Turns the calling thread into a fiber (idempotent); returns it.
HostFiber* HostFiberConvertThread();

// A fiber with `reserve` bytes of address space for its stack (plus a guard
// page below), of which pages are committed as the stack first touches them;
// `commit` bytes are touched up front. It starts in `start(param)` at its first
// switch; `start` must never return. Null on failure (errno says why).
HostFiber* HostFiberCreate(std::size_t commit, std::size_t reserve, HostFiberStart start, void* param);

// Deletes a fiber that is not running. The main fiber is never deleted.
void HostFiberDelete(HostFiber* fiber);

// Suspends the running fiber and resumes `to`.
void HostFiberSwitch(HostFiber* to);

HostFiber* HostFiberCurrent();

// Highest address of the running fiber's stack: depth = base - &local.
std::uintptr_t HostFiberStackBase();
