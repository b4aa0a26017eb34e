// A console whose ARM9 bus is flat memory, and helpers that run a piece of
// native code on a game fiber the way the execute hook does.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "core/nds.h"
#include "runtime/kit.h"
#include "runtime/registry.h"
#include "runtime/runtime.h"

namespace fentest {

using namespace Tessarin;

// Main RAM (4 MiB at 0x02000000, mirrored to 0x02FFFFFF), 32 KiB of ITCM-area
// memory at 0x01FF8000 (mirrored over 0x01000000-0x01FFFFFF), I/O words and a
// 32 KiB BIOS area at 0xFFFF0000. Everything else reads 0.
class TestConsole : public NDS {
public:
    TestConsole() : NDS(NdsArgs{}) {}

    u8* Host(u32 addr) {
        if ((addr & 0xFF000000) == 0x02000000) return mainRam + (addr & 0x3FFFFF);
        if ((addr & 0xFF000000) == 0x01000000) return itcm.data() + (addr & 0x7FFF);
        if ((addr & 0xFFFF8000) == 0xFFFF0000) return bios.data() + (addr & 0x7FFF);
        if ((addr & 0xFF000000) == 0x04000000) return io.data() + (addr & 0xFFF);
        return nullptr;
    }
    u8 ARM9Read8(u32 a) override {
        u8* p = Host(a);
        return p ? *p : 0;
    }
    u16 ARM9Read16(u32 a) override {
        u16 v = 0;
        if (u8* p = Host(a & ~1u)) std::memcpy(&v, p, 2);
        return v;
    }
    // Main-RAM stores report to the runtime's watch, as the console's bus does.
    void Stored(u32 a) {
        if ((a >> 24) == 0x02) NoteMainRamWrite(a);
    }
    void ARM9Write8(u32 a, u8 v) override {
        if (u8* p = Host(a)) *p = v, Stored(a);
    }
    void ARM9Write16(u32 a, u16 v) override {
        if (u8* p = Host(a & ~1u)) std::memcpy(p, &v, 2), Stored(a);
    }
    // IME, IE, IF (write 1 to clear) and a trigger register whose writes raise
    // IF bits, so that guest code can interrupt itself at a chosen point.
    void ARM9Write32(u32 a, u32 v) override {
        switch (a & ~3u) {
        case 0x04000208: IME[0] = v & 1; break;
        case 0x04000210: IE[0] = v; break;
        case 0x04000214: IF[0] &= ~v; break;
        case 0x04000FF0: IF[0] |= v; break;
        default:
            if (u8* p = Host(a & ~3u)) std::memcpy(p, &v, 4), Stored(a);
            return;
        }
        arm9.irqLine = (IME[0] & 1) && (IE[0] & IF[0]);
    }
    u32 ARM9Read32(u32 a) override {
        switch (a & ~3u) {
        case 0x04000208: return IME[0];
        case 0x04000210: return IE[0];
        case 0x04000214: return IF[0];
        default: {
            u32 v = 0;
            if (u8* p = Host(a & ~3u)) std::memcpy(&v, p, 4);
            return v;
        }
        }
    }
    bool ARM9GetMemRegion(u32, bool, MemRegion*) override { return false; }

    void Poke32(u32 a, u32 v) { ARM9Write32(a, v); }
    void Poke16(u32 a, u16 v) { ARM9Write16(a, v); }
    u32 Peek32(u32 a) { return ARM9Read32(a); }
    void Load(u32 a, std::span<const u8> bytes) {
        for (size_t i = 0; i < bytes.size(); i++) ARM9Write8(a + i, bytes[i]);
    }

    std::vector<u8> itcm = std::vector<u8>(0x8000);
    std::vector<u8> bios = std::vector<u8>(0x8000);
    std::vector<u8> io = std::vector<u8>(0x1000);
};

// True once the core's ARM9 interpreter is in: JumpTo places R15 ahead of the
// target and ExecuteOne carries out an instruction.
inline bool CoreInterprets() {
    auto nds = std::make_unique<TestConsole>();
    nds->Poke32(0x02000000, 0xE3A00005); // MOV R0, #5
    nds->arm9.JumpTo(0x02000000, false);
    if (nds->arm9.R[15] != 0x02000004) return false;
    nds->arm9.ExecuteOne();
    return nds->arm9.R[0] == 5;
}

// Set by FEN_REQUIRE_INTERPRETER: the test runs guest code on purpose. The
// game fixtures fail a test that ran interpreted steps without it, since the
// interpreter then ran whatever the fixture left in guest memory.
inline bool& InterpreterExpected() {
    static bool expected = false;
    return expected;
}

#define FEN_REQUIRE_INTERPRETER()              \
    do {                                       \
        fentest::InterpreterExpected() = true; \
    } while (0);                               \
    if (!fentest::CoreInterprets()) GTEST_SKIP() << "the core's ARM9 interpreter is not in this build"

// Points the runtime at a console without binding it: enough for the entry
// points that only touch registers, flags and memory.
inline void AttachWithoutBinding(TestConsole& nds) { RecompAttach(nds, nds.arm9); }

// Runs `body` on a game fiber as translated code would run, with the calling
// thread as the main fiber; returns when `body` has finished. `onYield` runs on
// the main fiber every time the game fiber gives up its slice (the frame loop's
// part); it gets the number of slices so far.
class GameFiberRunner {
public:
    GameFiberRunner(std::function<void()> body) : body_(std::move(body)) {
        recomp.mainFiber = HostFiberConvertThread();
        record_ = new RecompFiber;
        record_->fiber = HostFiberCreate(0x10000, 0x1000000, &GameFiberRunner::Start, this);
        RecompMaps().all.push_back(record_);
        recomp.currentFiber = record_;
    }
    int Run(const std::function<void(int)>& onYield, int maxSlices = 100000) {
        int slices = 0;
        while (!done_ && slices < maxSlices) {
            HostFiberSwitch(recomp.currentFiber->fiber);
            if (done_) break;
            onYield(++slices);
        }
        return slices;
    }
    bool done() const { return done_; }

private:
    static void Start(void* self) {
        auto* runner = static_cast<GameFiberRunner*>(self);
        runner->body_();
        runner->done_ = true;
        for (;;) HostFiberSwitch(recomp.mainFiber);
    }
    std::function<void()> body_;
    RecompFiber* record_;
    bool done_ = false;
};

// What a routine called by CallGuest left behind.
struct GuestCallResult {
    bool returned; // false: it never came back within the slice limit
    u32 r0, r1, n, z, c, v, nextPc;
    int slices = 0; // slices the call took
};

// Calls the routine at `address` the way game code does (a native registered in
// the current registry, else the interpreter until it returns) with r0-r3 from
// `args`, `stackArgs` placed at the SP as the fifth and later parameters, and LR
// = the runtime's reserved return word. A routine that halts or never returns
// ends the call after `maxSlices` slices of 64 cycles. `everySlice`, where
// given, plays the rest of the console between slices instead and grants the
// next slice itself.
inline GuestCallResult CallGuest(TestConsole& nds, u32 address, std::initializer_list<u32> args,
                                 std::initializer_list<u32> stackArgs = {}, int maxSlices = 10000,
                                 const std::function<void(int)>& everySlice = {}) {
    AttachWithoutBinding(nds);
    GuestCallResult out{};
    GameFiberRunner game([&] {
        u32* r = recomp.regs;
        int i = 0;
        for (u32 a : args) r[i++] = a;
        r[13] -= static_cast<u32>((4 * stackArgs.size() + 7) & ~size_t{7});
        u32 at = r[13];
        for (u32 word : stackArgs) RecompWrite32(at, word), at += 4;
        r[14] = 0x01FFFF40;
        RecompCallAddress(address);
        out = {true, r[0], r[1], recomp.N, recomp.Z, recomp.C, recomp.V, recomp.nextPc};
    });
    const int slices =
        everySlice ? game.Run(everySlice, maxSlices) : game.Run([&](int) { nds.arm9Target += 64; }, maxSlices);
    out.slices = slices;
    return out;
}

// Installs `rows` as the registry the next lookups use.
inline void InstallRegistry(std::span<const RegistryEntry> rows) {
    RecompUseRegistryTable(rows);
    RecompBuildRegistry();
}

// Every test starts and ends with a clean runtime.
class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecompShutdown();
        nds = std::make_unique<TestConsole>();
    }
    void TearDown() override {
        RecompShutdown();
        RecompUseRegistryTable({});
    }
    std::unique_ptr<TestConsole> nds;
};

// Runs fn(r) as a routine body runs: on its own copy of the ARM9's registers,
// flags and clock, written back afterwards. For tests that call a body's
// helpers, or the kit's operations that take `r`, directly. A fn that calls
// or leaves returns fen::Flow; InBody then returns true when it has left.
template <typename Fn>
auto InBody(Fn&& fn) {
    fen::Block block;
    fen::RegsIn(block.regs);
    if constexpr (std::is_void_v<decltype(fn(block.regs))>) {
        fn(block.regs);
        fen::RegsOut(block.regs);
    } else if constexpr (std::is_same_v<decltype(fn(block.regs)), fen::Flow>) {
        const fen::Flow flow = fn(block.regs);
        fen::detail::EndRegs(block.regs);
        return flow == fen::Flow::Left;
    } else {
        auto result = fn(block.regs);
        fen::RegsOut(block.regs);
        return result;
    }
}

} // namespace fentest
