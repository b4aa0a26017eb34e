// A console with flat guest memory running the kernel routines of this module
// from the linked registry, their callees in other modules replaced by
// recording doubles registered at the callees' addresses.
#pragma once

#include <array>
#include <functional>
#include <utility>
#include <initializer_list>
#include <map>
#include <vector>

#include "game/declarations/routines.h"
#include "runtime/kit.h"
#include "runtime/tests/test_console.h"

namespace k2test {

using namespace fentest;
using fen::u32;

constexpr u32 kStackTop = 0x023F0000;

// A double: reads the guest registers, sets results; the runtime returns to LR.
using Double = std::function<void(u32* r)>;

// The flat test console with the core's own IPC registers (IPCSYNC, the FIFO
// control, send and receive words) and DMA registers, so that a scripted ARM7 peer can play the
// other end through the ARM7 I/O map.
class IpcConsole : public TestConsole {
public:
    static bool Ipc(u32 a) {
        return (a >= 0x04000180 && a < 0x04000190) || a == 0x04100000 || (a >= 0x040000B0 && a < 0x040000F0);
    }
    u16 ARM9Read16(u32 a) override { return Ipc(a) ? ARM9IORead16(a & ~1u) : TestConsole::ARM9Read16(a); }
    u32 ARM9Read32(u32 a) override {
        if ((a & ~3u) == 0x04001000) return displayControlB; // the flat I/O page would alias engine A's
        return Ipc(a) ? ARM9IORead32(a & ~3u) : TestConsole::ARM9Read32(a);
    }
    u32 displayControlB = 0;
    void ARM9Write16(u32 a, u16 v) override {
        if (Ipc(a)) return ARM9IOWrite16(a & ~1u, v);
        TestConsole::ARM9Write16(a, v);
    }
    void ARM9Write32(u32 a, u32 v) override {
        if ((a & ~3u) == 0x04001000) {
            displayControlB = v;
            return;
        }
        if (!Ipc(a)) return TestConsole::ARM9Write32(a, v);
        ARM9IOWrite32(a & ~3u, v);
        // The CPU is off the bus while an immediate transfer runs: it has
        // ended before the CPU's next access.
        if (a >= 0x040000B0 && a < 0x040000E0 && (a - 0x040000B0) % 12 == 8) {
            DMA& dma = dmas[(a - 0x040000B0) / 12];
            const u64 target = arm9Target;
            arm9Target = ~0ull;
            while (dma.running && ((dma.control >> 27) & 7) == 0) dma.Run();
            arm9Target = target;
        }
    }
};

class KernelTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        nds = std::make_unique<IpcConsole>();
        AttachWithoutBinding(*nds);
        nds->arm9.R[13] = kStackTop;
        // Interrupt masking stands in as a nesting count that must balance.
        Fake(SysIrqDisable_routine.address, [this](u32* r) { r[0] = 0x80 + irqDepth++; });
        Fake(SysIrqRestore_routine.address, [this](u32* r) {
            irqRestores.push_back(r[0]);
            irqDepth--;
        });
    }
    void TearDown() override {
        recomp.directCallsViaRegistry = false;
        RuntimeTest::TearDown();
    }

    // A clean runtime between the cases of one test; guest memory stays.
    void Fresh() {
        RecompShutdown();
        AttachWithoutBinding(*nds);
        nds->arm9.R[13] = kStackTop;
    }

    // Replaces the routine at `address` for direct and computed calls.
    void Fake(u32 address, Double body) { fakes[address & ~1u] = std::move(body); }

    // Runs `body` on one game fiber; calls inside it go through the registry.
    void OnGame(const std::function<void()>& body) {
        Install();
        GameFiberRunner game(body);
        game.Run([&](int slice) {
            nds->arm9Target += 64;
            if (peer) peer(slice);
        }, maxSlices);
        finished = game.done();
        if (!expectHang) {
            ASSERT_TRUE(finished);
        }
    }
    // A call as the game makes it, from inside OnGame: r0-r3, then r0.
    u32 Call(u32 address, std::initializer_list<u32> args) {
        u32* r = recomp.regs;
        int i = 0;
        for (u32 a : args) r[i++] = a;
        r[fen::LR] = fen::kFallbackReturn;
        RecompCallAddress(address);
        EXPECT_EQ(recomp.nextPc, fen::kFallbackReturn) << std::hex << address;
        return r[0];
    }
    // One call on a fresh game fiber.
    u32 Run(u32 address, std::initializer_list<u32> args) {
        u32 out = 0;
        OnGame([&] { out = Call(address, args); });
        return out;
    }

    u32 Rd(u32 a) { return nds->Peek32(a); }
    void Wr(u32 a, u32 v) { nds->Poke32(a, v); }

    // The ARM7 side: runs on the main fiber every 64 cycles of guest time.
    std::function<void(int)> peer;
    int maxSlices = 100000;
    bool expectHang = false, finished = false;
    int irqDepth = 0;
    std::vector<u32> irqRestores;
    std::map<u32, Double> fakes;

private:
    static KernelTest*& Current() {
        static KernelTest* current = nullptr;
        return current;
    }
    // One native per double slot, so that a double knows its address however
    // it was reached (calls record it, jumps do not).
    static constexpr int kDoubleSlots = 48;
    template <int I>
    static void Slot() {
        u32* r = recomp.regs;
        Current()->fakes.at(Current()->slotAddress[I])(r);
        recomp.nextPc = r[fen::LR];
    }
    template <int... I>
    static constexpr std::array<RecompNative, kDoubleSlots> MakeSlots(std::integer_sequence<int, I...>) {
        return {&Slot<I>...};
    }
    void Install() {
        static constexpr std::array<RecompNative, kDoubleSlots> slots = MakeSlots(std::make_integer_sequence<int, kDoubleSlots>{});
        Current() = this;
        rows.clear();
        for (const RegistryEntry& e : RecompLinkedRegistry())
            if (!fakes.count(e.address)) rows.push_back(e);
        int i = 0;
        for (auto& [address, body] : fakes) {
            ASSERT_LT(i, kDoubleSlots);
            slotAddress[i] = address;
            rows.push_back({address, 0, kMainProgram, 0, 0, slots[i++]});
        }
        InstallRegistry(rows);
        recomp.directCallsViaRegistry = true;
    }
    u32 slotAddress[kDoubleSlots] = {};
    std::vector<RegistryEntry> rows;
};

} // namespace k2test
