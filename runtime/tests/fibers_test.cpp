#include <gtest/gtest.h>

#include <cfenv>
#include <vector>

#include "runtime/fibers.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace fibers_test {
namespace {

struct PingPong {
    HostFiber* main;
    HostFiber* other;
    std::vector<int> trace;
};

void PingPongBody(void* param) {
    auto* p = static_cast<PingPong*>(param);
    for (int i = 0;; i++) {
        p->trace.push_back(100 + i);
        HostFiberSwitch(p->main);
    }
}

TEST(HostFiber, SwitchesBackAndForthKeepingEachStack) {
    PingPong p{HostFiberConvertThread(), nullptr, {}};
    EXPECT_EQ(HostFiberConvertThread(), p.main);
    p.other = HostFiberCreate(0x10000, 0x1000000, PingPongBody, &p);
    ASSERT_NE(p.other, nullptr);
    for (int i = 0; i < 3; i++) {
        p.trace.push_back(i);
        HostFiberSwitch(p.other);
        EXPECT_EQ(HostFiberCurrent(), p.main);
    }
    EXPECT_EQ(p.trace, (std::vector<int>{0, 100, 1, 101, 2, 102}));
    HostFiberDelete(p.other);
}

struct DepthProbe {
    HostFiber* main;
    std::uintptr_t base = 0;
    std::uintptr_t deepest = 0;
};

// Recursion that really uses its frames, so the depth reaches megabytes.
std::uintptr_t Descend(int levels, DepthProbe* probe) {
    volatile char pad[4096];
    pad[0] = static_cast<char>(levels);
    const auto here = reinterpret_cast<std::uintptr_t>(&pad[0]);
    if (probe->base - here > probe->deepest) probe->deepest = probe->base - here;
    return levels ? Descend(levels - 1, probe) + pad[0] : here;
}

void DeepBody(void* param) {
    auto* probe = static_cast<DepthProbe*>(param);
    probe->base = HostFiberStackBase();
    Descend(2048, probe); // about 8 MiB, far beyond what is committed up front
    for (;;) HostFiberSwitch(probe->main);
}

TEST(HostFiber, StackIsReservedLargeAndDepthIsMeasuredFromItsOwnBase) {
    DepthProbe probe{HostFiberConvertThread()};
    HostFiber* fiber = HostFiberCreate(0x40000, 0x1000000, DeepBody, &probe);
    ASSERT_NE(fiber, nullptr);
    HostFiberSwitch(fiber);
    EXPECT_NE(probe.base, HostFiberStackBase()); // back on the thread's own stack
    EXPECT_GT(probe.deepest, 8u << 20);
    EXPECT_LT(probe.deepest, 16u << 20);
    HostFiberDelete(fiber);
}

void OverflowBody(void* param) {
    DepthProbe probe{static_cast<HostFiber*>(param)};
    probe.base = HostFiberStackBase();
    Descend(1 << 14, &probe); // 64 MiB: runs into the guard page
}

TEST(HostFiberDeathTest, OverflowHitsTheGuardPage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            HostFiber* main = HostFiberConvertThread();
            HostFiber* fiber = HostFiberCreate(0x10000, 0x100000, OverflowBody, main);
            HostFiberSwitch(fiber);
        },
        "");
}

struct RoundingProbe {
    HostFiber* main;
    int seen = -1;
};

void RoundingBody(void* param) {
    auto* p = static_cast<RoundingProbe*>(param);
    std::fesetround(FE_UPWARD);
    for (;;) {
        HostFiberSwitch(p->main);
        p->seen = std::fegetround();
    }
}

TEST(HostFiber, FloatingPointControlIsPerFiber) {
    RoundingProbe p{HostFiberConvertThread()};
    HostFiber* fiber = HostFiberCreate(0x10000, 0x100000, RoundingBody, &p);
    HostFiberSwitch(fiber);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    HostFiberSwitch(fiber);
    EXPECT_EQ(p.seen, FE_UPWARD);
    HostFiberDelete(fiber);
}

struct ReuseProbe {
    HostFiber* main;
    std::uintptr_t base = 0;
    const void* poisoned = nullptr;
};

// Leaves a chain of instrumented frames, each with a guarded array, live on
// the fiber for good.
[[gnu::noinline]] void SuspendDeep(int levels, ReuseProbe* probe) {
    [[maybe_unused]] volatile char pad[256];
    pad[0] = static_cast<char>(levels);
    if (levels) SuspendDeep(levels - 1, probe);
    for (;;) HostFiberSwitch(probe->main);
}

void AbandonedBody(void* param) {
    auto* probe = static_cast<ReuseProbe*>(param);
    probe->base = HostFiberStackBase();
    SuspendDeep(64, probe);
}

// Everything below the running frame must be clean in the shadow: instrumented
// prologues only poison redzones and take the rest as already addressable.
void FreshBody(void* param) {
    auto* probe = static_cast<ReuseProbe*>(param);
    probe->base = HostFiberStackBase();
    volatile char here = 0;
    const auto top = reinterpret_cast<std::uintptr_t>(&here) - 0x1000;
    const std::uintptr_t bottom = probe->base - 0x40000;
#if defined(__SANITIZE_ADDRESS__)
    probe->poisoned = __asan_region_is_poisoned(reinterpret_cast<void*>(bottom), top - bottom);
#else
    (void)top;
    (void)bottom;
#endif
    for (;;) HostFiberSwitch(probe->main);
}

TEST(HostFiber, DeletedFiberLeavesNoPoisonForTheNextStackMappedThere) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only an AddressSanitizer build keeps a shadow";
#endif
    HostFiber* main = HostFiberConvertThread();
    ReuseProbe first{main};
    HostFiber* abandoned = HostFiberCreate(0x10000, 0x100000, AbandonedBody, &first);
    ASSERT_NE(abandoned, nullptr);
    HostFiberSwitch(abandoned);
    HostFiberDelete(abandoned);

    ReuseProbe second{main};
    HostFiber* fresh = HostFiberCreate(0x10000, 0x100000, FreshBody, &second);
    ASSERT_NE(fresh, nullptr);
    HostFiberSwitch(fresh);
    HostFiberDelete(fresh);
    if (second.base != first.base) GTEST_SKIP() << "the new stack was mapped elsewhere";
    EXPECT_EQ(second.poisoned, nullptr);
}

TEST(HostFiber, ManyFibersCanBeCreatedAndDeleted) {
    HostFiberConvertThread();
    // 16 MiB each of address space only: far more than fits in memory if committed.
    std::vector<HostFiber*> fibers;
    for (int i = 0; i < 2000; i++) {
        HostFiber* f = HostFiberCreate(0x1000, 0x1000000, RoundingBody, nullptr);
        ASSERT_NE(f, nullptr) << i;
        fibers.push_back(f);
    }
    for (HostFiber* f : fibers) HostFiberDelete(f);
}

} // namespace
} // namespace fibers_test
