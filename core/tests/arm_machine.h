// A CPU of the flat test console with a few instructions placed at kCode,
// for the unit tests of the CPU classes, CP15 and the interpreter.
#pragma once

#include <initializer_list>

#include "core/tests/arm_test_console.h"

namespace ArmTest {

constexpr u32 kCode = kRamBase + 0x1000;
constexpr u32 kData = kRamBase + 0x8000;

struct Machine {
    // CPU 0 (ARM9) or 1 (ARM7), reset, left in `mode` with interrupts off.
    explicit Machine(int num, u32 mode = Mode_SVC) : con(MakeConsole()), cpu(Cpu(*con, num)), num(num) {
        SetMode(cpu, mode);
    }

    void Arm(std::initializer_list<u32> code) {
        con->Put32(kCode, code);
        Jump(kCode);
    }
    void Thumb(std::initializer_list<u16> code) {
        con->Put16(kCode, code);
        Jump(kCode | 1);
    }
    // Jumps and drops the jump's cycles, so that a test sees one instruction's.
    void Jump(u32 addr) {
        cpu.JumpTo(addr);
        cpu.cycles = 0;
    }
    void Run(int steps = 1) {
        for (int i = 0; i < steps; i++) Step(*con, num);
    }
    // Cycles charged by the next instruction.
    u64 Cost() {
        u64& ts = num == 0 ? con->arm9Timestamp : con->arm7Timestamp;
        u64 before = ts;
        Run();
        return ts - before;
    }
    u32 Mem32(u32 addr) { return con->Load<u32>(addr); }
    u32 Flags() const { return cpu.CPSR >> 28; }
    void SetFlags(u32 nzcv) { cpu.CPSR = (cpu.CPSR & 0x0FFFFFFF) | (nzcv << 28); }

    std::unique_ptr<TestConsole> con;
    ARM& cpu;
    int num;
};

// Flag nibbles.
constexpr u32 N = 8, Z = 4, C = 2, V = 1;

} // namespace ArmTest
