// A console whose buses are flat memory, for testing the CPUs without the
// real memory maps: 16 MiB at 0x02000000, 64 KiB at 0 and 64 KiB at
// 0xFFFF0000; everything else reads 0 and drops writes. Both CPUs see the
// same memory. Code fetches of the ARM9 go through the fast window for main
// memory and the high vectors, like the real bus.
#pragma once

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/arm/arm.h"
#include "core/nds.h"

namespace ArmTest {

using namespace Tessarin;

constexpr u32 kRamBase = 0x02000000;
constexpr u32 kRamSize = 0x01000000;

class TestConsole : public NDS {
public:
    TestConsole() : NDS(MakeArgs()), ram(kRamSize), low(0x10000), high(0x10000) {
        // One-cycle buses: every instruction takes time on both CPUs, and a
        // one-cycle ARM7 slice runs exactly one instruction that costs any.
        for (auto& entry : arm9MemTimings) std::memset(entry, 1, sizeof(entry));
        for (auto& entry : arm7MemTimings) std::memset(entry, 1, sizeof(entry));
    }

    static NdsArgs MakeArgs() {
        NdsArgs args;
        args.arm9Bios.assign(kArm9BiosSize, 0);
        args.arm7Bios.assign(kArm7BiosSize, 0);
        return args;
    }

    u8* Ptr(u32 addr) {
        if ((addr >> 24) == 2) return &ram[addr & (kRamSize - 1)];
        if (addr < 0x10000) return &low[addr];
        if (addr >= 0xFFFF0000) return &high[addr & 0xFFFF];
        unmappedAccesses++;
        return nullptr;
    }
    template <typename T>
    T Load(u32 addr) {
        addr &= ~u32(sizeof(T) - 1);
        T v = 0;
        if ((addr >> 24) == 2)
            std::memcpy(&v, &ram[addr & (kRamSize - 1)], sizeof(T));
        else if (u8* p = Ptr(addr))
            std::memcpy(&v, p, sizeof(T));
        return v;
    }
    template <typename T>
    void Store(u32 addr, T v) {
        addr &= ~u32(sizeof(T) - 1);
        if ((addr >> 24) == 2)
            std::memcpy(&ram[addr & (kRamSize - 1)], &v, sizeof(T));
        else if (u8* p = Ptr(addr))
            std::memcpy(p, &v, sizeof(T));
    }

    u8 ARM9Read8(u32 a) override { return Load<u8>(a); }
    u16 ARM9Read16(u32 a) override { return Load<u16>(a); }
    u32 ARM9Read32(u32 a) override { return Load<u32>(a); }
    void ARM9Write8(u32 a, u8 v) override { Store(a, v); }
    void ARM9Write16(u32 a, u16 v) override { Store(a, v); }
    void ARM9Write32(u32 a, u32 v) override { Store(a, v); }
    bool ARM9GetMemRegion(u32 addr, bool write, MemRegion* region) override {
        if ((addr >> 24) == 2) {
            *region = {ram.data(), kRamSize - 1};
            return true;
        }
        if (addr >= 0xFFFF0000 && !write) {
            *region = {high.data(), 0xFFFF};
            return true;
        }
        *region = {};
        return false;
    }
    u8 ARM7Read8(u32 a) override { return Load<u8>(a); }
    u16 ARM7Read16(u32 a) override { return Load<u16>(a); }
    u32 ARM7Read32(u32 a) override { return Load<u32>(a); }
    void ARM7Write8(u32 a, u8 v) override { Store(a, v); }
    void ARM7Write16(u32 a, u16 v) override { Store(a, v); }
    void ARM7Write32(u32 a, u32 v) override { Store(a, v); }
    bool ARM7GetMemRegion(u32 addr, bool, MemRegion* region) override {
        if ((addr >> 24) == 2) {
            *region = {ram.data(), kRamSize - 1};
            return true;
        }
        *region = {};
        return false;
    }

    void Put32(u32 addr, std::initializer_list<u32> words) {
        for (u32 w : words) {
            Store<u32>(addr, w);
            addr += 4;
        }
    }
    void Put16(u32 addr, std::initializer_list<u16> halves) {
        for (u16 h : halves) {
            Store<u16>(addr, h);
            addr += 2;
        }
    }

    std::vector<u8> ram, low, high;
    int unmappedAccesses = 0;
};

inline std::unique_ptr<TestConsole> MakeConsole() {
    auto con = std::make_unique<TestConsole>();
    con->arm9.ResetCp15();
    con->arm9.Reset();
    con->arm7.Reset();
    return con;
}

inline ARM& Cpu(TestConsole& con, int num) {
    return num == 0 ? static_cast<ARM&>(con.arm9) : static_cast<ARM&>(con.arm7);
}

// Switches the CPU into `mode` the way an MSR would, banks included.
inline void SetMode(ARM& cpu, u32 mode) {
    u32 old = cpu.CPSR;
    cpu.CPSR = (cpu.CPSR & ~0x1Fu) | mode;
    cpu.UpdateMode(old, cpu.CPSR, false);
}

// Runs one instruction (and any interrupt entry after it).
inline void Step(TestConsole& con, int num) {
    if (num == 0) {
        con.arm9.ExecuteOne();
    } else {
        con.arm7Target = con.arm7Timestamp + 1;
        con.arm7.Execute();
    }
}

// Address of the next instruction the CPU will carry out.
inline u32 NextPc(const ARM& cpu) { return cpu.R[15] - ((cpu.CPSR & kCpsrThumb) ? 2 : 4); }

// Runs until the next instruction is at `stop`; false when `limit` steps pass.
inline bool RunTo(TestConsole& con, int num, u32 stop, int limit) {
    ARM& cpu = Cpu(con, num);
    for (int i = 0; i < limit; i++) {
        if (NextPc(cpu) == stop) return true;
        Step(con, num);
    }
    return NextPc(cpu) == stop;
}

} // namespace ArmTest
