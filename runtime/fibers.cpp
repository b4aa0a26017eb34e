// Fiber stacks are anonymous mappings reserved without swap backing; a guard
// page at the low end turns an overflow into a fault instead of silent
// corruption of the neighbouring mapping.
#include "runtime/fibers.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define FEN_ASAN_FIBERS 1
#endif

struct HostFiber {
    void* sp = nullptr; // saved stack pointer while suspended
    unsigned char* mapping = nullptr;
    std::size_t mappingSize = 0;
    std::uintptr_t stackBase = 0; // highest stack address
    std::size_t stackSize = 0;
    HostFiberStart start = nullptr;
    void* param = nullptr;
};

extern "C" void FenFiberSwitchContext(void** saveSp, void* newSp);
extern "C" void FenFiberTrampoline();
extern "C" [[noreturn]] void FenFiberEntry(HostFiber* fiber);

// System V x86-64: rbx, rbp, r12-r15, MXCSR and the x87 control word belong to
// the caller; everything else is dead across the call that switches.
asm(R"(
    .text
    .globl FenFiberSwitchContext
    .type FenFiberSwitchContext, @function
FenFiberSwitchContext:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size FenFiberSwitchContext, .-FenFiberSwitchContext

    .globl FenFiberTrampoline
    .type FenFiberTrampoline, @function
FenFiberTrampoline:
    movq %r12, %rdi
    andq $-16, %rsp
    call FenFiberEntry
    ud2
    .size FenFiberTrampoline, .-FenFiberTrampoline
)");

namespace {

thread_local HostFiber* tlsCurrent = nullptr;
thread_local HostFiber* tlsMain = nullptr;

std::size_t PageSize() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

} // namespace

extern "C" [[gnu::used, gnu::externally_visible]] void FenFiberEntry(HostFiber* fiber) {
#if FEN_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(nullptr, nullptr, nullptr);
#endif
    fiber->start(fiber->param);
    std::fputs("[fiber] fiber start routine returned\n", stderr);
    std::abort();
}

HostFiber* HostFiberConvertThread() {
    if (tlsMain) return tlsMain;
    auto* fiber = new HostFiber;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        std::size_t size = 0;
        pthread_attr_getstack(&attr, &addr, &size);
        fiber->stackBase = reinterpret_cast<std::uintptr_t>(addr) + size;
        fiber->stackSize = size;
        pthread_attr_destroy(&attr);
    }
    tlsMain = fiber;
    tlsCurrent = fiber;
    return fiber;
}

HostFiber* HostFiberCreate(std::size_t commit, std::size_t reserve, HostFiberStart start, void* param) {
    const std::size_t page = PageSize();
    reserve = (reserve + page - 1) & ~(page - 1);
    if (reserve < page * 4) reserve = page * 4;
    if (commit > reserve) commit = reserve;
    const std::size_t total = reserve + page;
    void* map =
        mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (map == MAP_FAILED) return nullptr;
    auto* bytes = static_cast<unsigned char*>(map);
    if (mprotect(bytes, page, PROT_NONE) != 0) {
        int saved = errno;
        munmap(map, total);
        errno = saved;
        return nullptr;
    }
    auto* fiber = new (std::nothrow) HostFiber;
    if (!fiber) {
        munmap(map, total);
        errno = ENOMEM;
        return nullptr;
    }
    fiber->mapping = bytes;
    fiber->mappingSize = total;
    fiber->stackBase = reinterpret_cast<std::uintptr_t>(bytes + total);
    fiber->stackSize = reserve;
    fiber->start = start;
    fiber->param = param;
    // Touch the committed part from the top so its pages exist before the first
    // deep call; the rest arrives on demand.
    for (std::size_t off = page; off <= commit; off += page) bytes[total - off] = 0;

    // Initial frame as FenFiberSwitchContext pops it: control words, r15..rbp,
    // then the return address into the trampoline. r12 carries the fiber.
    auto* top = reinterpret_cast<std::uint64_t*>(fiber->stackBase & ~std::uintptr_t{15});
    std::uint64_t* sp = top - 10;
    std::uint32_t mxcsr = 0;
    std::uint16_t fcw = 0;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    asm volatile("fnstcw %0" : "=m"(fcw));
    sp[0] = static_cast<std::uint64_t>(mxcsr) | (static_cast<std::uint64_t>(fcw) << 32);
    sp[1] = 0;                                      // r15
    sp[2] = 0;                                      // r14
    sp[3] = 0;                                      // r13
    sp[4] = reinterpret_cast<std::uint64_t>(fiber); // r12
    sp[5] = 0;                                      // rbx
    sp[6] = 0;                                      // rbp
    sp[7] = reinterpret_cast<std::uint64_t>(&FenFiberTrampoline);
    sp[8] = 0;
    sp[9] = 0;
    fiber->sp = sp;
    return fiber;
}

void HostFiberDelete(HostFiber* fiber) {
    if (!fiber || fiber == tlsMain || fiber == tlsCurrent) return;
#if FEN_ASAN_FIBERS
    // A suspended fiber's frames never return, so their redzones stay poisoned
    // in the shadow after munmap; the next stack mapped here would inherit them
    // and report its own locals as out of bounds. Only the part above the saved
    // stack pointer can hold live frames: clearing the whole reserve would
    // commit its shadow pages for every fiber ever deleted.
    if (fiber->mapping) {
        const auto low = reinterpret_cast<std::uintptr_t>(fiber->sp);
        __asan_unpoison_memory_region(fiber->sp, fiber->stackBase - low);
    }
#endif
    if (fiber->mapping) munmap(fiber->mapping, fiber->mappingSize);
    delete fiber;
}

void HostFiberSwitch(HostFiber* to) {
    HostFiber* from = tlsCurrent;
    if (to == from) return;
    tlsCurrent = to;
#if FEN_ASAN_FIBERS
    void* fakeStack = nullptr; // this fiber's, restored when it is resumed
    __sanitizer_start_switch_fiber(&fakeStack, reinterpret_cast<void*>(to->stackBase - to->stackSize), to->stackSize);
#endif
    FenFiberSwitchContext(&from->sp, to->sp);
#if FEN_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
}

HostFiber* HostFiberCurrent() { return tlsCurrent; }

std::uintptr_t HostFiberStackBase() { return tlsCurrent ? tlsCurrent->stackBase : 0; }
